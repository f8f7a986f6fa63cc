// The preferences palette: edits the live settings; OK stores them, Cancel restores the snapshot
// taken when it opened and writes nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <optional>
#include <QVBoxLayout>

#include "qv/molecule/molecule.h"
#include "qv/shell/app.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/chem/elements.h"
#include "qv/shell/windows.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/controls.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/tilde.h"

using qv::appcore::CalcJobMaxMemory;
using qv::appcore::MPreferences;
using qv::appcore::NumericMenu;
using qv::appcore::PrefPaletteBuildMaxMemoryMenu;
using qv::appcore::Preferences;
using qv::appcore::ReadWindowPosPrefs;
using qv::appcore::SelectNumericPopupMenuChoice;
using qv::appcore::WriteMainPreferences;
using qv::appcore::WriteWindowPosPrefs;
using qv::appcore::leadingNumber;
using qv::appcore::physicalMemoryBytes;
using qv::appcore::processorCount;
using qv::appcore::tildeChoices;
using qv::chem::builtinVdwRadius;
using qv::chem::elementNames;
using qv::chem::getVdwRadius;
using qv::viewer::element;

namespace qv::shell {

// What cancel() needs to undo the palette's edits. The radii are indexed by atomic number, so slot
// 0 is unused. An empty optional means the domain held no value for that element, and putting it
// back removes the value again.
struct PrefPalette::Snapshot {
  Preferences p;
  MPreferences m;
  std::optional<qv::prefs::Value> radii[104];  // as the radii domain held them when the palette opened
};

namespace {
// Finds a popup by its control id, so methods can reach it without a member for each one.
QComboBox* popup(QWidget* w, int id) { return qtgui::controlById<QComboBox>(w, id); }

// Signals are blocked so that refilling does not look like a choice by the user. The menu's
// selection counts from 1 and the box's from 0: selected 3 becomes index 2. A separator takes up
// an index as well, so the two stay in step.
void fillNumeric(QComboBox* c, const NumericMenu& m) {
  c->blockSignals(true);
  c->clear();
  for (const std::string& s : m.items) {
    if (s == "-") c->insertSeparator(c->count());
    else c->addItem(QString::fromStdString(s));
  }
  c->setCurrentIndex(m.selected - 1);
  c->blockSignals(false);
}
}  // namespace

// Call this after any change to the stored radii. It sets the value for each element, then reloads
// the radii of the structures already open and redraws the view.
void UseStoredRadii() {
  // The atoms take the radii the back ends read, so a space-filling view, a surface and a
  // volume computed here agree with the job's.
  for (int z = 1; z <= 102; ++z) {
    double r = 0;
    getVdwRadius(z, &r);
    molecule::SetVDW(z, r);
  }
  for (const auto& entry : app().lists)
    for (int i = 0; i < entry->list.count(); ++i)
      if (molecule::MoleculeRecord* m = entry->list.molecule(i); m && m->mainStructure) molecule::loadVDWRadius(m->mainStructure);
  if (app().mainWindow) app().mainWindow->view()->update();
}

// Each control gets its value before its change signal is connected, so building the palette
// writes nothing to the settings. Keep that order when adding a control.
PrefPalette::PrefPalette()
    : QWidget(nullptr, Qt::Tool), settings_(app().workspace.settings()), saved_(std::make_unique<Snapshot>()) {
  setObjectName("Pref");
  setWindowTitle("Preferences");
  // Closing deletes the palette, so it has to live on the heap, and the destructor is where its
  // position is saved and the application's pointer cleared.
  setAttribute(Qt::WA_DeleteOnClose);
  saved_->p = settings_.preferences;
  saved_->m = settings_.mainPreferences;
  // Copied from the domain rather than through getVdwRadius, so an element without a stored value
  // stays distinguishable from one whose stored value equals the default.
  for (int z = 1; z < 104; ++z) saved_->radii[z] = qv::prefs::copyValue(qv::prefs::kVdwRadiiDomain, elementNames[z]);
  auto* v = new QVBoxLayout(this);
  auto* tabs = new QTabWidget;
  qtgui::SetControlRefID(tabs, 4600);
  v->addWidget(tabs);

  auto* view = new QWidget(this);
  qtgui::SetControlRefID(view, 4610);
  auto* vl = new QVBoxLayout(view);
  // Choices are separated by "~" and value is the index from 0: "Screen~Molecule~" with value 1
  // shows Molecule. The box is returned so that the caller can connect it later.
  auto addPopup = [&](QVBoxLayout* l, const char* label, int id, const char* choices, int value) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    auto* c = new QComboBox;
    qtgui::SetControlRefID(c, id);
    qtgui::MakeCtlMenuFromString(c, choices);
    c->setCurrentIndex(value);
    row->addWidget(c);
    l->addLayout(row);
    return c;
  };
  auto* proj = addPopup(vl, "Projection:", 4611, "Perspective~Orthogonal~", settings_.preferences.projection);
  auto* rot = addPopup(vl, "Rotation:", 4612, "Screen~Molecule~", settings_.preferences.globalRotate);
  auto* dir = addPopup(vl, "Tools palette:", 4613, "Vertical~Horizontal~", settings_.mainPreferences.mainPaletteDirection);
  auto* speedRow = new QHBoxLayout;
  speedRow->addWidget(new QLabel("Animation speed:"));
  auto* speed = new QSlider(Qt::Horizontal);
  qtgui::SetControlRefID(speed, 4615);
  speed->setRange(0, 1500);
  // The setting is a delay, so the slider runs the other way: a delay of 300 ms sits at 1200, and
  // the far right means no delay. The handler below applies the same subtraction to get back.
  speed->setValue(1500 - static_cast<int>(settings_.mainPreferences.animSpeedMillsecs));
  speedRow->addWidget(speed);
  vl->addLayout(speedRow);
  tabs->addTab(view, "View");

  auto* display = new QWidget(this);
  qtgui::SetControlRefID(display, 4640);
  auto* dl = new QVBoxLayout(display);
  auto* magRow = new QHBoxLayout;
  magRow->addWidget(new QLabel("Image magnification:"));
  auto* mag = new QSpinBox;
  qtgui::SetControlRefID(mag, 4701);
  mag->setRange(1, 8);
  mag->setValue(settings_.mainPreferences.clipresolution);
  magRow->addWidget(mag);
  dl->addLayout(magRow);
  // Ties a box to the integer flag it edits, so one loop can build and connect all of them.
  struct Check {
    int id;
    const char* text;
    std::int32_t* field;
  };
  appcore::MPreferences& m = settings_.mainPreferences;
  const Check checks[] = {{4642, "Show constraints", &m.showConstraints}, {4643, "Show frozen atoms", &m.showFrozens},
                          {4644, "Show points", &m.showPoints},           {4645, "Show planes", &m.showPlanes},
                          {4646, "Show bond orders", &m.showBondOrder},   {4635, "Expert mode", &m.expertMode}};
  for (const Check& c : checks) {
    auto* box = new QCheckBox(c.text);
    qtgui::SetControlRefID(box, c.id);
    box->setChecked(*c.field != 0);
    // The pointer is copied out because the table is local to the constructor, while the handler
    // runs later. The field itself lies in the application's settings, not in the palette.
    std::int32_t* field = c.field;
    connect(box, &QCheckBox::toggled, this, [field](bool on) { *field = on ? 1 : 0; });
    dl->addWidget(box);
    // The expert switch shows only in expert mode, or with Alt held as the palette opens.
    if (c.id == 4635)
      box->setVisible(settings_.mainPreferences.expertMode != 0 || (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier));
  }
  auto* radiusRow = new QHBoxLayout;
  radiusRow->addWidget(new QLabel("Radius of:"));
  auto* element = new QToolButton;
  element->setObjectName("element");
  radiusRow->addWidget(element);
  auto* defaultRadius = new QLabel;
  defaultRadius->setObjectName("defaultRadius");
  auto* currentRadius = new QLabel;
  currentRadius->setObjectName("currentRadius");
  radiusRow->addWidget(defaultRadius);
  radiusRow->addWidget(currentRadius);
  auto* oneDefault = new QPushButton("Default");
  auto* allDefaults = new QPushButton("All Defaults");
  radiusRow->addWidget(oneDefault);
  radiusRow->addWidget(allDefaults);
  dl->addLayout(radiusRow);
  connect(element, &QToolButton::clicked, this, [this, element] {
    const QPoint at = element->mapToGlobal(QPoint(0, element->height()));
    // A result of 0 leaves the shown element as it is.
    if (int z = PopUpPeriodicMenu(at.x(), at.y())) SetElementButton(z);
  });
  connect(oneDefault, &QPushButton::clicked, this, [this] { resetRadius(); });
  connect(allDefaults, &QPushButton::clicked, this, [this] { resetAllRadii(); });
  tabs->addTab(display, "Display");

  auto* jobs = new QWidget(this);
  qtgui::SetControlRefID(jobs, 4630);
  auto* jl = new QVBoxLayout(jobs);
  std::string cpus;
  // With four processors this builds "1~2~3~4~", so index i stands for i + 1 lists.
  for (int i = 1; i <= processorCount(); ++i) cpus += std::to_string(i) + "~";
  auto* conc = addPopup(jl, "Concurrent lists:", 4631, cpus.c_str(), 0);
  // A quota from a larger machine is only shown clamped: 16 on eight processors selects 8, at
  // index 7. The setting keeps its value, since the handler is not connected yet.
  conc->setCurrentIndex(std::clamp(settings_.mainPreferences.concListQuota, 1, processorCount()) - 1);
  // Left empty here; rebuildMemoryMenu() finds it by its id and fills it, so the popup must be in
  // the palette before that call.
  addPopup(jl, "Job memory:", 4632, "", 0);
  auto* disk = addPopup(jl, "Job disk:", 4633, "", 0);
  NumericMenu dm;
  dm.items = tildeChoices("1 GB~2 GB~5 GB~10 GB~20 GB~50 GB~");
  SelectNumericPopupMenuChoice(dm, settings_.mainPreferences.jobMaxDiskGB, "GB");
  fillNumeric(disk, dm);
  rebuildMemoryMenu();
  tabs->addTab(jobs, "Jobs");

  // The molecule name database: the folder in use, and another chosen ('PCdb').
  auto* names = new QWidget(this);
  auto* nl = new QVBoxLayout(names);
  auto* where = new QLabel(QString::fromStdString(DatabaseFolder()));
  where->setObjectName("databasePath");
  where->setWordWrap(true);
  auto* choose = new QPushButton("Choose Database…");
  choose->setObjectName("PCdb");
  nl->addWidget(new QLabel("Molecule name database:"));
  nl->addWidget(where);
  nl->addWidget(choose);
  nl->addStretch();
  connect(choose, &QPushButton::clicked, this, [this, where] {
    const QString dir = QFileDialog::getExistingDirectory(this, "Choose the Molecule Name Database", where->text());
    if (dir.isEmpty()) return;
    // The database is switched at once and does not wait for OK. After a failure the label is
    // emptied instead of naming a folder that did not load.
    const int st = ChooseNameDatabase(dir.toStdString());
    where->setText(st == 0 ? dir : QString());
  });
  tabs->addTab(names, "Database");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancelB = new QPushButton("Cancel");
  auto* okB = new QPushButton("OK");
  qtgui::SetControlRefID(cancelB, 4710);
  okB->setDefault(true);
  buttons->addWidget(cancelB);
  buttons->addWidget(okB);
  v->addLayout(buttons);

  connect(proj, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    settings_.preferences.projection = i;
    if (app().mainWindow) app().mainWindow->view()->update();
  });
  connect(rot, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) { settings_.preferences.globalRotate = i; });
  connect(dir, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    // The tools palette turns at once as a preview, which is why cancel() may have to build it
    // again.
    settings_.mainPreferences.mainPaletteDirection = i;
    if (app().palette) app().palette->build();
  });
  connect(speed, &QSlider::valueChanged, this, [this](int v) { settings_.mainPreferences.animSpeedMillsecs = 1500 - v; });
  connect(mag, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int v) { settings_.mainPreferences.clipresolution = v; });
  connect(conc, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    // The memory menu depends on how many lists share the machine, so it is rebuilt whenever the
    // quota really changes.
    if (i + 1 != settings_.mainPreferences.concListQuota) {
      settings_.mainPreferences.concListQuota = i + 1;
      rebuildMemoryMenu();
    }
  });
  // The activated signal comes only from the user's own choice, so rebuilding the menu cannot
  // overwrite the stored memory. The value is read from the item's text, and text without a
  // positive number is ignored.
  connect(popup(this, 4632), QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    const long v = leadingNumber(popup(this, 4632)->itemText(i).toStdString());
    if (v > 0) settings_.mainPreferences.jobMaxMemoryMB = static_cast<std::int32_t>(v);
  });
  connect(disk, QOverload<int>::of(&QComboBox::activated), this, [this, disk](int i) {
    // "20 GB" gives 20, which is stored in gigabytes.
    const long v = leadingNumber(disk->itemText(i).toStdString());
    if (v > 0) settings_.mainPreferences.jobMaxDiskGB = static_cast<std::int32_t>(v);
  });
  connect(okB, &QPushButton::clicked, this, [this] { ok(); });
  connect(cancelB, &QPushButton::clicked, this, [this] { cancel(); });
  tabs->setCurrentIndex(0);
  // Fills the button and both radius labels, so it has to come after those children exist under
  // their object names.
  SetElementButton(picked_);
  int t, l, b, r;
  // Only the corner is restored, and the size is left to the layout. Without a stored position the
  // palette opens where the window system puts it.
  if (ReadWindowPosPrefs("Pref", t, l, b, r)) move(l, t);
}

PrefPalette::~PrefPalette() {
  // The position is kept for the next palette, as for every window kind.
  const QRect g = geometry();
  // QRect's bottom and right are the last pixels inside, while the stored edges lie one past them:
  // a top of 100 and a height of 300 give a bottom() of 399, stored as 400.
  WriteWindowPosPrefs("Pref", g.top(), g.left(), g.bottom() + 1, g.right() + 1);
  // Cleared only if it points to this palette, so ShowPrefPalette can build a new one and no other
  // palette is forgotten.
  if (app().prefPalette == this) app().prefPalette = nullptr;
}

// The upper limit follows from the physical memory and the number of concurrent lists; the present
// setting decides which item is selected.
void PrefPalette::rebuildMemoryMenu() {
  const long r = static_cast<long>(CalcJobMaxMemory(physicalMemoryBytes(), settings_.mainPreferences.concListQuota));
  fillNumeric(popup(this, 4632), PrefPaletteBuildMaxMemoryMenu(r, settings_.mainPreferences.jobMaxMemoryMB));
}

// Shows an element's built-in radius beside the one in use. Numbers outside 1 to 103 are ignored,
// which keeps picked_ valid as an index into elementNames for resetRadius().
void PrefPalette::SetElementButton(int Z) {
  if (Z < 1 || Z > 103) return;
  picked_ = Z;
  findChild<QToolButton*>("element")->setText(QString::fromLatin1(elementNames[Z]));
  double r = 0;
  getVdwRadius(Z, &r);
  findChild<QLabel*>("defaultRadius")->setText(QString::asprintf("%.4f", builtinVdwRadius(Z)));
  findChild<QLabel*>("currentRadius")->setText(QString::asprintf("%.4f", r));
}

void PrefPalette::resetRadius() {
  // No value means the stored entry is removed, not set to zero. The change is made in the domain
  // and reaches the file only when ok() synchronizes it.
  qv::prefs::setValue(qv::prefs::kVdwRadiiDomain, elementNames[picked_], std::nullopt);
  // Run after the removal, so the label of the radius in use reads the new state.
  SetElementButton(picked_);
  UseStoredRadii();
}

void PrefPalette::resetAllRadii() {
  // Clears every element and not only the one shown; cancel() can still bring them all back from
  // the snapshot.
  for (int z = 1; z < 104; ++z) qv::prefs::setValue(qv::prefs::kVdwRadiiDomain, elementNames[z], std::nullopt);
  SetElementButton(picked_);
  UseStoredRadii();
}

// The settings already hold the edits, so OK only has to store them: the preferences first, then
// the radii domain.
void PrefPalette::ok() {
  WriteMainPreferences(settings_);
  qv::prefs::synchronize(qv::prefs::kVdwRadiiDomain);
  // Closing hands the palette over for deletion, so it stays the last step.
  close();
}

// Puts the snapshot back into the live settings, then brings the tools palette, the open
// structures and the view into line with it.
void PrefPalette::cancel() {
  // Compared before the restore below, after which the values would be equal and the tools palette
  // would keep the cancelled layout.
  const bool direction = settings_.preferences.projection != saved_->p.projection ||
                         settings_.mainPreferences.mainPaletteDirection != saved_->m.mainPaletteDirection;
  // The database folder is carried across the restore. A new database is in use from the moment it
  // is chosen, and going back to the old path would make the setting disagree with it.
  const std::string path = settings_.mainPreferences.stdNamesDatabasePath;
  settings_.preferences = saved_->p;
  settings_.mainPreferences = saved_->m;
  settings_.mainPreferences.stdNamesDatabasePath = path;
  // The radii as they were; nothing reaches the radii file.
  for (int z = 1; z < 104; ++z) qv::prefs::setValue(qv::prefs::kVdwRadiiDomain, elementNames[z], saved_->radii[z]);
  if (direction && app().palette) app().palette->build();
  // Has to follow the loop above, because it reads the radii from the stored values.
  UseStoredRadii();
  close();
}

// At most one palette exists. A second call brings the open one forward, with its edits and its
// snapshot as they were.
int ShowPrefPalette() {
  if (!app().prefPalette) app().prefPalette = new PrefPalette;
  app().prefPalette->show();
  app().prefPalette->raise();
  app().prefPalette->activateWindow();
  return 0;
}

}  // namespace qv::shell

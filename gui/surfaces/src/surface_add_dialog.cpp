/*
 * Builds a modal form in which the user picks a surface, a mapped property, an isovalue and
 * orbital offsets, then adds the result to the target. A new surface kind refills the property and
 * isovalue lists, shows or hides the offset and spin groups, and sets a matching isovalue. On OK
 * the widgets are read into an AddSurfaceChoice and checked before anything is stored or added.
 * The members isoValue_, kindOffsetValue_ and propertyOffsetValue_ keep the last good values, so a
 * refused entry can be put back.
 */
#include "qv/surfacegui/surface_add_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <locale>
#include <sstream>

#include "qv/qtgui/alerts.h"

namespace qv::surfacegui {
namespace {

// The classic locale forces a point as decimal mark, which the validator of the isovalue field
// accepts and choice() parses again. With three decimals, 0.02 becomes "0.020".
QString fixed(double v, int decimals) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(decimals);
  out << v;
  return QString::fromStdString(out.str()).trimmed();
}

// Wraps names containing "MO" in bars, so "HOMO" is shown as "|HOMO|". Code that reads the
// property box back has to remove the bars before it compares or passes on the name.
QString menuText(const std::string& item) {
  const bool orbital = item.find("MO") != std::string::npos;
  return QString::fromStdString(orbital ? "|" + item + "|" : item);
}

void fill(QComboBox* box, const std::vector<std::string>& items, bool bars) {
  // Without the blocker, clearing and refilling would fire currentIndexChanged for half-built
  // lists. The handlers therefore don't run, and the caller must bring dependent widgets up to
  // date itself.
  const QSignalBlocker block(box);
  box->clear();
  for (const std::string& i : items) box->addItem(bars ? menuText(i) : QString::fromStdString(i));
  box->setCurrentIndex(0);
}

}  // namespace

SurfaceAddDialog::SurfaceAddDialog(SurfaceTarget& target, bool showResolution, QWidget* parent)
    : QDialog(parent), target_(target) {
  setWindowTitle("Add Surface");
  setModal(true);
  if (const documents::MolDoc* d = target_.currentDoc()) openShell_ = isOpenShell(*d);

  kind = new QComboBox(this);
  kind->setObjectName("Surf");
  for (const char* i : kSurfaceItems) kind->addItem(QString::fromUtf8(i));
  property = new QComboBox(this);
  property->setObjectName("Prop");
  propertyItems_ = propertyItemsFor("density");
  fill(property, propertyItems_, true);
  resolution = new QComboBox(this);
  resolution->setObjectName("resolution");
  resolution->addItems({"Low", "Medium", "High"});
  resolution->setCurrentIndex(1);

  auto offsetGroup = [this](QGroupBox*& group, QLineEdit*& field, QToolButton*& up, QToolButton*& down, const char* name) {
    group = new QGroupBox(this);
    group->setObjectName(name);
    field = new QLineEdit("1", group);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
    up = new QToolButton(group);
    up->setArrowType(Qt::UpArrow);
    down = new QToolButton(group);
    down->setArrowType(Qt::DownArrow);
    auto* l = new QHBoxLayout(group);
    l->addWidget(field);
    l->addWidget(up);
    l->addWidget(down);
    group->hide();
  };
  offsetGroup(kindOffsetGroup, kindOffset, kindUp, kindDown, "kindOffset");
  offsetGroup(propertyOffsetGroup, propertyOffset, propertyUp, propertyDown, "propertyOffset");

  spinGroup = new QGroupBox("Spin", this);
  alpha = new QRadioButton("alpha", spinGroup);
  beta = new QRadioButton("beta", spinGroup);
  alpha->setChecked(true);
  auto* sl = new QHBoxLayout(spinGroup);
  sl->addWidget(alpha);
  sl->addWidget(beta);
  spinGroup->hide();

  isoGroup = new QGroupBox("Isovalue", this);
  isoValue = new QLineEdit(fixed(isoValue_, 3), isoGroup);
  isoValue->setObjectName("isoValue");
  isoValue->setValidator(new QRegularExpressionValidator(QRegularExpression("[-+0-9.]*"), isoValue));
  isoChoice = new QComboBox(isoGroup);
  isoChoice->setObjectName("IsoV");
  isoItems_ = isoChoicesFor("density");
  fill(isoChoice, isoItems_, false);
  adjustable = new QCheckBox("Adjustable", isoGroup);
  adjustable->setObjectName("adjustable");
  adjustable->setToolTip("Cut from grids the job computes: the iso value can be changed afterwards without another job");
  auto* il = new QHBoxLayout(isoGroup);
  il->addWidget(isoValue);
  il->addWidget(isoChoice);
  il->addWidget(adjustable);

  allMolecules = new QCheckBox("Apply to all molecules", this);
  allMolecules->setChecked(target_.allMolecules);

  auto* form = new QFormLayout;
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(kind);
  kindRow->addWidget(kindOffsetGroup);
  form->addRow("Surface:", kindRow);
  auto* propRow = new QHBoxLayout;
  propRow->addWidget(property);
  propRow->addWidget(propertyOffsetGroup);
  form->addRow("Property:", propRow);
  form->addRow("Resolution:", resolution);
  // Hiding the field alone would leave its label in the form. The hidden box stays at "Medium",
  // and choice() still reports that.
  if (!showResolution) {
    resolution->hide();
    form->labelForField(resolution)->hide();
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(spinGroup);
  layout->addWidget(isoGroup);
  layout->addWidget(allMolecules);
  layout->addWidget(buttons);

  connect(kind, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
  connect(property, &QComboBox::currentIndexChanged, this, [this] { propertyChanged(); });
  connect(isoChoice, &QComboBox::currentIndexChanged, this, [this] { setIsoFromChoice(); });
  connect(alpha, &QRadioButton::toggled, this, [this](bool on) { beta->setChecked(!on); });
  connect(kindUp, &QToolButton::clicked, this, [this] { stepOffset(kindOffset, kindOffsetValue_, 1); });
  connect(kindDown, &QToolButton::clicked, this, [this] { stepOffset(kindOffset, kindOffsetValue_, -1); });
  connect(propertyUp, &QToolButton::clicked, this, [this] { stepOffset(propertyOffset, propertyOffsetValue_, 1); });
  connect(propertyDown, &QToolButton::clicked, this, [this] { stepOffset(propertyOffset, propertyOffsetValue_, -1); });
  // Holding Alt while pressing OK adds the surface but keeps the dialog open for another one.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    accept((QApplication::keyboardModifiers() & Qt::AltModifier) != 0);
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  disableOpenShellItems(kind);
  disableOpenShellItems(property);
  isoValue->setFocus();
}

// Greys out the entries that need an open shell unless openShell_ is set. fill() rebuilds the
// items of a box and so loses their state, which is why this has to run again after a refill.
void SurfaceAddDialog::disableOpenShellItems(QComboBox* box) {
  auto* model = qobject_cast<QStandardItemModel*>(box->model());
  if (!model) return;
  for (int i = 0; i < model->rowCount(); ++i) {
    const std::string text = box->itemText(i).remove('|').toStdString();
    model->item(i)->setEnabled(openShell_ || !itemNeedsOpenShell(text));
  }
}

void SurfaceAddDialog::kindChanged() {
  const std::string k = kind->currentText().toStdString();
  kindOffsetGroup->setVisible(itemNeedsOffset(k));
  const bool orbitalKind = k.find("HOMO") != std::string::npos || k.find("LUMO") != std::string::npos;
  spinGroup->setVisible(openShell_ && orbitalKind);
  const std::vector<std::string> items = propertyItemsFor(k);
  // An unchanged list keeps the user's property, except for kinds with "MO" in the name, which
  // start again at the first entry.
  if (items != propertyItems_ || k.find("MO") != std::string::npos) {
    propertyItems_ = items;
    fill(property, propertyItems_, true);
    // fill() blocks the signal that would run propertyChanged(), so the offset group of the
    // previous property is hidden by hand.
    propertyOffsetGroup->hide();
  }
  property->setEnabled(propertyActiveFor(k));
  isoGroup->setEnabled(true);
  const std::vector<std::string> iso = isoChoicesFor(k);
  if (iso != isoItems_) {
    isoItems_ = iso;
    fill(isoChoice, isoItems_, false);
  }
  // This kind starts from the second isovalue entry. The signal is blocked because
  // setIsoFromChoice() follows anyway and would otherwise run twice.
  if (k == "density (bond)") {
    const QSignalBlocker block(isoChoice);
    isoChoice->setCurrentIndex(1);
  }
  setIsoFromChoice();
  disableOpenShellItems(kind);
  disableOpenShellItems(property);
}

void SurfaceAddDialog::propertyChanged() {
  const std::string p = property->currentText().remove('|').toStdString();
  propertyOffsetGroup->setVisible(itemNeedsOffset(p));
  const std::string k = kind->currentText().toStdString();
  const bool orbital = p.find("HOMO") != std::string::npos || p.find("LUMO") != std::string::npos ||
                       k.find("HOMO") != std::string::npos || k.find("LUMO") != std::string::npos;
  spinGroup->setVisible(openShell_ && orbital);
}

void SurfaceAddDialog::setIsoFromChoice() {
  double v = isoValue_;
  // A choice for which isoValueFor() yields no number leaves both the field and isoValue_ as they
  // were.
  if (isoValueFor(kind->currentText().toStdString(), isoChoice->currentText().toStdString(), v)) {
    isoValue_ = v;
    isoValue->setText(fixed(v, 3));
  }
  isoValue->setFocus();
}

// Keeps the stored offset within 1 to 10: at 10 a step up changes nothing, and at 1 a step down
// changes nothing.
void SurfaceAddDialog::stepOffset(QLineEdit* field, int& value, int delta) {
  if (delta > 0 && value < 10) ++value;
  if (delta < 0 && value > 1) --value;
  field->setText(QString::number(value));
  field->setFocus();
}

AddSurfaceChoice SurfaceAddDialog::choice() const {
  AddSurfaceChoice c;
  c.kind = kind->currentText().toStdString();
  c.propertyActive = property->isEnabled();
  c.property = property->currentText().remove('|').toStdString();
  c.kindOffset = kindOffset->text().toInt();
  c.propertyOffset = propertyOffset->text().toInt();
  c.openShell = openShell_;
  c.alpha = alpha->isChecked();
  // Reads the leading number and ignores what follows, so "1.2.3" gives 1.2. An empty field or a
  // lone sign fails and falls back to the last good isovalue.
  std::istringstream in(isoValue->text().toStdString());
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  c.isoValue = in.fail() ? isoValue_ : v;
  c.resolution = resolution->currentText().toStdString();
  c.adjustable = adjustable->isChecked();
  return c;
}

// Returns 0 when the choice was taken, -11000 when an offset was refused and -10999 for other
// refusals. The stored values change only after checkChoice() passes, so on a refusal they still
// hold what to restore.
int SurfaceAddDialog::accept(bool keepOpen) {
  const AddSurfaceChoice c = choice();
  const std::string refusal = checkChoice(c);
  if (!refusal.empty()) {
    // The kind of refusal is recognised by the word "range" in its text, so rewording the messages
    // of checkChoice() can change which fields are reset.
    const bool offset = refusal.find("range") != std::string::npos;
    if (offset) {
      kindOffset->setText(QString::number(kindOffsetValue_));
      propertyOffset->setText(QString::number(propertyOffsetValue_));
    } else {
      isoValue->setText(fixed(isoValue_, 3));
    }
    qtgui::NewCenteredAlert(qtgui::kNoteAlert, refusal, "", "", "", "", 8);
    return offset ? -11000 : -10999;
  }
  // An offset is stored only if its item uses one, so an unused field can't overwrite the last
  // good value.
  if (itemNeedsOffset(c.kind)) kindOffsetValue_ = c.kindOffset;
  if (c.propertyActive && itemNeedsOffset(c.property)) propertyOffsetValue_ = c.propertyOffset;
  isoValue_ = c.isoValue;
  // Written to the caller's target before the surface is added, so that addChosenSurface() sees
  // the new setting. Cancelling doesn't reach this line.
  target_.allMolecules = allMolecules->isChecked();
  const std::vector<surfaces::Entity*> made = addChosenSurface(target_, c);
  added_.insert(added_.end(), made.begin(), made.end());
  if (!made.empty()) emit surfacesAdded(made);
  if (!keepOpen) QDialog::accept();
  return 0;
}

}  // namespace qv::surfacegui

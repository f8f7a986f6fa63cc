// The molecule pane of the property palette: the texts of qv::sheet::fillMoleculePane in labelled
// rows (captions 500..524, values 502..526, the dipole and lock boxes 512 and 528).
#include <QLineEdit>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"
#include "qv/qtgui/controls.h"
#include "qv/sheet/molecule_pane.h"
#include "qv/spreadsheet/prop_palette.h"
#include "prop_pane_support.h"

namespace qv::spreadsheet {

namespace {

// The pane's record, which the palette keeps.
MoleculePaneRec& moleculePane() { return paneRecords()->molecule; }

// Ids that addRow and AddMolPane give to the controls and that show and kCaptionColumns use to
// find them again. A caption and its value have separate ids, so the caption can be reworded or
// dragged on its own. An id must stay unique within the pane, or a lookup could reach the wrong
// control.
constexpr int kEnergyGroup = 527, kEnergyCaption = 500, kEnergyValue = 502, kAqueousCaption = 503,
              kAqueousValue = 505, kHomoCaption = 506, kHomoValue = 508, kLumoCaption = 509, kLumoValue = 511,
              kShowDipole = 512, kDipoleCaption = 529, kDipoleValue = 514, kFormula = 517, kWeightCaption = 518,
              kWeightValue = 520, kAreaCaption = 521, kAreaValue = 523, kVolumeCaption = 524, kVolumeValue = 526,
              kLockBox = 528, kThermoGroup = 530, kZeroPointValue = 532, kEnthalpyValue = 534,
              kEntropyValue = 536, kFreeEnergyValue = 538;


// The captions' columns.
const struct {
  // Id of the caption label to drag from. Row k is paired with drags[k] in AddMolPane, whose loop
  // counts these same 8 rows, so table and loop must change together.
  int caption;
  // A quoted column title, an equals sign and an expression. These templates hold no '$', so
  // PropDragText copies them without inserting the label. The aqueous row adds its terms inside
  // parentheses so that the factor scales both: -0.5 and -76 give -76.5 before scaling.
  const char* dragTemplate;
} kCaptionColumns[8] = {
    {500, "\"E (kcal/mol)\"=@ENERGY*@HART2KCAL"}, {503, "\"Eaq (kcal/mol)\"=(@ENERGYAQ+@ENERGY)*@HART2KCAL"},
    {506, "\"E HOMO\"=@HOMO*@HART2EV"},           {509, "\"E LUMO\"=@LUMO*@HART2EV"},
    {529, "\"Dipole (debye)\"=@DIPOLE"},          {518, "\"Mol Wt(amu)\"=@WEIGHT"},
    {521, "\"CPK Area(\u00C5\u00B2)\"=@CPKAREA"}, {524, "\"CPK Volume(\u00C5\u00B3)\"=@CPKVOLUME"}};

// Null when the pane is not built or has no such label. A palette must exist, because
// moleculePane() dereferences what paneRecords() returns.
QLabel* label(int id) { return moleculePane().pane ? qtgui::controlById<QLabel>(moleculePane().pane, id) : nullptr; }

void setText(int id, const std::string& text) {
  if (QLabel* l = label(id)) l->setText(QString::fromStdString(text));
}

// Both the empty state and a real molecule come through here, and every value is written on each
// call, so nothing remains from the molecule shown before.
void show(const sheet::MoleculePaneTexts& t) {
  if (!moleculePane().pane) return;
  if (const PPC& ppc = propPaletteRecord(); ppc.window) ppc.window->setWindowTitle(QString::fromStdString(t.title));
  if (auto* g = qtgui::controlById<QGroupBox>(moleculePane().pane, kEnergyGroup)) {
    // Disabling the group also greys the energy rows inside it, while the warning in its title
    // explains their state.
    g->setEnabled(t.energyActive);
    g->setTitle(QString::fromStdString(t.warning));
  }
  // The energy and aqueous captions come with the texts; the HOMO and LUMO captions keep the
  // wording AddMolPane gave them.
  setText(kEnergyCaption, t.energyCaption);
  setText(kEnergyValue, t.energy);
  setText(kAqueousCaption, t.aqueousCaption);
  setText(kAqueousValue, t.aqueous);
  setText(kHomoValue, t.homo);
  setText(kLumoValue, t.lumo);
  setText(kDipoleValue, t.dipole);
  setText(kFormula, t.formula);
  setText(kWeightValue, t.weight);
  setText(kAreaValue, t.area);
  setText(kVolumeValue, t.volume);
  if (auto* g = qtgui::controlById<QGroupBox>(moleculePane().pane, kThermoGroup)) {
    g->setTitle(QString::fromStdString(t.thermoTitle));
    g->setVisible(t.thermoShown);
  }
  setText(kZeroPointValue, t.zeroPoint);
  setText(kEnthalpyValue, t.enthalpy);
  setText(kEntropyValue, t.entropy);
  setText(kFreeEnergyValue, t.freeEnergy);
  if (auto* box = qtgui::controlById<QCheckBox>(moleculePane().pane, kShowDipole)) {
    // setChecked does not emit clicked, so refilling the pane cannot send the SDip command again.
    // The lock box below relies on the same rule.
    box->setChecked(t.dipoleBoxTicked);
    box->setEnabled(t.dipoleBoxActive);
  }
  if (auto* box = qtgui::controlById<QCheckBox>(moleculePane().pane, kLockBox)) {
    box->setText(QString::fromStdString(t.lockTitle));
    box->setChecked(t.lockTicked);
    box->setEnabled(t.lockActive);
  }
  // The label is the molecule's name, whatever the pane before it left there.
  if (const PPC& ppc = propPaletteRecord(); ppc.labelField) ppc.labelField->setText(QString::fromStdString(t.label));
  // Must follow the setText above: for a read-only label this call copies the field's text into
  // the fixed label, which would otherwise show the previous name.
  PropPaletteEditableLabel(t.labelEditable);
}

// Makes one caption and value pair. A captionId of 0 leaves the caption without an id, so it
// cannot be looked up or made a drag source. The labels get their parent from the grid.
QLabel* addRow(QGridLayout* grid, int row, int captionId, const char* caption, int valueId) {
  auto* c = new QLabel(caption);
  if (captionId) qtgui::SetControlRefID(c, captionId);
  auto* v = new QLabel;
  QFont small = v->font();
  // The value is drawn a tenth smaller than its caption: 10 points become 9.
  small.setPointSizeF(small.pointSizeF() * 0.9);
  v->setFont(small);
  qtgui::SetControlRefID(v, valueId);
  grid->addWidget(c, row, 0);
  grid->addWidget(v, row, 1);
  return v;
}

}  // namespace

// Fills the group that buildControls made for this pane and registers its callbacks. A null window
// counts as success with nothing built; a missing group is an error, which makes ShowPropPalette
// give up the whole palette.
int AddMolPane(QWidget* window, PropertyPaneRec* pane) {
  if (!window) return 0;
  QWidget* host = qtgui::GetControlByRefID(window, 400 + kMoleculePane);
  if (!host) return kPropParamErr;
  host->hide();
  moleculePane().pane = host;
  auto* layout = new QGridLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* energy = new QGroupBox;
  qtgui::SetControlRefID(energy, kEnergyGroup);
  auto* eg = new QGridLayout(energy);
  eg->setContentsMargins(4, 2, 4, 2);
  eg->setVerticalSpacing(1);
  addRow(eg, 0, kEnergyCaption, "Energy:", kEnergyValue);
  addRow(eg, 1, kAqueousCaption, "aqueous:", kAqueousValue);
  addRow(eg, 2, kHomoCaption, "E HOMO:", kHomoValue);
  addRow(eg, 3, kLumoCaption, "E LUMO:", kLumoValue);
  layout->addWidget(energy, 0, 0);
  auto* props = new QGridLayout;
  props->setVerticalSpacing(1);
  addRow(props, 0, kDipoleCaption, "Dipole", kDipoleValue);
  auto* showDipole = new QCheckBox("Show");
  qtgui::SetControlRefID(showDipole, kShowDipole);
  // clicked comes only from the user's action, after the box has already flipped; the handler then
  // refills the pane from the molecule.
  QObject::connect(showDipole, &QCheckBox::clicked, showDipole,
                   [showDipole](bool) { PropPaletteCommand(molecule::fourCC("SDip"), showDipole); });
  props->addWidget(showDipole, 0, 2);
  addRow(props, 1, 0, "Formula:", kFormula);
  addRow(props, 2, kWeightCaption, "Molecular Weight:", kWeightValue);
  addRow(props, 3, kAreaCaption, "CPK Area:", kAreaValue);
  addRow(props, 4, kVolumeCaption, "CPK Volume:", kVolumeValue);
  // Until this call the rows in props have no parent widget. It hands them to host, which the
  // search for caption ids in the drag loop below depends on.
  layout->addLayout(props, 0, 1);
  auto* lock = new QCheckBox("Read-Only");
  qtgui::SetControlRefID(lock, kLockBox);
  QObject::connect(lock, &QCheckBox::clicked, lock,
                   [lock](bool) { PropPaletteCommand(molecule::fourCC("Rdwr"), lock); });
  layout->addWidget(lock, 1, 0);
  // A frequency job's thermochemistry, shown when the molecule has it.
  auto* thermo = new QGroupBox;
  qtgui::SetControlRefID(thermo, kThermoGroup);
  auto* tg = new QGridLayout(thermo);
  tg->setContentsMargins(4, 2, 4, 2);
  tg->setVerticalSpacing(1);
  addRow(tg, 0, 0, "Zero-point energy:", kZeroPointValue);
  addRow(tg, 1, 0, "Enthalpy correction:", kEnthalpyValue);
  addRow(tg, 2, 0, "Entropy:", kEntropyValue);
  addRow(tg, 3, 0, "Free energy correction:", kFreeEnergyValue);
  thermo->hide();
  layout->addWidget(thermo, 2, 0, 1, 2);
  for (int k = 0; k < 8; ++k) {
    moleculePane().drags[k] = DraggableDataRec{};
    // A caption that is not found makes this return an error and ends the build before the pane's
    // callbacks are set.
    const int st = BuildPropDragSource(&moleculePane().drags[k], qtgui::GetControlByRefID(host, kCaptionColumns[k].caption),
                                       kCaptionColumns[k].dragTemplate);
    if (st != 0) return st;
  }
  pane->paneControl = host;
  pane->fillProc = [](molecule::MoleculeRecord* m) { FillMolPane(m); };
  pane->commandProc = MolPropCmdHandler;
  // Runs from the palette's destructor while paneRecords is still alive. Clearing pane turns later
  // calls of show into no-ops.
  pane->disposeProc = [] {
    moleculePane().pane = nullptr;
    for (DraggableDataRec& d : moleculePane().drags) d = DraggableDataRec{};
  };
  show(sheet::MoleculePaneTexts{});
  return 0;
}

void FillMolPane(molecule::MoleculeRecord* m) {
  if (!m) {
    show(sheet::MoleculePaneTexts{});
    return;
  }
  const PropPaletteHooks* h = propPaletteHooks();
  // Without the hook the pane is still filled, from default facts.
  const sheet::MoleculePaneFacts facts = h && h->moleculeFacts ? h->moleculeFacts(m) : sheet::MoleculePaneFacts{};
  show(sheet::fillMoleculePane(m, facts));
  PropPaletteCalculateCursorRegions(moleculePane().drags, 9);
}

// Every path returns kPropNotHandled, so PropPaletteCommand also passes the command on to the
// application after the work done here.
int MolPropCmdHandler(molecule::OSType command, QWidget* source) {
  const PropPaletteHooks* h = propPaletteHooks();
  molecule::MoleculeRecord* m = h && h->currentMolecule ? h->currentMolecule() : nullptr;
  if (!m) return kPropNotHandled;
  if (command == molecule::fourCC("SDip")) {
    if (h->switchDipole) h->switchDipole(m);
    FillMolPane(m);
  } else if (command == molecule::fourCC("Rdwr")) {
    auto* box = qobject_cast<QCheckBox*>(source);
    // The box has flipped before this runs, so isChecked is the state the user asks for. A source
    // that is not a check box changes nothing and only causes the refill.
    if (box && h->lockMolecule) h->lockMolecule(m, box->isChecked());
    // The box shows the real state again, whatever came of it.
    FillMolPane(m);
  }
  return kPropNotHandled;
}

}  // namespace qv::spreadsheet

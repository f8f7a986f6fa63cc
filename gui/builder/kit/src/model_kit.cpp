// The model kit's panes: each control writes its choice into the builder's record and clears the
// other families' fields, so the shown pane holds one choice.
#include "qv/builder/kit/model_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "qv/builder/build_mode.h"
#include "qv/builder/kit/kit_view.h"
#include "qv/builder/kit/smiles_dialog.h"
#include "qv/builder/kit/term_dialog.h"
#include "qv/builder/library.h"
#include "qv/builder/nucleotides.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"
#include "qv/molecule/molecule.h"

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::elementSymbol;

namespace qv::builder::kit {

namespace {

// Menu items and their sites (unit numbers of the group, ring and ligand families).
constexpr MultiSite kGroups[12] = {
    {"vinyl", 1, {15}},           {"alkynyl", 1, {1}},   {"allene", 1, {2}},
    {"amide", 3, {3, 4, 5}},      {"carbonyl", 1, {6}},  {"cyano", 1, {7}},
    {"ester", 2, {8, 9}},         {"nitro", 1, {10}},    {"nitroso", 1, {11}},
    {"phosphine oxide", 1, {12}}, {"sulfonyl", 1, {13}}, {"sulfoxide", 1, {14}}};
// Entries are addressed by menu row. The nameless one at index 4 holds the place of a separator,
// so table index and combo-box index stay equal: phenyl is entry 5 here and item 5 in the menu.
// The numbers in braces are the values stored in ringUnit, one for each attachment site, so
// naphthyl becomes 8 or 9 depending on the site chosen.
constexpr MultiSite kRings[9] = {{"cyclopropyl", 1, {1}},
                                 {"cyclobutyl", 1, {2}},
                                 {"cyclopentyl", 1, {3}},
                                 {"cyclohexyl", 2, {4, 5}},
                                 {"", 0, {}},
                                 {"phenyl", 1, {7}},
                                 {"naphthyl", 2, {8, 9}},
                                 {"anthryl", 3, {10, 11, 12}},
                                 {"phenanthryl", 5, {13, 14, 15, 16, 17}}};
constexpr MultiSite kLigands[12] = {
    {"acetylene", 1, {1}},        {"ethylene", 1, {2}}, {"allyl", 1, {3}},  {"butadiene", 1, {4}},
    {"cyclopentadienyl", 1, {5}}, {"benzene", 1, {6}},  {"", 0, {}},        {"carbon monoxide", 1, {8}},
    {"nitrogen oxide", 1, {9}},   {"ammonia", 1, {10}}, {"water", 1, {11}}, {"phosphine", 1, {12}}};
// The family codes 0, 1 and 2 are also the first index of currentSite_ and the value of family_.
// Any other code falls through to the ligands here but gets the ring length from familySize, so
// callers must keep to these three.
const MultiSite* family(int which) { return which == 0 ? kGroups : which == 1 ? kRings : kLigands; }
// These lengths are written by hand and bound the loops over the tables. They have to change
// together with the arrays, or a menu would lose rows or read past the end.
int familySize(int which) { return which == 2 ? 12 : which == 0 ? 12 : 9; }

// Indexed by hybridUnit, which is also the button id on the expert pane. Entry 0 is blank so that
// a unit of zero gives an empty name; showScene indexes without a range check, so values must stay
// within 0 to 12.
const char* const kHybridNames[13] = {"",
                                      "one valence",
                                      "bent",
                                      "linear",
                                      "trigonal pyramidal",
                                      "trigonal planar",
                                      "tetrahedral",
                                      "square planar",
                                      "square pyramidal (apex)",
                                      "square pyramidal (base)",
                                      "trigonal bipyramidal (equatorial)",
                                      "trigonal bipyramidal (axial)",
                                      "octahedral"};
// Indexed by aminoAcid, with 0 meaning no residue. The same strings serve as button captions, as
// scene text and, put in lower case, as the pieces of the peptide sequence.
const char* const kResidues[21] = {"",    "GLY", "ALA", "VAL", "LEU", "ILE", "SER", "THR", "CYS", "MET", "PHE",
                                   "TYR", "TRP", "ASP", "ASN", "GLU", "GLN", "ARG", "HIS", "LYS", "PRO"};

QComboBox* familyMenu(int which) {
  auto* menu = new QComboBox;
  for (int i = 0; i < familySize(which); ++i) {
    const MultiSite& s = family(which)[i];
    // A separator takes up an index in a QComboBox, so the loop index remains the item number that
    // the activated signal delivers to chooseFamily.
    if (s.sites == 0) menu->insertSeparator(i);
    else menu->addItem(s.name);
  }
  return menu;
}

// Lower-case letters, "-" and "." in the sequence; digits, signs, "." and exponents in angles.
QValidator* sequenceFilter(QObject* parent) {
  // Capitals are let through so that typing them is not refused; the textEdited handler in the
  // constructor then turns them into lower case.
  return new QRegularExpressionValidator(QRegularExpression("[A-Za-z.\\-]*"), parent);
}
QValidator* floatFilter(QObject* parent) {
  // This limits the characters, not the form of the number, so unfinished text such as "-" can
  // stay in a field. The conversion in the reading methods has to cope with it.
  return new QRegularExpressionValidator(QRegularExpression("[-+0-9.eE]*"), parent);
}

// Puts the program in a main mode unless it is there already. Modes are four-byte codes compared
// with memcmp, so no terminating zero is relied on. The record is updated before the callback
// runs, so if the callback leads back here with the same mode the call ends at once instead of
// recursing.
void switchTo(ModelKit* kit, const char mode[4]) {
  BuildModeRecord& bm = kit->builder().mode;
  if (std::memcmp(bm.mainMode, mode, 4) == 0) return;
  std::memcpy(bm.mainMode, mode, 4);
  if (kit->switchMainMode) kit->switchMainMode(mode);
}

}  // namespace

// Builds the widgets first and sets the starting state last, because chooseAtom at the end already
// uses the scene label, the atom buttons and the library button. No caller can have assigned
// switchMainMode yet at that point, so the first change to "Addf" is simply recorded in the
// builder.
ModelKit::ModelKit(BuildContext& builder, QWidget* parent) : QWidget(parent), builder_(builder) {
  setWindowTitle(tr("Model Kit"));
  auto* layout = new QVBoxLayout(this);
  top_ = new QStackedWidget;
  top_->setFixedHeight(120);
  scene_ = new QLabel;
  scene_->setAlignment(Qt::AlignCenter);
  picture_ = new UnitPicture;
  auto* picturePage = new QWidget;
  auto* pp = new QVBoxLayout(picturePage);
  pp->setContentsMargins(0, 0, 0, 0);
  pp->setSpacing(2);
  pp->addWidget(picture_, 1);
  pp->addWidget(scene_);
  kitView_ = new KitView;
  sequenceText_ = new QLineEdit;
  sequenceText_->setValidator(sequenceFilter(sequenceText_));
  // textEdited is emitted for typing but not for setText, so lowering the text inside the handler
  // does not call it again. For the same reason, code that changes this field by program has to
  // update the builder's sequenceText itself.
  connect(sequenceText_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toLower()) sequenceText_->setText(t.toLower());
    const std::string text = sequenceText_->text().toStdString();
    // One line edit serves both biopolymer panes. sequencePane_ holds the number of the pane that
    // owns the text now, 3 for peptides or 4 for nucleotides, and decides which record is written.
    if (sequencePane_ == 4)
      builder_.nucleotides.sequenceText = text;
    else
      builder_.peptides.sequenceText = text;
  });
  top_->addWidget(picturePage);
  top_->addWidget(kitView_);
  auto* sequencePage = new QWidget;
  auto* sp = new QVBoxLayout(sequencePage);
  sp->addWidget(new QLabel(tr("Sequence:")));
  sp->addWidget(sequenceText_);
  sp->addStretch();
  top_->addWidget(sequencePage);
  layout->addWidget(top_);
  tabs_ = new QTabWidget;
  tabs_->addTab(makeEntryPane(), tr("Entry"));
  tabs_->addTab(makeExpertPane(), tr("Expert"));
  tabs_->addTab(makePeptidePane(), tr("Peptide"));
  tabs_->addTab(makeNucleotidePane(), tr("Nucleotide"));
  layout->addWidget(tabs_);
  modalBox_ = new QWidget;
  auto* modalRow = new QHBoxLayout(modalBox_);
  modalRow->setContentsMargins(0, 0, 0, 0);
  const char* const modalCaptions[4] = {"Break Bond", "Make Bond", "Minimize", "Delete"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(tr(modalCaptions[i]));
    b->setCheckable(true);
    // The buttons start disabled and are switched on by EnableModelKitModalButtons once there are
    // atoms to work on.
    b->setEnabled(false);
    modal_[i] = b;
    modalRow->addWidget(b);
    // A checkable button has already toggled itself when clicked arrives, so the handler first
    // puts it back to agree with lastModal_. A newly pressed button therefore stays up here, and
    // it goes down when SetModelKitModalButtons is called for its mode.
    connect(b, &QAbstractButton::clicked, this, [this, i, b] {
      static const char* const modes[4] = {"Bbnd", "Mbnd", "Mnmz", "Dele"};
      // The marked button's mode is already on: nothing to switch.
      b->setChecked(b == lastModal_);
      if (b != lastModal_) switchTo(this, modes[i]);
    });
  }
  layout->addWidget(modalBox_);
  modalBox_->hide();
  // Connected after the tabs are added, since adding the first tab to an empty QTabWidget emits
  // currentChanged and would run choosePane before the other panes exist. Tab indexes count from 0
  // and panes from 1, so the Peptide tab at index 2 is pane 3.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { choosePane(i + 1); });
  builder_.mode.kitLevel = 1;
  builder_.mode.chainID = 1;
  builder_.mode.omega = 180.0;
  chooseAtom(0);
  builder_.kit = this;
  AdjustLibraryMenu();
}

ModelKit::~ModelKit() {
  // The builder may have been given another kit since this one registered, and that pointer must
  // survive the destruction of this one.
  if (builder_.kit == this) builder_.kit = nullptr;
}

// These accessors go by button id, not by position: atoms count from 0, hybrids and residues from
// 1, and bond buttons use the bond type itself. QButtonGroup returns null for an id it does not
// hold.
QAbstractButton* ModelKit::atomButton(int i) const { return atoms_->button(i); }
QAbstractButton* ModelKit::hybridButton(int unit) const { return hybrids_->button(unit); }
QAbstractButton* ModelKit::bondButton(int type) const { return bonds_->button(type); }
QAbstractButton* ModelKit::residueButton(int aminoAcid) const { return residues_->button(aminoAcid); }

QWidget* ModelKit::makeEntryPane() {
  auto* pane = new QWidget;
  auto* grid = new QGridLayout(pane);
  atoms_ = new QButtonGroup(pane);
  for (int i = 0; i < 20; ++i) {
    auto* b = new QPushButton(sybylUnitMnemonic(kSimpleFragmentIDs[i]));
    b->setCheckable(true);
    atoms_->addButton(b, i);
    // Five buttons to a row: atom 7 lands in row 1, column 2. The id is the index into
    // kSimpleFragmentIDs that chooseAtom uses later.
    grid->addWidget(b, i / 5, i % 5);
  }
  connect(atoms_, &QButtonGroup::idClicked, this, [this](int id) { chooseAtom(id); });
  groupMenu_ = familyMenu(0);
  ringMenu_ = familyMenu(1);
  grid->addWidget(new QLabel(tr("Group")), 4, 0);
  grid->addWidget(groupMenu_, 4, 1, 1, 2);
  grid->addWidget(new QLabel(tr("Ring")), 5, 0);
  grid->addWidget(ringMenu_, 5, 1, 1, 2);
  nextSite_ = new QPushButton(tr("Next Site"));
  grid->addWidget(nextSite_, 4, 3, 2, 2);
  // The activated signal comes from a user's pick, even of the item already shown, and not from
  // setCurrentIndex. Picking the same group again therefore reselects it after an atom was chosen,
  // and setting a menu by program does not disturb the record.
  connect(groupMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(0, item); });
  connect(ringMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(1, item); });
  connect(nextSite_, &QAbstractButton::clicked, this, [this] { nextSite(); });
  grid->addWidget(makeLibraryRow(1), 6, 0, 1, 5);
  return pane;
}

// Makes the library controls for the Entry pane (1) or the Expert pane (2) and stores them in that
// pane's members. The two rows are separate widgets over one library, which is why the methods
// that refresh the menus loop over both.
QWidget* ModelKit::makeLibraryRow(int pane) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(tr("Library"));
  button->setCheckable(true);
  auto* menu = new QComboBox;
  // A default-constructed library supplies the first menu entries, so the row has its items before
  // setLibrary is called. They remain disabled until a library enables them.
  for (const std::string& item : libraryMenuItems(KitLibrary{})) menu->addItem(QString::fromStdString(item));
  auto* smiles = new QPushButton(tr("SMILES..."));
  h->addWidget(button);
  h->addWidget(menu, 1);
  h->addWidget(smiles);
  if (pane == 2) expertLibraryButton_ = button, expertLibraryMenu_ = menu, expertSmiles_ = smiles;
  else libraryButton_ = button, libraryMenu_ = menu, smiles_ = smiles;
  connect(smiles, &QAbstractButton::clicked, this, [this] { ModelKitMakeFromSmilesString(); });
  connect(button, &QAbstractButton::clicked, this, [this, pane] { chooseLibraryButton(pane); });
  // The button handler runs first because it clears the unit choices and the site family; the
  // picked entry is then shown. Menu values count from 1, so item 0 is passed on as value 1.
  connect(menu, &QComboBox::activated, this, [this, pane](int item) {
    chooseLibraryButton(pane);
    ModelKitHandleCustomButton(item + 1);
  });
  return row;
}

QWidget* ModelKit::makeExpertPane() {
  auto* pane = new QWidget;
  auto* grid = new QGridLayout(pane);
  element_ = new QSpinBox;
  element_->setRange(1, 103);
  element_->setValue(6);
  grid->addWidget(new QLabel(tr("Element")), 0, 0);
  grid->addWidget(element_, 0, 1);
  // Connected after setValue, so setting the starting element here does not write to the builder's
  // record. choosePane copies the spin box into the record when the pane is opened.
  connect(element_, &QSpinBox::valueChanged, this, [this](int z) {
    builder_.mode.elementNumber = z;
    showScene();
  });
  hybrids_ = new QButtonGroup(pane);
  for (int u = 1; u <= 12; ++u) {
    auto* b = new QPushButton(kHybridNames[u]);
    b->setCheckable(true);
    hybrids_->addButton(b, u);
    grid->addWidget(b, 1 + (u - 1) / 3, (u - 1) % 3);
  }
  // Checking a button by program does not emit idClicked, so this sets the look alone. The record
  // receives hybridUnit 6 when choosePane(2) reads checkedId.
  hybrids_->button(6)->setChecked(true);
  connect(hybrids_, &QButtonGroup::idClicked, this, [this](int unit) {
    BuildModeRecord& bm = builder_.mode;
    bm.hybridUnit = unit;
    bm.groupUnit = bm.ringUnit = bm.ligandUnit = 0;
    // Restores the element from the spin box, because chooseLibraryButton sets elementNumber to 0
    // while a library fragment is the choice.
    bm.elementNumber = element_->value();
    expertLibraryButton_->setChecked(false);
    SetModelKitTopMode(kTopPicture);
    switchTo(this, "Addf");
    showScene();
  });
  bonds_ = new QButtonGroup(pane);
  const char* const bondNames[6] = {"dotted", "single", "double", "triple", "quadruple", "aromatic"};
  for (int t = 0; t <= 5; ++t) {
    auto* b = new QPushButton(bondNames[t]);
    b->setCheckable(true);
    bonds_->addButton(b, t);
    grid->addWidget(b, 5, t % 3 + 0, 1, 1);
    if (t >= 3) grid->addWidget(b, 6, t - 3);
  }
  bonds_->button(1)->setChecked(true);
  // A bond type is recorded without switching the main mode or clearing other choices, unlike the
  // buttons that select something to add.
  connect(bonds_, &QButtonGroup::idClicked, this, [this](int type) { builder_.mode.bondType = type; });
  expertGroupMenu_ = familyMenu(0);
  expertRingMenu_ = familyMenu(1);
  ligandMenu_ = familyMenu(2);
  grid->addWidget(expertGroupMenu_, 7, 0);
  grid->addWidget(expertRingMenu_, 7, 1);
  grid->addWidget(ligandMenu_, 7, 2);
  connect(expertGroupMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(0, item); });
  connect(expertRingMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(1, item); });
  connect(ligandMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(2, item); });
  grid->addWidget(makeLibraryRow(2), 8, 0, 1, 3);
  return pane;
}

QWidget* ModelKit::makePeptidePane() {
  auto* pane = new QWidget;
  auto* grid = new QGridLayout(pane);
  residues_ = new QButtonGroup(pane);
  for (int a = 1; a <= 20; ++a) {
    auto* b = new QPushButton(kResidues[a]);
    b->setCheckable(true);
    residues_->addButton(b, a);
    grid->addWidget(b, (a - 1) / 5, (a - 1) % 5);
  }
  residues_->button(1)->setChecked(true);
  connect(residues_, &QButtonGroup::idClicked, this, [this](int a) { choosePeptide(a); });
  sequenceBox_ = new QCheckBox(tr("Sequence"));
  sequenceClear_ = new QPushButton(tr("Clear"));
  grid->addWidget(sequenceBox_, 4, 0, 1, 2);
  grid->addWidget(sequenceClear_, 4, 2);
  connect(sequenceBox_, &QAbstractButton::clicked, this, [this](bool on) {
    switchTo(this, "Addf");
    // The pressed residue is released while residues go into the text.
    residues_->setExclusive(false);
    // An exclusive QButtonGroup does not let its checked button be released, so exclusivity is
    // lifted around this loop. Turning the box on releases all residues; turning it off presses
    // the recorded one again, for instance LEU when aminoAcid is 4. With aminoAcid 0 no id matches
    // and nothing is pressed.
    for (QAbstractButton* b : residues_->buttons())
      b->setChecked(!on && residues_->id(b) == builder_.mode.aminoAcid);
    residues_->setExclusive(true);
    setPepSequenceControls();
  });
  connect(sequenceClear_, &QAbstractButton::clicked, this, [this] {
    switchTo(this, "Addf");
    sequenceText_->clear();
    builder_.peptides.sequenceText.clear();
  });
  // The shared sequence field belongs to the peptide pane at first. choosePane relies on this to
  // know whose text to put aside on the first visit to the nucleotide pane.
  sequencePane_ = 3;
  lForm_ = new QPushButton(tr("L"));
  dForm_ = new QPushButton(tr("D"));
  lForm_->setCheckable(true);
  dForm_->setCheckable(true);
  lForm_->setChecked(true);
  auto* forms = new QButtonGroup(pane);
  // The ids are the isomer values themselves, 1 for L and 0 for D, so the handler stores the id
  // without translation.
  forms->addButton(lForm_, 1);
  forms->addButton(dForm_, 0);
  grid->addWidget(lForm_, 4, 3);
  grid->addWidget(dForm_, 4, 4);
  connect(forms, &QButtonGroup::idClicked, this, [this](int isomer) {
    switchTo(this, "Addf");
    builder_.mode.isomer = isomer;
  });
  conformations_ = new QButtonGroup(pane);
  helix_ = new QPushButton(tr("Alpha Helix"));
  sheet_ = new QPushButton(tr("Beta Sheet"));
  other_ = new QPushButton(tr("Other"));
  int k = 0;
  for (QAbstractButton* b : {helix_, sheet_, other_}) {
    b->setCheckable(true);
    conformations_->addButton(b, k);
    // Spreads three buttons over five columns: the first takes column 0, the second columns 1 and
    // 2, the third columns 3 and 4.
    grid->addWidget(b, 5, k == 0 ? 0 : 2 * k - 1, 1, k == 0 ? 1 : 2);
    ++k;
  }
  helix_->setChecked(true);
  angles_ = new QGroupBox;
  auto* ag = new QHBoxLayout(angles_);
  psi_ = new QLineEdit;
  phi_ = new QLineEdit;
  for (QLineEdit* f : {psi_, phi_}) f->setValidator(floatFilter(f));
  ag->addWidget(new QLabel(tr("Psi")));
  ag->addWidget(psi_);
  ag->addWidget(new QLabel(tr("Phi")));
  ag->addWidget(phi_);
  grid->addWidget(angles_, 6, 0, 1, 5);
  connect(conformations_, &QButtonGroup::idClicked, this, [this](int which) {
    switchTo(this, "Addf");
    BuildModeRecord& bm = builder_.mode;
    if (which == 0) bm.psi = -57.0, bm.phi = -48.0;
    if (which == 1) bm.psi = 135.0, bm.phi = -140.0;
    // Has to follow the preset assignments, because for the two presets it formats the angles now
    // in the record into the fields. For "Other" it leaves the record alone and unlocks the
    // fields.
    otherPeptideTextFields(which == 2);
  });
  chain_ = new QComboBox;
  chain_->addItem(tr("No chain"));
  // The item index is the chainID: 0 for no chain, 1 for A, up to 26 for Z. Starting on item 1
  // matches the chainID that the constructor stores.
  for (int c = 1; c <= 26; ++c) chain_->addItem(tr("Chain %1").arg(QChar('A' + c - 1)));
  chain_->setCurrentIndex(1);
  grid->addWidget(new QLabel(tr("Strand")), 7, 0);
  grid->addWidget(chain_, 7, 1, 1, 2);
  connect(chain_, &QComboBox::activated, this, [this](int item) {
    switchTo(this, "Addf");
    builder_.mode.chainID = item;
  });
  terminate_ = new QPushButton(tr("Terminate..."));
  terminate_->setCheckable(true);
  grid->addWidget(terminate_, 7, 3, 1, 2);
  connect(terminate_, &QAbstractButton::clicked, this, [this] { openTermination(); });
  // Start: the helix angles shown and locked, residues typed into the sequence.
  otherPeptideTextFields(false);
  sequenceBox_->setChecked(true);
  // setChecked does not emit clicked, so the record's flag is set by hand to agree with the box.
  builder_.peptides.sequenceBox = true;
  return pane;
}

// Records a residue and, with the sequence box on, appends it to the text. The button is then
// released at once, so it acts as a key and the same residue can be entered repeatedly. With "gly"
// in the field, residue 2 gives "gly-ala"; an empty field gets no leading dash.
void ModelKit::choosePeptide(int a) {
  switchTo(this, "Addf");
  BuildModeRecord& bm = builder_.mode;
  bm.groupUnit = bm.ringUnit = 0;
  bm.aminoAcid = a;
  if (sequenceBox_->isChecked()) {
    residues_->setExclusive(false);
    if (QAbstractButton* b = residues_->button(a)) b->setChecked(false);
    residues_->setExclusive(true);
    QString text = sequenceText_->text();
    if (!text.isEmpty()) text += "-";
    text += QString(kResidues[a]).toLower();
    sequenceText_->setText(text);
    // setText emits no textEdited, so without this line the builder would keep the sequence from
    // before the click.
    builder_.peptides.sequenceText = text.toStdString();
  }
  showScene();
}

// Brings the record, the top area and the Clear button into line with the check box. The box
// handler and choosePane both use it, so returning to the pane restores the view that fits the
// box.
void ModelKit::setPepSequenceControls() {
  const bool on = sequenceBox_->isChecked();
  builder_.peptides.sequenceBox = on;
  SetModelKitTopMode(on ? kTopSequence : kTopPicture);
  sequenceClear_->setEnabled(on);
}

// When the fields are unlocked they keep the numbers of the last preset as a starting point.
// Typing there does not reach the record by itself; readPeptideAngles has to be called to fetch
// it.
void ModelKit::otherPeptideTextFields(bool other) {
  angles_->setEnabled(other);
  if (other) {
    psi_->setFocus();
    return;
  }
  const BuildModeRecord& bm = builder_.mode;
  psi_->setText(QString::asprintf("%.2f", bm.psi));
  phi_->setText(QString::asprintf("%.2f", bm.phi));
}

void ModelKit::openTermination() {
  // The click has just toggled this checkable button. Forcing it down keeps it pressed while the
  // dialog is open, also when a second click merely raises the existing dialog.
  terminate_->setChecked(true);
  if (termDialog_) {
    termDialog_->raise();
    return;
  }
  auto* d = new TermPepDialog(builder_.mode, this);
  d->setAttribute(Qt::WA_DeleteOnClose);
  // The kit's own callback is looked up when the dialog asks for it, not copied now, so a handler
  // assigned after the dialog opened is still used.
  d->terminate = [this](int c, int n) {
    if (terminate) terminate(c, n);
  };
  // finished is emitted for both acceptance and rejection, so the button is released whichever way
  // the dialog ends.
  connect(d, &QDialog::finished, this, [this] { terminate_->setChecked(false); });
  termDialog_ = d;
  d->open();
}

// Sets the chain from outside the pane. The record takes the number as given, while the menu moves
// just for 0 to 26, the items it has. Because setCurrentIndex does not emit activated, this does
// not switch the main mode.
void ModelKit::ModelKitSetStrandID(int chain) {
  builder_.mode.chainID = chain;
  if (chain >= 0 && chain < chain_->count()) chain_->setCurrentIndex(chain);
}

void ModelKit::setMoleculeHasAtoms(bool has) {
  // The answer is remembered because choosePane sets the Terminate button from it when the peptide
  // pane is opened.
  hasAtoms_ = has;
  terminate_->setEnabled(has);
}

void ModelKit::readPeptideAngles() {
  // The presets stay exact: the fields show them rounded.
  if (builder_.mode.kitLevel != 3 || !other_->isChecked()) return;
  BuildModeRecord& bm = builder_.mode;
  // Only "other" leaves the fields to the user; text that is no number counts as 0.
  const double psi = psi_->text().left(255).toDouble(), phi = phi_->text().left(255).toDouble();
  bm.psi = psi, bm.phi = phi;
}

// ---- nucleotide pane ------------------------------------------------------------------------------

namespace {
// Indexed by nucleotideBase, in step with kBaseNames and the button ids. Entry 0 stands for no
// base and has no button.
const char kBaseCodes[6] = {0, 'A', 'G', 'T', 'C', 'U'};
const char* const kBaseNames[6] = {"", "Adenine", "Guanine", "Thymine", "Cytosine", "Uracil"};
}  // namespace

QWidget* ModelKit::makeNucleotidePane() {
  auto* pane = new QWidget;
  auto* grid = new QGridLayout(pane);
  bases_ = new QButtonGroup(pane);
  for (int b = 1; b <= 5; ++b) {
    auto* button = new QPushButton(QString(QChar(kBaseCodes[b])));
    button->setToolTip(kBaseNames[b]);
    button->setCheckable(true);
    bases_->addButton(button, b);
    grid->addWidget(button, 0, b == 5 ? 2 : b - 1);  // U takes T's place when shown
  }
  bases_->button(1)->setChecked(true);
  // The pane starts on a DNA strand, so T is visible and U is hidden. Both occupy column 2, and
  // chooseStrand must keep one of them hidden.
  bases_->button(5)->hide();
  connect(bases_, &QButtonGroup::idClicked, this, [this](int b) { chooseBase(b); });
  nucSequenceBox_ = new QCheckBox(tr("Sequence"));
  nucClear_ = new QPushButton(tr("Clear"));
  grid->addWidget(nucSequenceBox_, 1, 0, 1, 2);
  grid->addWidget(nucClear_, 1, 2);
  connect(nucSequenceBox_, &QAbstractButton::clicked, this, [this](bool on) {
    switchTo(this, "Addf");
    bases_->setExclusive(false);
    for (QAbstractButton* b : bases_->buttons())
      b->setChecked(!on && bases_->id(b) == builder_.mode.nucleotideBase);
    bases_->setExclusive(true);
    setNucSequenceControls();
  });
  connect(nucClear_, &QAbstractButton::clicked, this, [this] {
    switchTo(this, "Addf");
    sequenceText_->clear();
    builder_.nucleotides.sequenceText.clear();
  });
  forms_ = new QButtonGroup(pane);
  int column = 0;
  for (const char* name : {"A Form", "B Form", "Other"}) {
    auto* b = new QPushButton(tr(name));
    b->setCheckable(true);
    // Form ids count from 1 while columns count from 0. The id is stored as nucleicForm, and 3 is
    // the form whose rise and twist come from the user.
    forms_->addButton(b, column + 1);
    grid->addWidget(b, 2, column++);
  }
  forms_->button(1)->setChecked(true);
  helixGroup_ = new QGroupBox;
  auto* hg = new QHBoxLayout(helixGroup_);
  rise_ = new QLineEdit;
  twist_ = new QLineEdit;
  for (QLineEdit* f : {rise_, twist_}) f->setValidator(floatFilter(f));
  hg->addWidget(new QLabel(tr("Rise")));
  hg->addWidget(rise_);
  hg->addWidget(new QLabel(tr("Twist")));
  hg->addWidget(twist_);
  grid->addWidget(helixGroup_, 3, 0, 1, 4);
  connect(forms_, &QButtonGroup::idClicked, this, [this](int form) {
    switchTo(this, "Addf");
    BuildModeRecord& bm = builder_.mode;
    bm.nucleicForm = form;
    if (form == 1) bm.rise = 2.548, bm.twist = 32.7;
    if (form == 2) bm.rise = 3.375, bm.twist = 36.0;
    otherNucTextFields(form == 3);
  });
  strand_ = new QComboBox;
  strand_->addItems({tr("DNA Duplex"), tr("DNA Single Strand"), tr("DNA-RNA Hybrid"), tr("RNA Duplex"),
                     tr("RNA Single Strand"), tr("RNA-DNA Hybrid")});
  strand_->hide();  // kept on its first item
  grid->addWidget(strand_, 4, 0, 1, 3);
  connect(strand_, &QComboBox::activated, this, [this](int item) { chooseStrand(item + 1); });
  BuildModeRecord& bm = builder_.mode;
  // Checking the first form button emitted no idClicked, so its preset is written here by hand. It
  // must be in the record before otherNucTextFields(false) formats it into the fields.
  bm.nucleicForm = 1, bm.rise = 2.548, bm.twist = 32.7;
  otherNucTextFields(false);
  nucSequenceBox_->setChecked(true);
  builder_.nucleotides.sequenceBox = true;
  builder_.nucleotides.strandForm = 0;
  return pane;
}

QAbstractButton* ModelKit::baseButton(int base) const { return bases_->button(base); }
QAbstractButton* ModelKit::formButton(int form) const { return forms_->button(form); }

// Works as choosePeptide does, but appends a one-letter code: base 1 followed by base 4 in an
// empty field gives "A-C". The record is updated explicitly because setText does not trigger the
// edit handler.
void ModelKit::chooseBase(int b) {
  switchTo(this, "Addf");
  builder_.mode.nucleotideBase = b;
  if (nucSequenceBox_->isChecked()) {
    bases_->setExclusive(false);
    if (QAbstractButton* button = bases_->button(b)) button->setChecked(false);
    bases_->setExclusive(true);
    QString text = sequenceText_->text();
    if (!text.isEmpty()) text += "-";
    text += QChar(kBaseCodes[b]);
    sequenceText_->setText(text);
    builder_.nucleotides.sequenceText = text.toStdString();
  }
  showScene();
}

void ModelKit::setNucSequenceControls() {
  const bool on = nucSequenceBox_->isChecked();
  builder_.nucleotides.sequenceBox = on;
  SetModelKitTopMode(on ? kTopSequence : kTopPicture);
  nucClear_->setEnabled(on);
}

void ModelKit::otherNucTextFields(bool other) {
  helixGroup_->setEnabled(other);
  if (other) {
    rise_->setFocus();
    return;
  }
  const BuildModeRecord& bm = builder_.mode;
  // The fields round for display: a rise of 2.548 is shown as 2.55 while the record keeps 2.548.
  // Preset values must therefore not be read back from the text.
  rise_->setText(QString::asprintf("%.2f", bm.rise));
  twist_->setText(QString::asprintf("%.2f", bm.twist));
}

void ModelKit::readNucleotideAngles() {
  // Reads the fields just when this pane is current and "Other" is pressed, which keeps the
  // rounded text of a preset from replacing the exact values. Text that is not a number becomes 0.
  if (builder_.mode.kitLevel != 4 || !forms_->button(3)->isChecked()) return;
  BuildModeRecord& bm = builder_.mode;
  bm.rise = rise_->text().left(255).toDouble();
  bm.twist = twist_->text().left(255).toDouble();
}

// Takes strand items counted from 1, while the menu and strandForm count from 0, so item 4, RNA
// Duplex, is stored as 3. The T and U buttons are swapped just when the choice crosses between
// items 1 to 3 and items 4 to 6; the DNA-RNA hybrid is item 3 and keeps T.
void ModelKit::chooseStrand(int item) {
  const int old = strandItem_;
  strandItem_ = item;
  strand_->setCurrentIndex(item - 1);
  builder_.nucleotides.strandForm = item - 1;
  // RNA strands offer U in T's place.
  if (item >= 4 && old < 4) bases_->button(5)->show(), bases_->button(3)->hide();
  else if (item < 4 && old >= 4) bases_->button(5)->hide(), bases_->button(3)->show();
}

// ---- top area and library -----------------------------------------------------------------------

void ModelKit::SetModelKitTopMode(int mode) {
  if (mode == kTopKitView) {
    top_->setCurrentWidget(kitView_);
  } else if (mode == kTopSequence) {
    // The page widgets are not stored as members. Each is found as the parent of a widget laid out
    // on it, so moving the line edit or the scene label to another container would break both this
    // switch and topMode.
    top_->setCurrentWidget(sequenceText_->parentWidget());
    sequenceText_->setFocus();
  } else {
    top_->setCurrentWidget(scene_->parentWidget());
  }
}

int ModelKit::topMode() const {
  if (top_->currentWidget() == kitView_) return kTopKitView;
  if (top_->currentWidget() == sequenceText_->parentWidget()) return kTopSequence;
  return kTopPicture;
}

// Refills both menus and shows the library's current fragment. The pointer is kept and used by
// later calls, so the library must live until another one or null is set. Passing the same library
// again is a refresh, which SetModelKitSceneFromSmiles uses after the library has changed.
void ModelKit::setLibrary(KitLibrary* library) {
  library_ = library;
  for (QComboBox* menu : {libraryMenu_, expertLibraryMenu_}) {
    menu->clear();
    for (const std::string& item : libraryMenuItems(library ? *library : KitLibrary{}))
      menu->addItem(QString::fromStdString(item));
  }
  AdjustLibraryMenu();
  kitView_->showFragment(library ? currentLibMolecule(*library) : nullptr);
}

void ModelKit::AdjustLibraryMenu() {
  // Without a library the list is empty, and items beyond its end count as disabled, so the
  // placeholder entries cannot be picked.
  const std::vector<bool> on = library_ ? libraryMenuEnabled(*library_) : std::vector<bool>{};
  bool any = false;
  for (QComboBox* menu : {libraryMenu_, expertLibraryMenu_}) {
    auto* model = qobject_cast<QStandardItemModel*>(menu->model());
    for (int i = 0; i < menu->count(); ++i) {
      const bool enabled = i < static_cast<int>(on.size()) && on[static_cast<size_t>(i)];
      if (model && model->item(i)) model->item(i)->setEnabled(enabled);
      any = any || enabled;
    }
  }
  // If no item is usable, the menus and library buttons are switched off whole. The SMILES buttons
  // need just a library, so a new fragment can still be made when all menu items are off.
  for (QWidget* w : std::initializer_list<QWidget*>{libraryMenu_, expertLibraryMenu_, libraryButton_, expertLibraryButton_})
    w->setEnabled(any);
  for (QWidget* w : std::initializer_list<QWidget*>{smiles_, expertSmiles_}) w->setEnabled(library_ != nullptr);
}

// Selects a library entry by menu value, counted from 1. A negative slot means the value has no
// entry: the current fragment then stays, but the value is still remembered and the kit view still
// comes up.
void ModelKit::ModelKitHandleCustomButton(int value) {
  if (!library_) return;
  const int slot = librarySlotOfMenuValue(*library_, value);
  if (slot >= 0) {
    SetCurrentLibMolecule(*library_, slot);
    kitView_->showFragment(currentLibMolecule(*library_));
  }
  lastPickedClip_ = value;
  // Both menus show the value; a custom-SMILES value has no item and shows none.
  for (QComboBox* menu : {libraryMenu_, expertLibraryMenu_})
    menu->setCurrentIndex(value >= 1 && value <= menu->count() ? value - 1 : -1);
  SetModelKitTopMode(kTopKitView);
  kitView_->update();
}

// Makes the library fragment the current choice. Zeroing the units keeps showScene from naming an
// earlier pick, and the pressed atom is released with exclusivity lifted, since the group would
// refuse otherwise. Setting family_ to -1 leaves Next Site with nothing to step through.
void ModelKit::chooseLibraryButton(int pane) {
  BuildModeRecord& bm = builder_.mode;
  bm.sybylUnit = bm.groupUnit = bm.ringUnit = bm.ligandUnit = 0;
  if (pane == 2) bm.elementNumber = 0;
  if (pane == 1 && atoms_->checkedButton()) {
    atoms_->setExclusive(false);
    atoms_->checkedButton()->setChecked(false);
    atoms_->setExclusive(true);
  }
  family_ = -1;
  (pane == 2 ? expertLibraryButton_ : libraryButton_)->setChecked(true);
  switchTo(this, "Addf");
  SetModelKitTopMode(kTopKitView);
}

void ModelKit::ModelKitMakeFromSmilesString() {
  if (!library_ || smilesDialog_) return;
  switchTo(this, "Addf");
  auto* d = new CustomSmilesDialog(builder_.minimizer, library_, this);
  d->setAttribute(Qt::WA_DeleteOnClose);
  // Connected to accepted alone, so cancelling the dialog leaves the library view and the unit
  // choices as they were.
  connect(d, &QDialog::accepted, this, [this] { SetModelKitSceneFromSmiles(); });
  smilesDialog_ = d;
  d->open();
}

CustomSmilesDialog* ModelKit::smilesDialog() const { return qobject_cast<CustomSmilesDialog*>(smilesDialog_.data()); }

namespace {
// The position found here indexes modal_, so this list must keep the order in which the
// constructor creates the buttons. A mode without a button, such as "Addf", gives -1.
int modalIndex(const char mode[4]) {
  static const char* const modes[4] = {"Bbnd", "Mbnd", "Mnmz", "Dele"};
  for (int i = 0; i < 4; ++i)
    if (std::memcmp(mode, modes[i], 4) == 0) return i;
  return -1;
}
}  // namespace

void ModelKit::ShowModelKitModalButtons(bool show) {
  modalBox_->setVisible(show);
  // Dropping the mark when hiding means a later click is compared with no button, so it leads to a
  // mode switch instead of being taken for the mode already on.
  if (!show) lastModal_ = nullptr;
  adjustSize();
}

QAbstractButton* ModelKit::modalButton(const char mode[4]) const {
  const int i = modalIndex(mode);
  return i >= 0 ? modal_[i] : nullptr;
}

// Marks the button of the mode now on. It does not release the button marked before, so
// ClearModelKitModalButtons has to run first, while lastModal_ still points to that button. A mode
// without a button leaves nothing marked.
void ModelKit::SetModelKitModalButtons(const char mode[4]) {
  const int i = modalIndex(mode);
  lastModal_ = i >= 0 ? modal_[i] : nullptr;
  if (lastModal_) lastModal_->setChecked(true);
}

void ModelKit::ClearModelKitModalButtons() {
  if (lastModal_) lastModal_->setChecked(false);
  lastModal_ = nullptr;
}

void ModelKit::EnableModelKitModalButtons(bool hasAtoms, bool minimizerRunning) {
  // During a run the buttons keep their present state, whatever hasAtoms says. The caller has to
  // ask again after the run to bring them up to date.
  if (minimizerRunning) return;
  for (QAbstractButton* b : modal_) b->setEnabled(hasAtoms);
  if (builder_.mode.kitLevel == 3) setMoleculeHasAtoms(hasAtoms);
}

void ModelKit::closeEvent(QCloseEvent* e) {
  // The kit stays for the session: its close box only leaves building.
  e->ignore();
  hide();
  // If the mode is already "View", switchTo returns early and closing the window does no more than
  // hide it.
  switchTo(this, "View");
}

// Makes the newest copy the menus' choice, item 0 and so value 1. The menus are adjusted first
// because the copy may have made items usable. The library's selection and the drawing change just
// when the kit view is on top; otherwise the copy waits in the menus.
void ModelKit::afterClipboardCopy() {
  AdjustLibraryMenu();
  for (QComboBox* menu : {libraryMenu_, expertLibraryMenu_}) menu->setCurrentIndex(0);
  lastPickedClip_ = 1;
  if (library_ && topMode() == kTopKitView) {
    SetCurrentLibMolecule(*library_, 0);
    kitView_->showFragment(currentLibMolecule(*library_));
  }
}

void ModelKit::SetModelKitSceneFromSmiles() {
  if (!library_) return;
  // Setting the same library again rebuilds the menus and their enabled items from its present
  // content, before the new value is selected.
  setLibrary(library_);
  BuildModeRecord& bm = builder_.mode;
  bm.sybylUnit = bm.groupUnit = bm.ringUnit = bm.ligandUnit = 0;
  // This value lies past the menu entries, so both menus show no item for it. With two clipboards
  // it is 6.
  const int value = library_->clipboards + 4;
  // The Entry and Expert panes have a library row and their level doubles as its pane number, so
  // the fragment is brought up there at once. On the other panes the value is just remembered in
  // lastPickedClip_.
  if (bm.kitLevel == 1 || bm.kitLevel == 2) {
    chooseLibraryButton(bm.kitLevel);
    ModelKitHandleCustomButton(value);
  }
  lastPickedClip_ = value;
}

// True when a click should add a library fragment: a pane with a library row is open, the kit view
// is on top, and a fragment is loaded in it. A pressed library button alone is not enough.
bool ModelKit::libraryShown() const {
  const int level = builder_.mode.kitLevel;
  return (level == 1 || level == 2) && topMode() == kTopKitView && library_ && kitView_->fragment();
}

// Adds the selected fragment by the site chosen in the kit view. The molecule must not be null, as
// its fields are passed by address for the builder to update. Null comes back when no library is
// set; whether the library is the current choice is for the caller to ask through libraryShown.
CenterRecord* ModelKit::addCurrentLibraryFragment(MoleculeRecord* m, CenterRecord* openValence, const double* point) {
  if (!library_) return nullptr;
  return qv::builder::addLibraryFragment(m, openValence, point, &m->rotatableAtoms, &m->rotatableLinks,
                                         &m->rotationBond, currentLibMolecule(*library_), kitView_->site());
}

// Greys out the current pane for a nonzero argument and restores it for 0. It finds the pane
// through kitLevel, so to restore a pane it must be called before kitLevel moves on.
void ModelKit::HiliteModelKitBuildButtons(int off) {
  const int level = builder_.mode.kitLevel;
  if (level < 1 || level > 4 || !tabs_->widget(level - 1)) return;
  tabs_->widget(level - 1)->setEnabled(off == 0);
}

void ModelKit::choosePane(int pane) {
  BuildModeRecord& bm = builder_.mode;
  // The pane left is active again: only the current pane is ever turned off.
  HiliteModelKitBuildButtons(0);
  // The sequence field is shared: each biopolymer pane keeps its own text while away.
  if (pane != sequencePane_ && (pane == 3 || pane == 4)) {
    // The outgoing text is saved before sequencePane_ changes and before the field is overwritten.
    // Going from Peptide to Entry and back skips this block, because the owner is still 3 and the
    // text never left the field.
    if (sequencePane_ == 3) peptideSequence_ = sequenceText_->text();
    if (sequencePane_ == 4) nucleotideSequence_ = sequenceText_->text();
    sequencePane_ = pane;
    sequenceText_->setText(pane == 3 ? peptideSequence_ : nucleotideSequence_);
  }
  bm.kitLevel = pane;
  // Switching panes clears the other panes' choices.
  if (pane != 1) bm.sybylUnit = 0;
  if (pane != 3) bm.aminoAcid = 0;
  if (pane != 4) bm.nucleotideBase = 0;
  // While the sequence box is on the bases are released and checkedId is -1, so nucleotideBase
  // stays 0 and the scene shows no base. The residue test below works in the same way.
  if (pane == 4 && bases_->checkedId() > 0) bm.nucleotideBase = bases_->checkedId();
  bm.groupUnit = bm.ringUnit = bm.ligandUnit = 0;
  if (pane == 1 && atoms_->checkedId() >= 0) bm.sybylUnit = kSimpleFragmentIDs[atoms_->checkedId()];
  if (pane == 2) bm.elementNumber = element_->value(), bm.hybridUnit = hybrids_->checkedId();
  if (pane == 3 && residues_->checkedId() > 0) bm.aminoAcid = residues_->checkedId();
  // The library button pressed keeps the kit view; the peptide pane follows its sequence box.
  const bool library = (pane == 1 && libraryButton_->isChecked()) || (pane == 2 && expertLibraryButton_->isChecked());
  if (pane == 3) {
    setPepSequenceControls();
    terminate_->setEnabled(hasAtoms_);
  } else if (pane == 4) {
    setNucSequenceControls();
  } else {
    SetModelKitTopMode(library ? kTopKitView : kTopPicture);
  }
  // Comes after the pane's own values were copied in, because it must override them: with a
  // library button pressed, the atom or element just read from the controls is not the choice.
  if (library) bm.sybylUnit = 0, bm.elementNumber = 0;
  switchTo(this, "Addf");
  showScene();
}

// Called by the atom buttons and by the constructor for the starting choice. It checks the button
// itself, so a call by program also shows the right one pressed. An index outside 0 to 19 is
// ignored.
void ModelKit::chooseAtom(int index) {
  if (index < 0 || index >= 20) return;
  atoms_->button(index)->setChecked(true);
  BuildModeRecord& bm = builder_.mode;
  bm.sybylUnit = kSimpleFragmentIDs[index];
  bm.groupUnit = bm.ringUnit = 0;
  family_ = -1;
  if (libraryButton_) libraryButton_->setChecked(false);
  SetModelKitTopMode(kTopPicture);
  switchTo(this, "Addf");
  showScene();
}

// Stores the unit for a menu item at the site last used for that item, as currentSite_ keeps a
// separate position per family and item. For cyclohexyl at site index 1 the ringUnit becomes 5.
// Writing all three family units at once leaves a single one nonzero. Separators and out-of-range
// items change nothing.
void ModelKit::chooseFamily(int which, int item) {
  const int n = familySize(which);
  if (item < 0 || item >= n || family(which)[item].sites == 0) return;
  BuildModeRecord& bm = builder_.mode;
  const MultiSite& s = family(which)[item];
  const int unit = s.units[currentSite_[which][item]];
  bm.groupUnit = which == 0 ? unit : 0;
  bm.ringUnit = which == 1 ? unit : 0;
  bm.ligandUnit = which == 2 ? unit : 0;
  // The Entry pane offers atoms beside the families, so the atom has to be given up both in the
  // record and on its button. Other panes have no pressed atom to release.
  if (bm.kitLevel == 1) {
    bm.sybylUnit = 0;
    if (QAbstractButton* b = atoms_->checkedButton()) {
      atoms_->setExclusive(false);
      b->setChecked(false);
      atoms_->setExclusive(true);
    }
  }
  family_ = which;
  (bm.kitLevel == 2 ? expertLibraryButton_ : libraryButton_)->setChecked(false);
  SetModelKitTopMode(kTopPicture);
  switchTo(this, "Addf");
  showScene();
}

// Steps to the next attachment site of the item last chosen and selects it again through
// chooseFamily. Amide runs through units 3, 4, 5 and then 3 again; an item with one site stays
// where it is. With no family chosen it still switches to "Addf" and then stops.
void ModelKit::nextSite() {
  switchTo(this, "Addf");
  if (family_ < 0) return;
  QComboBox* menu = family_ == 0 ? groupMenu_ : family_ == 1 ? ringMenu_ : ligandMenu_;
  // Groups and rings have a menu on both the Entry and Expert panes, and the two may show
  // different items, so the item must come from the menu of the open pane.
  if (builder_.mode.kitLevel == 2)
    menu = family_ == 0 ? expertGroupMenu_ : family_ == 1 ? expertRingMenu_ : ligandMenu_;
  const int item = menu->currentIndex();
  const MultiSite& s = family(family_)[item];
  if (s.sites == 0) return;
  int& current = currentSite_[family_][item];
  current = (current + 1) % s.sites;
  chooseFamily(family_, item);
}

QString ModelKit::sceneText() const { return scene_->text(); }

// Turns the record into the caption and redraws the picture. The group, ring and ligand units are
// tested before the pane's own choice, so the methods that select an atom, residue or hybrid must
// clear the family units that could still be set. If nothing matches, the caption is emptied.
void ModelKit::showScene() {
  const BuildModeRecord& bm = builder_.mode;
  QString text;
  // Searches a family table for the unit and adds the site when there is a choice: group unit 9
  // reads "ester (site 2 of 2)", while unit 7 reads just "cyano". A unit not in the table gives an
  // empty string.
  auto siteText = [](int which, int unit) {
    for (int i = 0; i < familySize(which); ++i) {
      const MultiSite& s = family(which)[i];
      for (int k = 0; k < s.sites; ++k)
        if (s.units[k] == unit)
          return s.sites > 1 ? QString("%1 (site %2 of %3)").arg(s.name).arg(k + 1).arg(s.sites) : QString(s.name);
    }
    return QString();
  };
  if (bm.groupUnit) text = siteText(0, bm.groupUnit);
  else if (bm.ringUnit) text = siteText(1, bm.ringUnit);
  else if (bm.ligandUnit) text = siteText(2, bm.ligandUnit);
  else if (bm.kitLevel == 1 && bm.sybylUnit) text = sybylUnitMnemonic(bm.sybylUnit);
  else if (bm.kitLevel == 2) text = QString("%1 %2").arg(elementSymbol(bm.elementNumber)).arg(kHybridNames[bm.hybridUnit]);
  else if (bm.kitLevel == 3 && bm.aminoAcid) text = kResidues[bm.aminoAcid];
  else if (bm.kitLevel == 4 && bm.nucleotideBase) text = kBaseNames[bm.nucleotideBase];
  scene_->setText(text);
  picture_->showUnit(builder_);
}

}  // namespace qv::builder::kit

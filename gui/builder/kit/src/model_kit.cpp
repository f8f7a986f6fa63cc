// The model kit's panes: each control writes its choice into BM and clears the other families'
// fields, so the shown pane holds one choice.
#include "qv/builder/kit/model_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "qv/builder/build_mode.h"
#include "qv/builder/units.h"
#include "qv/model/molecule.h"

namespace qv::builder::kit {

namespace {

// Menu items and their sites (unit numbers of the group, ring and ligand families).
MultiSite gGroups[12] = {{"vinyl", 1, {15}},        {"alkynyl", 1, {1}},      {"allene", 1, {2}},
                         {"amide", 3, {3, 4, 5}},   {"carbonyl", 1, {6}},     {"cyano", 1, {7}},
                         {"ester", 2, {8, 9}},      {"nitro", 1, {10}},       {"nitroso", 1, {11}},
                         {"phosphine oxide", 1, {12}}, {"sulfonyl", 1, {13}}, {"sulfoxide", 1, {14}}};
MultiSite gRings[9] = {{"cyclopropyl", 1, {1}}, {"cyclobutyl", 1, {2}},        {"cyclopentyl", 1, {3}},
                       {"cyclohexyl", 2, {4, 5}}, {"", 0, {}},                 {"phenyl", 1, {7}},
                       {"naphthyl", 2, {8, 9}}, {"anthryl", 3, {10, 11, 12}}, {"phenanthryl", 5, {13, 14, 15, 16, 17}}};
MultiSite gLigands[12] = {{"acetylene", 1, {1}},     {"ethylene", 1, {2}},  {"allyl", 1, {3}},
                          {"butadiene", 1, {4}},     {"cyclopentadienyl", 1, {5}}, {"benzene", 1, {6}},
                          {"", 0, {}},               {"carbon monoxide", 1, {8}}, {"nitrogen oxide", 1, {9}},
                          {"ammonia", 1, {10}},      {"water", 1, {11}},    {"phosphine", 1, {12}}};
MultiSite* family(int which) { return which == 0 ? gGroups : which == 1 ? gRings : gLigands; }
int familySize(int which) { return which == 2 ? 12 : which == 0 ? 12 : 9; }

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
const char* const kResidues[21] = {"",    "GLY", "ALA", "VAL", "LEU", "ILE", "SER", "THR", "CYS", "MET", "PHE",
                                   "TYR", "TRP", "ASP", "ASN", "GLU", "GLN", "ARG", "HIS", "LYS", "PRO"};

QComboBox* familyMenu(int which) {
  auto* menu = new QComboBox;
  for (int i = 0; i < familySize(which); ++i) {
    const MultiSite& s = family(which)[i];
    if (s.sites == 0) menu->insertSeparator(i);
    else menu->addItem(s.name);
  }
  return menu;
}

void switchTo(ModelKit* kit, const char mode[4]) {
  BuildModeRecord& bm = BM();
  if (std::memcmp(bm.mainMode, mode, 4) == 0) return;
  std::memcpy(bm.mainMode, mode, 4);
  if (kit->switchMainMode) kit->switchMainMode(mode);
}

}  // namespace

ModelKit::ModelKit(QWidget* parent) : QWidget(parent) {
  setFragments();
  setWindowTitle(tr("Model Kit"));
  auto* layout = new QVBoxLayout(this);
  scene_ = new QLabel;
  scene_->setMinimumHeight(48);
  scene_->setAlignment(Qt::AlignCenter);
  layout->addWidget(scene_);
  tabs_ = new QTabWidget;
  tabs_->addTab(makeEntryPane(), tr("Entry"));
  tabs_->addTab(makeExpertPane(), tr("Expert"));
  tabs_->addTab(makePeptidePane(), tr("Peptide"));
  layout->addWidget(tabs_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { choosePane(i + 1); });
  BM().kitLevel = 1;
  chooseAtom(0);
}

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
  connect(groupMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(0, item); });
  connect(ringMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(1, item); });
  connect(nextSite_, &QAbstractButton::clicked, this, [this] { nextSite(); });
  return pane;
}

QWidget* ModelKit::makeExpertPane() {
  auto* pane = new QWidget;
  auto* grid = new QGridLayout(pane);
  element_ = new QSpinBox;
  element_->setRange(1, 103);
  element_->setValue(6);
  grid->addWidget(new QLabel(tr("Element")), 0, 0);
  grid->addWidget(element_, 0, 1);
  connect(element_, &QSpinBox::valueChanged, this, [this](int z) {
    BM().elementNumber = z;
    showScene();
  });
  hybrids_ = new QButtonGroup(pane);
  for (int u = 1; u <= 12; ++u) {
    auto* b = new QPushButton(kHybridNames[u]);
    b->setCheckable(true);
    hybrids_->addButton(b, u);
    grid->addWidget(b, 1 + (u - 1) / 3, (u - 1) % 3);
  }
  hybrids_->button(6)->setChecked(true);
  connect(hybrids_, &QButtonGroup::idClicked, this, [this](int unit) {
    BuildModeRecord& bm = BM();
    bm.hybridUnit = unit;
    bm.groupUnit = bm.ringUnit = bm.ligandUnit = 0;
    bm.elementNumber = element_->value();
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
  connect(bonds_, &QButtonGroup::idClicked, this, [](int type) { BM().bondType = type; });
  expertGroupMenu_ = familyMenu(0);
  expertRingMenu_ = familyMenu(1);
  ligandMenu_ = familyMenu(2);
  grid->addWidget(expertGroupMenu_, 7, 0);
  grid->addWidget(expertRingMenu_, 7, 1);
  grid->addWidget(ligandMenu_, 7, 2);
  connect(expertGroupMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(0, item); });
  connect(expertRingMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(1, item); });
  connect(ligandMenu_, &QComboBox::activated, this, [this](int item) { chooseFamily(2, item); });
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
  connect(residues_, &QButtonGroup::idClicked, this, [this](int a) {
    BuildModeRecord& bm = BM();
    bm.aminoAcid = a;
    sequenceBox_->setChecked(false);
    switchTo(this, "Addf");
    showScene();
  });
  sequenceBox_ = new QCheckBox(tr("Sequence"));
  sequenceText_ = new QLineEdit;
  grid->addWidget(sequenceBox_, 4, 0);
  grid->addWidget(sequenceText_, 4, 1, 1, 4);
  psi_ = new QLineEdit("-57");
  phi_ = new QLineEdit("-48");
  helix_ = new QPushButton(tr("Helix"));
  sheet_ = new QPushButton(tr("Sheet"));
  grid->addWidget(new QLabel(tr("Psi")), 5, 0);
  grid->addWidget(psi_, 5, 1);
  grid->addWidget(new QLabel(tr("Phi")), 5, 2);
  grid->addWidget(phi_, 5, 3);
  grid->addWidget(helix_, 6, 0);
  grid->addWidget(sheet_, 6, 1);
  connect(helix_, &QAbstractButton::clicked, this, [this] {
    psi_->setText("-57"), phi_->setText("-48");
    readPeptideAngles();
  });
  connect(sheet_, &QAbstractButton::clicked, this, [this] {
    psi_->setText("135"), phi_->setText("-140");
    readPeptideAngles();
  });
  nTerminus_ = new QComboBox;
  nTerminus_->addItems({"NH3+", "NH2"});
  cTerminus_ = new QComboBox;
  cTerminus_->addItems({"CO2-", "CO2H"});
  terminate_ = new QPushButton(tr("Terminate"));
  grid->addWidget(nTerminus_, 7, 0);
  grid->addWidget(cTerminus_, 7, 1);
  grid->addWidget(terminate_, 7, 2);
  connect(terminate_, &QAbstractButton::clicked, this, [this] {
    BuildModeRecord& bm = BM();
    bm.nTerminus = nTerminus_->currentIndex() + 1;
    bm.cTerminus = cTerminus_->currentIndex() + 1;
    if (terminate) terminate(bm.cTerminus, bm.nTerminus);
  });
  return pane;
}

void ModelKit::readPeptideAngles() {
  BuildModeRecord& bm = BM();
  bool okPsi = false, okPhi = false;
  const double psi = psi_->text().toDouble(&okPsi), phi = phi_->text().toDouble(&okPhi);
  if (okPsi) bm.psi = psi;
  if (okPhi) bm.phi = phi;
}

void ModelKit::choosePane(int pane) {
  BuildModeRecord& bm = BM();
  bm.kitLevel = pane;
  // Switching panes clears the other panes' choices.
  if (pane != 1) bm.sybylUnit = 0;
  if (pane != 3) bm.aminoAcid = 0;
  bm.groupUnit = bm.ringUnit = bm.ligandUnit = 0;
  if (pane == 1 && atoms_->checkedId() >= 0) bm.sybylUnit = kSimpleFragmentIDs[atoms_->checkedId()];
  if (pane == 2) bm.elementNumber = element_->value(), bm.hybridUnit = hybrids_->checkedId();
  if (pane == 3 && residues_->checkedId() > 0) bm.aminoAcid = residues_->checkedId();
  showScene();
}

void ModelKit::chooseAtom(int index) {
  if (index < 0 || index >= 20) return;
  atoms_->button(index)->setChecked(true);
  BuildModeRecord& bm = BM();
  bm.sybylUnit = kSimpleFragmentIDs[index];
  bm.groupUnit = bm.ringUnit = 0;
  family_ = -1;
  switchTo(this, "Addf");
  showScene();
}

void ModelKit::chooseFamily(int which, int item) {
  const int n = familySize(which);
  if (item < 0 || item >= n || family(which)[item].sites == 0) return;
  BuildModeRecord& bm = BM();
  MultiSite& s = family(which)[item];
  const int unit = s.units[s.current];
  bm.groupUnit = which == 0 ? unit : 0;
  bm.ringUnit = which == 1 ? unit : 0;
  bm.ligandUnit = which == 2 ? unit : 0;
  if (bm.kitLevel == 1) {
    bm.sybylUnit = 0;
    if (QAbstractButton* b = atoms_->checkedButton()) {
      atoms_->setExclusive(false);
      b->setChecked(false);
      atoms_->setExclusive(true);
    }
  }
  family_ = which;
  switchTo(this, "Addf");
  showScene();
}

void ModelKit::nextSite() {
  switchTo(this, "Addf");
  if (family_ < 0) return;
  QComboBox* menu = family_ == 0 ? groupMenu_ : family_ == 1 ? ringMenu_ : ligandMenu_;
  if (BM().kitLevel == 2) menu = family_ == 0 ? expertGroupMenu_ : family_ == 1 ? expertRingMenu_ : ligandMenu_;
  const int item = menu->currentIndex();
  MultiSite& s = family(family_)[item];
  if (s.sites == 0) return;
  s.current = (s.current + 1) % s.sites;
  chooseFamily(family_, item);
}

QString ModelKit::sceneText() const { return scene_->text(); }

void ModelKit::showScene() {
  const BuildModeRecord& bm = BM();
  QString text;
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
  scene_->setText(text);
}

}  // namespace qv::builder::kit

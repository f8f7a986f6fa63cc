// Building through the real kit: a peptide typed in the peptide pane and closed by the
// termination dialog, and a library fragment picked in the kit view and added back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../../model/molecule/src/geometry.h"
#include "../../tests/builder_hosts.h"
#include "qv/builder/build_mode.h"
#include "qv/builder/clipboard.h"
#include "qv/builder/edit_commands.h"
#include "qv/builder/kit/kit_view.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/builder/kit/smiles_dialog.h"
#include "qv/builder/kit/term_dialog.h"
#include "qv/builder/library.h"
#include "qv/builder/nucleotides.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"
#include "qv/formats/mdl.h"
#include "qv/formats/smiles.h"
#include "qv/formats/stream.h"
#include "qv/molecule/lists.h"
#include "qv/prefs/prefs.h"
#include "qv/testing/temp_dir.h"

using namespace qv::builder;
using namespace qv::molecule;
using qv::builder::kit::CustomSmilesDialog;
using qv::builder::kit::KitView;
using qv::builder::kit::ModelKit;
using qv::builder::kit::TermPepDialog;

namespace {

void settle(int ms = 40) {
  QElapsedTimer t;
  t.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 10);
  while (t.elapsed() < ms);
}

using Host = buildertest::UndoHost;

struct Peptide {
  Host host;
  MoleculeRecord templates{}, m{};
  BuildContext builder;
  ModelKit kit{builder};
  Peptide() {
    EXPECT_EQ(initMolecule(&templates, 1), 0);
    templates.services = host.services();
    LoadPeptides(&templates);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
    kit.terminate = [this](int c, int n) { TerminateFragment(&m, c, n); };
    kit.show();
    settle();
  }
  ~Peptide() {
    freeMoleculeData(&m);
    freePeptideTemplates();
    freeMoleculeData(&templates);
  }
  // Ala-Gly-Ser typed with the residue buttons, added by a click in empty space.
  void build() {
    kit.tabs()->setCurrentIndex(2);
    for (int aa : {2, 1, 6}) QTest::mouseClick(kit.residueButton(aa), Qt::LeftButton);
    ASSERT_EQ(kit.sequenceText()->text().toStdString(), "ala-gly-ser");
    ASSERT_EQ(BuilderAdd(builder, &m, BuildPick{}, nullptr, 0), 1);
  }
  void terminate(int cItem, int nItem) {
    QTest::mouseClick(kit.terminateButton(), Qt::LeftButton);
    TermPepDialog* d = kit.terminationDialog();
    ASSERT_TRUE(d);
    d->cTerminusChoice()->setCurrentIndex(cItem);
    d->nTerminusChoice()->setCurrentIndex(nItem);
    QTest::keyClick(d, Qt::Key_Return);
    settle();
  }
  std::vector<PeptideRecord*> residues() {
    std::vector<PeptideRecord*> out;
    ResidueRecord* r = nullptr;
    for (int i = 0; i < m.residueCount; ++i)
      if (!GetPrevResidue(m.residues[i])) r = m.residues[i];
    for (; r && out.size() < 100; r = GetNextResidue(r))
      out.push_back(static_cast<PeptideRecord*>(r->record));
    return out;
  }
};

std::string canonical(MoleculeRecord* m) {
  qv::formats::CSmilesWriter w;
  return w.PutToSmiles(m);
}

TEST(KitBuild, AlaGlySerTypedInThePeptidePaneAndTerminatedIsRDKitsPeptide) {
  Peptide p;
  p.build();
  const auto res = p.residues();
  ASSERT_EQ(res.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    // The helix preset's psi and phi, as the torsion setter takes them.
    EXPECT_NEAR(dihedralDeg(res[i]->atomN, res[i]->atomCA, res[i]->atomC, res[i + 1]->atomN), -57.0, 0.5) << i;
    EXPECT_NEAR(dihedralDeg(res[i]->atomC, res[i + 1]->atomN, res[i + 1]->atomCA, res[i + 1]->atomC), -48.0, 0.5) << i;
  }
  p.terminate(1, 1);  // CO2H, NH2
  ASSERT_FALSE(p.host.undo.empty());
  EXPECT_EQ(p.host.undo.back(), "Undo Terminate Peptide");
  addHydrogens(p.m.mainStructure, 0);
  EXPECT_EQ(p.m.mainStructure->centerCount, 31);  // C8H15N3O5
  // The isomeric SMILES of RDKit's MolFromSequence("AGS"), tests/reference/builder/peptide_reference.py
  // (RDKit 2022.09); the molfile written here gives the same with stereo taken from its 3D.
  MoleculeRecord ref{};
  ASSERT_EQ(initMolecule(&ref, 1), 0);
  qv::formats::CSmilesReader reader;
  std::string error;
  int at = 0;
  ASSERT_EQ(reader.GetFromSmiles(&ref, "C[C@H](N)C(=O)NCC(=O)N[C@@H](CO)C(=O)O", error, &at), 0) << error;
  EXPECT_EQ(canonical(&p.m), canonical(&ref));
  freeMoleculeData(&ref);
  if (const char* out = std::getenv("QV_KIT_WRITE_MOL")) {
    qv::formats::CStream s;
    qv::formats::CMDLsd writer;
    writer.WriteMolfile(s, &p.m, "AGS");
    s.CommitToFile(out);
  }
}

TEST(KitBuild, ChargedEndsCarryTheirCharges) {
  Peptide p;
  p.build();
  p.terminate(0, 0);  // CO2-, NH3+
  const auto res = p.residues();
  ASSERT_EQ(res.size(), 3u);
  EXPECT_EQ(GetCenterFormalChargeNumerator(res[0]->atomN), 1);
  int minus = 0, oxygens = 0;
  for (int i = 0; i < res[2]->atomC->linkCount; ++i) {
    const CenterRecord* o = otherEnd(res[2]->atomC->links[i], res[2]->atomC);
    if (o->atomicNumber != 8) continue;
    ++oxygens;
    minus += GetCenterFormalChargeNumerator(o) == -1;
  }
  EXPECT_EQ(oxygens, 2);
  EXPECT_EQ(minus, 1);
  // Four bonds at the ammonium nitrogen: CA and three hydrogens.
  addHydrogens(p.m.mainStructure, 0);
  EXPECT_EQ(res[0]->atomN->linkCount, 4);
  if (const char* out = std::getenv("QV_KIT_WRITE_CHARGED_MOL")) {  // for RDKit's sanitizer by hand
    qv::formats::CStream s;
    qv::formats::CMDLsd writer;
    writer.WriteMolfile(s, &p.m, "AGS zwitterion");
    s.CommitToFile(out);
  }
}

TEST(KitBuild, ABaseSequenceTypedInTheNucleotidePaneBuildsAStrandAndItsComplement) {
  Host host;
  MoleculeRecord templates{}, m{};
  ASSERT_EQ(initMolecule(&templates, 1), 0);
  templates.services = host.services();
  LoadNucleotides(&templates);
  ASSERT_EQ(initMolecule(&m, 1), 0);
  m.services = host.services();
  BuildContext builder;
  {
    ModelKit kit(builder);
    kit.show();
    kit.tabs()->setCurrentIndex(3);
    for (int b : {1, 3, 2}) QTest::mouseClick(kit.baseButton(b), Qt::LeftButton);
    ASSERT_EQ(kit.sequenceText()->text().toStdString(), "A-T-G");
    ASSERT_EQ(BuilderAdd(builder, &m, BuildPick{}, nullptr, 0), 1);
  }
  int strand = 0, complement = 0;
  for (int i = 0; i < m.residueCount; ++i) {
    const ResidueRecord* r = m.residues[i];
    if (r->kind != kResidueNucleotide || !r->chain) continue;
    (r->chain->number == 1 ? strand : complement) += 1;
  }
  EXPECT_EQ(strand, 3);      // the typed bases, A form
  EXPECT_EQ(complement, 3);  // the antiparallel complement
  freeMoleculeData(&m);
  freeNucleotideTemplates();
  freeMoleculeData(&templates);
}

// ---- the library in the kit view ----------------------------------------------------------------

class Docs : public qv::molecule::DocumentStore {};

struct Library {
  Docs docs;
  Host host;
  qv::molecule::ViewerGLX* glx = nullptr;
  KitLibrary lib;
  std::string scrap;  // the private clipboard
  MoleculeRecord m{};
  BuildContext builder;
  ModelKit kit{builder};
  Library() {
    glx = qv::molecule::openGLX();
    EXPECT_EQ(MakeLibraryList(lib, glx), 0);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    m.services = host.services();
    kit.resize(260, 480);
    kit.show();
    settle();
  }
  ~Library() {
    freeMoleculeData(&m);
    freePeptideTemplates();
    freeNucleotideTemplates();
    kit.kitView()->showFragment(nullptr);
    if (lib.document) docs.disposeDocument(lib.document);
    qv::molecule::closeGLX(glx);
  }
  CenterRecord* add(CenterRecord* at, int unit) {
    return addSybylAtom(&m, at, nullptr, unit, 0, 0, &m.rotatableAtoms, &m.rotatableLinks, &m.rotationBond);
  }
  static CenterRecord* open(const CenterRecord* a) {
    for (int i = 0; i < a->linkCount; ++i)
      if (otherEnd(a->links[i], a)->flags & kCenterOpenValence) return otherEnd(a->links[i], a);
    return nullptr;
  }
  int stacked() const {
    int n = 0;
    for (const qv::viewer::element* e = kit.kitView()->view()->pickStackHead; e; e = e->next) ++n;
    return n;
  }
};

TEST(KitBuild, ACopiedCarbonIsChosenInTheKitViewAndAddedAtAFreeValence) {
  Library w;
  // Copy one carbon of ethane with its hydrogens into the library's clipboard slot.
  CenterRecord* c1 = w.add(nullptr, 1);
  w.add(Library::open(c1), 1);
  noBondRotate(&w.m.rotatableAtoms, &w.m.rotatableLinks, &w.m.rotationBond);
  c1->pickMark = c1;
  for (int i = 0; i < c1->linkCount; ++i) {
    CenterRecord* o = otherEnd(c1->links[i], c1);
    if (o->flags & kCenterOpenValence) o->pickMark = o;
  }
  MoleculeRecord* clip = nullptr;
  ASSERT_EQ(GetAvailableClipboardMol(w.lib, &clip), 0);
  CenterRecord** copied = nullptr;
  ASSERT_EQ(CopySelectedFragment(&w.m, clip, w.scrap, &copied, 0), 0);
  std::free(copied);
  ASSERT_EQ(clip->mainStructure->centerCount, 5);

  // Without the library the menus are off; with a filled first slot only its item is on.
  EXPECT_FALSE(w.kit.libraryMenu(1)->isEnabled());
  w.kit.setLibrary(&w.lib);
  EXPECT_TRUE(w.kit.libraryMenu(1)->isEnabled());
  EXPECT_TRUE(w.kit.libraryButton(2)->isEnabled());
  ASSERT_EQ(w.kit.libraryMenu(1)->count(), 4);
  EXPECT_EQ(w.kit.libraryMenu(1)->itemText(1).toStdString(), "Clipboard-1");

  // Values c + 1 to c + 3 stand for no slot: only the top area changes.
  EXPECT_EQ(w.kit.kitView()->fragment(), clip);  // the library's current slot to start
  w.kit.ModelKitHandleCustomButton(2);
  EXPECT_EQ(w.kit.kitView()->fragment(), w.lib.list->molecules[1]);
  w.kit.ModelKitHandleCustomButton(6);
  EXPECT_EQ(w.kit.topMode(), qv::builder::kit::kTopKitView);
  EXPECT_EQ(w.kit.kitView()->fragment(), w.lib.list->molecules[1]);
  w.kit.libraryMenu(1)->setCurrentIndex(0);
  emit w.kit.libraryMenu(1)->activated(0);
  settle();
  EXPECT_EQ(w.kit.kitView()->fragment(), clip);
  EXPECT_EQ(w.kit.libraryMenu(2)->currentIndex(), 0);  // both menus show the value
  EXPECT_TRUE(w.kit.libraryShown());
  EXPECT_EQ(w.builder.mode.sybylUnit, 0);
  // The first free valence is the preselected, marked site.
  CenterRecord* first = nullptr;
  for (int i = 0; i < clip->mainStructure->centerCount && !first; ++i)
    if (clip->mainStructure->centers[i]->flags & kCenterOpenValence) first = clip->mainStructure->centers[i];
  ASSERT_TRUE(first);
  EXPECT_EQ(w.kit.kitView()->site(), first);
  EXPECT_EQ(first->pickMark, first);
  if (const char* dir = std::getenv("QV_KIT_SHOTS")) w.kit.grab().save(QString("%1/kit-library-view.png").arg(dir));

  KitView* view = w.kit.kitView();
  if (!view->api()) GTEST_SKIP() << "no OpenGL context";
  // Empty space picks nothing and clears the site; the carbon in the middle is picked by a click
  // and by a drag within the tolerance (2 pixels), not by a longer drag.
  const QPoint corner(2, 2), middle(view->width() / 2, view->height() / 2);
  QTest::mouseClick(view, Qt::LeftButton, {}, corner);
  EXPECT_EQ(w.stacked(), 0);
  EXPECT_EQ(first->pickMark, nullptr);
  struct Drag {
    int dx;
    bool picks;
  };
  for (const Drag& d : {Drag{0, true}, Drag{2, true}, Drag{12, false}}) {
    QTest::mouseClick(view, Qt::LeftButton, {}, corner);  // clears
    QTest::mousePress(view, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(d.dx, 0)), view->mapToGlobal(QPointF(middle + QPoint(d.dx, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, middle + QPoint(d.dx, 0));
    EXPECT_EQ(w.stacked(), d.picks ? 1 : 0) << d.dx;
    if (d.picks) {
      EXPECT_EQ(view->site(), clip->mainStructure->centers[0]) << d.dx;  // the carbon
    }
  }
  // Pick the free valence again and add the fragment to methane's free valence: ethane again.
  QTest::mouseClick(view, Qt::LeftButton, {}, corner);
  view->showFragment(clip);
  ASSERT_EQ(view->site(), first);
  MoleculeRecord target{};
  ASSERT_EQ(initMolecule(&target, 1), 0);
  target.services = w.host.services();
  CenterRecord* c = addSybylAtom(&target, nullptr, nullptr, 1, 0, 0, &target.rotatableAtoms, &target.rotatableLinks,
                            &target.rotationBond);
  const int before = target.mainStructure->centerCount;
  ASSERT_EQ(BuilderAdd(w.builder, &target, BuildPick{kObjectAtom, Library::open(c), 0}, nullptr, 0), 1);
  EXPECT_EQ(target.mainStructure->centerCount, before + 3);  // C and three H in, one valence each side out
  int carbons = 0;
  for (int i = 0; i < target.mainStructure->centerCount; ++i) carbons += target.mainStructure->centers[i]->atomicNumber == 6;
  EXPECT_EQ(carbons, 2);
  freeMoleculeData(&target);
  // A new copy while the kit view is up is shown at once, from the first menu item.
  w.m.mainStructure->centers[0]->pickMark = nullptr;
  ASSERT_EQ(BuilderCopyStructure(&w.lib, w.scrap, &w.m, 0, false, true), 0);
  w.kit.afterClipboardCopy();
  EXPECT_EQ(w.kit.kitView()->fragment(), w.lib.list->molecules[0]);
  EXPECT_NE(w.kit.kitView()->fragment(), clip);
  EXPECT_EQ(w.kit.libraryMenu(1)->currentIndex(), 0);
  // An atom button leaves the library: the picture is shown and clicks add units again.
  QTest::mouseClick(w.kit.atomButton(0), Qt::LeftButton);
  EXPECT_FALSE(w.kit.libraryShown());
  EXPECT_EQ(w.kit.topMode(), qv::builder::kit::kTopPicture);
}

TEST(KitBuild, ACustomSmilesBuildBecomesTheFragmentAndAFailedOneKeepsTheSlot) {
  const qvtest::TempDir prefsDir("qv-kit-smiles-prefs");
  setenv("QUORVEL_PREFS_DIR", prefsDir.path().c_str(), 1);
  qv::prefs::resetCache();
  Library w;
  w.kit.setLibrary(&w.lib);
  const int c = w.lib.clipboards, first = c + 2;
  auto type = [&](const char* text) {
    w.kit.ModelKitMakeFromSmilesString();
    CustomSmilesDialog* d = w.kit.smilesDialog();
    EXPECT_TRUE(d);
    if (!d) return static_cast<CustomSmilesDialog*>(nullptr);
    d->optimiseBox()->setChecked(false);
    d->smilesBox()->setText(text);
    d->commandOK();
    settle();
    return w.kit.smilesDialog();
  };
  EXPECT_EQ(type("CO"), nullptr);  // read: the dialog closed
  MoleculeRecord* methanol = w.lib.list->molecules[first];
  EXPECT_EQ(std::string(methanol->smiles), "CO");
  EXPECT_EQ(w.kit.kitView()->fragment(), methanol);
  EXPECT_EQ(w.kit.lastPickedClip(), c + 4);
  EXPECT_TRUE(w.kit.libraryShown());
  EXPECT_TRUE(w.kit.libraryButton(1)->isChecked());
  // An unclosed branch: the reader's message, the slot handed out gets back what it held.
  MoleculeRecord* oldest = w.lib.list->molecules[w.lib.list->moleculeCount - 1];
  CustomSmilesDialog* d = type("C(C");
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->messageText()->text().isEmpty());
  EXPECT_EQ(w.lib.list->molecules[first], oldest);
  EXPECT_EQ(oldest->mainStructure->centerCount, 0);
  EXPECT_EQ(oldest->smiles, nullptr);
  EXPECT_EQ(w.lib.list->molecules[first + 1], methanol);
  EXPECT_EQ(methanol->mainStructure->centerCount, 6);  // untouched
  d->commandCancel();
  settle();
  EXPECT_EQ(w.kit.kitView()->fragment(), methanol);  // Cancel changes nothing in the kit
}

TEST(KitBuild, TheDragCursorFollowsTheModifiers) {
  struct Case {
    unsigned mods;
    int cursor;
  };
  for (const Case& c : {Case{0, 130}, Case{0x100 | 0x800, 138}, Case{0x100, 139}, Case{0x800, 134}, Case{0x200, 141}})
    EXPECT_EQ(qv::builder::kit::kitDragCursor(c.mods), c.cursor) << c.mods;
}

}  // namespace

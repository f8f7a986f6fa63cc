// The model kit and the label palette in the main window: Copy and Cut take the picked atoms into
// the kit's library, Select All picks the whole molecule, Paste adds it back, the kit's modal
// buttons follow the main mode, and the label palette's size reaches the labels drawn.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QGuiApplication>
#include <QMouseEvent>
#include <cmath>

#include "gui_test_main.h"
#include "qv/builder/clipboard.h"
#include "qv/builder/kit/kit_view.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/builder/library.h"
#include "qv/builder/kit/smiles_dialog.h"
#include <QCheckBox>
#include <QLineEdit>
#include "qv/shell/kit_wiring.h"
#include "qv/shell/scene.h"
#include "qv/labelpalette/label_palette.h"
#include "qv/prefs/prefs.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/modes.h"
#include "shell_fixture.h"

using qv::appcore::kMainModeInfo;
using qv::appcore::modeIndexOf;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kErrNotHandled;
using qv::molecule::kListGlobalModel;
using qv::molecule::nucleotideTemplates;
using qv::molecule::peptideTemplates;
using qv::viewer::kPickAtom;
using qv::viewer::pickFromAntBox;
using qv::viewer::pushPickStack;
using qv::viewer::sizePickStack;

using namespace qv;
using namespace qv::shell;
using namespace guitest;

namespace {

class MainWindowKit : public ViewShell {
 protected:
  // A new list and ethane built in it with two clicks.
  void buildEthane() {
    ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
    processEvents(30);
    modelKit()->atomButton(0)->click();  // C.3
    click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
    QPoint at;
    ASSERT_TRUE(freeValencePoint(&at));
    click(at);
    ASSERT_EQ(model()->mainStructure->centerCount, 8);
  }
  // A pick of the view, as a click in a picking mode leaves it: on the stack and marked.
  void pick(CenterRecord* a) {
    viewer::element e;
    e.kind = kPickAtom;
    e.object = a;
    pushPickStack(viewer()->view(), &e);
    a->pickMark = a;
  }
  // A selection box dragged over the view's rectangle r, as the main view's drag leaves it.
  void selectBox(QRect r) {
    viewer::ViewerGLX* v = viewer()->view();
    v->antsRect = viewer::Rect{short(r.top()), short(r.left()), short(r.bottom()), short(r.right())};
    v->antsShown = 1;
    viewer()->repaint();
    ASSERT_TRUE(v->gl && viewer()->makeCurrentGl());
    pickFromAntBox(v);
    viewer()->doneCurrent();
  }
  // A fragment built from SMILES in the kit (not optimised) for a new empty molecule, the main view
  // in the mode that places it, before the click.
  void readySmilesFragment(const char* smiles) {
    ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
    processEvents(30);
    builder::kit::ModelKit* kit = modelKit();
    ASSERT_NE(kit, nullptr);
    kit->ModelKitMakeFromSmilesString();
    builder::kit::CustomSmilesDialog* d = kit->smilesDialog();
    ASSERT_NE(d, nullptr);
    d->optimiseBox()->setChecked(false);
    d->smilesBox()->setText(smiles);
    d->commandOK();
    processEvents(30);
    ASSERT_TRUE(kit->libraryShown());
    ASSERT_EQ(kit->kitView()->site(), nullptr);
    switchMainMode(fourCC("Addf"));
  }
  // The same fragment put into the molecule by one click in the middle of the window.
  void placeSmilesFragment(const char* smiles) {
    ASSERT_NO_FATAL_FAILURE(readySmilesFragment(smiles));
    click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
    ASSERT_NE(model(), nullptr);
  }
  static std::vector<CenterRecord*> centers(const MoleculeRecord* m) {
    std::vector<CenterRecord*> out;
    for (int i = 0; m && m->mainStructure && i < m->mainStructure->centerCount; ++i)
      out.push_back(m->mainStructure->centers[i]);
    return out;
  }
  static CenterRecord* neighbour(const CenterRecord* a, int Z) {
    for (int i = 0; i < a->linkCount; ++i) {
      CenterRecord* b = a->links[i]->center1 == a ? a->links[i]->center2 : a->links[i]->center1;
      if (b->atomicNumber == Z) return b;
    }
    return nullptr;
  }
};

TEST_F(MainWindowKit, CopyOfOneEthaneCarbonGivesItsHydrogensAndAFreeValenceWhereTheBondWasCut) {
  buildEthane();
  builder::KitLibrary* lib = kitLibrary();
  ASSERT_NE(lib, nullptr);
  ASSERT_NE(lib->list, nullptr);
  EXPECT_FALSE(modelKit()->libraryMenu(1)->isEnabled());  // no clipboard slot holds atoms yet
  CenterRecord* c = nullptr;
  for (CenterRecord* a : centers(model()))
    if (a->atomicNumber == 6 && !c) c = a;
  ASSERT_NE(c, nullptr);
  CenterRecord* other = neighbour(c, 6);
  ASSERT_NE(other, nullptr);
  pick(c);
  QGuiApplication::clipboard()->clear();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("copy")), 0);
  EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());  // the view's picture as well
  // The newest clipboard slot: the carbon, its three hydrogens where they were, and one free
  // valence pointing at the carbon that was left behind.
  const MoleculeRecord* clip = lib->list->molecules[0];
  const std::vector<CenterRecord*> copied = centers(clip);
  ASSERT_EQ(copied.size(), 5u);
  const CenterRecord* cc = nullptr;
  for (const CenterRecord* a : copied)
    if (a->atomicNumber == 6) cc = a;
  ASSERT_NE(cc, nullptr);
  int inPlace = 0, towardsOther = 0;
  for (const CenterRecord* a : copied) {
    if (a == cc) continue;
    EXPECT_EQ(a->atomicNumber, 1);
    bool same = false;
    for (int i = 0; i < c->linkCount; ++i) {
      const CenterRecord* h = c->links[i]->center1 == c ? c->links[i]->center2 : c->links[i]->center1;
      if (h->atomicNumber == 1 && std::hypot(h->x - a->x, h->y - a->y, h->z - a->z) < 1e-6) same = true;
    }
    const double u[3] = {a->x - cc->x, a->y - cc->y, a->z - cc->z};
    const double w[3] = {other->x - c->x, other->y - c->y, other->z - c->z};
    const double cosine = (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / (std::hypot(u[0], u[1], u[2]) * std::hypot(w[0], w[1], w[2]));
    if (same) ++inPlace;
    else if (cosine > 0.999 && (a->flags & kCenterOpenValence)) ++towardsOther;
  }
  EXPECT_EQ(inPlace, 3);
  EXPECT_EQ(towardsOther, 1);
  EXPECT_FALSE(app().building.scrap.empty());
  // The molecule is untouched and only the picked carbon stays selected.
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
  for (const CenterRecord* a : centers(model())) EXPECT_EQ(a->pickMark != nullptr, a == c);
  // The kit's library menus now offer the copy.
  EXPECT_TRUE(modelKit()->libraryMenu(1)->isEnabled());
  EXPECT_EQ(modelKit()->libraryMenu(1)->currentIndex(), 0);
}

TEST_F(MainWindowKit, WithASelectionBoxShownTheBoxAloneSaysWhatCopyAndCutTake) {
  buildEthane();
  viewer::ViewerGLX* v = viewer()->view();
  // A box over the view's blank corner selects nothing: Copy and Cut then take nothing (without a
  // box they would take the whole molecule).
  selectBox(QRect(0, 0, 6, 6));
  ASSERT_TRUE(v->antsShown);
  ASSERT_EQ(sizePickStack(v), 0);
  app().building.scrap = "before";
  ASSERT_EQ(QuorvelCommandHandler(fourCC("copy")), 0);
  EXPECT_EQ(app().building.scrap, "before");
  EXPECT_EQ(kitLibrary()->list->molecules[0]->mainStructure->centerCount, 0);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("cut ")), 0);
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
  EXPECT_EQ(app().building.scrap, "before");
  // A box over the whole view takes every atom, as its picks say.
  selectBox(QRect(0, 0, viewer()->width(), viewer()->height()));
  ASSERT_EQ(sizePickStack(v), 8);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("copy")), 0);
  EXPECT_EQ(kitLibrary()->list->molecules[0]->mainStructure->centerCount, 8);
  EXPECT_NE(app().building.scrap, "before");
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
}

TEST_F(MainWindowKit, SelectAllThenCutEmptiesTheMoleculeUndoRestoresItAndPasteAddsTheCopy) {
  buildEthane();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("sall")), 0);
  EXPECT_EQ(sizePickStack(viewer()->view()), 8);
  for (const CenterRecord* a : centers(model())) EXPECT_NE(a->pickMark, nullptr);
  // Cut is a build-mode command: in the view mode the menu refuses it and nothing goes.
  switchMainMode(fourCC("View"));
  EXPECT_EQ(QuorvelCommandHandler(fourCC("cut ")), kErrNotHandled);
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
  switchMainMode(fourCC("Addf"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("sall")), 0);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("cut ")), 0);
  EXPECT_EQ(model()->mainStructure->centerCount, 0);
  EXPECT_TRUE(atomsOf(currentMolecule()).empty());
  EXPECT_EQ(sizePickStack(viewer()->view()), 0);
  EXPECT_EQ(kitLibrary()->list->molecules[0]->mainStructure->centerCount, 8);
  app().mainWindow->updateCommands(true);
  EXPECT_EQ(app().mainWindow->action(fourCC("undo"))->text(), "Undo Cut");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
  EXPECT_EQ(atomsOf(currentMolecule()).size(), 8u);
  // Paste adds the cut ethane beside the restored one.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("past")), 0);
  EXPECT_EQ(model()->mainStructure->centerCount, 16);
  int carbons = 0;
  for (const CenterRecord* a : centers(model())) carbons += a->atomicNumber == 6;
  EXPECT_EQ(carbons, 4);
}

TEST_F(MainWindowKit, PasteIntoAnEmptiedMoleculeShowsTheModesMessageAgain) {
  buildEthane();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("copy")), 0);  // nothing picked: the whole molecule
  ASSERT_EQ(QuorvelCommandHandler(fourCC("clea")), 0);
  switchMainMode(fourCC("Addf"));
  EXPECT_EQ(message(), "Click in the window to place the selected fragment.");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("past")), 0);
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
  EXPECT_EQ(message(), QString::fromUtf8(kMainModeInfo[modeIndexOf(fourCC("Addf"))].statusMessage));
  // Paste is a build-mode command.
  switchMainMode(fourCC("View"));
  EXPECT_EQ(QuorvelCommandHandler(fourCC("past")), kErrNotHandled);
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
}

// A fragment made from SMILES in the kit goes into an empty molecule with one click in the window,
// no attachment hydrogen picked in the kit's preview. A first fragment is seen in the start
// rotation and takes a third of the window, leaving room to build around it.
TEST_F(MainWindowKit, AKitSmilesFragmentIsPlacedByAClickInTheWindowOfAnEmptyMolecule) {
  ASSERT_NO_FATAL_FAILURE(readySmilesFragment("CC(=O)Nc1ccccc1"));  // acetanilide: an amide on a benzene ring
  builder::kit::ModelKit* kit = modelKit();
  EXPECT_EQ(message(), "Click in the window to place the selected fragment.");
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  ASSERT_EQ(model()->mainStructure->centerCount, 19);
  viewer::ViewerGLX* v = viewer()->view();
  ASSERT_NE(v->curView, nullptr);
  viewer::GLXView start;
  viewer::initGLXView(&start);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(v->curView->state.rotation[i], start.rotation[i], 1e-5) << i;
  const float across = 2 * float(model()->mainStructure->sphereRadius) * v->globalScale * v->curView->state.scale;
  EXPECT_LT(across, 0.5f * viewer::initScale) << "the first fragment fills the window";
  // A second click in empty space adds nothing without an attachment.
  click(QPoint(viewer()->width() / 8, viewer()->height() / 8));
  EXPECT_EQ(model()->mainStructure->centerCount, 19);
  kit->atomButton(0)->click();  // the kit leaves its library, as the other tests find it
}

// Aromatic bonds are drawn dashed through a texture. A window that drew them is closed, and the
// next window's kit view draws its fragment: nothing of the closed window's contexts may be
// used then. The crash this guards against came in some runs only, hence the rounds.
TEST_F(MainWindowKit, AKitViewDrawsAfterAWindowThatDrewAromaticBondsIsClosed) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(placeSmilesFragment("Cn1cnc2c1c(=O)n(C)c(=O)n2C"));  // caffeine
    ASSERT_EQ(model()->mainStructure->centerCount, 24);
    viewer()->repaint();
    modelKit()->kitView()->repaint();
    modelKit()->atomButton(0)->click();
    // The window closed and the application started again, as the next test starts it.
    TearDown();
    std::filesystem::remove_all(three);
    std::filesystem::remove_all(water);
    SetUp();
    ASSERT_EQ(ShowModelKit(), 0);
    processEvents(30);
    ASSERT_NE(modelKit(), nullptr);
    modelKit()->atomButton(0)->click();  // C.3 in the kit view
    modelKit()->kitView()->repaint();
    viewer()->repaint();
    EXPECT_FALSE(modelKit()->kitView()->grabFramebuffer().isNull());
  }
}

TEST_F(MainWindowKit, TheKitsResidueAndBasePicturesShowTheirUnitsInTheApplication) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  builder::kit::ModelKit* kit = modelKit();
  ASSERT_NE(kit, nullptr);
  kit->tabs()->setCurrentIndex(2);
  kit->sequenceBox()->click();  // off: the residue button is the choice, shown as a picture
  kit->residueButton(2)->click();  // ALA
  EXPECT_EQ(kit->topMode(), builder::kit::kTopPicture);
  EXPECT_EQ(kit->unitPicture()->unit()->mainStructure->centerCount, 12);
  kit->tabs()->setCurrentIndex(3);
  kit->nucleotideSequenceBox()->click();
  kit->baseButton(1)->click();  // adenine
  EXPECT_GT(kit->unitPicture()->unit()->mainStructure->centerCount, 20);
  // The templates go with the kit's library, and come back with the next kit.
  delete kit;
  processEvents(10);
  EXPECT_EQ(peptideTemplates()[2], nullptr);
  EXPECT_EQ(nucleotideTemplates()[1], nullptr);
  ASSERT_EQ(ShowModelKit(), 0);
  EXPECT_NE(peptideTemplates()[2], nullptr);
}

TEST_F(MainWindowKit, TheModalButtonsFollowTheModeAndTheMoleculesAtoms) {
  qv::shell::app().workspace.settings().mainPreferences.modelModalButtons = 1;
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  builder::kit::ModelKit* kit = modelKit();
  ASSERT_NE(kit, nullptr);
  const char* const modes[] = {"Bbnd", "Mbnd", "Dele"};
  for (const char* m : modes) {
    ASSERT_NE(kit->modalButton(m), nullptr) << m;
    EXPECT_TRUE(kit->modalButton(m)->isVisible()) << m;
    EXPECT_FALSE(kit->modalButton(m)->isEnabled()) << m << " with an empty molecule";
  }
  kit->atomButton(0)->click();
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  for (const char* m : modes) EXPECT_TRUE(kit->modalButton(m)->isEnabled()) << m;
  struct Step {
    const char* mode;
    const char* marked;  // the one button marked, or null
  } steps[] = {{"Dele", "Dele"}, {"Bbnd", "Bbnd"}, {"Addf", nullptr}, {"Mbnd", "Mbnd"}, {"View", nullptr}};
  for (const Step& s : steps) {
    switchMainMode(fourCC(s.mode));
    for (const char* m : modes)
      EXPECT_EQ(kit->modalButton(m)->isChecked(), s.marked && std::string(s.marked) == m) << s.mode << ": " << m;
  }
  // They follow the current molecule: a new empty one turns them off, going back on again.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Nmol")), 0);
  processEvents(10);
  for (const char* m : modes) EXPECT_FALSE(kit->modalButton(m)->isEnabled()) << m << " on the new molecule";
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Back")), 0);
  processEvents(10);
  for (const char* m : modes) EXPECT_TRUE(kit->modalButton(m)->isEnabled()) << m << " back on the built one";
  // A modal button of the kit switches the main mode itself.
  switchMainMode(fourCC("Addf"));
  kit->modalButton("Dele")->click();
  processEvents(10);
  EXPECT_EQ(app().mode, fourCC("Dele"));
  EXPECT_TRUE(kit->modalButton("Dele")->isChecked());
}

TEST_F(MainWindowKit, TheModalButtonsStayHiddenWithoutTheirPreference) {
  ASSERT_EQ(qv::shell::app().workspace.settings().mainPreferences.modelModalButtons, 0);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  EXPECT_FALSE(modelKit()->modalButton("Dele")->isVisible());
}

TEST_F(MainWindowKit, TheLabelPaletteSetsTheShownLabelsSizeAndKeepsItAsTheDefault) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  ASSERT_NE(e, nullptr);
  // Each molecule keeps its own font and size (not the list's global model).
  e->list.record()->globalFlags &= ~kListGlobalModel;
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Labl")), 0);
  processEvents(20);
  labelpalette::LabelPalette* palette = labelpalette::LabelPalette::open();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  // Element symbols on the whole list: the labels are drawn in the molecule's font and size.
  palette->kindButton(1)->click();
  processEvents(20);
  MoleculeRecord* m = currentMolecule();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->labelSize, 12);
  viewer()->repaint();
  const QImage at12 = viewer()->grabFramebuffer();
  viewer::ViewerGLX* v = viewer()->view();
  ASSERT_NE(v->curFont, nullptr);
  EXPECT_EQ(v->curFont->size, 12 * v->lineScale);
  QComboBox* size = palette->sizePopup();
  const int item = size->findText("24");
  ASSERT_GE(item, 0);
  size->setCurrentIndex(item);
  Q_EMIT size->activated(item);
  processEvents(20);
  EXPECT_EQ(m->labelSize, 24);
  viewer()->repaint();
  ASSERT_NE(v->curFont, nullptr);
  EXPECT_EQ(v->curFont->size, 24 * v->lineScale);
  EXPECT_EQ(v->curFont->name, std::string(m->labelFontName));
  EXPECT_NE(viewer()->grabFramebuffer(), at12);
  // The new default is stored for the next run and taken by a new molecule.
  EXPECT_EQ(qv::shell::app().workspace.settings().moleculeLabelFont.size, 24);
  EXPECT_EQ(qv::prefs::getInteger(qv::prefs::kAppDomain, "DefMolSizeFont").value_or(0), 24);
  // The palette follows the current molecule: the next one keeps its own size.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Fwd ")), 0);
  processEvents(20);
  ASSERT_NE(currentMolecule(), m);
  EXPECT_EQ(currentMolecule()->labelSize, 12);
  EXPECT_EQ(size->currentText(), "12");
  // A size chosen now goes to the molecule shown, never to the one before.
  MoleculeRecord* next = currentMolecule();
  const int nine = size->findText("9");
  size->setCurrentIndex(nine);
  Q_EMIT size->activated(nine);
  processEvents(20);
  EXPECT_EQ(next->labelSize, 9);
  EXPECT_EQ(m->labelSize, 24);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Nmol")), 0);
  processEvents(20);
  EXPECT_EQ(currentMolecule()->labelSize, 9);
}

}  // namespace

// The main window's 3D view: the current molecule of the current list drawn by the viewer, what
// it shows following the list, picks under the mouse, and the view kept while nothing changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>

#include "gui_test_main.h"
#include "qv/colorpalette/color_palette.h"
#include "qv/shell/scene.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/colors.h"
#include "shell_fixture.h"

using qv::appcore::CommandState;
using qv::appcore::commandStatus;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::viewer::PickResult;
using qv::viewer::ViewerWidget;
using qv::viewer::element;
using qv::viewer::kPickAtom;

using namespace qv;
using namespace qv::shell;
using namespace guitest;

namespace guitest {
qv::molecule::MoleculeRecord* modelCurrentMolecule();
}  // namespace guitest

namespace {

class MainWindowView : public Shell {
 protected:
  ViewerWidget* viewer() { return app().mainWindow->view(); }
  viewer::ViewerGLX* glx() { return viewer()->view(); }
  int shownMolecules() { return glx()->molecules ? static_cast<int>(glx()->molecules->views.size()) : 0; }
  MoleculeRecord* shown() { return glx()->curView ? glx()->curView->molecule : nullptr; }
  // The element of the atom under the view's centre, 0 for none.
  int elementAtCentre() {
    const PickResult r = viewer()->pickAt(viewer()->width() / 2, viewer()->height() / 2);
    if (r.status != 5 || r.kind != kPickAtom) return 0;
    return static_cast<CenterRecord*>(r.object)->atomicNumber;
  }
  void mouse(QEvent::Type t, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    QMouseEvent e(t, QPointF(p), viewer()->mapToGlobal(QPointF(p)), t == QEvent::MouseMove ? Qt::NoButton : b, held,
                  Qt::NoModifier);
    QApplication::sendEvent(viewer(), &e);
  }
  void click(QPoint p) {
    mouse(QEvent::MouseButtonPress, p);
    mouse(QEvent::MouseButtonRelease, p);
    processEvents(20);
  }
  void key(int k) {
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier), up(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(viewer(), &down);
    QApplication::sendEvent(viewer(), &up);
    processEvents(10);
  }
  QPoint centre() { return QPoint(viewer()->width() / 2, viewer()->height() / 2); }
  // Pixels of the view that are not its background.
  int drawnPixels() {
    viewer()->repaint();
    const QImage img = viewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QRgb bg = img.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) != bg;
    return n;
  }
  bool checked(const char* id) {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC(id))->isChecked();
  }
};

TEST_F(MainWindowView, TheViewShowsTheCurrentMoleculeAndFollowsTheList) {
  EXPECT_EQ(shownMolecules(), 0);
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  struct Case {
    int index;
    const char* name;
    int atoms, centreElement;
  } cases[] = {{0, "ammonia", 4, 7}, {1, "methane", 5, 6}, {2, "water", 3, 8}};
  for (const Case& c : cases) {
    setCurrentMolecule(app().current, c.index);
    processEvents(30);
    ASSERT_NE(shown(), nullptr) << c.name;
    EXPECT_EQ(shownMolecules(), 1) << c.name;
    EXPECT_EQ(shown()->mainStructure->centerCount, c.atoms) << c.name;
    EXPECT_EQ(app().mainWindow->scene()->currentModel(), shown()) << c.name;
    EXPECT_EQ(elementAtCentre(), c.centreElement) << c.name;
  }
  // The view's corner is the "Main" background, the centre the molecule.
  const QImage shot = viewer()->grabFramebuffer();
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(0, 66, 66));
  int drawn = 0;
  for (int dy = -10; dy <= 10; ++dy)
    for (int dx = -10; dx <= 10; ++dx) drawn += shot.pixelColor(shot.width() / 2 + dx, shot.height() / 2 + dy) != QColor(0, 66, 66);
  EXPECT_GT(drawn, 0);
  // Multiple shows every molecule of the list together; Single the current one again.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Mult")), 0);
  EXPECT_EQ(shownMolecules(), 3);
  EXPECT_EQ(shown()->mainStructure->centerCount, 3);  // water stays the current one
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Sing")), 0);
  EXPECT_EQ(shownMolecules(), 1);
  // Closing the list leaves an empty view.
  alerts().answers = {"Don't Save"};
  ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
  processEvents(30);
  EXPECT_EQ(shownMolecules(), 0);
  EXPECT_EQ(elementAtCentre(), 0);
}

TEST_F(MainWindowView, ARefreshKeepsTheTurnedViewAndAnEditShowsTheNewAtoms) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_NE(shown(), nullptr);
  const MoleculeRecord* before = shown();
  EXPECT_EQ(modelCurrentMolecule(), before) << "the model's current view is the shown molecule's";
  glx()->curView->state.rotation[0] = 0.5f;  // a turn the user made
  app().mainWindow->refresh();
  EXPECT_EQ(shown(), before);
  EXPECT_FLOAT_EQ(glx()->curView->state.rotation[0], 0.5f);
  // An atom added to the list's molecule is shown at once, in the view as the user turned it.
  ASSERT_NE(insertAtom(currentMolecule(), nullptr, 9, 0, 0, 0, 0, 1.1), nullptr);
  modelEdited(currentMolecule());
  app().mainWindow->refresh();
  ASSERT_EQ(shown(), before);
  EXPECT_EQ(shown()->mainStructure->centerCount, 4);
  EXPECT_FLOAT_EQ(glx()->curView->state.rotation[0], 0.5f);
  EXPECT_TRUE(app().current->list.changed(0));
  // Another molecule shown is entered anew, in the start rotation.
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(20);
  ASSERT_NE(shown(), before);
  EXPECT_EQ(modelCurrentMolecule(), shown());
  viewer::GLXView start;
  viewer::initGLXView(&start);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(glx()->curView->state.rotation[i], start.rotation[i], 1e-6) << i;
}

TEST_F(MainWindowView, TheMouseTurnsAndPicksAndTheKeysStepAndLeaveModes) {
  ASSERT_EQ(DoAEOpenDocuments({water, three}), 0);
  processEvents(30);
  ASSERT_EQ(app().current->list.count(), 3);
  // A drag turns the molecule.
  const QPoint c = centre();
  mouse(QEvent::MouseButtonPress, c);
  for (int i = 1; i <= 5; ++i) mouse(QEvent::MouseMove, c + QPoint(12 * i, 4 * i));
  mouse(QEvent::MouseButtonRelease, c + QPoint(60, 20));
  processEvents(20);
  ASSERT_NE(glx()->curView, nullptr);
  EXPECT_LT(glx()->curView->state.rotation[0], 0.999f);
  // A click picks the atom under the mouse.
  setCurrentMolecule(app().current, 1);  // methane, its carbon in the middle
  processEvents(20);
  click(centre());
  const element& picked = glx()->curView->currentPick;
  ASSERT_EQ(picked.kind, kPickAtom);
  EXPECT_EQ(static_cast<CenterRecord*>(picked.object)->atomicNumber, 6);
  // The arrows step through the list, the page keys through the lists, wrapping.
  key(Qt::Key_Right);
  EXPECT_EQ(app().current->list.current(), 2);
  EXPECT_EQ(app().mainWindow->windowTitle(), "water");
  ListEntry* list = app().current;
  key(Qt::Key_PageDown);
  EXPECT_NE(app().current, list);
  key(Qt::Key_PageDown);
  EXPECT_EQ(app().current, list);
  // Escape leaves a measuring mode.
  switchMainMode(fourCC("Dist"));
  key(Qt::Key_Escape);
  EXPECT_EQ(app().mode, fourCC("View"));
}

// In global-model mode a model command styles every molecule of the list, otherwise the shown
// one only; Coupled toggles the list's coupling. Both show as check marks.
TEST_F(MainWindowView, GlobalModelStylesTheWholeListAndCoupledTogglesTheList) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListMolecules& list = app().current->list;
  auto models = [&] {
    std::vector<int> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.molecule(i)->mainStructure->display.model);
    return out;
  };
  auto checked = [](const char* id) { return commandStatus(fourCC(id), currentCommandState()).checked; };
  ASSERT_EQ(models(), (std::vector<int>{3, 3, 3}));
  // The sheet of the list says GLOBALMODEL=ON.
  EXPECT_TRUE(checked("Gmod"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Tube")), 0);
  EXPECT_EQ(models(), (std::vector<int>{2, 2, 2}));
  EXPECT_TRUE(list.changed(2));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Gmod")), 0);
  EXPECT_FALSE(checked("Gmod"));
  list.clearChanged();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Spfl")), 0);
  EXPECT_EQ(models(), (std::vector<int>{4, 2, 2}));
  EXPECT_TRUE(list.changed(0));
  EXPECT_FALSE(list.changed(1));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Gmod")), 0);
  EXPECT_TRUE(checked("Gmod"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Wire")), 0);
  EXPECT_EQ(models(), (std::vector<int>{0, 0, 0}));
  // A list starts coupled.
  EXPECT_TRUE(checked("Cupl"));
  list.clearChanged();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Cupl")), 0);
  EXPECT_FALSE(checked("Cupl"));
  EXPECT_TRUE(list.anyChanged());
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Cupl")), 0);
  EXPECT_TRUE(checked("Cupl"));
}

// Each mode sets what the view draws: the preferences' marks and the mode's own flags, and
// whether only the current list is drawn ('Dele' keeps what the mode before it had).
TEST_F(MainWindowView, EachModeSetsWhatTheViewDraws) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  const int marks = 0x2 | 0x4 | 0x8 | 0x10 | 0x20;  // bond orders, constraints, frozen, points, planes
  const struct {
    const char* mode;
    int flags, currentListOnly;
  } cases[] = {{"Addf", marks | 0xFF, 1},   {"Dele", marks | 0x1C7F, 1}, {"View", marks | 0x3C00, 0},
               {"Dele", marks | 0x1C7F, 0}, {"Dist", marks | 0x40, 1},   {"Reac", marks, 1},
               {"Acnf", marks | 0x200, 1},  {"Frez", marks, 1},          {"View", marks | 0x3C00, 0}};
  for (const auto& c : cases) {
    switchMainMode(fourCC(c.mode));
    EXPECT_EQ(glx()->displayFlags, c.flags) << c.mode;
    EXPECT_EQ(glx()->currentListOnly, c.currentListOnly) << c.mode;
  }
  const int before = qv::shell::app().workspace.settings().mainPreferences.showBondOrder;
  qv::shell::app().workspace.settings().mainPreferences.showBondOrder = 0;
  switchMainMode(fourCC("View"));
  EXPECT_EQ(glx()->displayFlags, (marks & ~0x2) | 0x3C00);
  qv::shell::app().workspace.settings().mainPreferences.showBondOrder = before;
}

TEST_F(MainWindowView, ModelCommandsChangeTheShownStyleAndItStaysWithTheMolecule) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  // The list's sheet has it in global-model mode; out of it, each molecule has a style of its own.
  ASSERT_TRUE(checked("Gmod"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Gmod")), 0);
  EXPECT_TRUE(checked("Blsp"));
  const int ballAndSpoke = drawnPixels();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Spfl")), 0);
  EXPECT_TRUE(checked("Spfl"));
  EXPECT_FALSE(checked("Blsp"));
  const int spaceFilling = drawnPixels();
  EXPECT_GT(spaceFilling, ballAndSpoke);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Wire")), 0);
  EXPECT_LT(drawnPixels(), ballAndSpoke);
  // Another molecule has its own style; back again, the first keeps the one it was given.
  setCurrentMolecule(app().current, 1);
  EXPECT_TRUE(checked("Blsp"));
  setCurrentMolecule(app().current, 0);
  EXPECT_TRUE(checked("Wire"));
  // Hydrogens off and on again.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Blsp")), 0);
  EXPECT_TRUE(checked("Hydr"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Hydr")), 0);
  EXPECT_FALSE(checked("Hydr"));
  EXPECT_LT(drawnPixels(), ballAndSpoke);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Hydr")), 0);
  EXPECT_TRUE(checked("Hydr"));
  EXPECT_EQ(drawnPixels(), ballAndSpoke);
}

TEST_F(MainWindowView, TheColourPaletteTakesUpTheAtomClickedInTheView) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Colr")), 0);
  colorpalette::ColorPalette* palette = colorpalette::IsColorPaletteVisible();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->target().background);
  click(centre());  // the oxygen
  EXPECT_FALSE(palette->target().background);
  EXPECT_EQ(palette->target().record, &appcore::atomLUT[8]);
  palette->controlHit(4530);  // Cancel
  processEvents(20);
}

TEST_F(MainWindowView, FindIsOffWithOnlyTheMoleculeWindowInFront) {
  app().mainWindow->activateWindow();
  processEvents(30);
  const CommandState s = currentCommandState();
  EXPECT_FALSE(s.findCanFind);
  EXPECT_FALSE(s.findCanFindNext);
  app().mainWindow->updateCommands(true);
  EXPECT_FALSE(app().mainWindow->action(fourCC("Fnd?"))->isEnabled());
  EXPECT_FALSE(app().mainWindow->action(fourCC("FndN"))->isEnabled());
  EXPECT_EQ(app().mainWindow->action(fourCC("Fnd?"))->toolTip(), "Find\u2026");  // nothing it waits for
}

}  // namespace

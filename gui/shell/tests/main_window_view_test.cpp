// The main window's 3D view: the current molecule of the current list drawn by the viewer, what
// it shows following the list, picks under the mouse, and the view kept while nothing changes.
#include <gtest/gtest.h>

#include "gui_test_main.h"
#include "qv/fe/scene.h"
#include "shell_fixture.h"

using namespace qv;
using namespace guitest;

namespace {

class MainWindowView : public Shell {
 protected:
  ViewerWidget* viewer() { return app().mainWindow->view(); }
  _glx* glx() { return viewer()->view(); }
  int shownMolecules() { return glx()->molecules ? static_cast<int>(glx()->molecules->views.size()) : 0; }
  _Molecule* shown() { return glx()->curView ? glx()->curView->molecule : nullptr; }
  // The element of the atom under the view's centre, 0 for none.
  int elementAtCentre() {
    const PickResult r = viewer()->pickAt(viewer()->width() / 2, viewer()->height() / 2);
    if (r.status != 5 || r.kind != kPickAtom) return 0;
    return static_cast<_Center*>(r.object)->atomicNumber;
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
  EXPECT_NE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(0, 66, 66));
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
  const _Molecule* before = shown();
  glx()->curView->state.rotation[0] = 0.5f;  // a turn the user made
  app().mainWindow->refresh();
  EXPECT_EQ(shown(), before);
  EXPECT_FLOAT_EQ(glx()->curView->state.rotation[0], 0.5f);
  // An atom added to the molecule is seen by the next refresh.
  currentMolecule()->atoms.push_back({9, 0, 0, 1.1});
  app().mainWindow->refresh();
  ASSERT_NE(shown(), nullptr);
  EXPECT_EQ(shown()->mainStructure->centerCount, 4);
  EXPECT_FLOAT_EQ(glx()->curView->state.rotation[0], 1.0f);
}

}  // namespace

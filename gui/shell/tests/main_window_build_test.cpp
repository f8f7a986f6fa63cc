// Building in the main window: New opens the model kit in the add mode, clicks in the view add the
// kit's unit in empty space and on a free valence, the list's molecule follows every change, and
// the minimise mode relaxes it and goes back to the mode it came from.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QMouseEvent>
#include <QPointer>
#include <cmath>

#include "gui_test_main.h"
#include "qv/testing/env_guard.h"
#include "qv/builder/build_mode.h"
#include "qv/builder/minimizer.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/shell/scene.h"
#include "qv/molecule/tautomers.h"
#include "qv/molecule/tautomers.h"
#include "qv/shell/scene.h"
#include "shell_fixture.h"

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PickedElement;
using qv::molecule::StructureRecord;
using qv::molecule::TautomerState;
using qv::molecule::findBondLength;
using qv::molecule::fourCC;
using qv::molecule::kCenterFrozen;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kErrNotHandled;
using qv::molecule::kLinkDouble;
using qv::viewer::PickResult;
using qv::viewer::cropBox;
using qv::viewer::kPickAtom;
using qv::viewer::kPickBond;
using qv::viewer::sizePickStack;
using qv::molecule::tautomerState;

using namespace qv;
using namespace qv::shell;
using namespace guitest;

namespace guitest {
}  // namespace guitest

namespace {

class MainWindowBuild : public ViewShell {
 protected:
  // The force field's parameters of this build, as the installed application finds its own: the
  // minimiser fails without them.
  qvtest::EnvGuard exec_{"QUOR_EXEC"};
  MainWindowBuild() { ::setenv("QUOR_EXEC", (std::string(QV_SUPPORT_DIR) + "/").c_str(), 1); }

  // A view point over an atom of that element (other than not).
  bool elementPoint(int Z, QPoint* out, const CenterRecord* other = nullptr) {
    return pointWhere(
        [&](const PickResult& r) {
          return r.kind == kPickAtom && static_cast<CenterRecord*>(r.object)->atomicNumber == Z && r.object != other;
        },
        out);
  }
  // A view point over a bond.
  bool bondPoint(QPoint* out) {
    return pointWhere([](const PickResult& r) { return r.kind == kPickBond; }, out, 4);
  }
  // A drag from one view point to another in steps of a few pixels, with that button.
  void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    auto send = [&](QEvent::Type t, QPoint p) {
      QMouseEvent e(t, QPointF(p), viewer()->mapToGlobal(QPointF(p)), t == QEvent::MouseMove ? Qt::NoButton : button,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
      QApplication::sendEvent(viewer(), &e);
    };
    send(QEvent::MouseButtonPress, from);
    for (int k = 1; k <= 5; ++k) send(QEvent::MouseMove, from + (to - from) * k / 5);
    send(QEvent::MouseButtonRelease, to);
    processEvents(20);
  }
  void spaceBar(bool down) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(viewer(), &e);
  }
  // Shows the contextual menu at p and chooses the item with that text; the texts it offered.
  QStringList chooseInContextMenu(QPoint p, const QString& item) {
    QStringList offered;
    contextMenuScript() = [&](QMenu& menu) -> QAction* {
      QAction* chosen = nullptr;
      for (QAction* a : menu.actions()) {
        offered << a->text();
        if (a->text() == item) chosen = a;
      }
      return chosen;
    };
    EXPECT_TRUE(ShowViewContextMenu(p.y(), p.x()));
    contextMenuScript() = nullptr;
    processEvents(20);
    return offered;
  }
  int heavyAtoms(const MoleculeRecord* m) {
    int n = 0;
    for (const AtomRec& a : atomsOf(m)) n += a.Z > 1;
    return n;
  }
};

TEST_F(MainWindowBuild, ClicksBuildEthaneInTheListsMolecule) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  EXPECT_EQ(app().mode, fourCC("Addf"));
  builder::kit::ModelKit* kit = modelKit();
  ASSERT_NE(kit, nullptr);
  EXPECT_TRUE(kit->isVisible());
  kit->atomButton(0)->click();  // C.3
  EXPECT_EQ(app().building.context.mode.sybylUnit, 1);
  // In empty space: the first carbon with its four free valences, which the list's molecule
  // holds as hydrogens.
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  ASSERT_NE(currentMolecule(), nullptr);
  EXPECT_EQ(atomsOf(currentMolecule()).size(), 5u);
  EXPECT_EQ(heavyAtoms(currentMolecule()), 1);
  EXPECT_TRUE(currentChanged());
  EXPECT_EQ(model()->mainStructure->centerCount, 5);
  // On a free valence: the second carbon.
  QPoint at;
  ASSERT_TRUE(freeValencePoint(&at));
  const MoleculeRecord* before = model();
  click(at);
  EXPECT_EQ(model(), before);  // the list's molecule itself, changed in place
  ASSERT_EQ(atomsOf(currentMolecule()).size(), 8u);
  EXPECT_EQ(heavyAtoms(currentMolecule()), 2);
  const std::vector<AtomRec> atoms = atomsOf(currentMolecule());
  const AtomRec* c[2] = {nullptr, nullptr};
  for (const AtomRec& a : atoms)
    if (a.Z == 6) c[c[0] ? 1 : 0] = &a;
  ASSERT_NE(c[1], nullptr);
  const double cc = std::hypot(c[0]->x - c[1]->x, c[0]->y - c[1]->y, c[0]->z - c[1]->z);
  double expected = 0;
  findBondLength(6, 3, 6, 3, 1, &expected);
  EXPECT_NEAR(cc, expected, 0.01);
  // The view was fitted to the molecule that grew in it: all of it inside, none at the edges.
  viewer()->repaint();
  const QImage shot = viewer()->grabFramebuffer();
  const viewer::Rect box = cropBox(shot);
  EXPECT_GT(box.left, 0);
  EXPECT_GT(box.top, 0);
  EXPECT_LT(box.right, shot.width());
  EXPECT_LT(box.bottom, shot.height());
  EXPECT_GT(box.right - box.left, shot.width() / 8);
  // Leaving the add mode keeps the built molecule; the molecule's atoms are what the view shows.
  switchMainMode(fourCC("View"));
  EXPECT_EQ(atomsOf(currentMolecule()).size(), 8u);
  EXPECT_EQ(model()->mainStructure->centerCount, 8);
}

TEST_F(MainWindowBuild, SpaceBarDragsTurnAndStretchTheRotationBondAsOneUndoStepEach) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  modelKit()->atomButton(0)->click();
  const QPoint centre(viewer()->width() / 2, viewer()->height() / 2);
  click(centre);
  QPoint at;
  ASSERT_TRUE(freeValencePoint(&at));
  click(at);
  // The second carbon's bond is the rotation bond.
  MoleculeRecord* m = model();
  ASSERT_NE(m->rotationBond, nullptr);
  CenterRecord* fixed = m->rotatableAtoms[0];
  CenterRecord* moving = m->rotatableAtoms[1];
  auto hydrogenOf = [](const CenterRecord* c, const CenterRecord* other) {
    for (int i = 0; i < c->linkCount; ++i) {
      CenterRecord* b = c->links[i]->center1 == c ? c->links[i]->center2 : c->links[i]->center1;
      if (b != other) return b;
    }
    return static_cast<CenterRecord*>(nullptr);
  };
  CenterRecord* a = hydrogenOf(fixed, moving);
  CenterRecord* b = hydrogenOf(moving, fixed);
  auto dihedral = [&] {
    const double p[4][3] = {{a->x, a->y, a->z}, {fixed->x, fixed->y, fixed->z}, {moving->x, moving->y, moving->z}, {b->x, b->y, b->z}};
    double u[3][3];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) u[k][i] = p[k + 1][i] - p[k][i];
    auto cross = [](const double* x, const double* y, double* z) {
      z[0] = x[1] * y[2] - x[2] * y[1], z[1] = x[2] * y[0] - x[0] * y[2], z[2] = x[0] * y[1] - x[1] * y[0];
    };
    double n1[3], n2[3], t[3];
    cross(u[0], u[1], n1);
    cross(u[1], u[2], n2);
    cross(n1, n2, t);
    const double len = std::hypot(u[1][0], u[1][1], u[1][2]);
    return std::atan2((t[0] * u[1][0] + t[1] * u[1][1] + t[2] * u[1][2]) / len,
                      n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) * 180 / M_PI;
  };
  auto length = [&] { return std::hypot(fixed->x - moving->x, fixed->y - moving->y, fixed->z - moving->z); };
  const double d0 = dihedral(), r0 = length();
  // Without the space bar a drag turns the scene, not the bond.
  drag(centre + QPoint(30, 0), centre + QPoint(30, -30));
  EXPECT_NEAR(dihedral(), d0, 1e-9);
  // With it, 30 pixels up turn the moving side by +30 degrees: one undo step.
  spaceBar(true);
  drag(centre + QPoint(30, 0), centre + QPoint(30, -30));
  spaceBar(false);
  EXPECT_NEAR(std::remainder(dihedral() - d0 - 30, 360.0), 0.0, 1e-6);
  EXPECT_NEAR(length(), r0, 1e-9);
  app().mainWindow->updateCommands(true);
  EXPECT_EQ(app().mainWindow->action(fourCC("undo"))->text(), "Undo Bond Rotate");
  // The other button stretches: 5 pixels up lengthen the bond by half an angstrom.
  spaceBar(true);
  drag(centre + QPoint(30, 0), centre + QPoint(30, -5), Qt::RightButton);
  spaceBar(false);
  EXPECT_NEAR(length(), r0 + 0.5, 1e-6);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  m = model();
  ASSERT_EQ(m->mainStructure->centerCount, 8);
  std::vector<const CenterRecord*> carbons;
  for (int i = 0; i < 8; ++i)
    if (m->mainStructure->centers[i]->atomicNumber == 6) carbons.push_back(m->mainStructure->centers[i]);
  ASSERT_EQ(carbons.size(), 2u);
  const double cc = std::hypot(carbons[0]->x - carbons[1]->x, carbons[0]->y - carbons[1]->y, carbons[0]->z - carbons[1]->z);
  EXPECT_NEAR(cc, r0, 1e-6);  // the stretch taken back as one step
  app().mainWindow->updateCommands(true);
  EXPECT_EQ(app().mainWindow->action(fourCC("undo"))->text(), "Redo Bond Rotate");
}

TEST_F(MainWindowBuild, UndoIsOneStepDeepAndTurnsIntoRedo) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  auto undoItem = [] {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC("undo"));
  };
  EXPECT_FALSE(undoItem()->isEnabled());
  modelKit()->atomButton(0)->click();
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  QPoint at;
  ASSERT_TRUE(freeValencePoint(&at));
  click(at);
  ASSERT_EQ(atomsOf(currentMolecule()).size(), 8u);
  EXPECT_TRUE(undoItem()->isEnabled());
  EXPECT_EQ(undoItem()->text(), "Undo Add Fragment");
  // Clear empties the molecule as the next step, which replaces the fragment's.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("clea")), 0);
  EXPECT_TRUE(atomsOf(currentMolecule()).empty());
  EXPECT_EQ(model()->mainStructure->centerCount, 0);
  EXPECT_EQ(undoItem()->text(), "Undo Clear");
  // Undo brings the fragment back and offers the clear again; each further choice swaps the two.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
    EXPECT_EQ(atomsOf(currentMolecule()).size(), 8u);
    EXPECT_EQ(model()->mainStructure->centerCount, 8);
    EXPECT_EQ(undoItem()->text(), "Redo Clear");
    ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
    EXPECT_TRUE(atomsOf(currentMolecule()).empty());
    EXPECT_EQ(undoItem()->text(), "Undo Clear");
  }
  EXPECT_TRUE(undoItem()->isEnabled());
  // A new edit after an undo is the one step kept.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  ASSERT_TRUE(freeValencePoint(&at));
  click(at);
  EXPECT_GT(atomsOf(currentMolecule()).size(), 8u);
  EXPECT_EQ(undoItem()->text(), "Undo Add Fragment");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  EXPECT_EQ(atomsOf(currentMolecule()).size(), 8u);
  EXPECT_EQ(undoItem()->text(), "Redo Add Fragment");
}

TEST_F(MainWindowBuild, MinimiseRelaxesTheMoleculeAndReturnsToTheModeBefore) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  modelKit()->atomButton(0)->click();
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  QPoint at;
  ASSERT_TRUE(freeValencePoint(&at));
  click(at);
  ASSERT_EQ(atomsOf(currentMolecule()).size(), 8u);
  // Strained: one carbon pulled towards the other, in the list's molecule and its model alike.
  MoleculeRecord* m = model();
  CenterRecord* moved = nullptr;
  for (int i = 0; i < m->mainStructure->centerCount && !moved; ++i)
    if (m->mainStructure->centers[i]->atomicNumber == 6) moved = m->mainStructure->centers[i];
  ASSERT_NE(moved, nullptr);
  moved->x += 0.25;
  modelEdited(m);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Mnmz")), 0);
  EXPECT_EQ(app().mode, fourCC("Mnmz"));
  EXPECT_EQ(status()->minimizeState(), 0);  // "Stop" shows while it runs
  for (int i = 0; i < 300 && app().mode == fourCC("Mnmz"); ++i) processEvents(20);
  EXPECT_EQ(app().mode, fourCC("Addf"));
  EXPECT_FALSE(MinimizerRunning());
  ASSERT_NE(m->energies, nullptr);
  // The list's molecule has the relaxed coordinates: a C-C bond of ethane's minimum.
  const std::vector<AtomRec> atoms = atomsOf(currentMolecule());
  const AtomRec* c[2] = {nullptr, nullptr};
  for (const AtomRec& a : atoms)
    if (a.Z == 6) c[c[0] ? 1 : 0] = &a;
  ASSERT_NE(c[1], nullptr);
  EXPECT_NEAR(std::hypot(c[0]->x - c[1]->x, c[0]->y - c[1]->y, c[0]->z - c[1]->z), 1.51, 0.03);
  EXPECT_EQ(model(), m);
  EXPECT_EQ(status()->minimizeState(), 1);
  // Stopped from the status bar: back to the add mode, the progress says so and no energy is new.
  moved->x += 0.4;
  modelEdited(m);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Mnmz")), 0);
  auto* stop = qtgui::controlById<QToolButton>(status(), 1145);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->text(), "Stop");
  stop->click();
  for (int i = 0; i < 300 && app().mode == fourCC("Mnmz"); ++i) processEvents(20);
  EXPECT_EQ(app().mode, fourCC("Addf"));
  EXPECT_FALSE(MinimizerRunning());
}

TEST_F(MainWindowBuild, AListClosedUnderAMinimisationEndsTheRunFirst) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  modelKit()->groupMenu()->setCurrentIndex(modelKit()->groupMenu()->count() - 1);
  click(QPoint(viewer()->width() / 2, viewer()->height() / 2));
  ASSERT_GT(atomsOf(currentMolecule()).size(), 1u);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Mnmz")), 0);
  // No poll has run yet: the run is still the molecule's when its list closes.
  ASSERT_TRUE(MinimizerRunning());
  alerts().answers = {"Don't Save"};
  ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
  processEvents(50);
  EXPECT_FALSE(MinimizerRunning());
  EXPECT_EQ(app().mainWindow->scene()->currentModel(), nullptr);
  EXPECT_NE(app().mode, fourCC("Mnmz"));
  EXPECT_EQ(status()->minimizeState(), 1);
}

TEST_F(MainWindowBuild, ADistanceIsMeasuredAndSetToATypedValue) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  QPoint o, h;
  ASSERT_TRUE(elementPoint(8, &o));
  ASSERT_TRUE(elementPoint(1, &h));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Dist")), 0);
  click(o);
  click(h);
  // O-H of the stored geometry: 0.9579 A.
  EXPECT_EQ(status()->valueBox()->text(), "0.958");
  EXPECT_EQ(status()->numericalEditState(), 2);
  status()->valueBox()->setFocus();
  status()->valueBox()->setText("1.1");
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(status()->valueBox(), &ret);
  processEvents(20);
  EXPECT_EQ(status()->valueBox()->text(), "1.100");
  // The list's molecule has the new distance: one hydrogen 1.1 A from the oxygen, the other kept.
  const std::vector<AtomRec> atoms = atomsOf(currentMolecule());
  ASSERT_EQ(atoms.size(), 3u);
  auto dist = [&](size_t i) {
    return std::hypot(atoms[i].x - atoms[0].x, atoms[i].y - atoms[0].y, atoms[i].z - atoms[0].z);
  };
  ASSERT_EQ(atoms[0].Z, 8);
  const double d1 = dist(1), d2 = dist(2);
  EXPECT_NEAR(std::max(d1, d2), 1.1, 1e-3);
  EXPECT_NEAR(std::min(d1, d2), 0.9579, 1e-3);
  EXPECT_TRUE(currentChanged());
}

// A finished measurement stays marked in the view: its atoms are drawn highlighted until the
// next pick starts, and the highlight is what the picture shows at those atoms.
TEST_F(MainWindowBuild, AMeasurementMarksItsAtomsInTheView) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  QPoint o, h1, h2;
  ASSERT_TRUE(elementPoint(8, &o));
  ASSERT_TRUE(elementPoint(1, &h1));
  const CenterRecord* first = static_cast<CenterRecord*>(viewer()->pickAt(h1.x(), h1.y()).object);
  ASSERT_TRUE(elementPoint(1, &h2, first));
  const QImage plain = viewer()->grabFramebuffer();
  // Pixels that differ between two pictures within 12 pixels of a point.
  auto changedNear = [](const QImage& a, const QImage& b, QPoint p) {
    int n = 0;
    for (int dy = -12; dy <= 12; ++dy)
      for (int dx = -12; dx <= 12; ++dx) {
        const QPoint q = p + QPoint(dx, dy);
        if (a.rect().contains(q) && a.pixel(q) != b.pixel(q)) ++n;
      }
    return n;
  };
  struct Case {
    const char* mode;
    std::vector<QPoint> clicks;
    const char* unit;
  } cases[] = {{"Dist", {o, h1}, "Angstroms"}, {"Angl", {h1, o, h2}, "degrees"}};
  for (const Case& c : cases) {
    ASSERT_EQ(QuorvelCommandHandler(fourCC(c.mode)), 0) << c.mode;
    for (const QPoint& p : c.clicks) click(p);
    EXPECT_FALSE(status()->valueBox()->text().isEmpty()) << c.mode;
    EXPECT_EQ(qtgui::controlById<QLabel>(status(), 1129 + 3)->text().toStdString(), c.unit) << c.mode;
    const QImage shot = viewer()->grabFramebuffer();
    for (const QPoint& p : c.clicks) {
      auto* atom = static_cast<CenterRecord*>(viewer()->pickAt(p.x(), p.y()).object);
      ASSERT_NE(atom, nullptr) << c.mode;
      EXPECT_NE(atom->pickMark, nullptr) << c.mode << " atom " << atom->atomicNumber;
      EXPECT_GT(changedNear(shot, plain, p), 20) << c.mode << " at " << p.x() << "," << p.y();
    }
    // The next pick starts a new measurement: the old marks go.
    click(QPoint(3, 3));
    processEvents(10);
    const QImage after = viewer()->grabFramebuffer();
    for (const QPoint& p : c.clicks) EXPECT_EQ(changedNear(after, plain, p), 0) << c.mode;
  }
}

TEST_F(MainWindowBuild, BreakBondMakeBondAndDeleteChangeTheListsMolecule) {
  ASSERT_EQ(QuorvelCommandHandler(fourCC("new ")), 0);
  processEvents(30);
  modelKit()->atomButton(0)->click();
  const QPoint middle(viewer()->width() / 2, viewer()->height() / 2);
  click(middle);
  // The free valence seen farthest from the carbon: the new C-C bond lies across the view, where
  // it can be clicked.
  QPoint at;
  int farthest = -1;
  for (int y = 4; y < viewer()->height(); y += 6)
    for (int x = 4; x < viewer()->width(); x += 6)
      if (const PickResult r = viewer()->pickAt(x, y);
          r.status == 5 && r.kind == kPickAtom && (static_cast<CenterRecord*>(r.object)->flags & kCenterOpenValence)) {
        const int d = (QPoint(x, y) - middle).manhattanLength();
        if (d > farthest) farthest = d, at = QPoint(x, y);
      }
  ASSERT_GE(farthest, 0);
  click(at);
  ASSERT_EQ(heavyAtoms(currentMolecule()), 2);
  // Break Bond on the C-C bond: two methyls, each with a free valence where the bond was.
  switchMainMode(fourCC("Bbnd"));
  LinkRecord* cc = nullptr;
  for (int i = 0; i < model()->mainStructure->linkCount; ++i) {
    LinkRecord* l = model()->mainStructure->links[i];
    if (l->center1->atomicNumber == 6 && l->center2->atomicNumber == 6) cc = l;
  }
  ASSERT_NE(cc, nullptr);
  QPoint onBond;
  ASSERT_TRUE(pointWhere([&](const PickResult& r) { return r.kind == kPickBond && r.object == cc; }, &onBond, 4));
  click(onBond);
  EXPECT_EQ(atomsOf(currentMolecule()).size(), 10u);
  EXPECT_EQ(heavyAtoms(currentMolecule()), 2);
  EXPECT_GT(model()->fragmentCount, 1);
  // Make Bond on the two carbons, one clicked after the other: one fragment again.
  switchMainMode(fourCC("Mbnd"));
  QPoint c1, c2;
  ASSERT_TRUE(elementPoint(6, &c1));
  const CenterRecord* first = static_cast<CenterRecord*>(viewer()->pickAt(c1.x(), c1.y()).object);
  ASSERT_TRUE(elementPoint(6, &c2, first));
  click(c1);
  click(c2);
  EXPECT_EQ(model()->fragmentCount, 1);
  EXPECT_EQ(heavyAtoms(currentMolecule()), 2);
  // Delete on a carbon: one methyl is left.
  switchMainMode(fourCC("Dele"));
  QPoint carbon;
  ASSERT_TRUE(elementPoint(6, &carbon));
  click(carbon);
  EXPECT_EQ(heavyAtoms(currentMolecule()), 1);
  EXPECT_EQ(model()->mainStructure->centerCount, static_cast<int>(atomsOf(currentMolecule()).size()));
  // A puff of smoke where the click was, gone after its five frames.
  QPointer<QWidget> poof;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (t->objectName() == "DeletionPoof" && t->isVisible()) poof = t;
  ASSERT_FALSE(poof.isNull());
  EXPECT_EQ(poof->geometry().contains(viewer()->mapToGlobal(carbon)), true);
  for (int i = 0; i < 200 && poof; ++i) processEvents(5);
  EXPECT_TRUE(poof.isNull());
  // The last carbon deleted: the molecule's placement starts again and the add mode is on.
  viewer::ViewedMolecule* mv = viewer()->view()->curView;
  ASSERT_NE(mv, nullptr);
  mv->state.trans[0] = 2.5f;
  mv->state.rotation[0] = 0.5f;
  const float scale = mv->state.scale;
  ASSERT_TRUE(elementPoint(6, &carbon));
  click(carbon);
  EXPECT_EQ(model()->mainStructure->centerCount, 0);
  EXPECT_EQ(app().mode, fourCC("Addf"));
  viewer::GLXView start;
  viewer::initGLXView(&start);
  mv = viewer()->view()->curView;
  ASSERT_TRUE(mv && mv->molecule == model());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mv->state.trans[i], start.trans[i]) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(mv->state.rotation[i], start.rotation[i]) << i;
  EXPECT_EQ(mv->state.scale, scale);
}

// What the builder sets on the list's molecule stays with it: across list steps, a save and a
// reopen of the list.
TEST_F(MainWindowBuild, AFrozenAtomAndADoubleBondStayWithTheListsMolecule) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  ListEntry* e = app().current;
  setCurrentMolecule(e, 2);  // water
  processEvents(30);
  QPoint o, bond;
  ASSERT_TRUE(elementPoint(8, &o));
  chooseInContextMenu(o, "Freeze Atom");
  ASSERT_TRUE(bondPoint(&bond));
  chooseInContextMenu(bond, "Double");
  const MoleculeRecord* water = model();
  auto frozenOxygenAndDoubleBond = [](const MoleculeRecord* m) {
    const StructureRecord* s = m->mainStructure;
    bool frozen = false, dbl = false;
    for (int i = 0; i < s->centerCount; ++i)
      if (s->centers[i]->atomicNumber == 8) frozen = (s->centers[i]->flags & kCenterFrozen) != 0;
    for (int i = 0; i < s->linkCount; ++i) dbl |= s->links[i]->type == kLinkDouble;
    return frozen && dbl;
  };
  ASSERT_TRUE(frozenOxygenAndDoubleBond(water));
  EXPECT_TRUE(e->list.changed(2));
  // Away to methane and back: the same molecule, as it was left.
  setCurrentMolecule(e, 1);
  processEvents(20);
  EXPECT_NE(model(), water);
  setCurrentMolecule(e, 2);
  processEvents(20);
  EXPECT_EQ(model(), water);
  EXPECT_TRUE(frozenOxygenAndDoubleBond(model()));
  // Saved, closed and opened again; the save ends the undo.
  auto undoItem = [] {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC("undo"));
  };
  EXPECT_EQ(undoItem()->text(), "Undo Bond Type Change");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("save")), 0);
  EXPECT_FALSE(e->list.anyChanged());
  EXPECT_FALSE(undoItem()->isEnabled());
  EXPECT_EQ(undoItem()->text(), "Can't Undo");
  ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
  ASSERT_TRUE(app().lists.empty());
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  ASSERT_EQ(moleculeName(app().current->list.molecule(2)), "water");
  EXPECT_TRUE(frozenOxygenAndDoubleBond(app().current->list.molecule(2)));
  EXPECT_FALSE(frozenOxygenAndDoubleBond(app().current->list.molecule(1)));
}

TEST_F(MainWindowBuild, TheContextualMenuFreezesAnAtomAndRetypesABond) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  QPoint o, bond;
  ASSERT_TRUE(elementPoint(8, &o));
  CenterRecord* oxygen = static_cast<CenterRecord*>(viewer()->pickAt(o.x(), o.y()).object);
  ASSERT_NE(oxygen, nullptr);
  const QStringList first = chooseInContextMenu(o, "Freeze Atom");
  EXPECT_TRUE(first.contains("Isotope")) << first.join(",").toStdString();
  EXPECT_TRUE(oxygen->flags & kCenterFrozen);
  EXPECT_TRUE(chooseInContextMenu(o, "Unfreeze Atom").contains("Unfreeze Atom"));
  EXPECT_FALSE(oxygen->flags & kCenterFrozen);
  ASSERT_TRUE(bondPoint(&bond));
  LinkRecord* link = static_cast<LinkRecord*>(viewer()->pickAt(bond.x(), bond.y()).object);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->type, 1);
  chooseInContextMenu(bond, "Double");
  EXPECT_EQ(link->type, 2);
  // The same undo step as the bond pane's type popup: its text, and undone to the single bond.
  auto undoItem = [] {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC("undo"))->text().toStdString();
  };
  EXPECT_EQ(undoItem(), "Undo Bond Type Change");
  EXPECT_TRUE(currentChanged());
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  processEvents(20);
  int doubles = 0;
  for (int i = 0; i < model()->mainStructure->linkCount; ++i)
    doubles += model()->mainStructure->links[i]->type == 2;
  EXPECT_EQ(doubles, 0);
  ASSERT_TRUE(bondPoint(&bond));
  link = static_cast<LinkRecord*>(viewer()->pickAt(bond.x(), bond.y()).object);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->type, 1);
  // Its own type again is no change and no step.
  const std::string before = undoItem();
  chooseInContextMenu(bond, "Single");
  EXPECT_EQ(undoItem(), before);
  // Both menus select the fragment; a molecule without residues offers no residue item.
  for (QPoint p : {o, bond}) {
    qv::viewer::clearPickStack(viewer()->view());
    const QStringList items = chooseInContextMenu(p, "Select Fragment");
    EXPECT_EQ(items.filter("Select").size(), 1) << items.join(",").toStdString();
    EXPECT_EQ(sizePickStack(viewer()->view()), 3);
    for (int i = 0; i < 3; ++i) EXPECT_NE(model()->mainStructure->centers[i]->pickMark, nullptr);
  }
  // Nothing under the mouse: no menu.
  EXPECT_FALSE(ShowViewContextMenu(2, 2));
}


// Geometries made with RDKit 2022.09.3 (ETKDG, random seed 7, then MMFF94), as input only.
std::string butaneInput() {
  return " SP HF 3-21G\nbutane\n0 1\n6 -1.5546 -0.3770 0.3790\n6 -0.7014 0.3927 -0.6175\n6 0.7482 -0.0898 -0.6779\n"
         "6 1.5188 0.1452 0.6121\n1 -1.2194 -0.2102 1.4069\n1 -1.5245 -1.4518 0.1745\n1 -2.5969 -0.0488 0.3130\n"
         "1 -0.7293 1.4608 -0.3723\n1 -1.1459 0.2845 -1.6140\n1 1.2581 0.4414 -1.4904\n1 0.7763 -1.1563 -0.9299\n"
         "1 1.1168 -0.4541 1.4342\n1 1.4856 1.1999 0.9032\n1 2.5683 -0.1364 0.4791\nENDCART\n";
}
std::string hydroxypyridineInput() {
  return " SP HF 3-21G\n2-hydroxypyridine\n0 1\n8 2.5089 0.1061 -0.2647\n6 1.1636 0.0333 -0.1171\n6 0.3658 1.1142 -0.4281\n"
         "6 -1.0055 0.9691 -0.2525\n6 -1.5059 -0.2408 0.2217\n6 -0.6070 -1.2607 0.5018\n7 0.7304 -1.1513 0.3420\n"
         "1 2.7511 -0.7899 0.0310\n1 0.7989 2.0367 -0.7943\n1 -1.6776 1.7906 -0.4829\n1 -2.5703 -0.3859 0.3695\n"
         "1 -0.9524 -2.2213 0.8736\nENDCART\n";
}

// Entering and leaving a mode act on the shown molecule: default folds, the tautomer search,
// an arrow left without its head, the model kit, and the minimiser started by the mode itself.
TEST_F(MainWindowBuild, EnteringAndLeavingModesActOnTheShownMolecule) {
  const std::string butane = dir / "butane.qmol", pyridinol = dir / "pyridinol.qmol";
  packMolecule(butane, butaneInput());
  packMolecule(pyridinol, hydroxypyridineInput());
  ASSERT_EQ(DoAEOpenDocuments({butane}), 0);
  processEvents(30);
  MoleculeRecord* m = model();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->folds, nullptr);
  switchMainMode(fourCC("Acnf"));
  EXPECT_NE(m->folds, nullptr) << "the central bond's default fold";
  switchMainMode(fourCC("Reac"));
  ASSERT_EQ(AddTransitionSource(m, PickedElement{1, m->mainStructure->centers[0], nullptr}), 1);
  ASSERT_NE(m->transitions, nullptr);
  switchMainMode(fourCC("View"));
  EXPECT_EQ(m->transitions, nullptr);
  switchMainMode(fourCC("Addf"));
  ASSERT_NE(modelKit(), nullptr);
  EXPECT_TRUE(modelKit()->isVisible());
  switchMainMode(fourCC("View"));
  EXPECT_FALSE(modelKit()->isVisible());
  // The minimise mode entered from the distance mode (as a key or the palette does) runs and
  // gives the distance mode back.
  switchMainMode(fourCC("Dist"));
  switchMainMode(fourCC("Mnmz"));
  EXPECT_EQ(app().mode, fourCC("Mnmz"));
  for (int i = 0; i < 300 && app().mode == fourCC("Mnmz"); ++i) processEvents(20);
  EXPECT_EQ(app().mode, fourCC("Dist"));
  EXPECT_NE(m->energies, nullptr);
  EXPECT_TRUE(app().current->list.changed(0));
  // The tautomer mode searches the shown molecule's donors and acceptors.
  ASSERT_EQ(DoAEOpenDocuments({pyridinol}), 0);
  processEvents(30);
  switchMainMode(fourCC("Taut"));
  const TautomerState* t = tautomerState(model());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->donorCount, 1);
  EXPECT_EQ(t->acceptorCount, 1);
  switchMainMode(fourCC("View"));
}

// The Geometry menu's freeze commands: every atom or every heavy atom of the shown molecule,
// each one an undo step.
TEST_F(MainWindowBuild, FreezeCommandsFreezeAndThawAllOrTheHeavyAtoms) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  MoleculeRecord* m = model();
  ASSERT_NE(m, nullptr);
  auto frozen = [&](int z) {
    bool all = true;
    for (int i = 0; i < m->mainStructure->centerCount; ++i)
      if (m->mainStructure->centers[i]->atomicNumber == z) all &= (m->mainStructure->centers[i]->flags & kCenterFrozen) != 0;
    return all;
  };
  const struct {
    const char* id;
    bool oxygen, hydrogens;
  } cases[] = {{"FrzH", true, false}, {"Frz ", true, true}, {"ThwH", false, true}, {"Thaw", false, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(QuorvelCommandHandler(fourCC(c.id)), 0) << c.id;
    EXPECT_EQ(frozen(8), c.oxygen) << c.id;
    EXPECT_EQ(frozen(1), c.hydrogens) << c.id;
  }
  EXPECT_TRUE(app().current->list.changed(0));
  // Undo takes back the last one: the hydrogens are frozen again.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("undo")), 0);
  m = model();
  EXPECT_FALSE(frozen(8));
  EXPECT_TRUE(frozen(1));
}

TEST_F(MainWindowBuild, ClicksInTheFreezeAndDefinePointModesActOnTheShownMolecule) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  QPoint o, h1, h2;
  ASSERT_TRUE(elementPoint(8, &o));
  const CenterRecord* oxygen = static_cast<CenterRecord*>(viewer()->pickAt(o.x(), o.y()).object);
  ASSERT_TRUE(elementPoint(1, &h1));
  const CenterRecord* first = static_cast<CenterRecord*>(viewer()->pickAt(h1.x(), h1.y()).object);
  ASSERT_TRUE(elementPoint(1, &h2, first));
  auto undoText = [] {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC("undo"))->text();
  };
  switchMainMode(fourCC("Frez"));
  click(o);
  EXPECT_TRUE(oxygen->flags & kCenterFrozen);
  EXPECT_EQ(undoText(), "Unfreeze Atom");
  EXPECT_TRUE(app().current->list.changed(0));
  click(o);
  EXPECT_FALSE(oxygen->flags & kCenterFrozen);
  // Define Point: three atoms, the last clicked again to end, make one point at their centroid.
  switchMainMode(fourCC("Dfpt"));
  for (QPoint p : {h1, o, h2, h2}) click(p);
  MoleculeRecord* m = model();
  ASSERT_EQ(m->pointCount, 1);
  double c[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const CenterRecord* a = m->mainStructure->centers[i];
    c[0] += a->x / 3, c[1] += a->y / 3, c[2] += a->z / 3;
  }
  EXPECT_NEAR(m->points[0]->x, c[0], 1e-9);
  EXPECT_NEAR(m->points[0]->y, c[1], 1e-9);
  EXPECT_NEAR(m->points[0]->z, c[2], 1e-9);
  EXPECT_EQ(undoText(), "Undo Add Point");
}

// A run the reaction search asks the application for goes to its end on the minimiser's thread
// and its result is the list molecule's; none starts while another runs.
TEST_F(MainWindowBuild, AMinimisationTheModelAsksForRunsToItsEnd) {
  const std::string butane = dir / "butane.qmol";
  packMolecule(butane, butaneInput());
  ASSERT_EQ(DoAEOpenDocuments({butane}), 0);
  processEvents(30);
  MoleculeRecord* m = model();
  ASSERT_NE(m, nullptr);
  m->mainStructure->centers[0]->x += 0.3;  // a stretched end bond
  minimiseAndWait(m);
  EXPECT_FALSE(MinimizerRunning());
  const CenterRecord* a = m->mainStructure->centers[0];
  const CenterRecord* b = m->mainStructure->centers[1];
  EXPECT_NEAR(std::hypot(a->x - b->x, a->y - b->y, a->z - b->z), 1.53, 0.03);
  EXPECT_TRUE(app().current->list.changed(0));
}

}  // namespace

// Caffeine read from an RDKit molfile keeps its amide and urea carbonyls and stays neutral on its
// way to the minimiser: the live run lands on RDKit's minimum for the "MMFF" variant, MMFF94s,
// from the same start (tests/reference/shell/make_open_fixtures.py; RDKit 2022.09,
// MMFFGetMoleculeProperties(mmffVariant="MMFF94s"), Minimize(forceTol=1e-8): -123.493727 kcal/mol).
TEST_F(ViewShell, CaffeineFromAFileMinimisesToTheMmffMinimum) {
  // The force field's parameters of this build, as the installed application finds its own.
  qvtest::EnvGuard exec("QUOR_EXEC");
  ::setenv("QUOR_EXEC", (std::string(QV_SUPPORT_DIR) + "/").c_str(), 1);
  ASSERT_EQ(DoAEOpenDocuments({std::string(QV_SHELL_DATA) + "/caffeine.mol"}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Mnmz")), 0);
  for (int i = 0; i < 500 && app().mode == fourCC("Mnmz"); ++i) processEvents(20);
  EXPECT_NE(app().mode, fourCC("Mnmz"));
  MoleculeRecord* m = currentMolecule();
  ASSERT_NE(m->energies, nullptr);
  EXPECT_NEAR(m->energies->energy / builder::kKcalToHartree, -123.493727, 1e-3);
  // Both carbonyls as double bonds of RDKit's minimum (1.229 and 1.231 A).
  int carbonyls = 0;
  for (int i = 0; i < m->mainStructure->linkCount; ++i) {
    const LinkRecord* l = m->mainStructure->links[i];
    if (l->center1->atomicNumber + l->center2->atomicNumber != 14 || l->center1->atomicNumber == 7) continue;
    ++carbonyls;
    EXPECT_EQ(l->type, kLinkDouble);
    EXPECT_NEAR(std::hypot(l->center1->x - l->center2->x, l->center1->y - l->center2->y, l->center1->z - l->center2->z),
                1.23, 0.01);
  }
  EXPECT_EQ(carbonyls, 2);
}

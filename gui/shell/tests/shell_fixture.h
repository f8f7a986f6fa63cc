// The application started in a private preferences and runtime folder, with a molecule file
// (water) and a list package (ammonia, methane, water) to open; everything closed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gui_test_main.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/molecule/molecule.h"
#include "qv/shell/app.h"
#include "qv/shell/jobctl.h"
#include "qv/shell/scene.h"
#include "qv/shell/windows.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/controls.h"

namespace guitest {

using namespace qv;
using namespace qv::shell;

// A molecule's atoms as element and position, in order.
struct AtomRec {
  int Z;
  double x, y, z;
};
inline std::vector<AtomRec> atomsOf(const qv::molecule::MoleculeRecord* m) {
  std::vector<AtomRec> out;
  if (m && m->mainStructure)
    for (int i = 0; i < m->mainStructure->centerCount; ++i) {
      const qv::molecule::CenterRecord* a = m->mainStructure->centers[i];
      out.push_back({a->atomicNumber, a->x, a->y, a->z});
    }
  return out;
}
// Whether the current list's current molecule has changes to save.
inline bool currentChanged() {
  const ListEntry* e = app().current;
  return e && e->list.changed(e->list.current());
}

// The menu of the main menu bar holding the command's item, and the item.
inline QAction* menuItem(const char* id, QMenu** menu) {
  QAction* item = app().mainWindow->action(qv::molecule::fourCC(id));
  *menu = nullptr;
  for (QMenu* m : app().mainWindow->menuBar()->findChildren<QMenu*>())
    if (item && m->actions().contains(item)) *menu = m;
  return item;
}

// Shows the item's menu, as opening it does, and chooses the item when it is enabled; whether it
// was.
inline bool chooseFromMenu(const char* id) {
  QMenu* menu = nullptr;
  QAction* item = menuItem(id, &menu);
  if (!item || !menu) return false;
  QMetaObject::invokeMethod(menu, "aboutToShow");
  if (!item->isEnabled()) return false;
  item->trigger();
  processEvents(20);
  return true;
}

class Shell : public ::testing::Test {
 protected:
  qvtest::TempDir dir{"qv-shell"};
  std::string prefs, water, three;
  // A copy of a shared fixture file in this test's folder (beside copies from other folders):
  // documents are opened exclusively, and tests running side by side open the same fixtures.
  std::string ownCopy(const std::string& path) const {
    const std::filesystem::path from(path);
    const std::filesystem::path to = dir.path() / "fixtures" / from.parent_path().filename() / from.filename();
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    return to.string();
  }
  void SetUp() override {
    prefs = dir / "prefs";
    std::filesystem::create_directories(prefs);
    std::filesystem::create_directories(dir.path() / "rt");
    ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
    ::setenv("QUORVEL_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    qv::prefs::resetCache();
    water = dir / "water.qmol";
    three = dir / "three.qlst";
    packMolecule(water, waterInput());
    packList(three);
    alerts().clear();
    ASSERT_EQ(InitializeApplication(), 0);
    useBuiltNameDatabase();
    ASSERT_EQ(DoAEOpenApplication(), 0);
    app().mainWindow->resize(800, 600);
    processEvents(30);
  }
  void TearDown() override {
    alerts().clear();
    while (!app().lists.empty()) {
      molecule::DocInfo* d = app().lists.back()->doc;
      DisposeDocument(&d);
    }
    ReleaseJobControl();
    delete app().prefPalette;
    delete app().palette;
    delete app().mainWindow;
    app() = AppState{};
    processEvents(10);
    ::unsetenv("QUORVEL_PREFS_DIR");
    ::unsetenv("QUORVEL_RUNTIME_DIR");
    qv::prefs::resetCache();
  }
  StatusBar* status() { return app().mainWindow->statusBarWidget(); }
  QString message() { return qtgui::controlById<QLabel>(status(), 1129)->text(); }
};

// The shell with clicks in its main view and points found there by what they pick.
class ViewShell : public Shell {
 protected:
  viewer::ViewerWidget* viewer() { return app().mainWindow->view(); }
  molecule::MoleculeRecord* model() { return app().mainWindow->scene()->currentModel(); }
  void click(QPoint p) {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, QPointF(p), viewer()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewer(), &e);
    }
    processEvents(20);
  }
  // The first view point, scanned row by row every step pixels, whose pick passes the test.
  bool pointWhere(const std::function<bool(const viewer::PickResult&)>& test, QPoint* out, int step = 6) {
    viewer()->repaint();
    for (int y = 4; y < viewer()->height(); y += step)
      for (int x = 4; x < viewer()->width(); x += step)
        if (const viewer::PickResult r = viewer()->pickAt(x, y); r.status == 5 && test(r)) {
          *out = QPoint(x, y);
          return true;
        }
    return false;
  }
  // A view point over a free valence of the shown molecule.
  bool freeValencePoint(QPoint* out) {
    return pointWhere(
        [](const viewer::PickResult& r) {
          return r.kind == viewer::kPickAtom && (static_cast<molecule::CenterRecord*>(r.object)->flags & molecule::kCenterOpenValence);
        },
        out);
  }
};

}  // namespace guitest

/*
 * Builds the fixtures the window tests share and stands in for the user while they run: it answers
 * alerts, dismisses modal windows and double-clicks in file dialogs. The main function sets up
 * display, GL, application and font in that order, then hooks the one shared alert log into the
 * alert code before any test runs. Dialog helpers work through timers, because a modal dialog runs
 * its own event loop and the code that opened it is blocked until it closes. Packages are built in
 * plain steps: folder, list file, sheet file, then one packed file per molecule.
 */
#include "qv/appcore/app_prefs.h"
#include "qv/shell/app.h"
#include <gtest/gtest.h>

#include "qv/testing/gui_fonts.h"
#include "qv/testing/gui_server.h"

#include "gui_test_main.h"
#include "qv/gl/context.h"

#include <signal.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qv/jobs/list_package.h"
#include "qv/molfile/workdir.h"
#include "qv/testing/screen_match.h"

namespace guitest {

AlertLog& alerts() {
  static AlertLog log;
  return log;
}

void AlertLog::install() {
  // The script captures this, so the log must outlive it; the static in alerts() does. Each alert
  // is recorded before an answer is sought, so tests can inspect it even when the queue is empty
  // and 0 is returned.
  qv::qtgui::setAlertScript([this](const qv::qtgui::AlertRequest& r) {
    shown.push_back(r);
    if (answers.empty()) return 0;
    // Copied, since pop_front destroys the string that front() refers to.
    const std::string a = answers.front();
    answers.pop_front();
    return qv::qtgui::answerFor(r, a);
  });
}

// A case-sensitive substring search over the alerts recorded since the last clear().
bool AlertLog::sawMessage(const std::string& piece) const {
  for (const auto& r : shown)
    if (r.message.find(piece) != std::string::npos) return true;
  return false;
}

bool AlertLog::sawExplanation(const std::string& piece) const {
  for (const auto& r : shown)
    if (r.explanation.find(piece) != std::string::npos) return true;
  return false;
}

ModalDismisser::ModalDismisser() {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      if (auto* d = qobject_cast<QDialog*>(w)) {
        // Ends the dialog as Cancel would; modal windows that are not a QDialog are left open and
        // uncounted.
        d->reject();
        ++dismissed;
      }
    }
    if (QWidget* p = QApplication::activePopupWidget()) {
      p->close();
      ++dismissed;
    }
  });
  timer_.start();
}

ModalDismisser::~ModalDismisser() { timer_.stop(); }

// The input goes into a folder beside the target, water.qmol_Fld for water.qmol, and is bundled
// from there. An existing file at path is overwritten.
void packMolecule(const std::string& path, const std::string& input) {
  const std::string dir = path + "_Fld";
  ::mkdir(dir.c_str(), 0755);
  qvtest::writeFile(dir + "/input", input);
  FILE* f = std::fopen(path.c_str(), "w+");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(qv::molfile::BundleMacMol(f, dir.c_str(), false, true), 0);
  std::fclose(f);
}

// In the xz plane, where the builder lays planar units too: the view's start rotation shows it
// face on.
std::string waterInput() {
  return " SOPT HF 3-21G GUESS=CORE SKIPPROP\nwater\n0 1\n8 0.000000 0.000000 0.117790\n1 0.755453 0.000000 -0.471161\n"
         "1 -0.755453 0.000000 -0.471161\nENDCART\n";
}

void packList(const std::string& pkg) {
  ASSERT_EQ(::mkdir(pkg.c_str(), 0755), 0);
  ASSERT_EQ(qv::jobs::WriteListPackageData(pkg.c_str()), 0);
  std::string stem = pkg.substr(pkg.rfind('/') + 1);
  // Drops a five-character extension: "three.qlst" becomes "three", the name of the list file
  // inside the package. The package name must therefore end in such an extension.
  stem.resize(stem.size() - 5);
  FILE* lf = std::fopen((pkg + "/" + stem).c_str(), "w");
  ASSERT_EQ(qv::jobs::WriteStandardListFilePOSIX(lf), 0);
  std::fclose(lf);
  FILE* sf = std::fopen((pkg + "/sheet").c_str(), "w");
  ASSERT_EQ(qv::jobs::WriteStandardSheetFilePOSIX(sf), 0);
  std::fclose(sf);
  packMolecule(pkg + "/ammonia.qmol",
               " SOPT HF 3-21G GUESS=CORE SKIPPROP\nammonia\n0 1\n7 0.0 0.0 0.1\n1 0.94 0.0 -0.27\n1 -0.47 0.81 -0.27\n1 -0.47 -0.81 -0.27\nENDCART\n");
  packMolecule(pkg + "/methane.qmol",
               " SOPT HF 3-21G GUESS=CORE SKIPPROP\nmethane\n0 1\n6 0 0 0\n1 0.63 0.63 0.63\n1 -0.63 -0.63 0.63\n1 -0.63 0.63 -0.63\n"
               "1 0.63 -0.63 -0.63\nENDCART\n");
  packMolecule(pkg + "/water.qmol", waterInput());
}

::testing::AssertionResult matchesScreen(const QImage& shot, const std::string& name, double tolerance) {
  return qvtest::matchesStoredScreen(shot, {QV_SCREENS_DIR}, name, tolerance);
}

void processEvents(int ms) {
  QElapsedTimer t;
  t.start();
  // Tests the time after the pass, so even ms = 0 handles pending events once.
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

bool doubleClickInFileDialog(const std::string& path, const std::function<void()>& show) {
  const QFileInfo target(QString::fromStdString(path));
  bool clicked = false, shown = false;
  int ticks = 0;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    // The whole wait is bounded: a dialog that never lists the entry, or stays open after the
    // double-click, is closed and the caller fails instead of hanging.
    if (++ticks > 500) {
      d->reject();
      return;
    }
    if (clicked) return;
    if (!shown) {
      // Done once, on the first tick that finds the dialog; the search starts on a later tick.
      d->setDirectory(target.absolutePath());
      shown = true;
      return;
    }
    QAbstractItemView* view = nullptr;
    // These are the object names inside Qt's own file dialog; the visible view is the one in use.
    for (const char* name : {"listView", "treeView"})
      if (auto* v = d->findChild<QAbstractItemView*>(name); v && v->isVisible()) view = v;
    if (!view || !view->model()) return;
    // The listing comes in the background: the entry is looked for until it is there.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
      const QModelIndex i = view->model()->index(row, 0, root);
      if (i.data().toString() != target.fileName()) continue;
      view->scrollTo(i);
      const QRect r = view->visualRect(i);
      // Not laid out yet; clicked is still false, so the next tick tries again.
      if (r.isEmpty()) return;
      // Set before the events go out, so a tick arriving while they are handled cannot click
      // twice.
      clicked = true;
      // Press, release, double-click, release: the events a window system gives for a double-click.
      for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                             QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const QPointF at(r.center());
        QMouseEvent e(t, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
      }
      return;
    }
  });
  poll.start();
  show();
  poll.stop();
  // The tick limit also rules out a dialog that was clicked but had to be closed by the timeout.
  return clicked && ticks <= 500;
}

void useBuiltNameDatabase() {
  // Held in the application state, so it must be set again after a fixture resets app().
  qv::shell::app().workspace.settings().mainPreferences.stdNamesDatabasePath =
      std::string(QV_SUPPORT_DIR) + "/../Resources/StandardNames_Kestrin.qvdatabase";
}

}  // namespace guitest

// Libraries stay loaded to the end, so the leak report can still name the graphics driver's
// caches (gui-lsan.supp) instead of showing them as an unknown module.
extern "C" int dlclose(void*) { return 0; }

int main(int argc, char** argv) {
  if (!qvtest::ensureGuiServer(argc, argv, QV_GUI_RUN)) return 1;
  // Asked before InitGoogleTest, which removes the flags it recognises from argv. A listing run
  // then returns without creating a QApplication.
  const bool listing = qvtest::listingTests(argc, argv);
  ::signal(SIGXFSZ, SIG_IGN);
  ::testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  qv::gl::prepareGlApplication();
  QApplication app(argc, argv);
  if (!qvtest::useTestFont()) return 1;
  // Otherwise a test closing its last window would ask the event loop to quit and disturb the
  // tests after it.
  QApplication::setQuitOnLastWindowClosed(false);
  guitest::alerts().install();
  return RUN_ALL_TESTS();
}

// Shared pieces of the application's window tests: the application object, scripted alerts,
// a watcher that dismisses modal dialogs, fixtures packed by the job library, and screenshots
// compared with stored images.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qv/qtgui/alerts.h"
#include "qv/testing/temp_dir.h"

namespace guitest {

// Runs the event loop until done() holds or limitMs have passed; whether it holds.
template <class F>
bool spin(F done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Answers alerts with the queued button texts and records every alert shown.
struct AlertLog {
  std::deque<std::string> answers;
  std::vector<qv::qtgui::AlertRequest> shown;
  void install();
  void clear() { answers.clear(), shown.clear(); }
  bool sawMessage(const std::string& piece) const;
  bool sawExplanation(const std::string& piece) const;
};
AlertLog& alerts();

// While alive, every modal dialog and popup menu is closed as soon as it shows.
class ModalDismisser {
 public:
  ModalDismisser();
  ~ModalDismisser();
  int dismissed = 0;

 private:
  QTimer timer_;
};

// The name database the build tree ships, as the stored preference (the test program does not
// live beside Resources, where the application finds its own).
void useBuiltNameDatabase();

// A molecule file packed from an INPUT text by the job library.
void packMolecule(const std::string& path, const std::string& input);
std::string waterInput();
// A list package of three molecules (water, ammonia, methane).
void packList(const std::string& package);

// Compares a screenshot with gui/shell/tests/screens/<name>.png (written when missing or when
// QV_UPDATE_SCREENS is set). Mean channel difference within tolerance, same size.
::testing::AssertionResult matchesScreen(const QImage& shot, const std::string& name, double tolerance = 6.0);

void processEvents(int ms = 50);

// Runs show, which opens a file dialog, and double-clicks path's entry in the dialog's file list
// as a user does (a double-click event on the list), the dialog first shown path's folder. False
// when the entry never showed in the list or the dialog stayed open after the double-click.
bool doubleClickInFileDialog(const std::string& path, const std::function<void()>& show);

}  // namespace guitest

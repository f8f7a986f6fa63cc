/*
 * Turns an alert request into a result code, either through an installed script or by running a
 * modal message box. A sound is played first in both cases; then the script, if there is one,
 * decides the result and no box is built. The script and the player are process-wide state that
 * stays installed until replaced.
 */
#include "qv/qtgui/alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qv::qtgui {

namespace {
// process-wide: the installed script and sound player (main thread only).
AlertScript& script() {
  // A function-local static is built on first use, so it is ready however early a caller installs
  // a script.
  static AlertScript s;
  return s;
}
std::function<void(int)>& player() {
  static std::function<void(int)> p;
  return p;
}
}  // namespace

void setAlertScript(AlertScript s) { script() = std::move(s); }
void setAlertSoundPlayer(std::function<void(int)> p) { player() = std::move(p); }

int answerFor(const AlertRequest& r, const std::string& text) {
  // With no texts at all the alert has a single OK button, so "OK" has to count as the default.
  const bool onlyOk = r.defaultText.empty() && r.cancelText.empty() && r.otherText.empty();
  if (text == r.defaultText || (onlyOk && text == "OK")) return 1;
  // The emptiness checks keep an absent button from matching an empty text.
  if (!r.cancelText.empty() && text == r.cancelText) return -128;
  if (!r.otherText.empty() && text == r.otherText) return 3;
  return 0;
}

int NewCenteredAlert(int kind, const std::string& message, const std::string& explanation,
                     const std::string& defaultText, const std::string& cancelText, const std::string& otherText,
                     int sound) {
  // Filled by position: the order must follow the fields of AlertRequest, since swapped strings
  // would still compile.
  AlertRequest r{kind, message, explanation, defaultText, cancelText, otherText, sound};
  if (sound != 0) {
    if (player()) player()(sound);
    else QApplication::beep();
  }
  if (script()) return script()(r);
  if (!qApp) return 0;
  QMessageBox box;
  box.setIcon(kind == kStopAlert ? QMessageBox::Critical
              : kind == kCautionAlert ? QMessageBox::Warning
              : kind == kPlainAlert   ? QMessageBox::NoIcon
                                      : QMessageBox::Information);
  box.setText(QString::fromStdString(message));
  if (!explanation.empty()) box.setInformativeText(QString::fromStdString(explanation));
  QPushButton* def = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* other = nullptr;
  if (defaultText.empty() && cancelText.empty() && otherText.empty()) {
    def = box.addButton(QMessageBox::Ok);
  } else {
    def = box.addButton(QString::fromStdString(defaultText.empty() ? "OK" : defaultText), QMessageBox::AcceptRole);
    if (!cancelText.empty()) cancel = box.addButton(QString::fromStdString(cancelText), QMessageBox::RejectRole);
    if (!otherText.empty()) other = box.addButton(QString::fromStdString(otherText), QMessageBox::DestructiveRole);
  }
  box.setDefaultButton(def);
  // Escape or closing the window then counts as Cancel and gives -128.
  if (cancel) box.setEscapeButton(cancel);
  // Passing Qt::Dialog keeps the box a window of its own; setParent without flags would embed it
  // in the parent.
  if (QWidget* parent = QApplication::activeWindow()) box.setParent(parent, Qt::Dialog);
  box.exec();
  QAbstractButton* hit = box.clickedButton();
  if (hit == def) return 1;
  // clickedButton may be null, so an absent button must not be compared with it.
  if (cancel && hit == cancel) return -128;
  if (other && hit == other) return 3;
  return 0;
}

}  // namespace qv::qtgui

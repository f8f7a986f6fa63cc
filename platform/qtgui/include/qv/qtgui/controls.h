// Controls found by their identifier (the "qvId" property), popups filled from tilde-separated
// choice strings (item index = value, a check mark = the menu's mark), and small window helpers.
#pragma once

#include <QComboBox>
#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

namespace qv::qtgui {

void SetControlRefID(QWidget* control, int id);
// The child of window with that identifier (window itself included), or null.
QWidget* GetControlByRefID(QWidget* window, int id);
template <class T>
T* controlById(QWidget* window, int id) {
  return qobject_cast<T*>(GetControlByRefID(window, id));
}
int controlRefID(const QWidget* control);

// The popup holds exactly the choices (fields ended by "~"); the selected text is kept where the
// new choices have it, else the first item.
void MakeCtlMenuFromString(QComboBox* popup, const QString& choices);
// Entries "SEPARATOR" become separator lines.
void MakeCtlMenuFromVector(QComboBox* popup, const std::vector<QString>& texts);
void CheckControlMenuItem(QComboBox* popup, int item, bool mark);  // item from 1
void ClearPopupMenuMarks(QComboBox* popup);
// The first marked item (from 1), -1 when none.
int GetPopupControlItemSelected(QComboBox* popup);
void SetPopupControlItemSelected(QComboBox* popup, int item);

// Moves a rectangle onto the available area: first shrunk to fit, then moved in.
QRect correctedWindowRect(const QRect& frame, const QRect& available);
// A second window of a kind: cascaded one title bar down and right of the window of that kind in
// front, keeping its size, then kept on the available area.
inline constexpr int kCascadeOffset = 20;
QRect cascadedWindowRect(const QRect& frame, const QRect& front, const QRect& available);

}  // namespace qv::qtgui

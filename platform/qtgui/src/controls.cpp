/*
 * Finds widgets by a number kept in a dynamic property, refills popups while keeping their
 * selection, and fits window rectangles to the screen. A popup's mark is item data under the
 * check-state role, separate from its current index; SetPopupControlItemSelected moves both
 * together. Refills and that call block the popup's signals, so connected slots don't take them
 * for a user's choice.
 */
#include "qv/qtgui/controls.h"

#include <QStandardItemModel>
#include <QVariant>

namespace qv::qtgui {

namespace {
constexpr const char* kIdProperty = "qvId";
constexpr int kMarkRole = Qt::CheckStateRole;
}  // namespace

void SetControlRefID(QWidget* control, int id) {
  if (control) control->setProperty(kIdProperty, id);
}

int controlRefID(const QWidget* control) {
  if (!control) return -1;
  const QVariant v = control->property(kIdProperty);
  // -1 stands for "no identifier", so it can't serve as a real one.
  return v.isValid() ? v.toInt() : -1;
}

QWidget* GetControlByRefID(QWidget* window, int id) {
  if (!window) return nullptr;
  if (controlRefID(window) == id) return window;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (controlRefID(w) == id) return w;
  return nullptr;
}

void MakeCtlMenuFromString(QComboBox* popup, const QString& choices) {
  if (!popup) return;
  std::vector<QString> items;
  QString field;
  for (QChar c : choices) {
    if (c == QLatin1Char('~')) {
      // A field is added only at its "~", so "1~2~tail" gives two items and drops the tail.
      items.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // Has to be read before clear(), which loses the current text.
  const QString selected = popup->currentText();
  popup->blockSignals(true);
  popup->clear();
  for (const QString& s : items) popup->addItem(s);
  int at = 0;
  for (int i = 0; i < popup->count(); ++i)
    if (popup->itemText(i) == selected) {
      at = i;
      break;
    }
  popup->setCurrentIndex(popup->count() ? at : -1);
  popup->blockSignals(false);
}

void MakeCtlMenuFromVector(QComboBox* popup, const std::vector<QString>& texts) {
  if (!popup) return;
  const QString selected = popup->currentText();
  popup->blockSignals(true);
  popup->clear();
  for (const QString& s : texts) {
    // A separator takes up an index like any other item and so counts in item numbers.
    if (s == QLatin1String("SEPARATOR")) popup->insertSeparator(popup->count());
    else popup->addItem(s);
  }
  int at = -1;
  // Ignores case, unlike MakeCtlMenuFromString. An empty old selection is excluded because it
  // would match a separator, whose text is empty.
  for (int i = 0; i < popup->count(); ++i)
    if (popup->itemText(i).compare(selected, Qt::CaseInsensitive) == 0 && !selected.isEmpty()) {
      at = i;
      break;
    }
  // Falls back to the first item with text, so a leading separator is not selected; with none the
  // index stays -1.
  if (at < 0)
    for (int i = 0; i < popup->count(); ++i)
      if (!popup->itemText(i).isEmpty()) {
        at = i;
        break;
      }
  popup->setCurrentIndex(at);
  popup->blockSignals(false);
}

void CheckControlMenuItem(QComboBox* popup, int item, bool mark) {
  if (!popup || item < 1 || item > popup->count()) return;
  popup->setItemData(item - 1, mark ? Qt::Checked : Qt::Unchecked, kMarkRole);
}

void ClearPopupMenuMarks(QComboBox* popup) {
  if (!popup) return;
  for (int i = 0; i < popup->count(); ++i) popup->setItemData(i, QVariant(), kMarkRole);
}

int GetPopupControlItemSelected(QComboBox* popup) {
  if (!popup) return -1;
  for (int i = 0; i < popup->count(); ++i)
    if (popup->itemData(i, kMarkRole).toInt() == Qt::Checked) return i + 1;
  // An item without mark data reads as 0, which is Qt::Unchecked.
  return -1;
}

void SetPopupControlItemSelected(QComboBox* popup, int item) {
  if (!popup) return;
  // The old mark goes even when item is out of range, so passing 0 just removes it.
  const int cur = GetPopupControlItemSelected(popup);
  if (cur > 0) CheckControlMenuItem(popup, cur, false);
  if (item >= 1 && item <= popup->count()) {
    CheckControlMenuItem(popup, item, true);
    popup->blockSignals(true);
    popup->setCurrentIndex(item - 1);
    popup->blockSignals(false);
  }
}

QRect correctedWindowRect(const QRect& frame, const QRect& avail) {
  QRect r = frame;
  // Shrinking comes first: a rectangle larger than the area could not satisfy both opposite edges,
  // and the later moves would push it out again.
  if (r.height() > avail.height()) r.setHeight(avail.height());
  if (r.width() > avail.width()) r.setWidth(avail.width());
  if (r.top() < avail.top()) r.moveTop(avail.top());
  if (r.left() < avail.left()) r.moveLeft(avail.left());
  if (r.bottom() > avail.bottom()) r.moveBottom(avail.bottom());
  if (r.right() > avail.right()) r.moveRight(avail.right());
  return r;
}

QRect cascadedWindowRect(const QRect& frame, const QRect& front, const QRect& avail) {
  QRect r = frame;
  r.moveTopLeft(front.topLeft() + QPoint(kCascadeOffset, kCascadeOffset));
  return correctedWindowRect(r, avail);
}

}  // namespace qv::qtgui

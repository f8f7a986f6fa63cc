// The find dialog and its search context: the text and the ignore-case choice asked once, the
// first search in the window that was in front, and Find Next continuing from the last match.
// Output windows search their text, grid windows ("Sprd") the texts of their cells. The target
// is held weakly: a closed target ends Find Next.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qv::find {

using OSType = std::uint32_t;
constexpr OSType fourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}
inline constexpr OSType kOutputKind = fourCC("Outp"), kSheetKind = fourCC("Sprd");

struct FindContextRec {
  QPointer<QWidget> window;
  OSType kind = 0;  // the target's document kind
  QString text;
  int result = -1;  // 0 when the last search found something
  int row = 0, column = 0;
  int offset = 0;
  int matchStart = 0, matchEnd = 0;
  bool ignoreCase = true;
};
FindContextRec& FindContext();

// A window's own search: 0 when found (the context then says where the next search starts).
using FindSearchProc = int (*)(QWidget* window, FindContextRec& context);
// Marks a window as searchable ('Outp' or 'Sprd'), with its own search or the kind's; output
// windows of the job windows are known without it.
void SetFindKind(QWidget* window, OSType kind, FindSearchProc search = nullptr);
// The searchable kind of a window (or of the window it lies in), 0 for none.
OSType FindKindOf(QWidget* window);

// Runs the context's search: 0 when found.
int FindDialogFind(FindContextRec& context);
int FindDialogFindNext();
bool FindDialogCanFind();
bool FindDialogCanFindNext(QWidget* frontWindow);

class FindDialog : public QDialog {
 public:
  // The target is the window in front when the dialog opens (none when it is not searchable).
  explicit FindDialog(QWidget* target, QWidget* parent = nullptr);
  QLineEdit* textField() const { return text_; }
  QLabel* notFound() const { return notFound_; }
  QCheckBox* ignoreCase() const { return ignoreCase_; }
  // 'Icas', 'Find' and 'not!'.
  void command(OSType id);

 private:
  QPointer<QWidget> target_;
  QLineEdit* text_;
  QLabel* notFound_;
  QCheckBox* ignoreCase_;
};

}  // namespace qv::find

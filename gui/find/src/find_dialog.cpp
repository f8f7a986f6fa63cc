// The find dialog, the shared context and the two searches.
#include "qv/find/find_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qv/grid/lw_view.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/controls.h"
#include "qv/appcore/app_prefs.h"

namespace qv::find {

namespace {

// Dynamic properties on the widget itself, so a window's entry disappears together with the
// window.
constexpr const char* kKindProperty = "qvFindKind";
constexpr const char* kSearchProperty = "qvFindSearch";

// Leaves the text, target, case choice and last result alone; only the place to search from goes
// back to the start.
void resetPositions(FindContextRec& c) {
  c.row = c.column = 0;
  c.offset = 0;
  c.matchStart = c.matchEnd = 0;
}

// Searches from c.offset and does not wrap round. In "SCF Energy -76.01\nsecond scf energy", "scf
// energy" with case ignored matches at 0 to 10; the next search starts at 10 and matches at 25 to
// 35. Without a match the context keeps its positions.
int findInText(QPlainTextEdit* view, FindContextRec& c) {
  const Qt::CaseSensitivity cs = c.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  const QString all = view->toPlainText();
  const int at = all.indexOf(c.text, c.offset, cs);
  if (at < 0) return 1;
  c.matchStart = at;
  c.matchEnd = at + int(c.text.size());
  c.offset = c.matchEnd;
  QTextCursor cur(view->document());
  cur.setPosition(c.matchStart);
  cur.setPosition(c.matchEnd, QTextCursor::KeepAnchor);
  view->setTextCursor(cur);
  view->ensureCursorVisible();
  return 0;
}

int findInGrid(grid::LWHIView* view, FindContextRec& c) {
  appcore::LWHandle lw = view->grid();
  const Qt::CaseSensitivity cs = c.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  // Title rows and columns are skipped, even when the context still says 0.
  int r = std::max<int>(c.row, lw->titleRows), col = std::max<int>(c.column, lw->titleCols);
  // Only the first row begins at the remembered column; the rows after it begin at the first
  // column past the titles.
  for (; r < lw->rowCount; ++r, col = lw->titleCols) {
    for (; col < lw->colCount; ++col) {
      const appcore::CellInfoRec* info = appcore::LWGetCellData(lw, appcore::LWMakeCell(r, col));
      // refCon is read as an LWTextRec only in cells with the default proc, since another proc may
      // keep something else there.
      if (!info || info->proc != appcore::LWDefaultCellProc || !info->refCon) continue;
      const auto* t = static_cast<const appcore::LWTextRec*>(info->refCon);
      if (!QString::fromStdString(t->text).contains(c.text, cs)) continue;
      appcore::LWSelectAndMakeCellVisible(lw, appcore::LWMakeCell(r, col));
      view->viewport()->update();
      c.row = r;
      c.column = col + 1;  // the next search starts after this cell
      return 0;
    }
  }
  return 1;
}

}  // namespace

FindContextRec& FindContext() {
  // One context for the whole program, so Find Next works after the dialog is gone.
  static FindContextRec c;
  return c;
}

void SetFindKind(QWidget* window, OSType kind, FindSearchProc search) {
  if (!window) return;
  window->setProperty(kKindProperty, QVariant::fromValue<uint>(kind));
  // The function pointer travels as an integer inside the QVariant. A null search is stored as 0,
  // which FindDialogFind takes as "use the kind's search".
  window->setProperty(kSearchProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(search)));
}

OSType FindKindOf(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    const QVariant v = w->property(kKindProperty);
    if (v.isValid()) return v.toUInt();
    // Tested by class name, so this code needs no header from the job windows.
    if (w->inherits("qv::jobwin::OutputWindow")) return kOutputKind;
    // Stops at the window's edge. A dialog's parentWidget is the window that owns it, and going on
    // would make a dialog over an output window look searchable.
    if (w->isWindow()) break;
  }
  return 0;
}

int FindDialogFind(FindContextRec& c) {
  QWidget* w = c.window.data();
  // An empty text counts as not found; indexOf would otherwise match it at any offset.
  if (!w || c.text.isEmpty()) return c.result = 1;
  // The window's own search comes before the kind's, and any nonzero result of it becomes 1.
  if (const auto own = reinterpret_cast<FindSearchProc>(w->property(kSearchProperty).value<quintptr>())) {
    c.result = own(w, c) == 0 ? 0 : 1;
  } else if (c.kind == kOutputKind) {
    auto* view = w->findChild<QPlainTextEdit*>();
    c.result = view ? findInText(view, c) : 1;
  } else if (c.kind == kSheetKind) {
    // The grid may be the window itself or lie somewhere inside it.
    auto* view = qobject_cast<QAbstractScrollArea*>(w) ? dynamic_cast<grid::LWHIView*>(w) : nullptr;
    if (!view)
      for (QAbstractScrollArea* a : w->findChildren<QAbstractScrollArea*>())
        if ((view = dynamic_cast<grid::LWHIView*>(a))) break;
    c.result = view ? findInGrid(view, c) : 1;
  } else {
    c.result = 1;
  }
  return c.result;
}

int FindDialogFindNext() { return FindDialogFind(FindContext()); }

bool FindDialogCanFind() { return FindKindOf(QApplication::activeWindow()) != 0; }

// More than a query: asking it with another searchable window in front moves the context to that
// window. The last result is kept, so Find Next stays enabled there after a success elsewhere.
bool FindDialogCanFindNext(QWidget* front) {
  if (!front || FindKindOf(front) == 0) return false;
  FindContextRec& c = FindContext();
  QWidget* win = front->window();
  // A closed target leaves c.window null. The context is then not moved, and the answer is false.
  if (c.window && win != c.window.data()) {
    // Another searchable window in front: the text stays, the positions start over there.
    c.window = win;
    c.kind = FindKindOf(win);
    resetPositions(c);
  }
  return c.window && !c.text.isEmpty() && c.result == 0;
}

FindDialog::FindDialog(QWidget* target, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Find");
  if (target && FindKindOf(target)) target_ = target->window();
  auto* v = new QVBoxLayout(this);
  text_ = new QLineEdit(this);
  qtgui::SetControlRefID(text_, 1000);
  notFound_ = new QLabel("Not found", this);
  qtgui::SetControlRefID(notFound_, 1001);
  notFound_->hide();
  ignoreCase_ = new QCheckBox("Ignore case", this);
  qtgui::SetControlRefID(ignoreCase_, 1002);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton("Cancel", this);
  auto* find = new QPushButton("Find", this);
  find->setDefault(true);
  buttons->addWidget(notFound_);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(find);
  v->addWidget(text_);
  v->addWidget(ignoreCase_);
  v->addLayout(buttons);
  const std::string pref = appcore::GetMainPrefString("yes", "IgnoreCaseForFind");  // stores a missing key
  prefs::synchronize(prefs::kAppDomain);
  FindContext().ignoreCase = QString::fromStdString(pref).compare("yes", Qt::CaseInsensitive) == 0;
  // Set before the signal is connected, so that filling in the stored choice does not run the
  // command and write it back.
  ignoreCase_->setChecked(FindContext().ignoreCase);
  connect(ignoreCase_, &QCheckBox::toggled, this, [this] { command(fourCC("Icas")); });
  connect(find, &QPushButton::clicked, this, [this] { command(fourCC("Find")); });
  connect(cancel, &QPushButton::clicked, this, [this] { command(fourCC("not!")); });
  // textEdited comes from typing only; setText does not send it.
  connect(text_, &QLineEdit::textEdited, this, [this] { notFound_->hide(); });  // any typing hides it
  text_->setFocus();
}

void FindDialog::command(OSType id) {
  FindContextRec& c = FindContext();
  if (id == fourCC("Icas")) {
    c.ignoreCase = ignoreCase_->isChecked();
    appcore::SetMainPrefString(c.ignoreCase ? "yes" : "no", "IgnoreCaseForFind");
    notFound_->hide();
    prefs::synchronize(prefs::kAppDomain);
  } else if (id == fourCC("Find")) {
    c.window = target_;
    c.kind = target_ ? FindKindOf(target_) : 0;
    c.text = text_->text();
    // Every Find starts from the top, even with the same text; only Find Next goes on from the
    // last match.
    resetPositions(c);
    if (FindDialogFind(c) == 0) accept();
    else notFound_->show();
  } else if (id == fourCC("not!")) {
    reject();
  }
}

}  // namespace qv::find

// The main window, its view and status bar, and the main tools palette.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDrag>
#include <QKeyEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <string_view>

#include "qv/documents/moldoc.h"
#include "qv/jobs/result_warning.h"
#include "qv/molecule/lists.h"
#include "qv/namedb/database.h"
#include "qv/namedb/mini_browser.h"
#include "qv/shell/namedb_wiring.h"
#include "qv/composer/composer_utils.h"
#include "qv/shell/ribbons.h"
#include "qv/shell/sheet_windows.h"
#include "qv/shell/surface_wiring.h"
#include "qv/shell/app.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/scene.h"
#include "qv/movie/view_recorder.h"
#include "qv/shell/windows.h"
#include "qv/qtgui/controls.h"
#include "qv/appcore/alert_texts.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/colors.h"
#include "qv/appcore/modes.h"
#include "qv/appcore/status_layout.h"
#include "qv/appcore/utilities.h"
#include "qv/toolkit/align.h"

using qv::appcore::CommandDef;
using qv::appcore::CommandState;
using qv::appcore::CommandStatus;
using qv::appcore::InfoGroupShows;
using qv::appcore::KeyAction;
using qv::appcore::KeyFilter;
using qv::appcore::KeyResult;
using qv::appcore::ReadWindowPosPrefs;
using qv::appcore::ResizeStatusIfTitleNeeds;
using qv::appcore::StatusWidths;
using qv::appcore::applyKeyFilter;
using qv::appcore::commandStatus;
using qv::appcore::commandTable;
using qv::appcore::findCommand;
using qv::appcore::infoGroupShows;
using qv::appcore::isNumericVal;
using qv::appcore::kEditionName;
using qv::appcore::kMainModeInfo;
using qv::appcore::kMainWindowMinHeight;
using qv::appcore::kMainWindowMinWidth;
using qv::appcore::kStatusBarHeight;
using qv::appcore::modeIndexOf;
using qv::appcore::statusBarWidths;
using qv::composer::NDParseString;
using qv::molecule::MoleculeRecord;
using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kErrNotHandled;
using qv::molecule::kErrParam;
using qv::qtgui::GetControlByRefID;
using qv::toolkit::checkSymmetry;
using qv::viewer::ViewerWidget;

namespace qv::shell {

namespace {

// A control's reference ID is this base plus its index, so the slider (index 9) is 1138. The bar
// keeps no pointers to its children; they are looked up again by that ID, and changing an index
// moves the control's identity everywhere at once.
constexpr int kStatusFirst = 1129;
// Several of these controls are also addressed below by bare number, for example 20 and 21 for the
// freeze buttons, 24, 25 and 30 to 32. Renumbering an entry here means finding those literals too.
enum StatusIndex : int {
  kMessage = 0, kInfo = 1, kValue = 2, kUnit = 3, kSeparator = 4, kPlay = 5, kPause = 6, kStepBack = 7,
  kStepFwd = 8, kSlider = 9, kMultiple = 10, kSingle = 11, kPopup = 12, kEnergyText = 13, kMinimise = 16, kEnergyLabel = 22, kPointGroup = 17,
  kUnconstrained = 18, kConstrained = 19, kFreezeAll = 20, kUnfreezeAll = 21, kSymLabel = 23, kCapture = 28,
  kDbFrame = 33, kDbName = 34, kDbButton = 35, kFoldLabel = 26, kFoldsText = 27,
};
constexpr int kConstrainWidth = 80;

}  // namespace

// ---- status bar ----------------------------------------------------------------------------

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kStatusBarHeight);
  // The ID is set as the widget joins the bar, because every later lookup in the constructor goes
  // through it.
  auto make = [&](int index, QWidget* w) {
    qtgui::SetControlRefID(w, kStatusFirst + index);
    w->setParent(this);
  };
  // Indexes 0 to 36 all get a widget. An index the switch does not list becomes a plain QLabel, so
  // a new button or box needs its own case here, and an index above 36 needs a larger bound.
  for (int i = 0; i < 37; ++i) {
    QWidget* w = nullptr;
    switch (i) {
      case kValue: w = new QLineEdit; break;
      case kPlay: case kPause: case kStepBack: case kStepFwd: case kMultiple: case kSingle: case kMinimise:
      case kDbButton: case 18: case 19: case 20: case 21: case 24: case 25: case 30: case 31: case 32:
        w = new QToolButton; break;
      case kSlider: {
        auto* s = new QSlider(Qt::Horizontal);
        s->setRange(0, 1);
        w = s;
        break;
      }
      case kPopup: w = new QComboBox; break;
      case kSeparator: case kDbFrame: {
        auto* f = new QFrame;
        f->setFrameShape(i == kSeparator ? QFrame::HLine : QFrame::Box);
        w = f;
        break;
      }
      default: w = new QLabel;
    }
    make(i, w);
  }
  auto tb = [&](int i) { return qtgui::controlById<QToolButton>(this, kStatusFirst + i); };
  tb(kPlay)->setText("\u25B6");
  tb(kPause)->setText("\u2016");
  tb(kStepBack)->setText("\u25C0");
  tb(kStepFwd)->setText("\u25B6\u25B6");
  tb(kSingle)->setText("1");
  tb(kMultiple)->setText("*");
  tb(kMinimise)->setText("Stop");
  tb(kDbButton)->setText("DB");
  tb(kFreezeAll)->setText("Freeze All");
  tb(kUnfreezeAll)->setText("Unfreeze All");
  // The two constrain buttons carry the same text and lie in the same place; which one is shown
  // tells whether the measured value is constrained. Both stay disabled until
  // enableConstrainButton(true).
  for (int i : {kUnconstrained, kConstrained}) {
    tb(i)->setText("Constrain");
    tb(i)->setCheckable(true);
    tb(i)->setEnabled(false);
  }
  tb(kConstrained)->setChecked(true);
  tb(kUnconstrained)->setToolTip("Constrain the measured value");
  tb(kConstrained)->setToolTip("Delete the constraint on the measured value");
  tb(30)->setText("\u25C0");
  tb(31)->setText("\u25B6");
  tb(32)->setText("All");
  tb(30)->setToolTip("Previous tautomer");
  tb(31)->setToolTip("Next tautomer");
  tb(32)->setToolTip("A new list of all tautomer candidates");
  tb(24)->setText("Reaction");
  tb(25)->setText("Align");
  qtgui::controlById<QLabel>(this, kStatusFirst + kSymLabel)->setText("Sym:");
  // The fold mode's second label of the value box.
  qtgui::controlById<QLabel>(this, kStatusFirst + kFoldLabel)->setText(kMainModeInfo[modeIndexOf(fourCC("Acnf"))].label2);
  qtgui::controlById<QLabel>(this, kStatusFirst + kFoldsText)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  qtgui::controlById<QLabel>(this, kStatusFirst + 22)->setText("Energy:");
  QFont bold = font();
  bold.setBold(true);
  // One point smaller than the bar's font but never under 7: a 10 point font gives 9, a 7 point
  // font stays at 7. A font sized in pixels reports -1 points and also ends at 7.
  bold.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
  GetControlByRefID(this, kStatusFirst + kInfo)->setFont(bold);
  // Controls that belong to one info group or one state start hidden. Of the pairs that share a
  // place, play with pause and single with multiple, only the first is left showing.
  // layoutControls still positions the hidden ones.
  for (int hidden : std::initializer_list<int>{13, 22, 29, 36, 26, 27, 14, 15, 18, 19, 20, 21, 24, 25, 30, 31, 32, 28, kMinimise, kPause, kMultiple})
    GetControlByRefID(this, kStatusFirst + hidden)->hide();
  GetControlByRefID(this, kStatusFirst + kDbButton)->setEnabled(false);
  GetControlByRefID(this, kStatusFirst + kDbButton)->setToolTip("The database's calculations of this molecule");
  connect(tb(kDbButton), &QToolButton::clicked, this, [] { ToggleMiniDBBrowser(); });

  // The returned handler keeps only the pointer, which is fine for string literals because they
  // last as long as the program. IDs are four characters, so shorter ones are padded with a space,
  // as in "Frz ".
  auto go = [](const char* id) { return [id] { QuorvelCommandHandler(fourCC(id)); }; };
  connect(tb(kMinimise), &QToolButton::clicked, this, go("Stop"));
  connect(tb(25), &QToolButton::clicked, this, go("aLst"));
  tb(24)->setToolTip("Search for the transition structure the arrows draw");
  connect(tb(24), &QToolButton::clicked, this, go("Tsch"));
  connect(tb(32), &QToolButton::clicked, this, go("Tlst"));
  connect(tb(30), &QToolButton::clicked, this, go("Tbak"));
  connect(tb(31), &QToolButton::clicked, this, go("Tfwd"));
  connect(tb(kFreezeAll), &QToolButton::clicked, this, go("Frz "));
  connect(tb(kUnfreezeAll), &QToolButton::clicked, this, go("Thaw"));
  // A click toggles neither button: the command's outcome sets the state shown.
  connect(tb(kUnconstrained), &QToolButton::clicked, this, [this] {
    // Qt has already flipped a checkable button when clicked arrives. The old mark is put back
    // before the command runs; doing it afterwards could overwrite a state the command had set.
    qtgui::controlById<QToolButton>(this, kStatusFirst + kUnconstrained)->setChecked(false);
    QuorvelCommandHandler(fourCC("!Con"));
  });
  connect(tb(kConstrained), &QToolButton::clicked, this, [this] {
    qtgui::controlById<QToolButton>(this, kStatusFirst + kConstrained)->setChecked(true);
    QuorvelCommandHandler(fourCC("Con "));
  });
  auto* capture = qtgui::controlById<QLabel>(this, kStatusFirst + kCapture);
  capture->setText("\u25CF");
  capture->setStyleSheet("color: #d00000;");
  capture->setToolTip("Recording a QuickTime movie");
  capture->setAlignment(Qt::AlignCenter);
  connect(tb(kPlay), &QToolButton::clicked, this, go("Play"));
  connect(tb(kPause), &QToolButton::clicked, this, go("Paus"));
  connect(tb(kStepBack), &QToolButton::clicked, this, go("Back"));
  connect(tb(kStepFwd), &QToolButton::clicked, this, go("Fwd "));
  // Each button of this pair shows the present state and sends the command for the opposite one:
  // "1" is visible while a single molecule is shown and its click asks for "Mult".
  connect(tb(kSingle), &QToolButton::clicked, this, go("Mult"));
  connect(tb(kMultiple), &QToolButton::clicked, this, go("Sing"));
  // valueChanged also fires when refreshListControls moves the slider from code. The refreshing_
  // test keeps that from being taken as a user's choice and selecting a molecule again in the
  // middle of a refresh.
  connect(slider(), &QSlider::valueChanged, this, [this](int v) {
    if (!refreshing_ && app().current) setCurrentMolecule(app().current, v);
  });
  // A slider held while the list plays: the animation waits until it is let go.
  connect(slider(), &QSlider::sliderPressed, this, [] {
    if (app().mainWindow) app().mainWindow->holdAnimation(true);
  });
  connect(slider(), &QSlider::sliderReleased, this, [] {
    if (app().mainWindow) app().mainWindow->holdAnimation(false);
  });
  // activated comes from the user's choice only, not from clear() or addItem(), so this handler
  // needs no refreshing_ test. The popup's index is the molecule's zero-based index in the list.
  connect(listPopup(), QOverload<int>::of(&QComboBox::activated), this, [](int i) {
    if (app().current) setCurrentMolecule(app().current, i);
  });
  valueBox()->installEventFilter(this);
  spreadsheet::InstallDraggableData(&formulaDrag_, GetControlByRefID(this, kStatusFirst + kInfo), [this](QWidget*) { startFormulaDrag(); });
  setNumericalEditState(0);
  setInfoControlsState(2);
}

QLineEdit* StatusBar::valueBox() const { return qtgui::controlById<QLineEdit>(const_cast<StatusBar*>(this), kStatusFirst + kValue); }

// The two flags must agree: formulaDrag_.enabled goes to the installed drag handler, while
// dragEnabled_ makes formulaDragData refuse. Setting them here together with the cursor keeps what
// the user sees in step with what a drag does.
void StatusBar::setInfoDragEnabled(bool on) {
  dragEnabled_ = on;
  formulaDrag_.enabled = on ? 1 : 0;
  QWidget* info = GetControlByRefID(this, kStatusFirst + kInfo);
  if (on) info->setCursor(Qt::OpenHandCursor);
  else info->unsetCursor();
}

// Returns null when dragging is off or the current mode has no formula. Otherwise the caller owns
// the new object until it hands it to a QDrag.
QMimeData* StatusBar::formulaDragData() const {
  if (!dragEnabled_) return nullptr;
  const std::string formula = CurrentModeFormula();
  if (formula.empty()) return nullptr;
  auto* data = new QMimeData;
  // The extra byte carries the terminating zero, so a receiver can read the data as a C string;
  // "C6H6" travels as five bytes.
  data->setData(kFormulaMime, QByteArray(formula.c_str(), static_cast<qsizetype>(formula.size() + 1)));
  return data;
}

void StatusBar::startFormulaDrag() {
  QMimeData* data = formulaDragData();
  if (!data) return;
  auto* info = qtgui::controlById<QLabel>(this, kStatusFirst + kInfo);
  // The picture is the formula's first word in the box's size, framed like the box.
  std::string word;
  const std::string formula = CurrentModeFormula();
  NDParseString(formula.c_str(), word);
  QPixmap picture(info->size());
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setFont(info->font());
  // A one-pixel outline is drawn along the right and bottom edges of the given rectangle plus one,
  // so without the -1 those two sides would fall outside the picture.
  p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  p.drawText(picture.rect().adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(word));
  // Painting has to finish before the pixmap is passed on to the drag.
  p.end();
  auto* drag = new QDrag(info);
  drag->setMimeData(data);
  drag->setPixmap(picture);
  // The drag takes over the mime data, and exec does not return until the user has dropped or
  // given up. Only a copy is offered, so the bar's formula is never removed by a drop.
  drag->exec(Qt::CopyAction);
}

// State 0 turns the box and the formula drag off, 2 lets the user type, and any other state leaves
// the box enabled but read-only. eventFilter and pasteToValueBox consult the stored state, so it
// should be changed only through this method.
void StatusBar::setNumericalEditState(int state) {
  editState_ = state;
  setInfoDragEnabled(state != 0);
  QLineEdit* box = valueBox();
  box->setEnabled(state != 0);
  box->setReadOnly(state != 2);
  if (state == 0 && box->hasFocus()) box->clearFocus();
}

// Text is refused when the box is off or the text is not a number. A refusal beeps, adds to the
// beeps counter and leaves the box's content as it was.
bool StatusBar::pasteToValueBox(const QString& text) {
  const std::string t = text.toStdString();
  if (editState_ == 0 || !isNumericVal(t, static_cast<int>(t.size()))) {
    ++beeps;
    QApplication::beep();
    return false;
  }
  valueBox()->setText(text);
  return true;
}

// Key presses for the value box are turned into one-character codes and judged by applyKeyFilter.
// Returning false lets the box handle the key itself; returning true swallows it.
bool StatusBar::eventFilter(QObject* watched, QEvent* e) {
  if (watched != valueBox() || e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
  auto* k = static_cast<QKeyEvent*>(e);
  char ch = 0;
  switch (k->key()) {
    case Qt::Key_Backspace: ch = 8; break;
    case Qt::Key_Tab: ch = 9; break;
    // Return becomes 13 and the keypad's Enter becomes 3. The two stay distinct for the filter but
    // lead to the same entry of the value below.
    case Qt::Key_Return: ch = 13; break;
    case Qt::Key_Enter: ch = 3; break;
    case Qt::Key_Left: ch = 28; break;
    case Qt::Key_Right: ch = 29; break;
    case Qt::Key_Up: ch = 30; break;
    case Qt::Key_Down: ch = 31; break;
    // Keys that produce no text, such as Shift or a function key, become 0 and go on to the box
    // without being filtered.
    default: ch = k->text().isEmpty() ? 0 : k->text().at(0).toLatin1();
  }
  if (ch == 0) return false;
  // The wider filter applies only while the value may be typed; in the read-only state the
  // navigation filter is used instead.
  const KeyResult r = applyKeyFilter(editState_ == 2 ? KeyFilter::statusValue : KeyFilter::navKeys, ch);
  if (r.action == KeyAction::pass) return false;
  if (r.action == KeyAction::beep) {
    ++beeps;
    QApplication::beep();
  }
  // Return and Enter hand the typed value to the measurement it answers.
  if ((ch == 13 || ch == 3) && editState_ == 2) NumericValueEntered(valueBox()->text());
  // Reached for whatever the filter did not pass. A value is therefore entered only when the
  // filter answers Return or Enter with something other than pass, since pass has already left the
  // method.
  return true;
}

QComboBox* StatusBar::listPopup() const { return qtgui::controlById<QComboBox>(const_cast<StatusBar*>(this), kStatusFirst + kPopup); }
QSlider* StatusBar::slider() const { return qtgui::controlById<QSlider>(const_cast<StatusBar*>(this), kStatusFirst + kSlider); }

void StatusBar::resizeEvent(QResizeEvent*) { layoutControls(); }

void StatusBar::setMessage(const QString& text) {
  qtgui::controlById<QLabel>(this, kStatusFirst + kMessage)->setText(text);
}

void StatusBar::setUnit(const QString& text) { qtgui::controlById<QLabel>(this, kStatusFirst + kUnit)->setText(text); }
void StatusBar::setFoldsText(const QString& text) { qtgui::controlById<QLabel>(this, kStatusFirst + kFoldsText)->setText(text); }

void StatusBar::setInfo(const QString& text) { qtgui::controlById<QLabel>(this, kStatusFirst + kInfo)->setText(text); }

void StatusBar::setCaptureIndicator(bool on) { GetControlByRefID(this, kStatusFirst + kCapture)->setVisible(on); }

// isVisible also requires the window itself to be showing, so this reports false while the bar is
// hidden, whatever was last set.
bool StatusBar::captureIndicator() const {
  return GetControlByRefID(const_cast<StatusBar*>(this), kStatusFirst + kCapture)->isVisible();
}

// Only state 0 shows the button. minimizeState derives its answer from that visibility, so any
// other value set here reads back as 1.
void StatusBar::setMinimizeState(int state) {
  auto* b = qtgui::controlById<QToolButton>(this, kStatusFirst + kMinimise);
  b->setText("Stop");
  b->setVisible(state == 0);
}

int StatusBar::minimizeState() const {
  return GetControlByRefID(const_cast<StatusBar*>(this), kStatusFirst + kMinimise)->isVisible() ? 0 : 1;
}

// Has an effect only in the measuring group, infoState_ 0. In the other groups both buttons must
// stay hidden, so a caller switches the group first and sets the constraint state after it.
void StatusBar::setConstrainedState(int state) {
  if (infoState_ != 0) return;
  GetControlByRefID(this, kStatusFirst + kUnconstrained)->setVisible(state == 0);
  GetControlByRefID(this, kStatusFirst + kConstrained)->setVisible(state != 0);
}

// isVisibleTo asks whether a button would show if the bar did, so the answer also holds before the
// window is on screen. Only the constrained button gives 1, only the unconstrained one gives 0,
// and both or neither gives -1.
int StatusBar::constrainedState() const {
  auto* self = const_cast<StatusBar*>(this);
  const bool off = GetControlByRefID(self, kStatusFirst + kUnconstrained)->isVisibleTo(self);
  const bool on = GetControlByRefID(self, kStatusFirst + kConstrained)->isVisibleTo(self);
  return off == on ? -1 : on ? 1 : 0;
}

void StatusBar::enableConstrainButton(bool on) {
  for (int i : {kUnconstrained, kConstrained}) GetControlByRefID(this, kStatusFirst + i)->setEnabled(on);
}

// Switches the info half of the first row to another group of controls. Asking for the present
// group changes nothing, not even the edit state, and a state infoGroupShows does not know is
// refused with infoState_ left as it was.
void StatusBar::setInfoControlsState(int state) {
  if (state == infoState_) return;
  InfoGroupShows g;
  if (!infoGroupShows(state, g)) return;
  infoState_ = state;
  auto show = [&](int i, bool on) { GetControlByRefID(this, kStatusFirst + i)->setVisible(on); };
  // The measuring group keeps the constrain buttons as they are, inactive; the others have none.
  if (state == 0) {
    enableConstrainButton(false);
  } else {
    show(kUnconstrained, false);
    show(kConstrained, false);
  }
  show(kValue, g.valueBox);
  show(kUnit, g.unit);
  show(kMinimise, g.minimise);
  show(20, g.freezeButtons);
  show(21, g.freezeButtons);
  show(24, g.reaction);
  show(25, g.align);
  show(26, g.foldTexts);
  show(27, g.foldTexts);
  for (int i : {30, 31, 32}) show(i, g.tautomer);
  qtgui::controlById<QLabel>(this, kStatusFirst + kInfo)
      ->setAlignment((g.infoRightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  // A new group begins with the value box off and the formula drag off. A mode that wants input
  // has to call setNumericalEditState after the switch, or its setting is lost here.
  setNumericalEditState(0);
  layoutControls();
}

// Places every control by hand in two rows of 30 pixels, hidden ones included, so showing a
// control later needs no new layout unless widths change. The elastic widths come from
// statusBarWidths, which is given the bar's width and the widest molecule name.
void StatusBar::layoutControls() {
  const int W = width();
  // The popup asks for at least 85 pixels. A name adds 30 pixels to its text width, so a name 100
  // pixels wide asks for 130.
  int widest = 85;
  if (app().current) {
    const QFontMetrics fm(listPopup()->font());
    for (int i = 0; i < app().current->list.count(); ++i)
      widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(moleculeName(app().current->list.molecule(i)))) + 30);
  }
  const StatusWidths w = statusBarWidths(W, widest);
  auto at = [&](int i) { return GetControlByRefID(this, kStatusFirst + i); };
  auto place = [&](int i, int left, int width, int row) {
    QWidget* c = at(i);
    // Controls are at most 26 high and centred in their row. A 20 pixel control in row 0 gets a
    // top of 0 + 1 + 5 = 6; a 26 pixel one in row 1 gets 30 + 1 + 2 = 33.
    const int h = std::min(c->sizeHint().height(), 26);
    c->setGeometry(left, row * 30 + 1 + (30 - h) / 2, width, h);
  };
  // Row 1 from the left: message, info; from the right: unit, value.
  place(kMessage, 5, w.status, 0);
  place(kInfo, 5 + w.status + 5, w.info, 0);
  // The recording mark lies over the last 18 pixels of the message rather than taking room of its
  // own.
  place(kCapture, 5 + w.status - 18, 18, 0);
  const int afterInfo = 5 + w.status + 5 + w.info + 5;
  // These buttons share one spot, and the tautomer chain below starts there too. Two groups shown
  // at the same time would cover each other.
  for (int i : std::initializer_list<int>{kMinimise, 20, 24, 25}) place(i, afterInfo, 80, 0);
  place(21, afterInfo + 85, 90, 0);
  // The tautomer controls in a chain.
  place(30, afterInfo, 30, 0);
  place(31, afterInfo + 35, 30, 0);
  place(32, afterInfo + 70, 40, 0);
  // From the right edge: the constrain buttons in one place, the unit 10 pixels left of them.
  place(kUnconstrained, W - 5 - kConstrainWidth, kConstrainWidth, 0);
  place(kConstrained, W - 5 - kConstrainWidth, kConstrainWidth, 0);
  // With W = 800 the constrain buttons cover 715 to 795 and unitRight is 705. The unit then covers
  // 635 to 705, the value box 560 to 630 and the folds text 505 to 555.
  const int unitRight = W - 5 - kConstrainWidth - 10;
  place(kUnit, unitRight - 70, 70, 0);
  place(kValue, unitRight - 70 - 5 - 70, 70, 0);
  // The fold texts: the label in the unit's place, 5 pixels in; "folds" left of the value box.
  place(kFoldLabel, unitRight - 70 + 5, 65, 0);
  place(kFoldsText, unitRight - 70 - 5 - 70 - 5 - 50, 50, 0);
  at(kSeparator)->setGeometry(0, 29, W, 1);
  // Row 2 from the left: list buttons, play and pause, the slider, steps, the popup.
  int x = 5;
  place(kSingle, x, 24, 1);
  place(kMultiple, x, 24, 1);
  x += 24 + 10;
  place(kPlay, x, 24, 1);
  place(kPause, x, 24, 1);
  x += 29;
  place(kSlider, x, 100, 1);
  x += 105;
  place(kStepBack, x, 24, 1);
  x += 29;
  place(kStepFwd, x, 30, 1);
  x += 35;
  place(kPopup, x, w.popup, 1);
  x += w.popup + 5;
  place(kDbButton, x, 30, 1);
  // From the right: the point group, "Sym:", the database frame.
  int r = W - 14;
  place(kPointGroup, r - 40, 40, 1);
  r -= 45;
  place(kSymLabel, r - 35, 35, 1);
  r -= 40 + 10;
  // The energy of the last calculation, when there is one, takes the left of the database frame.
  int frame = w.databaseFrame;
  // The layout reads the energy text's visibility, so whoever shows or hides that text must do so
  // before calling layoutControls.
  if (at(kEnergyText)->isVisibleTo(this)) {
    // Energy takes at most 260 pixels, or 560 with a warning to show, and leaves 60 of the frame.
    // A frame of 400 gives energy 260 and keeps 135 after the gap; a frame of 200 gives 140 and
    // keeps 55.
    const int energy = std::min(warned_ ? 560 : 260, std::max(0, frame - 60));
    const int left = r - frame;
    place(kEnergyLabel, left, 50, 1);
    place(kEnergyText, left + 52, std::max(0, energy - 52), 1);
    frame -= energy + 5;
  }
  place(kDbFrame, r - frame, frame, 1);
  at(kDbName)->setGeometry(r - frame + 5, 30 + 2, std::max(0, frame - 10), 26);
}

// Rebuilds the second row from app().current and can be called at any time, with no list or an
// empty one included. refreshing_ stays set until the controls are filled, so an early return
// added in between would leave the slider ignoring the user.
void StatusBar::refreshListControls() {
  refreshing_ = true;
  QComboBox* popup = listPopup();
  QSlider* s = slider();
  ListEntry* e = app().current;
  const int n = e ? e->list.count() : 0;
  popup->clear();
  for (int i = 0; i < n; ++i) popup->addItem(QString::fromStdString(moleculeName(e->list.molecule(i))));
  popup->setEnabled(n > 0);
  const bool many = n > 1;
  // Playing and stepping need more than one molecule, info group 0 or 2, and a list that shows its
  // molecules one at a time.
  const bool stepping = many && (infoState_ == 0 || infoState_ == 2) && !(e && e->list.multiple());
  for (int i : std::initializer_list<int>{kPlay, kPause, kStepBack, kStepFwd, kSlider}) GetControlByRefID(this, kStatusFirst + i)->setEnabled(stepping);
  for (int i : std::initializer_list<int>{kSingle, kMultiple}) GetControlByRefID(this, kStatusFirst + i)->setEnabled(many && infoState_ != 3);
  // Both members of each pair test the same condition with opposite sense, so exactly one of them
  // is visible in the spot they share.
  GetControlByRefID(this, kStatusFirst + kSingle)->setVisible(!(e && e->list.multiple()));
  GetControlByRefID(this, kStatusFirst + kMultiple)->setVisible(e && e->list.multiple());
  GetControlByRefID(this, kStatusFirst + kPlay)->setVisible(!(e && e->list.animating));
  GetControlByRefID(this, kStatusFirst + kPause)->setVisible(e && e->list.animating);
  if (many) {
    // The range must be set before the value, since QSlider clamps a value to its present range.
    // Going from two molecules to ten with the eighth current, 7 would otherwise be cut to 1.
    s->setRange(0, n - 1);
    s->setValue(e->list.current());
    // The popup helper counts items from 1 while the list counts from 0, hence the + 1.
    qtgui::SetPopupControlItemSelected(popup, e->list.current() + 1);
  } else {
    // With one molecule or none the disabled slider gets the placeholder range 0 to 1, and its
    // handle rests at the left end.
    s->setRange(0, 1);
    s->setValue(0);
    if (n == 1) qtgui::SetPopupControlItemSelected(popup, 1);
  }
  // The shown molecule's point group (found again after its geometry changed) and its match in
  // the name database; the mini browser that button opens is not part of this installation.
  MoleculeRecord* m = currentMolecule();
  // An empty pointGroup means "not known yet". Code that changes the geometry has to empty it, or
  // neither the symmetry nor the name lookup is done again.
  if (m && !m->pointGroup[0]) {
    const appcore::Preferences& p = app().workspace.settings().preferences;
    checkSymmetry(m, 1, p.stolerance, p.maxsymatoms);
    molecule::LookupMoleculeInNameDatabase(m);
  }
  qtgui::controlById<QLabel>(this, kStatusFirst + kPointGroup)->setText(n && m ? QString::fromLatin1(m->pointGroup) : QString());
  // The energy text: the molecule's second energy record when it has two, else its first.
  {
    const molecule::EnergyRecord* first = n && m ? m->energies : nullptr;
    const molecule::EnergyRecord* shown = first && first->next ? first->next : first;
    QString energyText = shown && shown->display ? QString::fromUtf8(shown->display) : QStringLiteral(" ");
    // The last job's warning on its result goes with its energy.
    const documents::MolDoc* d = n && m && e->list.molecule(e->list.current()) == m ? e->list.document(e->list.current()) : nullptr;
    const bool wasWarned = warned_;
    // A warning counts only together with an energy that can be read. The previous value is kept
    // because layoutControls gives the text more room when a warning is present.
    warned_ = d && jobs::IsResultWarning(d->setup.retReason) && shown && shown->display && shown->display[0];
    if (warned_) energyText += QStringLiteral(", ") + QString::fromStdString(d->setup.retReason);
    qtgui::controlById<QLabel>(this, kStatusFirst + kEnergyText)->setText(energyText);
    // Shown beside the list controls once there is an energy to read.
    const bool energy = shown && shown->display && shown->display[0];
    QWidget* text = GetControlByRefID(this, kStatusFirst + kEnergyText);
    // The row is laid out again only when the energy appears or disappears or the warning changes.
    // A new number in the same state fits the place already given.
    if (energy != text->isVisibleTo(this) || warned_ != wasWarned) {
      text->setVisible(energy);
      GetControlByRefID(this, kStatusFirst + kEnergyLabel)->setVisible(energy);
      layoutControls();
    }
  }
  qtgui::controlById<QLabel>(this, kStatusFirst + kDbName)
      ->setText(m && m->databaseName ? QString::fromUtf8(m->databaseName) : QString());
  GetControlByRefID(this, kStatusFirst + kDbButton)->setEnabled(GetStandardNamesDB() && GetStandardNamesDB()->loaded());
  if (MiniDBBrowser() && MiniDBBrowser()->isVisible()) SetMiniDBBrowserFromCurrent();
  // The align button works once an atom of the molecule carries an alignment mark.
  bool marked = false;
  for (int i = 0; m && m->mainStructure && i < m->mainStructure->centerCount; ++i) marked = marked || m->mainStructure->centers[i]->alignMark;
  GetControlByRefID(this, kStatusFirst + 25)->setEnabled(marked && n > 1);
  // The reaction button follows the molecule's arrows; the tautomer list its own rule.
  const CommandState state = currentCommandState();
  GetControlByRefID(this, kStatusFirst + 24)->setEnabled(commandStatus(fourCC("Tsch"), state).enabled);
  GetControlByRefID(this, kStatusFirst + 32)->setEnabled(commandStatus(fourCC("Tlst"), state).enabled);
  refreshing_ = false;
  // The popup is widened or narrowed only for names that do not fit it.
  int widest = 0;
  const QFontMetrics fm(popup->font());
  for (int i = 0; i < n; ++i)
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(moleculeName(e->list.molecule(i)))) + 30);
  // Runs after refreshing_ is cleared, because it only moves controls. The 85 is the same minimum
  // layoutControls starts from, so a popup that is still narrower always gets a layout.
  if (ResizeStatusIfTitleNeeds(widest, widest, popup->width()) || popup->width() < 85) layoutControls();
}

// ---- main window ---------------------------------------------------------------------------

MainWindow::MainWindow() {
  setObjectName("GEOM");
  auto* central = new QWidget;
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  view_ = new ViewerWidget(central);
  view_->view()->prefs.boxSides = app().workspace.settings().preferences.boxSides;
  view_->setFocusPolicy(Qt::StrongFocus);
  scene_ = std::make_unique<ViewScene>(view_);
  recorder_ = makeViewRecorder(view_);
  installMainViewInput(view_);
  status_ = new StatusBar(central);
  v->addWidget(view_, 1);
  v->addWidget(status_, 0);
  setCentralWidget(central);
  setMinimumSize(kMainWindowMinWidth, kMainWindowMinHeight + 100);
  setAcceptDrops(true);
  buildMenus();
  int t, l, b, r;
  const QScreen* sc = QGuiApplication::primaryScreen();
  const QRect avail = sc ? sc->availableGeometry() : QRect(0, 0, 800, 600);
  if (ReadWindowPosPrefs("GEOM", t, l, b, r)) {
    // The preferences hold top, left, bottom and right, while QRect wants a corner and a size: 50,
    // 100, 650, 900 becomes 800 by 600 at x 100, y 50. The result is then corrected against the
    // available screen area.
    setGeometry(qtgui::correctedWindowRect(QRect(l, t, r - l, b - t), avail));
  } else {
    // A first run centres the window; move() before the window exists places its frame, so a
    // window manager's title bar stays on the screen.
    QRect first(0, 0, std::min(800, avail.width() * 9 / 10), std::min(600, avail.height() * 9 / 10));
    first.moveCenter(avail.center());
    resize(first.size());
    move(first.topLeft());
  }
  // The 10 ms timer only polls. The pace of the frames is decided by the time elapsed since
  // lastFrame_.
  animation_.setInterval(10);
  connect(&animation_, &QTimer::timeout, this, [this] {
    ListEntry* e = app().current;
    // Without a playing list updateAnimation stops the timer. In a mode other than View the list
    // still counts as playing, so the timer goes on without advancing and the animation continues
    // once View returns.
    if (!e || !e->list.animating || app().mode != fourCC("View")) return updateAnimation();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A frame is shown once more than the preference plus 150 ms has passed; a setting of 100
    // means a wait of just over 250 ms.
    if (now - lastFrame_ <= static_cast<qint64>(app().workspace.settings().mainPreferences.animSpeedMillsecs) + 150) return;
    lastFrame_ = now;
    const int n = e->list.count();
    // Steps backwards when direction is set and wraps at both ends. With five molecules, 4 is
    // followed by 0 going forwards and 0 by 4 going backwards.
    int next = e->list.current() + (e->list.direction ? -1 : 1);
    if (next >= n) next = 0;
    if (next < 0) next = n - 1;
    e->list.setCurrent(next);
    refresh();
  });
  updateTitle();
}

// To be called while the molecule still exists, before its owner deletes it: the vibration and the
// scene both hold on to it by pointer. The whole scene is cleared, and the next refresh() syncs it
// again.
void letGoOfLeavingMolecule(MoleculeRecord* m) {
  if (vibratingMolecule() == m) StopVibration();  // its frames go with it
  if (app().mainWindow && app().mainWindow->scene() && app().mainWindow->scene()->shows(m)) app().mainWindow->scene()->clear();
}

MainWindow::~MainWindow() {
  // The view's molecule views point into the scene's models: both go before the view.
  scene_.reset();
  // Cleared only when it still names this window, so the null tests elsewhere stop callers from
  // reaching a window that is being destroyed.
  if (app().mainWindow == this) app().mainWindow = nullptr;
}

void MainWindow::buildMenus() {
  // This map and menuFor live only until buildMenus returns. The handlers connected below
  // therefore capture this, an ID or a menu pointer, never these two by reference.
  std::map<std::string, QMenu*> menus;
  // Creates a menu the first time it is asked for and returns the same one afterwards. It is a
  // std::function because it calls itself: "Export" is made inside "File" instead of on the menu
  // bar.
  std::function<QMenu*(const std::string&)> menuFor = [&](const std::string& name) -> QMenu* {
    auto it = menus.find(name);
    if (it != menus.end()) return it->second;
    QMenu* m = name == "Export" ? menuFor("File")->addMenu("Export") : menuBar()->addMenu(QString::fromStdString(name));
    m->setToolTipsVisible(true);
    connect(m, &QMenu::aboutToShow, this, [this] { updateCommands(true); });
    menus[name] = m;
    return m;
  };
  // Creating the menus up front fixes their order on the bar; otherwise it would follow the order
  // in which the command table first mentions them.
  for (const char* name : {"File", "Edit", "Model", "Geometry", "Build", "Search", "Setup", "Display", "Window", "Help"})
    menuFor(name);
  struct NamedKey {
    std::string_view name;
    QKeySequence::StandardKey key;
  };
  static constexpr NamedKey kKeys[] = {
      {"New", QKeySequence::New},         {"Open", QKeySequence::Open},       {"Save", QKeySequence::Save},
      {"SaveAs", QKeySequence::SaveAs},   {"Close", QKeySequence::Close},     {"Print", QKeySequence::Print},
      {"Undo", QKeySequence::Undo},       {"Cut", QKeySequence::Cut},         {"Copy", QKeySequence::Copy},
      {"Paste", QKeySequence::Paste},     {"Delete", QKeySequence::Delete},   {"SelectAll", QKeySequence::SelectAll},
      {"Find", QKeySequence::Find},       {"FindNext", QKeySequence::FindNext}, {"Preferences", QKeySequence::Preferences}};
  for (const CommandDef& c : commandTable()) {
    QAction* a = menuFor(c.menu)->addAction(QString::fromUtf8(c.title));
    const OSType id = fourCC(c.id);
    a->setData(static_cast<uint>(id));
    // The table's title is kept with the action because updateCommands may replace the visible
    // text and needs the original to go back to.
    a->setProperty("qvTitle", QString::fromUtf8(c.title));
    for (const NamedKey& k : kKeys)
      if (k.name == c.shortcut) a->setShortcut(k.key);
    connect(a, &QAction::triggered, this, [id] { QuorvelCommandHandler(id); });
    actions_[id] = a;
    // Quit is not in the command table; it is added straight after the print command, with a
    // separator above it. Its place in the menu therefore depends on where that command stands in
    // the table.
    if (std::string(c.id) == "prnt") {
      QAction* quit = menuFor("File")->addAction("Quit");
      // The desktop's own Quit key where it has one, and Ctrl+Q wherever it has none (a bare X
      // server, the offscreen platform).
      QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
      if (!quitKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Q))) quitKeys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
      quit->setShortcuts(quitKeys);
      // Application scope lets the key work while another of the program's windows, such as the
      // palette, has the focus.
      quit->setShortcutContext(Qt::ApplicationShortcut);
      quit->setMenuRole(QAction::QuitRole);
      connect(quit, &QAction::triggered, this, [] { DoAEQuitApplication(); });
      menuFor("File")->insertSeparator(quit);
    }
  }
  // Every open document below the window commands, the current one checked.
  QMenu* window = menuFor("Window");
  // The document entries are thrown away and rebuilt each time the menu opens. The qvDocument
  // property marks them, separator included, so the command entries above stay. actions() returns
  // a copy of the list, so deleting during the loop does not disturb it.
  connect(window, &QMenu::aboutToShow, this, [window] {
    for (QAction* a : window->actions())
      if (a->property("qvDocument").isValid()) delete a;
    bool first = true;
    for (const auto& l : app().lists) {
      if (first) window->addSeparator()->setProperty("qvDocument", true);
      first = false;
      ListEntry* e = l.get();
      QAction* a = window->addAction(QString::fromStdString(DocumentTitle(e)));
      a->setProperty("qvDocument", true);
      a->setCheckable(true);
      a->setChecked(e == app().current);
      // The entry borrows its pointer from app().lists, which owns it; rebuilding at each opening
      // keeps the entries in line with the open documents.
      connect(a, &QAction::triggered, window, [e] { SwitchToList(e); });
    }
  });
  updateCommands(false);
}

QAction* MainWindow::action(OSType id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Brings every action in line with the present state. With menuShown false only enabling and tool
// tips change, which is what refresh() and shortcuts need; texts and check marks are set just
// before a menu appears.
void MainWindow::updateCommands(bool menuShown) {
  const CommandState s = currentCommandState();
  for (auto& [id, a] : actions_) {
    const CommandStatus st = commandStatus(id, s, menuShown);
    a->setEnabled(st.enabled);
    a->setToolTip(st.why.empty() ? a->property("qvTitle").toString() : QString::fromStdString(st.why));
    if (!menuShown) continue;
    a->setText(st.text.empty() ? a->property("qvTitle").toString() : QString::fromStdString(st.text));
    const bool checkable = st.checked || st.checkable;
    // Checkable has to be set first, because Qt ignores setChecked on an action that is not
    // checkable.
    a->setCheckable(checkable);
    if (checkable) a->setChecked(st.checked);
  }
}

void MainWindow::updateTitle() {
  const MoleculeRecord* m = currentMolecule();
  QString title = m ? QString::fromStdString(moleculeName(m)) : QString(kEditionName);
  if (m && recorder_ && recorder_->recording()) title += " [recording QuickTime Movie]";
  setWindowTitle(title);
}

// Brings all windows in line with the current document and molecule. It does not choose the
// molecule: callers set it first, as the animation does with setCurrent.
void MainWindow::refresh() {
  // A recording with nothing left to show is saved or abandoned.
  if (!currentMolecule() && recorder_ && recorder_->recording() && !app().quitting) MovieHasNothingLeftToRecord();
  updateTitle();
  status_->refreshListControls();
  updateCommands(false);
  if (app().palette) app().palette->enableTools();
  updateAnimation();
  scene_->sync();
  view_->update();
  RefreshSheetWindows();
  SyncViewRibbons();
  // A switch of document or molecule reaches every palette once, told by the workspace.
  app().workspace.showCurrent(app().current ? app().current->doc : nullptr, currentMolecule());
  ModelKitFollowMolecule();
}

// Holding leaves the list's animating flag alone, so the pause button stays visible and playback
// goes on when the slider is released.
void MainWindow::holdAnimation(bool hold) {
  animationHeld_ = hold;
  updateAnimation();
}

void MainWindow::updateAnimation() {
  const bool run = app().current && app().current->list.animating && !animationHeld_;
  // An active timer is left running, because refresh() comes through here often and resetting
  // lastFrame_ each time would put off the next frame. A fresh start sets lastFrame_ to now, so
  // the first step comes after a full wait.
  if (run && !animation_.isActive()) {
    lastFrame_ = QDateTime::currentMSecsSinceEpoch();
    animation_.start();
  } else if (!run && animation_.isActive()) {
    animation_.stop();
  }
}

// Qt sends ShortcutOverride before it matches a key to an action, and a disabled action's shortcut
// does not fire. Enabling is therefore brought up to date at this moment, even if no refresh() has
// followed the last change.
bool MainWindow::event(QEvent* e) {
  // A shortcut is matched against enabling only: texts and marks stay until a menu shows.
  if (e->type() == QEvent::ShortcutOverride) updateCommands(false);
  return QMainWindow::event(e);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  // Only local files are collected. A drop made up of web addresses alone is still accepted and
  // passes an empty list on.
  std::vector<std::string> paths;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  e->acceptProposedAction();
  // Opened after the drop has ended, as documents named on the command line are.
  QTimer::singleShot(0, [paths] { DoAEOpenDocuments(paths); });
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // An invalid old size, as a window's first resize can carry, is not a change of size, so the
  // recorder hears only of real ones.
  if (e->oldSize().isValid() && e->oldSize() != e->size()) MovieViewResized();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  if (app().quitting) return e->accept();
  // The close is refused first and quitting is asked for instead, so the window stays if the quit
  // is not carried through. Once app().quitting is set, the branch above lets the close succeed.
  e->ignore();
  DoAEQuitApplication();
}

// ---- palette -------------------------------------------------------------------------------

namespace {
// The position in this table is the tool number. It also picks the label, the button ID 11000 + i
// and the rule in enableTools, so the tables must be reordered together. Numbers 0 to 3 are plain
// commands; from 4 on they are modes.
constexpr const char* kPaletteCommands[14] = {"new ", "Cntr", "open", "prnt", "View", "Mbnd", "Addf",
                                              "Bbnd", "Dele", "Mnmz", "Dist", "Angl", "Dihd", "Reac"};
constexpr const char* kPaletteLabels[14] = {"New", "Ctr", "Open", "Prt", "View", "+B", "Add",
                                            "-B", "Del", "Min", "Dst", "Ang", "Dih", "Rx"};
}  // namespace

MainPalette::MainPalette() : QWidget(nullptr, Qt::Tool) {
  setObjectName("mplt");
  setWindowTitle("Tools");
  for (int i = 0; i < 14; ++i) {
    auto* b = new QToolButton(this);
    qtgui::SetControlRefID(b, 11000 + i);
    b->setText(kPaletteLabels[i]);
    // The result of findCommand is used without a test, so each ID in kPaletteCommands has to
    // exist in the command table.
    b->setToolTip(QString::fromUtf8(findCommand(fourCC(kPaletteCommands[i]))->title));
    b->setCheckable(i >= 4);
    b->setAutoRaise(false);
    // Qt marks a clicked mode button by itself, even when the mode is then refused. Setting the
    // marks again from the mode really in force corrects that: a refused "Ang" during View leaves
    // View marked.
    connect(b, &QToolButton::clicked, this, [this, i] {
      clickTool(i);
      toggleButtons(kMainModeInfo[app().modeIndex].toolIndex);
    });
  }
  build();
  enableTools();
  toggleButtons(4);
  int t, l, b, r;
  // Only the corner is restored, since build() fixes the size.
  if (ReadWindowPosPrefs("mplt", t, l, b, r)) move(l, t);
}

QToolButton* MainPalette::button(int i) const {
  return qtgui::controlById<QToolButton>(const_cast<MainPalette*>(this), 11000 + i);
}

void MainPalette::build() {
  const bool horizontal = app().workspace.settings().mainPreferences.mainPaletteDirection == 1;
  // Fourteen buttons of 36 pixels in pairs make seven steps, 7 * 36 = 252, by two, 72. Tool 5 sits
  // at 36 * 2 = 72 along the palette and 36 across; turning the palette only swaps the two.
  setFixedSize(horizontal ? 252 : 72, horizontal ? 72 : 252);
  for (int i = 0; i < 14; ++i) {
    const int along = 36 * (i / 2), across = (i % 2) ? 36 : 0;
    if (horizontal) button(i)->setGeometry(along, across, 36, 36);
    else button(i)->setGeometry(across, along, 36, 36);
  }
}

// Returns kErrParam for a number outside the palette, kErrNotHandled for a disabled tool, and
// otherwise the command's own result. Modes go through ModeCommand, the first four tools through
// the general handler.
int MainPalette::clickTool(int i) {
  if (i < 0 || i >= 14) return kErrParam;
  // The palette's own rules decide, checked again against the molecule as it is now.
  enableTools();
  if (!button(i)->isEnabled()) return kErrNotHandled;
  const OSType id = fourCC(kPaletteCommands[i]);
  return i >= 4 ? ModeCommand(id) : QuorvelCommandHandler(id);
}

void MainPalette::enableTools() {
  const MoleculeRecord* m = currentMolecule();
  const CommandState s = currentCommandState();
  const int n = atomCount(m);
  const bool w = s.writable;
  const bool bonds = m && m->mainStructure && m->mainStructure->linkCount > 0;
  // One rule for each tool, in table order. Tools that change the molecule also need it writable,
  // while measuring needs only enough atoms: with three atoms "Ang" is on and "Dih", which needs
  // more than three, is off.
  bool on[14] = {true, m != nullptr, true, m != nullptr, true, m && n > 1 && w, m && w, bonds && w, m && n > 0 && w,
                 m && n > 1 && w, m && n > 1, m && n > 2, m && n > 3, m && n > 2 && w};
  for (int i = 0; i < 14; ++i) {
    const CommandDef* def = findCommand(fourCC(kPaletteCommands[i]));
    // A command whose need is set stays disabled whatever the molecule allows, and its tool tip
    // then says what it is waiting for.
    button(i)->setEnabled(on[i] && !def->need);
    if (def->need) button(i)->setToolTip(QString("Not available yet: ") + def->need + ".");
  }
}

// Marks the given tool and clears the rest, touching only buttons that differ. Tools 0 to 3 are
// not checkable and never show a mark, so a useful argument lies between 4 and 13.
void MainPalette::toggleButtons(int tool) {
  for (int i = 0; i < 14; ++i)
    if (button(i)->isChecked() != (i == tool)) button(i)->setChecked(i == tool);
}

}  // namespace qv::shell

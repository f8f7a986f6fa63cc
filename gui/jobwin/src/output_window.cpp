/*
 * Shows a growing output file of a job as read-only text and searches in it. Every ten seconds,
 * and at once after a new choice, scan() asks source_ for the path and appends what the follower
 * has newly read. The path may differ from one scan to the next, and a change empties the view and
 * starts a new follower. While nothing has been read, a notice stands in the view, and
 * shownMessage_ marks it so that the first real output replaces it.
 */
#include "qv/jobwin/output_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv::jobwin {

OutputWindow::OutputWindow(Source source, bool extended, QWidget* parent) : QWidget(parent), source_(std::move(source)) {
  resize(640, 480);
  choices_ = new QComboBox(this);
  choices_->addItem("List Output", static_cast<int>(OutputChoice::list));
  choices_->insertSeparator(1);
  choices_->addItem("Output", static_cast<int>(OutputChoice::output));
  if (extended) {
    choices_->insertSeparator(3);
    choices_->addItem("Verbose Output", static_cast<int>(OutputChoice::verbose));
    choices_->addItem("Archive", static_cast<int>(OutputChoice::archive));
    choices_->addItem("Property Archive", static_cast<int>(OutputChoice::propertyArchive));
  }
  // The choice bar shows only with the extended choices.
  choices_->setVisible(extended);
  view_ = new QPlainTextEdit(this);
  view_->setReadOnly(true);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(choices_);
  layout->addWidget(view_);
  // Separators count as items: "List Output" is 0, the separator 1 and "Output" 2, which matches
  // the setChoice() call below.
  choices_->setCurrentIndex(2);
  // The signal comes from the user's choice and not from setCurrentIndex(). Starting the timer
  // again gives a full ten seconds after the scan that setChoice() has just made.
  connect(choices_, &QComboBox::activated, this, [this](int index) {
    setChoice(static_cast<OutputChoice>(choices_->itemData(index).toInt()));
    timer_.start(10000);
  });
  connect(&timer_, &QTimer::timeout, this, [this] { scan(); });
  setChoice(OutputChoice::output);
  timer_.start(10000);
}

// Drops the follower together with the text, so nothing of the earlier choice is left when the new
// one is scanned.
void OutputWindow::setChoice(OutputChoice c) {
  choice_ = c;
  follower_ = calc::OutputFollower();
  view_->clear();
  shownMessage_ = false;
  scan();
}

void OutputWindow::showMessage(const char* message) {
  view_->setPlainText(message);
  shownMessage_ = true;
}

void OutputWindow::scan() {
  std::string name;
  const std::string path = source_ ? source_(choice_, name) : std::string();
  // The title is picked by the number of the OutputChoice, so the order here must stay that of the
  // enumeration.
  const char* titles[] = {"Output for \"%1\"", "Output for \"%1\"", "Output for \"%1\"",
                          "Computational Archive for \"%1\"", "Property Archive for \"%1\""};
  setWindowTitle(QString(titles[static_cast<int>(choice_)]).arg(QString::fromStdString(name)));
  if (path != follower_.path()) {
    follower_ = calc::OutputFollower(path);
    view_->clear();
    shownMessage_ = false;
  }
  std::string added;
  const calc::OutputFollower::Result r = follower_.read(added);
  if (r == calc::OutputFollower::Result::added) {
    if (shownMessage_) view_->clear(), shownMessage_ = false;
    QScrollBar* bar = view_->verticalScrollBar();
    // The position is taken before the insertion, which raises the maximum. A reader at the bottom
    // keeps following the output, while one who has scrolled up is not pulled down.
    const bool atEnd = bar->value() == bar->maximum();
    view_->moveCursor(QTextCursor::End);
    view_->insertPlainText(QString::fromUtf8(added.data(), static_cast<qsizetype>(added.size())));
    if (atEnd) bar->setValue(bar->maximum());
  } else if (follower_.shown() == 0) {
    // The notice appears only while nothing at all has been shown; a scan that merely finds
    // nothing new leaves the text alone.
    showMessage(calc::kNoOutputText);
  }
}

// Returns 0 for a match and 1 for none. A match of three characters at 10 leaves startOffset at
// 13, so the next call goes on behind it; a miss sets it to 0, so the next call begins at the top.
// Empty search text counts as a miss.
int OutputWindow::OutputWinFind(FindContextRec& ctx) {
  const QString all = view_->toPlainText();
  const qsizetype from = std::clamp<qsizetype>(ctx.startOffset, 0, all.size());
  const qsizetype at = ctx.text.isEmpty()
                           ? -1
                           : all.indexOf(ctx.text, from, ctx.ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
  if (at < 0) {
    QApplication::beep();
    ctx.startOffset = 0;
    ctx.matchStart = ctx.matchEnd = -1;
    return 1;
  }
  QTextCursor c(view_->document());
  c.setPosition(static_cast<int>(at));
  c.setPosition(static_cast<int>(at + ctx.text.size()), QTextCursor::KeepAnchor);
  view_->setTextCursor(c);
  view_->ensureCursorVisible();
  ctx.matchStart = at;
  ctx.matchEnd = ctx.startOffset = at + ctx.text.size();
  return 0;
}

}  // namespace qv::jobwin

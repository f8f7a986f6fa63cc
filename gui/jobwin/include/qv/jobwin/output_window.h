// The output window: a list's or its current molecule's text output, read-only, following a
// running job's output file every 10 seconds by reading only what was added.
#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "qv/calc/output_follow.h"

namespace qv::jobwin {

enum class OutputChoice { list, output, verbose, archive, propertyArchive };

// One step of the Find dialog: the text searched for from startOffset, and the match found.
struct FindContextRec {
  QString text;
  bool ignoreCase = true;
  qsizetype startOffset = 0;
  qsizetype matchStart = -1, matchEnd = -1;
};

class OutputWindow : public QWidget {
  Q_OBJECT
 public:
  // source gives the file that holds a choice's text now (empty: none), and the name the title
  // shows; extended offers the verbose output and the archives too.
  using Source = std::function<std::string(OutputChoice, std::string& name)>;
  OutputWindow(Source source, bool extended, QWidget* parent = nullptr);
  void setChoice(OutputChoice choice);
  OutputChoice choice() const { return choice_; }
  // Reads what is new (the timer calls it).
  void scan();
  QString text() const { return view_->toPlainText(); }
  const calc::OutputFollower& follower() const { return follower_; }
  QComboBox* choices() const { return choices_; }
  // Searches the shown text from the context's offset to the end. Found: the match is selected
  // and scrolled into view and the next search begins at its end; 0. Not found: a beep, the next
  // search begins at the top; 1.
  int OutputWinFind(FindContextRec& context);
  QString selectedText() const { return view_->textCursor().selectedText(); }

 private:
  void showMessage(const char* message);
  Source source_;
  OutputChoice choice_ = OutputChoice::output;
  calc::OutputFollower follower_;
  bool shownMessage_ = false;
  QComboBox* choices_;
  QPlainTextEdit* view_;
  QTimer timer_;
};

}  // namespace qv::jobwin

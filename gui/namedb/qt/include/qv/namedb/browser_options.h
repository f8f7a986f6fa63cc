// The database browser's options dialog: which theories the hit table lists (six theory
// checkboxes, the last "Other" for theories no option names) and where retrieved molecules go
// (a new molecule list or the current document).
#pragma once

#include <QDialog>

#include "qv/namedb/browser_rows.h"

class QCheckBox;
class QRadioButton;

namespace qv::namedb {

class DatabaseOptionsDialog : public QDialog {
 public:
  explicit DatabaseOptionsDialog(const TheoryOptions& options, QWidget* parent = nullptr);
  // The options with the dialog's choices (each checkbox's theory set, missing ones appended).
  TheoryOptions chosen() const;

  QCheckBox* theoryBox(int i) const { return boxes_[i]; }
  QRadioButton* newDocument() const { return newDocument_; }
  QRadioButton* currentDocument() const { return currentDocument_; }

 private:
  TheoryOptions options_;
  QCheckBox* boxes_[6];
  QRadioButton *newDocument_, *currentDocument_;
};

}  // namespace qv::namedb

// The database browser's options dialog.
#include "qv/namedb/browser_options.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv::namedb {

namespace {
// Builds a modal form from a copy of the filter options and hands an edited copy back through
// chosen(), so the caller's options stay untouched until it takes the result. The titles double as
// option names: the constructor looks up the state of each box by title, and chosen() writes it
// back by the same title and index.
const char* const kTheoryTitles[6] = {"3-21G", "6-31G*", "EDF1/6-31G*", "B3LYP/6-31G*", "MP2/6-31G*", "Other"};
}

DatabaseOptionsDialog::DatabaseOptionsDialog(const TheoryOptions& options, QWidget* parent)
    : QDialog(parent), options_(options) {
  setObjectName("DBBrowser_options");
  setWindowTitle("Database Options");
  auto* layout = new QVBoxLayout(this);
  auto* theories = new QGroupBox("List entries computed with");
  auto* theoryLayout = new QVBoxLayout(theories);
  for (int i = 0; i < 6; ++i) {
    boxes_[i] = new QCheckBox(QString::fromLatin1(kTheoryTitles[i]));
    boxes_[i]->setObjectName(QString::number(1000 + i));
    // A title no option has yet takes the box's own value (off) and becomes an option.
    bool found = false;
    // Asked before Set, so that found tells a missing option from one that is switched off; both
    // give 0.
    const int on = options_.Enabled(kTheoryTitles[i], &found);
    if (!found) options_.Set(kTheoryTitles[i], 0);
    boxes_[i]->setChecked(on != 0);
    theoryLayout->addWidget(boxes_[i]);
  }
  layout->addWidget(theories);
  auto* where = new QGroupBox("Retrieve into");
  auto* whereLayout = new QVBoxLayout(where);
  // Radio buttons under one parent exclude each other, so checking one here is enough and chosen()
  // needs to read just one of them.
  newDocument_ = new QRadioButton("A new document");
  newDocument_->setObjectName("1010");
  currentDocument_ = new QRadioButton("The current document");
  currentDocument_->setObjectName("1011");
  (options_.destination == 1 ? currentDocument_ : newDocument_)->setChecked(true);
  whereLayout->addWidget(newDocument_);
  whereLayout->addWidget(currentDocument_);
  layout->addWidget(where);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Starts from options_ so that options without a box keep their value and their place in the list.
// The destination becomes 0 for a new document and 1 for the current one.
TheoryOptions DatabaseOptionsDialog::chosen() const {
  TheoryOptions out = options_;
  for (int i = 0; i < 6; ++i) out.Set(kTheoryTitles[i], boxes_[i]->isChecked() ? 1 : 0);
  out.destination = newDocument_->isChecked() ? 0 : 1;
  return out;
}

}  // namespace qv::namedb

/*
 * Asks for the back-end architecture before a submission and writes the answer into the caller's
 * string. The folders found under sharedSupport are offered, followed by "(automatic)", which
 * stands for an empty choice. On OK the string is set first, then the dialog closes and submit is
 * called; Cancel leaves the string alone.
 */
#include "qv/jobwin/submit_options.h"

#include <QDialogButtonBox>
#include <QFormLayout>

#include "qv/calc/archprobe.h"

namespace qv::jobwin {

SubmitOptionsDialog::SubmitOptionsDialog(std::string& choice, const std::string& sharedSupport,
                                         std::function<void()> submit, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Submit Options");
  setWindowModality(Qt::ApplicationModal);
  box_ = new QComboBox(this);
  for (const std::string& a : calc::ListArchitectureFolders(sharedSupport)) box_->addItem(QString::fromStdString(a));
  // The runners' own pick when the list runner gets no architecture.
  box_->addItem("(automatic)", QString());
  // An empty choice selects the last item, "(automatic)". A stored folder that is no longer listed
  // gives -1 and falls back to the first item.
  const int at = choice.empty() ? box_->count() - 1 : box_->findText(QString::fromStdString(choice));
  box_->setCurrentIndex(at >= 0 ? at : 0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* form = new QFormLayout(this);
  form->addRow("Back-end architecture:", box_);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The string is held by reference, so it must outlive the dialog.
  connect(buttons, &QDialogButtonBox::accepted, this, [this, &choice, submit] {
    const QVariant data = box_->currentData();
    // Folder items carry no data, so theirs is invalid and their text is used; "(automatic)" alone
    // carries an empty string.
    choice = data.isValid() && data.toString().isEmpty() ? std::string() : box_->currentText().toStdString();
    accept();
    if (submit) submit();
  });
}

}  // namespace qv::jobwin

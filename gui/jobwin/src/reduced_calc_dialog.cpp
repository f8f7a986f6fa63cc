#include "qv/jobwin/reduced_calc_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cstdio>
#include <vector>

#include "dialog_fields.h"

namespace qv::jobwin {

ReducedCalcDialog::ReducedCalcDialog(CalcDialogInput input, bool optionHeld,
                                     std::function<void(const calc::SetupCheck&)> alert, std::function<void()> submit,
                                     QWidget* parent)
    : QDialog(parent),
      in_(std::move(input)),
      optionHeld_(optionHeld),
      alert_(std::move(alert)),
      submitFn_(std::move(submit)) {
  setWindowTitle("Calculations");
  setWindowModality(Qt::ApplicationModal);
  model_.open(in_.current, in_.anyDynamicConstraint, in_.anyConstraint, in_.applyToAll, optionHeld_);

  task_ = new QComboBox(this);
  method_ = new QComboBox(this);
  freq_ = new QCheckBox("Frequencies", this);
  printMO_ = new QCheckBox("Orbitals && Energies", this);
  thermo_ = new QCheckBox("Thermodynamics", this);
  all_ = new QCheckBox("Apply Globally", this);
  detail::makeSetupFields(this, &options_, &charge_, &mult_);
  detail::makeCommitButtons(this, &ok_, &cancel_, &submit_);
  print_ = new QPushButton("Print", this);
  ok_->setDefault(!in_.readOnly);
  ok_->setEnabled(!in_.readOnly);

  auto* form = new QFormLayout;
  form->addRow("Calculate", task_);
  form->addRow("with", method_);
  form->addRow("Total Charge:", detail::fieldWithArrows(this, charge_, true, model_.setup));
  form->addRow("Multiplicity:", detail::fieldWithArrows(this, mult_, false, model_.setup));
  auto* boxes = new QHBoxLayout;
  for (QCheckBox* b : {freq_, printMO_, thermo_}) boxes->addWidget(b);
  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(options_);
  optionRow->addWidget(print_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(all_);
  buttons->addStretch();
  buttons->addWidget(submit_);
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(boxes);
  layout->addLayout(optionRow);
  layout->addLayout(buttons);
  // Without Option the option group and the print button are left out and the window is shorter.
  options_->setVisible(optionHeld_);
  print_->setVisible(optionHeld_);

  connect(task_, &QComboBox::activated, this, [this](int) {
    if (refreshing_) return;
    readBoxes();
    model_.chooseTask(task_->currentText().toStdString());
    refresh();
  });
  connect(method_, &QComboBox::activated, this, [this](int) {
    if (refreshing_) return;
    readBoxes();
    model_.chooseMethodItem(method_->currentText().toStdString());
    refresh();
  });
  // The option box is scanned when it loses the focus.
  connect(options_, &QLineEdit::editingFinished, this, [this] {
    if (refreshing_) return;
    readBoxes();
    options_->setText(QString::fromStdString(model_.scanOptionBox(options_->text().toStdString())));
    refresh();
  });
  connect(print_, &QPushButton::clicked, this, [this] { printInstructions(); });
  detail::connectCommitButtons(this, ok_, cancel_, submit_, [this] { return commit(); }, &submitFn_);

  // The box shows the whole option line; it is not scanned on opening.
  detail::showSetupFields(model_.setup, options_, charge_, mult_);
  refresh();
  if (optionHeld_) options_->setFocus();
  adjustSize();
}

ReducedCalcDialog::~ReducedCalcDialog() { detail::disconnectChildren(this); }

void ReducedCalcDialog::readBoxes() {
  model_.freq = freq_->isChecked();
  model_.printMO = printMO_->isChecked();
  model_.thermo = thermo_->isChecked();
  model_.applyToAll = all_->isChecked();
}

void ReducedCalcDialog::refresh() {
  refreshing_ = true;
  detail::fillPopup(task_, model_.task);
  if (auto* items = qobject_cast<QStandardItemModel*>(task_->model()))
    if (items->rowCount() > 3) items->item(3)->setEnabled(model_.energyProfileEnabled);
  detail::fillPopup(method_, model_.method);
  freq_->setChecked(model_.freq);
  printMO_->setChecked(model_.printMO);
  thermo_->setChecked(model_.thermo);
  all_->setChecked(model_.applyToAll);
  refreshing_ = false;
}

int ReducedCalcDialog::commit() {
  readBoxes();
  const int st = detail::commitSetup(model_, calc::CommitReducedCalcDialog, options_, charge_, mult_, optionHeld_,
                                     in_.paramsDir, in_.all, alert_);
  refresh();
  return st;
}

int ReducedCalcDialog::printInstructions() {
  const calc::CommitTarget* t = detail::printTarget(in_.all);
  if (!t) return -1;
  readBoxes();
  model_.processControls(options_->text().toStdString());
  std::vector<char> text;
  const int st = detail::printCommandList(*t, model_.setup, &text);
  options_->setText(model_.setup.optionLine);
  refresh();
  return st;
}

void ReducedCalcDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Enter && optionHeld_) {
    readBoxes();
    options_->setText(QString::fromStdString(model_.scanOptionBox(options_->text().toStdString())));
    refresh();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (!ok_->isEnabled()) {
      QApplication::beep();
      return;
    }
    if (commit() == 0) accept();
    return;
  }
  if (detail::isCancelKey(e)) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace qv::jobwin

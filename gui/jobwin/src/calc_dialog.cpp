#include "qv/jobwin/calc_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>

#include "qv/calc/console.h"
#include "dialog_fields.h"

namespace qv::jobwin {
namespace {

void fill(QComboBox* box, const calc::CalcMenu& menu) { detail::fillPopup(box, menu); }

}  // namespace

CalcDialog::CalcDialog(CalcDialogInput input, std::function<void(const calc::SetupCheck&)> alert,
                       std::function<void()> submit, QWidget* parent)
    : QDialog(parent), in_(std::move(input)), alert_(std::move(alert)), submitFn_(std::move(submit)) {
  setWindowTitle("Calculations");
  setWindowModality(Qt::ApplicationModal);
  model_.open(in_.current, in_.anyDynamicConstraint, in_.anyFrozenAtom, in_.anyConstraint, in_.applyToAll);

  task_ = new QComboBox(this);
  family_ = new QComboBox(this);
  method_ = new QComboBox(this);
  basis_ = new QComboBox(this);
  startFrom_ = new QComboBox(this);
  preopt_ = new QComboBox(this);
  auto box = [this](const char* text) { return new QCheckBox(text, this); };
  constrain_ = box("Constraints");
  partial_ = box("Frozen Atoms");
  symmetry_ = box("Symmetry");
  freq_ = box("Frequencies");
  printMO_ = box("Orbitals && Energies");
  thermo_ = box("Thermodynamics");
  printFreq_ = box("Vibrational Modes");
  pop_ = box("Atomic Charges");
  converge_ = box("Converge");
  all_ = box("Apply Globally");
  detail::makeSetupFields(this, &options_, &charge_, &mult_);
  detail::makeCommitButtons(this, &ok_, &cancel_, &submit_);
  ok_->setDefault(true);
  ok_->setEnabled(!in_.readOnly);

  auto arrows = [this](QLineEdit* field, bool isCharge) {
    return detail::fieldWithArrows(this, field, isCharge, model_.setup);
  };

  auto* form = new QFormLayout;
  form->addRow("Calculate", task_);
  auto* methodRow = new QHBoxLayout;
  methodRow->addWidget(family_);
  methodRow->addWidget(method_);
  methodRow->addWidget(basis_);
  form->addRow("with", methodRow);
  auto* startRow = new QHBoxLayout;
  startRow->addWidget(startFrom_);
  startRow->addWidget(preopt_);
  startRow->addWidget(new QLabel("geometry.", this));
  form->addRow("Start from", startRow);
  form->addRow("Options", options_);
  form->addRow("Total Charge:", arrows(charge_, true));
  form->addRow("Multiplicity:", arrows(mult_, false));
  auto* boxes = new QGridLayout;
  QCheckBox* order[] = {constrain_, partial_, symmetry_, freq_, printMO_, thermo_, printFreq_, pop_, converge_, all_};
  for (int i = 0; i < 10; ++i) boxes->addWidget(order[i], i / 3, i % 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  if (QApplication::keyboardModifiers() & Qt::AltModifier) {
    auto* print = new QPushButton("Print", this);
    print->setObjectName("print");
    buttons->addWidget(print);
    connect(print, &QPushButton::clicked, this, [this] { printInstructions(); });
  }
  buttons->addWidget(submit_);
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(boxes);
  layout->addLayout(buttons);

  auto chosen = [this](QComboBox* b, void (calc::CalcDialogModel::*choose)(const std::string&)) {
    connect(b, &QComboBox::activated, this, [this, b, choose](int) {
      if (refreshing_) return;
      readBoxes();
      (model_.*choose)(b->currentText().toStdString());
      refresh();
    });
  };
  chosen(task_, &calc::CalcDialogModel::chooseTask);
  chosen(family_, &calc::CalcDialogModel::chooseFamily);
  chosen(method_, &calc::CalcDialogModel::chooseMethod);
  chosen(basis_, &calc::CalcDialogModel::chooseBasis);
  chosen(startFrom_, &calc::CalcDialogModel::chooseStartFrom);
  chosen(preopt_, &calc::CalcDialogModel::choosePreopt);
  connect(options_, &QLineEdit::editingFinished, this, [this] {
    readBoxes();
    options_->setText(QString::fromStdString(model_.processOptionBox(options_->text().toStdString())));
    refresh();
  });
  detail::connectCommitButtons(this, ok_, cancel_, submit_, [this] { return commit(); }, &submitFn_);

  detail::showSetupFields(model_.setup, options_, charge_, mult_);
  refresh();
  options_->setFocus();
}

CalcDialog::~CalcDialog() { detail::disconnectChildren(this); }

void CalcDialog::readBoxes() {
  model_.constrain = constrain_->isChecked();
  model_.partial = partial_->isChecked();
  model_.symmetry = symmetry_->isChecked();
  model_.freq = freq_->isChecked();
  model_.printMO = printMO_->isChecked();
  model_.thermo = thermo_->isChecked();
  model_.printFreq = printFreq_->isChecked();
  model_.pop = pop_->isChecked();
  model_.converge = converge_->isChecked();
  model_.applyToAll = all_->isChecked();
}

void CalcDialog::refresh() {
  refreshing_ = true;
  fill(task_, model_.task);
  if (auto* items = qobject_cast<QStandardItemModel*>(task_->model()))
    if (items->rowCount() > 5) items->item(5)->setEnabled(model_.energyProfileEnabled);
  fill(family_, model_.family);
  fill(method_, model_.method);
  fill(basis_, model_.basis);
  fill(startFrom_, model_.startFrom);
  startFrom_->setEnabled(model_.startFromActive);
  fill(preopt_, model_.preopt);
  constrain_->setEnabled(model_.constrainActive);
  partial_->setEnabled(model_.partialActive);
  constrain_->setChecked(model_.constrain);
  partial_->setChecked(model_.partial);
  symmetry_->setChecked(model_.symmetry);
  freq_->setChecked(model_.freq);
  printMO_->setChecked(model_.printMO);
  thermo_->setChecked(model_.thermo);
  printFreq_->setChecked(model_.printFreq);
  pop_->setChecked(model_.pop);
  converge_->setChecked(model_.converge);
  all_->setChecked(model_.applyToAll);
  refreshing_ = false;
}

int CalcDialog::commit() {
  readBoxes();
  const int st = detail::commitSetup(model_, calc::CommitCalcDialog, options_, charge_, mult_, true, in_.paramsDir,
                                     in_.all, alert_);
  refresh();
  return st;
}

int CalcDialog::printInstructions() {
  const calc::CommitTarget* t = detail::printTarget(in_.all);
  if (!t) return -1;
  readBoxes();
  model_.processControls(options_->text().toStdString());
  model_.repack();
  std::vector<char> text;
  const int st = detail::printCommandList(*t, model_.setup, &text);
  char date[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm tmv{};
  ::localtime_r(&now, &tmv);
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tmv);
  calc::AppendToConsole(date, t->name, text.data());
  options_->setText(QString::fromStdString(model_.processOptionBox(options_->text().toStdString())));
  refresh();
  return st;
}

void CalcDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return) {
    if (!ok_->isEnabled()) {
      QApplication::beep();
      return;
    }
    if (commit() == 0) accept();
    return;
  }
  if (e->key() == Qt::Key_Enter) {
    readBoxes();
    options_->setText(QString::fromStdString(model_.processOptionBox(options_->text().toStdString())));
    refresh();
    return;
  }
  if (detail::isCancelKey(e)) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace qv::jobwin

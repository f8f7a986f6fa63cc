/*
 * Builds the full calculation dialog on SetupDialog, which owns the model and runs the commit and
 * print logic. A popup choice goes straight into the model, while the boxes are copied in by
 * readOwnBoxes; showOwnControls carries the model's state back to the widgets. The constructor
 * must open the model and create every control before connectAndShow, which wires and fills them.
 */
#include "qv/jobwin/calc_dialog.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <ctime>
#include <memory>

#include "qv/calc/console.h"

namespace qv::jobwin {

// The base is constructed first and owns the model, so model_ is only a typed reference into it.
// The cast holds because this same initializer list passes a CalcDialogModel.
CalcDialog::CalcDialog(CalcDialogInput input, std::function<void(const calc::SetupCheck&)> alert,
                       std::function<void()> submit, QWidget* parent)
    : SetupDialog(std::move(input), std::make_unique<calc::CalcDialogModel>(), true, std::move(alert),
                  std::move(submit), parent),
      model_(static_cast<calc::CalcDialogModel&>(core())) {
  // The parameter has been moved from and hides the accessor of the same name, hence
  // this->input().
  const CalcDialogInput& in = this->input();
  model_.open(in.current, in.anyDynamicConstraint, in.anyFrozenAtom, in.anyConstraint, in.applyToAll);

  // Creation order is also the order in which the focus moves, so a new control belongs at its
  // place on screen.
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
  // Qt reads a single & as a shortcut mark; && shows one ampersand.
  printMO_ = box("Orbitals && Energies");
  thermo_ = box("Thermodynamics");
  printFreq_ = box("Vibrational Modes");
  pop_ = box("Atomic Charges");
  converge_ = box("Converge");
  all_ = box("Apply Globally");
  makeSetupFields();
  ok_->setDefault(true);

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
  form->addRow("Total Charge:", fieldWithArrows(charge_, true));
  form->addRow("Multiplicity:", fieldWithArrows(mult_, false));
  auto* boxes = new QGridLayout;
  QCheckBox* order[] = {constrain_, partial_, symmetry_, freq_, printMO_, thermo_, printFreq_, pop_, converge_, all_};
  // Three boxes to a row: converge_ (i = 8) lands in row 2, column 2, and all_ (i = 9) alone in
  // row 3, column 0.
  for (int i = 0; i < 10; ++i) boxes->addWidget(order[i], i / 3, i % 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // The modifier is read once, here, so pressing Option after the dialog has opened adds no
  // button.
  if (QApplication::keyboardModifiers() & Qt::AltModifier) {
    auto* print = new QPushButton("Print", this);
    print->setObjectName("print");
    buttons->addWidget(print);
    connect(print, &QPushButton::clicked, this, [this] { printInstructions(); });
  }
  stack({form, boxes}, buttons);

  onChoice(family_, [this](const std::string& n) { model_.chooseFamily(n); });
  onChoice(method_, [this](const std::string& n) { model_.chooseMethod(n); });
  onChoice(basis_, [this](const std::string& n) { model_.chooseBasis(n); });
  onChoice(startFrom_, [this](const std::string& n) { model_.chooseStartFrom(n); });
  onChoice(preopt_, [this](const std::string& n) { model_.choosePreopt(n); });
  // Called from here and not from the base constructor, where the overrides of this class could
  // not yet be reached.
  connectAndShow();
}

// Popups are absent because onChoice has already given their choices to the model.
void CalcDialog::readOwnBoxes() {
  model_.constrain = constrain_->isChecked();
  model_.partial = partial_->isChecked();
  model_.symmetry = symmetry_->isChecked();
  model_.printFreq = printFreq_->isChecked();
  model_.pop = pop_->isChecked();
  model_.converge = converge_->isChecked();
}

void CalcDialog::showOwnControls() {
  showMenu(family_, model_.family);
  showMenu(method_, model_.method);
  showMenu(basis_, model_.basis);
  showMenu(startFrom_, model_.startFrom);
  startFrom_->setEnabled(model_.startFromActive);
  showMenu(preopt_, model_.preopt);
  constrain_->setEnabled(model_.constrainActive);
  partial_->setEnabled(model_.partialActive);
  constrain_->setChecked(model_.constrain);
  partial_->setChecked(model_.partial);
  symmetry_->setChecked(model_.symmetry);
  printFreq_->setChecked(model_.printFreq);
  pop_->setChecked(model_.pop);
  converge_->setChecked(model_.converge);
}

void CalcDialog::printed(const calc::CommitTarget& target, const char* text) {
  char date[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm tmv{};
  ::localtime_r(&now, &tmv);
  // Same layout as ctime but without its newline, for example "Thu Jan  1 00:00:00 1970"; %e pads
  // a one-digit day with a space.
  std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &tmv);
  calc::AppendToConsole(date, target.name, text);
  // The box then shows what the model returns for its text, which may differ from what was typed.
  options_->setText(QString::fromStdString(model_.processOptionBox(options_->text().toStdString())));
}

}  // namespace qv::jobwin

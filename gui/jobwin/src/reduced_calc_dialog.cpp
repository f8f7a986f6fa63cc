/*
 * Builds the smaller calculation dialog, with one popup for the whole method, on top of
 * SetupDialog. The constructor opens the model first, then makes the controls, lays them out and
 * connects them, and connectAndShow() comes near the end because it fills every control from the
 * model. The base class does the committing and printing and calls back through showOwnControls()
 * and printed().
 */
#include "qv/jobwin/reduced_calc_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <memory>

namespace qv::jobwin {

ReducedCalcDialog::ReducedCalcDialog(CalcDialogInput input, bool optionHeld,
                                     std::function<void(const calc::SetupCheck&)> alert, std::function<void()> submit,
                                     QWidget* parent)
    : SetupDialog(std::move(input), std::make_unique<calc::ReducedCalcModel>(), optionHeld, std::move(alert),
                  std::move(submit), parent),
      model_(static_cast<calc::ReducedCalcModel&>(core())) {
  // The input is taken from the base class, since the constructor's own parameter has been moved
  // from by now.
  const CalcDialogInput& in = this->input();
  // The model must hold the current set-up before connectAndShow() copies it into the fields.
  model_.open(in.current, in.anyDynamicConstraint, in.anyConstraint, in.applyToAll, optionHeld);

  task_ = new QComboBox(this);
  method_ = new QComboBox(this);
  freq_ = new QCheckBox("Frequencies", this);
  printMO_ = new QCheckBox("Orbitals && Energies", this);
  thermo_ = new QCheckBox("Thermodynamics", this);
  all_ = new QCheckBox("Apply Globally", this);
  makeSetupFields();
  print_ = new QPushButton("Print", this);
  // A read-only document has OK disabled by makeSetupFields(), so it is not made the default
  // button either.
  ok_->setDefault(!in.readOnly);

  auto* form = new QFormLayout;
  form->addRow("Calculate", task_);
  form->addRow("with", method_);
  form->addRow("Total Charge:", fieldWithArrows(charge_, true));
  form->addRow("Multiplicity:", fieldWithArrows(mult_, false));
  auto* boxes = new QHBoxLayout;
  for (QCheckBox* b : {freq_, printMO_, thermo_}) boxes->addWidget(b);
  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(options_);
  optionRow->addWidget(print_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(all_);
  buttons->addStretch();
  stack({form, boxes, optionRow}, buttons);
  // Without Option the option group and the print button are left out and the window is shorter.
  options_->setVisible(optionHeld);
  print_->setVisible(optionHeld);

  onChoice(method_, [this](const std::string& item) { model_.chooseMethodItem(item); });
  connect(print_, &QPushButton::clicked, this, [this] { printInstructions(); });
  // The box shows the whole option line; it is not scanned on opening.
  connectAndShow();
  adjustSize();
}

// Called from the middle of refresh(), while refreshing_ keeps the popup's handler quiet.
void ReducedCalcDialog::showOwnControls() { showMenu(method_, model_.method); }

// Printing runs the box's text through the model, which may change the option line, so the box is
// set to the model's text again.
void ReducedCalcDialog::printed(const calc::CommitTarget&, const char*) { options_->setText(model_.setup.optionLine); }

}  // namespace qv::jobwin

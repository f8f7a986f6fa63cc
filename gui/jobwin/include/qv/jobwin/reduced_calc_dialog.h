// The reduced calculation dialog: the same set-up in fewer controls (a task popup, one method
// popup that fixes family, method and basis together, three boxes, charge and multiplicity), and
// the option box with the print button only when Option was held as it opened. It commits with
// the calculation dialog's checks; Cancel leaves every molecule as it was.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <functional>

#include "qv/calc/calc_dialog_model.h"
#include "qv/jobwin/setup_dialog.h"

namespace qv::jobwin {

class ReducedCalcDialog : public SetupDialog {
  Q_OBJECT
 public:
  // optionHeld: Option was down as the command opened it (the option box and the print button).
  ReducedCalcDialog(CalcDialogInput input, bool optionHeld, std::function<void(const calc::SetupCheck&)> alert,
                    std::function<void()> submit, QWidget* parent = nullptr);
  const calc::ReducedCalcModel& model() const { return model_; }
  QComboBox* methodPopup() const { return method_; }
  // The print button lists the commands on the standard error stream only.
  QPushButton* printButton() const { return print_; }

 private:
  void showOwnControls() override;
  void printed(const calc::CommitTarget& target, const char* text) override;
  calc::ReducedCalcModel& model_;
  QComboBox* method_;
  QPushButton* print_;
};

}  // namespace qv::jobwin

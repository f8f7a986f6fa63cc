// The reduced calculation dialog: the same set-up in fewer controls (a task popup, one method
// popup that fixes family, method and basis together, three boxes, charge and multiplicity), and
// the option box with the print button only when Option was held as it opened. It commits with
// the calculation dialog's checks; Cancel leaves every molecule as it was.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "qv/jobwin/calc_dialog.h"

namespace qv::jobwin {

class ReducedCalcDialog : public QDialog {
  Q_OBJECT
 public:
  // optionHeld: Option was down as the command opened it (the option box and the print button).
  ReducedCalcDialog(CalcDialogInput input, bool optionHeld, std::function<void(const calc::SetupCheck&)> alert,
                    std::function<void()> submit, QWidget* parent = nullptr);
  ~ReducedCalcDialog() override;
  const calc::ReducedCalcModel& model() const { return model_; }
  QComboBox* taskPopup() const { return task_; }
  QComboBox* methodPopup() const { return method_; }
  QLineEdit* optionBox() const { return options_; }
  QLineEdit* chargeField() const { return charge_; }
  QLineEdit* multiplicityField() const { return mult_; }
  QCheckBox* frequenciesBox() const { return freq_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* submitButton() const { return submit_; }
  QPushButton* printButton() const { return print_; }
  // The print button: the current molecule's command list to the standard error stream only.
  int printInstructions();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int commit();
  void refresh();
  void readBoxes();
  CalcDialogInput in_;
  bool optionHeld_;
  calc::ReducedCalcModel model_;
  std::function<void(const calc::SetupCheck&)> alert_;
  std::function<void()> submitFn_;
  bool refreshing_ = false;
  QComboBox *task_, *method_;
  QCheckBox *freq_, *printMO_, *thermo_, *all_;
  QLineEdit *options_, *charge_, *mult_;
  QPushButton *ok_, *cancel_, *submit_, *print_;
};

}  // namespace qv::jobwin

// What both calculation dialogs are: a window over a working copy of the current molecule's
// set-up with a task popup, the frequencies, orbitals, thermodynamics and apply-to-all boxes, the
// option box, the charge and multiplicity fields with their arrows and OK, Cancel and Submit. OK
// checks the set-up for each molecule it reaches and stores it, Submit stores it and submits the
// list, Cancel leaves every molecule as it was. Each dialog adds its own popups and boxes.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "qv/calc/calc_dialog_model.h"

namespace qv::jobwin {

struct CalcDialogInput {
  calc::NewSetup current;                 // the current molecule's set-up
  std::vector<calc::CommitTarget> all;  // every molecule of the list, the current one first
  bool applyToAll = false;
  bool anyDynamicConstraint = false, anyFrozenAtom = false, anyConstraint = false;
  bool readOnly = false;            // the current molecule's document may not be written
  std::string paramsDir;
};

class SetupDialog : public QDialog {
  Q_OBJECT
 public:
  ~SetupDialog() override;
  QComboBox* taskPopup() const { return task_; }
  QLineEdit* optionBox() const { return options_; }
  QLineEdit* chargeField() const { return charge_; }
  QLineEdit* multiplicityField() const { return mult_; }
  QCheckBox* frequenciesBox() const { return freq_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* submitButton() const { return submit_; }
  bool applyToAll() const { return core_->applyToAll; }
  // The print button: the current molecule's command list to the standard error stream (and
  // wherever the dialog sends it besides). The check's status.
  int printInstructions();

 protected:
  // alert shows a refusal; submit is called after a committed Submit. optionBoxShown: the option
  // box is there to type in (Enter reads it, and a commit shows what the check left of it).
  SetupDialog(CalcDialogInput input, std::unique_ptr<calc::SetupDialogModel> model, bool optionBoxShown,
              std::function<void(const calc::SetupCheck&)> alert, std::function<void()> submit, QWidget* parent);
  void keyPressEvent(QKeyEvent* event) override;

  // The dialog's boxes made in the order it shows them, then these: the option box, the charge
  // and multiplicity fields with their key filters, and the buttons (OK inactive while the
  // document is read-only).
  void makeSetupFields();
  // The field with its up and down arrows, which step the charge (-10..10) or multiplicity
  // (1..10) from what the field says.
  QHBoxLayout* fieldWithArrows(QLineEdit* field, bool isCharge);
  // The rows one over the other, and last the button row ending in Submit, Cancel and OK.
  void stack(std::initializer_list<QLayout*> rows, QHBoxLayout* buttons);
  // A choice in the popup goes to the model and the controls follow.
  void onChoice(QComboBox* popup, std::function<void(const std::string&)> choose);
  // Connects the task popup, the option box (read when it loses the focus) and the buttons, and
  // shows the set-up: the whole option line, the charge and the multiplicity; the option box,
  // when shown, takes the focus.
  void connectAndShow();
  // A popup shows a menu of the model: its items, the chosen one, and whether it is shown.
  static void showMenu(QComboBox* popup, const calc::CalcMenu& menu);

  // The dialog's own popups and boxes from the model, and its own boxes into it.
  virtual void showOwnControls() = 0;
  virtual void readOwnBoxes() {}
  // After the print button's list, as the dialog wants it: text is the command list.
  virtual void printed(const calc::CommitTarget& target, const char* text) = 0;

  calc::SetupDialogModel& core() { return *core_; }
  const CalcDialogInput& input() const { return in_; }

  // Made by each dialog among its own controls, in the order it shows them (the focus moves in
  // that order).
  QComboBox* task_ = nullptr;
  QCheckBox *freq_ = nullptr, *printMO_ = nullptr, *thermo_ = nullptr, *all_ = nullptr;
  QLineEdit *options_ = nullptr, *charge_ = nullptr, *mult_ = nullptr;
  QPushButton *ok_ = nullptr, *cancel_ = nullptr, *submit_ = nullptr;

 private:
  int commit();
  void refresh();
  void readBoxes();
  void readOptionBox();
  CalcDialogInput in_;
  std::unique_ptr<calc::SetupDialogModel> core_;
  bool optionBoxShown_;
  std::function<void(const calc::SetupCheck&)> alert_;
  std::function<void()> submitFn_;
  bool refreshing_ = false;
};

}  // namespace qv::jobwin

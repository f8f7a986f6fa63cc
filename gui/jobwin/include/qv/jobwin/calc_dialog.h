// The calculation dialog: sets up the calculation of the current molecule (or of every molecule
// of its list), checks it for each of them and stores it (OK) or stores it and submits the list
// (Submit). Cancel leaves every molecule as it was.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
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

class CalcDialog : public QDialog {
  Q_OBJECT
 public:
  // alert shows a refusal; submit is called after a committed Submit.
  CalcDialog(CalcDialogInput input, std::function<void(const calc::SetupCheck&)> alert,
             std::function<void()> submit, QWidget* parent = nullptr);
  ~CalcDialog() override;
  const calc::CalcDialogModel& model() const { return model_; }
  QComboBox* taskPopup() const { return task_; }
  QComboBox* familyPopup() const { return family_; }
  QComboBox* methodPopup() const { return method_; }
  QComboBox* basisPopup() const { return basis_; }
  QComboBox* startFromPopup() const { return startFrom_; }
  QLineEdit* optionBox() const { return options_; }
  QLineEdit* chargeField() const { return charge_; }
  QLineEdit* multiplicityField() const { return mult_; }
  QCheckBox* symmetryBox() const { return symmetry_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* submitButton() const { return submit_; }
  bool applyToAll() const { return model_.applyToAll; }
  // The print button (shown when Option is held at opening): the current molecule's command list
  // to the standard error stream and the console file. The check's status.
  int printInstructions();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int commit();
  void refresh();
  void readBoxes();
  CalcDialogInput in_;
  calc::CalcDialogModel model_;
  std::function<void(const calc::SetupCheck&)> alert_;
  std::function<void()> submitFn_;
  bool refreshing_ = false;
  QComboBox *task_, *family_, *method_, *basis_, *startFrom_, *preopt_;
  QCheckBox *constrain_, *partial_, *symmetry_, *freq_, *printMO_, *thermo_, *printFreq_, *pop_, *converge_, *all_;
  QLineEdit *options_, *charge_, *mult_;
  QPushButton *ok_, *cancel_, *submit_;
};

}  // namespace qv::jobwin

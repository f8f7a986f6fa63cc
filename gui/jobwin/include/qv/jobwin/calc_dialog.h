// The calculation dialog: sets up the calculation of the current molecule (or of every molecule
// of its list) with popups for task, method family, method, basis and the starting geometry and
// the boxes of every job and printing option, checks it for each of them and stores it (OK) or
// stores it and submits the list (Submit). Cancel leaves every molecule as it was.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <functional>

#include "qv/calc/calc_dialog_model.h"
#include "qv/jobwin/setup_dialog.h"

namespace qv::jobwin {

class CalcDialog : public SetupDialog {
  Q_OBJECT
 public:
  // alert shows a refusal; submit is called after a committed Submit.
  CalcDialog(CalcDialogInput input, std::function<void(const calc::SetupCheck&)> alert,
             std::function<void()> submit, QWidget* parent = nullptr);
  const calc::CalcDialogModel& model() const { return model_; }
  QComboBox* familyPopup() const { return family_; }
  QComboBox* methodPopup() const { return method_; }
  QComboBox* basisPopup() const { return basis_; }
  QComboBox* startFromPopup() const { return startFrom_; }
  QCheckBox* symmetryBox() const { return symmetry_; }

 private:
  void showOwnControls() override;
  void readOwnBoxes() override;
  // The print button (shown when Option is held at opening) also appends the list to the
  // console file.
  void printed(const calc::CommitTarget& target, const char* text) override;
  calc::CalcDialogModel& model_;
  QComboBox *family_, *method_, *basis_, *startFrom_, *preopt_;
  QCheckBox *constrain_, *partial_, *symmetry_, *printFreq_, *pop_, *converge_;
};

}  // namespace qv::jobwin

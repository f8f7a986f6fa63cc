// The peptide termination dialog: how TerminateFragment closes the N and C ends of every peptide
// of the current molecule. Return or Enter accept, Ctrl+period cancels.
#pragma once

#include <QDialog>
#include <functional>

#include "qv/builder/build_mode.h"

class QComboBox;
class QPushButton;

namespace qv::builder::kit {

class TermPepDialog : public QDialog {
  Q_OBJECT
 public:
  // The choices start from the record's ends and go back to it on OK.
  explicit TermPepDialog(BuildModeRecord& mode, QWidget* parent = nullptr);
  // OK's action with the two choices (C terminus 1 CO2-, 2 CO2H; N terminus 1 NH3+, 2 NH2).
  std::function<void(int cTerminus, int nTerminus)> terminate;
  QComboBox* cTerminusChoice() const { return c_; }
  QComboBox* nTerminusChoice() const { return n_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void accept() override;
  BuildModeRecord& mode_;
  QComboBox* c_;
  QComboBox* n_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace qv::builder::kit

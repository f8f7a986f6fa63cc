// The custom SMILES dialog: builds the typed SMILES into the kit's custom slot molecule,
// optionally relaxes it with the minimiser while the dialog stays open, and shows the reader's
// message with the unread part selected when the text does not read.
#pragma once

#include <QDialog>
#include <string>

#include "qv/builder/library.h"
#include "qv/builder/minimizer.h"
#include "qv/molecule/molecule.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv::builder::kit {

class CustomSmilesDialog : public QDialog {
  Q_OBJECT
 public:
  // slot: the custom-SMILES molecule the dialog builds into (the caller's); the minimiser
  // optimises what it built.
  CustomSmilesDialog(Minimizer& minimizer, qv::molecule::MoleculeRecord* slot, QWidget* parent = nullptr);
  // Each OK takes the library's custom-SMILES molecule for the build (the oldest slot, made the
  // newest); a text that does not read gives it back what it held.
  CustomSmilesDialog(Minimizer& minimizer, KitLibrary* library, QWidget* parent = nullptr);
  // The molecule the last OK built into.
  qv::molecule::MoleculeRecord* slot() const { return slot_; }
  ~CustomSmilesDialog() override;
  QLineEdit* smilesBox() const { return smiles_; }
  QLabel* messageText() const { return message_; }
  QCheckBox* optimiseBox() const { return optimise_; }
  QProgressBar* progress() const { return progress_; }
  QPushButton* okButton() const { return ok_; }
  // "ok  " or "not!" once dismissed.
  const char* result() const { return result_; }
  // The OK command: 1 when the text did not read (the dialog stays open).
  int commandOK();
  void commandCancel();

 private:
  void poll();
  void dismiss(const char* code);
  Minimizer& minimizer_;
  qv::molecule::MoleculeRecord* slot_;
  KitLibrary* library_ = nullptr;
  QLineEdit* smiles_;
  QLabel* message_;
  QCheckBox* optimise_;
  QProgressBar* progress_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QTimer* timer_;
  std::string before_;  // the slot's structure text before this build
  char result_[5] = {0, 0, 0, 0, 0};
};

}  // namespace qv::builder::kit

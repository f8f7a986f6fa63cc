/*
 * Asks how the two ends of a peptide are to be closed and hands the answer on. The choices start
 * from the build mode record and go back to it only on acceptance, so cancelling leaves the record
 * as it was. Button and keyboard both end in the same accept or reject.
 */
#include "qv/builder/kit/term_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "qv/builder/build_mode.h"

namespace qv::builder::kit {

TermPepDialog::TermPepDialog(BuildModeRecord& mode, QWidget* parent) : QDialog(parent), mode_(mode) {
  setWindowTitle("Terminate");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  // Item i + 1 is choice value i + 1.
  c_ = new QComboBox;
  c_->addItems({"Carboxylate (CO2-)", "Carboxylic acid (CO2H)"});
  n_ = new QComboBox;
  n_->addItems({"Ammonium (NH3+)", "Amine (NH2)"});
  // Only 2 selects the second item; any other stored value shows the first.
  c_->setCurrentIndex(mode_.cTerminus == 2 ? 1 : 0);
  n_->setCurrentIndex(mode_.nTerminus == 2 ? 1 : 0);
  form->addRow("C terminus:", c_);
  form->addRow("N terminus:", n_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton("Cancel");
  ok_ = new QPushButton("OK");
  ok_->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &TermPepDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TermPepDialog::accept() {
  BuildModeRecord& bm = mode_;
  bm.cTerminus = c_->currentIndex() + 1;
  bm.nTerminus = n_->currentIndex() + 1;
  // The record is already updated when the optional callback runs, and the dialog closes after it
  // returns.
  if (terminate) terminate(bm.cTerminus, bm.nTerminus);
  QDialog::accept();
}

// Return and Enter accept here, before QDialog can pass them to a default button.
void TermPepDialog::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  if (e->key() == Qt::Key_Period && (e->modifiers() & Qt::ControlModifier)) {
    cancel_->setDown(true);  // shown pressed as it closes
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace qv::builder::kit

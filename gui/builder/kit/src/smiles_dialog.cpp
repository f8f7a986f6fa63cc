// The custom SMILES dialog.
#include "qv/builder/kit/smiles_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "qv/builder/minimizer.h"
#include "qv/formats/smiles.h"
#include "qv/formats/structure_text.h"
#include "qv/prefs/prefs.h"
#include "qv/textbuf/stringbuf.h"

namespace qv::builder::kit {

namespace {

constexpr const char* kOptimizeKey = "OptimizeSmilesStrings";

// A preference that was never stored counts as on. A stored one is on only when it reads "yes" in
// any letter case, so "YES" ticks the box and "1" does not.
bool optimiseByDefault() {
  const std::optional<std::string> v = qv::prefs::getString(qv::prefs::kAppDomain, kOptimizeKey);
  if (!v) return true;
  return QString::fromStdString(*v).compare("yes", Qt::CaseInsensitive) == 0;
}

// Gives the structure as text that outlives the molecule's later changes. A failed save gives an
// empty string, and the buffer is disposed of on either path, after its bytes are copied out.
std::string structureText(qv::molecule::MoleculeRecord* m) {
  qv::textbuf::QVStringBuf* buf = nullptr;
  std::string out;
  if (qv::formats::SaveStructure(&buf, m->mainStructure, 1) == 0 && buf)
    out.assign(qv::textbuf::GetQVStringBuffer(buf), static_cast<size_t>(qv::textbuf::GetQVStringLen(buf)));
  qv::textbuf::DisposeQVString(&buf);
  return out;
}

}  // namespace

CustomSmilesDialog::CustomSmilesDialog(Minimizer& minimizer, qv::molecule::MoleculeRecord* slot,
                                       QWidget* parent)
    : QDialog(parent), minimizer_(minimizer), slot_(slot) {
  setWindowTitle(tr("Custom SMILES"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  smiles_ = new QLineEdit;
  message_ = new QLabel;
  optimise_ = new QCheckBox(tr("Optimize"));
  optimise_->setChecked(optimiseByDefault());
  progress_ = new QProgressBar;
  // Equal minimum and maximum make Qt draw a busy indicator instead of a percentage.
  progress_->setRange(0, 0);
  progress_->hide();
  ok_ = new QPushButton(tr("OK"));
  cancel_ = new QPushButton(tr("Cancel"));
  ok_->setDefault(true);
  layout->addWidget(smiles_);
  layout->addWidget(message_);
  layout->addWidget(progress_);
  auto* row = new QHBoxLayout;
  row->addWidget(optimise_);
  row->addStretch();
  row->addWidget(cancel_);
  row->addWidget(ok_);
  layout->addLayout(row);
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { poll(); });
  connect(ok_, &QPushButton::clicked, this, [this] { commandOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { commandCancel(); });
  // Connected after setChecked above, so filling in the stored choice does not write it back. A
  // user's toggle is saved at once, even if the dialog is then cancelled.
  connect(optimise_, &QCheckBox::toggled, this, [](bool on) {
    qv::prefs::setValue(qv::prefs::kAppDomain, kOptimizeKey, qv::prefs::Value(std::string(on ? "yes" : "no")));
    qv::prefs::synchronize(qv::prefs::kAppDomain);
  });
  smiles_->setFocus();
}

// Starts without a slot; commandOK asks the library for one each time it gets text to read.
CustomSmilesDialog::CustomSmilesDialog(Minimizer& minimizer, KitLibrary* library, QWidget* parent)
    : CustomSmilesDialog(minimizer, static_cast<qv::molecule::MoleculeRecord*>(nullptr), parent) {
  library_ = library;
}

// A run still working on this slot is cancelled and waited for before the dialog goes. A run on
// another molecule is left alone.
CustomSmilesDialog::~CustomSmilesDialog() {
  if (slot_ && minimizer_.isMinimizerRunning() == slot_) {
    minimizer_.cancelMinimizer();
    minimizer_.WaitForMinimizer(slot_);
  }
}

// Returns 0 when the text was read, and also when there is no text or no slot. A reading error
// gives 1, and a failed rotation or minimizer start passes on its own status.
int CustomSmilesDialog::commandOK() {
  const std::string text = smiles_->text().toStdString();
  if (text.empty()) return 0;
  std::string previousSmiles;
  if (library_) {
    // The rotation saves the slot's structure and SMILES text and empties it.
    if (int st = GetAvailableCustomSmilesMol(*library_, &slot_, &before_, &previousSmiles)) return st;
  } else {
    if (!slot_) return 0;
    // Both copies must be taken before the reader writes into the slot, since the error path
    // restores from them.
    before_ = structureText(slot_);
    if (slot_->smiles) previousSmiles = slot_->smiles;
  }
  // The slot owns its text as a malloc'd string, hence free and strdup. Empty text is stored as
  // null.
  auto setSmiles = [this](const std::string& t) {
    std::free(slot_->smiles);
    slot_->smiles = t.empty() ? nullptr : strdup(t.c_str());
  };
  qv::formats::CSmilesReader reader;
  std::string error;
  int position = 0;
  if (reader.GetFromSmiles(slot_, text, error, &position) != 0) {
    // The slot gets back what it held; the unread part of the text is selected.
    qv::molecule::freeMoleculeData(slot_);
    qv::molecule::initMolecule(slot_, 0);
    if (!before_.empty()) qv::formats::ReadStructure(before_.c_str(), slot_->mainStructure, nullptr);
    qv::molecule::verifyFragments(slot_);
    setSmiles(previousSmiles);
    message_->setText(QString::fromStdString(error));
    // The position is clamped to the text. For "C(C", position 1 selects the last two characters,
    // while position 3 leaves nothing to select and puts the cursor at the end.
    const int from = std::max(0, std::min(position, static_cast<int>(text.size())));
    if (from < static_cast<int>(text.size())) smiles_->setSelection(from, static_cast<int>(text.size()) - from);
    else smiles_->setCursorPosition(from);
    return 1;
  }
  qv::molecule::verifyFragments(slot_);
  qv::molecule::loadVDWRadius(slot_->mainStructure);
  qv::molecule::fillLabels(slot_->mainStructure);
  setSmiles(text);
  message_->clear();
  if (optimise_->isChecked()) {
    optimise_->hide();
    progress_->show();
    // While a run is on, the slot must not be read into again, so OK stays disabled.
    ok_->setEnabled(false);
    const int st = minimizer_.StartMinimize(slot_, kSmilesMinimizeKeywords);
    if (st != 0) {
      optimise_->show();
      progress_->hide();
      ok_->setEnabled(true);
      return st;
    }
    // From here poll decides when the dialog closes; the 0 returned below only means that the run
    // has started.
    timer_->start();
    return 0;
  }
  dismiss("ok  ");
  return 0;
}

void CustomSmilesDialog::commandCancel() {
  if (slot_ && minimizer_.isMinimizerRunning() == slot_) {
    minimizer_.cancelMinimizer();  // the poll closes the dialog
    return;
  }
  dismiss("not!");
}

void CustomSmilesDialog::poll() {
  MinimizeProgress p;
  // Only status 2 ends the wait; any other leaves the timer running for another look 100 ms later.
  if (minimizer_.CheckForMinimizeResults(slot_, &p) != 2) return;
  timer_->stop();
  dismiss(p.stopped ? "not!" : "ok  ");
}

void CustomSmilesDialog::dismiss(const char* code) {
  // Codes are exactly four characters, padded with spaces, and are copied without the terminating
  // zero.
  std::memcpy(result_, code, 4);
  if (std::strcmp(code, "ok  ") == 0) accept();
  else reject();
}

}  // namespace qv::builder::kit

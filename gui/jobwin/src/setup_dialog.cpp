/*
 * Holds what the calculation dialogs share: the fields, the buttons, and the traffic between the
 * controls and the model core_. Each user action follows one path: readBoxes() copies the check
 * boxes into the model, the model changes, and refresh() writes the model back into the controls.
 * refreshing_ is set meanwhile, so handlers do not take the dialog's own changes for the user's.
 * commit() checks the set-up and stores it for the molecules, and printInstructions() only prints
 * what would be run.
 */
#include "qv/jobwin/setup_dialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <cstdio>

namespace qv::jobwin {
namespace {

// A field's key filter: letters turned into capitals, and only the characters it keeps.
class CapitalsValidator : public QValidator {
 public:
  CapitalsValidator(bool (*keeps)(QChar), QObject* parent) : QValidator(parent), keeps_(keeps) {}
  // Changes the text in place and never answers Intermediate, so an edit is either taken in
  // capitals or refused as a whole. Typed keys are judged one by one, but a paste with a single
  // unwanted character is refused entirely.
  State validate(QString& text, int&) const override {
    text = text.toUpper();
    for (const QChar c : text)
      if (!keeps_(c)) return Invalid;
    return Acceptable;
  }

 private:
  bool (*keeps_)(QChar);
};

// The option box takes printable characters but "~".
bool optionBoxKeeps(QChar c) { return c.unicode() >= 28 && c.unicode() <= 125; }
// Charge and multiplicity: "+", "-", digits and letters.
bool fieldKeeps(QChar c) { return (c.isLetterOrNumber() && c.unicode() < 128) || c == '+' || c == '-'; }

// Escape and Control-period cancel the dialog.
bool isCancelKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Period && (e->modifiers() & Qt::ControlModifier));
}

}  // namespace

// Makes no controls. A derived constructor calls makeSetupFields(), fieldWithArrows() and stack(),
// creates the popups and check boxes itself, and calls connectAndShow() once all of them exist.
SetupDialog::SetupDialog(CalcDialogInput input, std::unique_ptr<calc::SetupDialogModel> model, bool optionBoxShown,
                         std::function<void(const calc::SetupCheck&)> alert, std::function<void()> submit,
                         QWidget* parent)
    : QDialog(parent),
      in_(std::move(input)),
      core_(std::move(model)),
      optionBoxShown_(optionBoxShown),
      alert_(std::move(alert)),
      submitFn_(std::move(submit)) {
  setWindowTitle("Calculations");
  setWindowModality(Qt::ApplicationModal);
}

// The children go after the dialog's members; a focus change on the way out must not reach the
// handlers.
SetupDialog::~SetupDialog() {
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void SetupDialog::makeSetupFields() {
  options_ = new QLineEdit(this);
  options_->setValidator(new CapitalsValidator(optionBoxKeeps, options_));
  options_->setMaxLength(255);
  charge_ = new QLineEdit(this);
  mult_ = new QLineEdit(this);
  charge_->setValidator(new CapitalsValidator(fieldKeeps, charge_));
  mult_->setValidator(new CapitalsValidator(fieldKeeps, mult_));
  ok_ = new QPushButton("OK", this);
  cancel_ = new QPushButton("Cancel", this);
  submit_ = new QPushButton("Submit", this);
  ok_->setEnabled(!in_.readOnly);
}

QHBoxLayout* SetupDialog::fieldWithArrows(QLineEdit* field, bool isCharge) {
  auto* up = new QToolButton(this);
  auto* down = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  // The typed text is read before the step, so the arrow moves on from what the field shows even
  // if that was never committed. The charge stays within -10 and 10 and the multiplicity within 1
  // and 10: a charge of 0 steps up to 1, and one of 10 stays there.
  auto step = [this, field, isCharge](int d) {
    calc::NewSetup& setup = core_->setup;
    int c = setup.charge, m = setup.multiplicity;
    if (isCharge) {
      calc::validateCharge(field->text().toStdString(), "", 1000, &c);
      setup.charge = std::clamp(c + d, -10, 10);
      field->setText(QString::fromStdString(calc::ChargeFieldText(setup.charge)));
    } else {
      calc::validateMultiplicity(field->text().toStdString(), &m);
      setup.multiplicity = std::clamp(m + d, 1, 10);
      field->setText(QString::fromStdString(calc::MultiplicityFieldText(setup.multiplicity)));
    }
  };
  connect(up, &QToolButton::clicked, this, [step] { step(1); });
  connect(down, &QToolButton::clicked, this, [step] { step(-1); });
  auto* row = new QHBoxLayout;
  row->addWidget(field);
  row->addWidget(up);
  row->addWidget(down);
  return row;
}

void SetupDialog::stack(std::initializer_list<QLayout*> rows, QHBoxLayout* buttons) {
  buttons->addWidget(submit_);
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  // The layout is installed on the dialog itself, so this is to be called once.
  auto* layout = new QVBoxLayout(this);
  for (QLayout* row : rows) layout->addLayout(row);
  layout->addLayout(buttons);
}

// The check boxes are read before the choice is made, because refresh() writes them anew from the
// model and would otherwise undo a click made since the last refresh.
void SetupDialog::onChoice(QComboBox* popup, std::function<void(const std::string&)> choose) {
  connect(popup, &QComboBox::activated, this, [this, popup, choose = std::move(choose)](int) {
    if (refreshing_) return;
    readBoxes();
    choose(popup->currentText().toStdString());
    refresh();
  });
}

// Comes last in a derived constructor: refresh() reaches the popups and check boxes, which must
// all exist by then.
void SetupDialog::connectAndShow() {
  onChoice(task_, [this](const std::string& name) { core_->chooseTask(name); });
  // This fires when the box loses the focus as well, so typed words are also read when the user
  // moves on to another control.
  connect(options_, &QLineEdit::editingFinished, this, [this] { readOptionBox(); });
  // OK commits and closes, Submit commits, closes and then submits, Cancel closes. A commit that
  // does not pass keeps the dialog open.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (commit() == 0) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(submit_, &QPushButton::clicked, this, [this] {
    if (commit() != 0) return;
    accept();
    if (submitFn_) submitFn_();
  });
  options_->setText(core_->setup.optionLine);
  charge_->setText(QString::fromStdString(calc::ChargeFieldText(core_->setup.charge)));
  mult_->setText(QString::fromStdString(calc::MultiplicityFieldText(core_->setup.multiplicity)));
  refresh();
  if (optionBoxShown_) options_->setFocus();
}

// The popup is filled from scratch each time, since the items may change with the other choices; a
// menu that does not apply is hidden.
void SetupDialog::showMenu(QComboBox* popup, const calc::CalcMenu& menu) {
  popup->clear();
  for (const std::string& item : menu.items) popup->addItem(QString::fromStdString(item));
  popup->setCurrentIndex(menu.selected);
  popup->setVisible(menu.shown);
}

void SetupDialog::refresh() {
  refreshing_ = true;
  showMenu(task_, core_->task);
  // showMenu() has just made new items, which start out enabled, so the state of this one has to
  // be set again on every refresh.
  if (auto* items = qobject_cast<QStandardItemModel*>(task_->model()))
    for (int i = 0; i < items->rowCount(); ++i)
      if (items->item(i)->text() == "Energy Profile") items->item(i)->setEnabled(core_->energyProfileEnabled);
  showOwnControls();
  freq_->setChecked(core_->freq);
  printMO_->setChecked(core_->printMO);
  thermo_->setChecked(core_->thermo);
  all_->setChecked(core_->applyToAll);
  refreshing_ = false;
}

void SetupDialog::readBoxes() {
  core_->freq = freq_->isChecked();
  core_->printMO = printMO_->isChecked();
  core_->thermo = thermo_->isChecked();
  core_->applyToAll = all_->isChecked();
  readOwnBoxes();
}

// The model takes the words it knows out of the text and hands back the rest: "6-31g** nosymtry
// maxcycle=5" leaves "MAXCYCLE=5". The check boxes are read first, so a typed word has the last
// say over them.
void SetupDialog::readOptionBox() {
  if (refreshing_) return;
  readBoxes();
  options_->setText(QString::fromStdString(core_->readOptionBox(options_->text().toStdString())));
  refresh();
}

// The set-up is checked for the molecules Apply Globally reaches (every one of the list, else the
// current one), Option read from the keyboard; a refusal goes to the alert, and on success each
// molecule keeps the mode the check gave it.
int SetupDialog::commit() {
  readBoxes();
  const bool option = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
  std::vector<calc::CommitTarget> targets;
  // The first molecule of the list is the current one. targets holds copies, so in_.all stays as
  // it was until the check has passed.
  if (!in_.all.empty()) {
    if (core_->applyToAll) targets = in_.all;
    else targets.push_back(in_.all.front());
  }
  calc::SetupCheck why;
  const int st = calc::CommitCalcDialog(*core_, options_->text().toStdString(), charge_->text().toStdString(),
                                        mult_->text().toStdString(), option, in_.paramsDir, targets, &why);
  if (optionBoxShown_) options_->setText(core_->setup.optionLine);
  // Only this status brings up the alert; any other failure just keeps the dialog open.
  if (st == -128 && alert_) alert_(why);
  // targets is either the whole list or its first entry, so the same index fits both: with Apply
  // Globally off only in_.all[0] gets a new mode.
  for (size_t i = 0; st == 0 && i < targets.size(); ++i) in_.all[i].mode = targets[i].mode;
  refresh();
  return st;
}

// Runs the command list on the model's set-up and stores nothing in the molecule. The boxes and
// the option text go into the model first, so words typed but not yet read are printed too.
// Returns -1 without a current molecule, else the status of RunCmdList().
int SetupDialog::printInstructions() {
  if (in_.all.empty() || in_.all.front().molecule == nullptr) {
    std::fputs("PrintCalcInstructionsToConsole: couldn't determine current Molecule\n", stderr);
    return -1;
  }
  const calc::CommitTarget& t = in_.all.front();
  readBoxes();
  core_->processControls(options_->text().toStdString());
  core_->repack();
  // The buffer starts out zeroed, so it is a valid empty string if nothing is written into it.
  std::vector<char> text(calc::kCalcCmdListSize, 0);
  int mode = 0;
  const int st = calc::RunCmdList(t.molecule, &core_->setup, t.history, &mode, text.data(), calc::kCalcCmdListSize);
  std::fputs(text.data(), stderr);
  printed(t, text.data());
  refresh();
  return st;
}

void SetupDialog::keyPressEvent(QKeyEvent* e) {
  // Key_Enter is the keypad's key. With the option box shown it only reads that box, so this test
  // must come before the one that treats both keys as OK.
  if (e->key() == Qt::Key_Enter && optionBoxShown_) {
    readOptionBox();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // OK is disabled for a read-only document; without this test Return would commit past the
    // button.
    if (!ok_->isEnabled()) {
      QApplication::beep();
      return;
    }
    if (commit() == 0) accept();
    return;
  }
  if (isCancelKey(e)) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace qv::jobwin

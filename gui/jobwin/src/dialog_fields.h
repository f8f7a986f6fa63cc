// Pieces both calculation dialogs share: the key filters of the option box and of the charge and
// multiplicity fields, the field with its little arrows, the commit buttons and what a commit
// reaches, and the print button's command list.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QValidator>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qv/calc/calc_dialog_model.h"

namespace qv::jobwin::detail {

// The option box takes printable characters but "~", letters in capitals.
class OptionValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& text, int&) const override {
    text = text.toUpper();
    for (const QChar c : text)
      if (c.unicode() < 28 || c.unicode() > 125) return Invalid;
    return Acceptable;
  }
};

// Charge and multiplicity: "+", "-", digits and letters, in capitals.
class FieldValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& text, int&) const override {
    text = text.toUpper();
    for (const QChar c : text)
      if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '+' && c != '-') return Invalid;
    return Acceptable;
  }
};

// A popup shows a menu of the model: its items, the chosen one, and whether it is shown.
inline void fillPopup(QComboBox* box, const calc::CalcMenu& menu) {
  box->clear();
  for (const std::string& item : menu.items) box->addItem(QString::fromStdString(item));
  box->setCurrentIndex(menu.selected);
  box->setVisible(menu.shown);
}

// The field with an up and a down arrow that step the set-up's charge (-10..10) or multiplicity
// (1..10) from what the field says, and rewrite it.
inline QHBoxLayout* fieldWithArrows(QWidget* owner, QLineEdit* field, bool isCharge, calc::NewSetup& setup) {
  auto* up = new QToolButton(owner);
  auto* down = new QToolButton(owner);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  auto step = [field, isCharge, &setup](int d) {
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
  QObject::connect(up, &QToolButton::clicked, owner, [step] { step(1); });
  QObject::connect(down, &QToolButton::clicked, owner, [step] { step(-1); });
  auto* row = new QHBoxLayout;
  row->addWidget(field);
  row->addWidget(up);
  row->addWidget(down);
  return row;
}

// The option box (255 characters) and the charge and multiplicity fields, with their key filters.
inline void makeSetupFields(QWidget* owner, QLineEdit** options, QLineEdit** charge, QLineEdit** mult) {
  *options = new QLineEdit(owner);
  (*options)->setValidator(new OptionValidator(*options));
  (*options)->setMaxLength(255);
  *charge = new QLineEdit(owner);
  *mult = new QLineEdit(owner);
  (*charge)->setValidator(new FieldValidator(*charge));
  (*mult)->setValidator(new FieldValidator(*mult));
}

// The fields show the set-up as it stands: the whole option line, the charge and the multiplicity.
inline void showSetupFields(const calc::NewSetup& setup, QLineEdit* options, QLineEdit* charge, QLineEdit* mult) {
  options->setText(setup.optionLine);
  charge->setText(QString::fromStdString(calc::ChargeFieldText(setup.charge)));
  mult->setText(QString::fromStdString(calc::MultiplicityFieldText(setup.multiplicity)));
}

// OK commits and closes, Submit commits, closes and then submits, Cancel closes. A commit that
// does not pass (non-zero) keeps the dialog open.
inline void makeCommitButtons(QDialog* dialog, QPushButton** ok, QPushButton** cancel, QPushButton** submit) {
  *ok = new QPushButton("OK", dialog);
  *cancel = new QPushButton("Cancel", dialog);
  *submit = new QPushButton("Submit", dialog);
}
inline void connectCommitButtons(QDialog* dialog, QPushButton* ok, QPushButton* cancel, QPushButton* submit,
                                 std::function<int()> commit, const std::function<void()>* submitFn) {
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, commit] {
    if (commit() == 0) dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(submit, &QPushButton::clicked, dialog, [dialog, commit, submitFn] {
    if (commit() != 0) return;
    dialog->accept();
    if (*submitFn) (*submitFn)();
  });
}

// The molecules a commit reaches: every one of the list with Apply Globally, else the current one.
inline std::vector<calc::CommitTarget> commitTargets(const std::vector<calc::CommitTarget>& all, bool applyToAll) {
  std::vector<calc::CommitTarget> targets;
  if (!all.empty()) {
    if (applyToAll) targets = all;
    else targets.push_back(all.front());
  }
  return targets;
}

// After a commit that passed, each molecule it reached keeps the mode the check gave it.
inline void keepCommittedModes(std::vector<calc::CommitTarget>& all, const std::vector<calc::CommitTarget>& targets,
                               int status) {
  for (size_t i = 0; status == 0 && i < targets.size(); ++i) all[i].mode = targets[i].mode;
}

// Commits the set-up with the dialog's check (CommitCalcDialog or CommitReducedCalcDialog) for the
// molecules Apply Globally reaches, Option read from the keyboard: the option box shows the line
// the check left when showLine, a refusal goes to alert, and on success each molecule keeps its
// mode. The check's status.
template <class Model, class Check>
int commitSetup(Model& model, Check check, QLineEdit* options, QLineEdit* charge, QLineEdit* mult, bool showLine,
                const std::string& paramsDir, std::vector<calc::CommitTarget>& all,
                const std::function<void(const calc::SetupCheck&)>& alert) {
  const bool option = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
  std::vector<calc::CommitTarget> targets = commitTargets(all, model.applyToAll);
  calc::SetupCheck why;
  const int st = check(model, options->text().toStdString(), charge->text().toStdString(), mult->text().toStdString(),
                       option, paramsDir, targets, &why);
  if (showLine) options->setText(model.setup.optionLine);
  if (st == -128 && alert) alert(why);
  keepCommittedModes(all, targets, st);
  return st;
}

// The current molecule the print button lists, or null (said on the standard error stream).
inline const calc::CommitTarget* printTarget(const std::vector<calc::CommitTarget>& all) {
  if (all.empty() || all.front().molecule == nullptr) {
    std::fputs("PrintCalcInstructionsToConsole: couldn't determine current Molecule\n", stderr);
    return nullptr;
  }
  return &all.front();
}

// The molecule's command list for the set-up, written to the standard error stream; the check's
// status.
inline int printCommandList(const calc::CommitTarget& t, const calc::NewSetup& setup, std::vector<char>* text) {
  text->assign(calc::kCalcCmdListSize, 0);
  int mode = 0;
  const int st = calc::RunCmdList(t.molecule, &setup, t.history, &mode, text->data(), calc::kCalcCmdListSize);
  std::fputs(text->data(), stderr);
  return st;
}

// Escape and Control-period cancel the dialog.
inline bool isCancelKey(const QKeyEvent* e) {
  return e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Period && (e->modifiers() & Qt::ControlModifier));
}

// The children go after the dialog's members; a focus change on the way out must not reach the
// handlers.
inline void disconnectChildren(QObject* owner) {
  for (QObject* child : owner->findChildren<QObject*>()) child->disconnect(owner);
}

}  // namespace qv::jobwin::detail

// Pieces both calculation dialogs share: the key filters of the option box and of the charge and
// multiplicity fields, and the field with its little arrows.
#pragma once

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QValidator>
#include <algorithm>

#include "qv/calc/calc_dialog_model.h"

namespace qv::inline jobwin::detail {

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
inline QHBoxLayout* fieldWithArrows(QWidget* owner, QLineEdit* field, bool isCharge, NewSetup& setup) {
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

}  // namespace qv::inline jobwin::detail

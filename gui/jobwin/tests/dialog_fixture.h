// The molecule both calculation-dialog tests open their dialogs on.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QString>
#include <string>

#include "qv/calc/setup.h"
#include "qv/jobwin/calc_dialog.h"

namespace qv::jobwintest {

// Water with its default set-up; helium > 0 puts a helium in place of the first hydrogen.
struct Water {
  molecule::MoleculeRecord m;
  calc::NewSetup setup = calc::DefaultNewSetup();
  explicit Water(int helium = 0) {
    molecule::initMolecule(&m, 1);
    molecule::insertAtom(&m, "O1", 8, 0, 0, 0, 0, 0.12);
    molecule::insertAtom(&m, "H1", helium ? 2 : 1, 0, 0, 0, 0.76, -0.47);
    molecule::insertAtom(&m, "H2", 1, 0, 0, 0, -0.76, -0.47);
  }
  ~Water() { molecule::freeMoleculeData(&m); }
};

// A dialog's input with the water as the current molecule, first of the list.
inline jobwin::CalcDialogInput waterInput(Water& w) {
  jobwin::CalcDialogInput in;
  in.current = w.setup;
  in.all.push_back({&w.m, "water", &w.setup, {}, 0});
  in.paramsDir = QV_PARAMS_DIR;
  return in;
}

// The popup's item of that text, chosen as a click would.
inline bool choose(QComboBox* box, const QString& text) {
  const int i = box->findText(text);
  if (i < 0) return false;
  box->setCurrentIndex(i);
  emit box->activated(i);
  return true;
}

// The dialog's check box of that text, or null.
inline QCheckBox* boxNamed(QWidget* dialog, const QString& text) {
  for (QCheckBox* b : dialog->findChildren<QCheckBox*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The set-up's keyword line.
inline std::string keywordLine(const calc::NewSetup& s) {
  textbuf::QVStringBuf* b = nullptr;
  calc::ComposeQUORVELKeywordsLine(&s, &b);
  std::string out = textbuf::GetQVStringBuffer(b);
  textbuf::DisposeQVString(&b);
  return out;
}

}  // namespace qv::jobwintest

// The molecule both calculation-dialog tests open their dialogs on, and the steps their tables share.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QString>
#include <QTest>
#include <string>
#include <vector>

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

// Clicks the dialog's check boxes of those texts, types the words (if any) into the option box
// and reads them with Enter, which keeps the dialog open, then presses the commit key.
template <class Dialog>
void clickTypeAndCommit(Dialog& d, const std::vector<const char*>& boxes, const char* typed, Qt::Key commitKey) {
  for (const char* text : boxes) {
    QCheckBox* box = nullptr;
    for (QCheckBox* b : d.template findChildren<QCheckBox*>())
      if (b->text() == text) box = b;
    ASSERT_NE(box, nullptr) << text;
    QTest::mouseClick(box, Qt::LeftButton);
  }
  if (*typed) {
    QTest::keyClicks(d.optionBox(), typed);
    QTest::keyClick(d.optionBox(), Qt::Key_Enter);
    EXPECT_TRUE(d.isVisible());
  }
  QTest::keyClick(&d, commitKey);
}

// The keyword line and the printing boxes the set-up holds.
inline void expectStored(const calc::NewSetup& s, const std::string& line, unsigned printFlags) {
  textbuf::QVStringBuf* b = nullptr;
  calc::ComposeQUORVELKeywordsLine(&s, &b);
  EXPECT_EQ(textbuf::GetQVStringBuffer(b), line);
  textbuf::DisposeQVString(&b);
  EXPECT_EQ(s.printFlags & (calc::kPrintMO | calc::kPrintThermo | calc::kPrintFreq | calc::kPrintPop), printFlags);
}

}  // namespace qv::jobwintest

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "qv/jobwin/reduced_calc_dialog.h"

using qv::calc::ComposeQUORVELKeywordsLine;
using qv::calc::NewSetup;
using qv::calc::SetSetupText;

using namespace qv;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

using namespace qv::jobwin;

namespace {

using jobwintest::Water;

struct Dialog {
  std::vector<calc::SetupCheck> alerts;
  int submitted = 0;
  std::unique_ptr<ReducedCalcDialog> d;
  Dialog(Water& w, bool optionHeld, bool dynamic = false) {
    CalcDialogInput in = jobwintest::waterInput(w);
    in.anyDynamicConstraint = dynamic;
    d = std::make_unique<ReducedCalcDialog>(
        in, optionHeld, [this](const calc::SetupCheck& c) { alerts.push_back(c); }, [this] { ++submitted; });
    d->show();
    QApplication::processEvents();
  }
  void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
};

std::string keywordLine(const NewSetup& s) {
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&s, &b);
  std::string out = GetQVStringBuffer(b);
  DisposeQVString(&b);
  return out;
}

void set(NewSetup& s, const char* family, const char* method, const char* basis) {
  SetSetupText(s.methodFamily, family);
  SetSetupText(s.methodName, method);
  SetSetupText(s.basisName, basis);
}

}  // namespace

TEST(ReducedCalcDialog, AStoredDensityFunctionalSetUpOpensAsHartreeFockAndCancelKeepsIt) {
  Water w;
  set(w.setup, "Density-Functional", "B3LYP", "6-31G*");
  const NewSetup before = w.setup;
  Dialog d(w, false);
  EXPECT_EQ(d.d->methodPopup()->currentIndex(), 2);
  EXPECT_EQ(d.d->methodPopup()->currentText(), "Hartree-Fock/3-21G");
  EXPECT_FALSE(d.d->optionBox()->isVisible());
  EXPECT_FALSE(d.d->printButton()->isVisible());
  d.choose(d.d->methodPopup(), "Molecular Mechanics");
  QTest::mouseClick(d.d->frequenciesBox(), Qt::LeftButton);
  QTest::mouseClick(d.d->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(d.d->isVisible());
  EXPECT_EQ(std::memcmp(&before, &w.setup, sizeof before), 0);
}

TEST(ReducedCalcDialog, MenusFollowTheTaskAndTheMethodItem) {
  struct Case {
    const char *family, *method, *basis, *task, *item;
    const char *wantFamily, *wantMethod, *wantBasis, *wantItem;
  };
  const Case cases[] = {
      // A transition state has no mechanics: Hartree-Fock/3-21G instead.
      {"Molecular Mechanics", "MMFF", "", "Transition State Geometry", nullptr, "Hartree-Fock", "HF", "3-21G",
       "Hartree-Fock/3-21G"},
      {"Semi-Empirical", "AM1", "", "Transition State Geometry", nullptr, "Semi-Empirical", "PM3", "",
       "Semi-Empirical"},
      {"Hartree-Fock", "HF", "6-31G*", "Equilibrium Geometry", nullptr, "Hartree-Fock", "HF", "6-31G*",
       "Hartree-Fock/6-31G*"},
      {"Hartree-Fock", "HF", "3-21G", "Energy", "Hartree-Fock/6-31G*", "Hartree-Fock", "HF", "6-31G*",
       "Hartree-Fock/6-31G*"},
      {"Hartree-Fock", "HF", "6-31G*", "Energy", "Semi-Empirical", "Semi-Empirical", "PM3", "", "Semi-Empirical"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.task);
    Water w;
    set(w.setup, c.family, c.method, c.basis);
    Dialog d(w, false);
    d.choose(d.d->taskPopup(), c.task);
    if (c.item) d.choose(d.d->methodPopup(), c.item);
    EXPECT_EQ(d.d->methodPopup()->currentText().toStdString(), c.wantItem);
    QTest::mouseClick(d.d->okButton(), Qt::LeftButton);
    EXPECT_TRUE(d.alerts.empty());
    EXPECT_STREQ(w.setup.methodFamily, c.wantFamily);
    EXPECT_STREQ(w.setup.methodName, c.wantMethod);
    EXPECT_STREQ(w.setup.basisName, c.wantBasis);
    EXPECT_STREQ(w.setup.taskName, c.task);
  }
}

TEST(ReducedCalcDialog, TheOptionBoxOnlyWhenOptionWasHeld) {
  // Held: typed words move the menus; a basis it does not offer ends as 3-21G.
  {
    Water w;
    Dialog d(w, true);
    EXPECT_TRUE(d.d->optionBox()->isVisible());
    EXPECT_TRUE(d.d->printButton()->isVisible());
    QTest::keyClicks(d.d->optionBox(), "6-311G* thermo maxcycle=9");
    QTest::keyClick(d.d->optionBox(), Qt::Key_Enter);
    EXPECT_EQ(d.d->optionBox()->text(), "MAXCYCLE=9");
    EXPECT_EQ(d.d->methodPopup()->currentText(), "Hartree-Fock/3-21G");
    QTest::mouseClick(d.d->okButton(), Qt::LeftButton);
    EXPECT_STREQ(w.setup.basisName, "3-21G");
    EXPECT_NE(w.setup.printFlags & calc::kPrintThermo, 0);
    EXPECT_STREQ(w.setup.optionLine, "MAXCYCLE=9");
  }
  // Not held: the stored words are not scanned and reach the keyword line as they are.
  {
    Water w;
    SetSetupText(w.setup.optionLine, "GUESS=CORE FREQ");
    Dialog d(w, false);
    QTest::mouseClick(d.d->okButton(), Qt::LeftButton);
    EXPECT_STREQ(w.setup.optionLine, "GUESS=CORE FREQ");
    EXPECT_FALSE(d.d->frequenciesBox()->isChecked());
    EXPECT_NE(keywordLine(w.setup).find("GUESS=CORE FREQ"), std::string::npos) << keywordLine(w.setup);
  }
}

TEST(ReducedCalcDialog, EnergyProfileNeedsADynamicConstraint) {
  for (bool dynamic : {false, true}) {
    Water w;
    SetSetupText(w.setup.taskName, "Energy Profile");
    Dialog d(w, false, dynamic);
    auto* items = qobject_cast<QStandardItemModel*>(d.d->taskPopup()->model());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->item(3)->isEnabled(), dynamic);
    EXPECT_EQ(d.d->taskPopup()->currentText(), dynamic ? "Energy Profile" : "Energy");
    EXPECT_EQ(d.d->model().setup.wantConstrain, 0);
  }
}

TEST(ReducedCalcDialog, AWaterDoubletIsRefusedAndSubmitNeedsACommit) {
  Water w;
  const NewSetup before = w.setup;
  Dialog d(w, false);
  d.d->multiplicityField()->setText("DOUBLET");
  QTest::mouseClick(d.d->submitButton(), Qt::LeftButton);
  ASSERT_EQ(d.alerts.size(), 1u);
  EXPECT_EQ(d.alerts[0].message, "The multiplicity value [2] is not valid for \"water\" with a charge value of [0].");
  EXPECT_EQ(d.submitted, 0);
  EXPECT_TRUE(d.d->isVisible());
  EXPECT_EQ(std::memcmp(&before, &w.setup, sizeof before), 0);
  d.d->multiplicityField()->setText("SINGLET");
  QTest::mouseClick(d.d->submitButton(), Qt::LeftButton);
  EXPECT_EQ(d.submitted, 1);
  EXPECT_FALSE(d.d->isVisible());
}

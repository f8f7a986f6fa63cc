/*
 * Opens the reduced calculation dialog on a water molecule, works its popups, boxes and keys as a
 * user would, and checks what reaches the stored set-up, the keyword line, the alerts and the
 * submit callback. Each test builds its Water before the dialog, because the dialog's input holds
 * pointers into the Water and a commit shows up in its set-up. Choices are made while the dialog
 * is open, and the set-up is compared only after it was committed, cancelled or refused. Where
 * nothing may change, the set-up is compared byte for byte with a copy taken before the dialog
 * opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "qv/jobwin/reduced_calc_dialog.h"
#include "qv/testing/temp_dir.h"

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

// Holds the dialog together with what its two callbacks report. Both callbacks capture this, so
// the object has to stay where it was built.
struct Dialog {
  std::vector<calc::SetupCheck> alerts;
  int submitted = 0;
  // Declared last and so destroyed first: the vector and the counter outlive the callbacks that
  // write to them.
  std::unique_ptr<ReducedCalcDialog> d;
  Dialog(Water& w, bool optionHeld, bool dynamic = false) {
    CalcDialogInput in = jobwintest::waterInput(w);
    in.anyDynamicConstraint = dynamic;
    d = std::make_unique<ReducedCalcDialog>(
        in, optionHeld, [this](const calc::SetupCheck& c) { alerts.push_back(c); }, [this] { ++submitted; });
    d->show();
    // Lets Qt handle the show before a test asks for visibility or sends clicks and keys.
    QApplication::processEvents();
  }
  // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so the signal is
  // emitted by hand. A failed ASSERT returns from this helper only; the test is marked failed but
  // goes on.
  void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
};

// The composer hands back a buffer through the null pointer. The text is copied into the string
// before the buffer is disposed of, so the result stays valid.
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
  // The stored basis goes together with the density functional: the popup offers 6-31G* too, yet
  // it opens at 3-21G.
  EXPECT_EQ(d.d->methodPopup()->currentIndex(), 2);
  EXPECT_EQ(d.d->methodPopup()->currentText(), "Hartree-Fock/3-21G");
  EXPECT_FALSE(d.d->optionBox()->isVisible());
  EXPECT_FALSE(d.d->printButton()->isVisible());
  // The method and the frequencies are both changed first, so that Cancel has something to
  // discard.
  d.choose(d.d->methodPopup(), "Molecular Mechanics");
  QTest::mouseClick(d.d->frequenciesBox(), Qt::LeftButton);
  QTest::mouseClick(d.d->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(d.d->isVisible());
  EXPECT_EQ(std::memcmp(&before, &w.setup, sizeof before), 0);
}

TEST(ReducedCalcDialog, MenusFollowTheTaskAndTheMethodItem) {
  // One row: the stored method, the task to choose, the method item to choose after it (null
  // leaves the popup alone), and the method fields and popup text expected.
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
    // The task comes first because it can move the method by itself: a stored AM1 ends as PM3 once
    // the transition state is chosen, with no method item touched.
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
    // Enter splits the words: the basis moves the popup, thermo becomes a print flag, and only
    // MAXCYCLE=9 stays in the box, in capitals.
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
    // FREQ is the telling word here: had the line been scanned, the Frequencies box would be
    // checked.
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
    // A popup's items can be disabled singly only through the standard item model, so the test
    // reads the state there.
    auto* items = qobject_cast<QStandardItemModel*>(d.d->taskPopup()->model());
    ASSERT_NE(items, nullptr);
    // Row 3 is enabled just when a dynamic constraint exists; without one, the stored Energy
    // Profile opens as Energy.
    EXPECT_EQ(items->item(3)->isEnabled(), dynamic);
    EXPECT_EQ(d.d->taskPopup()->currentText(), dynamic ? "Energy Profile" : "Energy");
    EXPECT_EQ(d.d->model().setup.wantConstrain, 0);
  }
}

TEST(ReducedCalcDialog, AWaterDoubletIsRefusedAndSubmitNeedsACommit) {
  Water w;
  const NewSetup before = w.setup;
  Dialog d(w, false);
  // Neutral water has 8 + 1 + 1 = 10 electrons, and an even count cannot make a doublet.
  d.d->multiplicityField()->setText("DOUBLET");
  QTest::mouseClick(d.d->submitButton(), Qt::LeftButton);
  // An ASSERT, since the next line indexes the first alert.
  ASSERT_EQ(d.alerts.size(), 1u);
  EXPECT_EQ(d.alerts[0].message, "The multiplicity value [2] is not valid for \"water\" with a charge value of [0].");
  EXPECT_EQ(d.submitted, 0);
  EXPECT_TRUE(d.d->isVisible());
  EXPECT_EQ(std::memcmp(&before, &w.setup, sizeof before), 0);
  // The refusal left the dialog open, so the same dialog can be corrected and submitted; the count
  // then goes from 0 to 1.
  d.d->multiplicityField()->setText("SINGLET");
  QTest::mouseClick(d.d->submitButton(), Qt::LeftButton);
  EXPECT_EQ(d.submitted, 1);
  EXPECT_FALSE(d.d->isVisible());
}

// What each choice writes into the keyword line, committed with Return or, while the option box
// is left out, with Enter. The set-up's other flags stay as they were stored; frozen atoms go.
TEST(ReducedCalcDialog, TheKeywordLineFollowsEachChoice) {
  struct Case {
    const char* why;
    void (*stored)(NewSetup&);
    bool optionHeld, anyConstraint, readOnly;
    const char *task, *item;                 // popups chosen (null: left)
    std::vector<const char*> clicked;        // check boxes clicked
    const char* typed;                       // option box, read with Enter
    Qt::Key commitKey;
    const char* line;
    unsigned printFlags;
  };
  // Captures nothing, so it converts to the plain function pointer in Case. Of these flags
  // wantPartial is the one that must not survive the commit.
  const auto flags = [](NewSetup& s) {
    s.useSymmetry = 0;
    s.wantConverge = 1;
    s.wantPartial = 1;
    s.wantStdEcp = 1;
    s.printFlags |= calc::kPrintFreq | calc::kPrintPop;
  };
  // The lines are compared exactly, so the space at the end and the two spaces before option words
  // count. In the typed row, printmo turns into a flag and leaves the line, while guess=core stays
  // as an option word. The doubled ampersand is Qt's way of showing one in a label, and text()
  // returns it doubled.
  const Case cases[] = {
      {"the stored flags stay, frozen atoms go; Enter commits", flags, false, false, false, "Energy",
       "Semi-Empirical", {"Frequencies"}, "", Qt::Key_Enter, "SOPT PM3 CONVERGE NOSYMTRY FREQ STDECP ",
       calc::kPrintFreq | calc::kPrintPop},
      {"mechanics with a constraint", nullptr, false, true, false, nullptr, "Molecular Mechanics",
       {"Orbitals && Energies", "Thermodynamics"}, "", Qt::Key_Return, "OPT MMFF CONSTRAIN ",
       calc::kPrintMO | calc::kPrintThermo},
      {"a transition state at 6-31G*", nullptr, false, false, false, "Transition State Geometry",
       "Hartree-Fock/6-31G*", {}, "", Qt::Key_Return, "TSOPT HF 6-31G* ", 0},
      {"typed words move the popups; Enter reads them", nullptr, true, false, false, nullptr, nullptr, {},
       "tsopt pm3 freq printmo guess=core", Qt::Key_Return, "TSOPT PM3 FREQ  GUESS=CORE", calc::kPrintMO},
      {"a typed basis it does not offer", nullptr, true, false, false, "Energy", "Hartree-Fock/6-31G*", {},
       "6-311G* maxcycle=3", Qt::Key_Return, "SOPT HF 3-21G  MAXCYCLE=3", 0},
      {"read-only: Return stores nothing", nullptr, false, false, true, "Energy", "Semi-Empirical", {}, "",
       Qt::Key_Return, "OPT HF 3-21G ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Water w;
    if (c.stored) c.stored(w.setup);
    CalcDialogInput in = jobwintest::waterInput(w);
    in.anyConstraint = c.anyConstraint;
    in.readOnly = c.readOnly;
    std::vector<calc::SetupCheck> alerts;
    ReducedCalcDialog d(in, c.optionHeld, [&](const calc::SetupCheck& a) { alerts.push_back(a); }, [] {});
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.okButton()->isEnabled(), !c.readOnly);
    // Task before method, as the task may change the method popup; a null item leaves its popup as
    // it opened.
    for (const auto& [box, item] : {std::pair{d.taskPopup(), c.task}, std::pair{d.methodPopup(), c.item}}) {
      if (item) {
        ASSERT_TRUE(jobwintest::choose(box, item)) << item;
      }
    }
    jobwintest::clickTypeAndCommit(d, c.clicked, c.typed, c.commitKey);
    EXPECT_TRUE(alerts.empty());
    // With OK disabled the commit key does nothing: the dialog stays open and the line is still
    // that of the default set-up.
    EXPECT_EQ(d.isVisible(), c.readOnly);
    jobwintest::expectStored(w.setup, c.line, c.printFlags);
  }
}

// The print button lists the commands on the standard error stream only: no console file, and
// nothing is stored.
TEST(ReducedCalcDialog, PrintListsTheCommandsOnTheStandardErrorOnly) {
  qvtest::TempDir dir;
  const char* old = std::getenv("QUORVEL_RUNTIME_DIR");
  // Copied at once, because setenv may invalidate the pointer getenv returned. Afterwards old only
  // tells whether the variable was set.
  const std::string saved = old ? old : "";
  ::setenv("QUORVEL_RUNTIME_DIR", (dir.path() / "rt").c_str(), 1);
  Water w;
  Dialog d(w, true);
  // No Enter follows, so printInstructions has to read the typed words itself: thermo leaves the
  // box and MAXCYCLE=7 reaches the printed line.
  QTest::keyClicks(d.d->optionBox(), "MAXCYCLE=7 thermo");
  testing::internal::CaptureStderr();
  EXPECT_EQ(d.d->printInstructions(), 0);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("# new Keys: 'OPT HF 3-21G  MAXCYCLE=7'"), std::string::npos) << printed;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "rt" / "QuorvelConsole.txt"));
  EXPECT_EQ(d.d->optionBox()->text(), "MAXCYCLE=7");
  // The words went into the printed line and the dialog's own state, not into the water's set-up.
  EXPECT_STREQ(w.setup.optionLine, "");
  EXPECT_EQ(w.setup.printFlags & calc::kPrintThermo, 0u);
  if (old) ::setenv("QUORVEL_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("QUORVEL_RUNTIME_DIR");
}

/*
 * Drives the calculation dialogs with real key and mouse events and checks what ends up in the
 * molecules' set-ups. Most tests open a dialog on the water fixture, change controls, press a
 * button or key, and then look at three things: the alerts, whether the dialog is still open, and
 * the stored set-up or the keyword line made from it. Two tests walk through a table of cases, and
 * the last one runs both dialogs on molecules read from a file. An unchanged set-up is proved by
 * comparing its bytes with an earlier copy.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dialog_fixture.h"
#include "qv/calc/cmdlist.h"
#include "qv/formats/convert.h"
#include "qv/jobwin/calc_dialog.h"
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

// Opens a CalcDialog on one water, collects its alerts and counts its submissions. The input
// points at the set-ups of the Water objects, so these must outlive it. The callbacks hold this,
// so a Dialog must not be copied or moved.
struct Dialog {
  std::vector<calc::SetupCheck> alerts;
  int submitted = 0;
  std::unique_ptr<CalcDialog> d;
  Dialog(Water& w, std::vector<Water*> others = {}) {
    CalcDialogInput in = jobwintest::waterInput(w);
    // The others go behind the first molecule, because the dialog takes the front of the list for
    // the current one; they are reached only with Apply Globally.
    for (Water* o : others) in.all.push_back({&o->m, "other", &o->setup, {}, 0});
    d = std::make_unique<CalcDialog>(
        in, [this](const calc::SetupCheck& c) { alerts.push_back(c); }, [this] { ++submitted; });
    d->show();
    // Lets the window system's events run, so that the dialog is up before the first key or click.
    QApplication::processEvents();
  }
};

// Replaces the text by key events, so it passes the field's filter as a user's typing would.
void retype(QLineEdit* field, const char* text) {
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

}  // namespace

// Changes a popup and a field, then leaves by the button and, in a second dialog, by the key; the
// stored set-up must stay the same byte for byte.
TEST(CalcDialog, CancelChangesNothing) {
  Water w;
  const NewSetup before = w.setup;
  Dialog d(w);
  d.d->familyPopup()->setCurrentIndex(1);
  // setCurrentIndex() does not raise activated, which the dialog's handlers listen to, so it is
  // sent by hand.
  emit d.d->familyPopup()->activated(1);
  retype(d.d->multiplicityField(), "TRIPLET");
  QTest::mouseClick(d.d->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(d.d->isVisible());
  EXPECT_EQ(std::memcmp(&before, &w.setup, sizeof before), 0);
  // Escape cancels too.
  Dialog e(w);
  retype(e.d->chargeField(), "CATION");
  QTest::keyClick(e.d.get(), Qt::Key_Escape);
  EXPECT_FALSE(e.d->isVisible());
  EXPECT_EQ(std::memcmp(&before, &w.setup, sizeof before), 0);
}

// Neutral water has ten electrons, and an even number cannot form a doublet, so OK is refused.
// With the charge at +1 nine are left and the same multiplicity passes.
TEST(CalcDialog, AWaterDoubletIsRefusedAndTheDialogStaysOpen) {
  Water w;
  const NewSetup before = w.setup;
  Dialog d(w);
  retype(d.d->multiplicityField(), "doublet");
  EXPECT_EQ(d.d->multiplicityField()->text(), "DOUBLET");  // the field's filter
  QTest::mouseClick(d.d->okButton(), Qt::LeftButton);
  // An ASSERT, since the next line reads the first alert and must not run without one.
  ASSERT_EQ(d.alerts.size(), 1u);
  EXPECT_EQ(d.alerts[0].message, "The multiplicity value [2] is not valid for \"water\" with a charge value of [0].");
  EXPECT_TRUE(d.d->isVisible());
  // The refusal must come before anything is stored.
  EXPECT_EQ(std::memcmp(&before, &w.setup, sizeof before), 0);
  // A cation doublet is fine: OK stores it and closes.
  retype(d.d->chargeField(), "CATION");
  QTest::mouseClick(d.d->okButton(), Qt::LeftButton);
  EXPECT_FALSE(d.d->isVisible());
  EXPECT_EQ(w.setup.charge, 1);
  EXPECT_EQ(w.setup.multiplicity, 2);
}

// With one helium the electron count is odd, so multiplicity 2 is right and 1 is wrong. The first
// click fails on the element, the second skips that check and fails on the multiplicity, and the
// third passes.
TEST(CalcDialog, OptionSkipsOnlyTheElementCheck) {
  Water he(1);  // a helium in place of a hydrogen: nine electrons, and our 3-21G lacks helium
  Dialog d(he);
  retype(d.d->multiplicityField(), "2");
  QTest::mouseClick(d.d->okButton(), Qt::LeftButton);
  ASSERT_EQ(d.alerts.size(), 1u);
  EXPECT_EQ(d.alerts[0].message, "The 3-21G method does not support Helium in molecule \"water\":");
  // With Option held the element check is skipped, but not the electron count.
  retype(d.d->multiplicityField(), "1");
  QTest::mouseClick(d.d->okButton(), Qt::LeftButton, Qt::AltModifier);
  ASSERT_EQ(d.alerts.size(), 2u);
  EXPECT_NE(d.alerts[1].message.find("multiplicity value [1]"), std::string::npos);
  retype(d.d->multiplicityField(), "2");
  QTest::mouseClick(d.d->okButton(), Qt::LeftButton, Qt::AltModifier);
  // Still two alerts: the last click added none, so the set-up was accepted.
  EXPECT_EQ(d.alerts.size(), 2u);
  EXPECT_FALSE(d.d->isVisible());
  EXPECT_EQ(he.setup.multiplicity, 2);
}

// Starts from AM1, which needs no basis, so that popup is hidden. The typed basis then has to
// switch the family to Hartree-Fock and bring the popup back, while NOSYMTRY clears its check box
// and MAXCYCLE=5, which has no control, stays in the box.
TEST(CalcDialog, TypedWordsMoveTheMenus) {
  Water w;
  SetSetupText(w.setup.methodFamily, "Semi-Empirical");
  SetSetupText(w.setup.methodName, "AM1");
  w.setup.basisName[0] = '\0';
  Dialog d(w);
  EXPECT_FALSE(d.d->basisPopup()->isVisible());
  QTest::keyClicks(d.d->optionBox(), "6-31g** nosymtry maxcycle=5");
  // The keypad's Enter reads the option box only; Return would commit and close the dialog.
  QTest::keyClick(d.d->optionBox(), Qt::Key_Enter);
  EXPECT_EQ(d.d->familyPopup()->currentText(), "Hartree-Fock");
  EXPECT_TRUE(d.d->basisPopup()->isVisible());
  EXPECT_EQ(d.d->basisPopup()->currentText(), "6-31G**");
  EXPECT_FALSE(d.d->symmetryBox()->isChecked());
  EXPECT_EQ(d.d->optionBox()->text(), "MAXCYCLE=5");
  // Submit stores and submits; the keyword line holds NOSYMTRY once.
  QTest::mouseClick(d.d->submitButton(), Qt::LeftButton);
  EXPECT_EQ(d.submitted, 1);
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&w.setup, &b);
  // The words from the controls come first, and the option text follows after two blanks.
  EXPECT_STREQ(GetQVStringBuffer(b), "OPT HF 6-31G** NOSYMTRY  MAXCYCLE=5");
  DisposeQVString(&b);
}

// A density-functional method typed in the Options field reaches the keyword line as typed (the
// family popup has no entry for it) and the composer gives the step to the kelvo engine.
TEST(CalcDialog, ATypedDensityFunctionalReachesTheKelvoEngine) {
  Water w;
  // The Energy task makes the line begin with SOPT; the geometry task of the other tests gives
  // OPT.
  SetSetupText(w.setup.taskName, "Energy");
  Dialog d(w);
  QTest::keyClicks(d.d->optionBox(), "B3LYP 6-31G*");
  QTest::keyClick(d.d->optionBox(), Qt::Key_Enter);
  // Both words were understood, so nothing is left over in the box.
  EXPECT_EQ(d.d->optionBox()->text(), "");
  EXPECT_TRUE(d.d->basisPopup()->isVisible());
  QTest::mouseClick(d.d->submitButton(), Qt::LeftButton);
  EXPECT_EQ(d.submitted, 1);
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&w.setup, &b);
  // A search backwards from position 0 can match only at the start, so this tests the beginning of
  // the line and leaves its end open.
  EXPECT_EQ(std::string(GetQVStringBuffer(b)).rfind("SOPT B3LYP 6-31G*", 0), 0u) << GetQVStringBuffer(b);
  DisposeQVString(&b);
  std::vector<char> text(calc::kCalcCmdListSize);
  int mode = -1;
  ASSERT_EQ(calc::RunCmdList(&w.m, &w.setup, {}, &mode, text.data(), calc::kCalcCmdListSize), 0);
  // The step has to appear under RunKelvo with the typed method, and no RunAbinitio step may be
  // there beside it.
  EXPECT_NE(std::strstr(text.data(), "RunKelvo\n  SOPT B3LYP 6-31G*"), nullptr) << text.data();
  EXPECT_EQ(std::strstr(text.data(), "RunAbinitio"), nullptr) << text.data();
}

// The charge goes from 0 up to 1, then down twice to -1, shown as CATION and ANION. Water with one
// more electron has eleven, so DOUBLET passes, and Apply Globally must carry both values to the
// second molecule.
TEST(CalcDialog, TheChargeArrowsAndTheApplyToAllBox) {
  Water a, b;
  Dialog d(a, {&b});
  // The children come in the order they were made, so 0 and 1 are the up and down arrows of the
  // charge; a new tool button made before them would shift these numbers.
  auto* up = d.d->findChildren<QToolButton*>().at(0);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(d.d->chargeField()->text().toStdString(), "CATION");
  auto* down = d.d->findChildren<QToolButton*>().at(1);
  QTest::mouseClick(down, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(d.d->chargeField()->text().toStdString(), "ANION");
  retype(d.d->multiplicityField(), "DOUBLET");
  auto boxes = d.d->findChildren<QCheckBox*>();
  QCheckBox* all = nullptr;
  for (QCheckBox* c : boxes)
    if (c->text() == "Apply Globally") all = c;
  // The box is found by its label, so a changed label stops the test here instead of clicking on a
  // null pointer.
  ASSERT_NE(all, nullptr);
  QTest::mouseClick(all, Qt::LeftButton);
  QTest::mouseClick(d.d->okButton(), Qt::LeftButton);
  EXPECT_TRUE(d.alerts.empty());
  EXPECT_EQ(a.setup.charge, -1);
  // Only the first molecule's dialog was used, so these values can have come only through Apply
  // Globally.
  EXPECT_EQ(b.setup.charge, -1);
  EXPECT_EQ(b.setup.multiplicity, 2);
}

// Sends the runtime directory to a temporary one, prints, and reads the console file written
// there.
TEST(CalcDialog, PrintInstructionsGoToThePrivateConsole) {
  qvtest::TempDir dir;
  const char* old = std::getenv("QUORVEL_RUNTIME_DIR");
  // Copied, because the pointer from getenv() may no longer hold once the variable is set.
  const std::string saved = old ? old : "";
  ::setenv("QUORVEL_RUNTIME_DIR", (dir.path() / "rt").c_str(), 1);
  Water w;
  Dialog d(w);
  // The text is typed but not entered; printInstructions() has to read the box by itself for the
  // word to appear below.
  QTest::keyClicks(d.d->optionBox(), "MAXCYCLE=7");
  EXPECT_EQ(d.d->printInstructions(), 0);
  const std::string console = qvtest::readFile(dir.path() / "rt" / "QuorvelConsole.txt");
  EXPECT_NE(console.find(": molecule water\n# Verbose Mode: 1\n"), std::string::npos) << console;
  EXPECT_NE(console.find("# new Keys: 'OPT HF 3-21G  MAXCYCLE=7'"), std::string::npos) << console;
  // Printing stores nothing.
  EXPECT_STREQ(w.setup.optionLine, "");
  // The variable belongs to the whole process, so later tests need its old value, or its absence,
  // back.
  if (old) ::setenv("QUORVEL_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("QUORVEL_RUNTIME_DIR");
}

// What each choice of the controls writes into the keyword line, committed with Return (which
// stores nothing while the document is read-only).
TEST(CalcDialog, TheKeywordLineFollowsEachChoice) {
  // stored changes the set-up before the dialog opens, and null leaves the fixture's own. line and
  // printFlags are expected separately, because the print choices are kept as flags and do not
  // appear in the keyword line.
  struct Case {
    const char* why;
    void (*stored)(NewSetup&);
    bool readOnly, anyConstraint, anyFrozen;
    std::vector<std::pair<const char*, const char*>> popups;  // popup, item, in order
    std::vector<const char*> clicked;                         // check boxes clicked
    const char* typed;                                        // option box, read with Enter
    const char* line;
    unsigned printFlags;
  };
  // In the second case the click on Converge adds CONVERGE, the one on Symmetry clears that box
  // and gives NOSYMTRY, Frequencies gives FREQ, and Atomic Charges shows only as kPrintPop. The
  // typed maxcycle=9 has no control and follows after two blanks.
  const Case cases[] = {
      {"mechanics from its own start", nullptr, false, false, false,
       {{"task", "Energy"}, {"family", "Molecular Mechanics"}, {"method", "SYBYL"}}, {}, "", "SOPT SYBYL ", 0},
      {"semi-empirical after MMFF, boxes and a kept word", nullptr, false, false, false,
       {{"family", "Semi-Empirical"}, {"method", "MNDO"}, {"start", "MMFF"}},
       {"Frequencies", "Converge", "Symmetry", "Atomic Charges"}, "maxcycle=9",
       "OPT MNDO PREOPT=MMFF CONVERGE NOSYMTRY FREQ  MAXCYCLE=9", calc::kPrintPop},
      {"a conformer start with its pre-optimisation, UV/visible put back", nullptr, false, false, false,
       {{"basis", "6-31G*"}, {"start", "MMFF Conformer"}, {"preopt", "3-21G"}}, {"Vibrational Modes"}, "uvvis",
       "OPT HF 6-31G* FINDBEST=MMFF PREOPT=3-21G  UVVIS", calc::kPrintFreq},
      {"constraints and frozen atoms", nullptr, false, true, true, {{"task", "Transition State Geometry"}},
       {"Constraints", "Frozen Atoms", "Thermodynamics", "Orbitals && Energies"}, "",
       "TSOPT HF 3-21G CONSTRAIN PARTIAL ", calc::kPrintMO | calc::kPrintThermo},
      {"typed words move the menus and the boxes", nullptr, false, false, false, {}, {},
       "sopt am1 freq printfreq converge guess=core", "SOPT AM1 CONVERGE FREQ  GUESS=CORE", calc::kPrintFreq},
      {"the stored flags come back checked",
       [](NewSetup& s) {
         // All four flags are set before the dialog opens. The one click on Frequencies therefore
         // turns it off, so FREQ is missing from the expected line while the other three are kept.
         s.useSymmetry = 0;
         s.wantConverge = 1;
         s.jobFlags |= calc::kJobFreq;
         s.printFlags |= calc::kPrintThermo;
       },
       false, false, false, {}, {"Frequencies"}, "", "OPT HF 3-21G CONVERGE NOSYMTRY ", calc::kPrintThermo},
      {"read-only: Return stores nothing", nullptr, true, false, false, {{"family", "Semi-Empirical"}}, {}, "",
       "OPT HF 3-21G ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets a fresh molecule and dialog, so no choice carries over to the next.
    Water w;
    if (c.stored) c.stored(w.setup);
    CalcDialogInput in = jobwintest::waterInput(w);
    in.readOnly = c.readOnly;
    in.anyConstraint = c.anyConstraint;
    in.anyFrozenAtom = c.anyFrozen;
    std::vector<calc::SetupCheck> alerts;
    CalcDialog d(in, [&](const calc::SetupCheck& a) { alerts.push_back(a); }, [] {});
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(d.okButton()->isEnabled(), !c.readOnly);
    // The order counts: a choice may change the items of the popups that follow, as the family
    // does for the method.
    for (const auto& [popup, item] : c.popups) {
      // Any other name, here "preopt", means the sixth combo box in the order of creation.
      QComboBox* box = std::string(popup) == "task"     ? d.taskPopup()
                       : std::string(popup) == "family" ? d.familyPopup()
                       : std::string(popup) == "method" ? d.methodPopup()
                       : std::string(popup) == "basis"  ? d.basisPopup()
                       : std::string(popup) == "start"  ? d.startFromPopup()
                                                        : d.findChildren<QComboBox*>().at(5);
      ASSERT_TRUE(jobwintest::choose(box, item)) << popup << " " << item;
    }
    // Return goes through the dialog's key handler, which must refuse it when OK is disabled.
    jobwintest::clickTypeAndCommit(d, c.clicked, c.typed, Qt::Key_Return);
    EXPECT_TRUE(alerts.empty());
    // A read-only dialog stays open after Return; all the others must have closed.
    EXPECT_EQ(d.isVisible(), c.readOnly);
    jobwintest::expectStored(w.setup, c.line, c.printFlags);
  }
}

// The key filters: the option box takes printable characters but "~", the charge and
// multiplicity fields "+", "-", digits and letters; letters become capitals.
TEST(CalcDialog, TheFieldsTakeOnlyTheirCharactersInCapitals) {
  // The field is given as a pointer to the accessor, so one loop can serve all three fields.
  struct Case {
    QLineEdit* (CalcDialog::*field)() const;
    const char *typed, *shown;
  };
  const Case cases[] = {
      {&CalcDialog::optionBox, "guess=core ~maxcycle=5 (x)", "GUESS=CORE MAXCYCLE=5 (X)"},
      {&CalcDialog::chargeField, "+1 x~", "+1X"},
      {&CalcDialog::multiplicityField, "trip-let.", "TRIP-LET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Water w;
    Dialog d(w);
    QLineEdit* field = (d.d.get()->*c.field)();
    // The charge and multiplicity fields open with a value in them, which would otherwise stand
    // before the typed text.
    field->clear();
    // Keys arrive one at a time, so a refused character is lost alone: "+1 x~" loses the blank and
    // the "~" and becomes "+1X".
    QTest::keyClicks(field, c.typed);
    EXPECT_EQ(field->text().toStdString(), c.shown);
  }
}

// Drugs of a file RDKit wrote (chlorpromazine with S and Cl, fluconazole with F, fosfomycin with
// P, acetylcholine, a cation): each dialog checks the electrons and the elements of the molecule
// and stores what it was set to.
TEST(CalcDialogs, DrugsOfAnRDKitFileAreCheckedAndStoredByEitherDialog) {
  formats::MolList file;
  std::string message;
  ASSERT_EQ(formats::ReadMoleculeFile(QV_DAY_REFERENCE "/six_drugs.sdf", 0, file, message), 0) << message;
  // The file's molecules in their order.
  const std::vector<std::string> drugs = {"aspirin",   "sulfamethoxazole", "chlorpromazine",
                                          "fluconazole", "fosfomycin",     "acetylcholine"};
  // The molecules are found by their place in the file, so the number has to fit before any name
  // is looked up.
  ASSERT_EQ(file.Count(), static_cast<int>(drugs.size()));
  // Turns a name into its place in drugs and takes the molecule at that place. The name must be in
  // the list; otherwise the index would be one past the last molecule.
  const auto named = [&](const std::string& name) {
    return file[static_cast<int>(std::find(drugs.begin(), drugs.end(), name) - drugs.begin())];
  };
  struct Case {
    const char* drug;
    bool reduced;
    const char *item, *charge;  // the family (full) or method item (reduced) chosen; the charge typed
    const char* refusal;        // the alert, or empty when OK stores the set-up
    const char* line;
  };
  // Acetylcholine is a cation, so a charge of 0 leaves an odd number of electrons: Hartree-Fock
  // with multiplicity 1 is refused, and the same choice with CATION passes. Molecular Mechanics is
  // expected to accept it even as NEUTRAL.
  const Case cases[] = {
      {"chlorpromazine", false, "Semi-Empirical", "NEUTRAL", "", "OPT AM1 "},
      {"chlorpromazine", true, "Hartree-Fock/6-31G*", "NEUTRAL", "", "OPT HF 6-31G* "},
      {"fluconazole", false, "Hartree-Fock", "NEUTRAL", "", "OPT HF 3-21G "},
      {"fosfomycin", true, "Semi-Empirical", "NEUTRAL", "", "OPT PM3 "},
      {"acetylcholine", false, "Molecular Mechanics", "NEUTRAL", "", "OPT MMFF "},
      {"acetylcholine", true, "Hartree-Fock/3-21G", "NEUTRAL",
       "The multiplicity value [1] is not valid for \"acetylcholine\" with a charge value of [0].", ""},
      {"acetylcholine", true, "Hartree-Fock/3-21G", "CATION", "", "OPT HF 3-21G "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drug) + (c.reduced ? " reduced" : " full"));
    molecule::MoleculeRecord* m = named(c.drug);
    NewSetup own = calc::DefaultNewSetup();
    CalcDialogInput in;
    // A copy taken before the dialog opens; it also serves below to show that a refusal left own
    // as it was.
    in.current = own;
    in.all.push_back({m, c.drug, &own, {}, 0});
    in.paramsDir = QV_PARAMS_DIR;
    std::vector<calc::SetupCheck> alerts;
    const auto alert = [&](const calc::SetupCheck& a) { alerts.push_back(a); };
    // Both dialogs are kept as a QDialog, so the controls are fetched through the derived pointers
    // before these go out of scope.
    std::unique_ptr<QDialog> d;
    QComboBox* popup = nullptr;
    QLineEdit* charge = nullptr;
    QPushButton* ok = nullptr;
    if (c.reduced) {
      auto* r = new ReducedCalcDialog(in, false, alert, [] {});
      popup = r->methodPopup(), charge = r->chargeField(), ok = r->okButton();
      d.reset(r);
    } else {
      auto* f = new CalcDialog(in, alert, [] {});
      popup = f->familyPopup(), charge = f->chargeField(), ok = f->okButton();
      d.reset(f);
    }
    d->show();
    QApplication::processEvents();
    ASSERT_TRUE(jobwintest::choose(popup, c.item)) << c.item;
    charge->setText(c.charge);
    QTest::mouseClick(ok, Qt::LeftButton);
    // A case with a refusal must raise one alert, stay open and store nothing; the others must
    // close and store their line.
    if (*c.refusal) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0].message, c.refusal);
      EXPECT_TRUE(d->isVisible());
      EXPECT_EQ(std::memcmp(&own, &in.current, sizeof own), 0);
    } else {
      // The message after << is evaluated only when the check fails, and then there is an alert to
      // read.
      EXPECT_TRUE(alerts.empty()) << alerts[0].message;
      EXPECT_FALSE(d->isVisible());
      jobwintest::expectStored(own, c.line, 0);
    }
  }
}

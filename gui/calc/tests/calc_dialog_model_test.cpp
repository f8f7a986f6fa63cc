#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv/calc/calc_dialog_model.h"

using qv::molecule::MoleculeRecord;

using namespace qv;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

using namespace qv::calc;

namespace {

CalcDialogModel opened(void (*change)(NewSetup&) = nullptr) {
  NewSetup s = DefaultNewSetup();
  if (change) change(s);
  CalcDialogModel m;
  m.open(s, false, false, false, false);
  return m;
}

std::string keywordLine(const NewSetup& s) {
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&s, &b);
  std::string out = GetQVStringBuffer(b);
  DisposeQVString(&b);
  return out;
}

}  // namespace

TEST(CalcDialogModel, OptionLineNormalisation) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  MAXCYCLE = 50", "MAXCYCLE=50"}, {"A  B", "A B"}, {"A=", "A"}, {"=A", "A"}, {"A==B", "A=B"},
               {"X;Y\"Z", "XYZ"}, {"6-31+G(d,p)*", "6-31+G(d,p)*"}, {"A ", "A"}, {"A~B", "AB"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(NormaliseOptionLine(c.in), c.out) << c.in;
  EXPECT_EQ(NormaliseOptionLine(std::string(300, 'A')).size(), 255u);
}

TEST(CalcDialogModel, TypedWordsBecomeMenuChoicesAndBoxes) {
  CalcDialogModel m = opened([](NewSetup& s) {
    SetSetupText(s.methodFamily, "Semi-Empirical");
    SetSetupText(s.methodName, "AM1");
    s.basisName[0] = '\0';
  });
  EXPECT_FALSE(m.basis.shown);
  EXPECT_EQ(m.method.items, (std::vector<std::string>{"AM1", "PM3", "MNDO"}));
  // A basis typed while the family takes none: Hartree-Fock with that basis.
  EXPECT_EQ(m.processOptionBox("6-31G** MAXCYCLE=5"), "MAXCYCLE=5");
  EXPECT_STREQ(m.setup.methodFamily, "Hartree-Fock");
  EXPECT_STREQ(m.setup.methodName, "HF");
  EXPECT_STREQ(m.setup.basisName, "6-31G**");
  EXPECT_TRUE(m.basis.shown);
  EXPECT_EQ(m.basis.items[static_cast<size_t>(m.basis.selected)], "6-31G**");

  // A method whose family is not on the menu stays as typed (no family entry is added); the word
  // leaves the line. Hartree-Fock again for what follows.
  EXPECT_EQ(m.processOptionBox("B3LYP PRINTLEV=2"), "PRINTLEV=2");
  EXPECT_STREQ(m.setup.methodName, "B3LYP");
  EXPECT_EQ(m.family.selected, -1);
  m.chooseFamily("Hartree-Fock");
  m.chooseBasis("6-31G**");

  // Task and control words.
  EXPECT_EQ(m.processOptionBox("SOPT NOSYMTRY FREQ PRINTMO MULPOP CONVERGE X"), "X");
  EXPECT_STREQ(m.setup.taskName, "Energy");
  EXPECT_FALSE(m.symmetry);
  EXPECT_TRUE(m.freq && m.printMO && m.pop && m.converge);
  m.processControls("X");
  EXPECT_EQ(keywordLine(m.setup), "SOPT HF 6-31G** CONVERGE NOSYMTRY FREQ  X");
  // A word that is not a task, method, basis or control word stays; FINDBEST leaves the task.
  EXPECT_EQ(m.processOptionBox("FINDBEST GUESS=CORE"), "GUESS=CORE");
  EXPECT_STREQ(m.setup.taskName, "Energy");
}

// Typed method words of the keyword tables reach the keyword line unchanged, whatever family
// the popup shows.
TEST(CalcDialogModel, TypedMethodsOfFamiliesWithoutAnEntryReachTheKeywordLine) {
  const struct {
    const char* typed;
    const char* line;
  } cases[] = {{"B3LYP 6-31G*", "SOPT B3LYP 6-31G* "}, {"b3lyp 6-31G*", "SOPT b3lyp 6-31G* "},
               {"BLYP 6-31G**", "SOPT BLYP 6-31G** "}, {"MP2 6-31G*", "SOPT MP2 6-31G* "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    CalcDialogModel m = opened([](NewSetup& s) {
      SetSetupText(s.taskName, "Energy");
      s.startFrom[0] = '\0';
    });
    EXPECT_EQ(m.processOptionBox(c.typed), "");
    EXPECT_TRUE(m.basis.shown);
    EXPECT_EQ(m.family.items, (std::vector<std::string>{"Molecular Mechanics", "Semi-Empirical", "Hartree-Fock"}));
    EXPECT_EQ(keywordLine(m.setup).rfind(c.line, 0), 0u) << keywordLine(m.setup);
  }
}

TEST(CalcDialogModel, TheMenuChain) {
  struct Case {
    void (*change)(NewSetup&);
    const char* startFromItems;
    bool preoptShown;
    const char* startFrom;
  };
  const Case cases[] = {
      {[](NewSetup& s) { SetSetupText(s.methodFamily, "Molecular Mechanics"), SetSetupText(s.methodName, "SYBYL"); },
       "Initial~", false, "Initial"},
      {[](NewSetup& s) { SetSetupText(s.methodFamily, "Molecular Mechanics"), SetSetupText(s.methodName, "MMFF"); },
       "Initial~MMFF Conformer~MMFFaq Conformer~", false, "Initial"},
      {[](NewSetup& s) {
         SetSetupText(s.methodFamily, "Semi-Empirical"), SetSetupText(s.methodName, "PM3");
         SetSetupText(s.startFrom, "MMFF Conformer");
         SetSetupText(s.preoptAfterConformer, "AM1");
       },
       "Initial~MMFF~MMFF Conformer~MMFFaq Conformer~", false, "MMFF Conformer"},
      {[](NewSetup& s) { SetSetupText(s.startFrom, "AM1"); }, "Initial~MMFF~AM1~PM3~MMFF Conformer~MMFFaq Conformer~",
       false, "AM1"},
      {[](NewSetup& s) {
         SetSetupText(s.basisName, "6-31G*");
         SetSetupText(s.startFrom, "MMFFaq Conformer");
       },
       "Initial~MMFF~AM1~PM3~3-21G~MMFF Conformer~MMFFaq Conformer~", true, "MMFFaq Conformer"},
      {[](NewSetup& s) {
         SetSetupText(s.basisName, "6-311G*");
         SetSetupText(s.startFrom, "6-31G*");
       },
       "Initial~MMFF~AM1~PM3~3-21G~6-31G*~MMFF Conformer~MMFFaq Conformer~", false, "6-31G*"},
      {[](NewSetup& s) { SetSetupText(s.startFrom, "6-311G*"); },
       "Initial~MMFF~AM1~PM3~MMFF Conformer~MMFFaq Conformer~", false, "Initial"},
  };
  for (const Case& c : cases) {
    const CalcDialogModel m = opened(c.change);
    EXPECT_EQ(m.startFrom.items, TildeItems(c.startFromItems)) << c.startFromItems;
    EXPECT_EQ(m.preopt.shown, c.preoptShown) << c.startFromItems;
    EXPECT_STREQ(m.setup.startFrom, c.startFrom) << c.startFromItems;
    if (!c.preoptShown) {
      EXPECT_STREQ(m.setup.preoptAfterConformer, "");
    }
  }
  // A conformer start at a basis level offers the pre-optimisation, defaulting to MMFF.
  CalcDialogModel m = opened();
  m.chooseStartFrom("MMFF Conformer");
  EXPECT_TRUE(m.preopt.shown);
  EXPECT_STREQ(m.setup.preoptAfterConformer, "MMFF");
  // Another family empties method and basis; a transition state deactivates the start.
  m.chooseFamily("Semi-Empirical");
  EXPECT_STREQ(m.setup.methodName, "AM1");
  EXPECT_STREQ(m.setup.basisName, "");
  m.chooseTask("Transition State Geometry");
  EXPECT_FALSE(m.startFromActive);
  EXPECT_FALSE(m.preopt.shown);
  // An unknown basis word goes in front of the menu; a non-basis falls back to 3-21G.
  CalcDialogModel b = opened([](NewSetup& s) { SetSetupText(s.basisName, "CC-PVDZ"); });
  EXPECT_EQ(b.basis.items.front(), "CC-PVDZ");
  CalcDialogModel n = opened([](NewSetup& s) { SetSetupText(s.basisName, "NOTABASIS"); });
  EXPECT_STREQ(n.setup.basisName, "3-21G");
  // Without a dynamic constraint an energy profile becomes an energy.
  CalcDialogModel p = opened([](NewSetup& s) { SetSetupText(s.taskName, "Energy Profile"); });
  EXPECT_STREQ(p.setup.taskName, "Energy");
  EXPECT_FALSE(p.energyProfileEnabled);
}

TEST(CalcDialogModel, FieldTexts) {
  EXPECT_EQ(ChargeFieldText(-2), "Dianion");
  EXPECT_EQ(ChargeFieldText(0), "Neutral");
  EXPECT_EQ(ChargeFieldText(2), "Dication");
  EXPECT_EQ(ChargeFieldText(3), "3");
  EXPECT_EQ(ChargeFieldText(-40), "-10");
  EXPECT_EQ(MultiplicityFieldText(0), "Singlet");
  EXPECT_EQ(MultiplicityFieldText(4), "Quartet");
  EXPECT_EQ(MultiplicityFieldText(12), "10");
}

TEST(CalcDialogModel, CommitChecksThenStoresTheSetUp) {
  MoleculeRecord water;
  initMolecule(&water, 1);
  insertAtom(&water, "O1", 8, 0, 0, 0, 0, 0);
  insertAtom(&water, "H1", 1, 0, 0, 0.96, 0, 0);
  insertAtom(&water, "He", 2, 0, 0, -0.96, 0, 0);
  NewSetup own = DefaultNewSetup();
  own.energies = reinterpret_cast<qv::molecule::EnergyRecord*>(&own);  // a marker: the molecule's energies stay
  const NewSetup before = own;
  CalcDialogModel m;
  m.open(own, false, false, false, false);
  std::vector<CommitTarget> targets(1);
  targets[0].molecule = &water;
  targets[0].name = "w";
  targets[0].setup = &own;
  SetupCheck why;
  // H2O with helium in place of a hydrogen: 9 electrons as a doublet are fine, helium is not in
  // our 3-21G; Option skips only that check.
  EXPECT_EQ(CommitCalcDialog(m, "", "0", "1", false, QV_PARAMS_DIR, targets, &why), -128);
  EXPECT_NE(why.message.find("multiplicity"), std::string::npos);
  EXPECT_EQ(std::memcmp(&own, &before, sizeof own), 0);
  EXPECT_EQ(CommitCalcDialog(m, "", "0", "2", false, QV_PARAMS_DIR, targets, &why), -128);
  EXPECT_EQ(why.message, "The 3-21G method does not support Helium in molecule \"w\":");
  EXPECT_EQ(std::memcmp(&own, &before, sizeof own), 0);
  EXPECT_EQ(CommitCalcDialog(m, "MAXCYCLE=9", "0", "2", true, QV_PARAMS_DIR, targets, &why), 0);
  EXPECT_EQ(own.multiplicity, 2);
  EXPECT_STREQ(own.optionLine, "MAXCYCLE=9");
  EXPECT_EQ(own.energies, before.energies);
  EXPECT_EQ(targets[0].mode, 3);
  freeMoleculeData(&water);
}

TEST(ReducedCalcModel, OneMethodPopupFixesFamilyMethodAndBasis) {
  const struct {
    const char* task;
    const char* family;
    const char* basis;
    const char* item;
    const char* method;
    const char* resultBasis;
  } cases[] = {
      {"Energy", "Density-Functional", "6-31G*", "Hartree-Fock/3-21G", "HF", "3-21G"},
      {"Energy", "Molecular Mechanics", "", "Molecular Mechanics", "MMFF", ""},
      {"Energy", "Semi-Empirical", "", "Semi-Empirical", "PM3", ""},
      {"Equilibrium Geometry", "Hartree-Fock", "6-31G*", "Hartree-Fock/6-31G*", "HF", "6-31G*"},
      {"Equilibrium Geometry", "Hartree-Fock", "6-311G*", "Hartree-Fock/3-21G", "HF", "3-21G"},
      {"Transition State Geometry", "Molecular Mechanics", "", "Hartree-Fock/3-21G", "HF", "3-21G"},
      {"Transition State Geometry", "Semi-Empirical", "", "Semi-Empirical", "PM3", ""},
      {"Transition State Geometry", "Hartree-Fock", "6-31G*", "Hartree-Fock/6-31G*", "HF", "6-31G*"},
      {"Conformer Distribution", "Hartree-Fock", "3-21G", "Hartree-Fock/3-21G", "HF", "3-21G"},
  };
  for (const auto& c : cases) {
    NewSetup s = DefaultNewSetup();
    SetSetupText(s.taskName, c.task);
    SetSetupText(s.methodFamily, c.family);
    SetSetupText(s.basisName, c.basis);
    ReducedCalcModel m;
    m.open(s, false, false, false, false);
    EXPECT_EQ(m.method.items[static_cast<size_t>(m.method.selected)], c.item) << c.task << " " << c.family;
    EXPECT_STREQ(m.setup.methodName, c.method) << c.task << " " << c.family;
    EXPECT_STREQ(m.setup.basisName, c.resultBasis) << c.task << " " << c.family;
  }
  // Choosing a transition state with a mechanics set-up: Hartree-Fock/3-21G.
  NewSetup mm = DefaultNewSetup();
  SetSetupText(mm.methodFamily, "Molecular Mechanics");
  ReducedCalcModel m;
  m.open(mm, true, false, false, false);
  EXPECT_TRUE(m.energyProfileEnabled);
  m.chooseTask("Transition State Geometry");
  EXPECT_STREQ(m.setup.methodFamily, "Hartree-Fock");
  EXPECT_STREQ(m.setup.basisName, "3-21G");
  m.chooseMethodItem("Hartree-Fock/6-31G*");
  EXPECT_STREQ(m.setup.basisName, "6-31G*");
}

TEST(ReducedCalcModel, TheOptionBoxOnlyWithOption) {
  NewSetup s = DefaultNewSetup();
  SetSetupText(s.optionLine, "FREQ 6-311G* MAXCYCLE=5");
  ReducedCalcModel plain;
  plain.open(s, false, true, false, false);
  EXPECT_EQ(plain.setup.wantConstrain, 1);
  plain.processControls("ignored");
  // Without Option the words stay as they are and reach the keyword line unchanged.
  EXPECT_STREQ(plain.setup.optionLine, "FREQ 6-311G* MAXCYCLE=5");
  EXPECT_FALSE(plain.freq);
  ReducedCalcModel held;
  held.open(DefaultNewSetup(), false, false, false, true);
  EXPECT_EQ(held.scanOptionBox("6-311g* freq maxcycle=5"), "MAXCYCLE=5");
  EXPECT_STREQ(held.setup.basisName, "3-21G");  // only 3-21G and 6-31G* survive
  EXPECT_TRUE(held.freq);
}

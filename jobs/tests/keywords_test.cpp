/*
 * Runs tables of keyword texts against the answers expected for methods, their properties, tasks
 * and presteps. The functions that fill output strings and the shorter IsWord forms get the same
 * rows and must return the same code.
 */
#include "qv/jobs/keywords.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::jobs;
using qv::keywords::IsMethod3;
using qv::keywords::IsWordMethod;

// The code depends on the whole word: CCSD(T) is 7 with no option, while UCCSD(T) is 6 with prefix
// U and option T. MECH is known but RMECH isn't, and B3LYP followed by a slash and more text gives
// 0.
TEST(JobKeywords, MethodWords) {
  struct {
    const char* text;
    int family;
    const char* description;
    const char* prefix;
    const char* option;
  } cases[] = {
      {"b3lyp", 4, "Density-Functional", "", ""},
      {"ROB3LYP", 4, "Density-Functional", "RO", ""},
      {"RHF", 3, "Hartree-Fock", "R", ""},
      {"HF", 3, "Hartree-Fock", "", ""},
      {"  UHF OPT", 3, "Hartree-Fock", "U", ""},
      {"B3LYP(FINE)", 4, "Density-Functional", "", "FINE"},
      {"MP2=FROZEN", 5, "Moller Plesset", "", ""},
      {"RI-MP2", 5, "Moller Plesset", "", ""},
      {"AMBER94", 1, "Molecular Mechanics", "", ""},
      {"mm4xyz", 1, "Molecular Mechanics", "", ""},
      {"MECH", 1, "Molecular Mechanics", "", ""},
      {"mmff94", 1, "Molecular Mechanics", "", ""},
      {"SYBYL", 1, "Molecular Mechanics", "", ""},
      {"pm3", 2, "Semi-Empirical", "", ""},
      {"CCSD(T)", 7, "Advanced Correlated", "", ""},
      {"UCCSD(T)", 6, "Advanced Correlated", "U", "T"},
      {"QCISD", 6, "Advanced Correlated", "", ""},
      {"G3(MP2)", 8, "Thermochemical Recipes", "", ""},
      {"T1", 8, "Thermochemical Recipes", "", ""},
      {"CIS(D)", 51, "Config. Interaction", "", ""},
      {"P-BP86", 51, "Perturbative DFT", "", ""},
      {"EDF2;SG1", 4, "Density-Functional", "", ";SG1"},
      {"Q:B3LYP", 4, "Density-Functional", "", ""},
      {"B3LYP/6-31G*", 0, "", "", ""},
      {"RMECH", 0, "", "", ""},
      {"UNKNOWN", 0, "", "", ""},
      {"", 0, "", "", ""},
  };
  for (const auto& c : cases) {
    // The preset text proves that the outputs are cleared even when nothing matches.
    std::string d = "junk", p = "junk", o = "junk";
    EXPECT_EQ(IsMethod3(c.text, &d, &p, &o), c.family) << c.text;
    EXPECT_EQ(d, c.description) << c.text;
    EXPECT_EQ(p, c.prefix) << c.text;
    EXPECT_EQ(o, c.option) << c.text;
    EXPECT_EQ(IsWordMethod(c.text), c.family) << c.text;
  }
  EXPECT_EQ(IsMethod3(nullptr, nullptr, nullptr, nullptr), 0);
}

// The mode can change an answer: IsDensityBad gives 1 for MP2 in mode 0 but 0 in mode 1, and for
// CIS it drops from 1 to 0 in mode 2.
TEST(JobKeywords, MethodProperties) {
  struct {
    int mode;
    const char* text;
    int densityBad, localizable, nmr;
  } cases[] = {
      {0, "MP2", 1, 1, 0},   {1, "MP2", 0, 0, 0},   {0, "LMP2", 2, 0, 0}, {0, "RIMP2", 1, 0, 0},
      {0, "VOD", 1, 0, 0},   {0, "CCSD", 2, 0, 0},  {0, "CCSD(T)", 2, 0, 0}, {0, "G3", 2, 0, 0},
      {0, "CIS", 1, 0, 0},   {2, "CIS", 0, 0, 0},   {0, "RPA", 2, 0, 0},  {0, "B3LYP", 0, 0, 1},
      {0, "HF", 0, 0, 1},    {0, "MMFF", 0, 0, 0},  {0, "PM3", 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsDensityBad(c.mode, c.text), c.densityBad) << c.text << " " << c.mode;
    EXPECT_EQ(IsMethodLocalizable(c.mode, c.text), c.localizable) << c.text;
    EXPECT_EQ(IsNMRAvailable(c.text), c.nmr) << c.text;
    // The nmr column serves both checks, so a row where they differ would need a column of its
    // own.
    EXPECT_EQ(IsUVAvailable(c.text), c.nmr) << c.text;
  }
}

TEST(JobKeywords, TasksAndPresteps) {
  // Leading spaces and later words don't matter, and OPT may carry a value, but OPTIMIZE gives 0:
  // a longer word that merely starts with a keyword is no match.
  struct {
    const char* text;
    int task;
    const char* description;
    int opt;
  } tasks[] = {
      {"sopt", 1, "Single Point Energy", 0},   {"OPT=5", 2, "Equilibrium Geometry", 1},
      {" TSOPT B3LYP", 3, "Transition State Geometry", 1},
      {"SLCONFANAL", 4, "Build Conformer Library", 0}, {"CONFANAL", 5, "Conformer Distribution", 0},
      {"DYNAMICS", 9, "Dynamics Simulation", 0}, {"OPTIMIZE", 0, "", 0}, {"", 0, "", 0},
  };
  for (const auto& c : tasks) {
    std::string d = "junk";
    EXPECT_EQ(IsTask(c.text, &d), c.task) << c.text;
    EXPECT_EQ(d, c.description) << c.text;
    // In these rows IsOpt is 1 for OPT and TSOPT alone.
    EXPECT_EQ(IsOpt(c.text), c.opt) << c.text;
    EXPECT_EQ(IsWordTask(c.text), c.task) << c.text;
  }
  // The keyword is read in either case, but the spelling of the value matters: MMFF becomes "MMFF
  // Conformer", while mmff is passed on unchanged. A missing or empty value gives 0.
  struct {
    const char* text;
    int code;
    const char* output;
  } presteps[] = {
      {"PREOPT=PM3", 1, "PM3"},          {"FINDBEST=MMFF", 2, "MMFF Conformer"},
      {"findbest=MMFFaq", 2, "MMFFaq Conformer"}, {"FINDBEST=MMFFAQ", 2, "MMFFaq Conformer"},
      {"FINDBEST=mmff", 2, "mmff"},      {"FINDTS=AM1 OPT", 3, "AM1"},
      {"PREOPT", 0, ""},                 {"PREOPT=", 0, ""},  {"OTHER=X", 0, ""},
  };
  for (const auto& c : presteps) {
    std::string out = "junk";
    EXPECT_EQ(IsPrestep(c.text, &out), c.code) << c.text;
    EXPECT_EQ(out, c.output) << c.text;
    EXPECT_EQ(IsWordPrestep(c.text), c.code) << c.text;
  }
}

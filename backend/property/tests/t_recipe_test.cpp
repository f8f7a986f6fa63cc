// The T recipe on a parameter file written for the test: each descriptor form, the arithmetic of
// the sum on two molecules (worked out by hand below), the file's refusals and the archive record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/common/backend_run.h"
#include "qv/io/prop_dict.h"
#include "qv/property/recipes.h"
#include "qv/property/t_recipe.h"

namespace fs = std::filesystem;
using qv::property::tRecipeDescriptor;
using qv::property::tRecipeSum;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "qv_trecipe_XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
std::string readText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The properties the bond classification leaves for a molecule under one prefix.
struct BondClass {
  std::vector<std::pair<int, double>> atoms;  // atomic number, count
  std::vector<std::pair<std::string, std::vector<double>>> pairs;  // "C_H", its 18 slots (given ones, rest 0)
  std::vector<std::pair<std::string, std::string>> types;          // tag, count
};

void store(const std::string& prefix, const BondClass& m) {
  std::vector<double> atomClass(37, 0.0);
  for (const auto& [z, n] : m.atoms) atomClass[static_cast<std::size_t>(z - 1)] = n;
  qv::io::addProperty((prefix + "ATOMCLASS").c_str(), 37, 1, 4, atomClass.data(), "X");
  for (const auto& [pair, given] : m.pairs) {
    std::vector<double> slots(18, 0.0);
    std::copy(given.begin(), given.end(), slots.begin());
    qv::io::addProperty((prefix + "BONDCLASS_" + pair).c_str(), 18, 1, 4, slots.data(), "X");
  }
  std::vector<const char*> texts;
  for (const auto& [tag, count] : m.types) texts.push_back(tag.c_str()), texts.push_back(count.c_str());
  if (!texts.empty())
    qv::io::addProperty((prefix + "ZRBONDTYPES").c_str(), static_cast<std::int32_t>(m.types.size()), 2, 11, nullptr,
                        texts.data());
}

// Water: two O-H single bonds of 0.96 A. Formaldehyde: C=O 1.21 A, two C-H 1.10 A; its carbon is
// typed C2, its oxygen O.
const BondClass kWater{{{1, 2}, {8, 1}}, {{"O_H", {2, 2, 0, 0, 0, 0, 1.92, 1.8432}}}, {{"O_H_s", "2"}}};
const BondClass kFormaldehyde{{{1, 2}, {6, 1}, {8, 1}},
                              {{"C_H", {2, 2, 0, 0, 0, 0, 2.20, 2.42}}, {"C_O", {1, 0, 1, 0, 0, 0, 1.21, 1.4641}}},
                              {{"C2_H_s", "2"}, {"C2_O_d", "1"}}};

// The test's parameter file: one term of every descriptor form.
const char* kParameters =
    "T recipe parameters written for the test\n"
    "Param: 1 nH 10.0\n"
    "Param: 2 nO 20.0\n"
    "Param: 3 nC -5.5\n"
    "Param: 4 C_Hs 3.0\n"      // bond class of C_H, entry 1 (its bonded pairs)
    "Param: 5 C_Od 7.0\n"      // bond class of C_O, entry 2 (its single bonds)
    "Param: 6 O_H 0.25\n"      // bond class of O_H, bonded pairs
    "Param: 7 C2_O_d 11.0\n"   // bond type C2-O, double
    "Param: 8 H_C2_s 2.0\n"    // bond type C2-H written the other way round
    "Param: 9 =2*3 1.5\n"      // a formula
    "Param: 10 nXx 5.0\n"      // no element: a formula that fails, 0
    "Param: 11 C_H_dist 0.5\n" // entry (1, 7) of C_H: the sum of the distances
    "Param: 12 C_H_volume 9.0\n";  // a suffix outside the list, 0

struct Fixture {
  TempDir dir;
  fs::path parameters = dir.path / "Tscale1.qvp";
  Fixture(const char* text = kParameters) { writeText(parameters, text); }
  int sum(double* out, std::string* printed = nullptr) {
    const fs::path verbose = dir.path / "voutput";
    std::FILE* v = std::fopen(verbose.c_str(), "w");
    OutputCapture capture;
    const int status = tRecipeSum(parameters.string(), out, v);
    std::fclose(v);
    if (printed != nullptr) *printed = readText(verbose) + capture.text();
    return status;
  }
};

}  // namespace

TEST(TRecipe, TheSumOfTwoMoleculesWorkedByHand) {
  struct Case {
    const char* name;
    const BondClass* m;
    double expected;
  };
  // Water: nH 2*10 + nO 1*20 + O_H 2*0.25 + =2*3 6*1.5 = 20 + 20 + 0.5 + 9 = 49.5.
  // Formaldehyde: nH 20 + nO 20 + nC -5.5 + C_Hs 2*3 + C_Od 0*7 + C2_O_d 1*11 + H_C2_s 2*2 + 9
  //   + C_H_dist 2.20*0.5 = 20 + 20 - 5.5 + 6 + 0 + 11 + 4 + 9 + 1.1 = 65.6.
  for (const Case& c : {Case{"water", &kWater, 49.5}, Case{"formaldehyde", &kFormaldehyde, 65.6}}) {
    SCOPED_TRACE(c.name);
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    store("NAT_", *c.m);
    Fixture f;
    double sum = -1.0;
    std::string printed;
    ASSERT_EQ(f.sum(&sum, &printed), 0) << printed;
    EXPECT_NEAR(sum, c.expected, 1e-12) << printed;
    EXPECT_NE(printed.find("\n\n  Calculating energy correction:\n\n"), std::string::npos);
    EXPECT_NE(printed.find("   1 )            2 *           10 =           20 ->           20 'nH'\n"), std::string::npos)
        << printed;
    // Terms of value 0 are not printed, but keep their numbers.
    EXPECT_EQ(printed.find("'nXx'"), std::string::npos);
    EXPECT_NE(printed.find(" Corrected Energy : " + std::string(32, ' ')), std::string::npos);
  }
}

TEST(TRecipe, DescriptorFormsReadTheirOwnProperties) {
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  store("NAT_", kFormaldehyde);
  const std::vector<double> stem(18, 4.0);
  qv::io::addProperty("NAT_BONDCLASS_CH", 18, 1, 4, stem.data(), "X");
  qv::io::addProperty("BONDC_NO", 18, 1, 4, stem.data(), "X");
  struct Case {
    const char* name;
    double value;
  };
  for (const Case& c : {Case{"nC", 1}, Case{"nCl", 0}, Case{"CHs", 4}, Case{"C_H", 2}, Case{"C_Hs", 2},
                        Case{"C_Os", 1}, Case{"C_Od", 0}, Case{"C_Ot", 1}, Case{"NOs", 4}, Case{"C_H_dist2", 2.42},
                        Case{"C_H_bord", 0}, Case{"C_H_xyz", 0}, Case{"C2_O_d", 1}, Case{"O_C2_d", 1},
                        Case{"C2_O_s", 0}, Case{"=1+2", 3}, Case{"Nothing", 0}}) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(tRecipeDescriptor(c.name, "NAT_"), c.value, 1e-12);
  }
  // Another prefix reads nothing of these.
  EXPECT_EQ(tRecipeDescriptor("nC", "MULL_"), 0.0);
}

TEST(TRecipe, BondsLinesSetThePrefixForEveryTerm) {
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  store("NAT_", kWater);
  store("MULL_", kFormaldehyde);
  struct Case {
    const char* file;
    double expected;
  };
  for (const Case& c : {Case{"Param: 1 nC 1.0\nBonds: MULL\n", 1.0},  // the last Bonds: line holds for all
                        Case{"Bonds: MULL\nParam: 1 nC 1.0\nBonds: NAT\n", 0.0},
                        Case{"Bonds: ABCDEFGHIJKLMNO\nParam: 1 nO 1.0\n", 1.0},  // 15 characters: ignored
                        Case{"bonds: MULL\nparam: 1 nC 1.0\nParam: 1 nH\n", 0.0},  // no term read
                        Case{"", 0.0}}) {
    SCOPED_TRACE(c.file);
    Fixture f(c.file);
    double sum = -1.0;
    ASSERT_EQ(f.sum(&sum), 0);
    EXPECT_NEAR(sum, c.expected, 1e-12);
  }
}

TEST(TRecipe, RefusesAMissingFileAndTermsOutOfSequence) {
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  Fixture f("Param: 1 nH 1.0\nParam: 3 nC 1.0\n");
  double sum = -1.0;
  std::string printed;
  EXPECT_EQ(f.sum(&sum, &printed), 2);
  EXPECT_NE(printed.find(" Bad count value (!=2) on line >'Param: 3 nC 1.0\n'\n"), std::string::npos) << printed;
  EXPECT_EQ(sum, -1.0);
  fs::remove(f.parameters);
  EXPECT_EQ(f.sum(&sum, &printed), 1);
  EXPECT_NE(printed.find("  Unable to open Thermodynamic parameter file '" + f.parameters.string() + "'\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(sum, -1.0);
}

TEST(TRecipe, DifferentUserAndMullikenBondTypesAreMarked) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> user, mull;
    bool marked;
  };
  const Case cases[] = {
      {{{"C2_H_s", "2"}}, {{"C2_H_s", "2"}}, false},
      {{}, {}, false},
      {{{"C2_H_s", "2"}}, {{"C2_H_s", "1"}}, true},
      {{{"C2_H_s", "2"}}, {{"C2_H_s", "2"}, {"C2_O_d", "1"}}, true},
  };
  for (const Case& c : cases) {
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    store("USER_", BondClass{{}, {}, c.user});
    store("MULL_", BondClass{{}, {}, c.mull});
    Fixture f("Param: 1 nH 1.0\n");
    double sum = 0.0;
    ASSERT_EQ(f.sum(&sum), 0);
    EXPECT_EQ(qv::io::findProp("USER_MULL_DIFFS", nullptr) != nullptr, c.marked);
  }
}

TEST(TRecipe, GxthermoPrintsTheHeatAndRecordsItInTheArchive) {
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  store("NAT_", kWater);
  TempDir job;
  fs::create_directories(job.path / "params");
  writeText(job.path / "params" / "Tscale2.qvp", "Param: 1 nH -100.0\n");  // -200 kJ/mol for water
  const std::string archive =
      " water\n ..\n   3   1   0   0   0   3   0   0 RHF      OPT     6-31G*            0    1\n"
      "GEOMETRY\n 8 0.0 0.0 0.0\nENERGY   RHF\n     -76.0000000000      -76.0000000000\n";
  writeText(job.path / "archive", archive);
  qv::common::BackendRun run;
  const qv::common::ActiveRun active(run);
  std::snprintf(run.paths.jobDirectory, sizeof run.paths.jobDirectory, "%s/", job.path.c_str());
  const char* exec = std::getenv("QUOR_EXEC");
  const std::string savedExec = exec ? exec : "";
  ::setenv("QUOR_EXEC", job.path.c_str(), 1);
  const std::vector<std::int32_t> z = {8, 1, 1};
  std::string printed;
  qv::property::RecipeResult r;
  {
    OutputCapture capture;
    r = qv::property::gxthermo(421, 3, z.data(), 0, 1, (job.path / "voutput").string());
    printed = capture.text();
  }
  if (exec) ::setenv("QUOR_EXEC", savedExec.c_str(), 1);
  else ::unsetenv("QUOR_EXEC");
  ASSERT_EQ(r.status, 0) << printed;
  EXPECT_NEAR(r.value, -200.0 * 0.0003808798324307463, 1e-15);
  EXPECT_NE(printed.find("\n T2 Heat of Formation (298K) :    -200.00 kJ/mol\n"), std::string::npos) << printed;
  const std::string merged = readText(job.path / "archive");
  EXPECT_NE(merged.find("GEOMETRY\n 8 0.0 0.0 0.0\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("ENERGY   T0\n      -0.0761759665       -0.0761759665\n"), std::string::npos) << merged;
  EXPECT_EQ(merged.find("-76.0000000000"), std::string::npos) << merged;
  EXPECT_FALSE(fs::exists(job.path / "tarchive1"));
  EXPECT_FALSE(fs::exists(job.path / "tarchive2"));
}

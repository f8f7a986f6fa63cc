// Composite recipes from the energies of earlier steps: G1 and G2 against psi4, heats of formation
// against NIST-JANAF, and the refusals (missing components, unpublished atoms, bad codes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/io/prop_dict.h"
#include "qv/property/recipes.h"

using qv::property::RecipeResult;
using qv::property::gxthermo;

using namespace qv;

namespace {

struct Psi4G2 {
  std::vector<std::int32_t> z;
  double g1, g2, zpe;
  std::vector<double> thermo;  // GX_THERMO, kcal/mol
  // HF, MP2, MP4, QCISD(T) in 6-311G(d,p) order below: hf, mp2, mp4, mp2+, mp4+, mp2 2df, mp4 2df, qcisd(t), mp2 large
  std::vector<double> e;
};
#include "psi4_g2_reference.inc"

// One verbose file per test process, so parallel runs never share it.
const std::string kVerbose =
    (std::filesystem::temp_directory_path() / ("qv_property_recipes_vout." + std::to_string(::getpid()))).string();

// The entries a G1/G2 job leaves: MULTI_STEP_ENERGIES rows 12 + k, CORR_ENERGIES row 2.
void store(const Psi4G2& m, bool g2, bool thermal = true) {
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  const int b = thermal ? 12 : 2;
  std::vector<double> multi(static_cast<std::size_t>(b + 45), 0.0);
  auto at = [&](int k) -> double& { return multi[static_cast<std::size_t>(b + k - 1)]; };
  at(0) = m.e[0];
  at(2) = m.e[1];
  at(10) = m.e[2];
  at(14) = m.e[3];
  at(22) = m.e[4];
  at(26) = m.e[5];
  at(34) = m.e[6];
  at(44) = m.e[7];
  qv::io::addProperty("MULTI_STEP_ENERGIES", static_cast<std::int32_t>(multi.size()), 1, 4, multi.data(),
                      nullptr);
  const double corr[2] = {0.0, g2 ? m.e[8] : m.e[7]};
  qv::io::addProperty("CORR_ENERGIES", 2, 1, 4, corr, nullptr);
  qv::io::addProperty("GX_THERMO", 5, 1, 4, m.thermo.data(), nullptr);
}

RecipeResult run(int code, const std::vector<std::int32_t>& z, int charge = 0, int mult = 1) {
  OutputCapture quiet;
  return gxthermo(code, static_cast<std::int32_t>(z.size()), z.data(), charge, mult, kVerbose);
}

}  // namespace

TEST(Recipes, G1AndG2MatchPsi4AndTheHeatsOfFormationNistJanaf) {
  // NIST-JANAF tables, 4th ed.: dHf(298.15 K) of the gases, kcal/mol.
  struct Case {
    const Psi4G2* m;
    const char* name;
    double janaf;
  };
  for (const Case& c : {Case{&k_water, "water", -57.798}, Case{&k_methane, "methane", -17.895},
                        Case{&k_ammonia, "ammonia", -10.970}, Case{&k_hydrogen_fluoride, "HF", -65.32}}) {
    SCOPED_TRACE(c.name);
    store(*c.m, false);
    const RecipeResult g1 = run(101, c.m->z);
    ASSERT_EQ(g1.status, 0);
    EXPECT_NEAR(g1.e0, c.m->g1, 1e-6);
    store(*c.m, true);
    const RecipeResult g2 = run(201, c.m->z);
    ASSERT_EQ(g2.status, 0);
    EXPECT_NEAR(g2.e0, c.m->g2, 1e-6);
    EXPECT_NEAR(g2.dh * 627.5095602, c.janaf, 2.0);
    EXPECT_EQ(g2.value, g2.dh);
    // Without a frequency step the result is the electronic energy.
    store(*c.m, true, false);
    const RecipeResult ee = run(200, c.m->z);
    EXPECT_NEAR(ee.value, g2.ee, 1e-12);
  }
  std::filesystem::remove(kVerbose);
}

TEST(Recipes, MissingComponentsUnpublishedAtomsAndBadCodesFail) {
  // A G2 job without its large-basis MP2: the recipe names what is missing and stores nothing.
  store(k_water, true);
  qv::io::deleteDprop("CORR_ENERGIES", &qv::io::globalProperties.entries);
  {
    OutputCapture cap;
    const RecipeResult r = gxthermo(201, 3, k_water.z.data(), 0, 1, kVerbose);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(cap.text().find("MP2/6-311+G(3df,2p)"), std::string::npos) << cap.text();
  }
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  {
    OutputCapture cap;
    const std::vector<std::int32_t> zinc = {30, 1, 1};
    EXPECT_EQ(gxthermo(301, 3, zinc.data(), 0, 1, kVerbose).status, 1);
    EXPECT_NE(cap.text().find("no published atomic energy for this recipe: Zn"), std::string::npos) << cap.text();
    EXPECT_EQ(qv::io::findProp("G3_RESULTS", nullptr), nullptr);
  }
  struct Case {
    int code;
    const char* printed;
  };
  for (const Case& c : {Case{400, "Bad Gx method 40 (0)"}, Case{409, "Bad Gx method 40 (9)"}, Case{111, "Bad Gx method 11 (1)"},
                        Case{411, "T recipe parameters (Tscale1.qvp) are not in this installation"}}) {
    SCOPED_TRACE(c.code);
    OutputCapture cap;
    EXPECT_EQ(gxthermo(c.code, 3, k_water.z.data(), 0, 1, kVerbose).status, 1);
    EXPECT_NE(cap.text().find(c.printed), std::string::npos) << cap.text();
  }
  // Helium and krypton have no published G3 energy here; K none for G3(MP2).
  for (auto [code, z] : {std::pair{301, 2}, {301, 36}, {311, 19}}) {
    SCOPED_TRACE(code);
    const std::vector<std::int32_t> one = {z};
    EXPECT_EQ(run(code, one).status, 1);
  }
  std::filesystem::remove(kVerbose);
}

TEST(Recipes, AtomsAndIonsTakeTheirOwnTerms) {
  // A carbon cation in G3: its spin-orbit term is the +1 row's 0.2 mEh, and the atomic HLC
  // constants apply; an atom's thermal block is the ideal-gas default (no GX_THERMO read).
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  std::vector<double> multi(57, -37.5);
  qv::io::addProperty("MULTI_STEP_ENERGIES", 57, 1, 4, multi.data(), nullptr);
  const double corr[5] = {0, -37.51, 0, 0, -37.52};
  qv::io::addProperty("CORR_ENERGIES", 5, 1, 4, corr, nullptr);
  const std::vector<std::int32_t> carbon = {6};
  const RecipeResult r = run(301, carbon, 1, 2);
  ASSERT_EQ(r.status, 0);
  std::int32_t isText = 0;
  const double* g3 = static_cast<const double*>(qv::io::propDGetValue("G3_RESULTS", &isText, 6, 1, 1, nullptr));
  ASSERT_NE(g3, nullptr);
  EXPECT_DOUBLE_EQ(*g3, -0.0002);
  // Three valence electrons: one pair, one unpaired.
  const double hlc = qv::io::propDGetDouble("G3_RESULTS", 7, 1, 1, nullptr);
  EXPECT_NEAR(hlc, -0.006219 - 0.001185, 1e-15);
  EXPECT_NEAR(r.h298 - r.ee, 2.5 * 0.5924813854421607 * 0.0015936012188902426, 1e-12);
  std::filesystem::remove(kVerbose);
}

namespace {
struct FormulaCase {
  const char* name;
  int code;
  std::vector<std::int32_t> z;
  int charge, multiplicity;
  std::vector<double> thermo;  // GX_THERMO, empty without a frequency step
  std::vector<double> e;       // hf, mp2, mp4, mp2+, mp4+, mp2 2df, mp4 2df, qcisd(t), mp2 big (G2), mp2 G3-large
  double ee, e0, h298, dh;
};
const std::vector<FormulaCase> kFormulas = {
#include "recipe_formulas.inc"
};

// The entries a job of that recipe leaves.
void storeFor(const FormulaCase& c) {
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  const int r = c.code / 10, b = c.code % 10 != 0 ? 12 : 2;
  std::vector<double> multi(static_cast<std::size_t>(b + 45), 0.0), corr(5, 0.0);
  auto at = [&](int k) -> double& { return multi[static_cast<std::size_t>(b + k - 1)]; };
  const std::vector<double>& e = c.e;
  at(0) = e[0];
  at(2) = e[1];
  if (r == 10 || r == 20) {
    at(10) = e[2];
    at(14) = e[3];
    at(22) = e[4];
    at(26) = e[5];
    at(34) = e[6];
    at(44) = e[7];
    corr[1] = r == 10 ? e[7] : e[8];
  } else if (r == 30) {
    at(8) = e[2];
    at(22) = e[7];
    at(28) = e[9];
    at(32) = e[5];
    at(40) = e[6];
    corr[1] = e[3];
    corr[4] = e[4];
  } else {
    at(10) = e[7];
    corr[1] = e[9];
  }
  qv::io::addProperty("MULTI_STEP_ENERGIES", static_cast<std::int32_t>(multi.size()), 1, 4, multi.data(),
                      nullptr);
  qv::io::addProperty("CORR_ENERGIES", 5, 1, 4, corr.data(), nullptr);
  if (!c.thermo.empty()) qv::io::addProperty("GX_THERMO", 5, 1, 4, c.thermo.data(), nullptr);
}
}  // namespace

TEST(Recipes, OpenShellsIonsAndAtomsFollowThePublishedFormulas) {
  for (const FormulaCase& c : kFormulas) {
    SCOPED_TRACE(c.name);
    storeFor(c);
    const RecipeResult r = run(c.code, c.z, c.charge, c.multiplicity);
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.ee, c.ee, 1e-9);
    EXPECT_NEAR(r.e0, c.e0, 1e-9);
    EXPECT_NEAR(r.h298, c.h298, 1e-9);
    EXPECT_NEAR(r.dh, c.dh, 1e-9);
  }
  std::filesystem::remove(kVerbose);
}

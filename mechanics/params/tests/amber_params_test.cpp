// The AMBER force field: typing by the built-in and file rules, the parameter-file reader and its
// conversions, the variant file's name, and the energies of the shipped parm99 numbers against
// OpenMM.
#include "ff_fixture.h"

#include "../../mm/tests/mm_output.h"
#include "../../typing/tests/suite_fixture.h"
#include "qv/energy/terms.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/x_defaults.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/amber_params.h"
#include "qv/params/fill_ff.h"
#include "qv/typing/amber_typer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

using qv::io::PropEntry;

using namespace qv;
using qv::mm::ForceField;
using qv::mm::genericVdw;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_FFVARIANT;
using qv::mm::PairList;
using qv::mm::RUN_DEFZERO;
using qv::mm::RUN_FMISSING;
using qv::nonbonded::addPair;
using qv::nonbonded::freePairList;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;
using qv::typing::addTypeSymbol;
using qv::typing::amberVariantNameOk;
using qv::typing::convTypeName2Num;
using qv::typing::getTypeStr;
using qv::typing::parseAmberTypes;
using qv::typing::TypeNameTable;

namespace {

constexpr double kPi = 3.14159265358979323846;
std::string kSmallFileText();

using fftest::ethanol;
using fftest::Molecule;
using fftest::water;

Molecule butane() {
  Molecule m;
  m.z = {6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  m.xyz = {-1.9500, 0.2300,  0.0400,  -0.5100, -0.2700, -0.0300, 0.5000, 0.8500,  0.1200, 1.9400,  0.3600,
           -0.0500, -2.6400, -0.6100, -0.0500, -2.1100, 0.7500,  0.9900, -2.1500, 0.9500, -0.7800, -0.3500,
           -0.8200, -0.9600, -0.3200, -0.9600, 0.7800,  0.3300,  1.4000, 1.0500,  0.3800, 1.5800,  -0.6800,
           2.6300,  1.1900,  0.0900,  2.1200,  -0.0900, -1.0300, 2.1000, -0.4000, 0.7100};
  m.bonds = {{1, 2, 1}, {2, 3, 1},  {3, 4, 1},  {1, 5, 1},  {1, 6, 1},  {1, 7, 1}, {2, 8, 1},
             {2, 9, 1}, {3, 10, 1}, {3, 11, 1}, {4, 12, 1}, {4, 13, 1}, {4, 14, 1}};
  return m;
}

// A slightly puckered ring with aromatic bonds.
Molecule benzene(std::int32_t ringOrder = 5) {
  Molecule m;
  m.z.assign(12, 6);
  for (int k = 0; k < 6; ++k) {
    m.xyz.insert(m.xyz.end(), {1.40 * std::cos(k * kPi / 3) + 0.02 * (k % 2), 1.40 * std::sin(k * kPi / 3),
                               0.03 * (k % 3 - 1)});
    m.bonds.push_back({k + 1, (k + 1) % 6 + 1, ringOrder == 5 ? 5 : (k % 2 ? 1 : 2)});
  }
  for (int k = 0; k < 6; ++k) {
    m.xyz.insert(m.xyz.end(), {2.49 * std::cos(k * kPi / 3), 2.47 * std::sin(k * kPi / 3), 0.10 * (k % 2)});
    m.z[6 + static_cast<std::size_t>(k)] = 1;
    m.bonds.push_back({k + 1, k + 7, 1});
  }
  return m;
}

Molecule staggeredEthane() {
  return {{6, 6, 1, 1, 1, 1, 1, 1},
          {0,     0,     0,     1.53, 0,     0, -0.36, 1.03, 0,    -0.36, -0.51, 0.89,
           -0.36, -0.51, -0.89, 1.89, -1.03, 0, 1.89,  0.51, 0.89, 1.89,  0.51,  -0.89},
          {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {2, 6, 1}, {2, 7, 1}, {2, 8, 1}}};
}

// N-methylacetamide: CH3-C(=O)-NH-CH3.
Molecule nma() {
  return {{6, 6, 8, 7, 1, 6, 1, 1, 1, 1, 1, 1},
          {-1.9,  0.0,   0.0,   -0.4, 0.0,   0.0, 0.2,   1.05, 0.0,  0.25,  -1.15, 0.0,
           -0.25, -2.05, 0.0,   1.7,  -1.2,  0.0, -2.25, 1.03, 0.0,  -2.28, -0.5,  0.88,
           -2.28, -0.5,  -0.88, 2.05, -2.23, 0.0, 2.07,  -0.7, 0.88, 2.07,  -0.7,  -0.88},
          {{1, 2, 1},
           {2, 3, 2},
           {2, 4, 1},
           {4, 5, 1},
           {4, 6, 1},
           {1, 7, 1},
           {1, 8, 1},
           {1, 9, 1},
           {6, 10, 1},
           {6, 11, 1},
           {6, 12, 1}}};
}

class AmberFill : public fftest::ScratchInstall {
 protected:
  void SetUp() override {
    openInstall("amber");
    for (const char* f : {"params.AMBER99", "params.AMBER98", "params.AMBERSB"}) installShipped(f);
    params::freeFambers(fftest::tables().amber);
  }
  void TearDown() override {
    params::freeFambers(fftest::tables().amber);
    closeInstall();
  }
  void write(const char* name, const std::string& text) { writeParams(name, text); }
  using Run = fftest::FillRun;
  Run fill(const Molecule& m, const char* keys = "AMBER99 PURE", std::uint32_t extra = 0) {
    fftest::Prepared p = fftest::prepare(m.z, m.xyz, m.bonds, keys);
    p.mol->runFlags |= extra;
    p.calc->runFlags = p.mol->runFlags;
    p.calc->modelFlags = p.mol->modelFlags;
    return fftest::fillPrepared(std::move(p));
  }
};

using Names = std::vector<std::string>;

// Phenol with its ring drawn aromatic (order 5) or alternating (1).
Molecule phenol(std::int32_t ringOrder) {
  const std::int32_t a = ringOrder, b = ringOrder == 5 ? 5 : 2;
  return {{8, 6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1},
          {2.49,  0.03,  -0.02, 1.13,  0.03,  -0.01, 0.41,  -1.13, 0.27,  -0.99, -1.08, 0.27, -1.65,
           0.12,  -0.02, -0.91, 1.27,  -0.30, 0.48,  1.22,  -0.30, 2.80,  -0.87, 0.19,  0.91, -2.06,
           0.50,  -1.56, -1.98, 0.49,  -2.73, 0.15,  -0.02, -1.43, 2.20,  -0.53, 1.06,  2.11, -0.52},
          {{1, 2, 1}, {2, 3, b}, {3, 4, a}, {4, 5, b}, {5, 6, a}, {6, 7, b}, {7, 2, a}, {1, 8, 1}, {3, 9, 1},
           {4, 10, 1}, {5, 11, 1}, {6, 12, 1}, {7, 13, 1}}};
}

TEST_F(AmberFill, MoleculesAreTypedByTheBuiltInAndFileRules) {
  const struct {
    const char* what;
    Molecule m;
    Names names;
  } cases[] = {
      {"water", water(), {"OW", "HW", "HW"}},
      // The shipped file's hydrogen rules: H1 on a carbon with one N, O or S neighbour.
      {"ethanol", ethanol(), {"CT", "CT", "OH", "HO", "HC", "HC", "HC", "H1", "H1"}},
      {"benzene", benzene(), {"CA", "CA", "CA", "CA", "CA", "CA", "HA", "HA", "HA", "HA", "HA", "HA"}},
      {"Kekule benzene",
       benzene(1),
       {"CA", "CA", "CA", "CA", "CA", "CA", "HA", "HA", "HA", "HA", "HA", "HA"}},
      {"NMA", nma(), {"CT", "C", "O", "N", "H", "CT", "HC", "HC", "HC", "H1", "H1", "H1"}},
      {"fluoromethanol",
       {{6, 9, 8, 1, 1, 1},
        {0, 0, 0, 1.38, 0, 0, -0.47, 1.3, 0, -0.37, -0.51, 0.89, -0.37, -0.51, -0.89, 0.45, 1.85, 0},
        {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {3, 6, 1}}},
       {"CT", "F", "OH", "H2", "H2", "HO"}},
      {"methylammonium",
       {{7, 6, 1, 1, 1, 1, 1, 1},
        {0, 0, 0, 1.49, 0, 0, -0.34, 0.96, 0, -0.34, -0.48, 0.83, -0.34, -0.48, -0.83, 1.85, 1.03, 0, 1.85, -0.51,
         0.89, 1.85, -0.51, -0.89},
        {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {2, 6, 1}, {2, 7, 1}, {2, 8, 1}}},
       {"N3", "CT", "H", "H", "H", "HP", "HP", "HP"}},
      // The formyl hydrogen between O and N: H5; an aldehyde's: H4.
      {"formamide",
       {{6, 8, 7, 1, 1, 1},
        {0, 0, 0, 0.6, 1.05, 0, 0.7, -1.15, 0, -1.1, -0.1, 0, 1.71, -1.2, 0, 0.2, -2.05, 0},
        {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {3, 5, 1}, {3, 6, 1}}},
       {"C", "O", "N", "H5", "H", "H"}},
      {"acetaldehyde",
       {{6, 8, 6, 1, 1, 1, 1},
        {0, 0, 0, 0.6, 1.05, 0, 0.75, -1.3, 0, -1.1, -0.1, 0, 1.83, -1.1, 0, 0.45, -1.9, 0.88, 0.45, -1.9, -0.88},
        {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {3, 5, 1}, {3, 6, 1}, {3, 7, 1}}},
       {"C", "O", "CT", "H4", "HC", "HC", "HC"}},
      // An anilide's nitrogen is an amide's N, not the N2 of an aromatic amine.
      {"acetanilide",
       {{6, 6, 8, 7, 6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {3.46,  -0.19, 0.03,  2.11,  0.45,  0.23,  2.01,  1.59,  0.67,  1.07,  -0.40, -0.12,
         -0.31, -0.13, -0.06, -0.86, 1.08,  0.36,  -2.25, 1.26,  0.39,  -3.10, 0.23,  -0.00,
         -2.57, -0.98, -0.43, -1.18, -1.16, -0.46, 3.70,  -0.80, 0.90,  3.47,  -0.81, -0.87,
         4.22,  0.59,  -0.09, 1.33,  -1.32, -0.45, -0.24, 1.91,  0.68,  -2.66, 2.21,  0.72,
         -4.18, 0.38,  0.02,  -3.23, -1.79, -0.74, -0.79, -2.12, -0.79},
        {{1, 2, 1}, {2, 3, 2}, {2, 4, 1}, {4, 5, 1}, {5, 6, 5}, {6, 7, 5}, {7, 8, 5}, {8, 9, 5}, {9, 10, 5},
         {10, 5, 5}, {1, 11, 1}, {1, 12, 1}, {1, 13, 1}, {4, 14, 1}, {6, 15, 1}, {7, 16, 1}, {8, 17, 1},
         {9, 18, 1}, {10, 19, 1}}},
       {"CT", "C", "O", "N", "CA", "CA", "CA", "CA", "CA", "CA", "HC", "HC", "HC", "H", "HA", "HA", "HA", "HA",
        "HA"}},
      // As the residue libraries type them: a neutral amine on an aliphatic carbon N3 (its CH2 HP),
      // a thiolate SH, a phenol's ring carbon C, aromatic or Kekule.
      {"glycine N-methylamide",
       {{7, 6, 6, 8, 7, 6, 1, 1, 1, 1, 1, 1, 1, 1},
        {-2.60, 0.31,  0.22,  -1.43, -0.51, -0.13, -0.13, 0.27,  0.07,  -0.10, 1.43,  0.48,  1.00, -0.45,
         -0.27, 2.32,  0.10,  -0.06, -2.45, 0.66,  1.17,  -2.55, 1.16,  -0.35, -1.41, -1.40, 0.50, -1.51,
         -0.82, -1.18, 0.92,  -1.44, -0.43, 2.57,  0.01,  1.00,  3.03,  -0.47, -0.66, 2.34,  1.16, -0.35},
        {{1, 2, 1}, {2, 3, 1}, {3, 4, 2}, {3, 5, 1}, {5, 6, 1}, {1, 7, 1}, {1, 8, 1}, {2, 9, 1}, {2, 10, 1},
         {5, 11, 1}, {6, 12, 1}, {6, 13, 1}, {6, 14, 1}}},
       {"N3", "CT", "C", "O", "N", "CT", "H", "H", "HP", "HP", "H", "H1", "H1", "H1"}},
      {"ethanethiolate",
       {{6, 6, 16, 1, 1, 1, 1, 1},
        {-0.77, 0.08, -0.00, 0.72, -0.21, 0.02, 1.65, 1.35, -0.21, -1.09, 0.51, -0.96, -1.33, -0.85, 0.14,
         -1.07, 0.76, 0.80, 0.96, -0.70, 0.97, 0.94, -0.95, -0.76},
        {{1, 2, 1}, {2, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {2, 7, 1}, {2, 8, 1}}},
       {"CT", "CT", "SH", "HC", "HC", "HC", "H1", "H1"}},
      {"phenol", phenol(5), {"OH", "C", "CA", "CA", "CA", "CA", "CA", "HO", "HA", "HA", "HA", "HA", "HA"}},
      {"Kekule phenol", phenol(1), {"OH", "C", "CA", "CA", "CA", "CA", "CA", "HO", "HA", "HA", "HA", "HA", "HA"}},
  };
  for (const auto& c : cases) {
    // DEFZERO: typing is what is checked here, not whether parm99 has every angle.
    Run r = fill(c.m, "AMBER99 PURE", RUN_DEFZERO | RUN_FMISSING);
    EXPECT_EQ(r.names(), c.names) << c.what << "\n" << r.output;
  }
  {
    // A free amino terminus runs on parm99's own rows (as NT it lacked the NT-CT-C angle).
    params::freeFambers(fftest::tables().amber);
    Run r = fill(cases[10].m, "AMBER99=SB PURE");
    EXPECT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(r.notice, 0) << r.output;
  }
  // A chloride ion with no bonds is IM; a sodium with none fits no rule and takes an X type.
  Run ions = fill({{17, 11}, {0, 0, 0, 5, 0, 0}, {}});
  ASSERT_EQ(ions.rc, 0) << ions.output;
  EXPECT_EQ(ions.p.calc->atomTypes[0], 45);
  EXPECT_EQ(ions.p.calc->atomTypes[1], 0);
  EXPECT_EQ(ions.notice, 1);
  {
    // The built-in hydrogen rules alone: the CH2 hydrogens of ethanol fit H1, but the later HC
    // row for a carbon bearing OH as well.
    params::freeFambers(fftest::tables().amber);
    write("params.AMBER99", kSmallFileText());
    Run r = fill(ethanol(), "AMBER99 PURE", RUN_DEFZERO | RUN_FMISSING);
    EXPECT_EQ(r.names(), (Names{"CT", "CT", "OH", "HO", "HC", "HC", "HC", "HC", "HC"})) << r.output;
  }
}

// A made X type is no AMBER type: an X-typed sodium takes the generic field's element values,
// not the row of whichever AMBER type shares its number.
TEST_F(AmberFill, XTypedAtomsTakeTheGenericElementValues) {
  Run ions = fill({{17, 11}, {0, 0, 0, 5, 0, 0}, {}});
  ASSERT_EQ(ions.rc, 0) << ions.output;
  const MmCalcData& d = *ions.p.calc;
  const std::int32_t na = d.vdwIndex[1], m = d.vdwTypeCount;
  double R = 0, eps = 0;
  const std::int32_t z = 11, g = 0;
  genericVdw(&z, &z, &g, &g, &R, &eps);
  EXPECT_DOUBLE_EQ(d.vdwParamA[static_cast<std::size_t>(na * m + na)], R);
  EXPECT_DOUBLE_EQ(d.vdwParamB[static_cast<std::size_t>(na * m + na)], eps);
  const std::int32_t cl = d.vdwIndex[0];
  EXPECT_DOUBLE_EQ(d.vdwParamA[static_cast<std::size_t>(cl * m + cl)], 2 * 2.47);  // IM's own R*
}

TEST_F(AmberFill, TypeHintWithItsOnlyCandidateRow) {
  Molecule ammonia{{7, 1, 1, 1},
                   {0, 0, 0, 1.01, 0, 0, -0.34, 0.95, 0, -0.34, -0.48, 0.82},
                   {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}}};
  Run r;
  r.p = fftest::prepare(ammonia.z, ammonia.xyz, ammonia.bonds, "AMBER99 PURE");
  r.p.mol->typeHints[0] = -1022;
  r.p.mol->runFlags |= RUN_DEFZERO | RUN_FMISSING;
  mmtest::CaptureOutput out;
  params::fillFF(fftest::tables(), r.p.mol.get(), r.p.calc.get(), r.p.mol->coords.data(), &r.notice, nullptr);
  // N3's pattern (four single bonds) does not fit; it is the only row of type 22.
  EXPECT_EQ(r.names()[0], "N3") << out.text();
  EXPECT_EQ(r.p.calc->atomTypes[0], 22);
}

// ADJUST_FF rows: one type name and R*, epsilon, polarisability; a row naming two types or an
// unknown type changes nothing.
TEST_F(AmberFill, AdjustFfOverridesVanDerWaalsValues) {
  write("params.AMBER99", kSmallFileText());
  auto dict = std::make_unique<PropEntry>();
  std::snprintf(dict->name, sizeof dict->name, "ADJUST_FF");
  dict->cls = 10;
  dict->count = 3;
  dict->columns = 3;
  dict->labels = {"CT", "CT HC", "QQ"};
  dict->values = {1.9, 0.1, 0.0, 5, 5, 5, 7, 7, 7};
  const Molecule ethane = staggeredEthane();
  Run r;
  r.p = fftest::prepare(ethane.z, ethane.xyz, ethane.bonds, "AMBER99 PURE");
  setMMpropDict(r.p.mol.get(), &dict);
  mmtest::CaptureOutput out;
  ASSERT_EQ(params::fillFF(fftest::tables(), r.p.mol.get(), r.p.calc.get(), r.p.mol->coords.data(), &r.notice,
                           nullptr),
            0)
      << out.text();
  const MmCalcData& d = *r.p.calc;
  const std::int32_t m = d.vdwTypeCount, c = d.vdwIndex[0], h = d.vdwIndex[2];
  EXPECT_DOUBLE_EQ(d.vdwParamA[static_cast<std::size_t>(c * m + c)], 3.8);
  EXPECT_DOUBLE_EQ(d.vdwParamB[static_cast<std::size_t>(c * m + c)], 0.1);
  EXPECT_DOUBLE_EQ(d.vdwParamA[static_cast<std::size_t>(h * m + h)], 2 * 1.487);
  r.p.mol->propDict = nullptr;
}

TEST_F(AmberFill, TypeNumbersOfTheBuiltInNamesAreDistinct) {
  Run r = fill(water());
  ASSERT_EQ(r.rc, 0) << r.output;
  const TypeNameTable* dict = fftest::tables().amber.types.dict.get();
  ASSERT_NE(dict, nullptr);
  const struct {
    const char* name;
    std::int32_t type;
  } cases[] = {{"IM", 45}, {"HS", 55}, {"C0", 47}, {"Ar", 48}, {"CT", 1}, {"HW", 44}, {"LP", 10}};
  for (const auto& c : cases) EXPECT_EQ(convTypeName2Num(c.name, dict), c.type) << c.name;
  EXPECT_EQ(convTypeName2Num("X", dict), -999);
}

// A molecule as the job layer creates it requests no 1-4 factors of its own, so each force field
// puts its own in force; a requested 0 would leave every 1-4 pair out.
TEST_F(AmberFill, ANewMoleculeTakesTheForceFieldsOwnOneFourFactors) {
  const Molecule m = butane();
  fftest::Prepared p = fftest::prepare(m.z, m.xyz, m.bonds, "AMBER99 PURE");
  std::int32_t notice = -1;
  params::FillFailure why;
  mmtest::CaptureOutput out;
  ASSERT_EQ(params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice, &why),
            0)
      << out.text();
  EXPECT_DOUBLE_EQ(p.calc->elec14FactorUsed, 1 / 1.2);
  EXPECT_DOUBLE_EQ(p.calc->vdw14FactorUsed, 0.5);
  p.mol->elec14Factor = 0;  // asked for: used as it stands
  p.calc = fftest::freshCalc(p.mol.get());
  ASSERT_EQ(params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice, &why),
            0)
      << out.text();
  EXPECT_EQ(p.calc->elec14FactorUsed, 0.0);
  EXPECT_DOUBLE_EQ(p.calc->vdw14FactorUsed, 0.5);
}

// Reference: tests/reference/amber/parm99_openmm.py (OpenMM 7.7.0, Reference platform, the parm99
// numbers of data/params/params.AMBER99). Torsions: OpenMM's value less the constants the
// four-coefficient form drops (0.4 for butane's CT-CT-CT-CT PN 1 / 180 term).
TEST_F(AmberFill, ShippedParm99EnergiesMatchOpenMM) {
  const struct {
    const char* what;
    Molecule m;
    double stretch, bend, torsion, torsionConstant, improper;
  } cases[] = {
      {"butane", butane(), 0.219355067740, 1.815285957681, 0.474542075390, 0.4, 0.0},
      {"benzene", benzene(), 1.214981389349, 0.237793037102, 1.606070635991, 0.0, 0.504070889049},
  };
  for (const auto& c : cases) {
    Run r = fill(c.m);
    ASSERT_EQ(r.rc, 0) << c.what << "\n" << r.output;
    EXPECT_EQ(r.p.mol->opts.forceField, ForceField::amber99);
    const MmCalcData& d = *r.p.calc;
    const std::vector<double>& x = r.p.mol->coords;
    std::vector<double> cache(2 * static_cast<std::size_t>(d.nStretch2) + 2), grad(3 * x.size(), 0.0);
    double s = 0, b = 0, t = 0, o = 0;
    energy::EGbond1(d.nStretch2, x.data(), d.stretchAtoms.data(), d.stretchR0.data(), d.stretchK.data(), 0, 0,
                    cache.data(), &s, grad.data(), nullptr, r.p.calc.get());
    energy::EGbend1(d.nHarmBend, x.data(), d.harmBendAtoms.data(), d.harmBendParams.data(), 0, 0,
                    cache.data(), &b, grad.data(), nullptr, r.p.calc.get());
    energy::EGtor3(d.nTorsion, x.data(), d.torsionAtoms.data(), d.torsionParams.data(), 0, 0, cache.data(),
                   &t, grad.data(), nullptr, r.p.calc.get());
    energy::EGtor3(d.nOop, x.data(), d.oopAtoms.data(), d.oopParams.data(), 0, 0, cache.data(), &o,
                   grad.data(), nullptr, r.p.calc.get());
    EXPECT_NEAR(s, c.stretch, 1e-8 * c.stretch) << c.what;
    EXPECT_NEAR(b, c.bend, 1e-8 * c.bend) << c.what;
    EXPECT_NEAR(t, c.torsion - c.torsionConstant, 1e-8 * c.torsion) << c.what;
    EXPECT_NEAR(o, c.improper, 1e-8 * std::max(1.0, c.improper)) << c.what;
  }
}

struct AmberReference {
  const char* what;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::vector<std::array<std::int32_t, 3>> bonds;
  double bond, angle, torsion, torsionShift, torsion99, torsionShift99, improper, improper3, vdw, wall, elec;
  std::vector<const char*> labels, residueNames;  // atom and residue names of the decks that have them
  std::vector<std::int32_t> residueOf;
  std::vector<double> charges;  // the templates' charges
};
#include "amber_openmm_terms.inc"

// The capped peptide ACE-ALA-SER-PHE-GLY-VAL-NME, N-methylacetamide, propanol, the zwitterion
// ALA-GLY (its carboxylate drawn C(=O)O-, both oxygens O2) and ACE-ARG-HID-HIE-HIP-TRP-NME (the
// guanidinium, the imidazole and imidazolium rings and indole) against OpenMM's
// amber99sb.xml term by term (charges zeroed; tests/reference/amber/amber99sb_terms.py). What
// this field's forms carry besides, the reference gives on the same parameters: the torsion
// constants the four-coefficient form drops, the three improper rows of every trigonal centre and
// the eps rho^18 / 30 wall of the 6-12 pairs. AMBER99 takes parm99's backbone torsions.
TEST_F(AmberFill, PeptideAmideAndAlcoholMatchOpenMMTermByTerm) {
  for (const AmberReference* ref : {&k_peptide, &k_nma, &k_propanol, &k_zwitterion, &k_rings, &k_charged,
                                    &k_neutral, &k_disulfide, &k_freeArg, &k_freePro, &k_freeLys,
                                    &k_ringsKekule})
    for (const char* keys : {"AMBER99=SB PURE", "AMBER99", "AMBER99=SB"}) {
      SCOPED_TRACE(std::string(ref->what) + " " + keys);
      params::freeFambers(fftest::tables().amber);
      Run r = fill({ref->z, ref->xyz, ref->bonds}, keys);
      ASSERT_EQ(r.rc, 0) << r.output;
      EXPECT_NE(r.output.find("carries no partial charges"), std::string::npos) << r.output;  // no residues here
      EXPECT_EQ(r.notice, 0) << r.output;  // every atom typed by a rule
      MmCalcData& d = *r.p.calc;
      const std::vector<double>& x = r.p.mol->coords;
      const std::size_t n = ref->z.size();
      std::vector<double> cache(2 * static_cast<std::size_t>(d.nStretch2) + 2), grad(3 * n, 0.0);
      double s = 0, b = 0, t = 0, o = 0;
      energy::EGbond1(d.nStretch2, x.data(), d.stretchAtoms.data(), d.stretchR0.data(), d.stretchK.data(), 0, 0,
                      cache.data(), &s, grad.data(), nullptr, &d);
      energy::EGbend1(d.nHarmBend, x.data(), d.harmBendAtoms.data(), d.harmBendParams.data(), 0, 0, cache.data(),
                      &b, grad.data(), nullptr, &d);
      energy::EGtor3(d.nTorsion, x.data(), d.torsionAtoms.data(), d.torsionParams.data(), 0, 0, cache.data(), &t,
                     grad.data(), nullptr, &d);
      energy::EGtor3(d.nOop, x.data(), d.oopAtoms.data(), d.oopParams.data(), 0, 0, cache.data(), &o, grad.data(),
                     nullptr, &d);
      const bool sb = std::strstr(keys, "=SB") != nullptr;
      const double torsion = sb ? ref->torsion + ref->torsionShift : ref->torsion99 + ref->torsionShift99;
      auto near = [](double v) { return 1e-6 * std::max(1.0, std::fabs(v)); };
      EXPECT_NEAR(s, ref->bond, near(ref->bond));
      EXPECT_NEAR(b, ref->angle, near(ref->angle));
      EXPECT_NEAR(t, torsion, near(torsion));
      EXPECT_NEAR(o, ref->improper3, near(ref->improper3));
      // Pairs: every pair past 1-3, the fill's 1-4 pairs with the field's 1-4 factors.
      std::vector<std::vector<bool>> near13(n, std::vector<bool>(n, false));
      std::vector<std::vector<std::int32_t>> nb(n);
      for (const auto& e : ref->bonds) {
        nb[static_cast<std::size_t>(e[0] - 1)].push_back(e[1] - 1);
        nb[static_cast<std::size_t>(e[1] - 1)].push_back(e[0] - 1);
      }
      for (std::size_t a = 0; a < n; ++a)
        for (std::int32_t c : nb[a]) {
          near13[a][static_cast<std::size_t>(c)] = true;
          for (std::int32_t e : nb[static_cast<std::size_t>(c)]) near13[a][static_cast<std::size_t>(e)] = true;
        }
      const PairList& oneFour = d.nbLists[0];
      PairList plain;
      ASSERT_TRUE(initPairList(&plain, static_cast<std::int32_t>(n), static_cast<std::int32_t>(n * n)));
      for (std::size_t a = 0; a < n; ++a)
        for (std::size_t c = a + 1; c < n; ++c) {
          const std::int32_t i = static_cast<std::int32_t>(a), j = static_cast<std::int32_t>(c);
          if (!near13[a][c] && !isPair(&oneFour, i, j)) {
            ASSERT_EQ(addPair(&plain, i, j), 0);
          }
        }
      std::vector<double> hessDiag(6 * n, 0.0);
      double e1 = 0, v1 = 0, e2 = 0, v2 = 0;
      nonbonded::EGnb6_12_es(
          &plain, x.data(), 1.0, 1.0,
          {d.partialCharges.data(), d.vdwIndex.data(), d.vdwParamA.data(), d.vdwParamB.data()}, {0, 0, 1},
          {&e1, &v1, grad.data(), nullptr, hessDiag.data()}, &d);
      nonbonded::EGnb6_12_es(
          &oneFour, x.data(), d.elec14FactorUsed, d.vdw14FactorUsed,
          {d.partialCharges.data(), d.vdwIndex.data(), d.vdwParamA.data(), d.vdwParamB.data()}, {0, 0, 1},
          {&e2, &v2, grad.data(), nullptr, hessDiag.data()}, &d);
      EXPECT_NEAR(v1 + v2, ref->vdw + ref->wall, near(ref->vdw));
      freePairList(&plain);
    }
}

// Residues named by the deck take the residue library's charges (params.AMBERRES, from the ff99SB
// libraries): the same charges as OpenMM's amber99sb.xml templates, and their Coulomb energy (1-4
// pairs x 1/1.2) with this field's 332.0716 for OpenMM's 332.0637 kcal A / (mol e^2). A molecule
// without residues keeps charge 0 and says so; one with a residue the library does not hold fails.
TEST_F(AmberFill, NamedResiduesTakeTheLibraryCharges) {
  installShipped("params.AMBERRES");
  const double coulombRatio = 332.0716 / (1389.35456 / 4.184);
  for (const AmberReference* ref : {&k_peptide, &k_nma, &k_zwitterion, &k_rings, &k_charged, &k_neutral,
                                    &k_disulfide, &k_freeArg, &k_freePro, &k_freeLys}) {
    SCOPED_TRACE(ref->what);
    fftest::Prepared p = fftest::prepare(ref->z, ref->xyz, ref->bonds, "AMBER99=SB PURE");
    const std::size_t n = ref->z.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::memset(p.mol->label(static_cast<std::int32_t>(i)), 0, p.mol->labelWidth);
      std::strncpy(p.mol->label(static_cast<std::int32_t>(i)), ref->labels[i], p.mol->labelWidth - 1);
    }
    p.mol->residues.resize(ref->residueNames.size());
    for (std::size_t k = 0; k < ref->residueNames.size(); ++k) p.mol->residues[k].name = ref->residueNames[k];
    for (std::size_t i = 0; i < n; ++i)
      p.mol->residues[static_cast<std::size_t>(ref->residueOf[i])].atoms.push_back(static_cast<std::int32_t>(i));
    Run r = fftest::fillPrepared(std::move(p));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_NE(r.output.find(" AMBER charges from the residue library"), std::string::npos) << r.output;
    MmCalcData& d = *r.p.calc;
    ASSERT_EQ(d.partialCharges.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(d.partialCharges[i], ref->charges[i], 1e-5) << ref->labels[i];
    // Coulomb energy: all pairs past 1-3, and the 1-4 pairs with their factor.
    std::vector<std::vector<std::int32_t>> nb(n);
    for (const auto& e : ref->bonds) {
      nb[static_cast<std::size_t>(e[0] - 1)].push_back(e[1] - 1);
      nb[static_cast<std::size_t>(e[1] - 1)].push_back(e[0] - 1);
    }
    PairList plain;
    ASSERT_TRUE(initPairList(&plain, static_cast<std::int32_t>(n), static_cast<std::int32_t>(n * n)));
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t c = a + 1; c < n; ++c) {
        bool close = false;
        for (std::int32_t j : nb[a])
          close = close || j == static_cast<std::int32_t>(c) ||
                  std::count(nb[static_cast<std::size_t>(j)].begin(), nb[static_cast<std::size_t>(j)].end(),
                             static_cast<std::int32_t>(c)) > 0;
        const std::int32_t i = static_cast<std::int32_t>(a), j = static_cast<std::int32_t>(c);
        if (!close && !isPair(&d.nbLists[0], i, j)) {
          ASSERT_EQ(addPair(&plain, i, j), 0);
        }
      }
    std::vector<double> grad(3 * n, 0.0), hessDiag(6 * n, 0.0);
    double e1 = 0, v1 = 0, e2 = 0, v2 = 0;
    const std::vector<double>& x = r.p.mol->coords;
    nonbonded::EGnb6_12_es(
        &plain, x.data(), 1.0, 1.0,
        {d.partialCharges.data(), d.vdwIndex.data(), d.vdwParamA.data(), d.vdwParamB.data()}, {0, 0, 1},
        {&e1, &v1, grad.data(), nullptr, hessDiag.data()}, &d);
    nonbonded::EGnb6_12_es(
        &d.nbLists[0], x.data(), d.elec14FactorUsed, d.vdw14FactorUsed,
        {d.partialCharges.data(), d.vdwIndex.data(), d.vdwParamA.data(), d.vdwParamB.data()}, {0, 0, 1},
        {&e2, &v2, grad.data(), nullptr, hessDiag.data()}, &d);
    EXPECT_NEAR(e1 + e2, ref->elec * coulombRatio, 1e-4 * std::fabs(ref->elec));
    freePairList(&plain);
  }
  // N-methylacetamide's deck with its residues; spoil() changes it before the fill.
  auto fillNma = [](const std::function<void(MmMolecule&)>& spoil, const char* keys) {
    const AmberReference& ref = k_nma;
    fftest::Prepared p = fftest::prepare(ref.z, ref.xyz, ref.bonds, keys);
    for (std::size_t i = 0; i < ref.z.size(); ++i) {
      std::memset(p.mol->label(static_cast<std::int32_t>(i)), 0, p.mol->labelWidth);
      std::strncpy(p.mol->label(static_cast<std::int32_t>(i)), ref.labels[i], p.mol->labelWidth - 1);
    }
    p.mol->residues = {{"ACE", {}}, {"NME", {}}};
    for (std::size_t i = 0; i < ref.z.size(); ++i)
      p.mol->residues[static_cast<std::size_t>(ref.residueOf[i])].atoms.push_back(static_cast<std::int32_t>(i));
    spoil(*p.mol);
    return fftest::fillPrepared(std::move(p));
  };
  // The names other PDB dialects give the caps' atoms (OpenMM's name tables: NME's methyl carbon
  // C, CT or CA; ACE's CA; the residue NMA) take the same charges.
  const struct {
    const char* what;
    std::function<void(MmMolecule&)> rename;
  } dialects[] = {
      {"NME methyl C", [](MmMolecule& m) { std::strcpy(m.label(7), "C"); }},
      {"NME methyl CT, N as NT", [](MmMolecule& m) { std::strcpy(m.label(7), "CT"); std::strcpy(m.label(6), "NT"); }},
      {"ACE methyl CA, NME methyl CA", [](MmMolecule& m) { std::strcpy(m.label(0), "CA"); std::strcpy(m.label(7), "CA"); }},
      {"residue NMA", [](MmMolecule& m) { m.residues[1].name = "NMA"; }},
  };
  for (const auto& c : dialects) {
    Run r = fillNma(c.rename, "AMBER99=SB PURE");
    ASSERT_EQ(r.rc, 0) << c.what << "\n" << r.output;
    ASSERT_EQ(r.p.calc->partialCharges.size(), k_nma.charges.size()) << c.what;
    for (std::size_t i = 0; i < k_nma.charges.size(); ++i)
      EXPECT_NEAR(r.p.calc->partialCharges[i], k_nma.charges[i], 1e-5) << c.what << " atom " << i + 1;
  }
  // Residues the library cannot match (a renamed residue, an atom left out of every residue, an
  // atom name no dialect uses) leave atoms without a charge: the fill says why and fails, and runs
  // with every charge 0 only under IGNORE_WARN.
  const struct {
    const char* what;
    std::function<void(MmMolecule&)> spoil;
    const char* why;
  } cases[] = {
      {"unknown residue", [](MmMolecule& m) { m.residues[1].name = "XYZ"; }, "residue XYZ 2 does not match the library"},
      {"atom outside", [](MmMolecule& m) { m.residues[1].atoms.pop_back(); }, "is in no residue"},
      {"renamed atom", [](MmMolecule& m) { std::strcpy(m.label(7), "CQ"); }, "residue NME 2 does not match"},
  };
  for (const auto& c : cases) {
    Run refused = fillNma(c.spoil, "AMBER99=SB PURE");
    EXPECT_NE(refused.rc, 0) << c.what << "\n" << refused.output;
    EXPECT_NE(refused.output.find(c.why), std::string::npos) << c.what << "\n" << refused.output;
    EXPECT_NE(refused.output.find("Atoms without an AMBER charge"), std::string::npos) << c.what;
    Run r = fillNma(c.spoil, "AMBER99=SB PURE IGNORE_WARN");
    ASSERT_EQ(r.rc, 0) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.why), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find("carries no partial charges"), std::string::npos) << c.what;
    for (double q : r.p.calc->partialCharges) EXPECT_EQ(q, 0.0) << c.what;
  }
}

// Reference: tests/reference/amber/methane_dimer_openmm.py (OpenMM 7.7.0 NonbondedForce, the
// parm99 CT and HC values): -0.282678230764 kcal/mol over the 25 pairs between the molecules. The
// field's 6-12 term carries eps (R/r)^18 / 30 more, taken off here.
TEST_F(AmberFill, VanDerWaalsPairsMatchOpenMMLessTheEighteenthPowerTerm) {
  Molecule dimer;
  const double a[5][3] = {
      {0, 0, 0}, {0.63, 0.63, 0.63}, {-0.63, -0.63, 0.63}, {-0.63, 0.63, -0.63}, {0.63, -0.63, -0.63}};
  for (int m = 0; m < 2; ++m)
    for (int i = 0; i < 5; ++i) {
      dimer.z.push_back(i == 0 ? 6 : 1);
      dimer.xyz.insert(dimer.xyz.end(), {a[i][0] + 3.6 * m, a[i][1] + 0.4 * m, a[i][2] - 0.2 * m});
      if (i > 0) dimer.bonds.push_back({5 * m + 1, 5 * m + i + 1, 1});
    }
  Run r = fill(dimer);
  ASSERT_EQ(r.rc, 0) << r.output;
  MmCalcData& d = *r.p.calc;
  PairList between;
  ASSERT_TRUE(initPairList(&between, 10, 32));
  for (int i = 0; i < 5; ++i)
    for (int j = 5; j < 10; ++j) ASSERT_EQ(addPair(&between, i, j), 0);
  const std::vector<double>& x = r.p.mol->coords;
  std::vector<double> grad(30, 0.0), hessDiag(60, 0.0);
  double eElec = 0, eVdw = 0;
  nonbonded::EGnb6_12_es(&between, x.data(), 1.0, 1.0,
                         {d.partialCharges.data(), d.vdwIndex.data(), d.vdwParamA.data(), d.vdwParamB.data()},
                         {0, 0, 1}, {&eElec, &eVdw, grad.data(), nullptr, hessDiag.data()}, &d);
  double extra = 0;
  const std::int32_t m = d.vdwTypeCount;
  for (int i = 0; i < 5; ++i)
    for (int j = 5; j < 10; ++j) {
      double r2 = 0;
      for (int c = 0; c < 3; ++c) r2 += (x[3 * i + c] - x[3 * j + c]) * (x[3 * i + c] - x[3 * j + c]);
      const std::size_t p = static_cast<std::size_t>(d.vdwIndex[i]) * static_cast<std::size_t>(m) +
                            static_cast<std::size_t>(d.vdwIndex[j]);
      extra += d.vdwParamB[p] * std::pow(d.vdwParamA[p] * d.vdwParamA[p] / r2, 9) / 30;
    }
  EXPECT_EQ(eElec, 0.0);  // the file carries no charges
  EXPECT_NEAR(eVdw - extra, -0.282678230764, 1e-8 * 0.282678230764);
  freePairList(&between);
}

// A small file of its own: the rule forms the reader converts.
const char* const kSmallFile =
    "$BEGIN PROP\n"
    "CT 12.01 0.878\n"
    "HC 1.008 0.135\n"
    "OS 16.00 0.465\n"
    "$END\n"
    "$BEGIN VDW\n"
    "CT 1.908 0.1094\n"
    "HC 1.487 0.0157\n"
    "OS 1.6837 0.17\n"
    "$END\n"
    "$BEGIN CHARGE\n"
    "CT -0.1\n"
    "HC 0.025\n"
    "$END\n"
    "$BEGIN BOND\n"
    "CT-CT 310.0 1.526\n"
    "HC-CT 300.0 1.100\n"
    "CT-HC 340.0 1.090   ! the later rule wins\n"
    "$END\n"
    "$BEGIN ANG\n"
    "HC-CT-HC 35.0 109.5\n"
    "CT-CT-HC 50.0 109.5\n"
    "$END\n"
    "$BEGIN TOR\n"
    "X -CT-CT-X  9 1.40 0.0 3.\n"
    "$END\n";
std::string kSmallFileText() { return kSmallFile; }

TEST_F(AmberFill, RuleLinesAreConvertedAsWritten) {
  write("params.AMBER99", kSmallFile);
  const Molecule ethane = staggeredEthane();
  Run r = fill(ethane);
  ASSERT_EQ(r.rc, 0) << r.output;
  const MmCalcData& d = *r.p.calc;
  ASSERT_EQ(d.nStretch2, 7);
  EXPECT_DOUBLE_EQ(d.stretchK[1], 340.0 / 71.96625);
  EXPECT_DOUBLE_EQ(d.stretchR0[1], 1.09);
  EXPECT_EQ(d.nHarmBend, 12);
  EXPECT_DOUBLE_EQ(d.harmBendParams[1], 50.0 * 0.0003046174198194834 * 45.61627588723656);
  ASSERT_EQ(d.nTorsion, 9);
  EXPECT_DOUBLE_EQ(d.torsionParams[2], 2 * 1.4 / 9);
  EXPECT_EQ(d.torsionParams[0], 0.0);
  EXPECT_EQ(d.nbLists[0].count, 9);
  // Charges are the type charges; the 1-4 factors AMBER's own.
  EXPECT_DOUBLE_EQ(d.partialCharges[0], -0.1);
  EXPECT_DOUBLE_EQ(d.partialCharges[2], 0.025);
  EXPECT_DOUBLE_EQ(d.elec14FactorUsed, 1 / 1.2);
  EXPECT_DOUBLE_EQ(d.vdw14FactorUsed, 0.5);
  // Pair tables: R* sums, geometric epsilon.
  const std::int32_t m = d.vdwTypeCount, c = d.vdwIndex[0], h = d.vdwIndex[2];
  EXPECT_DOUBLE_EQ(d.vdwParamA[static_cast<std::size_t>(c * m + c)], 2 * 1.908);
  EXPECT_DOUBLE_EQ(d.vdwParamB[static_cast<std::size_t>(std::min(c, h) * m + std::max(c, h))],
                   std::sqrt(0.1094 * 0.0157));
}

// The reader's type sections: where an alias, a later MASS line or the EXTEND marker stands
// decides what a type's row holds.
TEST_F(AmberFill, TypeSectionsInFileOrder) {
  const std::string head = "$BEGIN PROP\nCT 12.01\nHC 1.008\nOS 16.0\n$END\n";
  const std::string rest = std::string(kSmallFile).substr(std::string(kSmallFile).find("$BEGIN BOND"));
  const struct {
    const char* what;
    std::string types;
    const char* keys;
    std::int32_t rc;
    double osR;  // R* of OS after the load
    double hcK;  // the C-H stretch constant used, kcal/mol/A^2
    const char* message;
  } cases[] = {
      {"alias before VDW", "$BEGIN VDWALIAS\nCT OS\n$END\n$BEGIN VDW\nCT 1.9 0.1\nHC 1.4 0.01\n$END\n",
       "AMBER99 PURE", 0, 1.9, 340, ""},
      {"alias after VDW", "$BEGIN VDW\nCT 1.9 0.1\nHC 1.4 0.01\n$END\n$BEGIN VDWALIAS\nCT OS\n$END\n",
       "AMBER99 PURE", 0, 0, 340, ""},
      {"MASS after VDW wipes it",
       "$BEGIN VDW\nCT 1.9 0.1\nHC 1.4 0.01\nOS 1.7 0.2\n$END\n$BEGIN MASS\nOS 16\n$END\n", "AMBER99 PURE", 0,
       0, 340, ""},
      {"unknown VDW type", "$BEGIN VDW\nQQ 1.9 0.1\n$END\n", "AMBER99 PURE", 6, 0, 0,
       "Could not find atom type 'QQ' in AMBER file\n>>QQ 1.9 0.1\n"},
      {"EXTEND marker, no EXTEND", "$BEGIN VDW\nOS 1.7 0.2\n$EXTEND\nOS 2.5 0.2\n$END\n", "AMBER99 PURE", 0,
       1.7, 340, ""},
      {"EXTEND marker, EXTEND", "$BEGIN VDW\nOS 1.7 0.2\n$EXTEND\nOS 2.5 0.2\n$END\n", "AMBER99 EXTEND", 0,
       2.5, 340, ""},
      {"too many aliases", "$BEGIN VDWALIAS\nCT a b c d e f g h i j k l m n o p q r s\n$END\n",
       "AMBER99 PURE", 6, 0, 0, "Too many VDW-RENAME aliases (19)"},
  };
  const Molecule ethane = staggeredEthane();
  for (const auto& c : cases) {
    params::freeFambers(fftest::tables().amber);
    // The marker ends the reading of its file: those cases go last.
    const bool marker = c.types.find("$EXTEND") != std::string::npos;
    write("params.AMBER99", marker ? head + rest + c.types : head + c.types + rest);
    Run r = fill(ethane, c.keys);
    EXPECT_EQ(r.rc, c.rc) << c.what << "\n" << r.output;
    if (c.rc != 0) {
      EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
      EXPECT_EQ(fftest::tables().amber.types.file.loadState, 0) << c.what;
      continue;
    }
    const std::int32_t os = convTypeName2Num("OS", fftest::tables().amber.types.dict.get());
    EXPECT_DOUBLE_EQ(fftest::tables().amber.types.aPropsA[static_cast<std::size_t>(os)].A, c.osR) << c.what;
    EXPECT_DOUBLE_EQ(r.p.calc->stretchK[1] * 71.96625, c.hcK) << c.what;
  }
}

// A Cp ring on iron through a ligand point: one centroid row with the five carbons, and an eta
// bond of order -5 from the iron to each of them.
TEST_F(AmberFill, LigandPointBecomesACentroidRowWithEtaBonds) {
  Molecule m;
  m.z = {26, 0};
  m.xyz = {0, 0, 0, 0, 0, 1.65};
  for (int k = 0; k < 5; ++k) {
    m.z.push_back(6);
    m.xyz.insert(m.xyz.end(), {1.2 * std::cos(k * 2 * kPi / 5), 1.2 * std::sin(k * 2 * kPi / 5), 1.65});
    m.bonds.push_back({2, 3 + k, 0});
    m.bonds.push_back({3 + k, 3 + (k + 1) % 5, 5});
  }
  for (int k = 0; k < 5; ++k) {
    m.z.push_back(1);
    m.xyz.insert(m.xyz.end(), {2.28 * std::cos(k * 2 * kPi / 5), 2.28 * std::sin(k * 2 * kPi / 5), 1.65});
    m.bonds.push_back({3 + k, 8 + k, 1});
  }
  m.bonds.push_back({1, 2, 1});
  Run r;
  r.p = fftest::prepare(m.z, m.xyz, m.bonds, "AMBER99 PURE");
  r.p.calc->nLigandPoints = 1;
  mmtest::CaptureOutput out;
  params::fillFF(fftest::tables(), r.p.mol.get(), r.p.calc.get(), r.p.mol->coords.data(), &r.notice, nullptr);
  const MmCalcData& d = *r.p.calc;
  ASSERT_EQ(d.ligandMembers.size(), 32u) << out.text();
  EXPECT_EQ(d.ligandMembers[0], 1);  // the pseudo-atom
  EXPECT_EQ(d.ligandMembers[1], 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(d.ligandMembers[2 + static_cast<std::size_t>(k)], 2 + k);
    EXPECT_EQ(isConnc(r.p.mol->bondTable.get(), 0, 2 + k), -5) << k;
  }
}

TEST_F(AmberFill, TorsionAndAngleForms) {
  const struct {
    const char* what;
    const char* tor;
    const char* ang;
    std::int32_t rc;
    double v[4];  // V1..V4 of the C-C torsions, or the Urey-Bradley constant in v[0]
    const char* message;
  } cases[] = {
      {"two terms of one rule",
       "HC-CT-CT-HC 1 0.3 0.0 -3.\nHC-CT-CT-HC 1 0.2 180.0 2.\n",
       "",
       0,
       {0, 0.4, 0.6, 0},
       ""},
      {"PN -2 as PN 2",
       "HC-CT-CT-HC 1 0.2 180.0 -2.\nHC-CT-CT-HC 1 0.1 0.0 1.\n",
       "",
       0,
       {0.2, 0.4, 0, 0},
       ""},
      {"reversed rule", "HC-CT-CT-HC 1 0.5 0.0 3.\n", "", 0, {0, 0, 1.0, 0}, ""},
      {"phase 90",
       "X -CT-CT-X 1 1.0 90.0 3.\n",
       "",
       6,
       {},
       "Torsions offsets of 0 and 180 are not (yet) implemented."},
      {"periodicity 6", "X -CT-CT-X 1 1.0 0.0 6.\n", "", 6, {}, "Couldn't parse line in TOR section."},
      {"split centre",
       "X -CT-CT-X 9 1.40 0.0 3.\n",
       "HC-CT-HC 35.0 109.5\nHC-OS-HC 1 100\nCT-CT-HC 50 109.5\n",
       6,
       {},
       "must occur consecutively"},
      {"blank line in ANG",
       "X -CT-CT-X 9 1.40 0.0 3.\n",
       "HC-CT-HC 35.0 109.5\n\nCT-CT-HC 50 109.5\n",
       6,
       {},
       "Couldn't parse line in ANG section."},
  };
  const Molecule ethane = staggeredEthane();
  for (const auto& c : cases) {
    params::freeFambers(fftest::tables().amber);
    std::string text = kSmallFile;
    const std::size_t tor = text.find("X -CT-CT-X  9 1.40 0.0 3.\n");
    text.replace(tor, std::strlen("X -CT-CT-X  9 1.40 0.0 3.\n"), c.tor);
    if (*c.ang) {
      const std::size_t a = text.find("HC-CT-HC 35.0 109.5\nCT-CT-HC 50.0 109.5\n");
      text.replace(a, std::strlen("HC-CT-HC 35.0 109.5\nCT-CT-HC 50.0 109.5\n"), c.ang);
    }
    write("params.AMBER99", text);
    Run r = fill(ethane);
    EXPECT_EQ(r.rc, c.rc) << c.what << "\n" << r.output;
    if (c.rc != 0) {
      EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
      continue;
    }
    const MmCalcData& d = *r.p.calc;
    ASSERT_EQ(d.nTorsion, 9) << c.what;
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(d.torsionParams[static_cast<std::size_t>(k)], c.v[k], 1e-15) << c.what;
  }
}

// Bond-charge increments move charge from the first type to the second along bonds of their
// kind (0: any kind).
TEST_F(AmberFill, BondChargeIncrementsMoveChargeAlongTheirBonds) {
  const struct {
    const char* pbci;
    double ct, hc;
  } cases[] = {{"CT HC 0 0.05", -0.1 - 3 * 0.05, 0.025 + 0.05},
               {"HC CT 0 -0.05", -0.1 - 3 * 0.05, 0.025 + 0.05},  // the same rule written the other way
               {"CT HC 2 0.05", -0.1, 0.025},                     // double bonds only
               {"CT CT 0 0.3", -0.1 - 0.3, 0.025}};               // both ends alike: each sees it as stored
  const Molecule ethane = staggeredEthane();
  for (const auto& c : cases) {
    params::freeFambers(fftest::tables().amber);
    write("params.AMBER99", std::string(kSmallFile) + "$BEGIN PBCI\n" + c.pbci + "\n$END\n");
    Run r = fill(ethane);
    ASSERT_EQ(r.rc, 0) << c.pbci << "\n" << r.output;
    EXPECT_NEAR(r.p.calc->partialCharges[0], c.ct, 1e-15) << c.pbci;
    EXPECT_NEAR(r.p.calc->partialCharges[2], c.hc, 1e-15) << c.pbci;
    EXPECT_DOUBLE_EQ(r.p.calc->formalCharges[0], -0.1) << c.pbci;  // the type charge
  }
}

// 1-4 pairs: none between ring atoms of a five-membered ring (they are 1-3 the other way round),
// the three across a six-membered ring.
TEST_F(AmberFill, RingTorsionsGiveOneFourPairsOnlyInSixRings) {
  write("params.AMBER99", kSmallFile);
  for (const int size : {5, 6}) {
    Molecule ring;
    for (int k = 0; k < size; ++k) {
      const double a = 2 * kPi * k / size, rr = size == 5 ? 1.3 : 1.5;
      ring.z.push_back(6);
      ring.xyz.insert(ring.xyz.end(), {rr * std::cos(a), rr * std::sin(a), 0.0});
      ring.bonds.push_back({k + 1, (k + 1) % size + 1, 1});
    }
    for (int k = 0; k < size; ++k)
      for (const double up : {0.9, -0.9}) {
        const double a = 2 * kPi * k / size, rr = (size == 5 ? 1.3 : 1.5) + 0.5;
        ring.z.push_back(1);
        ring.xyz.insert(ring.xyz.end(), {rr * std::cos(a), rr * std::sin(a), up});
        ring.bonds.push_back({k + 1, static_cast<std::int32_t>(ring.z.size()), 1});
      }
    Run r = fill(ring, "AMBER99 PURE", RUN_DEFZERO);  // the small file has no C-C-C angle
    ASSERT_EQ(r.rc, 0) << size << "\n" << r.output;
    const PairList& l = r.p.calc->nbLists[0];
    std::int32_t carbonPairs = 0;
    for (std::int64_t q = 0; q < l.count; ++q)
      if (l.keys[q] / l.stride < size && l.keys[q] % l.stride < size) ++carbonPairs;
    EXPECT_EQ(carbonPairs, size == 5 ? 0 : 3) << size;
  }
}

TEST_F(AmberFill, UreyBradleyRuleGivesAStretchBetweenTheEnds) {
  std::string text = kSmallFile;
  text.replace(text.find("HC-CT-HC 35.0 109.5"), std::strlen("HC-CT-HC 35.0 109.5"), "HC-CT-HC -20.0 2.5");
  write("params.AMBER99", text);
  const Molecule ethane = staggeredEthane();
  Run r = fill(ethane);
  ASSERT_EQ(r.rc, 0) << r.output;
  const MmCalcData& d = *r.p.calc;
  EXPECT_EQ(d.nHarmBend, 6);      // only the C-C-H angles bend
  ASSERT_EQ(d.nStretch2, 7 + 6);  // six H...H stretches after the bonds
  EXPECT_NEAR(d.stretchK[7], 20.0 / 71.96625, 1e-15);
  EXPECT_DOUBLE_EQ(d.stretchR0[7], 2.5);
}

TEST(AmberNames, TypeHeadsAreReadWithDashesOrBlanks) {
  TypeNameTable t;
  addTypeSymbol("CT", 1, &t);
  addTypeSymbol("N", 7, &t);
  addTypeSymbol("H", 9, &t);
  const struct {
    const char* text;
    std::int32_t count;
    std::int32_t types[4];
  } cases[] = {{"CT-CT-N-H 1.0", 4, {1, 1, 7, 9}},      {"CT CT N H 1.0", 4, {1, 1, 7, 9}},
               {"CT - CT 2", 2, {1, 1, -1, -1}},        {"  # comment", 0, {-1, -1, -1, -1}},
               {"X -CT-CT-X 9", 4, {-999, 1, 1, -999}}, {"CT-CT", 1, {1, -1, -1, -1}}};
  for (const auto& c : cases) {
    std::int32_t v[4] = {-1, -1, -1, -1}, pos = 0;
    const std::int32_t want = c.count == 2 ? 2 : 4;
    const std::int32_t got = parseAmberTypes(c.text, &t, &v[0], &v[1], want > 2 ? &v[2] : nullptr,
                                             want > 2 ? &v[3] : nullptr, &pos);
    EXPECT_EQ(got, c.count) << c.text;
    for (int k = 0; k < c.count; ++k) EXPECT_EQ(v[k], c.types[k]) << c.text << " " << k;
  }
  EXPECT_EQ(getTypeStr(7, &t), "N");
  EXPECT_EQ(getTypeStr(123, &t), "123");
}

// The variant's name stands for part of a file name: letters and digits only, at most 8.
TEST_F(AmberFill, VariantFileNameIsCheckedAndOnlyTheFileNameChanges) {
  const struct {
    const char* text;
    bool ok;
  } names[] = {{"SB", true},   {"94", true}, {"PARM99SB", true}, {"../x", false}, {"ABCDEFGHIJKL", false},
               {"a/b", false}, {"", false}};
  for (const auto& c : names) EXPECT_EQ(amberVariantNameOk(c.text), c.ok) << c.text;
  // AMBER99=ZQ reads params.AMBERZQ after the main file: its rules win over the main file's.
  write("params.AMBERZQ", "$BEGIN TOR\nCT-CT-CT-CT 1 0.5 0.0 3.\n$END\n");
  Molecule m = butane();
  auto chainTorsion = [](const Run& r) {
    const MmCalcData& d = *r.p.calc;
    for (std::int32_t t = 0; t < d.nTorsion; ++t) {
      const std::int32_t* w = &d.torsionAtoms[8 * static_cast<std::size_t>(t)];
      if (w[0] == 0 && w[3] == 3)
        return std::vector<double>(&d.torsionParams[4 * t], &d.torsionParams[4 * t] + 4);
    }
    return std::vector<double>{};
  };
  Run plain = fill(m, "AMBER99 PURE");
  ASSERT_EQ(plain.rc, 0) << plain.output;
  EXPECT_EQ(chainTorsion(plain), (std::vector<double>{-0.4, 0.5, 0.36, 0}));  // parm99's three terms
  params::freeFambers(fftest::tables().amber);
  Run variant = fill(m, "AMBER99=ZQ PURE");
  ASSERT_EQ(variant.rc, 0) << variant.output;
  EXPECT_EQ(chainTorsion(variant), (std::vector<double>{0, 0, 1.0, 0}));
  params::freeFambers(fftest::tables().amber);
  Run sb = fill(m, "AMBER99=SB PURE");
  ASSERT_EQ(sb.rc, 0) << sb.output;
  params::freeFambers(fftest::tables().amber);
  // A missing variant file fails the load and names the file.
  Run missing = fill(m, "AMBER99=ZZ PURE");
  EXPECT_EQ(missing.rc, 6);
  EXPECT_NE(missing.output.find("params.AMBERZZ'"), std::string::npos) << missing.output;
}

TEST_F(AmberFill, FailuresFallBackWithExtendAndAFailedLoadIsRetried) {
  // A bond with no rule: PURE ends with 6 ...
  write("params.AMBER99", kSmallFile);
  Molecule ch3f{{6, 9, 1, 1, 1},
                {0, 0, 0, 1.38, 0, 0, -0.36, 1.03, 0, -0.36, -0.51, 0.89, -0.36, -0.51, -0.89},
                {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}}};
  Run pure = fill(ch3f);
  EXPECT_EQ(pure.rc, 6);
  EXPECT_NE(pure.output.find("WARNING: No parameters for bond"), std::string::npos) << pure.output;
  EXPECT_EQ(pure.reason, "AMBER could not type or parameterize this molecule.");
  // EXTEND goes on with MMFF94 as its line says, not with the MMFF94s the AMBER99 keyword's
  // variant bit would select.
  installShipped("params.MMFF94");
  Run extend = fill(ch3f, "AMBER99 EXTEND");
  EXPECT_EQ(extend.rc, 0) << extend.output;
  EXPECT_NE(extend.output.find("Fatal Error in determining Merck Atom types. Trying MMFF94\n"), std::string::npos);
  EXPECT_EQ(extend.p.mol->opts.forceField, ForceField::mmff94);
  EXPECT_EQ(extend.p.mol->modelFlags & MOD_FFVARIANT, 0u);
  EXPECT_EQ(extend.p.calc->modelFlags & MOD_FFVARIANT, 0u);
  // ... a broken file fails the load, and the next fill reads the mended file again.
  write("params.AMBER99", std::string(kSmallFile) + "$BEGIN VDW\nQQ 1.0 0.1\n$END\n");
  Run broken = fill(water());
  EXPECT_EQ(broken.rc, 6);
  EXPECT_NE(broken.output.find("Could not find atom type 'QQ' in AMBER file"), std::string::npos)
      << broken.output;
  EXPECT_EQ(broken.reason, "Bad paramater file, check installation.");
  // A variant file that is not there is missing, not bad.
  params::freeFambers(fftest::tables().amber);
  Run noVariant = fill(water(), "AMBER99=QQ PURE");
  EXPECT_EQ(noVariant.rc, 6);
  EXPECT_EQ(noVariant.reason, "Unable to find AMBER parameter file.") << noVariant.output;
  write("params.AMBER99", kSmallFile);
  const Molecule ethane = staggeredEthane();
  Run again = fill(ethane);
  EXPECT_EQ(again.rc, 0) << again.output;
}

}  // namespace

namespace {

std::string runConverter(const char* variant) {
  return fftest::converterOutput("make_amber.py", variant, std::string("params.AMBER.") + variant);
}

std::string shipped(const char* name) { return fftest::shippedText(name); }

TEST(AmberShippedFiles, AreTheConvertersOutput) {
  if (!std::ifstream("/usr/share/libghemical/3.0.0/amber/parm99_frcmod_ff99SB.dat") ||
      !std::ifstream("/usr/share/gromacs/top/amber99.ff/ffbonded.itp"))
    GTEST_SKIP() << "libghemical-data or gromacs-data is not installed";
  const std::string parm99 = runConverter("99");
  EXPECT_TRUE(parm99 == shipped("params.AMBER99"));
  EXPECT_TRUE(parm99 == shipped("params.AMBER98"));
  EXPECT_TRUE(runConverter("SB") == shipped("params.AMBERSB"));
  const char* rtp = "/usr/share/gromacs/top/amber99sb.ff/aminoacids.rtp";
  if (std::ifstream(rtp)) {
    EXPECT_TRUE(fftest::converterOutput("make_amber_residues.py", rtp, "params.AMBERRES") ==
                shipped("params.AMBERRES"));
  }
}

}  // namespace

// Parameter cases: partial charges of small molecules against RDKit, rejected parameter files,
// ring queries, empirical stretch and torsion rules, and the shipped file against its converter.
#include "../../mm/tests/mm_output.h"
#include "../../typing/tests/suite_fixture.h"
#include "../../typing/tests/typing_cases.h"
#include "ff_fixture.h"
#include "params_fixture.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/rule_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using qv::mm::createMmMolecule;
using qv::mm::ForceField;
using qv::mm::MmCalcData;
using qv::mm::MmMoleculePtr;
using qv::mm::MmRing;
using qv::mm::MOD_FFVARIANT;
using qv::mm::PairList;
using qv::nonbonded::addPair;
using qv::nonbonded::EGnb2;
using qv::nonbonded::freePairList;
using qv::nonbonded::initPairList;
using qv::params::angleRowValues;
using qv::params::angMatch;
using qv::params::bondMatch;
using qv::params::freeMmffAngleSections;
using qv::params::freeMmffStretchSections;
using qv::params::freeMmffTorsionSections;
using qv::params::getAtomLPcount;
using qv::params::isring;
using qv::params::isring456;
using qv::params::kSolvParams;
using qv::params::loadAngleTables;
using qv::params::loadTorsionTables;
using qv::params::PairRuleTable;
using qv::params::PTrow;
using qv::params::readMmffAngleSections;
using qv::params::readMmffStretchSections;
using qv::params::readMmffTorsionSections;
using qv::params::sAngMatch;
using qv::params::torMatch;
using qv::params::torsionRowValues;
using qv::params::TranRow;
using qv::typing::MmffRuleTables;
using qv::typing::ParamFile;
using qv::typing::resetMerckTypes;
using qv::typing::TypeProps;

namespace {

using Case = suite::TypingCase;
const auto& kCases = suite::kTypingCases;

// A parameter file from text, indexed and left open for the section readers.
struct TextParams {
  ParamFile pf;
  std::int32_t status = 0;
  // keepTypes: the type rows of the file read before stay (the text adds sections only).
  explicit TextParams(const std::string& text, std::uint32_t optFlags = 0, bool keepTypes = false) {
    std::FILE* f = std::tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    status = suite::readTypeSections(f, &pf, optFlags, !keepTypes);
    std::fclose(f);  // the sections are read from the text the call kept
    pf.loadState = 1;
  }
};

void prepare(suite::Typed& t, const std::vector<std::int32_t>& z) {
  MmCalcData& c = *t.calc;
  c.nAtoms = static_cast<std::int32_t>(z.size());
  c.elements = const_cast<std::int32_t*>(z.data());
  c.atomTypes = t.types;
  c.formalCharges = t.formal;
  c.bondTable = t.table.get();
}

TEST(MmffParamCases, PartialChargesEqualRdkit) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.title);
    suite::Typed t = suite::type(k.z, k.xyz, k.bonds);
    prepare(t, k.z);
    std::uint32_t keys = 0;
    ASSERT_EQ(readMmffStretchSections(file, suite::types().props, fftest::terms(), &keys, t.calc.get()), 0);
    for (std::size_t i = 0; i < k.z.size(); ++i) EXPECT_NEAR(t.calc->partialCharges[i], k.charges[i], 1e-6) << "atom " << i + 1;
  }
}

TEST(MmffParamCases, VanDerWaalsPairsEqualRdkit) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.title);
    suite::Typed t = suite::type(k.z, k.xyz, k.bonds);
    prepare(t, k.z);
    std::uint32_t keys = 0;
    ASSERT_EQ(readMmffStretchSections(file, suite::types().props, fftest::terms(), &keys, t.calc.get()), 0);
    const MmCalcData& c = *t.calc;
    const std::size_t m = static_cast<std::size_t>(c.vdwTypeCount);
    for (const auto& p : k.vdwPairs) {
      const std::size_t a = static_cast<std::size_t>(c.vdwIndex[static_cast<std::size_t>(p[0]) - 1]);
      const std::size_t b = static_cast<std::size_t>(c.vdwIndex[static_cast<std::size_t>(p[1]) - 1]);
      EXPECT_NEAR(c.vdwParamA[a * m + b], p[2], 1e-8 * p[2]) << "pair " << p[0] << "-" << p[1];
      EXPECT_NEAR(c.vdwParamB[a * m + b], p[3], 1e-8 * p[3]) << "pair " << p[0] << "-" << p[1];
    }
  }
}

// Van der Waals energy, slope and curvature of distinct types a and b at distance r, through the
// 14-7 kernel with the record's pair tables and cut-offs.
std::array<double, 3> pairVdw(const MmCalcData& c, std::int32_t a, std::int32_t b, double r) {
  MmCalcData probe;
  probe.nAtoms = 2;
  probe.vdwTypeCount = c.vdwTypeCount;
  probe.cutoffs = c.cutoffs;
  PairList list;
  initPairList(&list, 2, 1);
  addPair(&list, 0, 1);
  const double x[6] = {0, 0, 0, r, 0, 0}, q[2] = {0, 0};
  const std::int32_t types[2] = {a, b};
  double ee = 0, ev = 0, g[6] = {}, diag[12] = {};
  EGnb2(&list, x, 1.0, {q, types, c.vdwParamA.data(), c.vdwParamB.data(), c.vdwParamC.data()}, {1, 1, 0}, {},
        {&ee, &ev, g, nullptr, diag}, &probe);
  freePairList(&list);
  return {ev, -g[0], diag[0]};
}

// With a taper region every pair's taper takes over from the 14-7 form at the switch distance
// with the same value, slope and curvature, and has faded out at the cut-off; with none (no
// effective cut-off) the coefficients stay zero.
TEST(MmffParamCases, VanDerWaalsTapersJoinEveryPair) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.title);
    for (const bool tapered : {true, false}) {
      suite::Typed t = suite::type(k.z, k.xyz, k.bonds);
      prepare(t, k.z);
      MmCalcData& c = *t.calc;
      const double rt = 4.0, rv = 6.0;
      c.cutoffs.cutVdwOn = tapered ? rt : 1e30;
      c.cutoffs.cutVdwOff = tapered ? rv : 1e30;
      std::uint32_t keys = 0;
      ASSERT_EQ(readMmffStretchSections(file, suite::types().props, fftest::terms(), &keys, &c), 0);
      const std::int32_t m = c.vdwTypeCount;
      for (std::int32_t a = 0; a < m; ++a)
        for (std::int32_t b = a; b < m; ++b) {
          const double* lower = &c.vdwParamC[3 * static_cast<std::size_t>(b * m + a)];
          const double* upper = &c.vdwParamC[3 * static_cast<std::size_t>(a * m + b)];
          for (int w = 0; w < 3; ++w) EXPECT_EQ(lower[w], upper[w]) << a << "-" << b;
          if (!tapered) {
            for (int w = 0; w < 3; ++w) EXPECT_EQ(upper[w], 0.0) << a << "-" << b;
            continue;
          }
          EXPECT_NE(upper[0], 0.0) << a << "-" << b;
          // Any misfit leaves a jump of the order of the value itself; the smooth change over 2h is
          // far below the tolerance.
          const double h = 1e-9;
          const std::array<double, 3> in = pairVdw(c, a, b, rt - h), out = pairVdw(c, a, b, rt + h);
          for (int w = 0; w < 3; ++w)
            EXPECT_NEAR(out[w], in[w], 1e-4 * std::fabs(in[w]) + 1e-12) << a << "-" << b << " derivative " << w;
          const std::array<double, 3> end = pairVdw(c, a, b, rv - 1e-4);
          EXPECT_LT(std::fabs(end[0]), 1e-9 * std::fabs(in[0]) + 1e-15) << a << "-" << b;
        }
    }
  }
}

// Without solvent sections every atom is unparameterised: SOLVENT= is refused, POSTSOLVENT is
// dropped with its notice; with a section, type records outrank element records.
TEST(MmffParamCases, SolvationParameters) {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(3, 0, "", &status));
  ASSERT_TRUE(mol);
  auto water = [&](const std::string& text, std::uint32_t method, std::int32_t post) {
    TextParams p(text, method, true);
    suite::Typed t;
    t.table = suite::bondTable(3, {{1, 2, 1}, {1, 3, 1}});
    t.calc = std::make_unique<MmCalcData>();
    t.types = {70, 31, 31};
    t.formal.assign(3, 0);
    static const std::vector<std::int32_t> z{8, 1, 1};
    prepare(t, z);
    t.calc->typeNames = {'O', 'H', '2', 0, 0, 0, 0, 0, 'H', 'O', 'H', 0, 0, 0, 0, 0, 'H', 'O', 'H', 0, 0, 0, 0, 0};
    t.calc->mol = mol.get();
    t.calc->modelFlags = method;
    mol->opts.postSolvation = post;
    std::uint32_t keys = 0;
    const std::int32_t rc =
        readMmffStretchSections(&p.pf, suite::types().props, fftest::terms(), &keys, t.calc.get());
    freeMmffStretchSections(fftest::terms());
    return std::make_pair(rc, std::move(t));
  };
  ASSERT_NE(shippedParams(), nullptr);  // types and properties of the shipped file
  const std::string none = "$BEGIN BOND\n$END\n";
  EXPECT_EQ(water(none, 1, 0).first, 1);
  auto post = water(none, 0, 1);
  EXPECT_EQ(post.first, 0);
  EXPECT_EQ(mol->opts.postSolvation, 0);
  EXPECT_TRUE(post.second.calc->solvParams.empty());
  const std::string section = "$BEGIN SASA_FG\n-8 O 1.6 1.0 10.0 0 0\n-1 H 1.1 1.0 5.0 0 0\n70 OH2 1.5 1.0 20.0 0 0\n$END\n";
  auto both = water(section, 1, 0);
  ASSERT_EQ(both.first, 0);
  const std::vector<double>& v = both.second.calc->solvParams;
  EXPECT_DOUBLE_EQ(v[0], 1.5);                                  // the type record, read after the element's
  EXPECT_DOUBLE_EQ(v[2], 20.0 * 0.002390057361376673);          // method 1 scales sigma
  EXPECT_DOUBLE_EQ(v[kSolvParams + 0], 1.1);                    // hydrogens take the element record
}

TEST(MmffParamCases, RejectedSections) {
  MmCalcData calc;
  std::uint32_t keys = 0;
  {
    TextParams p("$BEGIN BOND\n0 1 2 4.5 1.5\n0 1 1 4.2 1.5\n$END\n");
    EXPECT_EQ(readMmffStretchSections(&p.pf, suite::types().props, fftest::terms(), &keys, &calc), 6);
  }
  {
    TextParams p("$BEGIN CHG\n0 1 2 -0.1\n\n0 1 3 -0.06\n$END\n");
    EXPECT_EQ(readMmffStretchSections(&p.pf, suite::types().props, fftest::terms(), &keys, &calc), 6);
  }
  {
    TextParams p("$BEGIN BOND\n0 1 1 4.2 1.5\n\n0 1 2 4.5 1.5\n$END\n$BEGIN CHG\n0 1 2 -0.1\n$END\n");
    EXPECT_EQ(readMmffStretchSections(&p.pf, suite::types().props, fftest::terms(), &keys, &calc),
              0);  // BOND skips blank lines
  }
  {
    TextParams p("$BEGIN TOR\n0 1 1 1 1 0.1 0.2 0.3 C94\n0 1 1 1 1 0.2 0.2 0.3 X94\n$END\n");
    EXPECT_EQ(loadTorsionTables(fftest::rows(), &p.pf, 0, 0), 6);
  }
  {
    TextParams p("$BEGIN TOR\n0 1 1 1 1 0.1 0.2 0.3 C94\n0 1 1 1 1 0.5 0.6 0.7 C94S\n$END\n");
    ASSERT_EQ(loadTorsionTables(fftest::rows(), &p.pf, 0, 0), 0);
    double v[3];
    torsionRowValues(fftest::rows(), torMatch(fftest::rows(), 0, 1, 1, 1, 1), v);
    EXPECT_DOUBLE_EQ(v[0], 0.1);
    ASSERT_EQ(loadTorsionTables(fftest::rows(), &p.pf, 0, MOD_FFVARIANT), 0);
    torsionRowValues(fftest::rows(), torMatch(fftest::rows(), 0, 1, 1, 1, 1), v);
    EXPECT_DOUBLE_EQ(v[0], 0.5);
  }
  {
    TextParams p("$BEGIN TOR\n0 1 1 0 1 0.1 0.2 0.3 C94\n$END\n");
    EXPECT_EQ(loadTorsionTables(fftest::rows(), &p.pf, 0, 0), 6);  // a third type 0
  }
  {
    TextParams p("$BEGIN ANG\n0 1 2 1 0.5 110.0\n0 1 1 1 0.5 109.0\n$END\n");
    EXPECT_EQ(loadAngleTables(fftest::rows(), &p.pf, 0, 0), 6);
  }
  {
    TextParams p("$BEGIN ANG\n# a comment\n$NOTE\ntext line\n0 1 1 1 0.5 109.0\n1 1 1 1 0.6 108.0\n$END\n");
    ASSERT_EQ(loadAngleTables(fftest::rows(), &p.pf, 0, 0), 0);
    EXPECT_DOUBLE_EQ(angleRowValues(fftest::rows(), angMatch(fftest::rows(), 1, 1, 1, 1)).ka, 0.6);
    EXPECT_DOUBLE_EQ(angleRowValues(fftest::rows(), angMatch(fftest::rows(), 0, 1, 1, 1)).ka, 0.5);
    EXPECT_EQ(angMatch(fftest::rows(), 2, 1, 1, 1), -1);
  }
  freeMmffStretchSections(fftest::terms());
  freeMmffAngleSections(fftest::rows());
  freeMmffTorsionSections(fftest::rows());
}

// Two BOND sections with a rule for the same pair: the first section's rule wins; a conjugated
// pair asked for bond type 1 takes no rule of type 0.
TEST(MmffParamCases, BondRulesBySectionAndBondType) {
  TextParams p("$BEGIN PROP\n 1 6 4 4 0 0 0 0 0 0 0\n 37 6 3 4 0 0 1 0 0 0 0\n$END\n"
               "$BEGIN BOND\n0 1 1 4.0 1.50\n0 37 37 5.0 1.38\n$END\n"
               "$BEGIN BOND\n0 1 1 9.0 1.60\n$END\n$BEGIN CHG\n$END\n");
  ASSERT_EQ(p.status, 0);
  MmCalcData calc;
  std::uint32_t keys = 0;
  ASSERT_EQ(readMmffStretchSections(&p.pf, suite::types().props, fftest::terms(), &keys, &calc), 0);
  const PairRuleTable& bond = fftest::terms().stretch.bond;
  const std::int32_t r = bondMatch(0, 1, 1, bond, suite::types().props);
  ASSERT_GE(r, 0);
  EXPECT_DOUBLE_EQ(bond.a[static_cast<std::size_t>(r)], 4.0);
  EXPECT_GE(bondMatch(0, 37, 37, bond, suite::types().props), 0);
  EXPECT_EQ(bondMatch(1, 37, 37, bond, suite::types().props), -1);
  freeMmffStretchSections(fftest::terms());
}

TEST(MmffParamCases, StretchBendTypeMirrorsWithTheEnds) {
  TextParams p("$BEGIN STBN\n1 1 1 5 0.3 0.1\n2 1 1 5 0.4 0.2\n$END\n");
  ASSERT_EQ(loadAngleTables(fftest::rows(), &p.pf, 0, 0), 0);
  EXPECT_EQ(sAngMatch(fftest::rows(), 2, 5, 1, 1),
            sAngMatch(fftest::rows(), 1, 1, 1, 5));  // ends swapped: type 2 <-> 1
  EXPECT_EQ(sAngMatch(fftest::rows(), 2, 1, 1, 5), 1);
  freeMmffAngleSections(fftest::rows());
}

// Cyclopropane with an outside hydrogen; a cyclopentane ring; a fused atom.
TEST(MmffParamCases, RingQueries) {
  std::vector<MmRing> rings = {{3, {0, 1, 2}}, {5, {3, 4, 5, 6, 7}}, {6, {3, 4, 8, 9, 10, 11}}};
  std::vector<std::int32_t> atomRings(6 * 13, -1);
  auto put = [&](std::int32_t a, std::int32_t r) {
    for (int s = 0; s < 6; ++s)
      if (atomRings[6 * a + s] < 0) {
        atomRings[6 * a + s] = r;
        return;
      }
  };
  for (std::int32_t r = 0; r < 3; ++r)
    for (std::int32_t a : rings[static_cast<std::size_t>(r)].atoms) put(a, r);
  std::int32_t r3, r4, r5, r6;
  EXPECT_EQ(isring456(atomRings.data(), rings, 12, 0, 1, 2, &r3, &r4, &r5, &r6), 1);  // H-C1-C2-C3 (12 outside)
  EXPECT_EQ(r3, 0);
  EXPECT_EQ(isring456(atomRings.data(), rings, 4, 5, 6, 7, &r3, &r4, &r5, &r6), 1);
  EXPECT_EQ(r5, 1);
  EXPECT_EQ(r3, -1);
  EXPECT_EQ(r6, -1);
  EXPECT_EQ(isring456(atomRings.data(), rings, 3, -1, -1, -1, &r3, &r4, &r5, &r6), 2);  // fused atom
  EXPECT_EQ(r5, 1);
  EXPECT_EQ(r6, 2);
  EXPECT_EQ(isring456(atomRings.data(), rings, 12, -1, -1, -1, &r3, &r4, &r5, &r6), 0);
  EXPECT_EQ(isring(atomRings.data(), rings, 3, 4, 5), 1);
  EXPECT_EQ(isring(atomRings.data(), rings, 12, 0, 1), -1);
}

// Acetamide with its term tables given too little room: the builders refuse with 12.
TEST(MmffParamCases, FullTablesAreRefused) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  const Case& k = kCases[12];
  ASSERT_STREQ(k.title, "acetamide");
  for (int which = 0; which < 3; ++which) {
    suite::Typed t = suite::type(k.z, k.xyz, k.bonds);
    prepare(t, k.z);
    std::uint32_t keys = 0, opt = 0;
    ASSERT_EQ(readMmffStretchSections(file, suite::types().props, fftest::terms(), &keys, t.calc.get()), 0);
    if (which == 0) t.calc->bendSlots = 3;
    if (which == 1) t.calc->oopCap = 1;  // acetamide has two trigonal centres
    if (which == 2) t.calc->nTorsion = 2;
    std::int32_t rc =
        readMmffAngleSections(file, suite::types().props, fftest::rows(), k.xyz.data(), &keys, t.calc.get());
    if (which == 2) {
      ASSERT_EQ(rc, 0);
      rc = readMmffTorsionSections(file, suite::types().props, fftest::rows(), &keys, &opt, t.calc.get());
    }
    EXPECT_EQ(rc, 12) << "table " << which;
  }
}

// Rule (x) would divide by zero at a one-coordinate central atom: that dihedral has no term.
TEST(MmffParamCases, ExtendedRuleSkipsOneCoordinateCentres) {
  TextParams p("$BEGIN TOR\n$END\n");
  ASSERT_EQ(loadTorsionTables(fftest::rows(), &p.pf, 0, 0), 0);
  suite::types().props[1].atomicNumber = 6, suite::types().props[1].crd = 4,
  suite::types().props[1].eq[0] = 1;
  suite::types().props[150] = TypeProps{};
  suite::types().props[150].atomicNumber = 16, suite::types().props[150].crd = 1,
  suite::types().props[150].xValue = 5, suite::types().props[150].eq[0] = 150;
  suite::types().props[151] = TypeProps{};
  suite::types().props[151].atomicNumber = 15, suite::types().props[151].crd = 5,
  suite::types().props[151].eq[0] = 151;
  suite::Typed t;
  t.table = suite::bondTable(4, {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}});
  t.calc = std::make_unique<MmCalcData>();
  t.types = {1, 150, 151, 1};
  t.formal.assign(4, 0);
  static const std::vector<std::int32_t> z{6, 16, 15, 6};
  prepare(t, z);
  t.calc->atomRings.assign(24, -1);
  TextParams none("$BEGIN BOND\n$END\n$BEGIN CHG\n$END\n", 0, true);
  std::uint32_t keys = 0, opt = 0;
  ASSERT_EQ(readMmffStretchSections(&none.pf, suite::types().props, fftest::terms(), &keys, t.calc.get()), 0);
  p.pf.loadState = 2;
  ASSERT_EQ(readMmffTorsionSections(&p.pf, suite::types().props, fftest::rows(), &keys, &opt, t.calc.get()),
            0);
  EXPECT_EQ(t.calc->nTorsion, 0);
  freeMmffStretchSections(fftest::terms());
  freeMmffTorsionSections(fftest::rows());
}

TEST(MmffParamCases, TermReports) {
  ParamFile* file = shippedParams();
  ASSERT_NE(file, nullptr);
  const Case& k = kCases[16];
  ASSERT_STREQ(k.title, "acetonitrile");
  suite::Typed t = suite::type(k.z, k.xyz, k.bonds);
  prepare(t, k.z);
  t.calc->verbosity = 4;
  std::uint32_t keys = 3, opt = 0;
  mmtest::CaptureOutput out;
  ASSERT_EQ(readMmffStretchSections(file, suite::types().props, fftest::terms(), &keys, t.calc.get()), 0);
  ASSERT_EQ(
      readMmffAngleSections(file, suite::types().props, fftest::rows(), k.xyz.data(), &keys, t.calc.get()),
      0);
  ASSERT_EQ(readMmffTorsionSections(file, suite::types().props, fftest::rows(), &keys, &opt, t.calc.get()),
            0);
  EXPECT_EQ(t.calc->nLinear, 1);
  for (const char* line : {"\nBond-Charge Increments\n", "\nPossible Vdw-Type Pairs:", "\nBond-Stretch Terms Used:",
                           "\nAngle Terms Used:", "\nLinear Angle Terms Used: k*(1+cos(theta))\n", "\nTorsion Terms Used:\n",
                           "\n1-4 Charge Interactions:\n"})
    EXPECT_NE(out.text().find(line), std::string::npos) << line;
}

TEST(MmffParamCases, LonePairCounts) {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(6, 0, "", &status));
  ASSERT_TRUE(mol);
  std::int32_t out = -1;
  EXPECT_EQ(getAtomLPcount(suite::types(), mol.get(), 0, &out), 2);  // no calculation record yet
  EXPECT_EQ(out, 0);
  EXPECT_EQ(getAtomLPcount(suite::types(), nullptr, 0, &out), 1);
  mol->calcData = std::make_unique<MmCalcData>();
  static std::vector<std::int32_t> z{8, 8, 7, 17, 7, 7};
  mol->calcData->elements = z.data();
  mol->calcData->atomTypes = {7, 32, 8, 12, 150, 151};
  mol->opts.forceField = ForceField::mmff94;
  suite::types().props[12].crd = 1;
  suite::types().props[151] = TypeProps{};
  suite::types().props[151].atomicNumber = 7, suite::types().props[151].val = 2;
  const std::int32_t want[] = {2, 3, 1, 3, 1, 2};
  for (std::int32_t a = 0; a < 6; ++a) {
    EXPECT_EQ(getAtomLPcount(suite::types(), mol.get(), a, &out), 0);
    EXPECT_EQ(out, want[a]) << "atom " << a + 1;
  }
  suite::types().props[151].arom = 1, suite::types().props[151].val = 3;
  getAtomLPcount(suite::types(), mol.get(), 5, &out);
  EXPECT_EQ(out, 0);
  mol->opts.forceField = ForceField::sybyl;
  EXPECT_EQ(getAtomLPcount(suite::types(), mol.get(), 0, &out), 2);
  EXPECT_EQ(out, 0);
}

TEST(MmffParamCases, PeriodicRows) {
  EXPECT_EQ(PTrow(2), 0);
  EXPECT_EQ(PTrow(10), 1);
  EXPECT_EQ(PTrow(86), 5);
  EXPECT_EQ(PTrow(87), 6);
  EXPECT_EQ(TranRow(26), 1);
  EXPECT_EQ(TranRow(85), -1);
  EXPECT_EQ(TranRow(89), 4);
}

// Butane with a torsion table that has no row for it, a peroxide and a disulfide: the empirical
// rules (d) and (h); an unlisted C-N single bond: the empirical stretch rule.
TEST(MmffParamCases, EmpiricalRules) {
  TextParams p("$BEGIN TOR\n0 5 1 1 5 0.0 0.0 0.3 C94\n$END\n");
  // Types and properties as the shipped file gives them, so the rules see real crd and mltb.
  ParamFile* shipped = shippedParams();
  ASSERT_NE(shipped, nullptr);
  ASSERT_EQ(loadTorsionTables(fftest::rows(), &p.pf, 0, 0), 0);
  fftest::terms().stretch.loaded = false;
  auto torsionV3 = [&](std::vector<std::int32_t> z, std::vector<std::int32_t> types) {
    suite::Typed t;
    t.table = suite::bondTable(4, {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}});
    t.calc = std::make_unique<MmCalcData>();
    t.types = types;
    t.formal.assign(4, 0);
    prepare(t, z);
    t.calc->atomRings.assign(24, -1);
    std::uint32_t keys = 0, opt = 0;
    EXPECT_EQ(readMmffStretchSections(shipped, suite::types().props, fftest::terms(), &keys, t.calc.get()),
              0);
    ParamFile state = p.pf;
    state.loadState = 2;
    EXPECT_EQ(
        readMmffTorsionSections(&state, suite::types().props, fftest::rows(), &keys, &opt, t.calc.get()), 0);
    EXPECT_EQ(t.calc->nTorsion, 1);
    return t.calc->nTorsion == 1 ? t.calc->torsionParams[2] : NAN;
  };
  EXPECT_NEAR(torsionV3({6, 6, 6, 6}, {1, 1, 1, 1}), 2.12 / 9, 1e-12);
  EXPECT_NEAR(torsionV3({6, 8, 8, 6}, {1, 6, 6, 1}), -2.0, 1e-12);
  EXPECT_NEAR(torsionV3({6, 16, 16, 6}, {1, 15, 15, 1}), -8.0, 1e-12);
  freeMmffTorsionSections(fftest::rows());
  // Single bonds between types with no BOND row, with no BNDK rows either: the empirical length
  // (radius sum less the 0.008 offset and the electronegativity term) and a Badger force constant.
  // C-N and C-Si are as long as RDKit makes them (published radii, no offset). Phosphorus's
  // 1.09501 with silicon's 1.154 gives the validation suite's Si-P bond; the same radius reaches
  // P-P, P-Cl and C-P, which RDKit makes 0.001 A shorter.
  const struct {
    const char* what;
    std::int32_t z[2], type[2], crd[2];
    double radii, dchi, badger;  // radius sum less the offset, |chi_i - chi_j|, Badger table A
  } stretchCases[] = {
      {"C-N", {6, 7}, {22, 8}, {4, 3}, 0.774 + 0.734 - 0.008, 3.07 - 2.5, 0.68},
      {"C-Si", {6, 14}, {22, 19}, {4, 4}, 0.774 + 1.154 - 0.008, 2.5 - 1.74, 0.74},
      {"Si-P", {14, 15}, {19, 26}, {4, 3}, 2.24901 - 0.008, 2.06 - 1.74, 1.18},
      {"P-P", {15, 15}, {26, 26}, {3, 3}, 1.09501 + 1.09501 - 0.008, 0.0, 1.18},
      {"P-Cl", {15, 17}, {26, 12}, {3, 1}, 1.09501 + 1.014 - 0.008, 2.83 - 2.06, 1.18},
      {"C-P", {6, 15}, {22, 26}, {4, 3}, 0.774 + 1.09501 - 0.008, 2.5 - 2.06, 0.74},
  };
  TextParams none("$BEGIN BOND\n$END\n$BEGIN BNDK\n$END\n$BEGIN CHG\n$END\n");
  for (int k = 0; k < 300; ++k) suite::types().props[static_cast<std::size_t>(k)] = TypeProps{};
  for (const auto& c : stretchCases) {
    suite::Typed t;
    t.table = suite::bondTable(2, {{1, 2, 1}});
    t.calc = std::make_unique<MmCalcData>();
    t.types = {c.type[0], c.type[1]};
    t.formal.assign(2, 0);
    const std::vector<std::int32_t> z{c.z[0], c.z[1]};
    prepare(t, z);
    for (int a = 0; a < 2; ++a) {
      TypeProps& props = suite::types().props[static_cast<std::size_t>(c.type[a])];
      props.atomicNumber = c.z[a], props.crd = c.crd[a], props.val = c.crd[a], props.eq[0] = c.type[a];
    }
    std::uint32_t keys = 0;
    ASSERT_EQ(readMmffStretchSections(&none.pf, suite::types().props, fftest::terms(), &keys, t.calc.get()),
              0)
        << c.what;
    const double r0 = c.radii - 0.085 * std::pow(c.dchi, 1.4);
    EXPECT_NEAR(t.calc->stretchR0[0], r0, 1e-12) << c.what;
    EXPECT_NEAR(t.calc->stretchK[0], 1.86 / std::pow(r0 - c.badger, 3), 1e-9) << c.what;
  }
  freeMmffStretchSections(fftest::terms());
}

// The shipped file is what the converter makes from Debian's libopenbabel7 files.
TEST(MmffParamCases, ShippedFileIsTheConvertersOutput) {
  const std::string source = "/usr/share/openbabel/3.1.1";
  if (!std::ifstream(source + "/mmffbond.par")) GTEST_SKIP() << "libopenbabel7 is not installed";
  EXPECT_TRUE(fftest::converterOutput("make_mmff94.py", source, "params.MMFF94") ==
              fftest::shippedText("params.MMFF94"));
}

}  // namespace

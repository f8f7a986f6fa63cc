// Typing cases: small molecules against RDKit's MMFF94 types and formal charges, free ions,
// type and named hints, X types for elements no rule covers, and the made-type limit.
#include "suite_fixture.h"
#include "typing_cases.h"

#include "../../mm/tests/mm_output.h"

#include "qv/mm/mm_molecule.h"
#include "qv/mm/ring_perception.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qv;
using qv::mm::addAtomTypeHint;
using qv::mm::BondTable;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMoleculePtr;
using qv::typing::getMMFFtypeName;
using qv::typing::labelSyb1;
using qv::typing::labelSybyl;
using qv::typing::labelX;
using qv::typing::sybylToElement;
using qv::typing::sybylToXType;
using qv::typing::TypeProps;
using qv::typing::xTypeName;

namespace {

using Case = suite::TypingCase;
const auto& kCases = suite::kTypingCases;

// Each atom has eight bytes for its name. The length is capped because a name that fills them has
// no terminator.
std::string name(const suite::Typed& t, std::size_t atom) { return std::string(&t.names[8 * atom], strnlen(&t.names[8 * atom], 8)); }

// Status 0 also says that every atom found its type without a new one being made; the xenon test
// below shows -1 for that case.
TEST(MmffTypingCases, TypesAndFormalChargesEqualRdkit) {
  ASSERT_TRUE(suite::loadTypeSections());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    const suite::Typed t = suite::type(c.z, c.xyz, c.bonds);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.types, c.types);
    for (std::size_t i = 0; i < c.z.size(); ++i) EXPECT_NEAR(t.formal[i], c.formal[i], 1e-6) << "atom " << i + 1;
  }
}

// This and later tests need the first case to be Kekule benzene with the ring carbons as atoms 1
// to 6 in ring order and atom 7 as the hydrogen on atom 1. Moving it in the table breaks them.
TEST(MmffTypingCases, KekuleRingsBecomeAromaticBonds) {
  ASSERT_TRUE(suite::loadTypeSections());
  const Case& kekule = kCases[0];
  const suite::Typed t = suite::type(kekule.z, kekule.xyz, kekule.bonds);
  // The remainder closes the ring: for a = 5 the partner is atom 0. Bond lookups count atoms from
  // 0 and return 5 for an aromatic bond.
  for (std::int32_t a = 0; a < 6; ++a) {
    EXPECT_EQ(isConnc(t.table.get(), a, (a + 1) % 6), 5) << "ring bond " << a + 1;
    EXPECT_EQ(name(t, static_cast<std::size_t>(a)), "CB");
  }
  EXPECT_EQ(isConnc(t.table.get(), 0, 6), 1);  // the C-H bond stays single
}

// With a planarity tolerance, a ring carbon whose bonds leave the plane (angle sum near 340
// degrees) breaks the conjugation: the ring is not aromatic. Without one, it stays aromatic.
TEST(MmffTypingCases, PlanarityToleranceDecidesAromaticity) {
  ASSERT_TRUE(suite::loadTypeSections());
  const Case& kekule = kCases[0];
  std::vector<double> bent = kekule.xyz;
  const double* c1 = &bent[0];
  // Atom 7 starts at coordinate 3 * 6 = 18. Both pointers refer to the bent copy, so the shared
  // case stays unchanged for other tests.
  double* h7 = &bent[18];
  for (int d = 0; d < 2; ++d) h7[d] = c1[d] + 0.45 * (h7[d] - c1[d]);  // H7 over C1, out of the plane
  h7[2] = c1[2] + 0.98;
  const suite::Typed strict = suite::type(kekule.z, bent, kekule.bonds, 10.0);
  // One bent carbon costs the whole ring its aromatic type: the opposite carbon, atom 4, also
  // falls back to type 2.
  EXPECT_EQ(strict.types[0], 2);
  EXPECT_EQ(strict.types[3], 2);
  // A tolerance of 0 switches the planarity check off; it does not demand perfect flatness.
  const suite::Typed lax = suite::type(kekule.z, bent, kekule.bonds, 0.0);
  EXPECT_EQ(lax.types[0], 37);
  // The control: the same tolerance on the flat ring keeps type 37, so the bend and not the
  // tolerance alone caused the change above.
  const suite::Typed planar = suite::type(kekule.z, kekule.xyz, kekule.bonds, 10.0);
  EXPECT_EQ(planar.types[0], 37);
}

TEST(MmffTypingCases, FreeIonsAndTypeHints) {
  ASSERT_TRUE(suite::loadTypeSections());
  const std::vector<std::int32_t> fe{26};
  const std::vector<double> origin{0, 0, 0};
  const suite::Typed plain = suite::type(fe, origin, {});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.types[0], 87);
  EXPECT_EQ(name(plain, 0), "FE+2");
  EXPECT_DOUBLE_EQ(plain.formal[0], 2.0);
  // A type hint is written as -(1000 + type), so -1088 asks for type 88. The formal charge follows
  // the hinted type, 3 where the unhinted iron has 2.
  const suite::Typed hinted = suite::type(fe, origin, {}, 0, {-1088});
  EXPECT_EQ(hinted.types[0], 88);
  EXPECT_DOUBLE_EQ(hinted.formal[0], 3.0);
  const std::vector<std::int32_t> cu{29};
  EXPECT_EQ(suite::type(cu, origin, {}).types[0], 98);
}

// Tetramethylammonium chloride with the chloride hinted as an ion: the N-Cl bond is ionic.
TEST(MmffTypingCases, HintedChlorideLosesItsBondToAmmonium) {
  ASSERT_TRUE(suite::loadTypeSections());
  std::vector<std::int32_t> z{7, 17, 6, 6, 6};
  std::vector<double> xyz{0, 0, 0, 0, 0, 2.9, 1.4, 0, -0.5, -0.7, 1.2, -0.5, -0.7, -1.2, -0.5};
  std::vector<std::array<std::int32_t, 3>> bonds{{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}};
  const suite::Typed plain = suite::type(z, xyz, bonds);
  EXPECT_EQ(plain.types[1], 12);
  EXPECT_EQ(isConnc(plain.table.get(), 0, 1), 1);
  // Hints are given per atom, with 0 for none; -1090 asks for type 90 on the chlorine. Typing then
  // removes the N-Cl bond from the table, and nitrogen is typed as ammonium with its three
  // carbons.
  const suite::Typed hinted = suite::type(z, xyz, bonds, 0, {0, -1090, 0, 0, 0});
  EXPECT_EQ(hinted.types[1], 90);
  EXPECT_EQ(hinted.types[0], 34);
  EXPECT_EQ(isConnc(hinted.table.get(), 0, 1), 0);
}

TEST(MmffTypingCases, NamedHints) {
  ASSERT_TRUE(suite::loadTypeSections());
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(5, 0, "", &status));
  ASSERT_TRUE(mol);
  std::vector<std::int32_t> words(5, 0);
  // Named hints are kept in the molecule's list in the order they are added, and the codes used
  // below depend on that order.
  addAtomTypeHint(0, "CSP2", &mol->hintList, &mol->hintCount, &mol->hintCapacity, words.data());
  addAtomTypeHint(1, "+A/B", &mol->hintList, &mol->hintCount, &mol->hintCapacity, words.data());
  ASSERT_EQ(mol->hintCount, 2);
  // Methane: a hint whose rules do not fit takes the first rule of that name.
  std::vector<std::int32_t> z{6, 1, 1, 1, 1};
  std::vector<double> xyz{0, 0, 0, 0.63, 0.63, 0.63, -0.63, -0.63, 0.63, -0.63, 0.63, -0.63, 0.63, -0.63, -0.63};
  std::vector<std::array<std::int32_t, 3>> bonds{{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}};
  std::unique_ptr<BondTable> table = suite::bondTable(5, bonds);
  MmCalcData calc;
  // The typer needs the molecule here because a named hint is only a position in that molecule's
  // list.
  calc.mol = mol.get();
  // A named hint is written as -(2000 + position), counted from 1: -2001 is "CSP2" and -2002 is
  // "+A/B".
  std::vector<std::int32_t> hints{-2001, 0, 0, 0, 0};
  calc.typeHints = hints.data();
  std::vector<std::int32_t> types(5);
  std::vector<double> formal(5);
  std::vector<char> names(40);
  const std::int32_t n = 5;
  const std::uint32_t keys = 0;
  const double oop = 0;
  EXPECT_EQ(suite::assignTypes(&n, z.data(), table.get(), &keys, xyz.data(), &oop, types.data(), names.data(),
                               formal.data(), &calc),
            0);
  // Methane's carbon has four single bonds, yet it gets type 2 because the hint's name decides.
  EXPECT_EQ(types[0], 2);
  EXPECT_EQ(std::string(names.data(), 4), "CSP2");
  // A signed hint with a slash leaves the atom alone: a hydrogen held by a double bond has no
  // rule, makes no X type, and keeps type 0.
  std::vector<std::int32_t> hc{1, 6};
  std::vector<double> at{0, 0, 0, 1.1, 0, 0};
  std::unique_ptr<BondTable> dbl = suite::bondTable(2, {{1, 2, 2}});
  std::vector<std::int32_t> slash{-2002, 0};
  calc.typeHints = slash.data();
  const std::int32_t two = 2;
  // The output arrays still hold methane's results, with type 2 in the first place. The 0 checked
  // next must therefore have been written by this call.
  suite::assignTypes(&two, hc.data(), dbl.get(), &keys, at.data(), &oop, types.data(), names.data(),
                     formal.data(), &calc);
  EXPECT_EQ(types[0], 0);
}

// Status -1 reports that a type had to be made. Xenon must have no X type in the shared table
// before this test, otherwise it would be reused and the last type number would not grow.
TEST(MmffTypingCases, ElementWithoutRulesGetsAnXType) {
  ASSERT_TRUE(suite::loadTypeSections());
  const std::int32_t before = suite::types().lastType;
  const suite::Typed t = suite::type({54}, {0, 0, 0}, {});
  EXPECT_EQ(t.status, -1);
  EXPECT_EQ(name(t, 0), "Xe.0_");
  EXPECT_GT(t.types[0], suite::types().lastTypeInFile);
  EXPECT_GT(suite::types().lastType, before);
  // Properties are indexed by type number, for made types as well as for those read from the file.
  const TypeProps& p = suite::types().props[static_cast<std::size_t>(t.types[0])];
  EXPECT_EQ(p.atomicNumber, 54);
  EXPECT_TRUE(std::isfinite(p.G));
  // The same environment again reuses the type just made.
  EXPECT_EQ(suite::type({54}, {0, 0, 0}, {}).types[0], t.types[0]);
}

// Each owner's table keeps its own rows, X types and rules: typing in one leaves another, and the
// tests' shared one, as they were.
TEST(MmffTypingCases, TypeTablesAreIndependent) {
  ASSERT_TRUE(suite::loadTypeSections());
  const std::int32_t sharedLast = suite::types().lastType;
  const std::int32_t sharedX = suite::types().rules.numXtypes;
  // The file is closed whether or not reading succeeds. The maps passed in belong to the table
  // being loaded, so the two tables share no storage through them.
  auto load = [](qv::typing::MmffTypeTable& t) {
    std::FILE* f = std::fopen(suite::sourcePath("data/params/params.MMFF94").c_str(), "rb");
    if (!f) return false;
    const bool ok = qv::typing::readMmffTypeSectionsFrom(t, f, t.rules.genTypeMap.data(),
                                                         t.rules.hTypeMap.data(), 0, 0, 0) == 0;
    std::fclose(f);
    t.file.loadState = 2;  // the type rows only, as a finished load leaves them
    return ok;
  };
  // One atom of element z typed with table t: its type.
  auto typeOne = [](qv::typing::MmffTypeTable& t, std::int32_t z) {
    const std::int32_t n = 1;
    const std::vector<double> xyz{0, 0, 0};
    std::unique_ptr<BondTable> bonds = suite::bondTable(1, {});
    std::vector<std::int32_t> types(1, 0);
    std::vector<double> formal(1, 0);
    std::vector<char> names(8, 0);
    MmCalcData calc;
    const std::uint32_t keys = 0;
    const double oop = 0;
    qv::typing::assignMmffTypes(t, &n, &z, bonds.get(), &keys, xyz.data(), &oop, types.data(), names.data(),
                                formal.data(), &calc);
    return types[0];
  };
  qv::typing::MmffTypeTable a, b;
  ASSERT_TRUE(load(a));
  ASSERT_TRUE(load(b));
  // The file's types end at 99, which is why the first X type of each table below is 100.
  ASSERT_EQ(a.lastTypeInFile, 99);
  const struct {
    qv::typing::MmffTypeTable* table;
    std::int32_t z, type, xTypes;
  } steps[] = {
      {&a, 54, 100, 1},  // xenon: the first X type of a
      {&a, 52, 101, 2},  // tellurium after it
      {&b, 52, 100, 1},  // b starts its own numbering
      {&a, 52, 101, 2},  // a reuses its tellurium type
  };
  // The steps must run in this order, as each one builds on what its table already holds. The last
  // step finds tellurium in table a, so it returns 101 again and the count stays at 2.
  for (const auto& s : steps) {
    EXPECT_EQ(typeOne(*s.table, s.z), s.type) << s.z;
    EXPECT_EQ(s.table->rules.numXtypes, s.xTypes) << s.z;
    EXPECT_EQ(s.table->props[static_cast<std::size_t>(s.type)].atomicNumber, s.z);
  }
  EXPECT_EQ(a.lastType, 101);
  EXPECT_EQ(b.lastType, 100);
  // The shared table is compared with the values read at the start, not with fixed numbers,
  // because other tests may already have added X types to it.
  EXPECT_EQ(suite::types().lastType, sharedLast);
  EXPECT_EQ(suite::types().rules.numXtypes, sharedX);
}

TEST(MmffTypingCases, TypingIsRefusedOnceNoMoreTypesCanBeMade) {
  ASSERT_TRUE(suite::loadTypeSections());
  const std::int32_t saved = suite::types().lastType;
  // This number leaves no room for another type. Tellurium must not have been typed with the
  // shared table before, since an existing X type would be reused and nothing refused.
  suite::types().lastType = 301;
  const suite::Typed t = suite::type({52}, {0, 0, 0}, {});  // tellurium: no rule, no X type yet
  // The real number is put back before the check, so a failure cannot leave the shared table
  // blocked for the tests that follow.
  suite::types().lastType = saved;
  EXPECT_EQ(t.status, 6);
}

// Two ammonium ions (+2): a solvation model neutralises every charge; one ion (+1) keeps its.
TEST(MmffTypingCases, SolventModelNeutralisesANetCharge) {
  ASSERT_TRUE(suite::loadTypeSections());
  auto ammonium = [](int ions, std::string* text) {
    std::vector<std::int32_t> z;
    std::vector<double> xyz;
    std::vector<std::array<std::int32_t, 3>> bonds;
    for (int k = 0; k < ions; ++k) {
      const double x = 5.0 * k;
      // The nitrogen's number is taken before its atoms are appended and counts from 1: the first
      // ion has 1 and the second 6, with the hydrogens in the four places after it.
      const std::int32_t base = static_cast<std::int32_t>(z.size()) + 1;
      z.insert(z.end(), {7, 1, 1, 1, 1});
      xyz.insert(xyz.end(), {x, 0, 0, x + 0.6, 0.6, 0.6, x - 0.6, -0.6, 0.6, x - 0.6, 0.6, -0.6, x + 0.6, -0.6, -0.6});
      for (std::int32_t h = 1; h <= 4; ++h) bonds.push_back({base, base + h, 1});
    }
    const std::int32_t n = static_cast<std::int32_t>(z.size());
    std::unique_ptr<BondTable> table = suite::bondTable(n, bonds);
    MmCalcData calc;
    calc.modelFlags = 1;  // a solvation method
    std::vector<std::int32_t> types(z.size());
    // The charges start at 9, a value no atom should end with, so zeros in the result prove that
    // the typer wrote them.
    std::vector<double> formal(z.size(), 9);
    std::vector<char> names(8 * z.size());
    const std::uint32_t keys = 1;
    const double oop = 0;
    mmtest::CaptureOutput out;
    suite::assignTypes(&n, z.data(), table.get(), &keys, xyz.data(), &oop, types.data(), names.data(),
                       formal.data(), &calc);
    EXPECT_EQ(types[0], 34);
    *text = out.text();
    return formal;
  };
  std::string text;
  for (double q : ammonium(2, &text)) EXPECT_EQ(q, 0.0);
  EXPECT_NE(text.find("  System has net-charge.  Solvent method is neutralizing!\n"), std::string::npos);
  // This call replaces the captured text, so the search after it sees only the output for the
  // single ion.
  EXPECT_DOUBLE_EQ(ammonium(1, &text)[0], 1.0);
  EXPECT_EQ(text.find("neutralizing"), std::string::npos);
}

TEST(MmffTypingCases, RingReportAndDumps) {
  ASSERT_TRUE(suite::loadTypeSections());
  const Case& kekule = kCases[0];
  std::unique_ptr<BondTable> table = suite::bondTable(12, kekule.bonds);
  MmCalcData calc;
  std::vector<std::int32_t> types(12);
  std::vector<double> formal(12);
  std::vector<char> names(96);
  const std::int32_t n = 12;
  const std::uint32_t keys = 6;  // print level 6: ring report and dumps
  // A tolerance of 10 turns the planarity check on, and the flat ring passes it. The six pi
  // electrons reported are two from each of the three double bonds.
  const double oop = 10;
  mmtest::CaptureOutput out;
  EXPECT_EQ(suite::assignTypes(&n, kekule.z.data(), table.get(), &keys, kekule.xyz.data(), &oop, types.data(),
                               names.data(), formal.data(), &calc),
            0);
  EXPECT_NE(out.text().find("Dumping MMFF Rules"), std::string::npos);
  EXPECT_NE(out.text().find(" Rules used in typing merck atoms:"), std::string::npos);
  EXPECT_NE(out.text().find("          nPiEs = 6"), std::string::npos);
  EXPECT_NE(out.text().find("    Ring  1 is aromatic: ("), std::string::npos);
  EXPECT_NE(out.text().find("Dumping X-Types created:"), std::string::npos);
  EXPECT_EQ(types[0], 37);
}

TEST(MmffTypingCases, SybylAndXLabels) {
  EXPECT_EQ(sybylToXType(-7), 7);
  EXPECT_EQ(sybylToXType(-60), 0);
  EXPECT_EQ(sybylToElement(40), 6);
  EXPECT_EQ(sybylToElement(-26), 26);
  EXPECT_EQ(sybylToElement(11), 7);
  // Each label occupies eight bytes, hence the steps of 8 through the buffer. A negative type
  // skips the Sybyl names and takes the X label: -4 on iron gives "Fe.4_".
  const std::int32_t types[] = {3, -4, 30, 5};
  const std::int32_t z[] = {6, 26, 16, 0};
  char names[32];
  labelSybyl(4, types, z, names);
  EXPECT_STREQ(names, "C.ar");
  EXPECT_STREQ(names + 8, "Fe.4_");
  EXPECT_STREQ(names + 16, "S.O2");
  EXPECT_STREQ(names + 24, "Du.5_");  // a pseudo-atom takes the X label
  // The sign of a code does not reach the label: -50 gives "D0", just as 50 does further down.
  const std::int32_t codes[] = {-50, 3};
  const std::int32_t zz[] = {92, 7};
  labelX(2, codes, zz, names);
  EXPECT_STREQ(names, "U.D0");
  EXPECT_STREQ(names + 8, "N.3_");
  char one[8];
  labelSyb1(-3, 6, one);
  // Only four characters are compared, so the check does not depend on a terminator after the
  // single label.
  EXPECT_EQ(std::string(one, 4), "C.3_");
  // A label longer than seven characters is cut to seven.
  const std::int32_t big[] = {50};
  const std::int32_t zbig[] = {110};
  labelX(1, big, zbig, names);
  EXPECT_STREQ(names, "Du.D0");
}

TEST(MmffTypingCases, TypeNames) {
  ASSERT_TRUE(suite::loadTypeSections());
  EXPECT_STREQ(getMMFFtypeName(suite::types(), 5), "HC");
  EXPECT_STREQ(getMMFFtypeName(suite::types(), 37), "CB");
  EXPECT_STREQ(getMMFFtypeName(suite::types(), 1), "CR");
  EXPECT_STREQ(getMMFFtypeName(suite::types(), -1), "?");
  // The upper bound is the last type in the table, including X types made by earlier tests, and
  // not the last one read from the file.
  EXPECT_STREQ(getMMFFtypeName(suite::types(), suite::types().lastType + 1), "?");
}

TEST(MmffTypingCases, ElementSymbolsPastTheTableAreDummies) {
  char buf[16];
  xTypeName(50, 26, buf);
  EXPECT_STREQ(buf, "Fe.D0");
  xTypeName(4, 6, buf);
  EXPECT_STREQ(buf, "C.4_");
  // Atomic number 0 gives "Lig_" with no type digit here, whereas an element past the symbol table
  // keeps its code after "Du".
  xTypeName(7, 0, buf);
  EXPECT_STREQ(buf, "Lig_");
  xTypeName(3, 112, buf);
  EXPECT_STREQ(buf, "Du.3_");
}

}  // namespace

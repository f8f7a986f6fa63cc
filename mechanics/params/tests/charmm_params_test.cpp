// The CHARMM force field: typing of lipid fragments, water and ions, the parameter file's pass,
// the stretch rows and pair tables against values worked by hand from params.CHARMM, failures and
// the fallback, and the shipped file against its converter.
#include "ff_fixture.h"

#include "../../mm/tests/mm_output.h"
#include "../../typing/tests/suite_fixture.h"
#include "qv/energy/terms.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/params/amber_params.h"
#include "qv/params/charmm_params.h"
#include "qv/params/fill_ff.h"
#include "qv/typing/charmm_typer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace qv;
using qv::mm::addAtomTypeHint;
using qv::mm::ForceField;
using qv::mm::MmCalcData;
using qv::typing::CharmmTables;
using qv::typing::CP_EPS14;
using qv::typing::CP_RMIN;
using qv::typing::CP_RMIN14;

namespace {

using fftest::ethanol;
using fftest::Molecule;
using fftest::water;

// Methyl acetate: a carboxyl carbon CL with its ester oxygen OSL and carbonyl oxygen OBL.
Molecule methylAcetate() {
  return {{6, 6, 8, 8, 6, 1, 1, 1, 1, 1, 1},
          {-1.5,  0,     0,    0,     0,     0,    0.6,   1.05,  0,     0.65,  -1.15,
           0,     2.08,  -1.1, 0,     -1.86, 1.02, 0,     -1.86, -0.51, 0.88,  -1.86,
           -0.51, -0.88, 2.42, -2.13, 0,     2.42, -0.58, 0.89,  2.42,  -0.58, -0.89},
          {{1, 2, 1},
           {2, 3, 2},
           {2, 4, 1},
           {4, 5, 1},
           {1, 6, 1},
           {1, 7, 1},
           {1, 8, 1},
           {5, 9, 1},
           {5, 10, 1},
           {5, 11, 1}}};
}

class CharmmFill : public fftest::ScratchInstall {
 protected:
  void SetUp() override {
    openInstall("charmm");
    installShipped("params.CHARMM");
    reset();
  }
  void TearDown() override {
    reset();
    closeInstall();
  }
  static void reset() {
    mmtest::CaptureOutput quiet;
    params::freeCharmms(fftest::tables().charmm);
  }
  void write(const std::string& text) { writeParams("params.CHARMM", text); }
  // The shipped file without its own type rules: what the built-in rows alone make of a molecule.
  void builtInRulesOnly() {
    std::string text = fftest::shippedText("params.CHARMM");
    const std::size_t at = text.find("\nSYMB\n");
    if (at != std::string::npos) text.erase(at + 1, text.find("\n\n", at + 1) - at);
    write(text);
    reset();
  }
  using Run = fftest::FillRun;
  Run fill(const Molecule& m, const char* keys = "CHARMM PURE", std::int32_t hintAtom = -1,
           std::int32_t hint = 0) {
    fftest::Prepared p = fftest::prepare(m.z, m.xyz, m.bonds, keys);
    if (hintAtom >= 0) p.mol->typeHints[static_cast<std::size_t>(hintAtom)] = hint;
    return fftest::fillPrepared(std::move(p));
  }
};

using Names = std::vector<std::string>;

TEST_F(CharmmFill, LipidFragmentsWaterAndIonsAreTyped) {
  const struct {
    const char* what;
    Molecule m;
    Names names;
  } cases[] = {
      {"ethanol", ethanol(), {"CTL3", "CTL2", "OHL", "HOL", "HAL3", "HAL3", "HAL3", "HAL2", "HAL2"}},
      // The file's OT rule gives water's oxygen back its type, and HT hydrogens.
      {"water", water(), {"OT", "HT", "HT"}},
      {"methyl acetate",
       methylAcetate(),
       {"CTL3", "CL", "OBL", "OSL", "CTL3", "HAL3", "HAL3", "HAL3", "HAL3", "HAL3", "HAL3"}},
      // Alkenes: CEL2 on a terminal =CH2, CEL1 on a CH beside an sp3 carbon.
      {"ethylene",
       {{6, 6, 1, 1, 1, 1},
        {0, 0, 0, 1.34, 0, 0, -0.55, 0.93, 0, -0.55, -0.93, 0, 1.89, 0.93, 0, 1.89, -0.93, 0},
        {{1, 2, 2}, {1, 3, 1}, {1, 4, 1}, {2, 5, 1}, {2, 6, 1}}},
       {"CEL2", "CEL2", "HEL2", "HEL2", "HEL2", "HEL2"}},
      {"propene",
       {{6, 6, 6, 1, 1, 1, 1, 1, 1},
        {-1.27, 0.0,  0.0,  0.0,  0.75, 0.0,  1.27, 0.0,   0.0, -2.15, 0.63, 0.0,  -1.27, -0.63, 0.89,
         -1.27, -0.63, -0.89, 0.0, 1.84, 0.0,  2.19, 0.57, 0.0, 1.27, -1.09, 0.0},
        {{1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {2, 7, 1}, {3, 8, 1}, {3, 9, 1}}},
       {"CTL3", "CEL1", "CEL2", "HAL3", "HAL3", "HAL3", "HEL1", "HEL2", "HEL2"}},
      {"ions", {{17, 11, 12, 19}, {0, 0, 0, 5, 0, 0, 10, 0, 0, 15, 0, 0}, {}}, {"CLA", "SOD", "MG", "POT"}},
      // The file's rules: a phosphate drawn with P=O.
      {"dimethyl phosphate",
       {{6, 8, 15, 8, 8, 8, 6, 1, 1, 1, 1, 1, 1, 1},
        {-1.39, -1.43, 0.10,  -0.64, -0.58, 0.93,  -0.19, 0.85,  0.36,  0.47,  1.76,  1.34,  -1.55, 1.48,
         -0.22, 0.66,  0.55,  -0.97, 1.97,  0.07,  -0.78, -2.39, -1.01, -0.08, -1.51, -2.40, 0.60,  -0.88,
         -1.59, -0.86, -1.49, 2.46,  -0.20, 1.96,  -0.84, -0.18, 2.58,  0.83,  -0.29, 2.40,  -0.16, -1.76},
        {{1, 2, 1}, {2, 3, 1}, {3, 4, 2}, {3, 5, 1}, {3, 6, 1}, {6, 7, 1}, {1, 8, 1}, {1, 9, 1}, {1, 10, 1},
         {5, 11, 1}, {7, 12, 1}, {7, 13, 1}, {7, 14, 1}}},
       {"CTL3", "OSL", "PL", "O2L", "OHL", "OSL", "CTL3", "HAL3", "HAL3", "HAL3", "HOL", "HAL3", "HAL3", "HAL3"}},
  };
  for (const auto& c : cases) {
    Run r = fill(c.m);
    EXPECT_EQ(r.names(), c.names) << c.what << "\n" << r.output;
    if (r.rc != 0) continue;
    for (double q : r.p.calc->partialCharges) EXPECT_EQ(q, 0.0) << c.what;
    for (double q : r.p.calc->formalCharges) EXPECT_EQ(q, 0.0) << c.what;
  }
  // With the built-in rows alone, OT and OHL both fit a water oxygen; the later row wins, and its
  // hydrogens are HL.
  builtInRulesOnly();
  EXPECT_EQ(fill(water()).names(), (Names{"OHL", "HL", "HL"}));
}

TEST_F(CharmmFill, TypeHintTakesTheFirstRowOfItsType) {
  builtInRulesOnly();
  Run r = fill(water(), "CHARMM PURE", 0, -1062);
  EXPECT_EQ(r.names()[0], "OT");
  // The hydrogens were typed from the oxygen before the hint changed it: HL, and no OT-HL row.
  EXPECT_EQ(r.names()[1], "HL");
  EXPECT_EQ(r.rc, 6);
  EXPECT_NE(r.output.find("WARNING: no parameters for bond 'HL'-'OT'\n"), std::string::npos) << r.output;
}

// A named hint looks among the rows after the element blocks (the ions and the file's rows): the
// last of that name the atom fits, else the first of that name; a name only the blocks hold, or a
// signed hint no row name contains, leaves the atom as typed and says so.
TEST_F(CharmmFill, NamedTypeHintsPickRowsByName) {
  const struct {
    const char* hint;
    const char* oxygen;
    const char* note;
  } cases[] = {
      {"SOD", "SOD", nullptr},
      {"OT", "OHL", "  Cannot use hint 'OT'for atom 'O1'\n"},
      {"+SOD", "OHL", "  Cannot use hint '+SOD'for atom 'O1'\n"},
  };
  for (const auto& c : cases) {
    builtInRulesOnly();
    const Molecule m = water();
    fftest::Prepared p = fftest::prepare(m.z, m.xyz, m.bonds, "CHARMM PURE");
    addAtomTypeHint(0, c.hint, &p.mol->hintList, &p.mol->hintCount, &p.mol->hintCapacity, p.mol->typeHints.data());
    ASSERT_EQ(p.mol->typeHints[0], -2001) << c.hint;
    const Run r = fftest::fillPrepared(std::move(p));
    EXPECT_EQ(r.names()[0], c.oxygen) << c.hint << "\n" << r.output;
    EXPECT_EQ(r.names()[1], "HL") << c.hint;
    if (c.note) {
      EXPECT_NE(r.output.find(c.note), std::string::npos) << c.hint << "\n" << r.output;
    }
    reset();
  }
}

// Hand values from params.CHARMM: CTL3-CTL2 222.5 / 1.528, CTL2-OHL 428 / 1.42, OHL-HOL 545 / 0.96,
// CTL3-HAL3 322 / 1.111, CTL2-HAL2 309 / 1.111 in (Kb/2) dr^2 (1 - 2 dr + 7/3 dr^2); pairs
// Rmin/2 + Rmin/2 and sqrt(eps eps) of CTL3 (-0.078, 2.04), CTL2 (-0.056, 2.01), OHL (-0.1521, 1.77).
TEST_F(CharmmFill, StretchAndPairTablesFromTheFile) {
  Run r = fill(ethanol());
  ASSERT_EQ(r.rc, 0) << r.output;
  EXPECT_EQ(r.notice, 0);
  EXPECT_EQ(r.p.mol->opts.forceField, ForceField::charmm);
  const MmCalcData& d = *r.p.calc;
  ASSERT_EQ(d.nStretch, 8);
  EXPECT_EQ(d.nStretch2, 0);
  EXPECT_EQ(d.nHarmBend + d.nBend + d.nOop + d.nTorsion, 0);
  const std::vector<double>& x = r.p.mol->coords;
  auto len = [&](int a, int b) {
    double s = 0;
    for (int c = 0; c < 3; ++c) s += (x[3 * a + c] - x[3 * b + c]) * (x[3 * a + c] - x[3 * b + c]);
    return std::sqrt(s);
  };
  auto term = [&](double kb, double b0, int a, int b) {
    const double dr = len(a, b) - b0;
    return 0.5 * kb * dr * dr * (1 - 2 * dr + 2.333333333333 * dr * dr);
  };
  double hand = term(222.5, 1.528, 0, 1) + term(428, 1.42, 1, 2) + term(545, 0.96, 2, 3);
  for (int h : {4, 5, 6}) hand += term(322, 1.111, 0, h);
  for (int h : {7, 8}) hand += term(309, 1.111, 1, h);
  std::vector<double> cache(2 * 8), grad(27, 0.0);
  double e = 0;
  energy::EGbond3(d.nStretch, x.data(), d.stretchAtoms.data(), d.stretchR0.data(), d.stretchK.data(), 0, 0,
                  cache.data(), &e, grad.data(), nullptr, r.p.calc.get());
  EXPECT_NEAR(e, hand, 1e-10 * hand);
  // Classes by type in order of first occurrence: CTL3, CTL2, OHL, HOL, HAL3, HAL2.
  ASSERT_EQ(d.vdwTypeCount, 6);
  EXPECT_EQ(d.vdwIndex, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 4, 4, 5, 5}));
  const struct {
    int a, b;
    double R, eps;
  } pairs[] = {
      {0, 0, 4.08, 0.078}, {0, 1, 4.05, std::sqrt(0.078 * 0.056)}, {1, 2, 3.78, std::sqrt(0.056 * 0.1521)}};
  for (const auto& p : pairs) {
    EXPECT_NEAR(d.vdwParamA[static_cast<std::size_t>(p.a * 6 + p.b)], p.R, 1e-12);
    EXPECT_NEAR(d.vdwParamB[static_cast<std::size_t>(p.a * 6 + p.b)], p.eps, 1e-12);
    EXPECT_EQ(d.vdwParamA[static_cast<std::size_t>(p.b * 6 + p.a)],
              d.vdwParamA[static_cast<std::size_t>(p.a * 6 + p.b)]);
  }
  EXPECT_DOUBLE_EQ(d.elec14FactorUsed, 1.0);
  EXPECT_DOUBLE_EQ(d.vdw14FactorUsed, 1.0);
  const CharmmTables& T = fftest::tables().charmm.types;
  EXPECT_DOUBLE_EQ(T.prop(22, CP_EPS14), -0.01);  // CTL2's own 1-4 values
  EXPECT_DOUBLE_EQ(T.prop(22, CP_RMIN14), 1.9);
}

TEST_F(CharmmFill, FileProblemsFailTheFillAndALaterFillReadsAgain) {
  const std::string good =
      "BONDS\nOT HT 450.0 0.9572\nOHL HL 450.0 0.9572\n\nNONBONDED\nOT 0.0 -0.1521 1.7682\nHT 0.0 -0.046 "
      "0.2245\n"
      "HL 0.0 -0.046 0.2245\nOHL 0.0 -0.1521 1.77\n";
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"one number", "BONDS\nOT HT 450.0\n", "Couldn't parse line in BOND section.\n>> OT HT 450.0\n"},
      {"unknown type", "BONDS\nOT QQ 450.0 0.95\n", "Couldn't parse line in BOND section."},
      {"blank line ends BONDS", "BONDS\n\nOHL HL 450 0.95\n", "WARNING: no parameters for bond 'HL'-'OHL'"},
      {"nonbonded name", "NONBONDED\nQQX 0.0 -0.1 1.0\n",
       "Bad type name 'QQX' on line:\n>>QQX 0.0 -0.1 1.0\n"},
      {"no file", "", "Error opening CHARMM parameter file"},
  };
  for (const auto& c : cases) {
    if (*c.what == 'n' && c.text.empty())
      std::filesystem::remove(dir_ / "params" / "params.CHARMM");
    else
      write(c.text);
    Run r = fill(water());
    EXPECT_EQ(r.rc, 6) << c.what;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_EQ(fftest::tables().charmm.types.file.loadState, 0) << c.what;
  }
  // After the failures the file is read again.
  write(good);
  Run r = fill(water());
  EXPECT_EQ(r.rc, 0) << r.output;
  EXPECT_EQ(fftest::tables().charmm.types.file.loadState, 2);
}

// Rows after "$EXTEND" count only with EXTEND: in the BONDS section and in the first pass alike.
TEST_F(CharmmFill, RowsAfterTheExtendMarkerNeedExtend) {
  write(
      "BONDS\nOT HT 450.0 0.9572\n$EXTEND\nOHL HL 450.0 0.9572\n\nNONBONDED\nOHL 0.0 -0.1521 1.77\n$EXTEND\n"
      "HL 0.0 -0.046 0.2245\n");
  Run pure = fill(water());
  EXPECT_EQ(pure.rc, 6);
  EXPECT_NE(pure.output.find("WARNING: no parameters for bond 'HL'-'OHL'"), std::string::npos) << pure.output;
  Run extend = fill(water(), "CHARMM EXTEND");
  ASSERT_EQ(extend.rc, 0) << extend.output;
  EXPECT_EQ(extend.p.mol->opts.forceField, ForceField::charmm);
  EXPECT_DOUBLE_EQ(extend.p.calc->stretchR0[0], 0.9572);
  EXPECT_DOUBLE_EQ(fftest::tables().charmm.types.prop(1, CP_RMIN), 0.2245);  // HL's row, after the marker
}

// A hydrogen between two carbons that are not bonded: the typers join the two carbons.
TEST_F(CharmmFill, BridgingHydrogenJoinsItsPartners) {
  std::filesystem::copy_file(suite::sourcePath("data/params/params.AMBER99"),
                             dir_ / "params" / "params.AMBER99");
  params::freeFambers(fftest::tables().amber);
  Molecule bridged{{6, 1, 6, 1, 1, 1, 1, 1, 1},
                   {0,   0,    0,    1.1,  0.8, 0,   2.2, 0,   0,    -0.5, 0.9, 0,    -0.5, -0.5,
                    0.8, -0.5, -0.5, -0.8, 2.7, 0.9, 0,   2.7, -0.5, 0.8,  2.7, -0.5, -0.8},
                   {{1, 2, 1}, {2, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {3, 7, 1}, {3, 8, 1}, {3, 9, 1}}};
  for (const char* keys : {"CHARMM PURE", "AMBER99 PURE"}) {
    fftest::Prepared p = fftest::prepare(bridged.z, bridged.xyz, bridged.bonds, keys);
    ASSERT_EQ(isConnc(p.mol->bondTable.get(), 0, 2), 0);
    mmtest::CaptureOutput out;
    std::int32_t notice = 0;
    params::fillFF(fftest::tables(), p.mol.get(), p.calc.get(), p.mol->coords.data(), &notice, nullptr);
    EXPECT_EQ(isConnc(p.mol->bondTable.get(), 0, 2), 1) << keys << "\n" << out.text();
  }
}

// A Kekule benzene: its CH carbons have no CHARMM27 type (no lipid has an aromatic ring).
Molecule kekuleBenzene() {
  const double c = 1.39, h = 2.47;
  Molecule benzene;
  for (int k = 0; k < 6; ++k) benzene.z.push_back(6);
  for (int k = 0; k < 6; ++k) benzene.z.push_back(1);
  for (double rad : {c, h})
    for (int k = 0; k < 6; ++k) {
      benzene.xyz.push_back(rad * std::cos(k * M_PI / 3));
      benzene.xyz.push_back(rad * std::sin(k * M_PI / 3));
      benzene.xyz.push_back(0);
    }
  for (int k = 0; k < 6; ++k) {
    benzene.bonds.push_back({k + 1, (k + 1) % 6 + 1, k % 2 ? 1 : 2});
    benzene.bonds.push_back({k + 1, k + 7, 1});
  }
  return benzene;
}

TEST_F(CharmmFill, UntypableMoleculeFallsBackToSybylWithExtend) {
  // A benzene drawn with alternating bonds is no alkene (its CH has a trigonal neighbour, where
  // the alkene rules ask for an sp3 carbon): with PURE the fill fails ...
  Run pure = fill(kekuleBenzene());
  EXPECT_EQ(pure.rc, 6);
  EXPECT_NE(pure.output.find("Unknown atom type"), std::string::npos) << pure.output;
  EXPECT_EQ(pure.p.mol->opts.forceField, ForceField::charmm);
  // ... with EXTEND the chain goes on to SYBYL.
  Run extend = fill(kekuleBenzene(), "CHARMM EXTEND");
  EXPECT_NE(extend.output.find("Fatal Error in determining Charmm Atom types. Trying Sybyl\n"),
            std::string::npos)
      << extend.output;
  EXPECT_NE(extend.p.mol->opts.forceField, ForceField::charmm);
}

struct CharmmReference {
  const char* what;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::vector<std::array<std::int32_t, 3>> bonds;
  std::vector<const char*> types;  // the residue library's
  double bond, bondBuilt, vdw, vdwPlain14, wall;
};
#include "charmm_openmm_terms.inc"

// Van der Waals energy of the fill's 6-12 pairs: every pair past 1-3 of the bonds, the 1-4 ones
// from the fill's own list with its factors.
double sixTwelveEnergy(MmCalcData& d, const std::vector<double>& x,
                       const std::vector<std::array<std::int32_t, 3>>& bonds) {
  const std::size_t n = x.size() / 3;
  std::vector<std::vector<bool>> close(n, std::vector<bool>(n, false));
  std::vector<std::vector<std::size_t>> nb(n);
  for (const auto& e : bonds) {
    nb[static_cast<std::size_t>(e[0] - 1)].push_back(static_cast<std::size_t>(e[1] - 1));
    nb[static_cast<std::size_t>(e[1] - 1)].push_back(static_cast<std::size_t>(e[0] - 1));
  }
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t c : nb[a]) {
      close[a][c] = true;
      for (std::size_t e : nb[c]) close[a][e] = true;
    }
  qv::mm::PairList plain;
  if (!nonbonded::initPairList(&plain, static_cast<std::int32_t>(n), static_cast<std::int32_t>(n * n))) return NAN;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t c = a + 1; c < n; ++c) {
      const auto i = static_cast<std::int32_t>(a), j = static_cast<std::int32_t>(c);
      if (!close[a][c] && !nonbonded::isPair(&d.nbLists[0], i, j)) nonbonded::addPair(&plain, i, j);
    }
  std::vector<double> grad(3 * n, 0.0), hessDiag(6 * n, 0.0);
  double e1 = 0, v1 = 0, e2 = 0, v2 = 0;
  nonbonded::EGnb6_12_es(&plain, x.data(), 1.0, 1.0,
                         {d.partialCharges.data(), d.vdwIndex.data(), d.vdwParamA.data(), d.vdwParamB.data()},
                         {0, 0, 1}, {&e1, &v1, grad.data(), nullptr, hessDiag.data()}, &d);
  nonbonded::EGnb6_12_es(&d.nbLists[0], x.data(), d.elec14FactorUsed, d.vdw14FactorUsed,
                         {d.partialCharges.data(), d.vdwIndex.data(), d.vdwParamA.data(), d.vdwParamB.data()},
                         {0, 0, 1}, {&e2, &v2, grad.data(), nullptr, hessDiag.data()}, &d);
  nonbonded::freePairList(&plain);
  return v1 + v2;
}

// Lipid head groups and chains drawn as a chemist draws them (charged phosphate, sulfate and
// carboxylate oxygens, alkenes, ammonium ions, an ester, a sodium ion) against OpenMM reading
// CHARMM27 (tests/reference/charmm/charmm27_terms.py): the residue library's types, and the
// stretch and pair energies in the forms this field is built with (the cubic-quartic stretch of
// half Kb; plain values on the 1-4 pairs and the eps rho^18 / 30 wall of the 6-12 pairs).
TEST_F(CharmmFill, LipidsTypeAsTheResidueLibraryAndMatchOpenMM) {
  for (const CharmmReference* ref : {&k_gpe, &k_pcgl, &k_sds, &k_palmitate, &k_oleate, &k_dha, &k_lppc}) {
    SCOPED_TRACE(ref->what);
    Run r = fill({ref->z, ref->xyz, ref->bonds});
    EXPECT_EQ(r.names(), Names(ref->types.begin(), ref->types.end())) << r.output;
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(r.notice, 0) << r.output;
    MmCalcData& d = *r.p.calc;
    const std::vector<double>& x = r.p.mol->coords;
    std::vector<double> cache(2 * static_cast<std::size_t>(d.nStretch) + 2), grad(x.size(), 0.0);
    double s = 0;
    energy::EGbond3(d.nStretch, x.data(), d.stretchAtoms.data(), d.stretchR0.data(), d.stretchK.data(), 0, 0,
                    cache.data(), &s, grad.data(), nullptr, &d);
    EXPECT_NEAR(s, ref->bondBuilt, 1e-6 * std::max(1.0, ref->bondBuilt));
    const double pairs = ref->vdwPlain14 + ref->wall;
    EXPECT_NEAR(sixTwelveEnergy(d, x, ref->bonds), pairs, 1e-6 * std::max(1.0, std::fabs(pairs)));
  }
}

TEST(CharmmShippedFile, IsTheConvertersOutput) {
  const std::string source = "/usr/share/gromacs/top/charmm27.ff";
  if (!std::ifstream(source + "/ffbonded.itp")) GTEST_SKIP() << "gromacs-data is not installed";
  EXPECT_TRUE(fftest::converterOutput("make_charmm.py", source, "params.CHARMM") ==
              fftest::shippedText("params.CHARMM"));
}

}  // namespace

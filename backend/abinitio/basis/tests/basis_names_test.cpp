// Standard basis names: grammar, combinations, function counts and the shells they add.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/testing/job_capture.h"
#include "qv/basis/basis.h"

namespace {

using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;
using qvtest::CapturedOutput;
using qvtest::Stopped;

// A copy of what one build leaves behind, usable after the buffer and the capture are gone. The
// vectors count from 0 but firstPrim still counts from 1, hence the exps[firstPrim - 1] in the
// tests.
struct Built {
  int status = 0;  // 0 built, else the stop status
  std::string reason;
  std::string output;
  std::int32_t nbf = 0, nshell = 0, nprim = 0;
  std::vector<qv::chem::ShellRecord> shells;
  std::vector<double> exps;
  std::vector<qv::chem::PrimCoefRecord> coefs;
};

// Runs one build and turns a stop into status and reason. The copy below is made after a stop too,
// so a test can see what had been stored by then.
Built build(const std::string& name, std::vector<std::int32_t> z, int pured = 0, int sonly = 0,
            int maxShells = 200, int maxPrims = 2000) {
  CapturedOutput out;
  BasisSetBuffer buf(maxShells, maxPrims);
  Built r;
  const std::int32_t opts[2] = {pured, sonly};
  try {
    qv::basis::buildStandardBasis(name, opts, static_cast<std::int32_t>(z.size()), z.data(), buf.get());
  } catch (const Stopped& s) {
    r.status = s.status;
    r.reason = s.reason;
  }
  const BasisSet& b = buf.get();
  r.output = out.text();
  r.nbf = b.nbf;
  r.nshell = b.nshell;
  r.nprim = b.nprim;
  for (int i = 1; i <= b.nshell; ++i) r.shells.push_back(b.shells(i));
  for (int i = 1; i <= b.nprim; ++i) {
    r.exps.push_back(b.exponents(i));
    r.coefs.push_back(b.coefficients(i));
  }
  return r;
}

// Oxygen is atom 1 and the hydrogens are atoms 2 and 3; the shell checks below rely on this order.
const std::vector<std::int32_t> kWater = {8, 1, 1};

TEST(StandardNames, GrammarAndFunctionCounts) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> z;
    int pured;
    int status;
    int nbf;
  };
  const std::vector<std::int32_t> methane = {6, 1, 1, 1, 1}, silane = {14, 1, 1, 1, 1};
  // The counts add up by shell. For water, 6-31G gives 9 + 2 * 2 = 13, the star adds six Cartesian
  // D functions (19) or five with PURED (18), and the second star adds a P shell on each hydrogen
  // (19 + 6 = 25). STO-3G* leaves carbon bare, so methane stays at 5 + 4 = 9, while silane gets
  // five D functions: 9 + 5 + 4 = 18.
  const std::vector<Case> cases = {
      {"STO-3G", kWater, 0, 0, 7},
      {"STO-3G*", methane, 0, 0, 9},
      {"STO-3G*", silane, 0, 0, 18},
      {"3-21G", kWater, 0, 0, 13},
      {"3-21G*", kWater, 0, 0, 19},
      {"3-21G(*)", kWater, 0, 0, 13},
      {"3-21++G", kWater, 0, 0, 19},
      {"6-31G", kWater, 0, 0, 13},
      {"6-31G*", kWater, 0, 0, 19},
      {"6-31G*", kWater, 1, 0, 18},
      {"6-31G**", kWater, 0, 0, 25},
      {"6-31G(D,P)", kWater, 0, 0, 25},
      {"6-31+G*", kWater, 0, 0, 23},
      {"6-31++G**", kWater, 0, 0, 31},
      {"6-31G(2D,2P)", kWater, 0, 0, 12 + 13 + 12},
      {"6-311G", kWater, 0, 0, 19},
      {"6-311G*", kWater, 0, 0, 24},
      {"6-311G**", kWater, 0, 0, 30},
      {"6-311++G(3D,3P)", kWater, 0, 0, 19 + 4 + 2 + 15 + 18},
      {"STO-3G**", kWater, 0, 1, 0},
      {"STO-3G(D)", kWater, 0, 1, 0},
      {"3-21G**", kWater, 0, 1, 0},
      {"6-31G(*)", kWater, 0, 1, 0},
      {"6-31", kWater, 0, 1, 0},
      {"4-31G", kWater, 0, 1, 0},
      {"6-31G*X", kWater, 0, 1, 0},
      {"6-31+G", {19, 1}, 0, 1, 0},
      {"6-31G*", {35, 1}, 0, 0, 0},
      {"6-31+G", {35, 1}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Built b = build(c.name, c.z, c.pured);
    EXPECT_EQ(b.status, c.status);
    // An nbf of 0 in a case that builds means only the status is checked, as for 6-31G* on
    // bromine.
    if (c.status == 0 && c.nbf != 0) {
      EXPECT_EQ(b.nbf, c.nbf);
    }
  }
}

TEST(StandardNames, InvalidNameMessageKeepsTheWholeField) {
  const Built b = build("6-31G(*)", kWater);
  EXPECT_EQ(b.status, 1);
  // The comparison is exact, so the blanks that pad the name count as well.
  EXPECT_EQ(b.output, "\n    6-31G(*)        is not a valid basis set \n\n");
}

TEST(StandardNames, DiffuseSetsBeyondArgonAreRefused) {
  const Built b = build("6-31+G", {19, 1});
  EXPECT_EQ(b.output, "\n  Polarization functions are only supported for atoms H - Ar\n\n");
}

TEST(StandardNames, EquivalentSuffixesBuildTheSameBasis) {
  const Built a = build("6-31G**", kWater), b = build("6-31G(D,P)", kWater);
  // Fatal, because the loop indexes both shell lists with a's count.
  ASSERT_EQ(a.nshell, b.nshell);
  for (int i = 0; i < a.nshell; ++i) {
    EXPECT_EQ(a.shells[i].type, b.shells[i].type);
    EXPECT_EQ(a.shells[i].nprim, b.shells[i].nprim);
  }
  EXPECT_EQ(a.exps, b.exps);
}

TEST(StandardNames, PolarizationShellsAndTheirExponents) {
  // 6-311++G(3D,3P): u/4, u, 4u on oxygen (u = 1.292), 0.1875, 0.75, 3.0 on hydrogen.
  const Built b = build("6-311++G(3D,3P)", kWater);
  ASSERT_EQ(b.status, 0);
  std::vector<double> od, hp;
  for (const auto& s : b.shells) {
    if (s.type == qv::chem::kShellD) {
      EXPECT_EQ(s.reduced, 1);
      od.push_back(b.exps[s.firstPrim - 1]);
    }
    // Only the first hydrogen is taken; both together would give six exponents.
    if (s.type == qv::chem::kShellL && s.reduced == 1 && s.atom == 2) hp.push_back(b.exps[s.firstPrim - 1]);
  }
  // Exact equality can be asked for here, since multiplying or dividing by 4 changes only the
  // binary exponent of a double.
  EXPECT_EQ(od, (std::vector<double>{1.292 / 4, 1.292, 4 * 1.292}));
  EXPECT_EQ(hp, (std::vector<double>{0.1875, 0.75, 3.0}));
  // 6-311G* : five-function D shells even without PURED; 6-31G*: six.
  EXPECT_EQ(build("6-311G*", kWater).shells[4].type, qv::chem::kShellD);
  // Oxygen in 6-311G has one S and three SP shells, at indices 0 to 3, so its D shell sits at 4,
  // ahead of the hydrogens. 6-31G has one SP shell fewer, which puts the D shell at 3.
  EXPECT_EQ(build("6-311G*", kWater).shells[4].reduced, 1);
  const Built c = build("6-31G*", kWater);
  EXPECT_EQ(c.shells[3].type, qv::chem::kShellD);
  EXPECT_EQ(c.shells[3].reduced, 0);
  EXPECT_DOUBLE_EQ(c.exps[c.shells[3].firstPrim - 1], 0.8);
}

TEST(StandardNames, HeliumAndHydrogenDiffuseShells) {
  // One diffuse set: nothing on H; two: an S shell on H; helium never gets one.
  EXPECT_EQ(build("6-31+G", {1}).nshell, 2);
  EXPECT_EQ(build("6-31++G", {1}).nshell, 3);
  EXPECT_EQ(build("6-31++G", {2}).nshell, 3);  // helium takes hydrogen's diffuse S in 6-31G
  // Three valence S shells and the diffuse one.
  EXPECT_EQ(build("6-311++G", {2}).nshell, 4);
  // 3-21G has no helium at all, so the build stops whatever the suffix.
  EXPECT_EQ(build("3-21++G", {2}).status, 1);
}

TEST(StandardNames, PShellKeepsZeroSCoefficients) {
  const Built b = build("6-311G", {17});
  ASSERT_EQ(b.status, 0);
  // An L shell keeps s and p in the same coefficient record, so a P-only shell still has an s
  // field, and it must be exactly zero.
  for (const auto& s : b.shells)
    if (s.type == qv::chem::kShellL && s.reduced == 1) {
      for (int k = 0; k < s.nprim; ++k) EXPECT_EQ(b.coefs[s.firstPrim - 1 + k].s, 0.0);
    }
}

TEST(StandardNames, CapacityChecksStopWithStatusThree) {
  // Oxygen's S and two SP shells fill the three places; its D shell is the fourth and is refused.
  const Built shells = build("6-31G*", kWater, 0, 0, /*maxShells=*/3);
  EXPECT_EQ(shells.status, 3);
  EXPECT_EQ(shells.output, "\n  Maximum number of shells exceeded.  Want     3 but found     3\n\n");
  // Oxygen uses 6 + 3 + 1 = 10 primitives and fills the buffer exactly, so the first hydrogen
  // shell is the one refused.
  const Built prims = build("6-31G", kWater, 0, 0, 200, 10);
  EXPECT_EQ(prims.status, 3);
  EXPECT_EQ(prims.output, "\n  Maximum number of gaussians exceeded -   10\n\n");
  EXPECT_EQ(prims.nprim, 10);  // the refused shell stored nothing
}

}  // namespace

namespace {

// A negative reduced matches either value of the flag.
int countType(const Built& b, int type, int reduced = -1) {
  int n = 0;
  for (const auto& s : b.shells) n += s.type == type && (reduced < 0 || s.reduced == reduced);
  return n;
}

TEST(BuiltInLibrary, FamilyShellStructure) {
  // STO-3G iron: 1S, 2SP, 3SP, 3D (five functions), 4SP; SONLY makes the last an S shell.
  const Built fe = build("STO-3G", {26});
  EXPECT_EQ(fe.nshell, 5);
  // 1 + 4 + 4 + 5 + 4 = 18; with SONLY the last shell loses its three P functions, which leaves
  // 15.
  EXPECT_EQ(fe.nbf, 18);
  EXPECT_EQ(build("STO-3G", {26}, 0, 1).nbf, 15);
  // 3-21G(*) on CH3Cl: a D shell on chlorine only; 3-21G* also on carbon; never on zinc.
  EXPECT_EQ(countType(build("3-21G(*)", {6, 1, 1, 1, 17}), qv::chem::kShellD), 1);
  EXPECT_EQ(countType(build("3-21G*", {6, 1, 1, 1, 17}), qv::chem::kShellD), 2);
  EXPECT_EQ(countType(build("3-21G*", {30}), qv::chem::kShellD), 2);  // the core 3d pair only
  // 6-31G bromine always has its six-function core D shells.
  const Built br = build("6-31G", {35}, 1);
  // PURED is set in this build, yet the core D shells must keep reduced = 0.
  EXPECT_EQ(countType(br, qv::chem::kShellD, 0), 2);
  // 6-311G bromine: 8 S, 7 P, 2 D and the DEBUG line.
  const Built br6 = build("6-311G", {35});
  EXPECT_EQ(countType(br6, qv::chem::kShellS), 8);
  EXPECT_EQ(countType(br6, qv::chem::kShellL, 1), 7);
  EXPECT_EQ(countType(br6, qv::chem::kShellD, 1), 2);
  EXPECT_EQ(br6.output, " DEBUG: not complete polarization\n");
}

TEST(BuiltInLibrary, UnsupportedElementsStopWithTheFamilyMessage) {
  struct Case {
    const char* name;
    std::int32_t z;
    const char* output;
    const char* reason;
  };
  // Two kinds of refusal appear for 6-31G: Z = 37 is reported as not available, while 19 and 26
  // are reported as not defined and also carry a reason text. Spacing and number width differ
  // between the messages and are compared exactly.
  const Case cases[] = {
      {"STO-3G", 54, "\n   ***ERROR*** STO-3G basis set not available for atomic number  54\n\n", ""},
      {"3-21G", 2, "\n  ***ERROR*** 3-21G basis set not available for atomic number   2\n\n", ""},
      {"3-21G", 10, "\n  ***ERROR*** 3-21G basis set not available for atomic number  10\n\n", ""},
      {"6-31G", 37, "\n  ***ERROR*** 6-31G basis set not available for atomic number  37\n\n", ""},
      {"6-31G", 26, "\n  Atom  26 not defined for the 6-31G basis set\n\n", "Incomplete 6-31G basis set"},
      {"6-31G", 19, "\n  Atom  19 not defined for the 6-31G basis set\n\n", "Incomplete 6-31G basis set"},
      {"6-311G", 19, "\n  ***ERROR*** 6-311G basis set not available for atomic number 19\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.z));
    // Hydrogen comes first, so the refused element is the second atom and the builder has to look
    // beyond atom 1 to find it.
    const Built b = build(c.name, {1, c.z});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.output, c.output);
    EXPECT_EQ(b.reason, c.reason);
  }
}

}  // namespace

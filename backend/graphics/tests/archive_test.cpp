/*
 * Checks the archive reader on stored job fixtures and on small archives composed in the tests.
 * Both ways go through load, which runs the reader with its messages captured and returns status,
 * messages and molecule together. The fixtures are judged by physics: a density matrix traced with
 * a reference overlap matrix must give the number of electrons. The composed archives vary one
 * detail at a time from a minimal one-atom job and compare the status and, where given, the exact
 * message. Tests assert the status before they look into the molecule.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics_test_support.h"
#include "psi4_overlap_reference.inc"
#include "qv/graphics/archive.h"
#include "qv/graphics/density.h"

using namespace qv::graphics;
using gtest_graphics::Capture;
using gtest_graphics::ScratchDir;

namespace {

std::string fixtureDir(const std::string& job) {
  // Without QV_SOURCE_ROOT the path is relative, so the tests then depend on the working directory
  // being two levels below the source root.
  const char* root = std::getenv("QV_SOURCE_ROOT");
  return std::string(root ? root : "../..") + "/tests/e2e/graphics/" + job + ".qmol_Fld";
}

struct Loaded {
  // The -1 stands until the reader's own status replaces it, so it marks a load that never ran.
  int status = -1;
  std::string messages;
  std::unique_ptr<GraphMolecule> m;
  GraphicsRun run;
};

Loaded load(const std::string& archive, const std::string& deck) {
  Loaded l;
  ArchivePaths p{archive, deck, false};
  Capture c;
  l.status = readGraphicsArchive(l.run, p, l.m);
  // The text is taken while the capture is still in scope, after the reader has returned.
  l.messages = c.text();
  return l;
}

Loaded loadFixture(const std::string& job) {
  return load(fixtureDir(job) + "/archive", fixtureDir(job) + "/input");
}

double trace(GraphMolecule& m, const char* name, const std::vector<double>& S) {
  const DensityMatrix* d = findDensityMatrix(m, name);
  // ASSERT_ macros return void and cannot be used in a function with a result, hence EXPECT_ and
  // an explicit return. The -1 then fails the caller's comparison as well, since no caller expects
  // it.
  EXPECT_TRUE(d) << name;
  if (!d) return -1;
  EXPECT_EQ(d->values.size(), S.size()) << name;
  return packedTrace(d->values.data(), S.data(), m.basisCount);
}

// One oxygen at the origin, the same atom as the geometry section of the composed archives.
const char* kDeck = "HF\ntitle\n0 1\n8 0 0 0\nENDCART\n";

std::string counts(int atoms, int basis, int shells, int prims, int charge, int mult, int orbitals, int flag,
                   const char* method, const char* basisWord) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %s\n", atoms, basis, shells, prims, charge,
                mult, orbitals, flag, method, basisWord);
  return std::string("title one\ntitle two\n") + buf;
}

}  // namespace

TEST(GraphicsArchive, TracesAgainstPsi4Overlaps) {
  Loaded rhf = loadFixture("water_rhf");
  ASSERT_EQ(rhf.status, 0) << rhf.messages;
  EXPECT_EQ(rhf.m->kind, kWaveFunction);
  EXPECT_EQ(rhf.m->basisCount, 19);
  EXPECT_EQ(rhf.m->alphaCount, 5);
  EXPECT_EQ(rhf.m->densityCount(), 1);
  // Water has 8 + 1 + 1 = 10 electrons, which is what the trace of the total density with the
  // overlap must return.
  EXPECT_NEAR(trace(*rhf.m, "total", k_water_rhf_overlap), 10.0, 1e-5);

  Loaded uhf = loadFixture("hydroxyl_uhf");
  ASSERT_EQ(uhf.status, 0) << uhf.messages;
  EXPECT_EQ(uhf.m->unrestricted, 1);
  EXPECT_EQ(uhf.m->alphaCount, 5);
  EXPECT_EQ(uhf.m->betaCount, 4);
  // An unrestricted wave function brings four densities, alpha first and spin last. The spin
  // density is alpha minus beta, so its trace is 5 - 4 = 1, while the total gives 5 + 4 = 9.
  ASSERT_EQ(uhf.m->densityCount(), 4);
  EXPECT_EQ(uhf.m->densities[0].name, "alpha");
  EXPECT_EQ(uhf.m->densities[3].name, "spin");
  EXPECT_NEAR(trace(*uhf.m, "total", k_hydroxyl_uhf_overlap), 9.0, 1e-5);
  EXPECT_NEAR(trace(*uhf.m, "spin", k_hydroxyl_uhf_overlap), 1.0, 1e-5);
  EXPECT_NEAR(trace(*uhf.m, "alpha", k_hydroxyl_uhf_overlap), 5.0, 1e-5);

  Loaded mp2 = loadFixture("water_mp2");
  ASSERT_EQ(mp2.status, 0) << mp2.messages;
  ASSERT_FALSE(mp2.m->postHFAlpha.empty());
  EXPECT_EQ(mp2.m->densities[1].name, "total_mp2");
  // Correlation moves electrons between orbitals without changing their number, so the MP2 and the
  // plain total density have the same trace.
  EXPECT_NEAR(trace(*mp2.m, "total_mp2", k_water_mp2_overlap), 10.0, 1e-5);
  EXPECT_NEAR(trace(*mp2.m, "total", k_water_mp2_overlap), 10.0, 1e-5);

  // A charged molecule with second-row atoms and d shells: 11 atoms, 121 functions, 74 electrons.
  Loaded big = loadFixture("sulfonate_rhf");
  ASSERT_EQ(big.status, 0) << big.messages;
  EXPECT_EQ(big.m->basisCount, 121);
  EXPECT_EQ(big.m->charge, -1);
  // Half of the 74 electrons, as the shells are closed.
  EXPECT_EQ(big.m->alphaCount, 37);
  EXPECT_EQ(big.m->atoms.coreCharges[0], 17);
  EXPECT_NEAR(trace(*big.m, "total", k_sulfonate_rhf_overlap), 74.0, 1e-5);
  Transitions t;
  // Moves one alpha electron from orbital 37, the highest occupied, to orbital 38, the lowest
  // empty one. One electron leaves and one arrives, so the trace of the new density stays 74.
  t.alphaAdd[0] = 38;
  t.alphaRemove[0] = 37;
  ASSERT_EQ(makeDensityMatrix("excited", "total", *big.m, false, &t), 0);
  EXPECT_NEAR(trace(*big.m, "excited", k_sulfonate_rhf_overlap), 74.0, 1e-5);
}

TEST(GraphicsArchive, OtherKindsOfArchive) {
  Loaded mm = loadFixture("water_mechanics");
  ASSERT_EQ(mm.status, 0) << mm.messages;
  EXPECT_EQ(mm.m->kind, kNoWaveFunction);
  EXPECT_EQ(mm.m->alphaCount, 0);
  ASSERT_EQ(mm.m->densityCount(), 1);
  // A mechanics archive has no orbitals, yet its density list is not empty: it holds one matrix
  // with a single zero.
  EXPECT_EQ(mm.m->densities[0].values, std::vector<float>{0.0f});

  // The semi-empirical exponents come from the installation's parameter files.
  if (const char* root = std::getenv("QV_BUILD_ROOT"))
    setenv("QUOR_EXEC", (std::string(root) + "/SharedSupport").c_str(), 1);
  Loaded pm3 = loadFixture("formaldehyde_pm3");
  ASSERT_EQ(pm3.status, 0) << pm3.messages;
  EXPECT_EQ(pm3.m->kind, kWaveFunction);
  EXPECT_EQ(pm3.m->semiEmpiricalSet, 2);
  // Core charges count valence electrons here: 4 for C, 6 for O and 1 for each H. They sum to 12,
  // hence 6 alpha electrons, and the basis has 4 + 4 + 1 + 1 = 10 functions.
  EXPECT_EQ(pm3.m->atoms.coreCharges, (std::vector<int32_t>{4, 6, 1, 1}));
  EXPECT_EQ(pm3.m->alphaCount, 6);
  EXPECT_EQ(pm3.m->basisCount, 10);
  // An assertion rather than an expectation, because a refused basis leaves no shells for the
  // block below to index.
  ASSERT_EQ(pm3.m->waveFunctionRefusal, "") << pm3.messages;
  {
    // s, x, y, z on C and O, s on each H; three Gaussians a shell.
    ASSERT_EQ(pm3.m->shellCount, 6);
    EXPECT_EQ(pm3.m->shells[1].shellType, 1);
    // Form 1 means a p shell without an s part; the s function has a shell of its own, and 1 + 3
    // functions make the four of a heavy atom.
    EXPECT_EQ(pm3.m->shells[1].shellForm, 1);
    EXPECT_EQ(pm3.m->primitiveCount, 18);
    // Every contracted function is normalised, with the archive's primitive normalisation.
    const double pi = 3.14159265358979323846;
    for (const auto& sh : pm3.m->shells) {
      double norm = 0;
      for (int i = 0; i < sh.primitiveNumber; ++i)
        for (int j = 0; j < sh.primitiveNumber; ++j) {
          // firstPrimitive counts from 1, the vectors from 0.
          const int a = sh.firstPrimitive - 1 + i, b = sh.firstPrimitive - 1 + j;
          const double p = double(pm3.m->exponents[size_t(a)]) + double(pm3.m->exponents[size_t(b)]);
          // A primitive has four contraction columns, and the shell type is the column that holds
          // its coefficient: primitive 4 of a p shell is read at 4 * 4 + 1 = 17.
          const double ca = pm3.m->contractions[size_t(a) * 4 + size_t(sh.shellType)];
          const double cb = pm3.m->contractions[size_t(b) * 4 + size_t(sh.shellType)];
          // Overlap of two Gaussians on one centre with exponent sum p: (pi/p)^1.5 for s, and a
          // further factor 1/(2p) for x times x.
          norm += ca * cb * std::pow(pi / p, 1.5) * (sh.shellType == 0 ? 1.0 : 1.0 / (2.0 * p));
        }
      EXPECT_NEAR(norm, 1.0, 2e-3) << "shell on atom " << sh.shellAtom << " type " << sh.shellType;
    }
  }

  ScratchDir dir;
  // This archive has no geometry, so the atoms must come from the input deck. The error flag of
  // -88 does not make the load fail, as the 5 in the next test does.
  dir.write("archive", counts(2, 0, 0, 0, 0, 1, 0, -88, "RHF", "6-31G*") + "ENERGY\n");
  dir.write(
      "input",
      "C a comment\nHF 6-31G* PRINTLEV=3\ntitle\n0 1\n0 9.0 9.0 9.0\n8 0.0 0.0 1.0\n1 0.0 0.0 0.0\nEND\n");
  Loaded ab = load(dir.file("archive"), dir.file("input"));
  ASSERT_EQ(ab.status, 0) << ab.messages;
  EXPECT_EQ(ab.m->kind, kAbbreviated);
  // The deck's first atom line has atomic number 0, a dummy, and is dropped; the two that remain
  // match the counts line.
  EXPECT_EQ(ab.m->atoms.z, (std::vector<int32_t>{8, 1}));
  // The deck is in angstroms and the molecule in bohr; element 2 is z of the oxygen.
  EXPECT_FLOAT_EQ(ab.m->atoms.coords[2], static_cast<float>(1.0 * 1.889726878));
  EXPECT_EQ(ab.m->deckPrintLevel, 3);
  // Element symbols, as the application writes decks, and dummy atoms by symbol.
  dir.write("input", "HF\ntitle\n0 1\nDu 9 9 9\nO 0.0 0.0 1.0\nH 0.0 0.0 0.0\nENDCART\n");
  Loaded symbols = load(dir.file("archive"), dir.file("input"));
  ASSERT_EQ(symbols.status, 0) << symbols.messages;
  EXPECT_EQ(symbols.m->atoms.z, (std::vector<int32_t>{8, 1}));
  // An unknown symbol is an error and is not skipped as Du is.
  dir.write("input", "HF\ntitle\n0 1\nQq 9 9 9\nO 0.0 0.0 1.0\nH 0.0 0.0 0.0\nENDCART\n");
  EXPECT_EQ(load(dir.file("archive"), dir.file("input")).status, 1);
  dir.write("input", "HF\ntitle\n0 1\nO 0.0 0.0 1.0\nH 0.0 0.0 0.0\nH 1 1 1\nENDCART\n");
  Loaded extra = load(dir.file("archive"), dir.file("input"));
  EXPECT_EQ(extra.status, 1);
  EXPECT_EQ(extra.messages, "Bad atom count in input file at line 6 iline\n > H 1 1 1\n");
}

TEST(GraphicsArchive, CountsLinesAndDamage) {
  ScratchDir dir;
  const std::string geometry = "GEOMETRY\n  8 0.0 0.0 0.0\n";
  // One s shell with one primitive. The shell line gives type, number of primitives, first
  // primitive, atom and form, so the case that changes the second number to 2 asks for a primitive
  // beyond the single one counted.
  const std::string s1 = "BASIS\n   0   1   1   1   0\n   1.0D+00\n   1.0D-00 0.0 0.0 0.0\n";
  const std::string wave = "ENERGY\n -1.0D+00 0.0\nWAVEFUNC\n -0.5\n 1.0\n";
  const struct {
    const char* what;
    std::string archive;
    int status;
    const char* message;
  } cases[] = {
      {"full method word", counts(1, 1, 1, 1, 0, 1, 1, 0, "B3LYP", "6-31G*") + geometry + s1 + wave, 0, ""},
      {"missing geometry", counts(1, 1, 1, 1, 0, 1, 1, 0, "RHF", "6-31G*") + "ENERGY\n", 1,
       "Missing 'GEOMETRY' section in archive at line 4\n"},
      {"incomplete", counts(1, 1, 1, 1, 0, 1, 1, 5, "RHF", "6-31G*") + geometry, 1,
       " Archive not complete!  ErrFlag=5\n"},
      {"Z above 86", counts(1, 1, 1, 1, 0, 1, 1, 0, "RHF", "6-31G*") + "GEOMETRY\n 87 0 0 0\n", 4, ""},
      {"no energy", counts(1, 1, 1, 1, 0, 1, 1, 0, "RHF", "6-31G*") + geometry + s1 + "WAVEFUNC\n", 101, ""},
      {"shells miss the count", counts(1, 4, 1, 1, 0, 1, 1, 0, "RHF", "6-31G*") + geometry + s1 + wave, 1,
       "Archive shells give 1 basis functions, the counts line 4\n"},
      {"primitive out of range",
       counts(1, 1, 1, 1, 0, 1, 1, 0, "RHF", "6-31G*") + geometry + "BASIS\n   0   2   1   1   0\n" + wave, 1,
       "Archive basis shell out of range\n"},
      {"more orbitals than functions", counts(1, 1, 1, 1, 0, 1, 9, 0, "RHF", "6-31G*") + geometry, 3,
       "Archive lists 9 orbitals over 1 basis functions\n"},
      {"huge counts, tiny file", counts(1, 9999, 9999, 9999, 0, 1, 9999, 0, "RHF", "6-31G*") + geometry, 1,
       ""},
      {"bad orbital line",
       counts(1, 4, 1, 1, 0, 1, 4, 0, "RHF", "6-31G*") + geometry +
           "BASIS\n   1   1   1   1   0\n 1.0\n 1.0 1.0 0 0\nENERGY\n 0 0\nWAVEFUNC\n 1 2 x 4\n" +
           std::string(4, '\n'),
       1, "Error reading in wavefunction line 13\n...[4 4 1]\n...>  1 2 x 4\n"},
  };
  for (const auto& c : cases) {
    dir.write("archive", c.archive);
    dir.write("input", kDeck);
    Loaded l = load(dir.file("archive"), dir.file("input"));
    EXPECT_EQ(l.status, c.status) << c.what << "\n" << l.messages;
    if (*c.message) {
      EXPECT_EQ(l.messages, c.message) << c.what;
    }
  }
  // The method word that fills its field runs into the basis word.
  dir.write("archive",
            std::string("t\nt\n   1   1   1   1   0   1   1   0 B3LYPXYZ6-31G*\n") + geometry + s1 + wave);
  // B3LYPXYZ has exactly eight characters, so no blank separates it from the basis word and the
  // reader must split by field width.
  Loaded joined = load(dir.file("archive"), dir.file("input"));
  ASSERT_EQ(joined.status, 0) << joined.messages;
  EXPECT_EQ(joined.m->method, "B3LYPXYZ");
  EXPECT_EQ(joined.m->basisName, "6-31G*");
  EXPECT_FLOAT_EQ(joined.m->exponents[0], 1.0f);  // D exponents scan
  EXPECT_FLOAT_EQ(joined.m->energy, -1.0f);

  // Every numerical-basis word marks the wave function, not only "DN " and "DN*".
  for (const char* word : {"DN", "DN*", "DN**", "DNP+"}) {
    dir.write("archive", counts(1, 1, 1, 1, 0, 1, 1, 0, "B3LYP", word) + geometry + s1 + wave);
    Loaded dn = load(dir.file("archive"), dir.file("input"));
    ASSERT_EQ(dn.status, 0) << word << dn.messages;
    EXPECT_TRUE(dn.m->numericalBasis) << word;
  }

  // An f shell loads, and its wave-function requests are refused later.
  dir.write("archive", counts(1, 10, 1, 1, 0, 1, 1, 0, "RHF", "6-31G*") + geometry +
                           "BASIS\n   3   1   1   1   0\n 1.0\n 0 0 0 1.0\n" +
                           "ENERGY\n 0 0\nWAVEFUNC\n 0\n" + " 1 0 0 0\n 0 0 0 0\n 0 0\n");
  // The f shell counts as ten functions, which is why the single orbital above carries ten
  // coefficients on lines of four, four and two.
  Loaded f = load(dir.file("archive"), dir.file("input"));
  ASSERT_EQ(f.status, 0) << f.messages;
  EXPECT_FALSE(f.m->waveFunctionRefusal.empty());

  // Electron counts of open shells: a doublet of 9 electrons, a triplet of 8.
  for (const auto& [mult, charge, alpha, beta] : {std::tuple{2, -1, 5, 4}, std::tuple{3, 0, 5, 3}}) {
    // Oxygen has 8 electrons. Charge -1 makes 9, and a doublet splits them as (9 + 1) / 2 = 5
    // alpha and 4 beta; the neutral triplet gives (8 + 2) / 2 = 5 and 3.
    dir.write("archive", counts(1, 1, 1, 1, charge, mult, 1, 0, "UHF", "6-31G*") + geometry + s1 + wave +
                             "BETA\n -0.5\n 1.0\n");
    Loaded o = load(dir.file("archive"), dir.file("input"));
    ASSERT_EQ(o.status, 0) << o.messages;
    EXPECT_EQ(o.m->alphaCount, alpha);
    EXPECT_EQ(o.m->betaCount, beta);
  }
}

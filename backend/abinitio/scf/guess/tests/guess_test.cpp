// Guess from the previous archive (with its fall-backs), the semi-empirical minimal basis, the
// Hueckel guess and HOMO/LUMO mixing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "guess_test_support.h"
#include "qv/common/backend_run.h"
#include "qv/fortio/fortio.h"
#include "qv/testing/temp_dir.h"
#include "qv/guess/guess.h"
#include "qv/common/logical_files.h"

using qv::common::logicalFilePath;

using namespace qv;

namespace {

using qvtest::CapturedOutput;
using qv::testing::inBasis;
using qvtest::Stopped;
using qv::testing::SystemInBasis;
using qv::testing::water;

// The largest element of C1 C1^T - C2 C2^T over the first nocc columns (n x n, column-major):
// two orbital sets that span one occupied space give the same density.
double largestDensityDifference(const double* c1, const double* c2, int n, int nocc) {
  double worst = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double a = 0.0, b = 0.0;
      for (int k = 0; k < nocc; ++k) {
        a += c1[i + n * k] * c1[j + n * k];
        b += c2[i + n * k] * c2[j + n * k];
      }
      worst = std::max(worst, std::fabs(a - b));
    }
  return worst;
}

// Ten decimals survive the trip through the archive, about eleven significant digits, which is why
// values read back are compared with tolerances and not bit for bit.
std::string e19(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%19.10E", v);
  return b;
}
// The break comes after every fourth value and after the last one, so seven values fill a line of
// four and a line of three, and the next record starts on a fresh line. With n = 0 nothing is
// written.
void fourPerLine(std::ostream& o, const double* v, int n) {
  for (int i = 0; i < n; ++i) o << e19(v[i]) << ((i % 4 == 3 || i == n - 1) ? "\n" : "");
}

// A job directory with PREVARC and a params directory, in a run of the test's own.
class GuessJob : public ::testing::Test {
 protected:
  // The run is made active and its job directory filled in before logicalFilePath is asked for
  // PREVARC, so archive_ names a file in this test's own directory. QUOR_EXEC points at the same
  // directory, whose params folder is where the semi-empirical tests put their parameter files.
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "params");
    qv::common::makeActive(run_);
    std::strcpy(run_.paths.jobDirectory, (dir_.string() + "/").c_str());
    run_.paths.fileNameMode = 0;
    setenv("QUOR_EXEC", dir_.c_str(), 1);
    char path[2048];
    std::int32_t len = 0;
    logicalFilePath("PREVARC", path, &len, 0, 0);
    archive_ = path;
  }
  void TearDown() override {
    qv::fortio::close(11);
    unsetenv("QUOR_EXEC");
  }
  // The archive of a calculation in basis s with orbitals C (nmo of them), alpha and optional beta.
  void writeArchive(const SystemInBasis& s, int natoms, const char* method, int nmo, const std::vector<double>& C,
                    const std::vector<double>* beta = nullptr, int nbfField = -1,
                    const qv::testing::Molecule* geometry = nullptr) {
    // Opening the stream truncates the file, so a second writeArchive in one test replaces the
    // first archive completely.
    std::ofstream o(archive_);
    const qv::chem::BasisSet& b = const_cast<SystemInBasis&>(s).basis();
    o << "title\ntitle\n";
    char line[200];
    // The counts record is made of four-column fields, and patchCounts relies on their places:
    // atoms at column 0, functions at 4, shells at 8, primitives at 12, orbitals at 24. A negative
    // nbfField stands for the true count s.n; other values let a test disagree with the shells
    // written below.
    std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d%4d%4d%4d %-8.8s %-15.15s\n", natoms, nbfField < 0 ? s.n : nbfField,
                  b.nshell, b.nprim, 0, 1, nmo, 0, "", method);
    o << line;
    if (geometry != nullptr) {
      o << "GEOMETRY\n";
      for (std::size_t a = 0; a < geometry->z.size(); ++a) {
        std::snprintf(line, sizeof line, "%3d %14.7f%14.7f%14.7f\n", geometry->z[a], geometry->xyz[3 * a],
                      geometry->xyz[3 * a + 1], geometry->xyz[3 * a + 2]);
        o << line;
      }
    }
    o << "BASIS   \n";
    for (int i = 1; i <= b.nshell; ++i) {
      const auto& r = b.shells(i);
      std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d\n", r.type, r.nprim, r.firstPrim, r.atom, r.reduced);
      o << line;
    }
    for (int k = 1; k <= b.nprim; ++k) {
      const auto& c = b.coefficients(k);
      const double cs[4] = {c.s, c.p, c.d, c.fourth};
      o << e19(b.exponents(k)) << "\n";
      fourPerLine(o, cs, 4);
    }
    const double energies[2] = {-74.96, 0.0};
    o << "ENERGY\n";
    fourPerLine(o, energies, 2);
    // The length of an orbital comes from the size of C, not from s.n, because the semi-empirical
    // tests pass 36 coefficients (six rows) together with a basis of seven functions. C must
    // therefore be square, whatever nmo is.
    const int m = static_cast<int>(std::sqrt(static_cast<double>(C.size())));
    std::vector<double> e(nmo);
    // Orbital energies are made up as -1.0, -0.9, -0.8 and so on, so a test can tell by value
    // which one it got back: ealpha[1] must be -0.9.
    for (int i = 0; i < nmo; ++i) e[i] = -1.0 + 0.1 * i;
    o << "WAVEFUNC    STO-3G\n";
    fourPerLine(o, e.data(), nmo);
    for (int i = 0; i < nmo; ++i) fourPerLine(o, C.data() + m * i, m);
    if (beta != nullptr) {
      o << "BETA    \n";
      fourPerLine(o, e.data(), nmo);
      for (int i = 0; i < nmo; ++i) fourPerLine(o, beta->data() + m * i, m);
    }
  }
  // Overwrites columns of the counts record (the third line) from the 0-based column.
  void patchCounts(std::size_t column, const std::string& text) {
    std::ifstream in(archive_);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Two newlines are skipped to reach the start of the third line. The replacement has the
    // length of the text it covers, so the later columns do not shift.
    const std::size_t third = all.find('\n', all.find('\n') + 1) + 1;
    all.replace(third + column, text.size(), text);
    std::ofstream(archive_) << all;
  }
  // The starting values mark what was never set: fail is -1 until readguess writes it, and status
  // stays 0 unless the job was stopped. That separates a fall-back (fail 1, status 0) from an
  // ended job (status 1).
  struct Result {
    int fail = -1, status = 0;
    std::string reason, output;
    std::vector<double> alpha, beta, ealpha;
    double energy = 0.0;
  };
  // Runs readguess once on fresh arrays and turns a stop into data, so tests can check both
  // outcomes alike. The atom count is fixed at 3, so m must be a three-atom molecule, and the
  // 200000 passed as the work size must match the length of mem. flags is 1 in the unrestricted
  // tests, and mode is 1 for a gradient call.
  Result guess(SystemInBasis& s, int flags, int na, int nb, int printLevel = 1, int mode = 0,
               const qv::testing::Molecule& m = water()) {
    Result r;
    CapturedOutput out;
    const qv::chem::BasisSet& b = s.basis();
    const int n = s.n;
    r.alpha.assign(n * n, 0.0);
    r.beta.assign(n * n, 0.0);
    r.ealpha.assign(n, 9.0);
    std::vector<double> eb(n, 9.0), scratch(n * n), mem(200000);
    std::int32_t fail = -1;
    try {
      qv::guess::GuessOrbitals orbitals{r.alpha.data(), r.beta.data(), r.ealpha.data(), eb.data()};
      qv::guess::readguess(flags, {3, m.z.data(), m.xyz.data()}, qv::chem::shellBasis(b, s.first.data()), na, nb,
                    s.Sfull.data(), scratch.data(), orbitals, {200000, mem.data()}, printLevel, fail, mode);
      r.energy = orbitals.energy;
    } catch (const Stopped& st) {
      r.status = st.status;
      r.reason = st.reason;
    }
    // Unit 11 is closed after a normal return and after a stop alike, so the next call in the same
    // test, often with a rewritten archive, does not find it still open.
    qv::fortio::close(11);
    r.fail = fail;
    r.output = out.text();
    return r;
  }
  qvtest::TempDir tmp_{"qv_guess"};
  // Must stay below tmp_: members are initialised in the order of declaration, and this one is
  // computed from tmp_.
  std::filesystem::path dir_ = tmp_.path();
  std::string archive_;
  qv::common::BackendRun run_;
};

// Print level 1 keeps the missing archive silent and leaves only fail = 1 to tell the caller;
// level 2 prints the attempt and the reason.
TEST_F(GuessJob, NoArchiveFallsBackQuietlyOrWithMessages) {
  auto s = inBasis(water(), "STO-3G");
  const Result quiet = guess(s, 0, 5, 5, 1);
  EXPECT_EQ(quiet.fail, 1);
  EXPECT_EQ(quiet.output, "");
  const Result loud = guess(s, 0, 5, 5, 2);
  EXPECT_EQ(loud.output, "\n  Guess from Archive\n\n  Trying to read from nonexistent archive\n\n");
}

TEST_F(GuessJob, SameBasisArchiveGivesTheStoredOccupiedOrbitals) {
  auto s = inBasis(water(), "STO-3G");
  writeArchive(s, 3, "RHF", s.n, s.C);
  const Result r = guess(s, 0, 5, 5);
  ASSERT_EQ(r.fail, 0) << r.output;
  EXPECT_DOUBLE_EQ(r.energy, -74.96);
  // The archive holds all seven orbitals, but only the five occupied ones are carried over;
  // columns 5 and 6 must come back as zeros.
  for (int j = 0; j < s.n; ++j)
    for (int i = 0; i < s.n; ++i) EXPECT_NEAR(r.alpha[i + s.n * j], j < 5 ? s.C[i + s.n * j] : 0.0, 1e-8);
  EXPECT_DOUBLE_EQ(r.ealpha[1], -0.9);
}

TEST_F(GuessJob, SmallerBasisArchiveIsProjectedLargerIsRefused) {
  auto small = inBasis(water(), "STO-3G");
  auto big = inBasis(water(), "6-31G*");
  writeArchive(small, 3, "RHF", small.n, small.C);
  const Result up = guess(big, 0, 5, 5);
  ASSERT_EQ(up.fail, 0) << up.output;
  EXPECT_LT(qv::testing::orthonormalityError(up.alpha, big.Sfull, big.n, 5), 1e-9);
  // The roles are now reversed: the archive is in the larger basis. This is a refusal with fail =
  // 1, not a stop, so the caller can still choose another guess.
  writeArchive(big, 3, "RHF", big.n, big.C);
  const Result down = guess(small, 0, 5, 5);
  EXPECT_EQ(down.fail, 1);
  EXPECT_EQ(down.output, " Cannot project a large basis set onto a small basis set\n");
}

// An archive written in another frame of the molecule (a symmetric job turns it into its symmetry
// frame, the semi-empirical step keeps the deck's): its orbitals are turned with the molecule, so
// the guess density is that of the same orbitals computed in the current frame. Untouched, the p
// functions pointed the wrong way.
TEST_F(GuessJob, ArchiveOfAnotherFrameIsTurnedIntoTheCurrentOne) {
  const qv::testing::Molecule before = water();
  qv::testing::Molecule after = before;  // a quarter turn about z, then about x
  for (std::size_t a = 0; a < before.z.size(); ++a) {
    const double x = before.xyz[3 * a], y = before.xyz[3 * a + 1], z = before.xyz[3 * a + 2];
    // The point (1, 2, 3) becomes (-2, -3, 1). This is a proper rotation, so all distances stay
    // the same, and since each axis lands on a different one, p coefficients that were left
    // unturned would show up in the density.
    after.xyz[3 * a] = -y;
    after.xyz[3 * a + 1] = -z;
    after.xyz[3 * a + 2] = x;
  }
  for (const char* name : {"STO-3G", "3-21G"}) {
    SCOPED_TRACE(name);
    auto archived = inBasis(before, name);
    auto current = inBasis(after, name);
    // The archive gets the geometry before the turn while the guess runs with the one after it, so
    // the two frames can only be matched through the GEOMETRY section.
    writeArchive(archived, 3, "RHF", archived.n, archived.C, nullptr, -1, &before);
    const Result r = guess(current, 0, 5, 5, 1, 0, after);
    ASSERT_EQ(r.fail, 0) << r.output;
    // The archive keeps coordinates to seven decimals, so the bound here is looser than the 1e-9
    // used where no geometry is written.
    EXPECT_LT(largestDensityDifference(r.alpha.data(), current.C.data(), current.n, 5), 1e-6);
  }
}

// Only the atom count in the header is wrong, 4 against 3. Unlike an unsuitable basis this does
// not fall back: the job stops with status 1 after printing both counts.
TEST_F(GuessJob, AnotherMoleculeEndsTheJob) {
  auto s = inBasis(water(), "STO-3G");
  writeArchive(s, 4, "RHF", s.n, s.C);
  const Result r = guess(s, 0, 5, 5);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output,
            "\n  Call from READGUESS\n    System on archive file has   4 atoms\n    Current System has   3 atoms\n"
            "    Archive entry incompatible with current system\n");
}

TEST_F(GuessJob, UnrestrictedJobWithoutBetaOrbitalsUsesAlpha) {
  auto s = inBasis(water(), "STO-3G");
  writeArchive(s, 3, "UHF", s.n, s.C);
  const Result r = guess(s, 1, 5, 4);
  ASSERT_EQ(r.fail, 0);
  EXPECT_NE(r.output.find("  No Beta MOs found on archive - using Alpha MOs instead\n"), std::string::npos);
  for (int i = 0; i < s.n; ++i) EXPECT_NEAR(r.beta[i + s.n * 3], r.alpha[i + s.n * 3], 1e-8);
  // With nb = 4 the last beta orbital is column 3, so column 4 must be zero although alpha has an
  // orbital there.
  for (int i = 0; i < s.n; ++i) EXPECT_EQ(r.beta[i + s.n * 4], 0.0);  // four beta orbitals projected
  std::vector<double> beta = s.C;
  // Columns 3 and 5 are exchanged so that the fourth beta orbital differs from the fourth alpha
  // one; with equal sets, a guess that ignored the BETA section would pass too. Absolute values
  // are compared because the sign of an orbital is free.
  for (int i = 0; i < s.n; ++i) std::swap(beta[i + s.n * 3], beta[i + s.n * 5]);
  writeArchive(s, 3, "UHF", s.n, s.C, &beta);
  const Result rb = guess(s, 1, 5, 4);
  ASSERT_EQ(rb.fail, 0);
  for (int i = 0; i < s.n; ++i) EXPECT_NEAR(std::abs(rb.beta[i + s.n * 3]), std::abs(s.C[i + s.n * 5]), 1e-8);
}

TEST_F(GuessJob, GradientModeCopiesOrRefusesAnotherSize) {
  auto s = inBasis(water(), "STO-3G");
  std::vector<double> c(s.n * s.n);
  // These numbers, 0 to 0.048, are not orthonormal orbitals, so a projection would change them.
  // Getting all 49 back, virtual columns included, shows that mode 1 copies.
  for (int k = 0; k < s.n * s.n; ++k) c[k] = 0.001 * k;
  writeArchive(s, 3, "RHF", s.n, c);
  const Result r = guess(s, 0, 5, 5, 1, 1);
  ASSERT_EQ(r.fail, 0);
  for (int k = 0; k < s.n * s.n; ++k) EXPECT_NEAR(r.alpha[k], c[k], 1e-12);
  auto small = inBasis(water(), "STO-3G");
  auto big = inBasis(water(), "3-21G");
  writeArchive(small, 3, "RHF", small.n, small.C);
  // Seven archived functions against thirteen in the job: an ordinary guess would project, but a
  // gradient call stops.
  const Result bad = guess(big, 0, 5, 5, 1, 1);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.reason, "Basis sets not identical in GRADIENT call");
}

TEST_F(GuessJob, TooFewOrbitalsOrBadCountsFallBack) {
  auto s = inBasis(water(), "STO-3G");
  // The archive offers three orbitals where five are occupied, so two of the projected columns
  // have nothing behind them. The failure shows first in FORMV and is then reported as a
  // projection error.
  writeArchive(s, 3, "RHF", 3, s.C);
  const Result few = guess(s, 0, 5, 5);
  EXPECT_EQ(few.fail, 1);
  EXPECT_NE(few.output.find("Numerical instability detected in FORMV"), std::string::npos);
  EXPECT_NE(few.output.find(" Error projecting wavefunction\n"), std::string::npos);
  writeArchive(s, 3, "RHF", s.n, s.C);
  // Column 24 is the orbital count: 10 orbitals cannot come from 7 functions.
  patchCounts(24, "  10");  // more orbitals than functions
  EXPECT_EQ(guess(s, 0, 5, 5).fail, 1);
  // The header says 6 functions while the shells in the BASIS section still add up to 7.
  writeArchive(s, 3, "RHF", s.n, s.C, nullptr, s.n - 1);  // shells add up to another count
  EXPECT_EQ(guess(s, 0, 5, 5).fail, 1);
  // Absurd shell and primitive counts fall back before any work memory is sized from them.
  writeArchive(s, 3, "RHF", s.n, s.C);
  // Eight characters from column 8 cover two fields, so both shells and primitives read as 9999.
  patchCounts(8, "99999999");  // shells and primitives
  EXPECT_EQ(guess(s, 0, 5, 5).fail, 1);
}

TEST_F(GuessJob, MissingSectionsFallBackOrStop) {
  auto s = inBasis(water(), "STO-3G");
  // Writes a whole archive, then removes the text from key up to keep, or to the end when keep is
  // null. Each call starts from a complete archive, so the cuts do not add up.
  auto cutAt = [&](const char* key, const char* keep) {
    writeArchive(s, 3, "RHF", s.n, s.C);
    std::ifstream in(archive_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = text.find(key), from = keep ? text.find(keep) : std::string::npos;
    std::string cut = text.substr(0, at);
    if (from != std::string::npos) cut += text.substr(from);
    std::ofstream(archive_) << cut;
  };
  cutAt("BASIS", nullptr);  // no basis section
  const Result noBasis = guess(s, 0, 5, 5, 2);
  EXPECT_EQ(noBasis.fail, 1);
  EXPECT_EQ(noBasis.output,
            "\n  Guess from Archive\n\n  ***ERROR***  Basis set not found in Archive\n\n\n"
            "  Trying to read from nonexistent archive\n\n");
  // Only the energy record goes; the orbitals after it stay, so the failure is due to that record
  // alone.
  cutAt("ENERGY", "WAVEFUNC");  // no energy record
  EXPECT_EQ(guess(s, 0, 5, 5).fail, 1);
  // A missing wavefunction is treated more severely than a missing basis or energy: status is 1,
  // not just fail.
  cutAt("WAVEFUNC", nullptr);  // no orbitals: the job ends
  const Result noWf = guess(s, 0, 5, 5);
  EXPECT_EQ(noWf.status, 1);
  EXPECT_EQ(noWf.output, "\n  Wavefunction not found on archive\n\n");
}

TEST_F(GuessJob, SemiEmpiricalArchiveIsExpandedAndProjected) {
  // The file also exercises the parser: comment lines with # and ;, a blank line, an upper-case
  // keyword and a key with a leading $ must all be accepted on the way to a working guess.
  std::ofstream(dir_ / "params" / "params.MNDO") << "# MNDO exponents\n; test\n\nATNUM 1\n$zs 1.331967\natnum 8\n"
                                                   "zs 2.699905\nzp 2.699905\n";
  auto s = inBasis(water(), "STO-3G");
  // Six valence functions (O s, x, y, z; H, H) with orthonormal orbitals.
  std::vector<double> se(36, 0.0);
  // The identity matrix makes each orbital a single valence function, so the five occupied ones
  // are oxygen s, x, y, z and the first hydrogen s.
  for (int i = 0; i < 6; ++i) se[i + 6 * i] = 1.0;
  SystemInBasis fake = inBasis(water(), "STO-3G");
  // The BASIS section still describes STO-3G with seven functions, while the header and the
  // coefficients say six. With the method name MNDO this must not be refused as a wrong count, as
  // it is for RHF.
  writeArchive(fake, 3, "MNDO", 6, se, nullptr, 6);
  const Result r = guess(s, 0, 5, 5);
  ASSERT_EQ(r.fail, 0) << r.output;
  EXPECT_LT(qv::testing::orthonormalityError(r.alpha, s.Sfull, s.n, 5), 1e-9);
  // The archive has no orbital for the oxygen core, so a large first coefficient shows that one
  // was put in front of the valence orbitals.
  EXPECT_GT(std::abs(r.alpha[0]), 0.9);  // the first orbital is the oxygen 1s core
  EXPECT_DOUBLE_EQ(r.ealpha[0], -1.0);   // semi-empirical energies as read
  // A missing exponent (no zp for oxygen) fails the guess.
  std::ofstream(dir_ / "params" / "params.MNDO") << "atnum 1\nzs 1.3\natnum 8\nzs 2.7\n";
  // The table outlives each call and rdparfile overwrites only what it finds. Without this reset
  // oxygen's zp of 2.699905 from the first file would still be there, and the missing entry would
  // go unnoticed.
  qv::guess::seParameters() = qv::guess::SeParameters{};
  const Result miss = guess(s, 0, 5, 5);
  EXPECT_EQ(miss.fail, 1);
  EXPECT_NE(miss.output.find("  Unable to read in wavefunction from archive due to missing basis set term.\n  Use GUESS=CORE\n"),
            std::string::npos);
  qv::guess::seParameters() = qv::guess::SeParameters{};
}

// A semi-empirical archive written in another frame: its valence orbitals are turned before they
// are expanded into the minimal basis, whose core functions (oxygen's 1s) are no rows of theirs.
// Turned by the minimal basis's numbering, oxygen's y, z and a hydrogen's s were taken for x, y, z.
TEST_F(GuessJob, SemiEmpiricalArchiveOfAnotherFrameIsTurnedIntoTheCurrentOne) {
  std::ofstream(dir_ / "params" / "params.MNDO")
      << "atnum 1\nzs 1.331967\natnum 8\nzs 2.699905\nzp 2.699905\n";
  qv::guess::seParameters() = qv::guess::SeParameters{};
  const qv::testing::Molecule before = water();
  qv::testing::Molecule after = before;  // (x, y, z) -> (-y, -z, x)
  for (std::size_t a = 0; a < before.z.size(); ++a) {
    const double x = before.xyz[3 * a], y = before.xyz[3 * a + 1], z = before.xyz[3 * a + 2];
    after.xyz[3 * a] = -y;
    after.xyz[3 * a + 1] = -z;
    after.xyz[3 * a + 2] = x;
  }
  // Orthonormal valence orbitals over O s, x, y, z, H, H that mix every function.
  const int m = 6;
  std::vector<double> se(m * m);
  // Gram-Schmidt, column by column: the parts along the earlier columns are taken out, then the
  // rest is scaled to length 1. The sine fills every row so that no function is left out, and the
  // 2.0 on the diagonal keeps the columns well apart, so the norm does not come near zero.
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < m; ++i) se[i + m * j] = std::sin(1.0 + i + 2.3 * j) + (i == j ? 2.0 : 0.0);
    for (int k = 0; k < j; ++k) {
      double d = 0.0;
      for (int i = 0; i < m; ++i) d += se[i + m * k] * se[i + m * j];
      for (int i = 0; i < m; ++i) se[i + m * j] -= d * se[i + m * k];
    }
    double norm = 0.0;
    for (int i = 0; i < m; ++i) norm += se[i + m * j] * se[i + m * j];
    for (int i = 0; i < m; ++i) se[i + m * j] /= std::sqrt(norm);
  }
  // The same orbitals computed in the current frame: oxygen's p coefficients turned by hand.
  std::vector<double> turned = se;
  // Only rows 1 to 3, oxygen's p functions, change, by the same rule as the coordinates. Row 0 and
  // rows 4 and 5 are s functions, which a rotation leaves alone.
  for (int j = 0; j < m; ++j) {
    const double x = se[1 + m * j], y = se[2 + m * j], z = se[3 + m * j];
    turned[1 + m * j] = -y;
    turned[2 + m * j] = -z;
    turned[3 + m * j] = x;
  }
  auto current = inBasis(after, "3-21G");
  SystemInBasis fake = inBasis(water(), "STO-3G");
  writeArchive(fake, 3, "MNDO", m, se, nullptr, m, &before);
  const Result fromBefore = guess(current, 0, 5, 5, 1, 0, after);
  // This second archive is already in the current frame, with orbitals turned by hand, and serves
  // as the reference for the first, which readguess has to turn itself.
  writeArchive(fake, 3, "MNDO", m, turned, nullptr, m, &after);
  const Result fromAfter = guess(current, 0, 5, 5, 1, 0, after);
  // The reset stands before the assertions because a failed ASSERT leaves the test at once and
  // would hand the filled table to later tests.
  qv::guess::seParameters() = qv::guess::SeParameters{};
  ASSERT_EQ(fromBefore.fail, 0) << fromBefore.output;
  ASSERT_EQ(fromAfter.fail, 0) << fromAfter.output;
  EXPECT_LT(largestDensityDifference(fromBefore.alpha.data(), fromAfter.alpha.data(), current.n, 5), 1e-6);
}

TEST_F(GuessJob, ParameterFileEntries) {
  // Carbon's zs lands in zs[5]. Its zd is dropped, as 6 is outside the ranges of dAllowed, while
  // sulfur's at 16 is kept and sets the flag. The other two files hold one bad line each: a key
  // without a value, and an atomic number just above the limit of 110.
  std::ofstream(dir_ / "params" / "params.MNDO") << "# c\n  ; c\n\n  ATNUM 6\n$zs 1.5\nzd 0.9\natnum 16\nzd 1.1\n";
  std::ofstream(dir_ / "params" / "params.AM1") << "atnum\n";
  std::ofstream(dir_ / "params" / "params.PM3") << "atnum 111\n";
  qv::guess::SeParameters& p = qv::guess::seParameters();
  p = qv::guess::SeParameters{};
  EXPECT_EQ(qv::guess::rdparfile("MNDO", p.zs, p.zp, p.zd), 0);
  EXPECT_EQ(p.zs[5], 1.5);
  EXPECT_EQ(qv::guess::hasdorb(6), 0);  // no d shell is counted for carbon: the entry is ignored
  EXPECT_EQ(qv::guess::hasdorb(16), 1);
  EXPECT_EQ(qv::guess::rdparfile("AM1", p.zs, p.zp, p.zd), 1);
  EXPECT_EQ(qv::guess::rdparfile("PM3", p.zs, p.zp, p.zd), 1);
  p = qv::guess::SeParameters{};
}

TEST(MinimalBasis, SizesAndUnitDiagonal) {
  // 18 is what 1s, 2sp, 3sp, 4sp and a five-function 3d add up to: 1 + 4 + 4 + 4 + 5. With the d
  // argument false only four functions count as semi-empirical ones.
  EXPECT_EQ(qv::guess::minimalBasisSize(26, false).functions, 18);
  EXPECT_EQ(qv::guess::minimalBasisSize(26, false).seFunctions, 4);
  qv::guess::SeParameters& p = qv::guess::seParameters();
  p = qv::guess::SeParameters{};
  p.zs[0] = 1.2;
  p.zs[7] = 2.7;
  p.zp[7] = 2.6;
  p.zs[13] = 1.6;
  p.zp[13] = 1.4;
  p.zd[13] = 1.0;
  p.dflag[13] = 1;
  qv::guess::stotab();
  const std::int32_t z[3] = {14, 8, 1};
  const double xyz[9] = {0, 0, 0, 0, 0, 3.0, 2.0, 0, -1.0};
  std::vector<qv::chem::ShellRecord> sh(20);
  std::vector<double> ex(60);
  std::vector<qv::chem::PrimCoefRecord> cf(60);
  std::int32_t fail = -1;
  qv::guess::sebasis(3, z, 3, p, qv::guess::stocoef(), qv::guess::stoalpha(), sh.data(), ex.data(), cf.data(), 1, fail);
  EXPECT_EQ(fail, 0);
  EXPECT_EQ(qv::guess::minimalBasisSize(14, true).functions, 14);
  // Silicon with its d shell has 1 + 1 + 3 + 1 + 3 + 5 = 14 functions in 6 shells, oxygen 5 in 3
  // and hydrogen 1 in 1, which makes 20 functions in 10 shells. The arrays above have room to
  // spare.
  const int n = 14 + 5 + 1, nsh = 6 + 3 + 1;
  std::vector<std::int32_t> first(nsh), count(nsh);
  std::int32_t maxType = 0;
  qv::eri::shellOffsets(nsh, sh.data(), maxType, first.data(), count.data());
  // Offsets count from 1, so the last shell, hydrogen's single s function, starts at 20, which
  // equals n. A shell lost or sized wrongly earlier would move it.
  EXPECT_EQ(first[nsh - 1], n);
  std::vector<double> S(n * n);
  qv::guess::minovl({3, z, xyz}, {nsh, sh.data(), first.data(), ex.data(), cf.data(), n}, S.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(S[i + n * i], 1.0, 2e-3);  // unit to the accuracy of the fits
  p = qv::guess::SeParameters{};
}

TEST(MinimalBasis, CoincidentAtomsFailTheTransformation) {
  CapturedOutput out;
  qv::guess::SeParameters& p = qv::guess::seParameters();
  p = qv::guess::SeParameters{};
  p.zs[0] = 1.2;
  qv::guess::stotab();
  const std::int32_t z[2] = {1, 1};
  // Two identical functions at one point overlap fully, so the matrix is close to all ones, with
  // eigenvalues 2 and 0. No inverse square root exists for the zero one, and semotrn must return 1
  // without leaving NaN in the result.
  const double xyz[6] = {0, 0, 0, 0, 0, 0};
  std::vector<qv::chem::ShellRecord> sh(2);
  std::vector<double> ex(6), s(4), eig(2), x(4), a(4), b(4), se = {1, 0, 0, 1};
  std::vector<qv::chem::PrimCoefRecord> cf(6);
  std::int32_t fail = -1;
  qv::guess::sebasis(2, z, 3, p, qv::guess::stocoef(), qv::guess::stoalpha(), sh.data(), ex.data(), cf.data(), 0, fail);
  ASSERT_EQ(fail, 0);
  const std::int32_t first[2] = {1, 2};
  EXPECT_EQ(qv::guess::semotrn({2, z, xyz}, {2, sh.data(), first, ex.data(), cf.data(), 2}, 2,
                        {s.data(), eig.data(), x.data()}, 0, 1, se.data(), se.data(), a.data(), b.data(), 0),
            1);
  for (double v : a) EXPECT_FALSE(std::isnan(v));
  p = qv::guess::SeParameters{};
}

TEST(HuckelGuess, HydrogenMoleculeAndWater) {
  CapturedOutput out;
  qv::testing::Molecule h2{{1, 1}, {0, 0, 0, 0, 0, 1.4}};
  auto s = inBasis(h2, "STO-3G");
  std::vector<double> orb(4), e(2), w(4);
  qv::guess::huckel(2, h2.z.data(), 2, 0, s.Spacked.data(), s.X.data(), w.data(), orb.data(), e.data(), {}, nullptr,
             2);
  // Both diagonal elements are -0.54, so the coupling is 0.875 * (-0.54 - 0.54) * s12. For two
  // equal centres the lower root is (h11 + h12) / (1 + s12), which the next line checks.
  // Spacked[1] is the off-diagonal element of the packed 2 x 2 triangle.
  const double s12 = s.Spacked[1], h12 = 0.875 * -1.08 * s12;
  EXPECT_NEAR(e[0], (-0.54 + h12) / (1.0 + s12), 1e-12);
  EXPECT_GT(orb[0] * orb[1], 0.0);  // bonding combination first
  EXPECT_EQ(out.text(), "\n  Huckel Guess\n");
  auto wat = inBasis(water(), "STO-3G");
  std::vector<double> ow(49), ew(7), ww(49);
  qv::guess::huckel(3, water().z.data(), 7, 0, wat.Spacked.data(), wat.X.data(), ww.data(), ow.data(), ew.data(), {},
             nullptr, 1);
  EXPECT_LT(ew[0], -20.0);
  auto big = inBasis(water(), "3-21G");
  std::vector<double> ob(169), eb(13), wb(169);
  // The 3-21G basis has 13 functions for water, more than the minimal 7, so huckel must stop. FAIL
  // is reached only if it returns normally.
  try {
    qv::guess::huckel(3, water().z.data(), big.n, 0, big.Spacked.data(), big.X.data(), wb.data(), ob.data(), eb.data(), {},
               nullptr, 1);
    FAIL();
  } catch (const Stopped& st) {
    EXPECT_EQ(st.status, 1);
  }
  EXPECT_NE(out.text().find("\n  ***ERROR*** Huckel guess only available with minimal basis\n\n"), std::string::npos);
}

TEST(OrbitalMixing, ExchangeAndMix) {
  CapturedOutput out;
  const int n = 3;
  std::vector<double> a = {1, 0, 0, 0, 1, 0, 0, 0, 1}, b = a;
  qv::guess::mixorb(0, 1, 1, 1, n, 1, a.data(), b.data());  // restricted EXCHANGE: swap alpha HOMO (1) and LUMO (2)
  EXPECT_EQ(a, (std::vector<double>{0, 1, 0, 1, 0, 0, 0, 0, 1}));
  a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  qv::guess::mixorb(1, 4, 1, 1, n, 1, a.data(), b.data());  // MIX in a UHF singlet
  // The new HOMOs are (HOMO + LUMO)/sqrt 2 for alpha and (HOMO - LUMO)/sqrt 2 for beta, which
  // breaks the spin symmetry. The tolerance is finer than the nine digits of the constant: the
  // exact 1/sqrt 2 is about 2e-10 away and would fail, so mixorb has to use the same rounded
  // factor.
  EXPECT_NEAR(a[0], 0.707106781, 1e-12);
  EXPECT_NEAR(a[1], 0.707106781, 1e-12);
  EXPECT_NEAR(b[0], 0.707106781, 1e-12);
  EXPECT_NEAR(b[1], -0.707106781, 1e-12);
  EXPECT_EQ(a[4], 1.0);  // LUMO columns stay
  EXPECT_EQ(out.text(), "  Swapping alpha HOMO and LUMO\n  Mixing HOMO and LUMO\n");
  try {
    qv::guess::mixorb(0, 2, 1, 1, n, 1, a.data(), b.data());
    FAIL();
  } catch (const Stopped& st) {
    EXPECT_EQ(st.status, 1);
  }
  try {
    // The zero is the number of beta electrons, so there is no occupied beta column to exchange,
    // and the call must stop before it touches one.
    qv::guess::mixorb(1, 2, 1, 0, n, 1, a.data(), b.data());  // no beta HOMO
    FAIL();
  } catch (const Stopped& st) {
    EXPECT_EQ(st.status, 1);
  }
}

}  // namespace

namespace {

TEST(SemiEmpiricalParameterFiles, ShippedFilesReadForEveryMethod) {
  const char* src = std::getenv("QV_SOURCE_ROOT");
  // Checked first because building a std::string from a null pointer is undefined; the test needs
  // QV_SOURCE_ROOT to be set.
  ASSERT_NE(src, nullptr);
  setenv("QUOR_EXEC", (std::string(src) + "/data").c_str(), 1);
  for (int code = 0; code <= 4; ++code) {
    SCOPED_TRACE(code);
    qv::guess::SeParameters& p = qv::guess::seParameters();
    // Cleared for each code, or exponents left by the previous method would satisfy the checks
    // below even if the current file lacked them.
    p = qv::guess::SeParameters{};
    std::int32_t fail = -1;
    qv::guess::rdsepar(code, p.zs, p.zp, p.zd, fail);
    EXPECT_EQ(fail, 0);
    for (int z : {1, 6, 8}) EXPECT_GT(p.zs[z - 1], 0.5);
    EXPECT_GT(p.zp[7], 0.5);
  }
  qv::guess::seParameters() = qv::guess::SeParameters{};
  unsetenv("QUOR_EXEC");
}

}  // namespace

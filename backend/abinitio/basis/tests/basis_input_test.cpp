// General basis input from the `basis` file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "qv/common/backend_run.h"
#include "qv/fortio/fortio.h"
#include "qv/testing/job_capture.h"
#include "qv/testing/temp_dir.h"
#include "qv/basis/basis.h"
#include "qv/basis/basis_input.h"


using namespace qv;

namespace {

using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;
using qvtest::CapturedOutput;
using qvtest::Stopped;

// Runs genbas on a scratch job directory holding the given `basis` file; the working directory
// holds `inWorkingDir` as its `basis` when given, which must not be read.
struct GenbasRun {
  int status = 0;
  std::string output;
  int nshell = 0, nbf = 0, nprim = 0;
  std::vector<qv::chem::ShellRecord> shells;
  std::vector<double> exps;
  std::vector<qv::chem::PrimCoefRecord> coefs;
};

GenbasRun genbasOn(const std::string& file, std::vector<std::int32_t> z, int pured = 0, bool writeFile = true,
                   const char* inWorkingDir = nullptr) {
  const std::filesystem::path old = std::filesystem::current_path();
  qv::common::BackendRun job;
  const qv::common::ActiveRun active(job);
  const qvtest::TempDir tmp("qv_genbas");
  const std::filesystem::path& root = tmp.path();
  const std::filesystem::path dir = root / "job.qmol_Fld";
  std::filesystem::create_directory(dir);
  std::filesystem::create_directory(root / "cwd");
  std::filesystem::current_path(root / "cwd");
  if (inWorkingDir != nullptr) std::ofstream(root / "cwd" / "basis") << inWorkingDir;
  std::snprintf(job.paths.jobDirectory, sizeof job.paths.jobDirectory, "%s/", dir.c_str());
  if (writeFile) std::ofstream(dir / "basis") << file;
  GenbasRun r;
  {
    CapturedOutput out;
    BasisSetBuffer buf(100, 500);
    std::vector<double> we(500);
    std::vector<qv::chem::PrimCoefRecord> wc(500);
    try {
      qv::basis::genbas(job, static_cast<std::int32_t>(z.size()), z.data(), pured, buf.get(), qv::farray::F1<double>(we.data(), 500),
                 qv::farray::F1<qv::chem::PrimCoefRecord>(wc.data(), 500));
    } catch (const Stopped& s) {
      r.status = s.status;
    }
    qv::fortio::close(50);
    r.output = out.text();
    const BasisSet& b = buf.get();
    r.nshell = b.nshell;
    r.nbf = b.nbf;
    r.nprim = b.nprim;
    for (int i = 1; i <= std::min(b.nshell, 100); ++i) r.shells.push_back(b.shells(i));
    for (int i = 1; i <= std::min(b.nprim, 500); ++i) {
      r.exps.push_back(b.exponents(i));
      r.coefs.push_back(b.coefficients(i));
    }
  }
  std::filesystem::current_path(old);
  return r;
}

// The built-in 6-31G* shells of water, unnormalised, written as a basis file paragraph per element.
std::string file631gs() {
  BasisSetBuffer buf(100, 500);
  const std::int32_t z[2] = {8, 1};
  qv::basis::bas631(1, 0, 0, 0, 0, 2, z, buf.get());
  const BasisSet& b = buf.get();
  std::string text = "# water, 6-31G*\n";
  for (int atom = 1; atom <= 2; ++atom) {
    int n = 0;
    for (int i = 1; i <= b.nshell; ++i) n += b.shells(i).atom == atom;
    text += (atom == 1 ? "O " : "1 ") + std::to_string(n) + "\n";
    for (int i = 1; i <= b.nshell; ++i) {
      const qv::chem::ShellRecord& s = b.shells(i);
      if (s.atom != atom) continue;
      text += std::string(s.type == 0 ? "S" : s.type == 1 ? "SP" : "D") + " " + std::to_string(s.nprim) + "\n";
      for (int k = 0; k < s.nprim; ++k) {
        const auto& c = b.coefficients(s.firstPrim + k);
        char line[200];
        std::snprintf(line, sizeof line, "%.17g, %.17g %.17g %.17g\n", b.exponents(s.firstPrim + k), c.s, c.p, c.d);
        text += line;
      }
    }
  }
  return text;
}

TEST(GeneralBasisInput, SameShellsAsTheBuiltInSet) {
  CapturedOutput out;
  BasisSetBuffer ref(100, 500);
  const std::int32_t opts[2] = {0, 0};
  const std::vector<std::int32_t> water = {8, 1, 1};
  qv::basis::buildStandardBasis("6-31G*", opts, 3, water.data(), ref.get());
  for (const std::string& file : {file631gs() + "ENDBAS\n", file631gs()}) {
    const GenbasRun r = genbasOn(file, water);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(r.nshell, ref->nshell);
    EXPECT_EQ(r.nbf, 19);
    for (int i = 1; i <= r.nshell; ++i) {
      const auto &a = r.shells[i - 1], &b = ref->shells(i);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.nprim, b.nprim);
      EXPECT_EQ(a.firstPrim, b.firstPrim);
      EXPECT_EQ(a.atom, b.atom);
      EXPECT_EQ(a.reduced, b.reduced);
    }
    for (int k = 1; k <= r.nprim; ++k) {
      EXPECT_EQ(r.exps[k - 1], ref->exponents(k));
      EXPECT_EQ(r.coefs[k - 1].s, ref->coefficients(k).s);
      EXPECT_EQ(r.coefs[k - 1].p, ref->coefficients(k).p);
      EXPECT_EQ(r.coefs[k - 1].d, ref->coefficients(k).d);
    }
  }
}

TEST(GeneralBasisInput, ElementsShellTypesAndPureD) {
  const std::string file = "C 2\nS 1\n 0.5 1.0\nSP 1\n 0.3 1.0 1.0\nC 1\nS 1\n9.0 1.0\n8 1\nD 1\n0.8 0.0 0.0 1.0\n";
  const GenbasRun a = genbasOn(file, {6, 8, 6});
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.nshell, 5);  // the first C entry wins
  EXPECT_EQ(a.nbf, 1 + 4 + 6 + 1 + 4);
  EXPECT_EQ(a.shells[2].type, qv::chem::kShellD);
  EXPECT_EQ(a.shells[4].atom, 3);
  EXPECT_EQ(genbasOn(file, {8}, 1).nbf, 5);
  EXPECT_EQ(genbasOn("6 1\nS 1\n0.5 1.0\n", {6}).nshell, 1);
  EXPECT_EQ(genbasOn("XE 1\nS 1\n0.5 1.0\n", {54}).nshell, 1);  // the last element read by symbol
  const GenbasRun p = genbasOn("H 1\nP 1\n0.8 0.0 1.0\n", {1});
  EXPECT_EQ(p.nbf, 3);
  EXPECT_EQ(p.coefs[0].s, 0.0);
}

TEST(GeneralBasisInput, ErrorsNameTheirLines) {
  struct Case {
    std::string file;
    std::vector<std::int32_t> z;
    std::string line;
  };
  const std::string head = "\n  Error in general basis set input\n";
  const std::vector<Case> cases = {
      {"", {8}, "  Basis set for atomic number  8 has not been specified\n"},
      {"# only\n! comments\n", {8}, "  Basis set for atomic number  8 has not been specified\n"},
      {"H 1\nS 1\n0.5 1.0\n", {8}, "  Basis set for atomic number  8 has not been specified\n"},
      {"! c\nHe 1\nS 1\n0.5 1.0\n", {2}, "  Unable to recognize atomic symbol He found\n  on line  1\n"},
      {"CS 1\nS 1\n0.5 1.0\n", {55}, "  Unable to recognize atomic symbol CS found\n  on line  1\n"},
      {"H\n", {1}, "  Unable to find number of shells on line  1\n"},
      {"H 2\nS 1\n0.5 1.0\n", {1}, "  Unexpected end of input encountered while reading shell  2 for atom  1\n"},
      {"H 1\nF 1\n0.5 1.0\n", {1}, "  Unrecognizable shell type given on line  2\n"},
      {"H 1\nS\n0.5 1.0\n", {1}, "  Unable to find number of gaussians on line  2\n"},
      {"H 1\nP 1\n0.8\n", {1}, "  Shell  1 for atom  1 has a zero p coefficient on line  3\n"},
      {"H 1\nS 7\n", {1}, "  Shell  1 for atom  1 has 7 gaussians; at most 6 are supported\n"},
      {"H 1\nS 1\n0.0 1.0\n", {1}, "  Shell  1 for atom  1 has an exponent that is not a positive number on line  3\n"},
      {"H 2\nS 1\n0.5 1.0\nS 2\n0.2 1.0\n-0.5 1.0\n", {1},
       "  Shell  2 for atom  1 has an exponent that is not a positive number on line  6\n"},
      {"H 1\nS 1\n0.5 1.0\nENDBAS\nC 1\nS 1\n1 1\n", {1}, "  Unable to recognize atomic symbol EN found\n  on line  4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const GenbasRun r = genbasOn(c.file, c.z);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, head + c.line + "\n");
  }
  // A primitive line that is not a number stops inside the deck reader's conversion (which prints
  // its own message through the run time's message sink).
  EXPECT_EQ(genbasOn("H 1\nS 1\n0.5x 1.0\n", {1}).status, 1);
  // So does a number past the double range: the conversion refuses what is not finite.
  for (const char* overflow : {"H 1\nS 1\n1.0e999 1.0\n", "H 1\nS 1\n0.5 -1.0e999\n", "H 1\nSP 1\n0.5 1.0 1.0 1.0e999\n"}) {
    SCOPED_TRACE(overflow);
    EXPECT_EQ(genbasOn(overflow, {1}).status, 1);
  }
  EXPECT_EQ(genbasOn("H 1\nS 1\n0.5 1.0\nENDBAS\n", {1}).status, 0);
  EXPECT_EQ(genbasOn("H 1\nS 2\n0.5 1.0\n", {1}).status, 1);  // ENDBAS read as a primitive
  const GenbasRun missing = genbasOn("", {1}, 0, false);
  EXPECT_EQ(missing.output, head + "  Unable to find ENDBAS marker\n\n");
  std::string many;
  for (int i = 0; i < 399; ++i) many += "H 0\n";
  EXPECT_EQ(genbasOn(many, {1}).output, " WARNING: Too many lines in basis set definition\n");
  EXPECT_EQ(genbasOn(many.substr(4), {1}).status, 0);  // 398 lines and ENDBAS still fit
}

// The file of the job's directory is read, never one that happens to be in the working directory.
TEST(GeneralBasisInput, BasisFileComesFromTheJobDirectory) {
  const char* other = "H 1\nS 2\n0.5 0.5\n0.1 0.5\n";
  const GenbasRun r = genbasOn("H 1\nS 1\n0.5 1.0\n", {1}, 0, true, other);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.nprim, 1);
  const GenbasRun missing = genbasOn("", {1}, 0, false, other);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.output.find("  Unable to find ENDBAS marker\n"), std::string::npos);
}

}  // namespace

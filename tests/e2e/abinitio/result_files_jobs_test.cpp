// What an ab initio job leaves for other programs must be what it computed: the gradient files in
// the input frame whatever the symmetry keywords, the previous archive untouched by a run that
// failed, searches and constrained optimisations that only succeed where they really converged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio_job.h"
#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;
using namespace abinitio_e2e;

constexpr double kBohrPerAngstrom = 1.0 / 0.529177249;

// A job on a deck of its own (the fixture only lends its directory).
Job runDeck(const std::string& deck, const fs::path& previousArchive = {}) {
  Job job{makeJobDir(fixture("gradient_water_sto3g")), {}, {}, {}};
  writeFile(job.file("input"), deck);
  if (!previousArchive.empty()) fs::copy_file(previousArchive, job.file("parchive"));
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
  return job;
}

std::string deckOf(const std::string& keywords, const std::string& title, const std::string& atoms) {
  return keywords + "\n" + title + "\n0 1\n" + atoms + "ENDCART\nENDJOB\n";
}

// Coordinates of the deck's atom lines (Angstrom, converted to bohr).
std::vector<double> deckGeometry(const std::string& atoms) {
  std::vector<double> xyz;
  std::istringstream in(atoms);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string element;
    double x = 0, y = 0, z = 0;
    if (l >> element >> x >> y >> z) xyz.insert(xyz.end(), {x * kBohrPerAngstrom, y * kBohrPerAngstrom, z * kBohrPerAngstrom});
  }
  return xyz;
}

// The printed gradient table (the job's working frame).
std::vector<double> printedGradient(const Job& job) {
  std::vector<double> g;
  for (std::size_t k = 0; k < job.output.size(); ++k) {
    if (job.output[k] != "                  Cartesian gradient (a.u.)") continue;
    for (std::size_t j = k + 4; j < job.output.size(); ++j) {
      char element[8];
      int atom = 0;
      double x = 0, y = 0, z = 0;
      if (std::sscanf(job.output[j].c_str(), " %7s %d %lf %lf %lf", element, &atom, &x, &y, &z) != 5) break;
      g.insert(g.end(), {x, y, z});
    }
    break;
  }
  return g;
}

// The archive's geometry (the working frame, bohr).
std::vector<double> archiveGeometry(const Job& job) {
  std::vector<double> xyz;
  const auto lines = linesOf(readFile(job.file("archive")));
  for (std::size_t k = 4; k < lines.size(); ++k) {
    int z = 0;
    double x = 0, y = 0, w = 0;
    if (std::sscanf(lines[k].c_str(), "%d %lf %lf %lf", &z, &x, &y, &w) != 4) break;
    xyz.insert(xyz.end(), {x, y, w});
  }
  return xyz;
}

// g_i . (r_j - r_k) for every atom i and pair j < k: the same in any orthogonal frame, so two
// gradients agree as vectors exactly when these agree with each one's own geometry.
std::vector<double> frameFreeProducts(const std::vector<double>& g, const std::vector<double>& r) {
  const std::size_t n = r.size() / 3;
  std::vector<double> p;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        double s = 0.0;
        for (int c = 0; c < 3; ++c) s += g[3 * i + c] * (r[3 * j + c] - r[3 * k + c]);
        p.push_back(s);
      }
  return p;
}

struct GradientMolecule {
  const char* name;
  const char* atoms;  // Angstrom, placed off the axes the symmetry search would choose
};
const GradientMolecule kGradientMolecules[] = {
    // C2v, in the yz plane with its axis tilted.
    {"water (C2v)",
     "O   0.0000000   0.1000000   0.2000000\n"
     "H   0.0000000   0.9539800  -0.2626600\n"
     "H   0.0000000  -0.2964400   1.0831100\n"},
    // Cs: water bent unevenly in the yz plane.
    {"water (Cs)",
     "O   0.0000000   0.3000000   0.1217000\n"
     "H   0.0000000   1.0309000  -0.4867000\n"
     "H   0.0000000  -0.5309000  -0.4067000\n"},
    // Cs: hypochlorous acid in the xz plane.
    {"HOCl (Cs)",
     "O   0.2000000   0.0000000   0.1000000\n"
     "H   1.1000000   0.0000000   0.4000000\n"
     "Cl -0.4000000   0.0000000  -1.4500000\n"},
    // C1: fluorochloromethanol.
    {"CHFCl(OH) (C1)",
     "C   0.0000000   0.0000000   0.0000000\n"
     "H   0.0000000   0.0000000   1.0900000\n"
     "F   1.3000000   0.0000000  -0.4500000\n"
     "Cl -0.8500000   1.4500000  -0.6000000\n"
     "O  -0.7000000  -1.1500000  -0.4500000\n"
     "H  -0.3000000  -1.9000000  -0.0500000\n"},
};

}  // namespace

// GRADqv holds the printed gradient turned into the input frame, for every combination of
// NOSYMTRY and NOMOVE: its products with the deck's geometry are the printed gradient's with the
// archive's (working-frame) geometry, and it exerts no torque about the deck's atoms.
TEST(AbinitioGradientFiles, GradqvIsThePrintedGradientInTheInputFrame) {
  for (const GradientMolecule& m : kGradientMolecules) {
    const std::vector<double> input = deckGeometry(m.atoms);
    std::vector<double> first;
    for (const char* keywords : {"", " NOSYMTRY", " NOMOVE", " NOSYMTRY NOMOVE"}) {
      SCOPED_TRACE(std::string(m.name) + keywords);
      const Job job = runDeck(deckOf(std::string("RHF STO-3G GRADIENT=1") + keywords, "gradient frame", m.atoms));
      expectEnd(job, 0, "Successful completion");
      const std::vector<double> file = gradqvValues(job), printed = printedGradient(job), work = archiveGeometry(job);
      ASSERT_EQ(file.size(), input.size());
      ASSERT_EQ(printed.size(), input.size());
      ASSERT_EQ(work.size(), input.size());
      const std::vector<double> a = frameFreeProducts(file, input), b = frameFreeProducts(printed, work);
      for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 2e-6) << k;
      double torque[3] = {0, 0, 0};
      for (std::size_t i = 0; i < input.size(); i += 3) {
        torque[0] += input[i + 1] * file[i + 2] - input[i + 2] * file[i + 1];
        torque[1] += input[i + 2] * file[i] - input[i] * file[i + 2];
        torque[2] += input[i] * file[i + 1] - input[i + 1] * file[i];
      }
      for (double t : torque) EXPECT_NEAR(t, 0.0, 1e-6);
      // The grads.xyz records are the same numbers.
      ASSERT_TRUE(job.has("grads.xyz"));
      std::ifstream raw(job.file("grads.xyz"), std::ios::binary);
      std::vector<double> binary(file.size());
      raw.read(reinterpret_cast<char*>(binary.data()), static_cast<std::streamsize>(binary.size() * sizeof(double)));
      for (std::size_t k = 0; k < file.size(); ++k) EXPECT_NEAR(binary[k], file[k], 1e-13) << k;
      // Every combination gives the same file.
      if (first.empty()) first = file;
      for (std::size_t k = 0; k < file.size(); ++k) EXPECT_NEAR(file[k], first[k], 1e-7) << k;
    }
  }
}

// qv_kelvo and Quorvel_LDFT on job directories: their results against psi4 run directly (stored),
// their archives as the previous archive of the ab initio back end, and the steps they must refuse
// or stop with both archives as they were. Tests that run psi4 skip without it; the rest run
// everywhere (a stand-in psi4 of this file plays the failing program).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "normal_modes.h"
#include "qv/e2e/e2e.h"
#include "qv/prefs/prefs.h"
#include "qv/symmetry/symmetry.h"

namespace {

using namespace qv::e2e;

using kelvotest::EngineReference;
using kelvotest::kReference;

bool havePsi4() { return ::access("/usr/bin/psi4", X_OK) == 0; }

#define REQUIRE_PSI4() \
  if (!havePsi4()) GTEST_SKIP() << "psi4 is not installed (Debian package psi4, scripts/bootstrap)"

const char* kGeometry[][2] = {
    {"water", "0 1\n8 0.000000 0.000000 0.117790\n1 0.000000 0.755453 -0.471161\n1 0.000000 -0.755453 -0.471161\n"},
    {"ammonia", "0 1\n7 0.0 0.0 0.116489\n1 0.0 0.939731 -0.271808\n1 0.813831 -0.469865 -0.271808\n"
                "1 -0.813831 -0.469865 -0.271808\n"},
    {"amidogen", "0 2\n7 0.0 0.0 0.142000\n1 0.0 0.802000 -0.497000\n1 0.0 -0.802000 -0.497000\n"},
    {"methane", "0 1\n6 0.0 0.0 0.0\n1 0.629118 0.629118 0.629118\n1 -0.629118 -0.629118 0.629118\n"
                "1 -0.629118 0.629118 -0.629118\n1 0.629118 -0.629118 -0.629118\n"},
    {"hydrogen fluoride", "0 1\n9 0.0 0.0 0.093389\n1 0.0 0.0 -0.840502\n"},
    {"planar ammonia", "0 1\n7 0.0 0.0 0.0\n1 0.0 1.0 0.0\n1 0.866025 -0.5 0.0\n1 -0.866025 -0.5 0.0\n"},
    {"bridged HCN", "0 1\n6 0.0 0.0 0.0\n7 1.18 0.0 0.0\n1 0.45 1.05 0.0\n"},
    {"hydrogen peroxide", "0 1\n8 0.0 0.70 -0.05\n8 0.0 -0.70 -0.05\n1 0.85 0.90 0.40\n1 -0.30 -0.90 0.85\n"},
    {"ethane", "0 1\n6 0.0 0.0 0.77\n6 0.0 0.0 -0.77\n1 1.02 0.0 1.16\n1 -0.51 0.883 1.16\n1 -0.51 -0.883 1.16\n"
               "1 -1.02 0.0 -1.16\n1 0.51 0.883 -1.16\n1 0.51 -0.883 -1.16\n"},
};

std::string deckOf(const std::string& words, const std::string& molecule) {
  for (const auto& g : kGeometry)
    if (molecule == g[0]) return words + "\n" + molecule + "\n" + g[1] + "ENDCART\nENDJOB\n";
  return {};
}

// What an archive holds, read by its own layout.
struct Archive {
  std::vector<std::string> lines;
  int natoms = 0, nbf = 0, nmo = 0;
  std::string counts;
  std::vector<double> bohr, hessian;  // hessian full, from the lower triangle
  double energy = 0;
};

std::vector<double> valuesAfter(const std::vector<std::string>& lines, std::size_t& at, std::size_t n) {
  std::vector<double> v;
  while (v.size() < n && at < lines.size()) {
    const std::string& l = lines[at++];
    for (std::size_t p = 0; p + 19 <= l.size() && v.size() < n; p += 19) v.push_back(std::stod(l.substr(p, 19)));
  }
  return v;
}

Archive readArchive(const fs::path& file) {
  Archive a;
  std::istringstream in(readFile(file));
  for (std::string l; std::getline(in, l);) a.lines.push_back(l);
  if (a.lines.size() < 4) return a;
  a.counts = a.lines[2];
  std::sscanf(a.counts.c_str(), "%4d%4d%*4d%*4d%*4d%*4d%4d", &a.natoms, &a.nbf, &a.nmo);
  for (int i = 0; i < a.natoms; ++i) {
    int z = 0;
    double x, y, w;
    std::sscanf(a.lines[4 + static_cast<std::size_t>(i)].c_str(), "%d %lf %lf %lf", &z, &x, &y, &w);
    a.bohr.insert(a.bohr.end(), {x, y, w});
  }
  for (std::size_t at = 0; at < a.lines.size(); ++at) {
    const std::string& l = a.lines[at];
    if (l.rfind("ENERGY", 0) == 0) {
      std::size_t k = at + 1;
      a.energy = valuesAfter(a.lines, k, 1)[0];
    } else if (l.rfind("HESSIAN", 0) == 0) {
      const int nh = std::stoi(a.lines[at + 1]);
      a.hessian.assign(static_cast<std::size_t>(nh) * nh, 0.0);
      std::size_t k = at + 2;
      for (int i = 0; i < nh; ++i) {
        const std::vector<double> row = valuesAfter(a.lines, k, static_cast<std::size_t>(i + 1));
        for (int j = 0; j <= i; ++j)
          a.hessian[static_cast<std::size_t>(i) * nh + j] = a.hessian[static_cast<std::size_t>(j) * nh + i] =
              row[static_cast<std::size_t>(j)];
      }
    }
  }
  return a;
}

// The values of a property of the property archive ("PROP VALUE <name> ... BEGIN" to "END").
std::vector<double> property(const fs::path& file, const std::string& name) {
  std::vector<double> v;
  if (!fs::exists(file)) return v;
  bool inside = false;
  for (const std::string& l : linesOf(readFile(file))) {
    if (!inside) {
      inside = l.rfind("PROP VALUE", 0) == 0 && l.find(" " + name + " ") != std::string::npos && l.find("BEGIN") != std::string::npos;
      continue;
    }
    if (l.rfind("END", 0) == 0) break;
    std::istringstream row(l);
    for (double x; row >> x;) v.push_back(x);
  }
  return v;
}

struct KelvoJob {
  TempDir root{"qv-kelvo"};
  fs::path dir;
  RunResult result;
  std::string output, retCode;
  explicit KelvoJob(const std::string& deck) {
    dir = root.path() / "job.qmol_Fld";
    fs::create_directories(dir);
    writeFile(dir / "input", deck);
  }
  fs::path file(const char* name) const { return dir / name; }
  void run(const std::string& program = "qv_kelvo", std::vector<std::pair<std::string, std::string>> env = {},
           int signal = 0, const fs::path& signalWhen = {}) {
    RunOptions o;
    o.args = {(dir / "input").string()};
    o.env = isolatedHome(root.path());
    o.env.push_back({"OMP_NUM_THREADS", "2"});
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.timeout = std::chrono::seconds(240);
    o.signal = signal;
    o.signalWhenExists = signalWhen;
    result = qv::e2e::run(backendPath(program), o);
    output = fs::exists(file("output")) ? readFile(file("output")) : "";
    retCode = fs::exists(file("ret_code")) ? readFile(file("ret_code")) : "";
  }
};

double mass(int z) { return z == 1 ? 1.00782503 : z == 6 ? 12.0 : z == 7 ? 14.00307401 : 15.99491462; }

// A deck with a constraint section after its atoms.
std::string constrainedDeck(const std::string& words, const std::string& molecule, const std::string& section) {
  std::string deck = deckOf(words, molecule);
  deck.insert(deck.rfind("ENDJOB"), "CONSTRAINT\n" + section + "ENDCON\n");
  return deck;
}

std::vector<double> wavenumbers(const std::vector<double>& H, const std::vector<double>& xyz, const std::vector<double>& m) {
  return kelvotest::normalModes(H, xyz, m).wavenumbers;
}

std::vector<int> atomicNumbers(const std::string& molecule) { return molecule == "water" ? std::vector<int>{8, 1, 1}
                                                                    : molecule == "ammonia" ? std::vector<int>{7, 1, 1, 1}
                                                                                            : std::vector<int>{7, 1, 1}; }

// One job of the reference table a test (each is a psi4 run of some seconds).
class KelvoReferenceJob : public testing::TestWithParam<int> {};

TEST_P(KelvoReferenceJob, ResultsEqualPsi4RunDirectly) {
  REQUIRE_PSI4();
  {
    const EngineReference& ref = kReference[GetParam()];
    SCOPED_TRACE(std::string(ref.program) + " " + ref.words + " " + ref.molecule);
    KelvoJob job(deckOf(ref.words, ref.molecule));
    job.run(ref.program);
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    const bool ldft = std::string(ref.program) == "Quorvel_LDFT";
    EXPECT_EQ(job.retCode, ldft ? "    0 0 183 Quorvel_LDFT\nSuccessful completion\n"
                                : "    0 0 182 qv_kelvo\nSuccessful completion\n");
    const Archive a = readArchive(job.file("archive"));
    EXPECT_NEAR(a.energy, ref.energy, 1e-7);
    ASSERT_EQ(a.bohr.size(), ref.bohr.size());
    for (std::size_t i = 0; i < a.bohr.size(); ++i) EXPECT_NEAR(a.bohr[i], ref.bohr[i], 2e-4) << i;
    EXPECT_FALSE(fs::exists(job.file("kelvo_scratch")));
    // The archive names the method and the Gaussian basis computed in, never a DN word.
    const std::string words = ref.words;
    const std::string basis = a.counts.substr(42, 15);
    EXPECT_EQ(basis.substr(0, basis.find(' ')), words.find("3-21G") != std::string::npos     ? "3-21G"
                                                 : words.find("6-31+G*") != std::string::npos ? "6-31+G*"
                                                 : words.find("CC-PVDZ") != std::string::npos ? "CC-PVDZ"
                                                                                              : "6-31G*");
    // The properties step reads the archived wave function: psi4's Mulliken charges (the SCF
    // density; an MP2 archive holds no MP2 density).
    if (words.find("MP2") == std::string::npos) {
      writeFile(job.file("input"), deckOf(ref.words, ref.molecule).insert(deckOf(ref.words, ref.molecule).find("ENDJOB"),
                                                                          "BEGINPROPIN\nENDPROPIN\n"));
      RunOptions o;
      o.args = {job.file("input").string()};
      o.env = isolatedHome(job.root.path());
      o.timeout = std::chrono::seconds(60);
      ASSERT_EQ(qv::e2e::run(backendPath("qv_property"), o).exitStatus, 0) << readFile(job.file("output"));
      const std::vector<double> q = property(job.file("proparc"), "MULCHARGES");
      ASSERT_EQ(q.size(), ref.charges.size()) << readFile(job.file("proparc"));
      // An optimisation's charges follow the place of its minimum (within 2e-4 bohr of psi4's).
      const double within = words.rfind("OPT", 0) == 0 ? 2e-5 : 1e-6;
      for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], ref.charges[i], within) << i;
    }
    const std::string method = a.counts.substr(33, 8);
    if (words.find("UB3LYP") != std::string::npos) EXPECT_EQ(method, "UB3LYP  ");
    else if (words.find("B3LYP") != std::string::npos) EXPECT_EQ(method, "RB3LYP  ");
    else if (words.find("MP2") != std::string::npos) EXPECT_EQ(method, "RMP2(FC)");
    else if (words.find("SVWN") != std::string::npos) EXPECT_EQ(method, "RSVWN   ");
    else EXPECT_EQ(method, "RHF     ");
    EXPECT_EQ(a.counts.substr(58, 8), words.rfind("OPT", 0) == 0 ? "OPT     " : "NOOPT   ");
    if (ref.hessianLower.empty()) {
      EXPECT_EQ(a.counts.substr(67, 4), "    ");
      return;
    }
    // Frequencies: the archived Hessian's wavenumbers against psi4's, with the same masses.
    EXPECT_EQ(a.counts.substr(67, 4), "FREQ");
    const int n3 = static_cast<int>(ref.bohr.size());
    std::vector<double> masses;
    for (int z : atomicNumbers(ref.molecule)) masses.push_back(mass(z));
    const std::vector<double> ours = wavenumbers(a.hessian, a.bohr, masses);
    const std::vector<double> theirs = wavenumbers(kelvotest::fullFromLower(ref.hessianLower, n3), ref.bohr, masses);
    ASSERT_EQ(ours.size(), theirs.size());
    const bool hf = words.find("HF") != std::string::npos;
    for (std::size_t k = 0; k < ours.size(); ++k) EXPECT_NEAR(ours[k], theirs[k], hf ? 0.05 : 0.5) << k;
    // The dipole derivatives for the properties step (au); at a found minimum they follow its place.
    const std::vector<double> d = property(job.file("proparc"), "DIPDERIV");
    ASSERT_EQ(d.size(), ref.dipoleDerivatives.size());
    const bool moved = words.rfind("OPT", 0) == 0;
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], ref.dipoleDerivatives[i], moved ? 2e-4 : 1e-6) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Psi4Table, KelvoReferenceJob,
                         testing::Range(0, static_cast<int>(sizeof kReference / sizeof kReference[0])));

struct CorrelatedReference {
  const char* words;
  const char* molecule;
  double energy, scfEnergy;
};
const CorrelatedReference kCorrelated[] = {
#include "correlated_energies.inc"
};

// The archive's label of a correlated step, by its words.
const char* correlatedLabel(const std::string& words) {
  if (words.find("UCCSD(T)") != std::string::npos) return "UCCSD(T)";
  if (words.find("CCSD(T)") != std::string::npos) return "RCCSD(T)";
  if (words.find("QCISD(T)") != std::string::npos) return "QCISD(T)";
  if (words.find("QCISD") != std::string::npos) return "RQCISD  ";
  if (words.find("MP4SDQ") != std::string::npos) return "MP4(SDQ)";
  if (words.find("MP4") != std::string::npos) return "RMP4(FC)";
  if (words.find("UMP3") != std::string::npos) return "UMP3(FC)";
  if (words.find("MP3") != std::string::npos) return "RMP3(FC)";
  return "RCCSD   ";
}

// Correlated single points, one psi4 run each: the archive holds the correlated total and the SCF
// energy psi4 finds run directly, under the label the properties step reads as correlated.
class KelvoCorrelatedJob : public testing::TestWithParam<int> {};

TEST_P(KelvoCorrelatedJob, EnergiesEqualPsi4RunDirectly) {
  REQUIRE_PSI4();
  const CorrelatedReference& ref = kCorrelated[GetParam()];
  SCOPED_TRACE(std::string(ref.words) + " " + ref.molecule);
  KelvoJob job(deckOf(ref.words, ref.molecule));
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  EXPECT_EQ(job.retCode, "    0 0 182 qv_kelvo\nSuccessful completion\n");
  const Archive a = readArchive(job.file("archive"));
  const auto at = std::find_if(a.lines.begin(), a.lines.end(), [](const std::string& l) { return l.rfind("ENERGY", 0) == 0; });
  ASSERT_NE(at, a.lines.end());
  std::size_t k = static_cast<std::size_t>(at - a.lines.begin()) + 1;
  const std::vector<double> energies = valuesAfter(a.lines, k, 2);
  ASSERT_EQ(energies.size(), 2u);
  EXPECT_NEAR(energies[0], ref.energy, 1e-7);
  EXPECT_NEAR(energies[1], ref.scfEnergy, 1e-7);
  EXPECT_LT(energies[0], energies[1]);
  EXPECT_EQ(a.counts.substr(33, 8), correlatedLabel(ref.words));
  const std::string words = ref.words;
  EXPECT_EQ(a.counts.substr(42, 15).substr(0, a.counts.substr(42, 15).find(' ')),
            words.find("6-311G**") != std::string::npos ? "6-311G**" : "6-31G*");
  EXPECT_FALSE(fs::exists(job.file("kelvo_scratch")));
}

INSTANTIATE_TEST_SUITE_P(Psi4Table, KelvoCorrelatedJob,
                         testing::Range(0, static_cast<int>(sizeof kCorrelated / sizeof kCorrelated[0])));

struct SaddleReference {
  const char* words;
  const char* molecule;
  double energy;
  std::vector<double> bohr;
};
const SaddleReference kSaddles[] = {
#include "correlated_saddles.inc"
};

double distance(const std::vector<double>& x, std::size_t a, std::size_t b) {
  return std::hypot(x[3 * a] - x[3 * b], x[3 * a + 1] - x[3 * b + 1], x[3 * a + 2] - x[3 * b + 2]);
}

// Exactly one imaginary mode among the vibrations of an archived Hessian.
void expectOneImaginaryMode(const Archive& a, const std::vector<double>& masses) {
  const std::size_t n = masses.size();
  ASSERT_EQ(a.hessian.size(), 9 * n * n);
  const std::vector<double> w = wavenumbers(a.hessian, a.bohr, masses);
  // Six (five for a line) near-zero translations and rotations; of the vibrations, one imaginary.
  const auto imaginary = std::count_if(w.begin(), w.end(), [](double x) { return x < -100.0; });
  const auto real = std::count_if(w.begin(), w.end(), [](double x) { return x > 100.0; });
  EXPECT_EQ(imaginary, 1);
  EXPECT_EQ(real, static_cast<long>(3 * n - 7));
}

// The masses of a molecule of the geometry table, by its atom lines.
std::vector<double> massesOf(const std::string& molecule) {
  std::vector<double> m;
  for (const auto& g : kGeometry) {
    if (molecule != g[0]) continue;
    std::istringstream in(g[1]);
    std::string line;
    std::getline(in, line);  // charge and multiplicity
    for (int z = 0; in >> z && std::getline(in, line);) m.push_back(mass(z));
  }
  return m;
}

// A saddle-point search ends where psi4's own search does, labelled TSOPT, and the frequencies of
// its Hessian there have exactly one imaginary mode (the umbrella of ammonia; the hydrogen moving
// from carbon to nitrogen).
class KelvoSaddle : public testing::TestWithParam<int> {};

TEST_P(KelvoSaddle, EndsAtPsi4sSaddleWithOneImaginaryMode) {
  REQUIRE_PSI4();
  const SaddleReference& ref = kSaddles[GetParam()];
  SCOPED_TRACE(ref.molecule);
  KelvoJob job(deckOf(std::string(ref.words) + " FREQ", ref.molecule));
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  EXPECT_NE(job.output.find("  Start Hessian computed by psi4\n"), std::string::npos) << job.output;
  const Archive a = readArchive(job.file("archive"));
  EXPECT_NEAR(a.energy, ref.energy, 1e-7);
  ASSERT_EQ(a.bohr.size(), ref.bohr.size());
  for (std::size_t i = 0; i < a.bohr.size(); ++i) EXPECT_NEAR(a.bohr[i], ref.bohr[i], 2e-4) << i;
  EXPECT_EQ(a.counts.substr(58, 8), "TSOPT   ");
  expectOneImaginaryMode(a, massesOf(ref.molecule));
  EXPECT_FALSE(fs::exists(job.file("kelvo_scratch")));
}

INSTANTIATE_TEST_SUITE_P(Psi4Table, KelvoSaddle, testing::Range(0, static_cast<int>(sizeof kSaddles / sizeof kSaddles[0])));

// The composer's road to a saddle: a PM3 Hessian step, then the search from its archived Hessian.
// The saddle is psi4's own (its search from psi4's Hessian, stored); the start Hessian only changes
// the path, so the frame may differ slightly and the distances are compared.
TEST(KelvoJob, ASaddleSearchStartsFromTheArchivedPm3Hessian) {
  REQUIRE_PSI4();
  if (::access("/usr/bin/mopac", X_OK) != 0) GTEST_SKIP() << "mopac is not installed";
  const SaddleReference* ref = nullptr;
  for (const SaddleReference& s : kSaddles)
    if (std::string(s.molecule) == "bridged HCN") ref = &s;
  ASSERT_NE(ref, nullptr);
  KelvoJob job(deckOf("SOPT PM3 DFUNCTION FREQ", ref->molecule));
  job.run("qv_semiemp");
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  ASSERT_FALSE(readArchive(job.file("archive")).hessian.empty());
  fs::rename(job.file("archive"), job.file("parchive"));
  writeFile(job.dir / "input", deckOf(std::string(ref->words) + " FREQ SAVEFILES", ref->molecule));
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  EXPECT_NE(job.output.find("  Start Hessian from the previous archive"), std::string::npos) << job.output;
  // psi4's optimiser took it (and computed none of its own first).
  const std::string psi4Output = readFile(job.file("kelvo_scratch") / "psi4.out");
  EXPECT_NE(psi4Output.find("Cartesian Hessian matrix read in from external file"), std::string::npos);
  EXPECT_EQ(psi4Output.find("hessian() will perform"), std::string::npos);
  const Archive a = readArchive(job.file("archive"));
  EXPECT_NEAR(a.energy, ref->energy, 1e-7);
  ASSERT_EQ(a.bohr.size(), 9u);
  for (auto [i, j] : {std::pair<std::size_t, std::size_t>{0, 1}, {0, 2}, {1, 2}})
    EXPECT_NEAR(distance(a.bohr, i, j), distance(ref->bohr, i, j), 2e-4) << i << "-" << j;
  EXPECT_EQ(a.counts.substr(58, 8), "TSOPT   ");
  expectOneImaginaryMode(a, massesOf(ref->molecule));
}

struct ConstrainedReference {
  const char* words;
  const char* molecule;
  const char* constraint;
  double energy;
  std::vector<double> bohr;
};
const ConstrainedReference kConstrained[] = {
#include "constrained_optimisations.inc"
};

// The dihedral a-b-c-d in degrees.
double dihedral(const std::vector<double>& x, std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  auto v = [&](std::size_t i, std::size_t j) {
    return std::array<double, 3>{x[3 * j] - x[3 * i], x[3 * j + 1] - x[3 * i + 1], x[3 * j + 2] - x[3 * i + 2]};
  };
  auto cross = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
    return std::array<double, 3>{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
  };
  auto dot = [](const std::array<double, 3>& p, const std::array<double, 3>& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
  const auto b1 = v(a, b), b2 = v(b, c), b3 = v(c, d);
  const auto n1 = cross(b1, b2), n2 = cross(b2, b3);
  return std::atan2(std::sqrt(dot(b2, b2)) * dot(b1, n2), dot(n1, n2)) * 180.0 / M_PI;
}

// A constrained optimisation: psi4's optimiser drives the deck's constraint to its value, holds it
// there, and ends where psi4 run directly does; the archive's job label says so.
class KelvoConstrained : public testing::TestWithParam<int> {};

TEST_P(KelvoConstrained, HoldsTheConstraintAndEndsAtPsi4sOptimum) {
  REQUIRE_PSI4();
  const ConstrainedReference& ref = kConstrained[GetParam()];
  SCOPED_TRACE(ref.molecule);
  KelvoJob job(constrainedDeck(ref.words, ref.molecule, std::string(ref.constraint) + "\n"));
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  EXPECT_NE(job.output.find("*  Optimization is subject to the following Constraints  *"), std::string::npos) << job.output;
  EXPECT_NE(job.output.find("** Final Values for requested Constraints **"), std::string::npos) << job.output;
  const Archive a = readArchive(job.file("archive"));
  EXPECT_NEAR(a.energy, ref.energy, 1e-7);
  ASSERT_EQ(a.bohr.size(), ref.bohr.size());
  for (std::size_t i = 0; i < a.bohr.size(); ++i) EXPECT_NEAR(a.bohr[i], ref.bohr[i], 2e-4) << i;
  EXPECT_EQ(a.counts.substr(58, 8), "XOPT    ");
  std::istringstream line(ref.constraint);
  std::string kind;
  line >> kind;
  std::vector<double> items;
  for (double v; line >> v;) items.push_back(v);
  auto atom = [&](std::size_t k) { return static_cast<std::size_t>(items[k]) - 1; };
  if (kind == "TORS")
    EXPECT_NEAR(dihedral(a.bohr, atom(0), atom(1), atom(2), atom(3)), items[4], 1e-3);
  else
    EXPECT_NEAR(distance(a.bohr, atom(0), atom(1)) / 1.8897259885789233, items[2], 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Psi4Table, KelvoConstrained,
                         testing::Range(0, static_cast<int>(sizeof kConstrained / sizeof kConstrained[0])));

struct MinimumReference {
  const char* name;
  double energy;
  std::vector<double> bohr;  // C, N, H
};
const MinimumReference kPathMinima[] = {
#include "reaction_path_minima.inc"
};

// The three distances of a triatomic (Angstrom): 0-1, 0-2, 1-2.
std::array<double, 3> distances3(const std::vector<double>& bohr) {
  const double a = 1.8897259885789233;
  return {distance(bohr, 0, 1) / a, distance(bohr, 0, 2) / a, distance(bohr, 1, 2) / a};
}

double rmsApart(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  double s = 0;
  for (int k = 0; k < 3; ++k) s += (p[k] - q[k]) * (p[k] - q[k]);
  return std::sqrt(s / 3);
}

// The reaction path from the HCN-HNC saddle: a TSOPT step, then the path step (the composer's
// IRC split-off) from its archive. Every point is a molecule directory named in path order; the
// energies fall from the saddle both ways, and the ends are psi4's optimised HNC and HCN. A second
// path in the same directory would overwrite the first: it is refused and leaves everything.
TEST(KelvoJob, AReactionPathFallsFromTheSaddleBothWaysToTheMinima) {
  REQUIRE_PSI4();
  const SaddleReference* ref = nullptr;
  for (const SaddleReference& s : kSaddles)
    if (std::string(s.molecule) == "bridged HCN") ref = &s;
  ASSERT_NE(ref, nullptr);
  KelvoJob job(deckOf("TSOPT HF 3-21G", ref->molecule));
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  fs::rename(job.file("archive"), job.file("parchive"));
  writeFile(job.dir / "input", deckOf("HF 3-21G IRC", ref->molecule));
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(job.dir))
    if (e.is_directory() && fs::exists(e.path() / "_quorvel")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 5u);
  std::vector<double> energies;
  std::vector<std::vector<double>> geometries;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    EXPECT_NE(readFile(job.dir / n / "input").find("ENDCART"), std::string::npos);
    const Archive a = readArchive(job.dir / n / "archive");
    ASSERT_EQ(a.bohr.size(), 9u);
    EXPECT_EQ(a.counts.substr(33, 8), "RHF     ");
    energies.push_back(a.energy);
    geometries.push_back(a.bohr);
  }
  const auto top = std::max_element(energies.begin(), energies.end()) - energies.begin();
  EXPECT_NEAR(energies[static_cast<std::size_t>(top)], ref->energy, 1e-7);
  ASSERT_GT(top, 0);
  ASSERT_LT(static_cast<std::size_t>(top), energies.size() - 1);
  for (std::size_t k = 1; k < energies.size(); ++k) {
    if (static_cast<long>(k) <= top) EXPECT_GT(energies[k], energies[k - 1]) << k;
    else EXPECT_LT(energies[k], energies[k - 1]) << k;
  }
  // One end each minimum.
  const std::array<double, 3> hcn = distances3(kPathMinima[0].bohr), hnc = distances3(kPathMinima[1].bohr);
  const std::array<double, 3> first = distances3(geometries.front()), last = distances3(geometries.back());
  const bool hcnFirst = rmsApart(first, hcn) < rmsApart(first, hnc);
  EXPECT_LT(rmsApart(first, hcnFirst ? hcn : hnc), 0.01);
  EXPECT_LT(rmsApart(last, hcnFirst ? hnc : hcn), 0.01);
  // The step's own archive stays the saddle's.
  const Archive own = readArchive(job.file("archive"));
  EXPECT_NEAR(own.energy, ref->energy, 1e-7);
  EXPECT_EQ(own.counts.substr(58, 8), "TSOPT   ");
  EXPECT_FALSE(fs::exists(job.file("kelvo_scratch")));

  const std::string archive = readFile(job.file("archive"));
  const std::string firstPoint = readFile(job.dir / names.front() / "archive");
  const std::size_t earlierOutput = job.output.size();
  job.run();
  EXPECT_EQ(job.result.exitStatus, 1) << job.output;
  EXPECT_NE(job.retCode.find("of an earlier reaction path is in the way"), std::string::npos) << job.retCode;
  EXPECT_EQ(job.output.find("Running /", earlierOutput), std::string::npos) << job.output;
  EXPECT_EQ(readFile(job.file("archive")), archive);
  EXPECT_EQ(readFile(job.dir / names.front() / "archive"), firstPoint);
  std::size_t after = 0;
  for (const auto& e : fs::directory_iterator(job.dir)) after += e.is_directory() ? 1 : 0;
  EXPECT_EQ(after, names.size());
}

struct RecipeReference {
  const char* molecule;
  double g1, g2;                  // 0 K
  std::vector<double> components;  // in the order of the reference script
};
const RecipeReference kRecipes[] = {
#include "gaussian2_recipes.inc"
};

const RecipeReference& recipeOf(const std::string& molecule) {
  for (const RecipeReference& r : kRecipes)
    if (molecule == r.molecule) return r;
  return kRecipes[0];
}

// The number after a label in a text, or NaN.
double numberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.rfind(label);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

// G1 and G2 through the engine and the properties step: the engine leaves the components and the
// thermal terms in the property archive, the properties step combines them without the recipe's
// keyword, and its E0 is psi4's own recipe run directly (our masses); the heat of formation is
// NIST-JANAF's within the recipes' accuracy.
class KelvoRecipe : public testing::TestWithParam<int> {};

TEST_P(KelvoRecipe, ThePropertiesStepsEnergyIsPsi4sRecipe) {
  REQUIRE_PSI4();
  struct Case {
    const char* words;
    const char* molecule;
    double janaf;  // dHf(298.15 K), kcal/mol, NIST-JANAF 4th ed.
  } cases[] = {{"OPT G2", "water", -57.798}, {"OPT G1", "hydrogen fluoride", -65.32}};
  const Case& c = cases[GetParam()];
  SCOPED_TRACE(c.words + std::string(" ") + c.molecule);
  const RecipeReference& ref = recipeOf(c.molecule);
  const bool g2 = std::string(c.words).find("G2") != std::string::npos;
  std::string deck = deckOf(c.words, c.molecule);
  deck.insert(deck.find("ENDJOB"), "BEGINPROPIN\nENDPROPIN\n");
  KelvoJob job(deck);
  job.run();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  const std::string proparc = readFile(job.file("proparc"));
  EXPECT_NE(proparc.find(std::string("PROP VALUE GX_STEPS_COMPLETED =      ") + (g2 ? "-201" : "-101")), std::string::npos)
      << proparc;
  // Rows 12 + k of the recipes' table, and the large-basis (G2) or QCISD(T) (G1) energy.
  const std::vector<double> multi = property(job.file("proparc"), "MULTI_STEP_ENERGIES");
  ASSERT_EQ(multi.size(), 57u);
  const int rows[] = {12, 14, 22, 56, 26, 34, 38, 46};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(multi[static_cast<std::size_t>(rows[k] - 1)], ref.components[static_cast<std::size_t>(k)], 1e-7) << k;
  const std::vector<double> corr = property(job.file("proparc"), "CORR_ENERGIES");
  ASSERT_EQ(corr.size(), 2u);
  EXPECT_NEAR(corr[1], g2 ? ref.components[8] : ref.components[3], 1e-7);
  EXPECT_EQ(property(job.file("proparc"), "GX_THERMO").size(), 5u);
  const Archive a = readArchive(job.file("archive"));
  EXPECT_EQ(a.counts.substr(33, 8), "RHF     ");
  EXPECT_EQ(a.counts.substr(58, 8), "OPT     ");
  EXPECT_TRUE(a.hessian.empty());

  RunOptions o;
  o.args = {job.file("input").string()};
  o.env = isolatedHome(job.root.path());
  o.timeout = std::chrono::seconds(60);
  ASSERT_EQ(qv::e2e::run(backendPath("qv_property"), o).exitStatus, 0) << readFile(job.file("output"));
  const std::string output = readFile(job.file("output"));
  EXPECT_NEAR(numberAfter(output, " G2 energy (Eo)"), g2 ? ref.g2 : ref.g1, 1e-6) << output;
  // " dH(298)  <hartree>", then the kcal/mol on the next line.
  const std::string heat = output.substr(std::min(output.rfind(" dH(298)"), output.size()));
  EXPECT_NEAR(std::strtod(heat.c_str() + std::min(heat.find('\n'), heat.size()), nullptr), c.janaf, 2.0) << output;
}

INSTANTIATE_TEST_SUITE_P(Psi4Table, KelvoRecipe, testing::Range(0, 2));

// The SCF lines of a qv_abinitio output (PRINTLEV=2): electronic energy and RMS density change of
// each cycle.
struct ScfCycles {
  std::vector<double> energy, densityChange;
};

ScfCycles scfCycles(const std::string& output) {
  ScfCycles c;
  bool table = false;
  for (const std::string& l : linesOf(output)) {
    if (l.find("Iter   Elec. Energy") != std::string::npos) table = true;
    if (!table) continue;
    if (l.find("converged") != std::string::npos) break;
    int cycle = 0;
    double e = 0, de = 0, rms = 0;
    char delta[32];
    if (std::sscanf(l.c_str(), "%d %lf %31s %lf", &cycle, &e, delta, &rms) == 4 && cycle == static_cast<int>(c.energy.size()) + 1) {
      (void)de;
      c.energy.push_back(e);
      c.densityChange.push_back(rms);
    }
  }
  return c;
}

// Each archive as the previous archive of a Hartree-Fock job with GUESS=READ: its orbitals are
// that job's converged ones from the first cycle on (Cartesian and pure d, diffuse, UHF), and its
// energy that job's.
TEST(KelvoJob, ArchivedOrbitalsAreTheAbInitioBackEndsConvergedOnes) {
  REQUIRE_PSI4();
  struct Case {
    const char* kelvoWords;
    const char* abinitioWords;
    const char* molecule;
  } cases[] = {
      {"SOPT HF 6-31G*", "SOPT HF 6-31G*", "water"},
      {"SOPT HF 6-31G* PURED", "SOPT HF 6-31G* PURED", "water"},
      {"SOPT HF 6-31+G*", "SOPT HF 6-31+G*", "ammonia"},
      {"SOPT UHF 6-31G*", "SOPT UHF 6-31G*", "amidogen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kelvoWords) + " " + c.molecule);
    KelvoJob job(deckOf(c.kelvoWords, c.molecule));
    job.run();
    ASSERT_EQ(job.result.exitStatus, 0) << job.output;
    fs::rename(job.file("archive"), job.file("parchive"));
    fs::remove(job.file("output"));
    writeFile(job.file("input"), deckOf(std::string(c.abinitioWords) + " GUESS=READ PRINTLEV=2", c.molecule));
    RunOptions o;
    o.args = {job.file("input").string()};
    o.env = isolatedHome(job.root.path());
    o.timeout = std::chrono::seconds(120);
    const RunResult r = qv::e2e::run(backendPath("qv_abinitio"), o);
    const std::string output = readFile(job.file("output"));
    ASSERT_EQ(r.exitStatus, 0) << output;
    const ScfCycles cycles = scfCycles(output);
    ASSERT_FALSE(cycles.energy.empty()) << output;
    EXPECT_NEAR(cycles.energy.front(), cycles.energy.back(), 1e-8);
    // And both engines find the same Hartree-Fock energy.
    const std::size_t at = output.rfind("E(HF)  = ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::strtod(output.c_str() + at + 9, nullptr), readArchive(job.file("parchive")).energy, 1e-7);
    EXPECT_LE(cycles.densityChange.front(), 1e-8);
    EXPECT_LE(cycles.energy.size(), 3u);
  }
}

// A job directory with archives of an earlier step, whose bytes a refused or failed step must keep.
struct EarlierArchives {
  std::string archive = "earlier archive\n", properties = "earlier properties\n";
  void write(const KelvoJob& job) const {
    writeFile(job.file("archive"), archive);
    writeFile(job.file("proparc"), properties);
  }
  void expectKept(const KelvoJob& job) const {
    EXPECT_EQ(readFile(job.file("archive")), archive);
    EXPECT_EQ(readFile(job.file("proparc")), properties);
    EXPECT_FALSE(fs::exists(job.file("kelvo_scratch")));
  }
};

// psi4's QCISD(T) takes closed shells only: a recipe of an open shell is refused before psi4 runs.
TEST(KelvoJob, RecipesOfAnOpenShellAreRefused) {
  for (const char* words : {"OPT G2", "SOPT G1"}) {
    SCOPED_TRACE(words);
    KelvoJob job(deckOf(words, "amidogen"));
    const EarlierArchives earlier;
    earlier.write(job);
    job.run();
    const std::string line = std::string(words).substr(std::string(words).find(' ') + 1) +
                             " of an open shell is not available in this installation: psi4's QCISD(T) is closed-shell only";
    EXPECT_EQ(job.result.exitStatus, 1);
    EXPECT_NE(job.output.find("\n  " + line + "\n"), std::string::npos) << job.output;
    EXPECT_EQ(job.retCode, "    1 0 182 qv_kelvo\n" + line + "\n");
    earlier.expectKept(job);
  }
}

// A constraint section the ab initio back end refuses ends the step as there, before psi4 runs,
// with both archives as they were.
TEST(KelvoJob, AWrongConstraintSectionEndsTheStepBeforePsi4Runs) {
  REQUIRE_PSI4();
  struct Case {
    const char* section;
    const char* line;
  } cases[] = {
      {"DIST 1 9 1.0\n", "Incompatible constraints.  Check input"},
      {"DIST 1 2 -1.0\n", "Incompatible constraints.  Check input"},
      {"DIST -1 2 1.0\n", "Constraints on Ligand Points not implemented"},
      {"DIST 1 2 1.0\nDIST 1 3 1.0\nANGL 2 1 3 100\nDIST 2 3 1.5\nANGL 1 2 3 40\nANGL 1 3 2 40\nDIST 1 2 1.1\n"
       "DIST 1 3 1.1\nDIST 2 3 1.6\nDIST 1 2 1.2\n",
       "Too many constraints. Maximum allowed is   9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    KelvoJob job(constrainedDeck("OPT B3LYP 6-31G* CONSTRAIN", "water", c.section));
    const EarlierArchives earlier;
    earlier.write(job);
    job.run();
    EXPECT_EQ(job.result.exitStatus, 1) << job.output;
    EXPECT_NE(job.output.find(c.line), std::string::npos) << job.output;
    EXPECT_EQ(job.output.find("Running /"), std::string::npos) << job.output;
    EXPECT_NE(job.retCode.find(c.line), std::string::npos) << job.retCode;
    earlier.expectKept(job);
  }
}

TEST(KelvoJob, RefusedWordsEndWithStatus1AndOneLine) {
  struct Case {
    const char* program;
    const char* words;
    const char* line;
  } cases[] = {
      {"qv_kelvo", "SOPT CIS 6-31G*", "CIS is not available in this program"},
      {"qv_kelvo", "SOPT B3LYP CIS(D) 6-31G*", "CIS(D) is not available in this program"},
      {"qv_kelvo", "SOPT XCIS 6-31G*", "XCIS is not available in this program"},
      {"qv_kelvo", "SOPT RPA 6-31G*", "RPA is not available in this program"},
      {"qv_kelvo", "SOPT B3LYP UVVIS 6-31G*", "UVVIS is not available in this program"},
      {"qv_kelvo", "SOPT B3LYP ESTATE 6-31G*", "ESTATE is not available in this program"},
      {"qv_kelvo", "SOPT B3LYP NMR 6-31G*", "NMR is not available in this program"},
      {"qv_kelvo", "SOPT LMP2 6-31G*", "LMP2 is not available in this program"},
      {"qv_kelvo", "SOPT B3LYP LOCALIZED 6-31G*", "LOCALIZED is not available in this program"},
      {"qv_kelvo", "SOPT PBP 6-31G*", "PBP is not available in this program"},
      {"qv_kelvo", "SOPT MP2 MP2DEN 6-31G*", "MP2DEN is not available in this program"},
      {"qv_kelvo", "SOPT CCD 6-31G*", "CCD is not available in this installation"},
      {"qv_kelvo", "SOPT OD 6-31G*", "OD is not available in this installation"},
      {"qv_kelvo", "SOPT UQCISD(T) 6-31G*", "UQCISD(T) is not available in this installation"},
      {"qv_kelvo", "OPT CCSD(T) 6-31G*", "Gradients of CCSD(T) (OPT, FREQ) are not available in this installation"},
      {"qv_kelvo", "SOPT UMP4 6-31G*", "UMP4 is not available in this installation"},
      {"qv_kelvo", "G3", "G3 is not available in this installation: psi4 has no G3large or G3MP2large basis here"},
      {"qv_kelvo", "T1", "T1 is not available in this installation: no scaling data ships for it"},
      {"qv_kelvo", "TSOPT CCSD(T) 6-31G*", "Gradients of CCSD(T) (OPT, FREQ) are not available in this installation"},
      {"qv_kelvo", "OPT B3LYP 6-31G* IRC", "IRC runs in a step of its own, from the transition state in the previous archive"},
      {"qv_kelvo", "HF 3-21G IRC", "IRC needs the transition state of a TSOPT step in the previous archive: it holds none"},
      {"qv_kelvo", "CCSD(T) 6-31G* IRC", "Gradients of CCSD(T) (IRC) are not available in this installation"},
      {"qv_kelvo", "SOPT B3LYP STDECP", "STDECP: effective core potentials are not available in this installation"},
      {"Quorvel_LDFT", "SOPT B3LYP DN* NMR", "NMR is not available in this program"},
      {"qv_kelvo", "SOPT ROB3LYP 6-31G*", "ROB3LYP is not available in this installation"},
      // Careless words are refused, not run as the defaults (RHF, 6-31G*, Angstrom).
      {"qv_kelvo", "SOPT B3LPY 6-31G*", "Unrecognizable keyword: B3LPY"},
      {"qv_kelvo", "SOPT B3LYP ccpvdz", "Unrecognizable keyword: CCPVDZ"},
      {"qv_kelvo", "SOPT B3LYP 6-31G* UNITS=PARSECS",
       "Invalid units: PARSECS  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    KelvoJob job(deckOf(c.words, "water"));
    const EarlierArchives earlier;
    earlier.write(job);
    job.run(c.program);
    EXPECT_EQ(job.result.exitStatus, 1);
    EXPECT_NE(job.output.find(std::string("\n  ") + c.line + "\n"), std::string::npos) << job.output;
    EXPECT_EQ(job.retCode, std::string("    1 0 ") + (std::string(c.program) == "qv_kelvo" ? "182 qv_kelvo\n" : "183 Quorvel_LDFT\n") + c.line + "\n")
        << job.retCode;
    earlier.expectKept(job);
  }
}

// Decks whose molecule cannot be computed end before psi4 runs, with one line.
TEST(KelvoJob, HostileMoleculesEndWithStatus1BeforePsi4Runs) {
  struct Case {
    const char* what;
    std::string deck;
    const char* line;
    const char* printedEnd = "";  // what the printed line has after the reason
  } cases[] = {
      {"coincident atoms",
       "SOPT B3LYP 6-31G*\nwater\n0 1\n8 0.0 0.0 0.0\n1 0.0 0.0 0.0\n1 0.0 0.8 -0.5\nENDCART\nENDJOB\n",
       "Atoms too close together: no calculation is done"},
      {"charge and multiplicity",
       "SOPT B3LYP 6-31G*\nwater\n-999999999 -5\n8 0.0 0.0 0.117790\n1 0.0 0.755453 -0.471161\n"
       "1 0.0 -0.755453 -0.471161\nENDCART\nENDJOB\n",
       "Specified multiplicity is impossible in this molecule"},
      {"bohr taken for Angstrom",
       "SOPT B3LYP 6-31G* UNITS=AU\nwater\n0 1\n8 0.0 0.0 0.0\n1 0.0 0.0 0.7\n1 0.0 0.7 0.0\nENDCART\nENDJOB\n",
       "Atoms too close together: no calculation is done"},
      {"a coordinate that is not a number",
       "SOPT B3LYP 6-31G*\nwater\n0 1\n8 NAN 0.0 0.0\n1 0.0 0.755453 -0.471161\n1 0.0 -0.755453 -0.471161\nENDCART\nENDJOB\n",
       "Error while attempting to convert \"NAN\" to a floating point number", " "},
      {"an infinite coordinate",
       "SOPT B3LYP 6-31G*\nwater\n0 1\n8 0.0 -INF 0.0\n1 0.0 0.755453 -0.471161\n1 0.0 -0.755453 -0.471161\nENDCART\nENDJOB\n",
       "Error while attempting to convert \"-INF\" to a floating point number", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KelvoJob job(c.deck);
    const EarlierArchives earlier;
    earlier.write(job);
    job.run();
    EXPECT_EQ(job.result.exitStatus, 1) << job.output;
    EXPECT_NE(job.output.find(std::string("\n  ") + c.line + c.printedEnd + "\n"), std::string::npos) << job.output;
    EXPECT_EQ(job.output.find("Running /"), std::string::npos) << job.output;
    EXPECT_EQ(job.retCode, std::string("    1 0 182 qv_kelvo\n") + c.line + "\n") << job.retCode;
    earlier.expectKept(job);
  }
}

// A stand-in psi4 (a shell script first on PATH): it keeps its arguments, the request and the
// thread and memory settings it was given, and leaves the result its mode says.
fs::path fakePsi4(const fs::path& folder, const std::string& mode) {
  fs::create_directories(folder);
  const fs::path script = folder / "psi4";
  std::string body = "#!/bin/sh\n"
                     "echo \"$@\" > \"" + (folder / "arguments").string() + "\"\n"
                     "/bin/cp request.json \"" + (folder / "request.json").string() + "\"\n"
                     "pwd > \"" + (folder / "folder").string() + "\"\n";
  if (mode == "short") body += "printf '{\"natoms\": 3, \"nbf\": 19, \"nm' > result.json\n";
  else if (mode == "nan") body += "printf '{\"natoms\": 3, \"nbf\": 1, \"nmo\": 1, \"energy\": NaN}' > result.json\n";
  else if (mode == "error") body += "echo 'PsiException: the stand-in fails' > psi4.out\nexit 0\n";
  else if (mode == "sleep") body += "exec /bin/sleep 30\n";
  std::ofstream(script) << body;
  fs::permissions(script, fs::perms::owner_all);
  return folder;
}

TEST(KelvoJob, WithoutPsi4OrAUsableResultTheStepFailsAndKeepsBothArchives) {
  struct Case {
    const char* mode;
    const char* says;
  } cases[] = {
      {"none", "psi4 (the program psi4) is not available in this installation"},
      {"short", "psi4 computed no usable result: the result is not complete"},
      {"nan", "psi4 computed no usable result: the result is not complete"},
      {"error", "PsiException: the stand-in fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    KelvoJob job(deckOf("SOPT B3LYP 6-31G*", "water"));
    const EarlierArchives earlier;
    earlier.write(job);
    const fs::path bin = job.root.path() / "bin";
    if (std::string(c.mode) == "none") fs::create_directories(bin);
    else fakePsi4(bin, c.mode);
    job.run("qv_kelvo", {{"PATH", bin.string()}});
    EXPECT_EQ(job.result.exitStatus, 1) << job.output;
    EXPECT_NE(job.output.find(c.says), std::string::npos) << job.output;
    earlier.expectKept(job);
  }
}

TEST(KelvoJob, ThreadsMemoryAndScratchReachPsi4) {
  KelvoJob job(deckOf("SOPT B3LYP 6-31G*", "water"));
  const fs::path bin = fakePsi4(job.root.path() / "bin", "short");
  // The job's memory limit is the preference the job programs share.
  const fs::path prefs = job.root.path() / "prefs";
  ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
  qv::prefs::resetCache();
  qv::prefs::setValue(qv::prefs::kSuiteDomain, "JobMaxMemoryMB", qv::prefs::Value(std::int64_t{300}));
  ASSERT_TRUE(qv::prefs::synchronize(qv::prefs::kSuiteDomain));
  ::unsetenv("QUORVEL_PREFS_DIR");
  qv::prefs::resetCache();
  job.run("qv_kelvo", {{"PATH", bin.string()}});
  const std::string scratch = job.file("kelvo_scratch").string();
  const std::string arguments = readFile(bin / "arguments");
  EXPECT_NE(arguments.find("--skip-preprocessor -n 2 --scratch " + scratch + " -i "), std::string::npos) << arguments;
  EXPECT_NE(arguments.find("kelvo_driver.py -o psi4.out"), std::string::npos) << arguments;
  EXPECT_EQ(readFile(bin / "folder"), scratch + "\n");
  const nlohmann::json request = nlohmann::json::parse(readFile(bin / "request.json"));
  EXPECT_EQ(request["memory_bytes"].get<std::int64_t>(), std::int64_t{300} * 1048576) << job.output;
  EXPECT_EQ(request["method"], "b3lyp");
  EXPECT_EQ(request["reference"], "rks");
  EXPECT_TRUE(request["basis"]["text"].get<std::string>().rfind("cartesian\n", 0) == 0);
}

// A job monitor that takes one transaction on 127.0.0.1 and answers it "%SUCCESS".
struct OneTransactionMonitor {
  int listener = -1;
  std::string port, received;
  std::thread thread;
  OneTransactionMonitor() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t n = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    port = std::to_string(ntohs(a.sin_port));
    thread = std::thread([this] {
      const int c = ::accept(listener, nullptr, nullptr);
      if (c < 0) return;
      char buffer[4096];
      for (ssize_t k; (k = ::read(c, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(k));
        const std::size_t nl = received.find('\n');
        if (nl != std::string::npos && received.size() >= nl + 1 + std::stoul(received.substr(7, nl - 7))) break;
      }
      const char reply[] = "%SUCCESS\n";
      (void)!::write(c, reply, sizeof reply - 1);
      ::close(c);
    });
  }
  ~OneTransactionMonitor() {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    if (thread.joinable()) thread.join();
  }
};

TEST(KelvoJob, WithAMonitorTheStepReportsItsOwnCpuTime) {
  KelvoJob job(deckOf("SOPT B3LYP 6-31G*", "water"));
  const fs::path bin = fakePsi4(job.root.path() / "bin", "short");
  OneTransactionMonitor monitor;
  const std::string key = "user:host:0000001234:0001:0001:0002:0000:0000:0000:0000:0000:00";
  job.run("qv_kelvo", {{"PATH", bin.string()}, {"QUORVEL_MACX_JOB_HEADER", key}, {"QV_MONITOR_PORT_STR", monitor.port},
                       {"QUOR_EXEC", (buildRoot() / "SharedSupport").string()}});
  EXPECT_EQ(job.result.exitStatus, 1);
  if (monitor.thread.joinable()) monitor.thread.join();
  ASSERT_EQ(monitor.received.rfind("ACCCPU|", 0), 0u) << monitor.received;
  const std::string payload = monitor.received.substr(monitor.received.find('\n') + 1);
  EXPECT_EQ(payload.rfind(key + "CPU=\"", 0), 0u) << payload;
  EXPECT_EQ(payload.back(), '\n');
}

// Whether a process still runs whose command line names the folder.
bool processMentions(const std::string& text) {
  DIR* proc = ::opendir("/proc");
  bool found = false;
  while (dirent* e = proc != nullptr ? ::readdir(proc) : nullptr) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline");
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    if (cmd.find(text) != std::string::npos) found = true;
  }
  if (proc != nullptr) ::closedir(proc);
  return found;
}

TEST(KelvoJob, TerminationInFrequenciesStopsPsi4AndKeepsBothArchives) {
  REQUIRE_PSI4();
  KelvoJob job(deckOf("SOPT HF 3-21G FREQ", "water"));
  const EarlierArchives earlier;
  earlier.write(job);
  job.run("qv_kelvo", {}, SIGTERM, job.file("kelvo_scratch") / "psi4.out");
  ASSERT_TRUE(job.result.signalSent);
  EXPECT_EQ(job.result.exitStatus, 14) << job.output;
  EXPECT_NE(job.retCode.find("Terminated by request"), std::string::npos);
  earlier.expectKept(job);
  EXPECT_FALSE(processMentions(job.file("kelvo_scratch").string()));
}

// This test process's child whose command line is exactly program and argument, or 0. Only a
// child of ours: a process the step starts has the step's command line until its exec, and a
// signal meant for the step must not reach it.
pid_t processRunning(const std::string& program, const std::string& argument) {
  pid_t found = 0;
  const std::string ours = std::to_string(::getpid());
  DIR* proc = ::opendir("/proc");
  while (dirent* e = proc != nullptr ? ::readdir(proc) : nullptr) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    std::ifstream in(dir + "/cmdline");
    const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmd != program + '\0' + argument + '\0') continue;
    // stat: "pid (comm) state ppid ..."; comm may hold spaces, so read from its closing bracket.
    std::ifstream statFile(dir + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream rest(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
    std::string state, parent;
    if (rest >> state >> parent && parent == ours) found = static_cast<pid_t>(std::atoi(e->d_name));
  }
  if (proc != nullptr) ::closedir(proc);
  return found;
}

// A termination request while psi4 is in a correlated part (its coupled-cluster code; a recipe's
// single points) ends the step with status 14, both archives as they were and psi4 gone. The
// request goes once psi4's output shows that part begun, and it takes over a second from there.
TEST(KelvoJob, TerminationInACorrelatedRunStopsPsi4AndKeepsBothArchives) {
  REQUIRE_PSI4();
  struct Case {
    const char* words;
    const char* molecule;
    const char* begun;    // psi4's output line of the part
    const char* notDone;  // not yet in it when the request goes
  } cases[] = {
      {"SOPT CCSD(T) 6-311G**", "ethane", "CCENERGY", "CCSD total energy"},
      {"OPT G2", "water", "Basis Set: 6-311G(D_P)", "Basis Set: 6-311+G(3DF_2P)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    KelvoJob job(deckOf(c.words, c.molecule));
    const EarlierArchives earlier;
    earlier.write(job);
    bool sent = false, inside = false;
    // A jthread, so that a failure inside run() still joins it rather than ending the process.
    std::jthread watcher([&] {
      const fs::path out = job.file("kelvo_scratch") / "psi4.out";
      const std::string program = backendPath("qv_kelvo").string(), input = (job.dir / "input").string();
      for (int i = 0; i < 6000 && !sent; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code ec;
        if (!fs::exists(out, ec) || readFile(out).find(c.begun) == std::string::npos) continue;
        if (const pid_t pid = processRunning(program, input); pid > 0) {
          inside = readFile(out).find(c.notDone) == std::string::npos;
          sent = ::kill(pid, SIGTERM) == 0;
        }
      }
    });
    job.run();
    watcher.join();
    ASSERT_TRUE(sent) << job.output;
    EXPECT_TRUE(inside);
    EXPECT_EQ(job.result.exitStatus, 14) << job.output;
    EXPECT_NE(job.retCode.find("Terminated by request"), std::string::npos) << job.retCode;
    earlier.expectKept(job);
    EXPECT_FALSE(processMentions(job.file("kelvo_scratch").string()));
  }
}

// Stepwell stops a step with SIGKILL: psi4 must not compute on for nobody (an optimisation with
// frequencies, which would run for many seconds more).
TEST(KelvoJob, AKilledStepTakesPsi4WithIt) {
  REQUIRE_PSI4();
  KelvoJob job(deckOf("OPT B3LYP 6-31G* FREQ", "water"));
  job.run("qv_kelvo", {}, SIGKILL, job.file("kelvo_scratch") / "psi4.out");
  ASSERT_TRUE(job.result.signalSent);
  EXPECT_EQ(job.result.termSignal, SIGKILL);
  bool running = true;
  for (int i = 0; i < 50 && running; ++i) {
    running = processMentions(job.file("kelvo_scratch").string());
    if (running) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(running);
}

TEST(KelvoJob, LdftPropertyInputIsThePropertiesStepsAndLeavesBothArchives) {
  KelvoJob job(deckOf("SOPT SVWN DN* DOPROPIN", "water"));
  const EarlierArchives earlier;
  earlier.write(job);
  job.run("Quorvel_LDFT", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(job.result.exitStatus, 0) << job.output;
  earlier.expectKept(job);
}

}  // namespace

namespace {

// While psi4 runs, the step's progress line follows its SCF cycles, so a runner (and the user
// watching the monitor) sees that an engine step of minutes lives.
TEST(KelvoJob, TheProgressLineFollowsPsi4WhileItRuns) {
  REQUIRE_PSI4();
  // An optimisation: an SCF at each geometry.
  KelvoJob job(deckOf("OPT B3LYP 6-31G*", "water"));
  std::atomic<bool> done{false};
  std::thread step([&] {
    job.run("qv_kelvo", {{"QUORVEL_STEP_PROGRESS", "1"}});
    done = true;
  });
  std::vector<std::string> seen;
  while (!done) {
    std::ifstream in(job.file("progress"));
    std::string line;
    if (std::getline(in, line) && (seen.empty() || seen.back() != line)) seen.push_back(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  step.join();
  ASSERT_EQ(job.result.exitStatus, 0) << job.output;
  std::set<std::string> scfs;
  int cycles = 0;
  for (const std::string& l : seen) {
    EXPECT_EQ(l.rfind("psi4 SCF ", 0), 0u) << l;
    if (l.find(", cycle ") != std::string::npos) ++cycles;
    scfs.insert(l.substr(0, l.find(',')));
  }
  EXPECT_GE(scfs.size(), 2u) << "the line did not follow psi4's SCFs";
  EXPECT_GE(cycles, 2) << "the line did not follow psi4's SCF cycles";
}

}  // namespace

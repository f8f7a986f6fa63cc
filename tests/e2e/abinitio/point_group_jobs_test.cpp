// qv_abinitio energies across the point groups: every group the symmetry search returns runs the
// SCF in it, and gives the energy of the run without symmetry and that of psi4 in the same basis.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

struct PointGroupCase {
  const char* molecule;
  const char* group;  // printable name of the group the search finds
  const char* basis;
  int charge, multiplicity;
  double psi4;        // hartree
  const char* atoms;  // "El x y z" lines, bohr
};

const PointGroupCase kCases[] = {
#include "point_group_energies.inc"
};

// How close the energies come. The direct build drops quartets below 1e-8 sqrt(W) of the density
// change each cycle, and the integral tables carry the kernels to about 1e-12 per integral; over a
// molecule the two leave up to 1e-7 against psi4 (more for the many heavy-atom quartets of SF6 in
// STO-3G). The runs with symmetry reuse one quartet's integrals for its images, so they differ from
// the plain runs by the same order. A fault in the symmetry code shows as 1e-4 or more.
struct Tolerances {
  const char* molecule;
  const char* basis;
  double symmetric, psi4;
};
const Tolerances kLooser[] = {
    {"sulfur_hexafluoride", "STO-3G", 1e-7, 7e-7},
};

Tolerances tolerancesOf(const PointGroupCase& c) {
  for (const Tolerances& t : kLooser)
    if (std::string(t.molecule) == c.molecule && std::string(t.basis) == c.basis) return t;
  return {c.molecule, c.basis, 1e-7, 3e-7};
}

struct JobOutcome {
  RunResult result;
  std::string output;
  std::string group;  // printable, from the "Point Group" line
  double energy = 0.0;
  bool hasEnergy = false;
};

std::string printable(const std::string& code, int order) {
  std::string g = code.substr(0, 3);
  while (!g.empty() && g.back() == ' ') g.pop_back();
  if (g.size() > 1 && g[1] == 'N') g[1] = static_cast<char>('0' + order);
  for (std::size_t i = 1; i < g.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(g[i]))) g[i] = static_cast<char>(std::tolower(g[i]));
  return g;
}

// Runs the case in a job directory of its own, converged well below the tolerances. The Hueckel guess (minimal basis only) keeps STO-3G runs off the excited
// solutions the core guess can reach.
JobOutcome runCase(const PointGroupCase& c, bool symmetry) {
  TempDir root("qv-pg");
  const fs::path dir = root.path() / (std::string(c.molecule) + ".qmol_Fld");
  std::ostringstream deck;
  deck << (c.multiplicity == 1 ? "RHF " : "UHF ") << c.basis
       << " UNITS=AU CONVERGE=1.0E-9 PRINTLEV=2" << (std::string(c.basis) == "STO-3G" ? " GUESS=HUCKEL" : "")
       << (symmetry ? "" : " NOSYMTRY") << "\n"
       << c.molecule << "\n"
       << c.charge << " " << c.multiplicity << "\n"
       << c.atoms << "\nENDCART\nENDJOB\n";
  writeFile(dir / "input", deck.str());
  RunOptions options;
  options.args = {(dir / "input").string()};
  options.env = isolatedHome(root.path());
  options.timeout = std::chrono::seconds(120);
  JobOutcome out;
  out.result = run(backendPath("qv_abinitio"), options);
  if (fs::exists(dir / "output")) out.output = readFile(dir / "output");
  std::istringstream lines(out.output);
  for (std::string l; std::getline(lines, l);) {
    char code[4] = "";
    int order = 0;
    if (std::sscanf(l.c_str(), "  Point Group = %3c Order = %d", code, &order) == 2)
      out.group = printable(std::string(code, 3), order);
    if (l.rfind("  E(HF)  = ", 0) == 0)
      out.hasEnergy = std::sscanf(l.c_str(), "  E(HF)  = %lf", &out.energy) == 1;
  }
  return out;
}

void PrintTo(const PointGroupCase& c, std::ostream* os) {
  *os << c.molecule << " " << c.basis << " " << c.charge << " " << c.multiplicity;
}

class PointGroupEnergy : public ::testing::TestWithParam<PointGroupCase> {};

TEST_P(PointGroupEnergy, SymmetricAndPlainRunsGiveThePsi4Energy) {
  const PointGroupCase& c = GetParam();
  const JobOutcome sym = runCase(c, true);
  const JobOutcome plain = runCase(c, false);
  for (const JobOutcome* o : {&sym, &plain}) {
    ASSERT_TRUE(o->result.exited) << "signal " << o->result.termSignal;
    ASSERT_EQ(o->result.exitStatus, 0) << o->output;
    ASSERT_TRUE(o->hasEnergy) << o->output;
  }
  EXPECT_EQ(sym.group, c.group);
  EXPECT_EQ(plain.group, "C1");
  const Tolerances t = tolerancesOf(c);
  EXPECT_NEAR(sym.energy, plain.energy, t.symmetric);
  EXPECT_NEAR(sym.energy, c.psi4, t.psi4);
  EXPECT_NEAR(plain.energy, c.psi4, t.psi4);
}

std::string caseName(const ::testing::TestParamInfo<PointGroupCase>& info) {
  std::string name = std::string(info.param.molecule) + "_" + info.param.basis + "_" +
                     std::to_string(info.param.charge) + "_" + std::to_string(info.param.multiplicity);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, PointGroupEnergy, ::testing::ValuesIn(kCases), caseName);

}  // namespace

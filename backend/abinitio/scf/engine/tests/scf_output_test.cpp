// The printed lines of a direct SCF: cycle table, convergence and energy lines, timing table,
// the failure banner, and the jobs that stop (multiplicity, memory, singular overlap).
#include <gtest/gtest.h>

#include <string>

#include "scf_test_support.h"

using qv::scf::ScfConvergenceKind;
using qv::scf::ScfGuess;
using qv::scf::ScfRun;
using qv::scf::ScfSymmetry;

using namespace qv;
using namespace qv::scf_test;

namespace {

int find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i] == text) return i;
  return -1;
}

int findPrefix(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return -1;
}

const std::vector<std::string> kHead = {
    "", "  " + std::string(47, ' ') + "               Cputime ",
    "  Iter   Elec. Energy (a.u.)    Del E     RMS P    DIIS Acurcy (minutes)",
    "  ----   -------------------  --------  ---------- ----------- ----------"};

TEST(DirectScfOutput, CycleTableAndSummaryLines) {
  const TestMolecule m = molecule("water");
  const Basis b = basisFor(m, "STO-3G");
  Options o(1, 0.0, 2);
  ScfRun r;
  const Printed p = printedBy([&] { r = run(m, b, 0, 1, o); });
  ASSERT_EQ(r.status, 0);
  const auto& L = p.lines;
  const int core = find(L, "  Core Guess");
  ASSERT_GT(core, 0);
  EXPECT_EQ(L[core - 1], "");
  EXPECT_EQ(L[core + 1], "  Nuclear Repulsion Energy =       9.189310121");
  const int head = core + 2;
  ASSERT_LT(head + 4, static_cast<int>(L.size()));
  EXPECT_EQ(std::vector<std::string>(L.begin() + head, L.begin() + head + 4), kHead);
  // Each cycle: the tolerance line, then 2X I3 5X F16.9 4X G8.2 3X G8.2 4X G8.2 3X F8.3.
  int cycles = 0;
  for (int i = head + 4; findPrefix(L, "  Integral/Density Tolerance this cycle is: ", i) == i; i += 2) {
    EXPECT_EQ(L[i].size(), 52u) << L[i];
    const std::string& c = L[i + 1];
    ASSERT_EQ(c.size(), 72u) << c;
    EXPECT_EQ(std::stoi(c.substr(2, 3)), ++cycles);
    EXPECT_EQ(c.substr(0, 2) + c.substr(5, 5), "       ");
    EXPECT_EQ(c[16], '.');  // F16.9
    EXPECT_EQ(c.substr(68, 1), ".");  // F8.3
  }
  EXPECT_GE(cycles, 3);
  const int conv = findPrefix(L, "  RMS Density converged to ");
  ASSERT_GT(conv, 0);
  EXPECT_EQ(L[conv - 1], "");
  EXPECT_EQ(L[conv].substr(35), " in " + std::string(cycles < 10 ? "  " : " ") + std::to_string(cycles) + " cycles");
  EXPECT_EQ(L[conv + 1], "");
  // psi4 1.3.2 with our basis (psi4_scf_energies.inc): -74.963027930639.
  EXPECT_EQ(L[conv + 2], "  E(HF) =     -74.963027931");
  EXPECT_EQ(std::vector<std::string>(L.begin() + conv + 3, L.begin() + conv + 7),
            (std::vector<std::string>{"", "   Routine    Cputime (secs)   Elapsed Time (secs)",
                                      "   -------    --------------   -------------------", ""}));
  const char* rows[5] = {"    ONEE     ", "    TWOE     ", "    SCF      ", "    GRAD     ", "    Total    "};
  for (int k = 0; k < 5; ++k) {
    const std::string& row = L[conv + 7 + k];
    EXPECT_EQ(row.substr(0, 13), rows[k]);
    EXPECT_EQ(row.size(), 41u) << row;
  }
  EXPECT_EQ(L[conv + 12], "");
  EXPECT_EQ(static_cast<int>(L.size()), conv + 13);
}

TEST(DirectScfOutput, UhfHeadAndSpinLine) {
  const TestMolecule m = molecule("hydroxyl");
  const Basis b = basisFor(m, "STO-3G");
  Options o(2, 0.0, 2);
  ScfRun r;
  const Printed p = printedBy([&] { r = run(m, b, 0, 2, o); });
  ASSERT_EQ(r.status, 0);
  const int h = find(p.lines, "  UHF direct SCF procedure requested");
  ASSERT_GT(h, 0);
  EXPECT_EQ(p.lines[h - 1], "");
  EXPECT_EQ(std::vector<std::string>(p.lines.begin() + h + 1, p.lines.begin() + h + 4),
            std::vector<std::string>(kHead.begin() + 1, kHead.end()));
  const int conv = findPrefix(p.lines, "  RMS Density converged to ");
  ASSERT_GT(conv, 0);
  EXPECT_EQ(p.lines[conv].substr(p.lines[conv].size() - 17), "  <S**2> = 0.7533");
}

TEST(DirectScfOutput, QuietAtPrintLevelOne) {
  const TestMolecule m = molecule("water");
  const Basis b = basisFor(m, "STO-3G");
  Options o(1);
  ScfRun r;
  const Printed p = printedBy([&] { r = run(m, b, 0, 1, o); });
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(p.lines.empty());
  // The driver's default threshold was used, and the caller's settings keep none.
  EXPECT_EQ(r.convergence.kind, ScfConvergenceKind::rmsDensity);
  EXPECT_EQ(r.convergence.value, 5.0e-6);
  EXPECT_FALSE(o.converge.has_value());
}

TEST(DirectScfFailures, CycleLimitGivesStatusAndBanner) {
  const TestMolecule m = molecule("water");
  const Basis b = basisFor(m, "STO-3G");
  Options o(1);
  o.maxCycles = 3;
  ScfRun r;
  const Printed p = printedBy([&] { r = run(m, b, 0, 1, o); });
  EXPECT_EQ(r.status, -29);
  EXPECT_LT(r.energy, -70.0);
  ASSERT_EQ(p.lines.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(p.lines.begin(), p.lines.begin() + 8),
            (std::vector<std::string>{"", "", "  ********************************************",
                                      "  **  SCF failed to converge in Direct SCF  **",
                                      "  ********************************************", "", "", ""}));
  EXPECT_EQ(p.lines[8].substr(0, 17), "  RMS Density is ");
  EXPECT_EQ(p.lines[8].substr(25), " after   3 cycles");
}

TEST(DirectScfFailures, JobsThatStop) {
  const TestMolecule m = molecule("water");
  const Basis b = basisFor(m, "STO-3G");
  {
    Options o(2);  // a doublet of ten electrons
    const Printed p = printedBy([&] { run(m, b, 0, 2, o); });
    EXPECT_EQ(p.stopStatus, 1);
    EXPECT_EQ(p.lines, (std::vector<std::string>{
                           "", "  ***ERROR*** Spin Multiplicity inconsistent with the number of electrons", ""}));
  }
  {
    Options o(1);
    const Printed p = printedBy([&] { run(m, b, 0, 1, o, nullptr, 20000); });
    EXPECT_EQ(p.stopStatus, 9);
    const int i = find(p.lines, "  Not enough space for efficient Direct SCF");
    ASSERT_GE(i, 0);
    EXPECT_EQ(p.lines[i + 1].substr(0, 19), "  available space: ");
    EXPECT_EQ(p.lines[i + 2].substr(27), " more.  See keyword EXTRAMEM");
  }
  {
    // Two hydrogen atoms on one point: two identical basis functions.
    const TestMolecule h2{{1, 1}, {0, 0, 0, 0, 0, 0}};
    const Basis bh = basisFor(h2, "STO-3G");
    Options o(1);
    const Printed p = printedBy([&] { run(h2, bh, 0, 1, o); });
    EXPECT_EQ(p.stopStatus, 1);
    EXPECT_GE(find(p.lines, "  Numerical instability detected in FORMV: "), 0);
  }
}

}  // namespace

namespace {

TEST(DirectScfGuess, ArchiveFallbackAndHueckel) {
  const TestMolecule m = molecule("water");
  const Basis b = basisFor(m, "STO-3G");
  Options core(1, 1e-9);
  const ScfRun ref = run(m, b, 0, 1, core);
  ASSERT_EQ(ref.status, 0);
  // GUESS=READ without a previous archive: the core guess, and the job remembers it.
  Options read(1, 1e-9, 2);
  read.guess = ScfGuess::read;
  ScfRun r;
  const Printed p = printedBy([&] { r = run(m, b, 0, 1, read); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read.guess, ScfGuess::core);
  EXPECT_GE(find(p.lines, " Initial Wavfunction failed. Using core guess"), 0);
  EXPECT_NEAR(r.energy, ref.energy, 1e-10);
  // Hueckel orbitals of the minimal basis reach the same state.
  Options hu(1, 1e-9);
  hu.guess = ScfGuess::huckel;
  EXPECT_NEAR(run(m, b, 0, 1, hu).energy, ref.energy, 1e-10);
}

TEST(DirectScfGuess, AnOpenShellWithoutAnArchiveStartsFromTheGwhMatrix) {
  // NO2 doublet, UHF/3-21G: from the core Hamiltonian the SCF settles in the 2B1 state; psi4
  // 1.3.2 (SAD guess, stable under every orbital rotation) finds 2A1 at -202.8427981078
  // (tests/reference/abinitio/psi4_open_shell_states.py). GUESS=CORE, asked for, stays literal.
  for (const bool useGroup : {false, true}) {
    SCOPED_TRACE(useGroup ? "C2v" : "no symmetry");
    ScfSymmetry sym;
    const TestMolecule mol = useGroup ? symmetric("nitrogen_dioxide", sym) : molecule("nitrogen_dioxide");
    const Basis b = basisFor(mol, "3-21G");
    const bool symmetric = useGroup;
    Options core(2, 1e-8);
    const ScfRun excited = run(mol, b, 0, 2, core, symmetric ? &sym : nullptr);
    ASSERT_EQ(excited.status, 0);
    Options read(2, 1e-8, 2);
    read.guess = ScfGuess::read;
    ScfRun r;
    const Printed p = printedBy([&] { r = run(mol, b, 0, 2, read, symmetric ? &sym : nullptr); });
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(read.readFailed);
    EXPECT_GE(find(p.lines, "  GWH Guess"), 0);
    EXPECT_LT(find(p.lines, "  Core Guess"), 0);
    EXPECT_NEAR(r.energy, -202.8427981078, 1e-7);
    EXPECT_GT(excited.energy - r.energy, 0.05);
  }
}

}  // namespace

namespace {

int convergedCycles(const std::vector<std::string>& lines) {
  const int conv = findPrefix(lines, "  RMS Density converged to ");
  return conv < 0 ? -1 : std::stoi(lines[conv].substr(39, 3));
}

// The cycle that rebuilt the Fock matrix from the whole density after converging on the carried
// one: the last whose screening tolerance jumps (tight over the whole density, against the small
// density changes of its predecessor); 0 when there is none.
int rebuildCycle(const std::vector<std::string>& lines) {
  const std::string head = "  Integral/Density Tolerance this cycle is: ";
  std::vector<double> tau;
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) tau.push_back(std::stod(l.substr(head.size())));
  int cycle = 0;
  for (std::size_t c = 1; c < tau.size(); ++c)
    if (tau[c] > 10.0 * tau[c - 1]) cycle = static_cast<int>(c) + 1;
  return cycle;
}

// A run converges on a Fock matrix built from the whole density: when the increments since the
// last full build carry too much screening error, one more cycle rebuilds it. At the cycle limit
// the run keeps the energy it has instead of failing.
TEST(DirectScfFailures, ConvergenceInTheLastAllowedCycleSucceeds) {
  const TestMolecule m = molecule("ethylene");
  const Basis b = basisFor(m, "6-31G*");
  Options free(1, 1e-9, 2);
  ScfRun full;
  const Printed fp = printedBy([&] { full = run(m, b, 0, 1, free); });
  ASSERT_EQ(full.status, 0);
  const int n = convergedCycles(fp.lines), rebuild = rebuildCycle(fp.lines);
  ASSERT_GT(rebuild, 2);
  ASSERT_LE(rebuild, n);
  // Limited to the cycle before the rebuild, the run stops where the free run went on.
  for (int limit : {rebuild - 1, n}) {
    Options o(1, 1e-9, 2);
    o.maxCycles = limit;
    ScfRun r;
    const int cycles = convergedCycles(printedBy([&] { r = run(m, b, 0, 1, o); }).lines);
    EXPECT_EQ(r.status, 0) << limit;
    EXPECT_EQ(cycles, limit);
    EXPECT_NEAR(r.energy, full.energy, limit < n ? 1e-7 : 1e-10) << limit;
  }
}

}  // namespace

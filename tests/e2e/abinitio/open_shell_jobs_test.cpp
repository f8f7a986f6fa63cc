// qv_abinitio on radicals and a triplet with no earlier archive: the UHF reaches the ground state
// psi4 finds (the core Hamiltonian alone leads NO2 and NH2 to excited states 0.08 hartree above).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "abinitio_job.h"
#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;
using namespace abinitio_e2e;

struct OpenShellCase {
  const char* molecule;
  int charge, multiplicity;
  double psi4;        // hartree
  double spinSquared;
  const char* atoms;  // "El x y z" lines, bohr
};

const OpenShellCase kCases[] = {
#include "open_shell_states.inc"
};

// The number after the last occurrence of the label in the output, or NaN.
double lastNumberAfter(const std::string& out, const std::string& label) {
  const std::size_t at = out.rfind(label);
  return at == std::string::npos ? std::nan("") : std::atof(out.c_str() + at + label.size());
}

struct Outcome {
  RunResult result;
  std::string output;
};

Outcome runDeck(const OpenShellCase& c, const std::string& keywords) {
  TempDir root("qv-open");
  const fs::path dir = root.path() / (std::string(c.molecule) + ".qmol_Fld");
  fs::create_directories(dir);
  std::ostringstream deck;
  deck << keywords << "\n" << c.molecule << "\n" << c.charge << " " << c.multiplicity << "\n" << c.atoms
       << "\nENDCART\nENDJOB\n";
  writeFile(dir / "input", deck.str());
  RunOptions options;
  options.args = {(dir / "input").string()};
  options.env = isolatedHome(root.path());
  options.timeout = std::chrono::seconds(600);
  Outcome o;
  o.result = run(backendPath("qv_abinitio"), options);
  if (fs::exists(dir / "output")) o.output = readFile(dir / "output");
  return o;
}

TEST(OpenShellJobs, AFreshUhfReachesPsi4sGroundState) {
  // With and without the point group: the symmetry-adapted orbitals keep the guess's occupation
  // pattern, so a wrong start would show in both.
  for (const OpenShellCase& c : kCases) {
    for (const char* symmetry : {"", " NOSYMTRY"}) {
      // The drug-sized radical once: its point group is C1 anyway.
      if (*symmetry != '\0' && std::string(c.molecule) == "tempo") continue;
      SCOPED_TRACE(std::string(c.molecule) + symmetry);
      const Outcome o = runDeck(c, std::string("UHF 3-21G UNITS=AU CONVERGE=1.0E-8 PRINTLEV=2") + symmetry);
      ASSERT_TRUE(o.result.exited && o.result.exitStatus == 0) << o.output << o.result.out;
      EXPECT_NE(o.output.find("  GWH Guess"), std::string::npos);
      EXPECT_NEAR(lastNumberAfter(o.output, "E(HF) = "), c.psi4, 1e-6);
      EXPECT_NEAR(lastNumberAfter(o.output, "<S**2> = "), c.spinSquared, 2e-4);
    }
  }
}

TEST(OpenShellJobs, ClosedShellsAndTheUsersOwnGuessKeepTheCoreGuess) {
  // A closed shell without an archive, and GUESS=CORE of an open shell, start from the core
  // Hamiltonian as before.
  const OpenShellCase& no2 = kCases[0];
  ASSERT_EQ(std::string(no2.molecule), "no2");
  const Outcome asked = runDeck(no2, "UHF 3-21G UNITS=AU GUESS=CORE PRINTLEV=2");
  ASSERT_TRUE(asked.result.exited && asked.result.exitStatus == 0) << asked.output;
  EXPECT_NE(asked.output.find("  Core Guess"), std::string::npos);
  EXPECT_EQ(asked.output.find("  GWH Guess"), std::string::npos);
  OpenShellCase cation = no2;
  cation.charge = 1;
  cation.multiplicity = 1;
  const Outcome closed = runDeck(cation, "RHF 3-21G UNITS=AU PRINTLEV=2");
  ASSERT_TRUE(closed.result.exited && closed.result.exitStatus == 0) << closed.output;
  EXPECT_NE(closed.output.find("  Core Guess"), std::string::npos);
  EXPECT_EQ(closed.output.find("  GWH Guess"), std::string::npos);
}

}  // namespace

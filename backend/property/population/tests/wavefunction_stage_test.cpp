// The stage as the driver calls it: what a basis it cannot carry, a singular overlap under
// DEORTHOG, and f and g shells do to the output and the property archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orthonormal_wave.h"
#include "psi4_property_reference.inc"
#include "qv/io/prop_dict.h"
#include "qv/population/wavefunction_stage.h"
#include "qv/testing/job_capture.h"

using qv::io::addProperty;
using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::propDGetDouble;
using qv::population::WavefunctionInput;
using qv::population::WavefunctionOptions;
using qv::population::WavefunctionResult;

using namespace qv;
using qv::chem::ShellRecord;

namespace {

const psi4ref::Case& find(const char* name) {
  for (const psi4ref::Case& c : psi4ref::cases())
    if (std::string(c.name) == name) return c;
  throw std::runtime_error(name);
}

WavefunctionInput inputOf(const psi4ref::Case& c) { return qvtest::orthonormalWave(c, 10); }

struct StageRun {
  std::int32_t status = 0, stop = -1;
  std::string text;
  WavefunctionResult r;
};

StageRun run(WavefunctionInput in, const WavefunctionOptions& o) {
  StageRun out;
  qvtest::CapturedOutput capture;
  try {
    out.status = wavefunctionStage(in, o, out.r);
  } catch (const qvtest::Stopped& s) {
    out.stop = s.status;
  }
  out.text = capture.text();
  return out;
}

void storeMarker() {
  const double v = 42.0;
  addProperty("EARLIER", 1, 1, 1, &v, "X");
}

}  // namespace

TEST(WavefunctionStage, FunctionCountChangedByThePureFlagsSkipsEveryAnalysis) {
  WavefunctionInput in = inputOf(find("water_631gs"));
  // The archive counted the d shell's six Cartesian functions, but one more d shell claims to be
  // pure: after harmonising, the basis has one function less than the wave function.
  ShellRecord extra = in.shells.back();
  extra.type = 2, extra.reduced = 1, extra.atom = 3;
  in.shells.push_back(extra);
  in.nbf += 5;  // as the archive counted it: the new shell pure, the old one Cartesian
  deletePropDict(&globalProperties.entries);
  storeMarker();
  WavefunctionOptions o;
  o.bondorder = 2;
  const StageRun r = run(in, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.text.find("wave-function analyses are skipped"), std::string::npos);
  EXPECT_EQ(findProp("MULLIKEN", nullptr), nullptr);
  EXPECT_EQ(findProp("DIPOLE", nullptr), nullptr);
  EXPECT_EQ(findProp("MULL_BONDORDER", nullptr), nullptr);
  EXPECT_EQ(propDGetDouble("EARLIER", 1, 1, 1, nullptr), 42.0);
  deletePropDict(&globalProperties.entries);
}

// Only Cartesian g shells are read: an archive that counted a g shell's nine pure functions no
// longer matches the basis, and nothing is analysed rather than misaligned.
TEST(WavefunctionStage, APureGShellIsRefusedAsAFunctionCountMismatch) {
  WavefunctionInput in = inputOf(find("water_631gs"));
  ShellRecord g = in.shells.back();
  g.type = 4, g.reduced = 1, g.atom = 1;
  in.shells.push_back(g);
  in.nbf += 9;
  deletePropDict(&globalProperties.entries);
  storeMarker();
  const StageRun r = run(in, WavefunctionOptions{});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.text.find("wave-function analyses are skipped"), std::string::npos);
  EXPECT_EQ(findProp("MULLIKEN", nullptr), nullptr);
  EXPECT_EQ(propDGetDouble("EARLIER", 1, 1, 1, nullptr), 42.0);
  deletePropDict(&globalProperties.entries);
}

TEST(WavefunctionStage, DeorthogonalisingOnASingularOverlapEndsWithStatusOne) {
  WavefunctionInput in = inputOf(find("water_631gs"));
  // Two copies of the same shell on one atom make S exactly singular.
  in.shells.insert(in.shells.begin() + 1, in.shells[0]);
  in.nbf += 1;
  in.nmo = in.nbf;
  in.alphaMOs.assign(static_cast<std::size_t>(in.nbf) * in.nbf, 0.0);
  in.betaMOs = in.alphaMOs;
  deletePropDict(&globalProperties.entries);
  storeMarker();
  WavefunctionOptions o;
  o.deorthog = 1;
  const StageRun r = run(in, o);
  EXPECT_EQ(r.stop, 1);
  EXPECT_NE(r.text.find("***ERROR*** Numerical instability detected in FORMV:"), std::string::npos);
  EXPECT_EQ(propDGetDouble("EARLIER", 1, 1, 1, nullptr), 42.0);
  deletePropDict(&globalProperties.entries);
}

TEST(WavefunctionStage, FShellsSkipTheDipoleAndGShellsTheNaturalOrbitals) {
  struct Row {
    const char* name;
    bool dipole, natural;
    const char* line;
  };
  const Row rows[] = {{"water_631gs", true, true, nullptr},
                      {"water_ccpvtz_pure", false, true, "  Dipole not computed for f or g functions"},
                      {"water_ccpvqz_cart", false, false,
                       "  Natural atomic and bond orbitals are not available for g functions"}};
  for (const Row& row : rows) {
    deletePropDict(&globalProperties.entries);
    WavefunctionOptions o;
    o.bondorder = 2;
    const StageRun r = run(inputOf(find(row.name)), o);
    ASSERT_EQ(r.status, 0) << row.name;
    EXPECT_EQ(findProp("DIPOLE", nullptr) != nullptr, row.dipole) << row.name;
    EXPECT_EQ(findProp("NPA", nullptr) != nullptr, row.natural) << row.name;
    EXPECT_NE(findProp("MULLIKEN", nullptr), nullptr) << row.name;  // g functions counted too
    EXPECT_NE(findProp("MULL_ATOMCLASS", nullptr), nullptr) << row.name;
    EXPECT_NE(findProp("LOW_ATOMCLASS", nullptr), nullptr) << row.name;
    if (row.line != nullptr) {
      EXPECT_NE(r.text.find(row.line), std::string::npos) << row.name;
    }
    double total = 0.0;
    for (double q : r.r.mulliken) total += q;
    // the S^-1/2 orbitals of cc-pVQZ are orthonormal only to about 1e-8 (its S is ill-conditioned)
    EXPECT_NEAR(total, 0.0, 1e-6) << row.name;
  }
  deletePropDict(&globalProperties.entries);
}

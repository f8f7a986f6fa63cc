// Valencies and the Villar LogP against an independent numpy implementation of the published
// formulas (tests/reference/property/villar_logp.py), and the cases that give no LogP.
#include "qv/property/villar_logp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/io/prop_dict.h"
#include "villar_reference.inc"

using qv::property::VillarInput;
using qv::property::VillarResult;

using namespace qv;

namespace {

// Minimal basis of the reference: s on hydrogen, s and p sharing exponents elsewhere.
std::vector<std::int32_t> minimalShells(const std::vector<std::int32_t>& z) {
  // Five integers per shell: the first is the type, the fourth the atom counted from 1. With a
  // last integer of 0, type 1 holds s and p, four functions; with 1, as in the d-shell case
  // further down, it holds p alone, three functions. Atoms C, O, H, H thus give 4 + 4 + 1 + 1 = 10
  // here and 5 + 3 + 1 + 1 = 10 there.
  std::vector<std::int32_t> w;
  for (std::size_t a = 0; a < z.size(); ++a)
    w.insert(w.end(), {z[a] == 1 ? 0 : 1, 1, 1, static_cast<std::int32_t>(a + 1), 0});
  return w;
}

// The input stores bare pointers into c, z and shells, so all three must outlive the villarlogp
// call. That is why callers keep the shell list in a named variable.
VillarInput inputOf(const VillarCase& c, const std::vector<std::int32_t>& z, const std::vector<std::int32_t>& shells,
                    std::int32_t method) {
  VillarInput in;
  in.atoms.natoms = static_cast<std::int32_t>(z.size());
  in.atoms.z = z.data();
  in.atoms.coords = c.bohr.data();
  in.charges = c.charges.data();
  in.method = method;
  in.nshell = static_cast<std::int32_t>(shells.size() / 5);
  in.shells = shells.data();
  in.nbf = c.nbf;
  in.densityAlpha = c.densityAlpha.data();
  in.densityBeta = c.densityBeta.data();
  for (int k = 0; k < 3; ++k) in.dipole[k] = c.dipole[static_cast<std::size_t>(k)];
  in.unrestricted = c.open;
  in.logp = 0x11;  // LOGP=VILLAR: the method and its printing
  in.labels = {"C1", "O2", "H3", "H4"};
  return in;
}

}  // namespace

TEST(VillarLogP, SemiEmpiricalValuesEqualTheNumpyFormulas) {
  // Indexed by the method number, so the order must agree with both VillarInput::method and the
  // logp values of the reference.
  static const char* const names[3] = {"MNDO", "PM3", "AM1"};
  for (const VillarCase& c : k_villarCases) {
    const std::vector<std::int32_t> shells = minimalShells(c.z);
    for (std::int32_t method = 0; method < 3; ++method) {
      SCOPED_TRACE(std::string(c.name) + " " + names[method]);
      // Removes the LogP_V of the previous method, which could otherwise be read back as the
      // result of this one.
      qv::io::deletePropDict(&qv::io::globalProperties.entries);
      OutputCapture out;
      const VillarResult r = villarlogp(inputOf(c, c.z, shells, method));
      for (std::size_t a = 0; a < c.z.size(); ++a) {
        // The expected valencies do not depend on the method, since the same densities go in each
        // time; only the LogP is looked up by method.
        EXPECT_NEAR(r.valence[a], c.valence[a], 1e-10) << a;
        EXPECT_NEAR(r.freeValence[a], c.freeValence[a], 1e-10) << a;
      }
      ASSERT_TRUE(r.hasLogP);
      EXPECT_NEAR(r.logp, c.logp[method], 1e-9);
      EXPECT_NEAR(qv::io::propDGetDouble("LogP_V", 1, 1, 1, nullptr), c.logp[method], 1e-9);
      const std::string text = out.text();
      EXPECT_NE(text.find(std::string("LogP (Villar-") + names[method] + ") = "), std::string::npos) << text;
      // Comparing the two booleans checks both directions: the remark must appear for an open
      // shell and must be absent for a closed one.
      EXPECT_EQ(text.find("(open-shell estimate)") != std::string::npos, c.open != 0) << text;
      // Fluorine is looked for only as the second atom. With it, the hint to use AM1 is due for
      // MNDO and PM3 but not for AM1 itself.
      const bool fluorine = c.z[1] == 9;
      EXPECT_EQ(text.find("better results may be obtained with AM1") != std::string::npos, fluorine && method != 2)
          << text;
      EXPECT_NE(text.find("Atomic valencies and free valencies"), std::string::npos);
    }
  }
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
}

TEST(VillarLogP, WithoutParametersDFunctionsOrASemiEmpiricalRunThereIsNoValue) {
  const VillarCase& c = k_villarCases.front();
  struct Case {
    const char* name;
    std::vector<std::int32_t> z, shells;
    std::int32_t method;
    const char* printed;
  };
  std::vector<std::int32_t> bromine = c.z;
  // Only the atomic number changes. The shells are still built from c.z, because an sp shell on
  // the fourth atom would make 13 functions and no longer fit the ten of the densities.
  bromine[3] = 35;
  std::vector<std::int32_t> brShells = minimalShells(c.z);  // the same ten functions
  // Ten functions again, with a pure d shell on carbon.
  const std::vector<std::int32_t> dShells = {2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 0, 1, 1, 3, 0, 0, 1, 1, 4, 0};
  const Case cases[] = {
      {"bromine", bromine, brShells, 2, " Atom            4 not parameterized for Villar calculation."},
      {"d functions", c.z, dShells, 2, " Villar calculation cannot use D-orbitals"},
      {"ab initio", c.z, minimalShells(c.z), -1, " Villar calculation requires semi-empirical run"},
  };
  std::vector<double> unit(static_cast<std::size_t>(c.nbf * (c.nbf + 1) / 2), 0.0);
  // Packed triangle with the diagonal of row i, counted from 1, at i(i+1)/2 - 1: 0, 2, 5 and so on
  // up to 54, the last of the 55 elements for ten functions.
  for (std::int32_t i = 1; i <= c.nbf; ++i) unit[static_cast<std::size_t>(i * (i + 1) / 2 - 1)] = 1.0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    OutputCapture out;
    VillarInput in = inputOf(c, k.z, k.shells, k.method);
    in.overlap = unit.data();
    const VillarResult r = villarlogp(in);
    EXPECT_FALSE(r.hasLogP);
    EXPECT_EQ(qv::io::findProp("LogP_V", nullptr), nullptr);
    EXPECT_NE(out.text().find(k.printed), std::string::npos) << out.text();
    // The valencies are returned even when there is no LogP. The assertion also guards the
    // indexing below.
    ASSERT_EQ(r.valence.size(), 4u);
    if (std::string(k.name) == "ab initio") {
      // With a unit overlap D = P: the same valencies, the free ones less the core electrons, and
      // no overlap population between orthogonal functions.
      for (std::size_t a = 0; a < 4; ++a) {
        EXPECT_NEAR(r.valence[a], c.valence[a], 1e-10);
        EXPECT_NEAR(r.freeValence[a], c.freeValence[a] - (c.z[a] == 1 ? 0 : 2), 1e-10);
      }
      // A full square of atom pairs, 4 x 4, not a packed triangle.
      ASSERT_EQ(r.overlapPopulations.size(), 16u);
      for (double v : r.overlapPopulations) EXPECT_EQ(v, 0.0);
    }
  }
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
}

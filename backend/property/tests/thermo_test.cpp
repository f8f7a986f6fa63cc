// Thermodynamic quantities: the statistical mechanics against published values and the rules for
// pressure, cut-off, clamps, linear molecules and units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/property/prop_keywords.h"
#include "qv/property/thermo.h"

using qv::property::PropSettings;
using qv::property::ThermoCalc;
using qv::property::ThermoInput;
using qv::property::ThermoResult;
using qv::property::thermcalc;

using namespace qv;

namespace {

constexpr double kRcal = 1.9871923040152966;

PropSettings defaults(const std::vector<std::string>& lines = {}) { return settingsOf(lines, 4); }

// A bent triatomic (bohr) with water-like masses.
const std::vector<double> kBent = {0.0, 0.0, 0.22, 0.0, 1.43, -0.89, 0.0, -1.43, -0.89};
const std::vector<double> kBentMasses = {15.999, 1.00797, 1.00797};

ThermoResult run(const PropSettings& o, std::vector<double> nu, double T = 298.15, double P = 1.0, int level = 0,
                 const std::vector<double>& xyz = kBent, const std::vector<double>& m = kBentMasses,
                 const char* group = "CNV", int order = 2) {
  ThermoInput in;
  in.atoms = {static_cast<std::int32_t>(m.size()), nullptr, xyz.data()};
  in.group = group;
  in.order = order;
  in.masses = m.data();
  in.T = T;
  in.P = P;
  in.frequencies = std::move(nu);
  in.settings = o.frequencies.thermo;
  in.printLevel = level;
  return thermo(in, nullptr);
}

}  // namespace

TEST(Thermo, AnAtomHasTheSackurTetrodeEntropy) {
  // Argon (39.948 g/mol) at 298.15 K and 1 atm: NIST-JANAF S = 154.846 J/(mol K) at 1 bar, less
  // R ln(1.01325) for the atmosphere: 154.737 J/(mol K). Rotation and vibration add nothing.
  const std::vector<double> xyz = {0, 0, 0};
  const std::vector<double> m = {39.948};
  const ThermoResult r = run(defaults(), {}, 298.15, 1.0, 0, xyz, m, "C1 ", 1);
  EXPECT_NEAR(r[12] * 1000.0 * 4.184, 154.737, 0.02);
  EXPECT_EQ(r[3], 0.0);  // E_r
  EXPECT_EQ(r[6], 0.0);  // S_r
  EXPECT_NEAR(r[11], 2.5 * 0.0019871923040152965 * 298.15, 1e-12);  // E_t + RT
  EXPECT_NEAR(r[13], 1.5 * kRcal, 1e-9);
}

TEST(Thermo, PressureMovesOnlyTheTranslationalEntropy) {
  const PropSettings o = defaults();
  const std::vector<double> nu = {1800.0, 3800.0, 3900.0};
  const ThermoResult one = run(o, nu), two = run(o, nu, 298.15, 2.0);
  EXPECT_NEAR((one[5] - two[5]) * 1000.0, kRcal * std::log(2.0), 1e-10);
  for (int k : {0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13}) EXPECT_EQ(one[static_cast<std::size_t>(k)], two[static_cast<std::size_t>(k)]) << k;
}

TEST(Thermo, TheCutOffAndTheClampsLimitLowModes) {
  {
    OutputCapture cap;
    const PropSettings o = defaults({"DROPVIBS=100"});
    const ThermoResult r = run(o, {50.0, 200.0}, 298.15, 1.0, 3);
    const ThermoResult only = run(defaults(), {200.0});
    EXPECT_NEAR(r[0], only[0], 1e-12);  // the 50 cm-1 mode has no zero-point energy
    EXPECT_NE(cap.text().find("Modifying values for 1 low frequency terms"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("  Ignoring Vibrations less than  100.00 cm-1"), std::string::npos);
    EXPECT_NE(cap.text().find("  1*"), std::string::npos);
  }
  {
    // CLAMPTHERMO 0.5: no mode above 0.5 RT in H nor above R in S and Cv; an imaginary mode gives only the clamps.
    OutputCapture quiet;
    const PropSettings o = defaults({"CLAMPTHERMO"});
    ThermoInput in;
    const double T = 298.15, RT = 0.0019871923040152965 * T;
    const ThermoCalc c =
        thermcalc("CNV", 2, {-300.0, 5.0, 3000.0}, std::array<double, 3>{0.6, 1.2, 1.8}.data(), 18.0, 0.0,
                  o.frequencies.thermo.clamp, T, 1.0, 1.0);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_LE(c.table[2 + i][1], 0.5 * RT + 1e-15);
      EXPECT_LE(c.table[2 + i][2], kRcal + 1e-12);
      EXPECT_LE(c.table[2 + i][3], kRcal + 1e-12);
    }
    EXPECT_EQ(c.table[2][0], 0.0);
    EXPECT_DOUBLE_EQ(c.table[2][1], 0.5 * RT);
    EXPECT_EQ(c.modified, 2);
  }
}

TEST(Thermo, ALinearMoleculeFoundAsC1IsTreatedAsLinear) {
  // CO on the z axis: rotational energy RT and heat capacity R, entropy R(ln theta + 1), sigma 1.
  const std::vector<double> xyz = {0, 0, 0, 0, 0, 2.13};
  const std::vector<double> m = {12.0, 15.999};
  const PropSettings o = defaults();
  const ThermoResult r = run(o, {2200.0}, 298.15, 1.0, 0, xyz, m, "C1 ", 1);
  EXPECT_NEAR(r[3], 0.0019871923040152965 * 298.15, 1e-12);
  EXPECT_NEAR(r[9], 1000.0 * 0.0019871923040152965, 1e-9);
  // NIST-JANAF CO at 298.15 K, 1 bar: S = 197.66 J/(mol K); harmonic rigid rotor within 0.2.
  EXPECT_NEAR(r[12] * 4184.0 + 8.3144626 * std::log(1.01325), 197.66, 0.2);
}

TEST(Thermo, UnitsChangeThePrintedTableOnly) {
  const std::vector<double> nu = {1800.0, 3800.0, 3900.0};
  struct Case {
    const char* keyword;
    const char* header;
  };
  ThermoResult first{};
  for (const Case& c : {Case{"DEFUNITS=KCAL", "kcal/mol"}, Case{"DEFUNITS=HART", "kau/mol"}, Case{"THERMO", "kJ/mol"}}) {
    SCOPED_TRACE(c.keyword);
    OutputCapture cap;
    const ThermoResult r = run(defaults({c.keyword}), nu, 298.15, 1.0, 2);
    EXPECT_NE(cap.text().find(c.header), std::string::npos) << cap.text();
    if (first[0] == 0.0) first = r;
    EXPECT_EQ(r, first);
  }
}

// The ground state's 2S+1 spin states add R ln(2S+1) to the entropy (and -T times it to G), nothing
// to H or Cv; the table shows the term for open shells only.
TEST(Thermo, ElectronicEntropyOfOpenShells) {
  const std::vector<double> nu = {750.0, 1360.0, 1700.0};  // NO2-like
  const PropSettings o = defaults();
  auto withMultiplicity = [&](int m, std::string* printed) {
    OutputCapture cap;
    ThermoInput in;
    in.atoms = {3, nullptr, kBent.data()};
    in.group = "CNV";
    in.order = 2;
    in.masses = kBentMasses.data();
    in.frequencies = nu;
    in.settings = o.frequencies.thermo;
    in.printLevel = 2;
    in.multiplicity = m;
    const ThermoResult r = thermo(in, nullptr);
    *printed = cap.text();
    return r;
  };
  std::string singletText;
  const ThermoResult singlet = withMultiplicity(1, &singletText);
  EXPECT_EQ(singletText.find("Electronic"), std::string::npos);
  struct Case {
    const char* name;
    int multiplicity;
  } cases[] = {{"doublet (a radical)", 2}, {"triplet", 3}, {"quartet", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    const ThermoResult r = withMultiplicity(c.multiplicity, &text);
    const double s = kRcal * std::log(static_cast<double>(c.multiplicity));
    EXPECT_NEAR((r[12] - singlet[12]) * 1000.0, s, 1e-12);               // S_tot
    EXPECT_NEAR(r[1] - singlet[1], -298.15 * s / 1000.0, 1e-12);          // G
    EXPECT_EQ(r[11], singlet[11]);                                        // H_tot
    EXPECT_EQ(r[13], singlet[13]);                                        // Cv_tot
    char line[96];
    std::snprintf(line, sizeof line, "  %4s  %11s %9s %9.4f %9.4f %9.4f\n", "", "Electronic", "", 0.0, s * 4.184, 0.0);
    EXPECT_NE(text.find(line), std::string::npos) << text;
  }
  // R ln 2 at 298.15 K: 0.41 kcal/mol in G, as psi4 counts it for NO2.
  EXPECT_NEAR(298.15 * kRcal * std::log(2.0) / 1000.0, 0.4107, 1e-4);
}

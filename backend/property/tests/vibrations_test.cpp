// Vibrational analysis from archived Hessians: wavenumbers, IR intensities, rotational constants
// and thermochemistry against psi4, mode labels, the symmetrised Hessian and the stored entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "capture.h"
#include "qv/io/prop_dict.h"
#include "qv/property/job_archive.h"
#include "qv/property/masses.h"
#include "qv/property/prop_keywords.h"
#include "qv/property/thermo.h"
#include "qv/property/vibrations.h"
#include "qv/symmetry/symmetry.h"

using qv::property::builtinMasses;
using qv::property::findPointGroup;
using qv::property::inertia;
using qv::property::JobArchive;
using qv::property::pgnamc;
using qv::property::projectOutRigidMotion;
using qv::property::PropSettings;
using qv::property::PropPointGroup;
using qv::property::VibInput;
using qv::property::VibResult;

using namespace qv;

namespace {

struct Psi4Vib {
  const char* folder;
  int multiplicity;
  std::vector<double> frequencies;  // cm-1, imaginary as negative
  std::vector<double> intensities;  // km/mol
  std::vector<double> rotational;   // cm-1
  std::vector<double> dipderiv;     // 3 per coordinate, au
  // ZPE, H correction, G correction (kcal/mol), S, Cv, S_elec (cal/(mol K)) at 298.15 K / 101317 Pa
  // and at 500 K / 202634 Pa
  std::vector<double> at298, at500;
};
#include "psi4_vib_reference.inc"

struct Job {
  JobArchive archive;
  std::vector<double> masses;
  PropPointGroup group;
  std::vector<double> hessian;
};

Job loadJob(const Psi4Vib& ref) {
  Job j;
  const std::string path = std::string("fixtures/") + ref.folder + "/archive";
  EXPECT_TRUE(readJobArchive(path, j.archive)) << path;
  const std::int32_t na = j.archive.counts.natoms;
  j.masses.resize(static_cast<std::size_t>(na));
  atommasses(builtinMasses(), na, j.archive.atoms.z.data(), nullptr, j.masses.data(), 0);
  j.group = findPointGroup(na, j.archive.atoms.z.data(), j.archive.atoms.coords.data(), 1e-4);
  EXPECT_EQ(readArchiveHessian(j.archive, 3 * na, j.hessian), 0);
  return j;
}

PropSettings options(const std::vector<std::string>& lines = {}) { return settingsOf(lines, 20); }

VibResult analyse(const Job& j, const PropSettings& o, const double* dip, const char* kind = "FREQ") {
  VibInput in;
  in.atoms = j.archive.atoms.view();
  in.masses = j.masses.data();
  in.group = &j.group;
  in.jobKind = kind;
  in.settings = o.frequencies;
  in.printLevel = o.run.printLevel;
  in.multiplicity = j.archive.counts.multiplicity;
  OutputCapture quiet;
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  return vibanal(in, j.hessian, dip);
}

const std::vector<const Psi4Vib*> kAll = {&k_water, &k_ammonia, &k_methane, &k_co2, &k_planar_ammonia,
                                          &k_amidogen, &k_benzene};

double stored(const char* name) { return qv::io::propDGetDouble(name, 1, 1, 1, nullptr); }

std::map<std::string, int> labelCounts(const VibResult& r) {
  std::map<std::string, int> c;
  for (const std::string& l : r.modeLabels) ++c[l];
  return c;
}

}  // namespace

TEST(VibrationalAnalysis, WavenumbersAndIntensitiesMatchPsi4) {
  for (const Psi4Vib* ref : kAll) {
    SCOPED_TRACE(ref->folder);
    const Job j = loadJob(*ref);
    const VibResult r = analyse(j, options({"THERMO"}), ref->dipderiv.data());
    ASSERT_EQ(r.frequencies.size(), ref->frequencies.size());
    std::vector<double> ours = r.frequencies, theirs = ref->frequencies;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      if (std::fabs(theirs[i]) > 50.0) {
        EXPECT_NEAR(ours[i], theirs[i], 0.02) << i;
      }
      EXPECT_NEAR(r.intensities[i], ref->intensities[i], 5e-4 * ref->intensities[i] + 0.01) << i;
    }
  }
}

TEST(VibrationalAnalysis, ThermochemistryMatchesPsi4AtBothConditions) {
  for (const Psi4Vib* ref : kAll) {
    SCOPED_TRACE(ref->folder);
    if (ref->frequencies.front() < 0) continue;  // no thermochemistry of a saddle point in psi4
    const Job j = loadJob(*ref);
    struct Cond {
      std::vector<std::string> lines;
      const std::vector<double>* want;
      double T;
    };
    for (const Cond& c : {Cond{{"THERMO"}, &ref->at298, 298.15}, Cond{{"THERMO TEMPERATURE=500 PRESSURE=2"}, &ref->at500, 500.0}}) {
      SCOPED_TRACE(c.lines[0]);
      const VibResult r = analyse(j, options(c.lines), nullptr);
      const std::vector<double>& w = *c.want;
      // Both count the electronic entropy R ln(multiplicity) of a radical (amidogen).
      EXPECT_EQ(j.archive.counts.multiplicity, ref->multiplicity);
      EXPECT_NEAR(stored("ZEROPOINT"), w[0], 1e-3);
      EXPECT_NEAR(stored("H_TOT"), w[1], 3e-3);
      EXPECT_NEAR(stored("G_THERMO"), w[2], 3e-3);
      EXPECT_NEAR(stored("S_TOT") * 1000.0, w[3], 2e-3);
      EXPECT_NEAR(stored("C_TOT"), w[4], 1e-3);
      if (c.T == 500.0) {
        // The _0 entries stay at 298.15 K and 1 atm.
        EXPECT_NEAR(stored("H_TOT_0"), ref->at298[1], 3e-3);
        EXPECT_NEAR(stored("THERMO_INFO"), 500.0 + 2000.0 + 20000.0, 1e-9);
      } else {
        EXPECT_EQ(stored("H_TOT_0"), stored("H_TOT"));
      }
    }
  }
}

TEST(VibrationalAnalysis, RotationalConstantsMatchPsi4) {
  for (const Psi4Vib* ref : kAll) {
    SCOPED_TRACE(ref->folder);
    const Job j = loadJob(*ref);
    double mass = 0, I[3];
    inertia(j.archive.counts.natoms, j.archive.atoms.coords.data(), j.masses.data(), mass, I);
    // A >= B >= C; psi4 gives 0 for the infinite constant of a linear molecule's axis.
    std::vector<double> theirs = ref->rotational;
    for (double& c : theirs)
      if (c == 0.0) c = INFINITY;
    std::sort(theirs.begin(), theirs.end(), std::greater<>());
    for (int k = 0; k < 3; ++k) {
      if (I[k] < 1e-6) continue;  // the axis of a linear molecule
      EXPECT_NEAR(16.8576522 / I[k], theirs[static_cast<std::size_t>(k)], 1e-5 * theirs[static_cast<std::size_t>(k)]) << k;
    }
  }
}

TEST(VibrationalAnalysis, ModesCarryTheLabelsOfTheirRepresentations) {
  struct Case {
    const Psi4Vib* ref;
    const char* group;
    std::map<std::string, int> labels;
  };
  const std::vector<Case> cases = {
      {&k_water, "CNV", {{"A1 ", 2}, {"B2 ", 1}}},
      {&k_ammonia, "CNV", {{"A1 ", 2}, {"E  ", 4}}},
      {&k_methane, "TD ", {{"A1 ", 1}, {"E  ", 2}, {"T2 ", 6}}},
      {&k_co2, "DIH", {}},
      {&k_benzene, "DNH",
       {{"A1g", 2}, {"A2g", 1}, {"B2g", 2}, {"E1g", 2}, {"E2g", 8}, {"A2u", 1}, {"B1u", 2}, {"B2u", 2}, {"E1u", 6}, {"E2u", 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref->folder);
    const Job j = loadJob(*c.ref);
    EXPECT_EQ(j.group.name, c.group);
    const VibResult r = analyse(j, options({"THERMO"}), nullptr);
    if (!c.labels.empty()) {
      EXPECT_EQ(labelCounts(r), c.labels);
    }
  }
}

TEST(VibrationalAnalysis, DegenerateModesComeOutEqualAndRigidModesAreDropped) {
  // Ammonia's E pairs are equal once the Hessian is averaged over C3v; CO2 keeps 4 modes, the bend twice.
  const Job nh3 = loadJob(k_ammonia);
  const VibResult r = analyse(nh3, options({"THERMO"}), nullptr);
  ASSERT_EQ(r.frequencies.size(), 6u);
  EXPECT_NEAR(r.frequencies[1], r.frequencies[2], 1e-6);
  EXPECT_NEAR(r.frequencies[4], r.frequencies[5], 1e-6);
  const Job co2 = loadJob(k_co2);
  EXPECT_EQ(analyse(co2, options({"THERMO"}), nullptr).frequencies.size(), 4u);
  // Planar ammonia is a saddle point: its out-of-plane mode is stored negative.
  const Job flat = loadJob(k_planar_ammonia);
  const VibResult s = analyse(flat, options({"THERMO"}), nullptr);
  EXPECT_LT(s.frequencies.front(), -50.0);
  EXPECT_LT(qv::io::propDGetDouble("FREQ_VAL", 1, 1, 1, nullptr), -50.0);
}

TEST(VibrationalAnalysis, TheProjectionRemovesExactlyTranslationsAndRotations) {
  const Job j = loadJob(k_water);
  const std::int32_t n = 9;
  std::vector<double> W(81);
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) W[static_cast<std::size_t>(a + n * b)] = j.hessian[static_cast<std::size_t>(a + n * b)] /
                                std::sqrt(j.masses[static_cast<std::size_t>(a / 3)] * j.masses[static_cast<std::size_t>(b / 3)]);
  projectOutRigidMotion(3, j.archive.atoms.coords.data(), j.masses.data(), W.data(), 0);
  // A rigid translation along y and a rotation about x, mass weighted, are in the null space.
  std::vector<double> t(9, 0.0), rot(9, 0.0);
  for (int a = 0; a < 3; ++a) {
    const double s = std::sqrt(j.masses[static_cast<std::size_t>(a)]);
    t[static_cast<std::size_t>(3 * a + 1)] = s;
    rot[static_cast<std::size_t>(3 * a + 1)] =
        -j.archive.atoms.coords[static_cast<std::size_t>(3 * a + 2)] * s;
    rot[static_cast<std::size_t>(3 * a + 2)] =
        j.archive.atoms.coords[static_cast<std::size_t>(3 * a + 1)] * s;
  }
  for (const auto* v : {&t, &rot})
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += W[static_cast<std::size_t>(i + n * k)] * (*v)[static_cast<std::size_t>(k)];
      EXPECT_NEAR(s, 0.0, 1e-10);
    }
}

TEST(VibrationalAnalysis, StoredEntriesAndApproximateHessians) {
  const Job j = loadJob(k_water);
  {
    analyse(j, options({"THERMO"}), k_water.dipderiv.data());
    std::int32_t isText = 0, cols = 0, cls = 0;
    EXPECT_EQ(qv::io::propGetCount("FREQ_VAL", &isText, &cols, &cls, nullptr), 3);
    EXPECT_EQ(qv::io::propGetCount("IR_INTENS", &isText, &cols, &cls, nullptr), 3);
    EXPECT_EQ(stored("FREQ_QUALITY"), 1.0);
    EXPECT_NE(qv::io::findProp("VIBFREQ", nullptr), nullptr);
    EXPECT_NEAR(stored("THERMO_TEMP"), 298.1499938964844, 1e-12);
    EXPECT_EQ(stored("FREQ_SCALE"), 1.0);
  }
  {
    // Not a frequency job: without APPROXFREQ nothing; with it frequencies but no thermochemistry.
    OutputCapture cap;
    const VibResult none = analyse(j, options({"THERMO"}), nullptr, "    ");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(qv::io::findProp("FREQ_VAL", nullptr), nullptr);
    const VibResult approx = analyse(j, options({"APPROXFREQ"}), nullptr, "    ");
    EXPECT_EQ(approx.frequencies.size(), 3u);
    EXPECT_NE(qv::io::findProp("AVIBFREQ", nullptr), nullptr);
    EXPECT_EQ(qv::io::findProp("H_TOT", nullptr), nullptr);
    EXPECT_EQ(stored("FREQ_QUALITY"), 2.0);
  }
}

TEST(VibrationalAnalysis, PrintedTablesOfWaterAreTheGoldenOnes) {
  // The mode table, the IR list and the thermodynamic table as a reader sees them; the golden file
  // was read through once by a person (golden/water_frequencies.txt).
  const Job j = loadJob(k_water);
  const PropSettings o = options({"PRINTFREQ PRINTLEV=2 PRINTVIBCOOR"});
  VibInput in;
  in.atoms = j.archive.atoms.view();
  in.masses = j.masses.data();
  in.group = &j.group;
  in.labels = {"O1", "H2", "H3"};
  in.settings = o.frequencies;
  in.printLevel = o.run.printLevel;
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  std::string printed;
  {
    OutputCapture cap;
    vibanal(in, j.hessian, k_water.dipderiv.data());
    printed = cap.text();
  }
  std::ifstream golden("golden/water_frequencies.txt");
  ASSERT_TRUE(golden) << printed;
  const std::string want((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
  EXPECT_EQ(printed, want);
}

TEST(PointGroupNames, PrintedNamesAndDistinctOperations) {
  struct Case {
    const char* generic;
    int order;
    const char* printed;
  };
  for (const Case& c : {Case{"CNV", 3, "C3v"}, Case{"DNH", 6, "D6h"}, Case{"DND", 2, "D2d"}, Case{"CN ", 2, "C2 "},
                        Case{"S2N", 2, "S4 "}, Case{"CS ", 1, "Cs "}, Case{"CI ", 1, "Ci "}, Case{"TD ", 3, "Td "},
                        Case{"OH ", 4, "Oh "}, Case{"KH ", 1, "Kh "}, Case{"CIV", 1, "Civ"}, Case{"DIH", 1, "Dih"},
                        Case{"C1 ", 1, "C1 "}, Case{"CNV", 12, "C12"}, Case{"CN ", 12, "C12"}}) {
    SCOPED_TRACE(c.printed);
    char name[8] = {};
    std::memcpy(name, c.generic, 3);
    pgnamc(name, c.order, 3);
    EXPECT_STREQ(name, c.printed);
  }
  char short2[8] = "CNV";
  pgnamc(short2, 3, 2);
  EXPECT_STREQ(short2, "CNV");
  // Water: the reflection in the molecular plane moves every atom as the identity does.
  const Job j = loadJob(k_water);
  std::vector<std::int32_t> neqa;
  std::vector<double> ops;
  EXPECT_EQ(j.group.nop, 4);
  EXPECT_EQ(uniqops(3, j.group, neqa, ops), 2);
  EXPECT_EQ(neqa[0 * qv::symmetry::kMaxOps + 1], 1);  // the second kept operation swaps the hydrogens
  EXPECT_EQ(neqa[1 * qv::symmetry::kMaxOps + 1], 3);
}




// Coordinates a little off their symmetry, in a general orientation, come back exactly symmetric
// under the operations in the input frame, and move no further than the error was.
TEST(PointGroupSearch, TidiedCoordinatesAreExactlySymmetricInTheInputFrame) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> z;
    std::vector<double> bohr;
    int nop;
  };
  // A turn about (1, 2, 3) and a shift, then noise of a few 1e-6 bohr (at 5e-6 the search keeps
  // only the mirror of water at this tolerance).
  auto placed = [](std::vector<double> x) {
    const double t = 0.7, n[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
    const double c = std::cos(t), s = std::sin(t);
    for (std::size_t a = 0; a < x.size() / 3; ++a) {
      double* p = &x[3 * a];
      const double d = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
      const double cr[3] = {n[1] * p[2] - n[2] * p[1], n[2] * p[0] - n[0] * p[2], n[0] * p[1] - n[1] * p[0]};
      for (int k = 0; k < 3; ++k) p[k] = p[k] * c + cr[k] * s + n[k] * d * (1 - c) + 0.4 * (k + 1);
    }
    const double noise[] = {1.5e-6, -1e-6, 2e-6, -0.5e-6, 2.5e-6, -1.5e-6, 1e-6, 0.5e-6, -2e-6, 1.5e-6, -1e-6, 0.5e-6,
                           1e-6, -2.5e-6, 1.5e-6};
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise[i % 15];
    return x;
  };
  const Case cases[] = {
      {"water", {8, 1, 1}, placed({0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}), 4},
      {"ammonia", {7, 1, 1, 1}, placed({0, 0, 0, 1.772, 0, -0.7211, -0.886, 1.5346, -0.7211, -0.886, -1.5346, -0.7211}), 6},
      {"ethylene", {6, 6, 1, 1, 1, 1},
       placed({0, 0, 1.26, 0, 0, -1.26, 0, 1.75, 2.33, 0, -1.75, 2.33, 0, 1.75, -2.33, 0, -1.75, -2.33}), 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t na = static_cast<std::int32_t>(c.z.size());
    std::vector<double> tidied(c.bohr.size());
    const PropPointGroup g = findPointGroup(na, c.z.data(), c.bohr.data(), 1e-4, tidied.data());
    ASSERT_EQ(g.nop, c.nop);
    double centre[3] = {0, 0, 0}, weight = 0;
    for (std::int32_t a = 0; a < na; ++a) {
      weight += c.z[a];
      for (int k = 0; k < 3; ++k) centre[k] += c.z[a] * tidied[3 * a + k];
    }
    for (double& v : centre) v /= weight;
    double moved = 0;
    for (std::size_t i = 0; i < tidied.size(); ++i) moved = std::max(moved, std::fabs(tidied[i] - c.bohr[i]));
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(moved, 1e-4);  // an image is made again from its partner
    // Each operation takes every atom onto its image.
    for (int k = 0; k < g.nop; ++k)
      for (std::int32_t a = 0; a < na; ++a) {
        const std::int32_t b = g.NEQA[static_cast<std::size_t>(a * qv::symmetry::kMaxOps + k)] - 1;
        ASSERT_GE(b, 0);
        for (int r = 0; r < 3; ++r) {
          double v = 0;
          for (int q = 0; q < 3; ++q)
            v += g.ops[static_cast<std::size_t>(9 * k + 3 * r + q)] * (tidied[3 * a + q] - centre[q]);
          EXPECT_NEAR(v, tidied[3 * b + r] - centre[r], 1e-12) << "operation " << k + 1 << " atom " << a + 1;
        }
      }
  }
}

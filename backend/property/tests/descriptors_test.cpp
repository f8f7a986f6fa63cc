// Molecular descriptors: the weight against RDKit, the volume terms against closed forms and the
// frontier-orbital entries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capture.h"
#include "freesasa_reference.inc"
#include "qv/chem/elements.h"
#include "qv/io/prop_dict.h"
#include "qv/property/descriptors.h"
#include "qv/property/prop_keywords.h"

using qv::property::DescriptorInput;
using qv::property::PropSettings;
using qv::property::molecularWeight;

using namespace qv;

namespace {
PropSettings options(const std::vector<std::string>& lines = {}) { return settingsOf(lines, 20); }
// qsardesc leaves its results in the global property dictionary, where this reads them back. The
// tests empty the dictionary before a run, so that a value from an earlier one can't pass for a
// new one.
double stored(const char* name) { return qv::io::propDGetDouble(name, 1, 1, 1, nullptr); }
}  // namespace

TEST(Descriptors, WeightAgreesWithRDKit) {
  // RDKit 2022.09.3 Descriptors.MolWt of the same molecules (hydrogens implicit there).
  struct Case {
    const char* smiles;
    std::vector<std::int32_t> z;
    double rdkit;
  };
  // The atomic numbers list each hydrogen, although the SMILES leave them out. Methane is 12.011 +
  // 4 * 1.008 = 16.043.
  const std::vector<Case> cases = {
      {"O", {8, 1, 1}, 18.0150},
      {"C", {6, 1, 1, 1, 1}, 16.0430},
      {"c1ccccc1", {6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1}, 78.1140},
      {"CC(=O)O", {6, 6, 8, 8, 1, 1, 1, 1}, 60.0520},
      {"O=[N+]([O-])c1ccccc1", {6, 6, 6, 6, 6, 6, 7, 8, 8, 1, 1, 1, 1, 1}, 123.1110},
      {"ClC(Cl)Cl", {6, 17, 17, 17, 1}, 119.3780},
      {"CS(=O)C", {6, 16, 8, 6, 1, 1, 1, 1, 1, 1}, 78.1360},
      {"FC(F)(F)F", {6, 9, 9, 9, 9}, 88.0030},
      {"N", {7, 1, 1, 1}, 17.0310},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    EXPECT_NEAR(molecularWeight(static_cast<std::int32_t>(c.z.size()), c.z.data()), c.rdkit, 0.01);
  }
}

TEST(Descriptors, FrontierOrbitalsAreStoredInHartree) {
  const std::vector<std::int32_t> z = {8, 1, 1};
  const PropSettings o = options({"QSAR"});
  struct Case {
    int multiplicity;
    std::int32_t units;
    std::vector<double> energies;
  };
  // A units flag of -1 means that the energies are in Hartree already, and 1 that they are in
  // electronvolts: -13.3 has to be stored as -13.3 * 0.036749 = -0.4888.
  for (const Case& c : {Case{1, -1, {-20.5, -1.3, -0.7, -0.55, -0.49, 0.21, 0.31}},
                        Case{1, 1, {-557.8, -35.4, -19.0, -15.0, -13.3, 5.7, 8.4}}}) {
    SCOPED_TRACE(c.units);
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    OutputCapture cap;
    DescriptorInput in;
    in.atoms.natoms = 3;
    in.multiplicity = c.multiplicity;
    // The input takes plain pointers into z and the energies, so those vectors have to outlive the
    // qsardesc call.
    in.atoms.z = z.data();
    in.alphaE = c.energies.data();
    in.betaE = c.energies.data();
    in.norb = 7;
    in.unitsFlag = c.units;
    in.orbitals = true;
    // Orbital numbers count from 1: 5 is energies[4], and the LUMO is the entry after it.
    in.homoAlpha = in.homoBeta = 5;
    in.mass = 18.0;
    in.settings = o.descriptors;
    qsardesc(in);
    const double f = c.units < 0 ? 1.0 : 0.03674930886769165;
    EXPECT_EQ(stored("HOMO_N"), 5.0);
    EXPECT_DOUBLE_EQ(stored("E_HOMO"), f * c.energies[4]);
    EXPECT_DOUBLE_EQ(stored("E_LUMO"), f * c.energies[5]);
    // With -0.49 and 0.21 Hartree the electronegativity is 0.14 and the hardness 0.35.
    EXPECT_DOUBLE_EQ(stored("TOT_ELECTRONEG"), -0.5 * f * (c.energies[4] + c.energies[5]));
    EXPECT_DOUBLE_EQ(stored("TOT_HARDNESS"), -0.5 * f * (c.energies[4] - c.energies[5]));
    EXPECT_NE(qv::io::findProp("EST_POLARIZ", nullptr), nullptr);
    // The weight comes from the atomic numbers, not from in.mass, which is 18.0 here.
    EXPECT_NEAR(stored("WEIGHT"), 18.015, 1e-9);
    // The printed E(HOMO) keeps the unit it was given.
    char line[64];
    std::snprintf(line, sizeof line, "E(HOMO):              %10.4f", c.energies[4]);
    EXPECT_NE(cap.text().find(line), std::string::npos) << cap.text();
  }
  // An open shell has beta entries and no polarizability.
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  // Five alpha and four beta electrons: the beta HOMO is the fourth entry, -0.45, and the beta
  // LUMO the fifth, 0.1. No units flag is set below, and the values come back unscaled.
  const std::vector<double> a = {-20.0, -1.2, -0.7, -0.5, -0.3, 0.2}, b = {-19.9, -1.1, -0.6, -0.45, 0.1, 0.25};
  DescriptorInput in;
  in.atoms.natoms = 3;
  in.multiplicity = 2;
  in.atoms.z = z.data();
  in.alphaE = a.data();
  in.betaE = b.data();
  in.norb = 6;
  in.orbitals = true;
  in.homoAlpha = 5;
  in.homoBeta = 4;
  in.settings = o.descriptors;
  OutputCapture quiet;
  qsardesc(in);
  EXPECT_DOUBLE_EQ(stored("E_HOMO_BETA"), -0.45);
  EXPECT_DOUBLE_EQ(stored("E_LUMO_BETA"), 0.1);
  // This can hold only because the dictionary was emptied above: the closed-shell runs stored the
  // entry.
  EXPECT_EQ(qv::io::findProp("EST_POLARIZ", nullptr), nullptr);
}

TEST(Descriptors, VolumeAreaAndOvalityOfSpheresHaveTheirClosedForms) {
  // One oxygen, and two at 2 Angstrom (their spheres overlap in a lens), radii as the run reads them.
  double r = 0.0;
  ASSERT_GE(qv::chem::getVdwRadius(8, &r), 0);
  const double pi = 3.14159265358979323846, toBohr = 1.0 / 0.529177249, d = 2.0;
  // The lens is the volume two spheres of radius r share at distance d, and cap the area each
  // loses inside the other. Both need d < 2r. A radius of 1.5 would give a lens of 2.09 and a cap
  // of 4.71.
  const double lens = pi * (4 * r + d) * (2 * r - d) * (2 * r - d) / 12.0, cap = 2 * pi * r * (r - d / 2);
  struct Case {
    std::vector<std::int32_t> z;
    std::vector<double> bohr;
    std::vector<std::string> lines;
    double volume, area;  // 0: not computed
  };
  // The formulas are in Angstrom, the coordinates in bohr. The last two cases must be skipped: two
  // atoms already reach MAXVOLSIZE=2, and their mass of 32 is above MAXPROPWEIGHT=20.
  const std::vector<Case> cases = {
      {{8}, {0, 0, 0}, {}, 4.0 / 3.0 * pi * r * r * r, 4 * pi * r * r},
      {{8, 8}, {0, 0, 0, 0, 0, d * toBohr}, {}, 8.0 / 3.0 * pi * r * r * r - lens, 8 * pi * r * r - 2 * cap},
      {{8, 8}, {0, 0, 0, 0, 0, d * toBohr}, {"MAXVOLSIZE=2"}, 0, 0},
      {{8, 8}, {0, 0, 0, 0, 0, d * toBohr}, {"MAXPROPWEIGHT=20"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z.size() + c.lines.size() * 10);
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    const PropSettings o = options(c.lines);
    OutputCapture cap2;
    DescriptorInput in;
    in.atoms.natoms = static_cast<std::int32_t>(c.z.size());
    in.atoms.z = c.z.data();
    in.atoms.coords = c.bohr.data();
    in.mass = 16.0 * in.atoms.natoms;
    in.settings = o.descriptors;
    qsardesc(in);
    if (c.volume == 0.0) {
      EXPECT_EQ(qv::io::findProp("CPKVOLUME", nullptr), nullptr);
      continue;
    }
    EXPECT_NEAR(stored("CPKVOLUME"), c.volume, 1e-9 * c.volume);
    EXPECT_NEAR(stored("CPKAREA"), c.area, 1e-9 * c.area);
    // Ovality is the area over that of a sphere of equal volume: 1 for the single atom, more for
    // the pair.
    const double sphere = 4 * pi * std::pow(3 * c.volume / (4 * pi), 2.0 / 3.0);
    EXPECT_NEAR(stored("OVALITY"), c.area / sphere, 1e-6);
    const qv::io::PropEntry* a = qv::io::findProp("ATOMIC_CPK_AREA", nullptr);
    ASSERT_NE(a, nullptr);
    // The area hidden by the overlap is taken off the atoms themselves, so their shares must add
    // up to the molecular area.
    double sum = 0;
    for (double v : a->values) sum += v;
    EXPECT_NEAR(sum, c.area, 1e-9 * c.area);
  }
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
}

TEST(Descriptors, MolecularAreaAgreesWithFreesasa) {
  // freesasa 2.1.2 (Lee-Richards, probe 1e-9, the same radii) on the property fixtures.
  const PropSettings o = options();
  for (const FreesasaCase& c : k_freesasaCases) {
    SCOPED_TRACE(c.name);
    qv::io::deletePropDict(&qv::io::globalProperties.entries);
    OutputCapture quiet;
    DescriptorInput in;
    in.atoms.natoms = static_cast<std::int32_t>(c.z.size());
    in.atoms.z = c.z.data();
    in.atoms.coords = c.bohr.data();
    in.mass = molecularWeight(in.atoms.natoms, in.atoms.z);
    in.settings = o.descriptors;
    qsardesc(in);
    // The reference slices the spheres and is itself approximate, hence 0.1 percent here instead
    // of the 1e-9 used for the closed forms.
    EXPECT_NEAR(stored("CPKAREA"), c.area, 1e-3 * c.area);
  }
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
}

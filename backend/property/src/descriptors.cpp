// Molecular descriptors.
#include "qv/property/descriptors.h"

#include <cmath>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/volume/volume.h"

using qv::chem::elementWeights;
using qv::common::jobPrintf;

namespace qv::property {

namespace {
// Derives size, weight and frontier-orbital descriptors of a molecule and stores them in the
// property archive, printing them as well at a higher output level. The volume step comes first
// because the polarizability estimate at the end combines its volume with the orbital hardness.
// Weight is stored whether or not a volume or orbitals are available. This factor scales the
// orbital energies unless the units flag is negative.
constexpr double kEvToHartree = 0.03674930886769165;

void one(const char* name, double v) { qv::io::addProperty(name, 1, 1, 1, &v, "X"); }
}  // namespace

// Atomic numbers outside 1 to 86 add nothing to the sum, which also keeps the table index in
// range; qsardesc reports such atoms.
double molecularWeight(std::int32_t n, const std::int32_t* z) {
  double w = 0;
  for (std::int32_t i = 0; i < n; ++i)
    if (z[i] >= 1 && z[i] <= 86) w += elementWeights[z[i]];
  return w;
}

void qsardesc(const DescriptorInput& in) {
  const DescriptorSettings& o = in.settings;
  const bool print = o.qsar >= 2;
  if (print) jobPrintf("\nMolecular descriptors:\n");
  for (std::int32_t i = 0; i < in.atoms.natoms; ++i)
    if (in.atoms.z[i] < 1 || in.atoms.z[i] > 86)
      jobPrintf("\n Atom #%3d not supported (atomic number %3d)\n\n", i + 1, in.atoms.z[i]);
  const double weight = molecularWeight(in.atoms.natoms, in.atoms.z);
  // A limit of zero or less switches its check off.
  const bool tooMany = o.maxVolumeAtoms > 0 && in.atoms.natoms >= o.maxVolumeAtoms;
  const bool tooHeavy = o.maxWeight > 0 && in.mass > o.maxWeight;
  if (tooMany)
    jobPrintf("  Volume calculations not done, use MAXVOLSIZE=%4d  to override\n", in.atoms.natoms);
  // Declared outside the block because the polarizability estimate reads it later.
  double volume = 0.0;
  if (!tooMany && !tooHeavy && in.atoms.coords && in.atoms.natoms > 0) {
    // Radii by element from 1 (the user's over the built-in ones), coordinates in Angstrom.
    double table[104] = {};
    const std::int32_t asked = 103;
    qv::chem::getVdwRadii(table, &asked);
    std::vector<double> radii(103), xyz(static_cast<std::size_t>(3 * in.atoms.natoms));
    // Shifts the table so that element 1 sits at index 0, the layout passed to molecularVolume.
    for (std::size_t k = 0; k < radii.size(); ++k) radii[k] = table[k + 1];
    for (std::size_t k = 0; k < xyz.size(); ++k) xyz[k] = in.atoms.coords[k] * 0.529177249;
    std::vector<double> atomAreas(static_cast<std::size_t>(in.atoms.natoms)), atomVolumes(atomAreas.size());
    double area = 0.0;
    qv::volume::molecularVolume(in.atoms.natoms, xyz.data(), in.atoms.z, radii.data(), volume, area,
                                atomAreas.data(), atomVolumes.data());
    qv::io::addProperty("ATOMIC_CPK_VOLUME", in.atoms.natoms, 1, 2, atomVolumes.data(), "X");
    qv::io::addProperty("ATOMIC_CPK_AREA", in.atoms.natoms, 1, 2, atomAreas.data(), "X");
    // Surface area divided by that of a sphere of equal volume, using 4*pi = 12.566. A unit sphere
    // has 3V/(4*pi) = 1 and so gives 1; less compact shapes give more. Zero volume yields 0
    // instead of a division by zero.
    const double ovality = volume > 0.0 ? area / (12.5663704 * std::pow(3.0 * volume / 12.5663704, 0.6666666666666666)) : 0.0;
    one("CPKVOLUME", volume);
    one("CPKAREA", area);
    one("OVALITY", ovality);
    if (print)
      jobPrintf("\nMolecular volume:   %10.2f (Ang**3)\nSurface area:       %10.2f (Ang**2)\n\nOvality:              %9.3f\n",
                volume, area, ovality);
  }
  if (print) jobPrintf("\nAtomic weight:       %10.3f g\n", weight);
  one("WEIGHT", weight);
  // The LUMO is read right after the HOMO, so at least one occupied and one empty alpha orbital
  // must exist. Everything stored before this point stays in the archive.
  if (!in.orbitals || in.homoAlpha < 1 || in.homoAlpha >= in.norb) return;
  const double f = in.unitsFlag < 0 ? 1.0 : kEvToHartree;
  auto frontier = [&](const double* e, std::int32_t h, const char* suffix, const char* heading) {
    // h counts orbitals from 1: for h = 5 the HOMO is e[4] and the LUMO e[5].
    const double eh = e[h - 1], el = e[h];
    // Electronegativity is minus the mean of the two energies and hardness is half the gap. With f
    // = 1, energies of -10 and 2 give chi = 4 and eta = 6.
    const double chi = -0.5 * f * (eh + el), eta = -0.5 * f * (eh - el);
    const std::string s = suffix;
    one(("HOMO_N" + s).c_str(), h);
    one(("E_HOMO" + s).c_str(), f * eh);
    one(("E_LUMO" + s).c_str(), f * el);
    one(("TOT_ELECTRONEG" + s).c_str(), chi);
    one(("TOT_HARDNESS" + s).c_str(), eta);
    if (print) {
      if (heading) jobPrintf("\n%s\nE(HOMO):  %10.4f  E(LUMO):  %10.4f\n", heading, f * eh, f * el);
      else jobPrintf("\nE(HOMO):              %10.4f\nE(LUMO):              %10.4f\n", eh, el);
      jobPrintf("\nElectronegativity:  %10.2f\nHardness:           %10.2f\n", chi, eta);
    }
    return eta;
  };
  if (in.multiplicity == 1) {
    const double eta = frontier(in.alphaE, in.homoAlpha, "", nullptr);
    // Quadratic in the hardness and linear in the volume: eta = 6 and volume = 100 give 35.277 +
    // 8.113 - 78.211 + 41.379 = 6.558.
    const double pol = 0.97992 * eta * eta + 0.081125 * volume - 13.0352 * eta + 41.3791;
    if (print) jobPrintf("\nEst. polarizability: %10.3f\n", pol);
    one("EST_POLARIZ", pol);
  } else {
    frontier(in.alphaE, in.homoAlpha, "", "Alpha spin:");
    // The early return tested only the alpha orbitals, so beta needs its own range check before
    // frontier indexes its energies.
    if (in.betaE && in.homoBeta >= 1 && in.homoBeta < in.norb) frontier(in.betaE, in.homoBeta, "_BETA", "Beta  spin:");
  }
}

}  // namespace qv::property

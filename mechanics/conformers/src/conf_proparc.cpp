/*
 * Turns a list of conformers into property archive records: pruning marks per atom, kept and full
 * coordinates, energies and shape averages. Saving starts from prunedAtoms, which settles the
 * hydrogens to leave out, then walks the list once and measures each geometry with conformerShape.
 * The shape values are collected over the whole list and only then reduced by robustMeanStats.
 * Atom numbers in the records count from 1, while the arrays here are indexed from 0.
 */
#include "conf_proparc.h"

#include <cmath>
#include <numbers>

#include "qv/chem/elements.h"
#include "qv/volume/volume.h"

using qv::chem::getVdwRadii;
using qv::io::PropDict;
using qv::volume::molecularVolume;

namespace qv::conformers {
namespace {

// Bonds are counted first because only a hydrogen with exactly one bond gets a parent; a bridging
// one stays 0. Parents are 1-based so that 0 can mean none.
std::vector<int> hydrogenParents(const ConfJob& job) {
  const int n = static_cast<int>(job.atoms.size());
  std::vector<int> bonds(n, 0), parent(n, 0);
  for (const ConfBond& b : job.bonds) {
    ++bonds[b.a];
    ++bonds[b.b];
  }
  for (const ConfBond& b : job.bonds) {
    if (job.atoms[b.a].element == 1 && bonds[b.a] == 1) parent[b.a] = b.b + 1;
    if (job.atoms[b.b].element == 1 && bonds[b.b] == 1) parent[b.b] = b.a + 1;
  }
  return parent;
}

void addRecord(PropDict* dict, const char* name, int rows, int columns, int kind,
               const std::vector<double>& v) {
  addPropertyTo(name, rows, columns, kind, v.data(), nullptr, dict);
}

}  // namespace

void robustMeanStats(const std::vector<double>& x, double* mean, double* sigma, double* robustMean,
                     double* outliers) {
  double mu = 0, sq = 0, sd = 0, robust = 0, out = 0;
  if (!x.empty()) {
    for (double v : x) {
      mu += v;
      sq += v * v;
    }
    mu /= x.size();
    // Rounding can push the variance of nearly equal values just below 0, which would make the
    // root NaN.
    sd = std::sqrt(std::max(sq / x.size() - mu * mu, 0.0));
    int inside = 0;
    for (double v : x) {
      // Twenty zeros and one 21 give mean 1 and deviation about 4.47; 21 lies 20 away, beyond
      // 13.4, so it counts as an outlier and the robust mean is 0.
      if (std::fabs(v - mu) > 3 * sd) {
        out += 1;
      } else {
        robust += v;
        ++inside;
      }
    }
    robust = inside ? robust / inside : 0;
  }
  if (mean) *mean = mu;
  if (sigma) *sigma = sd;
  if (robustMean) *robustMean = robust;
  if (outliers) *outliers = out;
}

// Works by sign: the array starts with each hydrogen's positive parent number, and leaving a
// hydrogen out negates it. For methane with the carbon first, mode 1 gives 4, -1, -1, -1, -1; mode
// 0 gives all zeros.
std::vector<double> prunedAtoms(const ConfJob& job, int mode) {
  const int n = static_cast<int>(job.atoms.size());
  std::vector<int> value = hydrogenParents(job);
  if (mode == 1 || mode == 2) {
    for (int heavy = 0; heavy < n; ++heavy) {
      const int z = job.atoms[heavy].element;
      if (z == 1 || (mode == 1 && z != 6)) continue;
      int left = 0;
      for (int h = 0; h < n; ++h)
        if (value[h] == heavy + 1 && job.atoms[h].element == 1) {
          value[h] = -value[h];
          ++left;
        }
      if (left >= 1) value[heavy] = left;
    }
  }
  std::vector<double> out(n);
  // A hydrogen still holding a positive parent was kept, so its entry becomes 0; the counts on
  // heavy atoms pass through.
  for (int i = 0; i < n; ++i) out[i] = job.atoms[i].element == 1 && value[i] > 0 ? 0 : value[i];
  return out;
}

int conformerShape(const ConfJob& job, const std::vector<double>& xyz, double& volume, double& area,
                   double& polarArea) {
  const int n = static_cast<int>(job.atoms.size());
  volume = area = polarArea = 0;
  // getVdwRadii fills by element number from 0; molecularVolume reads radiusTable[element - 1].
  std::vector<double> byZ(104);
  const std::int32_t count = 104;
  getVdwRadii(byZ.data(), &count);
  const std::vector<double> radii(byZ.begin() + 1, byZ.end());
  std::vector<std::int32_t> elements(n);
  for (int i = 0; i < n; ++i) {
    elements[i] = job.atoms[i].element;
    if (elements[i] < 1 || elements[i] > 103) return 0;
  }
  std::vector<double> areas(n), volumes(n);
  if (molecularVolume(n, xyz.data(), elements.data(), radii.data(), volume, area, areas.data(),
                      volumes.data()) != 0)
    return 0;
  const std::vector<int> parent = hydrogenParents(job);
  for (int i = 0; i < n; ++i) {
    const int z = elements[i];
    // The parent test comes first because parent[i] - 1 would be -1 for a hydrogen without one. In
    // methanol the oxygen and its own hydrogen count, the methyl hydrogens do not.
    const bool onPolar =
        z == 1 && parent[i] > 0 && (elements[parent[i] - 1] == 7 || elements[parent[i] - 1] == 8);
    if (z == 7 || z == 8 || onPolar) polarArea += areas[i];
  }
  return 1;
}

void saveConformersInProparc(const std::vector<Conformer>& list, const ConfJob& job, int mode,
                             PropDict* dict) {
  const int n = static_cast<int>(job.atoms.size());
  const int m = static_cast<int>(list.size());
  if (n == 0 || m == 0) return;
  const std::vector<double> pruned = prunedAtoms(job, mode);
  std::vector<double> indices;
  for (int i = 0; i < n; ++i)
    if (pruned[i] >= 0 || job.atoms[i].element != 1) indices.push_back(i + 1);
  const int k = static_cast<int>(indices.size());
  std::vector<double> coords, all, energies, solvation, volumes, areas, polar, ovality;
  for (const Conformer& c : list) {
    for (double idx : indices)
      for (int d = 0; d < 3; ++d) coords.push_back(c.xyz[3 * (static_cast<int>(idx) - 1) + d]);
    all.insert(all.end(), c.xyz.begin(), c.xyz.begin() + 3 * n);
    energies.push_back(c.energy);
    solvation.push_back(c.solvation);
    double v = 0, a = 0, p = 0;
    conformerShape(job, c.xyz, v, a, p);
    volumes.push_back(v);
    areas.push_back(a);
    polar.push_back(p);
    // Surface of the sphere with the same volume: v = 4π/3 gives 4π. A spherical shape thus has
    // ovality 1 and other shapes more; a zero volume is given 1.0 to avoid dividing by 0.
    const double sphere = 4 * std::numbers::pi * std::pow(3 * v / (4 * std::numbers::pi), 2.0 / 3.0);
    ovality.push_back(sphere > 0 ? a / sphere : 1.0);
  }
  addRecord(dict, "CONF_ATOMS_PRUNED", n, 1, 2, pruned);
  addRecord(dict, "CONF_ATOM_INDICES", k, 1, 4, indices);
  addRecord(dict, "CONF_COORDS", m, 3 * k, 4, coords);
  addRecord(dict, "CONF_ENERGY_LIST", m, 1, 4, energies);
  addRecord(dict, "CONF_SOLVENERGY_LIST", m, 1, 4, solvation);
  addRecord(dict, "CONFORMERS_SAVED", 1, 1, 1, {static_cast<double>(m)});
  addRecord(dict, "CONF_NOTPRUNED_LIST", m, 3 * n, 4, all);
  const std::pair<const char*, const std::vector<double>*> averages[] = {{"CONF_AVG_VOLUME", &volumes},
                                                                         {"CONF_AVG_AREA", &areas},
                                                                         {"CONF_AVG_PAREA", &polar},
                                                                         {"CONF_AVG_OVALITY", &ovality}};
  for (const auto& [name, values] : averages) {
    std::vector<double> s(4);
    // The record holds mean, deviation, robust mean and outlier count, in that order.
    robustMeanStats(*values, &s[0], &s[1], &s[2], &s[3]);
    addRecord(dict, name, 4, 1, 4, s);
  }
}

}  // namespace qv::conformers

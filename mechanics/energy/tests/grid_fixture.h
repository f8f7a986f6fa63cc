// Systems for the grid-method tests and benchmarks: waters, CH2 chains, an ether and ions, with
// groups of a heavy atom and its hydrogens, 1-2/1-3 exclusions and 1-4 pairs, 6-12 parameters
// (code CHARMM) and tapers fitted to them.
#pragma once

#include "qv/energy/calceg.h"
#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace qvtest {

using namespace qv;


constexpr double kCoulomb = 332.0716;

// The type is an index into kR and kEps, so a new atom kind needs an entry in both tables and a
// larger kTypes.
struct Atom {
  double x, y, z;
  int type;
  double q;
};

// Atoms, bonds and groups (a heavy atom followed by its hydrogens) of the test systems.
struct Builder {
  std::vector<Atom> atoms;
  std::vector<std::pair<int, int>> bonds;
  // Parallel arrays with one entry per group: the first and last atom, both inclusive, and the
  // number of the molecule the group belongs to.
  std::vector<int> groupFirst, groupLast, groupFragment;
  int fragments = 0;
  // Returns the index of the new atom. The molecule builders rely on consecutive indices, bonding
  // a heavy atom c to c + 1, c + 2 and so on, so nothing may be added between a heavy atom and its
  // hydrogens.
  int add(double x, double y, double z, int type, double q) {
    atoms.push_back({x, y, z, type, q});
    return static_cast<int>(atoms.size()) - 1;
  }
  // Tags the group with the current fragment number, so a molecule must close all its groups
  // before it increments fragments.
  void group(int first, int last) {
    groupFirst.push_back(first);
    groupLast.push_back(last);
    groupFragment.push_back(fragments);
  }
  // CH2 units along a zig-zag; ends capped by the first and last units.
  void chain(double x0, double y0, double z0, int units) {
    int prev = -1;
    for (int k = 0; k < units; ++k) {
      // Odd units are shifted by 0.44 in y, which puts successive carbons sqrt(1.26^2 + 0.44^2) =
      // 1.33 apart. The charges of a unit, -0.2 + 2 * 0.1, cancel.
      const double cx = x0 + 1.26 * k, cy = y0 + 0.44 * (k % 2);
      const int c = add(cx, cy, z0, 2, -0.2);
      add(cx, cy - 0.3, z0 + 0.95, 1, 0.1);
      add(cx, cy - 0.3, z0 - 0.95, 1, 0.1);
      bonds.push_back({c, c + 1});
      bonds.push_back({c, c + 2});
      if (prev >= 0) bonds.push_back({prev, c});
      group(c, c + 2);
      prev = c;
    }
    ++fragments;
  }
  // CH3-O-CH3: the oxygen is a group of its own with only bonded partners in its neighbours.
  void ether(double x0, double y0, double z0) {
    const int c1 = add(x0, y0, z0, 2, 0.05);
    add(x0 - 0.4, y0 + 0.9, z0, 1, 0.05);
    add(x0 - 0.4, y0 - 0.5, z0 + 0.8, 1, 0.05);
    add(x0 - 0.4, y0 - 0.5, z0 - 0.8, 1, 0.05);
    group(c1, c1 + 3);
    // The oxygen's -0.4 balances the two methyl groups, each 4 * 0.05 = 0.2, so the molecule is
    // neutral although its groups are not.
    const int o = add(x0 + 1.2, y0 + 0.6, z0, 0, -0.4);
    group(o, o);
    const int c2 = add(x0 + 2.4, y0, z0, 2, 0.05);
    add(x0 + 2.8, y0 + 0.9, z0, 1, 0.05);
    add(x0 + 2.8, y0 - 0.5, z0 + 0.8, 1, 0.05);
    add(x0 + 2.8, y0 - 0.5, z0 - 0.8, 1, 0.05);
    group(c2, c2 + 3);
    for (int h = 1; h <= 3; ++h) bonds.push_back({c1, c1 + h}), bonds.push_back({c2, c2 + h});
    bonds.push_back({c1, o});
    bonds.push_back({o, c2});
    ++fragments;
  }
  void water(double x, double y, double z) {
    const int o = add(x, y, z, 0, -0.8);
    add(x + 0.96, y, z, 1, 0.4);
    add(x - 0.24, y + 0.93, z, 1, 0.4);
    bonds.push_back({o, o + 1});
    bonds.push_back({o, o + 2});
    group(o, o + 2);
    ++fragments;
  }
  // An ion has no bonds, so it gets no exclusions or 1-4 pairs and interacts with every other
  // atom.
  void ion(double x, double y, double z, double q) {
    const int a = add(x, y, z, 3, q);
    group(a, a);
    ++fragments;
  }
};

// Chains and an ether in a box of waters (waters too close to a solute atom left out).
Builder solvatedBox(int side, std::uint32_t seed) {
  Builder b;
  b.chain(6.0, 6.0, 6.0, 8);
  b.chain(5.0, 12.0, 14.0, 6);
  b.ether(15.0, 15.0, 7.0);
  // Taken before any water is added, so waters are tested against the solute only. Their own
  // spacing comes from the lattice: neighbouring sites are at least 3.1 - 2 * 0.3 = 2.5 apart
  // along their axis.
  const std::size_t solute = b.atoms.size();
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      for (int k = 0; k < side; ++k) {
        // The jitter is drawn before the clash test, so a rejected water uses up its three random
        // numbers too and the later sites do not depend on which ones were left out.
        const double p[3] = {3.1 * i + jitter(rng), 3.1 * j + jitter(rng), 3.1 * k + jitter(rng)};
        bool clash = false;
        for (std::size_t a = 0; a < solute && !clash; ++a) {
          const double dx = p[0] - b.atoms[a].x, dy = p[1] - b.atoms[a].y, dz = p[2] - b.atoms[a].z;
          clash = dx * dx + dy * dy + dz * dz < 2.8 * 2.8;
        }
        if (!clash) b.water(p[0], p[1], p[2]);
      }
  return b;
}

constexpr int kTypes = 4;
constexpr double kR[kTypes] = {3.5, 2.0, 3.8, 3.0};  // O, H, C, ion
constexpr double kEps[kTypes] = {0.15, 0.02, 0.09, 0.10};

// The calculation record cd points to the mol beside it, so a System has to stay where it was
// constructed: a copy's cd would still refer to the source's mol.
struct System {
  mm::MmMolecule mol;
  mm::MmCalcData cd;
  std::vector<double> x;
  std::int64_t pairCount = 0;  // pairs neither excluded nor 1-4
  std::int32_t status = 0;     // of the last evaluation

  System(const Builder& b, std::uint32_t farmpm, mm::MmCutoffs cut) {
    const int n = static_cast<int>(b.atoms.size());
    for (const Atom& a : b.atoms) x.insert(x.end(), {a.x, a.y, a.z});
    mol.opts.forceField = mm::ForceField::charmm;
    mol.elec14Factor = mol.vdw14Factor = -1;
    mol.groupCount = static_cast<std::int32_t>(b.groupFirst.size());
    mol.groupFirst = b.groupFirst;
    mol.groupLast = b.groupLast;
    mol.chargeGroupRange = b.groupFragment;
    mol.cutoffs = cut;
    cd.mol = &mol;
    cd.nAtoms = n;
    cd.modelFlags = farmpm << 8;
    cd.atomTypes.resize(n);
    cd.partialCharges.resize(n);
    for (int i = 0; i < n; ++i) {
      cd.atomTypes[i] = b.atoms[i].type;
      cd.partialCharges[i] = b.atoms[i].q;
    }
    cd.vdwTypeCount = kTypes;
    cd.vdwParamA.assign(kTypes * kTypes, 0.0);
    cd.vdwParamB.assign(kTypes * kTypes, 0.0);
    cd.vdwParamC.assign(3 * kTypes * kTypes, 0.0);
    cd.cutoffs = cut;
    for (int s = 0; s < kTypes; ++s)
      for (int t = s; t < kTypes; ++t) {
        // Only entries with s <= t are filled and the rest stay zero, so a lookup must put the
        // smaller type first. For O and C, s = 0 and t = 2 give k = 2, with a radius of 0.5 * (3.5
        // + 3.8) = 3.65.
        const int k = t + kTypes * s;
        cd.vdwParamA[k] = 0.5 * (kR[s] + kR[t]);
        cd.vdwParamB[k] = std::sqrt(kEps[s] * kEps[t]);
        double v[3];
        // The three values of the 6-12 function at cutVdwOn are what the taper to cutVdwOff is
        // fitted to. Each type pair keeps three coefficients, starting at 3 * k.
        nonbonded::vdw6_12(cut.cutVdwOn, cd.vdwParamA[k], cd.vdwParamB[k], v);
        nonbonded::fitSmooth(cut.cutVdwOn, cut.cutVdwOff, v[0], v[1], v[2], &cd.vdwParamC[3 * k], 0);
      }
    cd.elec14FactorUsed = 0.5;
    cd.vdw14FactorUsed = 0.5;
    nonbonded::seteqsm_ub(cut.cutElecOn, cut.cutElecOff, &cd);
    for (auto& l : cd.nbLists) nonbonded::initPairList(&l, n, 0);
    for (auto& l : cd.movedPairs) nonbonded::initPairList(&l, n, 20);
    // Exclusions: 1-2 and 1-3; the 1-4 pairs have their own list and are merged in as well.
    std::vector<std::set<int>> nb(n);
    for (auto [p, q] : b.bonds) nb[p].insert(q), nb[q].insert(p);
    nonbonded::initPairList(&cd.shortRangePairs, n, 0);
    for (int i = 0; i < n; ++i) {
      // near2 also contains i itself, reached by going out and back, and near3 contains the direct
      // neighbours again. The j > i tests drop i and enter each pair once, and the count() tests
      // keep 1-2 and 1-3 pairs out of the 1-4 list. In a water, the oxygen contributes its two
      // bonds and the first hydrogen the H-H pair.
      std::set<int> near1(nb[i].begin(), nb[i].end()), near2, near3;
      for (int j : nb[i])
        for (int k : nb[j]) near2.insert(k);
      for (int k : near2)
        for (int l : nb[k]) near3.insert(l);
      for (int j : near1)
        if (j > i) nonbonded::addPair(&cd.shortRangePairs, i, j);
      for (int j : near2)
        if (j > i) nonbonded::addPair(&cd.shortRangePairs, i, j);
      for (int j : near3)
        if (j > i && !near1.count(j) && !near2.count(j)) nonbonded::addPair(&cd.nbLists[0], i, j);
    }
    nonbonded::mergePairLists(&cd.shortRangePairs, &cd.nbLists[0]);
    // Marks the Hessian map as absent, so a request for second derivatives is handled as a
    // gradient call.
    cd.nHessPairs = -1;
    // Must follow the merge, which brings the 1-4 pairs into the count. A lone ether has 36 pairs,
    // less 8 bonded, 13 1-3 and 6 1-4, which leaves 9. The cast comes first because n * (n - 1)
    // overflows 32 bits from 46342 atoms.
    pairCount = static_cast<std::int64_t>(n) * (n - 1) / 2 - cd.shortRangePairs.count;
  }

  // Nonbonded energy and gradient through the dispatcher.
  double evaluate(std::vector<double>& g, std::int32_t flags = 1) {
    double e[30];
    std::int32_t n = static_cast<std::int32_t>(x.size()), changed = 0;
    // Sizes and clears the caller's gradient, which an energy-only call (flags 0) then leaves at
    // zero.
    g.assign(x.size(), 0.0);
    status = energy::energyAndGradient(&n, x.data(), e, g.data(), nullptr, nullptr, nullptr, &flags, &changed,
                                       &cd);
    double s = 0;
    // Sums the components from E_ELEC14 to E_VDWFAR inclusive rather than taking the total in
    // e[0], so the result depends on the order of these constants.
    for (int k = mm::E_ELEC14; k <= mm::E_VDWFAR; ++k) s += e[k];
    return s;
  }
};

Builder ionFluid(int count, double L, std::uint32_t seed) {
  Builder b;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, L);
  std::vector<std::array<double, 3>> placed;
  // Positions are drawn until count of them fit, so count must be low enough for a box of side L
  // at the 2.6 spacing or the loop does not end.
  while (static_cast<int>(placed.size()) < count) {
    const std::array<double, 3> p = {u(rng), u(rng), u(rng)};
    bool clash = false;
    for (const auto& o : placed) {
      double r2 = 0;
      for (int k = 0; k < 3; ++k) {
        double d = p[k] - o[k];
        // Takes the nearest periodic image, so ions also keep their distance across the box faces.
        // With L = 20, a difference of 18.5 becomes -1.5.
        d -= L * std::round(d / L);
        r2 += d * d;
      }
      clash = clash || r2 < 2.6 * 2.6;
    }
    if (clash) continue;
    placed.push_back(p);
    // Shifts the box to be centred on the origin. The size is read after the push, so the first
    // ion is +0.6 and the signs alternate; an even count is needed for a neutral system.
    b.ion(p[0] - 0.5 * L, p[1] - 0.5 * L, p[2] - 0.5 * L, placed.size() % 2 ? 0.6 : -0.6);
  }
  return b;
}

}  // namespace qvtest

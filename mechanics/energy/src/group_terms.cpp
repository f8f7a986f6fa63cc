/*
 * Sums nonbonded energies and gradients over pairs of charge groups, with one cutoff and switching
 * function per group pair, based on the distance of the weighted group centres. Both public entry
 * points run the same loop and differ in a flag that selects van der Waals terms alone or Coulomb
 * terms as well. Candidate pairs come from a neighbour list that is kept between calls in
 * nbLists[1] and rebuilt once accumulated motion exceeds the skin. The molecule's groupTerms
 * carries the reference coordinates, that motion, the histogram and the contact lists, so calls on
 * one molecule depend on each other.
 */
#include "qv/energy/group_terms.h"

#include "qv/mm/mm_molecule.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/nonbonded/nb_kernels.h"
#include "qv/nonbonded/verlet.h"

#include <algorithm>
#include <cmath>
#include <utility>

using qv::mm::freePairNodes;
using qv::mm::getField;
using qv::mm::MmCalcData;
using qv::mm::MmGroupTerms;
using qv::mm::MmMolecule;
using qv::mm::MOD_BOUNDARY_MASK;
using qv::mm::PairList;
using qv::nonbonded::addPairNode;
using qv::nonbonded::isPair;
using qv::nonbonded::vdw14_7;
using qv::nonbonded::verletlist;
using qv::nonbonded::VerletRows;

namespace qv::energy {

namespace {

// The flag changes more than the energy form. With vdwOnly set, pairs inside a group count too,
// the turn-on ramp, histogram and donor pairs are skipped, and each close atom pair is recorded as
// a contact with a weight.
struct Walk {
  bool vdwOnly;  // EGnb3
};

// The new list is built aside and swapped in only on success, so a failure leaves the old one in
// place. perAtom then holds row starts per group and scratch the partner groups. The centres must
// be current before the call.
std::int32_t rebuildNeighbours(MmCalcData* cd, const MmGroupTerms& gt, std::int32_t groups) {
  VerletRows rows;
  if (verletlist(cd, gt.centres.data(), groups, gt.skin, &rows) != 0) return 12;
  PairList& l = cd->nbLists[1];
  std::swap(l.perAtom, rows.start);
  std::swap(l.scratch, rows.partners);
  l.nbrRows = groups + 1;
  l.nbrUsed = static_cast<std::int64_t>(l.scratch.size());
  return 0;
}

// Without weights every atom counts as 1, which makes a group centre the plain mean.
double atomWeight(const MmMolecule* mol, std::int32_t a) {
  return mol->atomWeights.empty() ? 1.0 : mol->atomWeights[a];
}

// Weighted centres of the groups (and their weights in wsum); the largest coordinate change since
// the last call, whose coordinates become the reference.
double groupCentres(MmMolecule* mol, const double* x, std::int32_t n, std::vector<double>& wsum) {
  MmGroupTerms& gt = mol->groupTerms;
  const std::int32_t G = mol->groupCount;
  gt.centres.resize(3 * static_cast<std::size_t>(std::max(G, 0)));
  // On the first call, or after a change in atom count, the current coordinates become the
  // reference and the motion comes out as 0.
  if (gt.reference.size() != 3 * static_cast<std::size_t>(n)) gt.reference.assign(x, x + 3 * n);
  double moved = 0;
  for (std::int32_t g = 0; g < G; ++g) {
    double c[3] = {0, 0, 0};
    for (std::int32_t a = mol->groupFirst[g]; a <= mol->groupLast[g] && a < n; ++a) {
      for (int q = 0; q < 3; ++q) {
        c[q] += atomWeight(mol, a) * x[3 * a + q];
        // This is the largest change along a single axis, not a distance; the rebuild test in
        // groupTerms accounts for the difference.
        moved = std::max(moved, std::fabs(x[3 * a + q] - gt.reference[3 * a + q]));
      }
      wsum[g] += atomWeight(mol, a);
    }
    // wsum must arrive zeroed. A group without weight gets its centre at the origin rather than a
    // division by zero.
    for (int q = 0; q < 3; ++q) gt.centres[3 * g + q] = wsum[g] > 0 ? c[q] / wsum[g] : 0.0;
  }
  std::copy(x, x + 3 * n, gt.reference.begin());
  return moved;
}

// Groups g, p and their atoms i, m.
struct GroupAtomPair {
  std::int32_t g, p, i, m;
};

// A donor-acceptor atom pair whose angle at the donor's hydrogen is wide enough is recorded, with
// the periodic direction of the partner group.
void noteDonorPair(MmGroupTerms& gt, const MmMolecule* mol, const double* x, std::int32_t n,
                   const GroupAtomPair& pr, const int dir[3]) {
  const std::int32_t i = pr.i, m = pr.m;
  const char a = gt.donorAcceptor[i], b = gt.donorAcceptor[m];
  // The pair must join one donor and one acceptor; either atom may be the donor.
  if (!((a == 'D' && b == 'A') || (a == 'A' && b == 'D'))) return;
  const std::int32_t donor = a == 'D' ? i : m, other = a == 'D' ? m : i;
  // A donor without a known hydrogen, or with an index outside the atoms, is left out.
  const std::int32_t h = gt.donorHydrogen.empty() ? -1 : gt.donorHydrogen[donor];
  if (!(h >= 0 && h < n)) return;
  double u[3], v[3];
  for (int q = 0; q < 3; ++q) u[q] = x[3 * donor + q] - x[3 * h + q], v[q] = x[3 * other + q] - x[3 * h + q];
  const double cu =
      (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) /
      std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  const double limit = std::fabs(atomWeight(mol, i) - atomWeight(mol, m)) > 16.25 ? 1.5 : 0.523;
  if (std::acos(std::clamp(cu, -1.0, 1.0)) < limit) {
    const bool any = dir[0] || dir[1] || dir[2];
    addPairNode(&gt.donorPairs, pr.g, pr.p, i, m, any ? dir[0] : 0, any ? dir[1] : 0, any ? dir[2] : 0, 1.0);
  }
}

// One atom pair's Coulomb and van der Waals energies and f = dE/dr / r, before the group switch.
struct AtomPairTerm {
  double ec, ev, f;
};
AtomPairTerm atomPairTerm(const Walk& walk, const MmGroupTerms& gt, const MmCalcData& cd, double T, double P,
                          std::int32_t i, std::int32_t m, double r2) {
  const std::int32_t* types = cd.vdwIndex.empty() ? cd.atomTypes.data() : cd.vdwIndex.data();
  const std::int64_t S = cd.vdwTypeCount;
  // The larger type picks the column and the smaller the row, so the order of the atoms does not
  // matter: with S = 10, types 2 and 5 both ways give 25.
  const std::int64_t tp = std::max(types[i], types[m]) + S * std::min(types[i], types[m]);
  double R, eps;
  // A negative vdwMode reads the type tables, a positive one combines per-atom radii and depths,
  // and 0 switches van der Waals off.
  if (walk.vdwOnly || gt.vdwMode < 0) {
    R = cd.vdwParamA[tp];
    eps = cd.vdwParamB[tp];
  } else if (gt.vdwMode > 0) {
    R = (gt.radius[i] + gt.radius[m]) / 2;
    eps = 4 * std::sqrt(gt.depth[i] * gt.depth[m]);
  } else {
    R = eps = 0;
  }
  eps *= T;
  const double qq = (!walk.vdwOnly && gt.elecOn) ? P * cd.partialCharges[i] * cd.partialCharges[m] : 0.0;
  double ec = 0, ev = 0, f = 0;
  if (walk.vdwOnly) {
    // With s = (R/r)^6 the minimum lies at r = R, where s = 1 gives energy -eps and f = 0.
    const double s = R * R * R * R * R * R / (r2 * r2 * r2);
    ev = eps * s * (s - 2);
    f = -12 * eps * s * (s - 1) / r2;
  } else if (gt.vdwMode < 1) {
    // The tiny addend keeps the final division by r finite when two atoms coincide, and the 0.05
    // does the same for the Coulomb term.
    const double r = std::sqrt(r2) + 1e-16;
    ec = qq / (r + 0.05);
    double v[3] = {0, 0, 0};
    if (eps != 0) vdw14_7(r, R, eps, v);
    ev = v[0];
    f = (-qq / ((r + 0.05) * (r + 0.05)) + v[1]) / r;
  } else {
    const double r = std::sqrt(r2);
    // Here R is the distance of zero energy, and the minimum at s = 0.5 is -eps / 4. The factor 4
    // in eps cancels that: depths of 0.2 and 0.2 give eps 0.8 and a minimum of -0.2.
    const double s = R * R * R * R * R * R / (r2 * r2 * r2);
    ec = qq / r;
    ev = eps * s * (s - 1);
    f = (-qq / r - 12 * eps * s * (s - 0.5)) / r2;
  }
  return {ec, ev, f};
}

std::int32_t groupTerms(const Walk& walk, const double* x, double elecFactor, double* eElec, double* eVdw, double* grad,
                        MmCalcData* cd) {
  *eElec = *eVdw = 0;
  MmMolecule* mol = cd->mol;
  if (!mol) return 0;
  MmGroupTerms& gt = mol->groupTerms;
  const std::int32_t n = cd->nAtoms, G = mol->groupCount;
  // Contacts and donor pairs describe the latest call only, so the old nodes are released first.
  freePairNodes(&gt.contacts);
  freePairNodes(&gt.donorPairs);
  double T = 1;
  // The interactions fade in over 1000 steps: T is 0 at step 0 and 0.5 at step 500. From step 1000
  // on T is 1 and the ramp turns itself off.
  if (!walk.vdwOnly && gt.turnOn != 0) {
    T = smoothStep9(mol->stepCount, 1000);
    if (mol->stepCount > 999) gt.turnOn = 0;
  }
  auto weight = [&](std::int32_t a) { return atomWeight(mol, a); };
  std::vector<double> wsum(G, 0.0);
  // This has to precede the list check, because a rebuild reads the new centres.
  const double moved = groupCentres(mol, x, n, wsum);
  PairList& nl = cd->nbLists[1];
  // The list is unusable when it is missing or was built for another number of groups.
  if (nl.perAtom.size() < static_cast<std::size_t>(G) + 1 || nl.nbrRows != G + 1)
    if (rebuildNeighbours(cd, gt, G) != 0) return 12;

  const double on2 = cd->cutoffs.cutVdwOn * cd->cutoffs.cutVdwOn, off2 = cd->cutoffs.cutVdwOff * cd->cutoffs.cutVdwOff;
  // Equal on and off distances make this 0, but it is never divided by then: a group pair beyond
  // the on distance has already been rejected by the off distance.
  const double span3 = (off2 - on2) * (off2 - on2) * (off2 - on2);
  const bool periodic = getField(cd->modelFlags, MOD_BOUNDARY_MASK) == 1;
  // T scales the charges here and the depth in atomPairTerm, so both parts fade in together.
  const double P = 332.0716 * elecFactor * T;
  const double c2 = gt.contactDistance * gt.contactDistance, e2 = gt.contactRamp * gt.contactRamp;
  const PairList& excl = cd->shortRangePairs;
  for (std::int32_t g = 0; g < G; ++g)
    for (std::int64_t k = nl.perAtom[g]; k < nl.perAtom[g + 1]; ++k) {
      const std::int32_t p = nl.scratch[k];
      // Skipping lower partners counts a group pair once. The group itself passes only for
      // vdwOnly, and the inner loop then starts above i, so no atom meets itself.
      if (walk.vdwOnly ? p < g : p <= g) continue;
      if (p >= G) continue;
      double D[3], shift[3] = {0, 0, 0};
      int dir[3] = {0, 0, 0};
      for (int q = 0; q < 3; ++q) {
        D[q] = gt.centres[3 * g + q] - gt.centres[3 * p + q];
        const double L = mol->boxSize[q];
        if (periodic && mol->periodicAxes[q] == 1 && L > 0) {
          // Nearest image along one axis: with L = 20, a centre distance of 12 gets shift -20 and
          // becomes -8. The same shift serves all atom pairs of the two groups, so no group is
          // split.
          if (D[q] > 0.5 * L) shift[q] = -L, dir[q] = -1;
          else if (D[q] < -0.5 * L) shift[q] = L, dir[q] = 1;
          D[q] += shift[q];
        }
      }
      const double R2 = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
      // Only the centres decide: once they are in range, atom pairs farther apart than the cutoff
      // still count.
      if (R2 >= off2) continue;
      if (!walk.vdwOnly && R2 > 0) {
        // The range is divided into 200 bins, and counts add up over calls. A range of 10 gives
        // bins of 0.05, so distance 3.02 falls into bin 60.
        const auto bin = static_cast<std::int64_t>(std::sqrt(R2) / (gt.histogramRange / 200));
        if (bin >= 0 && bin < 200) ++gt.histogram[bin];
      }
      double Sw = 1, Sd = 0;
      bool derivative = false;
      if (R2 > on2) {
        // Sw falls smoothly from 1 at the on distance to 0 at the off distance, and Sd is its
        // derivative divided by the distance. With squares 64 and 100, R2 = 82 gives Sw = 0.5.
        Sw = (off2 - R2) * (off2 - R2) * (off2 - R2 - 3 * (on2 - R2)) / span3;
        Sd = 12 * (on2 - R2) * (off2 - R2) / span3;
        derivative = true;
      }
      double sumE = 0, sumC = 0, sumV = 0;
      bool contactSeen = false;
      for (std::int32_t i = mol->groupFirst[g]; i <= mol->groupLast[g] && i < n; ++i)
        for (std::int32_t m = std::max(mol->groupFirst[p], i + 1); m <= mol->groupLast[p] && m < n; ++m) {
          if (excl.count > 0 && isPair(&excl, i, m)) {
            derivative = false;
            continue;
          }
          double d[3];
          for (int q = 0; q < 3; ++q) d[q] = x[3 * i + q] - x[3 * m + q] + shift[q];
          const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
          if (gt.trackContacts == 1 && r2 < c2) {
            // The weight is 1 inside the ramp distance and falls linearly in the squared distance:
            // with c2 = 36 and e2 = 16, r2 = 26 gives 0.5. The other mode records only the first
            // contact of a group pair.
            if (walk.vdwOnly) {
              const double w = (e2 < c2 && e2 < r2) ? (c2 - r2) / (c2 - e2) : 1.0;
              addPairNode(&gt.contacts, g, p, i, m, 0, 0, 0, w);
            } else if (!contactSeen) {
              addPairNode(&gt.contacts, g, p, i, m, 0, 0, 0, 1.0);
              contactSeen = true;
            }
          }
          // Both bounds apply to the squared distance, so the upper one is 2.6.
          if (!walk.vdwOnly && !gt.donorAcceptor.empty() && r2 > 1.5 && r2 < 6.760000000000001)
            noteDonorPair(gt, mol, x, n, {g, p, i, m}, dir);
          const AtomPairTerm t = atomPairTerm(walk, gt, *cd, T, P, i, m, r2);
          // Only the gradient factor is switched here. The energies stay unswitched because the
          // centre term below needs their plain sum.
          const double ec = t.ec, ev = t.ev, f = t.f * Sw;
          for (int q = 0; q < 3; ++q) {
            grad[3 * i + q] += f * d[q];
            grad[3 * m + q] -= f * d[q];
          }
          mol->virial += f * r2;
          sumC += ec;
          sumV += ev;
          sumE += ec + ev;
        }
      // Product rule: the change of the switch with the centre distance times the unswitched
      // energy. Each atom takes the share its weight has in the centre, so the two groups receive
      // equal and opposite totals.
      if (derivative && (wsum[g] > 0 && wsum[p] > 0)) {
        for (std::int32_t a = mol->groupFirst[g]; a <= mol->groupLast[g] && a < n; ++a)
          for (int q = 0; q < 3; ++q) grad[3 * a + q] += weight(a) * Sd * sumE / wsum[g] * D[q];
        for (std::int32_t b = mol->groupFirst[p]; b <= mol->groupLast[p] && b < n; ++b)
          for (int q = 0; q < 3; ++q) grad[3 * b + q] -= weight(b) * Sd * sumE / wsum[p] * D[q];
      }
      *eElec += Sw * sumC;
      *eVdw += Sw * sumV;
    }
  // Rebuild the neighbour list once the groups may have crossed the skin.
  gt.displacement += moved;
  // Each group may move by up to sqrt(3) times the largest axis change, and two may approach each
  // other, so the test is 2 * sqrt(3) * displacement > skin. With a skin of 2 it trips above about
  // 0.577, and the new list serves the next call.
  if (12 * gt.displacement * gt.displacement > gt.skin * gt.skin) {
    if (rebuildNeighbours(cd, gt, G) != 0) return 12;
    gt.displacement = 0;
  }
  return 0;
}

}  // namespace

// Ninth-degree step from 0 to 1, flat at both ends; a / b = 0.5 gives 0.5. The two early returns
// also keep b = 0 from reaching the division.
double smoothStep9(std::int32_t a, std::int32_t b) {
  if (a <= 0) return 0;
  if (a >= b) return 1;
  const double c = static_cast<double>(a) / b;
  return c * c * c * c * c * (126 - 420 * c + 540 * c * c - 315 * c * c * c + 70 * c * c * c * c);
}

// The Coulomb energy comes back as 0 and elecFactor has no effect, since charges are ignored in
// this mode.
std::int32_t EGnb3(const double* x, double elecFactor, double* eElec, double* eVdw, double* grad, MmCalcData* cd) {
  return groupTerms({true}, x, elecFactor, eElec, eVdw, grad, cd);
}

// Pairs within one group are not counted here, and the turn-on ramp applies.
std::int32_t EGnb4(const double* x, double elecFactor, double* eElec, double* eVdw, double* grad, MmCalcData* cd) {
  return groupTerms({false}, x, elecFactor, eElec, eVdw, grad, cd);
}

}  // namespace qv::energy

// Bond types from geometry in the toolkit.
#include "qv/toolkit/bondtypes.h"

#include <cmath>
#include <vector>

#include "qv/molecule/molecule.h"
#include "qv/toolkit/stereo.h"

using qv::molecule::bondTypeGuess;
using qv::molecule::covalentRadius;
using qv::molecule::electronegativity;
using qv::molecule::prefVal;

namespace qv::toolkit {

namespace {

// Settles bonds that carry a negative, provisional type. T_recheckBonds goes over them twice:
// countAt gathers the surroundings of both ends, and the bond then gets a final type, stays
// provisional for the second pass, or is marked -10 and removed. A provisional aromatic bond whose
// surroundings do not fit is typed by lengthRuleType instead. A last sweep takes surplus double
// bonds away from carbon and oxygen. The walks rely on the bond links, which are built at the
// start and again after each pass.
constexpr double kDegree = M_PI / 180;

bool halogen(int z) { return z == 9 || z == 17 || z == 35 || z == 53; }

bool sameRange(int z) {
  return (z >= 3 && z <= 4) || (z >= 11 && z <= 13) || (z >= 19 && z <= 32) || (z >= 37 && z <= 51) ||
         (z >= 55 && z <= 85) || z > 86;
}

// What one end of a bond sees around it. counted holds at most ten neighbours and leaves out those
// reached through types 0, -2 and -3; angleSum is in radians.
struct EndCounts {
  int bonds = 0, hydrogens = 0, aromatic = 0, doubles = 0;
  std::vector<int> counted;
  double angleSum = 0;
};

EndCounts countAt(const C_mol* m, const C_bond* bond, int x, int other) {
  EndCounts c;
  const C_atom* A = m->atoms;
  std::vector<int> others;
  for (const C_bondlink* l = m->bondlinks[x]; l; l = l->next) {
    const C_bond* b = l->bond;
    if (emptySlot(b)) continue;
    ++c.bonds;
    const int n = otherAtom(b, x);
    // Counted before the bond itself is skipped, so bonds and hydrogens include the far end, while
    // aromatic, doubles and the angles look at the other bonds only.
    if (A[n].atomicNumber == 1) ++c.hydrogens;
    if (b == bond) continue;
    others.push_back(n);
    if ((b->type == 5 || b->type == -5)) {
      const double angle = calcAngle(&A[other], &A[x], &A[n]);
      if (angle > 100 * kDegree && angle < 130 * kDegree) ++c.aromatic;
    }
    if (b->type == 2) ++c.doubles;
    if (b->type != 0 && b->type != -2 && b->type != -3 && c.counted.size() < 10) c.counted.push_back(n);
    c.angleSum += calcAngle(&A[other], &A[x], &A[n]);
  }
  if (bond->type != -2 && bond->type != -3 && c.counted.size() < 10) c.counted.push_back(other);
  // With three bonds the loop has added the two angles that involve this bond; the third closes
  // the sum. A flat centre gives 3 x 120 = 360 degrees, a tetrahedral one about 328, which
  // aromaticEndFails rejects as below 350.
  if (c.bonds == 3 && others.size() == 2) c.angleSum += calcAngle(&A[others[0]], &A[x], &A[others[1]]);
  return c;
}

bool aromaticEndFails(const EndCounts& c) {
  const double sum = c.angleSum / kDegree;
  return c.bonds > 3 || c.hydrogens > 1 || c.aromatic == 0 || (c.bonds == 3 && (sum < 350 || sum > 370));
}

void removeWhere(C_mol* m, int limit) {
  // Runs from the end because removeBond shifts the later bonds down by one.
  for (int i = m->bondCount - 1; i >= 0; --i)
    if (!emptySlot(m->bonds[i]) && m->bonds[i]->type <= limit) removeBond(m, i);
}

}  // namespace

int lengthRuleType(int za, int zb, const double* a, const double* b) {
  const double E = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                             (a[2] - b[2]) * (a[2] - b[2]));
  const double R = covalentRadius(za) + covalentRadius(zb);
  const double c = za == 1 || zb == 1 ? 0.05 : 0.085;
  // The expected single bond length: the sum of the radii, shortened as the electronegativities
  // differ. Two atoms of one element have no difference, so A is R - 0.008.
  const double A = R - (c * std::pow(std::fabs(electronegativity(za) - electronegativity(zb)), 1.4) + 0.008);
  double P = 1.3;
  if (prefVal(za) == 0 || prefVal(zb) == 0) P = 0.9;
  else if ((za != 1 && prefVal(za) == 1) || (zb != 1 && prefVal(zb) == 1)) P = 1.15;
  else if (za == zb && sameRange(za)) P = 1.1;
  // A bond stretched beyond P times the expected length is single without asking the length rule.
  if (E > P * A) return 1;
  // The model's length rule (thresholds, C-C and C-N classes, triples, hydrogen and S-S).
  const int v = bondTypeGuess(za, a, zb, b, 0);
  if (v <= 0) return 1;
  // Halogens are never given a multiple bond. Together with the line above this keeps the result
  // at 1 or more.
  if (v >= 2 && (halogen(za) || halogen(zb))) return 1;
  return v;
}

// Returns the number of bonds left in use, or kToolkitFailure if the links could not be built.
// Bonds with a type of 0 or more are not retyped in the two passes, though later steps may still
// remove or demote them.
int T_recheckBonds(C_mol* m) {
  if (!createBondlink(m)) return kToolkitFailure;
  const C_atom* A = m->atoms;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < m->bondCount; ++i) {
      C_bond* bond = m->bonds[i];
      if (emptySlot(bond) || bond->type >= 0) continue;
      const int f = bond->type;
      int u = -f;
      // The counts see types already settled earlier in the same pass, so the order of the bonds
      // can influence the outcome.
      const EndCounts ca = countAt(m, bond, bond->a, bond->b);
      if (u == 5 && aromaticEndFails(ca)) u = 1;
      const EndCounts cb = countAt(m, bond, bond->b, bond->a);
      bool threeRing = false;
      // The bond closes a three-membered ring if both ends count a common neighbour; the ends
      // themselves are excluded.
      for (int n : cb.counted)
        if (n != bond->a)
          for (int k : ca.counted)
            if (k == n && k != bond->b) threeRing = true;
      if (u == 5 && (aromaticEndFails(cb) || ca.doubles + cb.doubles > 0)) u = 1;
      const int za = A[bond->a].atomicNumber, zb = A[bond->b].atomicNumber;
      if (f == -1) {
        bond->type = 1;
      } else if (f == -2) {
        auto lonelyHydrogen = [&](int z, const EndCounts& e) {
          return z == 1 && e.counted.size() == 1 && A[e.counted[0]].atomicNumber != 6;
        };
        // Such a contact is kept, as type 0, only if one end is a hydrogen with a single counted
        // neighbour other than carbon and no three-membered ring arises.
        bond->type = !threeRing && (lonelyHydrogen(za, ca) || lonelyHydrogen(zb, cb)) ? 0 : -10;
      } else if (f == -3) {
        bond->type = ca.counted.empty() || cb.counted.empty() ? 0 : -10;
      } else if (u == 1) {
        const double pa[3] = {A[bond->a].x, A[bond->a].y, A[bond->a].z},
                     pb[3] = {A[bond->b].x, A[bond->b].y, A[bond->b].z};
        const bool coincide = pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2];
        // Reached by demoted aromatic bonds. An end that already has a double bond, an atom of
        // number 0 or coinciding atoms rule out the length test and make the bond single.
        bond->type = ca.doubles + cb.doubles > 0 || za == 0 || zb == 0 || coincide
                         ? 1
                         : lengthRuleType(za, zb, pa, pb);
      } else if (u == 5) {
        // Stays negative after the first pass so that the second can judge it again once bonds
        // around it have been removed or retyped.
        bond->type = pass == 0 ? -5 : 5;
      } else {
        bond->type = u;
      }
    }
    if (pass == 1) {
      // A heavy atom's bond closing a three-membered ring through an oxygen goes.
      for (int i = 0; i < m->bondCount; ++i) {
        C_bond* bond = m->bonds[i];
        if (emptySlot(bond) || bond->type < 0) continue;
        if (A[bond->a].atomicNumber <= 10 && A[bond->b].atomicNumber <= 10) continue;
        for (const C_bondlink* l = m->bondlinks[bond->a]; l; l = l->next) {
          if (emptySlot(l->bond) || l->bond == bond) continue;
          const int o = otherAtom(l->bond, bond->a);
          if (A[o].atomicNumber == 8 && getBond(m, o, bond->b)) {
            bond->type = -10;
            break;
          }
        }
      }
    }
    // After the first pass the limit of -6 removes the -10 marks but spares the -5 bonds; after
    // the second all negative types go.
    removeWhere(m, pass == 0 ? -6 : -1);
    createBondlink(m);
  }
  for (int x = 0; x < m->atomCount; ++x) {
    const int z = A[x].atomicNumber;
    if (z != 6 && z != 8) continue;
    int singles = 0;
    std::vector<C_bond*> doubles;
    for (const C_bondlink* l = m->bondlinks[x]; l; l = l->next) {
      if (emptySlot(l->bond)) continue;
      if (l->bond->type == 1) ++singles;
      if (l->bond->type == 2) doubles.push_back(l->bond);
    }
    if (doubles.empty()) continue;
    if (z == 6) {
      if (singles + static_cast<int>(doubles.size()) == 4) {
        // Three single bonds and one double would give carbon five valences; making the double
        // single brings it to four.
        doubles[0]->type = 1;
      } else if (doubles.size() >= 2) {
        C_bond* keep = doubles[0];
        for (C_bond* d : doubles)
          if (calcDist(&A[d->a], &A[d->b]) >= calcDist(&A[keep->a], &A[keep->b])) keep = d;
        for (C_bond* d : doubles)
          if (d != keep) d->type = 1;
      }
    } else if (singles + static_cast<int>(doubles.size()) > 1) {
      // Oxygen may keep a double bond only if it has no other single or double bond: one of each
      // already adds up to 2, and the double becomes single.
      for (C_bond* d : doubles) d->type = 1;
    }
  }
  int left = 0;
  for (int i = 0; i < m->bondCount; ++i) left += !emptySlot(m->bonds[i]);
  return left;
}

}  // namespace qv::toolkit

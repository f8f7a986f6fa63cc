// Hydrogens that a PDB file leaves out: each atom's bonds and angles give its geometry class
// (linear, trigonal, tetrahedral) and the number of neighbours it should have; the missing ones
// are grown as hydrogens, and lone water oxygens get their two.
#include <cmath>
#include <string>

#include "center_angle.h"
#include "qv/formats/pdb.h"

using qv::molecule::bondTypeGuess;
using qv::molecule::CenterRecord;
using qv::molecule::isBuilderMetal;
using qv::molecule::kLinkAromatic;
using qv::molecule::kLinkTriple;
using qv::molecule::MoleculeRecord;
using qv::molecule::prefVal;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

using detail::angleAt;

int guess(const CenterRecord* a, const CenterRecord* b, int mode) {
  const double p[3] = {a->x, a->y, a->z}, q[3] = {b->x, b->y, b->z};
  return bondTypeGuess(a->atomicNumber, p, b->atomicNumber, q, mode);
}

// How much a bond of this type takes of an atom's valence.
int contribution(int type) {
  if (type < 0) return 2;
  if (type >= 1 && type <= 4) return type;
  if (type == kLinkAromatic || type >= 7) return 1;
  return 0;  // zero-order and type 6
}

// The hydrogens one atom should get: geometry class e (10 linear, 20 trigonal, 30 tetrahedral)
// and target neighbour count g. False when the atom is left alone.
bool target(const CenterRecord* x, int* eOut, int* gOut) {
  const int l = x->linkCount;
  // Metals take no hydrogens, nor do lone atoms other than water oxygens: a chloride or a zinc
  // ion of a PDB file is not missing any.
  if (isBuilderMetal(x->atomicNumber) || (l == 0 && x->atomicNumber != 8)) return false;
  int n = 0, j = 0, k = 0, carbons = 0;
  const CenterRecord* nb[3] = {nullptr, nullptr, nullptr};
  const CenterRecord* carbon[2] = {nullptr, nullptr};
  for (int i = 0; i < l; ++i) {
    const int t = x->links[i]->type;
    n += contribution(t);
    j += t == kLinkAromatic;
    k += t == kLinkTriple;
    const CenterRecord* o = otherEnd(x->links[i], x);
    if (i < 3) nb[i] = o;
    if (o && o->atomicNumber == 6) {
      if (carbons < 2) carbon[carbons] = o;
      ++carbons;
    }
  }
  // Bonds that already fill the atom's valence, its formal charge counted, leave nothing missing
  // (a carboxylate oxygen, an ammonium nitrogen, a carbonyl given by the file).
  {
    const int z = x->atomicNumber;
    const int q = CenterHasFormalCharge(x) && x->formalCharge.denominator == 1 ? x->formalCharge.numerator : 0;
    int v = prefVal(z);
    if (z == 5 || z == 6) v -= q < 0 ? -q : q;
    else if (z == 7 || z == 8 || z == 15 || z == 16) v += q;
    if (j == 0 && v > 0 && n >= v) return false;
  }
  int e;
  if (k >= 1) e = 10;
  else if (j >= 1 || l < n) e = 20;
  else if (l <= 1 || l > 3) e = 30;
  else if (l == 3) {
    const double a1 = angleAt(nb[0], x, nb[1]), a2 = angleAt(nb[0], x, nb[2]), a3 = angleAt(nb[1], x, nb[2]);
    const double sum = a1 + a2 + a3;
    e = a1 >= 112 && a2 >= 112 && a3 >= 112 && sum >= 350 && sum <= 370 ? 20 : 30;
  } else {
    e = angleAt(nb[0], x, nb[1]) >= 112 ? 20 : 30;
  }
  const int v = prefVal(x->atomicNumber);
  int g = e >= 10 * (v - 1) ? v : e >= 10 * (v - 2) ? v - 1 : v - 2;
  const int z = x->atomicNumber;
  bool settled = false;
  if (e == 20 && (z == 8 || z == 16) && (j >= 1 || l < n)) {
    g = 1;
    settled = true;
  } else if (z == 15 && l == 3 && (n >= 4 || (n == 3 && j >= 2))) {
    g = 4, e = 30;
    settled = true;
  } else if (z == 7 && carbons == 1) {
    const int t = guess(x, carbon[0], 1);
    if (t >= 2) g = 2, e = 20;
    else if (t == -5) g = 3, e = 20;
    else if (GetCenterDistance(x, carbon[0]) > 1.46) g = 4, e = 30;
    else g = 3, e = 30;
    settled = true;
  } else if (z == 7 && carbons == 2) {
    if (j >= 2 || n >= 3) return false;
    g = 3;
    e = guess(x, carbon[0], 1) == 1 && guess(x, carbon[1], 1) == 1 ? 30 : 20;
    settled = true;
  }
  if (!settled && l >= g) return false;
  *eOut = e;
  *gOut = g;
  return true;
}

}  // namespace

void CheckForMissingHsAndWaters(molecule::AlertsRef alerts, MoleculeRecord* m, const char* name,
                                int* hydrogensAdded, int* sulphurHydrogensAdded, int* watersAdjusted,
                                int* hydrogenAnswer, int* waterAnswer) {
  *hydrogensAdded = *sulphurHydrogensAdded = *watersAdjusted = 0;
  StructureRecord* s = m->mainStructure;
  if (!s) return;
  const std::string base = name ? name : "";
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* x = s->centers[i];
    int e = 0, g = 0;
    if (!target(x, &e, &g)) continue;
    const int d = g - x->linkCount;
    // Nothing to grow, or more than the class holds: no question for it.
    if (d < 1 || 10 * d > e) continue;
    const bool water = x->atomicNumber == 8 && x->linkCount == 0;
    if (water) {
      if (*waterAnswer == 0) {
        const std::string q = "Some water molecules in \"" + base + "\" need hydrogens. Add these hydrogens now?";
        const int button =
            alerts.threeButtonQuestion(q.c_str(),
                                       "If you click \"Add Hydrogens\", you can delete any unwanted "
                                       "hydrogens later using the Delete tool. "
                                       "\"Delete Waters\" will remove unconnected oxygens.",
                                       "Don't Add Hydrogens", "Add Hydrogens", "Delete Waters");
        *waterAnswer = button == 3 ? 1 : button == 2 ? 2 : -1;
      }
      if (*waterAnswer == -1) continue;
      if (*waterAnswer == 2) {
        ResidueRecord* r = x->residue;
        deleteAtom(m, x);
        // A water residue left without atoms goes with its oxygen.
        if (r && r->atomCount == 0) removeResidue(m, r);
        ++*watersAdjusted;
        --i;  // the next atom has moved into this place
        continue;
      }
      ++*watersAdjusted;
    } else {
      if (*hydrogenAnswer == 0) {
        const std::string q = "Some hydrogens in \"" + base + "\" appear to be missing. Add these hydrogens now?";
        const int button = alerts.question(q.c_str(),
                                           "If you click \"Add Hydrogens\", you can delete any unwanted "
                                           "hydrogens later using the Delete tool.",
                                           "Don't Add Hydrogens", "Add Hydrogens");
        *hydrogenAnswer = button == 3 ? 1 : -1;
      }
      if (*hydrogenAnswer == -1) continue;
    }
    x->hydrogenGrowth = e + d;
    const int before = x->linkCount;
    if (e == 30) growsp3(m, d, x);
    else if (e == 20) growsp2(m, d, x);
    else growsp(m, d, x);
    const int grown = x->linkCount - before;
    *hydrogensAdded += grown;
    if (x->atomicNumber == 16) *sulphurHydrogensAdded += grown;
    if (water) {
      for (int k = 0; k < x->linkCount; ++k) {
        CenterRecord* h = otherEnd(x->links[k], x);
        if (!h) continue;
        SetCenterShortLabel(h, (std::to_string(k + 1) + "H").c_str());
        if (x->residue && addSingleResidueCenter(x->residue, h) == 0) h->residue = x->residue;
      }
    }
  }
}

}  // namespace qv::formats

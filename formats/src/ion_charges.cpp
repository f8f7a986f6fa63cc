#include "ion_charges.h"

#include <algorithm>
#include <vector>

#include "qv/formats/macromodel.h"

using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::kLinkAromatic;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkSingle;
using qv::molecule::LinkRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

int chargeOf(const CenterRecord* a) { return CenterHasFormalCharge(a) ? a->formalCharge.numerator : 0; }
void setCharge(CenterRecord* a, int q) { a->formalCharge = CFraction{q, 1}; }

bool isTerminalOxygen(const CenterRecord* a) { return a && a->atomicNumber == 8 && a->linkCount == 1; }

// The atoms' valences with the aromatic bonds in a Kekule form (by scratchIndex).
std::vector<int> valences(const StructureRecord* s) {
  const std::vector<int> orders = KekuleOrders(s);
  std::vector<int> v(static_cast<size_t>(s->centerCount), 0);
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    if (!l->center1 || !l->center2 || orders[static_cast<size_t>(i)] <= 0) continue;
    v[static_cast<size_t>(l->center1->scratchIndex)] += orders[static_cast<size_t>(i)];
    v[static_cast<size_t>(l->center2->scratchIndex)] += orders[static_cast<size_t>(i)];
  }
  return v;
}

bool hasAromaticBond(const CenterRecord* a) {
  for (int k = 0; k < a->linkCount; ++k)
    if (a->links[k]->type == kLinkAromatic) return true;
  return false;
}

// Aromatic atoms the Kekule form leaves one bond short (a carbon of three, a nitrogen of two).
int shortAromatics(const StructureRecord* s) {
  const std::vector<int> v = valences(s);
  int n = 0;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    if (!hasAromaticBond(a) || chargeOf(a) != 0) continue;
    const int z = a->atomicNumber, have = v[static_cast<size_t>(i)];
    n += (z == 6 && have == 3) || (z == 7 && have == 2);
  }
  return n;
}

// Turns double bonds to terminal oxygens into single bonds to O- until the centre's valence
// is down to most.
void chargeOxygens(CenterRecord* x, int& valence, int most) {
  for (int k = 0; k < x->linkCount && valence > most; ++k) {
    LinkRecord* l = x->links[k];
    CenterRecord* o = otherEnd(l, x);
    if (l->type != kLinkDouble || !isTerminalOxygen(o) || chargeOf(o) != 0) continue;
    l->type = kLinkSingle;
    setCharge(o, -1);
    --valence;
  }
}

double bondLength(const LinkRecord* l) {
  const double dx = l->center1->x - l->center2->x, dy = l->center1->y - l->center2->y, dz = l->center1->z - l->center2->z;
  return dx * dx + dy * dy + dz * dz;
}

bool isLoneIon(const CenterRecord* a) { return a->linkCount == 0; }

}  // namespace

void PlaceIonCharges(StructureRecord* s) {
  if (!s || s->centerCount == 0) return;
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i)
    if (chargeOf(s->centers[i]) != 0) return;
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  // Over-valent centres first: sulfonate and sulfate S, phosphate P, nitro N.
  {
    std::vector<int> v = valences(s);
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = s->centers[i];
      int& have = v[static_cast<size_t>(i)];
      if (a->atomicNumber == 16 && have > 6) chargeOxygens(a, have, 6);
      else if (a->atomicNumber == 15 && have > 5) chargeOxygens(a, have, 5);
      else if (a->atomicNumber == 7 && have > 4) {
        chargeOxygens(a, have, 4);
        if (have == 4) setCharge(a, 1);
      }
    }
  }
  // Four-valent nitrogen (ammonium, protonated amines, N-oxides, iminium) is N+.
  std::vector<int> v = valences(s);
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->atomicNumber == 7 && v[static_cast<size_t>(i)] == 4 && chargeOf(a) == 0) setCharge(a, 1);
  }
  // A charged ring nitrogen (pyridinium, imidazolium) is what lets its aromatic ring take a Kekule
  // form: without it one ring atom is left a bond short.
  for (int shortBy = shortAromatics(s); shortBy > 0;) {
    bool improved = false;
    for (int i = 0; i < n && shortBy > 0; ++i) {
      CenterRecord* a = s->centers[i];
      if (a->atomicNumber != 7 || a->linkCount != 3 || chargeOf(a) != 0 || !hasAromaticBond(a)) continue;
      setCharge(a, 1);
      const int now = shortAromatics(s);
      if (now < shortBy) {
        shortBy = now;
        improved = true;
      } else {
        a->formalCharge = CFraction{molecule::kUnsetCharge, 1};
      }
    }
    if (!improved) break;
  }
  // Atoms a bond short (a carbon of three bonds, a nitrogen of two, a terminal oxygen) where the
  // lengths set the double bonds of a conjugated system wrongly (a ring of equal bonds): the
  // system's bonds are laid again by the Kekule search, which matches every such atom it can.
  v = valences(s);
  auto needsDouble = [&](const CenterRecord* a) {
    if (chargeOf(a) != 0) return false;
    switch (a->atomicNumber) {
      case 6: return a->linkCount == 3;
      case 7: return a->linkCount == 2;
      case 8: return a->linkCount == 1;
      default: return false;
    }
  };
  auto shortOne = [&](const CenterRecord* a) {
    const int have = v[static_cast<size_t>(a->scratchIndex)];
    return needsDouble(a) && have == (a->atomicNumber == 6 ? 3 : a->atomicNumber == 7 ? 2 : 1);
  };
  auto conjugatedBond = [&](const LinkRecord* l) {
    return l->center1 && l->center2 && (l->type == kLinkSingle || l->type == kLinkDouble) && needsDouble(l->center1) &&
           needsDouble(l->center2) && !(l->center1->atomicNumber == 8 && l->center2->atomicNumber == 8);
  };
  {
    std::vector<char> inSystem(static_cast<size_t>(n), 0);
    std::vector<int> todo;
    for (int i = 0; i < n; ++i)
      if (shortOne(s->centers[i])) inSystem[static_cast<size_t>(i)] = 1, todo.push_back(i);
    while (!todo.empty()) {
      const CenterRecord* a = s->centers[todo.back()];
      todo.pop_back();
      for (int k = 0; k < a->linkCount; ++k) {
        const CenterRecord* b = otherEnd(a->links[k], a);
        if (!conjugatedBond(a->links[k]) || inSystem[static_cast<size_t>(b->scratchIndex)]) continue;
        inSystem[static_cast<size_t>(b->scratchIndex)] = 1;
        todo.push_back(static_cast<int>(b->scratchIndex));
      }
    }
    std::vector<LinkRecord*> relaid;
    for (int i = 0; i < s->linkCount; ++i) {
      LinkRecord* l = s->links[i];
      if (conjugatedBond(l) && inSystem[static_cast<size_t>(l->center1->scratchIndex)]) {
        l->type = kLinkAromatic;
        relaid.push_back(l);
      }
    }
    if (!relaid.empty()) {
      const std::vector<int> orders = KekuleOrders(s);
      for (int i = 0; i < s->linkCount; ++i)
        if (std::find(relaid.begin(), relaid.end(), s->links[i]) != relaid.end()) s->links[i]->type = orders[static_cast<size_t>(i)];
      v = valences(s);
    }
  }
  // A carbon still a bond short beside a neutral amine nitrogen takes a double bond to it, the
  // nitrogen the charge (iminium, amidinium and imidazolium read as single bonds).
  for (int i = 0; i < n; ++i) {
    CenterRecord* c = s->centers[i];
    if (c->atomicNumber != 6 || !shortOne(c)) continue;
    LinkRecord* best = nullptr;
    for (int k = 0; k < c->linkCount; ++k) {
      LinkRecord* l = c->links[k];
      const CenterRecord* o = otherEnd(l, c);
      if (l->type != kLinkSingle || o->atomicNumber != 7 || o->linkCount != 3 || chargeOf(o) != 0 ||
          v[static_cast<size_t>(o->scratchIndex)] != 3)
        continue;
      if (!best || bondLength(l) < bondLength(best)) best = l;
    }
    if (!best) continue;
    best->type = kLinkDouble;
    CenterRecord* nitrogen = otherEnd(best, c);
    setCharge(nitrogen, 1);
    ++v[static_cast<size_t>(i)];
    ++v[static_cast<size_t>(nitrogen->scratchIndex)];
  }
  // Terminal oxygens and sulfurs of one single bond are anions (carboxylate, phenolate, the
  // charged oxygen of a nitro group or an N-oxide), hydroxide included.
  v = valences(s);
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if ((a->atomicNumber == 8 || a->atomicNumber == 16) && a->linkCount == 1 && v[static_cast<size_t>(i)] == 1 &&
        chargeOf(a) == 0)
      setCharge(a, -1);
  }
  // The lone atoms of a salt are its counter-ions: halide, alkali and alkaline-earth ions. A file
  // of one atom is that atom.
  if (n > 1) {
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = s->centers[i];
      if (!isLoneIon(a)) continue;
      switch (a->atomicNumber) {
        case 9: case 17: case 35: case 53: setCharge(a, -1); break;
        case 3: case 11: case 19: case 37: case 55: setCharge(a, 1); break;
        case 12: case 20: case 38: case 56: setCharge(a, 2); break;
        default: break;
      }
    }
  }
  for (int i = 0; i < n; ++i) s->centers[i]->hybrid = CenterDeduceType(s->centers[i]);
}

}  // namespace qv::formats

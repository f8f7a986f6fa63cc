#include "ion_charges.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "qv/formats/macromodel.h"

using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::kLinkAromatic;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkSingle;
using qv::molecule::kLinkTriple;
using qv::molecule::LinkRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

int chargeOf(const CenterRecord* a) { return CenterHasFormalCharge(a) ? a->formalCharge.numerator : 0; }
void setCharge(CenterRecord* a, int q) { a->formalCharge = CFraction{q, 1}; }

double bondLength(const LinkRecord* l) {
  const double dx = l->center1->x - l->center2->x, dy = l->center1->y - l->center2->y, dz = l->center1->z - l->center2->z;
  return dx * dx + dy * dy + dz * dz;
}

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


bool isLoneIon(const CenterRecord* a) { return a->linkCount == 0; }

bool isNonMetal(int z) {
  constexpr int kNonMetals[] = {1, 5, 6, 7, 8, 9, 14, 15, 16, 17, 33, 34, 35, 52, 53};
  return std::find(std::begin(kNonMetals), std::end(kNonMetals), z) != std::end(kNonMetals);
}

// The heavier alkali and alkaline-earth metals are ions beside what they touch, not bonded to it.
bool isSaltMetal(int z) { return z == 11 || z == 19 || z == 37 || z == 55 || z == 20 || z == 38 || z == 56; }

double stretch(const LinkRecord* l) {
  const double r =
      molecule::covalentRadius(l->center1->atomicNumber) + molecule::covalentRadius(l->center2->atomicNumber);
  return r > 0 ? std::sqrt(bondLength(l)) / r : 0;
}

}  // namespace

int DropSurplusBonds(StructureRecord* s, const std::vector<char>* only) {
  if (!s) return 0;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  auto in = [&](const CenterRecord* a) { return !only || (*only)[static_cast<size_t>(a->scratchIndex)] != 0; };
  int dropped = 0;
  for (int i = s->linkCount - 1; i >= 0; --i) {
    LinkRecord* l = s->links[i];
    if (l->center1 && l->center2 && in(l->center1) && in(l->center2) &&
        (isSaltMetal(l->center1->atomicNumber) || isSaltMetal(l->center2->atomicNumber))) {
      molecule::removeLink(s->molecule, l);
      ++dropped;
    }
  }
  // A carbon or nitrogen with more than four neighbours among the non-metals holds a pair the
  // distances took for a bond that is none (the diagonal of a squeezed four-membered ring): the
  // most stretched of its bonds goes until it has four.
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->atomicNumber != 6 && a->atomicNumber != 7) continue;
    if (!in(a)) continue;
    for (;;) {
      int count = 0;
      LinkRecord* worst = nullptr;
      for (int k = 0; k < a->linkCount; ++k) {
        LinkRecord* l = a->links[k];
        const CenterRecord* o = otherEnd(l, a);
        if (!o || !isNonMetal(o->atomicNumber)) continue;
        ++count;
        if (in(o) && (!worst || stretch(l) > stretch(worst))) worst = l;
      }
      if (count <= 4 || !worst) break;
      molecule::removeLink(s->molecule, worst);
      ++dropped;
    }
  }
  return dropped;
}

void PlaceIonCharges(StructureRecord* s, const std::vector<char>* only) {
  if (!s || s->centerCount == 0) return;
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  auto in = [&](const CenterRecord* a) { return !only || (*only)[static_cast<size_t>(a->scratchIndex)] != 0; };
  // A molecule whose file gave charges keeps them: only its bond orders are laid to fit them.
  std::vector<char> given(static_cast<size_t>(n), 0);
  {
    std::vector<int> part(static_cast<size_t>(n), -1);
    std::vector<char> charged;
    for (int i = 0; i < n; ++i) {
      if (part[static_cast<size_t>(i)] >= 0 || !in(s->centers[i])) continue;
      const int id = static_cast<int>(charged.size());
      charged.push_back(0);
      std::vector<const CenterRecord*> todo{s->centers[i]};
      part[static_cast<size_t>(i)] = id;
      while (!todo.empty()) {
        const CenterRecord* a = todo.back();
        todo.pop_back();
        if (chargeOf(a) != 0) charged.back() = 1;
        for (int k = 0; k < a->linkCount; ++k) {
          const CenterRecord* b = otherEnd(a->links[k], a);
          if (!b || !in(b) || part[static_cast<size_t>(b->scratchIndex)] >= 0) continue;
          part[static_cast<size_t>(b->scratchIndex)] = id;
          todo.push_back(b);
        }
      }
    }
    for (int i = 0; i < n; ++i)
      if (part[static_cast<size_t>(i)] >= 0) given[static_cast<size_t>(i)] = charged[static_cast<size_t>(part[static_cast<size_t>(i)])];
  }
  auto placeable = [&](const CenterRecord* a) { return in(a) && !given[static_cast<size_t>(a->scratchIndex)]; };
  // An anion's given charge says its bond is single.
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if (!in(a) || !given[static_cast<size_t>(i)] || chargeOf(a) != -1 || a->linkCount != 1) continue;
    if (a->atomicNumber == 8 || a->atomicNumber == 16) a->links[0]->type = kLinkSingle;
  }
  // Over-valent centres first: sulfonate and sulfate S, phosphate P, nitro N.
  {
    std::vector<int> v = valences(s);
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = s->centers[i];
      int& have = v[static_cast<size_t>(i)];
      if (!placeable(a)) continue;
      if (a->atomicNumber == 16 && have > 6) chargeOxygens(a, have, 6);
      else if (a->atomicNumber == 15 && have > 5) chargeOxygens(a, have, 5);
      else if (a->atomicNumber == 7 && have > 4) {
        chargeOxygens(a, have, 4);
        if (have == 4) setCharge(a, 1);
      }
    }
    // A carbon of five bonds or an oxygen of three: the longest multiple bond at it loses an order
    // until it has no more than it may (a thiazole's C=N the lengths took for a nitrile).
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = s->centers[i];
      const int most = !in(a) ? 0 : a->atomicNumber == 6 ? 4 : a->atomicNumber == 8 ? 2 : 0;
      while (most && v[static_cast<size_t>(i)] > most) {
        LinkRecord* longest = nullptr;
        for (int k = 0; k < a->linkCount; ++k) {
          const int t = a->links[k]->type;
          if ((t == kLinkDouble || t == kLinkTriple) && (!longest || bondLength(a->links[k]) > bondLength(longest)))
            longest = a->links[k];
        }
        if (!longest) break;
        longest->type = longest->type == kLinkTriple ? kLinkDouble : kLinkSingle;
        v = valences(s);
      }
    }
    // A neutral sulfur's valence is even: an odd one above its bond count (a thiophene's C-S the
    // lengths took for C=S) loses the order of its longest multiple bond, to an oxygen last.
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = s->centers[i];
      while (in(a) && a->atomicNumber == 16 && chargeOf(a) == 0 && v[static_cast<size_t>(i)] % 2 == 1 &&
             v[static_cast<size_t>(i)] > a->linkCount) {
        LinkRecord* pick = nullptr;
        auto rank = [&](const LinkRecord* l) {
          return std::make_pair(!isTerminalOxygen(otherEnd(l, a)), bondLength(l));
        };
        for (int k = 0; k < a->linkCount; ++k) {
          LinkRecord* l = a->links[k];
          if ((l->type == kLinkDouble || l->type == kLinkTriple) && (!pick || rank(l) > rank(pick))) pick = l;
        }
        if (!pick) break;
        pick->type = pick->type == kLinkTriple ? kLinkDouble : kLinkSingle;
        v = valences(s);
      }
    }
  }
  // Four-valent nitrogen (ammonium, protonated amines, N-oxides, iminium) is N+.
  std::vector<int> v = valences(s);
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if (placeable(a) && a->atomicNumber == 7 && v[static_cast<size_t>(i)] == 4 && chargeOf(a) == 0) setCharge(a, 1);
  }
  // Atoms that take one double bond (a carbon of three bonds, a nitrogen of two or an N+ of three,
  // a terminal oxygen) left a bond short where the lengths set the double bonds of a conjugated
  // system wrongly (a ring of equal bonds, a carboxylate of two single bonds): the system's bonds
  // are laid again by the Kekule search, which matches every such atom it can.
  auto needsDouble = [&](const CenterRecord* a, bool oxygens) {
    if (!in(a)) return false;
    const int q = chargeOf(a);
    switch (a->atomicNumber) {
      case 6: return q == 0 && a->linkCount == 3;
      case 7: return (q == 0 && a->linkCount == 2) || (q == 1 && a->linkCount == 3);
      case 8: return oxygens && q == 0 && a->linkCount == 1;
      default: return false;
    }
  };
  auto shortOne = [&](const CenterRecord* a, bool oxygens) {
    return needsDouble(a, oxygens) && v[static_cast<size_t>(a->scratchIndex)] == a->linkCount;
  };
  auto conjugatedBond = [&](const LinkRecord* l, bool oxygens) {
    return l->center1 && l->center2 && (l->type == kLinkSingle || l->type == kLinkDouble || l->type == kLinkAromatic) &&
           needsDouble(l->center1, oxygens) && needsDouble(l->center2, oxygens) &&
           // an oxygen's double bond is to carbon: an N-oxide is N+ and O-
           (l->center1->atomicNumber != 8 || l->center2->atomicNumber == 6) &&
           (l->center2->atomicNumber != 8 || l->center1->atomicNumber == 6);
  };
  // The systems that hold a short atom, laid again; the count of atoms still short.
  bool relaidAny = false;
  auto relay = [&](bool oxygens) {
    std::vector<char> inSystem(static_cast<size_t>(n), 0);
    std::vector<int> todo;
    for (int i = 0; i < n; ++i)
      if (shortOne(s->centers[i], oxygens)) inSystem[static_cast<size_t>(i)] = 1, todo.push_back(i);
    while (!todo.empty()) {
      const CenterRecord* a = s->centers[todo.back()];
      todo.pop_back();
      for (int k = 0; k < a->linkCount; ++k) {
        const CenterRecord* b = otherEnd(a->links[k], a);
        if (!conjugatedBond(a->links[k], oxygens) || inSystem[static_cast<size_t>(b->scratchIndex)]) continue;
        inSystem[static_cast<size_t>(b->scratchIndex)] = 1;
        todo.push_back(static_cast<int>(b->scratchIndex));
      }
    }
    std::vector<char> relaid(static_cast<size_t>(s->linkCount), 0);
    bool any = false;
    for (int i = 0; i < s->linkCount; ++i) {
      LinkRecord* l = s->links[i];
      if (conjugatedBond(l, oxygens) && inSystem[static_cast<size_t>(l->center1->scratchIndex)]) {
        l->type = kLinkAromatic;
        relaid[static_cast<size_t>(i)] = 1;
        any = true;
      }
    }
    if (any) {
      relaidAny = true;
      const std::vector<int> orders = KekuleOrders(s);
      for (int i = 0; i < s->linkCount; ++i)
        if (relaid[static_cast<size_t>(i)]) s->links[i]->type = orders[static_cast<size_t>(i)];
    }
    v = valences(s);
    int left = 0;
    for (int i = 0; i < n; ++i) left += shortOne(s->centers[i], false);
    return left;
  };
  // Carbons and nitrogens first, so that a ring keeps its double bonds and an oxygen left over is
  // the anion (phenolate); then a terminal oxygen takes the double bond of a carbon still short
  // (ketones, carboxylates), and the oxygens join the search where a carbon is short still.
  int left = relay(false);
  for (int i = 0; i < n; ++i) {
    CenterRecord* o = s->centers[i];
    if (!shortOne(o, true) || o->atomicNumber != 8) continue;
    CenterRecord* c = otherEnd(o->links[0], o);
    if (o->links[0]->type != kLinkSingle || !c || !shortOne(c, false)) continue;
    o->links[0]->type = kLinkDouble;
    v = valences(s);
  }
  left = 0;
  for (int i = 0; i < n; ++i) left += shortOne(s->centers[i], false);
  if (left) left = relay(true);
  // A carbon still short beside a neutral nitrogen of three bonds: the nitrogen is charged and
  // shares the double bond (pyridinium, imidazolium, iminium, amidinium read as single bonds).
  while (left > 0) {
    bool improved = false;
    for (int i = 0; i < n && !improved; ++i) {
      CenterRecord* a = s->centers[i];
      if (!placeable(a) || a->atomicNumber != 7 || a->linkCount != 3 || chargeOf(a) != 0 || v[static_cast<size_t>(i)] != 3)
        continue;
      bool beside = false;
      for (int k = 0; k < a->linkCount; ++k) {
        const CenterRecord* b = otherEnd(a->links[k], a);
        beside = beside || (b->atomicNumber == 6 && needsDouble(b, false));
      }
      if (!beside) continue;
      std::vector<int> types(static_cast<size_t>(s->linkCount));
      for (int k = 0; k < s->linkCount; ++k) types[static_cast<size_t>(k)] = s->links[k]->type;
      setCharge(a, 1);
      const int now = relay(true);
      if (now < left) {
        left = now;
        improved = true;
      } else {
        a->formalCharge = CFraction{molecule::kUnsetCharge, 1};
        for (int k = 0; k < s->linkCount; ++k) s->links[k]->type = types[static_cast<size_t>(k)];
        v = valences(s);
      }
    }
    if (!improved) break;
  }
  // A ring laid again in part would leave aromatic bonds beside Kekule ones: all take the Kekule
  // form, which every writer and reader takes as it stands.
  if (relaidAny) {
    const std::vector<int> orders = KekuleOrders(s);
    for (int i = 0; i < s->linkCount; ++i)
      if (s->links[i]->type == kLinkAromatic && in(s->links[i]->center1) && in(s->links[i]->center2))
        s->links[i]->type = orders[static_cast<size_t>(i)];
  }
  // Terminal oxygens and sulfurs of one single bond are anions (carboxylate, phenolate, the
  // charged oxygen of a nitro group or an N-oxide), hydroxide included.
  v = valences(s);
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if (!placeable(a)) continue;
    if ((a->atomicNumber == 8 || a->atomicNumber == 16) && a->linkCount == 1 && v[static_cast<size_t>(i)] == 1 &&
        chargeOf(a) == 0)
      setCharge(a, -1);
    // The end nitrogen of an azide or a diazo group.
    if (a->atomicNumber == 7 && a->linkCount == 1 && v[static_cast<size_t>(i)] == 2 && chargeOf(a) == 0) setCharge(a, -1);
  }
  // The lone atoms of a salt are its counter-ions: halide, alkali and alkaline-earth ions. A file
  // of one atom is that atom.
  if (n > 1) {
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = s->centers[i];
      if (!placeable(a) || !isLoneIon(a)) continue;
      switch (a->atomicNumber) {
        case 9: case 17: case 35: case 53: setCharge(a, -1); break;
        case 3: case 11: case 19: case 37: case 55: setCharge(a, 1); break;
        case 12: case 20: case 38: case 56: setCharge(a, 2); break;
        default: break;
      }
    }
  }
  for (int i = 0; i < n; ++i)
    if (in(s->centers[i])) s->centers[i]->hybrid = CenterDeduceType(s->centers[i]);
}

}  // namespace qv::formats

// Formal charges of the typed atoms, the net-charge rule and the bonds of hypervalent centres.
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/numeric/vecmat.h"
#include "qv/typing/mmff_typer.h"

#include <cmath>
#include <strings.h>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::MmRing;
using qv::mm::add_bondType_;
using qv::numeric::V_Angle3d;

namespace qv::typing {

namespace {

// Bond entries and partner lists number atoms from 1 while sig is indexed from 0, so partner
// numbers must pass through this subtraction.
std::int32_t typeOf(const AtomSignature* sig, std::int32_t atom1) { return sig[atom1 - 1].type(); }

// The oxygen's (or sulfur's) central partner: first single, else aromatic, else double.
std::int32_t centre(const AtomSignature& s) {
  // Atom numbers start at 1, so the 0 returned for an atom without partners cannot be mistaken for
  // one.
  if (s.nSingle() > 0) return s.single(0);
  if (s.nArom() > 0) return s.arom(0);
  if (s.nDouble() > 0) return s.dbl(0);
  return 0;
}

struct CentreCount {
  std::int32_t nTerm = 0, sumOther = 0, nBonds = 0;
};

// Counts the terminal atoms (type 32 or 72) on centre c and sums the bond orders of its other
// partners, which is what the sulfur and phosphorus rules need.
CentreCount countCentre(const AtomSignature* sig, const BondTable* table, std::int32_t c, bool sulfur) {
  CentreCount n;
  for (const BondEntry& e : bondEntries(table, c)) {
    n.nBonds += 1;
    const std::int32_t t = typeOf(sig, e.neighbour);
    if (t == 32 || t == 72) {
      n.nTerm += 1;
    } else if (sulfur && t == 48) {
      // On a sulfur centre a type 48 partner counts as a double bond, whatever order the table
      // holds for it.
      n.sumOther += 2;
    } else {
      // Orders from 5 up are codes, not multiplicities, so such a bond counts as one.
      n.sumOther += e.order < 5 ? e.order : 1;
    }
  }
  return n;
}

// Takes the terminal atoms as doubly bonded and shares the charge left on the centre equally among
// them. Three terminals and one single bond give (6 - (1 + 6)) / 3 = -1/3.
double sulfurRule(const AtomSignature* sig, const BondTable* table, const AtomSignature& o) {
  const std::int32_t s = centre(o);
  if (!s) return 0;
  const CentreCount n = countCentre(sig, table, s, true);
  if (n.nTerm == 0) return 0;
  // Two terminals and one single bond make 2 + 1 < 4, so valence 4 applies and each terminal gets
  // (4 - (1 + 4)) / 2 = -0.5.
  const std::int32_t valence = (n.nBonds == 3 && n.nTerm + n.sumOther < 4) ? 4 : 6;
  return static_cast<double>(valence - (n.sumOther + 2 * n.nTerm)) / n.nTerm;
}

// Same sharing as sulfurRule with valence 5: two terminals and two single bonds give (5 - (2 + 4))
// / 2 = -0.5. With needTwo a lone terminal stays neutral.
double phosphorusRule(const AtomSignature* sig, const BondTable* table, const AtomSignature& o, bool needTwo) {
  const std::int32_t p = centre(o);
  if (!p) return 0;
  const CentreCount n = countCentre(sig, table, p, false);
  if (n.nTerm == 0 || (needTwo && n.nTerm <= 1)) return 0;
  return static_cast<double>(5 - (n.sumOther + 2 * n.nTerm)) / n.nTerm;
}

bool pre(const AtomSignature& s, const char* p, int n) { return s.named(p, n); }

// The first test that accepts the name decides, so their order matters: the exact name OP reaches
// phosphorusRule before the looser OP test further down can return 0.
double oxygenCharge(const AtomSignature* sig, const BondTable* table, const AtomSignature& s, std::int32_t atom) {
  if (pre(s, "O2CM", 4) || pre(s, "O4S", 3) || pre(s, "OSMS", 4)) return -0.5;
  if (pre(s, "O3C+", 4) || s.nameIs("OC+")) return -1;
  if (pre(s, "O4CL", 4)) return -0.25;
  if (pre(s, "O3N", 3)) return -1.0 / 3.0;  // nitrate: the charge shared by its three oxygens
  if (pre(s, "O2S", 3) || pre(s, "O-S", 3) || pre(s, "O3S", 3)) return sulfurRule(sig, table, s);
  if (pre(s, "O2P", 3) || pre(s, "O3P", 3) || s.nameIs("OP") || pre(s, "O4P", 3))
    return phosphorusRule(sig, table, s, true);
  if (pre(s, "ONX", 3) || pre(s, "O=N", 3) || pre(s, "O2N", 3) || pre(s, "O2NO", 4) || pre(s, "OP", 2) ||
      pre(s, "O3ZT", 4))
    return 0;
  // Other names are judged by their bonds: a total order of 1 gives -1, a double bond gives 0.
  std::int32_t sum = 0;
  for (const BondEntry& e : bondEntries(table, atom + 1)) sum += e.order;
  return sum == 1 ? -1 : 0;
}

// First ring of the given size that holds the atom, or null.
const MmRing* firstRing(const std::int32_t* atomRings, const std::vector<MmRing>& rings, std::int32_t atom, std::int32_t size) {
  for (int s = 0; s < kRingsPerAtom; ++s) {
    const std::int32_t r = atomRings[kRingsPerAtom * atom + s];
    // An atom's ring slots are filled from the front, so a negative entry ends the list.
    if (r < 0) break;
    if (rings[static_cast<std::size_t>(r)].atomCount == size) return &rings[static_cast<std::size_t>(r)];
  }
  return nullptr;
}

}  // namespace

// Gives each atom its table charge or one worked out from its surroundings, then may zero the
// whole set for a neutralizing solvent method, and last rewrites bond orders in table. The charges
// must come first, because their rules read the orders that the last loop changes.
void assignFormalCharges(std::int32_t nAtoms, const AtomSignature* sig, BondTable* table, const std::int32_t* atomRings,
                         const std::vector<MmRing>& rings, const std::vector<TypeProps>& props, const double* coords,
                         std::uint32_t solvMethod, bool quiet, double* q, const MmCalcData* calc) {
  const std::uint32_t level = calc ? static_cast<std::uint32_t>(calc->verbosity) : 0u;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    const AtomSignature& s = sig[i];
    q[i] = 0;
    if (!s.rule) continue;
    const std::int32_t t = s.rule->type;
    const double fixed = t >= 0 && t < static_cast<std::int32_t>(props.size()) ? props[static_cast<std::size_t>(t)].formalCharge : 0;
    // A table value above 99 is a marker, not a charge: it sends the atom to the switch below.
    if (fixed <= 99) {
      q[i] = fixed;
      continue;
    }
    switch (t) {
      case 32: q[i] = oxygenCharge(sig, table, s, i); break;
      case 58: q[i] = pre(s, "NPD+2", 5) ? 0.5 : pre(s, "NIG+3", 5) ? 1.0 / 3.0 : 1; break;
      case 61: q[i] = (s.nTriple() == 1 && typeOf(sig, s.triple(0)) == 42) ? 1 : 0; break;
      case 72:
        if (pre(s, "SM", 2)) q[i] = -1;
        else if (pre(s, "SSMO", 4) || s.nameIs("S2CM")) q[i] = -0.5;
        else if (s.nameIs("S-P")) q[i] = phosphorusRule(sig, table, s, false);
        break;
      case 76: {
        const MmRing* r = firstRing(atomRings, rings, i, 5);
        std::int32_t j = 0;
        if (r)
          for (std::int32_t a : r->atoms) j += sig[a].type() == 76;
        // Without a five-membered ring nothing was counted; 1 avoids a division by zero and leaves
        // the full -1 on this atom.
        if (j < 1) j = 1;
        q[i] = -1.0 / j;
        break;
      }
      case 81: q[i] = pre(s, "NIM+", 4) ? 0.5 : pre(s, "NIG+", 4) ? 1.0 / 3.0 : 1; break;
      case 170:
      case 171:
      case 172: {
        const MmRing* r = firstRing(atomRings, rings, i, 3);
        std::int32_t c = 0, o = 0, b = 0;
        if (r) {
          for (std::int32_t a : r->atoms) {
            const std::int32_t u = sig[a].type();
            c += u >= 170 && u <= 172;
            o += u == 143;
            b += u == 145;
          }
        }
        if (b > 0) {
          jobPrintf("Atom %d should/might be Cc, but is '%.8s'\n", i + 1, s.rule->name);
        } else if (c + o == 3) {
          // The ring's single positive charge is split over its c atoms of types 170 to 172. With
          // c = 2 and o = 1 each gets 0.5; c is at least 1 because this atom is in the ring.
          q[i] = 1.0 / c;
        } else {
          if (level >= 4) jobPrintf("Cannot determine formal charge on '%s' ['%.8s' (#%d)]\n", atomLabel(calc, i), s.rule->name, t);
          q[i] = 1;
        }
        break;
      }
      default:
        jobPrintf("Don't know how to select charge on atom Type '%.8s' (#%d) for atom '%s' (#%d)\n", s.rule->name, t,
                  atomLabel(calc, i), i + 1);
    }
  }
  double sum = 0;
  for (std::int32_t i = 0; i < nAtoms; ++i) sum += q[i];
  // The squared test ignores sign and rounding: a total of 1 passes (1 < 3), a total of 2 or -2
  // does not (4 > 3).
  if (sum * sum > 3 && (solvMethod & 7u) != 0) {
    if (!quiet) jobPrintf("  System has net-charge.  Solvent method is neutralizing!\n");
    for (std::int32_t i = 0; i < nAtoms; ++i) q[i] = 0;
  }
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    const AtomSignature& s = sig[i];
    if (!s.rule || s.rule->type < 0 || s.rule->type >= static_cast<std::int32_t>(props.size())) continue;
    if (props[static_cast<std::size_t>(s.rule->type)].xValue != 5) continue;
    if (s.counted() != s.nSingle() || s.nSingle() < 3) continue;
    // Finds the pair of partners at the widest angle; starting at -1 lets the first pair win.
    double best = -1;
    std::int32_t bi = -1, bj = -1;
    for (std::int32_t a = 0; a < s.nSingle(); ++a) {
      for (std::int32_t b = a + 1; b < s.nSingle(); ++b) {
        const double ang = V_Angle3d(coords + 3 * (s.single(a) - 1), coords + 3 * i, coords + 3 * (s.single(b) - 1));
        if (ang > best) {
          best = ang;
          bi = a;
          bj = b;
        }
      }
    }
    if (best * 180.0 / M_PI <= 100) continue;
    const std::int32_t order = 5, self = i + 1;
    for (std::int32_t k = 0; k < s.nSingle(); ++k) {
      // The widest pair keeps its single bonds and the others are set to order 5, so five partners
      // give three rewritten bonds.
      if (k == bi || k == bj) continue;
      const std::int32_t other = s.single(k);
      add_bondType_(table, &self, &other, &order);
    }
  }
}

}  // namespace qv::typing

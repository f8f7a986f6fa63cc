// Ghose-Crippen LogP: every atom gets an atom type from its element, neighbours and bond kinds,
// and the types' contributions are summed.
#include <algorithm>
#include <cmath>

#include "qv/common/messages.h"
#include "qv/property/logp.h"

using qv::common::jobPrintf;

namespace qv::property {

namespace {

// Computes a LogP by giving each atom a type from 1 to 110 and adding up that type's entry in this
// table. ghosecrippen copies the bond matrix, marks aromatic rings in the copy, turns certain ring
// bonds back to single, and then has ghosetype classify every atom. Classification reads the
// matrix through Graph, tallies an atom's surroundings in Terms and hands over to a routine for
// its element. Bond values are 1, 2 and 3 for single, double and triple and 5 for aromatic; 0
// means no bond. A routine that finds no matching type returns -1, which ends the whole
// calculation.
constexpr double kContribution[111] = {
    0.0,     -0.6037, -0.4295, -0.3426, -0.1155, -1.0578, -0.8188, -0.154,  -0.5995, 0.0095,  0.5134,
    -0.4807, 0.2853,  0.5335,  1.1114,  -0.1654, -0.1033, -0.233,  -0.0649, -0.7814, 0.1734,  0.0859,
    0.1335,  0.0,     -0.022,  0.1596,  -0.0064, 0.0245,  0.1114,  0.2378,  0.2921,  0.8471,  0.3002,
    0.0183,  -0.2625, -0.2959, -0.1243, 0.331,   0.5353,  -0.2182, 0.0278,  0.3514,  -0.304,  0.0102,
    0.1746,  0.0,     0.4234,  0.361,   0.1183,  -0.1573, -0.2106, 0.1869,  0.3546,  0.2676,  0.3528,
    0.0,     -0.0876, 0.1665,  -0.2473, 0.038,   0.1938,  1.4968,  0.0,     0.0,     0.0,     0.0,
    -0.2577, 0.0266,  0.168,   -0.0362, 0.0274,  0.5799,  -0.2736, 0.3323,  0.1849,  -0.0545, -2.6143,
    -2.6455, 0.5466,  0.0,     0.0,     0.4093,  0.159,   0.189,   0.5035,  0.255,   0.9282,  0.4659,
    0.4381,  0.9036,  0.5302,  1.0474,  0.5809,  0.5407,  1.1743,  0.8656,  1.4378,  0.0,     0.0,
    1.7028,  0.8654,  0.0,     0.0,     0.0,     0.0,     0.0,     0.7412,  0.7598,  0.2968,  -0.2515,
    0.0425};

// N, O, F, S, Cl, Br and I. Other elements, phosphorus included, are neither hetero nor carbon in
// the counts below.
bool hetero(std::int32_t z) { return z == 7 || z == 8 || z == 9 || z == 16 || z == 17 || z == 35 || z == 53; }

// The molecule seen from one routine: neighbours and bond values.
struct Graph {
  std::int32_t n;
  const std::int32_t* z;
  // Held by reference, so a Graph sees changes made to the matrix after it was built. The routines
  // that edit bonds have to allow for that.
  const BondMatrix& b;
  std::int32_t bond(std::int32_t i, std::int32_t j) const { return b[static_cast<std::size_t>(i * n + j)]; }
  // Returned in ascending atom order and built anew on each call, with a scan over all n atoms.
  std::vector<std::int32_t> neighbours(std::int32_t a) const {
    std::vector<std::int32_t> v;
    for (std::int32_t j = 0; j < n; ++j)
      if (j != a && bond(a, j) != 0) v.push_back(j);
    return v;
  }
  int countBonds(std::int32_t a, std::int32_t kind) const {
    int c = 0;
    for (std::int32_t j : neighbours(a)) c += bond(a, j) == kind;
    return c;
  }
  bool arom(std::int32_t a) const { return countBonds(a, 5) > 0; }
  // The bond a-b closes a ring of at most six atoms: b is reached from a in two to five steps
  // without that bond.
  bool ringBond(std::int32_t a, std::int32_t b) const {
    std::vector<std::int32_t> depth(static_cast<std::size_t>(n), -1), queue{a};
    depth[static_cast<std::size_t>(a)] = 0;
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const std::int32_t q = queue[at];
      const std::int32_t dq = depth[static_cast<std::size_t>(q)];
      // Atoms five steps out are not expanded. In a six-ring b is found from an atom at depth 4;
      // in a seven-ring it would take a sixth step, so the bond does not count.
      if (dq == 5) continue;
      for (std::int32_t j : neighbours(q)) {
        // Skips the bond being tested; otherwise b would be found at once and every bond would
        // pass as a ring bond.
        if (q == a && j == b) continue;
        if (j == b) return true;
        if (depth[static_cast<std::size_t>(j)] < 0) depth[static_cast<std::size_t>(j)] = dq + 1, queue.push_back(j);
      }
    }
    return false;
  }
  bool multi(std::int32_t a) const { return countBonds(a, 2) > 0 || arom(a); }
  // Returns 1, 2 or 3 for sp, sp2 or sp3. Two double bonds, as on the middle carbon of an allene,
  // count as sp and are tested before the single double bond.
  int hyb(std::int32_t a) const {
    if (countBonds(a, 3) > 0 || countBonds(a, 2) > 1) return 1;
    if (arom(a) || countBonds(a, 2) == 1) return 2;
    return 3;
  }
  // Sum of bond values to heteroatoms (aromatic 1.5), rounded up; -1 for a non-carbon.
  int ox(std::int32_t a) const {
    if (z[a] != 6) return -1;
    double s = 0;
    for (std::int32_t j : neighbours(a))
      if (hetero(z[j])) s += bond(a, j) == 5 ? 1.5 : bond(a, j);
    // A carbon beside the nitrogen of pyridine has one aromatic bond to it: 1.5 becomes 2. An
    // amide carbon has 2 + 1 = 3.
    return static_cast<int>(std::ceil(s));
  }
  // The largest number of heteroatoms on any one neighbouring carbon, not their total: for the
  // methyl carbon of CH3-CCl3 it is 3.
  int alphaX(std::int32_t a) const {
    int best = 0;
    for (std::int32_t j : neighbours(a))
      if (z[j] == 6) {
        int x = 0;
        for (std::int32_t k : neighbours(j)) x += hetero(z[k]);
        best = std::max(best, x);
      }
    return best;
  }
  // Exactly two oxygens, each with no other neighbour. An oxygen that carries a further atom, as
  // in a nitrate ester, rules the group out. The element of a itself is not checked, so callers
  // ask this of nitrogens.
  bool nitro(std::int32_t a) const {
    int o = 0;
    for (std::int32_t j : neighbours(a))
      if (z[j] == 8) {
        if (neighbours(j).size() != 1) return false;
        ++o;
      }
    return o == 2;
  }
  bool oxo(std::int32_t a) const {
    for (std::int32_t j : neighbours(a))
      if (z[j] == 8 && bond(a, j) == 2) return true;
    return false;
  }
  bool nextoxo(std::int32_t a) const {
    for (std::int32_t j : neighbours(a))
      if (z[j] == 6 && oxo(j)) return true;
    return false;
  }
  // A double (or, with aromatic, also an aromatic) bond to a heteroatom.
  bool doubleToHetero(std::int32_t a, bool aromatic = true) const {
    for (std::int32_t j : neighbours(a))
      if (hetero(z[j]) && (bond(a, j) == 2 || (aromatic && bond(a, j) == 5))) return true;
    return false;
  }
};

// Tally of one atom's bonds and neighbours. d, t, ar and s count double, triple, aromatic and
// plain single bonds; p counts single bonds to pyrrole-type ring heteroatoms, which are left out
// of s. h, c and x count hydrogen, carbon and hetero neighbours, k counts all neighbours, and xa
// counts multiple or aromatic bonds to heteroatoms plus p.
struct Terms {
  int m = 0;  // 1 single, 2 aromatic, 3 double, 4 triple
  int d = 0, t = 0, ar = 0, s = 0, p = 0, xa = 0, h = 0, c = 0, x = 0, k = 0;
};

Terms terms(const Graph& g, std::int32_t a) {
  Terms T;
  const auto nb = g.neighbours(a);
  T.k = static_cast<int>(nb.size());
  for (std::int32_t j : nb) {
    const std::int32_t v = g.bond(a, j);
    // Aromatic ranks below double, so a ring carbon that also has a double bond is handled as a
    // double-bonded one. An unknown bond value ranks 0.
    const int rank = v == 1 ? 1 : v == 5 ? 2 : v == 2 ? 3 : v == 3 ? 4 : 0;
    T.m = std::max(T.m, rank);
    T.d += v == 2;
    T.t += v == 3;
    T.ar += v == 5;
    if (g.z[j] == 1) ++T.h;
    else if (g.z[j] == 6) ++T.c;
    else if (hetero(g.z[j])) ++T.x;
    // The heteroatom must be a member of A's ring: an amine or ether between two aromatic rings
    // (a diarylamine's NH) is an ordinary single-bonded substituent.
    bool pyrrole = false;
    if (v == 1 && hetero(g.z[j]) && g.ringBond(a, j)) {
      int aromaticPartners = 0;
      // The partners include the atom being described when it is aromatic itself. In pyrrole the
      // N-C bonds are single by now, but both carbons still have an aromatic bond to the next
      // carbon, so the count is 2.
      for (std::int32_t q : g.neighbours(j))
        if (g.bond(j, q) == 1 && g.arom(q)) ++aromaticPartners;
      pyrrole = aromaticPartners >= 2;
    }
    if (pyrrole) ++T.p;
    else if (v == 1) ++T.s;
    if (hetero(g.z[j]) && (v == 2 || v == 3 || v == 5)) ++T.xa;
  }
  T.xa += T.p;
  return T;
}

// Neighbours of other elements do not show up here; only k reveals them.
bool is(const Terms& T, int h, int c, int x) { return T.h == h && T.c == c && T.x == x; }

int carbon(const Graph& g, std::int32_t a, const Terms& T) {
  const auto nb = g.neighbours(a);
  if (T.m == 1) {
    if (T.h == 4) return 1;
    // Rows hold the hydrogen, carbon and hetero counts, then the type. CH3-CH3 matches {3, 1, 0}
    // and gets 1; a methyl on silicon counts 3, 0, 0 and matches nothing.
    static const int table[][4] = {{3, 1, 0, 1}, {3, 0, 1, 5}, {2, 2, 0, 2}, {2, 1, 1, 6}, {2, 0, 2, 7},
                                   {1, 3, 0, 3}, {1, 2, 1, 8}, {1, 1, 2, 9}, {1, 0, 3, 10}, {0, 4, 0, 4},
                                   {0, 3, 1, 11}, {0, 2, 2, 12}, {0, 1, 3, 13}, {0, 0, 4, 14}};
    for (const auto& r : table)
      if (is(T, r[0], r[1], r[2])) return r[3];
    return -1;
  }
  if (T.m == 3) {
    if (T.xa == 0) {
      static const int table[][4] = {{2, 1, 0, 15}, {1, 2, 0, 16}, {0, 3, 0, 17}, {1, 1, 1, 18},
                                     {0, 2, 1, 19}, {0, 1, 2, 20}, {0, 2, 0, 22}};
      for (const auto& r : table)
        if (is(T, r[0], r[1], r[2])) return r[3];
      return -1;
    }
    // A carbon with a hydrogen and a double bond to a heteroatom: 37 if its other non-hydrogen
    // neighbour is aromatic, as in benzaldehyde, else 36. Formaldehyde has no such neighbour and
    // leaves the loop with 36.
    if (T.xa == 1 && T.h > 0) {
      for (std::int32_t j : nb)
        if (g.z[j] != 1 && g.bond(a, j) != 2) return g.arom(j) ? 37 : 36;
      return 36;
    }
    if (T.xa == 1) {
      // These two tests take carbonates and ureas (41), then acids, esters and amides (40), before
      // the ketone case, where the only heteroatom is the double-bonded one.
      if (T.x == 3 && T.c == 0) return 41;
      if (T.x == 2 && T.c == 1) return 40;
      if (T.k == 3) {
        for (std::int32_t j : nb)
          if (g.bond(a, j) != 2 && g.arom(j)) return 39;
        return 38;
      }
      return -1;
    }
    if (T.xa == 2) return 40;
    return -1;
  }
  if (T.m == 4) {
    if (T.xa == 0) {
      if (is(T, 1, 1, 0)) return 21;
      if (is(T, 0, 2, 0)) return 22;
      if (is(T, 0, 1, 1)) return 23;
      return -1;
    }
    // A nitrile carbon shares type 40 with the acid derivatives; HCN has no carbon neighbour and
    // stays untyped.
    return T.c == 1 ? 40 : -1;
  }
  if (T.m == 2) {
    if (T.xa == 0) {
      if (is(T, 1, 2, 0)) return 24;
      if (is(T, 0, 3, 0)) return 25;
      if (is(T, 0, 2, 1)) return 26;
      return -1;
    }
    // p separates pyridine-like from pyrrole-like surroundings. C2 of pyridine has xa 1 and p 0
    // and gets 27; C2 of pyrrole has xa 1 and p 1 and gets 33; C2 of imidazole touches both kinds
    // of nitrogen, has xa 2 and p 1, and gets 42.
    if (T.xa == 1 && T.ar >= 2 && T.p == 0) {
      if (is(T, 1, 1, 1)) return 27;
      if (is(T, 0, 2, 1)) return 28;
      if (is(T, 0, 1, 2)) return 29;
    }
    if (T.xa == 1 && T.ar >= 1 && T.p == 1) {
      if (is(T, 1, 1, 1)) return 33;
      if (is(T, 0, 2, 1)) return 34;
      if (is(T, 0, 1, 2)) return 35;
    }
    if (T.xa == 2 && T.p == 0) {
      if (is(T, 1, 0, 2)) return 30;
      if (is(T, 0, 1, 2)) return 31;
      if (is(T, 0, 0, 3)) return 32;
    }
    if (T.xa == 2 && T.p == 1) {
      if (is(T, 1, 0, 2)) return 42;
      if (is(T, 0, 1, 2)) return 43;
      if (is(T, 0, 0, 3)) return 44;
    }
  }
  return -1;
}

int hydrogen(const Graph& g, std::int32_t a) {
  // The type depends on the first neighbour alone. front() needs at least one, which ghosetype
  // checks beforehand.
  const std::int32_t K = g.neighbours(a).front();
  if (g.z[K] != 6) return 50;
  const int hy = g.hyb(K), ox = g.ox(K);
  if (hy == 3) {
    // Hydrogens next to a carbonyl-like carbon take 51 before their own carbon's heteroatoms are
    // looked at. Aromatic bonds count too, so the methyl hydrogens of 2-methylpyridine belong
    // here.
    for (std::int32_t j : g.neighbours(K))
      if (g.z[j] == 6 && g.doubleToHetero(j)) return 51;
    if (ox == 0) {
      static const int byAlpha[] = {46, 52, 53, 54, 55};
      const int ax = g.alphaX(K);
      return ax <= 4 ? byAlpha[ax] : -1;
    }
    return ox == 1 ? 47 : ox == 2 ? 48 : ox == 3 ? 49 : -1;
  }
  // The same ox gives a type one higher than on an sp3 carbon: benzene hydrogens have ox 0 and get
  // 47, while those beside the nitrogen of pyridine have ox 2 and get 49.
  if (hy == 2) return ox == 0 ? 47 : ox == 1 ? 48 : (ox == 2 || ox == 3) ? 49 : -1;
  if (hy == 1) return ox == 0 ? 48 : ox == 3 ? 49 : -1;
  return -1;
}

int oxygen(const Graph& g, std::int32_t a, const Terms& T) {
  const auto nb = g.neighbours(a);
  // A nitro group's oxygens are both oxides, whether drawn N(-O)(-O) or as the charged N(=O)(-O)
  // that SD files carry; only the first drawing reaches rule 2.
  if (nb.size() == 1 && g.z[nb.front()] == 7 && g.nitro(nb.front())) return 61;
  if (T.d == 1 && T.s == 0 && T.t == 0 && T.ar == 0 && T.p == 0) return 58;
  // A one-bonded oxygen on anything but nitrogen, such as a carboxylate drawn with a charge, has
  // no type.
  if (((T.s == 1 && T.ar == 0 && T.d == 0 && T.t == 0) || (T.ar == 1 && T.s == 0 && T.d == 0 && T.t == 0)) && T.p == 0)
    return g.z[nb.front()] == 7 ? 61 : -1;
  if (T.s == 2 && T.d == 0 && T.t == 0 && T.ar == 0 && T.p == 0) {
    // A hydroxyl is 57 on an atom with a double or aromatic bond (phenols, enols, acids) and 56
    // otherwise. Water has two hydrogens and falls through to 59.
    if (T.h == 1) {
      for (std::int32_t j : nb)
        if (g.z[j] != 1 && g.multi(j)) return 57;
      return 56;
    }
    bool any = false;
    for (std::int32_t j : nb) any = any || g.arom(j);
    if (is(T, 0, 2, 0))
      for (std::int32_t j : nb) any = any || g.doubleToHetero(j, false);
    return any ? 60 : 59;
  }
  return -1;
}

int nitrogen(const Graph& g, std::int32_t a, const Terms& T) {
  const auto nb = g.neighbours(a);
  // The tests run from special to general, and the first match wins. Nitro comes before the rest
  // because its drawn N=O or N-O bonds would otherwise meet the later rules.
  if (g.nitro(a)) {
    for (std::int32_t j : nb)
      if (g.z[j] != 8) return g.oxo(j) || g.arom(j) ? 76 : 77;
    return -1;
  }
  // An amide nitrogen must be taken here, or the amine rules below would type it by its hydrogens.
  if (g.nextoxo(a)) return 72;
  const bool onlyTriple = T.t == 1 && T.d == 0 && T.ar == 0 && T.s + T.p == 0;
  if (onlyTriple) return 74;
  if (T.d == 1 && T.s + T.p == 1 && T.t == 0 && T.ar == 0) {
    for (std::int32_t j : nb) {
      if (g.bond(a, j) != 2) continue;
      if (hetero(g.z[j])) {
        // A nitrogen double-bonded to a heteroatom is 78 if its single bond leads to a heteroatom
        // or aromatic atom. With an alkyl group instead, as in CH3-N=N-CH3, the loop ends without
        // a result and the count of one carbon and one heteroatom gives 78.
        for (std::int32_t q : nb)
          if (g.bond(a, q) == 1 && (hetero(g.z[q]) || g.arom(q))) return 78;
      } else if (g.z[j] == 6) {
        return 74;
      }
    }
    return T.c == 1 && T.x == 1 ? 78 : -1;
  }
  // A ring nitrogen with one aromatic bond and one single bond to a pyrrole-type heteroatom, like
  // the nitrogen of isoxazole.
  if (T.ar == 1 && T.p == 1 && T.s == 0 && T.d == 0 && T.t == 0) return 75;
  if (T.x > 0)
    for (std::int32_t j : nb)
      if (hetero(g.z[j]) && g.doubleToHetero(j, false)) return 72;
  // From here the number of aromatic neighbours decides: none means an aliphatic amine, one an
  // aniline, two or three a ring nitrogen or a diarylamine. With one aromatic neighbour, NH2 gives
  // 69, NH 70 and no hydrogen 71.
  int na = 0;
  for (std::int32_t j : nb) na += g.arom(j);
  if (na == 0) {
    if (T.h == 2 && T.x == 1 && T.c == 0) return 69;
    if (T.h == 2) return 66;
    if (T.h == 1) return 67;
    if (T.h == 0) return 68;
    return -1;
  }
  if (na == 1) return T.h == 2 ? 69 : T.h == 1 ? 70 : T.h == 0 ? 71 : -1;
  if (na == 2 || na == 3) {
    if (T.k == 2) {
      if (T.h == 0 && ((T.c == 2 && T.x == 0) || (T.c == 1 && T.x == 1))) return 75;
      if (na == 2 && T.x == 2) return 75;
      return -1;
    }
    if (T.k == 3) {
      // Two aromatic bonds and a bare oxygen make a pyridine N-oxide, 76. Pyrrole's nitrogen has
      // only single bonds by this stage and gets 73.
      if (is(T, 0, 2, 1) && T.ar == 2) {
        for (std::int32_t j : nb)
          if (g.z[j] == 8 && g.neighbours(j).size() == 1) return 76;
        return -1;
      }
      return 73;
    }
  }
  return -1;
}

int halogen(const Graph& g, std::int32_t a, std::int32_t print) {
  // The columns are F, Cl, Br and I; anything that is not one of the first three lands in the
  // iodine column.
  const int column = g.z[a] == 9 ? 0 : g.z[a] == 17 ? 1 : g.z[a] == 35 ? 2 : 3;
  static const int types[7][4] = {{85, 90, 95, 100}, {81, 86, 91, 96}, {82, 87, 92, 97}, {83, 88, 93, 98},
                                  {84, 89, 94, 99},  {85, 90, 95, 100}, {85, 90, 95, 100}};
  const std::int32_t B = g.neighbours(a).front();
  if (hetero(g.z[B])) return types[0][column];
  if (g.z[B] != 6) {
    if (print >= 3) jobPrintf("Unable to determine oxidation number\n");
    return -1;
  }
  const int hy = g.hyb(B), ox = g.ox(B);
  // On sp3 carbon the row is ox itself: chlorine in CHCl3 has ox 3 and gets 88. CCl4 has ox 4,
  // which has no row.
  if (hy == 3) return ox >= 1 && ox <= 3 ? types[ox][column] : -1;
  // The halogen contributes 1 to ox, so a value of 1 means it is the carbon's only heteroatom:
  // chlorobenzene gives 89, whereas 2-chloropyridine has ceil(1 + 1.5) = 3 and gives 90.
  if (hy == 2) return ox == 1 ? types[4][column] : types[5][column];
  return types[6][column];
}

int sulfur(const Graph& g, std::int32_t a, const Terms& T) {
  const auto nb = g.neighbours(a);
  int o = 0;
  for (std::int32_t j : nb) o += g.z[j] == 8 && g.bond(a, j) == 2;
  if (o > 0) {
    // One S=O with two carbons is a sulfoxide. Two S=O without hydrogen cover sulfones and
    // sulfonamides alike.
    if (o == 1 && is(T, 0, 2, 1)) return 109;
    if (o == 2 && T.h == 0) return 110;
    return -1;
  }
  if (T.x == 0) {
    if (T.h == 1) return 106;
    if (T.c == 2 && T.h == 0) return 107;
    if (T.c == 1 && T.d == 1) return T.k == 1 ? 108 : -1;
    return -1;
  }
  // A disulfide sulfur gets the sulfide type, provided the other sulfur has two neighbours and one
  // of them is a single-bonded carbon.
  if (is(T, 0, 1, 1)) {
    for (std::int32_t j : nb)
      if (g.z[j] == 16 && g.neighbours(j).size() == 2)
        for (std::int32_t q : g.neighbours(j))
          if (g.z[q] == 6 && g.bond(j, q) == 1) return 107;
  }
  return -1;
}

// The rings of five and six atoms, each once (its lowest atom first, then its lower neighbour).
std::vector<std::vector<std::int32_t>> smallRings(const Graph& g) {
  // Neighbours once, and only of atoms that can be in a ring.
  std::vector<std::vector<std::int32_t>> adj(static_cast<std::size_t>(g.n));
  for (std::int32_t a = 0; a < g.n; ++a) adj[static_cast<std::size_t>(a)] = g.neighbours(a);
  std::vector<std::size_t> degree(adj.size());
  // Degrees are taken before any list is trimmed, so removing end atoms does not change the test
  // for later lists.
  for (std::size_t a = 0; a < adj.size(); ++a) degree[a] = adj[a].size();
  for (auto& list : adj)
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](std::int32_t j) { return degree[static_cast<std::size_t>(j)] < 2; }),
               list.end());
  std::vector<std::vector<std::int32_t>> rings;
  std::vector<std::int32_t> path;
  std::vector<char> onPath(static_cast<std::size_t>(g.n), 0);
  auto walk = [&](auto& self, std::int32_t a) -> void {
    for (std::int32_t j : adj[static_cast<std::size_t>(a)]) {
      // Each ring is met in both directions, and path[1] < a keeps one. For the ring 0-1-2-3-4-5
      // the path ending in 5 has 1 < 5 and is stored; the reverse has 5 < 1 and is not.
      if (j == path.front() && path.size() >= 5 && path[1] < a) rings.push_back(path);
      // Atoms below the start are skipped because rings containing them were found from that lower
      // atom. The closing test has to come first, since the start atom itself would be skipped
      // here.
      if (j <= path.front() || onPath[static_cast<std::size_t>(j)] || path.size() == 6) continue;
      path.push_back(j);
      onPath[static_cast<std::size_t>(j)] = 1;
      self(self, j);
      onPath[static_cast<std::size_t>(j)] = 0;
      path.pop_back();
    }
  };
  for (std::int32_t s = 0; s < g.n; ++s) {
    if (adj[static_cast<std::size_t>(s)].size() < 2) continue;
    path.assign(1, s);
    onPath[static_cast<std::size_t>(s)] = 1;
    walk(walk, s);
    onPath[static_cast<std::size_t>(s)] = 0;
  }
  return rings;
}

}  // namespace

void pyrroleBondsSingle(std::int32_t n, const std::int32_t* z, BondMatrix& bonds) {
  const Graph g{n, z, bonds};
  const auto rings = smallRings(g);
  auto inFiveRing = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    for (const auto& r : rings)
      if (r.size() == 5 && std::find(r.begin(), r.end(), a) != r.end() &&
          std::find(r.begin(), r.end(), b) != r.end() && std::find(r.begin(), r.end(), c) != r.end())
        return true;
    return false;
  };
  // Donors are gathered first and changed afterwards. The graph reads the matrix being edited, so
  // changing one at once could leave a neighbouring donor with fewer than the two aromatic bonds
  // it needs.
  std::vector<std::int32_t> donors;
  for (std::int32_t a = 0; a < n; ++a) {
    if (z[a] != 7 && z[a] != 8 && z[a] != 16) continue;
    const auto nb = g.neighbours(a);
    std::vector<std::int32_t> ring;
    for (std::int32_t j : nb)
      if (g.bond(a, j) == 5) ring.push_back(j);
    // A nitrogen shared by two fused rings has three aromatic bonds and keeps them.
    if (ring.size() != 2) continue;
    // O and S give their lone pair in any ring; a three-bonded N does so in a five-ring (pyrrole,
    // imidazole), while in a six-ring it is a pyridinium, an N-oxide or a pyridone's NH.
    if ((z[a] != 7 && nb.size() == 2) || (z[a] == 7 && nb.size() == 3 && inFiveRing(a, ring[0], ring[1])))
      donors.push_back(a);
  }
  for (std::int32_t a : donors)
    for (std::int32_t j = 0; j < n; ++j)
      if (j != a && bonds[static_cast<std::size_t>(a * n + j)] == 5)
        bonds[static_cast<std::size_t>(a * n + j)] = bonds[static_cast<std::size_t>(j * n + a)] = 1;
}

// Affects aromatic carbons with a double bond to a heteroatom, such as C2 of 2-pyridone: its ring
// bonds to N and C3 become single and the C=O stays.
void ringCarbonylBondsSingle(std::int32_t n, const std::int32_t* z, BondMatrix& bonds) {
  const Graph g{n, z, bonds};
  // Collected before any change, because resetting one carbonyl's bonds could take away the last
  // aromatic bond by which an adjacent one is recognised.
  std::vector<std::int32_t> carbonyls;
  for (std::int32_t a = 0; a < n; ++a) {
    if (z[a] != 6 || !g.arom(a)) continue;
    for (std::int32_t j : g.neighbours(a))
      if (hetero(z[j]) && g.bond(a, j) == 2) {
        carbonyls.push_back(a);
        break;
      }
  }
  for (std::int32_t a : carbonyls)
    for (std::int32_t j = 0; j < n; ++j)
      if (j != a && bonds[static_cast<std::size_t>(a * n + j)] == 5)
        bonds[static_cast<std::size_t>(a * n + j)] = bonds[static_cast<std::size_t>(j * n + a)] = 1;
}

// Marks five- and six-membered rings with six pi electrons as aromatic. The count relies on
// neighbour numbers, so hydrogens have to be present as atoms: an NH without its hydrogen has two
// links and disqualifies the ring.
void aromaticFromKekule(std::int32_t n, const std::int32_t* z, BondMatrix& bonds) {
  const Graph g{n, z, bonds};
  const auto rings = smallRings(g);
  std::vector<char> aromatic(rings.size(), 0);
  auto inRing = [](const std::vector<std::int32_t>& r, std::int32_t a) {
    return std::find(r.begin(), r.end(), a) != r.end();
  };
  // A double bond that lies in a ring already found aromatic (the shared side of a fused system).
  auto inAromaticRing = [&](std::int32_t a, std::int32_t b) {
    for (std::size_t r = 0; r < rings.size(); ++r)
      if (aromatic[r] && inRing(rings[r], a) && inRing(rings[r], b)) return true;
    return false;
  };
  // The ring's pi electrons by Hueckel's count, or -1 when an atom cannot take part.
  auto piElectrons = [&](const std::vector<std::int32_t>& ring) {
    const std::size_t k = ring.size();
    for (std::size_t i = 0; i < k; ++i) {
      const std::int32_t v = g.bond(ring[i], ring[(i + 1) % k]);
      if (v != 1 && v != 2) return -1;  // given aromatic already, or a triple bond
    }
    int pi = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const std::int32_t a = ring[i];
      if (z[a] != 6 && z[a] != 7 && z[a] != 8 && z[a] != 16) return -1;
      // Each atom of a double bond within the ring gives one electron: benzene has 6 * 1 = 6,
      // furan 4 * 1 + 2 from oxygen = 6. Adding k - 1 instead of subtracting 1 keeps the unsigned
      // index from wrapping.
      if (g.bond(a, ring[(i + 1) % k]) == 2 || g.bond(a, ring[(i + k - 1) % k]) == 2) {
        ++pi;
        continue;
      }
      std::int32_t outside = -1;
      for (std::int32_t j : g.neighbours(a))
        if (g.bond(a, j) == 2) outside = j;
      if (outside >= 0) {
        if (inAromaticRing(a, outside)) ++pi;
        else if (!hetero(z[outside])) return -1;  // an exocyclic C=C (fulvenes)
        continue;                                 // C=O, C=N out of the ring: no electrons
      }
      const std::size_t links = g.neighbours(a).size();
      if ((z[a] == 7 && links == 3) || ((z[a] == 8 || z[a] == 16) && links == 2)) pi += 2;  // a lone pair
      else return -1;
    }
    return pi;
  };
  // Repeats until a pass adds nothing, since one ring can depend on another. In naphthalene drawn
  // with both shared atoms' double bonds in the second ring, the first ring counts only 4 until
  // the second is marked, then 4 + 1 + 1 = 6.
  for (bool found = true; found;) {
    found = false;
    for (std::size_t r = 0; r < rings.size(); ++r)
      if (!aromatic[r] && piElectrons(rings[r]) == 6) aromatic[r] = 1, found = true;
  }
  // The bonds are written only after every ring is decided; a 5 on a shared bond would make
  // piElectrons reject the adjoining ring.
  for (std::size_t r = 0; r < rings.size(); ++r) {
    if (!aromatic[r]) continue;
    const auto& ring = rings[r];
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const std::int32_t a = ring[i], b = ring[(i + 1) % ring.size()];
      bonds[static_cast<std::size_t>(a * n + b)] = bonds[static_cast<std::size_t>(b * n + a)] = 5;
    }
  }
}

// Takes a zero-based atom and expects a matrix in which aromatic bonds are already 5 and
// pyrrole-type bonds single; it does no perception itself. The result is -1 for elements without a
// routine.
int ghosetype(std::int32_t atom, std::int32_t n, const std::int32_t* z, const BondMatrix& bonds, std::int32_t print) {
  const Graph g{n, z, bonds};
  // The hydrogen and halogen routines take the first neighbour unchecked, so an isolated atom must
  // stop here.
  if (g.neighbours(atom).empty()) {
    if (print >= 3) jobPrintf("Atom %d is unattached\n", atom + 1);
    return -1;
  }
  const Terms T = terms(g, atom);
  switch (z[atom]) {
    case 6: return carbon(g, atom, T);
    case 1: return hydrogen(g, atom);
    case 8: return oxygen(g, atom, T);
    case 7: return nitrogen(g, atom, T);
    case 9: case 17: case 35: case 53: return halogen(g, atom, print);
    case 16: return sulfur(g, atom, T);
    default: return -1;
  }
}

std::int32_t ghosecrippen(std::int32_t n, const std::int32_t* z, const BondMatrix& bonds, double& logp,
                          std::int32_t print, const std::vector<std::string>& labels) {
  // The method's aromatic types need aromatic bonds: a deck of a file's Kekule structure gives
  // alternating single and double ones, which would type every ring atom as an alkene's. Its
  // pyrrole-type atoms, on the other hand, are single-bonded into their rings, and so are the
  // carbonyl carbons of aromatic rings.
  BondMatrix perceived = bonds;
  // The order matters. The two later steps look for the value 5 that this one writes, and donors
  // must precede carbonyls: in 2-pyranone, resetting the carbonyl carbon first would leave the
  // ring oxygen one aromatic bond, and it would no longer count as a donor.
  aromaticFromKekule(n, z, perceived);
  pyrroleBondsSingle(n, z, perceived);
  ringCarbonylBondsSingle(n, z, perceived);
  double sum = 0.0;
  for (std::int32_t a = 0; a < n; ++a) {
    std::string lab = static_cast<std::size_t>(a) < labels.size() ? labels[static_cast<std::size_t>(a)] : "";
    while (!lab.empty() && lab.back() == ' ') lab.pop_back();
    const int type = ghosetype(a, n, z, perceived, print);
    // Also keeps the table index in range. One untyped atom ends the run with 4 and leaves logp as
    // the caller had it.
    if (type < 1 || type > 110) {
      if (print > 1) jobPrintf("Unable to type atom %d for Ghose/Crippen analysis (%s)\n", a + 1, lab.c_str());
      return 4;
    }
    if (print > 1) jobPrintf("Atom type for atom %s (%d) is %d\n", lab.c_str(), a + 1, type);
    // Methane: carbon type 1 gives -0.6037 and four hydrogens of type 46 give 4 * 0.4234, for a
    // total of 1.0899.
    sum += kContribution[type];
  }
  logp = sum;
  return 0;
}

}  // namespace qv::property

// Reaction transitions and the template search.
#include "qv/reactions/reaction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/toolkit/align.h"
#include "qv/toolkit/mapping.h"
#include "qv/toolkit/stereo.h"
#include "qv/reactions/tsdb.h"

using qv::toolkit::C_atom;
using qv::toolkit::C_bond;
using qv::toolkit::C_bondlink;
using qv::toolkit::C_constraint;
using qv::toolkit::C_mol;
using qv::toolkit::C_transition;
using qv::toolkit::Trans4x3;
using qv::toolkit::alignMap_;
using qv::toolkit::kMaxListResults;
using qv::toolkit::matchInfo_;

namespace qv::reactions {

namespace {

// Single-bond lengths (Angstrom) of the pairs we know; the others come from the row table.
struct PairLength {
  // The larger atomic number goes in a and the smaller in b. singleLength looks pairs up as (max,
  // min), so an entry written the other way round would never be found.
  int a, b;
  double length;
};
constexpr PairLength kPairs[] = {
    {1, 1, 0.742},   {6, 1, 1.096},   {6, 6, 1.531},   {7, 1, 1.012},   {7, 6, 1.471},   {7, 7, 1.449},
    {8, 1, 0.958},   {8, 6, 1.410},   {8, 7, 1.420},   {8, 8, 1.475},   {9, 1, 0.917},   {9, 6, 1.383},
    {14, 1, 1.480},  {14, 6, 1.870},  {15, 1, 1.420},  {15, 6, 1.850},  {16, 1, 1.336},  {16, 6, 1.819},
    {16, 16, 2.048}, {17, 1, 1.275},  {17, 6, 1.772},  {17, 17, 1.988}, {35, 1, 1.414},  {35, 6, 1.938},
    {35, 35, 2.281}, {53, 1, 1.609},  {53, 6, 2.139},  {53, 53, 2.666}, {5, 1, 1.190},   {5, 6, 1.580},
    {3, 1, 1.595},   {11, 1, 1.887},  {12, 1, 1.730},  {13, 1, 1.648},  {14, 14, 2.330}, {15, 15, 2.210},
};
// Indexed by rowOf of the two elements, and symmetric, so the order of the indices does not
// matter. It answers for pairs that kPairs lacks: silicon and oxygen fall in rows 2 and 1, which
// gives 1.8.
constexpr double kRows[7][7] = {{0.75, 1.0, 1.4, 1.6, 1.7, 1.8, 1.8}, {1.0, 1.5, 1.8, 2.1, 2.1, 2.1, 2.1},
                                {1.4, 1.8, 2.0, 2.3, 2.4, 2.5, 2.5}, {1.6, 2.1, 2.3, 2.5, 2.6, 2.7, 2.7},
                                {1.7, 2.1, 2.4, 2.6, 2.6, 2.7, 2.7}, {1.8, 2.1, 2.5, 2.7, 2.7, 2.7, 2.8},
                                {1.8, 2.1, 2.5, 2.7, 2.7, 2.8, 2.9}};

// Elements above the tables (past 103) take the last row.
int rowOf(int z) {
  // The limits are the noble gases that close the periods, so sulfur (16) falls in row 2 and
  // bromine (35) in row 3.
  return z <= 2 ? 0 : z <= 10 ? 1 : z <= 18 ? 2 : z <= 36 ? 3 : z <= 54 ? 4 : z <= 86 ? 5 : 6;
}

double singleLength(int e1, int e2) {
  // An atomic number of zero or less is measured as hydrogen, so atoms without an element still
  // get a length.
  if (e1 <= 0) e1 = 1;
  if (e2 <= 0) e2 = 1;
  const int hi = std::max(e1, e2), lo = std::min(e1, e2);
  for (const PairLength& p : kPairs)
    if (p.a == hi && p.b == lo) return p.length;
  return kRows[rowOf(hi)][rowOf(lo)];
}

// Scales the single-bond length by bond type; types without a case, 0 and 1 among them, keep it
// unscaled. A carbon pair of type 2 gives 1.531 * 0.87 = 1.332, and type 5 lies between types 1
// and 2 at 1.424.
double lengthFor(const C_mol* m, int a, int b, int type) {
  const double base = singleLength(m->atoms[a].atomicNumber, m->atoms[b].atomicNumber);
  switch (type) {
    case 2: return base * 0.87;
    case 3: return base * 0.78;
    case 4: return base * 0.73;
    case 5: return base * 0.93;
    default: return base;
  }
}

void addConstraint(C_mol* m, int a, int b, int c, int d, double value) {
  // Passing the current count as the index appends. Unused atom slots hold -1: two atoms make a
  // distance, three an angle, four a dihedral.
  C_setConstraint(m, m->constraintCount, a, b, c, d, value, 0);
}

void clearConstraints(C_mol* m) {
  // The count must go to zero together with the array, because addConstraint takes its next index
  // from it.
  std::free(m->constraints);
  m->constraints = nullptr;
  m->constraintCount = 0;
}

// Collects the distinct atoms of the transitions in order of first appearance. An atom that both
// loses and gains a bond is listed once, and a negative index, an open end, is left out.
std::vector<int> transitionAtoms(const C_mol* m) {
  std::vector<int> out;
  for (int i = 0; i < m->transitionCount; ++i)
    for (int v : {m->transitions[i].a, m->transitions[i].b, m->transitions[i].c, m->transitions[i].d})
      if (v >= 0 && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  return out;
}

double degrees(double r) { return r * 57.29577951308238; }

}  // namespace

double T_bondLengthGuess(const C_mol* m, const C_bond* b) { return lengthFor(m, b->a, b->b, b->type); }

// Comparator for qsort over elements of two ints: the first int decides, the second breaks ties.
int order_func(const void* p, const void* q) {
  const int* a = static_cast<const int*>(p);
  const int* b = static_cast<const int*>(q);
  if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
  if (a[1] != b[1]) return a[1] < b[1] ? -1 : 1;
  return 0;
}

// Builds the search key of a reaction: the element pairs of the a-b bonds and of the c-d bonds,
// sorted so that the order of the transitions does not matter, ended by 0. Breaking C-Br while
// forming C-N gives 6 7 6 35 0, because (6, 7) sorts before (6, 35). The result is null without
// transitions or memory; otherwise the caller frees it.
int* getTransitionCode(const C_mol* m) {
  if (m->transitionCount <= 0) return nullptr;
  const int n = m->transitionCount;
  std::vector<int> falling(2 * static_cast<std::size_t>(n)), rising(2 * static_cast<std::size_t>(n));
  auto pair = [&](int x, int y, int* out) {
    // A side with a missing atom becomes the pair -1 -1. It still takes part in the sorting and in
    // the comparison of the two lists, and drops out only when the code is put together.
    if (x < 0 || y < 0 || x >= m->atomCount || y >= m->atomCount) {
      out[0] = out[1] = -1;
      return;
    }
    const int ex = m->atoms[x].atomicNumber, ey = m->atoms[y].atomicNumber;
    out[0] = std::min(ex, ey), out[1] = std::max(ex, ey);
  };
  for (int i = 0; i < n; ++i) {
    pair(m->transitions[i].a, m->transitions[i].b, &falling[2 * static_cast<std::size_t>(i)]);
    pair(m->transitions[i].c, m->transitions[i].d, &rising[2 * static_cast<std::size_t>(i)]);
  }
  std::qsort(falling.data(), static_cast<std::size_t>(n), 2 * sizeof(int), order_func);
  std::qsort(rising.data(), static_cast<std::size_t>(n), 2 * sizeof(int), order_func);
  // A reaction and its reverse give one code: the smaller list comes first.
  if (std::lexicographical_compare(rising.begin(), rising.end(), falling.begin(), falling.end()))
    std::swap(falling, rising);
  std::vector<int> code;
  for (int v : falling)
    if (v != -1) code.push_back(v);
  for (int v : rising)
    if (v != -1) code.push_back(v);
  code.push_back(0);
  int* out = static_cast<int*>(std::malloc(sizeof(int) * code.size()));
  if (out) std::copy(code.begin(), code.end(), out);
  return out;
}

// Moves the bonds half way through the reaction: a-b bonds are weakened, c-d bonds strengthened,
// and each gets a distance constraint. Earlier constraints are discarded. A second call would step
// the bond types again, for example from 2 to 5 and then to 1.
int applyTransition(C_mol* m) {
  // The neighbour lists describe the bonds as they were, so they go before bonds are added and are
  // rebuilt after the loop.
  freeBondlink(m);
  clearConstraints(m);
  for (int i = 0; i < m->transitionCount; ++i) {
    const C_transition t = m->transitions[i];
    if (t.a >= 0 && t.b >= 0) {
      if (C_bond* b = getBond(m, t.a, t.b)) {
        // The new type is half a bond order lower, rounded down, with 5 standing between 1 and 2.
        // The length is the mean of the present type and the next lower one: a carbon pair of type
        // 2 becomes type 5 at (1.332 + 1.531) / 2 = 1.431.
        static constexpr int kLength[6] = {0, 0, 1, 2, 3, 0}, kNew[6] = {0, 0, 5, 2, 3, 1};
        const int type = b->type >= 0 && b->type <= 5 ? b->type : 0;
        addConstraint(m, t.a, t.b, -1, -1,
                      0.5 * (lengthFor(m, t.a, t.b, b->type) + lengthFor(m, t.a, t.b, kLength[type])));
        b->type = kNew[type];
      }
    }
    if (t.c >= 0 && t.d >= 0) {
      if (C_bond* b = getBond(m, t.c, t.d)) {
        // The same half step upwards, again rounded down: type 1 becomes 5 and type 5 becomes 2,
        // while types 2, 3 and 4 keep their type and only the target length shrinks.
        static constexpr int kLength[6] = {0, 2, 3, 4, 5, 2}, kNew[6] = {0, 5, 2, 3, 4, 2};
        const int type = b->type >= 0 && b->type <= 5 ? b->type : 0;
        addConstraint(m, t.c, t.d, -1, -1,
                      0.5 * (lengthFor(m, t.c, t.d, b->type) + lengthFor(m, t.c, t.d, kLength[type])));
        b->type = kNew[type];
      } else {
        // Atoms without a bond between them get one of type 0, held at the full single-bond
        // length.
        addBond(m, t.c, t.d, 0);
        addConstraint(m, t.c, t.d, -1, -1, lengthFor(m, t.c, t.d, 1));
      }
    }
  }
  createBondlink(m);
  return 1;
}

// Writes one entry per atom, so map needs room for atomCount ints. The negative codes can't be
// confused with atom indices; mapDB uses -7 for transition atoms.
void mapTransition(const C_mol* m, int* map, int transitionCode, int otherCode) {
  for (int i = 0; i < m->atomCount; ++i) map[i] = otherCode;
  for (int v : transitionAtoms(m)) map[v] = transitionCode;
}

int findLabel(const C_mol* m, const char* label) {
  for (int i = 0; i < m->atomCount; ++i)
    if (m->atoms[i].label && std::strcmp(m->atoms[i].label, label) == 0) return i;
  return -1;
}

// Replaces the transitions with those in text, read as groups of four atom labels in the order a,
// b, c, d. An unknown label gives -1, which leaves that side of the transition open. Five labels
// store one transition and return 0, since the fifth is left over; null text clears the
// transitions and returns 1.
int genTransition(C_mol* m, const char* text) {
  std::free(m->transitions);
  m->transitions = nullptr;
  m->transitionCount = 0;
  std::vector<std::string> labels;
  std::string word;
  // The loop ends inside its body, so that the terminator also closes the last word before the
  // break.
  for (const char* p = text ? text : "";; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\0') {
      if (!word.empty()) labels.push_back(word), word.clear();
      if (!*p) break;
    } else {
      word += *p;
    }
  }
  const std::size_t groups = labels.size() / 4;
  for (std::size_t g = 0; g < groups; ++g) {
    if (m->transitionCount >= kMaxTransitions) return 0;  // the arrows past the twentieth are refused
    C_setTransition(m, m->transitionCount, findLabel(m, labels[4 * g].c_str()),
                    findLabel(m, labels[4 * g + 1].c_str()), findLabel(m, labels[4 * g + 2].c_str()),
                    findLabel(m, labels[4 * g + 3].c_str()));
  }
  return labels.size() % 4 == 0 ? 1 : 0;
}

// Finds a constraint whatever the order of its atoms, by sorting both sets of four. The -1 fillers
// sort to the front, so a pair can't match a triple: atoms 5 and 2 compare as -1 -1 2 5.
C_constraint* getConstraint(C_mol* m, int a, int b, int c, int d) {
  int key[4] = {a, b, c, d};
  std::sort(key, key + 4);
  for (int i = 0; i < m->constraintCount; ++i) {
    C_constraint& k = m->constraints[i];
    int v[4] = {k.a, k.b, k.c, k.d};
    std::sort(v, v + 4);
    if (std::equal(v, v + 4, key)) return &k;
  }
  return nullptr;
}

// Replaces the constraints of m with values measured on the template t, for atoms with a partner
// in map. The bits of flags choose the kinds: 1 for distances across one, two or three bonds, 2
// for angles, 4 for dihedrals. Atoms with a negative map entry are skipped.
int constrainSub(C_mol* m, const C_mol* t, const int* map, int flags) {
  clearConstraints(m);
  if (!m->bondlinks) createBondlink(m);
  auto neighbours = [&](int atom) {
    std::vector<int> out;
    for (const C_bondlink* l = m->bondlinks[atom]; l; l = l->next)
      if (!emptySlot(l->bond)) out.push_back(otherAtom(l->bond, atom));
    return out;
  };
  const C_atom* T = t->atoms;
  auto dist = [&](int a, int b) {
    // The loops reach a bond from both of its ends, so a pair already held must not be added
    // twice.
    if (!getConstraint(m, a, b, -1, -1)) addConstraint(m, a, b, -1, -1, calcDist(&T[map[a]], &T[map[b]]));
  };
  for (int i = 0; i < m->atomCount; ++i) {
    if (map[i] < 0) continue;
    for (int j : neighbours(i)) {
      if (map[j] < 0) continue;
      if (flags & 1) dist(i, j);
      // Here i is the centre: j and k are two of its neighbours and form the angle j-i-k. The
      // inner loop adds l beyond j, which makes the chain l-j-i-k.
      for (int k : neighbours(i)) {
        if (k == j || map[k] < 0) continue;
        if (flags & 1) dist(j, k);
        if ((flags & 2) && !getConstraint(m, j, i, k, -1))
          addConstraint(m, j, i, k, -1, degrees(calcAngle(&T[map[j]], &T[map[i]], &T[map[k]])));
        for (int l : neighbours(j)) {
          // In a ring of three atoms l would be k itself, which makes no chain of four.
          if (l == i || l == k || map[l] < 0) continue;
          if (flags & 1) dist(k, l);
          if ((flags & 4) && !getConstraint(m, l, j, i, k))
            addConstraint(m, l, j, i, k,
                          degrees(calcDihedral(&T[map[l]], &T[map[j]], &T[map[i]], &T[map[k]])));
        }
      }
    }
  }
  return 1;
}

// Searches the database for the template closest to m. It returns 0 when nothing fits. With 1,
// either outTemplate and outMap are set and belong to the caller, or outTemplate stays null
// because the fit was exact and m already has the template's coordinates. The neighbour lists of m
// must exist beforehand; applyTransition builds them.
int mapDB(const char* path, C_mol* m, C_mol** outTemplate, int** outMap) {
  *outTemplate = nullptr;
  *outMap = nullptr;
  int* code = getTransitionCode(m);
  if (!code) return 0;
  C_mol** list = nullptr;
  const int n = filterDB(path, code, &list);
  std::free(code);
  const std::vector<int> tAtoms = transitionAtoms(m);
  std::vector<int> query(static_cast<std::size_t>(m->atomCount));
  mapTransition(m, query.data(), -7, -1);
  matchInfo_ info{};
  alignMap_ refMap{};
  std::vector<C_atom> saved(m->atoms, m->atoms + m->atomCount);
  alignMapStart(m, query.data(), std::vector<double>(16).data(), &info, &refMap);
  // Classes rank the fit, lower being better: 0 same composition, 1 the template has extra atoms,
  // 2 same composition but no complete match, 3 the rest. Within a class the score decides, then
  // the deviation.
  int bestClass = 3, bestScore = -1000, best = -1;
  double bestDeviation = 1e6;
  std::vector<int> bestMap;
  bool bestMirrored = false, exact = false;
  for (int ti = 0; ti < n && !exact; ++ti) {
    C_mol* t = list[ti];
    createBondlink(t);
    int mc[256] = {}, tc[256] = {};
    std::vector<char> isT(static_cast<std::size_t>(m->atomCount), 0);
    for (int v : tAtoms) isT[static_cast<std::size_t>(v)] = 1;
    for (int i = 0; i < m->atomCount; ++i) {
      const int e = m->atoms[i].atomicNumber;
      // Hydrogens are left out of the comparison, and transition atoms are counted separately.
      if (e >= 2 && e <= 254 && !isT[static_cast<std::size_t>(i)]) ++mc[e];
    }
    for (int i = 0; i < t->atomCount; ++i)
      if (const int e = t->atoms[i].atomicNumber; e >= 2 && e <= 254) ++tc[e];
    // The template answers to the same code, so the elements of the molecule's transition atoms
    // are taken off its counts too.
    for (int v : tAtoms)
      if (const int e = m->atoms[v].atomicNumber; e >= 2 && e <= 254) --tc[e];
    int cls = 0, common = static_cast<int>(tAtoms.size());
    // With three transition atoms, three carbons and an oxygen against four carbons and an oxygen,
    // the class is 1 and common is 3 + 3 + 1 = 7. Afterwards both tables hold just the shared
    // atoms, as estimateOver needs.
    for (int e = 2; e <= 254; ++e) {
      if (tc[e] > mc[e]) cls |= 1;
      if (mc[e] > tc[e]) cls |= 2;
      const int lo = std::max(0, std::min(mc[e], tc[e]));
      common += lo;
      mc[e] = tc[e] = lo;
    }
    if (cls == 2) cls = 3;
    if (bestClass < cls) continue;
    std::vector<int> qmap(static_cast<std::size_t>(m->atomCount)),
        tmap(static_cast<std::size_t>(t->atomCount));
    // Three codes for mapSub and the scoring: -7 for transition atoms, -4 for other heavy atoms,
    // -1 for hydrogens.
    auto codes = [](const C_mol* x, std::vector<int>& map) {
      mapTransition(x, map.data(), -7, -4);
      for (int i = 0; i < x->atomCount; ++i)
        if (map[static_cast<std::size_t>(i)] == -4 && x->atoms[i].atomicNumber <= 1)
          map[static_cast<std::size_t>(i)] = -1;
    };
    codes(m, qmap);
    codes(t, tmap);
    // Predicts the score from element counts alone, so that a poor template is dropped before the
    // search by mapSub. A neighbour uses up one shared atom of its element for +2, or costs 1 when
    // none is left: C, C and O with one C and one O shared give 2 - 1 + 2 = 3.
    auto estimateOver = [](const C_mol* x, const std::vector<int>& map, int* counts) {
      int s = 0;
      for (int v : transitionAtoms(x))
        for (const C_bondlink* l = x->bondlinks ? x->bondlinks[v] : nullptr; l; l = l->next) {
          if (emptySlot(l->bond)) continue;
          const int o = otherAtom(l->bond, v);
          if (map[static_cast<std::size_t>(o)] != -4) continue;
          const int e = x->atoms[o].atomicNumber;
          if (e >= 0 && e < 256 && counts[e] > 0) --counts[e], s += 2;
          else s -= 1;
        }
      return s;
    };
    int mcopy[256], tcopy[256];
    // estimateOver uses its counts up, so it works on copies.
    std::memcpy(mcopy, mc, sizeof mc);
    std::memcpy(tcopy, tc, sizeof tc);
    const int estimate = estimateOver(m, qmap, mcopy) + estimateOver(t, tmap, tcopy);
    if (cls == bestClass && estimate < bestScore) continue;
    std::vector<std::vector<int>> store(kMaxListResults,
                                        std::vector<int>(static_cast<std::size_t>(m->atomCount)));
    int* results[kMaxListResults];
    // mapSub writes through these pointers into store, so store must not be resized while they are
    // in use.
    for (int r = 0; r < kMaxListResults; ++r) results[r] = store[static_cast<std::size_t>(r)].data();
    int scores[kMaxListResults] = {}, count = 0;
    std::vector<int> targetMap(tmap);
    const int depth =
        mapSub(m, t, qmap.data(), results, scores, &count, kMaxListResults, targetMap.data(), 1, 1);
    if (depth <= 0 || count == 0) continue;
    // Fewer matched atoms than the elements allow means the structures differ, whatever the
    // composition says.
    if (depth < common) cls = 3;
    else if (cls == 0) {
      // Equal composition is tested on the whole molecule: open entries become -7, tfull holds the
      // inverse map, and the fit is exact only if mapSingleSub accounts for every atom, hydrogens
      // included.
      std::vector<int> full(store[0]);
      for (int& v : full)
        if (v < 0) v = -7;
      std::vector<int> tfull(static_cast<std::size_t>(t->atomCount), -7);
      for (int i = 0; i < m->atomCount; ++i)
        if (store[0][static_cast<std::size_t>(i)] >= 0)
          tfull[static_cast<std::size_t>(store[0][static_cast<std::size_t>(i)])] = i;
      if (mapSingleSub(m, t, full.data(), tfull.data(), 0, 0) == m->atomCount) {
        // A negative score marks a match to the mirror image, so the template is reflected before
        // its coordinates are copied.
        if (scores[0] < 0) mirrorRS(t);
        for (int i = 0; i < m->atomCount; ++i) {
          const C_atom& a = t->atoms[full[static_cast<std::size_t>(i)]];
          m->atoms[i].x = a.x, m->atoms[i].y = a.y, m->atoms[i].z = a.z;
        }
        const std::string name = std::string(t->name ? t->name : "") + " (Exact)";
        C_setName(m, name.c_str());
        exact = true;
        // The loop after the search restores coordinates from saved; without this refresh it would
        // undo the exact geometry.
        saved.assign(m->atoms, m->atoms + m->atomCount);
        break;
      }
      cls = 2;
    }
    // The class may have become worse since the first test, so it is checked again.
    if (bestClass < cls) continue;
    // The real score, from the first mapping: heavy neighbours of the transition atoms count 2
    // when matched and -1 when not, on the molecule's side and then on the template's.
    int score = 0;
    for (int v : tAtoms)
      for (const C_bondlink* l = m->bondlinks[v]; l; l = l->next) {
        if (emptySlot(l->bond)) continue;
        const int o = otherAtom(l->bond, v);
        if (qmap[static_cast<std::size_t>(o)] == -4)
          score += store[0][static_cast<std::size_t>(o)] >= 0 ? 2 : -1;
      }
    std::vector<char> hit(static_cast<std::size_t>(t->atomCount), 0);
    for (int v : store[0])
      if (v >= 0) hit[static_cast<std::size_t>(v)] = 1;
    for (int v : transitionAtoms(t))
      for (const C_bondlink* l = t->bondlinks[v]; l; l = l->next) {
        if (emptySlot(l->bond)) continue;
        const int o = otherAtom(l->bond, v);
        if (tmap[static_cast<std::size_t>(o)] == -4) score += hit[static_cast<std::size_t>(o)] ? 2 : -1;
      }
    if (cls == bestClass && score < bestScore) continue;
    // A better class or score resets the deviation, so the new leader is not measured against a
    // template it has already beaten. On a tie the old deviation stands and the closer fit wins.
    if (cls < bestClass || score > bestScore) bestClass = cls, bestScore = score, bestDeviation = 1e6;
    for (int k = 0; k < count; ++k) {
      std::vector<int> reduced(static_cast<std::size_t>(m->atomCount), -1);
      for (int v : tAtoms)
        reduced[static_cast<std::size_t>(v)] =
            store[static_cast<std::size_t>(k)][static_cast<std::size_t>(v)];
      const bool mirrored = scores[k] < 0;
      if (mirrored) mirrorRS(t);
      std::vector<int> index;
      // Lists the template partners in ascending order of the molecule's atoms, for the atoms
      // marked -7 in query.
      for (int i = 0; i < m->atomCount; ++i)
        if (query[static_cast<std::size_t>(i)] < -1) index.push_back(reduced[static_cast<std::size_t>(i)]);
      alignMap_ map{};
      double matrix[16];
      const double deviation =
          alignMapMol(t, index.data(), static_cast<int>(index.size()), matrix, &info, &map);
      if (deviation < bestDeviation) {
        bestDeviation = deviation, best = ti, bestMap = store[static_cast<std::size_t>(k)],
        bestMirrored = mirrored;
      }
      // Undoes the reflection, so the next mapping starts from the stored form.
      if (mirrored) mirrorRS(t);
    }
    // The current leader stays reflected, because the caller reads its coordinates directly.
    if (best == ti && bestMirrored) mirrorRS(t);
  }
  freeMatchInfo(&info);
  // The reference frame was only for the search: the molecule keeps its own coordinates.
  for (int i = 0; i < m->atomCount; ++i)
    m->atoms[i].x = saved[static_cast<std::size_t>(i)].x,
    m->atoms[i].y = saved[static_cast<std::size_t>(i)].y,
    m->atoms[i].z = saved[static_cast<std::size_t>(i)].z;
  for (int ti = 0; ti < n; ++ti)
    if (ti != best || exact) freeMol(list[ti]);
  if (exact) {
    std::free(list);
    return 1;
  }
  if (best >= 0) {
    *outTemplate = list[best];
    *outMap = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(m->atomCount)));
    std::copy(bestMap.begin(), bestMap.end(), *outMap);
    C_setName(m, list[best]->name);
  }
  std::free(list);
  return best >= 0 ? 1 : 0;
}

// Puts the mapped atoms of m on the template's geometry and freezes them, leaving angle
// constraints for the neighbours around them. The given map decides what is frozen; copy is the
// wider map that also takes in neighbours.
int freezeSub(C_mol* m, C_mol* t, const int* map) {
  std::vector<int> copy(map, map + m->atomCount);
  if (!m->bondlinks) createBondlink(m);
  if (!t->bondlinks) createBondlink(t);
  for (int i = 0; i < m->atomCount; ++i) {
    if (map[i] < 0) continue;
    // Resets leftovers of the previous round, so that only neighbours of atom i are candidates.
    // Pairs already found stay in copy.
    for (int& v : copy)
      if (v < 0) v = -1;
    for (const C_bondlink* l = m->bondlinks[i]; l; l = l->next)
      if (!emptySlot(l->bond) && copy[static_cast<std::size_t>(otherAtom(l->bond, i))] < 0)
        copy[static_cast<std::size_t>(otherAtom(l->bond, i))] = -3;
    std::vector<int> tmap(static_cast<std::size_t>(t->atomCount), -1);
    for (int k = 0; k < m->atomCount; ++k)
      if (copy[static_cast<std::size_t>(k)] >= 0)
        tmap[static_cast<std::size_t>(copy[static_cast<std::size_t>(k)])] = k;
    for (const C_bondlink* l = t->bondlinks[map[i]]; l; l = l->next)
      if (!emptySlot(l->bond) && tmap[static_cast<std::size_t>(otherAtom(l->bond, map[i]))] < 0)
        tmap[static_cast<std::size_t>(otherAtom(l->bond, map[i]))] = -4;
    mapSingleSub(m, t, copy.data(), tmap.data(), 1, 0);
  }
  for (int& v : copy)
    if (v < 0) v = -1;
  // Angles only; this also discards the distances that startReaction set.
  constrainSub(m, t, copy.data(), 2);
  int keep = 0;
  for (int k = 0; k < m->constraintCount; ++k) {
    const C_constraint& c = m->constraints[k];
    // An angle among three frozen atoms can no longer change, so it is dropped. The others move
    // down in place, which works because keep never passes k.
    const bool matched = c.a >= 0 && c.b >= 0 && c.c >= 0 && map[c.a] >= 0 && map[c.b] >= 0 && map[c.c] >= 0;
    if (!matched) m->constraints[keep++] = c;
  }
  m->constraintCount = keep;
  std::vector<int> index(map, map + m->atomCount);
  double refMatrix[16], tMatrix[16];
  alignMapMols(m, t, index.data(), refMatrix, tMatrix);
  // Template coordinates in the molecule's own frame: through the template's fit, then back.
  double inverse[16] = {};
  for (int r = 0; r < 3; ++r) {
    // Inverse of a rotation with a shift: the rotation is transposed and the shift becomes minus
    // the transposed rotation times the old shift. With no rotation and a shift of (1, 2, 3) it is
    // (-1, -2, -3). This holds only while refMatrix does not scale.
    for (int c = 0; c < 3; ++c) inverse[r * 4 + c] = refMatrix[c * 4 + r];
    inverse[r * 4 + 3] = -(refMatrix[0 * 4 + r] * refMatrix[3] + refMatrix[1 * 4 + r] * refMatrix[7] +
                           refMatrix[2 * 4 + r] * refMatrix[11]);
  }
  inverse[15] = 1;
  for (int i = 0; i < m->atomCount; ++i) {
    if (map[i] < 0) continue;
    const C_atom& a = t->atoms[map[i]];
    double p[3] = {a.x, a.y, a.z};
    Trans4x3(tMatrix, p, p);
    Trans4x3(inverse, p, p);
    m->atoms[i].x = p[0], m->atoms[i].y = p[1], m->atoms[i].z = p[2];
    m->atoms[i].frozen = 1;
  }
  return 1;
}

void PendingReaction::clear() {
  // map is released with free because mapDB allocates it with malloc. Null pointers afterwards
  // tell finishReaction that nothing is pending.
  freeMol(templ);
  std::free(map);
  templ = nullptr, map = nullptr;
}

// Returns 0 only when an exact template has settled the geometry; otherwise 1, with pending filled
// if a template was found.
int startReaction(C_mol* m, const char* path, PendingReaction& pending) {
  // Must run first: mapDB walks the neighbour lists built here, and the estimated lengths remain
  // in force when no template is found.
  applyTransition(m);
  pending.clear();
  if (!path) return 1;
  C_mol* t = nullptr;
  int* map = nullptr;
  if (!mapDB(path, m, &t, &map)) return 1;
  if (!t) return 0;  // an exact fit: the template's geometry is the answer
  // Template distances replace the estimated lengths.
  constrainSub(m, t, map, 1);
  pending.templ = t, pending.map = map;
  return 1;
}

// Second stage, for the same molecule: the pending map is indexed by atom, so atoms must not be
// renumbered since startReaction. Returns 0 when nothing is pending.
int finishReaction(C_mol* m, PendingReaction& pending) {
  if (!pending.templ) return 0;
  freezeSub(m, pending.templ, pending.map);
  pending.clear();
  return 1;
}

int C_startReaction(C_mol* m, const char* path, PendingReaction& pending) { return startReaction(m, path, pending); }
int C_finishReaction(C_mol* m, PendingReaction& pending) { return finishReaction(m, pending); }

}  // namespace qv::reactions

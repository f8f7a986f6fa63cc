// The canonical SMILES writer. Atoms are ranked by iterated neighbour hashes (unsigned 64-bit,
// wrapping), each fragment starts at its highest-ranked peripheral atom, and the depth-first
// walk runs on an explicit stack; stereo marks come from the 3D coordinates.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "qv/formats/smiles.h"

using qv::molecule::CFraction;
using qv::molecule::CenterRecord;
using qv::molecule::CycleRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::elementSymbol;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kLinkAromatic;

namespace qv::formats {
namespace {

// Shifting a 64-bit value by 64 is undefined in C++, so a count that masks to 0 returns x
// unchanged. Counts wrap, so 65 rotates by 1.
std::uint64_t rotl(std::uint64_t x, unsigned k) {
  k &= 63u;
  return k ? (x << k) | (x >> (64u - k)) : x;
}

void sub(const CenterRecord* a, const CenterRecord* b, double out[3]) {
  out[0] = a->x - b->x, out[1] = a->y - b->y, out[2] = a->z - b->z;
}
// On false the vector is left as it was, not zeroed. Callers that need a direction must test the
// result.
bool unit(double v[3]) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n < 1e-12) return false;
  v[0] /= n, v[1] /= n, v[2] /= n;
  return true;
}
void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1], out[1] = a[2] * b[0] - a[0] * b[2], out[2] = a[0] * b[1] - a[1] * b[0];
}
double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Signed angle in degrees about the bond b-c, from the normals of the planes a-b-c and b-c-d. Near
// 0 puts a and d on the same side, near 180 on opposite sides. When three consecutive atoms lie in
// a line a normal vanishes and atan2(0, 0) gives 0.
double dihedral(const CenterRecord* a, const CenterRecord* b, const CenterRecord* c, const CenterRecord* d) {
  double b1[3], b2[3], b3[3], n1[3], n2[3], m[3];
  sub(b, a, b1), sub(c, b, b2), sub(d, c, b3);
  cross(b1, b2, n1), cross(b2, b3, n2);
  double u[3] = {b2[0], b2[1], b2[2]};
  unit(u);
  cross(n1, u, m);
  return std::atan2(dot(m, n2), dot(n1, n2)) * 57.29577951308232;
}

}  // namespace

struct CSmilesWriter::Impl {
  // The writer works on its own copy, so ring and aromaticity perception can change bonds without
  // touching the caller's. The flag ready records that the copy was initialised at least once and
  // has to be freed.
  MoleculeRecord work{};
  bool ready = false;
  int n = 0;
  std::vector<CenterRecord*> atoms;
  // W holds the weights fed into a hashing pass, H the result. H is the rank the rest of the
  // writer compares, and 0 in H stands for an implicit hydrogen. W is overwritten during the walk,
  // H is not.
  std::vector<std::uint64_t> W, H;
  // A visit number of 0 means not reached yet. Numbers start at 1, are unique over all walks of
  // one molecule, and rise in the order the atoms appear in the text. The closure and stereo code
  // depends on that order.
  std::vector<int> ecc, visit, chiralLabel;
  std::vector<char> implicitH, candidate;
  std::vector<LinkRecord*> closures;   // slot i: the ring bond that last used number i + 1
  std::vector<CenterRecord*> ligands;  // index: the number written in braces
  // Per bond of the copy (by position): closure number, stereo mark, pseudo-chirality mark.
  std::vector<int> closure, mark, pseudo;
  std::vector<LinkRecord*> bonds;

  // Valid only after Put has numbered the atoms and bonds of the copy. These numbers index every
  // per-atom and per-bond vector here.
  int idx(const CenterRecord* a) const { return static_cast<int>(a->scratchIndex); }
  int bidx(const LinkRecord* l) const { return static_cast<int>(l->writerWork[0]); }
  LinkRecord* bondBetween(const CenterRecord* a, const CenterRecord* b) const { return GetLink(a, b); }

  bool copy(MoleculeRecord* from) {
    // The previous molecule is released before the copy is initialised again, so one writer can
    // serve many calls. If an insertion fails below, ready is already set and the partial copy is
    // freed by the next call or the destructor.
    if (ready) freeMoleculeData(&work);
    if (initMolecule(&work, ready ? 0 : 1) != 0) return false;
    ready = true;
    const StructureRecord* s = from->mainStructure;
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* a = s->centers[i];
      CenterRecord* c = insertAtom(&work, nullptr, a->atomicNumber, a->hybrid,
                                   (a->flags & kCenterOpenValence) != 0, a->x, a->y, a->z);
      if (!c) return false;
      c->massNumber = a->massNumber;
      c->formalCharge = a->formalCharge;
      c->chirality = a->chirality;
      // Written into the caller's atom: the bond loop below uses this index to find the copies of
      // a bond's two ends.
      s->centers[i]->scratchIndex = i;
    }
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      // Bonds lacking an end are dropped, so a bond's position in the copy can differ from its
      // position in the source.
      if (!l->center1 || !l->center2) continue;
      LinkRecord* c = insertLink(&work, work.mainStructure->centers[l->center1->scratchIndex],
                            work.mainStructure->centers[l->center2->scratchIndex], l->type);
      if (!c) return false;
    }
    return true;
  }

  // Eccentricities and neighbour hashes.
  void LoadAtomWeights() {
    for (int i = 0; i < n; ++i) {
      const CenterRecord* a = atoms[static_cast<size_t>(i)];
      const CFraction q = GetCenterFormalCharge(a);
      std::uint64_t w = static_cast<std::uint64_t>(static_cast<unsigned>(visit[static_cast<size_t>(i)]));
      w = (w << 7) | (static_cast<unsigned>(a->atomicNumber) & 127u);
      w = (w << 9) | (static_cast<unsigned>(a->massNumber) & 511u);
      w = (w << 5) | (static_cast<unsigned>(q.numerator) & 31u);
      w = (w << 5) | (static_cast<unsigned>(q.denominator) & 31u);
      w = (w << 24) | (GetCenterBondProfile(a) & 0xFFFFFFu);
      W[static_cast<size_t>(i)] = w;
    }
  }

  // Breadth-first bond counts from one atom, over all bonds including zero-order ones. INT_MAX
  // marks an atom that cannot be reached, and callers must skip it before taking a maximum.
  std::vector<int> distancesFrom(int start) const {
    std::vector<int> d(static_cast<size_t>(n), INT_MAX);
    std::deque<int> q{start};
    d[static_cast<size_t>(start)] = 0;
    while (!q.empty()) {
      const int u = q.front();
      q.pop_front();
      const CenterRecord* a = atoms[static_cast<size_t>(u)];
      for (int k = 0; k < a->linkCount; ++k) {
        const int v = idx(otherEnd(a->links[k], a));
        if (d[static_cast<size_t>(v)] == INT_MAX) {
          d[static_cast<size_t>(v)] = d[static_cast<size_t>(u)] + 1;
          q.push_back(v);
        }
      }
    }
    return d;
  }

  // Adds the ranks met on every walk of up to three bonds from the atom. Steps back are not
  // excluded: for two heavy atoms A-B, the sum from A is A + B + A + B. The recursion ends because
  // depth 3 returns the atom's own rank. Ligand points and implicit hydrogens are not stepped
  // onto.
  std::uint64_t SumHash(const CenterRecord* a, int depth) const {
    std::uint64_t h = H[static_cast<size_t>(idx(a))];
    if (depth > 2) return h;
    for (int k = 0; k < a->linkCount; ++k) {
      const CenterRecord* b = otherEnd(a->links[k], a);
      if (b->hybrid == 7 || a->hybrid == 7 || implicitH[static_cast<size_t>(idx(b))]) continue;
      h += SumHash(b, depth + 1);
    }
    return h;
  }

  // Sums the weights of the whole fragment, each rotated by a distance from a that depends on bond
  // types, so two atoms of equal rank can still differ by what lies where around them. It reads W,
  // which must hold fresh weights from LoadAtomWeights. An implicit hydrogen gives 0.
  std::uint64_t LoadAtomHashWalk(const CenterRecord* a) const {
    if (implicitH[static_cast<size_t>(idx(a))]) return 0;
    std::vector<int> depth(static_cast<size_t>(n), INT_MAX), dist(static_cast<size_t>(n), INT_MAX);
    std::deque<int> q{idx(a)};
    depth[static_cast<size_t>(idx(a))] = 0, dist[static_cast<size_t>(idx(a))] = 0;
    while (!q.empty()) {
      const int u = q.front();
      q.pop_front();
      const CenterRecord* c = atoms[static_cast<size_t>(u)];
      for (int k = 0; k < c->linkCount; ++k) {
        const LinkRecord* l = c->links[k];
        const int v = idx(otherEnd(l, c));
        const int nd = depth[static_cast<size_t>(u)] + 1;
        // A bond counts its type times its depth. In a=b-c seen from a, b gets 1 * 2 = 2 and c
        // gets 2 + 2 * 1 = 4, so the weight of c is rotated by 12 bits.
        const int step = l->type == 0 ? nd : nd * (l->type + pseudo[static_cast<size_t>(bidx(l))]);
        const int ndist = dist[static_cast<size_t>(u)] + step;
        // Fewest bonds win, then the smaller weighted distance. An atom that improves is queued
        // again so that its neighbours are corrected too. Each update lowers the pair (depth,
        // distance), so the loop ends.
        if (nd < depth[static_cast<size_t>(v)] || (nd == depth[static_cast<size_t>(v)] && ndist < dist[static_cast<size_t>(v)])) {
          depth[static_cast<size_t>(v)] = nd, dist[static_cast<size_t>(v)] = ndist;
          q.push_back(v);
        }
      }
    }
    std::uint64_t sum = 0;
    const StructureRecord* frag = a->fragment;
    for (int i = 0; i < n; ++i) {
      if (atoms[static_cast<size_t>(i)]->fragment != frag) continue;
      const unsigned r = static_cast<unsigned>(3u * static_cast<unsigned>(dist[static_cast<size_t>(i)])) % 64u;
      sum += rotl(W[static_cast<size_t>(i)], r);
    }
    return sum;
  }

  // "@" or "@@" for N0, N1, N2 seen from `from`, or "" when the geometry does not say.
  static std::string ChiralSmiles(const CenterRecord* from, const CenterRecord* atom,
                                  const CenterRecord* const* nb) {
    double z[3], w[3][3], y[3], x[3];
    sub(from, atom, z);
    if (!unit(z)) return "";
    for (int i = 0; i < 3; ++i) {
      sub(nb[i], atom, w[i]);
      if (!unit(w[i])) return "";
    }
    // y is perpendicular to the view and to N0, and x is the part of N0 across the view. N0
    // therefore projects to angle 0, and only the angles of N1 and N2 need comparing.
    cross(z, w[0], y);
    if (!unit(y)) return "";
    cross(y, z, x);
    if (!unit(x)) return "";
    double p[3][2];
    for (int i = 0; i < 3; ++i) {
      double v[2] = {dot(w[i], x), dot(w[i], y)};
      const double len = std::hypot(v[0], v[1]);
      if (len < 1e-12) return "";
      p[i][0] = v[0] / len, p[i][1] = v[1] / len;
    }
    const double x1 = p[1][0], y1 = p[1][1], x2 = p[2][0], y2 = p[2][1];
    constexpr double e = 1e-9;
    auto eq = [](double a, double b) { return std::fabs(a - b) < e; };
    // Compares the two angles by cosine and sign of the sine, without computing them. With N1 at
    // 120 degrees and N2 at 240, both x are -0.5, y1 is positive and y2 negative, so N2 comes
    // later and the result is "@". Exchanging N1 and N2 gives "@@".
    if (y1 > e) {
      if (x2 < x1 - e) return "@";
      if (eq(x2, x1)) return y2 < -e ? "@" : "";
      return y2 > e ? "@@" : y2 < -e ? "@" : "";
    }
    if (y1 < -e) {
      if (x2 < x1 - e) return "@@";
      if (eq(x2, x1)) return y2 > e ? "@@" : "";
      return y2 > e ? "@@" : y2 < -e ? "@" : "";
    }
    // N1 lies on the x axis. On the positive side it hides behind N0 and there is no order; on the
    // negative side it is at 180 degrees and the half that holds N2 decides.
    if (x1 > 0) return "";
    return y2 > e ? "@@" : y2 < -e ? "@" : "";
  }

  // Handles atoms with four neighbours whose ranks may tie. Four distinct ranks make the atom a
  // candidate. Exactly one tied pair also makes it a candidate, and the geometry then marks one of
  // the two equal bonds, which lets before() and LoadAtomHashWalk separate them. It runs after the
  // hashing, so H itself does not contain these marks.
  void ProcessPseudoChiralCenters() {
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = atoms[static_cast<size_t>(i)];
      std::vector<CenterRecord*> nb;
      for (int k = 0; k < a->linkCount; ++k) {
        CenterRecord* b = otherEnd(a->links[k], a);
        if (b->hybrid != 7) nb.push_back(b);
      }
      if (nb.size() != 4) continue;
      std::stable_sort(nb.begin(), nb.end(), [&](const CenterRecord* p, const CenterRecord* q) {
        return H[static_cast<size_t>(idx(p))] < H[static_cast<size_t>(idx(q))];
      });
      // The list is in ascending order, so a second rank of 0 means two implicit hydrogens, and
      // the centre has nothing to distinguish.
      if (H[static_cast<size_t>(idx(nb[1]))] == 0) continue;
      int pairs = 0, at = -1;
      for (int k = 0; k < 3; ++k)
        if (H[static_cast<size_t>(idx(nb[static_cast<size_t>(k)]))] == H[static_cast<size_t>(idx(nb[static_cast<size_t>(k) + 1]))]) ++pairs, at = k;
      if (pairs == 0) {
        if (!chiralLabel[static_cast<size_t>(i)]) candidate[static_cast<size_t>(i)] = 1;
      } else if (pairs == 1) {
        CenterRecord* out;
        // Picks a viewpoint outside the tied pair and keeps the pair adjacent at positions at and
        // at + 1. Ranks 3, 5, 5, 9 give at = 1: 3 becomes the viewpoint, 5, 5, 9 remain and at
        // drops to 0. Ranks 5, 5, 7, 9 give at = 0: 7 is taken out and at stays.
        if (at > 0) {
          out = nb[0];
          nb.erase(nb.begin());
          --at;
        } else {
          out = nb[2];
          nb.erase(nb.begin() + 2);
        }
        const std::string s = ChiralSmiles(out, a, nb.data());
        if (!s.empty()) pseudo[static_cast<size_t>(bidx(bondBetween(a, nb[static_cast<size_t>(s == "@" ? at : at + 1)])))] = 1;
        candidate[static_cast<size_t>(i)] = 1;
      }
    }
  }

  // Computes ranks and eccentricities. It needs implicitH filled and the visit numbers cleared,
  // because both feed the starting weights.
  void LoadHashs2() {
    LoadAtomWeights();
    int maxEcc = 0;
    for (int i = 0; i < n; ++i) {
      if (implicitH[static_cast<size_t>(i)]) {
        H[static_cast<size_t>(i)] = 0, ecc[static_cast<size_t>(i)] = 0;
        continue;
      }
      const auto d = distancesFrom(i);
      int e = 0;
      for (int j = 0; j < n; ++j)
        if (d[static_cast<size_t>(j)] != INT_MAX) e = std::max(e, d[static_cast<size_t>(j)]);
      ecc[static_cast<size_t>(i)] = e;
      maxEcc = std::max(maxEcc, e);
    }
    // Each pass spreads information by one bond, so as many passes as the largest eccentricity let
    // every atom feel the whole of its fragment. H is computed from W alone and copied back only
    // after the full pass, which makes the result independent of atom order.
    for (int pass = 0; pass < maxEcc; ++pass) {
      for (int i = 0; i < n; ++i) {
        if (implicitH[static_cast<size_t>(i)]) {
          H[static_cast<size_t>(i)] = 0;
          continue;
        }
        const CenterRecord* a = atoms[static_cast<size_t>(i)];
        std::uint64_t h = W[static_cast<size_t>(i)];
        for (int k = 0; k < a->linkCount; ++k) {
          const LinkRecord* l = a->links[k];
          const int j = idx(otherEnd(l, a));
          if (implicitH[static_cast<size_t>(j)]) continue;
          // The bond type sets the rotation, so the same neighbour adds a different amount through
          // a single bond than through a double one. Type 0 takes 7, since a rotation by 0 would
          // lose the bond's contribution to the difference.
          const unsigned r = l->type == 0 ? 7u : static_cast<unsigned>(l->type + pseudo[static_cast<size_t>(bidx(l))]);
          h += rotl(W[static_cast<size_t>(j)], r);
        }
        H[static_cast<size_t>(i)] = h;
      }
      W = H;
    }
    // Without any bonds the loop above runs no pass, and H still has to receive the plain weights.
    if (maxEcc == 0)
      for (int i = 0; i < n; ++i) H[static_cast<size_t>(i)] = implicitH[static_cast<size_t>(i)] ? 0 : W[static_cast<size_t>(i)];
    ProcessPseudoChiralCenters();
  }

  // Metals: every element but hydrogen, the noble gases and the non-metals and metalloids of the
  // p block (B to At).
  static bool isMetal(int z) {
    static constexpr int kNonMetals[] = {1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 32, 33, 34, 35, 36, 51, 52, 53, 54, 85, 86};
    return z > 0 && std::find(std::begin(kNonMetals), std::end(kNonMetals), z) == std::end(kNonMetals);
  }
  // A zero-order bond from a ligand atom to a metal (no ligand point at either end): the walk
  // follows it and writes it as a dative bond.
  static bool isDative(const LinkRecord* l) {
    const CenterRecord* a = l->center1;
    const CenterRecord* b = l->center2;
    return l->type == 0 && a && b && a->hybrid != 7 && b->hybrid != 7 && isMetal(a->atomicNumber) != isMetal(b->atomicNumber);
  }

  // Whether neighbour p comes before q in the walk.
  bool before(const CenterRecord* atom, const CenterRecord* p, const CenterRecord* q) {
    const std::uint64_t hp = H[static_cast<size_t>(idx(p))], hq = H[static_cast<size_t>(idx(q))];
    if (hp != hq) return hp > hq;
    if (hp == 0) return false;
    LinkRecord* lp = bondBetween(atom, p);
    LinkRecord* lq = bondBetween(atom, q);
    if (lp->type != lq->type) return lp->type > lq->type;
    const std::uint64_t cp = LinkCycleProfile(lp), cq = LinkCycleProfile(lq);
    if (cp != cq) return cp > cq;
    LoadAtomWeights();
    const std::uint64_t wp = LoadAtomHashWalk(p), wq = LoadAtomHashWalk(q);
    if (wp != wq) return wp > wq;
    const std::uint64_t sp = SumHash(p, 0), sq = SumHash(q, 0);
    if (sp != sq) return sp > sq;
    const int mp = pseudo[static_cast<size_t>(bidx(lp))], mq = pseudo[static_cast<size_t>(bidx(lq))];
    if (mp != mq) return mp > mq;
    return chiralLabel[static_cast<size_t>(idx(p))] > chiralLabel[static_cast<size_t>(idx(q))];
  }

  // Neighbours in walking order, highest rank first. Implicit hydrogens have rank 0 and so come
  // last, which GenChiralSmiles relies on. Ligand points and zero-order bonds that are not dative
  // are left out, so atoms joined only through them are reached by a separate walk.
  std::vector<CenterRecord*> GetSortedNeighborList(const CenterRecord* previous, const CenterRecord* atom) {
    std::vector<CenterRecord*> list;
    for (int k = 0; k < atom->linkCount; ++k) {
      CenterRecord* b = otherEnd(atom->links[k], atom);
      if (b != previous && b->hybrid != 7 && (atom->links[k]->type != 0 || isDative(atom->links[k]))) list.push_back(b);
    }
    for (size_t i = 0; i < list.size(); ++i)
      for (size_t j = i + 1; j < list.size(); ++j)
        if (before(atom, list[j], list[i])) std::swap(list[i], list[j]);
    return list;
  }

  int profileOf(const CenterRecord* a, int type) const {
    int c = 0;
    for (int k = 0; k < a->linkCount; ++k) c += a->links[k]->type == type;
    return c;
  }

  // Whether b, the near end of the double bond b=e, can show cis/trans. A carbon needs one double
  // and two single bonds, and its two substituents must differ in rank. A nitrogen needs one
  // double and one single bond, its lone pair being the other side.
  bool TestPrevAtom(const CenterRecord* a, const CenterRecord* b, const CenterRecord* e) const {
    if (b->atomicNumber == 6 && profileOf(b, 2) == 1 && profileOf(b, 1) == 2 && b->linkCount == 3) {
      for (int k = 0; k < b->linkCount; ++k) {
        const CenterRecord* o = otherEnd(b->links[k], b);
        if (o != a && o != e) return H[static_cast<size_t>(idx(o))] != H[static_cast<size_t>(idx(a))];
      }
    }
    return b->atomicNumber == 7 && profileOf(b, 2) == 1 && profileOf(b, 1) == 1 && b->linkCount == 2;
  }

  bool TestNextAtom(const CenterRecord* b, const CenterRecord* e, const CenterRecord* g) const {
    if (e->atomicNumber == 6 && profileOf(e, 2) == 1 && profileOf(e, 1) == 2 && e->linkCount == 3) {
      // An implicit hydrogen on carbon is not written as an atom, so there is no bond symbol to
      // carry the mark.
      if (implicitH[static_cast<size_t>(idx(g))]) return false;
      for (int k = 0; k < e->linkCount; ++k) {
        const CenterRecord* o = otherEnd(e->links[k], e);
        if (o != b && o != g) return H[static_cast<size_t>(idx(o))] != H[static_cast<size_t>(idx(g))];
      }
    }
    return e->atomicNumber == 7 && profileOf(e, 2) == 1 && profileOf(e, 1) == 1 && e->linkCount == 2;
  }

  // Whether the bond a-b lies on a ring: b is reached from a without it.
  static bool closesRing(const CenterRecord* a, const CenterRecord* b) {
    std::vector<const CenterRecord*> seen{a}, queue{a};
    for (size_t q = 0; q < queue.size(); ++q)
      for (int k = 0; k < queue[q]->linkCount; ++k) {
        const CenterRecord* o = otherEnd(queue[q]->links[k], queue[q]);
        if (!o || (queue[q] == a && o == b)) continue;
        if (o == b) return true;
        if (std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
        seen.push_back(o);
        queue.push_back(o);
      }
    return false;
  }

  // aAfter: a is written after b as a branch or chain (the text starts at b), so its bond's mark
  // reads the other way.
  void GenDoubleBond(const CenterRecord* a, const CenterRecord* b, const CenterRecord* e,
                     const CenterRecord* g, bool aAfter = false) {
    if (!a || !b || !e || !g) return;
    if (!TestPrevAtom(a, b, e) || !TestNextAtom(b, e, g)) return;
    if ((LinkCycleProfile(bondBetween(b, e)) & 0xFFFFFFFFull) != 0) return;
    int& stored = mark[static_cast<size_t>(bidx(bondBetween(a, b)))];
    int& m2 = mark[static_cast<size_t>(bidx(bondBetween(e, g)))];
    const double d = dihedral(a, b, e, g);
    auto opposite = [](int m) { return m == 10 ? 11 : 10; };
    // decideMarks reasons as if a stood before b, so a stored mark is turned round on the way in
    // and back on the way out. For a trans bond with no marks and aAfter set, both come back as 11
    // and a-b is stored as 10, giving text of the form b(\a)=e/g.
    int m1 = aAfter && stored ? opposite(stored) : stored;
    decideMarks(d, m1, m2);
    stored = aAfter && m1 ? opposite(m1) : m1;
  }

  // The marks of a-b and e-g (a written before b, g after e) for the dihedral d of a-b=e-g; a mark
  // already set stays and the other follows it.
  static void decideMarks(double d, int& m1, int& m2) {
    auto opposite = [](int m) { return m == 10 ? 11 : 10; };
    if (std::fabs(d) >= 90) {
      if (!m1 && !m2) m1 = m2 = 11;
      else if (m1 && !m2) m2 = m1;
      else if (m2 && !m1) m1 = m2;
    } else {
      if (!m1 && !m2) m1 = 11, m2 = 10;
      else if (m1 && !m2) m2 = opposite(m1);
      else if (m2 && !m1) m1 = opposite(m2);
    }
  }

  // Chooses the substituent of b that takes the part of a when the text starts at b and nothing
  // stands before it. Of two, the one with the lower rank is taken. A hydrogen on nitrogen is
  // accepted because it may be the only substituent there.
  const CenterRecord* FindPrevPrevAtom(const CenterRecord* b, const CenterRecord* e) const {
    std::vector<const CenterRecord*> c;
    for (int k = 0; k < b->linkCount && c.size() < 2; ++k) {
      const CenterRecord* o = otherEnd(b->links[k], b);
      if (o == e || (implicitH[static_cast<size_t>(idx(o))] && b->atomicNumber != 7)) continue;
      c.push_back(o);
    }
    if (c.empty()) return nullptr;
    if (c.size() == 1) return c[0];
    return H[static_cast<size_t>(idx(c[0]))] < H[static_cast<size_t>(idx(c[1]))] ? c[0] : c[1];
  }

  // Used when the double bond itself closes a ring, so e is already visited. A neighbour whose
  // bond has a mark is preferred, so that mark is followed instead of adding another; otherwise
  // the one visited later is taken.
  const CenterRecord* FindNextNextAtom(const CenterRecord* b, const CenterRecord* e) const {
    std::vector<const CenterRecord*> c;
    for (int k = 0; k < e->linkCount && c.size() < 2; ++k) {
      const CenterRecord* o = otherEnd(e->links[k], e);
      if (o == b || implicitH[static_cast<size_t>(idx(o))]) continue;
      c.push_back(o);
    }
    if (c.empty()) return nullptr;
    if (c.size() == 1) return c[0];
    const int m0 = mark[static_cast<size_t>(bidx(bondBetween(e, c[0])))], m1 = mark[static_cast<size_t>(bidx(bondBetween(e, c[1])))];
    if ((m0 != 0) != (m1 != 0)) return m0 ? c[0] : c[1];
    return visit[static_cast<size_t>(idx(c[0]))] > visit[static_cast<size_t>(idx(c[1]))] ? c[0] : c[1];
  }

  // A number can be reused once both ends of its last bond were written before the new bond opens.
  // If number 1 belongs to visits 1 and 6, a bond between 7 and 12 takes 1 again, but one between
  // 6 and 9 gets 2, as atom 6 still carries the old digit. Both ends of the new bond must be
  // visited already.
  void AddClosure(LinkRecord* bond) {
    const int lo = std::min(visit[static_cast<size_t>(idx(bond->center1))], visit[static_cast<size_t>(idx(bond->center2))]);
    for (size_t s = 0; s < closures.size(); ++s) {
      const LinkRecord* old = closures[s];
      if (visit[static_cast<size_t>(idx(old->center1))] < lo && visit[static_cast<size_t>(idx(old->center2))] < lo) {
        closures[s] = bond;
        closure[static_cast<size_t>(bidx(bond))] = static_cast<int>(s) + 1;
        return;
      }
    }
    closures.push_back(bond);
    closure[static_cast<size_t>(bidx(bond))] = static_cast<int>(closures.size());
  }

  // Lower case is for atoms of aromatic rings alone: a ring bond that the ring perception of the
  // work copy made aromatic. An sp2 atom outside such a ring keeps its capital and its double bonds.
  static bool isAromaticAtom(const CenterRecord* a) {
    for (int k = 0; k < a->linkCount; ++k)
      if (a->links[k]->type == kLinkAromatic && a->links[k]->cycles && a->links[k]->cycles->count > 0) return true;
    return false;
  }

  // The symbol for going from a to b, so the order of the arguments decides the arrow of a dative
  // bond. The first atom of a walk has no predecessor and gets "".
  std::string GenBondSmiles(const CenterRecord* a, const CenterRecord* b) const {
    if (!a || !b) return "";
    const LinkRecord* l = bondBetween(a, b);
    if (!l) return "";
    switch (l->type) {
      case 0:
        if (l->center1->hybrid == 7 || l->center2->hybrid == 7) return "";
        // A zero-order bond between a ligand atom and a metal is dative, written towards the metal.
        if (isMetal(b->atomicNumber) && !isMetal(a->atomicNumber)) return "->";
        if (isMetal(a->atomicNumber) && !isMetal(b->atomicNumber)) return "<-";
        return "~";
      case 1: {
        const int m = mark[static_cast<size_t>(bidx(l))];
        if (m == 10) return "\\";
        if (m == 11) return "/";
        // Between two aromatic atoms a bond without a symbol would read as aromatic.
        return isAromaticAtom(a) && isAromaticAtom(b) ? "-" : "";
      }
      case 2: return "=";
      case 3: return "#";
      case 4: return "!";
      // Between two lower-case atoms the aromatic bond is implied, so the colon appears only when
      // one end is written in capitals.
      case 5: return isAromaticAtom(a) && isAromaticAtom(b) ? "" : ":";
      default: return "";
    }
  }

  // Gives a ligand point its number on first use. The list is emptied when a walk starts in
  // another fragment, so numbers begin again at 0 there.
  int ligandIndex(CenterRecord* point) {
    for (size_t i = 0; i < ligands.size(); ++i)
      if (ligands[i] == point) return static_cast<int>(i);
    ligands.push_back(point);
    return static_cast<int>(ligands.size()) - 1;
  }

  // A ligand point writes its own number, an atom the numbers of all points it is bound to. The
  // numbers are sorted, so bonds to points 2 and 0 give "{0,2}" whatever the bond order in memory.
  std::string GenLigandSmiles(CenterRecord* atom) {
    if (atom->hybrid == 7 && atom->atomicNumber == 0) return "{" + std::to_string(ligandIndex(atom)) + "}";
    std::vector<int> ids;
    for (int k = 0; k < atom->linkCount; ++k)
      if (atom->links[k]->type == 0 && !isDative(atom->links[k])) ids.push_back(ligandIndex(otherEnd(atom->links[k], atom)));
    if (ids.empty()) return "";
    std::sort(ids.begin(), ids.end());
    std::string s = "{";
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + std::to_string(ids[i]);
    return s + "}";
  }

  // Rings through the atom, and whether another atom of such a ring is a stereo centre.
  bool ringPartnerIsStereo(const CenterRecord* atom, int* rings) const {
    *rings = 0;
    bool partner = false;
    for (int c = 0; c < work.cycleCount; ++c) {
      const CycleRecord* ring = work.cycles[c];
      bool in = false;
      for (int k = 0; k < ring->links->count && !in; ++k)
        in = ring->links->items[k]->center1 == atom || ring->links->items[k]->center2 == atom;
      if (!in) continue;
      ++*rings;
      for (int k = 0; k < ring->links->count; ++k)
        for (const CenterRecord* e : {ring->links->items[k]->center1, ring->links->items[k]->center2})
          if (e != atom && (chiralLabel[static_cast<size_t>(idx(e))] || candidate[static_cast<size_t>(idx(e))])) partner = true;
    }
    return partner;
  }

  // A centre of three bonds that holds its shape: sulfoxides, sulfonium, phosphines and their
  // selenium and arsenic kin.
  static bool isPyramid(const CenterRecord* a) {
    const int z = a->atomicNumber;
    if (a->linkCount != 3 || (z != 16 && z != 34 && z != 15 && z != 33)) return false;
    double u[3][3];
    for (int k = 0; k < 3; ++k) {
      const CenterRecord* b = otherEnd(a->links[k], a);
      if (a->links[k]->type == 0 || !b || b->hybrid == 7) return false;
      sub(b, a, u[k]);
      if (!unit(u[k])) return false;
    }
    double c[3];
    cross(u[1], u[2], c);
    return std::fabs(dot(u[0], c)) > 0.25;
  }

  // The lone pair of a pyramid: a point opposite its three bonds.
  static void lonePair(const CenterRecord* a, CenterRecord* out) {
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < a->linkCount; ++k) {
      double u[3];
      sub(otherEnd(a->links[k], a), a, u);
      if (!unit(u)) continue;
      for (int d = 0; d < 3; ++d) sum[d] += u[d];
    }
    unit(sum);
    out->x = a->x - sum[0], out->y = a->y - sum[1], out->z = a->z - sum[2];
  }

  // The list arrives as branches, then the implicit hydrogen, then ring closures, while the text
  // reads hydrogen, closures, branches. For three entries this is a cyclic shift, which keeps the
  // sense of rotation, so the list can be passed on unsorted. Changing the order in
  // GetSortedNeighborList or in Walk would break that. The list is taken by value because one
  // entry may be erased.
  std::string GenChiralSmiles(const CenterRecord* previous, const CenterRecord* atom, std::vector<CenterRecord*> list) {
    const int i = idx(atom);
    if (!chiralLabel[static_cast<size_t>(i)] && previous && candidate[static_cast<size_t>(i)]) {
      // A centre only by its place in rings (cis/trans ring substituents).
      int rings = 0;
      const bool partner = ringPartnerIsStereo(atom, &rings);
      // The mark is written only if the atom lies in one ring with another stereo centre or
      // candidate, or in exactly two rings.
      if (list.size() == 3 && ((rings == 1 && partner) || rings == 2)) return ChiralSmiles(previous, atom, list.data());
      return "";
    }
    if (chiralLabel[static_cast<size_t>(i)] && isPyramid(atom)) {
      // The lone pair stands where a hydrogen would be named: right after the atom the text
      // comes from, else first. The others follow in the order of the text: ring closures, then
      // branches (the list holds the branches first).
      std::vector<CenterRecord*> text;
      // With the lone pair added, only two written neighbours remain, and exchanging two entries
      // reverses the sense. The text order therefore has to be rebuilt here.
      for (CenterRecord* e : list)
        if (closure[static_cast<size_t>(bidx(bondBetween(atom, e)))]) text.push_back(e);
      for (CenterRecord* e : list)
        if (!closure[static_cast<size_t>(bidx(bondBetween(atom, e)))]) text.push_back(e);
      CenterRecord lone{};
      lonePair(atom, &lone);
      if (previous && text.size() == 2) {
        const CenterRecord* nb[3] = {&lone, text[0], text[1]};
        return ChiralSmiles(previous, atom, nb);
      }
      if (!previous && text.size() == 3) return ChiralSmiles(&lone, atom, text.data());
      return "";
    }
    if (chiralLabel[static_cast<size_t>(i)]) {
      if (list.size() == 3 && previous) return ChiralSmiles(previous, atom, list.data());
      if (list.size() == 4) {
        // At the start of a text there is no previous atom, so one of the four neighbours becomes
        // the viewpoint: the one the text names first. That is the implicit hydrogen, else the
        // lowest ring closure, else the first branch. The other three are again a cyclic shift of
        // their text order.
        size_t pick = 0;
        bool found = false;
        for (size_t k = 0; k < 4 && !found; ++k)
          if (H[static_cast<size_t>(idx(list[k]))] == 0) pick = k, found = true;
        for (size_t k = 0; k < 4 && !found; ++k)
          if (closure[static_cast<size_t>(bidx(bondBetween(atom, list[k])))]) pick = k, found = true;
        const CenterRecord* from = list[pick];
        list.erase(list.begin() + static_cast<long>(pick));
        return ChiralSmiles(from, atom, list.data());
      }
    }
    return "";
  }

  // Called after all neighbours are done, when closure numbers and double bond marks are known.
  // The list must already be sorted by closure number.
  std::string GenAtomSmiles(const CenterRecord* previous, CenterRecord* atom,
                            const std::vector<CenterRecord*>& list) {
    const int z = atom->atomicNumber;
    const std::string iso = z > 0 && atom->massNumber != defaultMassNumber(z) ? std::to_string(atom->massNumber) : "";
    std::string symbol = z == 0 ? "*" : elementSymbol(z);
    // Stereo from coordinates only where the atom has four distinct neighbours or is marked.
    std::vector<CenterRecord*> stereoList = list;
    const std::string chiral = GenChiralSmiles(previous, atom, stereoList);
    int hcount = 0;
    for (int k = 0; k < atom->linkCount; ++k) hcount += implicitH[static_cast<size_t>(idx(otherEnd(atom->links[k], atom)))];
    const std::string hyd = z == 1 ? "" : hcount == 0 ? "" : hcount == 1 ? "H" : "H" + std::to_string(hcount);
    std::string charge;
    const CFraction q = GetCenterFormalCharge(atom);
    if (q.numerator != 0) {
      if (q.denominator == 1 && q.numerator == -2) charge = "--";
      else if (q.denominator == 1 && q.numerator == -1) charge = "-";
      else if (q.denominator == 1 && q.numerator == 1) charge = "+";
      else if (q.denominator == 1 && q.numerator == 2) charge = "++";
      else {
        // Positive numbers need their sign added, negative ones bring it along: 3 gives "+3", -3
        // gives "-3" and one half "+1/2".
        charge = (q.numerator > 0 ? "+" : "") + std::to_string(q.numerator);
        if (q.denominator != 1) charge += "/" + std::to_string(q.denominator);
      }
    }
    const std::string lig = GenLigandSmiles(atom);
    if (z == 0) return "[*]" + lig;
    if (z == 1) {
      if (!implicitH[static_cast<size_t>(idx(atom))]) return "[" + iso + "H" + chiral + charge + "]" + lig;
      // An implicit hydrogen normally produces no text and is counted by its neighbour. If its
      // bond carries a cis/trans mark it must appear as an atom, or the mark would have nothing to
      // stand before.
      if (previous && mark[static_cast<size_t>(bidx(bondBetween(previous, atom)))]) return "[" + iso + "H" + chiral + charge + "]" + lig;
      return "";
    }
    const bool organic = z == 5 || z == 6 || z == 7 || z == 8 || z == 9 || z == 15 || z == 16 || z == 17 || z == 35 || z == 53;
    if (!organic) return "[" + iso + symbol + chiral + hyd + charge + "]" + lig;
    if (isAromaticAtom(atom)) {
      for (char& c : symbol) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (z == 7 && profileOf(atom, 1) == 3 && atom->linkCount == 3 && hyd == "H")
        return "[" + iso + "nH" + chiral + charge + "]" + lig;
    }
    int add = 0, excess = 0, shape = 0;
    const int ok = CenterDeduceNewValency(atom, &add, &excess, &shape, 0);
    // A bare symbol leaves the hydrogens to be inferred by the reader, so it is used only when the
    // valence check succeeds with nothing to add or remove. Inside brackets nothing is inferred,
    // and hyd has to state the count.
    if (iso.empty() && chiral.empty() && charge.empty() && ok && add == 0 && excess == 0) return symbol + lig;
    return "[" + iso + symbol + chiral + hyd + charge + "]" + lig;
  }

  // The depth-first walk from start, on an explicit stack of frames.
  std::string Walk(CenterRecord* start, int& counter) {
    struct Frame {
      const CenterRecord* p2;
      const CenterRecord* p1;
      CenterRecord* atom;
      std::vector<CenterRecord*> list;
      size_t next = 0;
      std::vector<std::string> branches;
    };
    std::vector<Frame> stack;
    auto enter = [&](const CenterRecord* p2, const CenterRecord* p1, CenterRecord* atom) {
      // The visit number is set before sorting, because the comparison reads visit numbers through
      // the weights.
      visit[static_cast<size_t>(idx(atom))] = counter;
      Frame f{p2, p1, atom, GetSortedNeighborList(p1, atom), 0, {}};
      if (p1 && bondBetween(p1, atom)->type == 2 && !f.list.empty()) {
        // At the start of the text the neighbour before the bond is written after it: as a
        // branch or chain its mark reads the other way; as a ring closure the mark stands at the
        // start atom in the order the reader takes.
        const CenterRecord* before = p2 ? p2 : FindPrevPrevAtom(p1, atom);
        const bool after = !p2 && before && !closesRing(before, p1);
        GenDoubleBond(before, p1, atom, f.list.front(), after);
      }
      stack.push_back(std::move(f));
    };
    enter(nullptr, nullptr, start);
    std::string result;
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.list.size()) {
        CenterRecord* e = f.list[f.next++];
        const int ve = visit[static_cast<size_t>(idx(e))], va = visit[static_cast<size_t>(idx(f.atom))];
        if (ve == 0) {
          ++counter;
          // enter pushes onto the stack and may move all frames, so f must not be used after this
          // call. The loop goes back and fetches the top again.
          enter(f.p1, f.atom, e);
        } else if (ve < va) {
          LinkRecord* l = bondBetween(f.atom, e);
          if (l->type == 2) GenDoubleBond(f.p1, f.atom, e, FindNextNextAtom(f.atom, e));
          if (!closure[static_cast<size_t>(bidx(l))]) AddClosure(l);
        }
        continue;
      }
      // All neighbours done: the frame's text.
      std::stable_sort(f.list.begin(), f.list.end(), [&](const CenterRecord* p, const CenterRecord* q) {
        return closure[static_cast<size_t>(bidx(bondBetween(f.atom, p)))] < closure[static_cast<size_t>(bidx(bondBetween(f.atom, q)))];
      });
      std::string text = GenBondSmiles(f.p1, f.atom) + GenAtomSmiles(f.p1, f.atom, f.list);
      for (const CenterRecord* e : f.list) {
        const int k = closure[static_cast<size_t>(bidx(bondBetween(f.atom, e)))];
        if (!k) continue;
        // Both ends of a closure write the same number. From 10 on a percent sign groups the
        // digits, as in "%12", which would otherwise read as closures 1 and 2.
        text += GenBondSmiles(f.atom, e) + (k < 10 ? std::to_string(k) : "%" + std::to_string(k));
      }
      // The last branch continues the chain without parentheses. Texts that came out empty were
      // not stored, so a trailing implicit hydrogen does not take that place.
      for (size_t b = 0; b < f.branches.size(); ++b)
        text += b + 1 < f.branches.size() ? "(" + f.branches[b] + ")" : f.branches[b];
      // An implicit hydrogen's text is empty: then the parent keeps nothing.
      if (f.atom->atomicNumber == 1 && text.empty()) text.clear();
      stack.pop_back();
      if (stack.empty()) result = text;
      else if (!text.empty()) stack.back().branches.push_back(std::move(text));
    }
    return result;
  }

  // Returns "" for a molecule that has no atoms, has more than kMaxAtoms or cannot be copied. The
  // caller's bonds and coordinates are not changed here, but its atoms receive scratchIndex and
  // neighborHash.
  std::string Put(MoleculeRecord* from) {
    const StructureRecord* s0 = from->mainStructure;
    if (!s0 || s0->centerCount == 0 || s0->centerCount > kMaxAtoms) return "";
    if (!copy(from)) return "";
    StructureRecord* s = work.mainStructure;
    verifyFragments(&work);
    GrowCycles(&work);
    ForceAromatic(&work);
    n = s->centerCount;
    atoms.assign(s->centers, s->centers + n);
    for (int i = 0; i < n; ++i) atoms[static_cast<size_t>(i)]->scratchIndex = i;
    bonds.assign(s->links, s->links + s->linkCount);
    for (int i = 0; i < s->linkCount; ++i) s->links[i]->writerWork[0] = i;
    W.assign(static_cast<size_t>(n), 0), H.assign(static_cast<size_t>(n), 0);
    ecc.assign(static_cast<size_t>(n), 0), visit.assign(static_cast<size_t>(n), 0);
    chiralLabel.assign(static_cast<size_t>(n), 0), candidate.assign(static_cast<size_t>(n), 0);
    implicitH.assign(static_cast<size_t>(n), 0);
    // Has to be filled before LoadHashs2, which gives these hydrogens rank 0 and leaves them out
    // of their neighbours' hashes.
    for (int i = 0; i < n; ++i) implicitH[static_cast<size_t>(i)] = atoms[static_cast<size_t>(i)]->atomicNumber == 1 && !CenterIsExplicitHydrogen(atoms[static_cast<size_t>(i)]);
    closure.assign(bonds.size(), 0), mark.assign(bonds.size(), 0), pseudo.assign(bonds.size(), 0);
    closures.clear();
    ligands.clear();
    LoadHashs2();
    // Stereo centres from the geometry: four neighbours of distinct rank around a centre that
    // is not flat.
    for (int i = 0; i < n; ++i) {
      CenterRecord* a = atoms[static_cast<size_t>(i)];
      std::vector<CenterRecord*> nb;
      for (int k = 0; k < a->linkCount; ++k)
        if (a->links[k]->type != 0) nb.push_back(otherEnd(a->links[k], a));
      const bool pyramid = nb.size() == 3 && isPyramid(a);
      if (nb.size() != 4 && !pyramid) continue;
      std::vector<std::uint64_t> h;
      for (const CenterRecord* b : nb) h.push_back(H[static_cast<size_t>(idx(b))]);
      std::sort(h.begin(), h.end());
      // Two equal ranks rule the centre out. One implicit hydrogen is fine, since its 0 is unique,
      // but two of them tie.
      if (std::adjacent_find(h.begin(), h.end()) != h.end()) continue;
      if (pyramid) {
        CenterRecord lone{};
        lonePair(a, &lone);
        if (!ChiralSmiles(&lone, a, nb.data()).empty()) chiralLabel[static_cast<size_t>(i)] = 1;
      } else if (!ChiralSmiles(nb[0], a, nb.data() + 1).empty()) {
        chiralLabel[static_cast<size_t>(i)] = 1;
      }
    }
    // Walks until every atom is visited; texts grouped by fragment.
    std::vector<std::pair<const StructureRecord*, std::vector<std::string>>> groups;
    int counter = 1;
    const StructureRecord* lastFragment = nullptr;
    for (;;) {
      int best = -1;
      bool bestInLast = false;
      for (int i = 0; i < n; ++i) {
        if (visit[static_cast<size_t>(i)]) continue;
        // The fragment just written is finished before another begins, so its texts land in one
        // group. Within that, the larger eccentricity wins, then the higher rank, then the larger
        // neighbourhood sum; on a full tie the atom with the lower index stays.
        const bool inLast = lastFragment && atoms[static_cast<size_t>(i)]->fragment == lastFragment;
        if (best < 0 || (inLast && !bestInLast)) {
          best = i, bestInLast = inLast;
          continue;
        }
        if (bestInLast && !inLast) continue;
        const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(best);
        if (ecc[a] != ecc[b]) {
          if (ecc[a] > ecc[b]) best = i;
        } else if (H[a] != H[b]) {
          if (H[a] > H[b]) best = i;
        } else if (SumHash(atoms[a], 0) > SumHash(atoms[b], 0)) {
          best = i;
        }
      }
      if (best < 0) break;
      CenterRecord* start = atoms[static_cast<size_t>(best)];
      if (start->fragment != lastFragment) ligands.clear();
      lastFragment = start->fragment;
      const std::string text = Walk(start, counter);
      // Moves past the last number used, so the next start atom gets a number of its own. Since
      // every later number is larger, ring numbers of finished walks become free for AddClosure.
      ++counter;
      if (groups.empty() || groups.back().first != start->fragment) groups.push_back({start->fragment, {}});
      if (!text.empty()) groups.back().second.push_back(text);
    }
    std::string out;
    for (auto& [frag, texts] : groups) {
      if (texts.empty()) continue;
      // Sorting removes the influence of the order of the walks within a fragment. Parts of one
      // fragment are joined by ";" and fragments by ".", so texts A and B of one fragment followed
      // by C of another give "A;B.C". Groups without text are skipped and leave no stray dot.
      std::sort(texts.begin(), texts.end());
      if (!out.empty()) out += '.';
      for (size_t i = 0; i < texts.size(); ++i) out += (i ? ";" : "") + texts[i];
    }
    // Hands the ranks back to the caller's atoms. The copy keeps the source's atom order, so the
    // same index fits both.
    for (int i = 0; i < n && i < s0->centerCount; ++i) s0->centers[i]->neighborHash = H[static_cast<size_t>(i)];
    return out;
  }
};

CSmilesWriter::CSmilesWriter() : impl_(new Impl) {}
CSmilesWriter::~CSmilesWriter() {
  // Before the first successful initialisation there is nothing to free.
  if (impl_->ready) freeMoleculeData(&impl_->work);
  delete impl_;
}
// The working state is kept in the writer and rebuilt on every call, so one writer must not be
// used by two threads at once.
std::string CSmilesWriter::PutToSmiles(MoleculeRecord* molecule) { return impl_->Put(molecule); }

}  // namespace qv::formats

// Stereocentres, neighbour ranking, pyramidal centres, mirror images, centre inversion and the
// placing of missing substituents.
#include "conf_stereo.h"

#include <algorithm>
#include <cmath>

#include "qv/numeric/vecmat.h"

using qv::numeric::V_Addd;
using qv::numeric::V_Crossd;
using qv::numeric::V_Dotd;
using qv::numeric::V_Magd;
using qv::numeric::V_Multd;
using qv::numeric::V_Normd;
using qv::numeric::V_Perpd;
using qv::numeric::V_Subd;

namespace qv::conformers {

namespace {

struct Link {
  int atom, order;
};

// Builds the neighbour lists, each bond entered at both ends in bond-table order, which later
// fixes the order of a centre's neighbours. A bond from an atom to itself is dropped. The atom
// numbers index the lists unchecked, so they must lie within job.atoms.
std::vector<std::vector<Link>> links(const ConfJob& job) {
  std::vector<std::vector<Link>> adj(job.atoms.size());
  for (const ConfBond& b : job.bonds) {
    if (b.a == b.b) continue;
    adj[b.a].push_back({b.b, b.type});
    adj[b.b].push_back({b.a, b.type});
  }
  return adj;
}

// Counts a bond in halves so that order 5, one and a half bonds here, stays an integer: single 2,
// double 4, order 5 gives 3, triple 6.
int repeats(int order) { return order == 5 ? 3 : 2 * order; }

// The neighbours of one atom, each repeated by bond order and sorted by falling atomic number. The
// atom they were reached from is listed too, though it is not expanded again.
struct Branch {
  std::vector<int> atoms;
  int rank = 0;
};

// Larger atomic numbers first, position by position; a prefix is the smaller.
int compareNumbers(const ConfJob& job, const std::vector<int>& x, const std::vector<int>& y) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t k = 0; k < n; ++k) {
    const int zx = job.atoms[x[k]].element, zy = job.atoms[y[k]].element;
    if (zx != zy) return zx > zy ? 1 : -1;
  }
  return x.size() == y.size() ? 0 : (x.size() > y.size() ? 1 : -1);
}

// Lexicographic order of rank codes; a prefix is the smaller.
int compareCodes(const std::vector<int>& x, const std::vector<int>& y) {
  // The first differing position decides and length counts only after that: {8} beats {6, 6, 6},
  // while {6, 6} beats {6}.
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t k = 0; k < n; ++k)
    if (x[k] != y[k]) return x[k] > y[k] ? 1 : -1;
  return x.size() == y.size() ? 0 : (x.size() > y.size() ? 1 : -1);
}

// The walk outward from one neighbour of a centre. visited belongs to this ligand alone, so two
// ligands in one ring can each walk round it. code grows by one sphere per expand call and is what
// ligands are compared by; active drops to false once no other active ligand has the same code.
struct Ligand {
  int atom = -1;
  std::vector<char> visited;
  std::vector<Branch> sphere;
  std::vector<int> code;
  bool active = true;
};

// Writes the current sphere into the code, then replaces it by the next one out. For a methyl
// carbon singly bonded to a carbon centre the first call appends 6 6 -1 and the second 6 6 1 1 1 1
// 1 1 -1: the centre twice and three hydrogens twice each.
void expand(const ConfJob& job, const std::vector<std::vector<Link>>& adj, Ligand& l) {
  std::stable_sort(l.sphere.begin(), l.sphere.end(), [&](const Branch& x, const Branch& y) {
    if (x.rank != y.rank) return x.rank > y.rank;
    return compareNumbers(job, x.atoms, y.atoms) > 0;
  });
  int rank = 0;
  for (std::size_t k = 0; k < l.sphere.size(); ++k) {
    l.sphere[k].rank = rank;
    if (k + 1 < l.sphere.size() && (l.sphere[k].rank != l.sphere[k + 1].rank ||
                                    compareNumbers(job, l.sphere[k].atoms, l.sphere[k + 1].atoms) != 0))
      ++rank;
    for (int a : l.sphere[k].atoms) l.code.push_back(job.atoms[a].element);
    // Closes one set. As -1 lies below an atomic number, a set that runs out first compares
    // smaller at that position, and the sets of neighbouring branches cannot run together.
    l.code.push_back(-1);
  }
  std::vector<Branch> next;
  for (const Branch& br : l.sphere) {
    for (int a : br.atoms) {
      // Repeated entries count in the code but are followed once, and ring atoms are not walked
      // twice. This is what makes the expansion end.
      if (l.visited[a]) continue;
      l.visited[a] = 1;
      Branch nb;
      nb.rank = br.rank;
      // An atom without a positive element number adds an empty branch, so the walk stops there.
      if (job.atoms[a].element > 0) {
        for (const Link& k : adj[a]) {
          if (k.order <= 0) continue;
          nb.atoms.insert(nb.atoms.end(), static_cast<std::size_t>(repeats(k.order)), k.atom);
        }
        std::stable_sort(nb.atoms.begin(), nb.atoms.end(),
                         [&](int x, int y) { return job.atoms[x].element > job.atoms[y].element; });
      }
      next.push_back(std::move(nb));
    }
  }
  // Marks a walk that has run out, so its code differs from one that matched so far but still has
  // atoms to follow.
  if (next.empty()) l.code.push_back(-2);
  l.sphere = std::move(next);
}

}  // namespace

// Reorders ligands in place, highest code first, and returns how many different codes there are: 4
// for a centre with H, F, Cl and Br, 3 when two of the four are alike, 0 for an empty list. Atoms
// in excludedPairs are still listed as neighbours but not walked through. A negative centre means
// no centre, and each ligand then enters once.
int rankNeighbours(const ConfJob& job, std::vector<int>& ligands, const std::vector<int>& excludedPairs,
                   int centre) {
  const auto adj = links(job);
  const std::size_t n = job.atoms.size();
  std::vector<Ligand> work(ligands.size());
  for (std::size_t i = 0; i < ligands.size(); ++i) {
    Ligand& l = work[i];
    l.atom = ligands[i];
    l.visited.assign(n, 0);
    for (int a : excludedPairs)
      if (a >= 0 && static_cast<std::size_t>(a) < n) l.visited[a] = 1;
    // The bond to the centre sets how often the ligand is named in its own first sphere. A doubly
    // bonded oxygen starts with 8 8 8 8 -1 and a singly bonded one with 8 8 -1, so the double bond
    // wins at the third position.
    int m = 1;
    if (centre >= 0) {
      l.visited[centre] = 1;
      if (job.atoms[centre].element > 0) {
        int order = 1;
        for (const Link& k : adj[centre])
          if (k.atom == l.atom) order = k.order;
        // A link of no bond order (a point or eta link) names the ligand once, as expand does
        // not follow it at all.
        m = order > 0 ? repeats(order) : 1;
      }
    }
    l.sphere.push_back({std::vector<int>(static_cast<std::size_t>(m), l.atom), 0});
  }
  // Goes out one sphere per pass for the ligands still tied. Those already told apart keep the
  // code they have, which saves walking the rest of the molecule for them.
  for (;;) {
    bool any = false;
    for (Ligand& l : work) {
      if (!l.active) continue;
      any = true;
      expand(job, adj, l);
    }
    if (!any) break;
    // All ties are found before any active flag changes. Clearing flags within the same loop would
    // hide a ligand from its later twin, which would then look unique too early.
    std::vector<char> stays(work.size(), 0);
    for (std::size_t i = 0; i < work.size(); ++i)
      for (std::size_t j = 0; j < work.size() && !stays[i]; ++j)
        stays[i] =
            i != j && work[i].active && work[j].active && compareCodes(work[i].code, work[j].code) == 0;
    // Ligands equal to the last sphere stay equal: stop once none of them has atoms left.
    bool growing = false;
    for (std::size_t i = 0; i < work.size(); ++i) {
      work[i].active = stays[i] != 0;
      growing = growing || (work[i].active && !work[i].sphere.empty());
    }
    if (!growing) break;
  }
  // Sorts indices rather than the ligands' walks. The sort is stable, so ligands with equal codes
  // keep the order the caller gave them.
  std::vector<std::size_t> order(work.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return compareCodes(work[x].code, work[y].code) > 0;
  });
  int distinct = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    ligands[k] = work[order[k]].atom;
    if (k == 0 || compareCodes(work[order[k]].code, work[order[k - 1]].code) != 0) ++distinct;
  }
  return distinct;
}

// Takes the normal of the plane a, b, c and tests on which side d lies, seen from the centre. With
// the centre at the origin, a, b, c on the positive x, y and z axes and d at (-1, -1, -1), the
// normal is (1, 1, 1) and the product -3, giving -1. Exchanging two of the four outer atoms flips
// the sign when the centre lies inside them.
int chiralVolumeSign(const double* centre, const double* a, const double* b, const double* c,
                     const double* d) {
  double ba[3], ca[3], normal[3], dc[3];
  V_Subd(b, a, ba);
  V_Subd(c, a, ca);
  V_Crossd(ba, ca, normal);
  V_Subd(d, centre, dc);
  const double t = V_Dotd(dc, normal);
  return t > 0 ? 1 : (t < 0 ? -1 : 0);
}

// Returns 1 for a positive volume, 2 for a negative one, and 0 for a flat centre or one without
// exactly four links. Mode 2 also demands four different ligands. The ranking serves that test
// alone: the sign uses the neighbours in bond-table order, so the codes compare only between
// geometries with the same bond table.
int atomChirality(const ConfJob& job, int atom, int mode) {
  const auto adj = links(job);
  if (adj[atom].size() != 4) return 0;
  std::vector<int> nb;
  for (const Link& k : adj[atom]) nb.push_back(k.atom);
  if (mode == 2) {
    std::vector<int> ranked = nb;
    if (rankNeighbours(job, ranked, {}, atom) != 4) return 0;
  }
  double p[5][3];
  const int which[5] = {atom, nb[0], nb[1], nb[2], nb[3]};
  for (int k = 0; k < 5; ++k) {
    const ConfAtom& a = job.atoms[which[k]];
    p[k][0] = a.x, p[k][1] = a.y, p[k][2] = a.z;
  }
  const int s = chiralVolumeSign(p[0], p[1], p[2], p[3], p[4]);
  return s > 0 ? 1 : (s < 0 ? 2 : 0);
}

// Overwrites the mark of each atom, setting 0 where there is no centre. Every atom rebuilds the
// neighbour lists, so the cost grows with atoms times bonds.
void assignChirality(ConfJob& job, int mode) {
  for (int i = 0; i < static_cast<int>(job.atoms.size()); ++i)
    job.atoms[i].chirality = atomChirality(job, i, mode);
}

// Lists atoms of any element with exactly three links whose three angles miss a flat 360 degrees
// by 5 or more. Three angles of 109.5 sum to 328.5 and are listed; three of 119 sum to 357 and are
// not. The centre is stored third, between b and c.
std::vector<PyramidalCentre> findPyramidalCentres(const ConfJob& job) {
  const auto adj = links(job);
  std::vector<PyramidalCentre> out;
  auto pos = [&](int i, double* p) { p[0] = job.atoms[i].x, p[1] = job.atoms[i].y, p[2] = job.atoms[i].z; };
  for (int i = 0; i < static_cast<int>(job.atoms.size()); ++i) {
    if (adj[i].size() != 3) continue;
    const int a = adj[i][0].atom, b = adj[i][1].atom, c = adj[i][2].atom;
    double pi[3], pa[3], pb[3], pc[3];
    pos(i, pi), pos(a, pa), pos(b, pb), pos(c, pc);
    auto angle = [&](const double* x, const double* y) {
      double u[3], v[3], w[3];
      V_Subd(x, pi, u);
      V_Subd(y, pi, v);
      V_Crossd(u, v, w);
      // atan2 of the cross and dot products stays accurate near 0 and 180 degrees, where acos
      // loses digits, and needs no normalised vectors.
      return std::atan2(V_Magd(w), V_Dotd(u, v)) * 57.29577951308232;
    };
    const double sum = angle(pa, pb) + angle(pa, pc) + angle(pb, pc);
    if (std::fabs(360 - sum) >= 5) out.push_back({a, b, i, c});
  }
  return out;
}

std::vector<NitrogenInversion> invertibleNitrogens(const ConfJob& job) {
  std::vector<NitrogenInversion> out;
  const int n = static_cast<int>(job.atoms.size());
  // Must run before findPyramidalCentres, which indexes by these atom numbers without a check. One
  // bad bond gives an empty result.
  for (const ConfBond& b : job.bonds)
    if (b.a < 0 || b.b < 0 || b.a >= n || b.b >= n) return out;  // a bond table without its atoms
  const std::vector<PyramidalCentre> pyramidal = findPyramidalCentres(job);
  if (pyramidal.empty()) return out;
  std::vector<std::vector<int>> adj(n);
  for (const ConfBond& b : job.bonds) {
    adj[b.a].push_back(b.b);
    adj[b.b].push_back(b.a);
  }
  // A bond lies in a ring when its ends stay joined without it.
  auto inRing = [&](int a, int b) {
    // Searches outward from a, barred from stepping straight to b. Reaching b by another way
    // proves the ring.
    std::vector<char> seen(n, 0);
    std::vector<int> stack{a};
    seen[a] = 1;
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      for (int y : adj[x]) {
        if ((x == a && y == b) || seen[y]) continue;
        if (y == b) return true;
        seen[y] = 1;
        stack.push_back(y);
      }
    }
    return false;
  };
  for (const PyramidalCentre& p : pyramidal) {
    const int c = p.centre;
    if (job.atoms[c].element != 7 || adj[c].size() != 3) continue;
    std::vector<int> nb = adj[c];
    // Beside a multiple bond (amides, anilines, enamines, sulfonamides) the nitrogen is planar or
    // nearly so at its minima: no second side to visit.
    bool conjugated = false;
    // Looks at all bonds of the three neighbours, not just those to the nitrogen: in an amide it
    // is the C=O on the neighbouring carbon that rules the nitrogen out.
    for (const ConfBond& b : job.bonds)
      for (int y : nb) conjugated = conjugated || ((b.a == y || b.b == y) && b.type >= 2);
    if (conjugated) continue;
    // The count is 0, 2 or 3, since a ring through the nitrogen uses two of its bonds. With 3 no
    // neighbour is free of the rings, and the centre is skipped.
    int ringBonds = 0;
    for (int y : nb) ringBonds += inRing(c, y);
    if (ringBonds == 3) continue;
    bool threeRing = false;
    // Tests the pairs 0-1, 1-2 and 2-0. Two neighbours bonded to each other close a three-membered
    // ring with the nitrogen.
    for (int i = 0; i < 3; ++i)
      for (int y : adj[nb[i]]) threeRing = threeRing || y == nb[(i + 1) % 3];
    if (threeRing) continue;
    // Outside rings two alike neighbours make the inversion a relabelling; in a ring it moves the
    // third between its axial and equatorial places.
    std::vector<int> ranked = nb;
    if (ringBonds == 0 && rankNeighbours(job, ranked, {}, c) != 3) continue;
    NitrogenInversion inv;
    inv.centre = c;
    int k = 0;
    // The first neighbour with no further bonds becomes the terminal, leaving two in others;
    // without one all three go into others. invertNitrogen relies on this split.
    for (int y : nb) {
      if (inv.terminal < 0 && adj[y].size() == 1)
        inv.terminal = y;
      else
        inv.others[k++] = y;
    }
    out.push_back(inv);
  }
  return out;
}

namespace {
// Mirrors one atom through the plane of three others.
void mirrorThroughPlane(std::vector<double>& xyz, int atom, int p, int q, int r) {
  double u[3], v[3], w[3], nrm[3];
  for (int d = 0; d < 3; ++d) {
    u[d] = xyz[3 * q + d] - xyz[3 * p + d];
    v[d] = xyz[3 * r + d] - xyz[3 * p + d];
    w[d] = xyz[3 * atom + d] - xyz[3 * p + d];
  }
  V_Crossd(u, v, nrm);
  // The normal is left unnormalised, so h divides by its squared length. With normal (0, 0, 2) and
  // an atom 3 above the plane, h is 6 / 4 = 1.5 and the shift 2 * 1.5 * 2 = 6, leaving it 3 below.
  // When the three atoms are nearly in line there is no plane and the atom stays put.
  const double l2 = V_Dotd(nrm, nrm);
  if (l2 < 1e-12) return;
  const double h = V_Dotd(w, nrm) / l2;
  for (int d = 0; d < 3; ++d) xyz[3 * atom + d] -= 2 * h * nrm[d];
}
}  // namespace

void invertNitrogen(std::vector<double>& xyz, const NitrogenInversion& inv) {
  // Moves a single atom either way. A terminal atom can cross over alone; otherwise the nitrogen
  // itself passes through the plane of its neighbours. The bonds at the nitrogen keep their
  // lengths, because their other ends lie in the mirror plane.
  if (inv.terminal >= 0)
    mirrorThroughPlane(xyz, inv.terminal, inv.centre, inv.others[0], inv.others[1]);
  else
    mirrorThroughPlane(xyz, inv.centre, inv.others[0], inv.others[1], inv.others[2]);
}

// Negating one coordinate is a reflection, which keeps all distances but reverses every centre, so
// marks 1 and 2 must change places with it. Mark 0 stays.
void mirrorMolecule(ConfJob& job) {
  for (ConfAtom& a : job.atoms) {
    a.x = -a.x;
    if (a.chirality == 1)
      a.chirality = 2;
    else if (a.chirality == 2)
      a.chirality = 1;
  }
}

// Exchanges two substituents by turning both branches half way round the bisector of their bonds.
// The turn is rigid, so the shape and handedness inside a moved branch survive. Returns 1 when
// done, and 0 with nothing changed when the atom lacks four links or no pair can move.
int invertStereocentre(ConfJob& job, int atom) {
  const auto adj = links(job);
  if (adj[atom].size() != 4) return 0;
  int nb[4];
  for (int k = 0; k < 4; ++k) nb[k] = adj[atom][k].atom;
  const std::size_t n = job.atoms.size();
  // Atoms reached from `from` without passing the centre.
  auto branch = [&](int from) {
    std::vector<char> seen(n, 0);
    seen[atom] = 1;
    seen[from] = 1;
    std::vector<int> stack{from}, members{from};
    while (!stack.empty()) {
      const int x = stack.back();
      stack.pop_back();
      for (const Link& k : adj[x])
        if (!seen[k.atom]) {
          seen[k.atom] = 1;
          stack.push_back(k.atom);
          members.push_back(k.atom);
        }
    }
    return members;
  };
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  // Takes the first pair whose branches hold neither of the other two neighbours. Two neighbours
  // joined by a ring can move together, but when three or more are joined outside the centre each
  // pair drags in a third, and the result is 0.
  for (const auto& pr : pairs) {
    std::vector<int> moved = branch(nb[pr[0]]);
    const std::vector<int> second = branch(nb[pr[1]]);
    moved.insert(moved.end(), second.begin(), second.end());
    bool clean = true;
    for (int k = 0; k < 4 && clean; ++k) {
      if (k == pr[0] || k == pr[1]) continue;
      clean = std::find(moved.begin(), moved.end(), nb[k]) == moved.end();
    }
    if (!clean) continue;
    // If the pair shares a ring, both branches list the same atoms. Each must be turned once, as a
    // second half turn would bring it back to where it began.
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    const double c[3] = {job.atoms[atom].x, job.atoms[atom].y, job.atoms[atom].z};
    double u[3], v[3];
    const ConfAtom &p = job.atoms[nb[pr[0]]], &q = job.atoms[nb[pr[1]]];
    const double pp[3] = {p.x, p.y, p.z}, qq[3] = {q.x, q.y, q.z};
    V_Subd(pp, c, u);
    V_Subd(qq, c, v);
    V_Normd(u);
    V_Normd(v);
    // The bisector of the two bonds (u turned toward v by half their angle); in line, any axis
    // across them.
    double axis[3];
    V_Addd(u, v, axis);
    if (V_Normd(axis) == 0) {
      V_Perpd(u, axis);
      V_Normd(axis);
    }
    for (int m : moved) {
      ConfAtom& a = job.atoms[m];
      const double d[3] = {a.x - c[0], a.y - c[1], a.z - c[2]};
      // About the z axis, d = (1, 2, 3) gives along = 6 and goes to (-1, -2, 3).
      const double along = 2 * V_Dotd(d, axis);  // a half turn: r -> 2 (r . e) e - r
      a.x = c[0] + along * axis[0] - d[0];
      a.y = c[1] + along * axis[1] - d[1];
      a.z = c[2] + along * axis[2] - d[2];
    }
    ConfAtom& centreAtom = job.atoms[atom];
    if (centreAtom.chirality == 1)
      centreAtom.chirality = 2;
    else if (centreAtom.chirality == 2)
      centreAtom.chirality = 1;
    return 1;
  }
  return 0;
}

int placeSubstituents(const double centre[3], int known, int wanted, double positions[4][3]) {
  constexpr double kLength = 1.09;
  double u[3][3];
  for (int k = 0; k < known && k < 3; ++k) {
    // These unit vectors point from the substituent through the centre, to the side where the new
    // atoms belong.
    V_Subd(centre, positions[k], u[k]);
    V_Normd(u[k]);
  }
  auto put = [&](int slot, const double* direction) {
    // Drops slots beyond the request, so the branches below can offer a full set: with known 2 and
    // wanted 1, slot 2 is filled and slot 3 left alone.
    if (slot >= known + wanted || slot > 3) return;
    double d[3] = {direction[0], direction[1], direction[2]};
    V_Normd(d);
    for (int k = 0; k < 3; ++k) positions[slot][k] = centre[k] + kLength * d[k];
  };
  if (known == 3) {
    const double s[3] = {u[0][0] + u[1][0] + u[2][0], u[0][1] + u[1][1] + u[2][1],
                         u[0][2] + u[1][2] + u[2][2]};
    put(3, s);
  } else if (known == 2) {
    double q[3];
    V_Addd(u[0], u[1], q);
    if (V_Normd(q) == 0) return 1;
    double nrm[3];
    V_Crossd(u[0], q, nrm);
    V_Normd(nrm);
    // q and the normal are perpendicular unit vectors, so each new bond lies 45 degrees from q,
    // one on either side of the plane of the known bonds.
    const double plus[3] = {q[0] + nrm[0], q[1] + nrm[1], q[2] + nrm[2]};
    const double minus[3] = {q[0] - nrm[0], q[1] - nrm[1], q[2] - nrm[2]};
    put(2, plus);
    put(3, minus);
  } else if (known == 1) {
    double d[3], q[3];
    V_Perpd(u[0], d);
    V_Normd(d);
    V_Crossd(u[0], d, q);
    V_Normd(q);
    double a[3], b[3], c[3];
    // u, q and d are mutually perpendicular. Each sum has length about 1.0906, of which 0.3635
    // lies along u: a cosine of 1/3, so each new bond stands about 109.5 degrees from the known
    // one and from the other two.
    V_Multd(0.36350471698113207, u[0], a);
    V_Multd(0.5141509433962265, q, b);
    V_Multd(0.8905094339622642, d, c);
    const double p2[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
    const double p3[3] = {a[0] + b[0] - c[0], a[1] + b[1] - c[1], a[2] + b[2] - c[2]};
    const double p4[3] = {a[0] - 2 * b[0], a[1] - 2 * b[1], a[2] - 2 * b[2]};
    put(1, p2);
    put(2, p3);
    put(3, p4);
  } else if (known == 0) {
    // With no bond to line up with, the directions are fixed in space. Each has length about 2.121
    // before put scales it, and they point to the corners of a tetrahedron.
    const double dirs[4][3] = {{0.707, -1.732, 1.0}, {0.707, 1.732, 1.0}, {0.707, 0, -2.0}, {-2.121, 0, 0}};
    for (int k = 0; k < 4; ++k) put(k, dirs[k]);
  }
  return 0;
}

}  // namespace qv::conformers

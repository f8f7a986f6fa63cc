// Ring entries of the molecular graph, their descriptions, the choice of flippable ring corners
// and the corner flip itself.
#include <algorithm>
#include <cmath>
#include <vector>

#include "conf_job.h"
#include "conf_search.h"
#include "qv/chem/rings.h"

namespace qv::conformers {
namespace {

constexpr double kSubstituentTorsion = 2.0944;  // 120 degrees
constexpr double kOpenRingAngle = 1.4;          // radians

// Matches the pair in either order. The pointer goes into job.bonds and lasts as long as that
// vector is not changed.
const ConfBond* findBond(const ConfJob& job, int a, int b) {
  for (const ConfBond& bond : job.bonds)
    if ((bond.a == a && bond.b == b) || (bond.a == b && bond.b == a)) return &bond;
  return nullptr;
}

// An unbonded pair gives false as well, so a false result does not prove a multiple bond.
bool singleBond(const ConfJob& job, int a, int b) {
  const ConfBond* bond = findBond(job, a, b);
  return bond && bond->type == 1;
}

// Angle at the middle atom b, in radians. The clamp keeps rounding from pushing the cosine past 1,
// where acos gives NaN.
double angleAt(const std::vector<double>& xyz, int a, int b, int c) {
  double u[3], v[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = xyz[3 * a + k] - xyz[3 * b + k];
    v[k] = xyz[3 * c + k] - xyz[3 * b + k];
  }
  const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return std::acos(std::clamp(dot / (lu * lv), -1.0, 1.0));
}

// Atoms reached from `start` without entering blocked atoms (start included).
std::vector<int> branch(const std::vector<std::vector<int>>& adj, int start,
                        const std::vector<int>& blocked) {
  // Blocked atoms count as seen from the start, so the walk stops in front of them and they do not
  // appear in the result.
  std::vector<char> seen(adj.size(), 0);
  for (int b : blocked) seen[b] = 1;
  std::vector<int> out{start}, stack{start};
  seen[start] = 1;
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    for (int y : adj[x])
      if (!seen[y]) {
        seen[y] = 1;
        out.push_back(y);
        stack.push_back(y);
      }
  }
  return out;
}

// Angular distance of two angles, in [0, pi].
double angularDistance(double a, double b) {
  // fmod keeps the sign of the difference, hence the shift into [0, 2 pi). Angles 3.0 and -3.0
  // differ by 6.0, which folds to 0.283.
  double d = std::fmod(a - b, 2 * M_PI);
  if (d < 0) d += 2 * M_PI;
  return std::min(d, 2 * M_PI - d);
}

}  // namespace

// Two entries are the same ring when one is a rotation of the other, read in either direction.
// {0,1,2,3} and {2,1,0,3} match backward from position 2. An empty entry equals nothing.
bool sameRing(const ConfRingFlip& r1, const ConfRingFlip& r2) {
  const std::size_t n = r1.atoms.size();
  if (n == 0 || n != r2.atoms.size()) return false;
  const auto at = std::find(r2.atoms.begin(), r2.atoms.end(), r1.atoms[0]);
  if (at == r2.atoms.end()) return false;
  const std::size_t s = static_cast<std::size_t>(at - r2.atoms.begin());
  bool forward = true, backward = true;
  for (std::size_t k = 0; k < n; ++k) {
    forward = forward && r1.atoms[k] == r2.atoms[(s + k) % n];
    // Adding n before subtracting k keeps the unsigned index from wrapping below zero.
    backward = backward && r1.atoms[k] == r2.atoms[(s + n - k) % n];
  }
  return forward || backward;
}

// Gives each ring atom an entry for the smallest ring found through it, starting at that atom,
// then adds at most one further entry for a different ring. Other functions here rely on atoms[0]
// being the atom an entry belongs to. Old entries are dropped, so indices into them become
// invalid.
int perceiveRings(ConfJob& job) {
  const auto adj = bondNeighbours(job);
  const qv::chem::RingGraph graph = qv::chem::RingGraph::fromNeighbours(adj);
  const int n = static_cast<int>(job.atoms.size());
  job.ringEntries.clear();
  std::vector<int> own(n, -1), second(n, -1);
  for (int i = 0; i < n; ++i) {
    std::vector<int> best;
    for (int c : adj[i]) {
      const std::vector<int> path = qv::chem::shortestDetour(graph, c, i);
      if (path.empty()) continue;
      // path runs from c to the last atom before i; the ring is i followed by the path.
      const std::size_t size = path.size() + 1;
      if (static_cast<int>(size) > n - 1) continue;  // a ring may not hold every atom
      // On equal size the ring found first stays, so the order of the bonds decides ties.
      if (best.empty() || size < best.size()) {
        best.assign(1, i);
        best.insert(best.end(), path.begin(), path.end());
      }
    }
    if (best.size() < 3) continue;
    own[i] = static_cast<int>(job.ringEntries.size());
    ConfRingFlip entry;
    entry.atoms = std::move(best);
    job.ringEntries.push_back(std::move(entry));
  }
  // The count is fixed before copies are appended, so the loop does not rescan its own additions.
  const std::size_t perceived = job.ringEntries.size();
  for (std::size_t e = 0; e < perceived; ++e) {
    // A copy, not a reference: the push_back below may move the entries in memory.
    const std::vector<int> atoms = job.ringEntries[e].atoms;
    for (std::size_t k = 1; k < atoms.size(); ++k) {
      const int b = atoms[k];
      if (second[b] >= 0) continue;
      // An atom shared by a five- and a six-membered ring owns the five-membered one. It gets its
      // second entry when the scan meets the six-membered ring through another atom.
      if (own[b] >= 0 && sameRing(job.ringEntries[own[b]], job.ringEntries[e])) continue;
      ConfRingFlip copy;
      // Rotates the ring so that it starts at b: {4,7,9,5} with k = 2 becomes {9,5,4,7}.
      std::rotate_copy(atoms.begin(), atoms.begin() + static_cast<long>(k), atoms.end(),
                       std::back_inserter(copy.atoms));
      second[b] = static_cast<int>(job.ringEntries.size());
      job.ringEntries.push_back(std::move(copy));
    }
  }
  job.ringsBuilt = true;
  return 1;
}

// After perceiveRings the smallest ring of the atom comes back, since those entries stand ahead of
// the rotated copies. -1 means that no entry starts there.
int ringStartingAt(const ConfJob& job, int atom) {
  for (std::size_t e = 0; e < job.ringEntries.size(); ++e)
    if (job.ringEntries[e].atoms[0] == atom) return static_cast<int>(e);
  return -1;
}

// Counts the different rings whose entries start at atom and puts the indices of the smallest in
// kept, smallest first, with -1 in unused places. On equal size the earlier entry stays in front.
int ringsOfAtom(const ConfJob& job, int atom, int kept[3]) {
  kept[0] = kept[1] = kept[2] = -1;
  int count = 0;
  for (std::size_t e = 0; e < job.ringEntries.size(); ++e) {
    const ConfRingFlip& r = job.ringEntries[e];
    if (r.atoms[0] != atom) continue;
    bool seen = false;
    for (int k = 0; k < 3 && !seen; ++k) seen = kept[k] >= 0 && sameRing(job.ringEntries[kept[k]], r);
    if (seen) continue;
    ++count;
    int at = 0;  // keep the three smallest, smallest first
    while (at < 3 && kept[at] >= 0 && job.ringEntries[kept[at]].atoms.size() <= r.atoms.size()) ++at;
    if (at == 3) continue;
    for (int k = 2; k > at; --k) kept[k] = kept[k - 1];
    kept[at] = static_cast<int>(e);
  }
  return count;
}

// Derives the bits and substituent fields of the entries that selectRingFlips judges by. It starts
// from cleared values, so it can be repeated, but ringEntries must be filled first.
void describeRings(ConfJob& job) {
  const auto adj = bondNeighbours(job);
  for (ConfRingFlip& ring : job.ringEntries) {
    ring.bits = 0;
    ring.subPos[0] = ring.subPos[1] = ring.subAtom[0] = ring.subAtom[1] = -1;
    const int s = static_cast<int>(ring.atoms.size());
    if (s <= 2) continue;
    // k counts corners that are not carbon or carry a heavy atom outside the ring, d those with
    // such an outside atom, u those with a bond that is not single, and x the ring bonds that are
    // multiple or fused.
    int k = 0, d = 0, u = 0, x = 0;
    int subIndex[2] = {-1, -1};
    for (int p = 0; p < s; ++p) {
      const int f = ring.atoms[p], g = ring.atoms[(p + 1) % s];
      int kf[3], kg[3];
      const bool fusedToward =
          !singleBond(job, f, g) || (ringsOfAtom(job, f, kf) > 1 && ringsOfAtom(job, g, kg) > 1 &&
                                     kg[1] >= 0 && job.ringEntries[kg[1]].atoms.size() <= 8);
      x += fusedToward;
      int lastOutside = -1;
      bool unsaturated = false;
      for (int y : adj[f]) {
        // Bonds leaving the ring count too, so the carbon of a ring ketone is unsaturated.
        if (!singleBond(job, f, y)) unsaturated = true;
        if (std::find(ring.atoms.begin(), ring.atoms.end(), y) != ring.atoms.end()) continue;
        if (job.atoms[y].element != 1) lastOutside = y;
      }
      u += unsaturated;
      d += lastOutside >= 0;
      if (job.atoms[f].element != 6 || lastOutside >= 0) {
        if (k < 2) {
          // subPos holds the atom index, while the place in the ring goes to subIndex for the test
          // of opposite corners. subAtom is -1 for a hetero atom without a heavy substituent.
          ring.subPos[k] = f;
          ring.subAtom[k] = lastOutside;
          subIndex[k] = p;
        }
        ++k;
      }
    }
    // The order matters: 0x20 reads 0x04 and 0x10, and 0x80 reads 0x02 and 0x10. Corners at places
    // 1 and 4 of a six-membered ring differ by 3 and set 0x10.
    unsigned& b = ring.bits;
    if (s == 5 && u > 2) b |= 0x40;
    if (s == 6 && k == 2 && std::abs(subIndex[1] - subIndex[0]) == 3) b |= 0x10;
    if (d <= 1) b |= 0x04;
    if ((b & 0x04) && (k < 2 || (b & 0x10))) b |= 0x20;
    if (s == 6 && u == 6) b |= 0x01;
    if (s == 6 && u < 3) b |= 0x02;
    if ((b & 0x02) && (b & 0x10) && job.atoms[ring.subPos[0]].element == 7 &&
        job.atoms[ring.subPos[1]].element == 7)
      b |= 0x80;
    // A ring with all six atoms unsaturated is left out here, even when it is fused.
    if (s == 6 && u < 6 && x > 0) b |= 0x100;
    if (!(b & 0x10) && k > 0) ring.subPos[1] = ring.subAtom[1] = -1;  // only the first is kept
  }
}

// Rule 4 turns findBoa on by itself, while the other rules take it from the option bit.
// selectRingFlips asks just whether a level reaches 2, so rule 1 selects there as rule 0 does.
void selectionLevels(const ConfJob& job, int& levelA, int& levelB, bool& findBoa) {
  levelA = levelB = 0;
  findBoa = (job.optionBits & kBitFindBoa) != 0;
  switch (job.selectionRule) {
    case 1: levelA = levelB = 1; break;
    case 2: levelA = 2; break;
    case 3: levelA = levelB = 2; break;
    case 4:
      levelA = 3;
      findBoa = true;
      break;
    default: break;
  }
}

// Returns 3 for each atom chosen as a flipping corner and 0 for the rest. While it works, -1 means
// rejected and 0 means outside a ring or not yet visited.
std::vector<int> selectRingFlips(ConfJob& job) {
  const int n = static_cast<int>(job.atoms.size());
  int levelA = 0, levelB = 0;
  bool findBoa = false;
  selectionLevels(job, levelA, levelB, findBoa);
  if (!job.ringsBuilt) perceiveRings(job);
  describeRings(job);
  std::vector<int> flip(n, 0);
  for (int i = 0; i < n; ++i) {
    int kept[3];
    const int count = ringsOfAtom(job, i, kept);
    if (count == 0) continue;
    const ConfRingFlip& ring = job.ringEntries[kept[0]];
    const std::vector<int>& r = ring.atoms;
    const int s = static_cast<int>(r.size());
    // A corner must lie in one ring of six or more atoms, and the four ring bonds from two atoms
    // before it to two after it must be single.
    if (count > 1 || s <= 5 || job.atoms[r[0]].element == 0 || !singleBond(job, r[s - 1], r[0]) ||
        !singleBond(job, r[s - 1], r[s - 2]) || !singleBond(job, r[0], r[1]) ||
        !singleBond(job, r[1], r[2])) {
      flip[i] = -1;
      continue;
    }
    int before[3], after[3];
    if (!(ring.bits & (0x100 | 0x40))) {
      // Saturated six-membered rings and rings above eight take every corner that gets here. The
      // others take no two adjacent corners, judged in atom order: a seven-membered ring numbered
      // 0 to 6 around keeps 0, 2 and 4.
      flip[i] =
          (s > 8 || (s == 6 && (ring.bits & 0x02)) || (flip[r[1]] <= 0 && flip[r[s - 1]] <= 0)) ? 3 : -1;
    } else if (levelB < 2) {
      if (ringsOfAtom(job, r[s - 1], before) > 1)
        flip[i] = -1;
      else
        flip[i] = ringsOfAtom(job, r[1], after) < 2 && findBoa ? 3 : -1;
    } else {
      flip[i] = -1;
    }
  }
  // Thins the six-membered rings, where all corners may have been taken. The ring appears once per
  // starting atom, and entries whose first corner has been dropped are passed over.
  for (const ConfRingFlip& ring : job.ringEntries) {
    const std::vector<int>& r = ring.atoms;
    if (r.size() != 6 || flip[r[0]] != 3) continue;
    // This comes before the freezing tests, so a ring whose alternate corners all flip is not
    // frozen.
    if (findBoa && flip[r[2]] == 3 && flip[r[4]] == 3) {
      flip[r[1]] = flip[r[3]] = flip[r[5]] = -1;  // alternate corners flip
      continue;
    }
    const unsigned b = ring.bits;
    const bool nitrogen = ring.subPos[0] >= 0 && job.atoms[ring.subPos[0]].element == 7;
    // With levelA at 2 or more, a piperidine ring is frozen: its nitrogen is the one recorded
    // corner, which sets 0x04 and 0x20.
    bool frozen = levelA >= 2 && (b & 0x02) && (b & 0x04) && (b & 0x20) && nitrogen;
    if (levelB >= 2) {
      if (b & 0x02)
        frozen =
            frozen || ((b & 0x04) && (b & 0x20) && !(b & 0x10) && !(b & 0x100)) || (b & 0x80) || (b & 0x100);
      else
        frozen = frozen || (b & 0x80) || (b & 0x100);
    }
    if (frozen) {
      for (int a : r) flip[a] = -1;
    } else if ((b & 0x02) && flip[r[3]] == 3) {
      flip[r[1]] = flip[r[2]] = flip[r[4]] = flip[r[5]] = -1;  // the opposite corners flip together
    }
  }
  // setupFlips reads a negative fold as a corner already served by its partner, so the rejection
  // marks must not leave this function.
  for (int& f : flip)
    if (f < 0) f = 0;
  return flip;
}

// Turns folds per atom into job.flips, a list of entry indices. Returns kConfFailed when an atom
// with folds starts no ring; the flips gathered up to then stay in the list.
int setupFlips(ConfJob& job, std::vector<int> folds) {
  job.flips.clear();
  if (!job.ringsBuilt) perceiveRings(job);
  for (ConfRingFlip& r : job.ringEntries) {
    r.folds = 0;
    r.paired = -1;
  }
  const int n = static_cast<int>(job.atoms.size());
  folds.resize(n, 0);
  for (int i = 0; i < n; ++i) {
    if (folds[i] == 0) continue;
    const int e = ringStartingAt(job, i);
    if (e < 0) return kConfFailed;
    if (folds[i] < 0) {  // already flipped as the partner of an earlier corner
      folds[i] = -folds[i];
      continue;
    }
    ConfRingFlip& ring = job.ringEntries[e];
    ring.folds = folds[i];
    job.flips.push_back(e);
    const std::vector<int>& a = ring.atoms;
    // Two opposite corners share one flip if no other corner of the ring has folds. With 3 at
    // atoms 0 and 3, the entry of 0 is listed with the entry of 3 as paired, and atom 3 becomes -3
    // so that the loop passes it. The partner's own folds stay 0.
    if (a.size() == 6 && folds[a[3]] > 0 && !folds[a[1]] && !folds[a[2]] && !folds[a[4]] && !folds[a[5]]) {
      const int partner = ringStartingAt(job, a[3]);
      if (partner >= 0) {
        ring.paired = partner;
        folds[a[3]] = -folds[a[3]];
      }
    }
  }
  return 1;
}

// Turns the substituents of the entry's first atom until their torsions against the two ring
// neighbours are near plus and minus 120 degrees. More than two substituents give -20 and leave
// xyz untouched.
int relaxRingSubstituents(const ConfJob& job, std::vector<double>& xyz, const ConfRingFlip& ring) {
  const auto adj = bondNeighbours(job);
  const std::vector<int>& r = ring.atoms;
  const int a = r[0], b = r[1], c = r.back();
  std::vector<int> subs;
  for (int y : adj[a])
    if (y != b && y != c) subs.push_back(y);
  if (subs.size() > 2) return -20;
  std::vector<double> t;
  for (int s : subs) t.push_back(dihedral(xyz, b, c, a, s));
  double sumA = 0, sumB = 0;
  for (std::size_t k = 0; k < subs.size(); ++k) {
    const double g = k == 0 ? 1 : -1;
    sumA += angularDistance(t[k], g * kSubstituentTorsion);
    sumB += angularDistance(t[k], -g * kSubstituentTorsion);
  }
  // Takes the assignment of sides that needs less turning. Torsions of 100 and -110 degrees are 30
  // away in total from +120 and -120, but 270 from the reverse, so the first substituent goes to
  // +120.
  const double first = sumA < sumB ? 1 : -1;
  for (std::size_t k = 0; k < subs.size(); ++k) {
    const double g = k == 0 ? first : -first;
    const std::vector<int> movers = branch(adj, subs[k], {a});
    // A substituent that closes another ring back onto this one is not a branch to turn.
    if (std::find(movers.begin(), movers.end(), b) != movers.end() ||
        std::find(movers.begin(), movers.end(), c) != movers.end())
      continue;
    // Turning about one ring bond disturbs the torsion about the other, so the two corrections
    // alternate until both are below 0.005 radians. After 500 rounds the position reached is kept
    // and the result is still 1.
    for (int iter = 0; iter < 500; ++iter) {
      // The far atom of a torsion turns right-handed about its central bond to raise it.
      const double d1 = g * kSubstituentTorsion - dihedral(xyz, b, c, a, subs[k]);
      if (std::fabs(d1) >= 0.005) rotateAtoms(xyz, c, a, movers, d1);
      const double d2 = -g * kSubstituentTorsion - dihedral(xyz, c, b, a, subs[k]);
      if (std::fabs(d2) >= 0.005) rotateAtoms(xyz, b, a, movers, d2);
      if (std::fabs(d1) < 0.005 && std::fabs(d2) < 0.005) break;
    }
  }
  return 1;
}

// Moves the first atom of the ring, with its substituents, to the other side of its neighbours.
// Returns 1 when flipped and 0 with xyz unchanged.
int flipRingCorner(const ConfJob& job, std::vector<double>& xyz, const ConfRingFlip& ring) {
  const std::vector<int>& r = ring.atoms;
  const int n = static_cast<int>(r.size());
  // In a three-membered ring r[n - 2] and r[1] are the same atom, so the torsion below would not
  // exist.
  if (n < 4) return 0;
  const auto adj = bondNeighbours(job);
  const std::vector<int> movers = branch(adj, r[0], {r[1], r[n - 1]});
  // A corner that also belongs to another ring of this one's atoms cannot move alone.
  for (int k = 2; k < n - 1; ++k)
    if (std::find(movers.begin(), movers.end(), r[k]) != movers.end()) return 0;
  // A corner on the line of its ring neighbours has no side to be mirrored to.
  if (angleAt(xyz, r[1], r[0], r[n - 1]) > M_PI - 0.05) return 0;
  // Mirror the corner through the plane of r(n-2), r1 and r(n-1): its torsion t becomes -t.
  const double t = dihedral(xyz, r[n - 2], r[1], r[n - 1], r[0]);
  const std::vector<double> before = xyz;
  // The axis runs through both ring neighbours, so the corner's two ring bonds keep their lengths.
  // A torsion of 0.9 turns by -1.8 and ends at -0.9.
  rotateAtoms(xyz, r[1], r[n - 1], movers, -2 * t);
  // Both neighbouring ring angles must stay above 1.4 radians, about 80 degrees. Written as a
  // negated test, it also restores the coordinates when an angle is NaN.
  if (!(angleAt(xyz, r[n - 2], r[n - 1], r[0]) > kOpenRingAngle &&
        angleAt(xyz, r[2], r[1], r[0]) > kOpenRingAngle)) {
    xyz = before;
    return 0;
  }
  // Substituents of the neighbouring ring atoms did not move with the corner and need new places.
  // The results are ignored: an atom that cannot be relaxed does not undo the flip.
  const int next = ringStartingAt(job, r[n - 1]);
  if (next >= 0) {
    relaxRingSubstituents(job, xyz, job.ringEntries[next]);
    const int after = ringStartingAt(job, job.ringEntries[next].atoms[1]);
    if (after >= 0) relaxRingSubstituents(job, xyz, job.ringEntries[after]);
  }
  return 1;
}

// Neighbours are listed in bond order, which settles ring ties in perceiveRings and which
// substituent comes first in relaxRingSubstituents. Atom indices in the bonds must be valid, as
// they are not checked here.
std::vector<std::vector<int>> bondNeighbours(const ConfJob& job) {
  std::vector<std::vector<int>> adj(job.atoms.size());
  for (const ConfBond& b : job.bonds) {
    // A bond from an atom to itself would make the atom its own neighbour.
    if (b.a == b.b) continue;
    adj[b.a].push_back(b.b);
    adj[b.b].push_back(b.a);
  }
  return adj;
}

}  // namespace qv::conformers

// Substructure mapping and list alignment.
#include "qv/toolkit/mapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/toolkit/align.h"
#include "qv/toolkit/stereo.h"

using qv::molecule::alertsOf;
using qv::molecule::editsOf;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::MoleculeViewRecord;
using qv::molecule::StructureRecord;
using qv::molecule::servicesOf;

namespace qv::toolkit {

namespace {

// A query map entry of 0 or more is the target atom it is mapped to, -1 leaves the atom out, and
// -2 to -7 are codes for atoms still to be placed. Loose codes ignore bond types and relax the
// element test. -4 and -7 are the strict pair, the first optional and the second required.
bool isLoose(int c) { return c == -2 || c == -3 || c == -5 || c == -6; }
bool isRequired(int c) { return c == -5 || c == -6 || c == -7; }
bool isOptional(int c) { return c == -2 || c == -3 || c == -4; }

bool elementOk(int code, int zq, int zt) {
  switch (code) {
    // A query atom heavier than hydrogen needs a target atom heavier than hydrogen, while a query
    // hydrogen accepts anything. Carbon can thus match nitrogen under -2 or -5, but not hydrogen.
    case -2: case -5: return zq <= 1 || zt > 1;
    case -3: case -6: return true;
    default: return zq == zt;
  }
}

std::vector<std::pair<int, const C_bond*>> around(const C_mol* m, int atom) {
  std::vector<std::pair<int, const C_bond*>> out;
  for (const C_bondlink* l = m->bondlinks[atom]; l; l = l->next)
    if (!emptySlot(l->bond)) out.emplace_back(otherAtom(l->bond, atom), l->bond);
  return out;
}

const C_bond* bondBetween(const C_mol* m, int a, int b) { return getBond(m, a, b); }

bool links(C_mol* m) { return m->bondlinks || createBondlink(m); }

// State of one backtracking search. qmap and tmap are mirror images of each other and are changed
// in place, so each step must undo its own entries. results and depths belong to the caller and
// need room for maximum entries. A map must reach depth required to be recorded, and full is the
// greatest depth possible.
struct Search {
  C_mol* query;
  C_mol* target;
  int* qmap;
  int* tmap;
  int chiral;
  int required, full;
  int best = -1;
  int** results;
  int* depths;
  int count = 0;
  int maximum;
  int nq;

  // Maps one more query atom per level, and depth is the number of atoms mapped so far. A return
  // of 0 ends the whole search, and 1 lets the callers try their next candidate.
  int recurse(int depth) {
    int qa = -1;
    // The candidate list is local to each level because deeper calls fill their own while this one
    // is still being walked.
    std::vector<int> candidates(static_cast<std::size_t>(target->atomCount) + 1);
    const int n = depth == 0 ? matchByType(query, target, &qa, candidates.data(), qmap, tmap)
                             : matchByMap(query, target, &qa, candidates.data(), qmap, tmap, chiral);
    if (n > 0) {
      // The code is kept because qmap[qa] is about to be overwritten with a target index, and both
      // backtracking and the optional test need it.
      const int code = qmap[qa];
      for (int k = 0; k < n; ++k) {
        const int t = candidates[static_cast<std::size_t>(k)];
        const int old = tmap[t];
        qmap[qa] = t;
        tmap[t] = qa;
        const int r = recurse(depth + 1);
        tmap[t] = old;
        if (!r) {
          qmap[qa] = code;
          return 0;
        }
      }
      // An optional atom is also tried as left out, since placing it may block a larger map
      // elsewhere. The depth stays the same because nothing was mapped, and -1 stops the atom from
      // being picked again.
      if (isOptional(code)) {
        qmap[qa] = -1;
        const int r = recurse(depth);
        qmap[qa] = code;
        if (!r) return 0;
      }
      qmap[qa] = code;
      return 1;
    }
    if (depth >= required) {
      // Only maps of the greatest depth are kept. After two maps of depth 3, one of depth 4 resets
      // count to 0 and overwrites the first row.
      if (depth > best) {
        best = depth;
        count = 0;
      }
      if (depth == best && count < maximum) {
        // Query atoms left without a partner read as not mapped.
        for (int i = 0; i < nq; ++i) results[count][i] = qmap[i] >= 0 ? qmap[i] : -1;
        depths[count++] = depth;
      }
    }
    // No later map can beat a full one, so the search stops once the result rows are used up. At a
    // lesser depth it must go on, because a deeper map may still turn up.
    if (depth == full && count >= maximum) return 0;
    return 1;
  }
};

}  // namespace

// Returns the most negative entry, which sets the order of work: required codes -7, -6 and -5 come
// before the optional -4, -3 and -2. A result of -1 or 0 means nothing is left to place.
int nextMap(const C_mol* m, const int* map, int* loose) {
  int smallest = 0;
  if (loose) *loose = 0;
  for (int i = 0; i < m->atomCount; ++i) {
    if (map[i] < smallest) smallest = map[i];
    if (loose && isLoose(map[i])) *loose = 1;
  }
  return smallest;
}

// Finds a starting atom without looking at bonds. Among the query atoms with the most urgent code
// it takes the one with the fewest candidates, to keep the search narrow. A lone nitrogen in the
// target makes a query nitrogen a better start than a carbon with six choices.
int matchByType(C_mol* q, C_mol* t, int* queryAtom, int* candidates, const int* qmap, const int* tmap) {
  const int c = nextMap(q, qmap, nullptr);
  if (c >= -1) return 0;
  int bestCount = 0;
  std::vector<int> list;
  for (int i = 0; i < q->atomCount; ++i) {
    if (qmap[i] != c) continue;
    list.clear();
    for (int a = 0; a < t->atomCount; ++a) {
      // A target atom that already carries a query atom is no candidate: two query atoms on one
      // target atom would be no mapping at all.
      if (tmap && tmap[a] >= 0) continue;
      if (elementOk(c, q->atoms[i].atomicNumber, t->atoms[a].atomicNumber)) list.push_back(a);
    }
    if (!list.empty() && (bestCount == 0 || static_cast<int>(list.size()) < bestCount)) {
      bestCount = static_cast<int>(list.size());
      *queryAtom = i;
      std::copy(list.begin(), list.end(), candidates);
    }
  }
  return bestCount;
}

// Returns 0 only on a proven contradiction, when both centres have a handedness and the two
// differ. Anything undecided passes, because later atoms may settle it.
int checkChirals(C_mol* q, C_mol* t, int qa, int ta, const int* qmap, const int* tmap) {
  const auto nq = around(q, qa);
  if (nq.size() != 4) return 1;
  int image[4], unmapped = -1;
  for (int k = 0; k < 4; ++k) {
    const int n = nq[static_cast<std::size_t>(k)].first;
    if (qmap[n] >= 0) {
      image[k] = qmap[n];
    } else {
      // One unmapped neighbour can be inferred if the target centre has exactly one free
      // neighbour. With two unmapped, their order is unknown and no sign can be computed.
      if (unmapped >= 0) return 1;
      unmapped = k;
    }
  }
  if (unmapped >= 0) {
    int free = -1, frees = 0;
    for (const auto& [u, b] : around(t, ta))
      if (tmap[u] < 0) free = u, ++frees;
    if (frees != 1) return 1;
    image[unmapped] = free;
  }
  const C_atom* Q = q->atoms;
  const C_atom* T = t->atoms;
  const int a = calcChirality(&Q[qa], &Q[nq[0].first], &Q[nq[1].first], &Q[nq[2].first], &Q[nq[3].first]);
  // The images are passed in the order of the query neighbours, since swapping two of them would
  // flip the sign.
  const int b = calcChirality(&T[ta], &T[image[0]], &T[image[1]], &T[image[2]], &T[image[3]]);
  return a != 0 && b != 0 && a != b ? 0 : 1;
}

// Tests whether qa can go on ta given the atoms already mapped. Both maps come back unchanged.
int getMatchByMap(C_mol* q, C_mol* t, int qa, int ta, int* qmap, int* tmap, int chiral) {
  const int c = qmap[qa];
  if (!elementOk(c, q->atoms[qa].atomicNumber, t->atoms[ta].atomicNumber)) return 0;
  const bool loose = isLoose(c);
  for (const auto& [n, b] : around(q, qa)) {
    if (qmap[n] < 0) continue;
    const C_bond* tb = bondBetween(t, ta, qmap[n]);
    if (!tb || (!loose && tb->type != b->type)) return 0;
  }
  // Bonds are also checked from the target side, so the target may have no extra bond between
  // mapped atoms. A three-atom chain does not fit a three-membered ring: placing the last atom
  // finds a ring bond that the chain lacks.
  for (const auto& [u, b] : around(t, ta)) {
    if (tmap[u] < 0) continue;
    const C_bond* qb = bondBetween(q, qa, tmap[u]);
    if (!qb || (!loose && qb->type != b->type)) return 0;
  }
  if (!chiral) return 1;
  const int oldQ = qmap[qa], oldT = tmap[ta];
  // The pair is entered on trial because the chirality test reads the maps. The new atom may also
  // complete the surroundings of its mapped neighbours, so those centres are tested as well as qa.
  qmap[qa] = ta, tmap[ta] = qa;
  int ok = 1;
  for (const auto& [n, b] : around(q, qa))
    if (qmap[n] >= 0 && !checkChirals(q, t, n, qmap[n], qmap, tmap)) ok = 0;
  if (ok && !checkChirals(q, t, qa, ta, qmap, tmap)) ok = 0;
  qmap[qa] = oldQ, tmap[ta] = oldT;
  return ok;
}

// Extends the map from atoms already placed, so candidates are found along target bonds and not by
// scanning the whole target. The query atom with the shortest candidate list is chosen.
int matchByMap(C_mol* q, C_mol* t, int* queryAtom, int* candidates, int* qmap, int* tmap, int chiral) {
  int loose = 0;
  const int b = nextMap(q, qmap, &loose);
  if (b >= -1) return 0;
  int c = 0;
  // Only target atoms holding the lowest code are eligible as partners. In the map mapSub builds
  // itself, each free atom holds -4.
  for (int i = 0; i < t->atomCount; ++i) c = std::min(c, tmap[i]);
  int bestCount = 0;
  bool requiredSeen = false;
  std::vector<int> list;
  for (int level = b; level <= -2; ++level) {
    bool seen = false;
    for (int i = 0; i < q->atomCount; ++i) {
      if (qmap[i] < 0) continue;
      for (const auto& [n, bond] : around(q, i)) {
        if (qmap[n] != level) continue;
        seen = true;
        list.clear();
        for (const auto& [u, tb] : around(t, qmap[i]))
          if (tmap[u] == c && getMatchByMap(q, t, n, u, qmap, tmap, chiral)) list.push_back(u);
        if (!list.empty() && (bestCount == 0 || static_cast<int>(list.size()) < bestCount)) {
          bestCount = static_cast<int>(list.size());
          *queryAtom = n;
          std::copy(list.begin(), list.end(), candidates);
        }
      }
    }
    if (seen && isRequired(level)) requiredSeen = true;
    // A higher level is tried only if no atom of the current code touches the mapped part and the
    // query has loose codes.
    if (seen || isLoose(level) || !loose) break;
  }
  // Required atoms remain, but none touches the mapped part, so the query is in separate pieces
  // and a new start is needed. If one did touch it and had no candidate, the branch is dead and 0
  // is returned.
  if (isRequired(b) && !requiredSeen) return matchByType(q, t, queryAtom, candidates, qmap, tmap);
  return bestCount;
}

// Returns the depth of the maps found, 0 for none, or kToolkitFailure. results must hold maximum
// rows of one int per query atom. A target map passed in must already agree with the mapped
// entries of qmap.
int mapSub(C_mol* q, C_mol* t, int* qmap, int** results, int* scores, int* count, int maximum, int* tmapIn,
           int chiral, int mirror) {
  *count = 0;
  if (!links(q) || !links(t)) return kToolkitFailure;
  int start = 0, required = 0, full = 0;
  // For the codes -7, -7, -5, -2 and -1 this gives start 0, required 3 and full 4.
  for (int i = 0; i < q->atomCount; ++i) {
    start += qmap[i] >= 0;
    required += qmap[i] >= 0 || isRequired(qmap[i]);
    full += qmap[i] != -1;
  }
  // Counts the elements of the target to reject hopeless queries before the search. Two -7
  // nitrogens against one in the target take the count from 1 to 0 to -1. Other codes are not
  // counted, since they may match another element or stay unmapped.
  int census[256] = {};
  for (int i = 0; i < t->atomCount; ++i)
    if (t->atoms[i].atomicNumber >= 0 && t->atoms[i].atomicNumber < 255) ++census[t->atoms[i].atomicNumber];
  for (int i = 0; i < q->atomCount; ++i) {
    const int z = q->atoms[i].atomicNumber;
    if (qmap[i] == -7 && z >= 0 && z < 255 && --census[z] < 0) return 0;
  }
  std::vector<int> ownTarget;
  int* tmap = tmapIn;
  if (!tmap) {
    ownTarget.assign(static_cast<std::size_t>(t->atomCount), -4);
    for (int i = 0; i < q->atomCount; ++i)
      if (qmap[i] >= 0 && qmap[i] < t->atomCount) ownTarget[static_cast<std::size_t>(qmap[i])] = i;
    tmap = ownTarget.data();
  }
  std::vector<int> depths(static_cast<std::size_t>(maximum > 0 ? maximum : 1));
  std::vector<int> saved(qmap, qmap + q->atomCount);
  Search s{q, t, qmap, tmap, chiral, required, full, -1, results, depths.data(), 0, maximum, q->atomCount};
  s.recurse(start);
  std::vector<bool> mirrored(static_cast<std::size_t>(maximum > 0 ? maximum : 1), false);
  if (chiral && mirror) {
    const int b = s.best, k = s.count;
    mirrorRS(t);
    // The second pass runs on the mirrored target and must at least equal the first. It continues
    // with the same best and count, so equal maps are appended and deeper ones replace the earlier
    // ones. The second mirrorRS call turns the target back.
    s.required = std::max(required, b);
    s.recurse(start);
    mirrorRS(t);
    // Mirrored maps get negative scores. Two maps of depth 5 followed by a mirrored one give 5, 5
    // and -5. If the second pass reaches depth 6, each map left is mirrored and scores -6.
    const bool deeper = s.best > b;
    for (int i = deeper ? 0 : k; i < s.count; ++i) mirrored[static_cast<std::size_t>(i)] = true;
  }
  std::copy(saved.begin(), saved.end(), qmap);
  *count = s.count;
  for (int i = 0; scores && i < s.count; ++i)
    scores[i] = mirrored[static_cast<std::size_t>(i)] ? -depths[static_cast<std::size_t>(i)]
                                                      : depths[static_cast<std::size_t>(i)];
  return s.count ? depths[0] : 0;
}

// Keeps one map and writes it over qmap only on success, with unmapped atoms as -1. A negative
// return is a valid match on the mirrored target, so callers must test against 0.
int mapSingleSub(C_mol* q, C_mol* t, int* qmap, int* tmap, int chiral, int mirror) {
  std::vector<int> result(static_cast<std::size_t>(q->atomCount));
  int* results[1] = {result.data()};
  int score = 0, count = 0;
  const int r = mapSub(q, t, qmap, results, &score, &count, 1, tmap, chiral, mirror);
  if (r <= 0 || count == 0) return 0;
  std::copy(result.begin(), result.end(), qmap);
  return score;
}

// Checks the simple case where query atom i lies on target atom i. Each bond is tested when its
// second atom is entered. A misfit returns 0 with qmap partly filled, so the caller has to reset
// it before using it again.
int verifySub(C_mol* q, C_mol* t, int* qmap, int* tmapIn) {
  if (!links(q) || !links(t)) return kToolkitFailure;
  std::vector<int> own;
  int* tmap = tmapIn;
  if (!tmap) {
    own.assign(static_cast<std::size_t>(t->atomCount), -4);
    for (int i = 0; i < q->atomCount; ++i)
      if (qmap[i] >= 0 && qmap[i] < t->atomCount) own[static_cast<std::size_t>(qmap[i])] = i;
    tmap = own.data();
  }
  const int n = std::min(q->atomCount, t->atomCount);
  int accepted = 0;
  for (int i = 0; i < n; ++i) {
    if (qmap[i] > -2) continue;
    if (tmap[i] >= 0 || !getMatchByMap(q, t, i, i, qmap, tmap, 0)) return 0;
    qmap[i] = i;
    tmap[i] = i;
    ++accepted;
  }
  return accepted;
}

// Fits each molecule onto the reference in two stages: first find all the atom maps, then fit
// them. Each transform takes 16 doubles. With a null transforms the coordinates are moved in
// place.
int alignMols(C_mol** mols, int count, int reference, const int* codes, double* transforms, int keepGoing) {
  C_mol* ref = mols[reference];
  matchInfo_ info{};
  alignMap_ refMap{};
  if (!alignMapStart(ref, codes, transforms ? transforms + 16 * reference : nullptr, &info, &refMap)) {
    freeMatchInfo(&info);
    return 0;
  }
  const int nq = ref->atomCount;
  int coded = 0;
  for (int i = 0; i < nq; ++i) coded += codes[i] <= -2;
  std::vector<std::vector<std::vector<int>>> found(static_cast<std::size_t>(count));
  int ok = 1;
  for (int k = 0; k < count; ++k) {
    if (k == reference) continue;
    std::vector<int> qmap(codes, codes + nq);
    // Conformers of one molecule share their numbering, and this shortcut spares them the search.
    // The count must equal coded, because verifySub skips query atoms beyond the end of a shorter
    // target.
    if (verifySub(ref, mols[k], qmap.data(), nullptr) == coded && coded > 0) {
      found[static_cast<std::size_t>(k)].push_back(qmap);
      continue;
    }
    std::copy(codes, codes + nq, qmap.begin());
    // Several maps are kept because a symmetric group can be laid on in more than one way, and
    // only the geometric fit can tell which is best.
    std::vector<std::vector<int>> store(kMaxListResults, std::vector<int>(static_cast<std::size_t>(nq)));
    int* results[kMaxListResults];
    for (int r = 0; r < kMaxListResults; ++r) results[r] = store[static_cast<std::size_t>(r)].data();
    int n = 0;
    if (mapSub(ref, mols[k], qmap.data(), results, nullptr, &n, kMaxListResults, nullptr, 0, 0) <= 0 ||
        n == 0) {
      // With keepGoing the other molecules are still aligned, but the return value stays 0 to
      // report the miss.
      ok = 0;
      if (!keepGoing) {
        freeMatchInfo(&info);
        return 0;
      }
      continue;
    }
    store.resize(static_cast<std::size_t>(n));
    found[static_cast<std::size_t>(k)] = std::move(store);
  }
  for (int k = 0; k < count; ++k) {
    if (found[static_cast<std::size_t>(k)].empty()) continue;
    double best = 1e6, bestMatrix[16];
    bool any = false;
    for (const std::vector<int>& map : found[static_cast<std::size_t>(k)]) {
      // The moving set follows the reference's selected atoms in atom order.
      std::vector<int> index;
      for (int i = 0; i < nq; ++i)
        if (codes[i] < -1) index.push_back(map[static_cast<std::size_t>(i)]);
      // A map may leave optional atoms at -1. It is skipped unless its number of mapped atoms
      // equals info.count, as the fit pairs the atoms one to one with the reference.
      if (std::count_if(index.begin(), index.end(), [](int v) { return v >= 0; }) != info.count) continue;
      alignMap_ m{};
      double matrix[16];
      const double score =
          alignMapMol(mols[k], index.data(), static_cast<int>(index.size()), matrix, &info, &m);
      if (score < best) best = score, std::memcpy(bestMatrix, matrix, sizeof matrix), any = true;
    }
    if (!any) continue;
    if (transforms) {
      std::memcpy(transforms + 16 * k, bestMatrix, sizeof bestMatrix);
    } else {
      for (int i = 0; i < mols[k]->atomCount; ++i) {
        C_atom& a = mols[k]->atoms[i];
        double p[3] = {a.x, a.y, a.z};
        Trans4x3(bestMatrix, p, p);
        a.x = p[0], a.y = p[1], a.z = p[2];
      }
    }
  }
  freeMatchInfo(&info);
  return ok;
}

// Translates user marks to search codes: 1 becomes strict and required, 2 loose and required, and
// 0 left out. Other values pass through, so a caller can give a code such as -4 directly.
int C_alignMols(C_mol** mols, int count, int reference, const int* marks, double* transforms, int keepGoing) {
  const int n = mols[reference]->atomCount;
  std::vector<int> codes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int v = marks[i];
    codes[static_cast<std::size_t>(i)] = v == 1 ? -7 : v == 2 ? -5 : v == 0 ? -1 : v;
  }
  return alignMols(mols, count, reference, codes.data(), transforms, keepGoing);
}

int AlignMoleculeList(MoleculeList* list) {
  if (!list || list->moleculeCount == 0) return 0;
  const int count = list->moleculeCount;
  // A current index past the end of the list falls back to the first molecule.
  const int reference = list->currentIndex < count ? list->currentIndex : 0;
  std::vector<C_mol*> mols(static_cast<std::size_t>(count), nullptr);
  bool made = true;
  for (int k = 0; k < count; ++k) {
    mols[static_cast<std::size_t>(k)] = createCMol(list->molecules[k]->mainStructure);
    made = made && mols[static_cast<std::size_t>(k)];
  }
  int ok = 0;
  std::vector<double> transforms(16 * static_cast<std::size_t>(count), 0.0);
  if (made) {
    for (int k = 0; k < count; ++k) {
      // Steps of 5 reach elements 0, 5, 10 and 15, the diagonal, so each matrix starts as the
      // identity.
      for (int i = 0; i < 4; ++i)
        transforms[16 * static_cast<std::size_t>(k) + 5 * static_cast<std::size_t>(i)] = 1;
      // The undo state is saved before the orientations are overwritten further down.
      editsOf(list->molecules[k]).saveUndoGeometry(list->molecules[k]);
    }
    const StructureRecord* s = list->molecules[reference]->mainStructure;
    std::vector<int> marks(static_cast<std::size_t>(s->centerCount));
    for (int i = 0; i < s->centerCount; ++i) marks[static_cast<std::size_t>(i)] = s->centers[i]->alignMark;
    // The last argument makes the first molecule without a match end the run, so a partly aligned
    // list is never applied.
    ok = C_alignMols(mols.data(), count, reference, marks.data(), transforms.data(), 0);
  }
  if (ok) {
    for (int k = 0; k < count; ++k) {
      MoleculeRecord* m = list->molecules[k];
      // The fit is stored as each molecule's orientation, and the coordinates in its structure are
      // not rewritten here.
      for (int i = 0; i < 16; ++i)
        m->orientation[i] =
            static_cast<float>(transforms[16 * static_cast<std::size_t>(k) + static_cast<std::size_t>(i)]);
      m->changeFlags |= 0x20;  // the alignment changed
      editsOf(m).geometryChange(m, "Undo Align");
    }
    if (!list->coupled) ToggleCoupled(list);
    const MoleculeViewRecord* rv = moleculeView(list->molecules[reference]);
    // The other views take over the reference's view, since orientations fitted to it only overlay
    // on screen when all are seen the same way.
    for (int k = 0; k < count; ++k)
      if (MoleculeViewRecord* v = moleculeView(list->molecules[k]);
          v && rv && v != rv && v->glxView && rv->glxView)
        copyGLXView(rv->glxView, v->glxView);
    if (rv && rv->glx) servicesOf(list).views->setNearAndFar(rv->glx);
  } else {
    alertsOf(list->molecules[reference]).alert("Cannot align molecules using selected atoms.", 1, 0);
  }
  // The working copies are released on success and failure alike, after the last use of the
  // transforms computed from them.
  for (C_mol* m : mols) freeMol(m);
  staticFree();
  if (MoleculeViewRecord* v = moleculeView(list->molecules[0])) servicesOf(list).views->invalidate(v->glx);
  if (ok) servicesOf(list).views->switchMainMode("View");
  return ok;
}

}  // namespace qv::toolkit

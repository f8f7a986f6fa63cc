// Freezing atoms and the tautomer mode.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/molecule/lists.h"
#include "qv/molecule/tautomers.h"

namespace qv::molecule {

namespace {

// Freezes or thaws atoms by a four-letter code, and searches for tautomers by moving hydrogens
// from donor atoms to acceptor atoms. IsTautomer saves the structure as base text, finds the sites
// and tests whether some acceptor reaches a donor over alternating bonds. TautomerNext and
// TautomerPrev then go through step, which numbers sets of donors and acceptors as bit masks, lets
// TautomerCandidate build each pairing and commits the first that works. The TautomerState on the
// molecule carries the site lists, the current pair of subsets and the dirty flag that forces a
// reload from the base text. IsTautomer has to run first, since step does nothing without sites.
bool sameCode(const char a[4], const char* b) { return std::memcmp(a, b, 4) == 0; }

void clearAtomMarks(MoleculeRecord* m) {
  if (!m->mainStructure) return;
  for (int i = 0; i < m->mainStructure->centerCount; ++i) m->mainStructure->centers[i]->visitMark = 0;
}

void clearBondFlags(MoleculeRecord* m, unsigned bits) {
  if (!m->mainStructure) return;
  for (int i = 0; i < m->mainStructure->linkCount; ++i) m->mainStructure->links[i]->flags &= ~bits;
}

void restoreAromatic(MoleculeRecord* m) {
  for (int i = 0; m->mainStructure && i < m->mainStructure->linkCount; ++i)
    if (LinkRecord* l = m->mainStructure->links[i]; l->flags & kLinkKekulised) l->type = kLinkAromatic;
}

int singleCount(const CenterRecord* a) {
  int n = 0;
  for (int i = 0; i < a->linkCount; ++i) n += a->links[i]->type == kLinkSingle;
  return n;
}

bool hasMultiple(const CenterRecord* a) {
  for (int i = 0; i < a->linkCount; ++i)
    if (a->links[i]->type >= kLinkDouble && a->links[i]->type <= kLinkQuadruple) return true;
  return false;
}

// Turns aromatic bonds into double and single ones depth first. A bond becomes double when neither
// end has a multiple bond yet, otherwise single, and each end that already had two or more single
// bonds then counts as a failure. In a six-ring of CH atoms the bonds come out double, single,
// double, single, double, single with no failure.
int aromaticWalk(CenterRecord* atom, std::vector<LinkRecord*>& walked) {
  int failures = 0;
  for (int i = 0; i < atom->linkCount; ++i) {
    LinkRecord* l = atom->links[i];
    if (l->type != kLinkAromatic) continue;
    CenterRecord* other = otherEnd(l, atom);
    if (!other) continue;
    if (hasMultiple(atom) || hasMultiple(other)) {
      failures += (singleCount(atom) > 1) + (singleCount(other) > 1);
      l->type = kLinkSingle;
    } else {
      l->type = kLinkDouble;
    }
    // The bond is no longer aromatic at this point, so the recursion can't take it twice and ends.
    l->flags |= kLinkKekulised;
    walked.push_back(l);
    failures += aromaticWalk(other, walked);
  }
  return failures;
}

CenterRecord* firstHydrogen(const CenterRecord* a, LinkRecord** bond) {
  for (int i = 0; i < a->linkCount; ++i) {
    CenterRecord* o = otherEnd(a->links[i], a);
    if (o && o->atomicNumber == 1) {
      *bond = a->links[i];
      return o;
    }
  }
  return nullptr;
}

// The subsets of one size in order: the next after (or before) a subset of that size.
std::uint64_t nextSameSize(std::uint64_t y) {
  // The lowest set bit. y must not be 0, as the last line divides by this. For y = 6 (0110), c is
  // 2, r is 8 and the result is 9 (1001), the next number with two bits set.
  const std::uint64_t c = y & (~y + 1);
  const std::uint64_t r = y + c;
  return (((r ^ y) >> 2) / c) | r;
}

}  // namespace

// Finds the nearest number from "from" upwards, or downwards with down, that has exactly size bits
// set within n bits. A start that already fits is returned as it is; false means there is none in
// that direction.
bool subsetWithSize(std::uint64_t from, int size, int n, bool down, std::uint64_t* out) {
  // Shifting a 64-bit value by 64 is undefined, so a full mask is written out.
  const std::uint64_t mask = n >= 64 ? ~0ull : (1ull << n) - 1;
  if (size < 0 || size > n || from > mask) return false;
  if (down) {
    // Complements within n bits run the other way.
    std::uint64_t up;
    // With n 4, size 2 and from 8 (1000), the complement 7 goes up to 9 (1001), whose complement 6
    // (0110) is the largest two-bit number not above 8.
    if (!subsetWithSize(~from & mask, n - size, n, false, &up)) return false;
    *out = ~up & mask;
    return true;
  }
  std::uint64_t y = from;
  for (int guard = 0; guard < 130 && std::popcount(y) != size; ++guard) {
    if (std::popcount(y) < size) y |= y + 1;  // the lowest clear bit
    else y += y & (~y + 1);                     // carry the lowest run of set bits
    // Past the mask there is no subset left, and a value below the start means the addition
    // wrapped round.
    if (y > mask || y < from) return false;
  }
  if (std::popcount(y) != size || y > mask) return false;
  *out = y;
  return true;
}

// ---- freezing --------------------------------------------------------------------------------

void SetMolFreezeState(MoleculeRecord* m, const char code[4]) {
  // Has to come before the flags change, so that undo has the earlier state.
  editsOf(m).saveUndoGeometry(m);
  const struct {
    const char* code;
    bool freeze;
    bool heavyOnly;
    const char* undo;
  } kCommands[] = {{"Frz ", true, false, "Undo Freeze All"},
                   {"FrzH", true, true, "Undo Freeze Heavy Atoms"},
                   {"Thaw", false, false, "Undo Unfreeze All"},
                   {"ThwH", false, true, "Undo Unfreeze Heavy Atoms"}};
  for (const auto& c : kCommands) {
    if (!sameCode(code, c.code)) continue;
    for (int i = 0; m->mainStructure && i < m->mainStructure->centerCount; ++i) {
      CenterRecord* a = m->mainStructure->centers[i];
      // Hydrogens, and centres with atomic number 0 or less, keep the flag they had.
      if (c.heavyOnly && a->atomicNumber <= 1) continue;
      if (c.freeze) a->flags |= kCenterFrozen;
      else a->flags &= ~kCenterFrozen;
    }
    m->changeFlags |= 0x4;
    editsOf(m).geometryChange(m, c.undo);
    editsOf(m).redraw(m);
    return;
  }
}

// ---- the tautomer search ---------------------------------------------------------------------

TautomerState* tautomerState(MoleculeRecord* m) {
  // Zeroed memory makes a new state start with no sites and no subsets. Callers check for null,
  // which is what a failed allocation gives.
  if (!m->tautomer) m->tautomer = static_cast<TautomerState*>(std::calloc(1, sizeof(TautomerState)));
  return m->tautomer;
}

void freeTautomerState(MoleculeRecord* m) {
  std::free(m->tautomer);
  m->tautomer = nullptr;
}

// Puts array into its k-th ordering, counted from 0 in rising order of positions. For k = 3 and
// {0, 1, 2} the first quotient is 3 / 2! = 1, which brings 1 to the front, and the remainder 1
// then swaps the other two, giving {1, 2, 0}. With k = 0 nothing moves.
int Permutation2(int k, int* array, int n) {
  while (n > 1) {
    // (n - 1)!, or any partial product already above k: the quotient is then 0. 32 sites would
    // overflow any integer type otherwise.
    long long f = 1;
    for (int i = 2; i < n && f <= k; ++i) f *= i;
    const int d = static_cast<int>(k / f);
    if (d < n) {
      const int v = array[d];
      std::memmove(array + 1, array, sizeof(int) * static_cast<std::size_t>(d));
      array[0] = v;
    }
    k = static_cast<int>(k % f);
    ++array;
    --n;
  }
  return k;
}

void TautomerRemoveAromatic(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  if (!s) return;
  clearBondFlags(m, kLinkKekulised);
  // Collected before any walk, because the walks change the bond types this test looks at.
  std::vector<CenterRecord*> listed;
  for (int i = 0; i < s->centerCount; ++i)
    for (int k = 0; k < s->centers[i]->linkCount; ++k)
      if (s->centers[i]->links[k]->type == kLinkAromatic) {
        listed.push_back(s->centers[i]);
        break;
      }
  std::vector<LinkRecord*> walked;
  for (CenterRecord* a : listed) {
    // A failed walk is put back as a whole, so the next listed atom of the same ring system starts
    // again from another place. Atoms whose bonds were already converted walk nothing and return
    // 0.
    if (aromaticWalk(a, walked) != 0)
      for (LinkRecord* l : walked) l->type = kLinkAromatic, l->flags &= ~kLinkKekulised;
    walked.clear();
  }
}

// Fills the site lists by element and bond profile. A donor also needs a hydrogen, since
// TautomerCandidate takes one from it. Sites beyond kMaxTautomerSites are left out.
void TautomerFindDonorReceptors(MoleculeRecord* m) {
  TautomerState* t = tautomerState(m);
  if (!t) return;
  t->donorCount = t->acceptorCount = 0;
  for (int i = 0; m->mainStructure && i < m->mainStructure->centerCount; ++i) {
    CenterRecord* a = m->mainStructure->centers[i];
    const unsigned p = GetCenterBondProfile(a);
    const int z = a->atomicNumber;
    const bool pnictogen = z == 7 || z == 15, chalcogen = z == 8 || z == 16;
    if (((pnictogen && p == 0x30) || (chalcogen && p == 0x20)) && CountNeighborHydrogens(a) > 0) {
      if (t->donorCount < kMaxTautomerSites) t->donors[t->donorCount++] = a;
    } else if ((pnictogen && p == 0x110) || (chalcogen && p == 0x100)) {
      if (t->acceptorCount < kMaxTautomerSites) t->acceptors[t->acceptorCount++] = a;
    }
  }
  // One bit stands for one site, so 3 donors give 8 subsets, numbered 0 to 7, with 0 the empty
  // one. No donors gives 1, which step takes as nothing to search.
  t->donorSubsets = 1ull << t->donorCount;
  t->acceptorSubsets = 1ull << t->acceptorCount;
}

// Looks for a path whose bonds alternate double, single, double and so on, starting with a double
// bond at from. In O=C-N it goes from O over the double bond to C and over the single bond to N.
// On success the path keeps its atom marks and kLinkOnPath flags for the caller to use and clear.
int TautomerWalker(int depth, CenterRecord* from, CenterRecord* to) {
  from->visitMark = 1;
  if (from == to) return 1;
  for (int i = 0; i < from->linkCount; ++i) {
    LinkRecord* l = from->links[i];
    CenterRecord* o = otherEnd(l, from);
    if (!o || o->visitMark) continue;
    l->flags |= kLinkOnPath;
    if ((l->type == kLinkDouble && depth % 2 == 0) || (l->type == kLinkSingle && depth % 2 == 1))
      if (TautomerWalker(depth + 1, o, to)) return 1;
    l->flags &= ~kLinkOnPath;
  }
  // Unmarking a dead end lets another route pass through this atom.
  from->visitMark = 0;
  return 0;
}

int IsTautomer(MoleculeRecord* m) {
  TautomerState* t = tautomerState(m);
  if (!t || !m->mainStructure) return 0;
  t->label[0] = '\0';
  if (m->mainStructure->centerCount > kMaxTautomerAtoms) return 0;
  t->modified = 0;
  t->donorSubset = t->acceptorSubset = 0;
  t->dirty = 0;
  DocumentStore* io = servicesOf(m).documents;
  std::string base;
  // The text is taken before the aromatic bonds are rewritten, so a reload gets them as they were.
  // A non-zero result is a failure.
  if (io->saveStructure(m->mainStructure, base)) return 0;
  std::free(m->tautomerBase);
  m->tautomerBase = strdup(base.c_str());
  clearBondFlags(m, ~0u);
  TautomerRemoveAromatic(m);
  TautomerFindDonorReceptors(m);
  clearAtomMarks(m);
  bool found = false;
  for (int d = 0; d < t->donorCount && !found; ++d)
    for (int a = 0; a < t->acceptorCount && !found; ++a) {
      found = TautomerWalker(0, t->acceptors[a], t->donors[d]) != 0;
      clearAtomMarks(m);
    }
  // Must come before the flags are cleared, as kLinkKekulised is what tells which bonds were
  // aromatic.
  restoreAromatic(m);
  clearBondFlags(m, ~0u);
  // Makes the next TautomerCandidate convert the aromatic bonds again, now that they are restored.
  t->kekulised = 0;
  if (found) std::snprintf(t->label, sizeof t->label, "Tautomer");
  return found;
}

// Rebuilds the molecule from the text IsTautomer saved and leaves it with the aromatic bonds
// converted, ready for a candidate. Returns 0 on success.
int TautomerReloadFromBaseStructure(MoleculeRecord* m) {
  TautomerState* t = tautomerState(m);
  DocumentStore* io = servicesOf(m).documents;
  if (!t || !m->tautomerBase) return -1;
  // Text and kind are copied out first, so they don't depend on what freeMoleculeData leaves in
  // the record.
  const std::string base = m->tautomerBase;
  char kind[4];
  std::memcpy(kind, m->kind, 4);
  freeMoleculeData(m);
  if (int st = initMolecule(m, 0)) return st;
  std::memcpy(m->kind, kind, 4);
  if (int st = io->readStructure(base, m->mainStructure)) return st;
  verifyFragments(m);
  m->mainStructure->display.showHydrogenBonds = 0;
  m->changeFlags |= 0x1;
  m->computedInvalid = 1;
  TautomerRemoveAromatic(m);
  // The site lists hold atom pointers, so they are filled again from the atoms just read.
  TautomerFindDonorReceptors(m);
  clearAtomMarks(m);
  t->dirty = 0;
  t->kekulised = 1;
  return 0;
}

// Builds the tautomer for one donor subset and one acceptor subset of the same size and returns 1
// when the structure holds it. Size 0 stands for the base structure itself.
int TautomerCandidate(MoleculeRecord* m, std::uint64_t donors, std::uint64_t acceptors, int size) {
  TautomerState* t = tautomerState(m);
  if (!t) return 0;
  // The search reloads only when an earlier candidate changed the structure.
  if (t->dirty) {
    if (TautomerReloadFromBaseStructure(m)) return 0;
  } else if (!t->kekulised) {
    TautomerRemoveAromatic(m);
    TautomerFindDonorReceptors(m);
    t->kekulised = 1;
  }
  clearAtomMarks(m);
  if (size <= 0) return 1;
  // Site numbers go in rising order and are paired by position: donors 101 and acceptors 011 pair
  // donor 0 with acceptor 0 and donor 2 with acceptor 1.
  std::vector<int> d, a;
  for (int k = 0; k < t->donorCount; ++k)
    if (donors >> k & 1) d.push_back(k);
  for (int k = 0; k < t->acceptorCount; ++k)
    if (acceptors >> k & 1) a.push_back(k);
  if (static_cast<int>(d.size()) != size || static_cast<int>(a.size()) != size) return 0;
  Permutation2(0, d.data(), size);
  // Walk every pair first without changing anything: a candidate that fails then needs no reload.
  // The walks see the same bonds as the changing ones would, since a later path never enters the
  // atoms of an earlier one; only when a later pair starts or ends on such an atom do the pairs
  // run one after the other below.
  std::vector<std::vector<LinkRecord*>> paths;
  bool dry = true;
  for (int i = 0; i < size && dry; ++i) {
    CenterRecord* acceptor = t->acceptors[a[static_cast<std::size_t>(i)]];
    CenterRecord* donor = t->donors[d[static_cast<std::size_t>(i)]];
    if (acceptor->visitMark || donor->visitMark) {
      dry = false;
      break;
    }
    if (!TautomerWalker(0, acceptor, donor)) {
      clearAtomMarks(m);
      clearBondFlags(m, kLinkOnPath);
      return 0;
    }
    std::vector<LinkRecord*> path;
    // Takes this path's bonds and clears their flags, so the next path is collected apart. The
    // atom marks stay, which keeps later paths off these atoms.
    for (int k = 0; k < m->mainStructure->linkCount; ++k)
      if (LinkRecord* l = m->mainStructure->links[k]; l->flags & kLinkOnPath) {
        path.push_back(l);
        l->flags &= ~kLinkOnPath;
      }
    paths.push_back(std::move(path));
  }
  clearAtomMarks(m);
  clearBondFlags(m, kLinkOnPath);
  if (dry) {
    for (int i = 0; i < size; ++i) {
      CenterRecord* acceptor = t->acceptors[a[static_cast<std::size_t>(i)]];
      CenterRecord* donor = t->donors[d[static_cast<std::size_t>(i)]];
      LinkRecord* bond = nullptr;
      CenterRecord* h = firstHydrogen(donor, &bond);
      if (!h) return 0;
      // Set before the first change, so that a later pair without a hydrogen still leads to a
      // reload on the next call.
      t->dirty = 1;
      for (LinkRecord* l : paths[static_cast<std::size_t>(i)]) {
        l->type = l->type == kLinkSingle ? kLinkDouble : kLinkSingle;
        orientLink(l);
      }
      RemoveLinkFromCenter(donor, bond);
      // Counting down keeps the remaining indices valid when a removal shortens the list.
      for (int k = h->hLinkCount - 1; k >= 0; --k) removeHLink(m, h->hLinks[k]);
      MoveCenterToSP2(acceptor, h);
    }
    return 1;
  }
  for (int i = 0; i < size; ++i) {
    CenterRecord* acceptor = t->acceptors[a[static_cast<std::size_t>(i)]];
    CenterRecord* donor = t->donors[d[static_cast<std::size_t>(i)]];
    // Earlier pairs may have changed bonds by now; dirty is then set and the next call reloads.
    if (!TautomerWalker(0, acceptor, donor)) return 0;
    t->dirty = 1;
    for (int k = 0; k < m->mainStructure->linkCount; ++k) {
      LinkRecord* l = m->mainStructure->links[k];
      if (!(l->flags & kLinkOnPath)) continue;
      l->type = l->type == kLinkSingle ? kLinkDouble : kLinkSingle;
      orientLink(l);
      l->flags &= ~kLinkOnPath;
    }
    LinkRecord* bond = nullptr;
    CenterRecord* h = firstHydrogen(donor, &bond);
    if (!h) return 0;
    RemoveLinkFromCenter(donor, bond);
    for (int k = h->hLinkCount - 1; k >= 0; --k) removeHLink(m, h->hLinks[k]);
    MoveCenterToSP2(acceptor, h);
    h->visitMark = 0;
  }
  return 1;
}

// The first commit after IsTautomer registers the undo step. Later ones skip that, so one undo
// covers a whole run of stepping.
void TautomerCommitStructureModified(MoleculeRecord* m) {
  TautomerState* t = tautomerState(m);
  if (!t) return;
  if (!t->modified) {
    m->changeFlags |= 0x1;
    editsOf(m).geometryChange(m, "Undo Tautomer");
    t->modified = 1;
  } else {
    LookupMoleculeInNameDatabase(m);
  }
  verifyFragments(m);
  if (MoleculeViewRecord* v = moleculeView(m); v && v->glx) servicesOf(m).views->setNearAndFar(v->glx);
  editsOf(m).redraw(m);
}

namespace {

void showBase(MoleculeRecord* m, TautomerState* t, bool capped) {
  t->donorSubset = t->acceptorSubset = 0;
  if (t->dirty) TautomerReloadFromBaseStructure(m);
  if (capped)
    servicesOf(m).status->statusMessage("Too many tautomer candidates to search; showing the starting structure.");
  TautomerCommitStructureModified(m);
}

// Tries candidates from (d, a) on (or back), each acceptor subset of the donor subset's size.
void step(MoleculeRecord* m, bool back) {
  TautomerState* t = tautomerState(m);
  // Fewer than 2 subsets means there are no donors or no acceptors.
  if (!t || t->donorSubsets < 2 || t->acceptorSubsets < 2) return;
  if (!t->modified) editsOf(m).saveUndoGeometry(m);
  std::uint64_t d = t->donorSubset, a = t->acceptorSubset;
  if (!back) {
    // The pair counts like two digits with the acceptors running fastest. With 4 acceptor subsets,
    // (1, 3) is followed by (2, 0), and going back reverses that; both ends wrap round.
    if (++a >= t->acceptorSubsets) a = 0, d = d + 1 >= t->donorSubsets ? 0 : d + 1;
  } else if (a != 0) {
    --a;
  } else {
    a = t->acceptorSubsets - 1;
    d = d == 0 ? t->donorSubsets - 1 : d - 1;
  }
  int tries = 0;
  for (;;) {
    const int size = std::popcount(d);
    std::uint64_t c;
    // Jumps straight to an acceptor subset of the right size, so subsets of other sizes don't
    // count as tries.
    bool have = subsetWithSize(a, size, t->acceptorCount, back, &c);
    while (have && (!back || c >= 1)) {
      if (++tries > kMaxTautomerTries) return showBase(m, t, true);
      if (TautomerCandidate(m, d, c, size)) {
        t->donorSubset = d, t->acceptorSubset = c;
        m->tautomerCursor[0] = static_cast<std::int64_t>(d);
        m->tautomerCursor[1] = static_cast<std::int64_t>(c);
        TautomerCommitStructureModified(m);
        return;
      }
      // Only one subset is empty, and nextSameSize can't take 0.
      if (size == 0) break;
      if (!back) {
        c = nextSameSize(c);
        have = c < t->acceptorSubsets;
      } else {
        have = c > 0 && subsetWithSize(c - 1, size, t->acceptorCount, true, &c);
      }
    }
    if (!back) {
      if (++d >= t->donorSubsets) break;
      a = 0;
    } else {
      // Donor subset 0 is the base structure, which showBase puts up after the loop.
      if (d <= 1) break;
      --d;
      a = t->acceptorSubsets - 1;
    }
  }
  showBase(m, t, false);
  m->tautomerCursor[0] = m->tautomerCursor[1] = 0;
}

}  // namespace

void TautomerNext(MoleculeRecord* m) { step(m, false); }
void TautomerPrev(MoleculeRecord* m) { step(m, true); }

}  // namespace qv::molecule

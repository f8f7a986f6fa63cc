// Mapping a template fragment onto a structure atom for atom, and the built-in screening-profile
// fragments of the name database.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

// While a match is running, scratchIndex holds the address of the paired atom as an integer, and
// zero means unpaired.
CenterRecord* partner(const CenterRecord* a) { return reinterpret_cast<CenterRecord*>(a->scratchIndex); }
// The link is written on both sides, so partner() works from a template atom or a structure atom
// alike.
void map(CenterRecord* t, CenterRecord* s) {
  t->scratchIndex = reinterpret_cast<std::intptr_t>(s);
  s->scratchIndex = reinterpret_cast<std::intptr_t>(t);
}
void unmap(CenterRecord* t) {
  // The structure side must be cleared first, because its address is known only through the
  // template atom. An unpaired atom passes through unharmed.
  if (CenterRecord* s = partner(t)) s->scratchIndex = 0;
  t->scratchIndex = 0;
}
bool isOpen(const CenterRecord* a) { return (a->flags & kCenterOpenValence) != 0; }

int bondType(const CenterRecord* a, const CenterRecord* b) {
  const LinkRecord* l = GetLink(a, b);
  return l ? l->type : -1;
}

struct ProfileAtom {
  int z, hybrid, open;
  const char* label;
  double x, y, zc;
};
struct ProfileBond {
  // a and b are zero-based positions in the same profile's atoms list.
  int a, b, type;
};
// An initializer_list does not own its elements, so these objects depend on the static lifetime of
// the table below.
struct Profile {
  const char* name;
  std::initializer_list<ProfileAtom> atoms;
  std::initializer_list<ProfileBond> bonds;
};

constexpr Profile kProfiles[] = {
#include "profile_fragments.inc"
};

ProfileFragment gProfiles[40];

}  // namespace

// Depth-first walk that adds the parent again after each branch, so neighbouring entries of one
// walk are bonded. An atom A linked to B and then C gives A, B, A, C, A. visitMark must be zero on
// entry, and open-valence atoms are left out.
void MakeWalkList(CenterRecord* atom, CenterGroup** list) {
  atom->visitMark = 1;
  CenterGroupAdd(list, atom);
  for (int i = 0; i < atom->linkCount; ++i) {
    CenterRecord* o = otherEnd(atom->links[i], atom);
    if (!o || isOpen(o) || o->visitMark) continue;
    MakeWalkList(o, list);
    CenterGroupAdd(list, atom);
  }
}

// Confirms that each closed template bond of this atom also exists between the paired structure
// atoms, which catches ring closures the walk never followed. On failure it unpairs the atoms
// first met from this position on, so the caller can try another candidate.
int VerifyMatch(int position, CenterGroup* list) {
  CenterRecord* t = list->atoms[position];
  for (int i = 0; i < t->linkCount; ++i) {
    CenterRecord* n = otherEnd(t->links[i], t);
    if (!n || isOpen(n)) continue;
    if (partner(n) && isBonded(partner(n), partner(t))) continue;
    // Undo every template atom first met at or after this position.
    for (int k = position; k < list->count; ++k) {
      CenterRecord* a = list->atoms[k];
      bool earlier = false;
      for (int j = 0; j < k && !earlier; ++j) earlier = list->atoms[j] == a;
      if (!earlier && k >= position) {
        bool before = false;
        for (int j = 0; j < position && !before; ++j) before = list->atoms[j] == a;
        if (!before) unmap(a);
      }
    }
    return 0;
  }
  return 1;
}

// Backtracking search: pairs one entry, then recurses on the next unpaired one. Returns
// list->count on success; otherwise it undoes its own pairing and returns position.
int WalkMatch(int position, CenterGroup* list, CenterRecord* atom) {
  map(list->atoms[position], atom);
  int next = position;
  while (next < list->count && partner(list->atoms[next])) ++next;
  if (next == list->count) return list->count;
  CenterRecord* t = list->atoms[next];
  // The entry before the first unpaired one is its walk parent, so candidates come only from the
  // neighbours of that parent's partner.
  CenterRecord* parent = partner(list->atoms[next - 1]);
  for (int i = 0; parent && i < parent->linkCount; ++i) {
    CenterRecord* c = otherEnd(parent->links[i], parent);
    if (!c || partner(c) || c->atomicNumber != t->atomicNumber ||
        GetCenterBondProfile(c) != GetCenterBondProfile(t))
      continue;
    bool agree = true;
    for (int k = 0; k < c->linkCount && agree; ++k) {
      CenterRecord* o = otherEnd(c->links[k], c);
      // bondType gives -1 where the template has no link, so an extra structure bond between
      // paired atoms also rejects the candidate.
      if (o && partner(o)) agree = c->links[k]->type == bondType(t, partner(o));
    }
    if (!agree) continue;
    if (WalkMatch(next, list, c) == list->count && VerifyMatch(next, list)) return list->count;
  }
  unmap(list->atoms[position]);
  return position;
}

// On success the pairings stay in scratchIndex for the caller to read. *out is 0 on failure too,
// so only the return value tells a match at index 0 from none.
int MatchFragment(StructureRecord* s, CenterRecord* const* templ, int count, int first, int* out, int wrap) {
  *out = 0;
  if (first < 0 || first >= s->centerCount) return 0;
  CenterGroup* list = NewCenterGroup(50);
  if (!list) return 0;
  for (int i = 0; i < count; ++i) templ[i]->visitMark = 0;
  for (int i = 0; i < count; ++i)
    if (!isOpen(templ[i]) && !templ[i]->visitMark) MakeWalkList(templ[i], &list);
  for (int i = 0; i < count; ++i) templ[i]->visitMark = 0;
  auto clearAll = [&] {
    for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = 0;
    for (int i = 0; i < count; ++i) templ[i]->scratchIndex = 0;
  };
  clearAll();
  int found = 0;
  if (list->count > 0) {
    CenterRecord* head = list->atoms[0];
    const unsigned profile = GetCenterBondProfile(head);
    auto tryRange = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        CenterRecord* a = s->centers[i];
        if (a->atomicNumber != head->atomicNumber || GetCenterBondProfile(a) != profile) continue;
        if (WalkMatch(0, list, a) == list->count && VerifyMatch(0, list)) {
          *out = i;
          return true;
        }
        clearAll();
      }
      return false;
    };
    // With first = 3, five centers and wrap set, the order tried is 3, 4, 0, 1, 2.
    found = tryRange(first, s->centerCount) || (wrap && tryRange(0, first));
  }
  DisposeCenterGroup(&list);
  return found ? 1 : 0;
}

const ProfileFragment* profileFragments() { return gProfiles; }

void LoadDBProfileFragments(MoleculeRecord* m) {
  const auto& all = kProfiles;
  for (size_t p = 0; p < std::size(all) && p < 40; ++p) {
    ProfileFragment& f = gProfiles[p];
    // Only the pointer array is released on a reload; the slot is reset before it is refilled.
    std::free(f.atoms);
    f = ProfileFragment{};
    f.molecule = m;
    const Profile& src = all[p];
    f.atoms = static_cast<CenterRecord**>(std::calloc(src.atoms.size(), sizeof(CenterRecord*)));
    if (!f.atoms) continue;
    for (const ProfileAtom& a : src.atoms) {
      CenterRecord* c = insertAtom(m, a.label[0] ? a.label : nullptr, a.z, a.hybrid, a.open, a.x, a.y, a.zc);
      // Stopping at the first failure keeps atom positions equal to profile indices. If the third
      // insert fails, atomCount is 2: bond 0-1 is still made and bond 1-2 is skipped.
      if (!c) break;
      f.atoms[f.atomCount++] = c;
    }
    f.atomCountAgain = f.atomCount;
    for (const ProfileBond& b : src.bonds)
      if (b.a < f.atomCount && b.b < f.atomCount) insertLink(m, f.atoms[b.a], f.atoms[b.b], b.type);
  }
}

void freeProfileFragments() {
  for (ProfileFragment& f : gProfiles) {
    std::free(f.atoms);
    // Resetting the slot clears the freed pointer, so a second call or a later load is harmless.
    f = ProfileFragment{};
  }
}

}  // namespace qv::molecule

// Chains, atom groups, residues and their peptide and nucleotide records.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "geometry.h"
#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

constexpr int kResidueStep = 25, kPeptideStep = 10, kNucleotideStep = 25;

// The position in this table is the peptide code, with the empty entry making codes start at 1.
// The order must stay: PeptideSetPsiPhi knows PRO by its code 20.
const char* const kAminoAcids[21] = {"",    "GLY", "ALA", "VAL", "LEU", "ILE", "SER",
                                     "THR", "CYS", "MET", "PHE", "TYR", "TRP", "ASP",
                                     "ASN", "GLU", "GLN", "ARG", "HIS", "LYS", "PRO"};

// Numbers 1 to 26 give A to Z. Above that two letters are used, from the quotient and the
// remainder by 26: 27 gives BB, 52 gives CA and 675 gives ZZ, the last pair made of capital
// letters. Numbers below 1 give an empty label.
void chainLabel(int n, char out[10]) {
  if (n >= 1 && n <= 26) {
    out[0] = static_cast<char>(64 + n), out[1] = '\0';
  } else if (n > 26) {
    out[0] = static_cast<char>(65 + n / 26), out[1] = static_cast<char>(65 + n % 26), out[2] = '\0';
  } else {
    out[0] = '\0';
  }
}

// record is one pointer for both peptides and nucleotides, and kind tells which it is, so kind is
// tested before the cast.
PeptideRecord* peptideOf(const ResidueRecord* r) {
  return r && r->kind == kResiduePeptide ? static_cast<PeptideRecord*>(r->record) : nullptr;
}
NucleotideRecord* nucleotideOf(const ResidueRecord* r) {
  return r && r->kind == kResidueNucleotide ? static_cast<NucleotideRecord*>(r->record) : nullptr;
}

// Gives the record back to its pool and turns the residue into a plain one. removePeptide and
// removeNucleotide leave the residue's own fields alone, so kind and record are reset here; the
// residue and its atoms stay.
void dropRecord(ResidueRecord* r) {
  if (r->kind == kResiduePeptide && r->record)
    removePeptide(r->molecule, static_cast<PeptideRecord*>(r->record));
  if (r->kind == kResidueNucleotide && r->record)
    removeNucleotide(r->molecule, static_cast<NucleotideRecord*>(r->record));
  r->kind = kResidueOther;
  r->record = nullptr;
}

// Keeps only the listed atoms that are still atoms of the molecule.
void pruneDeadAtoms(ResidueRecord* r) {
  const StructureRecord* s = r->molecule->mainStructure;
  // The listed atoms may already have been deleted, so their pointers are only looked up, not
  // followed.
  std::unordered_set<const CenterRecord*> alive(s->centers, s->centers + s->centerCount);
  int k = 0;
  for (int i = 0; i < r->atomCount; ++i)
    if (alive.count(r->atoms[i])) r->atoms[k++] = r->atoms[i];
  for (int i = k; i < r->atomCount; ++i) r->atoms[i] = nullptr;
  r->atomCount = k;
}

// Turns atom p about the axis through a and b (from a towards b) by angle radians.
void rotateAbout(CenterRecord* p, const CenterRecord* a, const CenterRecord* b, double angle) {
  // Rodrigues' formula on the vector from a to p. a and b must not coincide, since the axis is
  // divided by its length. With the axis along z from the origin, a point at (1,0,0) turned by 90
  // degrees goes to (0,1,0).
  double k[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
  const double n = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  for (double& v : k) v /= n;
  const double v[3] = {p->x - a->x, p->y - a->y, p->z - a->z};
  const double c = std::cos(angle), s = std::sin(angle), dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  const double kv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = v[i] * c + kv[i] * s + k[i] * dot * (1 - c);
  p->x = a->x + r[0], p->y = a->y + r[1], p->z = a->z + r[2];
}

CenterRecord* firstOpenNeighbour(const CenterRecord* atom) {
  for (int i = 0; i < atom->linkCount; ++i) {
    CenterRecord* o = otherEnd(atom->links[i], atom);
    if (o && (o->flags & kCenterOpenValence)) return o;
  }
  return nullptr;
}

// A template residue's atoms cloned into r; each template atom remembers its clone in
// scratchIndex until cloneResidueBonds has copied the bonds among them.
void cloneResidueAtoms(MoleculeRecord* m, const ResidueRecord* tr, ResidueRecord* r) {
  // The caller has already allocated r->atoms with room for all the template's atoms, so clones
  // are stored without a capacity test.
  r->atomCapacity = tr->atomCount;
  for (int i = 0; i < tr->atomCount; ++i) {
    CenterRecord* c = cloneAtom(m, tr->atoms[i]);
    if (!c) continue;
    // Open valences are listed in the residue but do not point back at it, the same rule
    // addResidueCenters follows.
    if (!(c->flags & kCenterOpenValence)) c->residue = r;
    r->atoms[r->atomCount++] = c;
    tr->atoms[i]->scratchIndex = reinterpret_cast<std::intptr_t>(c);
    // The marks are cleared on the template's links so that cloneResidueBonds can copy each of
    // them once.
    for (int k = 0; k < tr->atoms[i]->linkCount; ++k) tr->atoms[i]->links[k]->visitMark = 0;
  }
}

// Valid only between cloneResidueAtoms and the end of cloneResidueBonds, which sets scratchIndex
// back to zero.
CenterRecord* cloneOf(const CenterRecord* a) {
  return a ? reinterpret_cast<CenterRecord*>(a->scratchIndex) : nullptr;
}

void cloneResidueBonds(MoleculeRecord* m, const ResidueRecord* tr) {
  for (int i = 0; i < tr->atomCount; ++i)
    for (int k = 0; k < tr->atoms[i]->linkCount; ++k) {
      LinkRecord* l = tr->atoms[i]->links[k];
      // A link inside the residue is listed by both its atoms; the mark keeps it from being
      // inserted twice.
      if (l->visitMark) continue;
      CenterRecord* a = cloneOf(l->center1);
      CenterRecord* b = cloneOf(l->center2);
      // A bond that leaves the residue is skipped because its outer atom has no clone. This relies
      // on scratchIndex being 0 for atoms outside the residue, and the reset below restores that
      // for the template's own atoms.
      if (a && b) insertLink(m, a, b, l->type);
      l->visitMark = 1;
    }
  for (int i = 0; i < tr->atomCount; ++i) tr->atoms[i]->scratchIndex = 0;
}

}  // namespace

// ---- chains ------------------------------------------------------------------------------------

ChainRecord* insertChain(MoleculeRecord* m, int number, const char* label) {
  auto* c = static_cast<ChainRecord*>(std::calloc(1, sizeof(ChainRecord)));
  if (!c) return nullptr;
  if (!appendPointer(&m->chains, &m->chainCount, &m->chainCapacity, kChainStep, c)) {
    std::free(c);
    return nullptr;
  }
  // The chain is already counted here, so with a negative number the first chain of a molecule
  // gets 1, the second 2.
  c->number = number < 0 ? m->chainCount : number;
  if (label) std::snprintf(c->label, sizeof c->label, "%s", label);
  else chainLabel(c->number, c->label);
  c->nextSeqNo = 1;
  return c;
}

int removeChain(MoleculeRecord* m, ChainRecord* c) {
  if (!m || !c) return 0;
  // The chain is freed only if it was found in this molecule's list. Residues that point at it are
  // not looked at, so none may be left; removeResidue tests this before it calls.
  if (removePointer(m->chains, &m->chainCount, c)) std::free(c);
  return 0;
}

ChainRecord* FindChainByIDNoCreate(MoleculeRecord* m, int number) {
  for (int i = 0; i < m->chainCount; ++i)
    if (m->chains[i]->number == number) return m->chains[i];
  return nullptr;
}
ChainRecord* FindChainByLabelNoCreate(MoleculeRecord* m, const char* label) {
  for (int i = 0; i < m->chainCount; ++i)
    if (std::strcmp(m->chains[i]->label, label) == 0) return m->chains[i];
  return nullptr;
}
ChainRecord* FindChainByID(MoleculeRecord* m, int number) {
  ChainRecord* c = FindChainByIDNoCreate(m, number);
  return c ? c : insertChain(m, number, nullptr);
}
// Unlike FindChainByLabelNoCreate this does not come back empty-handed for an unknown label: it
// makes a chain that carries it, numbered one past the present count.
ChainRecord* FindChainByLabel(MoleculeRecord* m, const char* label) {
  ChainRecord* c = FindChainByLabelNoCreate(m, label);
  return c ? c : insertChain(m, m->chainCount + 1, label);
}
int NextChainSeqNo(ChainRecord* c) { return c->nextSeqNo++; }

namespace {
// Steps a walk along a chain may take: a file's bonds can link residues into a loop that does
// not pass through the residue the walk started from.
int chainWalkLimit(const ResidueRecord* r) {
  return r && r->molecule ? r->molecule->residueCount : 0;
}
}  // namespace

// Steps back through GetPrevResidue until there is no previous residue. In a closed ring it stops
// before coming round to r: with A, B, C in a ring and A as the start, it goes to C, then to B,
// and returns B. The step limit ends walks caught in a loop that leaves r out.
ResidueRecord* FindChainHead(ResidueRecord* r) {
  if (!r) return nullptr;
  ResidueRecord* at = r;
  int steps = chainWalkLimit(r);
  for (ResidueRecord* prev = GetPrevResidue(at); prev && prev != r && steps-- > 0; prev = GetPrevResidue(at)) at = prev;
  return at;
}

ChainRecord* GetNextUnusedChain(MoleculeRecord* m) {
  // 675 is the highest number for which chainLabel still gives two capital letters. Null is
  // returned when all of them are taken.
  for (int n = 1; n <= 675; ++n)
    if (!FindChainByIDNoCreate(m, n)) return FindChainByID(m, n);
  return nullptr;
}

// Finds each chain's head again from the first of its residues in the molecule's list. Numbers
// change only when the head has changed, so a chain whose head is still right keeps a start other
// than 1.
void VerifyChainHeads(MoleculeRecord* m) {
  for (int i = 0; i < m->chainCount; ++i) {
    ChainRecord* c = m->chains[i];
    ResidueRecord* first = nullptr;
    for (int k = 0; k < m->residueCount && !first; ++k)
      if (m->residues[k]->chain == c) first = m->residues[k];
    if (!first) continue;
    ResidueRecord* head = FindChainHead(first);
    if (head != c->head && (head->kind == kResidueNucleotide || head->kind == kResiduePeptide)) {
      c->head = head;
      head->seqNo = 1;
      RenumberResidues(c);
    }
  }
}

// ---- atom groups -------------------------------------------------------------------------------

CenterGroup* NewCenterGroup(int capacity) {
  auto* g = static_cast<CenterGroup*>(std::calloc(1, sizeof(CenterGroup)));
  if (!g) return nullptr;
  // At least one slot is allocated even for a capacity of 0, so a null result can only mean that
  // memory ran out.
  g->atoms = static_cast<CenterRecord**>(
      std::calloc(static_cast<size_t>(std::max(capacity, 1)), sizeof(CenterRecord*)));
  if (!g->atoms) {
    std::free(g);
    return nullptr;
  }
  g->capacity = std::max(capacity, 1);
  return g;
}

// Frees the group and its two arrays, not the atoms or objects they list, and clears the caller's
// pointer.
void DisposeCenterGroup(CenterGroup** g) {
  if (!g || !*g) return;
  std::free((*g)->objects.items);
  std::free((*g)->atoms);
  std::free(*g);
  *g = nullptr;
}

// Makes the group on the first add, so callers may start with a null pointer. Repeated atoms are
// not filtered out.
void CenterGroupAdd(CenterGroup** g, CenterRecord* atom) {
  if (!g || !atom) return;
  if (!*g && !(*g = NewCenterGroup(10))) return;
  appendPointer(&(*g)->atoms, &(*g)->count, &(*g)->capacity, 50, atom);
}

void CenterGroupCenterDelete(CenterGroup* g, const CenterRecord* atom) {
  if (g && atom) removePointer(g->atoms, &g->count, atom);
}

void CenterGroupCenterDeleteAtIndex(CenterGroup* g, int index) {
  if (!g || index < 0 || index >= g->count) return;
  std::memmove(g->atoms + index, g->atoms + index + 1,
               sizeof(CenterRecord*) * static_cast<size_t>(g->count - index - 1));
  g->atoms[--g->count] = nullptr;
}

void CenterGroupCenterInsertAtIndex(CenterGroup* g, CenterRecord* atom, int index) {
  // The index must be that of an existing entry, which moves up with those behind it: inserting at
  // 1 in a group of three shifts entries 1 and 2 to 2 and 3. Adding at the end, or to an empty
  // group, is left to CenterGroupAdd.
  if (!g || index < 0 || index >= g->count) return;
  if (g->count == g->capacity) {
    auto* grown = static_cast<CenterRecord**>(
        std::realloc(g->atoms, sizeof(CenterRecord*) * static_cast<size_t>(g->capacity + 50)));
    if (!grown) return;
    g->atoms = grown;
    g->capacity += 50;
  }
  std::memmove(g->atoms + index + 1, g->atoms + index,
               sizeof(CenterRecord*) * static_cast<size_t>(g->count - index));
  g->atoms[index] = atom;
  ++g->count;
}

// Clones the group's atoms into m together with the bonds among them. Here scratchIndex holds an
// atom's position in the group, not a pointer as in cloneResidueAtoms. The returned group belongs
// to the caller.
CenterGroup* AppendCenterGroup(const CenterGroup* g, MoleculeRecord* m) {
  CenterGroup* out = NewCenterGroup(g ? g->count : 0);
  if (!out || !g) return out;
  for (int i = 0; i < g->count; ++i) {
    g->atoms[i]->scratchIndex = i;
    for (int k = 0; k < g->atoms[i]->linkCount; ++k) g->atoms[i]->links[k]->visitMark = 0;
    CenterRecord* c = cloneAtom(m, g->atoms[i]);
    if (c) out->atoms[out->count++] = c;
  }
  // After a failed clone the positions in out no longer match those in g, so the bonds are left
  // out instead of being tied to the wrong atoms.
  if (out->count != g->count) return out;
  std::unordered_set<const CenterRecord*> members(g->atoms, g->atoms + g->count);
  for (int i = 0; i < g->count; ++i)
    for (int k = 0; k < g->atoms[i]->linkCount; ++k) {
      LinkRecord* l = g->atoms[i]->links[k];
      const CenterRecord* o = otherEnd(l, g->atoms[i]);
      // Bonds to atoms outside the group are skipped, since those atoms have no counterpart in out
      // and their scratchIndex is no position in it.
      if (l->visitMark || !members.count(o)) continue;
      insertLink(m, out->atoms[l->center1->scratchIndex], out->atoms[l->center2->scratchIndex], l->type);
      l->visitMark = 1;
    }
  return out;
}

int ObjectCollectionAdd(TypedObject pair, TypedObjectList* list) {
  if (list->count == list->capacity) {
    auto* grown = static_cast<TypedObject*>(
        std::realloc(list->items, sizeof(TypedObject) * static_cast<size_t>(list->capacity + 10)));
    if (!grown) return kErrMemory;
    list->items = grown;
    list->capacity += 10;
  }
  list->items[list->count++] = pair;
  return 0;
}

void* GetFirstObjectByType(const TypedObjectList* list, int type) {
  for (int i = 0; i < list->count; ++i)
    if (list->items[i].type == type) return list->items[i].object;
  return nullptr;
}

// The cursor is the index to go on from and has to start at 0. For entries of types 4, 7, 4 and a
// search for 4, it becomes 1, then 3, and then goes back to 0 as null is returned, ready for
// another pass. An entry of the type with a null object also ends the pass.
void* GetNextObjectByType(const TypedObjectList* list, int type, int* cursor) {
  for (int i = *cursor; i < list->count; ++i)
    if (list->items[i].type == type) {
      if (!list->items[i].object) break;
      *cursor = i + 1;
      return list->items[i].object;
    }
  *cursor = 0;
  return nullptr;
}

CenterGroup* GetCenterNeighborList(const CenterRecord* atom) {
  // There is room for one atom per link, so the loop can store without a capacity test. The caller
  // disposes of the group.
  CenterGroup* g = NewCenterGroup(atom->linkCount > 0 ? atom->linkCount : 1);
  if (!g) return nullptr;
  for (int i = 0; i < atom->linkCount; ++i)
    if (CenterRecord* o = otherEnd(atom->links[i], atom)) g->atoms[g->count++] = o;
  return g;
}

// ---- residues --------------------------------------------------------------------------------------

ResidueRecord* insertResidue(MoleculeRecord* m, const char* name) {
  auto* r = takeRecord<ResidueRecord>(m->residuePool, kResidueStep);
  if (!r) return nullptr;
  if (!appendPointer(&m->residues, &m->residueCount, &m->residueCapacity, kResidueStep, r)) {
    returnRecord(m->residuePool, r);
    return nullptr;
  }
  // The residue owns this copy of the name, and removeResidue frees it.
  if (name) r->name = strdup(name);
  r->molecule = m;
  return r;
}

int removeResidue(MoleculeRecord* m, ResidueRecord* r) {
  if (!m || !r) return 0;
  if (r->name) {
    releaseLabel(&m->labels, r->name);
    std::free(r->name);
  }
  // A chain lives as long as some residue belongs to it, so it goes with its last one. If others
  // remain and r was the head, the head is cleared, and VerifyChainHeads can then find a new one.
  if (r->chain) {
    bool shared = false;
    for (int i = 0; i < m->residueCount && !shared; ++i)
      shared = m->residues[i] != r && m->residues[i]->chain == r->chain;
    if (!shared) removeChain(m, r->chain);
    else if (r->chain->head == r) r->chain->head = nullptr;
  }
  if (r->record) dropRecord(r);
  // Atoms it still lists no longer point at it.
  for (int i = 0; i < r->atomCount; ++i)
    if (r->atoms[i] && r->atoms[i]->residue == r) r->atoms[i]->residue = nullptr;
  std::free(r->atoms);
  // Everything the residue owns must be gone by now. The list entry can still be removed
  // afterwards, because removePointer only compares the pointer.
  returnRecord(m->residuePool, r);
  removePointer(m->residues, &m->residueCount, r);
  return 0;
}

int deleteResidue(ResidueRecord* r) {
  if (!r) return 0;
  MoleculeRecord* m = r->molecule;
  // Open valences first, then the rest, each from the end; the list is pruned after every delete
  // because a delete may take listed open valences with it.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = r->atomCount - 1; i >= 0; i = std::min(i - 1, r->atomCount - 1)) {
      CenterRecord* a = r->atoms[i];
      if (pass == 0 && !CenterIsEmptyValence(a)) continue;
      removeCenterFromResidue(r, a);
      deleteAtom(m, a);
      pruneDeadAtoms(r);
    }
  return removeResidue(m, r);
}

int addResidueCenters(ResidueRecord* r, CenterRecord* const* atoms, int n) {
  if (!r || !atoms || n <= 0) return kErrParam;
  // The array also grows when the atoms would just fit: with capacity 10, 7 atoms listed and 3 to
  // add, it grows to 13. On failure nothing has been added yet.
  if (n >= r->atomCapacity - r->atomCount) {
    auto* grown = static_cast<CenterRecord**>(
        std::realloc(r->atoms, sizeof(CenterRecord*) * static_cast<size_t>(r->atomCapacity + n)));
    if (!grown) return kErrMemory;
    r->atoms = grown;
    r->atomCapacity += n;
  }
  for (int i = 0; i < n; ++i) {
    r->atoms[r->atomCount++] = atoms[i];
    if (!(atoms[i]->flags & kCenterOpenValence)) atoms[i]->residue = r;
  }
  return 0;
}

int addSingleResidueCenter(ResidueRecord* r, CenterRecord* atom) {
  if (!r || !atom) return kErrParam;
  if (r->atomCount == r->atomCapacity) {
    auto* grown = static_cast<CenterRecord**>(
        std::realloc(r->atoms, sizeof(CenterRecord*) * static_cast<size_t>(r->atomCapacity + 25)));
    if (!grown) return kErrMemory;
    r->atoms = grown;
    r->atomCapacity += 25;
  }
  r->atoms[r->atomCount++] = atom;
  // An open valence is listed without pointing back, so its residue cannot be found through the
  // atom's own field.
  if (!(atom->flags & kCenterOpenValence)) atom->residue = r;
  return 0;
}

void removeCenterFromResidue(ResidueRecord* r, CenterRecord* atom) {
  if (!r || !atom) return;
  for (int i = 0; i < r->atomCount; ++i)
    if (r->atoms[i] == atom) {
      std::memmove(r->atoms + i, r->atoms + i + 1,
                   sizeof(CenterRecord*) * static_cast<size_t>(r->atomCount - i - 1));
      --r->atomCount;
      break;
    }
  // The back pointer is cleared even if the atom was not in the list.
  atom->residue = nullptr;
  // A nucleotide or peptide record names its backbone atoms directly. When one of them leaves, the
  // whole record is dropped, so that it does not keep a pointer to an atom that may be deleted
  // next, as in deleteResidue.
  if (const NucleotideRecord* n = nucleotideOf(r)) {
    if (atom == n->atomP || atom == n->atomO1P || atom == n->atomO2P || atom == n->atomO3 ||
        atom == n->atomO5)
      dropRecord(r);
  } else if (const PeptideRecord* p = peptideOf(r)) {
    if (atom == p->atomN || atom == p->atomCA || atom == p->atomO || atom == p->atomC) dropRecord(r);
  }
}

// Meant for use after an atom or its bonds have changed: a record that no longer passes its
// validity test is dropped, while the residue stays as a plain one.
void ValidateCenterResidue(CenterRecord* atom) {
  ResidueRecord* r = atom ? atom->residue : nullptr;
  if (!r) return;
  if ((r->kind == kResidueNucleotide && !IsValidNucleotide(nucleotideOf(r))) ||
      (r->kind == kResiduePeptide && !IsValidPeptide(peptideOf(r))))
    dropRecord(r);
}

ResidueRecord* ReturnLinkedRes(const CenterRecord* atom, const ResidueRecord* r) {
  if (!atom || !r) return nullptr;
  for (int i = 0; i < atom->linkCount; ++i) {
    const CenterRecord* o = otherEnd(atom->links[i], atom);
    if (!o) return nullptr;
    ResidueRecord* other = o->residue;
    // Only residues of the same kind that both still have their record can follow each other in a
    // chain.
    if (!other || other == r || other->kind != r->kind || !other->record || !r->record) continue;
    // Peptides are joined solely by a bond between the C of one and the N of the other, so other
    // cross links between residues do not lead the walk astray.
    if (r->kind == kResiduePeptide) {
      const auto* mine = static_cast<const PeptideRecord*>(r->record);
      const auto* theirs = static_cast<const PeptideRecord*>(other->record);
      if ((atom == mine->atomN && o == theirs->atomC) || (atom == mine->atomC && o == theirs->atomN))
        return other;
    } else if (r->kind == kResidueNucleotide) {
      const auto* mine = static_cast<const NucleotideRecord*>(r->record);
      const auto* theirs = static_cast<const NucleotideRecord*>(other->record);
      if ((atom == mine->atomO3 && o != theirs->atomO5) || (atom == mine->atomO5 && o != theirs->atomO3))
        return other;
    }
  }
  return nullptr;
}

// A peptide's next residue lies across its atomC, a nucleotide's across its atomO5; GetPrevResidue
// uses atomN and atomO3. Residues of any other kind have no neighbours here, so every chain walk
// ends at them.
ResidueRecord* GetNextResidue(const ResidueRecord* r) {
  if (const PeptideRecord* p = peptideOf(r)) return p->atomC ? ReturnLinkedRes(p->atomC, r) : nullptr;
  if (const NucleotideRecord* n = nucleotideOf(r)) return n->atomO5 ? ReturnLinkedRes(n->atomO5, r) : nullptr;
  return nullptr;
}

ResidueRecord* GetPrevResidue(const ResidueRecord* r) {
  if (const PeptideRecord* p = peptideOf(r)) return p->atomN ? ReturnLinkedRes(p->atomN, r) : nullptr;
  if (const NucleotideRecord* n = nucleotideOf(r)) return n->atomO3 ? ReturnLinkedRes(n->atomO3, r) : nullptr;
  return nullptr;
}

// The head keeps its number and the others count on from it: a head with 5 and two followers gives
// 5, 6, 7 and a nextSeqNo of 8. The walk ends where the chain changes, at the head again, or at
// the step limit, and residues it does not reach keep their numbers.
void RenumberResidues(ChainRecord* c) {
  if (!c || !c->head) return;
  int n = c->head->seqNo;
  int steps = chainWalkLimit(c->head);
  for (ResidueRecord* r = GetNextResidue(c->head); r && r != c->head && r->chain == c && steps-- > 0;
       r = GetNextResidue(r))
    r->seqNo = ++n;
  c->nextSeqNo = n + 1;
}

// The upper and lower 16 bits are settled separately, and a half that is zero in the residue is
// taken from the molecule. A residue value of 0x00020000 over a molecule value of 0x00010004 gives
// 0x00020004.
unsigned GetResDisplayModel(const ResidueRecord* r) {
  const unsigned w = r->molecule && r->molecule->mainStructure
                         ? static_cast<unsigned>(r->molecule->mainStructure->display.modelOptions)
                         : 0;
  const unsigned upper =
      (r->ribbonDisplay & 0xFFFF0000u) ? (r->ribbonDisplay & 0xFFFF0000u) : (w & 0xFFFF0000u);
  const unsigned lower = (r->ribbonDisplay & 0xFFFFu) ? (r->ribbonDisplay & 0xFFFFu) : (w & 0xFFFFu);
  return upper | lower;
}

// ---- peptides -------------------------------------------------------------------------------------

PeptideRecord* insertPeptide(MoleculeRecord* m, int code, ResidueRecord* r) {
  auto* p = takeRecord<PeptideRecord>(m->peptidePool, kPeptideStep);
  if (!p) return nullptr;
  if (!appendPointer(&m->peptides, &m->peptideCount, &m->peptideCapacity, kPeptideStep, p)) {
    returnRecord(m->peptidePool, p);
    return nullptr;
  }
  p->residue = r;
  // The residue and the record point at each other, and kind is set together with record because
  // peptideOf relies on the two agreeing.
  if (r) r->kind = kResiduePeptide, r->record = p;
  if (code > 0) p->code = code;
  return p;
}

// Leaves the residue's kind and record as they are. Whoever calls this directly must reset them,
// as dropRecord does, or the residue would go on pointing at a record that is back in the pool.
int removePeptide(MoleculeRecord* m, PeptideRecord* p) {
  if (!m || !p) return 0;
  returnRecord(m->peptidePool, p);
  removePointer(m->peptides, &m->peptideCount, p);
  return 0;
}

int PepNameToCode(const char* name) {
  if (!name) return -1;
  for (int c = 1; c <= 20; ++c)
    if (strcasecmp(name, kAminoAcids[c]) == 0) return c;
  return -1;
}

const char* PepCodeToName(int code) { return code >= 1 && code <= 20 ? kAminoAcids[code] : ""; }

// Set pointers are not enough for a peptide: the bonds N-CA, CA-C and C-O must exist too.
// IsValidNucleotide looks at the pointers alone.
int IsValidPeptide(const PeptideRecord* p) {
  return p && p->atomN && p->atomCA && p->atomC && p->atomO && isBonded(p->atomN, p->atomCA) &&
                 isBonded(p->atomCA, p->atomC) && isBonded(p->atomC, p->atomO)
             ? 1
             : 0;
}

const char* GetPepLabel(const PeptideRecord* p) { return p && p->residue ? p->residue->name : nullptr; }

namespace {

PeptideRecord* neighbourAcross(const CenterRecord* atom, const PeptideRecord* p, bool skipO) {
  if (!atom || !atom->residue) return nullptr;
  for (int i = 0; i < atom->linkCount; ++i) {
    const CenterRecord* o = otherEnd(atom->links[i], atom);
    // Passes over the peptide's own backbone, hydrogens and atoms without a residue. The first
    // link that does lead into another residue decides, and the answer is null if that residue is
    // no peptide.
    if (!o || o == p->atomCA || (skipO && o == p->atomO) || o->atomicNumber == 1 || !o->residue ||
        o->residue == atom->residue)
      continue;
    return peptideOf(o->residue);
  }
  return nullptr;
}

}  // namespace

PeptideRecord* GetNitrogenNeighbor(const PeptideRecord* p) {
  return p ? neighbourAcross(p->atomN, p, false) : nullptr;
}
PeptideRecord* GetCarbonNeighbor(const PeptideRecord* p) {
  return p ? neighbourAcross(p->atomC, p, true) : nullptr;
}

CenterRecord* GetCarbonValence(const PeptideRecord* p) {
  return p && p->atomC ? firstOpenNeighbour(p->atomC) : nullptr;
}

// Offers an open valence only while the nitrogen has fewer than two heavy neighbours. Once CA and
// the carbon of a previous residue are both bonded, the nitrogen counts as taken and null is
// returned.
CenterRecord* GetNitrogenValence(const PeptideRecord* p) {
  if (!p || !p->atomN) return nullptr;
  int heavy = 0;
  CenterRecord* last = nullptr;
  for (int i = 0; i < p->atomN->linkCount; ++i) {
    CenterRecord* o = otherEnd(p->atomN->links[i], p->atomN);
    if (!o) continue;
    if (o->atomicNumber > 1) ++heavy;
    if (o->flags & kCenterOpenValence) last = o;
  }
  return heavy < 2 ? last : nullptr;
}

// Copies the template's residue, record, atoms and inner bonds into m. The template must have a
// residue, and its atoms and links serve as scratch space during the copy. The new residue is not
// put into a chain.
PeptideRecord* PeptideCopy(MoleculeRecord* m, const PeptideRecord* t) {
  const ResidueRecord* tr = t->residue;
  ResidueRecord* r = insertResidue(m, tr->name);
  if (!r) return nullptr;
  PeptideRecord* p = insertPeptide(m, t->code, r);
  r->atoms = static_cast<CenterRecord**>(
      std::calloc(static_cast<size_t>(std::max(tr->atomCount, 1)), sizeof(CenterRecord*)));
  if (!p || !r->atoms) {
    // The record is cleared by hand so that removeResidue does not hand the same peptide back to
    // the pool a second time.
    if (p) removePeptide(m, p), r->record = nullptr;
    removeResidue(m, r);
    return nullptr;
  }
  cloneResidueAtoms(m, tr, r);
  auto clone = cloneOf;
  // This has to happen before cloneResidueBonds, which wipes the scratchIndex values that cloneOf
  // reads.
  p->atomN = clone(t->atomN), p->atomCA = clone(t->atomCA), p->atomO = clone(t->atomO),
  p->atomC = clone(t->atomC);
  cloneResidueBonds(m, tr);
  return p;
}

void PeptideSetPsiPhi(PeptideRecord* p, double psi, double phi) {
  if (!p || !p->atomN || !p->atomCA || !p->atomC) return;
  CenterRecord* xc = firstOpenNeighbour(p->atomC);
  CenterRecord* xn = firstOpenNeighbour(p->atomN);
  // Both angles are measured to an open valence, so C and N must each have one; otherwise nothing
  // is moved.
  if (!xc || !xn) return;
  const double nowPsi = dihedralDeg(p->atomN, p->atomCA, p->atomC, xc);
  for (int i = 0; i < p->atomC->linkCount; ++i) {
    CenterRecord* o = otherEnd(p->atomC->links[i], p->atomC);
    // The atoms turn by the difference between the wanted and the present angle: from 180 to 120
    // degrees is a turn of -60. Only direct neighbours of C other than CA move, so what lies
    // beyond them stays in place.
    if (o && o != p->atomCA) rotateAbout(o, p->atomCA, p->atomC, (psi - nowPsi) * 0.017453292519943295);
  }
  // Code 20 is PRO, whose nitrogen is part of a ring. Turning its neighbours would pull the ring
  // apart, so phi is left alone.
  if (p->code != 20) {
    const double nowPhi = dihedralDeg(xn, p->atomN, p->atomCA, p->atomC);
    for (int i = 0; i < p->atomN->linkCount; ++i) {
      CenterRecord* o = otherEnd(p->atomN->links[i], p->atomN);
      // The dihedral's first atom turns about N-CA; turned about CA-N it follows the angle's sign.
      if (o && o != p->atomCA) rotateAbout(o, p->atomCA, p->atomN, (phi - nowPhi) * 0.017453292519943295);
    }
  }
  for (CenterRecord* c : {p->atomN, p->atomC})
    for (int i = 0; i < c->linkCount; ++i) orientLink(c->links[i]);
}

// ---- nucleotides ---------------------------------------------------------------------------------------

int NucLetterToCode(const char* text) {
  if (!text) return -1;
  const size_t n = std::strlen(text);
  if (n == 0 || n > 2 || (n == 2 && text[0] != '+')) return -1;
  switch (text[n - 1]) {
    case 'A': case 'a': return 1;
    case 'G': case 'g': return 2;
    case 'T': case 't': return 3;
    case 'C': case 'c': return 4;
    case 'U': case 'u': return 5;
    default: return -1;
  }
}

NucleotideRecord* insertNucleotide(MoleculeRecord* m, const char* name, ResidueRecord* r) {
  auto* n = takeRecord<NucleotideRecord>(m->nucleotidePool, kNucleotideStep);
  if (!n) return nullptr;
  if (!appendPointer(&m->nucleotides, &m->nucleotideCount, &m->nucleotideCapacity, kNucleotideStep, n)) {
    returnRecord(m->nucleotidePool, n);
    return nullptr;
  }
  n->residue = r;
  if (r) r->kind = kResidueNucleotide, r->record = n;
  // The code comes from the name and is -1 if the name is not a known letter; the record is made
  // all the same.
  n->code = NucLetterToCode(name);
  n->ringStart = 0;
  return n;
}

int removeNucleotide(MoleculeRecord* m, NucleotideRecord* n) {
  if (!m || !n) return 0;
  returnRecord(m->nucleotidePool, n);
  removePointer(m->nucleotides, &m->nucleotideCount, n);
  return 0;
}

int IsValidNucleotide(const NucleotideRecord* n) {
  return n && n->atomO3 && n->atomO5 && n->atomO1P && n->atomO2P && n->atomP ? 1 : 0;
}

const char* GetNucLabel(const NucleotideRecord* n) { return n && n->residue ? n->residue->name : nullptr; }

}  // namespace qv::molecule

namespace qv::molecule {

namespace {

NucleotideRecord* nucleotideAcross(const CenterRecord* atom, const NucleotideRecord* n,
                                   bool skipPhosphateOxygens) {
  if (!atom || !atom->residue) return nullptr;
  for (int i = 0; i < atom->linkCount; ++i) {
    const CenterRecord* o = otherEnd(atom->links[i], atom);
    // On the way out from the phosphorus its own two oxygens are passed over. The first link into
    // another residue settles the result, which is null when that residue is not a nucleotide.
    if (!o || (skipPhosphateOxygens && (o == n->atomO1P || o == n->atomO2P))) continue;
    if (o->residue && o->residue != atom->residue) return nucleotideOf(o->residue);
  }
  return nullptr;
}

// Depth-first search for a ring of six carbon or nitrogen atoms. visitMark holds the depth of an
// atom on the current path, and the ring closes only when the sixth atom has the first as a
// neighbour, so five-membered rings are not reported. Each atom is unmarked again on the way back,
// whether a ring was found or not, so another start can use it.
bool ringWalk(CenterRecord* atom, int d, CenterRecord* ring[6]) {
  if (atom->atomicNumber != 6 && atom->atomicNumber != 7) return false;
  atom->visitMark = d;
  ring[d - 1] = atom;
  for (int i = 0; i < atom->linkCount; ++i) {
    CenterRecord* o = otherEnd(atom->links[i], atom);
    if (!o) continue;
    if (o->visitMark == 1 && d == 6) {
      atom->visitMark = 0;
      return true;
    }
    if (o->visitMark == 0 && d <= 5 && ringWalk(o, d + 1, ring)) {
      atom->visitMark = 0;
      return true;
    }
  }
  atom->visitMark = 0;
  ring[d - 1] = nullptr;
  return false;
}

}  // namespace

NucleotideRecord* GetOxygenNeighbor(const NucleotideRecord* n) {
  return n ? nucleotideAcross(n->atomO3, n, false) : nullptr;
}
NucleotideRecord* GetPhosphorusNeighbor(const NucleotideRecord* n) {
  return n ? nucleotideAcross(n->atomP, n, true) : nullptr;
}

int NucleotideRingFind(NucleotideRecord* n, CenterRecord* ring[6]) {
  ResidueRecord* r = n ? n->residue : nullptr;
  if (!r || r->atomCount == 0) return 0;
  for (int i = 0; i < r->atomCount; ++i) r->atoms[i]->visitMark = 0;
  // Atoms may have left the list since the last search, so the remembered start can lie past its
  // end.
  if (n->ringStart >= r->atomCount) n->ringStart = 0;
  for (int k = 0; k < r->atomCount; ++k) {
    // The search begins where the last one succeeded and wraps round: with 20 atoms and a
    // ringStart of 8 it tries 8 to 19, then 0 to 7. Repeated calls on an unchanged residue thus
    // find the same ring at the first try.
    const int start = (n->ringStart + k) % r->atomCount;
    if (ringWalk(r->atoms[start], 1, ring)) {
      n->ringStart = start;
      return 1;
    }
  }
  return 0;
}

int NucleotideGetRingCenter(NucleotideRecord* n, double c[3]) {
  CenterRecord* ring[6];
  if (!NucleotideRingFind(n, ring)) return 0;
  double s[3] = {0, 0, 0};
  for (const CenterRecord* a : ring) s[0] += a->x, s[1] += a->y, s[2] += a->z;
  for (int k = 0; k < 3; ++k) c[k] = s[k] * 0.16666666666666666;
  return 1;
}

int NucleotideGetRingCenterNormal(NucleotideRecord* n, double c[3], double normal[3]) {
  CenterRecord* ring[6];
  if (!NucleotideRingFind(n, ring)) return 0;
  // This searches again but starts from the ringStart just stored, so the center belongs to the
  // same ring as the normal.
  NucleotideGetRingCenter(n, c);
  // Every second atom of the ring spans a wide triangle, whose cross product gives the normal. Its
  // sign follows the direction in which the ring was walked. If the three atoms lie in a line
  // there is no normal and 0 is returned, although c is already filled.
  const double u[3] = {ring[2]->x - ring[0]->x, ring[2]->y - ring[0]->y, ring[2]->z - ring[0]->z};
  const double v[3] = {ring[4]->x - ring[0]->x, ring[4]->y - ring[0]->y, ring[4]->z - ring[0]->z};
  double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len == 0) return 0;
  for (int k = 0; k < 3; ++k) normal[k] = w[k] / len;
  return 1;
}

int NucleotideGetRingNormal(NucleotideRecord* n, double normal[3]) {
  double c[3];
  return NucleotideGetRingCenterNormal(n, c, normal);
}

int NucleotideRingVerify(CenterRecord* const ring[6]) {
  double odd[3] = {0, 0, 0}, even[3] = {0, 0, 0};
  for (int i = 0; i < 6; ++i) {
    double* s = i % 2 == 0 ? odd : even;
    s[0] += ring[i]->x, s[1] += ring[i]->y, s[2] += ring[i]->z;
  }
  const double d =
      std::sqrt((odd[0] - even[0]) * (odd[0] - even[0]) + (odd[1] - even[1]) * (odd[1] - even[1]) +
                (odd[2] - even[2]) * (odd[2] - even[2]));
  return d <= 0.5 ? 1 : 0;
}

// Makes a nucleotide residue from the first n atoms of the group, which are listed and not cloned.
// g->molecule must be set beforehand, as NewCenterGroup does not do it.
int MakeNucRecord(CenterGroup* g, const char* name, int n, int iO3, int iO5) {
  ResidueRecord* r = insertResidue(g->molecule, name);
  if (!r) return kErrMemory;
  NucleotideRecord* rec = insertNucleotide(g->molecule, name, r);
  if (!rec) return kErrMemory;
  if (int st = addResidueCenters(r, g->atoms, n)) return st;
  rec->ringStart = 0;
  // The residue's list was empty before, so positions in the group are also positions in r->atoms.
  // Both indices must be below n.
  rec->atomO3 = r->atoms[iO3];
  rec->atomO5 = r->atoms[iO5];
  return ObjectCollectionAdd({4, rec}, &g->objects);
}

NucleotideRecord* NucleotideCopy(MoleculeRecord* m, const NucleotideRecord* t) {
  const ResidueRecord* tr = t->residue;
  ResidueRecord* r = insertResidue(m, tr->name);
  if (!r) return nullptr;
  // The code is worked out again from the residue's name, not copied from t, unlike in
  // PeptideCopy.
  NucleotideRecord* n = insertNucleotide(m, tr->name, r);
  r->atoms = static_cast<CenterRecord**>(
      std::calloc(static_cast<size_t>(std::max(tr->atomCount, 1)), sizeof(CenterRecord*)));
  if (!n || !r->atoms) {
    if (n) removeNucleotide(m, n), r->record = nullptr;
    removeResidue(m, r);
    return nullptr;
  }
  cloneResidueAtoms(m, tr, r);
  auto clone = cloneOf;
  // As with peptides, the named atoms are looked up while scratchIndex still leads to the clones.
  n->atomP = clone(t->atomP), n->atomO1P = clone(t->atomO1P), n->atomO2P = clone(t->atomO2P);
  n->atomO3 = clone(t->atomO3), n->atomO5 = clone(t->atomO5);
  cloneResidueBonds(m, tr);
  return n;
}

}  // namespace qv::molecule

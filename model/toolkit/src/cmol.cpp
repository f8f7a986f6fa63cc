// The toolkit molecule: life cycle, accessors, bond links, messages, scratch blocks and the
// conversion from the application's structure.
#include "qv/toolkit/cmol.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;
using qv::molecule::servicesOf;
using qv::molecule::kCenterFrozen;

namespace qv::toolkit {

namespace {

// Holds the toolkit molecule in C heap memory: building, editing, searching and freeing it, and
// filling it from the application's structure. Atoms lie in one array that may move as it grows,
// while bonds are allocated singly, so that pointers to them in the bond links survive. The links
// are an optional index: createBondlink builds them, addAtom, addBond and removeBond keep them up
// to date, and the C_set functions do not touch them, so they are built after the setters are
// done. The message buffer and the scratch table are shared by the whole process.
char gOutput[kToolkitOutputSize];  // process-wide: the toolkit's one message buffer

// size is the number of bytes last requested for p; staticMalloc compares against it to decide
// whether to enlarge.
struct ScratchBlock {
  void* p;
  std::size_t size;
};
ScratchBlock gScratch[kMaxScratchBlocks];  // process-wide: the scratch-block table
int gScratchCount = 0;

char* dup(const char* t) { return t ? strdup(t) : nullptr; }

// Enlarges an array and never shrinks it. New elements are zeroed: going from 3 to 5 clears
// elements 3 and 4. On failure array and count are unchanged and still valid. The elements are
// moved bytewise, so T must be a plain struct or pointer.
template <class T>
bool growTo(T*& array, int& count, int wanted) {
  if (wanted <= count) return true;
  void* p = std::realloc(array, sizeof(T) * static_cast<std::size_t>(wanted));
  if (!p) return false;
  array = static_cast<T*>(p);
  std::memset(array + count, 0, sizeof(T) * static_cast<std::size_t>(wanted - count));
  count = wanted;
  return true;
}

// wanted becomes the new count as it stands, so it must not be below the current one; C_setBond
// passes the larger of the two for this reason.
bool growBonds(C_mol* m, int wanted) {
  const int old = m->bondCount;
  // Growth works on a copy of the count, because the new pointers are null until the loop has
  // filled them.
  int count = old;
  if (!growTo(m->bonds, count, wanted)) return false;
  for (int i = old; i < wanted; ++i) {
    m->bonds[i] = static_cast<C_bond*>(std::calloc(1, sizeof(C_bond)));
    if (!m->bonds[i]) {
      // Only the bonds that really exist are counted, so cleanMol can still release the molecule
      // correctly.
      m->bondCount = i;
      return false;
    }
  }
  m->bondCount = wanted;
  return true;
}

// Frees the link nodes only; the bonds they point to belong to the molecule.
void freeList(C_bondlink* l) {
  while (l) {
    C_bondlink* n = l->next;
    std::free(l);
    l = n;
  }
}

// Appends at the tail, so each atom lists its bonds in the order they were linked.
bool appendLink(C_bondlink** head, C_bond* bond) {
  auto* n = static_cast<C_bondlink*>(std::calloc(1, sizeof(C_bondlink)));
  if (!n) return false;
  n->bond = bond;
  while (*head) head = &(*head)->next;
  *head = n;
  return true;
}

void emit(const char* text) { std::fputs(text, stdout); }

void wrapped(const char* head, const char* format, va_list args) {
  char work[kToolkitOutputSize];
  std::vsnprintf(work, sizeof work, format, args);
  // Head, text and line break, cut to the output buffer.
  std::string text = std::string(head) + "\n" + work + "\n";
  // One byte is kept back for the terminator that the copy below includes.
  text.resize(std::min(text.size(), kToolkitOutputSize - 1));
  std::memcpy(gOutput, text.c_str(), text.size() + 1);
  emit(gOutput);
}

}  // namespace

// ---- life cycle ---------------------------------------------------------------------------------

C_mol* createMol() { return static_cast<C_mol*>(std::calloc(1, sizeof(C_mol))); }

void cleanMol(C_mol* m) {
  if (!m) return;
  // Must come before the count is cleared, since the number of link lists is taken from atomCount.
  freeBondlink(m);
  for (int i = 0; i < m->ringCount; ++i) {
    if (m->rings[i]) std::free(m->rings[i]->atoms);
    std::free(m->rings[i]);
  }
  std::free(m->rings);
  std::free(m->name);
  for (int i = 0; i < m->atomCount; ++i) freeAtom(&m->atoms[i]);
  std::free(m->atoms);
  for (int i = 0; i < m->bondCount; ++i) std::free(m->bonds[i]);
  std::free(m->bonds);
  std::free(m->constraints);
  std::free(m->transitions);
  std::free(m->selectedBonds);
  std::free(m->selectedRings);
  // Leaves an empty molecule that can be filled again or handed to cleanMol once more.
  std::memset(m, 0, sizeof *m);
}

void freeMol(C_mol* m) {
  if (!m) return;
  cleanMol(m);
  std::free(m);
}

C_mol* C_createMolecule(int atoms, int bonds, int constraints, int transitions) {
  C_mol* m = createMol();
  if (!m) return nullptr;
  // growTo needs a count that starts at 0 for each array; n serves in turn, and is stored
  // afterwards whether or not the growth succeeded.
  int n = 0;
  bool ok = growTo(m->atoms, m->atomCount, atoms) && growBonds(m, bonds);
  n = 0;
  ok = ok && growTo(m->constraints, n, constraints);
  m->constraintCount = n;
  n = 0;
  ok = ok && growTo(m->transitions, n, transitions);
  m->transitionCount = n;
  for (int i = 0; ok && i < m->constraintCount; ++i) {
    C_constraint& c = m->constraints[i];
    // Zeroed entries would refer to atom 0, so unused constraint atoms are set to -1.
    c.a = c.b = c.c = c.d = -1;
  }
  if (!ok) {
    freeMol(m);
    return nullptr;
  }
  return m;
}

void C_freeMolecule(C_mol* m) {
  // This releases the scratch blocks of the whole process, not only those used for this molecule,
  // so no pointer from staticMalloc may be used afterwards.
  freeMol(m);
  staticFree();
}

void* C_startAlloc(void* p) { return p; }
void* C_endAlloc(void* p) { return p; }

// ---- get and set ----------------------------------------------------------------------------------

int C_getName(const C_mol* m, const char** name) {
  *name = m->name;
  return 1;
}

int C_setName(C_mol* m, const char* name) {
  // The old name is freed before the new one is copied, so name must not point into the molecule's
  // own name.
  std::free(m->name);
  m->name = dup(name);
  return 1;
}

// Any output pointer may be null. The label is lent, not copied, and lives until the atom is
// relabelled or freed.
int C_getAtom(const C_mol* m, int i, int* element, int* frozen, const char** label, double* x, double* y,
              double* z) {
  if (i < 0 || i >= m->atomCount) return 0;
  const C_atom& a = m->atoms[i];
  if (element) *element = a.atomicNumber;
  if (frozen) *frozen = a.frozen;
  if (label) *label = a.label;
  if (x) *x = a.x;
  if (y) *y = a.y;
  if (z) *z = a.z;
  return 1;
}

int C_setAtom(C_mol* m, int i, int element, int frozen, const char* label, double x, double y, double z) {
  // An index past the end enlarges the array and leaves zeroed atoms in between: setting atom 5 of
  // a molecule with 2 gives 6 atoms. Growth may move the array, so C_atom pointers held elsewhere
  // become invalid.
  if (i < 0 || !growTo(m->atoms, m->atomCount, i + 1)) return 0;
  C_atom& a = m->atoms[i];
  a.atomicNumber = element;
  a.frozen = frozen;
  std::free(a.label);
  a.label = dup(label);
  a.x = x, a.y = y, a.z = z;
  return 1;
}

int C_getBond(const C_mol* m, int i, int* a, int* b, int* type) {
  if (i < 0 || i >= m->bondCount) return 0;
  if (a) *a = m->bonds[i]->a;
  if (b) *b = m->bonds[i]->b;
  if (type) *type = m->bonds[i]->type;
  return 1;
}

int C_setBond(C_mol* m, int i, int a, int b, int type) {
  if (i < 0 || !growBonds(m, i + 1 > m->bondCount ? i + 1 : m->bondCount)) return 0;
  m->bonds[i]->a = a, m->bonds[i]->b = b, m->bonds[i]->type = type;
  return 1;
}

int C_getConstraint(const C_mol* m, int i, int* a, int* b, int* c, int* d, double* value, double* value2) {
  if (i < 0 || i >= m->constraintCount) return 0;
  // Unlike in C_getAtom and C_getBond, all output pointers must be given here.
  const C_constraint& k = m->constraints[i];
  *a = k.a, *b = k.b, *c = k.c, *d = k.d, *value = k.value, *value2 = k.value2;
  return 1;
}

int C_setConstraint(C_mol* m, int i, int a, int b, int c, int d, double value, double value2) {
  if (i < 0 || !growTo(m->constraints, m->constraintCount, i + 1)) return 0;
  m->constraints[i] = C_constraint{a, b, c, d, value, value2};
  return 1;
}

int C_getTransition(const C_mol* m, int i, int* a, int* b, int* c, int* d) {
  if (i < 0 || i >= m->transitionCount) return 0;
  const C_transition& t = m->transitions[i];
  *a = t.a, *b = t.b, *c = t.c, *d = t.d;
  return 1;
}

int C_setTransition(C_mol* m, int i, int a, int b, int c, int d) {
  if (i < 0 || !growTo(m->transitions, m->transitionCount, i + 1)) return 0;
  m->transitions[i] = C_transition{a, b, c, d};
  return 1;
}

// ---- atoms and bonds ------------------------------------------------------------------------------

void initAtom(C_atom* a) { std::memset(a, 0, sizeof *a); }
// Releases what the atom owns, its label; the atom itself lies in the molecule's array and is not
// freed.
void freeAtom(C_atom* a) {
  std::free(a->label);
  a->label = nullptr;
}

int addAtom(C_mol* m, double x, double y, double z, int element) {
  const int i = m->atomCount;
  // The link table is enlarged first. Should growing the atoms fail after that, there is merely
  // one unused slot and both counts still agree. The new atom's index is the old atomCount; the
  // return value only reports success.
  if (m->bondlinks) {
    void* p = std::realloc(m->bondlinks, sizeof(C_bondlink*) * static_cast<std::size_t>(i + 1));
    if (!p) return 0;
    m->bondlinks = static_cast<C_bondlink**>(p);
    m->bondlinks[i] = nullptr;
  }
  if (!growTo(m->atoms, m->atomCount, i + 1)) return 0;
  m->atoms[i].atomicNumber = element;
  m->atoms[i].x = x, m->atoms[i].y = y, m->atoms[i].z = z;
  return 1;
}

void initBond(C_bond* b) { std::memset(b, 0, sizeof *b); }
void freeBond(C_bond* b) { (void)b; }  // a bond owns nothing beyond itself

int addBond(C_mol* m, int a, int b, int type) {
  if (!growBonds(m, m->bondCount + 1)) return 0;
  C_bond* bond = m->bonds[m->bondCount - 1];
  bond->a = a, bond->b = b, bond->type = type;
  // A bond whose ends coincide or lie out of range is stored but not linked, so it is invisible to
  // searches through the links.
  if (m->bondlinks && a != b && a >= 0 && b >= 0 && a < m->atomCount && b < m->atomCount)
    if (!appendLink(&m->bondlinks[a], bond) || !appendLink(&m->bondlinks[b], bond)) return 0;
  return 1;
}

int removeBond(C_mol* m, int index) {
  if (index < 0 || index >= m->bondCount) return 0;
  C_bond* bond = m->bonds[index];
  // The links must go before the bond is freed. All atoms are searched, so this works even if the
  // ends of the bond were changed after linking.
  for (int i = 0; m->bondlinks && i < m->atomCount; ++i)
    for (C_bondlink** l = &m->bondlinks[i]; *l;) {
      if ((*l)->bond == bond) {
        C_bondlink* dead = *l;
        *l = dead->next;
        std::free(dead);
      } else {
        l = &(*l)->next;
      }
    }
  std::free(bond);
  // Later bonds move down by one index, but their addresses stay the same.
  std::memmove(m->bonds + index, m->bonds + index + 1,
               sizeof(C_bond*) * static_cast<std::size_t>(m->bondCount - index - 1));
  --m->bondCount;
  return 1;
}

C_bond* getBond(const C_mol* m, int a, int b) {
  // With links only the list of atom a is searched, and its answer is final. Without them, or if a
  // is out of range, the whole bond array is scanned.
  if (m->bondlinks && a >= 0 && a < m->atomCount) {
    for (const C_bondlink* l = m->bondlinks[a]; l; l = l->next)
      if (!emptySlot(l->bond) && otherAtom(l->bond, a) == b) return l->bond;
    return nullptr;
  }
  for (int i = 0; i < m->bondCount; ++i) {
    C_bond* x = m->bonds[i];
    if (!emptySlot(x) && ((x->a == a && x->b == b) || (x->a == b && x->b == a))) return x;
  }
  return nullptr;
}

// Always scans the array, since the links hold bond pointers and no indices.
int getBondNumber(const C_mol* m, int a, int b) {
  for (int i = 0; i < m->bondCount; ++i) {
    const C_bond* x = m->bonds[i];
    if (!emptySlot(x) && ((x->a == a && x->b == b) || (x->a == b && x->b == a))) return i;
  }
  return kToolkitFailure;
}

int getBondAdjAtom(const C_mol* m, const C_bond* bond, int atom) {
  if (!m->bondlinks || atom < 0 || atom >= m->atomCount) return -1;
  int best = -1;
  for (const C_bondlink* l = m->bondlinks[atom]; l; l = l->next) {
    if (l->bond == bond || emptySlot(l->bond)) continue;
    const int o = otherAtom(l->bond, atom);
    // Picks the neighbour with the highest atomic number, the first linked on a tie; among H, O
    // and C it is O. The result is -1 if the atom has no bond other than the given one.
    if (best < 0 || m->atoms[o].atomicNumber > m->atoms[best].atomicNumber) best = o;
  }
  return best;
}

int createBondlink(C_mol* m) {
  freeBondlink(m);
  m->bondlinks =
      static_cast<C_bondlink**>(std::calloc(static_cast<std::size_t>(m->atomCount) + 1, sizeof(C_bondlink*)));
  if (!m->bondlinks) return 0;
  for (int i = 0; i < m->bondCount; ++i) {
    C_bond* b = m->bonds[i];
    if (emptySlot(b) || b->a < 0 || b->b < 0 || b->a >= m->atomCount || b->b >= m->atomCount) continue;
    if (!appendLink(&m->bondlinks[b->a], b) || !appendLink(&m->bondlinks[b->b], b)) {
      freeBondlink(m);
      return 0;
    }
  }
  return 1;
}

void freeBondlink(C_mol* m) {
  if (!m->bondlinks) return;
  // atomCount must still be the number of lists in the table, which is why addAtom enlarges both.
  for (int i = 0; i < m->atomCount; ++i) freeList(m->bondlinks[i]);
  std::free(m->bondlinks);
  m->bondlinks = nullptr;
}

// ---- messages --------------------------------------------------------------------------------------

void printQV(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Longer messages are cut to the buffer. The text stays there for C_getOutput until the next
  // message or C_setOutput replaces it.
  std::vsnprintf(gOutput, sizeof gOutput, format, args);
  va_end(args);
  emit(gOutput);
}

void printQVWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  wrapped("WARNING", format, args);
  va_end(args);
}

void printQVError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  wrapped("ERROR", format, args);
  va_end(args);
}

const char* C_getOutput() { return gOutput; }
void C_setOutput(const char* text) { std::snprintf(gOutput, sizeof gOutput, "%s", text ? text : ""); }
void C_flushOutput() { emit(gOutput); }

// ---- scratch blocks ---------------------------------------------------------------------------------

void* staticMalloc(void* previous, std::size_t size) {
  for (int i = 0; previous && i < gScratchCount; ++i) {
    if (gScratch[i].p != previous) continue;
    // Blocks never shrink. Enlarging keeps the contents but does not clear the added bytes,
    // whereas a new block starts zeroed.
    if (gScratch[i].size < size) {
      void* p = std::realloc(previous, size);
      if (!p) return nullptr;
      gScratch[i] = ScratchBlock{p, size};
    }
    return gScratch[i].p;
  }
  // A null or unknown pointer lands here and is treated as a request for a new block; a full table
  // gives null.
  if (gScratchCount >= kMaxScratchBlocks) return nullptr;
  void* p = std::calloc(1, size ? size : 1);
  if (!p) return nullptr;
  gScratch[gScratchCount++] = ScratchBlock{p, size};
  return p;
}

void staticFree() {
  for (int i = 0; i < gScratchCount; ++i) std::free(gScratch[i].p);
  gScratchCount = 0;
}

int staticBlockCount() { return gScratchCount; }

// ---- conversion ---------------------------------------------------------------------------------------

C_mol* createCMol(StructureRecord* s) {
  MoleculeRecord* owner = s ? s->molecule : nullptr;
  if (!owner) return nullptr;
  C_mol* m =
      C_createMolecule(s->centerCount, s->linkCount, owner->constraintCount, NumberOfTransitions(owner));
  if (!m) {
    servicesOf(owner).status->beep();
    return nullptr;
  }
  // Numbers the atoms by overwriting their scratchIndex. This has to happen before indexOf is
  // used.
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  auto indexOf = [&](const CenterRecord* c) -> int {
    if (!c) return -1;
    const std::intptr_t k = c->scratchIndex;
    // Comparing with the atom at that position rejects atoms of other structures, whose
    // scratchIndex may hold a number that merely looks valid. They become -1.
    return k >= 0 && k < s->centerCount && s->centers[k] == c ? static_cast<int>(k) : -1;
  };
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* c = s->centers[i];
    // An atom of number 0 with hybrid 1 is passed on as hydrogen.
    const int z = c->atomicNumber == 0 && c->hybrid == 1 ? 1 : c->atomicNumber;
    C_setAtom(m, i, z, (c->flags & kCenterFrozen) ? 1 : 0, c->label, c->x, c->y, c->z);
  }
  for (int j = 0; j < s->linkCount; ++j) {
    const LinkRecord* l = s->links[j];
    // Links of type 0 leave their slot zeroed instead of being closed up, so bond j still
    // corresponds to link j.
    if (l->type != 0) C_setBond(m, j, indexOf(l->center1), indexOf(l->center2), l->type);
  }
  for (int j = 0; j < owner->constraintCount; ++j) {
    const ConstraintRecord* k = owner->constraints[j];
    C_setConstraint(m, j, indexOf(k->constraintAtoms[0]), indexOf(k->constraintAtoms[1]),
                    indexOf(k->constraintAtoms[2]), indexOf(k->constraintAtoms[3]), k->value, 0);
  }
  int j = 0;
  for (const TransitionRecord* t = owner->transitions; t; t = t->next, ++j)
    C_setTransition(m, j, indexOf(t->source1), indexOf(t->source2), indexOf(t->dest1), indexOf(t->dest2));
  return m;
}

}  // namespace qv::toolkit

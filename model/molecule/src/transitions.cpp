// Reaction arrows drawn on a molecule: from an atom or bond to an atom, a bond or the gap
// between two atoms.
#include <cstdlib>
#include <cstring>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

namespace {

// Keeps the reaction arrows of a molecule as a linked list with the newest first.
// AddTransitionSource starts an arrow at an atom or bond, and AddTransitionDest then works on the
// head of that list until the arrow is complete, or removes it. Marks on atoms and bonds show the
// picks in between.
void clearMarks(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->pickMark = nullptr;
  for (int i = 0; i < s->linkCount; ++i) s->links[i]->picked = 0;
}

}  // namespace

TransitionRecord* NewTransition(MoleculeRecord* m) {
  auto* t = static_cast<TransitionRecord*>(std::calloc(1, sizeof(TransitionRecord)));
  if (!t) return nullptr;
  t->owner = m;
  t->next = m->transitions;
  m->transitions = t;
  return t;
}

// Unlinks the arrow before freeing it. The label is given back to the molecule's label table while
// its text still exists.
void freeTransition(TransitionRecord* t, MoleculeRecord* m) {
  for (TransitionRecord** p = &m->transitions; *p; p = &(*p)->next)
    if (*p == t) {
      *p = t->next;
      break;
    }
  if (t->label) {
    releaseLabel(&m->labels, t->label);
    std::free(t->label);
  }
  std::free(t);
}

void freeTransitionList(MoleculeRecord* m) {
  while (m->transitions) freeTransition(m->transitions, m);
}

int NumberOfTransitions(const MoleculeRecord* m) {
  int n = 0;
  for (const TransitionRecord* t = m->transitions; t; t = t->next) ++n;
  return n;
}

int AddTransitionSource(MoleculeRecord* m, const PickedElement& picked) {
  TransitionRecord* t = NewTransition(m);
  if (!t) return 0;
  clearMarks(m);
  if (picked.kind == 1 && picked.atom) {
    t->source1 = picked.atom;
    picked.atom->pickMark = picked.atom;
  } else if (picked.kind == 8 && picked.bond) {
    t->source1 = picked.bond->center1;
    t->source2 = picked.bond->center2;
    picked.bond->picked = 1;
  }
  t->sourceKind = picked.kind;
  return 1;
}

// Without shift one pick completes the arrow. With shift a first atom is only stored in dest1, and
// a second one fills dest2, which gives the gap between two atoms. Returns 0 only if no arrow was
// started.
int AddTransitionDest(MoleculeRecord* m, const PickedElement& picked, unsigned modifiers) {
  TransitionRecord* t = m->transitions;
  if (!t) return 0;
  const bool shift = (modifiers & 0x200) != 0;
  if (picked.kind == 1 && picked.atom) {
    CenterRecord* a = picked.atom;
    if (t->dest1) {
      // Picking the first target atom again takes it back and leaves the arrow open.
      if (a == t->dest1) {
        t->dest1 = nullptr;
        t->destKind = 0;
        return 1;
      }
      t->dest2 = a;
    } else if (t->sourceKind == 1 && t->source1 == a && !shift) {
      a->pickMark = nullptr;
      freeTransition(t, m);
      return 1;
    } else {
      t->dest1 = a;
    }
    t->destKind = 1;
  } else if (picked.kind == 8 && picked.bond) {
    LinkRecord* b = picked.bond;
    // Picking the source bond again, with its ends in either order, cancels the arrow.
    if (t->sourceKind == 8 && ((t->source1 == b->center1 && t->source2 == b->center2) ||
                               (t->source1 == b->center2 && t->source2 == b->center1))) {
      b->picked = 0;
      freeTransition(t, m);
      return 1;
    }
    t->dest1 = b->center1;
    t->dest2 = b->center2;
    t->destKind = 8;
  }
  // A bond target fills dest2 too, so it completes the arrow even with shift.
  if (t->dest2 || !shift) {
    clearMarks(m);
    t->complete = 1;
    char text[64];
    if (nextFreeString(&m->labels, "Transition ", text) && text[0]) t->label = strdup(text);
    t->marked = 1;
  }
  return 1;
}

}  // namespace qv::molecule

// Reaction arrows drawn on a molecule: from an atom or bond to an atom, a bond or the gap
// between two atoms.
#include <cstdlib>
#include <cstring>

#include "qv/molecule/molecule.h"

namespace qv::inline model {

namespace {

void clearMarks(_Molecule* m) {
  _Structure* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->pickMark = nullptr;
  for (int i = 0; i < s->linkCount; ++i) s->links[i]->picked = 0;
}

}  // namespace

_Transition* NewTransition(_Molecule* m) {
  auto* t = static_cast<_Transition*>(std::calloc(1, sizeof(_Transition)));
  if (!t) return nullptr;
  t->owner = m;
  t->next = m->transitions;
  m->transitions = t;
  return t;
}

void freeTransition(_Transition* t, _Molecule* m) {
  for (_Transition** p = &m->transitions; *p; p = &(*p)->next)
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

void freeTransitionList(_Molecule* m) {
  while (m->transitions) freeTransition(m->transitions, m);
}

int NumberOfTransitions(const _Molecule* m) {
  int n = 0;
  for (const _Transition* t = m->transitions; t; t = t->next) ++n;
  return n;
}

int AddTransitionSource(_Molecule* m, const PickedElement& picked) {
  _Transition* t = NewTransition(m);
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

int AddTransitionDest(_Molecule* m, const PickedElement& picked, unsigned modifiers) {
  _Transition* t = m->transitions;
  if (!t) return 0;
  const bool shift = (modifiers & 0x200) != 0;
  if (picked.kind == 1 && picked.atom) {
    _Center* a = picked.atom;
    if (t->dest1) {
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
    _Link* b = picked.bond;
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
  if (t->dest2 || !shift) {
    clearMarks(m);
    t->complete = 1;
    char text[64];
    if (nextFreeString(&m->labels, "Transition ", text) && text[0]) t->label = strdup(text);
    t->marked = 1;
  }
  return 1;
}

}  // namespace qv::inline model

// The pick modes' collection rules.
#include "qv/builder/pick_modes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "qv/builder/measure.h"
#include "qv/builder/units.h"

using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::editsOf;
using qv::molecule::FoldRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterSearch;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PickedElement;
using qv::molecule::TransitionRecord;

namespace qv::builder {

namespace {

// Keeps the stack of picked objects for the builder's pick modes and turns a finished pick into a
// measurement, an edit of the molecule or a defined point, ligand or plane. A click goes through
// handlePickMode, which pushes it, takes an earlier pick back or refuses it; pickComplete compares
// the stack size with modes[mode].count, and HandlePickResult consumes the stack. They share the
// PickStack: its items with the newest on top, the pickKinds mask of kinds still accepted, and the
// per-mode counts, which both handlers rewrite.
void mark(const BuildPick& e, bool on) {
  if (e.kind == kObjectAtom && e.object) {
    auto* a = static_cast<CenterRecord*>(e.object);
    // An atom's mark is its own address rather than a flag, so null means not picked.
    a->pickMark = on ? a : nullptr;
  } else if (e.kind == kObjectBond && e.object) {
    static_cast<LinkRecord*>(e.object)->picked = on ? 1 : 0;
  }
}

// 0 not stacked, 1 on top, 2 below the top, 3 deeper.
int positionOf(const PickStack& s, int kind, const void* object) {
  // Counts from the top and caps at 3. With items A, B, C the result is 1 for C, 2 for B and 3 for
  // A; with four items the lowest also gives 3.
  const int n = static_cast<int>(s.items.size());
  for (int i = n - 1; i >= 0; --i)
    if (s.items[i].kind == kind && s.items[i].object == object) return std::min(n - i, 3);
  return 0;
}

// Needs a non-empty stack. The mark goes first, while the item can still be read. The kind of the
// new top is added back to the mask, because a later pick may have cleared it; an emptied stack
// needs no such step, since handlePickMode reloads the mask on the next click.
void unpick(PickStack& s) {
  mark(s.items.back(), false);
  s.items.pop_back();
  if (!s.items.empty()) s.pickKinds |= s.items.back().kind;
}

void push(PickStack& s, const BuildPick& e) {
  s.items.push_back(e);
  mark(e, true);
}

// Filter 1 takes only open valences, 2 only atoms that are not open, 3 takes both. With another
// value no atom passes.
bool passesFilter(const CenterRecord* a, int filter) {
  const bool open = (a->flags & kCenterOpenValence) != 0;
  return filter == 3 || (filter == 1 && open) || (filter == 2 && !open);
}

}  // namespace

// A count of 0 means the pick never completes by itself. Modes from kModeAddFragment to
// kModeDelete accept more items than the count, the others need exactly that many: with a count of
// 2, three items complete only the former. The mode must be a valid index, as it is not checked
// here.
bool pickComplete(const PickStack& s, int mode) {
  const int count = s.modes[mode].count;
  if (count == 0) return false;
  const int n = static_cast<int>(s.items.size());
  const bool build = mode >= kModeAddFragment && mode <= kModeDelete;
  return build ? n >= count : n == count;
}

// Delete, conformation and transition modes, and bond breaking, stack the bond itself. In the
// other modes a bond click stands for its two atoms, so a chain can be picked bond by bond.
// Returns 1 when the stack changed, 0 when the bond was refused.
int handlePickBond(PickStack& s, LinkRecord* bond, int mode) {
  if (mode == kModeDelete || mode == kModeAlterConformations || mode == kModeTransition) {
    push(s, BuildPick{kObjectBond, bond, 0});
    return 1;
  }
  if (mode == kModeBreakBond) {
    // A bond to an open valence is not offered for breaking.
    if ((bond->center1->flags & kCenterOpenValence) || (bond->center2->flags & kCenterOpenValence)) return 0;
    push(s, BuildPick{kObjectBond, bond, 0});
    return 1;
  }
  const BuildPick a{kObjectAtom, bond->center1, 0}, b{kObjectAtom, bond->center2, 0};
  const int pa = positionOf(s, kObjectAtom, a.object), pb = positionOf(s, kObjectAtom, b.object);
  // Undoes the last bond click. On A, B, C the bond B-C removes only C; on A, B the bond A-B
  // removes both, because a single leftover atom would not correspond to any bond.
  auto takeBack = [&]() {
    unpick(s);
    if (s.items.size() == 1) unpick(s);
    return 1;
  };
  if (pa == 0 && pb == 0) {
    if (!s.items.empty()) return 0;  // a bond that touches nothing picked
    push(s, a);
    push(s, b);
    return 1;
  }
  // The chain grows only from its top atom: on A, B the bond B-C gives A, B, C. If the other end
  // is already just below the top, this is the last bond again and is taken back; if it lies
  // deeper, the bond would close a ring and is refused.
  if (pa == 1) {
    if (pb == 0) return push(s, b), 1;
    if (pb == 2) return takeBack();
    return 0;
  }
  if (pb == 1) {
    if (pa == 0) return push(s, a), 1;
    if (pa == 2) return takeBack();
    return 0;
  }
  // With one bond picked, the chain may also grow from its other end. On A, B the bond A-C swaps
  // the pair to B, A and pushes C, giving B, A, C. With three or more atoms this is refused, since
  // a swap could not keep the chain in order.
  if (s.items.size() == 2 && ((pa == 2 && pb == 0) || (pb == 2 && pa == 0))) {
    std::swap(s.items[0], s.items[1]);  // the shared atom comes on top
    push(s, pa == 2 ? b : a);
    return 1;
  }
  return 0;
}

// Returns 1 when the click was handled and 0 when it was refused. Handled does not imply a longer
// stack: the click may have taken a pick back, or the atom filter may have turned the atom down.
int handlePickMode(PickStack& s, const BuildPick& e, int mode, unsigned modifiers, bool searching) {
  auto& modes = s.modes;
  if (mode < 0 || mode >= 20 || !e.object) return 0;
  // An empty stack starts a new pick, so the mask narrowed by the previous one is replaced by the
  // mode's full mask before the kind is tested.
  if (s.items.empty()) s.pickKinds = modes[mode].kindMask;
  if (!(s.pickKinds & e.kind)) return 0;
  switch (e.kind) {
    case kObjectAtom: {
      if (mode == kModeSearchDatabase && searching) {
        QVringbell();
        return 0;
      }
      const int at = positionOf(s, e.kind, e.object);
      if (at == 1) {
        // These modes take any number of atoms, so the count is unknown until the top atom is
        // clicked again. Setting it to the current size makes pickComplete true: after A, B, C and
        // C again, the count is 3.
        if (mode == kModeDefinePoint || mode == kModeDefineLigand || mode == kModeDefinePlane)
          modes[mode].count = static_cast<int>(s.items.size());  // a repeated atom ends the pick
        else
          unpick(s);
        return 1;
      }
      if (at > 1) return 0;
      if (passesFilter(static_cast<const CenterRecord*>(e.object), modes[mode].atomFilter)) {
        // An accepted atom closes the mask for the kinds with these bits for the rest of this
        // pick. A rejected atom leaves both mask and stack alone.
        s.pickKinds &= ~(0x70 | 0x8 | 0x80);
        push(s, e);
      }
      (void)modifiers;
      // The count follows the stack, so one accepted atom completes the pick; if the filter
      // rejected the first atom, the count is 0 and the pick stays open.
      if (mode == kModeTransition) modes[mode].count = static_cast<int>(s.items.size());
      return 1;
    }
    case kObjectPoint:
    case kObjectPlane: {
      const int at = positionOf(s, e.kind, e.object);
      if (at == 1) return unpick(s), 1;
      if (at > 1) return 0;
      if (e.kind == kObjectPoint && mode == kModeAngle && s.items.size() > 1) s.pickKinds &= ~0x80;
      if (e.kind == kObjectPlane && mode == kModeAngle &&
          std::any_of(s.items.begin(), s.items.end(), [](const BuildPick& p) { return p.kind == kObjectPlane; }))
        modes[mode].count = 2;  // two planes make the angle
      push(s, e);
      return 1;
    }
    case kObjectCorner: {
      const int at = positionOf(s, e.kind, e.object);
      if (at == 1) return unpick(s), 1;
      if (at > 1) return 0;
      // The mask is replaced, not narrowed, so what the mode allowed at the start no longer
      // matters for the next click.
      s.pickKinds = 7;
      push(s, e);
      return 1;
    }
    case kObjectBond: {
      if (mode == kModeSearchDatabase && searching) {
        QVringbell();
        return 0;
      }
      const int r = handlePickBond(s, static_cast<LinkRecord*>(e.object), mode);
      // Applies also when the bond took atoms back, and then overrides what unpick added to the
      // mask. A refused bond leaves the mask as it was.
      if (r) s.pickKinds = 8;
      if (r && mode == kModeTransition) modes[mode].count = static_cast<int>(s.items.size());
      return r;
    }
    case kObjectDistanceConstraint:
    case kObjectAngleConstraint:
    case kObjectDihedralConstraint:
      // A constraint already names its atoms, so picked on an empty stack it completes the pick
      // alone.
      modes[mode].count = 1;
      push(s, e);
      return 1;
    default:
      return 0;
  }
}

namespace {

std::string printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

bool isConstraintKind(int kind) {
  return kind == kObjectDistanceConstraint || kind == kObjectAngleConstraint || kind == kObjectDihedralConstraint;
}

MeasureObject asMeasure(const BuildPick& p) { return {p.kind, p.object, static_cast<long>(p.detail)}; }

}  // namespace

// Consumes a pick and fills the display. The early returns leave out untouched; the paths that
// reach the end overwrite it, with default values where the mode has nothing to show. The result
// is 1 on those paths, except in transition mode, where it comes from the transition call.
int HandlePickResult(PickStack& s, MoleculeRecord* m, int mode, bool locked, PickResultDisplay* out, unsigned modifiers,
                     bool doubleClick) {
  PickResultDisplay d;
  auto& modes = s.modes;
  PickRecord& rec = s.measured;
  int result = 1;
  switch (mode) {
    case kModeDistance:
    case kModeAngle:
    case kModeDihedral: {
      const int want = mode == kModeDistance ? 2 : mode == kModeAngle ? 3 : 4;
      // Restores the count, which handlePickMode may have lowered to 2 for two planes or to 1 for
      // a constraint.
      modes[mode].count = want;
      PickClearMeasureObject(rec);
      d.unit = mode == kModeDistance ? "Angstroms" : "degrees";
      // A picked constraint shows its stored value instead of a new measurement. Only the top item
      // is consumed here.
      if (!s.items.empty() && isConstraintKind(s.items.back().kind)) {
        auto* k = static_cast<ConstraintRecord*>(s.items.back().object);
        rec.e[0] = asMeasure(s.items.back());
        s.items.pop_back();
        SetPickedConstraint(m, k);
        d.answer = printed(mode == kModeDistance ? "%.3f" : "%.1f", k->value);
        d.constrained = 1;
        d.constrainButton = !locked;
        d.editState = 1;
        break;
      }
      const int n = static_cast<int>(s.items.size());
      // Copied in pick order, so items A, B, C become e[0], e[1], e[2]; the constraint lookups
      // below rely on this.
      for (int i = n - 1; i >= 0; --i) rec.e[i] = asMeasure(s.items[static_cast<size_t>(i)]);
      s.items.clear();
      bool atoms = true;
      for (int i = 0; i < want && i < 4; ++i) atoms = atoms && rec.e[i].kind == kObjectAtom;
      double value = 0;
      if (mode == kModeDistance) {
        // By this point the stack is already empty, but out has not been written.
        if (calcDistance(rec, &value) != 0) return 1;  // two planes that are not parallel: nothing shown
        if (atoms) d.constrained = AcquireDistanceConstraint(m, static_cast<CenterRecord*>(rec.e[0].object),
                                                              static_cast<CenterRecord*>(rec.e[1].object)) != nullptr;
        d.answer = printed("%.3f", value);
      } else if (mode == kModeAngle) {
        // Both pointers lead into the record, so the axis and reference that getAngle yields stay
        // with the measurement. They are zeroed first so that nothing from an earlier angle
        // survives.
        double* axis = rec.rotate;
        double* ref = rec.reference;
        axis[0] = axis[1] = axis[2] = ref[0] = ref[1] = ref[2] = 0;
        if (n == 2) {
          getAngle(rec.e[0], rec.e[1], {}, axis, ref, &value);
          atoms = false;
        } else if (rec.e[1].kind == kObjectPlane) {
          getAngle(rec.e[1], rec.e[0], rec.e[2], axis, ref, &value);
        } else if (rec.e[2].kind == kObjectPlane) {
          getAngle(rec.e[2], rec.e[0], rec.e[1], axis, ref, &value);
        } else {
          getAngle(rec.e[0], rec.e[1], rec.e[2], axis, ref, &value);
        }
        if (atoms)
          d.constrained = AcquireAngleConstraint(m, static_cast<CenterRecord*>(rec.e[0].object), static_cast<CenterRecord*>(rec.e[1].object),
                                                 static_cast<CenterRecord*>(rec.e[2].object)) != nullptr;
        d.answer = printed("%.1f", value);
      } else {
        value = getDihedral(rec.e[0], rec.e[1], rec.e[2], rec.e[3]);
        if (atoms)
          d.constrained = AcquireDihedralConstraint(m, static_cast<CenterRecord*>(rec.e[0].object), static_cast<CenterRecord*>(rec.e[1].object),
                                                    static_cast<CenterRecord*>(rec.e[2].object),
                                                    static_cast<CenterRecord*>(rec.e[3].object)) != nullptr;
        d.answer = printed("%.1f", value);
      }
      // Only a value between atoms can become a constraint or be edited, and only while unlocked.
      d.constrainButton = atoms && !locked;
      d.editState = atoms && !locked ? 2 : 1;
      break;
    }
    case kModeFreeze:
    case kModeAlign:
    case kModeSearchDatabase: {
      if (s.items.empty()) return 0;
      const BuildPick top = s.items.back();
      s.items.pop_back();
      mark(top, false);
      PickClearMeasureObject(rec);
      rec.e[0] = asMeasure(top);
      // A top item that is not an atom is still popped and recorded, but nothing is edited.
      if (top.kind != kObjectAtom) break;
      auto* a = static_cast<CenterRecord*>(top.object);
      // The undo state is saved before the flag changes; geometryChange follows the change and
      // gets the label.
      editsOf(m).saveUndoGeometry(m);
      const char* undo;
      if (mode == kModeFreeze) {
        // Read before the toggle, because the label names what undoing will do: a frozen atom is
        // now unfrozen, so undo offers to freeze it again.
        const bool was = (a->flags & kCenterFrozen) != 0;
        a->flags ^= kCenterFrozen;
        m->changeFlags |= 0x4;
        undo = was ? "Re-freeze Atom" : "Unfreeze Atom";
      } else if (mode == kModeAlign) {
        // Cycles through 0, 1, 2 and back to 0.
        a->alignMark = (a->alignMark + 1) % 3;
        m->changeFlags |= 0x40000000;
        undo = a->alignMark ? "Unalign Atom" : "Realign Atom";
      } else {
        const bool was = (a->flags & kCenterSearch) != 0;
        a->flags ^= kCenterSearch;
        m->changeFlags |= 0x1000000;
        m->mainStructure->needsRebuild = 1;
        undo = was ? "Reset wildcarded valence" : "Unset wildcarded valence";
      }
      editsOf(m).geometryChange(m, undo);
      break;
    }
    case kModeDefinePoint:
    case kModeDefineLigand:
    case kModeDefinePlane: {
      // Marks are cleared before the stack is emptied, as the items are the only way here to reach
      // the atoms. Other kinds are dropped, so n may be smaller than the stack, or 0.
      std::vector<CenterRecord*> atoms;
      for (const BuildPick& p : s.items) {
        mark(p, false);
        if (p.kind == kObjectAtom && p.object) atoms.push_back(static_cast<CenterRecord*>(p.object));
      }
      s.items.clear();
      const int n = static_cast<int>(atoms.size());
      if (mode == kModeDefinePoint) defineStackPoint(m, atoms.data(), n);
      else if (mode == kModeDefineLigand) defineStackLigand(m, atoms.data(), n);
      else defineStackPlane(m, atoms.data(), n);
      break;
    }
    case kModeAlterConformations: {
      if (s.items.empty()) return 0;
      const BuildPick top = s.items.back();
      s.items.pop_back();
      PickClearMeasureObject(rec);
      rec.e[0] = asMeasure(top);
      // Stays 0 for a kind that is neither atom nor bond; a then stays null, which also disables
      // the double click.
      int folds = 0;
      CenterRecord* a = nullptr;
      CenterRecord* b = nullptr;
      if (top.kind == kObjectAtom) {
        a = static_cast<CenterRecord*>(top.object);
        folds = a->foldCount;
      } else if (top.kind == kObjectBond) {
        auto* l = static_cast<LinkRecord*>(top.object);
        l->picked = 1;
        folds = l->foldCount;
        a = l->center1, b = l->center2;
      }
      if (doubleClick && a) {
        // A double click turns a fold off, or on with three states.
        const int c = folds > 1 ? 1 : 3;
        editsOf(m).saveUndoGeometry(m);
        if (b) static_cast<LinkRecord*>(top.object)->foldCount = c;
        else a->foldCount = c;
        // The fold count and the fold record are changed together: a count of 1 frees an existing
        // record, a count of 3 creates one only if none is there. For an atom b is null.
        FoldRecord* f = findFold(m, a, b);
        if (c == 1 && f) freeFold(f, m);
        if (c == 3 && !f) newFold(m, a, b, 3);
        m->changeFlags |= 0x1;
        editsOf(m).geometryChange(m, "Undo Alter Conformation");
        folds = c;
      }
      d.answer = std::to_string(folds);
      d.unit = "folds";
      d.editState = locked ? 1 : 2;
      break;
    }
    case kModeTransition: {
      if (s.items.empty()) return 0;
      const BuildPick top = s.items.back();
      for (const BuildPick& p : s.items) mark(p, false);
      s.items.clear();
      PickedElement picked{top.kind, nullptr, nullptr};
      if (top.kind == kObjectAtom) picked.atom = static_cast<CenterRecord*>(top.object);
      else if (top.kind == kObjectBond) picked.bond = static_cast<LinkRecord*>(top.object);
      else return 0;
      // If the first transition in the list has a source but no destination, this pick becomes its
      // destination; otherwise it starts a new source. Modifiers matter only for a destination.
      const TransitionRecord* t = m->transitions;
      result = t && t->sourceKind != 0 && t->destKind == 0 ? AddTransitionDest(m, picked, modifiers)
                                                          : AddTransitionSource(m, picked);
      break;
    }
    default:
      for (const BuildPick& p : s.items) mark(p, false);
      s.items.clear();
      result = 1;
      break;
  }
  if (out) *out = d;
  return result;
}

}  // namespace qv::builder

// The pick modes' collection rules.
#include "qv/builder/pick_modes.h"

#include <algorithm>

#include "qv/builder/measure.h"
#include "qv/builder/units.h"

namespace qv::builder {

namespace {

constexpr ModeSelectivity kStart[20] = {
    {0, 0, 3, 1},        {-1, 0, 3, 1},       {0x9F, 2, 3, 0},     {0xAF, 3, 3, 0}, {0x4F, 4, 3, 0},
    {1, 0, 3, 0},        {1, 0, 3, 0},        {1, 0, 3, 0},        {3, 0, 3, 0},    {1, 2, 3, 0},
    {8, 1, 2, 0},        {0x5E00FF, 1, 3, 0}, {1, 1, 3, 0},        {-1, 0, 3, 0},   {9, 1, 3, 0},
    {-1, 0, 3, 0},       {-1, 0, 3, 0},       {9, 0, 3, 0},        {1, 1, 3, 0},    {1, 1, 1, 0},
};
ModeSelectivity gModes[20];
bool gReady = false;

void mark(const BuildPick& e, bool on) {
  if (e.kind == kObjectAtom && e.object) {
    auto* a = static_cast<_Center*>(e.object);
    a->pickMark = on ? a : nullptr;
  } else if (e.kind == kObjectBond && e.object) {
    static_cast<_Link*>(e.object)->picked = on ? 1 : 0;
  }
}

// 0 not stacked, 1 on top, 2 below the top, 3 deeper.
int positionOf(const PickStack& s, int kind, const void* object) {
  const int n = static_cast<int>(s.items.size());
  for (int i = n - 1; i >= 0; --i)
    if (s.items[i].kind == kind && s.items[i].object == object) return std::min(n - i, 3);
  return 0;
}

void unpick(PickStack& s) {
  mark(s.items.back(), false);
  s.items.pop_back();
  if (!s.items.empty()) s.pickKinds |= s.items.back().kind;
}

void push(PickStack& s, const BuildPick& e) {
  s.items.push_back(e);
  mark(e, true);
}

bool passesFilter(const _Center* a, int filter) {
  const bool open = (a->flags & kCenterOpenValence) != 0;
  return filter == 3 || (filter == 1 && open) || (filter == 2 && !open);
}

}  // namespace

ModeSelectivity* modeSelectivity() {
  if (!gReady) resetModeSelectivity();
  return gModes;
}

void resetModeSelectivity() {
  std::copy(std::begin(kStart), std::end(kStart), gModes);
  gReady = true;
}

bool pickComplete(const PickStack& s, int mode) {
  const int count = modeSelectivity()[mode].count;
  if (count == 0) return false;
  const int n = static_cast<int>(s.items.size());
  const bool build = mode >= kModeAddFragment && mode <= kModeDelete;
  return build ? n >= count : n == count;
}

int handlePickBond(PickStack& s, _Link* bond, int mode) {
  if (mode == kModeDelete || mode == kModeAlterConformations || mode == kModeTransition) {
    push(s, BuildPick{kObjectBond, bond, 0});
    return 1;
  }
  if (mode == kModeBreakBond) {
    if ((bond->center1->flags & kCenterOpenValence) || (bond->center2->flags & kCenterOpenValence)) return 0;
    push(s, BuildPick{kObjectBond, bond, 0});
    return 1;
  }
  const BuildPick a{kObjectAtom, bond->center1, 0}, b{kObjectAtom, bond->center2, 0};
  const int pa = positionOf(s, kObjectAtom, a.object), pb = positionOf(s, kObjectAtom, b.object);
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
  if (s.items.size() == 2 && ((pa == 2 && pb == 0) || (pb == 2 && pa == 0))) {
    std::swap(s.items[0], s.items[1]);  // the shared atom comes on top
    push(s, pa == 2 ? b : a);
    return 1;
  }
  return 0;
}

int handlePickMode(PickStack& s, const BuildPick& e, int mode, unsigned modifiers, bool searching) {
  ModeSelectivity* modes = modeSelectivity();
  if (mode < 0 || mode >= 20 || !e.object) return 0;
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
        if (mode == kModeDefinePoint || mode == kModeDefineLigand || mode == kModeDefinePlane)
          modes[mode].count = static_cast<int>(s.items.size());  // a repeated atom ends the pick
        else
          unpick(s);
        return 1;
      }
      if (at > 1) return 0;
      if (passesFilter(static_cast<const _Center*>(e.object), modes[mode].atomFilter)) {
        s.pickKinds &= ~(0x70 | 0x8 | 0x80);
        push(s, e);
      }
      (void)modifiers;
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
      s.pickKinds = 7;
      push(s, e);
      return 1;
    }
    case kObjectBond: {
      if (mode == kModeSearchDatabase && searching) {
        QVringbell();
        return 0;
      }
      const int r = handlePickBond(s, static_cast<_Link*>(e.object), mode);
      if (r) s.pickKinds = 8;
      if (r && mode == kModeTransition) modes[mode].count = static_cast<int>(s.items.size());
      return r;
    }
    case kObjectDistanceConstraint:
    case kObjectAngleConstraint:
    case kObjectDihedralConstraint:
      modes[mode].count = 1;
      push(s, e);
      return 1;
    default:
      return 0;
  }
}

}  // namespace qv::builder

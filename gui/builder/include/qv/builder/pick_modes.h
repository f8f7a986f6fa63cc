// The pick modes' collection: what each mode accepts, when its pick is complete, and how clicks
// on atoms, points, planes, constraints and bonds go onto a pick stack (bonds stand for their
// atoms, so adjacent bonds pick an angle or a dihedral).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "qv/builder/build_mode.h"
#include "qv/builder/measure.h"

namespace qv::builder {

struct ModeSelectivity {
  int kindMask;  // -1 all
  int count;     // stacked elements that complete the pick; 0 never by count
  int atomFilter;  // 3 any atom, 1 only open valences, 2 only atoms that are not
  unsigned char acrossMolecules;
};
// What each mode accepts at the start, by mode index 0 to 19.
inline constexpr std::array<ModeSelectivity, 20> kModeSelectivity = {{
    {0, 0, 3, 1},  {-1, 0, 3, 1},       {0x9F, 2, 3, 0}, {0xAF, 3, 3, 0}, {0x4F, 4, 3, 0},
    {1, 0, 3, 0},  {1, 0, 3, 0},        {1, 0, 3, 0},    {3, 0, 3, 0},    {1, 2, 3, 0},
    {8, 1, 2, 0},  {0x5E00FF, 1, 3, 0}, {1, 1, 3, 0},    {-1, 0, 3, 0},   {9, 1, 3, 0},
    {-1, 0, 3, 0}, {-1, 0, 3, 0},       {9, 0, 3, 0},    {1, 1, 3, 0},    {1, 1, 1, 0},
}};

inline constexpr int kModeDefinePoint = 5, kModeDefineLigand = 6, kModeDefinePlane = 7, kModeAddFragment = 8,
                     kModeMakeBond = 9, kModeBreakBond = 10, kModeDelete = 11, kModeTransition = 17,
                     kModeSearchDatabase = 19;

// The stack of one view: elements bottom first, and the kinds still accepted; what its modes
// accept (the counts a pick changes at run time stay for the mode's next pick) and its last
// measurement.
struct PickStack {
  std::vector<BuildPick> items;
  int pickKinds = 0;
  std::array<ModeSelectivity, 20> modes = kModeSelectivity;
  PickRecord measured;
  // The picks go; the modes' counts and the measurement stay.
  void clear() {
    items.clear();
    pickKinds = 0;
  }
};

// Collects e in the mode: 1 when the stack changed or the element was taken, 0 when refused.
// searching: a database search is running (atoms and bonds are refused with the beep).
int handlePickMode(PickStack& stack, const BuildPick& e, int mode, unsigned modifiers, bool searching = false);
int handlePickBond(PickStack& stack, molecule::LinkRecord* bond, int mode);
// The stack has what the mode's action needs (equal count; at least for the build modes).
bool pickComplete(const PickStack& stack, int mode);

// What the status bar shows after a result: the answer and unit fields, the answer field's
// state (0 inactive, 1 read-only, 2 editable), the constrained state and the constrain button.
struct PickResultDisplay {
  std::string answer, unit;
  int editState = 0;
  int constrained = 0;
  bool constrainButton = false;
};
inline constexpr int kModeFreeze = 12, kModeAlign = 18;
// The action of a complete stack in the measuring, define, freeze, fold, reaction, align and
// search modes: 1 when done. locked: the molecule's document is read-only; a double click in the
// fold mode switches the picked atom's or bond's fold; shift in the reaction mode waits for a
// second atom.
int HandlePickResult(PickStack& stack, molecule::MoleculeRecord* molecule, int mode, bool locked, PickResultDisplay* display,
                     unsigned modifiers = 0, bool doubleClick = false);

}  // namespace qv::builder

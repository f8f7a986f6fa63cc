// The main modes: the mode table (names, status messages, value-box labels, palette tool, status
// bar group, pick rules), the mode groups and the view's draw flags for a mode. GUI-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/appcore/codes.h"

namespace qv::appcore {

struct MainModeInfo {
  qv::molecule::OSType code;                // 0 for the two indices no command enters
  const char* name;
  const char* statusMessage;
  const char* label1;
  const char* label2;
  int toolIndex;              // main palette button, -1 none
  int infoState;              // status bar group, -1 none
};

struct ModeSelectivity {
  std::uint32_t pickMask;
  int picks;
  bool focusChange;
};

inline constexpr int kModeCount = 20;
extern const MainModeInfo kMainModeInfo[kModeCount];
extern const ModeSelectivity kModeSelectivity[kModeCount];

// Index of a mode code in the table; -1 for a code no command enters (indices 0 and 16 included).
int modeIndexOf(qv::molecule::OSType mode);

bool IsBuildModeCode(qv::molecule::OSType mode);
bool IsAddModeCode(qv::molecule::OSType mode);
bool ModeCanInvalidateArchiveCode(qv::molecule::OSType mode);

// What the starting texts of a mode say about the current molecule.
struct InfoFacts {
  int atoms = 0;
  int frozen = 0;                        // frozen atoms (the freeze mode counts them)
  bool tailPicked = false;               // a transition arrow waits for its head
  std::vector<std::string> alignLabels;  // atoms marked for alignment, in order
};
// The info box and status message a mode starts with: the add mode on a molecule without atoms
// asks for a click, the freeze mode counts the frozen atoms, the transition mode asks for a head
// once the tail is picked, the align mode names the marked atoms. kErrParam for index 0, 16 or
// one outside the table: no mode starts there.
int InitInfoMessage(int modeIndex, const InfoFacts& facts, std::string& info, std::string& message);
int InitInfoMessage(int modeIndex, int atoms, std::string& info, std::string& message);

// The five show flags of the preferences.
struct ShowFlags {
  bool constraints = true, frozens = true, points = true, planes = true, bondOrder = true;
};
// The view's draw flags for a mode: the shown decorations, then the mode's own.
std::uint32_t modelDisplayFlagsForMode(qv::molecule::OSType mode, const ShowFlags& show, bool currentWritable);

}  // namespace qv::appcore

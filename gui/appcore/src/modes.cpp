/*
 * Holds the fixed data of the interaction modes and derives from it the status texts and the
 * display flags for a mode. A mode is known either by its four-character code or by its row in the
 * tables, and modeIndexOf turns the first into the second. The text functions take the row number,
 * while the predicates and the display flags take the code. Row numbers are also written out as
 * literals below, so inserting or moving a row changes which mode those tests reach.
 */
#include "qv/appcore/modes.h"

#include <cstdio>

using qv::molecule::OSType;
using qv::molecule::fourCC;
using qv::molecule::kErrParam;

namespace qv::appcore {

// The ellipsis ends some messages as one character.
const MainModeInfo kMainModeInfo[kModeCount] = {
    {0, "ModeZero", "ModeZero messages shouldn't appear. Please report Me.", "", "", 0, -1},
    {fourCC("View"), "", " ", "", "", 4, 2},
    {fourCC("Dist"), "Distance", "Select two atoms, a bond, \u2026", "Distance", "Angstroms", 10, 0},
    {fourCC("Angl"), "Angle", "Select three atoms, two adjacent bonds, \u2026", "Angle", "degrees", 11, 0},
    {fourCC("Dihd"), "Dihedral", "Select four atoms, three adjacent bonds, \u2026", "Dihedral", "degrees", 12, 0},
    {fourCC("Dfpt"), "Define Point", "Select atoms to define a centroid.  Repeat an atom to end.", "", "", -1, 3},
    {fourCC("Dflg"), "Define Ligand", "Select atoms to define a centroid.  Repeat an atom to end.", "", "", -1, 3},
    {fourCC("Dfpl"), "Define Plane", "Select atoms to define a plane.  Repeat an atom to end.", "", "", -1, 3},
    {fourCC("Addf"), "Add Fragment", "Select an unfilled valence.", "", "", 6, 3},
    {fourCC("Mbnd"), "Make Bond", "Select two unfilled valences to define bond.", "", "", 5, 3},
    {fourCC("Bbnd"), "Break Bond", "Select bond to break.", "", "", 7, 3},
    {fourCC("Dele"), "Delete", "Select an object to delete.", "", "", 8, 3},
    {fourCC("Frez"), "Freeze Center", "Select atom to freeze / thaw.", "Freeze All", "Unfreeze All", -1, 4},
    {fourCC("Taut"), "Tautomer Finder", "Tautomers", "", "", 4, 8},
    {fourCC("Acnf"), "Alter Conformations", "Select Bond or atom.", "", "fold", 4, 7},
    {fourCC("Mnmz"), "Minimize", "Starting Minimization... ", "", "", 9, 1},
    {0, "Create Group", "Select an atom", "Group", "", 4, 2},
    {fourCC("Reac"), "Transition", "Select atom or bond as tail.", "", "", 13, 5},
    {fourCC("Algn"), "Align Molecule", "Select atoms to align.", "", "", -1, 6},
    {fourCC("SrDB"), "Search Database", "Select free valence.", "", "", -1, 2},
};

// Rows run in the same order as kMainModeInfo, so both tables must change together: row 4 belongs
// to Dihd and row 10 to Bbnd.
const ModeSelectivity kModeSelectivity[kModeCount] = {
    {0, 0, true},           {0xFFFFFFFF, 0, true}, {0x9F, 2, false},       {0xAF, 3, false},
    {0x4F, 4, false},       {0x1, 0, false},       {0x1, 0, false},        {0x1, 0, false},
    {0x3, 0, false},        {0x1, 2, false},       {0x8, 1, false},        {0x5E00FF, 1, false},
    {0x1, 1, false},        {0xFFFFFFFF, 0, false}, {0x9, 1, false},       {0xFFFFFFFF, 0, false},
    {0xFFFFFFFF, 0, false}, {0x9, 0, false},       {0x1, 1, false},        {0x1, 1, false},
};

int modeIndexOf(OSType mode) {
  // Rows 0 and 16 both carry code 0. Without this test a zero code would match row 16, because the
  // search starts at 1.
  if (mode == 0) return -1;
  for (int i = 1; i < kModeCount; ++i)
    if (kMainModeInfo[i].code == mode) return i;
  return -1;
}

namespace {
bool among(OSType mode, std::initializer_list<const char*> codes) {
  for (const char* c : codes)
    if (fourCC(c) == mode) return true;
  return false;
}
}  // namespace

bool IsBuildModeCode(OSType m) { return among(m, {"Addf", "Bbnd", "Dele", "Mbnd", "Mnmz"}); }
bool IsAddModeCode(OSType m) { return m == fourCC("Addf"); }
// Covers all five codes of IsBuildModeCode and adds Acnf, Frez, Reac and Taut.
bool ModeCanInvalidateArchiveCode(OSType m) {
  return among(m, {"Addf", "Acnf", "Bbnd", "Dele", "Frez", "Mbnd", "Mnmz", "Reac", "Taut"});
}

int InitInfoMessage(int modeIndex, const InfoFacts& facts, std::string& info, std::string& message) {
  // Row 16 has texts but is refused just like row 0 and numbers outside the table; info and
  // message then keep what they held.
  if (modeIndex <= 0 || modeIndex >= kModeCount || modeIndex == 16) return kErrParam;
  const MainModeInfo& m = kMainModeInfo[modeIndex];
  info = std::string(m.name) + " ";
  message = m.statusMessage;
  // With no atoms there is no valence to select, so the table's prompt is replaced.
  if (modeIndex == 8 && facts.atoms == 0) message = "Click in the window to place the selected fragment.";
  if (modeIndex == 12) {
    char text[64];
    // The count replaces the mode name instead of following it, as in "3 of 12 atoms frozen". Two
    // ints of at most 11 characters each plus the fixed words fit well within 64.
    std::snprintf(text, sizeof text, "%i of %i atoms frozen", facts.frozen, facts.atoms);
    info = text;
  }
  if (modeIndex == 17 && facts.tailPicked) message = "Select atom, bond or SHIFT-click two atoms as head.";
  // Labels follow the name with dashes only between them: A and B give "Align Molecule A-B", and
  // an empty list leaves just the name and its space.
  if (modeIndex == 18)
    for (size_t i = 0; i < facts.alignLabels.size(); ++i) info += (i ? "-" : "") + facts.alignLabels[i];
  return 0;
}

int InitInfoMessage(int modeIndex, int atoms, std::string& info, std::string& message) {
  // Facts other than the atom count keep the initial values of InfoFacts, so prompts that depend
  // on them need the fuller overload.
  InfoFacts facts;
  facts.atoms = atoms;
  return InitInfoMessage(modeIndex, facts, info, message);
}

std::uint32_t modelDisplayFlagsForMode(OSType mode, const ShowFlags& show, bool currentWritable) {
  // Bits are only ever added, so a mode can show what the user's settings hide but cannot hide
  // what they show. Frez, for example, sets 0x8 even when show.frozens is off.
  std::uint32_t f = 0;
  if (show.constraints) f |= 0x4;
  if (show.frozens) f |= 0x8;
  if (show.points) f |= 0x10;
  if (show.planes) f |= 0x20;
  if (show.bondOrder) f |= 0x2;
  struct Extra {
    const char* code;
    std::uint32_t flags;
  };
  static constexpr Extra extras[] = {{"Addf", 0xFF},  {"Algn", 0x100}, {"Acnf", 0x200},  {"Bbnd", 0x7F},
                                     {"Mbnd", 0x7F},  {"Dele", 0x1C7F}, {"Dfpt", 0x10},  {"Dflg", 0x10},
                                     {"Dfpl", 0x20},  {"Frez", 0x8},   {"Reac", 0x2},    {"Taut", 0x2},
                                     {"SrDB", 0x4000}, {"View", 0x3C00}};
  for (const Extra& e : extras)
    if (fourCC(e.code) == mode) f |= e.flags;
  // With every setting off, Dist gives 0x4, or 0x44 when the current item is writable.
  if (among(mode, {"Dist", "Angl", "Dihd"})) {
    f |= 0x4;
    if (currentWritable) f |= 0x40;
  }
  return f;
}

}  // namespace qv::appcore

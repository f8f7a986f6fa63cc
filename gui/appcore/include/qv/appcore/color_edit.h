// What the colour palette edits: the colour record a picked object takes its colour from, the
// palette's title for it, and the palette's colour arithmetic. Qt-free.
#pragma once

#include <cstdint>
#include <string>

#include "qv/appcore/colors.h"
#include "qv/molecule/docinfo.h"
#include "qv/molecule/docinfo.h"
#include "qv/appcore/colors.h"

namespace qv::appcore {

// Picked-object kinds.
enum : int {
  kPickAtom = 1, kPickBond = 8, kPickSurface = 0x1000, kPickPositiveMO = 0x2000, kPickNegativeMO = 0x4000,
  kPickPlane = 0x8000, kPickPlot = 0x20000, kPickCurveLine = 0x40000, kPickCurvePoints = 0x80000,
  kPickResidue = 0x400000, kPickHBond = 0x800000,
};

// What the view says about its last pick.
struct PickedObject {
  int kind = 0;
  int element = 0;               // atoms: the atomic number
  int surfacePropertyCount = 0;  // surfaces: above 0 when coloured by a property
  unsigned residueKind = 0;      // residues: 4 nucleotide, 5 peptide
  int residueCode = 0;           // the nucleotide or peptide number
  std::string backgroundName;    // the name of the view's current background colour
  // Plots and curves: their colour pair {colour, saved colour}, name and list document.
  std::uint32_t* plotColor = nullptr;
  std::uint32_t* plotSavedColor = nullptr;
  std::string plotName;
  molecule::DocInfo* listDocument = nullptr;
};

struct EditTarget {
  QVRGBColor* record = nullptr;  // the colour record, or null for a plot colour
  // The colour edited and the one Default restores: the record's, or a plot colour pair.
  std::uint32_t* color = nullptr;
  std::uint32_t* defaultColor = nullptr;
  molecule::DocInfo* listDocument = nullptr;  // the list a plot colour belongs to: changed by an edit
  std::uint32_t revertColor = 0;
  int kind = 0;
  bool background = false;  // the view's background is edited
  std::string title;
  bool beep = false;
};

// The record and title a pick edits (the background path for what has no colour of its own).
EditTarget pickupTarget(const PickedObject& pick);

// Red, green and blue replaced, alpha kept.
std::uint32_t withRGB(std::uint32_t colour, int red, int green, int blue);
// Slider percentages and components: (int)(c / 2.55 + 0.5) and (int)(v * 2.55 + 0.5).
int sliderPercent(int component);
int componentFromSlider(int value);
// The legend of a slider value: "%3d%%".
std::string sliderLegend(int value);
// Byte k (0 red, 1 green, 2 blue) of the colour replaced.
std::uint32_t withComponent(std::uint32_t colour, int k, int component);

}  // namespace qv::appcore

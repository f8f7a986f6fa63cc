// The colour palette's targets and arithmetic.
#include "qv/appcore/color_edit.h"

#include <cstdio>
#include <cstring>

namespace qv::appcore {

namespace {

// View colour indices.
enum { kPlane = 0, kSpoke = 1, kPositiveMO = 2, kNegativeMO = 3, kSurface = 4, kHBond = 9 };
// Offsets into colorSettings.array: nucleotides take 0 to 5 and peptides 6 to 26. They must agree
// with the order in which builtIn in colors.cpp appends its records.
constexpr int kNucleotideBase = 0, kNucleotideCount = 6, kPeptideBase = 6, kPeptideCount = 21;

// Whole names: a plot's or curve's name is user text of any length, which a fixed buffer would
// cut inside a character.
std::string titled(const char* format, const char* name) {
  // Replaces the first "%s" alone. A null name counts as empty text, and a format without the
  // placeholder comes back unchanged.
  std::string t = format;
  const size_t at = t.find("%s");
  return at == std::string::npos ? t : t.replace(at, 2, name ? name : "");
}

EditTarget backgroundTarget(const PickedObject& pick) {
  EditTarget t;
  t.background = true;
  t.record = &colorSettings.array[kBackgroundBase];  // "Main" when the view names none of the four
  for (int k = 0; k < 4; ++k)
    if (pick.backgroundName == colorSettings.array[kBackgroundBase + k].name)
      t.record = &colorSettings.array[kBackgroundBase + k];
  t.title = titled("%s Background Color", t.record->name);
  return t;
}

}  // namespace

// Each case sets either a record in the shared tables or, for plots and curves, direct colour
// pointers. A case that sets neither ends at the background fallback below. The target holds
// pointers, not copies, so the tables and the picked plot must outlive it.
EditTarget pickupTarget(const PickedObject& pick) {
  EditTarget t;
  switch (pick.kind) {
    case kPickAtom:
      // The bound is the length of atomLUT; an element outside it leaves the record null and is
      // reported as unexpected further down.
      if (pick.element >= 0 && pick.element < 104) {
        t.record = &atomLUT[pick.element];
        t.title = titled("%s Color", t.record->name);
      }
      break;
    case kPickBond:
      t.record = &colorSettings.view[kSpoke];
      t.title = titled("%s Color", t.record->name);
      break;
    case kPickSurface:
      if (pick.surfacePropertyCount <= 0) {
        t.record = &colorSettings.view[kSurface];
        t.title = titled("%s Color", t.record->name);
      } else {
        // A surface coloured by a property has no colour of its own.
        t = backgroundTarget(pick);
        t.beep = true;
      }
      break;
    case kPickPositiveMO:
      t.record = &colorSettings.view[kPositiveMO];
      t.title = titled("%s Color", t.record->name);
      break;
    case kPickNegativeMO:
      t.record = &colorSettings.view[kNegativeMO];
      t.title = titled("%s Color", t.record->name);
      break;
    case kPickPlane:
      t.record = &colorSettings.view[kPlane];
      t.title = titled("%s Background Color", t.record->name);
      break;
    case kPickResidue:
      // The code counts within its own block, so kind 5 with code 1 gives array[7], Glycine.
      if (pick.residueKind == 4 && pick.residueCode >= 0 && pick.residueCode < kNucleotideCount) {
        t.record = &colorSettings.array[kNucleotideBase + pick.residueCode];
      } else if (pick.residueKind == 5 && pick.residueCode >= 0 && pick.residueCode < kPeptideCount) {
        t.record = &colorSettings.array[kPeptideBase + pick.residueCode];
      } else {
        t = backgroundTarget(pick);
      }
      // backgroundTarget has already written a title, which must not be replaced.
      if (!t.background) t.title = titled("%s Color", t.record->name);
      break;
    case kPickHBond:
      t.record = &colorSettings.view[kHBond];
      t.title = "Hydrogen Bond Color";
      break;
    case kPickPlot:
    case kPickCurveLine:
    case kPickCurvePoints:
      if (pick.plotColor) {
        // The saved copy is what Default goes back to.
        t.color = pick.plotColor;
        // Without a saved copy both pointers name the live colour, so the default then follows
        // every edit.
        t.defaultColor = pick.plotSavedColor ? pick.plotSavedColor : pick.plotColor;
        t.listDocument = pick.listDocument;
        t.title = titled(pick.kind == kPickPlot ? "%s Color" : "%s [Curve] Color", pick.plotName.c_str());
      }
      break;
    default:
      break;
  }
  if (!t.record && !t.color) {
    t = backgroundTarget(pick);
    if (pick.kind != 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "Unexpected Entity [%lx]", static_cast<unsigned long>(pick.kind));
      t.title = buf;
      t.beep = true;
    }
  }
  t.kind = pick.kind;
  // The record is non-null here, because backgroundTarget always supplies one when no case did.
  if (!t.color) t.color = &t.record->color, t.defaultColor = &t.record->defaultColor;
  // Copied by value, so later edits through the pointer leave it alone.
  t.revertColor = *t.color;
  return t;
}

// Red sits in the low byte, then green, then blue, and the top byte is kept: 255, 128, 0 on
// 0xff000000 gives 0xff0080ff. Components are masked, not clamped, so 256 turns into 0.
std::uint32_t withRGB(std::uint32_t colour, int red, int green, int blue) {
  return (colour & 0xFF000000u) | (std::uint32_t(blue & 0xFF) << 16) | (std::uint32_t(green & 0xFF) << 8) |
         std::uint32_t(red & 0xFF);
}

// Half added, then truncated: the same as rounding for the non-negative values here.
int sliderPercent(int component) { return static_cast<int>(component / 2.55 + 0.5); }  // NOLINT(bugprone-incorrect-roundings)
// Several components share one percentage, so a round trip can shift a colour: 65 shows as 25
// percent, and 25 comes back as 64.
int componentFromSlider(int value) { return static_cast<int>(value * 2.55 + 0.5); }  // NOLINT(bugprone-incorrect-roundings)

std::string sliderLegend(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d%%", value);
  return buf;
}

// Byte k follows the layout of withRGB: 0 is red, 1 green, 2 blue. It must stay within 0 to 3,
// since a shift of 32 bits or more is undefined.
std::uint32_t withComponent(std::uint32_t colour, int k, int component) {
  const int shift = 8 * k;
  return (colour & ~(0xFFu << shift)) | (std::uint32_t(component & 0xFF) << shift);
}

}  // namespace qv::appcore

// What a pick edits in the colour palette, and the palette's colour arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "qv/appcore/color_edit.h"
#include "qv/prefs/prefs.h"
#include "qv/testing/temp_dir.h"

using qv::molecule::DocInfo;

namespace qv::appcore {
namespace {

// Turns hand-made picks into edit targets and checks which colour each one edits, its title, and
// whether it falls back to a background or beeps. The picks are filled by one helper whose
// defaults mean nothing was picked, and plot picks get their colour pointers added afterwards.
// Tests that call pickupTarget first create a Prefs object, which points the preferences at an
// empty temporary folder. The remaining tests check the packed colour arithmetic and how far apart
// the halogen colours lie.
PickedObject picked(int kind, int element = 0, int props = 0, unsigned rkind = 0, int rcode = 0,
                    std::string background = "") {
  PickedObject p;
  p.kind = kind, p.element = element, p.surfacePropertyCount = props;
  p.residueKind = rkind, p.residueCode = rcode, p.backgroundName = std::move(background);
  return p;
}

// The order matters: the folder variable is set first, then the cache is reset, then the colours
// are fetched, so that they are not taken from what an earlier test left cached.
struct Prefs {
  Prefs() {
    ::setenv("QUORVEL_PREFS_DIR", dir.path().c_str(), 1);
    prefs::resetCache();
    getColors();
  }
  ~Prefs() {
    ::unsetenv("QUORVEL_PREFS_DIR");
    // Resetting once more keeps later tests from seeing values cached while the temporary folder
    // was in use.
    prefs::resetCache();
  }
  // As a member it exists before the constructor body runs and goes away after the destructor
  // body, so the path is valid for the whole life of the object.
  qvtest::TempDir dir;
};

// A surface without properties edits the Surface record, while one with 2 properties edits the
// named background and beeps. Residue kind 7 also ends at the background, but silently. Unknown
// kinds show their number in hexadecimal, and a background name that matches no record falls back
// to "Main".
TEST(ColorEdit, PickUpTable) {
  Prefs p;
  struct Case {
    PickedObject pick;
    std::string record, title;
    bool background, beep;
  } cases[] = {
      {picked(kPickAtom, 8), "Oxygen", "Oxygen Color", false, false},
      {picked(kPickBond), "Spoke", "Spoke Color", false, false},
      {picked(kPickSurface, 0, 0), "Surface", "Surface Color", false, false},
      {picked(kPickSurface, 0, 2, 0, 0, "Main"), "Main", "Main Background Color", true, true},
      {picked(kPickPositiveMO), "Positive MO", "Positive MO Color", false, false},
      {picked(kPickNegativeMO), "Negative MO", "Negative MO Color", false, false},
      {picked(kPickPlane), "Plane", "Plane Background Color", false, false},
      {picked(kPickResidue, 0, 0, 5, 2), "Alanine", "Alanine Color", false, false},
      {picked(kPickResidue, 0, 0, 4, 1), "Adenine", "Adenine Color", false, false},
      {picked(kPickResidue, 0, 0, 7, 1, "Build"), "Build", "Build Background Color", true, false},
      {picked(kPickHBond), "H Bond", "Hydrogen Bond Color", false, false},
      {picked(0, 0, 0, 0, 0, "DBBrowser"), "DBBrowser", "DBBrowser Background Color", true, false},
      {picked(0x10, 0, 0, 0, 0, "Main"), "Main", "Unexpected Entity [10]", true, true},
      {picked(0x123456, 0, 0, 0, 0, "no such"), "Main", "Unexpected Entity [123456]", true, true},
  };
  for (const Case& c : cases) {
    const EditTarget t = pickupTarget(c.pick);
    // The checks below dereference the record, so a null one has to end the test here.
    ASSERT_NE(t.record, nullptr);
    EXPECT_EQ(t.record->name, c.record) << c.title;
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.background, c.background) << c.title;
    EXPECT_EQ(t.beep, c.beep) << c.title;
    EXPECT_EQ(t.revertColor, t.record->color);
  }
}

TEST(ColorEdit, PlotsAndCurvesEditTheirOwnColourPair) {
  Prefs p;
  std::uint32_t colour = 0xff8888ffu, saved = 0xff000000u;
  DocInfo document;
  struct Case {
    int kind;
    const char* title;
  } cases[] = {{kPickPlot, "Plot1 Color"}, {kPickCurveLine, "Plot1 [Curve] Color"}, {kPickCurvePoints, "Plot1 [Curve] Color"}};
  for (const Case& c : cases) {
    // A background name is given on purpose: the plot's own colour must win over it.
    PickedObject pick = picked(c.kind, 0, 0, 0, 0, "Main");
    pick.plotColor = &colour;
    pick.plotSavedColor = &saved;
    pick.plotName = "Plot1";
    pick.listDocument = &document;
    const EditTarget t = pickupTarget(pick);
    EXPECT_EQ(t.record, nullptr) << c.title;
    // Addresses are compared, not values: the target points at the caller's variables, so these
    // must outlive it.
    EXPECT_EQ(t.color, &colour) << c.title;
    EXPECT_EQ(t.defaultColor, &saved) << c.title;
    EXPECT_EQ(t.listDocument, &document) << c.title;
    EXPECT_EQ(t.title, c.title);
    // Reverting goes back to the colour at the time of the pick, 0xff8888ff, which is distinct
    // from the saved default, 0xff000000.
    EXPECT_EQ(t.revertColor, colour);
    EXPECT_FALSE(t.background);
    EXPECT_FALSE(t.beep);
  }
  // Long names, e.g. a curve's quantity, are titled whole, never cut inside a character.
  std::string accented;
  // Each pass appends one character of two UTF-8 bytes, giving 200 bytes in all; a cut at an odd
  // byte would leave half a character.
  for (int i = 0; i < 100; ++i) accented += "\xc3\xa9";
  for (const std::string& name : {accented, std::string(300, 'a')}) {
    PickedObject pick = picked(kPickCurveLine, 0, 0, 0, 0, "Main");
    pick.plotColor = &colour;
    pick.plotName = name;
    EXPECT_EQ(pickupTarget(pick).title, name + " [Curve] Color");
  }
  // A plot pick that brings no colour is an unexpected entity on the background.
  const EditTarget t = pickupTarget(picked(kPickPlot, 0, 0, 0, 0, "Main"));
  EXPECT_TRUE(t.background);
  EXPECT_TRUE(t.beep);
  EXPECT_EQ(t.title, "Unexpected Entity [20000]");
  // The target points into the palette record itself, so writing through it changes that record.
  EXPECT_EQ(t.color, &t.record->color);
}

TEST(ColorEdit, ArithmeticKeepsAlphaAndRoundsPercentages) {
  EXPECT_EQ(withRGB(0x80424200u, 255, 255, 255), 0x80ffffffu);
  EXPECT_EQ(withRGB(0xff424200u, 0, 0, 0), 0xff000000u);
  // Component 0 is the lowest byte and component 2 the third, so 0xAB replaces the final 00 here,
  // and 0x01 replaces the first 42 in the next check.
  EXPECT_EQ(withComponent(0xff424200u, 0, 0xAB), 0xff4242abu);
  EXPECT_EQ(withComponent(0xff424200u, 2, 0x01), 0xff014200u);
  struct Case {
    int component, percent;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {66, 26}, {128, 50}, {255, 100}};
  // Rounds to the nearest percent: 2 of 255 is 0.78 and gives 1, while 1 of 255 is 0.39 and gives
  // 0.
  for (const Case& c : cases) EXPECT_EQ(sliderPercent(c.component), c.percent) << c.component;
  EXPECT_EQ(componentFromSlider(100), 255);
  // The product is truncated, not rounded. The round trip still holds, as 127 of 255 is 49.8
  // percent and shows as 50.
  EXPECT_EQ(componentFromSlider(50), 127);  // 50 x 2.55 is 127.4999... in binary
  // The number is padded to three places, so the legend keeps its length from 0 to 100.
  EXPECT_EQ(sliderLegend(7), "  7%");
  EXPECT_EQ(sliderLegend(100), "100%");
}

}  // namespace
}  // namespace qv::appcore

// The halogens a chemist tells apart at a glance: chlorine green, never in bromine's orange, and
// no two of them alike.
TEST(ElementColours, HalogensStandApart) {
  const auto channels = [](int z) {
    const std::uint32_t c = qv::appcore::atomLUT[z].color;  // 0xAABBGGRR
    return std::array<int, 3>{int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff)};
  };
  // Distance is the largest difference in one channel, not a sum: (10, 20, 30) and (15, 60, 30)
  // are 40 apart.
  const auto distance = [&](int a, int b) {
    const auto x = channels(a), y = channels(b);
    int d = 0;
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(x[k] - y[k]));
    return d;
  };
  const std::array<int, 3> cl = channels(17);
  EXPECT_GT(cl[1], 200) << "green channel of chlorine";
  EXPECT_LT(cl[0], 100) << "red channel of chlorine";
  // Iodine violet: red and blue well above green, not the orange-brown of bromine's family.
  const std::array<int, 3> io = channels(53);
  EXPECT_GT(io[2], 100) << "blue channel of iodine";
  // Green is measured against the weaker of red and blue: if these were 150 and 140, green would
  // have to stay below 80.
  EXPECT_LT(io[1], std::min(io[0], io[2]) - 60) << "green channel of iodine";
  const int halogens[] = {9, 17, 35, 53};
  for (int a : halogens)
    for (int b : halogens)
      if (a < b) {
        // The a < b test visits each pair once and skips comparing an element with itself.
        EXPECT_GT(distance(a, b), 20) << a << " and " << b;
      }
}

// The colour palette window: controls by number, the buttons, sliders, OK by keys, Cancel and
// the close question against the stored colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstdlib>

#include "qv/colorpalette/color_palette.h"
#include "qv/prefs/prefs.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/controls.h"
#include "qv/testing/temp_dir.h"

using qv::appcore::EditTarget;
using qv::appcore::PickedObject;
using qv::appcore::kPickAtom;
using qv::appcore::kPickBond;
using qv::appcore::kPickCurveLine;
using qv::appcore::kPickPlot;
using qv::appcore::kPickSurface;
using qv::molecule::DocInfo;

namespace qv::colorpalette {
namespace {

// Drives ColorPalette by control number and checks three places an edit can reach: the colour
// tables in memory, the preferences store, and the calls the palette makes through its hooks.
// Fixture comes first in each test, because it points the store at a fresh directory and puts the
// element colours back to their built-in values before a palette exists. The palette then asks
// currentPick what to edit, and a test can change the pick and have it ask again. The tables and
// the preferences cache are shared by the whole process, so Fixture also cleans up behind itself.
constexpr int kOxygen = 8;

// Fills just the fields that decide which colour is edited. Plot tests add the colour pointers,
// name and document afterwards.
PickedObject picked(int kind, int element = 0, int props = 0, unsigned rkind = 0, int rcode = 0,
                    std::string background = "") {
  PickedObject p;
  p.kind = kind, p.element = element, p.surfacePropertyCount = props;
  p.residueKind = rkind, p.residueCode = rcode, p.backgroundName = std::move(background);
  return p;
}


struct Fixture {
  Fixture() {
    ::setenv("QUORVEL_PREFS_DIR", dir.path().c_str(), 1);
    // Has to follow the change of directory, so that the reads below come from this fixture's
    // store and not from values cached earlier.
    prefs::resetCache();
    // Element colours keep their value where nothing is stored: start from the built-in ones.
    for (appcore::QVRGBColor& c : appcore::atomLUT) c.color = c.defaultColor;
    appcore::getColors();  // first run: every colour stored
    // Reads the member at the time of the call, so a test that assigns a new pick and calls
    // pickupColor() moves the palette to another colour.
    hooks.currentPick = [this](PickedObject* p) {
      *p = pick;
      return true;
    };
    // Records the colour's value, not its address, so entries already in the list keep what was
    // applied then even when the same colour is edited again.
    hooks.applyColors = [this](const EditTarget& t) { applied.push_back(*t.color); };
    hooks.storePlotColors = [this] { plotCalls.push_back("store"); };
    hooks.revertPlotColors = [this] { plotCalls.push_back("revert"); };
    hooks.beep = [this] { ++beeps; };
    // Answers the palette's question from the answer member and logs its text, so an empty list
    // proves that nothing was asked.
    qtgui::setAlertScript([this](const qtgui::AlertRequest& r) {
      questions.push_back(r.message);
      return qtgui::answerFor(r, answer);
    });
  }
  // The script and the hooks capture this fixture, so the script is removed before the members go.
  // The temporary directory is destroyed after this body, when the variable no longer points to
  // it.
  ~Fixture() {
    qtgui::setAlertScript(nullptr);
    ::unsetenv("QUORVEL_PREFS_DIR");
    prefs::resetCache();
    // The table is global: without this the next test would start from the colours left by this
    // one.
    for (appcore::QVRGBColor& c : appcore::atomLUT) c.color = c.defaultColor;
    appcore::getColors();
  }
  // Drops the cache first, so the answer is what was really stored and not a value held in memory.
  // Colours are stored as hexadecimal text, hence base 16.
  std::uint32_t storedOxygen() {
    prefs::resetCache();
    return static_cast<std::uint32_t>(std::strtoul(prefs::getString(prefs::kAppDomain, "Oxygen").value_or("").c_str(), nullptr, 16));
  }
  qvtest::TempDir dir;
  ColorPaletteHooks hooks;
  PickedObject pick = picked(kPickAtom, kOxygen);
  std::vector<std::uint32_t> applied;
  std::vector<std::string> questions;
  std::vector<std::string> plotCalls;
  std::string answer = "Save";
  int beeps = 0;
};

TEST(ColorPalette, SlidersAndButtonsRecolourOxygenAndOkStoresIt) {
  Fixture f;
  const std::uint32_t before = appcore::atomLUT[kOxygen].color;
  // The bytes run alpha, blue, green, red from the top, so the lowest one, e6, is the red that the
  // slider shows below.
  EXPECT_EQ(before, 0xff2323e6u);
  auto* palette = new ColorPalette(f.hooks);
  palette->show();
  EXPECT_EQ(qtgui::controlById<QWidget>(palette, 4502)->property("text").toString(), "Oxygen Color");
  auto* red = qtgui::controlById<QSlider>(palette, 4510);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->value(), 90);  // 0xe6 = 230 of 255
  red->setValue(10);            // a click on the track: the views follow at once
  // 10 percent of 255 is 25.5, rounded up to 26 or 0x1a. The other three bytes stay as they were.
  EXPECT_EQ(appcore::atomLUT[kOxygen].color, 0xff23231au);
  ASSERT_FALSE(f.applied.empty());
  EXPECT_EQ(f.applied.back(), 0xff23231au);
  EXPECT_EQ(qtgui::controlById<QWidget>(palette, 4520)->property("text").toString(), " 10%");
  // White and Black keep the alpha byte; Revert goes back to the colour at pick-up.
  appcore::atomLUT[kOxygen].color = 0x7f23231au;
  palette->controlHit(4507);
  EXPECT_EQ(appcore::atomLUT[kOxygen].color, 0x7fffffffu);
  palette->controlHit(4508);
  EXPECT_EQ(appcore::atomLUT[kOxygen].color, 0x7f000000u);
  // Revert writes the whole value back, so the alpha returns from 7f to ff together with the
  // channels.
  palette->controlHit(4505);
  EXPECT_EQ(appcore::atomLUT[kOxygen].color, before);
  // Makes a change again after the revert; otherwise the stored value could not be told from the
  // one the test began with.
  palette->controlHit(4508);
  // Ctrl+period accepts like OK: the colour is stored.
  QTest::keyClick(palette, Qt::Key_Period, Qt::ControlModifier);
  EXPECT_EQ(f.storedOxygen(), 0xff000000u);
  EXPECT_TRUE(f.questions.empty());
}

TEST(ColorPalette, CancelRestoresEveryColourFromTheStore) {
  Fixture f;
  auto* palette = new ColorPalette(f.hooks);
  palette->show();
  palette->controlHit(4507);  // oxygen white
  // Moves to a second colour while the first is still unsaved, so Cancel has to undo more than the
  // colour being edited at the moment.
  f.pick = picked(kPickBond);
  palette->pickupColor();
  palette->controlHit(4508);  // spokes black
  EXPECT_EQ(appcore::colorSettings.view[1].color, 0xff000000u);
  palette->controlHit(4530);
  EXPECT_EQ(appcore::atomLUT[kOxygen].color, 0xff2323e6u);
  EXPECT_EQ(appcore::colorSettings.view[1].color, 0xff8b8b86u);
  // The edits lived in memory alone, so the store still holds the value from the fixture's first
  // run.
  EXPECT_EQ(f.storedOxygen(), 0xff2323e6u);
}

TEST(ColorPalette, ClosingWithChangesAsksWhatToDo) {
  struct Case {
    const char* answer;
    bool closed;
    // Expected colours after the answer: oxygen is the one in memory, stored the one in the
    // preferences. They differ for Cancel, where the window stays open with its unsaved white.
    std::uint32_t oxygen, stored;
  } cases[] = {{"Save", true, 0xffffffffu, 0xffffffffu},
               {"Don't Save", true, 0xff2323e6u, 0xff2323e6u},
               {"Cancel", false, 0xffffffffu, 0xff2323e6u}};
  for (const Case& c : cases) {
    Fixture f;
    f.answer = c.answer;
    // A closed palette may delete itself; QPointer then turns null instead of dangling, which the
    // checks below rely on.
    QPointer<ColorPalette> palette = new ColorPalette(f.hooks);
    palette->show();
    palette->controlHit(4507);
    palette->close();
    QApplication::processEvents();
    EXPECT_EQ(f.questions, std::vector<std::string>{"Save color changes?"}) << c.answer;
    EXPECT_EQ(palette.isNull() || !palette->isVisible(), c.closed) << c.answer;
    EXPECT_EQ(appcore::atomLUT[kOxygen].color, c.oxygen) << c.answer;
    EXPECT_EQ(f.storedOxygen(), c.stored) << c.answer;
    // The palette survives the Cancel answer. It must go before the fixture does, since its hooks
    // point into the fixture.
    if (palette) delete palette.data();
  }
  // Without changes the palette just closes.
  Fixture f;
  QPointer<ColorPalette> palette = new ColorPalette(f.hooks);
  palette->show();
  palette->close();
  QApplication::processEvents();
  EXPECT_TRUE(f.questions.empty());
  EXPECT_TRUE(palette.isNull());
}

TEST(ColorPalette, ACurvesColourIsEditedInItsPairAndOkAndCancelReachThePlots) {
  Fixture f;
  // The two values differ so that Default, which takes the saved one, and Revert, which takes the
  // colour at pick-up, give different results.
  std::uint32_t colour = 0x80ff8888u, saved = 0xff88ff88u;
  f.pick = picked(kPickCurveLine);
  f.pick.plotColor = &colour;
  f.pick.plotSavedColor = &saved;
  f.pick.plotName = "Energy";
  DocInfo list;
  f.pick.listDocument = &list;
  auto* palette = new ColorPalette(f.hooks);
  palette->show();
  EXPECT_EQ(qtgui::controlById<QWidget>(palette, 4502)->property("text").toString(), "Energy [Curve] Color");
  EXPECT_EQ(qtgui::controlById<QSlider>(palette, 4512)->value(), 100);  // blue 0xff
  palette->controlHit(4508);
  EXPECT_EQ(colour, 0x80000000u);  // black, alpha kept
  EXPECT_TRUE(list.dirty);
  EXPECT_EQ(f.applied.back(), 0x80000000u);
  palette->controlHit(4506);  // Default: the saved copy
  EXPECT_EQ(colour, 0xff88ff88u);
  palette->controlHit(4505);  // Revert: the colour at pick-up
  EXPECT_EQ(colour, 0x80ff8888u);
  // Neither button wrote to the saved copy: Default only reads it.
  EXPECT_EQ(saved, 0xff88ff88u);
  palette->controlHit(4531);
  // Comparing the whole list also shows that OK stored exactly once and reverted nothing.
  EXPECT_EQ(f.plotCalls, std::vector<std::string>{"store"});

  // Built while f is still alive, so it takes over the preferences directory and the alert script.
  // It is also destroyed first, and f's own cleanup then repeats the same steps.
  Fixture g;
  // Copies the pointers as well, so this palette edits the same two local colours.
  g.pick = f.pick;
  auto* again = new ColorPalette(g.hooks);
  again->show();
  again->controlHit(4507);
  again->controlHit(4530);
  EXPECT_EQ(g.plotCalls, std::vector<std::string>{"revert"});
}

TEST(ColorPalette, APlotColourAboutToBeFreedIsNoLongerEdited) {
  Fixture f;
  std::uint32_t colour = 0xff8888ffu, saved = 0xff8888ffu, other = 0xff00ff00u;
  f.pick = picked(kPickPlot);
  f.pick.plotColor = &colour;
  f.pick.plotSavedColor = &saved;
  f.pick.plotName = "Plot1";
  QPointer<ColorPalette> palette = ShowColorPalette(&f.hooks);
  palette->pickupColor();
  ASSERT_EQ(palette->target().color, &colour);
  // The target is matched by address, not by value or by being any plot colour.
  ForgetColorTarget(&other);  // another colour: the target stays
  EXPECT_EQ(palette->target().color, &colour);
  ForgetColorTarget(&colour);
  // Once its colour is forgotten the palette falls back to the background, and neither pointer of
  // the old pair may remain in the target.
  EXPECT_NE(palette->target().color, &colour);
  EXPECT_NE(palette->target().defaultColor, &saved);
  EXPECT_TRUE(palette->target().background);
  // Edits, Revert and Default no longer reach the freed pair.
  for (int id : {4508, 4505, 4506}) palette->controlHit(id);
  EXPECT_EQ(colour, 0xff8888ffu);
  EXPECT_EQ(saved, 0xff8888ffu);
  palette->controlHit(4530);
  if (palette) delete palette.data();
}

TEST(ColorPalette, APropertySurfaceEditsTheBackgroundAndBeeps) {
  Fixture f;
  f.pick = picked(kPickSurface, 0, 3, 0, 0, "Main");
  auto* palette = new ColorPalette(f.hooks);
  // The palette was never shown, so the pick-up and its beep already happen in the constructor.
  EXPECT_EQ(f.beeps, 1);
  EXPECT_TRUE(palette->target().background);
  EXPECT_EQ(qtgui::controlById<QWidget>(palette, 4502)->property("text").toString(), "Main Background Color");
  for (int id : {4500, 4503, 4504, 4505, 4506, 4507, 4508, 4511, 4512, 4515, 4516, 4517, 4521, 4522, 4530, 4531})
    EXPECT_NE(qtgui::GetControlByRefID(palette, id), nullptr) << id;
  EXPECT_TRUE(qtgui::controlById<QPushButton>(palette, 4531)->isDefault());
  EXPECT_EQ(palette->windowTitle(), "Colors");
  // This palette was neither shown nor closed, so the test frees it itself.
  delete palette;
}

}  // namespace
}  // namespace qv::colorpalette

// Water drawn by the 3D viewer before and after the palette recolours oxygen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "qv/colorpalette/color_palette.h"
#include "qv/prefs/prefs.h"
#include "qv/testing/temp_dir.h"
#include "qv/viewer/widget.h"
#include "viewer_fixture.h"

using qv::appcore::EditTarget;
using qv::appcore::PickedObject;
using qv::appcore::kPickAtom;
using qv::appcore::withRGB;
using qv::viewer::SetGLXBackgroundColor;
using qv::viewer::ViewedMolecule;
using qv::viewer::initScale;
using qv::viewer::kStyleBallSpoke;
using qv::viewer::setNearAndFar;

namespace qv::colorpalette {
namespace {

// Renders a water molecule in the real viewer and counts red and blue pixels before the palette
// recolours oxygen, after it, and after Cancel. The edit goes to the global element table, and the
// applyColors hook carries it on to the widget, so the counts prove that a change arrives on the
// screen.
struct Counts {
  int red = 0, blue = 0;
};
// Pixels clearly of the oxygen's default red, and of pure blue.
Counts count(const QImage& img) {
  Counts c;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      // The default oxygen is 230, 35, 35, so it still counts when shading darkens it to about 53
      // percent. The black background fits neither test.
      if (qRed(p) > 120 && qGreen(p) < 60 && qBlue(p) < 60) ++c.red;
      if (qBlue(p) > 120 && qRed(p) < 60 && qGreen(p) < 60) ++c.blue;
    }
  return c;
}

TEST(ColorPaletteViews, WaterBeforeAndAfterRecolouringOxygen) {
  qvtest::TempDir dir;
  ::setenv("QUORVEL_PREFS_DIR", dir.path().c_str(), 1);
  prefs::resetCache();
  for (appcore::QVRGBColor& c : appcore::atomLUT) c.color = c.defaultColor;
  appcore::getColors();

  viewertest::Loaded water = viewertest::loadFixture("water", kStyleBallSpoke);
  viewer::ViewerWidget w;
  w.resize(320, 240);
  w.show();
  QApplication::processEvents();
  viewer::ViewerGLX* view = w.view();
  appcore::QVRGBColor black{};
  black.color = 0xFF000000u;
  SetGLXBackgroundColor(view, &black);
  ViewedMolecule* mv = viewer::addMoleculeView(view, water.molecule);
  // Divides by the molecule's diameter, so a larger molecule gets a smaller scale and still fits,
  // with a tenth to spare.
  view->globalScale = 0.9f * initScale / (2 * mv->state.radius);
  setNearAndFar(nullptr, view);
  // Runs the event loop after asking for a repaint, so that pending changes are drawn before the
  // picture is taken.
  auto shot = [&] {
    w.update();
    QApplication::processEvents();
    return w.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  const Counts before = count(shot());
  EXPECT_GT(before.red, 200);
  // With no blue at the start, the blue counted later can only come from the edit.
  EXPECT_EQ(before.blue, 0);

  ColorPaletteHooks hooks;
  hooks.currentPick = [](PickedObject* p) {
    p->kind = kPickAtom;
    p->element = 8;
    return true;
  };
  hooks.applyColors = [&](const EditTarget& t) { ApplyColorsToViews(t, {&w}); };
  auto* palette = new ColorPalette(hooks);
  palette->controlHit(4508);  // black, then blue all the way up
  appcore::atomLUT[8].color = withRGB(appcore::atomLUT[8].color, 0, 0, 255);
  // Writing the table does not redraw anything by itself; this hit makes the palette apply the
  // colour to the view.
  palette->controlHit(4510);
  const Counts after = count(shot());
  EXPECT_EQ(after.red, 0);
  // Only half is asked for, because shading moves a different number of pixels past the blue
  // limits than past the red ones.
  EXPECT_GT(after.blue, before.red / 2);
  palette->controlHit(4530);  // Cancel: oxygen is red again in the view
  EXPECT_GT(count(shot()).red, before.red / 2);

  ::unsetenv("QUORVEL_PREFS_DIR");
  prefs::resetCache();
}

}  // namespace
}  // namespace qv::colorpalette

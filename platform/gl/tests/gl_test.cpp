// The recorder's matrix stacks and raster position, and wheel notches.
#include <gtest/gtest.h>

#include "qv/gl/context.h"
#include "qv/gl/gl_api.h"

using namespace qv;
using namespace qv::gl;

namespace {

TEST(RecordingGl, MatrixStacksFollowTheFixedPipeline) {
  RecordingGl gl;
  gl.MatrixMode(GL_MODELVIEW);
  gl.Translatef(1, 2, 3);
  gl.PushMatrix();
  gl.Rotatef(90, 0, 0, 1);
  gl.Scalef(2, 2, 2);
  auto m = gl.modelview();
  // x goes to 2y after the turn, then the translation: (1,0,0) -> (1, 4, 3).
  EXPECT_NEAR(m[0] + m[12], 1, 1e-6);
  EXPECT_NEAR(m[1] + m[13], 4, 1e-6);
  EXPECT_NEAR(m[2] + m[14], 3, 1e-6);
  gl.PopMatrix();
  m = gl.modelview();
  EXPECT_FLOAT_EQ(m[0], 1);
  EXPECT_FLOAT_EQ(m[13], 2);
  // The projection stack is its own.
  gl.MatrixMode(GL_PROJECTION);
  gl.Ortho(-1, 1, -1, 1, -1, 1);
  EXPECT_FLOAT_EQ(gl.projection()[10], -1);
  EXPECT_FLOAT_EQ(gl.modelview()[13], 2);
}

TEST(RecordingGl, RasterPositionAndEmptyBitmapMoves) {
  RecordingGl gl;
  gl.Viewport(0, 0, 200, 100);
  gl.MatrixMode(GL_PROJECTION);
  gl.Ortho(0, 200, 0, 100, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.RasterPos3f(50, 25, 0);
  EXPECT_FLOAT_EQ(gl.rasterWindow[0], 50);
  EXPECT_FLOAT_EQ(gl.rasterWindow[1], 25);
  gl.Bitmap(0, 0, 0, 0, 300, -10, nullptr);
  EXPECT_FLOAT_EQ(gl.rasterWindow[0], 350);  // moved past the edge, still valid
  EXPECT_FLOAT_EQ(gl.rasterWindow[1], 15);
}

TEST(Wheel, NotchesOf120AccumulateFractions) {
  struct Case {
    std::vector<int> deltas;
    std::vector<int> notches;
  };
  const Case cases[] = {
      {{120}, {1}}, {{-240}, {-2}}, {{60, 60}, {0, 1}}, {{40, 40, 40, -120}, {0, 0, 1, -1}}, {{119, 1, -1}, {0, 1, 0}}};
  for (const auto& c : cases) {
    int rest = 0;
    for (size_t i = 0; i < c.deltas.size(); ++i) EXPECT_EQ(wheelNotches(c.deltas[i], rest), c.notches[i]) << i;
  }
}

}  // namespace

// The viewer without a display: view state, tables of the drawing code, tiles, motion and the
// pick framing, with every GL call going to a recorder.
#include <gtest/gtest.h>

#include <cmath>

#include "qv/viewer/GLXTile.h"
#include "qv/viewer/glx.h"
#include "viewer_fixture.h"

using namespace qv;

namespace {

struct RecordedView {
  RecordingGl gl;
  _glx* v = nullptr;
  RecordedView(int w = 400, int h = 300) {
    v = newGLX();
    clearGLX(v);
    v->molecules = initMolEntityPools();
    v->drawProc = OGLDrawModel;
    v->renderProcsProc = OpenGLStandardRenderProcs;
    SetupOpenGL(v, &gl);
    setGLXSize(v, w, h);
    gl.viewport[2] = w, gl.viewport[3] = h;
    gl.clear();
  }
  ~RecordedView() {
    TeardownOpenGL(v);
    FreeGLX(&v);
  }
};

TEST(ViewState, SizeFieldsFollowTheShorterSide) {
  struct Case {
    int w, h;
    float left, right, bottom, top;
  };
  const Case cases[] = {{400, 300, -9.333333f, 9.333333f, -7, 7}, {300, 400, -7, 7, -9.333333f, 9.333333f}, {200, 200, -7, 7, -7, 7}};
  for (const auto& c : cases) {
    _glx v;
    clearGLX(&v);
    setGLXSize(&v, c.w, c.h);
    EXPECT_NEAR(v.orthoLeft, c.left, 1e-4) << c.w;
    EXPECT_NEAR(v.orthoRight, c.right, 1e-4) << c.w;
    EXPECT_NEAR(v.orthoBottom, c.bottom, 1e-4) << c.w;
    EXPECT_NEAR(v.orthoTop, c.top, 1e-4) << c.w;
    EXPECT_NEAR(v.pixelSize, 0.38513929464638713 / c.h, 1e-9);
  }
}

}  // namespace

// The progress window's stack of bars, the animation timer, and our 4 x 4 transformations against
// the same calls of the system's OpenGL (Mesa) read back with glGetFloatv.
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_0>
#include <QOpenGLVersionFunctionsFactory>
#include <QGroupBox>
#include <QProgressBar>
#include <QWidget>

#include "gui_test_main.h"
#include "qv/shell/progress.h"
#include "qv/appcore/matrix4.h"

using qv::appcore::EmLoadmatrix;
using qv::appcore::EmMultmatrix;
using qv::appcore::EmScale;
using qv::appcore::EmTranslate;
using qv::appcore::Ident;
using qv::appcore::invert4;

using namespace qv;
using namespace qv::shell;

namespace {

TEST(Progress, Percentages) {
  EXPECT_EQ(progressPercent(50, 200), 25);
  EXPECT_EQ(progressPercent(50, 0), 50);
  EXPECT_EQ(progressPercent(50, -3), 50);
  EXPECT_EQ(progressPercent(199, 200), 99);
}

TEST(Progress, BarsStackAndTheWindowGoesWithTheLast) {
  ProgRec *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(NewProgressBarWithCFString(&a, "Opening", 200), 0);
  QWidget* w = progressWindow();
  ASSERT_NE(w, nullptr);
  const int one = w->height();
  ASSERT_EQ(NewProgressBarWithCFString(&b, "Saving", 0), 0);
  ASSERT_EQ(NewProgressBarWithCFString(&c, "Reading", 10), 0);
  EXPECT_EQ(progressWindow(), w);  // one window for all
  const int three = w->height();
  EXPECT_GT(three, one);
  EXPECT_LT(a->group->y(), b->group->y());
  EXPECT_LT(b->group->y(), c->group->y());
  // A value within a second of the last redraw is kept but not drawn.
  const int shown = a->bar->value();
  SetProgress(a, 50);
  EXPECT_EQ(a->pending, 25);
  EXPECT_EQ(a->bar->value(), shown);
  const int cTop = c->group->y();
  DisposeProgressBar(&b);
  EXPECT_EQ(b, nullptr);
  EXPECT_LT(c->group->y(), cTop);  // the newer bar moved up
  EXPECT_LT(w->height(), three);
  EXPECT_EQ(progressBars(), c);
  EXPECT_EQ(c->next, a);
  DisposeProgressBar(&a);
  DisposeProgressBar(&c);
  EXPECT_EQ(progressWindow(), nullptr);
  EXPECT_EQ(progressBars(), nullptr);
}

TEST(Matrix4, MatchesTheSystemOpenGL) {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext ctx;
  QSurfaceFormat f;
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setVersion(2, 0);
  ctx.setFormat(f);
  if (!ctx.create() || !ctx.makeCurrent(&surface)) GTEST_SKIP() << "no OpenGL context on this display";
  auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_0>(&ctx);
  if (!gl) GTEST_SKIP() << "no OpenGL 2.0 functions";
  const float p[16] = {0.5f, 1, 0, 0, -1, 2, 0.25f, 0, 0, 0.5f, 3, 0, 1, -2, 4, 1};
  float ours[16], theirs[16];
  gl->glMatrixMode(GL_MODELVIEW);
  gl->glLoadIdentity();
  gl->glTranslatef(1.5f, -2, 3);
  gl->glScalef(2, 0.5f, -1);
  gl->glMultMatrixf(p);
  gl->glTranslatef(-0.25f, 4, 1);
  gl->glGetFloatv(GL_MODELVIEW_MATRIX, theirs);
  Ident(ours);
  EmTranslate(ours, 1.5f, -2, 3);
  EmScale(ours, 2, 0.5f, -1);
  EmMultmatrix(ours, p);
  EmTranslate(ours, -0.25f, 4, 1);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-5) << i;
  // Loading our inverse and multiplying by the matrix gives the identity in OpenGL too.
  float copy[16], inv[16];
  EmLoadmatrix(copy, ours);
  ASSERT_EQ(invert4(copy, inv), 0);
  gl->glLoadMatrixf(inv);
  gl->glMultMatrixf(ours);
  gl->glGetFloatv(GL_MODELVIEW_MATRIX, theirs);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(theirs[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5) << i;
  ctx.doneCurrent();
}

}  // namespace

/*
 * Ties the molecule viewer's drawing, picking and mouse gestures to a Qt OpenGL widget, and
 * renders a view into an image off screen. The constructor fills the base widget's hooks with
 * lambdas that work on one view record, view_, whose gl pointer tells them whether a context is
 * there. Widgets and captures share one alert for a context that can't be made. captureView draws
 * through a temporary record that takes over the source's settings and borrows its molecules.
 */
#include "qv/viewer/widget.h"

#include <QMouseEvent>

#include "qv/qtgui/alerts.h"
#include "qv/viewer/GLXTile.h"

using qv::qtgui::NewCenteredAlert;
using qv::qtgui::kCautionAlert;

namespace qv::viewer {

namespace {
int gNoContextShown = 0;
void reportNoContext() {
  // Tests the old value, so only the first report, at 0, raises the alert. Later ones just count:
  // three failures leave 3.
  if (gNoContextShown++) return;
  NewCenteredAlert(kCautionAlert, noContextMessage(), "The 3D views stay blank; everything else goes on.");
}
}  // namespace

const char* noContextMessage() { return "No OpenGL context could be made for the 3D view."; }
int noContextMessagesShown() { return gNoContextShown; }

ViewerWidget::ViewerWidget(QWidget* parent) : gl::GlViewWidget(parent) {
  view_ = newGLX();
  clearGLX(view_);
  view_->host = this;
  view_->molecules = initMolEntityPools();
  view_->drawProc = OGLDrawModel;
  view_->renderProcsProc = OpenGLStandardRenderProcs;
  SetGLXBackgroundColor(view_, &appcore::colorSettings.array[appcore::kBackgroundBase]);
  hooks.initialize = [this](gl::GlApi& api) {
    if (SetupOpenGL(view_, &api) != 0) reportNoContext();
  };
  // The wheel, move and release hooks test for this null before they do anything.
  hooks.contextFailed = [this]() {
    view_->gl = nullptr;
    reportNoContext();
  };
  hooks.paint = [this](gl::GlApi& api) {
    view_->gl = &api;
    if (view_->drawProc) view_->drawProc(view_);
  };
  hooks.resize = [this](int w, int h) { setGLXSize(view_, w, h); };
  hooks.wheel = [this](int notches) {
    if (view_->gl) MainScaleMainWheel(view_, notches);
  };
  // Point takes the vertical coordinate first: a press at x 120, y 40 is stored as {40, 120}.
  hooks.mousePress = [this](QMouseEvent* e) {
    dragged_ = false;
    press_ = Point{short(e->position().y()), short(e->position().x())};
    startMotion(view_, press_);
  };
  hooks.mouseMove = [this](QMouseEvent* e) {
    if (!view_->gl) return;
    const Point p{short(e->position().y()), short(e->position().x())};
    // A single move event is enough to make this a drag, so the release ends the motion instead of
    // picking.
    dragged_ = true;
    view_->detail = 1;
    // Shift is tested first and wins when both keys are down.
    if (e->modifiers() & Qt::ShiftModifier)
      MainGlobalTranslate(view_, p);
    else if (e->modifiers() & Qt::ControlModifier)
      MainZSpin(view_, p);
    else
      MainRotate(view_, p);
  };
  hooks.mouseRelease = [this](QMouseEvent* e) {
    if (!view_->gl) return;
    if (dragged_) {
      stopMotion(view_, 0);
      return;
    }
    // Mouse events arrive outside painting, so the context has to be made current before the pick.
    makeCurrentGl();
    element picked;
    // Shift gives 0x200, Control 0x100, both 0x300.
    const int mods = (e->modifiers() & Qt::ShiftModifier ? 0x200 : 0) | (e->modifiers() & Qt::ControlModifier ? 0x100 : 0);
    pickEntity(view_, press_, mods, &picked);
    ProcessPickedEntity(view_, press_, mods, &picked, 0);
    doneCurrent();
    update();
  };
}

ViewerWidget::~ViewerWidget() {
  // OpenGL objects can only be released with their context current. Without an API there are none,
  // and just the record is freed.
  if (api()) {
    makeCurrent();
    view_->gl = api();
    TeardownOpenGL(view_);
    doneCurrent();
  }
  FreeGLX(&view_);
}

PickResult ViewerWidget::pickAt(int x, int y, int acrossMolecules) {
  PickResult r;
  gl::GlApi* api = makeCurrentGl();
  if (!api || !view_->curView) return r;
  view_->gl = api;
  r = *pickMolecule(view_->curView, Point{short(y), short(x)}, acrossMolecules);
  doneCurrent();
  return r;
}

// Untiled, the frame buffer has the full size; tiled, it keeps the source's size and the picture
// is pieced together. A 512 x 384 view at factor 3 gives 1536 x 1152 either way. A size or factor
// below 1, or no context, gives a null image.
QImage captureView(const ViewerGLX* source, int factor, bool tiled) {
  if (factor < 1 || source->width < 1 || source->height < 1) return {};
  const int W = source->width * factor, H = source->height * factor;
  gl::OffscreenGl off;
  if (!off.begin(tiled ? source->width : W, tiled ? source->height : H)) {
    reportNoContext();
    return {};
  }
  ViewerGLX* v = newGLX();
  clearGLX(v);
  v->offscreen = 1;
  v->labelFont = source->labelFont;
  v->lineScale = factor;
  v->labelFont.size = source->labelFont.size;
  SetupOpenGL(v, off.api());
  setGLXSize(v, tiled ? source->width : W, tiled ? source->height : H);
  v->orthographic = source->orthographic;
  v->fieldOfViewY = source->fieldOfViewY;
  v->zNear = source->zNear, v->zFar = source->zFar;
  v->eyeDistance = source->eyeDistance;
  v->globalScale = source->globalScale;
  v->globalTransX = source->globalTransX, v->globalTransY = source->globalTransY, v->globalTransZ = source->globalTransZ;
  v->displayFlags = source->displayFlags;
  v->currentListOnly = source->currentListOnly;
  v->ballSpokeRatio = source->ballSpokeRatio, v->tubeRadius = source->tubeRadius, v->wireWidth = source->wireWidth;
  v->stereo = source->stereo;
  v->background = source->background;
  std::copy(source->backgroundRGB, source->backgroundRGB + 3, v->backgroundRGB);
  v->molecules = source->molecules;  // borrowed
  v->curView = source->curView;
  v->renderProcsProc = source->renderProcsProc;
  v->drawProc = tiled ? OGLDrawModelTiled : OGLDrawModel;
  QImage out;
  if (!tiled) {
    v->drawProc(v);
    v->gl->Finish();
    out = off.grab();
  } else {
    out = QImage(W, H, QImage::Format_RGB32);
    TiledImage* t = GLXTileNew();
    GLXTileSize(t, source->width, source->height);
    GLXTileImageSize(t, W, H);
    GLXTileRowOrder(t, 1);
    // aspect is height over width, so the perspective call gets its inverse: 384 / 512 = 0.75
    // becomes 1.33.
    if (v->orthographic)
      GLXTileOrtho(t, v->orthoLeft, v->orthoRight, v->orthoBottom, v->orthoTop, v->zNear, v->zFar);
    else
      GLXTilePerspective(t, v->fieldOfViewY, 1.0 / v->aspect, v->zNear, v->zFar);
    v->tile = t;
    Rect where;
    int more = 1;
    while (more) {
      GLXTileBegin(t, v->gl);
      v->drawProc(v);
      v->gl->Finish();
      // These sizes belong to the tile just drawn, so they are read before GLXTileEnd closes it.
      const int tw = t->currentTileWidth, th = t->currentTileHeight;
      more = GLXTileEnd(t, v->gl, &where);
      const QImage tileImage = off.grab();
      // The tile's viewport sits at the bottom left of the frame buffer.
      const int fboTop = tileImage.height() - th;
      // With a 384-row frame buffer and a tile 100 rows high, rows 284 to 383 go to picture rows
      // where.top to where.top + 99.
      for (int y = 0; y < th; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(tileImage.constScanLine(fboTop + y)) ;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(where.top + y)) + where.left;
        std::copy(src, src + tw, dst);
      }
    }
    v->tile = nullptr;
    GLXTileFree(&t);
  }
  // Lets go of the borrowed molecules first, so that freeing this record can't touch what the
  // source still uses.
  v->molecules = nullptr;
  v->curView = nullptr;
  // Has to come before off.end(), while the context still exists.
  TeardownOpenGL(v);
  FreeGLX(&v);
  off.end();
  return out;
}

Rect cropBox(const QImage& in) {
  const QImage img = in.convertToFormat(QImage::Format_RGB32);
  Rect area{0, 0, short(img.height()), short(img.width())}, box;
  // RGB32 holds a pixel in four bytes, so the row stride in pixels is bytesPerLine / 4.
  FindBitmapEdges(reinterpret_cast<const std::uint32_t*>(img.constBits()), int(img.bytesPerLine() / 4), area, &box);
  // An empty picture keeps its empty box; the margin below would turn it into one of 2 x 2 pixels.
  if (box.bottom == 0 && box.right == 0) return box;
  // Bottom and right are exclusive. Content in rows 1 to 49 has top 1 and bottom 50, which become
  // 0 (clamped from -1) and 52.
  box.top = short(std::max(0, box.top - 2));
  box.left = short(std::max(0, box.left - 2));
  box.bottom = short(std::min(img.height(), box.bottom + 2));
  box.right = short(std::min(img.width(), box.right + 2));
  return box;
}

}  // namespace qv::viewer

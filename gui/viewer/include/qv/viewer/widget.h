// The 3D view of a window on Qt: one OpenGL widget holding one view state, and image captures of
// a view at any magnification through an off-screen context (tiled, or one frame buffer).
#pragma once

#include <QImage>

#include "qv/gl/context.h"
#include "qv/viewer/glx.h"

namespace qv::viewer {

class ViewerWidget : public gl::GlViewWidget, public GLXHost {
 public:
  explicit ViewerWidget(QWidget* parent = nullptr);
  ~ViewerWidget() override;
  ViewerGLX* view() const { return view_; }
  bool visible() const override { return isVisible(); }
  void markForDisplay() override { update(); }
  void drawNow() override { repaint(); }
  // A pick at a widget point (pixels from the top left) with the context made current first.
  PickResult pickAt(int x, int y, int acrossMolecules = 1);

 private:
  ViewerGLX* view_ = nullptr;
  bool dragged_ = false;
  Point press_;
};

// The message shown once a run when a view gets no usable context.
const char* noContextMessage();
int noContextMessagesShown();

// The view's scene at factor times its size: drawn in tiles of the view's size when tiled, else
// into one frame buffer of the whole size. A null image when no context could be made.
QImage captureView(const ViewerGLX* source, int factor, bool tiled);
// The crop box of a capture: the content's box widened by 2 pixels within the image.
Rect cropBox(const QImage& image);

}  // namespace qv::viewer

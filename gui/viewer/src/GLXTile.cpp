// Tiled rendering: the whole image's projection cut into tile-sized sub-boxes, raster positions
// that stay right across tiles, and the content box of a captured image.
#include "qv/viewer/GLXTile.h"

#include <cmath>

namespace qv::viewer {

namespace {
// Rounds up, so a partial tile at the right or top edge still counts: 1000 pixels in tiles of 256
// give (1000 + 255) / 256 = 4. A zero tile size gives no tiles, and any change of size restarts at
// tile 0.
void recompute(TiledImage* t) {
  t->columns = t->tileWidth > 0 ? (t->imageWidth + t->tileWidth - 1) / t->tileWidth : 0;
  t->rows = t->tileHeight > 0 ? (t->imageHeight + t->tileHeight - 1) / t->tileHeight : 0;
  t->currentTile = 0;
}
}  // namespace

// Null when memory runs out. The functions taking the record accept that null, and
// GLXTileRasterPos3f then sets the position directly.
TiledImage* GLXTileNew() { return new (std::nothrow) TiledImage; }

void GLXTileFree(TiledImage** ref) {
  delete *ref;
  *ref = nullptr;
}

void GLXTileSize(TiledImage* t, int width, int height) {
  if (!t) return;
  // A tile of less than a pixel would never end.
  t->tileWidth = width < 1 ? 1 : width;
  t->tileHeight = height < 1 ? 1 : height;
  recompute(t);
}

void GLXTileImageSize(TiledImage* t, int width, int height) {
  if (!t) return;
  t->imageWidth = width < 0 ? 0 : width;
  t->imageHeight = height < 0 ? 0 : height;
  recompute(t);
}

// 1 draws the top row first, 2 the bottom row; another value leaves the order as it was.
void GLXTileRowOrder(TiledImage* t, int order) {
  if (t && (order == 1 || order == 2)) t->rowOrder = order;
}

void GLXTileOrtho(TiledImage* t, double l, double r, double b, double top, double n, double f) {
  if (!t) return;
  t->perspective = 0;
  t->left = l, t->right = r, t->bottom = b, t->top = top, t->zNear = n, t->zFar = f;
}

// fovy is the full vertical angle in degrees, so pi / 360 gives half of it in radians: 90 degrees
// with n = 1 gives ymax = 1. The box is only stored here; GLXTileBegin cuts it up and loads it.
double GLXTilePerspective(TiledImage* t, double fovy, double aspect, double n, double f) {
  const double ymax = n * std::tan(fovy * 3.14159265 / 360.0);
  if (t) {
    t->perspective = 1;
    t->left = -ymax * aspect, t->right = ymax * aspect, t->bottom = -ymax, t->top = ymax, t->zNear = n, t->zFar = f;
  }
  return ymax;
}

void GLXTileBegin(TiledImage* t, gl::GlApi* gl) {
  if (!t) return;
  // Both 0 and the -1 left by a finished run start a new one. The viewport is saved ahead of the
  // return for an empty image, because GLXTileEnd restores it even then.
  if (t->currentTile <= 0) {
    recompute(t);
    gl->GetIntegerv(GL_VIEWPORT, t->savedViewport);
  }
  if (t->columns <= 0 || t->rows <= 0) return;
  // Row 0 is the bottom of the image: with 4 rows, tile 0 is row 0 in order 2 and row 3 otherwise.
  const int row = t->rowOrder == 2 ? t->currentTile / t->columns : t->rows - t->currentTile / t->columns - 1;
  const int column = t->currentTile % t->columns;
  // The last row and column take what remains, 1000 - 3 * 256 = 232 pixels.
  const int h = row < t->rows - 1 ? t->tileHeight : t->imageHeight - (t->rows - 1) * t->tileHeight;
  const int w = column < t->columns - 1 ? t->tileWidth : t->imageWidth - (t->columns - 1) * t->tileWidth;
  t->currentRow = row, t->currentColumn = column;
  t->currentTileWidth = w, t->currentTileHeight = h;
  gl->Viewport(0, 0, w, h);
  int mode = GL_MODELVIEW;
  gl->GetIntegerv(GL_MATRIX_MODE, &mode);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  const double l = t->left + (t->right - t->left) * (column * t->tileWidth) / t->imageWidth;
  const double r = l + (t->right - t->left) * w / t->imageWidth;
  const double b = t->bottom + (t->top - t->bottom) * (row * t->tileHeight) / t->imageHeight;
  const double top = b + (t->top - t->bottom) * h / t->imageHeight;
  if (t->perspective)
    gl->Frustum(l, r, b, top, t->zNear, t->zFar);
  else
    gl->Ortho(l, r, b, top, t->zNear, t->zFar);
  gl->MatrixMode(GLenum(mode));
}

// Call after drawing each tile: 1 asks for another GLXTileBegin, 0 ends the run. The place given
// in where counts y from the top, hence the flip of currentRow.
int GLXTileEnd(TiledImage* t, gl::GlApi* gl, Rect* where) {
  if (!t || t->currentTile < 0) return 0;
  gl->Flush();
  if (where) {
    where->left = short(t->currentColumn * t->tileWidth);
    where->right = short(where->left + t->currentTileWidth);
    where->bottom = short(t->imageHeight - t->currentRow * t->tileHeight);
    where->top = short(where->bottom - t->currentTileHeight);
  }
  ++t->currentTile;
  if (t->currentTile < t->rows * t->columns) return 1;
  gl->Viewport(t->savedViewport[0], t->savedViewport[1], t->savedViewport[2], t->savedViewport[3]);
  // Marks the run as over, so raster positions go straight to GL again.
  t->currentTile = -1;
  return 0;
}

void GLXTileRasterPos3f(TiledImage* t, gl::GlApi* gl, float x, float y, float z) {
  if (!t || t->currentTile < 0) {
    gl->RasterPos3f(x, y, z);
    return;
  }
  float mvf[16], prf[16];
  gl->GetFloatv(GL_MODELVIEW_MATRIX, mvf);
  gl->GetFloatv(GL_PROJECTION_MATRIX, prf);
  double mv[16], pr[16];
  for (int i = 0; i < 16; ++i) mv[i] = mvf[i], pr[i] = prf[i];
  const int vp[4] = {0, 0, t->currentTileWidth, t->currentTileHeight};
  const double obj[3] = {x, y, z};
  double win[3];
  if (!projectPoint(obj, mv, pr, vp, win)) return;
  gl->MatrixMode(GL_MODELVIEW);
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->MatrixMode(GL_PROJECTION);
  gl->PushMatrix();
  gl->LoadIdentity();
  gl->Ortho(0, t->currentTileWidth, 0, t->currentTileHeight, 0, 1);
  // The origin is the tile's corner, inside the clip volume, so this position is valid. Under the
  // 0 to 1 depth box the negated depth comes out as win[2] again.
  gl->RasterPos3f(0, 0, float(-win[2]));
  // An empty bitmap moves the raster position without drawing and keeps it valid off the tile.
  static const unsigned char zero = 0;
  gl->Bitmap(1, 1, 0, 0, float(win[0]), float(win[1]), &zero);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
}

// The background is the area's top left pixel. The box excludes its right and bottom edges:
// differing pixels at x 3 to 7 and y 2 to 4 give left 3, top 2, right 8, bottom 5. A uniform area
// gives an empty box.
void FindBitmapEdges(const std::uint32_t* px, int rowWords, const Rect& area, Rect* box) {
  *box = Rect{};
  if (!px || area.bottom <= area.top || area.right <= area.left) return;
  const std::uint32_t bg = px[size_t(area.top) * size_t(rowWords) + size_t(area.left)];
  int top = -1, bottom = -1, left = area.right, right = -1;
  for (int y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* row = px + size_t(y) * size_t(rowWords);
    for (int x = area.left; x < area.right; ++x)
      if (row[x] != bg) {
        if (top < 0) top = y;
        bottom = y;
        if (x < left) left = x;
        if (x > right) right = x;
      }
  }
  if (top < 0) return;
  *box = Rect{short(top), short(left), short(bottom + 1), short(right + 1)};
}

}  // namespace qv::viewer

// Tiled rendering of images larger than a view, and the content box of a captured image.
#pragma once

#include <cstdint>

#include "qv/viewer/glx.h"

namespace qv::viewer {

struct TiledImage {
  int imageWidth = 0, imageHeight = 0;
  int tileWidth = 256, tileHeight = 256;
  int rowOrder = 2;  // 1 top row first, 2 bottom row first
  int perspective = 0;
  double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
  int savedViewport[4] = {0, 0, 0, 0};
  int rows = 0, columns = 0;
  int currentTile = -1;
  int currentTileWidth = 0, currentTileHeight = 0;
  int currentRow = 0, currentColumn = 0;
};

TiledImage* GLXTileNew();
void GLXTileFree(TiledImage** ref);
void GLXTileSize(TiledImage* t, int width, int height);
void GLXTileImageSize(TiledImage* t, int width, int height);
void GLXTileRowOrder(TiledImage* t, int order);
void GLXTileOrtho(TiledImage* t, double l, double r, double b, double top, double n, double f);
double GLXTilePerspective(TiledImage* t, double fovy, double aspect, double n, double f);
void GLXTileBegin(TiledImage* t, gl::GlApi* gl);
int GLXTileEnd(TiledImage* t, gl::GlApi* gl, Rect* where);
void GLXTileRasterPos3f(TiledImage* t, gl::GlApi* gl, float x, float y, float z);

// The bounding box of the pixels that differ from the first pixel of the area (32-bit pixels,
// rowWords words a row). Top and left are the first content row and column, bottom and right
// one past the last; empty (all 0) when the area holds no content. The area's own edge rows and
// columns are searched too.
void FindBitmapEdges(const std::uint32_t* pixels, int rowWords, const Rect& area, Rect* box);

}  // namespace qv::viewer

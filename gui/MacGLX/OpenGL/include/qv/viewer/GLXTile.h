// Tiled rendering of images larger than a view, and the content box of a captured image.
#pragma once

#include <cstdint>

#include "qv/viewer/glx.h"

namespace qv::inline viewer {

struct _GLXTile {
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

_GLXTile* GLXTileNew();
void GLXTileFree(_GLXTile** ref);
void GLXTileSize(_GLXTile* t, int width, int height);
void GLXTileImageSize(_GLXTile* t, int width, int height);
void GLXTileRowOrder(_GLXTile* t, int order);
void GLXTileOrtho(_GLXTile* t, double l, double r, double b, double top, double n, double f);
double GLXTilePerspective(_GLXTile* t, double fovy, double aspect, double n, double f);
void GLXTileBegin(_GLXTile* t, gl::GlApi* gl);
int GLXTileEnd(_GLXTile* t, gl::GlApi* gl, Rect* where);
void GLXTileRasterPos3f(_GLXTile* t, gl::GlApi* gl, float x, float y, float z);

// The bounding box of the pixels that differ from the first pixel of the area (32-bit pixels,
// rowWords words a row). Top and left are the first content row and column, bottom and right
// one past the last; empty (all 0) when the area holds no content. The area's own edge rows and
// columns are searched too.
void FindBitmapEdges(const std::uint32_t* pixels, int rowWords, const Rect& area, Rect* box);

}  // namespace qv::inline viewer

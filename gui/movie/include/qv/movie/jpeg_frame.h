// One recorded frame compressed to a baseline JPEG straight from the pixels as taken.
#pragma once

#include <QByteArray>

namespace qv::movie {

// How the four bytes of a pixel lie in memory (the fourth is ignored).
enum class PixelOrder { BGRX, XRGB, RGBX };

struct FramePixels {
  const unsigned char* bits = nullptr;
  int width = 0, height = 0;
  long stride = 0;        // bytes from one row to the next
  bool bottomUp = false;  // the first row in memory is the picture's last (OpenGL)
  PixelOrder order = PixelOrder::BGRX;
};

// Compresses the frame at the given quality into out (its earlier size is taken as the guess
// of this one's). False when the compressor failed.
bool compressFrame(const FramePixels& frame, int quality, QByteArray& out);

}  // namespace qv::movie

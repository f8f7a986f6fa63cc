// The arithmetic of view images and printing: the crop of a capture, its size for the two size
// choices and the resolution a file declares, the printer magnification and the placement of the
// image on a page. GUI-free.
#pragma once

#include <vector>

namespace qv::appcore {

struct IRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
};

// What a capture takes of a view of w x h: the selection box when one is shown; otherwise the
// drawn content widened by 2 pixels, never beyond the view; the whole view when nothing is drawn.
IRect captureCrop(int w, int h, const IRect* selection, const IRect& content);

// Dots per inch a PNG or JPEG of magnification m declares.
inline int imageFileDPI(int m) { return 72 * (m < 1 ? 1 : m); }

// The largest square resolution among the printer's (x, y) pairs; 0 when none is square.
int maxSquareResolution(const std::vector<std::pair<int, int>>& resolutions);
// The page image's magnification: dpi / 72, or 1 without a square resolution.
inline int printMagnification(int maxDPI) { return maxDPI > 0 ? (maxDPI / 72 > 0 ? maxDPI / 72 : 1) : 1; }
// Where an image of iw x ih goes on a page of pw x ph: centred, shrunk with its proportions to
// fit when it is too large in either direction.
IRect placeImageOnPage(int pw, int ph, int iw, int ih);
// The pages printed for a chosen range of a one-page document: [first, last] cut to the count;
// empty (first > last) when the range misses page 1.
struct PageRange {
  int first, last;
};
PageRange pagesToPrint(int first, int last, int pages = 1);

}  // namespace qv::appcore

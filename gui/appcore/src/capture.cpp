/*
 * Pure integer geometry for cropping a captured view and fitting an image or page range to a print
 * job; the functions share no state and can be called in any order.
 */
#include "qv/appcore/capture.h"

#include <algorithm>
#include <cmath>

namespace qv::appcore {

// A selection is taken exactly as given, while content gets a margin of 2 on every side. Either is
// then clamped to the view, and if nothing is left the whole view is returned, not an empty
// rectangle.
IRect captureCrop(int w, int h, const IRect* selection, const IRect& content) {
  const IRect view{0, 0, w, h};
  IRect r;
  if (selection && !selection->empty()) {
    r = *selection;
  } else if (content.empty()) {
    return view;
  } else {
    r = {content.left - 2, content.top - 2, content.right + 2, content.bottom + 2};
  }
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, w);
  r.bottom = std::min(r.bottom, h);
  return r.empty() ? view : r;
}

int maxSquareResolution(const std::vector<std::pair<int, int>>& resolutions) {
  int best = 0;
  for (const auto& [x, y] : resolutions)
    if (x == y && x > best) best = x;
  return best;
}

IRect placeImageOnPage(int pw, int ph, int iw, int ih) {
  if (iw <= 0 || ih <= 0) return {};
  const int dx = (pw - iw) / 2, dy = (ph - ih) / 2;
  if (dx >= 0 && dy >= 0) return {dx, dy, dx + iw, dy + ih};
  // Only the height overflows: a 400x1000 image on a 600x800 page becomes 320x800 with left at
  // 140.
  if (dy < 0 && dx >= 0) {
    const int w = static_cast<int>(std::lround(static_cast<double>(iw) * ph / ih));
    const int left = (pw - w) / 2;
    return {left, 0, left + w, ph};
  }
  if (dx < 0 && dy >= 0) {
    const int h = static_cast<int>(std::lround(static_cast<double>(ih) * pw / iw));
    const int top = (ph - h) / 2;
    return {0, top, pw, top + h};
  }
  // Both sides overflow, so the smaller ratio wins and the proportions hold.
  const double s = std::min(static_cast<double>(pw) / iw, static_cast<double>(ph) / ih);
  const int w = static_cast<int>(std::lround(iw * s)), h = static_cast<int>(std::lround(ih * s));
  const int left = (pw - w) / 2, top = (ph - h) / 2;
  return {left, top, left + w, top + h};
}

PageRange pagesToPrint(int first, int last, int pages) {
  return {std::max(first, 1), std::min(last, pages)};
}

}  // namespace qv::appcore

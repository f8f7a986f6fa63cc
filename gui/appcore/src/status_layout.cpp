/*
 * Divides a window width among the parts of a status bar, tests whether new label widths call for
 * another layout, and maps a state number to the controls shown for it, with no state kept between
 * calls.
 */
#include "qv/appcore/status_layout.h"

#include <algorithm>
#include <cstdlib>

namespace qv::appcore {

StatusWidths statusBarWidths(int W, int widestName) {
  const int T = std::clamp(widestName, 85, 250);
  StatusWidths w{};
  if (W > 448) {
    w = {350, 200, 54, 120};
    if (W > 757) {
      const int d = (W - 758) / 2;
      w.status = 350 + d;
      w.info = 200 + d;
    } else if (W <= 528) {
      w.status = 120;
      w.info = W - 328;
    } else {
      w.status = W - 408;
    }
    // Frame and pop-up together take W - 385. With W = 600 and T = 100 the pop-up gets 100 and the
    // frame 115; with W = 500 and T = 85 the frame stays at 50 and the pop-up gets 65.
    if (W - T - 435 > 0) {
      w.databaseFrame = W - T - 385;
      w.popup = T;
    } else {
      w.popup = W - 435;
      w.databaseFrame = 50;
    }
  } else {
    w = {120, 120, 50, 85};
  }
  return w;
}

bool ResizeStatusIfTitleNeeds(int mainWidest, int listWidest, int popupWidth) {
  if (mainWidest <= 85) return false;
  if (listWidest < mainWidest) return false;
  if (std::abs(listWidest - popupWidth) <= 10) return false;
  // T is capped at 250, so a pop-up already that wide has nothing to gain.
  if (listWidest > 250 && popupWidth >= 250) return false;
  return true;
}

bool infoGroupShows(int state, InfoGroupShows& o) {
  o = {};
  switch (state) {
    case 0: o.valueBox = o.unit = o.constrainKept = true; return true;
    case 1: o.minimise = true; return true;
    case 2: o.valueBox = o.unit = o.infoRightAligned = true; return true;
    case 3: o.valueBox = o.unit = true; return true;
    case 4: o.freezeButtons = true; return true;
    case 5: o.reaction = true; return true;
    case 6: o.align = true; return true;
    case 7: o.valueBox = o.foldTexts = true; return true;
    case 8: o.tautomer = true; return true;
    default: return false;
  }
}

}  // namespace qv::appcore

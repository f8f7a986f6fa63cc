// The status bar's arithmetic: the four widths of a layout, the groups of controls each mode group
// shows, and the slider's range for a list. GUI-free.
#pragma once

namespace qv::appcore {

struct StatusWidths {
  int status, info, databaseFrame, popup;
};
// W: the window's width; widestName: the widest molecule name of the main list in pixels.
StatusWidths statusBarWidths(int W, int widestName);

// Controls of the first row by mode group (InfoControlsState 0..8).
struct InfoGroupShows {
  bool valueBox, unit, infoRightAligned, minimise, freezeButtons, reaction, align, foldTexts,
      tautomer, constrainKept;
};
// false for a group outside 0..8.
bool infoGroupShows(int state, InfoGroupShows& out);

// Whether a list's names call for a new layout of the status bar: mainWidest is the widest name
// of the main list (0 without one), listWidest the given list's, popupWidth the popup's now.
bool ResizeStatusIfTitleNeeds(int mainWidest, int listWidest, int popupWidth);

inline constexpr int kStatusBarHeight = 60;
inline constexpr int kMainWindowMinWidth = 520;
inline constexpr int kMainWindowMinHeight = 60;

}  // namespace qv::appcore

// The shared progress window: a stack of bars, one per running operation, newest at the bottom;
// the window grows and shrinks with them and goes with the last one. Progress is given in the
// operation's own units and shown as a percentage, redrawn at most once a second.
#pragma once

#include <QElapsedTimer>
#include <QString>

class QGroupBox;
class QLabel;
class QProgressBar;
class QWidget;

namespace qv::shell {

struct ProgRec {
  QGroupBox* group = nullptr;
  QLabel* message = nullptr;
  QProgressBar* bar = nullptr;
  QElapsedTimer lastDraw;
  double maximum = 100;
  ProgRec* next = nullptr;  // the next older bar
  int pending = 0;          // the value set since the last redraw
};

// Percent of maximum (a maximum of 0 or less counts as 100).
int progressPercent(double units, double maximum);

QWidget* progressWindow();
int NewProgressBarWithCFString(ProgRec** out, const QString& message, double maximum);
// Sets the value; the bar is redrawn only when a second has passed since its last redraw.
void SetProgress(ProgRec* bar, double units);
void SetProgressMax(ProgRec* bar, double maximum);
void DisplayCFStringProgressMessage(ProgRec* bar, const QString& message, double maximum);
// Removes the bar (newer bars move up); the window goes with the last bar. *bar becomes null.
void DisposeProgressBar(ProgRec** bar);
// The bars, newest first (for tests and the window's layout).
ProgRec* progressBars();

}  // namespace qv::shell

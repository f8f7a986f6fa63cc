/*
 * Keeps one shared window of stacked progress bars, whose records form a linked list with the
 * newest at its head. Creating a bar opens the window if there is none, and disposing of the last
 * one deletes it. In between, SetProgress turns units into a percentage and paints it about once a
 * second at most. The functions work on Qt widgets directly, so they belong on the GUI thread.
 */
#include "qv/shell/progress.h"

#include "qv/shell/app.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>

namespace qv::shell {

namespace {
constexpr int kGroupHeight = 56;

void relayout() {
  if (!app().aux.progressWindow) return;
  // Oldest at the top: walk the list (newest first) backwards by counting.
  int count = 0;
  for (ProgRec* r = app().aux.progressBars; r; r = r->next) ++count;
  int index = count - 1;
  // With three bars the newest gets index 2 and sits at y = 4 + 2 * 59 = 122, the oldest at 4.
  for (ProgRec* r = app().aux.progressBars; r; r = r->next, --index) r->group->setGeometry(4, 4 + index * (kGroupHeight + 3), 392, kGroupHeight);
  app().aux.progressWindow->setFixedSize(400, 4 + count * (kGroupHeight + 3) + 1);
}
}  // namespace

// Truncates rather than rounds: 2 of 3 gives 66. A maximum of zero or less counts as 100.
int progressPercent(double units, double maximum) {
  if (maximum <= 0) maximum = 100;
  return static_cast<int>(std::trunc(static_cast<float>(units / maximum * 100)));
}

QWidget* progressWindow() { return app().aux.progressWindow; }
ProgRec* progressBars() { return app().aux.progressBars; }

int NewProgressBarWithCFString(ProgRec** out, const QString& message, double maximum) {
  if (!app().aux.progressWindow) {
    app().aux.progressWindow = new QWidget(nullptr, Qt::Dialog);
    app().aux.progressWindow->setObjectName("Prgs");
    app().aux.progressWindow->setWindowTitle("Progress");
  }
  auto* r = new ProgRec;
  r->group = new QGroupBox(app().aux.progressWindow);
  auto* v = new QVBoxLayout(r->group);
  r->message = new QLabel(message);
  r->bar = new QProgressBar;
  r->bar->setRange(0, 100);
  v->addWidget(r->message);
  v->addWidget(r->bar);
  r->maximum = maximum > 0 ? maximum : 100;
  // The clock starts here, so progress reported during the first second is stored but not painted.
  r->lastDraw.start();
  r->next = app().aux.progressBars;
  app().aux.progressBars = r;
  relayout();
  r->group->show();
  app().aux.progressWindow->show();
  app().aux.progressWindow->raise();
  if (out) *out = r;
  return 0;
}

void SetProgress(ProgRec* bar, double units) {
  if (!bar || !app().aux.progressWindow) return;
  bar->pending = progressPercent(units, bar->maximum);
  if (bar->lastDraw.elapsed() > 1000) {
    bar->bar->setValue(bar->pending);
    // Paints at once, since a busy caller may not return to the event loop for a while.
    bar->bar->repaint();
    bar->lastDraw.restart();
  }
}

void SetProgressMax(ProgRec* bar, double maximum) {
  if (!bar) return;
  bar->maximum = maximum > 0 ? maximum : 100;
  bar->bar->setRange(0, 100);
  bar->bar->setValue(bar->pending);
}

void DisplayCFStringProgressMessage(ProgRec* bar, const QString& message, double maximum) {
  if (!bar || !app().aux.progressWindow) return;
  const QFontMetrics fm(bar->message->font());
  bar->message->setText(fm.elidedText(message + QChar(0x2026), Qt::ElideMiddle, bar->message->width() - 5));
  bar->maximum = maximum > 0 ? maximum : 100;
}

void DisposeProgressBar(ProgRec** bar) {
  if (!bar || !*bar) return;
  ProgRec* target = *bar;
  // Holding the address of the link lets the head and later records be unlinked alike.
  ProgRec** link = &app().aux.progressBars;
  while (*link && *link != target) link = &(*link)->next;
  if (*link) *link = target->next;
  // The label and bar are children of the group and go with it.
  delete target->group;
  delete target;
  *bar = nullptr;
  if (!app().aux.progressBars) {
    delete app().aux.progressWindow;
    app().aux.progressWindow = nullptr;
  } else {
    relayout();
  }
}

}  // namespace qv::shell

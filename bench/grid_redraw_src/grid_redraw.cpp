// Full redraws of a 10,000 x 20 grid of texts beside a QTableView of the same texts, both at
// 1200 x 900, painted into an image; prints milliseconds per redraw of each and their ratio.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <vector>

#include "qv/grid/lw_view.h"

using qv::appcore::LWMakeCell;
using qv::appcore::LWMakeSize;
using qv::appcore::LWRect;
using qv::appcore::LWSetCellRefCon;
using qv::appcore::LWSetDrawingMode;
using qv::appcore::LWTextRec;
using qv::appcore::kLWGridLines;
using qv::appcore::kLWTitleColumn;
using qv::appcore::kLWTitleRow;

using namespace qv::grid;

// Fills the grid and a Qt table with the same strings, shows both at one size, and times
// QWidget::render of each into an off-screen image. Both go through the same lambda, so the ratio
// compares the widgets' own painting; below 1 the grid is faster. The ratio is only printed and
// does not affect the exit status.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  constexpr int kRows = 10000, kCols = 20, kRuns = 200;
  const LWRect v{0, 0, 900, 1200};
  LWHIViewInitRec init;
  init.viewRect = &v;
  init.options = kLWGridLines | kLWTitleRow | kLWTitleColumn;
  init.dimensions = LWMakeSize(kRows, kCols);
  init.cellSize = LWMakeSize(20, 80);
  LWHIView* grid = LWHIView::create(nullptr, init);
  // Sized in full up front: cells keep the address of their element, which a reallocation would
  // invalidate.
  std::vector<LWTextRec> texts(size_t(grid->grid()->rowCount) * size_t(grid->grid()->colCount));
  QStandardItemModel model(kRows, kCols);
  for (int r = 0; r < grid->grid()->rowCount; ++r)
    for (int c = 0; c < grid->grid()->colCount; ++c) {
      LWTextRec& t = texts[size_t(r) * size_t(grid->grid()->colCount) + size_t(c)];
      t.text = std::to_string(r * 0.5 + c);
      LWSetCellRefCon(grid->grid(), LWMakeCell(r, c), &t);
      // Row 0 and column 0 are the grid's titles, so grid cell (1, 1) matches model item (0, 0).
      // The model owns the items.
      if (r > 0 && c > 0) model.setItem(r - 1, c - 1, new QStandardItem(QString::fromStdString(t.text)));
    }
  LWSetDrawingMode(grid->grid(), true);
  QTableView table;
  table.setModel(&model);
  table.verticalHeader()->setDefaultSectionSize(20);
  table.horizontalHeader()->setDefaultSectionSize(80);
  grid->resize(1200 + 20, 900 + 20);
  table.resize(1200 + 20, 900 + 20);
  grid->show();
  table.show();
  // Delivers the pending show and resize events before anything is timed.
  app.processEvents();

  auto time = [&](QWidget* w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    w->render(&img);  // warm-up
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kRuns; ++i) w->render(&img);
    // Nanoseconds to milliseconds, then per redraw: 400,000,000 ns over 200 runs is 2 ms.
    return double(t.nsecsElapsed()) / 1e6 / kRuns;
  };
  const double g = time(grid), q = time(&table);
  std::printf("grid %.3f ms per redraw\nqtableview %.3f ms per redraw\nratio %.3f (goal <= 1)\n", g, q, g / q);
  delete grid;
  return 0;
}

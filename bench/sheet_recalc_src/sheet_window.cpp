// The benchmark sheet in the spreadsheet window's grid widget on a private X server: one full
// recalculation, the texts handed to the grid and one repaint of the window, timed together.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <vector>

#include "bench_sheet.h"
#include "qv/grid/lw_view.h"

using namespace qv::appcore;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  sheetbench::BenchSheet bench;
  qv::sheet::Sheet& sheet = bench.sheet;
  sheet.update(nullptr);
  const int rows = sheet.rowCount(), cols = sheet.columnCount();
  qv::grid::LWHIViewInitRec init;
  init.options = kLWTitleRow | kLWGridLines | kLWEditable;
  init.dimensions = LWMakeSize(rows, cols);
  init.cellSize = LWMakeSize(20, 110);
  qv::grid::LWHIView* grid = qv::grid::LWHIView::create(nullptr, init);
  // The grid is given the addresses of these elements, so the vector gets its full size here and
  // must not grow or shrink while the grid lives.
  std::vector<LWTextRec> texts(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  // Rewrites the texts in place, row by row: with 11 columns, cell (2, 3) would be element 25. The
  // addresses stay the same, so the cells need no new link after a recalculation.
  auto hand = [&] {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) texts[static_cast<size_t>(r * cols + c)].text = sheet.cell(r, c).value;
  };
  hand();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) LWSetCellRefCon(grid->grid(), LWMakeCell(r, c), &texts[static_cast<size_t>(r * cols + c)]);
  LWSetDrawingMode(grid->grid(), true);
  grid->resize(1240, 700);
  grid->show();
  app.processEvents();
  QImage img(grid->size(), QImage::Format_ARGB32_Premultiplied);
  grid->render(&img);  // warm-up
  double best = 1e9, worst = 0;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer t;
    t.start();
    sheet.recalculateAll();
    // Part of the timed work: without it the repaint would draw the texts of the previous
    // recalculation.
    hand();
    grid->render(&img);
    const double s = double(t.nsecsElapsed()) / 1e9;
    best = std::min(best, s), worst = std::max(worst, s);
  }
  std::printf("window: recalculation and repaint of 1000 x 10 + Totals, Averages: %.4f-%.4f s (goal < 0.7 s)\n",
              best, worst);
  // Created without a parent, so no other widget deletes it; it goes while the application and the
  // texts it points to still exist.
  delete grid;
  return 0;
}

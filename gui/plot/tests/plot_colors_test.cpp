// Plots of the lists of the main view: the colour palette's keep and undo of their colours, and
// a list that goes taking its plots with it (the sanitizer build checks nothing is left).
#include <gtest/gtest.h>

#include "plot_fixture.h"

using qv::molecule::servicesOf;
using qv::molecule::DocInfo;
using qv::molecule::GetMainGLX;
using qv::molecule::MoleculeList;
using qv::molecule::openGLX;
using qv::molecule::ViewerGLX;

using namespace qv::plot;

namespace {

TEST(PlotColors, StoreKeepsTheColoursAndRevertBringsBackTheKeptOnes) {
  ViewerGLX* main = openGLX();
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(GetMainGLX(), main);
  MoleculeList* list = nullptr;
  ASSERT_EQ(addMoleculeList(&list, nullptr, main->pools), 0);
  NPlot* p = PlotAdd(list);
  PlotCurve* c = qvtest::addCurve(p, "Energy");
  // A list of no view: not the palette's.
  qvtest::PlotList other;
  NPlot* q = PlotAdd(other.get());

  p->xAxis->color = 0xff112233u;
  c->axis->color = 0xff445566u;
  q->xAxis->color = 0xff778899u;
  p->dirty = 0;
  storePlotColors();
  EXPECT_EQ(p->xAxis->defaultColor, 0xff112233u);
  EXPECT_EQ(c->axis->defaultColor, 0xff445566u);
  EXPECT_EQ(q->xAxis->defaultColor, 0xff8888ffu);
  EXPECT_EQ(p->dirty, 1);

  p->xAxis->color = 0xff000000u;
  c->axis->color = 0xffffffffu;
  revertPlotColors();
  EXPECT_EQ(p->xAxis->color, 0xff112233u);
  EXPECT_EQ(c->axis->color, 0xff445566u);
  EXPECT_EQ(q->xAxis->color, 0xff778899u);

  PlotDisposeListPlots(list);
  freeFreeLabelList(&list->labels);
  closeGLX(main);
}

TEST(PlotColors, AFreedListTakesItsPlotsWithIt) {
  ViewerGLX* main = openGLX();
  ASSERT_NE(main, nullptr);
  DocInfo* doc = nullptr;
  ASSERT_EQ(NewListDocument(&doc, main->pools), 0);
  auto* list = static_cast<MoleculeList*>(doc->content);
  for (int i = 0; i < 30; ++i) {  // past one growth of the plot array
    NPlot* p = PlotAdd(list);
    ASSERT_NE(p, nullptr);
    qvtest::addCurve(p, "Energy");
  }
  EXPECT_EQ(list->plotCount, 30);
  const int lists = main->pools->listCount;
  servicesOf(main).documents->disposeDocument(doc);
  EXPECT_EQ(main->pools->listCount, lists - 1);
  closeGLX(main);
}

}  // namespace

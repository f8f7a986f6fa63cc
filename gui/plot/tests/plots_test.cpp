// Plot records: creation defaults, colour and marker hints, removal, lookups and placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "plot_fixture.h"

using qv::molecule::MoleculeRecord;
using qv::molecule::MoleculeViewRecord;

using namespace qv::plot;
using qvtest::addCurve;
using qvtest::PlotList;

namespace {

TEST(Plots, NewPlotsAreNamedInTurnAndStartWithTheirDefaults) {
  PlotList l;
  NPlot* a = PlotAdd(l.get());
  NPlot* b = PlotAdd(l.get());
  ASSERT_TRUE(a && b);
  EXPECT_STREQ(a->name->text, "Plot1");
  EXPECT_STREQ(b->name->text, "Plot2");
  EXPECT_EQ(a->list, l.get());
  EXPECT_EQ(l->plotCount, 2);
  EXPECT_EQ(a->dirty, 1);
  EXPECT_EQ(a->grid, 1);
  // The matrix is stored by columns: a scale of 5 on the diagonal, and the origin in elements 12
  // to 14, here zero.
  const double diag[16] = {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a->placement[i], diag[i]) << i;
  EXPECT_EQ(a->xAxis->length, 2.5);
  EXPECT_EQ(a->xAxis->color, 0xff8888ffu);
  // Bit 0 marks colour slot 0 as taken by the x axis, which is why the first curve starts at the
  // second colour.
  EXPECT_EQ(a->colorHints, 1u);
  // An unset user limit is held as a missing value, so that zero stays usable as a real limit.
  EXPECT_TRUE(PlotValueMissing(a->xAxis->userFrom));
  EXPECT_EQ(a->xAxis->tickCount, 4);
  PlotCurve* c = addCurve(a, "E");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->fitKind, 1);
  EXPECT_EQ(c->sphere, 1);
  EXPECT_EQ(c->fullWidthHalfHeight, 4.0);
  EXPECT_EQ(c->plot, a);
  EXPECT_EQ(c->axis->length, 2.0);
}

TEST(Plots, CurvesTakeTheNextColourAndMarkerAndWrapAfterSix) {
  PlotList l;
  NPlot* p = PlotAdd(l.get());
  struct Want {
    uint32_t color;
    int marker;
  };
  // Light green, blue, yellow, magenta, cyan, then light red again; Square ... Bar, then none.
  const Want want[] = {{0xff88ff88, 1}, {0xffff8888, 2}, {0xff88ffff, 3}, {0xffff88ff, 4},
                       {0xffffff88, 5}, {0xff8888ff, 6}, {0xff8888ff, 0}};
  // The x axis and five curves use up the six colours. The sixth and seventh curves both fall back
  // to the first colour, so there is no second round. Markers are counted apart from colours: no
  // axis uses one, so six curves get one and the seventh gets 0.
  for (const Want& w : want) {
    PlotCurve* c = addCurve(p, "y");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->axis->color, w.color);
    EXPECT_EQ(c->axis->defaultColor, w.color);
    EXPECT_EQ(c->markerType, w.marker);
  }
}

TEST(Plots, ADeletedCurveGivesItsColourAndMarkerToTheNextAndLaterCurvesMoveDown) {
  PlotList l;
  NPlot* p = PlotAdd(l.get());
  PlotCurve* a = addCurve(p, "a");
  PlotCurve* b = addCurve(p, "b");
  PlotCurve* c = addCurve(p, "c");
  PlotCurveDelete(b, p);
  ASSERT_EQ(p->curveCount, 2);
  EXPECT_EQ(p->curves[0], a);
  EXPECT_EQ(p->curves[1], c);
  // The lowest free slot is taken: a holds 1 and c holds 3, so d gets 2 and not 4.
  PlotCurve* d = addCurve(p, "d");
  EXPECT_EQ(d->axis->color, 0xffff8888u);  // b's light blue
  EXPECT_EQ(d->markerType, 2);             // b's circle
  // A curve that is not the plot's changes nothing.
  PlotList other;
  NPlot* q = PlotAdd(other.get());
  PlotCurve* stranger = addCurve(q, "s");
  // The curve is looked up in the plot passed with it. It is not found in p, so it stays in q,
  // which still owns it.
  PlotCurveDelete(stranger, p);
  EXPECT_EQ(p->curveCount, 3);
  EXPECT_EQ(q->curveCount, 1);
}

TEST(Plots, AReplacedXAxisIsEmptyAndKeepsTheFirstColour) {
  PlotList l;
  NPlot* p = PlotAdd(l.get());
  qvtest::name(&p->xAxis->data.name, "Energy");
  addCurve(p, "Dipole");
  // The old axis has to give back slot 0 before the new one picks a colour. With 0 and 1 both
  // taken, the new axis would get slot 2.
  PlotAxis* x = PlotAddXAxis(p);
  ASSERT_EQ(x, p->xAxis);
  EXPECT_STREQ(PlotVectorName(&x->data), "");
  EXPECT_EQ(x->color, 0xff8888ffu);
  EXPECT_EQ(x->colorSlot, 0);
  EXPECT_EQ(p->curveCount, 1);
}

TEST(Plots, DeletingAPlotKeepsTheOthersInOrder) {
  PlotList l;
  NPlot* a = PlotAdd(l.get());
  NPlot* b = PlotAdd(l.get());
  NPlot* c = PlotAdd(l.get());
  addCurve(b, "y");
  PlotDelete(b);
  ASSERT_EQ(l->plotCount, 2);
  EXPECT_EQ(l->plots[0], a);
  EXPECT_EQ(l->plots[1], c);
  // A number taken from the plot count would be 3 here, a name that c still carries.
  EXPECT_STREQ(PlotAdd(l.get())->name->text, "Plot4");
}

TEST(Plots, ADeletedPlotLeavesNoViewOfTheListShowingIt) {
  PlotList l;
  NPlot* a = PlotAdd(l.get());
  NPlot* b = PlotAdd(l.get());
  addCurve(a, "y");
  // Two molecules of the list, one view showing each plot in its pane.
  MoleculeRecord m[2]{};
  MoleculeViewRecord v[2]{};
  // Views are reached from the list through its molecules, so the records are hooked up by hand.
  MoleculeRecord* molecules[2] = {&m[0], &m[1]};
  l->molecules = molecules;
  l->moleculeCount = 2;
  for (int i = 0; i < 2; ++i) m[i].view = &v[i], v[i].list = l.get(), v[i].visiblePane = kPlotPane;
  v[0].plot = a;
  v[1].plot = b;

  PlotDelete(a);
  EXPECT_EQ(v[0].plot, nullptr);
  EXPECT_EQ(v[0].visiblePane, 0);
  EXPECT_EQ(v[1].plot, b);
  EXPECT_EQ(v[1].visiblePane, kPlotPane);

  // So does every plot of a list that lets its plots go.
  PlotDisposeListPlots(l.get());
  EXPECT_EQ(v[1].plot, nullptr);
  // The list was declared first and so is destroyed after these local arrays. It must let go of
  // them before they end.
  l->molecules = nullptr;
  l->moleculeCount = 0;
}

// Kept outside the test so that the callback can reach it without capturing anything.
std::vector<PlotAxis*> gGoing;

TEST(Plots, EveryFreedAxisIsAnnouncedFirst) {
  SetPlotAxisGoing([](PlotAxis* axis) { gGoing.push_back(axis); });
  PlotList l;
  NPlot* p = PlotAdd(l.get());
  PlotAxis* firstX = p->xAxis;
  PlotCurve* a = addCurve(p, "a");
  PlotCurve* b = addCurve(p, "b");
  // The axis addresses are saved while the curves still exist. Later they are just compared, since
  // the axes behind them have been freed.
  PlotAxis *axisA = a->axis, *axisB = b->axis;
  PlotAddXAxis(p);  // the x axis replaced
  PlotCurveDelete(a, p);
  EXPECT_EQ(gGoing, (std::vector<PlotAxis*>{firstX, axisA}));
  gGoing.clear();
  PlotAxis* x = p->xAxis;
  PlotDelete(p);
  // Deleting a plot announces the axis of its remaining curve before the x axis.
  EXPECT_EQ(gGoing, (std::vector<PlotAxis*>{axisB, x}));
  // Reset so that axes freed by later tests are not recorded here.
  SetPlotAxisGoing(nullptr);
  gGoing.clear();
}

TEST(Plots, LookupsFindPlotsByTheirQuantitiesWithoutCase) {
  PlotList l;
  NPlot* ir = PlotAdd(l.get());
  qvtest::name(&ir->xAxis->data.name, "FREQ_VAL");
  PlotCurve* intens = addCurve(ir, "IR_INTENS");
  NPlot* sheet = PlotAdd(l.get());
  qvtest::name(&sheet->xAxis->data.name, "Molecule");
  addCurve(sheet, "Energy");
  PlotCurve* found = nullptr;
  EXPECT_EQ(PlotFindXAxisByName(l.get(), "freq_val"), ir);
  EXPECT_EQ(PlotFindCurveByName(l.get(), "ir_intens", &found), ir);
  EXPECT_EQ(found, intens);
  // A failed lookup also clears the result, so the curve found before does not linger in it.
  EXPECT_EQ(PlotFindCurveByName(l.get(), "Charge", &found), nullptr);
  EXPECT_EQ(found, nullptr);
  struct Case {
    const char *name, *name2;
    NPlot* want;
  };
  // One name alone has to be the x quantity, so Energy, a curve, finds nothing. Two names may come
  // in either order but must belong to the same plot, which FREQ_VAL and Energy do not.
  const Case cases[] = {{"FREQ_VAL", nullptr, ir},     {"FREQ_VAL", "IR_INTENS", ir}, {"IR_INTENS", "FREQ_VAL", ir},
                        {"Energy", "molecule", sheet}, {"FREQ_VAL", "Energy", nullptr}, {"Energy", nullptr, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(Find2DPlotByAxesName(l.get(), c.name, c.name2), c.want) << c.name;
}

TEST(Plots, FrequencyPlotsAreMarkedByTheExactName) {
  PlotList l;
  NPlot* exact = PlotAdd(l.get());
  qvtest::name(&exact->xAxis->data.name, "FREQ_VAL");
  NPlot* lower = PlotAdd(l.get());
  qvtest::name(&lower->xAxis->data.name, "freq_val");
  // New plots start dirty, so both are cleared before looking at which one gets marked.
  exact->dirty = lower->dirty = 0;
  PlotSetFreqPlotsDirtyForList(l.get());
  EXPECT_EQ(exact->dirty, 1);
  EXPECT_EQ(lower->dirty, 0);
  PlotSetDirtyForList(l.get());
  EXPECT_EQ(lower->dirty, 1);
}

TEST(Plots, ScalingAndRotationKeepTheOriginAndTranslationMovesIt) {
  PlotList l;
  NPlot* p = PlotAdd(l.get());
  p->placement[12] = 1, p->placement[13] = 2, p->placement[14] = 3;
  // The scale goes from 5 to 5 * 2 = 10 while the origin stays at (1, 2, 3).
  PlotScale(p, 2);
  EXPECT_EQ(p->placement[0], 10);
  EXPECT_EQ(p->placement[10], 10);
  EXPECT_EQ(p->placement[12], 1);
  EXPECT_EQ(p->placement[13], 2);
  EXPECT_EQ(p->placement[14], 3);
  // A quarter turn about z: the plot's x direction becomes y.
  const double quarter[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The x column (10, 0, 0) turns into (0, 10, 0). Had the origin been turned as well, (1, 2, 3)
  // would have become (-2, 1, 3).
  PlotDeltaRotate(p, quarter);
  EXPECT_NEAR(p->placement[0], 0, 1e-12);
  EXPECT_NEAR(p->placement[1], 10, 1e-12);
  EXPECT_NEAR(p->placement[12], 1, 1e-12);
  EXPECT_NEAR(p->placement[13], 2, 1e-12);
  // The shift is added to the origin as it is, unaffected by scale or rotation: 1 + 0.5 = 1.5 and
  // 2 - 1 = 1.
  PlotDeltaTranslate(p, 0.5, -1);
  EXPECT_NEAR(p->placement[12], 1.5, 1e-12);
  EXPECT_NEAR(p->placement[13], 1, 1e-12);
  EXPECT_NEAR(p->placement[14], 3, 1e-12);
  EXPECT_NEAR(p->placement[1], 10, 1e-12);
}

TEST(PlotVectors, MissingValuesAreSkippedAndIndicesOutsideReadTheDefault) {
  double high;
  const uint64_t bits = 0x7ff0000012345678ull;  // not a number, by its upper word
  // The bits are copied because a conversion from the integer would give its numeric value
  // instead.
  std::memcpy(&high, &bits, sizeof high);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    bool missing;
  };
  // Positive infinity and the value built above share the upper word 0x7ff00000, and both count as
  // missing. Negative infinity has the sign bit set and remains an ordinary value.
  const Case cases[] = {{inf, true}, {std::nan(""), true}, {high, true}, {-inf, false}, {0.0, false}, {1e308, false}};
  for (const Case& c : cases) EXPECT_EQ(PlotValueMissing(c.v), c.missing) << c.v;

  PlotVector v;
  PlotVectorInit(&v);
  // Starting from -7 shows that an empty vector really writes its default range of 0 to 1.
  double lo = -7, hi = -7;
  GetPlotVectorRange(&v, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  PlotVectorDataNew(&v, 4);
  ASSERT_EQ(v.count, 4);
  const double values[4] = {3, inf, -2, high};
  std::memcpy(v.values, values, sizeof values);
  GetPlotVectorRange(&v, &lo, &hi);
  // Infinity and the not-a-number value are left out, which leaves 3 and -2 to set the range.
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 3);
  EXPECT_EQ(GetPlotVectorDataValue(&v, 2), -2);
  // Index 4 is one past the last value; it and -1 both read 1.0 instead of memory outside the
  // array.
  EXPECT_EQ(GetPlotVectorDataValue(&v, 4), 1.0);
  EXPECT_EQ(GetPlotVectorDataValue(&v, -1), 1.0);
  PlotVectorDispose(&v);
  EXPECT_EQ(v.count, 0);
}

}  // namespace

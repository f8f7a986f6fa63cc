// The plot definition blocks of the sheet text: what is written, what reading gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plot_fixture.h"

using namespace qv::plot;
using qvtest::addCurve;
using qvtest::PlotList;

namespace {

// The string handed to the writer starts empty, so the result holds just the list's plot blocks
// and can be compared as a whole.
std::string written(PlotList& l) {
  std::string t;
  WriteNPlotDataToString(l.get(), t);
  return t;
}

// Reads one block (its first line included) into the list; the plot made.
NPlot* readBlock(PlotList& l, const std::string& text) {
  const char* cursor = text.c_str();
  // The reader starts after the BEGIN line, so that line is skipped here whether it ends in a line
  // feed, a carriage return or both: the search stops at the first of them, and a line feed right
  // after it is passed too. Text without a line end leaves the cursor on the terminating zero, an
  // empty body.
  const size_t first = text.find_first_of("\r\n");
  cursor += first == std::string::npos ? text.size() : first + 1;
  if (*cursor == '\n') ++cursor;
  EXPECT_EQ(ReadNPlotDataFromString(l.get(), &cursor), 0);
  // Reading appends to the list, so the last plot is the one just read. A list with no plots gives
  // null.
  return l->plotCount ? l->plots[l->plotCount - 1] : nullptr;
}

// Pins the exact text: the order of lines, six decimals, and which settings are left out. Limits
// appear only when set, so the x axis has a From line but no To, and the curve the reverse. A flag
// that is on is a bare key, like PointLabels; one that is off, like the sphere here, leaves no
// line. A quadrant of 1 in memory is 4 in the text.
TEST(PlotDefinitions, APlotIsWrittenLineByLine) {
  PlotList l;
  NPlot* p = PlotAdd(l.get());
  qvtest::name(&p->xAxis->data.name, "Molecule");
  p->xAxis->userFrom = -1.5;
  // Element 8 also fills the twelfth number of the MATRIX line, so 0.25 appears twice there and
  // the 9 put in element 11 does not appear.
  p->placement[8] = 0.25;
  p->placement[11] = 9;  // never written
  p->placement[12] = 1;
  p->quadrant = 1;
  PlotCurve* c = addCurve(p, "Energy");
  c->pointLabels = 1;
  c->sphere = 0;
  c->axis->userTo = 2;
  // Fit kinds are written by name: 4 becomes Linear_LS.
  c->fitKind = 4;
  const std::string want =
      "BEGIN_PLOT_DEFINITION\n"
      "\"\"X_Axis\"=Molecule\"\n"
      "\"\"Color\"=ff8888ff\"\n"
      "\"\"Default_Color\"=ff8888ff\"\n"
      "\"\"From\"=-1.500000\"\n"
      "\"\"Scale_Type\"=0\"\n"
      "\"\"Axis_Length\"=2.500000\"\n"
      "\"\"Axis_Ticks\"=4\"\n"
      "\"\"Label_Scale\"=0.090000\"\n"
      "\"\"MATRIX\"=5.000000 0.000000 0.000000 0.000000 0.000000 5.000000 0.000000 0.000000 0.250000 0.000000 5.000000 "
      "0.250000 1.000000 0.000000 0.000000 1.000000\"\n"
      "\"\"plot_name\"=Plot1\"\n"
      "\"\"Quadrant\"=4\"\n"
      "BEGIN_CURVE_DEFINITION\n"
      "\"\"Y_Axis\"=Energy\"\n"
      "\"\"Color\"=ff88ff88\"\n"
      "\"\"Default_Color\"=ff88ff88\"\n"
      "\"\"Fit\"=Linear_LS\"\n"
      "\"\"LineWidth\"=2.000000\"\n"
      "\"\"Label_Orient\"=1\"\n"
      "\"\"FullWidthHalfHeight\"=4.000000\"\n"
      "\"\"PointLabels\"\"\n"
      "\"\"Marker_Type\"=Square\"\n"
      "\"\"To\"=2.000000\"\n"
      "\"\"Scale_Type\"=0\"\n"
      "\"\"Axis_Length\"=2.000000\"\n"
      "\"\"Axis_Ticks\"=4\"\n"
      "\"\"Label_Scale\"=0.090000\"\n"
      "END_CURVE_DEFINITION\n"
      "END_PLOT_DEFINITION\n";
  EXPECT_EQ(written(l), want);

  // A list without plots gives no text at all, not even a header.
  PlotList none;
  EXPECT_EQ(written(none), "");
}

// The first text is read back and checked field by field, then written again, and that second text
// is read and written once more. The second may differ from the first, because a setting without a
// line comes back at its default; from then on the text must be stable.
TEST(PlotDefinitions, WrittenPlotsReadBackTheSameAndWriteTheSameText) {
  PlotList l;
  NPlot* p = PlotAdd(l.get());
  qvtest::name(&p->xAxis->data.name, "FREQ_VAL");
  // A turned plot: the placement must come back element by element.
  const double turned[16] = {0.6, 0.8, 0, 0, -0.8, 0.6, 0, 0, 0.125, -0.5, 1.5, 0, 2, -3, 0.5, 1};
  std::copy(turned, turned + 16, p->placement);
  p->grid = 1;
  PlotCurve* ir = addCurve(p, "IR_INTENS");
  ir->fitKind = 12;
  ir->fullWidthHalfHeight = 12.5;
  ir->markerType = 0;
  // Off is recorded only by the absence of a Sphere line, so this value does not survive reading;
  // the checks on the copy count on that.
  ir->sphere = 0;
  ir->labelOrientation = 4;
  ir->lineWidth = 1.5f;
  ir->axis->scaleType = 1;
  ir->axis->userFrom = 0.001;
  ir->axis->userTo = 1000;
  ir->axis->color = 0xff102030;
  NPlot* q = PlotAdd(l.get());
  qvtest::name(&q->xAxis->data.name, "Dipole Moment");
  q->xAxis->tickCount = 7;
  q->xAxis->labelScale = 0.08;
  addCurve(q, "E_HOMO");
  const std::string text = written(l);

  PlotList back;
  const char* cursor = text.c_str();
  std::string line;
  // Lines other than the BEGIN line are passed over. The reader gets the cursor's address, so the
  // loop carries on from where it leaves off. Every line must end in a line feed: strchr would
  // otherwise give null and the length computed from it would be invalid.
  while (*cursor) {
    const char* end = std::strchr(cursor, '\n');
    line.assign(cursor, end - cursor);
    cursor = end + 1;
    if (line == "BEGIN_PLOT_DEFINITION") {
      ASSERT_EQ(ReadNPlotDataFromString(back.get(), &cursor), 0);
    }
  }
  ASSERT_EQ(back->plotCount, 2);
  const NPlot* r = back->plots[0];
  // Element 11 is expected as 0 whatever its place in the text holds: here that number is 0.125,
  // the copy of element 8.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r->placement[i], i == 11 ? 0.0 : turned[i]) << i;
  ASSERT_EQ(r->curveCount, 1);
  const PlotCurve* c = r->curves[0];
  EXPECT_STREQ(PlotVectorName(&c->axis->data), "IR_INTENS");
  EXPECT_EQ(c->fitKind, 12);
  // Exact comparison works because the test values fit in six decimals: 0.001 is written as
  // 0.001000 and parses to the same double. A value such as 0.0000001 would come back as 0.
  EXPECT_EQ(c->fullWidthHalfHeight, 12.5);
  EXPECT_EQ(c->markerType, 0);
  EXPECT_EQ(c->sphere, 1);  // no line says it is off: the default holds
  EXPECT_EQ(c->pointLabels, 0);
  EXPECT_EQ(c->labelOrientation, 4);
  EXPECT_EQ(c->lineWidth, 1.5f);
  EXPECT_EQ(c->axis->scaleType, 1);
  EXPECT_EQ(c->axis->userFrom, 0.001);
  EXPECT_EQ(c->axis->userTo, 1000);
  EXPECT_EQ(c->axis->color, 0xff102030u);
  // A colour that is not one of the standard ones has no slot, shown by -1.
  EXPECT_EQ(c->axis->colorSlot, -1);
  EXPECT_STREQ(back->plots[1]->name->text, "Plot2");
  EXPECT_STREQ(PlotVectorName(&back->plots[1]->xAxis->data), "Dipole Moment");
  EXPECT_EQ(back->plots[1]->xAxis->tickCount, 7);
  // Read names stay taken: the next plot is not a second "Plot1".
  EXPECT_STREQ(PlotAdd(back.get())->name->text, "Plot3");
  // Removed so that the list holds just the two read plots when it is written again.
  PlotDelete(back->plots[2]);

  // Written again, only the sphere line that came back differs.
  std::string again, want = text;
  WriteNPlotDataToString(back.get(), again);
  // The line belongs in the first plot's curve, just ahead of its From line. Only that axis has a
  // lower limit of 0.001, so the search cannot hit another one.
  want.insert(want.find("\"\"From\"=0.001000"), "\"\"Sphere\"\"\n");
  EXPECT_EQ(again, want);
  PlotList third;
  // The search for the second block starts at 10 to get past the match at position 0. Cutting
  // there gives one string per plot, the form PlotReadSheetBlocks takes.
  ASSERT_EQ(PlotReadSheetBlocks(third.get(), {again.substr(0, again.find("BEGIN_PLOT", 10)), again.substr(again.find("BEGIN_PLOT", 10))}), 0);
  std::string stable;
  WriteNPlotDataToString(third.get(), stable);
  EXPECT_EQ(stable, again);
}

struct ReadCase {
  const char* what;
  std::string body;  // the lines after BEGIN_PLOT_DEFINITION
  // A plain function pointer, so the lambdas in the table cannot capture. Those that look at
  // curves[0] do so unchecked, so their body must open a curve.
  bool (*holds)(const NPlot&);
};

// Only one body has an END_PLOT_DEFINITION line; for the others the reader must still return 0
// when the text runs out. Values that do not parse leave the defaults, curve keys with no curve
// yet are dropped, and of two Quadrant lines the later one holds.
TEST(PlotDefinitions, ReadingTakesWhatItKnowsAndIgnoresTheRest) {
  // In the last case the X_Axis line has 10 + 1100 + 1 = 1111 characters. Cutting it at 1024 loses
  // the closing quote, so it sets nothing, like any line that is not quoted. Its tail must be
  // skipped as well, so that Axis_Ticks is still read from the next line.
  const ReadCase cases[] = {
      {"quadrant 4 sets the flag", "\"\"Quadrant\"=4\"\n", [](const NPlot& p) { return p.quadrant == 1; }},
      {"quadrant 2 clears it", "\"\"Quadrant\"=4\"\n\"\"Quadrant\"=2\"\n", [](const NPlot& p) { return p.quadrant == 0; }},
      {"quadrant 3 clears it", "\"\"Quadrant\"=4\"\n\"\"Quadrant\"=3\"\n", [](const NPlot& p) { return p.quadrant == 0; }},
      {"a marker named Cross", "BEGIN_CURVE_DEFINITION\n\"\"Marker_Type\"=Cross\"\n",
       [](const NPlot& p) { return p.curves[0]->markerType == 5; }},
      {"an unknown fit keeps the spline", "BEGIN_CURVE_DEFINITION\n\"\"Fit\"=Wobbly\"\n",
       [](const NPlot& p) { return p.curves[0]->fitKind == 1; }},
      {"a known fit", "BEGIN_CURVE_DEFINITION\n\"\"FIT\"=gaussian\"\n", [](const NPlot& p) { return p.curves[0]->fitKind == 12; }},
      {"Y_Axis before any curve", "\"\"Y_Axis\"=Energy\"\nBEGIN_CURVE_DEFINITION\n",
       [](const NPlot& p) { return *PlotVectorName(&p.curves[0]->axis->data) == 0; }},
      {"Y_Axis after the curve's end names the last curve", "BEGIN_CURVE_DEFINITION\nEND_CURVE_DEFINITION\n\"\"Y_Axis\"=E\"\n",
       [](const NPlot& p) { return std::string(PlotVectorName(&p.curves[0]->axis->data)) == "E"; }},
      {"Color between curves", "BEGIN_CURVE_DEFINITION\nEND_CURVE_DEFINITION\n\"\"Color\"=ff000000\"\n",
       [](const NPlot& p) { return p.xAxis->color == 0xff8888ff && p.curves[0]->axis->color == 0xff88ff88; }},
      {"a standard colour takes its slot", "\"\"Color\"=ffff88ff\"\n",
       [](const NPlot& p) { return p.xAxis->colorSlot == 4 && (p.colorHints & 0x10) != 0; }},
      {"curve keys without a curve", "\"\"LineWidth\"=7\"\n\"\"Sphere\"\"\nBEGIN_CURVE_DEFINITION\n",
       [](const NPlot& p) { return p.curves[0]->lineWidth == 2.0f; }},
      {"flag lines", "BEGIN_CURVE_DEFINITION\n\"\"PointLabels\"\"\n\"\"Marker\"\"\n",
       [](const NPlot& p) { return p.curves[0]->pointLabels == 1 && p.curves[0]->markerType == 1; }},
      {"numbers that do not parse", "\"\"Axis_Ticks\"=many\"\n\"\"Axis_Length\"=\"\n\"\"MATRIX\"=1 2 3\"\n",
       [](const NPlot& p) { return p.xAxis->tickCount == 4 && p.xAxis->length == 2.5 && p.placement[0] == 5; }},
      {"a position moves the origin in the plane", "\"\"POSITION\"=1.5,-2,9\"\n",
       [](const NPlot& p) { return p.placement[12] == 1.5 && p.placement[13] == -2 && p.placement[14] == 0; }},
      {"lines that are not quoted", "X_Axis=Energy\n  \"\"X_Axis\"=Energy\n",
       [](const NPlot& p) { return *PlotVectorName(&p.xAxis->data) == 0; }},
      {"blanks around a quoted line, carriage returns", "  \t\"\"X_Axis\"=Energy\" \r\n\"\"Axis_Ticks\"=6\"\r",
       [](const NPlot& p) { return std::string(PlotVectorName(&p.xAxis->data)) == "Energy" && p.xAxis->tickCount == 6; }},
      {"a bare key and an escaped quote", "\"From=0.5\"\n\"\"Axis\\\"Label\"=x\"\n",
       [](const NPlot& p) { return p.xAxis->userFrom == 0.5; }},
      {"the filter name", "\"\"Filter\"=Keep\"\n", [](const NPlot& p) { return std::string(PlotVectorName(&p.filter)) == "Keep"; }},
      {"the end line stops reading", "END_PLOT_DEFINITION\n\"\"Quadrant\"=4\"\n", [](const NPlot& p) { return p.quadrant == 0; }},
      {"a line past 1024 characters is cut", ("\"\"X_Axis\"=" + std::string(1100, 'a') + "\"\n\"\"Axis_Ticks\"=3\"\n"),
       [](const NPlot& p) { return p.xAxis->tickCount == 3 && *PlotVectorName(&p.xAxis->data) == 0; }},
  };
  for (const ReadCase& c : cases) {
    PlotList l;
    NPlot* p = readBlock(l, std::string("BEGIN_PLOT_DEFINITION\n") + c.body);
    // Stops before the predicate dereferences a null plot; the rows after it are then not run.
    ASSERT_TRUE(p) << c.what;
    EXPECT_TRUE(c.holds(*p)) << c.what;
  }
}

// Reading stores the filter's name, but a name without values leaves no line when written. Giving
// the vector two entries is enough to bring the line out; what they contain is not looked at here.
TEST(PlotDefinitions, TheFilterIsWrittenOnlyOnceItHoldsValues) {
  PlotList l;
  NPlot* p = readBlock(l, "BEGIN_PLOT_DEFINITION\n\"\"Filter\"=Keep\"\nEND_PLOT_DEFINITION\n");
  EXPECT_EQ(written(l).find("Filter"), std::string::npos);
  PlotVectorDataNew(&p->filter, 2);
  EXPECT_NE(written(l).find("\"\"Filter\"=Keep\"\n"), std::string::npos);
}

// A new plot first gets a generated name, here Plot1, which reading replaces with Plot2. Plot1
// must then be free again and Plot2 taken, so the next two plots become Plot1 and Plot3.
TEST(PlotDefinitions, AReadNameIsReservedAndTheOldOneFreed) {
  PlotList l;
  readBlock(l, "BEGIN_PLOT_DEFINITION\n\"\"plot_name\"=Plot2\"\nEND_PLOT_DEFINITION\n");
  EXPECT_STREQ(l->plots[0]->name->text, "Plot2");
  EXPECT_STREQ(PlotAdd(l.get())->name->text, "Plot1");
  EXPECT_STREQ(PlotAdd(l.get())->name->text, "Plot3");
}

TEST(PlotDefinitions, SheetBlocksBecomePlotsAndOtherBlocksStay) {
  PlotList l;
  const std::string regression = "BEGIN_REGRESSION\nkept as it is\nEND_REGRESSION\n";
  // The carriage returns and the few keys make this text unlike what the writer produces, so
  // finding it unchanged later proves that the original text was reused.
  const std::string charge = "BEGIN_PLOT_DEFINITION\r\n\"\"X_Axis\"=Charge\"\r\nEND_PLOT_DEFINITION\r\n";
  std::vector<std::string> blocks = {"BEGIN_PLOT_DEFINITION\n\"\"X_Axis\"=Energy\"\nEND_PLOT_DEFINITION\n", regression, charge};
  ASSERT_EQ(PlotReadSheetBlocks(l.get(), blocks), 0);
  ASSERT_EQ(l->plotCount, 2);
  EXPECT_STREQ(PlotVectorName(&l->plots[1]->xAxis->data), "Charge");
  // Deleting the plot removes its block on the next write: three blocks become two, with the
  // remaining plot ahead of the regression.
  PlotDelete(l->plots[0]);
  PlotWriteSheetBlocks(l.get(), blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], charge);  // not changed: its own text
  EXPECT_EQ(blocks[1], regression);
  // A new plot is written in full after the kept one.
  NPlot* p = PlotAdd(l.get());
  qvtest::name(&p->xAxis->data.name, "Dipole");
  PlotWriteSheetBlocks(l.get(), blocks);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0], charge);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(blocks[1].rfind("BEGIN_PLOT_DEFINITION\n\"\"X_Axis\"=Dipole\"\n", 0), 0u);
  EXPECT_EQ(blocks[2], regression);
}

TEST(PlotDefinitions, PlotsReadAndSavedUnchangedKeepTheirTextAndPlaceAndAChangedOneIsRewritten) {
  // Blocks another writer made: keys in other cases, lines ours never writes, a regression
  // between them.
  const std::vector<std::string> file = {
      "BEGIN_PLOT_DEFINITION\n\"\"x_axis\"=Energy\"\n\"\"AXIS_LABEL\"=kcal/mol\"\n\"\"POSITION\"=1,2,3\"\n"
      "BEGIN_CURVE_DEFINITION\n\"\"Y_Axis\"=Dipole\"\n\"\"MARKER\"\"\nEND_CURVE_DEFINITION\nEND_PLOT_DEFINITION\n",
      "BEGIN_REGRESSION\nkept\nEND_REGRESSION\n",
      "BEGIN_PLOT_DEFINITION\n\"\"X_Axis\"=Molecule\"\n\"\"Quadrant\"=4\"\nEND_PLOT_DEFINITION\n"};
  PlotList l;
  ASSERT_EQ(PlotReadSheetBlocks(l.get(), file), 0);
  std::vector<std::string> blocks = file;
  // With nothing changed, the order is kept along with the text: the regression stays between the
  // two plots.
  PlotWriteSheetBlocks(l.get(), blocks);
  EXPECT_EQ(blocks, file);

  // The first plot changes: it is written anew, the second keeps its text; regressions follow.
  l->plots[0]->quadrant = 1;
  // The quadrant was set directly, with no call that marks the plot as changed, so the writer has
  // to notice the difference itself.
  PlotWriteSheetBlocks(l.get(), blocks);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_NE(blocks[0], file[0]);
  // The file gave this plot no name; the rewritten block carries the generated one.
  EXPECT_NE(blocks[0].find("\"\"plot_name\"=Plot1\"\n\"\"Quadrant\"=4\"\n"), std::string::npos);
  EXPECT_NE(blocks[0].find("\"\"X_Axis\"=Energy\"\n"), std::string::npos);
  EXPECT_EQ(blocks[1], file[2]);
  EXPECT_EQ(blocks[2], file[1]);
  // And so it stays on the next save.
  const std::vector<std::string> once = blocks;
  PlotWriteSheetBlocks(l.get(), blocks);
  EXPECT_EQ(blocks, once);
}

}  // namespace

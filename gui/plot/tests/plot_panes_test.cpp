// The plot and curve panes in the property palette: what they show of the picked plot or curve,
// and what each control changes.
#include "qv/plot/plot_panes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "plot_fixture.h"
#include "qv/molecule/docinfo.h"
#include "qv/qtgui/controls.h"
#include "qv/plot/plot_shapes.h"

using namespace qv::plot;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::MoleculeViewRecord;
using qv::spreadsheet::propPaletteRecord;

namespace {

// The kind passed to setPropPane to bring up the curve pane; the tests confirm it by the window
// title "Curve Properties".
constexpr int kPickCurve = 0x40000;

// Gives each test a list "Scan" of three molecules with one plot, Dipole against E (kcal/mol), and
// an open palette. A test picks through pick() or through viewerKind and viewerObject, works the
// controls, then reads the plot records directly. The hooks capture this fixture, so the palette
// must not outlive it.
struct PlotPanes : ::testing::Test {
  AppWorld w;
  MoleculeList* list = nullptr;
  MoleculeRecord* m = nullptr;
  MoleculeViewRecord view{};
  DocInfo doc;
  // The sheet's column titles, handed to the panes through a hook, so a test can change them and
  // refill the palette. Their order fixes the popup entries: Weight is entry 4 of the x popup, but
  // entry 5 of the error popup, where "None" comes first.
  std::vector<std::string> titles{"Dipole", "E (kcal/mol)", "Err", "Weight"};
  NPlot* plot = nullptr;
  PlotCurve* curve = nullptr;
  // What the application's viewer picked; the view record the add-plot dialog fills stays apart.
  int viewerKind = 0;
  // Stays null unless a test sets it. With viewerKind at 0 the pickedKind hook falls back to the
  // view record, which pick() fills.
  void* viewerObject = nullptr;

  // The hooks and panes are registered before the palette is shown, and the plot has its x values
  // by then. A fatal failure here makes gtest skip the test body, though TearDown still runs.
  void SetUp() override {
    list = w.newList("Scan", 3);
    m = list->molecules[0];
    view.molecule = m;
    view.list = list;
    qv::spreadsheet::PropPaletteHooks h;
    h.currentMolecule = [this] { return m; };
    h.pickedKind = [this](MoleculeRecord*) { return viewerKind ? viewerKind : view.pickedKind; };
    h.pickedObject = [this](MoleculeRecord*) { return viewerObject; };
    h.documentOf = [this](MoleculeRecord*) -> const DocInfo* { return &doc; };
    PlotTableHooks t;
    t.currentView = [this] { return &view; };
    SetPlotTableHooks(std::move(t));
    RegisterPlotPanes(h, {[this](MoleculeList*) { return titles; }});
    plot = PlotAdd(list);
    qvtest::name(&plot->xAxis->data.name, "Dipole");
    curve = qvtest::addCurve(plot, "E (kcal/mol)");
    PlotVectorDataNew(&plot->xAxis->data, 3);
    // One value for each molecule: 1.2, 1.6 and 2.0. The largest is the automatic upper limit,
    // which is why the To field is expected to read "2".
    for (int i = 0; i < 3; ++i) plot->xAxis->data.values[i] = 1.2 + 0.4 * i;
    PlotAxisSetLimits(plot->xAxis);
    ASSERT_NE(qv::spreadsheet::ShowPropPalette(h), nullptr);
  }
  // The palette is closed while the fixture that its hooks capture still exists; after that the
  // table hooks are replaced by empty ones.
  void TearDown() override {
    qv::spreadsheet::DisposePropPalette();
    SetPlotTableHooks({});
  }
  template <class T>
  T* control(int id) {
    // Searches the window the palette has at the time of the call, so call it after pick() has
    // switched to the pane that holds the control.
    return qv::qtgui::controlById<T>(propPaletteRecord().window, id);
  }
  // Fills the view record before switching panes, because the hooks answer from that record while
  // the pane is being filled.
  void pick(int kind, void* object) {
    view.pickedKind = kind;
    view.pickedObject = object;
    qv::spreadsheet::setPropPane(m, kind);
  }
  // Clears the three marks a change leaves: the list's flags, the dirty state of its plots and
  // that of its document. Call it just before an action, or marks from the setup or an earlier
  // step would satisfy the checks. The list may have no document yet.
  void clean() {
    list->flags = 0;
    for (int i = 0; i < list->plotCount; ++i) list->plots[i]->dirty = 0;
    if (list->document) list->document->dirty = false;
  }
  // Needs both the list's flag and a dirty document; a list without a document counts as unmarked.
  bool marked() const { return (list->flags & kListPlotsChanged) && list->document && list->document->dirty; }
  // setText alone commits nothing, since QLineEdit reports an edit as finished on Return or loss
  // of focus. The key press is what makes the pane read its fields.
  void type(QLineEdit* field, const char* text) {
    field->setText(QString::fromUtf8(text));
    QTest::keyClick(field, Qt::Key_Return);
  }
  // Entries count from 1 and Qt's indices from 0, so entry 4 is index 3. QComboBox does not emit
  // activated when the index is set by code, so the signal is sent by hand.
  void choose(QComboBox* popup, int entry) {
    popup->setCurrentIndex(entry - 1);
    emit popup->activated(entry - 1);
  }
};

TEST_F(PlotPanes, PlotPaneShowsTheXQuantityRangeAndTable) {
  pick(kPlotPane, plot);
  EXPECT_EQ(propPaletteRecord().window->windowTitle(), "Plot Properties");
  EXPECT_EQ(propPaletteRecord().fixedLabel->text(), "Scan:Plot1");
  auto* x = control<QComboBox>(kPlotPaneXPopup);
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->isEnabled());
  EXPECT_EQ(x->count(), 4);
  EXPECT_EQ(x->currentText(), "Dipole");
  // The fields show eight significant digits, so the expected text is formatted the same way
  // instead of being written out.
  EXPECT_EQ(control<QLineEdit>(kPlotPaneFrom)->text(), QString::number(GetPlotAxisFrom(plot->xAxis), 'g', 8));
  EXPECT_EQ(control<QLineEdit>(kPlotPaneTo)->text(), "2");
  // One row a column, the x quantity unavailable, the curve's quantity ticked.
  auto* table = dynamic_cast<PlotYAxisDBTable*>(qv::qtgui::GetControlByRefID(propPaletteRecord().window, kPlotPaneTable));
  ASSERT_EQ(table->model()->rows.size(), 4u);
  // The lower-case spelling has to find the "Dipole" row: the lookup ignores case, and the next
  // check reads the row it returns.
  const int xRow = table->rowOf("dipole"), yRow = table->rowOf("E (kcal/mol)");
  EXPECT_EQ(table->model()->rows[size_t(xRow)].enabled, 0);
  EXPECT_EQ(table->model()->rows[size_t(yRow)].curve, curve);
  // The sheet gained a column: empty until the next fill.
  PlotPropInvalidateYAxisTable();
  EXPECT_TRUE(table->model()->rows.empty());
  qv::spreadsheet::updatePropPalette();
  EXPECT_EQ(table->model()->rows.size(), 4u);
}

// A spectrum's quantities are no columns: the panes name them as the plot's axes do.
TEST_F(PlotPanes, SpectrumQuantitiesShowTheirAxisTitles) {
  NPlot* ir = PlotAdd(list);
  qvtest::name(&ir->xAxis->data.name, "FREQ_VAL");
  PlotCurve* band = qvtest::addCurve(ir, "IR_INTENS");
  pick(kPlotPane, ir);
  auto* x = control<QComboBox>(kPlotPaneXPopup);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->currentText().toStdString(), PlotQuantityTitle("FREQ_VAL"));
  auto* table = dynamic_cast<PlotYAxisDBTable*>(qv::qtgui::GetControlByRefID(propPaletteRecord().window, kPlotPaneTable));
  ASSERT_NE(table, nullptr);
  // None of the four sheet columns appears here; the table holds just the spectrum's own curve.
  ASSERT_EQ(table->model()->rows.size(), 1u);
  EXPECT_EQ(table->model()->index(0, kPlotYName).data().toString().toStdString(), PlotQuantityTitle("IR_INTENS"));
  EXPECT_EQ(table->model()->rows[0].curve, band);
  pick(kPickCurve, band);
  EXPECT_EQ(propPaletteRecord().fixedLabel->text().toStdString(), "Scan:" + PlotQuantityTitle("IR_INTENS"));
}

TEST_F(PlotPanes, TypedRangesAreRoundedStoredAndResetMarksTheChange) {
  pick(kPlotPane, plot);
  auto* from = control<QLineEdit>(kPlotPaneFrom);
  auto* to = control<QLineEdit>(kPlotPaneTo);
  struct Case {
    const char *from, *to;
    double storedFrom, storedTo;
    const char *shownFrom, *shownTo;
  };
  const Case cases[] = {
      {"1.23456789012", "4", 1.2345679, 4, "1.2345679", "4"},
      {"10", "5", 10, 5, "10", "5"},  // kept as typed: no test compares them
      {"+", "-2.5e3", 0, -2500, "0", "-2500"},  // a sign alone reads as 0
  };
  for (const auto& c : cases) {
    clean();
    // The To field gets its text without Return. Committing From must store both ends, so the pane
    // reads the two fields together.
    to->setText(QString::fromUtf8(c.to));
    type(from, c.from);
    // The stored number is rounded too, not just the text: 1.23456789012 becomes 1.2345679, eight
    // significant digits.
    EXPECT_DOUBLE_EQ(plot->xAxis->userFrom, c.storedFrom) << c.from;
    EXPECT_DOUBLE_EQ(plot->xAxis->userTo, c.storedTo) << c.to;
    EXPECT_EQ(from->text(), c.shownFrom);
    EXPECT_EQ(to->text(), c.shownTo);
    EXPECT_TRUE(marked());
    EXPECT_EQ(plot->dirty, 1);
  }
  clean();
  control<QPushButton>(kPlotPaneReset)->click();
  // After a reset the user's limits equal the automatic ones, so To goes back from -2500, the last
  // case, to 2.
  EXPECT_DOUBLE_EQ(plot->xAxis->userFrom, plot->xAxis->autoFrom);
  EXPECT_DOUBLE_EQ(plot->xAxis->userTo, plot->xAxis->autoTo);
  EXPECT_EQ(to->text(), "2");
  EXPECT_TRUE(marked());
}

TEST_F(PlotPanes, ChoosingAnotherXQuantityReplacesTheAxis) {
  pick(kPlotPane, plot);
  clean();
  auto* x = control<QComboBox>(kPlotPaneXPopup);
  choose(x, 4);
  // Read through the plot again, because the choice may have put a new axis in place of the old
  // one.
  EXPECT_STREQ(PlotVectorName(&plot->xAxis->data), "Weight");
  EXPECT_TRUE(marked());
  EXPECT_EQ(plot->dirty, 1);
  auto* table = dynamic_cast<PlotYAxisDBTable*>(qv::qtgui::GetControlByRefID(propPaletteRecord().window, kPlotPaneTable));
  // The new x quantity takes over the inactive row, as a quantity cannot be plotted against
  // itself.
  EXPECT_EQ(table->model()->rows[size_t(table->rowOf("Weight"))].enabled, 0);
}

TEST_F(PlotPanes, SpectraAndLockedDocuments) {
  // An x quantity of no column: the popup holds it alone, inactive; the curves cannot be changed.
  NPlot* ir = PlotAdd(list);
  qvtest::name(&ir->xAxis->data.name, "FREQ_VAL");
  qvtest::addCurve(ir, "IR_INTENS");
  pick(kPlotPane, ir);
  auto* x = control<QComboBox>(kPlotPaneXPopup);
  EXPECT_FALSE(x->isEnabled());
  EXPECT_EQ(x->count(), 1);
  EXPECT_EQ(x->currentText().toStdString(), PlotQuantityTitle("FREQ_VAL"));
  auto* table = dynamic_cast<PlotYAxisDBTable*>(qv::qtgui::GetControlByRefID(propPaletteRecord().window, kPlotPaneTable));
  ASSERT_EQ(table->model()->rows.size(), 1u);
  EXPECT_EQ(table->model()->rows[0].enabled, 0);
  // A locked molecule document: x popup, range and reset inactive; the curve pane stays editable.
  doc.readOnlyFlags = qv::molecule::kReadOnlyChosen;
  // Picking again refills the pane, which is when the changed read-only flags reach the controls
  // through the documentOf hook.
  pick(kPlotPane, plot);
  EXPECT_FALSE(control<QComboBox>(kPlotPaneXPopup)->isEnabled());
  EXPECT_FALSE(control<QLineEdit>(kPlotPaneFrom)->isEnabled());
  EXPECT_FALSE(control<QPushButton>(kPlotPaneReset)->isEnabled());
  pick(kPickCurve, curve);
  EXPECT_TRUE(control<QComboBox>(kCurvePaneMarker)->isEnabled());
  EXPECT_TRUE(control<QCheckBox>(kCurvePaneSphere)->isEnabled());
}

TEST_F(PlotPanes, CurvePaneShowsAndChangesTheCurve) {
  // The curve is set up before the pick, since the pane copies these fields into its controls when
  // it is filled.
  curve->fitKind = kFitFourier;
  curve->markerType = 3;
  qvtest::name(&curve->axis->error.name, "Err");
  pick(kPickCurve, curve);
  EXPECT_EQ(propPaletteRecord().window->windowTitle(), "Curve Properties");
  EXPECT_EQ(propPaletteRecord().fixedLabel->text(), "Scan:E (kcal/mol)");
  auto* fit = control<QComboBox>(kCurvePaneFit);
  auto* marker = control<QComboBox>(kCurvePaneMarker);
  auto* error = control<QComboBox>(kCurvePaneError);
  EXPECT_EQ(fit->currentText(), "Fourier_LS");
  EXPECT_EQ(marker->currentText(), "Diamond");
  // Four sheet columns and the leading "None" make five entries.
  EXPECT_EQ(error->count(), 5);
  EXPECT_EQ(error->currentText(), "Err");

  // Every change marks the list and all its plots.
  NPlot* other = PlotAdd(list);
  // One user action and the state it must leave. The steps share one curve and run in order:
  // "errors" follows "no errors", and "reset" undoes the limits that "range" typed.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
  };
  const Step steps[] = {
      {"fit 5", [&] { choose(fit, 5); }, [&] { return curve->fitKind == kFitLinear; }},
      {"fit 8", [&] { choose(fit, 8); }, [&] { return curve->fitKind == kFitFourier; }},
      {"fit 9", [&] { choose(fit, 9); }, [&] { return curve->fitKind == kFitLorentzian; }},
      {"fit 10", [&] { choose(fit, 10); }, [&] { return curve->fitKind == kFitGaussian; }},
      {"marker", [&] { choose(marker, 7); }, [&] { return curve->markerType == 6; }},
      {"no errors", [&] { choose(error, 1); }, [&] { return PlotVectorName(&curve->axis->error)[0] == 0; }},
      {"errors", [&] { choose(error, 5); }, [&] { return std::string(PlotVectorName(&curve->axis->error)) == "Weight"; }},
      {"labels", [&] { control<QCheckBox>(kCurvePaneLabels)->click(); }, [&] { return curve->pointLabels == 1; }},
      {"sphere", [&] { control<QCheckBox>(kCurvePaneSphere)->click(); }, [&] { return curve->sphere == 0; }},
      {"range", [&] { control<QLineEdit>(kCurvePaneTo)->setText("9"); type(control<QLineEdit>(kCurvePaneFrom), "-1"); },
       [&] { return curve->axis->userFrom == -1 && curve->axis->userTo == 9; }},
      {"reset", [&] { control<QPushButton>(kCurvePaneReset)->click(); },
       [&] { return curve->axis->userFrom == curve->axis->autoFrom && curve->axis->userTo == curve->axis->autoTo; }},
  };
  for (const auto& s : steps) {
    // Without this the marks of the previous step would hide a control that forgets to set them.
    clean();
    s.act();
    EXPECT_TRUE(s.done()) << s.what;
    EXPECT_TRUE(marked()) << s.what;
    EXPECT_EQ(plot->dirty, 1) << s.what;
    EXPECT_EQ(other->dirty, 1) << s.what;
  }
  // The fill shows each kind where choosing puts it.
  for (int entry = 1; entry <= 10; ++entry) EXPECT_EQ(PlotFitEntryOfKind(PlotFitKindOfEntry(entry)), entry);
  EXPECT_EQ(PlotFitEntryOfKind(9), 2);  // a kind the popup does not offer
  // An error column that went shows "None".
  titles = {"Dipole", "E (kcal/mol)"};
  // The "errors" step left Weight as the curve's error quantity, and the shortened title list no
  // longer has it.
  qv::spreadsheet::updatePropPalette();
  EXPECT_EQ(error->currentText(), "None");
}

// A curve clicked in the view is the one the curve pane edits: pick, Fit popup, "Linear_LS"
// give a scatter plot of two sheet columns its least-squares line.
TEST_F(PlotPanes, ACurvePickedInTheViewGetsItsLeastSquaresLine) {
  std::ifstream in(QV_PLOT_REFERENCE "/sheet_line.txt");
  std::vector<double> weight, heavy;
  double slope = 0, intercept = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name;
    double a = 0, b = 0;
    words >> name >> a >> b;
    // A row named "line" carries the expected slope and intercept; other rows carry one point, x
    // first.
    if (name == "line") slope = a, intercept = b;
    else weight.push_back(a), heavy.push_back(b);
  }
  ASSERT_EQ(weight.size(), 10u);
  // The sheet's two columns, loaded as a drawing loads them.
  const int n = static_cast<int>(weight.size());
  PlotVectorDataNew(&plot->xAxis->data, n);
  PlotVectorDataNew(&curve->axis->data, n);
  for (int i = 0; i < n; ++i)
    plot->xAxis->data.values[i] = weight[size_t(i)], curve->axis->data.values[i] = heavy[size_t(i)];
  PlotAxisSetLimits(plot->xAxis);
  PlotAxisSetLimits(curve->axis);

  // A non-zero viewerKind overrides the view record, so here the curve reaches the pane through
  // the viewer's hooks alone.
  viewerKind = kPickCurve;
  viewerObject = curve;
  qv::spreadsheet::setPropPane(m, kPickCurve);
  EXPECT_EQ(propPaletteRecord().window->windowTitle(), "Curve Properties");
  EXPECT_EQ(propPaletteRecord().fixedLabel->text(), "Scan:E (kcal/mol)");
  auto* fit = control<QComboBox>(kCurvePaneFit);
  EXPECT_EQ(fit->currentText(), "Spline");
  clean();
  // findText counts from 0 and choose() from 1, hence the added one.
  choose(fit, fit->findText("Linear_LS") + 1);
  ASSERT_EQ(curve->fitKind, kFitLinear);
  EXPECT_TRUE(marked());
  choose(control<QComboBox>(kCurvePaneMarker), 3);
  EXPECT_EQ(curve->markerType, 2);

  const PlotStrips line = PlotCurveShape(curve, n, weight.data(), heavy.data(), nullptr, plot->xAxis);
  ASSERT_EQ(line.size(), 1u);
  ASSERT_EQ(line[0].size(), 2u);
  // Undoes the axis mapping, vertex = slope * value + offset, so that the drawn line can be
  // compared in the sheet's own units. It holds for linear axes.
  auto data = [](const PlotAxis* a, double at) { return (at - a->offset) / a->slope; };
  const double x0 = data(plot->xAxis, line[0][0].x), x1 = data(plot->xAxis, line[0][1].x);
  const double y0 = data(curve->axis, line[0][0].y), y1 = data(curve->axis, line[0][1].y);
  EXPECT_NEAR(x0, 151.165, 1e-9);
  EXPECT_NEAR(x1, 318.873, 1e-9);
  // Two vertices fix the line: their rise over run is the slope, and y0 - slope * x0 the
  // intercept.
  EXPECT_NEAR((y1 - y0) / (x1 - x0), slope, 1e-12);
  EXPECT_NEAR(y0 - slope * x0, intercept, 1e-9);

  // A pick that outlived its curve edits nothing (the sanitizer build reads no freed curve).
  PlotCurveDelete(curve, plot);
  curve = nullptr;
  qv::spreadsheet::setPropPane(m, kPickCurve);
  // Comes after the deletion and the pane switch, so any mark found below could come only from the
  // popup. viewerObject still holds the deleted curve's address.
  clean();
  choose(fit, 1);
  EXPECT_FALSE(marked());
}

}  // namespace

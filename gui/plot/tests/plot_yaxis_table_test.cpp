// The add-plot dialog and its y-axis table on a display: ticking and unticking quantities makes,
// grows and deletes the plot; the x quantity's row is inactive; a new x quantity moves that.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QStyleOptionViewItem>
#include <QStandardItemModel>
#include <QTest>

#include "qv/molecule/docinfo.h"
#include "qv/plot/plot_add_dialog.h"

using qv::molecule::DocInfo;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeViewRecord;
using qv::molecule::kTextEncodingUTF8;
using qv::textbuf::DisposeQVString;
using qv::textbuf::QVStringBuf;
using qv::textbuf::SetQVString;

namespace qv::plot {
namespace {

// A list with its document, shown through one molecule view that the table takes as current.
struct World {
  DocInfo doc;
  MoleculeList list{};
  MoleculeViewRecord view{};
  World() {
    list.document = &doc;
    list.textEncoding = kTextEncodingUTF8;
    view.list = &list;
    PlotTableHooks h;
    // The hooks capture this object's address, so a World must stay where it was built, and a
    // second one alive at the same time would take over the hooks of the first.
    h.currentView = [this] { return &view; };
    h.setVisiblePropPane = [this](MoleculeViewRecord*, int pane) { panes.push_back(pane); };
    SetPlotTableHooks(h);
  }
  ~World() {
    // The hooks go first: they point into this object, and left set they would be called with a
    // dead view by the next test that opens a table.
    SetPlotTableHooks({});
    PlotDisposeListPlots(&list);
  }
  // The pane hook just records its argument here, so a change of view.visiblePane comes from the
  // plot code and not from the hook.
  std::vector<int> panes;
};

// rowOf counts rows of the source model, while the view shows the sorted proxy. Rectangles, flags
// and data are therefore asked for through the mapped index.
QModelIndex at(PlotYAxisDBTable* t, const char* name, int column) {
  return t->proxy()->mapFromSource(t->model()->index(t->rowOf(name), column));
}

// A click on the row's check box, where the user clicks it.
void clickBox(PlotYAxisDBTable* t, const char* name) {
  QStyleOptionViewItem opt;
  opt.initFrom(t);
  const QModelIndex i = at(t, name, kPlotYCheck);
  opt.rect = t->visualRect(i);
  // Without this feature the style reserves no room for a check box and the rectangle below would
  // not describe one.
  opt.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = t->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, t);
  // visualRect gives viewport coordinates, so the click must go to the viewport and not to the
  // table widget.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, box.center());
}

bool ticked(PlotYAxisDBTable* t, const char* name) {
  return at(t, name, kPlotYCheck).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
}
bool active(PlotYAxisDBTable* t, const char* name) { return (at(t, name, kPlotYName).flags() & Qt::ItemIsEnabled) != 0; }
// The name must be in the popup: findText gives -1 for an unknown one, and there is no item to ask
// then.
bool offered(QComboBox* popup, const char* name) {
  auto* items = qobject_cast<QStandardItemModel*>(popup->model());
  return items->item(popup->findText(name))->isEnabled();
}
// Returning std::string makes EXPECT_EQ compare the characters instead of two pointers.
std::string quantity(const PlotVector& v) { return PlotVectorName(&v); }

TEST(PlotAddDialog, TickedQuantitiesBecomeCurvesAndTheLastUntickedDeletesThePlot) {
  World w;
  PlotAddDialog* d = PlotAddNibOpen({"Molecule", "Energy", "Dipole", "E_HOMO"});
  ASSERT_NE(d, nullptr);
  // The clicks below are aimed by row rectangles, so the window has to be on screen and laid out
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  PlotYAxisDBTable* t = d->table();
  QComboBox* x = d->xAxisPopup();
  EXPECT_FALSE(d->okButton()->isEnabled());
  EXPECT_FALSE(active(t, "Molecule"));
  EXPECT_TRUE(active(t, "Energy"));

  // The x quantity's box cannot be ticked.
  clickBox(t, "Molecule");
  EXPECT_EQ(w.list.plotCount, 0);
  EXPECT_FALSE(ticked(t, "Molecule"));

  clickBox(t, "Energy");
  ASSERT_EQ(w.list.plotCount, 1);
  NPlot* plot = w.list.plots[0];
  EXPECT_EQ(quantity(plot->xAxis->data), "Molecule");
  ASSERT_EQ(plot->curveCount, 1);
  EXPECT_EQ(quantity(plot->curves[0]->axis->data), "Energy");
  EXPECT_TRUE(ticked(t, "Energy"));
  EXPECT_TRUE(d->okButton()->isEnabled());
  EXPECT_EQ(w.view.plot, plot);
  EXPECT_EQ(w.view.visiblePane, kPlotPane);
  EXPECT_EQ(w.list.flags & kListPlotsChanged, kListPlotsChanged);
  EXPECT_TRUE(w.doc.dirty);
  EXPECT_FALSE(offered(x, "Energy"));  // a curve's quantity is not offered for the x axis

  // A double click toggles the row clicked.
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(at(t, "Dipole", kPlotYName)).center());
  ASSERT_EQ(plot->curveCount, 2);
  EXPECT_EQ(quantity(plot->curves[1]->axis->data), "Dipole");
  // Colours go by slot: the x axis holds 0, Energy took 1, so Dipole gets 2.
  EXPECT_EQ(plot->curves[1]->axis->color, sAxisColor[2]);

  // Another x quantity: its row goes inactive, the old one comes back.
  plot->dirty = 0;
  // Both marks are cleared so that the checks below see what the change of x quantity sets, not
  // what the ticks left behind.
  w.list.flags = 0;
  x->setCurrentIndex(x->findText("E_HOMO"));
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it itself.
  emit x->activated(x->currentIndex());
  EXPECT_EQ(quantity(plot->xAxis->data), "E_HOMO");
  EXPECT_EQ(plot->dirty, 1);
  EXPECT_EQ(w.list.flags & kListPlotsChanged, kListPlotsChanged);
  EXPECT_FALSE(active(t, "E_HOMO"));
  EXPECT_TRUE(active(t, "Molecule"));
  EXPECT_EQ(plot->curveCount, 2);

  clickBox(t, "Energy");
  EXPECT_EQ(plot->curveCount, 1);
  EXPECT_TRUE(offered(x, "Energy"));
  EXPECT_TRUE(d->okButton()->isEnabled());
  // This removes the last curve and with it the plot, so the local plot pointer dangles from here
  // on and the checks go through the list, table and view.
  clickBox(t, "Dipole");
  EXPECT_EQ(w.list.plotCount, 0);
  EXPECT_EQ(t->currentPlot, nullptr);
  EXPECT_EQ(w.view.plot, nullptr);
  EXPECT_EQ(w.view.visiblePane, 0);
  EXPECT_FALSE(d->okButton()->isEnabled());
  EXPECT_FALSE(ticked(t, "Dipole"));
  EXPECT_EQ(w.panes.back(), 0);

  // Ticking again makes a new plot of the chosen x quantity; Cancel deletes it.
  clickBox(t, "Molecule");
  ASSERT_EQ(w.list.plotCount, 1);
  EXPECT_EQ(quantity(w.list.plots[0]->xAxis->data), "E_HOMO");
  // The number goes on from the deleted Plot1 although the list was empty when this plot was made.
  EXPECT_STREQ(w.list.plots[0]->name->text, "Plot2");
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(w.list.plotCount, 0);
  EXPECT_EQ(w.view.plot, nullptr);
  // Pending events run before the dialog is looked up, since its removal need not finish inside
  // the click.
  QApplication::processEvents();
  EXPECT_EQ(PlotAddDialogOpen(), nullptr);
}

TEST(PlotAddDialog, OKKeepsThePlot) {
  World w;
  PlotAddDialog* d = PlotAddNibOpen({"Molecule", "Energy"});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  clickBox(d->table(), "Energy");
  QTest::mouseClick(d->okButton(), Qt::LeftButton);
  EXPECT_EQ(w.list.plotCount, 1);
  EXPECT_EQ(w.list.plots[0]->curveCount, 1);
}

TEST(PlotAddDialog, EscapeAndClosingTheWindowTakeBackThePlotAsCancelDoes) {
  const std::function<void(PlotAddDialog*)> ways[] = {
      [](PlotAddDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
      [](PlotAddDialog* d) { d->close(); },
  };
  // Both ways start from a fresh World, and the dialog of the first round must be gone before the
  // second opens its own.
  for (const auto& leave : ways) {
    World w;
    PlotAddDialog* d = PlotAddNibOpen({"Molecule", "Energy", "Dipole"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    clickBox(d->table(), "Energy");
    ASSERT_EQ(w.list.plotCount, 1);
    leave(d);
    EXPECT_EQ(w.list.plotCount, 0);
    EXPECT_EQ(w.view.plot, nullptr);
    EXPECT_EQ(w.view.visiblePane, 0);
    QApplication::processEvents();
    EXPECT_EQ(PlotAddDialogOpen(), nullptr);
  }
}

TEST(PlotYAxisTable, WithoutAMoleculeViewNothingHappens) {
  // No World is used here, so the hooks are set by hand and have to be reset at the end of the
  // test.
  SetPlotTableHooks({[]() -> MoleculeViewRecord* { return nullptr; }, {}});
  EXPECT_EQ(PlotAddNibOpen({"Molecule"}), nullptr);
  EXPECT_EQ(PlotAddNibAddPlot(nullptr), nullptr);
  PlotYAxisDBTable t;
  PlotYAxisDBTableAddRows(&t, {"Energy"}, nullptr, kTextEncodingUTF8);
  // With neither a plot nor a view to put one in, the toggle leaves the row without a curve.
  PlotYAxisDBTableToggleItem(&t, 0);
  EXPECT_EQ(t.model()->rows[0].curve, nullptr);
  EXPECT_EQ(t.currentPlot, nullptr);
  SetPlotTableHooks({});
}

TEST(PlotYAxisTable, RowsOfAnExistingPlotShowItsCurvesAndSortWithoutCase) {
  World w;
  NPlot* plot = PlotAdd(&w.list);
  PlotAxis* a = PlotAxisNew(&plot->colorHints);
  // The curve is named in lower case and the row below in mixed case, so finding c in that row
  // shows that the match ignores case.
  SetQVString(&a->data.name, "energy");
  PlotCurve* c = PlotAddCurve(plot, a);
  QComboBox popup;
  for (const char* n : {"Molecule", "Energy", "beta", "Alpha"}) popup.addItem(n);
  PlotYAxisDBTable t;
  PlotYAxisDBTableSetPairedXAxisMenu(&t, &popup);
  PlotYAxisDBTableAddRows(&t, {"Molecule", "Energy", "beta", "Alpha"}, plot, kTextEncodingUTF8);
  EXPECT_EQ(PlotYAxisDBTableGetCurrentPlot(&t), plot);
  EXPECT_EQ(t.model()->rows[size_t(t.rowOf("Energy"))].curve, c);
  EXPECT_TRUE(ticked(&t, "Energy"));
  // Nothing has been ticked yet: adding the rows of a plot that already has the curve is enough to
  // withdraw its quantity from the paired popup.
  EXPECT_FALSE(offered(&popup, "Energy"));
  EXPECT_TRUE(offered(&popup, "beta"));
  // Plain byte order would put beta last, after Molecule, because capitals come before small
  // letters.
  const char* sorted[] = {"Alpha", "beta", "Energy", "Molecule"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.proxy()->index(i, kPlotYName).data().toString(), sorted[i]);
  // Unticking the plot's one curve here deletes the plot too.
  PlotYAxisDBTableToggleItem(&t, t.rowOf("Energy"));
  EXPECT_EQ(w.list.plotCount, 0);
  PlotYAxisDBTableClear(&t);
  EXPECT_EQ(t.model()->rowCount(), 0);
  EXPECT_EQ(t.currentPlot, nullptr);
}

TEST(PlotYAxisTable, QuantityNamesAreCutAt1024BytesOnACharacterBoundary) {
  struct Case {
    QString name;
    int bytes;
  };
  // In the second case 512 characters fill 1024 bytes exactly. In the third the leading letter
  // leaves 1023 bytes, room for 511 pairs, so the text ends at 1 + 1022 = 1023 bytes.
  const Case cases[] = {{QString(1100, 'a'), 1024},
                        {QString(600, QChar(0xe9)), 1024},  // two bytes each
                        {"a" + QString(600, QChar(0xe9)), 1023},
                        {"Energy", 6}};
  for (const Case& c : cases) {
    QVStringBuf* b = nullptr;
    PlotAppendQuantityName(&b, c.name, kTextEncodingUTF8);
    EXPECT_EQ(b->length, c.bytes);
    // A character cut in half would decode to a replacement character and differ from the same
    // stretch of the original name.
    EXPECT_TRUE(QString::fromUtf8(b->text, b->length) == c.name.left(QString::fromUtf8(b->text, b->length).size()));
    DisposeQVString(&b);
  }
}

}  // namespace
}  // namespace qv::plot

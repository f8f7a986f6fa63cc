// The infrared and UV/visible tables on a display: sorting, check boxes, double clicks, tool tips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "qv/absorption/absorption_tables.h"
#include "absorption_fixture.h"

using qv::formats::MolList;
using qv::molecule::MoleculeRecord;

namespace qv::spectra {
namespace {

QString cell(QTreeView* t, int row, int col, int role = Qt::DisplayRole) {
  return t->model()->index(row, col).data(role).toString();
}
Qt::CheckState box(QTreeView* t, int row) {
  return t->model()->index(row, kIRCheck).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

TEST(SpectraTables, InfraredRowsSortAndSwitchTheAnimation) {
  MolList list;
  MoleculeRecord* m = appcore::testing::vibratingMolecule(list);
  std::vector<std::string> calls;
  SpectraHooks hooks;
  hooks.switchToViewMode = [&] { calls.push_back("view"); };
  hooks.startVibration = [&](MoleculeRecord*, int mode) { calls.push_back("start " + std::to_string(mode)); };
  hooks.stopVibration = [&](MoleculeRecord*) { calls.push_back("stop"); };

  SpectraIRTable table;
  table.hooks = hooks;
  SpectraIRTableAddRows(&table, m);
  table.resize(400, 200);
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  // By frequency: the imaginary mode's "(i)" text sorts first, then by value.
  EXPECT_EQ(cell(&table, 0, kIRFrequency), "(i)123.46");
  EXPECT_EQ(cell(&table, 1, kIRFrequency), "1650.00");
  EXPECT_EQ(cell(&table, 1, kIRIntensity, Qt::ToolTipRole), "70.12");
  table.sortByColumn(kIRFrequency, Qt::DescendingOrder);
  EXPECT_EQ(cell(&table, 0, kIRFrequency), "3700.00");
  table.sortByColumn(kIRLabel, Qt::AscendingOrder);  // labels without case: a1, A1 (by row), B2
  EXPECT_EQ(cell(&table, 2, kIRLabel), "B2");
  table.sortByColumn(kIRFrequency, Qt::AscendingOrder);

  // The box of the 1650 mode: animation on, the row selected alone.
  table.model()->setData(table.model()->index(1, kIRCheck), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(m->vibrationMode, 1);
  EXPECT_TRUE(m->vibrationShown);
  EXPECT_EQ(box(&table, 1), Qt::Checked);
  EXPECT_EQ(box(&table, 0), Qt::Unchecked);
  ASSERT_EQ(table.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(table.selectionModel()->selectedRows().first().row(), 1);
  // Another mode's box moves the animation; the animated mode's box turns it off.
  table.model()->setData(table.model()->index(2, kIRCheck), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(m->vibrationMode, 2);
  EXPECT_EQ(box(&table, 1), Qt::Unchecked);
  table.model()->setData(table.model()->index(2, kIRCheck), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_FALSE(m->vibrationShown);
  EXPECT_EQ(box(&table, 2), Qt::Unchecked);
  EXPECT_EQ(calls, (std::vector<std::string>{"view", "start 1", "view", "start 2", "view", "stop"}));

  // A double click on the one selected row switches it too.
  QCoreApplication::processEvents();  // lays the rows out after the model's changes
  table.selectionModel()->select(table.model()->index(0, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QPoint at = table.visualRect(table.model()->index(0, kIRFrequency)).center();
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), table.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(table.viewport(), &dbl);
  EXPECT_TRUE(m->vibrationShown);
  EXPECT_EQ(m->vibrationMode, 0);
  SpectraIRTableClear(&table);
  EXPECT_EQ(table.model()->rowCount(), 0);
}

TEST(SpectraTables, UltravioletRowsAreListedAndReadOnly) {
  MolList list;
  MoleculeRecord* m = list.Add();
  appcore::testing::declareValues(m, "UVVIS_WAVELENGTH", {312.345, 250.0});
  appcore::testing::declareValues(m, "UVVIS_INTENSITY", {0.5, 0.25});
  SpectraUVTable table;
  SpectraUVTableAddRows(&table, m);
  ASSERT_EQ(table.model()->rowCount(), 2);
  EXPECT_EQ(cell(&table, 0, kUVWavelength), "250.00");
  EXPECT_EQ(cell(&table, 0, kUVIntensity), "0.25");
  EXPECT_FALSE(table.model()->flags(table.model()->index(0, 0)) & Qt::ItemIsEditable);
}

// Column titles carry the units the values are in.
TEST(SpectraTables, ColumnTitlesNameTheirUnits) {
  SpectraIRTable ir;
  SpectraUVTable uv;
  const struct {
    QAbstractItemModel* model;
    int column;
    const char* title;
  } cases[] = {
      {ir.model(), kIRFrequency, "Frequency (cm⁻¹)"},
      {ir.model(), kIRIntensity, "Intensity (km/mol)"},
      {uv.model(), kUVWavelength, "Wavelength (nm)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.model->headerData(c.column, Qt::Horizontal).toString().toStdString(), c.title);
}

}  // namespace
}  // namespace qv::spectra

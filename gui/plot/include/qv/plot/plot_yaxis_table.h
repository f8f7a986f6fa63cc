// The y-axis table of the plot panes: one row per quantity of the list that can be plotted,
// with a box that adds that quantity to the current plot as a curve or takes it away, paired
// with the x-axis popup so that a quantity is never on both axes of one plot.
#pragma once

#include <QAbstractTableModel>
#include <QComboBox>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "qv/plot/plots.h"

namespace qv::plot {

// What the table asks of the application; an unset hook takes the main view's current
// molecule view and shows no pane.
struct PlotTableHooks {
  std::function<molecule::MoleculeViewRecord*()> currentView;
  std::function<void(molecule::MoleculeViewRecord*, int pane)> setVisiblePropPane;
};
void SetPlotTableHooks(PlotTableHooks hooks);
molecule::MoleculeViewRecord* PlotCurrentMoleculeView();

struct PlotYAxisTableRec {
  int enabled;  // 0 while the quantity is the plot's x quantity
  QString name;
  unsigned encoding;
  PlotCurve* curve;  // this quantity's curve in the current plot, or null
};

enum PlotYAxisColumn { kPlotYCheck = 0, kPlotYName, kPlotYColumns };

class PlotYAxisModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kPlotYColumns; }
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void setRows(std::vector<PlotYAxisTableRec> r);
  void refresh();
  std::vector<PlotYAxisTableRec> rows;
  std::function<void(int)> onToggle;
};

// Names without case; the box column by row.
class PlotYAxisSortProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  bool lessThan(const QModelIndex& a, const QModelIndex& b) const override;
};

class PlotYAxisDBTable : public QTreeView {
 public:
  explicit PlotYAxisDBTable(QWidget* parent = nullptr);
  PlotYAxisModel* model() const { return model_; }
  QSortFilterProxyModel* proxy() const { return proxy_; }
  // The source row of a quantity (without case), -1 when none.
  int rowOf(const QString& name) const;
  NPlot* currentPlot = nullptr;
  QComboBox* pairedXAxis = nullptr;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  PlotYAxisModel* model_;
  PlotYAxisSortProxy* proxy_;
};

void PlotYAxisDBTableSetup(PlotYAxisDBTable* table);
void PlotYAxisDBTableSetCurrentPlot(PlotYAxisDBTable* table, NPlot* plot);
NPlot* PlotYAxisDBTableGetCurrentPlot(const PlotYAxisDBTable* table);
void PlotYAxisDBTableSetPairedXAxisMenu(PlotYAxisDBTable* table, QComboBox* popup);
QComboBox* PlotYAxisDBTableGetPairedXAxisMenu(const PlotYAxisDBTable* table);
void PlotYAxisDBTableAddRows(PlotYAxisDBTable* table, const std::vector<std::string>& names, NPlot* plot, unsigned encoding);
void PlotYAxisDBTableClear(PlotYAxisDBTable* table);
void PlotYAxisDBTableDisableChoice(PlotYAxisDBTable* table, const QString& name);
void PlotYAxisDBTableChangeXAxis(PlotYAxisDBTable* table, QComboBox* popup, NPlot* plot, molecule::MoleculeViewRecord* view);
// Adds or removes the curve of the row (a source row index).
void PlotYAxisDBTableToggleItem(PlotYAxisDBTable* table, int row);

// Enables or disables every popup item whose text is the name, without case.
void EnableCtlMenuItemByString(QComboBox* popup, const QString& name, bool enable);
// Appends the name, at most 1024 bytes of it in the encoding, to a quantity's name buffer.
void PlotAppendQuantityName(textbuf::QVStringBuf** buffer, const QString& name, unsigned encoding);

}  // namespace qv::plot

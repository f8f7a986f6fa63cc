// The infrared and UV/visible tables of the spectra palette: tree views over the rows of
// absorption_rows.h, sorted by our text order, with tool tips of the cells' texts. The infrared
// table's check box (and a double click on a single selected row) switches the animation of
// that row's normal mode in the 3D view.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <functional>

#include "qv/appcore/absorption_rows.h"

namespace qv::spectra {

// What a display toggle of the infrared table asks of the application; unset hooks do nothing
// beyond the molecule's own vibration fields.
struct SpectraHooks {
  std::function<void()> switchToViewMode;
  std::function<void(molecule::MoleculeRecord*, int mode)> startVibration;  // after the palette's fields are read
  std::function<void(molecule::MoleculeRecord*)> stopVibration;
  std::function<void()> updateIRControls;
};

enum IRColumn { kIRCheck = 0, kIRFrequency, kIRLabel, kIRIntensity, kIRColumns };
enum UVColumn { kUVWavelength = 0, kUVIntensity, kUVColumns };

class SpectraIRModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kIRColumns; }
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void setRows(std::vector<appcore::SpectraRowDataRec> r);
  void refresh();
  std::vector<appcore::SpectraRowDataRec> rows;
  std::function<void(int)> onToggle;  // a click on a row's box
};

class SpectraUVModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kUVColumns; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void setRows(std::vector<appcore::UVRowRec> r);
  std::vector<appcore::UVRowRec> rows;
};

// Numbers by their digit runs, labels without case, the check column by row.
class SpectraSortProxy : public QSortFilterProxyModel {
 public:
  SpectraSortProxy(QObject* parent, int caselessColumn, int rowColumn)
      : QSortFilterProxyModel(parent), caseless_(caselessColumn), byRow_(rowColumn) {}

 protected:
  bool lessThan(const QModelIndex& a, const QModelIndex& b) const override;

 private:
  int caseless_, byRow_;
};

class SpectraIRTable : public QTreeView {
 public:
  explicit SpectraIRTable(QWidget* parent = nullptr);
  SpectraIRModel* model() const { return model_; }
  QSortFilterProxyModel* proxy() const { return proxy_; }
  // The source row shown at a view row.
  int sourceRow(int viewRow) const;
  SpectraHooks hooks;  // what its display toggles ask of the application

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  SpectraIRModel* model_;
  SpectraSortProxy* proxy_;
};

class SpectraUVTable : public QTreeView {
 public:
  explicit SpectraUVTable(QWidget* parent = nullptr);
  SpectraUVModel* model() const { return model_; }
  QSortFilterProxyModel* proxy() const { return proxy_; }

 private:
  SpectraUVModel* model_;
  SpectraSortProxy* proxy_;
};

void SpectraIRTableClear(SpectraIRTable* table);
void SpectraIRTableAddRows(SpectraIRTable* table, molecule::MoleculeRecord* m);
// Switches the animation of the row's mode (source row index).
void SpectraIRTableHandleDisplayToggle(SpectraIRTable* table, int row);
void SpectraUVTableClear(SpectraUVTable* table);
void SpectraUVTableAddRows(SpectraUVTable* table, molecule::MoleculeRecord* m);

}  // namespace qv::spectra

// The spectra palette's tables on Qt.
#include "qv/absorption/absorption_tables.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

using qv::appcore::SpectraIRTableRows;
using qv::appcore::SpectraRowDataRec;
using qv::appcore::SpectraUVTableRows;
using qv::appcore::UVRowRec;
using qv::appcore::compareDigitRuns;
using qv::molecule::MoleculeRecord;

namespace qv::spectra {

namespace {

// A row holds no check state of its own: it is worked out from the molecule's two vibration fields
// at each call. With vibrationShown set and vibrationMode 2, the molecule's row of mode 2 is
// animated and its rows of modes 0 and 1 are not. A row without a molecule is never animated.
bool animated(const SpectraRowDataRec& r) {
  return r.molecule && r.molecule->vibrationShown && r.molecule->vibrationMode == r.mode;
}

}  // namespace

QVariant SpectraIRModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows.size())) return {};
  const SpectraRowDataRec& r = rows[size_t(index.row())];
  const int col = index.column();
  if (col == kIRCheck) {
    // The check column answers this role alone. It has no display text, which is why the sort
    // proxy orders it by row number.
    if (role == Qt::CheckStateRole) return animated(r) ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const std::string& text = col == kIRFrequency ? r.frequency : col == kIRLabel ? r.label : r.intensity;
  return QString::fromStdString(text);
}

// The value passed in is ignored: the new state follows from the molecule's present one, so
// setting Checked on a row already animated switches it off. The change is announced by refresh(),
// which the toggle handler calls, not from here.
bool SpectraIRModel::setData(const QModelIndex& index, const QVariant&, int role) {
  if (!index.isValid() || index.column() != kIRCheck || role != Qt::CheckStateRole) return false;
  if (onToggle) onToggle(index.row());
  return true;
}

Qt::ItemFlags SpectraIRModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == kIRCheck) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant SpectraIRModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The units of the property archive: wavenumbers in cm⁻¹, intensities in km/mol.
  static const char* names[kIRColumns] = {"", "Frequency (cm⁻¹)", "Mode", "Intensity (km/mol)"};
  return section >= 0 && section < kIRColumns ? QString::fromUtf8(names[section]) : QVariant();
}

// The reset makes the proxy rebuild its mapping and sort again, and it drops the view's selection.
void SpectraIRModel::setRows(std::vector<SpectraRowDataRec> r) {
  beginResetModel();
  rows = std::move(r);
  endResetModel();
}

void SpectraIRModel::refresh() {
  // The whole table is announced because starting one mode unchecks another row. An empty table
  // has no last row to name, hence the test.
  if (!rows.empty()) emit dataChanged(index(0, 0), index(int(rows.size()) - 1, kIRColumns - 1));
}

QVariant SpectraUVModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const UVRowRec& r = rows[size_t(index.row())];
  return QString::fromStdString(index.column() == kUVWavelength ? r.wavelength : r.intensity);
}

QVariant SpectraUVModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Oscillator strengths have no unit.
  return section == kUVWavelength ? QString("Wavelength (nm)") : section == kUVIntensity ? QString("Intensity") : QVariant();
}

void SpectraUVModel::setRows(std::vector<UVRowRec> r) {
  beginResetModel();
  rows = std::move(r);
  endResetModel();
}

// Both indexes belong to the source model, so row() is the order in which rows were added. Other
// columns compare their shown text with digit runs by value: "250.00" comes before "1650.00",
// where plain text order would put the "1" first.
bool SpectraSortProxy::lessThan(const QModelIndex& a, const QModelIndex& b) const {
  if (a.column() == byRow_) return a.row() < b.row();
  const std::string sa = a.data(Qt::DisplayRole).toString().toStdString();
  const std::string sb = b.data(Qt::DisplayRole).toString().toStdString();
  return compareDigitRuns(sa, sb, a.column() == caseless_) < 0;
}

SpectraIRTable::SpectraIRTable(QWidget* parent)
    : QTreeView(parent), model_(new SpectraIRModel(this)), proxy_(new SpectraSortProxy(this, kIRLabel, kIRCheck)) {
  proxy_->setSourceModel(model_);
  setModel(proxy_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(true);
  sortByColumn(kIRFrequency, Qt::AscendingOrder);
  model_->onToggle = [this](int row) {
    // A click on a box selects its row alone, then switches the display.
    const QModelIndex at = proxy_->mapFromSource(model_->index(row, 0));
    // The view runs on the proxy, so its selection model takes proxy indexes; the toggle below
    // takes the source row.
    selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    SpectraIRTableHandleDisplayToggle(this, row);
  };
}

// A view row outside the table gives an invalid index and so -1, which the display toggle ignores.
int SpectraIRTable::sourceRow(int viewRow) const { return proxy_->mapToSource(proxy_->index(viewRow, 0)).row(); }

void SpectraIRTable::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeView::mouseDoubleClickEvent(e);
  const QModelIndexList rows = selectionModel()->selectedRows();
  // The row comes from the selection, not from the click's position, so with two rows selected
  // nothing is switched.
  if (rows.size() == 1) SpectraIRTableHandleDisplayToggle(this, proxy_->mapToSource(rows.first()).row());
}

// No column is numbered -1, so both columns sort by their text, with case respected.
SpectraUVTable::SpectraUVTable(QWidget* parent)
    : QTreeView(parent), model_(new SpectraUVModel(this)), proxy_(new SpectraSortProxy(this, -1, -1)) {
  proxy_->setSourceModel(model_);
  setModel(proxy_);
  setRootIsDecorated(false);
  setSortingEnabled(true);
  sortByColumn(kUVWavelength, Qt::AscendingOrder);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void SpectraIRTableClear(SpectraIRTable* table) {
  // Only the rows go. The molecule's vibration fields stay, so rows added for it later show the
  // animated mode's box checked.
  if (table) table->model()->setRows({});
}

void SpectraIRTableAddRows(SpectraIRTable* table, MoleculeRecord* m) {
  if (!table) return;
  // Works on a copy that replaces the old rows in one reset. Rows of earlier molecules are kept,
  // and adding the same molecule twice lists its modes twice.
  std::vector<SpectraRowDataRec> rows = table->model()->rows;
  for (SpectraRowDataRec& r : SpectraIRTableRows(m)) rows.push_back(std::move(r));
  table->model()->setRows(std::move(rows));
}

void SpectraIRTableHandleDisplayToggle(SpectraIRTable* table, int row) {
  if (!table || row < 0 || row >= int(table->model()->rows.size())) return;
  const SpectraRowDataRec& r = table->model()->rows[size_t(row)];
  MoleculeRecord* m = r.molecule;
  if (!m) return;
  const SpectraHooks& hooks = table->hooks;
  if (hooks.switchToViewMode) hooks.switchToViewMode();
  // The fields are written before the hook runs, so the hook sees the new state. Going from mode 1
  // to mode 2 only overwrites vibrationMode and calls startVibration with 2; stopVibration is
  // called only when the animated row itself is toggled.
  if (animated(r)) {
    m->vibrationShown = 0;
    if (hooks.stopVibration) hooks.stopVibration(m);
  } else {
    m->vibrationMode = r.mode;
    m->vibrationShown = 1;
    if (hooks.startVibration) hooks.startVibration(m, r.mode);
  }
  if (hooks.updateIRControls) hooks.updateIRControls();
  // Comes last, so that the boxes are read from the fields as just changed.
  table->model()->refresh();
}

void SpectraUVTableClear(SpectraUVTable* table) {
  if (table) table->model()->setRows({});
}

void SpectraUVTableAddRows(SpectraUVTable* table, MoleculeRecord* m) {
  if (!table) return;
  std::vector<UVRowRec> rows = table->model()->rows;
  for (UVRowRec& r : SpectraUVTableRows(m)) rows.push_back(std::move(r));
  table->model()->setRows(std::move(rows));
}

}  // namespace qv::spectra

// The y-axis table on Qt.
#include "qv/plot/plot_yaxis_table.h"

#include <QMouseEvent>
#include <QStandardItemModel>
#include <cstdlib>

#include "qv/molecule/lists.h"
#include "qv/plot/plot_add_dialog.h"

using qv::molecule::servicesOf;
using qv::molecule::GetMainGLX;
using qv::molecule::kTextEncodingUTF8;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeViewRecord;
using qv::molecule::ViewerGLX;
using qv::textbuf::QVStringBuf;

namespace qv::plot {

namespace {

// The hooks live in a function-local static built on first use, so SetPlotTableHooks can be called
// at any point, and every user in this file sees the same set.
PlotTableHooks& hooks() {
  static PlotTableHooks h;
  return h;
}

constexpr int kNameBytes = 1024;

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

void redraw(MoleculeViewRecord* view) {
  if (view && view->glx) servicesOf(view->glx).views->invalidate(view->glx);
}

}  // namespace

void SetPlotTableHooks(PlotTableHooks h) { hooks() = std::move(h); }

// An installed currentView hook has the last word: its answer is returned even when it is null,
// and the view of GetMainGLX is not tried after it.
MoleculeViewRecord* PlotCurrentMoleculeView() {
  if (hooks().currentView) return hooks().currentView();
  ViewerGLX* main = GetMainGLX();
  return main ? main->currentView : nullptr;
}

// Changes every item whose text matches, ignoring case. The items are reached through
// QStandardItemModel, which a QComboBox uses by default; with a different model, or a null popup,
// the call does nothing.
void EnableCtlMenuItemByString(QComboBox* popup, const QString& name, bool enable) {
  auto* items = popup ? qobject_cast<QStandardItemModel*>(popup->model()) : nullptr;
  if (!items) return;
  for (int i = 0; i < items->rowCount(); ++i)
    if (QStandardItem* it = items->item(i); it && sameName(it->text(), name)) it->setEnabled(enable);
  popup->update();
}

// Appends to whatever the buffer already holds and creates the buffer when it is null. Callers
// here pass the name of a newly made axis, which is still null, so the result is just the quantity
// name.
void PlotAppendQuantityName(QVStringBuf** buffer, const QString& name, unsigned encoding) {
  // Names are kept as UTF-8 whatever the list's encoding says; cut at a character boundary.
  (void)encoding;
  QByteArray bytes = name.toUtf8();
  if (bytes.size() > kNameBytes) {
    // bytes[n] is the first byte to be dropped. If it is a UTF-8 continuation byte the cut would
    // split a character, so n backs up to that character's lead byte. With a three-byte character
    // at 1022 to 1024, n goes from 1024 to 1022 and the whole character is left out.
    qsizetype n = kNameBytes;
    while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
    bytes.truncate(n);
  }
  if (!*buffer) NewQVString(buffer);
  AddCharsToQVString(buffer, bytes.constData(), static_cast<int32_t>(bytes.size()));
}

// The tick is not stored anywhere: it is read from r.curve, so a row shows as checked exactly
// while it points at a curve. Code that adds or removes a curve has to update that pointer and
// then call refresh.
QVariant PlotYAxisModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows.size())) return {};
  const PlotYAxisTableRec& r = rows[size_t(index.row())];
  if (index.column() == kPlotYCheck) return role == Qt::CheckStateRole ? QVariant(r.curve ? Qt::Checked : Qt::Unchecked) : QVariant();
  // A spectrum's quantities show under the titles its plot gives them, not as property names.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(PlotQuantityTitle(r.name.toUtf8().constData()));
  return {};
}

// The value passed in is ignored. The request goes to onToggle, which decides between adding and
// deleting from the row's curve pointer, and the new tick appears when the model is refreshed.
bool PlotYAxisModel::setData(const QModelIndex& index, const QVariant&, int role) {
  if (!index.isValid() || index.column() != kPlotYCheck || role != Qt::CheckStateRole) return false;
  if (index.row() >= int(rows.size()) || !rows[size_t(index.row())].enabled) return false;
  if (onToggle) onToggle(index.row());
  return true;
}

Qt::ItemFlags PlotYAxisModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= int(rows.size())) return Qt::NoItemFlags;
  // A row of the x quantity is inactive: it cannot be selected or ticked.
  if (!rows[size_t(index.row())].enabled) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == kPlotYCheck) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant PlotYAxisModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == kPlotYName ? QString("Y Axis") : QString();
}

// The reset tells the proxy and the view to drop their indexes, so the rows must be replaced
// between the begin and end calls. Selection in the view does not survive it.
void PlotYAxisModel::setRows(std::vector<PlotYAxisTableRec> r) {
  beginResetModel();
  rows = std::move(r);
  endResetModel();
}

// Announces the full range of cells without a reset, which keeps selection and sorting. An empty
// table is skipped because it has no valid corner indexes.
void PlotYAxisModel::refresh() {
  if (!rows.empty()) emit dataChanged(index(0, 0), index(int(rows.size()) - 1, kPlotYColumns - 1));
}

// Both indexes belong to the source model. Sorting on the check column therefore gives the order
// in which rows were added, while the name column sorts by the displayed title, not by the
// property name.
bool PlotYAxisSortProxy::lessThan(const QModelIndex& a, const QModelIndex& b) const {
  if (a.column() == kPlotYCheck) return a.row() < b.row();
  return a.data(Qt::DisplayRole).toString().compare(b.data(Qt::DisplayRole).toString(), Qt::CaseInsensitive) < 0;
}

PlotYAxisDBTable::PlotYAxisDBTable(QWidget* parent)
    : QTreeView(parent), model_(new PlotYAxisModel(this)), proxy_(new PlotYAxisSortProxy(this)) {
  proxy_->setSourceModel(model_);
  setModel(proxy_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // onToggle receives a source row, the same numbering PlotYAxisDBTableToggleItem expects, so no
  // mapping through the proxy is needed here.
  model_->onToggle = [this](int row) { PlotYAxisDBTableToggleItem(this, row); };
  PlotYAxisDBTableSetup(this);
}

// Returns a source row, or -1 when the name is absent. If a name occurs twice, the first row wins.
int PlotYAxisDBTable::rowOf(const QString& name) const {
  for (size_t i = 0; i < model_->rows.size(); ++i)
    if (sameName(model_->rows[i].name, name)) return int(i);
  return -1;
}

void PlotYAxisDBTable::mouseDoubleClickEvent(QMouseEvent* e) {
  const QModelIndex at = indexAt(e->position().toPoint());
  if (!at.isValid()) return QTreeView::mouseDoubleClickEvent(e);
  // The view works in sorted proxy rows while model_->rows is in insertion order, so the row must
  // be mapped before it is used as an index.
  const int row = proxy_->mapToSource(at).row();
  if (row >= 0 && row < int(model_->rows.size()) && model_->rows[size_t(row)].enabled) PlotYAxisDBTableToggleItem(this, row);
}

void PlotYAxisDBTableSetup(PlotYAxisDBTable* table) {
  if (!table) return;
  table->setSortingEnabled(true);
  table->sortByColumn(kPlotYName, Qt::AscendingOrder);
}

void PlotYAxisDBTableSetCurrentPlot(PlotYAxisDBTable* table, NPlot* plot) {
  if (table) table->currentPlot = plot;
}
NPlot* PlotYAxisDBTableGetCurrentPlot(const PlotYAxisDBTable* table) { return table ? table->currentPlot : nullptr; }
void PlotYAxisDBTableSetPairedXAxisMenu(PlotYAxisDBTable* table, QComboBox* popup) {
  if (table) table->pairedXAxis = popup;
}
QComboBox* PlotYAxisDBTableGetPairedXAxisMenu(const PlotYAxisDBTable* table) { return table ? table->pairedXAxis : nullptr; }

// Adds to the rows already present and does not filter duplicates; call PlotYAxisDBTableClear
// first to start a new list. A null plot is allowed and leaves every added row unticked.
void PlotYAxisDBTableAddRows(PlotYAxisDBTable* table, const std::vector<std::string>& names, NPlot* plot, unsigned encoding) {
  if (!table) return;
  table->currentPlot = plot;
  std::vector<PlotYAxisTableRec> rows = table->model()->rows;
  for (const std::string& n : names) {
    PlotYAxisTableRec r{1, QString::fromStdString(n), encoding, nullptr};
    // Ties the row to the first curve in the plot that has its name. That quantity is then
    // disabled in the x menu, so it cannot be chosen for x while it is drawn as a curve.
    for (int i = 0; plot && i < plot->curveCount; ++i)
      if (sameName(QString::fromUtf8(PlotVectorName(&plot->curves[i]->axis->data)), r.name)) {
        r.curve = plot->curves[i];
        EnableCtlMenuItemByString(table->pairedXAxis, r.name, false);
        break;
      }
    rows.push_back(std::move(r));
  }
  table->model()->setRows(std::move(rows));
}

// Forgets the plot without freeing it, and keeps the paired x menu.
void PlotYAxisDBTableClear(PlotYAxisDBTable* table) {
  if (!table) return;
  table->model()->setRows({});
  table->currentPlot = nullptr;
}

// Exactly the rows matching the name become inactive; all others are enabled again, which releases
// the quantity that was on x before.
void PlotYAxisDBTableDisableChoice(PlotYAxisDBTable* table, const QString& name) {
  if (!table) return;
  for (size_t i = 0; i < table->model()->rows.size(); ++i) {
    PlotYAxisTableRec& r = table->model()->rows[i];
    r.enabled = sameName(r.name, name) ? 0 : 1;
    if (!r.enabled && table->selectionModel()) {
      // The selection model holds proxy indexes, so the source index is mapped first. Without this
      // step a row just made inactive would stay highlighted.
      const QModelIndex at = table->proxy()->mapFromSource(table->model()->index(int(i), 0));
      table->selectionModel()->select(at, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
  }
  table->model()->refresh();
}

// The table is updated even when there is no plot yet. With a plot, its x axis is replaced by a
// new one, so pointers to the old axis are invalid after this call.
void PlotYAxisDBTableChangeXAxis(PlotYAxisDBTable* table, QComboBox* popup, NPlot* plot, MoleculeViewRecord* view) {
  if (!table || !popup) return;
  const QString chosen = popup->currentText();
  PlotYAxisDBTableDisableChoice(table, chosen);
  if (!plot) return;
  PlotAxis* x = PlotAddXAxis(plot);
  if (!x) return;
  MoleculeList* list = plot->list;
  PlotAppendQuantityName(&x->data.name, chosen, list ? list->textEncoding : kTextEncodingUTF8);
  if (list) {
    list->flags |= kListPlotsChanged;
    SetListDocDirty(list->document);
  }
  plot->dirty = 1;
  redraw(view);
}

// Flips one source row: a row with a curve loses it, a row without one gains an axis and a curve.
// Afterwards the view, the table, the x menu and the dialog's button are brought in line with the
// result. Without a current view nothing is changed.
void PlotYAxisDBTableToggleItem(PlotYAxisDBTable* table, int row) {
  if (!table || row < 0 || row >= int(table->model()->rows.size())) return;
  MoleculeViewRecord* view = PlotCurrentMoleculeView();
  if (!view) return;
  // The add-plot dialog's own table makes the plot with its first curve.
  auto* dialog = dynamic_cast<PlotAddDialog*>(table->window());
  NPlot* plot = table->currentPlot;
  if (!plot && !(plot = PlotAddNibAddPlot(dialog))) return;
  PlotYAxisTableRec& r = table->model()->rows[size_t(row)];
  // Read now because PlotDelete may free the plot below, while the list is still needed to mark
  // its document as changed.
  MoleculeList* list = plot->list;
  bool deleted = false;
  if (r.curve) {
    PlotCurveDelete(r.curve, plot);
    // PlotCurveDelete has freed the curve and its axis, so the row must let go of the pointer;
    // this also clears the tick.
    r.curve = nullptr;
    // A plot is not kept without curves. Deleting the last one removes the plot, and the null
    // pointer is then passed on to the view and the table.
    if (plot->curveCount == 0) {
      PlotDelete(plot);
      plot = nullptr;
      deleted = true;
    }
    EnableCtlMenuItemByString(table->pairedXAxis, r.name, true);
  } else {
    PlotAxis* axis = PlotAxisNew(&plot->colorHints);
    if (!axis) return;
    PlotAppendQuantityName(&axis->data.name, r.name, r.encoding);
    PlotCurve* curve = PlotAddCurve(plot, axis);
    // PlotAddCurve leaves the axis with its caller when it fails. PlotAxisDispose frees the
    // contents and gives back the colour slot, and the structure itself needs a separate free.
    if (!curve) {
      PlotAxisDispose(plot, axis);
      std::free(axis);
      return;
    }
    r.curve = curve;
    EnableCtlMenuItemByString(table->pairedXAxis, r.name, false);
  }
  if (list) SetListDocDirty(list->document);
  view->plot = plot;
  view->visiblePane = deleted ? 0 : kPlotPane;
  if (dialog) dialog->okButton()->setEnabled(!deleted);
  table->currentPlot = plot;
  if (hooks().setVisiblePropPane) hooks().setVisiblePropPane(view, view->visiblePane);
  table->model()->refresh();
  redraw(view);
}

}  // namespace qv::plot

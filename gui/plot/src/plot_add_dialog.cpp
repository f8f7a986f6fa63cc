// The add-plot dialog on Qt.
#include "qv/plot/plot_add_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "qv/molecule/lists.h"

using qv::molecule::MoleculeViewRecord;
using qv::molecule::kTextEncodingUTF8;

namespace qv::plot {

// Runs the choice of axes for a new plot: the popup picks the x quantity and the table the curves,
// both filled from the same column names. The plot being built is held in the table's currentPlot,
// which is null at first; PlotAddNibAddPlot makes one in the current view's list, named after the
// popup's text. Closing by OK leaves that plot in the list, while reject takes it out of the view
// and the table before deleting it.
PlotAddDialog::PlotAddDialog(MoleculeViewRecord* view, const std::vector<std::string>& columns, QWidget* parent)
    : QDialog(parent), view_(view), popup_(new QComboBox(this)), table_(new PlotYAxisDBTable(this)),
      ok_(new QPushButton("OK", this)), cancel_(new QPushButton("Cancel", this)) {
  setWindowTitle("Add Plot");
  popup_->setObjectName("1000");
  table_->setObjectName("1001");
  ok_->setObjectName("1002");
  auto* layout = new QVBoxLayout(this);
  auto* xRow = new QHBoxLayout;
  xRow->addWidget(new QLabel("X Axis:", this));
  xRow->addWidget(popup_, 1);
  layout->addLayout(xRow);
  layout->addWidget(table_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  ok_->setDefault(true);

  PlotYAxisDBTableSetPairedXAxisMenu(table_, popup_);
  if (view_) {
    // A new plot starts from nothing picked.
    view_->pickedKind = 0;
    view_->pickedObject = nullptr;
  }
  for (const std::string& c : columns) popup_->addItem(QString::fromStdString(c));
  // With a null plot the rows have no curves to show; the names count as UTF-8 when there is no
  // view or list.
  PlotYAxisDBTableAddRows(table_, columns, nullptr, view_ && view_->list ? view_->list->textEncoding : kTextEncodingUTF8);
  // Filling the empty popup made its first item current, so for columns A and B row A is disabled
  // here. The rows must exist by now.
  PlotYAxisDBTableDisableChoice(table_, popup_->currentText());
  ok_->setEnabled(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // activated comes only from a user's choice, so filling the popup above did not call
  // xAxisChosen.
  connect(popup_, &QComboBox::activated, this, [this](int) { xAxisChosen(); });
}

PlotAddDialog::~PlotAddDialog() = default;

// Escape and the window's close button end up here too, not just Cancel.
void PlotAddDialog::reject() {
  if (NPlot* plot = table_->currentPlot) {
    if (view_) view_->visiblePane = 0, view_->plot = nullptr;
    // The rows let go of the plot's curves before they are freed.
    PlotYAxisDBTableClear(table_);
    PlotDelete(plot);
  }
  QDialog::reject();
}

void PlotAddDialog::xAxisChosen() {
  NPlot* plot = table_->currentPlot;
  PlotYAxisDBTableChangeXAxis(table_, popup_, plot, view_);
  // Before the first plot exists only the table follows the popup.
  if (view_ && plot) {
    view_->visiblePane = kPlotPane;
    view_->plot = plot;
  }
}

// Returns at once with the dialog showing. The dialog deletes itself when closed, so the pointer
// must not be kept beyond that.
PlotAddDialog* PlotAddNibOpen(const std::vector<std::string>& columns, QWidget* parent) {
  MoleculeViewRecord* view = PlotCurrentMoleculeView();
  if (!view) return nullptr;
  auto* d = new PlotAddDialog(view, columns, parent);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->setWindowModality(Qt::ApplicationModal);
  d->show();
  return d;
}

PlotAddDialog* PlotAddDialogOpen() {
  // Application-modal: at most one is open at a time.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = dynamic_cast<PlotAddDialog*>(w)) return d;
  return nullptr;
}

// The plot belongs to the view's list, not to the dialog. Without a dialog no quantity name is
// added to its x axis.
NPlot* PlotAddNibAddPlot(const PlotAddDialog* dialog) {
  MoleculeViewRecord* view = PlotCurrentMoleculeView();
  if (!view || !view->list) return nullptr;
  NPlot* plot = PlotAdd(view->list);
  if (!plot) return nullptr;
  PlotPlaceBesideMolecule(plot);
  if (dialog) PlotAppendQuantityName(&plot->xAxis->data.name, dialog->xAxisPopup()->currentText(), view->list->textEncoding);
  view->list->flags |= kListPlotsChanged;
  SetListDocDirty(view->list->document);
  return plot;
}

}  // namespace qv::plot

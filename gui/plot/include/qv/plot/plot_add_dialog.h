// The add-plot dialog: the x quantity in a popup (1000), the y quantities in the y-axis table
// (1001), OK (1002) and Cancel. The first ticked quantity makes the plot; Cancel deletes it.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <string>
#include <vector>

#include "qv/plot/plot_yaxis_table.h"

namespace qv::plot {

class PlotAddDialog : public QDialog {
 public:
  // The list's column titles are the choices of both axes.
  PlotAddDialog(molecule::MoleculeViewRecord* view, const std::vector<std::string>& columns, QWidget* parent = nullptr);
  ~PlotAddDialog() override;
  QComboBox* xAxisPopup() const { return popup_; }
  PlotYAxisDBTable* table() const { return table_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  // Cancel, Escape and closing the window all take back the plot made here.
  void reject() override;

 private:
  void xAxisChosen();
  molecule::MoleculeViewRecord* view_;
  QComboBox* popup_;
  PlotYAxisDBTable* table_;
  QPushButton *ok_, *cancel_;
};

// Opens the dialog (application-modal) on the current molecule view; null without one.
PlotAddDialog* PlotAddNibOpen(const std::vector<std::string>& columns, QWidget* parent = nullptr);
// The open dialog, or null.
PlotAddDialog* PlotAddDialogOpen();
// A new plot of the current view's list with the dialog's x quantity (none without a dialog); the
// list is marked changed. Null without a current view or when the plot cannot be made.
NPlot* PlotAddNibAddPlot(const PlotAddDialog* dialog);

}  // namespace qv::plot

// The plot and curve panes of the property palette. The plot pane shows the picked plot: its x
// quantity (popup 772), the x range (774 "From", 775 "To", reset 776) and the y-axis table (780).
// The curve pane shows the picked curve: fit (785), marker (786), error-bar column (787), point
// labels (792), sphere (793) and its axis's range (789, 790, reset 791). Every change marks the
// list's plots and document changed and redraws the view.
#pragma once

#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "qv/molecule/codes.h"
#include "qv/plot/plot_yaxis_table.h"
#include "qv/spreadsheet/prop_palette.h"

namespace qv::plot {

inline constexpr int kPlotPaneXPopup = 772, kPlotPaneFrom = 774, kPlotPaneTo = 775, kPlotPaneReset = 776,
                     kPlotPaneTable = 780;
inline constexpr int kCurvePaneFit = 785, kCurvePaneMarker = 786, kCurvePaneError = 787, kCurvePaneFrom = 789,
                     kCurvePaneTo = 790, kCurvePaneReset = 791, kCurvePaneLabels = 792, kCurvePaneSphere = 793;

// What the panes ask of the application: the titles of the list's spreadsheet columns in order.
struct PlotPaneHooks {
  std::function<std::vector<std::string>(molecule::MoleculeList*)> columnTitles;
};

// The fit popup: entries 1 to 8 are the kinds 0 to 7 ("None" to "Fourier_LS"), 9 "Lorentzian"
// (11), 10 "Gaussian" (12). An entry of no kind chooses the spline, a kind of no entry shows 2.
int PlotFitKindOfEntry(int entry);
int PlotFitEntryOfKind(int kind);
// A typed limit: the number at the start of the text (0 when none) rounded to eight digits.
double PlotRangeValue(const QString& text);

// Shows the axis's limits in use ("%.8g"), " " in both without an axis.
void PlotPropSetRangeBox(const PlotAxis* axis, QLineEdit* from, QLineEdit* to);
// Stores both fields as the axis's user limits and shows them again; 0.
int PlotPropHandleRangeKeystroke(PlotAxis* axis, QLineEdit* from, QLineEdit* to);
// Change marking: the plot, or every plot of the list for a curve, is reloaded at the next drawing.
void PlotPropSetPlotDirty(NPlot* plot, molecule::MoleculeList* list, molecule::MoleculeViewRecord* view);
void CurvePropSetPlotDirty(PlotCurve* curve, molecule::MoleculeList* list, molecule::MoleculeViewRecord* view);
// Empties the plot pane's table (the sheet's columns changed); it is rebuilt at the next fill.
void PlotPropInvalidateYAxisTable();

int AddPlotPane(QWidget* window, spreadsheet::PropertyPaneRec* pane, const PlotPaneHooks& hooks);
void FillPlotPane(molecule::MoleculeRecord* molecule, const PlotPaneHooks& hooks);
int PlotPropCmdHandler(molecule::OSType command, QWidget* source);
int AddCurvePane(QWidget* window, spreadsheet::PropertyPaneRec* pane, const PlotPaneHooks& hooks);
void FillCurvePane(molecule::MoleculeRecord* molecule, const PlotPaneHooks& hooks);
int CurvePropCmdHandler(molecule::OSType command, QWidget* source);
// Return or Enter in a range field (the fields' own key handling).
void PlotPropRangeEntered();
void CurvePropRangeEntered();

// Puts both panes into the palette's hooks (before it is made); they ask the application through
// the pane hooks.
void RegisterPlotPanes(spreadsheet::PropPaletteHooks& palette, const PlotPaneHooks& hooks);

}  // namespace qv::plot

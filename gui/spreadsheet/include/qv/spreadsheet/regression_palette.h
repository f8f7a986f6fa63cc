// The regression palette: a popup chooses the dependent column of the sheet, a list of check boxes
// the independent ones; every change replaces the sheet's regression at once and shows its RMSD,
// R squared and equation. The plot box asks for (or removes) the plot of fitted against observed
// values through a hook, so the palette needs no plot model of its own.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;

namespace qv::sheet {
class Sheet;
}

namespace qv::spreadsheet {

class RegressionPalette : public QWidget {
 public:
  explicit RegressionPalette(QWidget* parent = nullptr);

  // Points the palette at a list's sheet (none empties it). The choices are rebuilt only when
  // the sheet is another one.
  void setSheet(sheet::Sheet* sheet);
  sheet::Sheet* sheet() const { return sheet_; }

  // add true: make the plot of the x quantity `observed` with the curve `fitted`; false: remove
  // every plot whose x quantity is `observed`. hasPlot: whether such a plot exists.
  using PlotHook = std::function<void(const std::string& observed, const std::string& fitted, bool add)>;
  using HasPlot = std::function<bool(const std::string& observed)>;
  void setPlotHooks(PlotHook plot, HasPlot hasPlot) { plot_ = std::move(plot), hasPlot_ = std::move(hasPlot); }
  // Called after every change of the sheet (to redraw its window and mark the list changed).
  void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  QComboBox* dependentPopup() const { return dependent_; }
  QListWidget* usingTable() const { return table_; }
  QCheckBox* plotBox() const { return plotBox_; }
  QLabel* rmsdText() const { return rmsd_; }
  QLabel* rSquaredText() const { return rSquared_; }
  QLabel* equationText() const { return equation_; }

 private:
  void buildChoices();
  void dependentChanged();
  void checksChanged();
  void plotToggled(bool on);
  void fill();
  sheet::Sheet* sheet_ = nullptr;
  QComboBox* dependent_;
  QListWidget* table_;
  QCheckBox* plotBox_;
  QLabel *rmsd_, *rSquared_, *equation_;
  PlotHook plot_;
  HasPlot hasPlot_;
  std::function<void()> changed_;
  bool filling_ = false;
};

}  // namespace qv::spreadsheet

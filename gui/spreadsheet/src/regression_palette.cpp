/*
 * Runs a tool window that picks one dependent and several independent columns for a sheet's
 * regression and shows its figures. A change in the combo box or the check list ends in
 * checksChanged, which rebuilds the regression in the sheet, reports it through the plot_ and
 * changed_ callbacks and calls fill to read the results back. The sheet holds the regression; the
 * window only borrows it and looks it up anew each time. While filling_ is set, signals raised by
 * the window's own edits are ignored.
 */
#include "qv/spreadsheet/regression_palette.h"

#include <strings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <vector>

#include "qv/sheet/regression.h"
#include "qv/sheet/sheet.h"

namespace qv::spreadsheet {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

RegressionPalette::RegressionPalette(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle("Regression");
  auto* layout = new QVBoxLayout(this);
  dependent_ = new QComboBox(this);
  layout->addWidget(dependent_);
  auto* frame = new QGroupBox("Independent", this);
  auto* frameLayout = new QVBoxLayout(frame);
  table_ = new QListWidget(frame);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  frameLayout->addWidget(table_);
  layout->addWidget(frame);
  plotBox_ = new QCheckBox("Plot fitted against observed", this);
  layout->addWidget(plotBox_);
  auto* stats = new QGridLayout;
  stats->addWidget(new QLabel("RMSD:", this), 0, 0);
  rmsd_ = new QLabel(this);
  stats->addWidget(rmsd_, 0, 1);
  stats->addWidget(new QLabel("R sq:", this), 1, 0);
  rSquared_ = new QLabel(this);
  stats->addWidget(rSquared_, 1, 1);
  layout->addLayout(stats);
  equation_ = new QLabel(this);
  equation_->setWordWrap(true);
  layout->addWidget(equation_);
  connect(dependent_, &QComboBox::currentIndexChanged, this, [this] { dependentChanged(); });
  connect(table_, &QListWidget::itemChanged, this, [this] { checksChanged(); });
  // clicked comes only from the user, unlike toggled, so the setChecked call in fill does not run
  // plotToggled again.
  connect(plotBox_, &QCheckBox::clicked, this, [this](bool on) { plotToggled(on); });
  fill();
}

void RegressionPalette::setSheet(sheet::Sheet* s) {
  // Setting the same sheet again refreshes the figures and keeps the lists and ticks; a null sheet
  // goes through the full rebuild and empties them.
  if (s == sheet_ && s) {
    fill();
    return;
  }
  sheet_ = s;
  buildChoices();
  fill();
}

void RegressionPalette::buildChoices() {
  // Clearing, adding and ticking below all emit signals; without this flag they would rebuild the
  // regression from half-filled lists.
  filling_ = true;
  dependent_->clear();
  table_->clear();
  if (sheet_) {
    const std::vector<std::string> choices = sheet::regressionColumnChoices(*sheet_);
    // A single choice on a sheet of at most one column leaves nothing to regress: the choice is
    // shown in a disabled combo box and the list stays empty.
    const bool none = choices.size() == 1 && sheet_->columnCount() <= 1;
    for (const std::string& c : choices) dependent_->addItem(qs(c));
    dependent_->setEnabled(!none);
    if (!none) {
      sheet::Regression* r = sheet_->regression();
      if (r) {
        // MatchFixedString ignores case, as strcasecmp does for the independents below. If the
        // name is not found, the first choice stays current.
        const int at = dependent_->findText(qs(r->dependent()), Qt::MatchFixedString);
        if (at >= 0) dependent_->setCurrentIndex(at);
      }
      for (const std::string& c : choices) {
        // Rows are added in the order of the combo items, so row i and combo index i mean the same
        // column. The loops that lock the dependent row rely on this.
        auto* item = new QListWidgetItem(qs(c), table_);
        bool checked = false;
        if (r)
          for (const std::string& t : r->independents()) checked = checked || strcasecmp(t.c_str(), c.c_str()) == 0;
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
      }
    }
  } else {
    dependent_->setEnabled(false);
  }
  // The dependent column cannot be an independent one.
  for (int i = 0; i < table_->count(); ++i) {
    QListWidgetItem* item = table_->item(i);
    if (i == dependent_->currentIndex()) {
      item->setCheckState(Qt::Unchecked);
      item->setFlags(Qt::ItemIsUserCheckable);
    } else {
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    }
  }
  filling_ = false;
}

void RegressionPalette::dependentChanged() {
  if (filling_ || !sheet_) return;
  // Unticking the new dependent row would otherwise call checksChanged in the middle of the loop.
  filling_ = true;
  for (int i = 0; i < table_->count(); ++i) {
    QListWidgetItem* item = table_->item(i);
    if (i == dependent_->currentIndex()) {
      item->setCheckState(Qt::Unchecked);
      item->setFlags(Qt::ItemIsUserCheckable);
    } else {
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    }
  }
  filling_ = false;
  bool anyChecked = false;
  for (int i = 0; i < table_->count(); ++i) anyChecked = anyChecked || table_->item(i)->checkState() == Qt::Checked;
  // One rebuild covers both the new dependent column and any tick it removed; with no row ticked,
  // none is made.
  if (anyChecked) checksChanged();
}

void RegressionPalette::checksChanged() {
  if (filling_ || !sheet_) return;
  std::vector<std::string> independents;
  for (int i = 0; i < table_->count(); ++i)
    if (table_->item(i)->checkState() == Qt::Checked) independents.push_back(table_->item(i)->text().toStdString());
  const std::string dependent = dependent_->currentText().toStdString();
  sheet::rebuildRegression(*sheet_, dependent, independents);
  // The regression is fetched again after the rebuild, since it may be absent now. A plot is
  // redrawn only if the box was already ticked.
  if (sheet::Regression* r = sheet_->regression(); r && plotBox_->isChecked() && plot_)
    plot_(r->dependent(), r->fittedTitle(), true);
  if (changed_) changed_();
  fill();
}

void RegressionPalette::plotToggled(bool on) {
  sheet::Regression* r = sheet_ ? sheet_->regression() : nullptr;
  if (r && plot_) plot_(r->dependent(), r->fittedTitle(), on);
  // Sets the box back to what hasPlot_ reports, so a click without a regression leaves it
  // unticked.
  fill();
}

void RegressionPalette::fill() {
  sheet::Regression* r = sheet_ ? sheet_->regression() : nullptr;
  // Called with a null regression too, so the three labels are rewritten in that case as well.
  const sheet::RegressionTexts t = sheet::regressionTexts(r);
  rmsd_->setText(qs(t.rmsd));
  rSquared_->setText(qs(t.rSquared));
  equation_->setText(qs(t.equation));
  const bool plotted = r && hasPlot_ && hasPlot_(r->dependent());
  plotBox_->setChecked(plotted);
}

}  // namespace qv::spreadsheet

// A sheet's regression: a linear least-squares fit with an intercept of one column (dependent) on
// one or more others (independent), optionally weighted by an error column. Its label (Fit1 ...)
// is unique in the list's label pool; its fitted values are the column "FitVals(<label>)" with
// the rule "=@fitval(<label>)". Columns are read through the rule language, by title.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qv::molecule {
struct LabelPool;
}

namespace qv::sheet {

class Sheet;

inline constexpr int kMaxRegressionTerms = 99;  // unknowns of the linear solver, less the intercept

class Regression {
 public:
  // A regression of the sheet's list; the label is taken from the pool (may be null): absent or
  // empty gives the next free "Fit" label, a taken one the next free label of it as stem.
  Regression(molecule::LabelPool* pool, const std::string& label);
  ~Regression();
  Regression(const Regression&) = delete;
  Regression& operator=(const Regression&) = delete;

  const std::string& label() const { return label_; }
  // Releases the label and takes another as creation does.
  void relabel(const std::string& label);
  std::string fittedTitle() const { return "FitVals(" + label_ + ")"; }
  std::string fittedRule() const { return "=@fitval(" + label_ + ")"; }

  // The first dependent and error column count; later ones are kept but not used.
  void setDependent(const std::string& title);
  void setError(const std::string& title);
  bool addIndependent(const std::string& title);  // false beyond kMaxRegressionTerms
  const std::string& dependent() const { return dependent_.title; }
  const std::string& error() const { return error_.title; }
  std::vector<std::string> independents() const;
  int independentCount() const { return static_cast<int>(independents_.size()); }

  // Columns titled `from` (regardless of case) get the title `to`.
  void renameTerm(const std::string& from, const std::string& to);
  // Whether the title is a term's or the fitted values' column's.
  bool isTerm(const std::string& title) const;

  bool dirty() const { return dirty_; }
  void markDirty() { dirty_ = true; }
  // Reads the columns from the sheet and fits; a status of the rule language (0 success, 8 no
  // independent column, 17 too few rows, 15 singular normal equations, 10 a value that is no
  // number, or the status of a column's evaluation). A failure leaves the regression dirty.
  int load(Sheet& sheet);
  // The fit of the loaded values; see load.
  int fit();
  int status() const { return status_; }

  // After a successful fit: the intercept then one coefficient per independent column, and
  // their standard errors.
  const std::vector<double>& coefficients() const { return coefficients_; }
  const std::vector<double>& coefficientErrors() const { return errors_; }
  int usedRowCount() const { return usedRows_; }
  // Over the used rows, unweighted.
  double residualSumOfSquares() const;
  // +infinity with a failure status when there is no fit.
  int rmsd(double& value) const;
  int rSquared(double& value) const;
  // The fitted value of molecule row `row` (from 1): kOk, kEmptyRule for a row left out of the
  // fit, or the fit's failure.
  int fittedValue(int row, double& value) const;
  // The fitted equation, "Fit1(y) = 1 + 2(x)"; empty without a fit.
  std::string equation() const;

  // The block of a sheet text, BEGIN_REGRESSION to END_REGRESSION with its line feeds.
  std::string text() const;
  // Reads the lines after BEGIN_REGRESSION up to END_REGRESSION (or the end) from `pos` and
  // leaves `pos` after the last line read; 0, or -108 when a column could not be made.
  int readText(const std::string& text, size_t& pos);

  // The loaded values, for tests and the palette: +infinity marks a missing value.
  void setValues(std::vector<double> dependent, std::vector<std::vector<double>> independents,
                 std::vector<double> errors = {});

 private:
  struct Column {
    std::string title;
    std::vector<double> values;
  };
  void takeLabel(const std::string& label);
  double predicted(size_t row) const;
  molecule::LabelPool* pool_;
  std::string label_;
  bool dirty_ = true;
  int status_ = 8;
  Column dependent_, error_;
  std::vector<Column> independents_;
  std::vector<double> coefficients_, errors_;
  std::vector<int> rowIndex_;  // per row its place among the used rows, or -1
  int usedRows_ = 0;
  int rowCount_ = 0;
};

// What the regression palette offers and shows.
// The sheet's column titles in order, without the fitted values' column; "Empty" when none.
std::vector<std::string> regressionColumnChoices(Sheet& sheet);
// Replaces the sheet's regression (and its fitted column) by a fit of dependent on the
// independent columns (the dependent one left out), with its fitted column appended; none
// independent removes it. The fit's status.
int rebuildRegression(Sheet& sheet, const std::string& dependent, const std::vector<std::string>& independents);
struct RegressionTexts {
  std::string rmsd, rSquared, equation;  // "%f", "%f"; empty when missing
};
RegressionTexts regressionTexts(const Regression* regression);

}  // namespace qv::sheet

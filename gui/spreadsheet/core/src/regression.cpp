// The sheet's regression: its columns, the weighted least-squares fit with its statistics, the
// fitted values and the text block.
#include "qv/sheet/regression.h"

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "qv/appcore/matrix4.h"
#include "qv/molecule/labels.h"
#include "qv/sheet/formula.h"
#include "qv/sheet/sheet.h"

namespace qv::sheet {

namespace {

// Marks an absent value in the columns. NaN is treated the same by missing(), so neither ever
// enters the sums of the fit.
constexpr double kMissing = std::numeric_limits<double>::infinity();

bool missing(double v) { return std::isinf(v) || std::isnan(v); }

bool sameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// LU decomposition of the normal equations; false when they are singular: a row of zeros, or a
// pivot below 1e-12 of its row's largest entry (the routine would go on with a tiny pivot).
bool decompose(std::vector<double>& a, int n, std::vector<std::int32_t>& pivots) {
  // The largest entry of each row has to be taken now, because ludcmpd overwrites the matrix with
  // its factors.
  std::vector<double> scale(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      scale[static_cast<size_t>(i)] = std::max(scale[static_cast<size_t>(i)], std::fabs(a[static_cast<size_t>(i * n + j)]));
  pivots.assign(static_cast<size_t>(n), 0);
  double d = 1;
  if (appcore::ludcmpd(a.data(), n, pivots.data(), &d)) return false;
  std::vector<int> origin(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) origin[static_cast<size_t>(i)] = i;
  // Replays the row exchanges, so that origin[j] names the original row now at position j and each
  // pivot is measured against the scale of its own row.
  for (int j = 0; j < n; ++j) std::swap(origin[static_cast<size_t>(j)], origin[static_cast<size_t>(pivots[static_cast<size_t>(j)])]);
  for (int j = 0; j < n; ++j) {
    const double pivot = std::fabs(a[static_cast<size_t>(j * n + j)]);
    // Written as a negated comparison so that a NaN pivot is refused as well.
    if (!(pivot > 1e-12 * scale[static_cast<size_t>(origin[static_cast<size_t>(j)])])) return false;
  }
  return true;
}

}  // namespace

Regression::Regression(molecule::LabelPool* pool, const std::string& label) : pool_(pool) { takeLabel(label); }

// The regression holds its label in the pool for as long as it lives; releasing it lets a later
// regression take the same one.
Regression::~Regression() {
  if (pool_ && !label_.empty()) molecule::releaseLabel(pool_, label_.c_str());
}

// Without a pool the label is used as given, or "Fit1" when empty. With one, a given label is
// tried first, then a free string is sought from the stem, and the bare stem is the last resort.
void Regression::takeLabel(const std::string& label) {
  const std::string stem = label.empty() ? std::string("Fit") : label;
  if (!pool_) {
    label_ = label.empty() ? "Fit1" : label;
    return;
  }
  if (!label.empty()) {
    // Taken: the next free label of its stem.
    if (char* taken = molecule::QVLabelNextFreeIndexedString(pool_, label.c_str())) {
      label_ = taken;
      std::free(taken);
      return;
    }
  }
  char out[128] = {0};
  // The length test keeps long stems away from the fixed 128-byte buffer.
  if (stem.size() < 60 && molecule::nextFreeString(pool_, stem.c_str(), out)) label_ = out;
  else label_ = stem;
}

// The old label goes back first, so a regression can be given its own label again.
void Regression::relabel(const std::string& label) {
  if (pool_ && !label_.empty()) molecule::releaseLabel(pool_, label_.c_str());
  label_.clear();
  takeLabel(label);
}

// The first title stays: a second call marks the regression dirty but does not replace it.
// setError works the same way.
void Regression::setDependent(const std::string& title) {
  dirty_ = true;
  if (dependent_.title.empty()) dependent_.title = title;
}

void Regression::setError(const std::string& title) {
  dirty_ = true;
  if (error_.title.empty()) error_.title = title;
}

// Returns false once kMaxRegressionTerms titles are held; those already added remain.
bool Regression::addIndependent(const std::string& title) {
  dirty_ = true;
  if (independentCount() >= kMaxRegressionTerms) return false;
  independents_.push_back(Column{title, {}});
  return true;
}

std::vector<std::string> Regression::independents() const {
  std::vector<std::string> out;
  for (const Column& c : independents_) out.push_back(c.title);
  return out;
}

void Regression::renameTerm(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return;
  // One title may serve in several roles, so each column is tested on its own. The dirty mark
  // makes the values be read again under the new title.
  auto rename = [&](Column& c) {
    if (!c.title.empty() && sameText(c.title, from)) c.title = to, dirty_ = true;
  };
  for (Column& c : independents_) rename(c);
  rename(error_);
  rename(dependent_);
}

bool Regression::isTerm(const std::string& title) const {
  if (title.empty()) return false;
  // The fitted column counts as a term, which is how Sheet::deleteColumn comes to drop the
  // regression along with it.
  if (sameText(title, fittedTitle())) return true;
  for (const Column& c : independents_)
    if (sameText(c.title, title)) return true;
  return (!error_.title.empty() && sameText(error_.title, title)) ||
         (!dependent_.title.empty() && sameText(dependent_.title, title));
}

namespace {

// A column's value in every molecule row; an empty cell is missing.
int readColumn(Sheet& sheet, const std::string& title, std::vector<double>& values) {
  const int n = sheet.moleculeCount();
  if (n == 0) return kBadFormula;
  // Sheet rows count from 1 and values from 0: row 1 is stored at index 0.
  values.assign(static_cast<size_t>(n), kMissing);
  for (int row = 1; row <= n; ++row) {
    double v = 0;
    const int st = columnValue(sheet, row, title, v);
    if (st == kOk) {
      // An infinite or NaN result is an error here, not a gap; otherwise it would pass for an
      // empty cell.
      if (missing(v)) return kBadNumber;
      // kNoLabel is a gap if the column itself exists. For a title that no column has, it is
      // returned and stops the load.
      values[static_cast<size_t>(row - 1)] = v;
    } else if (st == kEmptyRule || (st == kNoLabel && sheet.findColumn(title) >= 1)) {
      continue;
    } else {
      return st;
    }
  }
  return kOk;
}

}  // namespace

// Reads the columns from the sheet and fits them. The dirty mark is cleared only after a
// successful fit, so after a failure Sheet::fittedValue loads again at the next request.
int Regression::load(Sheet& sheet) {
  dirty_ = true;
  status_ = kDomain;
  if (independents_.empty()) return status_;
  rowCount_ = sheet.moleculeCount();
  for (Column& c : independents_)
    if (int st = readColumn(sheet, c.title, c.values)) return status_ = st;
  if (int st = readColumn(sheet, dependent_.title, dependent_.values)) return status_ = st;
  if (!error_.title.empty()) {
    if (int st = readColumn(sheet, error_.title, error_.values)) return status_ = st;
  } else {
    // Drops errors left from an earlier load.
    error_.values.clear();
  }
  const int st = fit();
  if (st == kOk) dirty_ = false;
  return st;
}

// Supplies the values without a sheet; fit() must be called afterwards. Independents beyond the
// titles already added are ignored, and the errors count only if an error title is set.
void Regression::setValues(std::vector<double> dependent, std::vector<std::vector<double>> independents,
                           std::vector<double> errors) {
  rowCount_ = static_cast<int>(dependent.size());
  dependent_.values = std::move(dependent);
  for (size_t i = 0; i < independents.size() && i < independents_.size(); ++i)
    independents_[i].values = std::move(independents[i]);
  error_.values = std::move(errors);
}

// Solves the normal equations for an intercept and k slopes. The coefficients are cleared first,
// so a failed fit leaves them empty, which the result methods take as the sign that there is no
// fit.
int Regression::fit() {
  coefficients_.clear();
  errors_.clear();
  usedRows_ = 0;
  const int k = independentCount();
  if (k <= 0) return status_ = kDomain;
  const size_t n = static_cast<size_t>(rowCount_);
  // A column shorter than the row count reads as missing past its end.
  auto valueOf = [&](const Column& c, size_t r) { return r < c.values.size() ? c.values[r] : kMissing; };
  // Weights: absolute errors, the smallest non-zero one for zeros, squared.
  std::vector<double> w(n, 1.0);
  if (!error_.title.empty() && !error_.values.empty()) {
    double smallest = 0;
    for (size_t r = 0; r < n; ++r) {
      const double e = valueOf(error_, r);
      w[r] = missing(e) ? 0 : std::fabs(e);
      if (w[r] != 0 && (smallest == 0 || w[r] < smallest)) smallest = w[r];
    }
    // Errors 0.5, 0 and -2 have become 0.5, 0 and 2 with smallest 0.5, and end as 0.25, 0.25 and
    // 4. A missing error counts as zero. The sums divide by w, so it must never be 0.
    for (double& x : w) x = smallest == 0 ? 1 : (x == 0 ? smallest : x), x *= x;
  }
  // Used rows get a running number and skipped rows keep -1. The later loops test this before
  // reading values, since a skipped row may have none.
  rowIndex_.assign(n, -1);
  for (size_t r = 0; r < n; ++r) {
    bool use = !missing(valueOf(dependent_, r));
    for (const Column& c : independents_) use = use && !missing(valueOf(c, r));
    if (use) rowIndex_[r] = usedRows_++;
  }
  // At least one degree of freedom is needed: with one term, two rows give 2 - 1 - 1 = 0 and are
  // refused, three rows pass.
  if (usedRows_ - k - 1 <= 0) return status_ = kDegreesOfFreedom;
  const int m = k + 1;
  const size_t mm = static_cast<size_t>(m);
  std::vector<double> a(mm * mm, 0), rhs(mm, 0), x(mm);
  for (size_t r = 0; r < n; ++r) {
    if (rowIndex_[r] < 0) continue;
    // Element 0 is the constant 1 that belongs to the intercept, so term p sits at p + 1 here and
    // in the coefficients.
    x[0] = 1;
    for (int p = 0; p < k; ++p) x[static_cast<size_t>(p) + 1] = independents_[static_cast<size_t>(p)].values[r];
    const double y = dependent_.values[r];
    for (size_t p = 0; p < mm; ++p) {
      rhs[p] += x[p] * y / w[r];
      for (size_t q = 0; q < mm; ++q) a[p * mm + q] += x[p] * x[q] / w[r];
    }
  }
  std::vector<std::int32_t> pivots;
  if (!decompose(a, m, pivots)) {
    // Without this the rows would still count as used although no coefficients exist.
    rowIndex_.assign(n, -1);
    usedRows_ = 0;
    return status_ = kUndefined;
  }
  // Replaces the right-hand side by the solution. The factors in a and the pivots stay intact and
  // serve again for the standard errors.
  appcore::lubksbd(a.data(), m, pivots.data(), rhs.data());
  coefficients_ = rhs;
  // Residual variance from the unweighted residuals; the check above guarantees a divisor of at
  // least 1.
  const double s2 = residualSumOfSquares() / static_cast<double>(usedRows_ - m);
  errors_.assign(mm, 0);
  for (size_t r = 0; r < n; ++r) {
    if (rowIndex_[r] < 0) continue;
    x[0] = 1 / w[r];
    for (int p = 0; p < k; ++p)
      x[static_cast<size_t>(p) + 1] = independents_[static_cast<size_t>(p)].values[r] / w[r];
    // Each coefficient is linear in the dependent values, so solving for one row's x / w gives
    // that row's share in every coefficient. The squared shares times s2 add up to the variances,
    // whose roots are taken at the end.
    appcore::lubksbd(a.data(), m, pivots.data(), x.data());
    for (size_t p = 0; p < mm; ++p) errors_[p] += x[p] * x[p] * s2;
  }
  for (double& e : errors_) e = std::sqrt(e);
  return status_ = kOk;
}

// Needs a fit and a row with all its independents present; neither is checked here.
double Regression::predicted(size_t r) const {
  double v = coefficients_[0];
  for (size_t p = 0; p < independents_.size(); ++p) v += coefficients_[p + 1] * independents_[p].values[r];
  return v;
}

double Regression::residualSumOfSquares() const {
  if (coefficients_.empty()) return 0;
  double sum = 0;
  for (size_t r = 0; r < rowIndex_.size(); ++r)
    if (rowIndex_[r] >= 0) {
      const double d = dependent_.values[r] - predicted(r);
      sum += d * d;
    }
  return sum;
}

int Regression::rmsd(double& value) const {
  value = kMissing;
  // A regression that was never fitted has status 0 and reports kNoLabel; a failed one reports its
  // failure.
  if (coefficients_.empty()) return status_ ? status_ : kNoLabel;
  const int dof = usedRows_ - independentCount() - 1;
  if (dof <= 0) return kDomain;
  // With a residual sum of 12 over five rows and one term, there are 3 degrees of freedom and the
  // result is 2.
  value = std::sqrt(residualSumOfSquares() / dof);
  return kOk;
}

int Regression::rSquared(double& value) const {
  value = kMissing;
  if (coefficients_.empty()) return status_ ? status_ : kNoLabel;
  double mean = 0;
  for (size_t r = 0; r < rowIndex_.size(); ++r)
    if (rowIndex_[r] >= 0) mean += dependent_.values[r];
  mean /= usedRows_;
  double total = 0;
  for (size_t r = 0; r < rowIndex_.size(); ++r)
    if (rowIndex_[r] >= 0) total += (dependent_.values[r] - mean) * (dependent_.values[r] - mean);
  // If all the dependent values are equal the total is 0 and the result is not finite;
  // regressionTexts shows that as an empty text.
  value = 1 - residualSumOfSquares() / total;
  return kOk;
}

int Regression::fittedValue(int row, double& value) const {
  if (coefficients_.empty()) return status_ ? status_ : kNoLabel;
  const size_t r = static_cast<size_t>(row - 1);
  // A row the fit skipped shows as empty and not as an error; value is left untouched.
  if (row < 1 || r >= rowIndex_.size() || rowIndex_[r] < 0) return kEmptyRule;
  value = predicted(r);
  return kOk;
}

std::string Regression::equation() const {
  if (coefficients_.empty()) return std::string();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", coefficients_[0]);
  std::string s = label_ + "(" + dependent_.title + ") = " + buf;
  for (size_t p = 0; p < independents_.size(); ++p) {
    // The sign stays with the number, so a slope of -2 on X reads " + -2(X)".
    std::snprintf(buf, sizeof buf, " + %g", coefficients_[p + 1]);
    s += buf;
    s += "(" + independents_[p].title + ")";
  }
  return s;
}

// Each line is a definition in an outer pair of quotes, such as ""Dependent"=E", the form readText
// takes apart.
std::string Regression::text() const {
  std::string s = "BEGIN_REGRESSION\n";
  s += "\"\"Label\"=" + label_ + "\"\n";
  s += "\"\"Dependent\"=" + dependent_.title + "\"\n";
  if (!error_.title.empty()) s += "\"\"Error\"=" + error_.title + "\"\n";
  for (const Column& c : independents_) s += "\"\"Independent\"=" + c.title + "\"\n";
  s += "END_REGRESSION\n";
  return s;
}

// Reads from pos up to and including the END_REGRESSION line, or to the end of the text, and
// leaves pos behind it. Lines that are not quoted definitions are skipped; -108 means too many
// independents.
int Regression::readText(const std::string& text, size_t& pos) {
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);  // whole: a term's title has no limit
    pos = end < text.size() ? end + 1 : end;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (strncasecmp(line.c_str(), "END_REGRESSION", 14) == 0) return 0;
    size_t a = line.find_first_not_of(" \t");
    size_t b = line.find_last_not_of(' ');
    if (a == std::string::npos || b <= a || line[a] != '"' || line[b] != '"') continue;
    // Takes off the outer quotes: ""Dependent"=E" leaves "Dependent"=E, whose value is E once the
    // equals sign is cut.
    const std::string inner = line.substr(a + 1, b - a - 1);
    std::string key, rule;
    splitDefinitionRaw(inner, key, rule);
    if (rule.empty() || rule[0] != '=') continue;
    const std::string value = rule.substr(1);
    if (sameText(key, "Label")) relabel(value);
    else if (strncasecmp(key.c_str(), "Dependent", 9) == 0) setDependent(value);
    else if (strncasecmp(key.c_str(), "Error", 5) == 0) setError(value);
    else if (strncasecmp(key.c_str(), "Independent", 11) == 0 && !addIndependent(value)) return -108;
  }
  return 0;
}

void Sheet::setRegression(std::unique_ptr<Regression> regression) {
  if (regression_) {
    const int old = findColumn(regression_->fittedTitle());
    // Deleting the fitted column already resets regression_ through isTerm, so the pointer must
    // not be used after this.
    if (old >= 1) deleteColumn(old);
  }
  regression_ = std::move(regression);
}

int Sheet::fittedValue(const std::string& label, int row, double& value) {
  if (!regression_ || strcasecmp(regression_->label().c_str(), label.c_str()) != 0) return kNoLabel;
  if (regression_->dirty()) {
    // The fit reads columns whose rules may ask for the fitted value again; the flag ends that
    // circle with kRecursive.
    if (fitting_) return kRecursive;
    fitting_ = true;
    regression_->load(*this);
    fitting_ = false;
  }
  return regression_->fittedValue(row, value);
}

std::vector<std::string> regressionColumnChoices(Sheet& sheet) {
  std::vector<std::string> out;
  // The fitted column is known by its rule, so it is left out even if its title was changed.
  const std::string fitted = sheet.regression() ? sheet.regression()->fittedRule() : std::string();
  for (int c = 1; c < sheet.columnCount(); ++c) {
    const Cell& h = sheet.cell(0, c);
    if (h.title.empty() || (!fitted.empty() && sameText(h.rule, fitted))) continue;
    out.push_back(h.title);
  }
  if (out.empty()) out.push_back("Empty");
  return out;
}

int rebuildRegression(Sheet& sheet, const std::string& dependent, const std::vector<std::string>& independents) {
  // The old regression and its fitted column go first, so its label is free again.
  sheet.setRegression(nullptr);
  if (independents.empty()) {
    sheet.update(nullptr);
    return kOk;
  }
  auto made = std::make_unique<Regression>(sheet.labelPool, "");
  made->setDependent(dependent);
  for (const std::string& t : independents)
    if (t != dependent && !made->addIndependent(t)) break;
  // The sheet owns the regression after the move; this pointer is just for use below.
  Regression* r = made.get();
  sheet.setRegression(std::move(made));
  sheet.addColumn(r->fittedTitle(), r->fittedRule());
  int st = kOk;
  {
    // The load gets a pass of its own, which must end before recalculateAll: an update inside it
    // would be a nested one and would reuse the values kept so far.
    Sheet::Pass pass(sheet);
    st = r->load(sheet);
  }
  sheet.recalculateAll();
  return st;
}

RegressionTexts regressionTexts(const Regression* regression) {
  RegressionTexts t;
  if (!regression) return t;
  // A failed status or a value that is not finite becomes an empty text.
  auto shown = [](int st, double v) {
    if (st != kOk || std::isinf(v) || std::isnan(v)) return std::string();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return std::string(buf);
  };
  double v = 0;
  int st = regression->rmsd(v);
  t.rmsd = shown(st, v);
  st = regression->rSquared(v);
  t.rSquared = shown(st, v);
  t.equation = regression->equation();
  return t;
}

}  // namespace qv::sheet

// The rule language of a list's spreadsheet: a rule is "=" and one expression over numbers,
// column titles (the named column's value in the same row) and "@" functions that read the row's
// molecule, other rows and the molecule's stored results. One pass, recursive descent, no tree:
// every step returns a status (0 success) and the first failure ends the evaluation.
#pragma once

#include <string>
#include <string_view>

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::sheet {

// Statuses of an evaluation; statusText gives what a cell shows for each.
enum Status : int {
  kOk = 0,
  kBadFormula = 1,     // an unexpected character
  kEndOfText = 2,      // the text ended where more was required
  kNoFunction = 3,
  kPending = 4,        // a value the molecule does not have (yet)
  kNoLabel = 5,        // a name that resolves to nothing
  kEmptyRule = 6,
  kRecursive = 7,
  kDomain = 8,
  kHuge = 9,
  kBadNumber = 10,
  kFailed = 11,        // the property holds a failure text
  kNotDisplayed = 12,
  kNotAvailable = 13,
  kUnderConstruction = 14,
  kUndefined = 15,
  kTruncated = 16,
  kDegreesOfFreedom = 17,
  kTypeConflict = 18,
  kNoElement = 19,
  kNoMemory = 20,
};
inline constexpr int kStatusCount = 21;
// The text of a status ("" for 0); "Bad formula" for a code outside the table.
const char* statusText(int status);
// The status whose text this is (2..20 never collide with a printed number), or -1.
int statusOfText(std::string_view text);

// One molecule row as the rules see it.
struct RowMolecule {
  molecule::MoleculeRecord* record = nullptr;
  std::string name;           // as the sheet's first column shows it
  bool hasDipole = false;
  double dipole[3] = {0, 0, 0};
  int lastReturnCode = 0;     // of the molecule's last job
  bool shown = false;
  unsigned handle = 0;        // its identity in the sheet's undo text (set by the sheet)
};

// What an evaluation reads of its sheet.
class FormulaSource {
 public:
  virtual ~FormulaSource() = default;
  virtual int moleculeCount() const = 0;
  // Rows from 1; null for a row without a molecule (a custom row) or out of range.
  virtual RowMolecule* moleculeAt(int row) = 0;
  // The rule that applies to the column titled `title` (blanks trimmed, case ignored) in `row`:
  // the cell's own rule, else the column's; false when the column is missing or its rule is
  // empty or exactly "=".
  virtual bool ruleByName(int row, std::string_view title, std::string& rule) = 0;
  // The list's population sums at a temperature (the lowest energy in kJ/mol and the sum of the
  // weights, or the status of a molecule without energy), when the source keeps them while the
  // energies cannot change (one recalculation pass).
  virtual bool populationSums(double temperature, int& status, double& lowest, double& total) {
    (void)temperature, (void)status, (void)lowest, (void)total;
    return false;
  }
  virtual void keepPopulationSums(double temperature, int status, double lowest, double total) {
    (void)temperature, (void)status, (void)lowest, (void)total;
  }
  // The value the cell of `row` under the column titled `title` got earlier in this
  // recalculation pass, when that column is `column` and its rule succeeded: what a rule naming
  // it would compute again (aggregates over a column read it instead of evaluating every row
  // once more).
  virtual bool passValue(int row, std::string_view title, int column, double& value) {
    (void)row, (void)title, (void)column, (void)value;
    return false;
  }
  // A rule naming the column titled `title` in `row` computed earlier in this recalculation
  // pass: its status and value. The evaluator keeps only what depended on nothing but the row,
  // so every cell a rule reaches is evaluated once a pass.
  virtual bool keptColumnValue(int row, std::string_view title, int& status, double& value) {
    (void)row, (void)title, (void)status, (void)value;
    return false;
  }
  virtual void keepColumnValue(int row, std::string_view title, int status, double value) {
    (void)row, (void)title, (void)status, (void)value;
  }
  // The fitted value of the regression labelled `label` in `row` (FITVAL); kNoLabel when the
  // source has no such regression.
  virtual int fittedValue(const std::string& label, int row, double& value) {
    (void)label, (void)row, (void)value;
    return kNoLabel;
  }
  // A named surface of a molecule measured (area, enclosed volume; SAREA, SVOLUME): 0, kNoLabel,
  // kPending or kNotDisplayed. A source that knows no surfaces: kNoLabel.
  virtual int measureSurface(molecule::MoleculeRecord* molecule, const std::string& label, double* area,
                             double* volume) {
    (void)molecule, (void)label, (void)area, (void)volume;
    return kNoLabel;
  }
};


// Evaluates `rule` for the cell (row, column) under the column title `title` and writes the
// cell's text: the value printed "%#.9g", or the status's text. `atomic`, when given, says
// whether the value depended only on the row's own molecule; `number`, the value itself. Main
// thread only.
int formulaParse(FormulaSource& source, int row, int column, std::string_view title, const std::string& rule,
                 std::string& text, bool* atomic = nullptr, double* number = nullptr);

// The full value of the column titled `title` in `row`, as a rule naming it reads it.
int columnValue(FormulaSource& source, int row, std::string_view title, double& value);

// A definition line "title = rule" (the title bare up to "=", or in double quotes): the rule
// from its "=" on, blanks outside double quotes removed. Returns the rule's length before that.
size_t splitDefinition(std::string_view line, std::string& title, std::string& rule);
// The same, the rule kept as written.
void splitDefinitionRaw(std::string_view line, std::string& title, std::string& rule);

// The name as a rule writes it: as it is when a plain identifier, else in double (single) quotes.
std::string doubleQuoteName(std::string_view name);
std::string singleQuoteName(std::string_view name);

// Numbers in the rules' own form, whatever the locale: "%#.9g", and the C reading of a number.
std::string printNumber(double value);
double readNumber(const char* text, char** end);

}  // namespace qv::sheet

// One evaluation in progress: its sheet, the cell's row and column, the read position and the
// titles whose rules are being evaluated. A record per evaluation, main thread only.
#pragma once

#include <string>
#include <vector>

#include "qv/sheet/formula.h"

namespace qv::sheet {

long readInteger(const char* text, char** end);

struct Eval {
  explicit Eval(FormulaSource& s) : source(s) {}
  FormulaSource& source;
  int row = 0, column = 0;
  RowMolecule* molecule = nullptr;  // none in a custom row
  const char* p = "";
  bool atomic = true;  // nothing read but the row's own molecule
  std::vector<std::string> stack;
  std::string columnTitle;
  int depth = 0;  // expressions open at once; a rule nested deeper than the stack allows is refused
  // Parentheses and calls nested deeper than this would run the recursive reading off the stack.
  static constexpr int kMaxNesting = 500;
  // Met below a title read from within another rule, the limit has that title read from the top
  // first (deferred, with its row); kept, its value then stands for the whole chain below it, so
  // chains of titles of any length are read once each, never deeper than the limit at a time.
  static constexpr int kDeferred = 1000;  // never leaves the evaluation
  bool mayDefer = true, deferred = false;
  int deferRow = 0;
  std::string deferTitle;
  std::vector<int> starts;  // the depth each title on the stack was read from
  // The lowest stack position a "Recursive!" of this evaluation met, kOutside when what it read
  // depends on more than the row, kUntouched when neither: a title's value is kept for the pass
  // only when nothing below its own position was met.
  static constexpr int kUntouched = 1 << 30, kOutside = -1;
  int reach = kUntouched;

  // A rule text "=..." into value; 6 for an empty rule or a bare "=".
  int rule(const std::string& text, double& value);
  int expression(double& value);
  int conjunction(double& value);
  int equality(double& value);
  int relational(double& value);
  int additive(double& value);
  int multiplicative(double& value);
  int power(double& value);
  int unary(double& value);
  int primary(double& value);
  int functionCall(double& value);
  // The value of the named column in the current row.
  int columnValue(const std::string& title, double& value);

  int stringLiteral(std::string& out);
  int symbol(std::string& out);
  int numericLiteral(double& value);
  int integerLiteral(long& value);
  int func1Arg(double& value);
  int expect(char c);
  int openParen();
  void enterRow(int row);
  // What is now read depends on more than the row: the evaluated cell's column or title, a fit
  // under way, or how deeply the reading is nested.
  void dependsOnContext() { reach = kOutside; }
};

}  // namespace qv::sheet

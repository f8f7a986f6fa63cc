// The spreadsheet of a molecule list, without a window: row 0 the column titles and rules,
// column 0 the row headers (the molecules' names, then custom rows such as totals with their row
// rules), every other cell a value computed by its own rule or its column's (its row's in a custom
// row). Display modes, typed edits with their undo, the sheet as text for undo, and the export.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qv/sheet/formula.h"
#include "qv/sheet/regression.h"

namespace qv::sheet {

// Cell flags.
inline constexpr unsigned kShowsValue = 0x1, kShowsFormula = 0x2, kNeedsEvaluation = 0x100,
                          kOwnMoleculeOnly = 0x200;

struct Cell {
  std::string title;  // headers: the column title, legend or name; data cells: their column's title
  std::string rule;   // data cells: their own rule; headers: the column or row rule
  std::string value;  // what the cell shows
  unsigned flags = 0;
  RowMolecule* molecule = nullptr;  // the row's molecule; none in row 0 and custom rows
};

inline constexpr int kDefaultRowHeight = 22, kDefaultColumnWidth = 80;

class Sheet : public FormulaSource {
 public:
  Sheet();
  ~Sheet() override;

  // ---- structure
  int rowCount() const { return static_cast<int>(cells_.size()); }
  int columnCount() const { return static_cast<int>(cells_[0].size()); }
  int moleculeCount() const override { return static_cast<int>(molecules_.size()); }
  RowMolecule* moleculeAt(int row) override;
  Cell& cell(int row, int column) { return cells_[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
  const Cell& cell(int row, int column) const {
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(column)];
  }
  bool valid(int row, int column) const {
    return row >= 0 && column >= 0 && row < rowCount() && column < columnCount();
  }
  // A molecule row goes in before the first custom row; returns its row.
  int addMolecule(const RowMolecule& molecule);
  // A custom row at the end: legend and row rule; without a legend the leading name of the rule
  // text is split off as the legend. Returns its row.
  int addCustomRow(const std::string& legend, const std::string& text);
  // A column after the last one, split the same way. Returns its column.
  int addColumn(const std::string& title, const std::string& text);
  // Rows 1.. and columns 1..; anything else does nothing.
  void deleteRow(int row);
  void deleteColumn(int column);
  // The first column 1.. whose title equals the name (blanks trimmed, case ignored), or -1.
  int findColumn(const std::string& name) const;
  int findMoleculeRow(const RowMolecule* molecule) const;
  int findMoleculeRow(const molecule::MoleculeRecord* record) const;
  bool ruleByName(int row, std::string_view title, std::string& rule) override;
  bool populationSums(double temperature, int& status, double& lowest, double& total) override;
  void keepPopulationSums(double temperature, int status, double lowest, double total) override;
  bool passValue(int row, std::string_view title, int column, double& value) override;
  bool keptColumnValue(int row, std::string_view title, int& status, double& value) override;
  void keepColumnValue(int row, std::string_view title, int status, double value) override;

  // One recalculation pass, for as long as it lives (passes nest): rules read nothing that
  // changes meanwhile, so what they computed is kept until it ends.
  class Pass {
   public:
    explicit Pass(Sheet& sheet);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    Sheet& sheet_;
    bool outer_;
  };

  // ---- evaluation
  void updateCell(int row, int column);
  // The cells that need it (or that read only `molecule`, also when both are none).
  void update(const molecule::MoleculeRecord* molecule);
  void recalculateAll();

  // ---- display and edits
  bool showsFormulas() const { return showFormulas_; }
  void showFormulas();
  void showValues();
  void toggleDisplayMode();
  // What the edit field shows for a cell.
  std::string editText(int row, int column) const;
  // Applies a typed text to a cell; false when it was refused (alert() then says why, for a
  // header without its legend or a refused name).
  bool alterCell(int row, int column, const std::string& text);
  // The last refusal: message and informative text ("" when none).
  const std::string& alert() const { return alert_; }
  const std::string& alertDetail() const { return alertDetail_; }
  // Renames the molecule of a row; the default takes any name without a line break or quote.
  using RenameCheck = bool (*)(void* data, RowMolecule& molecule, const std::string& name, std::string& why);
  void setRenameCheck(RenameCheck check, void* data) { renameCheck_ = check, renameData_ = data; }

  // ---- undo: a snapshot before a change, committed with its menu text after it
  void saveUndo();
  void listChange(const std::string& undoText);
  bool canUndo() const { return !undoState_.empty(); }
  // "Undo Typing", "Redo Typing", or "Can't Undo".
  std::string undoMenuText() const;
  bool undo();

  // ---- texts
  std::string saveText() const;
  // Rebuilds the sheet from a saved text; false (nothing changed) for a damaged text.
  bool readText(const std::string& text);
  // What is shown, tab-separated, one line per row.
  std::string exportText() const;
  // 0, or the errno of a file that could not be written.
  int exportFile(const std::string& path) const;
  // Finds text in the shown cells after (row, column), rows downwards; false when none.
  bool find(const std::string& text, bool ignoreCase, int& row, int& column) const;

  // ---- order: the molecule rows are the list's molecules in list order
  // Sorts the molecule rows by what a column shows (compareShownTexts; direction 1 ascending,
  // -1 descending), with its undo ("Undo Sort"). False, nothing changed, for a column outside the
  // sheet. Custom rows stay after the molecule rows.
  bool sortByColumn(int column, int direction);
  // The molecule rows in a new order: order[k] is the current row of the k-th molecule row. The
  // current molecule keeps its molecule; false (nothing changed) for an order that is no
  // permutation of the molecule rows.
  bool reorderMoleculeRows(const std::vector<int>& order);
  // Dragged rows land right below the drop row (at the top on the header row); rows that are no
  // molecule rows are not moved. Returns how many were placed.
  int moveRows(int dropRow, std::vector<int> rows);
  // Dragged columns land right before the drop column (after the name column when dropped on
  // it), with their widths. Returns how many were moved.
  int moveColumns(int dropColumn, std::vector<int> columns);

  // ---- the one regression slot
  Regression* regression() { return regression_.get(); }
  // Replaces the sheet's regression (none removes it); its fitted values' column goes with the
  // old one.
  void setRegression(std::unique_ptr<Regression> regression);
  int fittedValue(const std::string& label, int row, double& value) override;
  molecule::LabelPool* labelPool = nullptr;  // the list's, for regression labels
  // How its rules measure the molecules' surfaces; unset: every surface is unknown (kNoLabel).
  std::function<int(molecule::MoleculeRecord*, const std::string& label, double* area, double* volume)>
      surfaceMeasure;
  int measureSurface(molecule::MoleculeRecord* molecule, const std::string& label, double* area,
                     double* volume) override;

  // Row heights and column widths, as the window last had them.
  std::vector<int>& rowHeights() { return rowHeights_; }
  std::vector<int>& columnWidths() { return columnWidths_; }
  int currentMolecule = 0;  // index of the list's current molecule

 private:
  void showCellFormula(int row, int column);
  void showCellValue(int row, int column);
  void showAllInMode();
  std::string formulaText(int row, int column) const;
  void markRow(int row);
  bool modifyHeader(Cell& header, const std::string& text, const std::string& legend, const std::string& rule);
  std::vector<std::vector<Cell>> cells_;
  std::vector<int> rowHeights_, columnWidths_;
  std::vector<std::unique_ptr<RowMolecule>> all_;  // every molecule the sheet had, for undo
  std::vector<RowMolecule*> molecules_;             // the list's, in row order
  unsigned lastHandle_ = 0;                         // the highest molecule identity handed out or given
  bool showFormulas_ = false;
  std::string alert_, alertDetail_;
  std::string undoState_, pendingUndo_, undoLabel_;
  struct Populations {
    double temperature;
    int status;
    double lowest, total;
  };
  std::vector<Populations> populations_;  // kept through one update pass only
  bool inPass_ = false;
  unsigned passNumber_ = 0;  // of the pass under way, or of the last one
  // By column, then row: the value a cell's rule computed and the number of its pass (0: none).
  struct PassValue {
    double value = 0;
    unsigned pass = 0;
  };
  std::vector<std::vector<PassValue>> passValues_;
  // By column, then row: what a rule naming the column got there, and the number of its pass.
  struct KeptValue {
    double value = 0;
    int status = 0;
    unsigned pass = 0;
  };
  std::vector<std::vector<KeptValue>> keptValues_;
  void evaluateCell(int row, int column);
  std::string passTitle_;  // the title passColumn_ was last found for
  int passColumn_ = -1;
  std::unique_ptr<Regression> regression_;
  bool fitting_ = false;
  RenameCheck renameCheck_ = nullptr;
  void* renameData_ = nullptr;
};

// The order of sorting of two shown texts (<0, 0, >0): no text first, then the failure texts of
// the rules (all equal), other texts regardless of case, and last the numbers in their "%#.9g"
// form by value; a text such as 1.5 is no such number and sorts with the texts.
int compareShownTexts(const std::string& a, const std::string& b);

// A cached definition line: two quotes, the title, a quote, the rule, a quote.
std::string definitionLine(const std::string& title, const std::string& rule);
// false for a line that is no definition line.
bool readDefinitionLine(std::string_view line, std::string& title, std::string& rule);
// Every definition line of a cell file, with or without its BEGIN_CELL_DEFINITIONS line.
std::vector<std::pair<std::string, std::string>> readCellDefinitions(const std::string& text);

}  // namespace qv::sheet

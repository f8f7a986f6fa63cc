/*
 * Holds the sheet as a grid of cells, with column headers in row 0, row headers in column 0 and
 * molecule rows ahead of custom rows, and turns rules into shown values. Adding or editing mostly
 * just flags cells; update then walks the grid and evaluateCell hands the chosen rule to
 * formulaParse. A Pass spans such a walk and lets values be reused by stamping them with its
 * number. Edits go through alterCell, which saves the sheet's text for undo, changes a cell or
 * header, and updates.
 */
#include "qv/sheet/sheet.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace qv::sheet {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The leading name of a definition text (a quoted name or an identifier) and the rest from "=".
void splitLeadingName(const std::string& text, std::string& name, std::string& rest) {
  name.clear();
  size_t i = 0;
  if (!text.empty() && text[0] == '"') {
    i = 1;
    while (i < text.size() && text[i] != '"') {
      // An escaped quote stays in the name without its backslash: "a\"b"=1 gives a"b and =1.
      if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') ++i;
      name += text[i++];
    }
    if (i < text.size()) ++i;
  } else if (!text.empty() && isLetter(text[0])) {
    while (i < text.size() && (isLetter(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '_'))
      name += text[i++];
  }
  // The search starts behind the name, so an equals sign inside a quoted name is not taken for the
  // start of the rule.
  const size_t eq = text.find('=', i);
  rest = eq == std::string::npos ? std::string() : text.substr(eq);
}

// Returns true when the name is refused, with the reason in why.
bool badName(const std::string& name, std::string& why) {
  if (name.empty()) why = "The name cannot be empty.";
  else if (name.find_first_of("\r\n") != std::string::npos) why = "The name cannot hold a line break.";
  else if (name.find('"') != std::string::npos) why = "The name cannot hold a double quote.";
  else return false;
  return true;
}

}  // namespace

Sheet::Sheet() {
  // The header row and its corner cell exist from the start, because the column look-ups read
  // cells_[0] without a test.
  cells_.assign(1, std::vector<Cell>(1));
  Cell& corner = cells_[0][0];
  corner.title = "Molecule";
  corner.value = "Name";
  corner.flags = kShowsValue;
  rowHeights_.assign(1, kDefaultRowHeight);
  columnWidths_.assign(1, kDefaultColumnWidth);
}

Sheet::~Sheet() = default;

int Sheet::measureSurface(molecule::MoleculeRecord* molecule, const std::string& label, double* area,
                          double* volume) {
  return surfaceMeasure ? surfaceMeasure(molecule, label, area, volume) : kNoLabel;
}

// Relies on sheet row r belonging to molecules_[r - 1], which holds because molecule rows are kept
// together at the top.
RowMolecule* Sheet::moleculeAt(int row) {
  return row >= 1 && row <= moleculeCount() ? molecules_[static_cast<size_t>(row - 1)] : nullptr;
}

int Sheet::addMolecule(const RowMolecule& m) {
  // all_ owns the molecule and the other tables hold plain pointers to it. deleteRow does not take
  // it out of all_, so the object outlives its row.
  all_.push_back(std::make_unique<RowMolecule>(m));
  RowMolecule* mol = all_.back().get();
  // A molecule without an identity gets one past every identity the sheet has seen.
  if (!mol->handle)
    mol->handle = ++lastHandle_;
  else
    lastHandle_ = std::max(lastHandle_, mol->handle);
  // The new row goes behind the last molecule and before the custom rows: with three molecules and
  // two custom rows it becomes row 4, and the custom rows move to 5 and 6.
  const int row = moleculeCount() + 1;
  molecules_.push_back(mol);
  std::vector<Cell> cells(static_cast<size_t>(columnCount()));
  for (size_t c = 0; c < cells.size(); ++c) {
    cells[c].molecule = mol;
    cells[c].title = c == 0 ? mol->name : cells_[0][c].title;
  }
  cells[0].value = mol->name;
  cells[0].flags = kShowsValue;
  cells_.insert(cells_.begin() + row, std::move(cells));
  rowHeights_.insert(rowHeights_.begin() + row, kDefaultRowHeight);
  for (int c = 1; c < columnCount(); ++c) showFormulas_ ? showCellFormula(row, c) : showCellValue(row, c);
  return row;
}

// The row goes to the very end and its cells get no molecule, which makes evaluateCell use the
// row's rule instead of the column's. With an empty legend the title is taken from the text.
int Sheet::addCustomRow(const std::string& legend, const std::string& text) {
  std::string title = legend, rule = text;
  if (title.empty() && !text.empty()) splitLeadingName(text, title, rule);
  std::vector<Cell> cells(static_cast<size_t>(columnCount()));
  for (size_t c = 1; c < cells.size(); ++c) cells[c].title = cells_[0][c].title;
  cells[0].title = title;
  cells[0].rule = rule;
  cells_.push_back(std::move(cells));
  rowHeights_.push_back(kDefaultRowHeight);
  const int row = rowCount() - 1;
  for (int c = 0; c < columnCount(); ++c) showFormulas_ ? showCellFormula(row, c) : showCellValue(row, c);
  return row;
}

int Sheet::addColumn(const std::string& title, const std::string& text) {
  std::string t = title, rule = text;
  if (t.empty() && !text.empty()) splitLeadingName(text, t, rule);
  const int column = columnCount();
  for (int r = 0; r < rowCount(); ++r) {
    Cell c;
    c.title = t;
    // Copied from the row header; a null here is what marks the cell as part of a custom row.
    c.molecule = r >= 1 ? cells_[static_cast<size_t>(r)][0].molecule : nullptr;
    if (r == 0) c.rule = rule, c.value = t;
    cells_[static_cast<size_t>(r)].push_back(std::move(c));
  }
  columnWidths_.push_back(kDefaultColumnWidth);
  for (int r = 0; r < rowCount(); ++r) showFormulas_ ? showCellFormula(r, column) : showCellValue(r, column);
  return column;
}

void Sheet::deleteRow(int row) {
  if (row < 1 || row >= rowCount()) return;
  // Both tables must lose the entry together, or moleculeAt would pair rows with the wrong
  // molecules.
  if (RowMolecule* m = cells_[static_cast<size_t>(row)][0].molecule)
    molecules_.erase(std::find(molecules_.begin(), molecules_.end(), m));
  cells_.erase(cells_.begin() + row);
  if (static_cast<size_t>(row) < rowHeights_.size()) rowHeights_.erase(rowHeights_.begin() + row);
}

void Sheet::deleteColumn(int column) {
  if (column < 1 || column >= columnCount()) return;
  // A regression goes with any of its columns.
  if (regression_ && regression_->isTerm(cell(0, column).title)) regression_.reset();
  for (auto& r : cells_) r.erase(r.begin() + column);
  if (static_cast<size_t>(column) < columnWidths_.size()) columnWidths_.erase(columnWidths_.begin() + column);
}

namespace {

std::string_view trimmedView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Equal regardless of ASCII case, as strcasecmp in the C locale compares.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Column look-ups run once per column reference of every evaluated rule: no copies.
int findColumnIn(const std::vector<Cell>& header, std::string_view name) {
  const std::string_view n = trimmedView(name);
  // Starts at 1, so the name column is never found. Where titles repeat, the leftmost column wins.
  for (size_t c = 1; c < header.size(); ++c)
    if (sameIgnoringCase(trimmedView(header[c].title), n)) return static_cast<int>(c);
  return -1;
}

// The slot of (row, column) in a table by column, then row, grown to hold it.
template <class T>
T& slotOf(std::vector<std::vector<T>>& table, int row, int column, int rows) {
  if (table.size() <= static_cast<size_t>(column)) table.resize(static_cast<size_t>(column) + 1);
  std::vector<T>& values = table[static_cast<size_t>(column)];
  // Grows to the full row count at once, so filling a column row by row does not resize it each
  // time. The returned reference lasts only until the table grows again.
  if (values.size() <= static_cast<size_t>(row))
    values.resize(std::max(static_cast<size_t>(rows), static_cast<size_t>(row) + 1));
  return values[static_cast<size_t>(row)];
}

}  // namespace

int Sheet::findColumn(const std::string& name) const { return findColumnIn(cells_[0], name); }

int Sheet::findMoleculeRow(const RowMolecule* m) const {
  for (int r = 1; r < rowCount(); ++r)
    if (m && cells_[static_cast<size_t>(r)][0].molecule == m) return r;
  return -1;
}

int Sheet::findMoleculeRow(const molecule::MoleculeRecord* record) const {
  for (int r = 1; r < rowCount(); ++r)
    if (const RowMolecule* m = cells_[static_cast<size_t>(r)][0].molecule; m && record && m->record == record)
      return r;
  return -1;
}

bool Sheet::ruleByName(int row, std::string_view title, std::string& rule) {
  const int c = findColumnIn(cells_[0], title);
  if (c < 0 || row < 0 || row >= rowCount()) return false;
  const Cell& own = cell(row, c);
  // A cell's own rule goes before the column's. A header rule that is empty or a lone equals sign
  // counts as none.
  if (row > 0 && !own.rule.empty()) {
    rule = own.rule;
    return true;
  }
  const std::string& header = cell(0, c).rule;
  if (header.empty() || header == "=") return false;
  rule = header;
  return true;
}

// ---- evaluation -------------------------------------------------------------------------------

void Sheet::updateCell(int row, int column) {
  Pass pass(*this);
  evaluateCell(row, column);
}

// Evaluates one cell by its own rule or else a header's: the column's for a molecule row, the
// row's for a custom row. An "Averages" row thus applies its =@avg in every column where the cell
// has no rule.
void Sheet::evaluateCell(int row, int column) {
  if (row < 1 || column < 1 || !valid(row, column)) return;
  Cell& c = cell(row, column);
  const bool own = !c.rule.empty();
  const std::string* rule = &c.rule;
  if (!own) {
    const Cell& header = c.molecule ? cell(0, column) : cell(row, 0);
    if (header.rule.empty()) {
      // Nothing to compute: the value stays as it is, and clearing the flag keeps update from
      // coming back to the cell.
      c.flags &= ~kNeedsEvaluation;
      return;
    }
    rule = &header.rule;
  }
  std::string text;
  bool atomic = false;
  double number = 0;
  const int st = formulaParse(*this, row, column, c.title, *rule, text, &atomic, &number);
  // A typed text that is no formula shows as typed.
  if (own && st == kBadFormula)
    c.value = c.rule;
  else
    c.value = std::move(text);
  if (st == kOk) {
    // Only successes are stored for reuse in the pass; a failure may come from a circular path and
    // need not hold for other callers.
    slotOf(passValues_, row, column, rowCount()) = {number, passNumber_};
    c.flags &= ~kNeedsEvaluation;
    // Lets update evaluate the cell again when its molecule's record is the one named.
    c.flags = atomic ? (c.flags | kOwnMoleculeOnly) : (c.flags & ~kOwnMoleculeOnly);
  } else {
    // A failed cell stays flagged, so the next update tries it again.
    c.flags |= kNeedsEvaluation;
  }
}

bool Sheet::populationSums(double temperature, int& status, double& lowest, double& total) {
  if (!inPass_) return false;
  for (const Populations& p : populations_)
    if (p.temperature == temperature) {
      status = p.status, lowest = p.lowest, total = p.total;
      return true;
    }
  return false;
}

void Sheet::keepPopulationSums(double temperature, int status, double lowest, double total) {
  if (inPass_) populations_.push_back({temperature, status, lowest, total});
}

// A rule that succeeded once in a pass computes the same again in it: its titles never led back
// to itself, and nothing it reads changes while the pass lasts.
bool Sheet::passValue(int row, std::string_view title, int column, double& value) {
  if (!inPass_ || column < 1 || static_cast<size_t>(column) >= passValues_.size()) return false;
  // Aggregates ask row after row under one title: the column is found once.
  if (passColumn_ < 0 || title != passTitle_)
    passTitle_.assign(title), passColumn_ = findColumnIn(cells_[0], title);
  const std::vector<PassValue>& values = passValues_[static_cast<size_t>(column)];
  // The value counts only if the title leads to the column asked for; false simply means that it
  // has to be computed.
  if (passColumn_ != column || row < 1 || static_cast<size_t>(row) >= values.size()) return false;
  if (values[static_cast<size_t>(row)].pass != passNumber_) return false;
  value = values[static_cast<size_t>(row)].value;
  return true;
}

// Unlike passValue this returns the stored status as well, so failures are remembered too.
bool Sheet::keptColumnValue(int row, std::string_view title, int& status, double& value) {
  if (!inPass_ || row < 0) return false;
  const int column = findColumnIn(cells_[0], title);
  if (column < 1 || static_cast<size_t>(column) >= keptValues_.size()) return false;
  const std::vector<KeptValue>& values = keptValues_[static_cast<size_t>(column)];
  if (static_cast<size_t>(row) >= values.size() || values[static_cast<size_t>(row)].pass != passNumber_)
    return false;
  status = values[static_cast<size_t>(row)].status;
  value = values[static_cast<size_t>(row)].value;
  return true;
}

void Sheet::keepColumnValue(int row, std::string_view title, int status, double value) {
  if (!inPass_ || row < 0 || row >= rowCount()) return;
  const int column = findColumnIn(cells_[0], title);
  if (column >= 1) slotOf(keptValues_, row, column, rowCount()) = {value, status, passNumber_};
}

Sheet::Pass::Pass(Sheet& sheet) : sheet_(sheet), outer_(!sheet.inPass_) {
  // A nested pass does nothing at either end; the outermost alone takes a new number and closes
  // the pass.
  if (!outer_) return;
  sheet_.inPass_ = true;
  sheet_.passColumn_ = -1;  // titles may have changed since
  // A new number outdates all stored values at once: a slot stamped 5 no longer counts in pass 6.
  // After a wrap the count resumes at 1, so no pass runs under 0.
  if (++sheet_.passNumber_ == 0) {
    // Numbers wrapped round: no cell may keep a value of an earlier pass under the new one.
    sheet_.passValues_.clear();
    sheet_.keptValues_.clear();
    sheet_.passNumber_ = 1;
  }
}

Sheet::Pass::~Pass() {
  // The population sums carry no pass number, so they have to be emptied here.
  if (outer_) sheet_.inPass_ = false, sheet_.populations_.clear();
}

void Sheet::update(const molecule::MoleculeRecord* record) {
  // The energies stay as they are through the pass: the populations' sums are made once.
  const bool outer = !inPass_;
  Pass pass(*this);
  // Only the outermost update does this; a nested one may be running while the regression is being
  // loaded.
  if (outer && regression_) regression_->markDirty();  // its columns may have changed
  for (int r = 1; r < rowCount(); ++r)
    for (int c = 1; c < columnCount(); ++c) {
      const Cell& cl = cell(r, c);
      const molecule::MoleculeRecord* own = cl.molecule ? cl.molecule->record : nullptr;
      // Cells showing formulas are passed over. Of the rest, those flagged are evaluated, and so
      // are those resting on their own molecule alone when its record is the one given.
      if ((cl.flags & kShowsValue) &&
          ((cl.flags & kNeedsEvaluation) || ((cl.flags & kOwnMoleculeOnly) && own == record)))
        evaluateCell(r, c);
    }
}

void Sheet::recalculateAll() {
  for (int r = 1; r < rowCount(); ++r)
    for (int c = 1; c < columnCount(); ++c) cell(r, c).flags |= kNeedsEvaluation;
  update(nullptr);
}

// ---- display and edits ------------------------------------------------------------------------

std::string Sheet::formulaText(int row, int column) const {
  const Cell& c = cell(row, column);
  if (row == 0 || column == 0) {
    if (c.title.empty() && c.rule.empty()) return {};
    // A header reads as its quoted title followed by its rule, for example "Gap"=@lumo-@homo.
    return "\"" + c.title + "\"" + c.rule;
  }
  return c.rule;
}

void Sheet::showCellFormula(int row, int column) {
  Cell& c = cell(row, column);
  // value holds whatever the cell displays, so the computed result is lost here; showCellValue
  // therefore has to flag the cell for evaluation.
  c.value = formulaText(row, column);
  c.flags = (c.flags | kShowsFormula) & ~(kShowsValue | kNeedsEvaluation);
}

void Sheet::showCellValue(int row, int column) {
  // The corner keeps its own text and is not replaced by its title.
  if (row == 0 && column == 0) return;
  Cell& c = cell(row, column);
  if (row > 0 && column > 0) {
    // The old text stays in value until an update evaluates the cell.
    c.flags = (c.flags | kShowsValue | kNeedsEvaluation) & ~kShowsFormula;
  } else {
    c.value = c.title;
    c.flags = (c.flags | kShowsValue) & ~kShowsFormula;
  }
}

void Sheet::showAllInMode() {
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c)
      if (r || c) showFormulas_ ? showCellFormula(r, c) : showCellValue(r, c);
  if (!showFormulas_) update(nullptr);
}

void Sheet::showFormulas() {
  showFormulas_ = true;
  showAllInMode();
}

void Sheet::showValues() {
  showFormulas_ = false;
  showAllInMode();
}

void Sheet::toggleDisplayMode() { showFormulas_ ? showValues() : showFormulas(); }

std::string Sheet::editText(int row, int column) const {
  if (!valid(row, column)) return {};
  const Cell& c = cell(row, column);
  // While values are shown, a cell with its own rule offers that rule for editing; one that
  // follows a header's rule offers the shown value.
  if (row > 0 && column > 0 && !showFormulas_) return c.rule.empty() ? c.value : c.rule;
  return c.value;
}

void Sheet::markRow(int row) {
  for (int c = 1; c < columnCount(); ++c) {
    Cell& cl = cell(row, c);
    // Dropping kOwnMoleculeOnly and setting the flag makes the next update evaluate the row
    // whatever record it is given.
    cl.flags = (cl.flags & ~kOwnMoleculeOnly) | kNeedsEvaluation;
  }
}

bool Sheet::modifyHeader(Cell& header, const std::string& text, const std::string& legend,
                         const std::string& rule) {
  // The rule is stored even if the legend turns out to be missing. A legend typed without a rule
  // keeps the old rule.
  if (!rule.empty()) header.rule = rule;
  if (legend.empty()) {
    header.value = text;
    alert_ = "Row/column formulas should be in the form <descriptive legend>=<formula equation>.";
    alertDetail_ = "The descriptive legend is missing.";
    return false;
  }
  header.title = legend;
  return true;
}

bool Sheet::alterCell(int row, int column, const std::string& typed) {
  alert_.clear(), alertDetail_.clear();
  if (!valid(row, column) || (row == 0 && column == 0)) return false;
  // The snapshot must precede any change. It becomes the undo state only in listChange at the end,
  // so a refused edit leaves the previous undo in place.
  saveUndo();
  if (regression_) regression_->markDirty();
  std::string legend, rule;
  if (!typed.empty()) splitDefinition(typed, legend, rule);
  Cell& c = cell(row, column);
  bool header = row == 0 || column == 0;
  if (row > 0 && column > 0) {
    if (!typed.empty()) {
      // Text without an equals sign is split again with one in front, so a typed 3.5 is handled as
      // =3.5.
      if (typed.find('=') == std::string::npos) splitDefinition("=" + typed, legend, rule);
      c.rule = rule;
      if (c.flags & kShowsFormula) showCellFormula(row, column);
      else updateCell(row, column);
    } else {
      c.value.clear();
    }
  } else if (column == 0 && c.molecule) {
    std::string why;
    // The two checks answer in opposite senses: renameCheck_ returns true to accept, badName
    // returns true to refuse.
    const bool refused = renameCheck_ ? !renameCheck_(renameData_, *c.molecule, typed, why) : badName(typed, why);
    if (refused) {
      alert_ = "The name cannot be used.";
      alertDetail_ = why;
      return false;
    }
    c.molecule->name = typed;
    c.title = c.value = typed;
    markRow(row);
  } else if (column == 0) {
    if (typed.empty()) {
      // Clearing a custom row's header deletes the row. The reference c is dead from here on and
      // must not be used; the same holds after deleteColumn below.
      deleteRow(row);
    } else {
      if (!modifyHeader(c, typed, legend, rule)) return false;
      markRow(row);
    }
  } else {
    if (typed.empty()) {
      deleteColumn(column);
    } else {
      // Copied before modifyHeader overwrites it, because renameTerm needs the old title to find
      // the regression's terms.
      const std::string oldTitle = c.title;
      if (!modifyHeader(c, typed, legend, rule)) return false;
      if (regression_) regression_->renameTerm(oldTitle, legend);
      for (int r = 1; r < rowCount(); ++r) {
        Cell& d = cell(r, column);
        // Every cell carries a copy of its column's title, which evaluateCell passes to
        // formulaParse, so the copies must follow the header.
        d.title = legend;
        d.flags = (d.flags & ~kOwnMoleculeOnly) | kNeedsEvaluation;
      }
    }
  }
  update(nullptr);
  // Rebuilds the header's display from its title and rule; in value mode a typed "Gap=@lumo" ends
  // up showing just the title.
  if (header) showAllInMode();
  listChange("Undo Typing");
  return true;
}

void Sheet::saveUndo() { pendingUndo_ = saveText(); }

void Sheet::listChange(const std::string& undoText) {
  undoState_ = pendingUndo_;
  undoLabel_ = undoText;
}

std::string Sheet::undoMenuText() const { return canUndo() ? undoLabel_ : "Can't Undo"; }

bool Sheet::undo() {
  if (!canUndo()) return false;
  // Taken before readText replaces the sheet. It becomes the next undo state, so a second undo
  // brings the change back and the label alternates between Undo and Redo.
  const std::string now = saveText();
  if (!readText(undoState_)) return false;
  undoState_ = now;
  if (undoLabel_.compare(0, 4, "Undo") == 0) undoLabel_.replace(0, 4, "Redo");
  else if (undoLabel_.compare(0, 4, "Redo") == 0) undoLabel_.replace(0, 4, "Undo");
  return true;
}

std::string Sheet::exportText() const {
  std::string out;
  for (int r = 0; r < rowCount(); ++r) {
    for (int c = 0; c < columnCount(); ++c) {
      if (c) out += '\t';
      // Writes what is displayed, so a sheet in formula mode exports its formulas.
      out += cell(r, c).value;
    }
    out += '\n';
  }
  return out;
}

int Sheet::exportFile(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return errno ? errno : -1;
  const std::string text = exportText();
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may fail to reach the file only at closing, so this result counts as well. The
  // file is closed even after a failed write.
  const bool closed = std::fclose(f) == 0;
  return ok && closed ? 0 : (errno ? errno : -1);
}

bool Sheet::find(const std::string& text, bool ignoreCase, int& row, int& column) const {
  // From the cell after the last match, or from the top.
  int r = 0, c = 0;
  // A negative row or column starts at the top. A match in the last column goes on at column 0 of
  // the next row. Without a match both arguments keep their values.
  if (row >= 0 && column >= 0) r = row, c = column + 1;
  if (c >= columnCount()) ++r, c = 0;
  auto contains = [&](const std::string& shown) {
    if (!ignoreCase) return shown.find(text) != std::string::npos;
    return std::search(shown.begin(), shown.end(), text.begin(), text.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != shown.end();
  };
  for (; r < rowCount(); ++r, c = 0)
    for (; c < columnCount(); ++c)
      if (contains(cell(r, c).value)) {
        row = r, column = c;
        return true;
      }
  return false;
}

// ---- definition lines ---------------------------------------------------------------------------

std::string definitionLine(const std::string& title, const std::string& rule) {
  return "\"\"" + title + "\"" + rule + "\"\n";
}

bool readDefinitionLine(std::string_view line, std::string& title, std::string& rule) {
  size_t a = 0, b = line.size();
  while (a < b && (line[a] == ' ' || line[a] == '\t')) ++a;
  while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t' || line[b - 1] == '\n' || line[b - 1] == '\r')) --b;
  // The length test stops a single quote mark from serving as both the opening and the closing
  // one.
  if (b - a < 2 || line[a] != '"' || line[b - 1] != '"') return false;
  splitDefinition(line.substr(a + 1, b - a - 2), title, rule);
  return true;
}

std::vector<std::pair<std::string, std::string>> readCellDefinitions(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // line is a view without a terminator, so a shorter one must be ruled out before strncasecmp
    // could read on into the next line.
    if (line.size() >= 20 && strncasecmp(line.data(), "END_CELL_DEFINITIONS", 20) == 0) break;
    std::string title, rule;
    // Lines that are not definitions are skipped without an error.
    if (readDefinitionLine(line, title, rule)) out.emplace_back(title, rule);
  }
  return out;
}

}  // namespace qv::sheet

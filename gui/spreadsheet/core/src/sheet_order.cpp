// Sorting the molecule rows and moving dragged rows and columns.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "qv/sheet/sheet.h"

namespace qv::sheet {

namespace {

// A text counts as a number only when printing the value read from it gives the same text back.
// "10.0000000" passes, but "10" is plain text, because 10 prints with nine digits.
bool isPrintedNumber(const std::string& text) {
  char* end = nullptr;
  const double v = readNumber(text.c_str(), &end);
  return end != text.c_str() && std::isfinite(v) && printNumber(v) == text;
}

bool isFailureText(const std::string& text) {
  for (int st = 1; st < kStatusCount; ++st)
    if (strcasecmp(text.c_str(), statusText(st)) == 0) return true;
  return false;
}

}  // namespace

int compareShownTexts(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : a.empty() ? -1 : 1;
  const bool na = isPrintedNumber(a), nb = isPrintedNumber(b);
  if (na && nb) {
    const double x = readNumber(a.c_str(), nullptr), y = readNumber(b.c_str(), nullptr);
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (na != nb) return na ? 1 : -1;
  const bool fa = isFailureText(a), fb = isFailureText(b);
  if (fa || fb) return fa == fb ? 0 : fa ? -1 : 1;
  const int c = strcasecmp(a.c_str(), b.c_str());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool Sheet::sortByColumn(int column, int direction) {
  if (column < 0 || column >= columnCount() || moleculeCount() == 0) return false;
  const int n = moleculeCount();
  std::vector<int> order(static_cast<size_t>(n));
  // Molecule rows count from 1, after the header; custom rows follow them and take no part in the
  // sort.
  for (int k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k + 1;
  const int sign = direction < 0 ? -1 : 1;
  std::stable_sort(order.begin(), order.end(), [&](int r, int s) {
    // The sign flips each comparison, not the finished order, so equal rows keep their relative
    // order in both directions.
    return sign * compareShownTexts(cell(r, column).value, cell(s, column).value) < 0;
  });
  // Has to come before the reordering, so that the undo state holds the old order.
  saveUndo();
  reorderMoleculeRows(order);
  listChange("Undo Sort");
  return true;
}

// order[k] is the old row that becomes row k + 1, so {3, 1, 2} puts old row 3 on top. The list
// must name each row from 1 to n exactly once; otherwise nothing changes and the result is false.
bool Sheet::reorderMoleculeRows(const std::vector<int>& order) {
  const int n = moleculeCount();
  if (static_cast<int>(order.size()) != n) return false;
  std::vector<char> seen(static_cast<size_t>(n) + 1, 0);
  for (int r : order) {
    if (r < 1 || r > n || seen[static_cast<size_t>(r)]) return false;
    seen[static_cast<size_t>(r)] = 1;
  }
  // Held by pointer because its index changes with the order; the new index is searched for below.
  RowMolecule* current = currentMolecule >= 0 && currentMolecule < n
                             ? molecules_[static_cast<size_t>(currentMolecule)]
                             : nullptr;
  std::vector<std::vector<Cell>> cells;
  std::vector<int> heights;
  std::vector<RowMolecule*> molecules;
  cells.reserve(cells_.size());
  cells.push_back(std::move(cells_[0]));
  heights.push_back(rowHeights_.empty() ? kDefaultRowHeight : rowHeights_[0]);
  // rowHeights_ may be shorter than the grid, and rows past its end have the default height.
  auto heightOf = [&](int r) {
    return static_cast<size_t>(r) < rowHeights_.size() ? rowHeights_[static_cast<size_t>(r)] : kDefaultRowHeight;
  };
  for (int r : order) {
    cells.push_back(std::move(cells_[static_cast<size_t>(r)]));
    heights.push_back(heightOf(r));
    molecules.push_back(molecules_[static_cast<size_t>(r - 1)]);
  }
  // Custom rows keep their places below the molecules.
  for (int r = n + 1; r < rowCount(); ++r) {
    cells.push_back(std::move(cells_[static_cast<size_t>(r)]));
    heights.push_back(heightOf(r));
  }
  cells_ = std::move(cells);
  rowHeights_ = std::move(heights);
  molecules_ = std::move(molecules);
  currentMolecule = 0;
  for (int k = 0; k < n; ++k)
    if (molecules_[static_cast<size_t>(k)] == current) currentMolecule = k;
  // Rules that read other rows or columns by position change with the order.
  for (int r = 1; r < rowCount(); ++r)
    for (int c = 1; c < columnCount(); ++c) cell(r, c).flags |= kNeedsEvaluation;
  update(nullptr);
  return true;
}

// dropRow counts the molecule rows above the drop point, before the move; anything past n means
// the end. With n = 4, dropRow 1 and rows {4, 3}, the new order is 1, 3, 4, 2: dragged rows keep
// their sheet order.
int Sheet::moveRows(int dropRow, std::vector<int> rows) {
  const int n = moleculeCount();
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<char> marked(static_cast<size_t>(n) + 2, 0);
  std::vector<int> dragged;
  for (int r : rows)
    if (r >= 1 && r <= n) marked[static_cast<size_t>(r)] = 1, dragged.push_back(r);
  if (dragged.empty() || dropRow < 0) return 0;
  std::vector<int> order;
  for (int j = 0; j < n; ++j) {
    if (j == std::min(dropRow, n)) order.insert(order.end(), dragged.begin(), dragged.end());
    if (!marked[static_cast<size_t>(j) + 1]) order.push_back(j + 1);
  }
  // The loop ends before j reaches n, so a drop below the last molecule is added here.
  if (std::min(dropRow, n) == n) order.insert(order.end(), dragged.begin(), dragged.end());
  return reorderMoleculeRows(order) ? static_cast<int>(dragged.size()) : 0;
}

int Sheet::moveColumns(int dropColumn, std::vector<int> columns) {
  const int count = columnCount();
  std::sort(columns.begin(), columns.end());
  columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
  std::vector<char> dragged(static_cast<size_t>(count), 0);
  std::vector<int> moving;
  for (int c : columns)
    if (c >= 1 && c < count) dragged[static_cast<size_t>(c)] = 1, moving.push_back(c);
  if (moving.empty() || dropColumn < 0) return 0;
  // Column 0 stays first, so the earliest drop point is 1; count stands for the end.
  const int drop = std::max(1, std::min(dropColumn, count));
  std::vector<int> order{0};
  // Runs one past the last column to catch a drop at the end. With count 5, drop 2 and column 4
  // moving, the order is 0, 1, 4, 2, 3.
  for (int k = 1; k <= count; ++k) {
    if (k == drop) order.insert(order.end(), moving.begin(), moving.end());
    if (k < count && !dragged[static_cast<size_t>(k)]) order.push_back(k);
  }
  for (auto& row : cells_) {
    std::vector<Cell> moved;
    moved.reserve(row.size());
    for (int c : order) moved.push_back(std::move(row[static_cast<size_t>(c)]));
    row = std::move(moved);
  }
  std::vector<int> widths;
  for (int c : order)
    widths.push_back(static_cast<size_t>(c) < columnWidths_.size() ? columnWidths_[static_cast<size_t>(c)]
                                                                   : kDefaultColumnWidth);
  columnWidths_ = std::move(widths);
  for (int r = 1; r < rowCount(); ++r)
    for (int c = 1; c < columnCount(); ++c) cell(r, c).flags |= kNeedsEvaluation;
  update(nullptr);
  return static_cast<int>(moving.size());
}

}  // namespace qv::sheet

// The whole sheet as text (the list's undo state): the molecule count and current molecule, the
// grid's size, the header row, then one line per row; every field ends with "~". Molecules are
// named by their handles, looked up among the sheet's own molecules and never taken on trust.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/sheet/sheet.h"

namespace qv::sheet {

namespace {

std::string hex(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

// The fields of one line, each ended by "~"; false when the line has none or a field is unended.
std::vector<std::string> fields(std::string_view line) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t end = line.find('~', pos);
    if (end == std::string::npos) break;  // text after the last "~" is no field
    out.emplace_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

bool toInt(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return *end == '\0';
}

bool toHex(const std::string& s, unsigned long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoul(s.c_str(), &end, 16);
  return *end == '\0';
}

std::vector<std::string_view> lines(const std::string& text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.emplace_back(text.data() + pos, end - pos);
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::string Sheet::saveText() const {
  std::string out;
  const unsigned current =
      currentMolecule >= 0 && currentMolecule < moleculeCount() ? molecules_[static_cast<size_t>(currentMolecule)]->handle : 0;
  out += std::to_string(moleculeCount()) + "~" + hex(current) + "~\n";
  out += std::to_string(rowCount()) + "~" + std::to_string(columnCount()) + "~\n";
  auto height = [&](int r) { return static_cast<size_t>(r) < rowHeights_.size() ? rowHeights_[static_cast<size_t>(r)] : kDefaultRowHeight; };
  auto width = [&](int c) { return static_cast<size_t>(c) < columnWidths_.size() ? columnWidths_[static_cast<size_t>(c)] : kDefaultColumnWidth; };
  out += std::to_string(height(0)) + "~";
  for (int c = 0; c < columnCount(); ++c) {
    const Cell& h = cell(0, c);
    out += h.title + "~" + h.rule + "~" + std::to_string(width(c)) + "~";
  }
  out += "\n";
  for (int r = 1; r < rowCount(); ++r) {
    const Cell& h = cell(r, 0);
    if (h.molecule)
      out += std::to_string(height(r)) + "~" + (h.molecule->shown ? "1" : "0") + "~" + hex(h.molecule->handle) + "~";
    else
      out += std::to_string(height(r)) + "~0~00000000~" + h.title + "~" + h.rule + "~";
    for (int c = 1; c < columnCount(); ++c) out += cell(r, c).rule + "~";
    out += "\n";
  }
  if (regression_) out += regression_->text();
  return out;
}

bool Sheet::readText(const std::string& text) {
  const std::vector<std::string_view> ls = lines(text);
  if (ls.size() < 3) return false;
  const std::vector<std::string> first = fields(ls[0]), second = fields(ls[1]);
  long count = 0, rows = 0, columns = 0;
  unsigned long current = 0;
  if (first.size() < 2 || !toInt(first[0], count) || !toHex(first[1], current) || count <= 0) return false;
  if (second.size() < 2 || !toInt(second[0], rows) || !toInt(second[1], columns) || rows < count || columns < 1)
    return false;
  if (static_cast<long>(ls.size()) < rows + 2) return false;
  auto byHandle = [&](unsigned long h) -> RowMolecule* {
    for (const auto& m : all_)
      if (h && m->handle == h) return m.get();
    return nullptr;
  };
  if (!byHandle(current)) return false;

  // The whole text is read into a new sheet first: a damaged one changes nothing.
  Sheet fresh;
  fresh.showFormulas_ = showFormulas_;
  const std::vector<std::string> header = fields(ls[2]);
  long value = 0;
  if (header.size() < 4 || (header.size() - 1) % 3 != 0 || !toInt(header[0], value)) return false;
  fresh.rowHeights_[0] = static_cast<int>(value);
  if (!toInt(header[3], value)) return false;
  fresh.columnWidths_[0] = static_cast<int>(value);
  const size_t columnFields = (header.size() - 1) / 3;
  if (static_cast<long>(columnFields) != columns) return false;
  for (size_t c = 1; c < columnFields; ++c) {
    if (!toInt(header[3 * c + 3], value)) return false;
    const int col = fresh.addColumn(header[3 * c + 1], header[3 * c + 2]);
    fresh.cell(0, col).title = header[3 * c + 1];
    fresh.columnWidths_[static_cast<size_t>(col)] = static_cast<int>(value);
  }
  std::vector<RowMolecule*> taken;
  for (long r = 1; r < rows; ++r) {
    const std::vector<std::string> f = fields(ls[static_cast<size_t>(r) + 2]);
    long height = 0, shown = 0;
    unsigned long handle = 0;
    if (f.size() < 3 || !toInt(f[0], height) || !toInt(f[1], shown) || !toHex(f[2], handle)) return false;
    RowMolecule* m = byHandle(handle);
    for (RowMolecule* t : taken)
      if (t == m) return false;  // one molecule in two rows
    int row = 0;
    size_t next = 3;
    if (m) {
      if (fresh.rowCount() - 1 != fresh.moleculeCount()) return false;  // a molecule after a custom row
      m->shown = shown != 0;
      taken.push_back(m);
      fresh.molecules_.push_back(m);
      std::vector<Cell> cells(static_cast<size_t>(fresh.columnCount()));
      for (size_t c = 0; c < cells.size(); ++c) cells[c].molecule = m, cells[c].title = fresh.cells_[0][c].title;
      cells[0].title = cells[0].value = m->name;
      cells[0].flags = kShowsValue;
      fresh.cells_.push_back(std::move(cells));
      fresh.rowHeights_.push_back(static_cast<int>(height));
      row = fresh.rowCount() - 1;
    } else {
      if (f.size() < 5) return false;
      row = fresh.addCustomRow(f[3], f[4]);
      fresh.cell(row, 0).title = f[3];
      fresh.rowHeights_[static_cast<size_t>(row)] = static_cast<int>(height);
      next = 5;
    }
    if (f.size() != next + static_cast<size_t>(columns - 1)) return false;
    for (long c = 1; c < columns; ++c) fresh.cell(row, static_cast<int>(c)).rule = f[next + static_cast<size_t>(c) - 1];
  }
  if (fresh.moleculeCount() != count) return false;

  // The molecules the text does not name stay with the sheet, out of the list (for a later undo).
  fresh.all_ = std::move(all_);
  cells_ = std::move(fresh.cells_);
  rowHeights_ = std::move(fresh.rowHeights_);
  columnWidths_ = std::move(fresh.columnWidths_);
  all_ = std::move(fresh.all_);
  molecules_ = std::move(fresh.molecules_);
  currentMolecule = 0;
  for (int i = 0; i < moleculeCount(); ++i)
    if (molecules_[static_cast<size_t>(i)]->handle == current) currentMolecule = i;
  // The regression block after the rows; without one the sheet has no regression.
  regression_.reset();
  const size_t begin = text.find("\nBEGIN_REGRESSION\n");
  if (begin != std::string::npos) {
    auto restored = std::make_unique<Regression>(labelPool, "");
    size_t pos = begin + 18;
    if (restored->readText(text, pos) == 0) regression_ = std::move(restored);
  }
  showAllInMode();
  return true;
}

}  // namespace qv::sheet

// Clipboard texts of rows and columns, dropped column definitions, and deleting selected molecules.
#include "qv/sheet/clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv::sheet {

namespace {

// std::unique drops only neighbouring duplicates, so the sort has to come first: {3, 1, 3} becomes
// {1, 3}.
std::vector<int> sortedUnique(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Entries go in whole or not at all.
void append(std::string& out, const std::string& entry) {
  // A text exactly at the limit still fits. An entry that is too long is left out alone, and a
  // shorter one after it may still go in.
  if (out.size() + entry.size() <= kClipboardTextLimit) out += entry;
}

// Each "~" ends a field, so empty fields are kept and an unended tail is dropped: "a~~b~c" gives
// "a", "" and "b".
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  size_t a = 0;
  while (a < text.size()) {
    const size_t b = text.find('~', a);
    if (b == std::string::npos) break;  // an unended field is no field
    out.push_back(text.substr(a, b - a));
    a = b + 1;
  }
  return out;
}

// Rows count from 1 and the flags from 0. A row below 1 is refused before the cast could turn it
// into a huge index, and a row past the end of the flags counts as not writable.
bool writableRow(const std::vector<bool>& writable, int row) {
  return row >= 1 && static_cast<size_t>(row) <= writable.size() && writable[static_cast<size_t>(row) - 1];
}

}  // namespace

std::string copiedColumnsText(const Sheet& sheet, std::vector<int> columns) {
  std::string out;
  for (int c : sortedUnique(std::move(columns)))
    if (c >= 1 && c < sheet.columnCount()) append(out, sheet.cell(0, c).title + "~" + sheet.cell(0, c).rule + "~");
  return out;
}

std::string copiedRowsText(const Sheet& sheet, std::vector<int> rows) {
  std::string out;
  for (int r : sortedUnique(std::move(rows))) {
    if (r < 1 || r >= sheet.rowCount() || !sheet.cell(r, 0).molecule) continue;
    // Eight hexadecimal digits, the "~" and the terminator need ten bytes.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x~", sheet.cell(r, 0).molecule->handle);
    append(out, buf);
  }
  return out;
}

// Rows and columns are gathered separately, so the table is their full cross product: cells (1,2)
// and (3,4) give rows 1 and 3 by columns 2 and 4, four values.
std::string selectionTableText(const Sheet& sheet, const std::vector<std::pair<int, int>>& cells) {
  std::vector<int> rows, columns;
  for (const auto& [r, c] : cells) {
    if (!sheet.valid(r, c)) continue;
    if (r == 0 || c == 0) {
      // A header stands for its whole line; the corner for the sheet.
      if (c == 0)
        for (int k = 1; k < sheet.columnCount(); ++k) columns.push_back(k);
      // A column header such as (0,3) takes every row here and adds only its own column below.
      if (r == 0)
        for (int k = 1; k < sheet.rowCount(); ++k) rows.push_back(k);
      if (r != 0) rows.push_back(r);
      if (c != 0) columns.push_back(c);
    } else {
      rows.push_back(r);
      columns.push_back(c);
    }
  }
  rows = sortedUnique(std::move(rows));
  columns = sortedUnique(std::move(columns));
  if (rows.empty() && columns.empty()) return {};
  // Tabs and line ends separate the table's fields and lines, so inside a value they become
  // blanks.
  auto field = [](std::string t) {
    for (char& ch : t)
      if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return t;
  };
  auto rowName = [&](int r) {
    const Cell& h = sheet.cell(r, 0);
    return field(h.title.empty() ? h.value : h.title);
  };
  std::string out = "Name";
  for (int c : columns) out += "\t" + field(sheet.cell(0, c).title);
  out += "\n";
  for (int r : rows) {
    out += rowName(r);
    for (int c : columns) out += "\t" + field(sheet.cell(r, c).value);
    out += "\n";
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> readCopiedColumns(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::vector<std::string> f = fields(text);
  // Fields are taken in pairs, title then rule, and a title left without its rule is dropped:
  // "A~=1~B~" gives only A. An empty title ends the reading.
  for (size_t i = 0; i + 1 < f.size(); i += 2) {
    if (f[i].empty()) break;
    out.emplace_back(f[i], f[i + 1]);
  }
  return out;
}

std::vector<unsigned> readCopiedRows(const std::string& text) {
  std::vector<unsigned> out;
  for (const std::string& f : fields(text)) {
    // Eight digits at most keep the handle within 32 bits, and the digit check keeps out the signs
    // and blanks strtoul would accept. The first bad field ends the reading; handles before it
    // stay.
    if (f.empty() || f.size() > 8 || f.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) break;
    out.push_back(static_cast<unsigned>(std::strtoul(f.c_str(), nullptr, 16)));
  }
  return out;
}

int pasteColumns(Sheet& sheet, const std::string& text) {
  int added = 0;
  for (const auto& [title, rule] : readCopiedColumns(text)) sheet.addColumn(title, rule), ++added;
  // One update after the last column serves them all.
  if (added) sheet.update(nullptr);
  return added;
}

int addColumnDefinition(Sheet& sheet, const std::string& definition) {
  std::string title, rule;
  // The split serves only the title check; addColumn gets the whole definition.
  splitDefinitionRaw(definition, title, rule);
  if (title.empty() || sheet.findColumn(title) >= 1) return -1;
  const int c = sheet.addColumn(std::string(), definition);
  sheet.update(nullptr);
  return c;
}

// One acceptable kind is enough. For copied columns and rows only the first entry is tested, and
// without a liveMolecule callback rows are not accepted.
bool dropAcceptable(const Sheet& sheet, const DragOffer& offer,
                    const std::function<bool(unsigned)>& liveMolecule) {
  if (offer.readyItems) return true;
  if (!offer.definition.empty()) {
    std::string title, rule;
    splitDefinitionRaw(offer.definition, title, rule);
    if (!title.empty() && sheet.findColumn(title) < 1) return true;
  }
  if (!offer.columns.empty()) {
    const auto columns = readCopiedColumns(offer.columns);
    if (!columns.empty() && sheet.findColumn(columns.front().first) < 1) return true;
  }
  if (!offer.rows.empty()) {
    const auto handles = readCopiedRows(offer.rows);
    if (!handles.empty() && liveMolecule && liveMolecule(handles.front())) return true;
  }
  return false;
}

int deletableRowCount(const Sheet& sheet, const std::vector<int>& selectedRows, const std::vector<bool>& writable) {
  const int n = const_cast<Sheet&>(sheet).moleculeCount();
  int total = 0, selected = 0;
  for (int r = 1; r <= n; ++r) total += writableRow(writable, r);
  for (int r : sortedUnique(selectedRows)) selected += r <= n && writableRow(writable, r);
  // One writable molecule must remain: 2 selected of 3 gives 2, but 3 of 3 gives 0.
  // deleteMoleculeRows does not make this check itself.
  return selected < total ? selected : 0;
}

std::vector<RowMolecule*> deleteMoleculeRows(Sheet& sheet, std::vector<int> selectedRows,
                                             const std::vector<bool>& writable) {
  std::vector<RowMolecule*> deleted;
  std::vector<int> rows;
  for (int r : sortedUnique(std::move(selectedRows)))
    if (r <= sheet.moleculeCount() && writableRow(writable, r)) rows.push_back(r);
  // Leaving before saveUndo means a selection with nothing to delete records no undo step.
  if (rows.empty()) return deleted;
  sheet.saveUndo();
  // Remembered by pointer, since deletions shift row numbers. currentMolecule counts from 0, rows
  // from 1.
  const RowMolecule* current = sheet.moleculeAt(sheet.currentMolecule + 1);
  // Highest row first, so the rows still to go keep their numbers: deleting 2 before 5 would move
  // 5 to 4. The returned molecules are therefore in descending row order.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    deleted.push_back(sheet.moleculeAt(*it));
    sheet.deleteRow(*it);
  }
  // The current molecule stays current when it is left, else the first one is.
  const int at = sheet.findMoleculeRow(current);
  sheet.currentMolecule = at >= 1 ? at - 1 : 0;
  sheet.recalculateAll();
  sheet.listChange(rows.size() > 1 ? "Undo Delete Molecules" : "Undo Delete Molecule");
  return deleted;
}

}  // namespace qv::sheet

// What a sheet puts on the clipboard and takes from it, and the selection rules of deleting
// molecules. Copied rows travel as the molecules' handles (a handle that names no live molecule is
// skipped by the receiver), copied columns as their titles and rules; each text holds at most
// 1023 bytes and entries that do not fit are left out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qv/sheet/sheet.h"

namespace qv::sheet {

inline constexpr size_t kClipboardTextLimit = 1023;

// Application-private kinds of clipboard and drag data.
inline constexpr const char* kMimeRows = "application/x-qv-sheet-rows";        // copied rows
inline constexpr const char* kMimeColumns = "application/x-qv-sheet-columns";  // copied columns
// A column definition (a quoted title and a rule) dragged from a pane or the status bar.
inline constexpr const char* kMimeColumnDefinition = "application/x-quorvel-col";
inline constexpr const char* kMimeReadyItems = "application/x-qv-sheet-ready-items";  // entries' indices, "~" after each

// Column headers (ascending, 1..): for each its title, "~", its rule, "~".
std::string copiedColumnsText(const Sheet& sheet, std::vector<int> columns);
// Row headers (ascending, molecule rows only): each molecule's handle printed "%x~".
std::string copiedRowsText(const Sheet& sheet, std::vector<int> rows);
// The plain text of a selection for other programs: a tab-separated table with a header line (the
// row-name column, then the column titles) and one line per row. A column header selects its
// column, a row header its row, the corner the whole sheet; cells select themselves; the table is
// every selected row by every selected column, in sheet order. Tabs and line ends inside a value
// become blanks. Not bound by kClipboardTextLimit: a whole sheet goes.
std::string selectionTableText(const Sheet& sheet, const std::vector<std::pair<int, int>>& cells);
// The pairs of a columns text up to the first empty title.
std::vector<std::pair<std::string, std::string>> readCopiedColumns(const std::string& text);
// The handles of a rows text up to the first empty or damaged field.
std::vector<unsigned> readCopiedRows(const std::string& text);
// Adds the copied columns at the end, in order, with their rules; returns how many.
int pasteColumns(Sheet& sheet, const std::string& text);
// A column definition dropped from a pane (a quoted title or an identifier, then its rule): added
// unless its title names a column of the sheet already. Its column, or -1.
int addColumnDefinition(Sheet& sheet, const std::string& definition);

// What a drag entering a sheet from elsewhere carries: each kind's text, empty when absent.
struct DragOffer {
  std::string rows, columns, definition;
  bool readyItems = false;
};
// Whether a drag from another window can drop on the sheet: add-items entries; a column
// definition whose title names no column of the sheet; copied columns whose first title names
// none; copied rows whose first handle names a molecule that lives (liveMolecule). A drag within
// the sheet itself always can.
bool dropAcceptable(const Sheet& sheet, const DragOffer& offer,
                    const std::function<bool(unsigned)>& liveMolecule);

// Whether the list's delete-molecules command applies: the selected molecule rows whose
// molecules are writable, when fewer than all the writable molecules of the list; else 0.
// writable[i] says whether molecule row i + 1 is in a writable document.
int deletableRowCount(const Sheet& sheet, const std::vector<int>& selectedRows, const std::vector<bool>& writable);
// Deletes the selected molecule rows whose molecules are writable, from the bottom up, with the
// undo ("Undo Delete Molecule" or "Undo Delete Molecules"); returns the deleted molecules.
std::vector<RowMolecule*> deleteMoleculeRows(Sheet& sheet, std::vector<int> selectedRows,
                                             const std::vector<bool>& writable);

}  // namespace qv::sheet

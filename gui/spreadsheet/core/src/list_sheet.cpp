/*
 * Builds a sheet from a list of molecule documents, evaluates it once, and later writes the
 * sheet's rules back into the list. Molecule rows come first, then custom rows, then columns; only
 * when all are there can the rules of single cells be placed, and the update comes last. Rules are
 * tied to columns by title and rows to documents by the molecule record's pointer. Null documents
 * take no row, so a row number isn't a position in the list.
 */
#include "qv/sheet/list_sheet.h"

#include <strings.h>

#include <algorithm>

#include "qv/surfaces/entities.h"

namespace qv::sheet {

RowMolecule rowMoleculeOf(const documents::MolDoc& d) {
  RowMolecule m;
  // This pointer identifies the row's document later, when surfaces are measured and when rules
  // are stored.
  m.record = d.molecule();
  if (m.record && m.record->name) m.name = m.record->name;
  if (m.name.empty()) {
    // The file's stem names a molecule that carries no name of its own.
    std::string stem = d.path.substr(d.path.find_last_of('/') + 1);
    // Only the last extension goes: "/tmp/water.v2.mol" gives "water.v2". A path without a slash
    // or a dot is used whole.
    m.name = stem.substr(0, stem.rfind('.'));
  }
  m.hasDipole = d.results.dipole.present;
  for (int k = 0; k < 3; ++k) m.dipole[k] = d.results.dipole.vector[k];
  m.lastReturnCode = d.setup.jobRetCode;
  return m;
}

std::vector<documents::SheetCell> ownRulesOf(const documents::MolDoc& d) {
  // The cells already read are preferred; the text definitions are parsed only when there are
  // none.
  if (!d.ruleCells.empty()) return d.ruleCells;
  std::vector<documents::SheetCell> out;
  for (auto& [title, rule] : readCellDefinitions(d.cells)) out.push_back({title, rule});
  return out;
}

// Keeps the text form and the list form of a document's rules in step and tells whether either
// changed. An unchanged document isn't touched.
bool setOwnRules(documents::MolDoc& d, std::vector<documents::SheetCell> rules) {
  std::string cells;
  for (const documents::SheetCell& c : rules) cells += definitionLine(c.name, c.rule);
  // Without rules the text stays empty, with no closing line.
  if (!cells.empty()) cells += "ENDCELLS\n";
  const auto same = [](const documents::SheetCell& a, const documents::SheetCell& b) {
    return a.name == b.name && a.rule == b.rule;
  };
  // The sizes are compared before std::equal, which reads as many elements from the second range
  // as the first one has.
  if (cells == d.cells && rules.size() == d.ruleCells.size() &&
      std::equal(rules.begin(), rules.end(), d.ruleCells.begin(), same))
    return false;
  d.cells = std::move(cells);
  d.ruleCells = std::move(rules);
  return true;
}

int measureDocumentSurface(const documents::MolDoc& d, const std::string& label, double* area, double* volume) {
  for (const auto& entity : d.surfaces.entities) {
    // Case is ignored and slices are passed over. The first surface with the label decides, even
    // if a later one of the same label could be measured.
    if (!entity || entity->kind == surfaces::kSlice || strcasecmp(entity->label.c_str(), label.c_str()) != 0) continue;
    // A negative state is still pending, 1 is displayed, and any other is reported as not
    // displayed.
    if (entity->displayState < 0) return kPending;
    if (entity->displayState != 1) return kNotDisplayed;
    const surfaces::Surface* s = entity->firstSurface();
    if (!s || !s->hasMesh()) return kPending;
    double a = 0, v = 0;
    surfaces::areaAndVolume(*s, a, v);
    // Either result may be left out by passing null.
    if (area) *area = a;
    if (volume) *volume = v;
    return kOk;
  }
  return kNoLabel;
}

std::unique_ptr<Sheet> sheetForList(const documents::ListDoc& list) {
  auto sheet = std::make_unique<Sheet>();
  for (const auto& d : list.molecules)
    if (d) sheet->addMolecule(rowMoleculeOf(*d));
  for (const documents::SheetCell& c : list.sheet.calcLabels) sheet->addCustomRow(c.name, c.rule);
  for (const documents::SheetCell& c : list.sheet.columnTitles) {
    const int col = sheet->addColumn(c.name, c.rule);
    // Own rules are matched against this title below, so it must be the name the list uses.
    sheet->cell(0, col).title = c.name;
  }
  // Advanced only for documents that are present, in step with the rows added above; otherwise
  // rules would land in another molecule's row.
  int row = 1;
  for (const auto& d : list.molecules) {
    if (!d) continue;
    for (const documents::SheetCell& own : ownRulesOf(*d))
      for (int c = 1; c < sheet->columnCount(); ++c)
        if (sheet->cell(0, c).title == own.name) sheet->cell(row, c).rule = own.rule;
    ++row;
  }
  // The custom rows' own rules, after the molecule rows.
  for (size_t k = 0; k < list.sheet.calcLabelCells.size() && row + static_cast<int>(k) < sheet->rowCount();
       ++k)
    for (const documents::SheetCell& own : list.sheet.calcLabelCells[k])
      for (int c = 1; c < sheet->columnCount(); ++c)
        if (sheet->cell(0, c).title == own.name) sheet->cell(row + static_cast<int>(k), c).rule = own.rule;
  for (size_t i = 0; i < list.sheet.columnWidths.size() && i < sheet->columnWidths().size(); ++i)
    sheet->columnWidths()[i] = list.sheet.columnWidths[i];
  sheet->currentMolecule = list.current;
  // Its rules measure the surfaces of the list's documents while it evaluates; the list may go
  // before the sheet, so the sheet keeps no way to them.
  sheet->surfaceMeasure = [&list](molecule::MoleculeRecord* m, const std::string& label, double* area,
                                  double* volume) {
    // The row's molecule is traced back to its document by pointer, not by name, as names may
    // repeat.
    for (const auto& doc : list.molecules)
      if (doc && doc->molecule() == m) return measureDocumentSurface(*doc, label, area, volume);
    // The cast gives both returns of the lambda the same type, int.
    return static_cast<int>(kNoLabel);
  };
  // Evaluation needs the rules and surfaceMeasure in place, so it follows all of them.
  sheet->update(nullptr);
  sheet->surfaceMeasure = nullptr;
  return sheet;
}

void storeSheetInList(const Sheet& sheet, documents::ListDoc& list) {
  // The loops below append, so the old contents must go first.
  list.sheet.columnTitles.clear();
  list.sheet.calcLabels.clear();
  list.sheet.calcLabelCells.clear();
  const auto ownRules = [&sheet](int r) {
    std::vector<documents::SheetCell> own;
    // Column 0 holds the row heads, so the cells with rules of their own start at 1. Empty rules
    // are left out.
    for (int c = 1; c < sheet.columnCount(); ++c)
      if (!sheet.cell(r, c).rule.empty()) own.push_back({sheet.cell(0, c).title, sheet.cell(r, c).rule});
    return own;
  };
  for (int c = 1; c < sheet.columnCount(); ++c)
    list.sheet.columnTitles.push_back({sheet.cell(0, c).title, sheet.cell(0, c).rule});
  // Custom rows follow the molecule rows. A label and its cells are added together, so the same
  // index fits both lists when the sheet is built again.
  for (int r = sheet.moleculeCount() + 1; r < sheet.rowCount(); ++r) {
    list.sheet.calcLabels.push_back({sheet.cell(r, 0).title, sheet.cell(r, 0).rule});
    list.sheet.calcLabelCells.push_back(ownRules(r));
  }
  for (int r = 1; r <= sheet.moleculeCount(); ++r) {
    const RowMolecule* m = sheet.cell(r, 0).molecule;
    for (const auto& d : list.molecules)
      if (d && m && d->molecule() == m->record) setOwnRules(*d, ownRules(r));
  }
}

}  // namespace qv::sheet

// A list's sheet made from its documents: one row per molecule document in list order, the
// sheet file's columns and custom rows, each molecule's own rules.
#pragma once

#include <memory>
#include <vector>

#include "qv/documents/list_doc.h"
#include "qv/sheet/sheet.h"

namespace qv::sheet {

// The sheet of the list, evaluated (its rules measure the surfaces of the list's documents).
std::unique_ptr<Sheet> sheetForList(const documents::ListDoc& list);
// A molecule row's view of a document: its molecule, name, dipole and last job's return code.
RowMolecule rowMoleculeOf(const documents::MolDoc& document);
// A molecule document's own rules: those a compound document carried, else the definition
// lines of its molecule file's cells section.
std::vector<documents::SheetCell> ownRulesOf(const documents::MolDoc& document);
// The own rules into the document: both its rule cells and its cells section (as its molecule
// file and package write them); false when they were already so.
bool setOwnRules(documents::MolDoc& document, std::vector<documents::SheetCell> rules);
// The sheet's columns, custom rows and own rules back into the documents.
void storeSheetInList(const Sheet& sheet, documents::ListDoc& list);

// The area and enclosed volume of a document's surface (SAREA, SVOLUME): the first entity that
// is a surface (no slice) labelled `label` (case ignored); kNoLabel without one, kPending while
// its data are incomplete, kNotDisplayed while it is hidden.
int measureDocumentSurface(const documents::MolDoc& document, const std::string& label, double* area,
                           double* volume);

}  // namespace qv::sheet

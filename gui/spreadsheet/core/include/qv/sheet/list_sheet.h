// A list's sheet made from its documents: one row per molecule document in list order, the
// sheet file's columns and custom rows, each molecule's own rules.
#pragma once

#include <memory>
#include <vector>

#include "qv/documents/list_doc.h"
#include "qv/sheet/sheet.h"

namespace qv::sheet {

// The sheet of the list, evaluated.
std::unique_ptr<Sheet> sheetForList(const documents::ListDoc& list);
// A molecule row's view of a document: its molecule, name, dipole and last job's return code.
RowMolecule rowMoleculeOf(const documents::MolDoc& document);
// The sheet's columns, custom rows and own rules back into the documents.
void storeSheetInList(const Sheet& sheet, documents::ListDoc& list);

}  // namespace qv::sheet

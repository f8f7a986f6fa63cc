// Which computed results (energy, archive, surfaces, properties, vibrations) still belong to a
// molecule after an edit; discarding those that do not; and reading them back from the document
// after an undo to a state whose results are valid again. Qt-free.
#pragma once

#include <string>

#include "qv/documents/moldoc.h"

namespace qv::surfacegui {

// Bits of a molecule's changeFlags the validity rules read.
inline constexpr unsigned kGeometryChanged = 0x1, kConstraintsChanged = 0x2, kFrozenChanged = 0x4,
                          kPropertiesStale = 0x80, kCalculationStale = 0x100;

// The results do not belong to the present geometry and set-up: a foreign document, a geometry
// edit, a set-up that needs the whole calculation again, a constraint change under CONSTRAIN or a
// frozen-atom change under PARTIAL.
bool computedDataInvalid(const documents::MolDoc& doc);
// The same for the properties, which a set-up change of their own also makes stale.
bool propertyDataInvalid(const documents::MolDoc& doc);

struct Discarded {
  bool results = false, properties = false;
};
// After an edit: discards what the rules say no longer belongs to the molecule.
Discarded invalidateComputedData(documents::MolDoc& doc);
// Energy, archive and output, and every surface (its data pending again).
void discardResults(documents::MolDoc& doc);
// The molecule's and atoms' properties, the dipole, the property archive, vibrations, UV/visible
// and NMR results.
void discardProperties(documents::MolDoc& doc);
void discardVibrations(documents::MolDoc& doc);

// After an undo restored a state whose results are valid: reads the archive (energy) and the
// surfaces' data positions back from the document, and the properties when they are valid too.
// 0, or the first read error (an empty archive section is not one).
int reloadComputedData(documents::MolDoc& doc);

// The undo text of the state an undo leaves: "Undo X" becomes "Redo X" and back (the first four
// characters, compared without case).
std::string turnUndoText(const std::string& text);

}  // namespace qv::surfacegui

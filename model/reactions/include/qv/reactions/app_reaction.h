// The reaction command of the application: the molecule's arrows become a transition-state guess
// through the toolkit's template search and two constrained minimisations (the host's minimiser).
#pragma once

#include <string>

namespace qv::inline model {
struct _Molecule;
}

namespace qv::inline zovtransition {

// <root>/Resources/ts.db, the root being the folder above the running executable's folder.
std::string tsDatabasePath();
// 1 when the search ran; 0 when the database cannot be read or the molecule cannot be converted.
int reactionSearch(_Molecule* molecule, const char* databasePath = nullptr);

}  // namespace qv::inline zovtransition

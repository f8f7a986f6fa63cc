// The reaction command of the application: the molecule's arrows become a transition-state guess
// through the toolkit's template search and two constrained minimisations (the host's minimiser).
#pragma once

#include <string>

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::reactions {

// <root>/Resources/ts.db, the root being the folder above the running executable's folder.
std::string tsDatabasePath();
// 1 when the search ran; 0 when the database cannot be read or the molecule cannot be converted.
int reactionSearch(molecule::MoleculeRecord* molecule, const char* databasePath = nullptr);

}  // namespace qv::reactions

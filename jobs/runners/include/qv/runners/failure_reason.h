// Why a molecule of a list failed, in one line for the list output: the list runner reports it
// beside the molecule's End line so that nobody has to open the molecule to learn it.
#pragma once

#include <string>

namespace qv::runners {

// The reason of a molecule file that the composer could not read (its status from the molecule
// file routines or the composer's parameter reader).
std::string UnreadableMoleculeReason(int status);
// The return-code text packed into the molecule file by its runner (the lines after the status
// line, joined by blanks); empty when the file holds none.
std::string MoleculeFailureReason(const std::string& moleculePath);

}  // namespace qv::runners

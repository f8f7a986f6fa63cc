// Copy, cut, paste and clear in the builder: the marked atoms go into a clipboard molecule and
// the builder's private clipboard (a structure text); cut bonds become free valences of the copy.
#pragma once

#include <string>

#include "qv/molecule/molecule.h"

namespace qv::builder {

// The file a copy with the option key also writes (in the per-user runtime directory).
std::string scrapDumpPath();

// Copies the marked atoms (and the atoms of the picked residues) into the empty clipboard
// molecule and, as a structure text, into scrap (the builder's private clipboard); copied gets
// the null-terminated list of the atoms taken (the caller frees it, or hands it to the cut).
// 0, also for an empty selection (after the beep); -108; or the writer's error.
int CopySelectedFragment(molecule::MoleculeRecord* molecule, molecule::MoleculeRecord* clipboard,
                         std::string& scrap, molecule::CenterRecord*** copied, unsigned modifiers,
                         molecule::ResidueRecord* const* pickedResidues = nullptr, int residueCount = 0);
// Deletes the copied atoms; bonds to atoms outside become their free valences. 0 or -108.
int CutSelectedFragment(molecule::MoleculeRecord* molecule, molecule::CenterRecord*** copied);
// Adds the private clipboard's structure (scrap; empty: nothing to paste) with its centroid at
// centre. -1 with nothing to paste (the caller plays sound 0); with no molecule the text's length; else 0.
int AddPastedFragment(const std::string& scrap, molecule::MoleculeRecord* molecule, const double centre[3]);
// Empties the molecule (nothing when it already is): 1 when it was cleared.
int DoBuilderClear(molecule::MoleculeRecord* molecule);

}  // namespace qv::builder

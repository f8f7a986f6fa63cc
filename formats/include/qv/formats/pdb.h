// PDB coordinate files: atoms with residues, chains and secondary structure, CONECT bonds, one
// molecule per MODEL; the writer gives a minimal HETATM/CONECT file.
#pragma once

#include <string>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

// Reads the whole text, appending the first model's molecule and one per further MODEL (named
// "base.N"). Atoms that lack bonds make the host ask once whether to perceive them (headless:
// the default, no). 0, or 413 on a line past kMaxLine.
int ReadPDB(MolList& list, CStream& stream, const std::string& baseName);

// 0, or -50 (nothing written) for more atoms than the five-digit serial holds.
int WritePDB(CStream& stream, const molecule::MoleculeRecord* molecule);
inline constexpr int kPdbMaxAtoms = 99999;

// ---- residue bonds and completion --------------------------------------------------------------
// Item `index` (0-based) of the built-in residue bond dictionary: the first four characters of
// the residue name are compared case-insensitively with the entries. linkKind is ' ' (inside the
// residue), '-' (this residue's first atom to the previous residue's second), '+' (to the next
// residue) or '!' (inside, first atom remembered for the carboxylate). 1 with the item, else 0.
int GetPDBDictBondItem(const char* residueName, int index, char* orderChar, char* linkKind, char atomName1[5],
                       char atomName2[5]);
// Bonds two atoms with the order a dictionary or CONECT character gives ('1' 'H' 'S' single, '2',
// '3', '4', '5' or 'A' aromatic; ' ', '*', '?' from the geometry, possibly provisional -5). Null
// when an atom is missing, the character orders nothing, or the atoms are bonded already.
molecule::LinkRecord* SetPDBLink(molecule::MoleculeRecord* molecule, molecule::CenterRecord* atom1,
                                 molecule::CenterRecord* atom2, char orderChar);
// Bonds inside and between residues from the dictionary; a carboxylate with OXT gets two
// aromatic C-O bonds.
void linkPDBResidues(molecule::MoleculeRecord* molecule);
// Settles the provisional (negative) bond types from the bond angles around them.
void CheckAromatics(molecule::MoleculeRecord* molecule);
// Grows the hydrogens the atoms' geometry says are missing, and those of lone water oxygens,
// after asking alerts once per answer (the answers persist between calls: 0 undecided, 1 add,
// -1 do not add; waters also 2, delete). The three counters are reset on entry.
void CheckForMissingHsAndWaters(molecule::AlertsRef alerts, molecule::MoleculeRecord* molecule,
                                const char* name, int* hydrogensAdded, int* sulphurHydrogensAdded,
                                int* watersAdjusted, int* hydrogenAnswer, int* waterAnswer);

// ---- residues read from other formats ---------------------------------------------------------
// A new residue of the molecule on the chain of that label (made when the molecule has none),
// typed peptide, nucleotide or other by its name as the PDB reader types it; null without memory.
molecule::ResidueRecord* NewResidue(molecule::MoleculeRecord* molecule, const std::string& name, int seqNo,
                                    const std::string& chainLabel);
// Puts the atom in the residue under its atom name: the names of the backbone atoms fill the
// peptide's or nucleotide's slots.
void AddResidueAtom(molecule::ResidueRecord* residue, molecule::CenterRecord* atom, const std::string& atomName);

}  // namespace qv::formats

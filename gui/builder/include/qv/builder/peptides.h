// Peptides built from the molecule model's amino-acid templates, one residue per click or from a
// typed sequence, and the closing of their ends (NH2 or NH3+, CO2H or CO2-).
#pragma once

#include <string>

#include "qv/molecule/molecule.h"

namespace qv::builder {

class KitChoice;

// The kit's peptide settings.
struct PeptideSettings {
  int aminoAcid = 0;  // 1..20 in the order GLY ALA VAL LEU ILE SER THR CYS MET PHE TYR TRP ASP ASN GLU GLN ARG HIS LYS PRO
  int isomer = 1;     // 1 L, 0 D
  double psi = -57, phi = -48;  // handed in this order to the residue torsion setter
  double omega = 180;           // the H-N-C-O dihedral of a new amide bond
  int chainID = 1;
  bool sequenceBox = false;  // build from sequenceText instead of the kit's residue
  std::string sequenceText;
};

// Number 1..20 of a three-letter code (any case), or 0.
int aminoAcidNumber(const char* code);

// Adds one residue at the free valence (built backwards at a nitrogen), at the point (its CA
// there) or as the template stands, with the settings' angles and chain (a fresh chain it takes
// goes to the kit, when given); the residue's other terminal free valence, or null.
molecule::CenterRecord* AddPeptide(const PeptideSettings& settings, KitChoice* kit,
                                   molecule::MoleculeRecord* molecule, molecule::CenterRecord* openValence,
                                   const double* point, int aminoAcid, int isomer,
                                   molecule::CenterRecord*** atoms, molecule::LinkRecord*** links,
                                   molecule::LinkRecord** rotationBond, int noRecentre);
// Residues from a text such as "ala-gly-ser" or "ALA.d GLY"; the last free valence, or null
// (an unknown token adds nothing and shows an alert).
molecule::CenterRecord* addPeptideSequence(const PeptideSettings& settings, KitChoice* kit,
                                           molecule::MoleculeRecord* molecule,
                                           molecule::CenterRecord* openValence, const double* point,
                                           const std::string& text, molecule::CenterRecord*** atoms,
                                           molecule::LinkRecord*** links,
                                           molecule::LinkRecord** rotationBond);

// Closes the ends of every peptide of the molecule: cChoice 1 CO2-, 2 CO2H; nChoice 1 NH3+, 2
// NH2; other values leave that end.
void TerminateFragment(molecule::MoleculeRecord* molecule, int cChoice, int nChoice);
void terminateNH2(molecule::MoleculeRecord* molecule, molecule::CenterRecord* nitrogen, molecule::CenterRecord* openValence, molecule::LinkRecord* bond, molecule::CenterRecord* neighbours[2]);
void terminateNH3plus(molecule::MoleculeRecord* molecule, molecule::CenterRecord* nitrogen, molecule::CenterRecord* openValence, molecule::LinkRecord* bond, molecule::CenterRecord* neighbours[2]);
void terminateCO2H(molecule::MoleculeRecord* molecule, molecule::CenterRecord* carbon, molecule::CenterRecord* openValence, molecule::LinkRecord* bond, molecule::CenterRecord* neighbours[2]);
void terminateCO2minus(molecule::MoleculeRecord* molecule, molecule::CenterRecord* openValence, molecule::LinkRecord* bond, molecule::LinkRecord* neighbourBonds[2],
                       molecule::CenterRecord* neighbours[2]);

}  // namespace qv::builder

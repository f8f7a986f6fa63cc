// The builder's units: Sybyl atom types, groups, rings, ligands, chelates and hybrid atoms, each
// a small template with one attachment free valence and its partner atom, and the adders that
// join a unit to a molecule at a free valence, at a point or in empty space.
#pragma once

#include "qv/molecule/bond_geometry.h"
#include "qv/molecule/molecule.h"

namespace qv::builder {

struct FragmentLink {
  int first, second;
  int type;  // 0 ligand point to a pi atom, 1 single, 2 double, 3 triple, 5 aromatic
};

struct FragmentInfo {
  int atomCount;
  int linkCount;
  int attachment;
  int partner;
  const molecule::FragmentAtom* atoms;
  const FragmentLink* links;
};

// The families; record 0 of each is empty, units count from 1.
inline constexpr int kSybylUnits = 33, kGroupUnits = 15, kRingUnits = 17, kLigandUnits = 12, kChelateUnits = 0,
                     kHybridUnits = 12;
extern const FragmentInfo sybylInfo[kSybylUnits + 1], groupInfo[kGroupUnits + 1], ringInfo[kRingUnits + 1],
    ligandInfo[kLigandUnits + 1], chelateInfo[kChelateUnits + 1], hybridInfo[kHybridUnits + 1];
// Each family's atoms and links, unit after unit; a record points at its first of each.
extern const molecule::FragmentAtom sybylCoords[], groupCoords[], ringCoords[], ligandCoords[],
    chelateCoords[], hybridCoords[];
extern const FragmentLink sybylLinks[], groupLinks[], ringLinks[], ligandLinks[], chelateLinks[],
    hybridLinks[];
// The Sybyl mnemonic of a unit ("" for the unnamed units and numbers out of range).
const char* sybylUnitMnemonic(int unit);

// The system beep of a refused builder action.
void QVringbell();

// Adds the first non-zero of Sybyl unit, group and ring at the free valence (or the point, or as
// stored); the partner atom of the new unit, or null (refused with the beep or out of memory).
molecule::CenterRecord* addSybylAtom(molecule::MoleculeRecord* molecule, molecule::CenterRecord* openValence, const double* point, int sybyl, int group,
                      int ring, molecule::CenterRecord*** atoms, molecule::LinkRecord*** links, molecule::LinkRecord** rotationBond);
// The hybrid shape with the element (both non-zero), else the group, ring, ligand or chelate.
molecule::CenterRecord* addHybridAtom(molecule::MoleculeRecord* molecule, molecule::CenterRecord* openValence, const double* point, int shape,
                       int atomicNumber, int group, int ring, int ligand, int chelate, molecule::CenterRecord*** atoms,
                       molecule::LinkRecord*** links, molecule::LinkRecord** rotationBond);

// Copies the library molecule in, joined at the free valence through the kit-picked atom (a
// hydrogen or free valence of the library molecule) and its neighbour; the copied neighbour, or
// null (beep for a pick that is no hydrogen, or bond types that differ).
molecule::CenterRecord* addLibraryFragment(molecule::MoleculeRecord* molecule, molecule::CenterRecord* openValence, const double* point, molecule::CenterRecord*** atoms,
                            molecule::LinkRecord*** links, molecule::LinkRecord** rotationBond, molecule::MoleculeRecord* library, molecule::CenterRecord* kitPick);

// Small atom operations of the builder.
void setCenterOpen(molecule::CenterRecord* atom);
// The element and shape of the Sybyl unit; false for a unit out of range.
bool setCenterSybylType(molecule::CenterRecord* atom, int unit);
void removeOpenLinks(molecule::MoleculeRecord* molecule, molecule::LinkRecord* const* links, int count, molecule::CenterRecord* atom);
// Retypes the atom in place, or rebuilds it from the unit, when its bonds allow: 1, else 0.
int replaceSybylAtom(molecule::MoleculeRecord* molecule, molecule::CenterRecord* atom, int unit, molecule::CenterRecord*** atoms, molecule::LinkRecord*** links,
                     molecule::LinkRecord** rotationBond);

}  // namespace qv::builder

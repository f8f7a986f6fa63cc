// Freezing atoms, and the tautomer mode: hydrogens move from donors to acceptors along
// alternating single and double bonds, one candidate at a time, from and back to the base
// structure. Candidates are pairs of donor and acceptor subsets of the same size (bit k picks
// entry k); (0, 0) is the base. Main thread only.
#pragma once

#include <cstdint>

#include "qv/molecule/molecule.h"

namespace qv::molecule {

inline constexpr int kMaxTautomerSites = 32;
inline constexpr int kMaxTautomerAtoms = 100;
// One Next or Prev step gives up after this many candidates and shows the base structure.
inline constexpr int kMaxTautomerTries = 100000;
// A list of all candidates stops at this many molecules.
inline constexpr int kMaxTautomerListMolecules = 1000;

// Bond flag bits of the search.
inline constexpr unsigned kLinkKekulised = 0x1, kLinkOnPath = 0x2;

struct TautomerState {
  std::uint64_t donorSubset, donorSubsets;        // subsets: 2 to the number of donors
  std::uint64_t acceptorSubset, acceptorSubsets;
  int donorCount, acceptorCount;
  int modified;
  char label[16];
  int dirty;      // the structure is not the base one
  int kekulised;  // its aromatic bonds have single and double types
  CenterRecord* donors[kMaxTautomerSites];
  CenterRecord* acceptors[kMaxTautomerSites];
};

// 'Frz ', 'FrzH', 'Thaw', 'ThwH' as four-character codes.
void SetMolFreezeState(MoleculeRecord* molecule, const char code[4]);

TautomerState* tautomerState(MoleculeRecord* molecule);  // made on first use; null when short
void freeTautomerState(MoleculeRecord* molecule);
int IsTautomer(MoleculeRecord* molecule);
void TautomerNext(MoleculeRecord* molecule);
void TautomerPrev(MoleculeRecord* molecule);
int TautomerCandidate(MoleculeRecord* molecule, std::uint64_t donors, std::uint64_t acceptors, int size);
int TautomerReloadFromBaseStructure(MoleculeRecord* molecule);
void TautomerCommitStructureModified(MoleculeRecord* molecule);
void TautomerFindDonorReceptors(MoleculeRecord* molecule);
void TautomerRemoveAromatic(MoleculeRecord* molecule);
int TautomerWalker(int depth, CenterRecord* from, CenterRecord* to);
int Permutation2(int k, int* array, int n);
// The smallest subset >= from (the largest <= from when down) of size bits among n; false past the end.
bool subsetWithSize(std::uint64_t from, int size, int n, bool down, std::uint64_t* out);

}  // namespace qv::molecule

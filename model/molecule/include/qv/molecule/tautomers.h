// Freezing atoms, and the tautomer mode: hydrogens move from donors to acceptors along
// alternating single and double bonds, one candidate at a time, from and back to the base
// structure. Candidates are pairs of donor and acceptor subsets of the same size (bit k picks
// entry k); (0, 0) is the base. Main thread only.
#pragma once

#include <cstdint>

#include "qv/molecule/molecule.h"

namespace qv::inline model {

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
  _Center* donors[kMaxTautomerSites];
  _Center* acceptors[kMaxTautomerSites];
};

// 'Frz ', 'FrzH', 'Thaw', 'ThwH' as four-character codes.
void SetMolFreezeState(_Molecule* molecule, const char code[4]);

TautomerState* tautomerState(_Molecule* molecule);  // made on first use; null when short
void freeTautomerState(_Molecule* molecule);
int IsTautomer(_Molecule* molecule);
void TautomerNext(_Molecule* molecule);
void TautomerPrev(_Molecule* molecule);
int TautomerCandidate(_Molecule* molecule, std::uint64_t donors, std::uint64_t acceptors, int size);
int TautomerReloadFromBaseStructure(_Molecule* molecule);
void TautomerCommitStructureModified(_Molecule* molecule);
void TautomerFindDonorReceptors(_Molecule* molecule);
void TautomerRemoveAromatic(_Molecule* molecule);
int TautomerWalker(int depth, _Center* from, _Center* to);
int Permutation2(int k, int* array, int n);
// The smallest subset >= from (the largest <= from when down) of size bits among n; false past the end.
bool subsetWithSize(std::uint64_t from, int size, int n, bool down, std::uint64_t* out);

}  // namespace qv::inline model

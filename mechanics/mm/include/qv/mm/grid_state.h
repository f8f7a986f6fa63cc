// What the cell-grid nonbonded methods keep in a calculation between evaluations: the charge
// groups in use with their centroids, charges and weights, the touching list of the grid with
// cut-offs, its group-pair lists, the relative cell offsets and the per-level snapshots, with the
// far-level snapshot of the pair-list method. The operations live in mechanics/nonbonded
// (qv/nonbonded/grid_drivers.h, qv/nonbonded/nb_pairs.h).
#pragma once

#include "qv/mm/pair_list.h"

#include <cstdint>
#include <vector>

namespace qv::mm {

struct MmGridState {
  bool ready = false;  // the grid set-up ran for this calculation
  // Charge groups in use: the molecule's, or one group per atom when it has none.
  std::int32_t nGroups = 0;
  std::vector<std::int32_t> groupFirst, groupLast, groupFragment, atomGroup;
  std::vector<double> groupCentroid;  // 3 per group
  std::vector<double> groupCharge, groupWeight;

  // Touching list: rows of a group with its partner groups in touching cells.
  std::int32_t touchPairCap = 0, touchPairCount = 0, touchBlockCap = 0, touchBlockCount = 0;
  std::vector<double> touchBlocks;  // 9 per atom pair of every listed pair
  std::int32_t touchRowCount = 0;
  std::vector<std::int32_t> touchRowGroup, touchPartner, touchPairBlock, touchRowStart;
  std::vector<unsigned char> touchClose;
  PairList touchingGroupPairs;  // group pairs with an atom pair closer than TOUCH x R*
  PairList touchScratch;

  // Relative cell offsets of the grid with cut-offs (3 ints each), made for these limits.
  std::vector<std::int32_t> nearOffsets, midOffsets, farOffsets;
  double offsetLimits[4] = {-1, -1, -1, -1};  // edge, near, mid, cut-off they were made for
  std::vector<std::int32_t> heads[3];

  // Per level (0..4).
  std::int32_t levelPairCount[5] = {};
  double energyEstimate[5] = {};
  double maxForceDev[5] = {}, rmsForceDev[5] = {}, maxMove[5] = {}, rmsMove[5] = {};
  std::vector<double> savedCoords, savedGrad;  // 3N per level
  std::vector<double> atomEnergy;              // 2N per level
  std::vector<double> levelHessDiag;           // 6N per level
  std::vector<double> levelHessGroup;          // 9 x groupPairTotal per level
  std::vector<std::int32_t> groupBlockStart;   // per group, -1 for a group of one atom
  std::int32_t groupPairTotal = 0;
  std::vector<double> moveScratch;
  // The far-level snapshot of the pair-list method.
  std::vector<double> farSnapCoords, farSnapGrad;
  double farSnapEnergy = 0;
};

}  // namespace qv::mm

// The calculation data of a mechanics molecule: atom types, charges, term tables, pair lists,
// energy components, counters, work arrays and the minimiser's variables. The force-field driver
// builds it on its first pass and reuses it until a rebuild; freeing the molecule frees it.
// Owned arrays are vectors (empty = absent); views point into the molecule and are never freed.
#pragma once

#include "qv/mm/grid_state.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/oct_grid.h"
#include "qv/mm/pair_list.h"

#include <cstdint>
#include <vector>

namespace qv::mm {

struct MmMolecule;
struct BondTable;

inline constexpr int kMmEnergySlots = 41;
// Energy components (kcal/mol) by slot.
enum MmEnergySlot : int {
  E_TOTAL = 0, E_STRETCH = 1, E_BEND = 2, E_STRETCHBEND = 3, E_OOP = 4, E_TORSION = 5,
  E_ELEC14 = 6, E_VDW14 = 7, E_ELECTOUCH = 8, E_VDWTOUCH = 9, E_ELECNEAR = 10, E_VDWNEAR = 11,
  E_ELECMID = 12, E_VDWMID = 13, E_ELECFAR = 14, E_VDWFAR = 15, E_CONSTRAINT = 17, E_SOLVATION = 18,
  E_SOFTWALL = 19
};

struct MmRing {
  std::int32_t atomCount = 0;
  std::vector<std::int32_t> atoms;
};

// Where each entry of the solver's pattern takes its value from in the stored Hessian: found once
// for a pattern and map, then reused every cycle. The pattern and map it was found for are kept to
// tell when it is stale.
struct HessPatternGather {
  std::int32_t nAtoms = -1;
  std::vector<std::int32_t> ia, ja, rowStart, partner, valueStart;
  std::vector<std::int64_t> slot;  // per entry: offset in hessValues, -1 none
  std::vector<std::int32_t> diag;  // per entry: 6 atom + diagonal slot within an atom's block, -1 otherwise
};

// The minimum-degree ordering of the last pattern the minimiser ordered (IA, JA as built, before
// the reordering).
struct PatternOrdering {
  std::vector<std::int32_t> ia, ja, perm, invPerm;
  bool valid = false;
};

struct MmCalcData {
  MmMolecule* mol = nullptr;
  std::int32_t nAtoms = 0;
  std::int32_t nCoords = 0;
  std::vector<std::int32_t> atomTypes;
  std::vector<double> solvParams;
  // Half the minimum-energy radius (R* = A alpha^(1/4)) of each atom's MMFF94 type, the
  // solvation's Coulomb sphere; empty when the fill has no such type data.
  std::vector<double> typeVdwRadii;
  std::int32_t termStoreCap = 0;
  std::int32_t nStretch = 0;
  std::int32_t nStretch2 = 0;
  std::int32_t nConsStretch = 0;
  std::vector<std::int32_t> stretchAtoms;  // 2 per term, 0-based
  std::vector<double> stretchK;            // negative: switched off
  std::vector<double> stretchR0;
  std::vector<std::int32_t> stretchAux;
  std::vector<std::int32_t> bondTypeMmff;     // per stretch row: MMFF94 bond-type index
  std::vector<std::int32_t> firstStretchRow;  // per atom: first row whose smaller atom it is, -1
  std::vector<double> stretchAux2;
  std::int32_t bendSlots = 0;
  std::int32_t nBend = 0;
  std::int32_t nLinear = 0;
  std::vector<std::int32_t> bendAtoms;  // 5 per slot: stretch ab, stretch bc, a, b, c
  std::vector<double> bendParams;       // 4 per slot
  std::int32_t oopCap = 0;
  std::int32_t nOop = 0;
  std::vector<std::int32_t> oopAtoms;  // 8 per term
  std::vector<double> oopK;
  std::vector<double> oopParams;  // 4 per term
  std::int32_t nTorsion = 0;
  std::vector<std::int32_t> torsionAtoms;  // 8 per term
  std::vector<double> torsionParams;       // 4 per term
  std::vector<double> torsionExtra;
  std::int32_t nRepTorsion = 0;
  std::vector<std::int32_t> repTorsionRows;  // 8 per row: copies of torsion rows
  double ffConstant = 0;
  double elec14FactorUsed = 0.75, vdw14FactorUsed = 1.0;  // the 1-4 factors in force
  std::int32_t nDummyAtoms = 0;
  std::int32_t nLigandPoints = 0;
  std::vector<double> ligandK;             // 0 centroid, > 0 active, < 0 off
  std::vector<std::int32_t> ligandMembers;  // 32 per point: point atom, count (<= 30), members
  std::vector<std::int32_t> ligandAux;
  std::int32_t nCentroidRestr = 0;  // centroid restraint rows after the ligand rows
  std::int32_t vdwTypeCount = 0;
  std::vector<std::int32_t> vdwIndex;
  std::vector<double> vdwParamA, vdwParamB;
  std::vector<double> vdwParamC;
  std::int32_t nNonbondedPairs = 0;
  PairList nbLists[7];  // 1-4, touching, near, mid, then the drivers' own
  std::int32_t mpClassCounts[4] = {};
  std::int32_t reuseMark = 0;
  PairList ignored14;
  PairList ignored15x;
  PairList extra14;
  PairList extraShortRange;
  PairList shortRangePairs;
  PairList pairs15x;
  PairList exclPairs13;   // 1-3 pairs of angles that got no term
  PairList exclPairsX50;  // 1-3 pairs at unclassifiable extended-type centres
  PairList groupPairs;
  std::int32_t nExtraTerms = 0;
  std::vector<unsigned char> extraTermRecs;  // 32-byte records
  std::int32_t geomStoreLen = 0;
  std::int32_t geomStoreMark = -1;
  std::vector<double> geomStoreA, geomStoreB;
  std::int32_t droppedBends = 0, droppedLinear = 0, droppedTorsions = 0, droppedOop = 0,
               zeroedStretches = 0, droppedCosAngles = 0;
  MmCutoffs cutoffs{};
  double smoothCoef[3] = {};
  PairList movedPairs[6];
  std::vector<double> partialCharges;
  std::vector<double> formalCharges;
  std::vector<double> termStore;  // 2 per term
  double energy[kMmEnergySlots] = {};
  std::vector<double> gradByKind;      // 9 blocks of 3n
  std::vector<double> savedGradient;   // 6n; the first 3n: last gradient
  double kindSumA[9] = {};   // per segment: sum of squared atom gradients (reduced variables)
  double kindSumB[45] = {};
  double gradSegMax[9] = {};  // per segment: largest squared atom gradient (reduced variables)
  std::vector<double> mpFieldA;
  std::vector<double> atomPairEnergy;  // 2m blocks of n
  // The last frozen-free nonbonded report (kcal/mol): Coulomb and van der Waals.
  double frozenElec = 0, frozenVdw = 0;
  std::vector<double> mpFieldB;
  std::vector<double> ffWork1;  // 3 per atom
  std::vector<double> ffWork2;
  std::vector<double> amberPairBlocks;
  std::vector<double> atomPolarizability;  // per atom, polarisable AMBER codes
  std::int32_t sybylCount = 0;
  std::int32_t nHarmBend = 0;
  std::int32_t nAngleCons = 0;
  std::vector<std::int32_t> harmBendAtoms;  // 5 per term
  std::vector<double> harmBendParams;       // theta0 (rad), k
  std::int32_t cosAngleCap = 0;
  std::int32_t nCosAngle = 0;
  std::int32_t cosAngleConsStart = 0;
  std::vector<std::int32_t> cosAngleAtoms;  // 5 per term; below 0: a ligand point
  std::vector<double> cosAngleParams;       // 5 per term
  std::int32_t nTorsionCons = 0;
  std::vector<std::int32_t> torsionConsAtoms;  // 8 per term
  std::vector<double> torsionConsParams;       // phi0, cos phi0, sin phi0, k
  std::int32_t nConsDistance = 0, nConsAngle = 0, nConsDihedral = 0, nConsPlanar = 0;
  std::vector<std::int32_t> consTermMap;
  std::vector<double> consSaved;  // 2 per constraint
  std::int32_t nRings = 0, nRings2 = 0;
  std::vector<MmRing> rings, rings2;
  std::vector<unsigned char> ringData, ringAux;  // 24 bytes per atom
  std::vector<std::int32_t> atomRings;  // 6 ring numbers per atom, -1 free
  std::int32_t nVar = 0;
  std::int32_t nHessPairs = 0;
  std::vector<std::int32_t> coordDefA;
  std::vector<std::int32_t> coordDefB;
  std::vector<double> cartScratch;
  std::int32_t symActive = 0;
  std::int32_t nUniqueAtoms = 0;
  std::int32_t symOrder = 0;
  const double* symOps = nullptr;  // view
  std::vector<std::int32_t> uniqueImages;
  std::vector<double> symWeight;
  std::vector<std::uint8_t> symAtomFlags;
  std::int32_t hessLevel = 0;
  PairList pcgList;
  std::int32_t hessLevelB = 0;
  std::int32_t nHessBlocks = -1;
  // Sparse Hessian storage.
  std::int32_t hessCapacity = 0, hessEntryCount = 0, hessBlockCount = 0;
  std::vector<std::int32_t> hessRowStart, hessPartner, hessPairClass, hessValueStart;
  std::vector<double> hessValues, hessMidDiag, hessFarDiag;
  // Intra-group blocks of the cut-off grid's group switch: 9 per atom pair of a charge group
  // (row-major, rows the lower atom), at gridState.groupBlockStart; empty when none were formed.
  std::vector<double> hessGroupBlocks;
  std::vector<std::int32_t> hessGroupStart, hessGroupPairs;
  std::int32_t gridPairCap = 0, gridPairCount = 0, gridBlockCap = 0, gridSpare = 0;
  std::vector<unsigned char> gridPairBlocks;  // 648 bytes per pair
  std::int32_t gridPairTotal = 0;
  std::vector<std::int32_t> gridStart, gridPairA, gridPairB, gridIndex;
  std::vector<std::uint8_t> gridPairFlags;
  std::vector<double> gridWork;
  double hessDiagMax = 0;
  HessPatternGather hessGather;
  std::int32_t pcgWorkSize = 0;
  const std::int32_t* pcgIA = nullptr;
  const std::int32_t* pcgJA = nullptr;
  const double* pcgA = nullptr;
  std::vector<double> hessScratch;
  std::vector<double> hessDense;  // the minimiser's column-major copy of a small, full Hessian
  std::vector<unsigned char> cellGrid;
  OctGrid octGrid;  // the sorted cell grid of the grid methods
  MmGridState gridState;  // groups, touching list, offsets and snapshots of the grid methods
  std::vector<unsigned char> cutRecsA, cutRecsB, cutRecsC;  // 12-byte records
  std::int32_t nCutRecsA = 0, nCutRecsB = 0, nCutRecsC = 0;
  std::vector<std::int32_t> cutIndexA, cutIndexB, cutIndexC;
  // Minimiser work fields.
  PatternOrdering lastOrdering;
  std::int32_t minCount = 0;
  std::vector<double> minCoordsA, minCoordsB;
  std::vector<double> minWork1, minWork2, minWork3, minWork4;
  std::vector<std::int32_t> minInt1, minInt2, minInt3;
  std::int32_t minWordA = 0, minWordB = 0;
  std::vector<double> minWork5;
  std::vector<std::int32_t> minInt4, minInt5;
  std::int32_t minWordC = 0;
  std::vector<double> minWork6, minWork7;
  std::vector<double> solvWork;  // 2 per atom
  BondTable* bondTable = nullptr;          // view
  std::int32_t* typeHints = nullptr;       // view
  std::int32_t* elements = nullptr;        // view
  std::vector<char> typeNames;             // 8 per atom
  std::int32_t* movable = nullptr;         // view
  char* labels = nullptr;                  // view
  std::int32_t labelWidth = 0;
  std::uint32_t runFlags = 0, modelFlags = 0;
  std::int32_t verbosity = 0;
  std::int32_t nEnergyEvals = 0, nGradEvals = 0, nHessEvals = 0;
  std::int32_t optSpare2 = 0;
  // What fixCons changed beyond counts and saved constants (term moves, switched-off stretches,
  // pairs taken out of lists), so unsetCons puts every list back in its order.
  std::vector<std::int32_t> consUndoLog;
  std::int32_t atomCountWarned = 0;  // the variables' "Some atoms not updated" line, once per record
};

}  // namespace qv::mm

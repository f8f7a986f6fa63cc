// The pharmacophore matcher object: the template turned into slots grouped in sets of equal type
// code, with distance windows, paired empties and excluded volumes; and the molecule-side members
// a match run fills.
#pragma once

#include "qv/align/cfd.h"

#include <cstdint>
#include <vector>

namespace qv::align {

inline constexpr std::int32_t kPharmMaxEmpties = 8;
inline constexpr std::size_t kPharmErrTextSize = 256;

struct PharmSlot {
  std::uint32_t code = 0;
  std::int32_t group = -1;  // -1: free while slots are filled
  std::int32_t inputIndex = 0;
  double x = 0, y = 0, z = 0;
  std::int32_t numEmpties = 0;
  double emptyXyz[kPharmMaxEmpties][3] = {};
  std::int32_t emptyCenter[kPharmMaxEmpties] = {};
  double radius = 0;
  double weight = 0;
  std::int32_t priority = 0;
  double emptyRadius[kPharmMaxEmpties] = {};
  double emptyWeight[kPharmMaxEmpties] = {};
  std::int32_t emptyPriority = 0;
};

struct PharmMolGroup {
  std::uint32_t code = 0;
  std::int32_t group = -1;
  std::int32_t inputIndex = 0;
  double x = 0, y = 0, z = 0;
  std::int32_t numSecondParts = 0;
  double secondXyz[kPharmMaxEmpties][3] = {};
};

struct cfdAlignment {
  double score = 0;
  double dist2 = 0;
  std::int32_t numFitted = 0;
  std::int32_t goodCount = -1;
  double transform[16] = {};
  std::vector<std::int32_t> groupMap;
  double exclusion = 0;
  std::int32_t pass = 0;
};

struct Pharmacophore {
  std::int32_t numCenters = 0;
  std::int32_t numSlots = 0;
  std::int32_t numSets = 0;
  std::int32_t numMustFit = 0;
  std::int32_t numPairedSlots = 0;
  std::int32_t numOkToMiss = 0;
  std::int32_t loadedMode = -1;
  std::vector<PharmSlot> slots;
  std::vector<std::int32_t> setFirst, setLast;
  std::int32_t hphobeSet = -1;
  double hphobeMinGap2 = 0;
  std::int32_t numExcluded = 0;
  std::vector<double> exclXyz, exclRadius;
  std::vector<double> distLo, distHi;  // numSlots x numSlots, row-major
  std::vector<unsigned char> mustFitPair;
  std::vector<unsigned char> slotChanged;
  std::vector<unsigned char> badPair, badPairWork;
  std::vector<std::int32_t> badCount;
  std::vector<std::int32_t*> setDigits;  // views into slotCandidate
  std::vector<std::int32_t> slotCandidate;
  std::vector<std::int32_t> slotGroup;
  std::int32_t totalEmpties = 0;
  std::vector<std::int32_t> pairedSlot;
  std::vector<std::int32_t> emptyOffset;
  std::vector<std::int32_t> emptyDigits;
  std::vector<std::int32_t> emptyNeeded;
  std::vector<std::int32_t> emptyAvail;
  std::int32_t keepWindow = 2;
  std::int32_t checkCollisions = 0;
  std::int32_t tryMirror = 0;
  std::int32_t numMolCenters = 0;
  std::int32_t maxGroup = 0;
  std::vector<std::int32_t> numCandidates;
  std::vector<PharmMolGroup> molGroups;
  std::vector<std::vector<PharmMolGroup*>> candidates;
  std::vector<double> centerRole;
  std::vector<unsigned char> hphobeClash;
  std::int32_t numBulk = 0;
  std::vector<double> bulkXyz, bulkMoved;
  std::int32_t bestLevel = 0;
  std::vector<std::vector<cfdAlignment>> results;  // indexed by level
  std::int32_t printLevel = 0;

  // Prepares the template; 0, or 1, 2, 4, 5, 6 with a message in errText.
  std::int32_t initPharm(std::int32_t n, const CfdCentre* centres, std::int32_t printLevel, char* errText);
  // Enumerates, fits and keeps the assignments of the loaded molecule; 0, 8, 10 or 11.
  std::int32_t getMatches(std::int32_t* keptOut, std::int32_t preFit, std::int32_t hphobeTest, std::int32_t fitType,
                          std::int32_t minGood, char* errText);
  // The index-th kept alignment, best level first; 1 when there is none.
  std::int32_t getAlignNum(std::int32_t index, double* score, double* dist2, std::int32_t* numFitted,
                           double* transform, std::int32_t* groupMap) const;
  std::int32_t keptCount() const;
};

// Steps n digits through the injective n-tuples of 0 .. m-1; -1 when m < n, 0 for a new tuple,
// 1 when exhausted. A first digit below 0 starts again.
std::int32_t nextInjectiveTuple(std::int32_t m, std::int32_t n, std::int32_t* digits, unsigned char* changed);

// Loads the molecule's centres and matches them; 0, 7, 8, 9, 12, -1, or the code of getMatches.
std::int32_t getCfdMatches(Pharmacophore* pharm, std::int32_t numCenters, const CfdCentre* centers,
                           std::int32_t mode, std::int32_t checkCollisions, std::int32_t tryMirror,
                           std::int32_t* numMatches, char* errText);

// Moves the molecule onto the best match with its template; the kept count, 0, or below 0.
std::int32_t alignMolPharm(mm::MmMolecule* mol, double radiusFactor, double* bestScore,
                           std::int32_t printLevel);

// A matcher for the template, or null with the reason in errText (256 characters).
Pharmacophore* getPharm(std::int32_t n, const CfdCentre* centres, std::int32_t printLevel, char* errText);
void freePharm(Pharmacophore* matcher);
std::int32_t multiplyPharmRadii(Pharmacophore* matcher, double factor);

// Codes of second parts (paired empties) of a main centre's group.
bool isCfdSecondPart(std::uint32_t code);

}  // namespace qv::align

// The mechanics molecule record and its API: every program that runs a mechanics calculation
// creates one, sets atoms, bonds, constraints and keyword lines, checks it, runs it and frees it.
// Atom numbers in the API are 1-based; per-atom arrays are indexed from 0. Arrays are vectors
// (empty = absent); freeing the molecule frees everything it owns.
#pragma once

#include "qv/io/prop_dict.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/pair_list.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::align {
struct CfdHolder;
struct Pharmacophore;
}  // namespace qv::align

namespace qv::mm {

struct MmBondRecord {
  std::int32_t index;
  std::int32_t atomA;  // 0-based internal index
  std::int32_t atomB;
  std::int32_t order;
};

// Constraint kinds.
enum MmConsType : std::int32_t {
  CONS_DISTANCE = 1, CONS_ANGLE = 2, CONS_DIHEDRAL = 3, CONS_PLANE = 4, CONS_SHAKE = 5,
  CONS_NOE = 6, CONS_NOE2 = 7
};

struct MmConstraint {
  std::int32_t type = 0;
  std::int32_t a = 0, b = 0, c = 0, d = 0;  // 1-based, 0 where unused
  double value = 0;                         // Angstrom or degrees
  double value2 = 0;
};

struct MmPin {
  double x = 0, y = 0, z = 0;
  double radius = 0;
  double spare1 = 0, spare2 = 0;
};

inline constexpr std::int32_t kHintWidth = 32;    // bytes per type-hint slot
inline constexpr std::int32_t kLabelWidth = 32;   // label slot width at creation
inline constexpr std::size_t kKeywordTextLimit = 2048;

// The charge-group terms of the neighbour-list mode: group centres, switches, contact tracking,
// the group-distance histogram and the neighbour-list state.
struct MmGroupTerms {
  std::vector<double> centres;             // 3 per group
  std::vector<char> donorAcceptor;         // per atom 'D' (donor hydrogen), 'A', or empty: none
  std::vector<std::int32_t> donorHydrogen;  // per atom: the hydrogen of a donor
  std::vector<double> radius, depth;       // per atom, for van der Waals mode > 0
  std::int32_t elecOn = 1;                 // 0 switches every charge off
  std::int32_t vdwMode = -1;               // < 0 type-pair tables, buffered; 0 none; > 0 per-atom values
  std::int32_t trackContacts = 0;
  double contactDistance = 0, contactRamp = 0;
  PairNode* contacts = nullptr;
  PairNode* donorPairs = nullptr;
  std::int32_t histogram[200] = {};
  double histogramRange = 20.0;
  std::int32_t turnOn = 0;  // 1 skips the group terms; other non-zero values ramp them in
  std::vector<double> reference;  // coordinates at the last displacement check
  double displacement = 0, skin = 2.0;
  std::int32_t verletByAtom = 0;  // the neighbour-list mode lists atom pairs instead of groups
  MmGroupTerms() = default;
  MmGroupTerms(const MmGroupTerms&) = delete;
  MmGroupTerms& operator=(const MmGroupTerms&) = delete;
  ~MmGroupTerms() {
    freePairNodes(&contacts);
    freePairNodes(&donorPairs);
  }
};

// A residue of the deck's BEGINRES block: its name and its atoms (indices from 0).
struct MmResidue {
  std::string name;
  std::vector<std::int32_t> atoms;
};

struct MmMolecule {
  std::int32_t atomCapacity = 0;
  std::int32_t atomCount = 0;
  std::int32_t inputBondCount = 0;
  std::int32_t firstDeckLine = 0;  // deck line number of the first atom line, for messages (0: not known)
  std::uint32_t runFlags = 0;
  std::uint32_t modelFlags = 0;
  std::int32_t rebuildFlag = 1;
  std::int32_t maxCycles = 0;
  MmOptions opts{};
  MmCutoffs cutoffs{};
  std::vector<std::int32_t> elements;
  std::vector<std::int32_t> typeHints;
  std::vector<MmResidue> residues;  // from the deck, when it names them
  std::vector<double> extraVectors;  // 3 per atom, or empty
  std::vector<char> labels;          // (atomCapacity + 1) slots of labelWidth bytes
  std::int32_t labelWidth = kLabelWidth;
  std::vector<double> coords;      // 3 per atom, Angstrom
  std::vector<double> velocities;  // 3 per atom, or empty
  std::vector<double> auxGradient;
  std::int32_t bondCount = 0;
  std::int32_t bondCapacity = 0;
  std::vector<MmBondRecord> bonds;
  std::vector<std::vector<std::int32_t>> atomBonds;  // per atom: its bond records, oldest first
  std::unique_ptr<BondTable> bondTable;
  std::int32_t bondTableSize = 0;
  std::int32_t consCount = 0;
  std::int32_t consCapacity = 0;
  std::int32_t thawConsCount = 0;
  std::vector<MmConstraint> constraints;
  std::vector<std::int32_t> movable;  // 1 free, 0 frozen, > 1 rigid-group number
  std::int32_t pinCount = 0;
  std::vector<std::int32_t> pinAtoms;
  std::vector<MmPin> pins;
  // Driver state.
  std::vector<double> savedCoords;
  std::vector<double> symOps;  // 9 per operation
  std::vector<std::int32_t> symAtomMap;
  std::vector<std::int32_t> symUniqueFlags;
  std::vector<std::int32_t> symWork;
  char pointGroup[4] = {};
  char methodName[33] = {};  // the force field's name of the last rebuild pass ("MMFF94", "X-ForceField")
  std::int32_t symAxisOrder = 0;
  std::int32_t symOpCount = 0;
  std::int32_t symUniqueCount = 0;
  std::int32_t symDof = 0;
  std::int32_t resultFlags = 0;
  std::int32_t verbosity = 0;
  std::int32_t stepCount = 0;
  double currentEnergy = 0;
  double gradNorm = 0;
  double cpuTime = 0;
  std::vector<double> denseHessian;  // 3n x 3n
  double boxSize[3] = {};
  std::int32_t periodicAxes[3] = {1, 1, 1};  // 1: the cell repeats along that axis
  double virial = 0, wallVirial = 0;         // cleared by every energy evaluation
  std::int32_t restraintsOff = 0;            // 1 or more suspends every restraint term
  std::vector<double> atomWeights;           // per atom: group centres and gravity (empty: none)
  MmGroupTerms groupTerms;
  double elec14Factor = -1, vdw14Factor = -1;  // requested 1-4 factors; negative: the force field's own
  std::int32_t runMode = 0;
  std::vector<double> publishedCoords;
  double publishedEnergy = 0, publishedGradNorm = 0;
  std::int32_t publishedStep = 0;
  std::int32_t runStatus = 0;  // 0 idle, 1 running, 3 finished, 4 cancelled
  std::atomic<std::int32_t> cancelRequest{0};  // set by the caller; the run polls it and stops
  std::int32_t runResult = 0;                  // the driver's result of a threaded or child run
  std::int32_t childPid = -1;                  // the child of a shared-segment run, until reaped
  std::vector<double> optBufferA, optBufferB;
  double auxResult = 0;
  // Set by a calculation whose template alignment found no match or failed; cleared as it starts.
  bool templateUnmatched = false;
  std::int32_t checkpointEvery = 0, maxCheckpoints = 0;
  std::int32_t checkpointCount = 0;
  std::int32_t checkpointLastStep = -1;  // step of the newest configuration kept (-1: none)
  std::vector<unsigned char> checkpointFrames, checkpointExtras;
  std::int32_t shmKey = 0, shmId = -1, shmDataOffset = 0, shmSize = 0, semId = -1;
  std::vector<double> childCoords;
  std::int32_t recordSize = 0;
  std::mutex publishLock;
  std::thread minimizerThread;
  std::vector<char> hintList;  // hintCapacity slots of kHintWidth bytes
  std::int32_t hintCount = 0, hintCapacity = 0;
  char solventBoxPath[1024] = {};
  std::string keywordText;
  bool hasKeywordText = false;
  // Dynamics words and the state words init_FF sets without a keyword.
  std::int32_t multiStep[2] = {};
  double shakeTol = 1e-8;
  double thermostatQ = -1.0;
  double barostatW = -1.0;
  std::int32_t flagCollisions = 0, flagHBonds = 0;
  std::int32_t randomSeed = -1;
  std::int32_t dynStateI0 = -1, dynStateI1 = 0;
  double dynStateKinetic = 0, dynStateFactor = 2.0;
  std::int32_t dynStateI2 = 0;
  double dynStateD[5] = {};
  double dynStateBig = 247846.6;
  double dynStateMid[3] = {2478.466, 2478.466, 2478.466};
  double dynStateD2[4] = {};
  unsigned char dynStateBytes[32] = {};
  double thermoState[2] = {};
  double thermoBig = 247846.6;
  double baroState[5] = {};
  std::int32_t baroI = 0;
  double baroTensor[9] = {};
  double baroMore[7] = {};
  double referenceTemp = 298.15, dynScale = 1.0;
  std::int32_t nbTrackI = 0;
  double nbTrackD = 0;
  std::int32_t nbTrackEvery = 10;
  // Groups and charge-group tables.
  std::vector<std::int32_t> groupFirst, groupLast;
  std::int32_t groupCount = 0;
  std::vector<std::int32_t> fragmentFirst, fragmentLast;  // positions, in group order
  std::int32_t fragmentCount = 0;
  std::vector<std::int64_t> cellTable;  // one per-atom 8-byte table of the non-bonded code
  std::vector<std::int32_t> chargeGroupOrder, chargeGroupInverse, chargeGroupOfAtom, chargeGroupRange;
  double groupStateD = 0;
  std::int32_t groupStateI = -1;
  double hbondCut = 7.0;
  PairList pairListA, pairListB;
  std::int32_t orientationState = 0;
  double orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double centreShift[3] = {};
  std::vector<std::int32_t> atomOrder;   // input index -> internal index
  std::vector<std::int32_t> inputOrder;  // internal index -> input index
  bool atomsReordered = false;           // the freeze-range reorder runs once
  std::unique_ptr<MmCalcData> calcData;
  std::unique_ptr<io::PropEntry>* propDict = nullptr;  // null: the back end's dictionary
  std::int32_t charge = 0, multiplicity = 1;
  std::int32_t setupStatus = 0;
  std::vector<std::int32_t> isomerPrint;
  std::vector<std::int32_t> savedElements;
  align::CfdHolder* centres = nullptr;
  align::CfdHolder* templateCentres = nullptr;
  align::Pharmacophore* pharmMatcher = nullptr;
  // Frees the centre lists and the matcher: set by the alignment code that hangs them on the
  // molecule (qv/align/cfd.h: attachAlignmentRelease), called by freeMmMolecule.
  void (*releaseAlignment)(MmMolecule* mol) = nullptr;
  std::int32_t serial = 0;
  std::int32_t keyLineCount = 0;

  char* label(std::int32_t index) { return labels.data() + static_cast<std::size_t>(index) * labelWidth; }
  const char* hint(std::int32_t k) const { return hintList.data() + static_cast<std::size_t>(k - 1) * kHintWidth; }
  MmMolecule() = default;
  MmMolecule(const MmMolecule&) = delete;
  MmMolecule& operator=(const MmMolecule&) = delete;
};

// Process-wide state of the library.
extern std::int32_t MmMolecule_Count;
extern std::int32_t MM_it_cnt;
extern std::FILE* tmpFile;
extern const char (&MM_at_label)[115][4];  // element symbols; 112-114 spelled as numbers

MmMolecule* createMmMolecule(std::int32_t maxAtoms, std::int32_t maxConstraints, const char* keywordLine,
                             std::int32_t* statusOut);
void initMmMolecule(MmMolecule* mol, std::int32_t maxAtoms, std::int32_t maxConstraints, const char* keywordLine,
                    std::int32_t* statusOut);
void freeMmMolecule(MmMolecule* mol);
// Stops a run still going beside the caller before its data go: a thread (mode 2) is asked to
// stop and joined; a child this side started (mode 1) is terminated and reaped and its segment
// removed.
void stopMmRun(MmMolecule* mol);
// Owning handle for callers that prefer it.
struct MmMoleculeDeleter {
  void operator()(MmMolecule* m) const { freeMmMolecule(m); }
};
using MmMoleculePtr = std::unique_ptr<MmMolecule, MmMoleculeDeleter>;

std::int32_t setMmAtom(MmMolecule* mol, std::int32_t atomNumber, std::int32_t element, const char* label,
                       const char* hint, const double* xyz, std::int32_t frozenCode);
std::int32_t modMmAtom(MmMolecule* mol, std::int32_t atomNumber, std::int32_t offset, const double* xyz,
                       const double* charge);
std::int32_t getMmAtom(const MmMolecule* mol, std::int32_t index, double* xyzOut);
std::int32_t setMmBond(MmMolecule* mol, std::int32_t atomA, std::int32_t atomB, std::int32_t order);
std::int32_t delMmBond(MmMolecule* mol, std::int32_t atomA, std::int32_t atomB);
std::int32_t resetMmCons(MmMolecule* mol, std::int32_t count);
std::int32_t setMmCons(MmMolecule* mol, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                       double value, std::int32_t type);
std::int32_t setMmKeys(MmMolecule* mol, const char* text);
std::int32_t setMMpropDict(MmMolecule* mol, std::unique_ptr<io::PropEntry>* dict);
void privateIO(const char* text);
void loadElementLabel(char* buffer, std::int32_t element, std::int32_t number);
void loadElementLabels(char* buffer, std::int32_t width, std::int32_t count, const std::int32_t* elements);

// Moves atom slot from to slot to (from < to), shifting the atoms between down by one, in every
// per-atom array of the molecule and both order maps.
void moveAtomSlot(MmMolecule* mol, std::int32_t from, std::int32_t to);
void remapFrozenAts(MmMolecule* mol);

// Options: defaults, and the per-atom force-field type hints.
void init_FF(MmMolecule* mol);
void deriveCutoffs(const MmOptions& opts, MmCutoffs& cutoffs);
void addAtomTypeHint(std::int32_t atomIndex, const char* text, std::vector<char>* hintList, std::int32_t* hintCount,
                     std::int32_t* hintCapacity, std::int32_t* typeWords);

}  // namespace qv::mm

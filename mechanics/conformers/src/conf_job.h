// The conformer program's job record and the routines that fill it: the input file, the
// keywords, the rotors, the random numbers and the reports every method uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::conformers {

inline constexpr double kNoEnergy = 1e38;
inline constexpr double kHartreeKcal = 627.50956;  // kcal/mol per hartree of this program
inline constexpr std::size_t kMaxKeywordText = 4051;
inline constexpr std::size_t kMaxJobPath = 1023;
inline constexpr int kConfFailed = -10;   // a failure that ends the job with status 1
inline constexpr int kConfStopped = -14;  // a termination request ended the search

// Option bits of ConfJob::optionBits.
enum : std::uint32_t {
  kBitMaxConfs = 1u << 0,
  kBitMaxIter = 1u << 1,
  kBitWindow = 1u << 2,
  kBitStartTemp = 1u << 3,
  kBitFrozen = 1u << 4,
  kBitConstrain = 1u << 5,
  kBitKeepAll = 1u << 9,
  kBitFindBoa = 1u << 10,
  kBitSkipProp = 1u << 11,
  kBitIgnoreNoe = 1u << 12,
  kBitThor = 1u << 14,
  kBitDryRun = 1u << 17,
  kBitRotorsFromFile = 1u << 18,
  kBitIgnoreUserSel = 1u << 19,
  kBitReprune = 1u << 20,
  kBitNewSys = 1u << 21,
  kBitPostSolvent = 1u << 22,
  kBitNoSymmetry = 1u << 6,
  kBitKeepSym = 1u << 7,
  kBitNoRigid = 1u << 8,
  kBitPassNoe = 1u << 13,
  kBitIgnoreWarn = 1u << 15,
  kBitKeepVerbose = 1u << 16,
  kBitUsePharm = 1u << 23,
};

struct ConfAtom {
  int element = 0;
  int type = 0;
  int frozen = 0;
  int chirality = 0;
  std::string label;
  double x = 0, y = 0, z = 0;
};

struct ConfBond {
  int a = 0, b = 0;  // 0-based
  int folds = 0;
  int type = 1;  // 1 single, 2 double, 3 triple, 5 aromatic
};

// A name from a SUBSTRUCTURE section (blanks allowed) for an atom or a bond (0-based index).
struct SubstructureName {
  int index = 0;
  std::string name;
};

// A ring entry: a cycle of atoms starting at its corner (atoms[0]), in ring order. As a flip it
// carries its fold count and, for a six-ring whose opposite corner flips with it, that corner's
// entry. The description bits and substituted positions are filled by the flip selection.
struct ConfRingFlip {
  std::vector<int> atoms;
  int folds = 0;
  int paired = -1;  // index into ConfJob::ringEntries
  unsigned bits = 0;
  int subPos[2] = {-1, -1};   // substituted ring positions (atoms)
  int subAtom[2] = {-1, -1};  // their last non-hydrogen outside neighbour, -1 for none
};

// A distance restraint from NMR: met when an atom of a's group is closer than the bound to an
// atom of b's group (a group: the atom and its equivalent terminal atoms, such as a methyl's
// hydrogens).
struct NoeRestraint {
  int a = -1, b = -1;
  double lower = 0, upper = 0;
  std::vector<int> groupA, groupB;  // further atoms of each group
};

// A constraint of the input file, written into the inputs of the back-end sub-jobs: atoms 0-based
// (k = -1 a distance, l = -1 an angle), the target in A or degrees, and the file's extra value.
struct ConfConstraint {
  int i = -1, j = -1, k = -1, l = -1;
  double target = 0, extra = 0;
};

// One coordinate of an energy profile: atoms (0-based; k = -1 a bond, l = -1 an angle), driven
// from start to end in `steps` equal intervals.
struct DynamicConstraint {
  int i = -1, j = -1, k = -1, l = -1;
  int flags = 0;
  double extra = 0;
  double start = 0, end = 0;
  int steps = 0;
};

struct ConfJob {
  std::string jobDir;  // the job directory as given
  std::string inputPath;
  std::string keywordText;  // after parseConfKeywords
  std::string title, chargeLine;
  std::vector<std::string> names, comments;  // NAMES and COMMENTS entries, without quotes
  std::vector<std::string> propinLines;      // BEGINPROPIN lines as read, line ends kept
  std::vector<ConfAtom> atoms;
  std::vector<ConfBond> bonds;
  bool connectivity = false;
  std::vector<int> rotors;                // indices into bonds
  std::vector<ConfRingFlip> ringEntries;  // from perceiveRings: own rings, then rotated copies
  bool ringsBuilt = false;
  std::vector<int> flips;      // indices into ringEntries
  std::vector<int> atomFolds;  // per-atom flip folds given by a CONFORMER section
  std::uint32_t optionBits = 0;
  int method = 0;  // 1 systematic, 2 Monte Carlo, 3 profile, 4 Hessian test, 5 re-read
  int equilibrium = 0;
  std::string namePrefix;
  int maxConfs = 100;
  int maxIter = 0;  // expected count
  double window = 10.0;
  double startTemp = 5000.0;
  std::int64_t seed = 0;  // 0 or -1: from the clock
  int noOpt = 0;
  int energyUnits = 1;  // 0 kcal/mol, 1 kJ/mol, 2 au
  double sparse = 0;
  double usedSparse = 0;
  int pruneMethod = 0;
  int distanceMeasure = 0;  // 0 torsion distance; 1 and up superposition measures
  double pruneTol = 0;      // cluster analysis stops above it; 0 none
  int printLevel = 0;
  int saveInPropArc = 0;
  int selectionRule = 0;
  int freqPosition = 0;  // where FREQ stood in the keyword text (at least 1); 0 without FREQ
  int subJobMode = 0;    // 0 minimise in the program; 1 mechanics first, then a sub-job; -1 sub-job only
  double energy = kNoEnergy;
  std::string methodWord;
  std::vector<ConfConstraint> constraints;
  std::vector<DynamicConstraint> dyncons;
  std::vector<NoeRestraint> noes;
  int profileMethod = 2;  // 0 SEQ, 1 GRID, 2 TOGETHER
  // Substructure names in the order read, and the SUBOPT lines kept with the limits read from them.
  std::vector<SubstructureName> substructureAtoms, substructureBonds;
  std::vector<std::string> suboptLines;
  int minAtoms = 0, maxAtoms = 0, maxHits = 0;
  // Alignment centres of the CFD sections, one line each, as the mechanics code reads them: the
  // molecule's own and the template's (the last section of each kind).
  std::vector<std::string> cfdCentreLines, cfdTemplateLines;
  int saveTemp = 200;     // SAVETEMP: least CPU seconds between checkpoints of the list
  double noeBias = 0;     // NOEBIAS
  int pharmacophore = 0;  // 1 with USEPHAR: trials are laid onto the template of the CFD sections
  std::string refusal;    // why the keywords were refused: the job's reason for its end
};

// ---- Input file and keywords ----
// Reads the job directory's input file into job; 1, or kConfFailed after printing the error.
int readConfInput(ConfJob& job, const std::string& directory);
// Sets the job's options from a keyword text and blanks the words the program consumes; 0, or
// 1 after " Bad value for '...'" or an unknown search method, with the reason in job.refusal
// (the caller fails the job).
int parseConfKeywords(ConfJob& job, std::string& text);
// Blanks the first whole occurrence of word (case ignored): followed by a blank or the end,
// and starting the line, following a blank, or ending a "CONF:" or "PROP:CONF:" token, which is
// blanked whole. The line keeps its length.
void removeKeyword(std::string& line, const std::string& word);
void removeKeywords(ConfJob& job, const std::vector<std::string>& words);
// Appends the words, each after one blank, once the line's trailing white space is gone; the
// line grows as far as it must, nothing is cut.
void addKeywords(ConfJob& job, const std::vector<std::string>& words);
// The energy units of the printout from the property-input lines: a DEFUNITS word gives KCAL 0,
// KJ 1, AU or HART 2 and anything else 0; without one the units stay as they are.
void parseDefUnits(ConfJob& job, const std::vector<std::string>& lines);
// True when a name prefix stays inside the job directory (one path component, no "..").
bool safeNamePrefix(const std::string& prefix);

// ---- Rotors ----
int chooseSearchMethod(const ConfJob& job);
double expectedConformerCount(const ConfJob& job, int method);
// Chooses the rotatable bonds (fold > 0 in job.bonds) by the selection rules; the rotor list.
int selectTorsions(ConfJob& job);
// The number of torsion positions of one bond: 2 for an amide, else the larger of its ends'
// values (3 for a tetrahedral or two-coordinate end, 2 for a planar or unsaturated one).
int bondFoldValue(const ConfJob& job, int bond);
// Functional-group labels per atom ("Ht", "Me", "Et", "Cnl", "COOH", "OMe", "Npl", ...), given
// in passes so chains grow outward; also describes the rings.
std::vector<std::string> labelFunctionalGroups(ConfJob& job);
// Whether the bond lies in a ring of the molecular graph.
bool bondInRing(const ConfJob& job, int bond);

// ---- Rings and ring flips ----
// Ring entries: for every atom the smallest ring through it (at most atoms - 1 long) starting at
// it, then for atoms of a second ring a copy of that ring rotated to start at them.
int perceiveRings(ConfJob& job);
// Bonded neighbours of every atom (0-based), bonds of an atom to itself left out.
std::vector<std::vector<int>> bondNeighbours(const ConfJob& job);
// The first entry starting at the atom, or -1.
int ringStartingAt(const ConfJob& job, int atom);
// Distinct entries starting at the atom (at most three kept, smallest first); their count.
int ringsOfAtom(const ConfJob& job, int atom, int kept[3]);
bool sameRing(const ConfRingFlip& r1, const ConfRingFlip& r2);
// Description bits and substituted positions of every ring entry.
void describeRings(ConfJob& job);
// Flip values per atom (3 flips, 0 not) by the selection levels of the job's rule.
std::vector<int> selectRingFlips(ConfJob& job);
// Turns per-atom fold counts into the job's flips, pairing opposite six-ring corners; 1, or
// kConfFailed when a counted atom starts no ring.
int setupFlips(ConfJob& job, std::vector<int> atomFolds);
// Reflects the corner of a ring entry (with its substituents) through the plane of its ring
// neighbours and re-places the neighbours' substituents; 0 (nothing moved) when a ring angle
// would close to 1.4 rad or less.
int flipRingCorner(const ConfJob& job, std::vector<double>& xyz, const ConfRingFlip& ring);
// Puts the substituents of a ring corner at torsions of +-120 degrees to the ring; -20 when
// the corner has more than two.
int relaxRingSubstituents(const ConfJob& job, std::vector<double>& xyz, const ConfRingFlip& ring);
// Selection levels of a rule (A admits amide and ester bonds, B restricts rotors and flips).
void selectionLevels(const ConfJob& job, int& levelA, int& levelB, bool& findBoa);

// ---- NOE restraints ----
// Atoms equivalent to a terminal atom: the other terminal neighbours of the same element of its
// one neighbour, given for a methyl-like centre (four neighbours, at least two found) or an
// NH2-like one (three neighbours, exactly one found); empty otherwise.
std::vector<int> equivalentAtoms(const ConfJob& job, int atom);
// Fills the groups of every restraint.
void setupNoeGroups(ConfJob& job);
// Number of the job's restraints that a geometry (3 per atom) satisfies.
int countSatisfiedNoes(const ConfJob& job, const std::vector<double>& xyz);

// ---- Random numbers ----
// The program's own generator (splitmix64 of a 64-bit state), so that a CONFSEED repeats on
// every build and library: uniform in [0, 1).
double confRandom();
void seedConfRandom(std::uint32_t seed);
// The seed drawn from the clock: |t + ((t & 255) << 20) + (t << 31)| in 32-bit arithmetic,
// computed unsigned so nothing overflows; the most negative value maps to the largest.
std::int32_t clockSeed(std::int64_t seconds);

// ---- Reports ----
void getEnergyUnits(const ConfJob* job, double* factor, const char** label);
// The 30-degree sector label of a dihedral (radians).
void torsionLabel(char* text, double angle);
// Boltzmann populations at 298.1 K of the nonzero energies (kcal/mol); prints them and returns
// the partition-function correction to the lowest energy.
double analyzePopulation(const ConfJob& job, const std::vector<double>& energies);
// Every message of the program: "ERROR\n%s\n".
void confError(const char* message);
// "Submitted to computational module(s):" and the local time, as ctime writes it.
void printSubmittedTime();
// "WARNING\n%s\n".
void confWarning(const char* message);

}  // namespace qv::conformers

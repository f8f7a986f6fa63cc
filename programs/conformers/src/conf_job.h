// The conformer program's job record and the routines that fill it: the input file, the
// keywords, the rotors, the random numbers and the reports every method uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::inline conf {

inline constexpr double kNoEnergy = 1e38;
inline constexpr double kHartreeKcal = 627.50956;  // kcal/mol per hartree of this program
inline constexpr std::size_t kMaxKeywordText = 4051;
inline constexpr std::size_t kMaxJobPath = 1023;
inline constexpr int kConfFailed = -10;  // a failure that ends the job with status 1

// Option bits of ConfJob::optionBits.
enum : std::uint32_t {
  kBitMaxConfs = 1u << 0, kBitMaxIter = 1u << 1, kBitWindow = 1u << 2, kBitStartTemp = 1u << 3,
  kBitFrozen = 1u << 4, kBitConstrain = 1u << 5, kBitKeepAll = 1u << 9, kBitIgnoreNoe = 1u << 12,
  kBitThor = 1u << 14, kBitDryRun = 1u << 17, kBitRotorsFromFile = 1u << 18,
  kBitIgnoreUserSel = 1u << 19, kBitNewSys = 1u << 21, kBitPostSolvent = 1u << 22,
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
  int type = 1;      // 1 single, 2 double, 3 triple, 5 aromatic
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
  std::string jobDir;       // the job directory as given
  std::string inputPath;
  std::string keywordText;  // after parseConfKeywords
  std::string title, chargeLine;
  std::vector<ConfAtom> atoms;
  std::vector<ConfBond> bonds;
  bool connectivity = false;
  std::vector<int> rotors;  // indices into bonds
  std::uint32_t optionBits = 0;
  int method = 0;           // 1 systematic, 2 Monte Carlo, 3 profile, 4 Hessian test, 5 re-read
  int equilibrium = 0;
  std::string namePrefix;
  int maxConfs = 100;
  int maxIter = 0;          // expected count
  double window = 10.0;
  double startTemp = 5000.0;
  std::int64_t seed = 0;    // 0 or -1: from the clock
  int noOpt = 0;
  int energyUnits = 1;      // 0 kcal/mol, 1 kJ/mol, 2 au
  double sparse = 0;
  double usedSparse = 0;
  int pruneMethod = 0;
  int printLevel = 0;
  int saveInPropArc = 0;
  int selectionRule = 0;
  double energy = kNoEnergy;
  std::string methodWord;
  std::vector<DynamicConstraint> dyncons;
  int profileMethod = 2;  // 0 SEQ, 1 GRID, 2 TOGETHER
};

// ---- Input file and keywords ----
// Reads the job directory's input file into job; 1, or kConfFailed after printing the error.
int readConfInput(ConfJob& job, const std::string& directory);
// Sets the job's options from a keyword text and blanks the words the program consumes; 0, or
// 1 after " Bad value for '...'" (the caller fails the job).
int parseConfKeywords(ConfJob& job, std::string& text);
// True when a name prefix stays inside the job directory (one path component, no "..").
bool safeNamePrefix(const std::string& prefix);

// ---- Rotors ----
int chooseSearchMethod(const ConfJob& job);
double expectedConformerCount(const ConfJob& job, int method);
// Chooses the rotatable bonds (fold > 0 in job.bonds) by the selection rules; the rotor list.
int selectTorsions(ConfJob& job);
// Whether the bond lies in a ring of the molecular graph.
bool bondInRing(const ConfJob& job, int bond);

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

}  // namespace qv::inline conf

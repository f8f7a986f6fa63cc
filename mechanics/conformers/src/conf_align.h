// Superposition distances between conformers for the cluster analysis: the heavy atoms of two
// conformers, or a few alignment centres of the molecule (polar atoms, ring centroids, branch
// points, chain segments), superimposed by the pharmacophore alignment search.
#pragma once

#include <cstdint>
#include <vector>

#include "conf_job.h"

namespace qv::conformers {

inline constexpr int kCentreRing = 501, kCentreBranch = 502, kCentreChain = 503;

struct AlignCentre {
  std::vector<int> atoms;  // at most 10; the first is the centre's own atom
  int type = 0;            // an atomic number, or kCentreRing, kCentreBranch, kCentreChain
  int mustFit = 0;         // 1 for polar atoms
  double radius = 0;       // 0: the element's radius
  double weight = 0;       // 0: the default rule
};

// One aligned atom or centre: its position in conformer A and in conformer B.
struct AlignEntry {
  int type = 0;
  int mustFit = 0;
  double a[3] = {0, 0, 0};
  double b[3] = {0, 0, 0};
  double radius = 0;
  double weight = 0;
};

// What one pruning pass keeps between its pairs: the entries, the molecule's centres (built on
// the first pair that needs them) and the counts of skipped and run searches.
struct AlignWork {
  std::vector<AlignEntry> entries;
  std::vector<AlignCentre> centres;
  bool centresBuilt = false;
  int skips = 0, searches = 0;
  double seconds = 0;  // time spent in the searches of the pass
};

// Radius of an alignment type: the built-in van der Waals radius of an element, 1.6 otherwise.
double alignTypeRadius(int type);

// The molecule's alignment centres; prints their table when print is set.
std::vector<AlignCentre> findAlignmentCentres(const ConfJob& job, bool print);

// What the search gives back: score, deviation (-1 when not computed), the 4x4 transform (column
// by column) and the number of entries fitted (-1 when the search was skipped).
struct AlignOutcome {
  double score = 0;
  double deviation = -1;
  double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int fitted = 0;
};

// Superimposes B's positions onto A's (modes 1 to 5; 4 and 5 honour the must-fit flags and may
// skip the search when two must-fit entries cannot be paired at their distances). The search's
// status, -1 when skipped.
int alignCentreSets(std::vector<AlignEntry>& entries, int mode, AlignOutcome& out, int printLevel,
                    AlignWork* work);

// Distance measures 1 to 10 over the heavy atoms of two conformers (3 coordinates per atom).
double atomAlignDistance(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b,
                         AlignWork& work, int measure);
// Distance measures 11 and up (measure given minus 10) over the molecule's alignment centres.
double centreAlignDistance(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b,
                           AlignWork& work, int measure);

}  // namespace qv::conformers

// Thinning a conformer list: energy window, duplicates, binning by shape, polarity and dipole, and
// cluster analysis by the torsion distance; with the masses and moments the binning needs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "conf_job.h"
#include "conf_search.h"

namespace qv::conformers {

// Flag bits of pruneConformers.
enum : int {
  kPruneWindow = 1,
  kPruneDuplicates = 2,
  kPruneCluster = 4,
  kPruneNoe = 8,
  kPruneZeroWindow = 16,
  kPruneBinning = 32,
};
inline constexpr int kPruneOutOfMemory = 8;  // the job ends with this status

// Masses per atom from the mass file at path: with no isotope (or 0) the element's mass line,
// -1 the mass-number-0 entry, else that isotope. 0, 6 for a missing file or a bad atomic number,
// 1 for more than four isotopes of one element.
int readIsotopeMasses(const std::string& path, const std::vector<int>& elements,
                      const std::vector<int>* isotopes, std::vector<double>& masses);
// Total mass and the three principal moments (ascending) of positions scaled by 0.529177249,
// about their centre of mass.
void principalMoments(int n, const double* positions, const double* masses, double& totalMass,
                      double moments[3]);

// The torsions the torsion distance compares: one per bond whose ends both have another neighbour,
// through the heaviest of them (the first on a tie). Taken once per conformer, so comparing two is a
// pass over two arrays.
class BondTorsions {
 public:
  explicit BondTorsions(const ConfJob& job);
  std::vector<double> of(const std::vector<double>& xyz) const;
  // Largest folded difference (radians, 0..pi), of b against a or against a's mirror image.
  static double maxDifference(const std::vector<double>& a, const std::vector<double>& b, bool mirrorA);
  // The smaller of the two: mirror images are at 0.
  static double distance(const std::vector<double>& a, const std::vector<double>& b);

 private:
  std::vector<std::array<int, 4>> torsions_;
};

// Largest folded difference of the bond torsions between two conformers (radians, 0..pi).
double maxTorsionDifference(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b);
// The smaller of that and the difference to the mirror image of a: mirror images are at 0.
double conformerTorsionDistance(const ConfJob& job, const std::vector<double>& a,
                                const std::vector<double>& b);
// Same conformer: energies within 1e-6, or within 0.25 kcal/mol and a torsion distance below 0.087.
int isDuplicateConformer(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b,
                         double energyA, double energyB);

// Per conformer: shape (3 I1 / (I1 + I2 + I3))^2, polar surface area, dipole length of the charges.
void computeConformerDescriptors(const ConfJob& job, std::vector<Conformer>& list,
                                 const std::vector<double>& masses, const std::vector<double>& charges);
// Sizes of the five bins of one split of m sorted entries.
std::vector<int> binSizes(int m);
// Binning prune (methods 1 to 9): each of up to 125 bins keeps its lowest member and up to K - 1
// more, the ones farthest in summed torsion distance. Entries not kept get energy 0.
int binConformers(const ConfJob& job, std::vector<Conformer>& list, int method);
// Cluster analysis: removes one member of the closest live pair until MAXCONFS remain (methods
// 0 to 9) or the closest pair is farther than the tolerance (10 to 12). 0, or kPruneOutOfMemory.
int clusterConformers(const ConfJob& job, std::vector<Conformer>& list);

// The pruning pass over a list; 1, or kPruneOutOfMemory after its message.
int pruneConformers(const ConfJob& job, ConformerList& list, int flags, const std::vector<double>& masses,
                    const std::vector<double>& charges);

}  // namespace qv::conformers

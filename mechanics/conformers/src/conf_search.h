// Geometry moves, the conformer list and the search loops of the conformer program.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "conf_job.h"
#include "conf_mechanics.h"

namespace qv::conformers {

// Trials of a Monte Carlo walk per temperature adjustment (the local window).
inline constexpr int kMonteCarloWindow = 10;
// The atoms' labels for printing: the label read, else the element and its count so far.
std::vector<std::string> atomLabels(const ConfJob& job);

// One conformer: its coordinates (3 per atom) and energy (kcal/mol); energy 0 marks a removed
// entry. The signature (sorted heavy-atom distances) tells mirror images and renumbered
// copies of one shape apart from different shapes.
struct Conformer {
  std::vector<double> xyz;
  double energy = kNoEnergy;
  std::vector<double> signature;
  double descriptors[3] = {0, 0, 0};  // binning: shape, polar area, dipole
  int noeCount = 0;                   // NOE restraints the geometry satisfies
  double solvation = 0;               // the part of energy that is solvation (kcal/mol)
};

class ConformerList {
 public:
  ConformerList(const ConfJob& job) : job_(job) {}
  // Offers a minimised trial: -2 outside the window, -3 a duplicate (the lower of the two is
  // kept), else the prune limit (added). A list grown to the limit is clustered down to the
  // job's kept maximum.
  int offer(const std::vector<double>& xyz, double energy, double solvation = 0);
  // MAXCONFS + MAXITER + 2 with KEEPALL, else MAXITER / 4 + 4 MAXCONFS + 2.
  long long pruneLimit() const;
  // Drops the entries above the window and sorts by (energy, order found): a strict order.
  void finish();
  const std::vector<Conformer>& entries() const { return list_; }
  // The entries for the prunes, which remove one by setting its energy to 0.
  std::vector<Conformer>& prunable() { return list_; }
  // Closes the gaps of removed entries, keeping the order.
  void compact();
  double lowest() const;
  // Checkpoints of a running job: from now on every admitted conformer may write the list as
  // molecule directories <prefix><i> in the job (the name prefix, "tempMol" when none was
  // given): on the first admission, then when SAVETEMP CPU seconds have passed (every time
  // under SAVETEMP=0). Directories of an earlier, longer write are removed.
  void enableCheckpoints(bool prefixGiven);
  // Removes the directories of the last checkpoint (a finished job without a name prefix).
  void removeCheckpoints();

 private:
  void checkpoint();
  void writeDirectories(std::size_t count);

  const ConfJob& job_;
  std::vector<Conformer> list_;
  std::vector<long long> found_;  // order of arrival, the tie-break of the sort
  long long arrivals_ = 0;
  bool checkpoints_ = false;
  std::string checkpointPrefix_;
  double lastCheckpoint_ = -1;  // CPU seconds of the last write; below 0 none yet
  std::size_t written_ = 0;     // directories of the last write
};

// Cluster analysis of a list (defined with the other prunes): one member of the closest live pair
// goes until MAXCONFS remain (methods 0 to 9) or the closest pair is farther than the tolerance.
int clusterConformers(const ConfJob& job, std::vector<Conformer>& list);

double dihedral(const std::vector<double>& xyz, int a, int b, int c, int d);
// Atoms moved when the bond (a, b) turns: those reached from b without crossing the bond.
std::vector<int> bondMovers(const ConfJob& job, int a, int b);
void rotateAtoms(std::vector<double>& xyz, int a, int b, const std::vector<int>& movers, double angle);
// Outer atom of a torsion at end atom `end` of bond (end, partner): the heaviest other
// neighbour, the first on a tie; -1 when there is none.
int findTorsionNeighbour(const ConfJob& job, int end, int partner);

// Method 5: the saved conformers of the property archive at proparcPath, offered again with
// single-point energies. 0 done, 1 no archive, kConfFailed missing or inconsistent records.
int rereadConformers(ConfJob& job, ConfMechanics& mech, ConformerList& list, const std::string& proparcPath);

// Handedness of every four-coordinate centre (+1, -1; 0 elsewhere): the sign of the triple
// product of its first three neighbours (in atom order) seen from the centre. A trial whose marks
// differ from the start's has inverted a stereocentre and is refused (-4).
std::vector<int> chiralityMarks(const ConfJob& job, const std::vector<double>& xyz);

// What later trials are judged against: bond lengths and stereocentre marks of the first run.
struct TrialReference {
  bool set = false;
  std::vector<double> lengths;  // per bond
  std::vector<int> marks;       // chiralityMarks of the start, then of the first run
  // Pyramidal three-coordinate atoms of the start (a, b, centre, c): held like the rotors.
  std::vector<std::array<int, 4>> pyramidal;
};
// Checks a minimised trial: -4 when two atoms are within 0.1 A or a stereocentre changed (a
// centre with two hydrogens among its first four neighbours is not one), -5 when a bond is longer
// than 1.25 times its first-run length, else 0. The first call sets the reference; a centre
// that changed then takes its new mark, with a printed warning.
int checkTrialGeometry(const ConfJob& job, const std::vector<double>& xyz, TrialReference& reference);

// Runs the systematic (method 1) or Monte Carlo (method 2) search into the list.
int runSearch(ConfJob& job, ConfMechanics& mech, ConformerList& list);

}  // namespace qv::conformers

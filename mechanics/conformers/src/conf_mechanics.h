// Trial minimisation inside the conformer program: one mechanics molecule for the job, its
// coordinates replaced for every trial, minimised with the job's force field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conf_job.h"
#include "qv/io/prop_dict.h"

namespace qv::mm {
struct MmMolecule;
}
namespace qv::mmdriver {
class MmffServices;
}

namespace qv::conformers {

// A torsion held at its trial value while the rest of the molecule relaxes; atoms 0-based.
struct HeldTorsion {
  int a = -1, b = -1, c = -1, d = -1;
  double degrees = 0;
};

// How a search trial is minimised: its held torsions are released once the rest has relaxed,
// and a trial whose relaxed energy is above initialEnergy (kcal/mol; 0 none) stops there.
struct TrialHolds {
  std::vector<HeldTorsion> torsions;
  double initialEnergy = 0;
  bool thaw = true;  // false: held to the end (a pre-optimisation before a sub-job)
};

// A trial under USEPHAR that the template alignment did not match.
inline constexpr int kConfNoTemplateMatch = -35;

class ConfMechanics {
 public:
  ConfMechanics();
  ~ConfMechanics();
  // 1, or kConfFailed when the mechanics molecule cannot be made.
  int init(const ConfJob& job);
  // Above 2 the mechanics text of every run is printed as it comes, between begin and end
  // lines; otherwise it is captured and shown only for a failed run.
  void setPrintLevel(int level) { printLevel_ = level; }
  // Minimises xyz (3 per atom, replaced by the minimum) unless noOpt; energy in kcal/mol, with
  // the run's solvation energy added when the job asks for solvation (POSTSOLVENT, MMFFAQ).
  // A trial (given its holds) runs with a cycle limit from the atom count, its torsions first
  // held, then thawed. 1, -33 when the minimiser stopped short of convergence (still usable),
  // kConfNoTemplateMatch when a trial laid onto the pharmacophore template matched it nowhere,
  // kConfFailed on a failed pass or refused keywords.
  int minimize(std::vector<double>& xyz, double& energy, bool optimise = true,
               const TrialHolds* trial = nullptr);
  // Minimises xyz with the atoms marked in held (one entry per atom) kept where they are, then
  // takes the energy of the whole molecule there; the molecule's own frozen atoms come back
  // afterwards. Results as minimize.
  int minimizeHolding(std::vector<double>& xyz, double& energy, const std::vector<char>& held);
  // The cycle limit of a trial of n atoms (under NEWSYS with a prune method above 10 in an
  // equilibrium search the trials keep the mechanics limit and run with TOLB=.005 instead).
  static int trialCycles(int atoms) { return static_cast<int>(atoms * 2.5) + 10; }
  // The units word the mechanics molecule prints its energies in (the job's units).
  static const char* unitsKeyword(int energyUnits);
  // The solvation energy of the last run (kcal/mol), 0 when its force field computed none.
  double lastSolvation() const { return solvation_; }
  // Whether the energies of the runs carry their solvation energy.
  bool addsSolvation() const { return addSolvation_; }
  // Minimises with the dynamic constraints held at their targets (stiff restraints); the energy
  // without the restraint terms.
  int minimizeConstrained(std::vector<double>& xyz, double& energy,
                          const std::vector<DynamicConstraint>& cons, const std::vector<double>& targets,
                          bool optimise);
  // The finishing run of the lowest conformer: a single point with the force field's frequencies,
  // their records going into dict; the Hessian (kcal/mol/A^2, 3n x 3n) when the run made one.
  // 1, or kConfFailed.
  int frequencies(std::vector<double>& xyz, double& energy, std::vector<double>& hessian,
                  std::unique_ptr<io::PropEntry>* dict);
  // The force-field partial charges of the atoms; empty before init or without charges.
  std::vector<double> partialCharges() const;
  // The keyword line the mechanics code gets: only words it reads.
  static std::string mechanicsKeywords(const ConfJob& job);

 private:
  // One pass of the driver after the molecule's keyword check, the molecule's options, flags and
  // cycle limit put back afterwards, so one run's keywords never reach the next.
  int run(bool optimise, const std::string& keys, const std::vector<HeldTorsion>* holds);
  // Puts the held torsions on the mechanics molecule in place of any constraints it had.
  bool setConstraints(const std::vector<HeldTorsion>& holds);
  // The geometry and energy of a finished pass (its code w) into xyz and energy; results as minimize.
  int takeResult(std::int32_t w, std::vector<double>& xyz, double& energy);

  std::unique_ptr<mmdriver::MmffServices> field_;  // the force field of every run of the search
  mm::MmMolecule* mol_ = nullptr;
  std::vector<ConfConstraint> fileConstraints_;  // held in every trial, before its holds
  bool alignTrials_ = false;                     // trials laid onto the pharmacophore template
  bool looseTrials_ = false;  // NEWSYS, prune method above 10, equilibrium: TOLB=.005 for OPTCYCLE
  bool addSolvation_ = false;
  bool solvationDropped_ = false;  // the mechanics found no solvation parameters: no later run asks again
  int printLevel_ = 0;
  double solvation_ = 0;
};

// Output capture for in-process mechanics runs: begin starts a fresh capture, stop ends it and
// keeps the text until the next begin, end ends it and prints the text (a failed run shows what
// the mechanics code said).
void beginMechanicsCapture();
void endMechanicsCapture();
void stopMechanicsCapture();
bool mechanicsCaptureActive();
// Takes text printed while a capture is active.
void captureMechanicsText(const char* text);
// Prints the text of the last capture.
void printCapturedMechanicsText();
// The mechanics code's reason for refusing a keyword line ("Invalid QUORVEL Mechanics option:
// ..."), after its text is printed; empty when it takes the line.
std::string mechanicsKeywordRefusal(const std::string& keywords);

}  // namespace qv::conformers

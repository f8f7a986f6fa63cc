// Trial minimisation inside the conformer program: one mechanics molecule for the job, its
// coordinates replaced for every trial, minimised with the job's force field.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conf_job.h"

namespace qv::inline mm {
struct MmMolecule;
}
namespace qv::inline io {
struct PropEntry;
}

namespace qv::inline conf {

class ConfMechanics {
 public:
  ConfMechanics();
  ~ConfMechanics();
  // 1, or kConfFailed when the mechanics molecule cannot be made.
  int init(const ConfJob& job);
  // Minimises xyz (3 per atom, replaced by the minimum) unless noOpt; energy in kcal/mol, with
  // the run's solvation energy added when the job asks for solvation (POSTSOLVENT, MMFFAQ).
  // 1, -33 when the minimiser did not converge (still usable), kConfFailed on a failed pass.
  int minimize(std::vector<double>& xyz, double& energy, bool optimise = true);
  // The solvation energy of the last run (kcal/mol), 0 when its force field computed none.
  double lastSolvation() const { return solvation_; }
  // Whether the energies of the runs carry their solvation energy.
  bool addsSolvation() const { return addSolvation_; }
  // Minimises with the dynamic constraints held at their targets (stiff restraints); the energy
  // without the restraint terms.
  int minimizeConstrained(std::vector<double>& xyz, double& energy, const std::vector<DynamicConstraint>& cons,
                          const std::vector<double>& targets, bool optimise);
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
  mm::MmMolecule* mol_ = nullptr;
  bool addSolvation_ = false;
  double solvation_ = 0;
};

// Output capture for in-process mechanics runs (their text is dropped unless a caller shows it).
void beginMechanicsCapture();
void endMechanicsCapture();
void stopMechanicsCapture();
bool mechanicsCaptureActive();

}  // namespace qv::inline conf

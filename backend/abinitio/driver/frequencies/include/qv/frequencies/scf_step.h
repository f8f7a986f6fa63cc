// The energy step of the finite-difference routines on the SCF engine: runScf with its gradient
// (request 2), scfmp2 for an energy alone (request 1, with the MP2 step when the job asks), and
// the dipole moment of the orbitals left (dipdensity). The orbitals stay in the step between
// calls, so each SCF can start from the previous one.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/common/backend_run.h"
#include "qv/frequencies/energy_step.h"
#include "qv/mp2/mp2_stage.h"
#include "qv/scf/scf_settings.h"

namespace qv::frequencies {

struct ScfStepSetup {
  common::BackendRun* run = nullptr;  // the run the SCFs belong to; never null for a step
  chem::BasisSet* basis = nullptr;  // scfmp2 may make every D shell pure
  std::int32_t n = 0;
  const std::int32_t* elementNumbers = nullptr;
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
  bool openShell = false;  // beta orbitals kept
  scf::ScfSettings settings;
  mp2::Mp2Request mp2;  // level 0: none
  std::int32_t memoryModel = 1;
  std::int64_t jobMemoryWords = 0;
  double exchRatio = 1.0;
  double* scratch = nullptr;  // the caller's work area
  std::int32_t scratchWords = 0;
  // Starting orbitals (nbf, nbf x nbf, the beta pair for an open shell); null: the SCF's guess.
  const double* eigA = nullptr;
  const double* cmoA = nullptr;
  const double* eigB = nullptr;
  const double* cmoB = nullptr;
};

class ScfEnergyStep final : public EnergyStep {
 public:
  explicit ScfEnergyStep(const ScfStepSetup& setup);
  std::int32_t run(std::int32_t request, const StepGeometry& g, double energies[2], double* gradient) override;
  bool dipole(const StepGeometry& g, double mu[3]) override;
  void keepOrbitals() override { setup_.settings.keepOrbitals = true; }
  void fixStart() override;
  void setPrintLevel(std::int32_t level) override { setup_.settings.printLevel = level; }

 private:
  ScfStepSetup setup_;
  std::vector<double> eigA_, cmoA_, eigB_, cmoB_, gradient_;
  std::vector<double> startEigA_, startCmoA_, startEigB_, startCmoB_;  // empty until fixStart
};

}  // namespace qv::frequencies

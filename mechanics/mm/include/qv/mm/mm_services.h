// What a calculation needs from the force-field code (typing and parameters, the energy
// dispatcher, the minimiser): the interface the driver (qv/mmdriver/) runs a calculation through.
// The MMFF94 services (qv/mmdriver/mmff_services.h) implement it; tests pass stand-ins that
// compute on plain doubles. The caller owns the object and passes it to every run.
#pragma once

#include <cstdint>

namespace qv::mm {

struct MmMolecule;
struct MmCalcData;

class MmForceFieldServices {
 public:
  virtual ~MmForceFieldServices() = default;
  // Types the molecule and fills the term tables of the calculation data; 0 or a status
  // (4 unknown force field, 5 extension types refused, 6 typing failed, 12 out of memory).
  // extended: 1 when types or parameters of another force field had to be used, else 0.
  virtual std::int32_t fillFF(MmMolecule* mol, MmCalcData* data, std::int32_t* extended) = 0;
  // Energy components (30 doubles, [0] the total) and, when gradient is given, one value per
  // variable, at the given variables; request as the dispatcher's request word.
  virtual std::int32_t energyAndGradient(std::int32_t nVar, const double* x, double* components,
                                         double* gradient, std::int32_t request, MmCalcData* data) = 0;
  // Minimises from x (nVar variables) for at most maxCycles steps; the minimiser's result code:
  // 0 converged, 1 stopped by a termination request, -6 cycle limit, -5 no further progress,
  // 2 and 3 finished with numerical uncertainty, -3, -4 and 12 out of memory or sparse storage,
  // anything else an error passed on.
  virtual std::int32_t minimiseTruncatedNewton(std::int32_t nVar, double* x, std::int32_t maxCycles,
                                               MmCalcData* data) = 0;
  // Puts the molecule's constraints, pins and frozen atoms into the term lists before a
  // minimisation (0, or the status that ends the pass), and takes them out again after it.
  virtual std::int32_t fixConstraints(MmMolecule* /*mol*/, MmCalcData* /*data*/) { return 0; }
  virtual std::int32_t unsetConstraints(MmMolecule* /*mol*/, MmCalcData* /*data*/) { return 0; }
  // Sorts the nonbonded pairs again for the molecule's coordinates when a pass has cleared the
  // data's reuseMark (0, or 12).
  virtual std::int32_t resortPairs(MmMolecule* /*mol*/, MmCalcData* /*data*/) { return 0; }
  // The analytic Cartesian Hessian at the molecule's coordinates into dense (3n x 3n, row-major,
  // atom-major, the gradient's units per Angstrom): with full, evaluated anew over every pair class
  // at the widest ranges; otherwise the sparse Hessian of the last evaluation (evaluated at the
  // pass's pair level when none is stored). 0, the evaluation's status, or -1 when this force
  // field has no second derivatives here.
  virtual std::int32_t analyticHessian(MmMolecule* /*mol*/, MmCalcData* /*data*/, bool /*full*/, double* /*dense*/) {
    return -1;
  }
  // The last line of the minimiser's cycle table (separator and line) for an energy evaluated after
  // it: cycle number, energy, the largest and the root-mean-square atomic gradient length, in the
  // units of the unit word.
  virtual void printStepLine(std::int32_t /*level*/, std::int32_t /*cycle*/, double /*energy*/, double /*gMax*/,
                             double /*gRms*/, std::uint32_t /*units*/) {}
  // Per-type data of the archive records: half the minimum-energy radius, lone pairs.
  virtual bool hasTypeProperties() const { return false; }
  virtual double typeVdwRadius(std::int32_t /*type*/) const { return 0; }
  virtual std::int32_t atomLonePairs(const MmCalcData& /*data*/, std::int32_t /*atom*/) const { return 0; }
  virtual std::int32_t lastMerckTypeInFile() const { return 0; }
  // The nonbonded energy between the frozen and the free atoms at xyz (Cartesian, 3 per atom,
  // internal order) by distance class (1-4 and touching, near, mid, far): Coulomb into elec, van
  // der Waals into vdw, and half of each pair's energies on its frozen atom in the data's
  // atomPairEnergy (block 2k Coulomb, 2k + 1 van der Waals of class k from 1). false when this
  // force field's pair terms cannot be split here.
  virtual bool frozenInteraction(MmCalcData& /*data*/, const double* /*xyz*/, double* /*elec*/, double* /*vdw*/) {
    return false;
  }
  // Pharmacophore alignment: lays the molecule onto its template with the radii scaled by factor;
  // the number of matches kept (the coordinates moved onto the best), 0 for none, below 0 an error.
  virtual std::int32_t alignToTemplate(MmMolecule* mol, double factor, double* score, std::int32_t printLevel);
};

}  // namespace qv::mm

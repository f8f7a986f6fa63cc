/*
 * Evaluates the energy once more with the post-solvation model switched on, then moves the
 * solvation term out of the total. The model bits, the optimise flag and the checkpoint interval
 * are changed for that one doFF_ call and put back afterwards, so the run's options outlast the
 * pass.
 */
#include "qv/mm/final_pass.h"

#include "qv/common/messages.h"
#include "qv/mm/energy_report.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_driver.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"

namespace qv::inline mm {

std::int32_t singlePtCorrection(MmMolecule* mol, std::int32_t& state) {
  if (!mol) return 0;
  double f = 1, g = 1, l = 1;
  getUnitCnv(mol->modelFlags, &f, &g, &l);
  const std::uint32_t post = static_cast<std::uint32_t>(mol->opts.postSolvation) & MOD_SOLVMODEL_MASK;
  if (post == 0 || (mol->modelFlags & MOD_TYPEATOMS)) return 0;
  const bool print = printLevel(mol->runFlags) != 0;
  const std::uint32_t solvation = solvModel(mol->modelFlags);
  const std::uint32_t optimise = mol->runFlags & RUN_OPTIMIZE;
  if (print) OV_printf("\n Performing final solvation calculation\n");
  setField(mol->modelFlags, MOD_SOLVMODEL_MASK, post);
  mol->runFlags &= ~RUN_OPTIMIZE;
  if (mol->calcData) mol->calcData->reuseMark = 0;
  // The run's configurations are its own: the solvated single point adds none.
  const std::int32_t every = mol->checkpointEvery;
  mol->checkpointEvery = 0;
  const std::int32_t status = doFF_(mol, nullptr, 0, 0, 0, 0);
  mol->checkpointEvery = every;
  // An earlier failure in state is kept. The return value is 0 either way, so a failed evaluation
  // shows here only.
  if (state == 0) state = status;
  if (mol->calcData && status == 0) {
    double* e = mol->calcData->energy;
    if (print) OV_printf("\n Solvation energy %10.5f\n Combined energy  %10.5f\n\n", e[18] * f, e[0] * f);
    e[31] = e[18];
    // With a total of 2 that holds a term of -3, the total becomes 5 again.
    e[0] -= e[18];
    e[18] = 0;
    mol->currentEnergy = e[0];
    mol->auxResult = e[31];
  }
  mol->runFlags |= optimise;
  setField(mol->modelFlags, MOD_SOLVMODEL_MASK, solvation);
  return 0;
}

}  // namespace qv::inline mm

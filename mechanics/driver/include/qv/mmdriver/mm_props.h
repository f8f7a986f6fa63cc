// Results of a mechanics run as property-dictionary entries.
#pragma once

#include <cstdint>

#include "qv/common/backend_run.h"

namespace qv::mm {
struct MmCalcData;
class MmForceFieldServices;
}  // namespace qv::mm

namespace qv::mmdriver {

// Net charge and point-charge dipole (Debye) about the origin; zeros without charges.
void getDipole(std::int32_t n, const double* coords, const double* charges, double* netCharge,
               double* dipole);
// Writes the run's records into the molecule's dictionary when it asked for properties; its CPU
// time is the process's since cpuOrigin (a run inside another program starts its own clock). The
// DUMP_XTRA decks go into the run's job directory.
void doProps(const common::BackendRun& run, mm::MmForceFieldServices& field, mm::MmCalcData* data, const double* coords,
             const std::int32_t* fingerprint, double cpuOrigin = 0);

}  // namespace qv::mmdriver

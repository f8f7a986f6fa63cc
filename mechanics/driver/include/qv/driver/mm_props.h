// Results of a mechanics run as property-dictionary entries.
#pragma once

#include <cstdint>

namespace qv::mm {
struct MmCalcData;
class MmForceFieldServices;
}  // namespace qv::mm

namespace qv::driver {

// Net charge and point-charge dipole (Debye) about the origin; zeros without charges.
void getDipole(std::int32_t n, const double* coords, const double* charges, double* netCharge,
               double* dipole);
// Writes the run's records into the molecule's dictionary when it asked for properties.
void doProps(mm::MmForceFieldServices& field, mm::MmCalcData* data, const double* coords,
             const std::int32_t* fingerprint);

}  // namespace qv::driver

// The Cartesian Hessian by central differences of analytic gradients, the dipole derivatives
// of the point charges (DIPDERIV), and optional checks of the analytic gradient and estimates of
// third and fourth derivatives.
#pragma once

#include <cstdint>

namespace qv::mm {
struct MmMolecule;
struct MmCalcData;
class MmForceFieldServices;
}  // namespace qv::mm

namespace qv::mmdriver {

// 0, 15 when the analytic gradient disagreed, 12 without working storage. hessian: 3n x 3n,
// row-major, atom-major Cartesian order.
std::int32_t calcNumHessian(mm::MmForceFieldServices& field, mm::MmMolecule* mol, mm::MmCalcData* data,
                            bool gradientCheck, bool hessianCheck, bool thirdDerivatives,
                            const double* analyticGradient, double* hessian);
void calcNum3rdDeriv(mm::MmForceFieldServices& field, mm::MmMolecule* mol, mm::MmCalcData* data,
                     const double* reference, double step);
// Dipole derivatives are stored as the ab initio back end stores them: atomic units of dipole
// per bohr, so a unit charge moving along a coordinate gives 1 (the dipole's own Debye factor
// is divided out).
inline constexpr double kDipoleDebyePerEAngstrom = 4.80256555632;

}  // namespace qv::mmdriver

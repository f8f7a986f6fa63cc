// The imaginary modes of a Cartesian Hessian: whether a stationary point is a minimum, and the
// directions that lead off it when it is not.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::frequencies {

// A vibration below this (cm-1, by its modulus) is counted imaginary. A converged numerical
// Hessian leaves a few cm-1 of noise on the rigid motions and nearly free rotors; a saddle that
// matters is far above it.
inline constexpr double kImaginaryWavenumber = 20.0;

struct ImaginaryMode {
  double wavenumber = 0.0;         // cm-1, negative
  std::vector<double> direction;   // Cartesian displacement (3n), largest atom displacement 1
};

// The vibrations of H (3n x 3n by columns, hartree/bohr^2) at X (bohr) with atomic weights as
// masses whose wavenumber lies below -kImaginaryWavenumber, most negative first; translations and
// rotations are no vibrations. Empty when an atom has no weight.
std::vector<ImaginaryMode> imaginaryModes(std::int32_t n, const std::int32_t* elementNumbers, const double* X,
                                          const double* H);

}  // namespace qv::frequencies

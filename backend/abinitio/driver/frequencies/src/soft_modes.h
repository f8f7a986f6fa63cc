// The soft modes of a central-difference Hessian, and their columns again from five-point
// differences. Over a step of 0.005 bohr the three-point quotient's error (a quartic term over the
// step squared) is a few tens of cm-2 in nu squared: nothing to a mode of 500 cm-1, but it turns a
// nearly free methyl rotor of 4 cm-1 imaginary. Along the few modes below kSoftWavenumber the
// quotient over two steps removes that term for four gradients a mode.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::frequencies {

inline constexpr double kSoftWavenumber = 50.0;  // cm-1, imaginary ones by their modulus

// Masses by atom for the mode analysis (atomic weights); empty when an atom has none (a dummy),
// which leaves the Hessian as it is.
std::vector<double> modeMasses(std::int32_t n, const std::int32_t* elementNumbers);

// The mass-weighted unit vectors (3n each, one after another) of the vibrations of H (3n x 3n by
// columns, hartree/bohr^2) at X (bohr) whose wavenumber is below kSoftWavenumber in modulus;
// translations and rotations are not vibrations.
std::vector<double> softModes(std::int32_t n, const double* X, const std::vector<double>& masses, const double* H);

// Replaces the action of H on the span of the modes Q (k unit vectors, mass-weighted, orthonormal)
// by HQ: HQ holds, per mode q, the Cartesian derivative of the gradient along M^-1/2 q. H stays
// symmetric and unchanged on the vectors orthogonal to Q.
void replaceModeColumns(std::int32_t n, const std::vector<double>& masses, const std::vector<double>& Q,
                        const std::vector<double>& HQ, double* H);

}  // namespace qv::frequencies

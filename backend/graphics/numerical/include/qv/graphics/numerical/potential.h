// The electrostatic potential of a numerical-basis wave function: the per-atom radial slices and
// component densities of the archive's POTENTIAL block, their radial Poisson solutions, and the
// sum of free-atom and multipole terms on points (kcal/mol).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "qv/graphics/numerical/basis.h"
#include "qv/graphics/numerical/points.h"

namespace qv::graphics::numerical {

inline constexpr int kMaxSlicePoints = 72;
// The failure of a slice whose radii are not those of the radial mapping (shown as it is).
inline constexpr const char* kArchiveInconsistent =
    "tpotlio: the archive needs to be regenerated for consistency\n Reason: Internal DFT error; archive "
    "inconsistent\n";

struct RadialSlice {
  int32_t pointCount = 0;
  std::vector<double> weights;  // kMaxSlicePoints, weights[0] = 0
  std::vector<double> radii;    // pointCount radii, then pointCount - 1 reciprocal spacings
};

struct CentreComponents {
  int32_t count = 0;  // angular components of the atom
  int32_t first = 0;  // first entry in the component table
  // Per component: values then spline second derivatives, pointCount each.
  std::vector<std::vector<double>> density, densityD2, potential, potentialD2;
};

struct PotentialTables {
  std::vector<RadialSlice> slices;
  std::vector<CentreComponents> centres;
};

// Radius and weight of point i of a slice of n points on the radial mapping.
double sliceRadius(int i, int n);
double sliceWeight(int i, int n);

// Reads the POTENTIAL block for the basis's atoms (NumericalFailure with the user's message).
PotentialTables readPotentialBlock(std::istream& archive, const NumericalBasis& basis);
// Fills the component potentials U (r times the radial potential) of every centre.
void solvePoisson(PotentialTables& tables, const NumericalBasis& basis);

// Potential at the points in kcal/mol, written (not added) into values.
void potentialOnPoints(const NumericalBasis& basis, const PotentialTables& tables, const float* centres,
                       const Points& p, float* values);

}  // namespace qv::graphics::numerical

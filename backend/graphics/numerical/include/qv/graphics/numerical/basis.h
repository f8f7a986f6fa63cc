// The numerical atomic basis of one molecule: per-element radial functions tabulated on a
// logarithmic grid (from the installed free-atom basis file), their splines, the spherical
// free-atom density and potential, and the tables naming every basis function in the order of the
// archive's coefficients. Built once per run; every fatal condition throws NumericalFailure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/graphics/numerical/numerics.h"

namespace qv::graphics::numerical {

inline constexpr int kMaxAtoms = 200;
inline constexpr int kMaxElements = 12;
inline constexpr int kMaxRadialPoints = 300;
inline constexpr int kMaxAtomicNumber = 54;
inline constexpr int kMaxRadialFunctions = 15;

enum RadialState : int32_t { kInBasis = 0, kEliminated = 2 };

struct RadialFunction {
  int32_t state = kEliminated;
  int32_t n = 0;
  int32_t l = 0;
  double occupation = 0;
  double energy = 0;
  std::vector<double> u;    // r·R(r) at the radii
  std::vector<double> uD2;  // natural-spline second derivatives of u
};

struct ElementBasis {
  std::string name;
  int32_t functionCount = 0;  // radial functions of the element
  int32_t pointCount = 0;     // radial points
  int32_t lmax = 0;
  double atomEnergy = 0;
  double gridParam = 0;
  double invLogStep = 0;
  std::vector<double> radii;  // pointCount radii, then pointCount - 1 reciprocal spacings
  double Z = 0;
  std::vector<double> atomDensity;  // r² ρ(r) of the free atom
  std::vector<double> atomDensityD2;
  std::vector<double> atomPotential;  // r·V(r), electrostatic
  std::vector<double> atomPotentialD2;
  std::vector<RadialFunction> functions;
};

struct BasisFunctionEntry {
  int32_t l = 0, m = 0, radial = 0, atom = 0;
};
struct AngularComponentEntry {
  int32_t l = 0, m = 0, atom = 0;
};

struct NumericalBasis {
  int32_t basisCode = -1;
  std::vector<ElementBasis> elements;  // ascending atomic number
  std::vector<int32_t> atomZ;
  std::vector<int32_t> atomElement;
  std::vector<int32_t> firstFunction;  // per atom, then the total
  std::vector<BasisFunctionEntry> functions;
  std::vector<int32_t> firstComponent;  // per atom, then the total
  std::vector<AngularComponentEntry> components;
  int32_t functionCount() const { return static_cast<int32_t>(functions.size()); }
};

// 2 "DN", 3 "DN*", 4 "DN**", 5 "DNP+", -1 anything else (exact, case-sensitive).
int basisWordCode(const std::string& word);
int basisWordMask(int code);
// Radial functions held for an element and the class digit of function j (0 when none).
int radialClassCount(int Z);
int radialClassDigit(int Z, int j);

// The basis file's location from the environment (QUOR_DFT); empty when the variable is unset.
std::string basisFilePath();

// Reads the elements' blocks (elements carry Z, functionCount and function states) from the file
// image; lines the user should see are appended to *log.
void readBasisImage(const std::vector<unsigned char>& image, std::vector<ElementBasis>& elements,
                    std::string* log);
void readBasisFile(const std::string& path, std::vector<ElementBasis>& elements, std::string* log);

// Orthonormalises the extra functions, fits every spline, builds density, potential and lmax.
void prepareRadialFunctions(std::vector<ElementBasis>& elements, std::string* log);

// The whole set-up for a molecule of atomicNumbers whose archive holds basisCount functions.
NumericalBasis setupNumericalBasis(const std::vector<int32_t>& atomicNumbers, int32_t basisCount,
                                   const std::string& basisWord, const std::string& path, std::string* log);
// As above from a file image already in memory (tests, or a caller that read it).
NumericalBasis setupNumericalBasisFromImage(const std::vector<int32_t>& atomicNumbers, int32_t basisCount,
                                            const std::string& basisWord,
                                            const std::vector<unsigned char>& image, std::string* log);

}  // namespace qv::graphics::numerical

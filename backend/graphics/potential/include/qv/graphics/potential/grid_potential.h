// The potential family of the graphics requests on a list of points: the potential of the wave
// function (3), its polarisation potential (5), both (6), the potential of a charge model (7),
// each optionally pruned (+200) or truncated (+300) by the van der Waals distance; and the
// gradient of the potential. Values in kcal/mol; dropped points hold the no-value marker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "qv/graphics/potential/potential_integrals.h"

namespace qv::graphics::potential {

// Bit pattern 0x7FF00000: the marker of points without a value.
float noValue();
bool isNoValue(float v);

// Charge-model codes of the request words.
enum ChargeSet : std::int32_t {
  kChargesMulliken = 2,
  kChargesNatural = 3,
  kChargesFitted = 4,
  kChargesMechanics = 5,
  kChargesQ1 = 6,
  kChargesQ2 = 7,
};

// One number of the property archive: name, 1-based row and column; empty when absent.
using PropertyLookup = std::function<std::optional<double>(const char* name, std::int32_t row, std::int32_t column)>;
// Van der Waals distance (Angstrom, negative inside) of every point; returns 0 or a failure status.
using VdwDistances = std::function<int(std::int32_t n, const float* x, const float* y, const float* z, float* out)>;

struct PotentialSource {
  WaveFunctionView wave;
  std::int32_t kind = 1;       // 1 a wave function; 2 mechanics; 3 an abbreviated archive
  bool unrestricted = false;   // open shells: no polarisation potential
  const float* density = nullptr;  // packed total density over the basis as stored; none: status 3
  const float* mullikenCharges = nullptr;
  const float* naturalCharges = nullptr;
  const float* espCharges = nullptr;
  const float* mmCharges = nullptr;
  PropertyLookup property;     // the property archive (Q1 charges)
  VdwDistances vdwDistances;   // required for the pruned and truncated variants
  float pruneByVdw = 0.0f;
  MessageSink print;
  std::function<void(std::int32_t kind)> noWaveFunction;  // the once-per-run notice
};

// Adds the potential of the charges to values, then multiplies all values by 627.51. Within
// 2e-5 bohr of a charge, the charge counts as q / 4e-5.
void pointChargePotential(std::int32_t ncharges, const float* positions, const float* charges, float factor,
                          std::int32_t n, const float* x, const float* y, const float* z, float* values);

// Analytic gradient of the charges' potential: the unit vector along +gradient into g (added
// first, then normalised), the signed size 627.51 |g| (negative where the potential is positive)
// into values. A zero gradient gives the zero vector.
void pointChargeGradient(std::int32_t ncharges, const float* positions, const float* charges, float factor,
                         std::int32_t n, const float* x, const float* y, const float* z, float* gx, float* gy,
                         float* gz, float* values);

// values of n points for the variant (see above) and charge set. Status 0 done; 1 the charge
// set is not available; 2 memory or workspace; 3 data missing or unusable.
int gridPotential(const PotentialSource& src, std::int32_t variant, std::int32_t chargeSet, std::int32_t n,
                  const float* x, const float* y, const float* z, float* values);

// Gradient of the potential: forward differences with steps / 10 for the wave-function variants
// (normals the unit vector against the gradient, values -|g| where the potential is positive,
// else |g|, kcal/mol per bohr), analytic for the atomic charge sets. normals and values are
// overwritten. Status as gridPotential; a zero or not-a-number step gives 3.
int gridPotentialGradient(const PotentialSource& src, std::int32_t variant, std::int32_t chargeSet,
                          const float steps[3], std::int32_t n, const float* x, const float* y, const float* z,
                          float* nx, float* ny, float* nz, float* values);

// The van der Waals distance without a neighbour grid: min over atoms of (|p - a| - r_a), bohr in,
// Angstrom out (radii in bohr).
void vdwDistancesPlain(std::int32_t natoms, const float* coords, const float* radiiBohr, std::int32_t n,
                       const float* x, const float* y, const float* z, float* out);

}  // namespace qv::graphics::potential

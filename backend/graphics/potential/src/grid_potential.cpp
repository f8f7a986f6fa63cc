/*
 * Produces electrostatic potential values for grid points, from point charges (base variant 7) or
 * from the wave function through elpotDriver. gridPotential can first discard points by their
 * distance to the van der Waals surface: it packs the survivors, evaluates them and scatters the
 * results back, marking the rest with noValue. gridPotentialGradient gives unit directions and a
 * signed slope instead, analytically for charges and by finite differences for the wave function.
 * A status of 0 means success, and other statuses from the helpers are passed up unchanged.
 */
#include "qv/graphics/potential/grid_potential.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace qv::graphics::potential {
namespace {

constexpr float kBohrPerAngstrom = 1.8897269f;

void say(const PotentialSource& src, const char* text) {
  if (src.print) src.print(text);
}

// Null means an unknown set or one whose array the source lacks. Q1 and Q2 have no case here, so
// the gradient, which relies on this lookup alone, returns 1 for them.
const float* atomicCharges(const PotentialSource& src, std::int32_t set) {
  switch (set) {
    case kChargesMulliken: return src.mullikenCharges;
    case kChargesNatural: return src.naturalCharges;
    case kChargesFitted: return src.espCharges;
    case kChargesMechanics: return src.mmCharges;
    default: return nullptr;
  }
}

// The fitted Q1 charges: every row up to Q1_POINTS must be there in both tables.
int q1Charges(const PotentialSource& src, std::vector<float>& positions, std::vector<float>& charges) {
  const char* missing = " Unable to find Q1 points in property archive\n";
  std::optional<double> count;
  if (src.property) count = src.property("Q1_POINTS", 1, 1);
  const float points = count ? static_cast<float>(*count) : 0.0f;
  // Written as a negation so that a NaN count fails too. Getting past it also proves that
  // src.property is set, which the loop below calls unchecked.
  if (!(points > 0.0f)) {
    say(src, missing);
    return 1;
  }
  // A count beyond what an int holds cannot match the rows stored.
  if (!(points < 2147483520.0f)) {
    say(src, missing);
    return 1;
  }
  // The limit above keeps this conversion in range. A fraction is cut off, so a count of 12.7
  // reads 12 rows.
  const auto n = static_cast<std::int32_t>(points);
  positions.clear();
  charges.clear();
  try {
    for (std::int32_t i = 0; i < n; ++i) {
      for (std::int32_t c = 0; c < 3; ++c) {
        const auto v = src.property("Q1_COORDS", i + 1, c + 1);
        if (!v) {
          say(src, missing);
          return 1;
        }
        positions.push_back(static_cast<float>(*v));
      }
      const auto q = src.property("Q1_CHARGES", i + 1, 1);
      if (!q) {
        say(src, missing);
        return 1;
      }
      charges.push_back(static_cast<float>(*q));
    }
  } catch (const std::bad_alloc&) {
    return 2;
  }
  return 0;
}

int waveFunctionUsable(const PotentialSource& src, std::int32_t base) {
  if (src.kind != 1) {
    if (src.noWaveFunction) src.noWaveFunction(src.kind);
    return 3;
  }
  if (src.wave.basisCount < 1) {
    say(src, " Invalid archive for this surface\n");
    return 3;
  }
  // Variants 5 and 6 include the polarisation term, offered for closed shells only.
  if ((base == 5 || base == 6) && src.unrestricted) {
    say(src, "\nNot supported for open-shell molecules\n");
    return 3;
  }
  return 0;
}

// The potential of the base variant on packed points, into cleared values.
int evaluate(const PotentialSource& src, std::int32_t base, std::int32_t chargeSet, std::int32_t n, const float* x,
             const float* y, const float* z, float* values) {
  // Tested ahead of the charge branch, so a point-charge request without a density also returns 3,
  // with values untouched.
  if (src.density == nullptr) return 3;
  // elpotDriver and pointChargePotential both add to what they find, so values must start at zero.
  std::fill(values, values + n, 0.0f);
  if (base == 7) {
    if (chargeSet == kChargesQ1) {
      std::vector<float> pos, q;
      if (int st = q1Charges(src, pos, q)) return st;
      pointChargePotential(static_cast<std::int32_t>(q.size()), pos.data(), q.data(), 1.0f, n, x, y, z, values);
      return 0;
    }
    if (chargeSet == kChargesQ2) {
      say(src, " q2 charges are not available in this installation\n");
      return 1;
    }
    if (chargeSet < kChargesMulliken || chargeSet > kChargesMechanics) {
      char text[64];
      std::snprintf(text, sizeof text, "  Warning Bad Charge Type %d\n", chargeSet);
      say(src, text);
      return 1;
    }
    const float* charges = atomicCharges(src, chargeSet);
    if (charges == nullptr) return 1;
    pointChargePotential(src.wave.atoms.natoms, src.wave.atoms.coords, charges, 1.0f, n, x, y, z, values);
    return 0;
  }
  if (int st = waveFunctionUsable(src, base)) return st;
  return elpotDriver(src.wave, potentialWorkspaceWords(src.wave.basisCount, src.wave.shellCount), src.density, 1.0f,
                     n, x, y, z, values, base, src.print);
}

}  // namespace

float noValue() {
  // All exponent bits set with a nonzero mantissa make a NaN, which compares unequal even to
  // itself. isNoValue therefore compares bits, and a NaN of another pattern, such as 0x7FC00000,
  // is not taken for the marker.
  const std::uint32_t bits = 0x7FF00000u;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

bool isNoValue(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof v);
  return bits == 0x7FF00000u;
}

void pointChargePotential(std::int32_t ncharges, const float* positions, const float* charges, float factor,
                          std::int32_t n, const float* x, const float* y, const float* z, float* values) {
  for (std::int32_t k = 0; k < n; ++k) {
    float v = values[k];
    for (std::int32_t j = 0; j < ncharges; ++j) {
      const float dx = x[k] - positions[3 * j], dy = y[k] - positions[3 * j + 1], dz = z[k] - positions[3 * j + 2];
      const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
      const float q = factor * charges[j];
      // Close to a charge the term is capped: a unit charge gives 50000 at r = 2.0e-5 and a
      // constant 25000 below that, so r = 0 is not divided by.
      v += r >= 2.0e-5f ? q / r : q / 4.0e-5f;
    }
    values[k] = v;
  }
  // Scales whatever values held on entry along with the new terms.
  for (std::int32_t k = 0; k < n; ++k) values[k] *= kKcalPerHartree;
}

void pointChargeGradient(std::int32_t ncharges, const float* positions, const float* charges, float factor,
                         std::int32_t n, const float* x, const float* y, const float* z, float* gx, float* gy,
                         float* gz, float* values) {
  for (std::int32_t k = 0; k < n; ++k) {
    for (std::int32_t a = 0; a < ncharges; ++a) {
      // Differences run from point to charge, which makes e * d / r^3 the gradient of e / r. The
      // output arrays are added to, so callers clear them first.
      const float dx = positions[3 * a] - x[k], dy = positions[3 * a + 1] - y[k], dz = positions[3 * a + 2] - z[k];
      const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
      const float e = factor * charges[a];
      const float r3 = r * r * r;
      gx[k] += e * dx / r3;
      gy[k] += e * dy / r3;
      gz[k] += e * dz / r3;
      values[k] += e / r;
    }
  }
  for (std::int32_t k = 0; k < n; ++k) {
    const float m = std::sqrt(gx[k] * gx[k] + gy[k] * gy[k] + gz[k] * gz[k]);
    if (m > 0.0f) {
      gx[k] /= m;
      gy[k] /= m;
      gz[k] /= m;
    }
    // The sign test needs the potential before it is replaced. A unit charge at the origin seen
    // from (2, 0, 0) has potential 0.5 and gx = -0.25, so the direction becomes (-1, 0, 0) and the
    // value -0.25 * kKcalPerHartree.
    values[k] = values[k] > 0.0f ? -(kKcalPerHartree * m) : kKcalPerHartree * m;
  }
}

void vdwDistancesPlain(std::int32_t natoms, const float* coords, const float* radiiBohr, std::int32_t n,
                       const float* x, const float* y, const float* z, float* out) {
  for (std::int32_t k = 0; k < n; ++k) {
    float best = 1.0e22f;
    for (std::int32_t a = 0; a < natoms; ++a) {
      const float dx = x[k] - coords[3 * a], dy = y[k] - coords[3 * a + 1], dz = z[k] - coords[3 * a + 2];
      // Distance to the atom's sphere, negative inside it; the smallest wins. With radius 3.0 and
      // distance 4.89 bohr, 1.89 bohr remain, stored as about 1.00 angstrom. Without atoms the
      // large starting value comes through, converted.
      const float s = std::sqrt(dx * dx + dy * dy + dz * dz) - radiiBohr[a];
      if (s < best) best = s;
    }
    out[k] = static_cast<float>(static_cast<double>(best) / 1.8897269);
  }
}

int gridPotential(const PotentialSource& src, std::int32_t variant, std::int32_t chargeSet, std::int32_t n,
                  const float* x, const float* y, const float* z, float* values) {
  std::int32_t base = variant;
  bool truncated = false, pruned = false;
  // The hundreds select the masking and the remainder the potential: 303 is base 3 truncated, 206
  // is base 6 pruned.
  if (variant > 300) {
    base = variant - 300;
    truncated = true;
  } else if (variant > 200) {
    base = variant - 200;
    pruned = true;
  }
  if (!truncated && !pruned) return evaluate(src, base, chargeSet, n, x, y, z, values);

  const float lower = truncated ? -0.75f : src.pruneByVdw;
  // Zero stands for no upper bound, as the test in the loop shows.
  const float upper = truncated ? 2.5f : 0.0f;
  std::vector<unsigned char> dropped;
  std::vector<float> kx, ky, kz, kv;
  try {
    dropped.resize(static_cast<std::size_t>(n));
    kx.resize(static_cast<std::size_t>(n));
    ky.resize(static_cast<std::size_t>(n));
    kz.resize(static_cast<std::size_t>(n));
    kv.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    say(src, "Running out of memory in pruning electrostatic vol. (VdW)\n");
    return 2;
  }
  if (!src.vdwDistances) return 2;
  if (int st = src.vdwDistances(n, x, y, z, kv.data())) return st;
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const float d = kv[i];
    // The negated comparison drops NaN distances as well. With variant 303, distances of -1.0, 0.3
    // and 3.0 keep only the middle point: the first is below -0.75, the last above 2.5.
    const bool drop = !(d >= lower) || (upper > 0.0f && d > upper);
    dropped[i] = drop ? 1 : 0;
    if (!drop) {
      kx[kept] = x[i];
      ky[kept] = y[i];
      kz[kept] = z[i];
      ++kept;
    }
  }
  // kv held the distances until here; evaluate overwrites it with the potentials of the kept
  // points, so the drop flags had to be settled before. With nothing kept, the checks on the
  // source still run and can fail the call.
  if (int st = evaluate(src, base, chargeSet, kept, kx.data(), ky.data(), kz.data(), kv.data())) return st;
  const float marker = noValue();
  for (std::int32_t i = 0, j = 0; i < n; ++i) values[i] = dropped[i] ? marker : kv[j++];
  return 0;
}

int gridPotentialGradient(const PotentialSource& src, std::int32_t variant, std::int32_t chargeSet,
                          const float steps[3], std::int32_t n, const float* x, const float* y, const float* z,
                          float* nx, float* ny, float* nz, float* values) {
  if (src.wave.basisCount < 1) {
    say(src, " Invalid archive for this surface\n");
    return 3;
  }
  // NaN != 0 is true, so NaN steps need their own test. Negative steps pass and shift the points
  // the other way.
  for (int a = 0; a < 3; ++a)
    if (!(steps[a] != 0.0f) || std::isnan(steps[a])) return 3;
  // The 200 and 300 ranges are only stripped here: the gradient masks no points.
  std::int32_t base = variant > 300 ? variant - 300 : variant > 200 ? variant - 200 : variant;
  if (base == 7) {
    const float* charges = atomicCharges(src, chargeSet);
    if (charges == nullptr) return 1;
    std::fill(nx, nx + n, 0.0f);
    std::fill(ny, ny + n, 0.0f);
    std::fill(nz, nz + n, 0.0f);
    std::fill(values, values + n, 0.0f);
    pointChargeGradient(src.wave.atoms.natoms, src.wave.atoms.coords, charges, 1.0f, n, x, y, z, nx, ny, nz,
                        values);
    return 0;
  }
  if (int st = waveFunctionUsable(src, base)) return st;
  if (src.density == nullptr) return 3;
  std::vector<float> vx, vy, vz;
  try {
    vx.assign(static_cast<std::size_t>(n), 0.0f);
    vy.assign(static_cast<std::size_t>(n), 0.0f);
    vz.assign(static_cast<std::size_t>(n), 0.0f);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  const std::int64_t words = potentialWorkspaceWords(src.wave.basisCount, src.wave.shellCount);
  std::fill(values, values + n, 0.0f);
  auto run = [&](const float* px, const float* py, const float* pz, float* out) {
    // The driver adds to out, which is why values and the three difference buffers are zeroed
    // beforehand.
    return elpotDriver(src.wave, words, src.density, 1.0f, n, px, py, pz, out, base, src.print);
  };
  if (int st = run(x, y, z, values)) return st;
  // The shift is a tenth of the grid step: a step of 0.5 gives 0.05, with reciprocal 20.
  const float hx = steps[0] / 10.0f, hy = steps[1] / 10.0f, hz = steps[2] / 10.0f;
  const float rx = 1.0f / hx, ry = 1.0f / hy, rz = 1.0f / hz;
  // The normal arrays hold the shifted coordinates until the differences replace them.
  for (std::int32_t i = 0; i < n; ++i) {
    nx[i] = x[i] + hx;
    ny[i] = y[i] + hy;
    nz[i] = z[i] + hz;
  }
  // Each run shifts one axis and takes the other two from the inputs, so nx, ny and nz must not
  // share storage with x, y and z.
  if (int st = run(nx, y, z, vx.data())) return st;
  if (int st = run(x, ny, z, vy.data())) return st;
  if (int st = run(x, y, nz, vz.data())) return st;
  for (std::int32_t i = 0; i < n; ++i) {
    // Forward differences, in kcal already because the driver scales its output. With hx = 0.05,
    // potentials of 10.0 and 10.2 give gx = 4; if gy and gz vanish, the normal is (-1, 0, 0) and
    // the value becomes -4, the potential being positive.
    const float gx = (vx[i] - values[i]) * rx, gy = (vy[i] - values[i]) * ry, gz = (vz[i] - values[i]) * rz;
    const float m = std::sqrt(gx * gx + gy * gy + gz * gz);
    if (m > 0.0f) {
      nx[i] = -gx / m;
      ny[i] = -gy / m;
      nz[i] = -gz / m;
    } else {
      nx[i] = ny[i] = nz[i] = 0.0f;
    }
    values[i] = values[i] > 0.0f ? -m : m;
  }
  return 0;
}

}  // namespace qv::graphics::potential

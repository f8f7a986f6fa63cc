// Average local ionization energy: the basis functions of a block that pass a per-shell screen,
// the density and the energy-weighted orbital densities over the significant pairs only.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "basis_rows.h"
#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate {

using detail::BlockGeometry;

namespace {

// Converts orbital energies from hartree to electronvolts; the semi-empirical path uses a factor
// of 1 instead.
constexpr float kHartreeToEv = 27.212f;

// Orbital range [first, last] (from 1) and weights of one spin for a variant.
struct SpinWeights {
  // The default range is empty, with last below first. The kernel tests for this and skips such a
  // spin.
  std::int32_t first = 1, last = 0;
  std::vector<float> w;  // w[i - 1] for orbital i
};

SpinWeights weightsFor(const SpinOrbitals& s, std::int32_t nbf, float factor, float u, std::int32_t variant) {
  SpinWeights out;
  // The occupied count is clipped to the stored orbitals, so no energy beyond the array is read.
  const std::int32_t a = std::min(s.occupied, s.stored);
  const std::int32_t n = std::min(nbf, s.stored);
  // Nonzero variants may need energies above the occupied range; variant 0 leaves those weights at
  // zero.
  const std::int32_t span = variant != 0 ? n : a;
  out.w.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
  for (std::int32_t i = 1; i <= span; ++i) out.w[i - 1] = factor * u * std::fabs(s.energies[i - 1]);
  switch (variant) {
    case 1:
      for (std::int32_t i = a + 1; i <= n; ++i) out.w[i - 1] = 1.0f / out.w[i - 1];
      break;
    case 2:
      // The added 0.5 keeps the reciprocal finite: an energy of zero gives a weight of 2.
      for (std::int32_t i = a + 1; i <= n; ++i) out.w[i - 1] = 1.0f / (out.w[i - 1] + 0.5f);
      break;
    case 3:
      for (std::int32_t i = 1; i <= a; ++i) out.w[i - 1] = 1.0f / (out.w[i - 1] + 0.5f);
      break;
    case 4:
      for (std::int32_t i = 1; i <= n; ++i) {
        out.w[i - 1] = 1.0f / (out.w[i - 1] + 0.5f);
        // Unoccupied orbitals enter with a negative sign, so they are subtracted from the occupied
        // sum.
        if (i > a) out.w[i - 1] = -out.w[i - 1];
      }
      break;
    default: break;
  }
  if (variant == 1 || variant == 2) {
    // With no unoccupied orbitals stored, a equals n and the range comes out empty.
    out.first = a + 1, out.last = n;
  } else if (variant == 4) {
    out.first = 1, out.last = n;
  } else {
    out.first = 1, out.last = a;
  }
  return out;
}

}  // namespace

// For each point, divides the weighted orbital densities by the density. The numerator is added to
// values before the division, so values must arrive zeroed.
void localIPKernel(const GaussianBasis& basis, const PointList& points, float* values, const float* density,
                   const SpinOrbitals* spins, std::int32_t spinCount, bool semiEmpirical, std::int32_t variant) {
  const std::int32_t nbf = basis.basisCount;
  const float u = semiEmpirical ? 1.0f : kHartreeToEv;
  const float factor = spinCount == 1 ? 2.0f : 1.0f;
  std::vector<SpinWeights> weights;
  for (std::int32_t k = 0; k < spinCount; ++k) weights.push_back(weightsFor(spins[k], nbf, factor, u, variant));
  if (points.count < 1) return;
  const float marker = noValueMarker();
  const std::int32_t blocks = (points.count + kBlockPoints - 1) / kBlockPoints;
#pragma omp parallel
  {
    std::vector<float> rows(static_cast<std::size_t>(std::max(nbf, 1)) * kBlockPoints);
    std::vector<std::int32_t> significant(static_cast<std::size_t>(std::max(nbf, 1)));
    // The extra element keeps the array nonempty for an empty basis.
    std::vector<float> compactDensity(static_cast<std::size_t>(nbf) * (nbf + 1) / 2 + 1);
    std::vector<std::vector<float>> compactCoefficients(weights.size());
    BlockGeometry g;
    alignas(32) float rho[kBlockPoints];
#pragma omp for schedule(dynamic, 1)
    for (std::int32_t blk = 0; blk < blocks; ++blk) {
      const std::int32_t start = blk * kBlockPoints;
      const std::int32_t n = std::min(kBlockPoints, points.count - start);
      std::fill(rows.begin(), rows.end(), 0.0f);
      // Screen shell by shell at the block's point nearest to its atom.
      std::int32_t S = 0, full = 0;
      for (std::int32_t a = 0; a < basis.atoms.natoms; ++a) {
        const std::int32_t firstShell = basis.atomShells[2 * a];
        if (firstShell <= 0) continue;
        detail::fillGeometry(g, basis.atoms.atom(a), points, start, n);
        // The starting value also caps the distance: a block farther away is screened as if its
        // squared distance were 100.
        float rmin2 = 100.0f;
        for (std::int32_t p = 0; p < n; ++p) rmin2 = std::min(rmin2, g.r2[p]);
        // The second entry is an offset to the last shell, not a count: first 3 with offset 2
        // covers shells 3, 4 and 5, hence the <= below.
        const std::int32_t lastShell = firstShell + basis.atomShells[2 * a + 1];
        for (std::int32_t sh = firstShell; sh <= lastShell; ++sh) {
          const std::int32_t* shell = basis.shells + 5 * (sh - 1);
          // Such a shell has no functions in the basis numbering, so full must not advance for it.
          if (shell[1] <= 0) continue;
          float estimate = 0.0f;
          // Takes the largest primitive exponential at the nearest point; the contraction
          // coefficients play no part in the estimate.
          for (std::int32_t k = shell[2] - 1; k < shell[2] - 1 + shell[1]; ++k)
            estimate = std::max(estimate, tableExp(basis.exponents[k] * rmin2));
          // Shells of nonzero type carry factors that grow with distance, so beyond unit distance
          // the estimate is raised to avoid dropping them too early.
          if (rmin2 > 1.0f && shell[0] != 0) estimate *= rmin2;
          const std::int32_t count = shellFunctions(shell[0], shell[4]);
          if (estimate >= 5e-7f) {
            detail::addShellValues(basis, shell, g, n, rows.data() + static_cast<std::size_t>(S) * kBlockPoints);
            for (std::int32_t j = 0; j < count; ++j) significant[S + j] = full + j;
            S += count;
          }
          // Advances for rejected shells too; otherwise every later function would pick up the
          // wrong matrix elements and coefficients.
          full += count;
        }
      }
      // Compact density and coefficient rows over the significant functions.
      std::size_t pos = 0;
      // significant[] is ascending, so column significant[t] never exceeds row mu and each lookup
      // stays in the stored triangle. For functions 0, 2 and 5 the last row starts at 15 and reads
      // entries 15, 17 and 20.
      for (std::int32_t s = 0; s < S; ++s) {
        const std::int32_t mu = significant[s];
        const float* row = density + static_cast<std::size_t>(mu) * (mu + 1) / 2;
        for (std::int32_t t = 0; t <= s; ++t) compactDensity[pos++] = row[significant[t]];
      }
      for (std::size_t k = 0; k < weights.size(); ++k) {
        const std::int32_t last = weights[k].last;
        auto& kc = compactCoefficients[k];
        // Reorders the coefficients from one run per orbital to one run per function, so the
        // innermost loop over orbitals reads adjacent elements. The stride is last, which the
        // loops below must use as well.
        kc.assign(static_cast<std::size_t>(S) * std::max(last, 0), 0.0f);
        for (std::int32_t s = 0; s < S; ++s)
          for (std::int32_t i = 1; i <= last; ++i)
            kc[static_cast<std::size_t>(s) * last + (i - 1)] =
                spins[k].coefficients[static_cast<std::size_t>(i - 1) * nbf + significant[s]];
      }
      std::fill(rho, rho + kBlockPoints, 0.0f);
      float* val = values + start;
      if (!semiEmpirical) {
        pos = 0;
        for (std::int32_t s = 0; s < S; ++s) {
          const float* phiS = rows.data() + static_cast<std::size_t>(s) * kBlockPoints;
          for (std::int32_t t = 0; t <= s; ++t, ++pos) {
            const float* phiT = rows.data() + static_cast<std::size_t>(t) * kBlockPoints;
            const float f = t == s ? 1.0f : 2.0f;
            const float dc = compactDensity[pos];
            for (std::int32_t p = 0; p < n; ++p) {
              // Every product counts: skipping those below 5e-7 moved the value by up to 3e-3 eV
              // where the density is 1e-3.
              const float d = phiS[p] * phiT[p] * f;
              rho[p] += dc * d;
              float sum = 0.0f;
              bool any = false;
              for (std::size_t k = 0; k < weights.size(); ++k) {
                const SpinWeights& sw = weights[k];
                if (sw.last < sw.first) continue;
                any = true;
                const float* ks = compactCoefficients[k].data() + static_cast<std::size_t>(s) * sw.last;
                const float* kt = compactCoefficients[k].data() + static_cast<std::size_t>(t) * sw.last;
                for (std::int32_t i = sw.first; i <= sw.last; ++i) sum += ks[i - 1] * d * kt[i - 1] * sw.w[i - 1];
              }
              if (any) val[p] += sum;
            }
          }
        }
      } else {
        pos = 0;
        for (std::int32_t s = 0; s < S; ++s) {
          const float* phiS = rows.data() + static_cast<std::size_t>(s) * kBlockPoints;
          // Here pos is the start of packed row s, so pos + s is its diagonal element: for s = 2,
          // 3 + 2 = 5. Only diagonal terms enter both the density and the numerator in this
          // branch.
          const float dc = compactDensity[pos + s];
          pos += s + 1;
          for (std::int32_t p = 0; p < n; ++p) {
            const float d = phiS[p] * phiS[p];
            rho[p] += dc * d;
            float sum = 0.0f;
            bool any = false;
            for (std::size_t k = 0; k < weights.size(); ++k) {
              const SpinWeights& sw = weights[k];
              if (sw.last < sw.first) continue;
              any = true;
              const float* ks = compactCoefficients[k].data() + static_cast<std::size_t>(s) * sw.last;
              for (std::int32_t i = sw.first; i <= sw.last; ++i) sum += d * (ks[i - 1] * ks[i - 1]) * sw.w[i - 1];
            }
            if (any) val[p] += sum;
          }
        }
      }
      // Where the density is below 2e-5 the ratio of two tiny sums means little, so the point gets
      // the marker. This also covers blocks in which no shell passed the screen and rho is zero.
      for (std::int32_t p = 0; p < n; ++p) val[p] = rho[p] >= 2e-5f ? val[p] / rho[p] : marker;
    }
  }
}

}  // namespace qv::graphics::evaluate

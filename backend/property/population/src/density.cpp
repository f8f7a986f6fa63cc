// Densities from the occupied orbitals and the edits of the orbitals that come before them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pop_print.h"
#include "qv/common/job_stop.h"
#include "qv/population/population.h"
#include "qv/scf/scf_linalg.h"

using qv::common::jobStop;
using qv::scf::inverseSqrtOverlap;

namespace qv::population {

// Occupied orbitals are the first nocc columns of C, and each element is factor times the sum over
// them of C(i,o) C(j,o). The lower triangle is written row by row, so (i, j) with j <= i lands at
// i(i+1)/2 + j; for example (2, 1) lands at 4. density needs nbf(nbf+1)/2 places, and nocc = 0
// fills them with zeros.
void packedDensity(std::int32_t nocc, std::int32_t nbf, double factor, double* density, const double* C) {
  const std::int64_t n = nbf;
  std::int64_t k = 0;
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j, ++k) {
      double s = 0.0;
      for (std::int64_t o = 0; o < nocc; ++o) s += C[i + o * n] * C[j + o * n];
      density[k] = factor * s;
    }
}

// length counts packed elements, not basis functions. The beta arrays are touched only for an open
// shell.
void adddens2(std::int32_t openShell, std::int64_t length, const double* postAlpha, const double* postBeta,
              double* alpha, double* beta) {
  for (std::int64_t k = 0; k < length; ++k) alpha[k] += postAlpha[k];
  if (openShell != 0)
    for (std::int64_t k = 0; k < length; ++k) beta[k] += postBeta[k];
}

// With nocc occupied orbitals the HOMO is column nocc - 1 and the LUMO column nocc, counted from
// 0. Modes 1, 2 and 3 swap the pair in alpha, beta or both; mode 4 mixes them in both spins.
void altmos(std::int32_t openShell, std::int32_t mode, std::int32_t nAlpha, std::int32_t nBeta, std::int32_t nbf,
            std::int32_t nmo, std::int32_t printLevel, double* alphaMOs, double* betaMOs) {
  // Mode 1 is the only one that leaves betaMOs alone, so it is the only one a closed shell may ask
  // for.
  if (openShell == 0 && mode != 1) {
    writeFormat("(/,2X,'***ERROR*** Call from ALTMOS. No beta MOs to',' modify',/)");
    jobStop(1);
  }
  const std::int64_t n = nbf;
  // A HOMO with no LUMO above it (or no HOMO at all) has nothing to exchange or mix with.
  auto needPair = [&](std::int32_t nocc, const char* spin) {
    // With nmo = 10 and nocc = 10 the LUMO would be column 10, one past the last.
    if (nocc < 1 || nocc + 1 > nmo) {
      writeLine("");
      writeLine(std::string("  ***ERROR*** Call from ALTMOS. No ") + spin + " HOMO and LUMO pair to modify");
      writeLine("");
      jobStop(1);
    }
  };
  auto swap = [&](double* C, std::int32_t nocc) {
    std::swap_ranges(C + (nocc - 1) * n, C + nocc * n, C + nocc * n);
  };
  if (mode == 1 || mode == 3) {
    needPair(nAlpha, "alpha");
    if (printLevel > 0) writeFormat("(1x,' swapping alpha HOMO and LUMO')");
    swap(alphaMOs, nAlpha);
  }
  if (mode == 2 || mode == 3) {
    needPair(nBeta, "beta");
    if (printLevel > 0) writeFormat("(1x,' swapping beta  HOMO and LUMO')");
    swap(betaMOs, nBeta);
  }
  if (mode == 4) {
    needPair(nAlpha, "alpha");
    needPair(nBeta, "beta");
    if (printLevel > 0) writeFormat("(1x,' mixing HOMO and LUMO')");
    // Alpha takes the sum and beta the difference, so equal starting orbitals end up different in
    // the two spins. The factor is 1/sqrt(2), which keeps the norm of an orthonormal pair. The
    // LUMO columns are only read.
    for (std::int64_t k = 0; k < n; ++k) {
      double& ha = alphaMOs[k + (nAlpha - 1) * n];
      double& hb = betaMOs[k + (nBeta - 1) * n];
      ha = (ha + alphaMOs[k + nAlpha * n]) * 0.707106781;
      hb = (hb - betaMOs[k + nBeta * n]) * 0.707106781;
    }
  }
}

// Replaces C by X C with X = S^(-1/2), so columns orthonormal in the plain sense become
// orthonormal under S.
void deorthogonaliseOrbitals(std::int32_t openShell, std::int32_t nbf, std::int32_t nmo,
                             const double* Spacked, double* alphaMOs, double* betaMOs) {
  writeFormat("(/,2X,'Deorthogonalizing initial MOs',/)");
  const std::int64_t n = nbf;
  std::vector<double> X(static_cast<std::size_t>(n * n)), W(static_cast<std::size_t>(n * n)), eig(static_cast<std::size_t>(n) + 1);
  std::int32_t flag = 0;
  inverseSqrtOverlap(nbf, Spacked, X.data(), W.data(), eig.data(), flag);
  if (flag != 0) {
    // eig holds the inverse square roots of the eigenvalues.
    double lo = 100.0, hi = 0.0;
    for (std::int64_t k = 0; k < n; ++k) {
      // Turns an entry back into the eigenvalue of S: 100 gives 1e-4. An entry that is not
      // positive or not finite counts as 0, which pulls the reported ratio to 0.
      const double lambda = eig[k] > 0.0 && std::isfinite(eig[k]) ? 1.0 / (eig[k] * eig[k]) : 0.0;
      lo = std::min(lo, lambda);
      hi = std::max(hi, lambda);
    }
    writeFormat("(/,2X,'***ERROR*** Numerical instability detected in',' FORMV: ',/,2X,' Eigmin/Eigmax of S = ',"
                "G10.4,/,2X,'Basis set is numerically linearly dependent',/)",
                {hi > 0.0 ? lo / hi : 0.0});
    jobStop(1);
  }
  auto apply = [&](double* C) {
    // Every new element of a column needs all the old ones, so the product reads from a copy while
    // C is overwritten.
    std::vector<double> copy(C, C + n * nmo);
    for (std::int64_t o = 0; o < nmo; ++o)
      for (std::int64_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::int64_t k = 0; k < n; ++k) s += X[i + k * n] * copy[k + o * n];
        C[i + o * n] = s;
      }
  };
  apply(alphaMOs);
  if (openShell != 0) apply(betaMOs);
}

}  // namespace qv::population

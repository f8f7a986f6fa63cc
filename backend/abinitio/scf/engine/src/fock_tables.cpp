// Degeneracy masks, pair weights and shell-pair indices of the Fock build; the reduced-basis
// matrix and the conversions of the packed density change and Fock increment.
#include "qv/scf/fock_tables.h"

#include <algorithm>
#include <cmath>

#include "qv/farray/farray.h"
#include "qv/scf/scf_linalg.h"
#include "qv/eri/shell_tables.h"

using qv::chem::ShellRecord;
using qv::chem::kShellD;
using qv::chem::kShellL;
using qv::chem::shellFunctionCount;
using qv::eri::trpack;
using qv::farray::F2;
using qv::numeric::unpktri;

namespace qv::scf {

void ifill(std::int32_t value, std::int64_t count, std::int32_t* array) {
  for (std::int64_t i = 0; i < count; ++i) array[i] = value;
}

void classBatchCounts(std::int32_t cls, int m[4]) {
  for (int s = 0; s < 4; ++s) m[s] = classBatchCount(cls, s);
}

// Writes six consecutive masks of size entries, one per variant v. All entries start at 1 and the
// loops below zero those that keep rejects. size must cover m[0]*m[1]*m[2]*m[3], or the zeros of
// one variant would land in the next.
void wtmask(std::int32_t cls, std::int32_t size, std::int32_t* masks) {
  ifill(1, 6 * static_cast<std::int64_t>(size), masks);
  int m[4];
  classBatchCounts(cls, m);
  auto keep = [&](int v, int k1, int k2, int k3, int k4) -> bool {
    // pair orders (k1,k2) against (k3,k4) lexicographically, equality included: (2,1,1,3) passes
    // because 2 > 1, while (1,1,1,2) fails because k1 equals k3 and 1 < 2.
    const bool a34 = k3 >= k4, a12 = k1 >= k2, pair = k1 > k3 || (k1 == k3 && k2 >= k4);
    switch (cls) {
      case 3: case 5: case 11: case 12: return v == 2 ? a34 : true;
      case 13: case 14: case 19: case 20: return v == 2 ? a12 : true;
      case 4: case 15: case 18: return v == 2 ? pair : true;
      case 6: case 21:
        switch (v) {
          case 2: return a34;
          case 3: return a12;
          case 4: return a12 && a34;
          case 5: return pair;
          case 6: return a12 && a34 && pair;
          default: return true;
        }
      case 17:
        switch (v) {
          case 2: return a34;
          case 3: return a12;
          case 4: return a12 && a34;
          default: return true;
        }
      default: return true;
    }
  };
  for (int v = 1; v <= 6; ++v) {
    std::int32_t* mask = masks + static_cast<std::int64_t>(v - 1) * size;
    // e counts with k4 running fastest, so a reader of the mask must enumerate in this order. With
    // batch counts 1,1,3,3 the element k3=2, k4=3 is e=5, and a34 rejects it.
    int e = 0;
    for (int k1 = 1; k1 <= m[0]; ++k1)
      for (int k2 = 1; k2 <= m[1]; ++k2)
        for (int k3 = 1; k3 <= m[2]; ++k3)
          for (int k4 = 1; k4 <= m[3]; ++k4, ++e)
            if (!keep(v, k1, k2, k3, k4)) mask[e] = 0;
  }
}

// Adds the same 6 * classSize[c] that fockidx advances pos by, so the result is the number of mask
// entries fockidx writes.
std::int64_t degenMaskLength(std::int32_t nclasses) {
  std::int64_t t = 0;
  for (int c = 1; c <= nclasses; ++c) t += 6 * classSize[c];
  return t;
}

void fockidx(std::int32_t ncart, std::int32_t nshell, double* wCoul, double* wExch,
             std::int32_t* shellPairIndex, std::int32_t nclasses, std::int32_t* maskOffset,
             std::int32_t* degenMasks) {
  // Offsets are 1-based, hence the pos - 1 on the pointer: class sizes of 1 and 9 would give
  // offsets 1 and 7, with pos ending at 61.
  std::int32_t pos = 1;
  for (std::int32_t c = 1; c <= nclasses; ++c) {
    maskOffset[c - 1] = pos;
    wtmask(c, classSize[c], degenMasks + (pos - 1));
    pos += 6 * classSize[c];
  }
  std::int64_t k = 0;
  for (std::int64_t mu = 1; mu <= ncart; ++mu)
    for (std::int64_t nu = 1; nu <= mu; ++nu, ++k) {
      // Pairs run row by row through the lower triangle: (1,1), (2,1), (2,2) get Coulomb weights
      // 1, 2, 1 and exchange weights 2, 1, 2.
      wCoul[k] = mu == nu ? 1.0 : 2.0;
      wExch[k] = mu == nu ? 2.0 : 1.0;
    }
  F2<std::int32_t> spi(shellPairIndex, nshell, nshell);
  // Both orders of a shell pair get the same 1-based number: I=2, J=3 gives 3 + 2 = 5.
  for (std::int32_t J = 1; J <= nshell; ++J)
    for (std::int32_t I = 1; I <= J; ++I) spi(I, J) = spi(J, I) = J * (J - 1) / 2 + I;
}

void puremat(std::int32_t nshell, std::int32_t nred, std::int32_t ncart, const ShellRecord* shells,
             const std::int32_t* firstRed, const std::int32_t* firstCart, double* T) {
  std::fill(T, T + static_cast<std::int64_t>(nred) * ncart, 0.0);
  F2<double> t(T, nred, ncart);
  for (std::int32_t s = 0; s < nshell; ++s) {
    const ShellRecord& r = shells[s];
    const std::int32_t rho = firstRed[s], mu = firstCart[s];
    if (r.reduced == 0) {
      for (std::int32_t k = 0; k < shellFunctionCount(r); ++k) t(rho + k, mu + k) = 1.0;
    } else if (r.type == kShellL) {
      // The shell's first Cartesian column stays zero, so its four functions become three.
      for (int k = 0; k < 3; ++k) t(rho + k, mu + 1 + k) = 1.0;
    } else if (r.type == kShellD) {
      // Six columns become five rows. An equal mix of the first three columns maps to zero (-0.5 -
      // 0.5 + 1), which is the combination the reduction removes; the other factor is sqrt(3)/2.
      t(rho, mu) = -0.5;
      t(rho, mu + 1) = -0.5;
      t(rho, mu + 2) = 1.0;
      t(rho + 1, mu) = 0.86602540378444;
      t(rho + 1, mu + 1) = -0.86602540378444;
      for (int k = 0; k < 3; ++k) t(rho + 2 + k, mu + 3 + k) = 1.0;
    }
  }
}

void dmaxblk(std::int32_t nshell, std::int32_t nred, const std::int64_t* packIndex,
             const std::int32_t* firstRed, const double* M, double* dblockMax, double& W) {
  F2<double> dm(dblockMax, nshell, nshell);
  W = 0.0;
  for (std::int32_t I = 1; I <= nshell; ++I) {
    const std::int32_t iEnd = I < nshell ? firstRed[I] - 1 : nred;
    for (std::int32_t J = 1; J <= I; ++J) {
      const std::int32_t jEnd = J < nshell ? firstRed[J] - 1 : nred;
      // Starts from the value already in the table, so repeated calls keep the maximum over
      // several matrices. The caller must set the table before the first call.
      double m = dm(I, J);
      for (std::int64_t mu = firstRed[I - 1]; mu <= iEnd; ++mu)
        for (std::int64_t nu = firstRed[J - 1]; nu <= jEnd; ++nu)
          m = std::max(m, std::fabs(M[packIndex[(mu - 1) + (nu - 1) * nred] - 1]));
      dm(I, J) = dm(J, I) = m;
      W = std::max(W, m);
    }
  }
}

// Replaces the packed reduced matrix M by the packed Cartesian T^t M T, so M needs room for
// ncart*(ncart+1)/2 elements. B, R and S are work space of nred*ncart, nred*nred and ncart*ncart.
void dcart(std::int32_t nred, std::int32_t ncart, const double* T, double* B, double* R, double* S,
           double* M) {
  const std::int64_t nr = nred, nc = ncart;
  unpktri(nred, M, R);
  std::fill(B, B + nr * nc, 0.0);
  for (std::int64_t j = 0; j < nc; ++j)
    for (std::int64_t k = 0; k < nr; ++k) {
      const double t = T[k + j * nr];
      // T is mostly zeros, so skipping them saves most of the column updates of B = R T.
      if (t == 0.0) continue;
      for (std::int64_t i = 0; i < nr; ++i) B[i + j * nr] += R[i + k * nr] * t;
    }
  std::fill(S, S + nc * nc, 0.0);
  for (std::int64_t j = 0; j < nc; ++j)
    for (std::int64_t i = 0; i < nc; ++i) {
      double s = 0.0;
      for (std::int64_t k = 0; k < nr; ++k) s += T[k + i * nr] * B[k + j * nr];
      S[i + j * nc] = s;
    }
  trpack(ncart, S, M);
}

// The counterpart of dcart: the packed Cartesian M becomes the packed reduced T M T^t. Using the
// same T in both directions keeps the trace of density times Fock matrix equal in the two bases.
void fpure(std::int32_t nred, std::int32_t ncart, const double* T, double* B, double* R, double* S,
           double* M) {
  const std::int64_t nr = nred, nc = ncart;
  unpktri(ncart, M, S);
  std::fill(B, B + nr * nc, 0.0);
  for (std::int64_t j = 0; j < nc; ++j)
    for (std::int64_t k = 0; k < nc; ++k) {
      const double s = S[k + j * nc];
      for (std::int64_t i = 0; i < nr; ++i) B[i + j * nr] += T[i + k * nr] * s;
    }
  std::fill(R, R + nr * nr, 0.0);
  for (std::int64_t j = 0; j < nr; ++j)
    for (std::int64_t k = 0; k < nc; ++k) {
      const double t = T[j + k * nr];
      if (t == 0.0) continue;
      for (std::int64_t i = 0; i < nr; ++i) R[i + j * nr] += B[i + k * nr] * t;
    }
  trpack(nred, R, M);
}

}  // namespace qv::scf

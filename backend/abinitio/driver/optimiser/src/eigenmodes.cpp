// The modes a step is taken in: projected, diagonalised, kept (all non-zero ones, or the totally
// symmetric ones when the Hessian is trusted to carry the point group), limited and counted.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/common/messages.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/numeric/ssqeig.h"
#include "qv/optimiser/optimiser.h"
#include "qv/symmetry/symmetry.h"

using qv::common::jobPrintf;
using qv::numeric::ssqeig_ab;

namespace qv::optimiser {

namespace {

// Turns the Hessian into the modes a step is taken in. diaghess drives it: it copies H into
// modes.V, optionally projects out rigid motion, diagonalises, and then keeps either the non-zero
// modes or, through symmode, the totally symmetric ones. If symmode refuses, H becomes the unit
// matrix and the pass is repeated without the symmetry claim. The kept eigenvalues are then
// limited by eiglim and counted by cntneg, both of which rely on ascending order. Matrices are
// stored by columns, and only the first modes.nm columns of V and entries of b count.
void printEigenvalues(std::int32_t m, const double* b) {
  jobPrintf("\n  Eigenvalues of the Hessian\n\n");
  for (std::int32_t i = 0; i < m; ++i) {
    jobPrintf("   %15.9f", b[i]);
    if (i % 5 == 4 || i == m - 1) jobPrintf("\n");
  }
}

// Keeps, in order, the eigenpairs with |b| > 1e-8 among the first count; returns how many.
std::int32_t keepNonZero(std::int32_t n, std::int32_t count, std::vector<double>& V, std::vector<double>& b) {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    // Written as a negated test so that a NaN eigenvalue is dropped too. With b = {-0.2, 0, 0.3}
    // two pairs are kept and column 2 of V moves to column 1.
    if (!(std::fabs(b[i]) > 1.0e-8)) continue;
    if (kept != i) {
      b[kept] = b[i];
      std::copy_n(V.begin() + static_cast<std::ptrdiff_t>(i) * n, n, V.begin() + static_cast<std::ptrdiff_t>(kept) * n);
    }
    ++kept;
  }
  // What lies past the returned count is left over from before the packing, so callers must stop
  // at it.
  return kept;
}

}  // namespace

// Applies the group average to a displacement: each operation turns an atom's vector and adds it
// to the atom it is carried to. out is cleared before v is read, so the two must not overlap.
void totallySymmetricPart(std::int32_t natoms, const ModeSymmetry& sym, const double* v, double* out) {
  std::fill(out, out + 3 * natoms, 0.0);
  for (std::int32_t k = 0; k < sym.nop; ++k) {
    const double* s = sym.ops + 9 * k;
    for (std::int32_t i = 0; i < natoms; ++i) {
      // NEQA holds one row of kMaxOps entries per atom with images counted from 1; a zero entry
      // gives j = -1 and is passed over.
      const std::int32_t j = sym.NEQA[i * qv::symmetry::kMaxOps + k] - 1;
      if (j < 0) continue;
      const double* x = v + 3 * i;
      out[3 * j] += s[0] * x[0] + s[1] * x[1] + s[2] * x[2];
      out[3 * j + 1] += s[3] * x[0] + s[4] * x[1] + s[5] * x[2];
      out[3 * j + 2] += s[6] * x[0] + s[7] * x[1] + s[8] * x[2];
    }
  }
  // An atom mapped to itself by the identity and by x -> -x turns (1, 0, 1) into the sum (0, 0,
  // 2), and the division by 2 leaves (0, 0, 1).
  for (std::int32_t i = 0; i < 3 * natoms; ++i) out[i] /= sym.nop;
}

// Replaces H by its average over the operations, built in a separate array because every image
// block needs the unaveraged values.
void symmetriseHessian(std::int32_t natoms, const ModeSymmetry& sym, double* H) {
  if (sym.nop <= 1 || sym.ops == nullptr || sym.NEQA == nullptr) return;
  const std::size_t n = 3 * static_cast<std::size_t>(natoms);
  std::vector<double> out(n * n, 0.0);
  std::int32_t used = 0;
  for (std::int32_t k = 0; k < sym.nop; ++k) {
    const double* s = sym.ops + 9 * k;
    std::vector<std::int32_t> image(static_cast<std::size_t>(natoms));
    bool whole = true;
    for (std::int32_t i = 0; i < natoms; ++i) {
      image[i] = sym.NEQA[i * qv::symmetry::kMaxOps + k] - 1;
      whole = whole && image[i] >= 0 && image[i] < natoms;
    }
    // An operation without a valid image for every atom would fill only some blocks; it is left
    // out whole and not counted, so the divisor matches what was summed.
    if (!whole) continue;
    ++used;
    // Block (image a, image b) += S H(a, b) S^T; H column-major, S row-major.
    for (std::int32_t b = 0; b < natoms; ++b)
      for (std::int32_t a = 0; a < natoms; ++a) {
        double block[9], half[9];
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) block[3 * p + q] = H[(3 * a + p) + (3 * b + q) * n];
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q)
            half[3 * p + q] = s[3 * p] * block[q] + s[3 * p + 1] * block[3 + q] + s[3 * p + 2] * block[6 + q];
        const std::size_t ja = 3 * static_cast<std::size_t>(image[a]), jb = 3 * static_cast<std::size_t>(image[b]);
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q)
            out[(ja + p) + (jb + q) * n] +=
                half[3 * p] * s[3 * q] + half[3 * p + 1] * s[3 * q + 1] + half[3 * p + 2] * s[3 * q + 2];
      }
  }
  // With no usable operation H stays as it was, and the division by zero below is avoided.
  if (used == 0) return;
  for (std::size_t i = 0; i < n * n; ++i) H[i] = out[i] / used;
}

// Diagonalises H inside the totally symmetric space. On false neither H nor modes has been
// touched; on true both are overwritten.
bool symmode(const DiagRequest& r, HessianModes& modes, double* H) {
  const std::int32_t n = r.n;
  const std::int32_t dof = r.symmetry.ndof;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  // The totally symmetric internal space: the range of the group average projected free of the
  // rigid motions (the two commute). Taking the modes inside it, rather than sorting eigenvectors
  // of H, does not depend on how a degenerate eigenspace of H happens to be split.
  std::vector<double> S(nn, 0.0), unit(static_cast<std::size_t>(n), 0.0);
  const bool grouped = r.symmetry.nop > 1 && r.symmetry.ops != nullptr && r.symmetry.NEQA != nullptr &&
                       n == 3 * r.natoms;
  // Column c of S is the projector applied to unit vector c. Without a usable group the projector
  // starts as the identity, so only the rigid motions can be taken out of it.
  for (std::int32_t c = 0; c < n; ++c) {
    if (grouped) {
      unit[c] = 1.0;
      totallySymmetricPart(r.natoms, r.symmetry, unit.data(), S.data() + static_cast<std::size_t>(c) * n);
      unit[c] = 0.0;
    } else {
      S[c + static_cast<std::size_t>(c) * n] = 1.0;
    }
  }
  // The average over a group of orthogonal operations is a symmetric matrix; this removes the
  // rounding that would spoil it.
  for (std::int32_t c = 0; c < n; ++c)
    for (std::int32_t k = c + 1; k < n; ++k) {
      double& lo = S[k + static_cast<std::size_t>(c) * n];
      double& up = S[c + static_cast<std::size_t>(k) * n];
      lo = up = 0.5 * (lo + up);
    }
  if (r.project) projectOutRigidMotion(r.natoms, n, 0, r.coords, S.data());
  std::vector<double> w(static_cast<std::size_t>(n));
  ssqeig_ab(n, S.data(), w.data());
  // A projector's eigenvalues are 0 or 1, so 0.5 separates them despite rounding and q is the
  // dimension of the space. Water in C2v has n = 9 and q = 2, so Q starts at column 7.
  std::int32_t q = 0;
  for (std::int32_t i = 0; i < n; ++i)
    if (w[i] > 0.5) ++q;
  if (r.printLevel >= 3) jobPrintf("  %3d totally symmetric internal coordinates\n", q);
  // A dimension other than the expected ndof means the space cannot be relied on; diaghess then
  // restarts from a unit Hessian.
  if (q != dof || q == 0) {
    if (r.printLevel >= 2)
      jobPrintf("\n  Initial Hessian too contaminated to preserve molecular\n"
                "  symmetry.  You should either read in an appropriate\n"
                "  Hessian or use HESS=UNIT.  You could also use NOSYMTRY.\n\n");
    return false;
  }
  const double* Q = S.data() + static_cast<std::size_t>(n - q) * n;  // eigenvalues ascending: the ones last
  std::vector<double> HQ(static_cast<std::size_t>(n) * q, 0.0), small(static_cast<std::size_t>(q) * q);
  for (std::int32_t j = 0; j < q; ++j)
    hessianProduct(n, H, Q + static_cast<std::size_t>(j) * n, HQ.data() + static_cast<std::size_t>(j) * n);
  // small = Q^T H Q, the q x q Hessian within the space; one triangle is computed and mirrored.
  for (std::int32_t j = 0; j < q; ++j)
    for (std::int32_t i = j; i < q; ++i) {
      double d = 0.0;
      for (std::int32_t k = 0; k < n; ++k) d += Q[k + static_cast<std::size_t>(i) * n] * HQ[k + static_cast<std::size_t>(j) * n];
      small[i + static_cast<std::size_t>(j) * q] = small[j + static_cast<std::size_t>(i) * q] = d;
    }
  std::vector<double> bq(static_cast<std::size_t>(q));
  ssqeig_ab(q, small.data(), bq.data());
  modes.V.assign(nn, 0.0);
  modes.b.assign(static_cast<std::size_t>(n), 0.0);
  // Each small eigenvector is expanded over the columns of Q to give a mode in all n coordinates;
  // columns of V from q on stay zero.
  for (std::int32_t j = 0; j < q; ++j) {
    modes.b[j] = bq[j];
    double* v = modes.V.data() + static_cast<std::size_t>(j) * n;
    for (std::int32_t i = 0; i < q; ++i) {
      const double u = small[i + static_cast<std::size_t>(j) * q];
      const double* qi = Q + static_cast<std::size_t>(i) * n;
      for (std::int32_t k = 0; k < n; ++k) v[k] += u * qi[k];
    }
  }
  modes.nm = q;
  // H rebuilt from the kept modes alone, so the update keeps to the symmetric space.
  std::fill(H, H + nn, 0.0);
  // The eigenvalues used here are not yet limited: eiglim runs later and changes modes.b alone.
  for (std::int32_t j = 0; j < q; ++j) {
    const double* v = modes.V.data() + static_cast<std::size_t>(j) * n;
    for (std::int32_t c = 0; c < n; ++c)
      for (std::int32_t rr = c; rr < n; ++rr) {
        const double e = H[rr + static_cast<std::size_t>(c) * n] + modes.b[j] * v[rr] * v[c];
        H[rr + static_cast<std::size_t>(c) * n] = e;
        H[c + static_cast<std::size_t>(rr) * n] = e;
      }
  }
  if (r.printLevel >= 4) {
    jobPrintf("  Reconstructed Hessian\n");
    printSquareMatrix(n, H);
  }
  return true;
}

// Forces magnitudes into the range eigmin to eigmax while keeping signs. b must be ascending,
// since each scan stops at the first value that needs no attention.
void eiglim(std::int32_t m, double eigmin, double eigmax, double* b, std::int32_t printLevel) {
  auto replaced = [&](std::int32_t i, const char* what) {
    if (printLevel >= 2) jobPrintf(" Magnitude of eigenvalue %d\n too %s, replaced by %12.6f\n", i + 1, what, b[i]);
  };
  std::int32_t i = 0;
  // Zero takes the positive sign: with eigmin = 0.0001, {-0.5, -0.00002, 0, 0.3} becomes {-0.5,
  // -0.0001, 0.0001, 0.3}.
  for (; i < m && !(b[i] > eigmin); ++i)
    if (std::fabs(b[i]) < eigmin) {
      b[i] = b[i] < 0.0 ? -eigmin : eigmin;
      replaced(i, "small");
    }
  if (i == m) return;
  for (std::int32_t j = 0; j < m && std::fabs(b[j]) >= eigmax; ++j) {
    b[j] = b[j] < 0.0 ? -eigmax : eigmax;
    replaced(j, "large");
  }
  for (std::int32_t j = m - 1; j >= 0 && b[j] >= eigmax; --j) {
    // The scan from the bottom may already have set this value to eigmax; skipping it avoids
    // reporting it twice.
    if (b[j] == eigmax) continue;
    b[j] = eigmax;
    replaced(j, "large");
  }
}

// Counts the leading values that are not above zero, so it needs ascending order, and an exact
// zero counts as negative.
std::int32_t cntneg(std::int32_t m, const double* b) {
  std::int32_t k = 0;
  while (k < m && !(b[k] > 0.0)) ++k;
  return k;
}

void diaghess(const DiagRequest& r, double* H, bool& hessianSymmetry, HessianModes& modes) {
  const std::int32_t n = r.n;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  if (r.printLevel >= 3) {
    jobPrintf("\n  Hessian matrix\n");
    printSquareMatrix(n, H);
  }
  modes.V.assign(nn, 0.0);
  modes.b.assign(static_cast<std::size_t>(n), 0.0);
  // Runs at most twice: the restart clears hessianSymmetry, and the second pass then ends at
  // keepNonZero.
  for (;;) {
    modes.nm = n;
    // Diagonalising overwrites V with eigenvectors, so each pass starts from a fresh copy and H
    // itself survives.
    std::copy(H, H + nn, modes.V.begin());
    if (r.project) projectOutRigidMotion(r.natoms, n, r.printLevel, r.coords, modes.V.data());
    ssqeig_ab(n, modes.V.data(), modes.b.data());
    if (r.printLevel >= 3) {
      printEigenvalues(n, modes.b.data());
      jobPrintf("\n  Hessian eigenvectors\n");
      printMatrixBlocks(n, n, modes.V.data());
    }
    if (!r.project) break;
    if (!hessianSymmetry) {
      modes.nm = keepNonZero(n, n, modes.V, modes.b);
      break;
    }
    if (symmode(r, modes, H)) break;
    jobPrintf("   Refreshing the Hessian\n");
    std::fill(H, H + nn, 0.0);
    for (std::int32_t i = 0; i < n; ++i) H[i + static_cast<std::size_t>(i) * n] = 1.0;
    hessianSymmetry = false;
  }
  if (r.printLevel >= 2) printEigenvalues(modes.nm, modes.b.data());
  if (r.printLevel >= 3) {
    jobPrintf("\n  Hessian eigenvectors\n");
    printMatrixBlocks(modes.nm, n, modes.V.data());
  }
  // Rigid motions must be gone by now when projecting: eiglim would lift their zero eigenvalues to
  // eigmin and make them look like real modes. Counting comes last so that it sees the limited
  // values.
  eiglim(modes.nm, r.eigmin, r.eigmax, modes.b.data(), r.printLevel);
  modes.nneg = cntneg(modes.nm, modes.b.data());
}

}  // namespace qv::optimiser

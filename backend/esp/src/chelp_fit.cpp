// The constrained charge fit: bordered normal equations (mode 0), their decomposition with
// removal of ill-determined centres (mode 1), and the decomposition of the design matrix with a
// singular-value threshold (mode 2) and a variance cut (mode 3).
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "esp_print.h"
#include "qv/esp/chelp_fit.h"
#include "qv/farray/farray.h"

using qv::farray::F2;

namespace qv::esp {

// Inverts a in place by Gauss-Jordan elimination, taking the largest element of the unused rows
// and columns as pivot and recording the swaps 1-based. flag ends as 1.0 on success and 0.0 when
// no nonzero pivot is left. In that case a is half reduced, so a caller who still needs the matrix
// must pass a copy.
void lusolve(double* a, std::int32_t n, double& flag, std::int32_t* rowPivot, std::int32_t* colPivot) {
  F2<double> A(a, n, n);
  std::vector<char> used(static_cast<std::size_t>(n), 0);
  flag = 0.0;
  for (std::int32_t step = 1; step <= n; ++step) {
    double big = 0.0;
    std::int32_t ir = 0, ic = 0;
    for (std::int32_t j = 1; j <= n; ++j) {
      if (used[j - 1]) continue;
      for (std::int32_t k = 1; k <= n; ++k) {
        if (used[k - 1]) continue;
        if (std::fabs(A(j, k)) > big) {
          big = std::fabs(A(j, k));
          ir = j;
          ic = k;
        }
      }
    }
    // The test is against exact zero, so a nearly singular matrix passes and gives a very large
    // inverse.
    if (big == 0.0) return;
    used[ic - 1] = 1;
    if (ir != ic)
      for (std::int32_t l = 1; l <= n; ++l) std::swap(A(ir, l), A(ic, l));
    rowPivot[step - 1] = ir;
    colPivot[step - 1] = ic;
    const double inv = 1.0 / A(ic, ic);
    // Writing 1.0 before the row is scaled lets the column of the inverse grow in the place of the
    // eliminated one, so no second matrix is needed.
    A(ic, ic) = 1.0;
    for (std::int32_t l = 1; l <= n; ++l) A(ic, l) *= inv;
    for (std::int32_t r = 1; r <= n; ++r) {
      if (r == ic) continue;
      const double f = A(r, ic);
      A(r, ic) = 0.0;
      for (std::int32_t l = 1; l <= n; ++l) A(r, l) -= A(ic, l) * f;
    }
  }
  // Row swaps of the matrix become column swaps of its inverse. They are undone last to first,
  // because a later swap may have moved a column that an earlier one touched.
  for (std::int32_t step = n; step >= 1; --step)
    if (rowPivot[step - 1] != colPivot[step - 1])
      for (std::int32_t k = 1; k <= n; ++k) std::swap(A(k, rowPivot[step - 1]), A(k, colPivot[step - 1]));
  flag = 1.0;
}

// Sums the unconstrained normal equations over the points: A(j,k) gathers 1/(r_j r_k) and b(j)
// gathers pot/r_j, with r the distance from point to centre. Only the lower triangle of the n by n
// block is filled; the last row and column stay zero until border() sets them. No point may
// coincide with a centre, since the distance is inverted.
void chelpnorm(std::int32_t n, const double* centres, std::int32_t npts, const double* x,
               const double* y, const double* z, const double* pot, double* A, double* b) {
  const std::int64_t m = n + 1;
  std::fill(A, A + m * m, 0.0);
  std::fill(b, b + m, 0.0);
  std::vector<double> inv(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < npts; ++i) {
    for (std::int32_t j = 0; j < n; ++j) {
      const double dx = x[i] - centres[3 * j], dy = y[i] - centres[3 * j + 1], dz = z[i] - centres[3 * j + 2];
      inv[j] = 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    for (std::int32_t j = 0; j < n; ++j) {
      b[j] += pot[i] * inv[j];
      // With n = 2 the stride m is 3, so j = 1 adds to A[1] for k = 0 and to A[4] for k = 1.
      double* col = A + j;  // row j, walking the columns k <= j
      for (std::int32_t k = 0; k <= j; ++k) col[k * m] += inv[j] * inv[k];
    }
  }
}

namespace {

// Mirrors the lower triangle and puts the border of the total-charge condition on A and b.
void border(std::int32_t n, double* A, double* b, double charge) {
  const std::int64_t m = n + 1;
  // The ones go into the last row before the mirroring, which carries them to the last column. The
  // last equation then reads sum of charges = charge; the last unknown is its Lagrange multiplier,
  // so the corner must be 0.
  for (std::int32_t j = 0; j < n; ++j) A[n + j * m] = 1.0;
  for (std::int64_t j = 0; j < m; ++j)
    for (std::int64_t k = j + 1; k < m; ++k) A[j + k * m] = A[k + j * m];
  A[n + n * m] = 0.0;
  b[n] = charge;
}

// x = Ainv b over m variables.
void applyInverse(std::int32_t m, const double* Ainv, const double* b, double* x) {
  // x receives m values, so it needs room for the multiplier behind the charges, and it must not
  // overlap b, which is read in full for each row.
  for (std::int32_t i = 0; i < m; ++i) {
    double s = 0.0;
    for (std::int32_t k = 0; k < m; ++k) s += Ainv[i + static_cast<std::int64_t>(k) * m] * b[k];
    x[i] = s;
  }
}

std::string intsLine(const std::int32_t* v, std::int32_t from, std::int32_t to) {
  std::string s;
  for (std::int32_t k = from; k <= to; ++k) s += fortio::fmtI(v[k - 1], 6);
  return s;
}

void printInts(const std::int32_t* v, std::int32_t from, std::int32_t to) {
  for (std::int32_t k = from; k <= to; k += 10) writeLine(intsLine(v, k, std::min(to, k + 9)));
}

void printReals7(const double* v, std::int32_t count) {
  for (std::int32_t k = 0; k < count; k += 7) {
    std::string s;
    for (std::int32_t j = k; j < std::min(count, k + 7); ++j) s += fortio::fmtF(v[j], 10, 5);
    writeLine(s);
  }
}

// Modes 2 and 3. Returns false when the decomposition failed (the weighting is then undone).
bool svdFit(const ChelpFitInput& in, double* q, std::int32_t pf, int mode) {
  const std::int32_t n = in.n;
  // The extra row holds the charge condition. Here it is just one more least-squares equation, met
  // only approximately, which is why the charges are shifted at the end.
  const std::int64_t rows = static_cast<std::int64_t>(in.npts) + 1;
  const bool weighted = in.settings.weights > 0 && in.weights != nullptr;
  // Both arrays belong to the caller and are written: the decomposition destroys design, and pot
  // needs a slot behind its npts values for the charge.
  double* D = in.design;
  double* d = in.pot;
  for (std::int32_t j = 0; j < n; ++j) {
    const double* c = in.centres + 3 * j;
    for (std::int32_t i = 0; i < in.npts; ++i) {
      const double dx = in.x[i] - c[0], dy = in.y[i] - c[1], dz = in.z[i] - c[2];
      D[i + j * rows] = 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    D[in.npts + j * rows] = 1.0;
  }
  d[in.npts] = in.charge;
  // The charge row is left unweighted. The potentials are restored later by division, so the
  // weights must not be zero.
  if (weighted) {
    for (std::int32_t i = 0; i < in.npts; ++i) {
      for (std::int32_t j = 0; j < n; ++j) D[i + j * rows] *= in.weights[i];
      d[i] *= in.weights[i];
    }
  }
  // dgesvd returns only min(rows, n) singular values; with fewer rows than centres the others stay
  // at this initial zero and are dropped below.
  std::vector<double> s(static_cast<std::size_t>(n)), vt(static_cast<std::size_t>(n) * n);
  double query = 0.0;
  lapack_int info = LAPACKE_dgesvd_work(LAPACK_COL_MAJOR, 'S', 'A', static_cast<lapack_int>(rows), n, D,
                                        static_cast<lapack_int>(rows), s.data(), in.left,
                                        static_cast<lapack_int>(rows), vt.data(), n, &query, -1);
  if (info == 0) {
    std::vector<double> work(static_cast<std::size_t>(std::max(1.0, query)));
    info = LAPACKE_dgesvd_work(LAPACK_COL_MAJOR, 'S', 'A', static_cast<lapack_int>(rows), n, D,
                               static_cast<lapack_int>(rows), s.data(), in.left, static_cast<lapack_int>(rows),
                               vt.data(), n, work.data(), static_cast<lapack_int>(work.size()));
  }
  if (info != 0) {
    writeLine(freeForm({"WARNING: SVD-type 2 calculation failed.", static_cast<int>(info)}));
    // The caller falls back on the normal equations, which read pot unweighted, so the scaling is
    // taken back on this path too.
    if (weighted)
      for (std::int32_t i = 0; i < in.npts; ++i) d[i] /= in.weights[i];
    return false;
  }
  std::int32_t dropped = 0;
  std::vector<double> sinv(static_cast<std::size_t>(n), 0.0);
  for (std::int32_t k = 0; k < n; ++k) {
    // dgesvd sorts the values downwards, so s[0] is the largest and the dropped ones sit at the
    // end, which lets kept serve as a loop bound. With a threshold of 1e-4 and s[0] = 50, values
    // below 0.005 go. The second test protects the reciprocal when the threshold is zero.
    if (s[k] >= in.settings.svdThreshold * s[0] && s[k] > 0.0) {
      sinv[k] = 1.0 / s[k];
    } else {
      ++dropped;
    }
  }
  const std::int32_t kept = n - dropped;
  std::int32_t r = kept;
  if (mode == 3) {
    // The first two vectors are not tested. From the third on, the first one with a component
    // where (v/s)^2 exceeds 200.75 is cut together with all behind it. With s = 0.05, v = 0.8
    // gives 256 and is cut, while v = 0.7 gives 196 and stays.
    for (std::int32_t k = 3; k <= kept; ++k) {
      bool large = false;
      for (std::int32_t j = 0; j < n && !large; ++j) {
        const double t = vt[(k - 1) + static_cast<std::size_t>(j) * n] * sinv[k - 1];
        large = t * t > 200.75;
      }
      if (large) {
        r = k - 1;
        break;
      }
    }
  }
  if (pf > 0) {
    if (dropped == 0)
      writeFormat("(2X,'Condition number of inverse is ',E7.2)", {s[n - 1] / s[0]});
    else
      writeFormat("(2X,'Ignoring ',I3,' nearly linearly dependent terms. (<',E7.2,')')",
                  {dropped, in.settings.svdThreshold});
    if (r < kept) writeFormat("(2X,'Removing ',I3,' vectors with large varience')", {kept - r});
  }
  // c is the solution in the basis of the right singular vectors: d projected on each left vector,
  // divided by the singular value. The next loop turns it into charges through vt.
  std::vector<double> c(static_cast<std::size_t>(r));
  for (std::int32_t k = 0; k < r; ++k) {
    double sum = 0.0;
    const double* u = in.left + k * rows;
    for (std::int64_t i = 0; i < rows; ++i) sum += u[i] * d[i];
    c[k] = sinv[k] * sum;
  }
  double total = 0.0;
  for (std::int32_t j = 0; j < n; ++j) {
    double sum = 0.0;
    for (std::int32_t k = 0; k < r; ++k) sum += vt[k + static_cast<std::size_t>(j) * n] * c[k];
    q[j] = sum;
    total += sum;
  }
  const double err = total - in.charge;
  if (pf > 1) writeFormat("(2X,'CHELP-SVD2 charge error is ',F8.5)", {err});
  // Spreading the error evenly restores the given total: three centres that sum to 1.03 instead of
  // 1.00 lose 0.01 each.
  for (std::int32_t j = 0; j < n; ++j) q[j] -= err / n;
  if (weighted)
    for (std::int32_t i = 0; i < in.npts; ++i) d[i] /= in.weights[i];
  return true;
}

// Mode 1 on the bordered matrix A (n+1 square) and b: removes the least determined centres and
// refits the others.
void reducedFit(const ChelpFitInput& in, ChelpFitOutput& out, std::vector<double>& A, std::int32_t pf) {
  // The decomposition overwrites A, so the refit builds a new matrix from the points. out.charges
  // and out.mapping need n + 1 entries.
  const std::int32_t n = in.n, m = n + 1;
  std::vector<double> s(static_cast<std::size_t>(m)), vt(static_cast<std::size_t>(m) * m);
  std::vector<double> work(1);
  double query = 0.0;
  lapack_int info = LAPACKE_dgesvd_work(LAPACK_COL_MAJOR, 'N', 'A', m, m, A.data(), m, s.data(), nullptr, 1,
                                        vt.data(), m, &query, -1);
  if (info == 0) {
    work.resize(static_cast<std::size_t>(std::max(1.0, query)));
    info = LAPACKE_dgesvd_work(LAPACK_COL_MAJOR, 'N', 'A', m, m, A.data(), m, s.data(), nullptr, 1, vt.data(), m,
                               work.data(), static_cast<lapack_int>(work.size()));
  }
  if (pf > 2) writeLine(freeForm({"svd call, info = ", static_cast<int>(info)}));
  std::vector<double> ratio(static_cast<std::size_t>(m));
  std::int32_t rank = 0;
  for (std::int32_t k = 0; k < m; ++k) {
    // rank counts the ratios that reach the threshold and becomes the number of variables that
    // survive, the multiplier included.
    ratio[k] = s[0] > 0.0 ? s[k] / s[0] : 0.0;
    if (ratio[k] >= in.settings.svdThreshold) ++rank;
  }
  if (pf > 2) {
    writeLine(freeForm({"cn vector:"}));
    printReals7(ratio.data(), m);
    writeLine(freeForm({"natoms1,irank = ", m, rank}));
  }
  // Subset selection: pivoted QR over the variables (columns) of the first rank right singular
  // vectors, the multiplier held as the fixed leading column.
  std::vector<double> V(static_cast<std::size_t>(m) * m, 0.0);
  // Rows beyond rank stay zero, so the pivoting compares the variables only by their parts in the
  // well-determined directions.
  for (std::int32_t k = 0; k < rank; ++k)
    for (std::int32_t j = 0; j < m; ++j) V[k + static_cast<std::size_t>(j) * m] = vt[k + static_cast<std::size_t>(j) * m];
  std::vector<lapack_int> jpvt(static_cast<std::size_t>(m), 0);
  // A nonzero entry makes dgeqp3 move that column to the front, so the multiplier is not deleted
  // as long as rank is at least 1.
  jpvt[n] = 1;
  std::vector<double> tau(static_cast<std::size_t>(m));
  lapack_int qinfo = LAPACKE_dgeqp3_work(LAPACK_COL_MAJOR, m, m, V.data(), m, jpvt.data(), tau.data(), &query, -1);
  if (qinfo == 0) {
    work.assign(static_cast<std::size_t>(std::max(1.0, query)), 0.0);
    qinfo = LAPACKE_dgeqp3_work(LAPACK_COL_MAJOR, m, m, V.data(), m, jpvt.data(), tau.data(), work.data(),
                                static_cast<lapack_int>(work.size()));
  }
  std::vector<std::int32_t> piv(jpvt.begin(), jpvt.end());
  if (pf > 2) {
    writeLine(freeForm({"qpf call, info = ", static_cast<int>(qinfo)}));
    writeLine(freeForm({"ipiv vector:"}));
    printInts(piv.data(), 1, m);
    writeLine(freeForm({"deleting atoms:"}));
    if (rank < m) printInts(piv.data(), rank + 1, m);
  }
  std::int32_t* map = out.mapping;
  // Variables that the pivoting put last are deleted and the others renumbered in their old order.
  // For three centres, rank 3 and piv = 4 1 3 2, map becomes 1 0 2 3: centre 2 goes, centre 3
  // becomes 2, and the multiplier stays last, where chelpsolve puts it.
  for (std::int32_t k = 0; k < m; ++k) map[k] = 1;
  for (std::int32_t k = rank; k < m; ++k) map[piv[k] - 1] = 0;
  std::int32_t next = 0;
  for (std::int32_t k = 0; k < m; ++k)
    if (map[k] != 0) map[k] = ++next;
  if (pf > 2) {
    writeLine(freeForm({"mapping vector:"}));
    printInts(map, 1, m);
  }
  std::vector<double> kept;
  kept.reserve(static_cast<std::size_t>(3) * n);
  for (std::int32_t j = 0; j < n; ++j)
    if (map[j] != 0) kept.insert(kept.end(), in.centres + 3 * j, in.centres + 3 * j + 3);
  const std::int32_t R = next;
  std::vector<double> qr(static_cast<std::size_t>(R));
  // chelpsolve writes status only on failure, so it is cleared first.
  out.status = 0;
  chelpsolve(R - 1, kept.data(), in.charge, in.npts, in.x, in.y, in.z, in.pot, R, qr.data(), out.status);
  if (out.status != 0) return;
  if (pf > 2) {
    writeLine(freeForm({"qprime vector:"}));
    printReals7(qr.data(), R - 1);
  }
  std::fill(out.charges, out.charges + m, 0.0);
  for (std::int32_t j = 0; j < n; ++j)
    if (map[j] != 0) out.charges[j] = qr[map[j] - 1];
}

}  // namespace

// Fits the given centres alone under the charge condition. m must be kept + 1, the stride used by
// chelpnorm and border. reducedCharges receives m values, the multiplier last, and is left
// untouched on failure.
void chelpsolve(std::int32_t kept, const double* centres, double charge, std::int32_t npts,
                const double* x, const double* y, const double* z, const double* pot, std::int32_t m,
                double* reducedCharges, std::int32_t& status) {
  std::vector<double> A(static_cast<std::size_t>(m) * m), b(static_cast<std::size_t>(m));
  chelpnorm(kept, centres, npts, x, y, z, pot, A.data(), b.data());
  border(kept, A.data(), b.data(), charge);
  std::vector<std::int32_t> rp(static_cast<std::size_t>(m)), cp(static_cast<std::size_t>(m));
  double flag = 0.0;
  lusolve(A.data(), m, flag, rp.data(), cp.data());
  if (flag == 0.0) {
    writeLine("  Unable to invert A matrix");
    status = -1;
    return;
  }
  applyInverse(m, A.data(), b.data(), reducedCharges);
}

void chelpsym(std::int32_t n, std::int32_t nops, const std::int32_t* equiv, double* charges) {
  std::vector<std::int32_t> cls(static_cast<std::size_t>(n), 0);
  std::int32_t c = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    if (cls[j] != 0) continue;
    ++c;
    for (std::int32_t k = 0; k < nops; ++k) {
      const std::int32_t image = equiv[k + 48 * j];
      if (image >= 1 && image <= n) cls[image - 1] = c;
    }
    cls[j] = c;
  }
  for (std::int32_t k = 1; k <= c; ++k) {
    double sum = 0.0;
    std::int32_t count = 0;
    for (std::int32_t j = 0; j < n; ++j)
      if (cls[j] == k) {
        sum += charges[j];
        ++count;
      }
    for (std::int32_t j = 0; j < n; ++j)
      if (cls[j] == k) charges[j] = sum / count;
  }
}

// Modes 2 and 3 need both work arrays. If one is missing or the decomposition fails, the bordered
// matrix is inverted instead, and if that fails too, reducedFit takes over. Mode 1 goes to
// reducedFit directly.
void chelpfit(const ChelpFitInput& in, ChelpFitOutput& out) {
  const std::int32_t n = in.n, m = n + 1;
  for (std::int32_t k = 0; k < m; ++k) out.mapping[k] = k + 1;
  const std::int32_t pf = std::max(in.settings.print, in.settings.printLevel);
  const std::int32_t mode = in.settings.fitMode;
  bool normal = true;
  if ((mode == 2 || mode == 3) && in.design != nullptr && in.left != nullptr) {
    normal = !svdFit(in, out.charges, pf, mode);
    // The points are not symmetric: their fit tells equivalent atoms apart by a few thousandths.
    if (!normal && (in.symFlag & 1) != 0) chelpsym(n, in.nops, in.equiv, out.charges);
  }
  if (normal) {
    std::vector<double> A(static_cast<std::size_t>(m) * m), b(static_cast<std::size_t>(m));
    chelpnorm(n, in.centres, in.npts, in.x, in.y, in.z, in.pot, A.data(), b.data());
    border(n, A.data(), b.data(), in.charge);
    bool reduced = mode == 1;
    if (!reduced) {
      // lusolve works in place, and reducedFit needs A intact if the inversion fails.
      std::vector<double> inv = A;
      std::vector<std::int32_t> rp(static_cast<std::size_t>(m)), cp(static_cast<std::size_t>(m));
      double flag = 0.0;
      lusolve(inv.data(), m, flag, rp.data(), cp.data());
      if (flag != 0.0) {
        applyInverse(m, inv.data(), b.data(), out.charges);
        if ((in.symFlag & 1) != 0) chelpsym(n, in.nops, in.equiv, out.charges);
      } else {
        writeLine(freeForm({"  Pure CHELP failed, trying SVD"}));
        reduced = true;
      }
    }
    if (reduced) {
      reducedFit(in, out, A, pf);
      if (out.status != 0) return;
    }
  }
  chelptable(in, out);
}

}  // namespace qv::esp

// Overlaps between two bases on the same atoms, the full overlap matrix of one basis, and the
// least-squares projection of occupied orbitals with symmetric orthonormalisation.
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/basis/one_electron_stages.h"
#include "qv/farray/farray.h"
#include "qv/guess/guess.h"
#include "qv/scf/scf_linalg.h"
#include "qv/eri/shell_tables.h"

using qv::chem::kShellD;
using qv::chem::kShellS;
using qv::chem::MoleculeView;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellBasis;
using qv::chem::shellFunctionCount;
using qv::chem::ShellRecord;
using qv::eri::trpack;
using qv::farray::F2;
using qv::numeric::matinv;
using qv::numeric::mxmblk;
using qv::numeric::mxmblkt;
using qv::scf::inverseSqrtOverlap;

namespace qv::guess {

using basis::blk;

namespace {

// Block of primitive-pair overlaps of two shells (column shell c on A, row shell r on B) in sblk.
void overlapBlock(int cls, const ShellRecord& c, const double* A, const double* expC, const PrimCoefRecord* coefC,
                  const ShellRecord& r, const double* B, const double* expR, const PrimCoefRecord* coefR) {
  basis::PairBlocks& pb = basis::pairBlocks();
  std::memset(pb.sblk, 0, sizeof pb.sblk);
  const double ab2 = (A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]);
  basis::PrimPair pp;
  for (std::int32_t ka = 0; ka < c.nprim; ++ka) {
    const std::int32_t ia = c.firstPrim - 1 + ka;
    const double a = expC[ia];
    for (std::int32_t kb = 0; kb < r.nprim; ++kb) {
      const std::int32_t ib = r.firstPrim - 1 + kb;
      const double b = expR[ib];
      basis::setupPair(a, A, b, B, coefC[ia].s + coefC[ia].d, coefC[ia].p, coefR[ib].s + coefR[ib].d, coefR[ib].p, pp);
      const double kab = std::exp(-a * b * ab2 / pp.p);
      basis::gpcoef(cls, pp);
      basis::ovlacc(cls, false, std::sqrt(1.0 / pp.p) * 1.77245385090552, pp, kab, pb.sblk);
    }
  }
}

// Transforms the block's D sides with dtrans: rows, columns or both.
void transformSides(bool rows, bool cols) {
  basis::PairBlocks& pb = basis::pairBlocks();
  double tmp[100];
  if (rows && cols) {
    mxmblk(10, tmp, pb.sblk, pb.dtrans);
    mxmblkt(10, pb.sblk, pb.dtrans, tmp);
  } else if (rows) {
    mxmblkt(10, tmp, pb.dtrans, pb.sblk);
    std::memcpy(pb.sblk, tmp, sizeof tmp);
  } else if (cols) {
    mxmblk(10, tmp, pb.sblk, pb.dtrans);
    std::memcpy(pb.sblk, tmp, sizeof tmp);
  }
}

// First component and function count of a shell in a block; transformed D shells count from the
// transformed components.
void components(const ShellRecord& s, int& first, int& count) {
  first = basis::firstComponent(s.type) + (s.reduced != 0 && s.type != kShellS ? 1 : 0);
  count = shellFunctionCount(s);
}

// One shell pair into M (rows of shell i's basis, columns of shell j's basis). pureAll: every D
// shell is transformed (minovl); otherwise only reduced D shells (projovl).
void storePair(const ShellRecord& si, std::int32_t fi, const double* expI, const PrimCoefRecord* coefI,
               const ShellRecord& sj, std::int32_t fj, const double* expJ, const PrimCoefRecord* coefJ,
               const double* coords, bool iIsRow, bool pureAll, F2<double> M) {
  const ShellRecord& col = iIsRow ? sj : si;
  const ShellRecord& row = iIsRow ? si : sj;
  const int cls = basis::pairClass(col.type, row.type);
  overlapBlock(cls, col, coords + 3 * (col.atom - 1), iIsRow ? expJ : expI, iIsRow ? coefJ : coefI, row,
               coords + 3 * (row.atom - 1), iIsRow ? expI : expJ, iIsRow ? coefI : coefJ);
  auto transformed = [&](const ShellRecord& s) { return s.type == kShellD && (pureAll || s.reduced != 0); };
  const bool tr = transformed(row), tc = transformed(col);
  transformSides(tr, tc);
  basis::PairBlocks& pb = basis::pairBlocks();
  int r0, nr, c0, nc;
  components(row, r0, nr);
  components(col, c0, nc);
  if (row.type == kShellD && tr && row.reduced == 0) r0 = 5;
  if (col.type == kShellD && tc && col.reduced == 0) c0 = 5;
  for (int k = 0; k < nr; ++k)
    for (int l = 0; l < nc; ++l) {
      double v = blk(pb.sblk, r0 + k, c0 + l);
      if (!tr) v *= basis::componentNorm(r0 + k);
      if (!tc) v *= basis::componentNorm(c0 + l);
      if (iIsRow)
        M(fi + k, fj + l) = v;
      else
        M(fi + l, fj + k) = v;
    }
}

// Column/row arrangement: the lower type code is the column shell; equal codes put shell j (of A)
// on the row side unless shell i (of B) is reduced.
bool iIsRowShell(const ShellRecord& si, const ShellRecord& sj) {
  if (si.type != sj.type) return si.type > sj.type;
  return si.reduced != 0;
}

}  // namespace

void projovl(const MoleculeView& mol, const ShellBasis& B, const ShellBasis& A, double* W) {
  std::memset(W, 0, sizeof(double) * static_cast<std::size_t>(B.nbf) * A.nbf);
  basis::fillDtrans();
  F2<double> w(W, B.nbf, A.nbf);
  for (std::int32_t i = 0; i < B.nshell; ++i)
    for (std::int32_t j = 0; j < A.nshell; ++j)
      storePair(B.shells[i], B.first[i], B.exps, B.coefs, A.shells[j], A.first[j], A.exps, A.coefs, mol.coords,
                iIsRowShell(B.shells[i], A.shells[j]), false, w);
}

void minovl(const MoleculeView& mol, const ShellBasis& b, double* S) {
  basis::fillDtrans();
  F2<double> s(S, b.nbf, b.nbf);
  for (std::int32_t i = 0; i < b.nshell; ++i)
    for (std::int32_t j = 0; j < b.nshell; ++j)
      storePair(b.shells[i], b.first[i], b.exps, b.coefs, b.shells[j], b.first[j], b.exps, b.coefs, mol.coords,
                b.shells[i].type > b.shells[j].type || (b.shells[i].type == b.shells[j].type && i > j), true, s);
}

void projmo(std::int32_t nocc, std::int32_t nB, std::int32_t nA, double* CA, double* W, const double* SB,
            double* scratch1, double* /*scratch2*/, double* CB, std::int32_t& flag) {
  flag = 0;
  const std::int64_t n = nB, m = nA, k = nocc;
  std::memset(CB, 0, sizeof(double) * static_cast<std::size_t>(n * n));
  if (k == 0) return;
  // S_B^-1 in CB.
  std::memcpy(CB, SB, sizeof(double) * static_cast<std::size_t>(n * n));
  std::vector<std::int32_t> L(n), M(n);
  double d = 0.0;
  matinv(CB, nB, d, L.data(), M.data());
  if (d == 0.0) {  // a singular current overlap: report failure, the caller falls back
    std::memset(CB, 0, sizeof(double) * static_cast<std::size_t>(n * n));
    flag = 1;
    return;
  }
  F2<double> w(W, n, m), ca(CA, m, m), y(scratch1, n, k), sinv(CB, n, n), sb(const_cast<double*>(SB), n, n);
  for (std::int64_t j = 1; j <= k; ++j)
    for (std::int64_t i = 1; i <= n; ++i) {
      double s = 0.0;
      for (std::int64_t l = 1; l <= m; ++l) s += w(i, l) * ca(l, j);
      y(i, j) = s;
    }
  F2<double> q(W, n, k);  // W is overwritten by Q
  for (std::int64_t j = 1; j <= k; ++j)
    for (std::int64_t i = 1; i <= n; ++i) {
      double s = 0.0;
      for (std::int64_t l = 1; l <= n; ++l) s += sinv(i, l) * y(l, j);
      q(i, j) = s;
    }
  F2<double> sq(CB, n, k);  // S_B Q
  for (std::int64_t j = 1; j <= k; ++j)
    for (std::int64_t i = 1; i <= n; ++i) {
      double s = 0.0;
      for (std::int64_t l = 1; l <= n; ++l) s += sb(i, l) * q(l, j);
      sq(i, j) = s;
    }
  std::vector<double> metric(static_cast<std::size_t>(k * k)), packed(static_cast<std::size_t>(k * (k + 1) / 2)),
      v(static_cast<std::size_t>(k * k)), eig(static_cast<std::size_t>(k));
  F2<double> mm(metric.data(), k, k);
  for (std::int64_t j = 1; j <= k; ++j)
    for (std::int64_t i = 1; i <= k; ++i) {
      double s = 0.0;
      for (std::int64_t l = 1; l <= n; ++l) s += q(l, i) * sq(l, j);
      mm(i, j) = s;
    }
  trpack(nocc, metric.data(), packed.data());
  inverseSqrtOverlap(nocc, packed.data(), v.data(), CA, eig.data(), flag);
  std::memset(CB, 0, sizeof(double) * static_cast<std::size_t>(n * n));
  if (flag == 1) return;
  F2<double> cb(CB, n, n), vv(v.data(), k, k);
  for (std::int64_t j = 1; j <= k; ++j)
    for (std::int64_t i = 1; i <= n; ++i) {
      double s = 0.0;
      for (std::int64_t l = 1; l <= k; ++l) s += q(i, l) * vv(l, j);
      cb(i, j) = s;
    }
}

}  // namespace qv::guess

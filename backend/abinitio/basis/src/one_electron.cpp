// Overlap and core-Hamiltonian integrals, shell pair by shell pair.
#include "qv/basis/one_electron.h"

#include <cmath>
#include <cstring>

#include "qv/basis/one_electron_stages.h"
#include "qv/basis/boys_one.h"
#include "qv/numeric/dense_matrix.h"

using qv::chem::BasisSet;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellBasis;
using qv::chem::ShellRecord;
using qv::chem::kShellD;
using qv::chem::kShellS;
using qv::chem::shellFunctionCount;
using qv::numeric::mxmblk;
using qv::numeric::mxmblkt;

namespace qv::basis {

using basis::blk;

namespace {

// First block component and function count of a shell, after its dropped component.
void shellComponents(const ShellRecord& s, bool transformed, int& first, int& count) {
  first = basis::firstComponent(s.type);
  count = shellFunctionCount(s);
  if (s.reduced != 0 && s.type != kShellS) first += 1;  // P shell: no s; pure D: no r^2
  (void)transformed;
}

// A := dtrans^T A dtrans (both sides D) or A := dtrans^T A (row side D).
void transformBlock(double* a, bool bothSides) {
  const double* d = basis::pairBlocks().dtrans;
  double tmp[100];
  if (bothSides) {
    mxmblk(10, tmp, a, d);
    mxmblkt(10, a, d, tmp);
  } else {
    mxmblkt(10, tmp, d, a);
    std::memcpy(a, tmp, sizeof tmp);
  }
}

// Weight of the shell pair (v, i): the size of its orbit under the operations when it is the
// orbit's representative (the highest packed pair index), else 0.
double pairWeight(std::int32_t v, std::int32_t i, std::int32_t nshell, const OneIntSymmetry& sym) {
  const std::int64_t own = std::min(v, i) + static_cast<std::int64_t>(nshell) * std::max(v, i);
  int hits = 1;
  bool skip = false;
  for (std::int32_t k = 2; k <= sym.nops; ++k) {
    const std::int32_t iv = sym.shellImage[(k - 1) + 48 * (v - 1)], ii = sym.shellImage[(k - 1) + 48 * (i - 1)];
    const std::int64_t img = std::min(iv, ii) + static_cast<std::int64_t>(nshell) * std::max(iv, ii);
    if (img > own) skip = true;
    if (img == own) ++hits;
  }
  return skip ? 0.0 : static_cast<double>(sym.nops) / hits;
}

}  // namespace

void prepareOneIntCoefficients(std::int32_t nprim, const PrimCoefRecord* in, PrimCoefRecord* out) {
  for (std::int32_t k = 0; k < nprim; ++k) out[k] = PrimCoefRecord{in[k].s + in[k].d, in[k].p, 0.0, 0.0};
}

OneIntScratch oneIntScratch(double* w, std::int32_t ncen, std::int32_t* list) {
  const std::int64_t m = ncen;
  return {w, w + m, w + 2 * m, w + 3 * m, w + 4 * m, w + 5 * m, w + 6 * m, w + 7 * m, w + 8 * m, list};
}

void oneint(std::int32_t pureSwitch, const OneIntCentres& centres, const ShellBasis& basis,
            const std::int64_t* packIndex, const OneIntSymmetry& symmetry, double* S, double* H,
            const OneIntScratch& scratch) {
  const std::int32_t ncen = centres.ncen, nshell = basis.nshell, n = basis.nbf;
  const double *charges = centres.charges, *coords = centres.coords, *exponents = basis.exps;
  const ShellRecord* shells = basis.shells;
  const std::int32_t* firstFunction = basis.first;
  const PrimCoefRecord* coefficients = basis.coefs;
  const bool useSym = (symmetry.flags & 1) != 0;
  double *qpx = scratch.qpx, *qpy = scratch.qpy, *qpz = scratch.qpz, *qpx2 = scratch.qpx2, *qpy2 = scratch.qpy2,
         *qpz2 = scratch.qpz2, *targ = scratch.targ, *pref = scratch.pref, *fm = scratch.fm;
  std::int32_t* list = scratch.list;
  boysone();
  const std::int64_t npack = static_cast<std::int64_t>(n) * (n + 1) / 2;
  for (std::int64_t k = 0; k < npack; ++k) S[k] = H[k] = 0.0;
  if (pureSwitch == 1) basis::fillDtrans();
  basis::PairBlocks& pb = basis::pairBlocks();
  basis::PrimPair pp;
  auto pos = [&](std::int32_t i, std::int32_t j) { return packIndex[(i - 1) + static_cast<std::int64_t>(n) * (j - 1)] - 1; };

  for (std::int32_t v = 1; v <= nshell; ++v) {
    for (std::int32_t i = 1; i <= v; ++i) {
      const ShellRecord& sv = shells[v - 1];
      const ShellRecord& si = shells[i - 1];
      const bool vIsColumn = sv.type <= si.type;
      const std::int32_t ic = vIsColumn ? v : i, ir = vIsColumn ? i : v;
      const ShellRecord& col = shells[ic - 1];
      const ShellRecord& row = shells[ir - 1];
      const int cls = basis::pairClass(col.type, row.type);
      const bool same = v == i;

      const double w = useSym ? pairWeight(v, i, nshell, symmetry) : 1.0;
      if (w == 0.0) continue;

      std::memset(pb.sblk, 0, sizeof pb.sblk);
      std::memset(pb.tblk, 0, sizeof pb.tblk);
      std::memset(pb.vblk, 0, sizeof pb.vblk);
      const double* A = coords + 3 * (col.atom - 1);
      const double* B = coords + 3 * (row.atom - 1);
      const double ab2 = (A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]);

      for (std::int32_t ka = 0; ka < col.nprim; ++ka) {
        const std::int32_t pa = col.firstPrim + ka;
        const double a = exponents[pa - 1];
        for (std::int32_t kb = 0; kb < row.nprim; ++kb) {
          const std::int32_t pbi = row.firstPrim + kb;
          const double b = exponents[pbi - 1];
          basis::setupPair(a, A, b, B, coefficients[pa - 1].s, coefficients[pa - 1].p, coefficients[pbi - 1].s,
                           coefficients[pbi - 1].p, pp);
          const double mu = a * b * ab2 / pp.p;
          const double kab = mu <= 200.0 ? std::exp(-mu) : 0.0;
          basis::gpcoef(cls, pp);
          basis::vprep(cls, pp);
          const double pre = 6.28318530717958 / pp.p * kab;
          for (std::int32_t q = 0; q < ncen; ++q) {
            pref[q] = -charges[q] * pre;
            qpx[q] = pp.P[0] - coords[3 * q];
            qpy[q] = pp.P[1] - coords[3 * q + 1];
            qpz[q] = pp.P[2] - coords[3 * q + 2];
            qpx2[q] = qpx[q] * qpx[q];
            qpy2[q] = qpy[q] * qpy[q];
            qpz2[q] = qpz[q] * qpz[q];
            targ[q] = pp.p * (qpx2[q] + qpy2[q] + qpz2[q]);
          }
          boysvec(targ, fm, ncen, list);
          basis::vnucacc(cls, same, pp, pref, fm, ncen, qpx, qpy, qpz, pb.vblk);
          basis::stacc(cls, same, std::sqrt(1.0 / pp.p) * 1.77245385090552, pp, kab, a, pb.sblk, pb.tblk);
        }
      }

      int c0, nc, r0, nr;
      shellComponents(col, false, c0, nc);
      shellComponents(row, false, r0, nr);
      const std::int32_t fc = firstFunction[ic - 1], fr = firstFunction[ir - 1];
      if (pureSwitch == 1 && basis::classHasD(cls)) {
        for (int k = 0; k < 100; ++k) pb.vblk[k] += pb.tblk[k];
        if (same)
          for (int r = 1; r <= 10; ++r)
            for (int c = r + 1; c <= 10; ++c) {
              blk(pb.sblk, r, c) = blk(pb.sblk, c, r);
              blk(pb.vblk, r, c) = blk(pb.vblk, c, r);
            }
        transformBlock(pb.sblk, cls == 6);
        transformBlock(pb.vblk, cls == 6);
        for (int k = 0; k < nr; ++k)
          for (int ci = 0; ci < nc && (!same || ci <= k); ++ci) {
            const std::int64_t p = pos(fc + ci, fr + k);
            S[p] = blk(pb.sblk, r0 + k, c0 + ci) * w;
            H[p] = blk(pb.vblk, r0 + k, c0 + ci) * w;
          }
      } else {
        for (int k = 0; k < nr; ++k)
          for (int ci = 0; ci < nc && (!same || ci <= k); ++ci) {
            const int rc = r0 + k, cc = c0 + ci;
            const double nrm = basis::componentNorm(rc) * basis::componentNorm(cc) * w;
            const std::int64_t p = pos(fc + ci, fr + k);
            S[p] = blk(pb.sblk, rc, cc) * nrm;
            H[p] = (blk(pb.tblk, rc, cc) + blk(pb.vblk, rc, cc)) * nrm;
          }
      }
    }
  }
}

void oneintBasis(const BasisSet& basis, std::int32_t ncen, const double* charges, const double* coords,
                 std::vector<double>& S, std::vector<double>& H) {
  const std::int32_t n = basis.nbf;
  std::vector<std::int32_t> first(basis.nshell + 1);
  std::int32_t pure = 0, next = 1;
  for (std::int32_t s = 1; s <= basis.nshell; ++s) {
    first[s - 1] = next;
    next += shellFunctionCount(basis.shells(s));
    if (basis.shells(s).type == kShellD && basis.shells(s).reduced != 0) pure = 1;
  }
  std::vector<std::int64_t> idx(static_cast<std::size_t>(n) * n);
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= n; ++j) idx[(i - 1) + n * (j - 1)] = i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i;
  std::vector<PrimCoefRecord> c(basis.nprim);
  prepareOneIntCoefficients(basis.nprim, basis.coefficients.data(), c.data());
  S.assign(static_cast<std::size_t>(n) * (n + 1) / 2, 0.0);
  H.assign(S.size(), 0.0);
  std::vector<double> scratch(13 * static_cast<std::size_t>(ncen) + 1);
  std::vector<std::int32_t> list(2 * static_cast<std::size_t>(ncen) + 1);
  oneint(pure, {ncen, charges, coords}, {basis.nshell, basis.shells.data(), first.data(), basis.exponents.data(),
         c.data(), n}, idx.data(), {}, S.data(), H.data(), oneIntScratch(scratch.data(), ncen, list.data()));
}

}  // namespace qv::basis

// The overlap matrix: numbering, tables, harmonised pure flags and the symmetry expansion.
#include "qv/integrals/overlap_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "qv/common/job_stop.h"
#include "qv/common/memest.h"
#include "qv/fortio/fortio.h"
#include "qv/integrals/ovlint.h"

using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::common::checkWorkMemory;
using qv::common::intsPerWord;
using qv::common::jobStop;

namespace qv::integrals {

namespace {

// Builds the packed overlap matrix and the index tables behind it. ovlmat evens out the pure
// flags, numbers the functions, checks their count against nbf and fills the position table;
// without symmetry ovlint then does the rest. With symmetry it sets up shell images, inverses and
// d matrices, has ovlint compute one shell pair per orbit and spreads those blocks with the Block
// helpers. Counts depend on the evened flags, and the symmetry tables are indexed by place in the
// kept operation list, not by the caller's operation numbers.
void line(const std::string& text) { fortio::writeRecord(6, text); }

// Both figures are capped at INT32_MAX because checkWorkMemory reads 32-bit integers; a plain cast
// of a larger count could turn negative.
void checkWords(std::int64_t need, std::int64_t limit) {
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(need, INT32_MAX));
  const std::int32_t a = static_cast<std::int32_t>(std::min<std::int64_t>(limit, INT32_MAX));
  checkWorkMemory(&n, &a);
}

template <typename T>
std::vector<T> grab(std::size_t n) {
  try {
    // The elements start at zero, which the accumulator in ovlmat relies on.
    return std::vector<T>(n);
  } catch (const std::bad_alloc&) {
    line(" Memory allocation failed");
    jobStop(9);
  }
}

constexpr double kSqrt3 = 1.73205080756888;

// Function-space matrix of a d shell under R (column-major 3x3): Cartesian 6x6 or pure 5x5, in a
// 6x6 array D(c, u) at c + 6u, with f_c(R r) = sum_u D(c, u) f_u(r).
void dMatrix(const double* R, bool pure, double* D) {
  static constexpr int pa[6] = {0, 1, 2, 0, 0, 1}, pb[6] = {0, 1, 2, 1, 2, 2};
  auto r = [R](int i, int j) { return R[i + 3 * j]; };
  double C[36];
  for (int c = 0; c < 6; ++c)
    for (int u = 0; u < 6; ++u) {
      const bool mixedC = c >= 3, mixedU = u >= 3;
      double v;
      if (!mixedU) {
        v = r(pa[c], pa[u]) * r(pb[c], pb[u]);
        if (mixedC) v *= kSqrt3;
      } else {
        // A mixed product arises from both orders of its axes, hence two terms. Mixed functions
        // carry a factor sqrt(3) over the squares, which multiplies in for a mixed c and divides
        // out for a mixed u. For a 45 degree turn with x' = (x - y)/sqrt(2), the xy share of xx is
        // (-0.5 - 0.5)/1.732 = -0.577.
        v = r(pa[c], pa[u]) * r(pb[c], pb[u]) + r(pa[c], pb[u]) * r(pb[c], pa[u]);
        if (!mixedC) v /= kSqrt3;
      }
      C[c + 6 * u] = v;
    }
  if (!pure) {
    std::copy(C, C + 36, D);
    return;
  }
  // Pure functions over the normalised Cartesian ones, with r^2 as the sixth row; the pure block
  // of P C P^-1 is the rotation of the pure functions.
  double P[36] = {};
  auto p = [&P](int i, int j) -> double& { return P[i + 6 * j]; };
  // Rows 0 and 1 are z^2 - (x^2 + y^2)/2 and sqrt(3)/2 (x^2 - y^2). The r^2 row makes P square and
  // invertible, and since an orthogonal R leaves r^2 unchanged it does not mix with the pure
  // functions.
  p(0, 2) = 1.0, p(0, 0) = -0.5, p(0, 1) = -0.5;
  p(1, 0) = 0.86602540378444, p(1, 1) = -0.86602540378444;
  p(2, 3) = 1.0, p(3, 4) = 1.0, p(4, 5) = 1.0;
  p(5, 0) = p(5, 1) = p(5, 2) = 1.0;
  double inv[36] = {}, a[36];
  std::copy(P, P + 36, a);
  for (int i = 0; i < 6; ++i) inv[i + 6 * i] = 1.0;
  for (int col = 0; col < 6; ++col) {  // Gauss-Jordan with partial pivoting on a fixed matrix
    // The row swaps are essential: row 2 of P holds only xy, so without them column 2 would divide
    // by zero.
    int piv = col;
    for (int i = col + 1; i < 6; ++i)
      if (std::fabs(a[i + 6 * col]) > std::fabs(a[piv + 6 * col])) piv = i;
    for (int j = 0; j < 6; ++j) {
      std::swap(a[col + 6 * j], a[piv + 6 * j]);
      std::swap(inv[col + 6 * j], inv[piv + 6 * j]);
    }
    const double d = a[col + 6 * col];
    for (int j = 0; j < 6; ++j) a[col + 6 * j] /= d, inv[col + 6 * j] /= d;
    for (int i = 0; i < 6; ++i)
      if (i != col) {
        const double f = a[i + 6 * col];
        for (int j = 0; j < 6; ++j) a[i + 6 * j] -= f * a[col + 6 * j], inv[i + 6 * j] -= f * inv[col + 6 * j];
      }
  }
  double PC[36] = {};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) PC[i + 6 * j] += P[i + 6 * k] * C[k + 6 * j];
  std::fill(D, D + 36, 0.0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 6; ++k) D[i + 6 * j] += PC[i + 6 * k] * inv[k + 6 * j];
}

// Function-space matrix of a shell under one operation (6x6 array, n x n used).
int shellMatrix(const ShellRecord& s, const double* R, const double* D, double* M) {
  std::fill(M, M + 36, 0.0);
  if (s.type == 0) {
    M[0] = 1.0;
    return 1;
  }
  if (s.type == 1) {
    // A type 1 shell with the flag set is p alone; otherwise s comes first as a 1 and R fills the
    // block after it, moved by one.
    const int off = s.reduced == 1 ? 0 : 1;
    if (off == 1) M[0] = 1.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M[(i + off) + 6 * (j + off)] = R[i + 3 * j];
    return 3 + off;
  }
  const int n = s.reduced == 1 ? 5 : 6;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) M[i + 6 * j] = D[i + 6 * j];
  return n;
}

struct Block {
  double v[36];  // rows x cols, v[r + 6 c]
  int rows = 0, cols = 0;
};

// blkmove: extract the block of shells (X, Y), X >= Y, rows the functions of X.
void blkExtract(const double* S, const std::int32_t* pos, std::int64_t nbf, const std::int32_t* first,
                const std::int32_t* count, std::int32_t X, std::int32_t Y, Block& b) {
  b.rows = count[X - 1], b.cols = count[Y - 1];
  for (int r = 0; r < b.rows; ++r)
    for (int c = 0; c < b.cols; ++c) {
      const std::int64_t mu = first[X - 1] + r, nu = first[Y - 1] + c;
      // pos is symmetric, so a diagonal block comes out as a full square although S stores only
      // its lower half; blktrans needs both halves.
      b.v[r + 6 * c] = S[pos[(mu - 1) + (nu - 1) * nbf] - 1];
    }
}

// Store or add; a diagonal block touches only its lower triangle.
void blkPut(double* S, const std::int32_t* pos, std::int64_t nbf, const std::int32_t* first,
            const std::int32_t* count, std::int32_t X, std::int32_t Y, const Block& b, bool add) {
  (void)count;
  // In a diagonal block (r, c) and (c, r) share one packed element, so adding both would double
  // the off-diagonal values.
  for (int r = 0; r < b.rows; ++r)
    for (int c = 0; c < (X == Y ? r + 1 : b.cols); ++c) {
      const std::int64_t mu = first[X - 1] + r, nu = first[Y - 1] + c;
      double& t = S[pos[(mu - 1) + (nu - 1) * nbf] - 1];
      t = add ? t + b.v[r + 6 * c] : b.v[r + 6 * c];
    }
}

void blktransp(Block& b) {
  Block t;
  t.rows = b.cols, t.cols = b.rows;
  for (int r = 0; r < b.rows; ++r)
    for (int c = 0; c < b.cols; ++c) t.v[c + 6 * r] = b.v[r + 6 * c];
  b = t;
}

// T := Mr T Mc^T
void blktrans(Block& b, const double* Mr, const double* Mc) {
  // The first pass forms T Mc^T in w, the second Mr w. Because w holds the whole intermediate, b
  // can be overwritten in place.
  double w[36];
  for (int r = 0; r < b.rows; ++r)
    for (int c = 0; c < b.cols; ++c) {
      double s = 0.0;
      for (int k = 0; k < b.cols; ++k) s += b.v[r + 6 * k] * Mc[c + 6 * k];
      w[r + 6 * c] = s;
    }
  for (int r = 0; r < b.rows; ++r)
    for (int c = 0; c < b.cols; ++c) {
      double s = 0.0;
      for (int k = 0; k < b.rows; ++k) s += Mr[r + 6 * k] * w[k + 6 * c];
      b.v[r + 6 * c] = s;
    }
}

}  // namespace

std::int32_t propShellCount(const ShellRecord& s) {
  static constexpr std::int32_t end[4] = {1, 4, 6, 10}, skip[4] = {0, 1, 1, 3};
  if (s.type >= 0 && s.type <= 3) return end[s.type] - (s.reduced == 1 ? skip[s.type] : 0);
  if (s.type == 4) return 15;
  return -1;
}

// An s, an L and a pure d shell start at 1, 2 and 6, and the result is 10. An unknown type ends
// the loop at once, leaving the rest of both arrays unwritten.
std::int32_t shlfuncnt(std::int32_t nshell, const ShellRecord* shells, std::int32_t& largestType,
                       std::int32_t* firstFunction, std::int32_t* count) {
  largestType = 0;
  std::int32_t next = 1;
  for (std::int32_t s = 0; s < nshell; ++s) {
    const std::int32_t n = propShellCount(shells[s]);
    if (n < 0) return -1;
    firstFunction[s] = next;
    count[s] = n;
    next += n;
    largestType = std::max(largestType, shells[s].type);
  }
  return next - 1;
}

void bfpairs(std::int32_t nbf, std::int32_t* positions) {
  const std::int64_t n = nbf;
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= i; ++j) {
      // The product is formed in 64 bits: at i = 50000 it is about 2.5e9, past a 32-bit integer,
      // while the position, about 1.25e9, still fits.
      const auto p = static_cast<std::int32_t>(i * (i - 1) / 2 + j);
      positions[(i - 1) + (j - 1) * n] = p;
      positions[(j - 1) + (i - 1) * n] = p;
    }
}

void harmonisePure(std::int32_t nshell, ShellRecord* shells, std::int32_t& pureD, std::int32_t& pureF) {
  pureD = pureF = 0;
  // Two passes, as a pure shell may follow Cartesian ones that must change too.
  for (std::int32_t s = 0; s < nshell; ++s) {
    if (shells[s].type == 2 && shells[s].reduced == 1) pureD = 1;
    if (shells[s].type == 3 && shells[s].reduced == 1) pureF = 1;
  }
  for (std::int32_t s = 0; s < nshell; ++s) {
    if (pureD && shells[s].type == 2 && shells[s].reduced <= 1) shells[s].reduced = 1;
    if (pureF && shells[s].type == 3) shells[s].reduced = 1;
  }
}

// Keeps the first operation of each distinct atom permutation. For a bent triatomic with two like
// end atoms and four operations, the molecular plane moves no atom and so repeats the identity,
// and the other plane repeats the rotation, so two remain.
std::int32_t uniqueOperations(std::int32_t natoms, std::int32_t nops, const std::int32_t* images, std::int32_t* kept) {
  std::int32_t g = 0;
  for (std::int32_t k = 1; k <= nops; ++k) {
    bool distinct = true;
    for (std::int32_t q = 0; q < g && distinct; ++q) {
      bool same = true;
      for (std::int32_t a = 0; a < natoms && same; ++a) same = images[48 * a + k - 1] == images[48 * a + kept[q] - 1];
      distinct = !same;
    }
    if (distinct) kept[g++] = k;
  }
  return g;
}

std::int32_t ovlmat(std::int32_t natoms, const double* coords, std::int32_t nbf, std::int32_t nshell,
                    ShellRecord* shells, std::int32_t /*nprim*/, const double* exponents,
                    const PrimCoefRecord* coefficients, std::int32_t symmetry, const OverlapSymmetry& sym,
                    std::int64_t workLimit, std::int32_t basisKind, double* S) {
  const std::int64_t n = nbf, ntri = n * (n + 1) / 2;
  if (basisKind >= 0) {
    std::fill(S, S + ntri, 0.0);
    for (std::int64_t i = 1; i <= n; ++i) S[i * (i + 1) / 2 - 1] = 1.0;
    return 0;
  }
  std::int32_t pureD = 0, pureF = 0;
  harmonisePure(nshell, shells, pureD, pureF);
  std::vector<std::int32_t> first = grab<std::int32_t>(static_cast<std::size_t>(nshell));
  std::vector<std::int32_t> count = grab<std::int32_t>(static_cast<std::size_t>(nshell));
  std::int32_t largest = 0;
  const std::int32_t counted = shlfuncnt(nshell, shells, largest, first.data(), count.data());
  // One pure and one Cartesian d shell make 11 functions before the flags are evened and 10 after.
  // The caller's flags stay changed after this return, and an unknown type also ends up here, as
  // -1.
  if (counted != nbf) {
    line("");
    line("  ***ERROR*** The basis holds " + std::to_string(counted) + " functions with its pure d and f");
    line("  flags made uniform, the wave function " + std::to_string(nbf) +
         ": the wave-function analyses are skipped");
    line("");
    return 1;
  }
  const std::int32_t ipw = intsPerWord();
  checkWords(1 + (nshell / ipw + 1) * 2 + n * n / ipw + 1, workLimit);
  std::vector<std::int32_t> pos = grab<std::int32_t>(static_cast<std::size_t>(n * n));
  bfpairs(nbf, pos.data());
  if (symmetry == 0) {
    ovlint(pureD, pureF, natoms, coords, nshell, shells, first.data(), exponents, coefficients, nbf, pos.data(), 0, 1,
           nullptr, S);
    return 0;
  }
  checkWords(1 + (nshell / ipw + 1) * 2 + n * n / ipw + 1 + (48 * natoms) / ipw + 1 + 9 * sym.nops + 1 +
                 9 * sym.nops + 1 + (48 * nshell) / ipw + 1 + sym.nops / ipw + 1 + 36 * sym.nops + 1 +
                 (natoms + 1) / ipw + 1 + ntri + 1,
             workLimit);
  // symsetup: the unique operations, shell images, inverses and function-space matrices.
  std::vector<std::int32_t> kept = grab<std::int32_t>(static_cast<std::size_t>(std::max(sym.nops, 1)));
  const std::int32_t g = uniqueOperations(natoms, sym.nops, sym.atomImages, kept.data());
  std::vector<std::int32_t> firstShell = grab<std::int32_t>(static_cast<std::size_t>(natoms) + 1);
  {
    std::int32_t atom = 0;
    // Filled by counting changes of atom, not from the atom number, so it relies on shells being
    // grouped by atom, in atom order, with no atom left out.
    for (std::int32_t s = 1; s <= nshell; ++s)
      if (s == 1 || shells[s - 1].atom != shells[s - 2].atom) firstShell[++atom - 1] = s;
    firstShell[natoms] = nshell + 1;
  }
  std::vector<std::int32_t> shellImages = grab<std::int32_t>(48 * static_cast<std::size_t>(nshell));
  for (std::int32_t s = 1; s <= nshell; ++s) {
    const std::int32_t a = shells[s - 1].atom;
    for (std::int32_t k = 1; k <= g; ++k) {
      const std::int32_t b = sym.atomImages[48 * (a - 1) + kept[k - 1] - 1];
      // The image shell keeps its place within the atom, so equivalent atoms must list the same
      // shells in the same order. If atom 2 starts at shell 5 and atom 3 at shell 9, shell 6 maps
      // to 10.
      shellImages[48 * (s - 1) + k - 1] = firstShell[b - 1] + (s - firstShell[a - 1]);
    }
  }
  std::vector<double> R = grab<double>(9 * static_cast<std::size_t>(g));
  for (std::int32_t k = 1; k <= g; ++k)
    std::copy(sym.operations + 9 * (kept[k - 1] - 1), sym.operations + 9 * kept[k - 1], R.begin() + 9 * (k - 1));
  std::vector<std::int32_t> inverse = grab<std::int32_t>(static_cast<std::size_t>(g));
  for (std::int32_t k = 1; k <= g; ++k) {
    inverse[k - 1] = 0;
    for (std::int32_t w = 1; w <= g && inverse[k - 1] == 0; ++w) {
      // The trace of a product of two orthogonal 3 x 3 matrices reaches 3 only when the product is
      // the identity. A third of a turn taken with itself gives 0, with two thirds of a turn 3.
      double trace = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) trace += R[9 * (k - 1) + i + 3 * j] * R[9 * (w - 1) + j + 3 * i];
      if (std::fabs(trace - 3.0) <= 1e-4) inverse[k - 1] = w;
    }
    if (inverse[k - 1] == 0) {
      char num[16];
      std::snprintf(num, sizeof num, "%3d", k);
      line("");
      line(std::string("  ***ERROR*** No inverse operation has been found for symmetry operation") + num);
      jobStop(1);
    }
  }
  std::vector<double> D = grab<double>(36 * static_cast<std::size_t>(g));
  for (std::int32_t k = 1; k <= g; ++k) dMatrix(&R[9 * (k - 1)], pureD != 0, &D[36 * (k - 1)]);

  ovlint(pureD, pureF, natoms, coords, nshell, shells, first.data(), exponents, coefficients, nbf, pos.data(), -1, g,
         shellImages.data(), S);

  // symexpand
  std::vector<double> acc = grab<double>(static_cast<std::size_t>(ntri));
  auto image = [&](std::int32_t s, std::int32_t k) { return shellImages[48 * (s - 1) + k - 1]; };
  double Mi[36], Mj[36];
  for (std::int32_t I = 1; I <= nshell; ++I)
    for (std::int32_t J = 1; J <= I; ++J) {
      // The representative is the largest ordered pair (A, B) of its orbit; the other pairs are
      // skipped here and filled from it.
      bool representative = true;
      for (std::int32_t k = 1; k <= g && representative; ++k) {
        const std::int32_t A = std::max(image(I, k), image(J, k)), B = std::min(image(I, k), image(J, k));
        if (A > I || (A == I && B > J)) representative = false;
      }
      if (!representative) continue;
      // Carries the image blocks back to (I, J) and sums them. Only the pair ovlint computed adds
      // anything, wherever in the orbit it sits. With g = 4 and a pair that two operations leave
      // in place, the orbit has two pairs, the computed block is met twice, and a weight of 2
      // gives 2 x 2 / 4 = 1 after the final division.
      for (std::int32_t k = 1; k <= g; ++k) {
        const std::int32_t Ii = image(I, k), Ji = image(J, k);
        Block b;
        blkExtract(S, pos.data(), n, first.data(), count.data(), std::max(Ii, Ji), std::min(Ii, Ji), b);
        if (Ii < Ji) blktransp(b);
        shellMatrix(shells[I - 1], &R[9 * (k - 1)], &D[36 * (k - 1)], Mi);
        shellMatrix(shells[J - 1], &R[9 * (k - 1)], &D[36 * (k - 1)], Mj);
        blktrans(b, Mi, Mj);
        blkPut(acc.data(), pos.data(), n, first.data(), count.data(), I, J, b, true);
      }
      for (std::int32_t k = 2; k <= g; ++k) {
        const std::int32_t Ii = image(I, k), Ji = image(J, k);
        const std::int32_t A = std::max(Ii, Ji), B = std::min(Ii, Ji);
        if (A == I && B == J) continue;
        bool later = false;
        // When a later operation reaches the same pair, that one writes it, so an image is stored
        // once.
        for (std::int32_t q = k + 1; q <= g && !later; ++q)
          later = std::max(image(I, q), image(J, q)) == A && std::min(image(I, q), image(J, q)) == B;
        if (later) continue;
        Block b;
        blkExtract(acc.data(), pos.data(), n, first.data(), count.data(), I, J, b);
        // The sum above used operation k to come from the image to (I, J), so going out to the
        // image takes the inverse. The transpose comes after the transformation here, since until
        // then the rows belong to I.
        const std::int32_t w = inverse[k - 1];
        shellMatrix(shells[I - 1], &R[9 * (w - 1)], &D[36 * (w - 1)], Mi);
        shellMatrix(shells[J - 1], &R[9 * (w - 1)], &D[36 * (w - 1)], Mj);
        blktrans(b, Mi, Mj);
        if (Ii < Ji) blktransp(b);
        blkPut(acc.data(), pos.data(), n, first.data(), count.data(), A, B, b, false);
      }
    }
  // The division waits until now so that representatives and the images made from them are scaled
  // alike. S cannot be overwritten earlier, because the gathering step reads it.
  for (std::int64_t k = 0; k < ntri; ++k) S[k] = acc[k] / g;
  return 0;
}

}  // namespace qv::integrals

// The overlap dispatcher and its constant tables.
#include "qv/integrals/ovlint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qv/integrals/overlap_kernels.h"

using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;

namespace qv::integrals {

// Powers of x, y and z for the 35 Cartesian slots: s is slot 0, p 1..3, d 4..9, f 10..19 and g
// 20..34. The slot number is the common index of the kernel output, of primcoef, cartnorm and the
// rows and columns of T, so a reordering here must be made in those places as well. Slot 13, for
// instance, is {1, 2, 0}, which is x y^2.
const std::int32_t kSlotPowers[kOvlSlots][3] = {
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1},
    {0, 1, 1}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {1, 2, 0}, {2, 1, 0}, {2, 0, 1}, {1, 0, 2}, {0, 1, 2},
    {0, 2, 1}, {1, 1, 1}, {4, 0, 0}, {3, 1, 0}, {2, 2, 0}, {1, 3, 0}, {0, 4, 0}, {3, 0, 1}, {2, 1, 1},
    {1, 2, 1}, {0, 3, 1}, {2, 0, 2}, {1, 1, 2}, {0, 2, 2}, {1, 0, 3}, {0, 1, 3}, {0, 0, 4}};

// An entry gives, for A and then for B, the lowest and highest angular momentum, the first and
// last slot (both inclusive), and finally the kernel for that pair. The row order is the numbering
// of ovlpairtab less one, and A is the lower class in every row. Row 8, for example, serves pair
// number 9, L with p, with slots 0..3 for A and 1..3 for B.
const OvlKtabEntry ovlktab[28] = {
    {0, 0, 0, 0, 0, 0, 0, 0, ovlk_s_s},     {0, 0, 0, 0, 0, 1, 0, 3, ovlk_s_L},
    {0, 0, 0, 0, 1, 1, 1, 3, ovlk_s_p},     {0, 0, 0, 0, 0, 2, 0, 9, ovlk_s_L2},
    {0, 0, 0, 0, 2, 2, 4, 9, ovlk_s_d},     {0, 0, 0, 0, 3, 3, 10, 19, ovlk_s_f},
    {0, 0, 0, 0, 4, 4, 20, 34, ovlk_s_g},   {0, 1, 0, 3, 0, 1, 0, 3, ovlk_L_L},
    {0, 1, 0, 3, 1, 1, 1, 3, ovlk_L_p},     {0, 1, 0, 3, 0, 2, 0, 9, ovlk_L_L2},
    {0, 1, 0, 3, 2, 2, 4, 9, ovlk_L_d},     {0, 1, 0, 3, 3, 3, 10, 19, ovlk_L_f},
    {0, 1, 0, 3, 4, 4, 20, 34, ovlk_L_g},   {1, 1, 1, 3, 1, 1, 1, 3, ovlk_p_p},
    {1, 1, 1, 3, 0, 2, 0, 9, ovlk_p_L2},    {1, 1, 1, 3, 2, 2, 4, 9, ovlk_p_d},
    {1, 1, 1, 3, 3, 3, 10, 19, ovlk_p_f},   {1, 1, 1, 3, 4, 4, 20, 34, ovlk_p_g},
    {0, 2, 0, 9, 0, 2, 0, 9, ovlk_L2_L2},   {0, 2, 0, 9, 2, 2, 4, 9, ovlk_L2_d},
    {0, 2, 0, 9, 3, 3, 10, 19, ovlk_L2_f},  {0, 2, 0, 9, 4, 4, 20, 34, ovlk_L2_g},
    {2, 2, 4, 9, 2, 2, 4, 9, ovlk_d_d},     {2, 2, 4, 9, 3, 3, 10, 19, ovlk_d_f},
    {2, 2, 4, 9, 4, 4, 20, 34, ovlk_d_g},   {3, 3, 10, 19, 3, 3, 10, 19, ovlk_f_f},
    {3, 3, 10, 19, 4, 4, 20, 34, ovlk_f_g}, {4, 4, 20, 34, 4, 4, 20, 34, ovlk_g_g}};

// Pair numbers start at 1, and 0 marks a pair given with the higher class first. Such a 0 would
// index ovlktab at -1, so ovlint swaps its two shells before it looks up the entry.
const std::int32_t ovlpairtab[7][7] = {{1, 2, 3, 4, 5, 6, 7},      {0, 8, 9, 10, 11, 12, 13},
                                       {0, 0, 14, 15, 16, 17, 18}, {0, 0, 0, 19, 20, 21, 22},
                                       {0, 0, 0, 0, 23, 24, 25},   {0, 0, 0, 0, 0, 26, 27},
                                       {0, 0, 0, 0, 0, 0, 28}};

// The shell's coefficient normalises its x^l component; these turn it into each component's own
// norm. g components are left as x^4 normalises them.
const double cartnorm[kOvlSlots] = {
    1.0, 1.0, 1.0, 1.0,
    1.0, 1.0, 1.0, 1.73205080756888, 1.73205080756888, 1.73205080756888,
    1.0, 1.0, 1.0, 2.23606797749979, 2.23606797749979, 2.23606797749979, 2.23606797749979,
    2.23606797749979, 2.23606797749979, 3.87298334620742,
    1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};

// The sixth entry is a sentinel: block i ends at blocks[i + 1].first - 1, so g, the fifth block,
// needs the 35 to end at slot 34. Of the kinds, ovltrans tells apart only 0, a block whose T is
// full, from the others, whose T is diagonal.
const OvlBlock ovlblocks[kOvlBlockCount + 1] = {{0, 1}, {1, 1}, {4, 2}, {10, 2}, {20, 2}, {35, 2}};

// Classes run s, L, p, L2, d, f, g from 0 to 6. The flag has a different sense for each type: on
// type 1 the value 1 leaves the s function out, on type 2 a value above 1 brings s and p in. A
// type outside 0..3 lands in the g class.
std::int32_t shlclass(std::int32_t type, std::int32_t flag) {
  switch (type) {
    case 0: return 0;
    case 1: return flag == 1 ? 2 : 1;
    // Flags 0 and 1 share the d class because pure and Cartesian d shells use the same kernel; the
    // reduction to five functions comes after contraction.
    case 2: return flag > 1 ? 3 : 4;
    case 3: return 5;
    default: return 6;
  }
}

// Returns a number from 1 to 28, or 0 when A's class is the higher. L with p gives
// ovlpairtab[1][2] = 9, while p with L gives 0.
std::int32_t pairclass(std::int32_t typeA, std::int32_t flagA, std::int32_t typeB, std::int32_t flagB) {
  return ovlpairtab[shlclass(typeA, flagA)][shlclass(typeB, flagB)];
}

// Spreads a primitive's coefficients over the slots so that the contraction can multiply slot by
// slot. Slots the type does not reach keep their former contents, which does no harm as long as
// the caller stays within the slot range of the shell's class. A p-only shell likewise gets an s
// value in slot 0 that its range 1..3 passes over.
void primcoef(std::int32_t type, const PrimCoefRecord& coef4, double* c35) {
  c35[0] = coef4.s;
  c35[1] = c35[2] = c35[3] = coef4.p;
  if (type >= 2) std::fill(c35 + 4, c35 + 10, coef4.d);
  // The same field holds the f coefficient in a type 3 shell and the g coefficient in a type 4
  // shell, so just one of the two slot ranges is filled.
  if (type == 3) std::fill(c35 + 10, c35 + 20, coef4.fourth);
  if (type >= 4) std::fill(c35 + 20, c35 + 35, coef4.fourth);
}

// Row q of T is the function produced, column r the Cartesian slot it draws on. T starts as the
// diagonal of cartnorm, and a pure request replaces the rows of that shell kind and marks its
// block full. The pure functions come first and the leftover ones, containing a factor r^2, come
// last, so a shorter function count is enough to drop them.
void ovltransform(std::int32_t pureD, std::int32_t pureF, double* T, OvlBlock* blocks) {
  std::fill(T, T + kOvlSlots * kOvlSlots, 0.0);
  for (int q = 0; q < kOvlSlots; ++q) T[35 * q + q] = cartnorm[q];
  std::copy(ovlblocks, ovlblocks + kOvlBlockCount + 1, blocks);
  // Clears the row within its own d or f block before setting the terms. Without that the diagonal
  // cartnorm entry would survive: row 6 is built from column 7 alone, and a leftover T[6][6] would
  // mix zz into xy.
  auto row = [T](int q, std::initializer_list<std::pair<int, double>> terms) {
    for (int r = 0; r < kOvlSlots; ++r)
      if ((q >= 4 && q <= 9 && r >= 4 && r <= 9) || (q >= 10 && q <= 19 && r >= 10 && r <= 19)) T[35 * q + r] = 0.0;
    for (const auto& [r, c] : terms) T[35 * q + r] = c;
  };
  if (pureD != 0) {
    // d slots 4..9: xx yy zz xy xz yz
    row(4, {{6, 1.0}, {4, -0.5}, {5, -0.5}});
    // The factor is sqrt(3)/2. With x^2 and y^2 of unit norm their overlap is 1/3, so the
    // difference has norm 2 - 2/3 = 4/3, and 3/4 of that is 1.
    row(5, {{4, 0.86602540378444}, {5, -0.86602540378444}});
    row(6, {{7, 1.73205080756888}});
    row(7, {{8, 1.73205080756888}});
    row(8, {{9, 1.73205080756888}});
    // This is r^2, an s-like function orthogonal to the five above. Its norm before scaling is 3 +
    // 6/3 = 5, hence 1/sqrt(5) = 0.4472.
    row(9, {{4, 0.4472135954999579}, {5, 0.4472135954999579}, {6, 0.4472135954999579}});
    // Kind 0 makes ovltrans sum over the whole block; left as it was, the block would be scaled by
    // its diagonal alone and the combinations lost.
    blocks[2].kind = 0;
  }
  if (pureF != 0) {
    // f slots 10..19: xxx yyy zzz xyy xxy xxz xzz yzz yyz xyz
    row(10, {{12, 1.0}, {15, -1.5}, {18, -1.5}});
    // This is x(4z^2 - x^2 - y^2) times sqrt(6)/4. The terms name raw Cartesian slots, so the
    // coefficients already include the normalisation that cartnorm would otherwise supply.
    row(11, {{16, 2.4494897427831823}, {10, -0.6123724356957956}, {13, -0.6123724356957956}});
    row(12, {{17, 2.4494897427831823}, {11, -0.6123724356957956}, {14, -0.6123724356957956}});
    row(13, {{15, 1.93649167310371}, {18, -1.93649167310371}});
    row(14, {{19, 3.87298334620742}});
    row(15, {{10, 0.7905694150420949}, {13, -2.3717082451262845}});
    row(16, {{14, 2.3717082451262845}, {11, -0.7905694150420949}});
    // Rows 17 to 19 are x, y and z times r^2, the p-like part of the ten Cartesian f functions.
    // Their norm before scaling is 7/3, hence sqrt(3/7) = 0.6547.
    row(17, {{10, 0.6546536707079771}, {13, 0.6546536707079771}, {16, 0.6546536707079771}});
    row(18, {{11, 0.6546536707079771}, {14, 0.6546536707079771}, {17, 0.6546536707079771}});
    row(19, {{12, 0.6546536707079771}, {15, 0.6546536707079771}, {18, 0.6546536707079771}});
    blocks[3].kind = 0;
  }
}

// Forms T in T^t block by block, which works because T has no elements between different blocks. A
// block that touches the slot range is processed whole, so ranges should begin and end on block
// boundaries, as those in ovlktab do. The arrays in and out must be distinct, since the sums read
// elements of in after their counterparts in out are written. The stride ld applies to in, out and
// work; T keeps 35.
void ovltrans(double* out, const double* in, std::int32_t ld, std::int32_t firstA, std::int32_t lastA,
              std::int32_t firstB, std::int32_t lastB, const double* T, std::int32_t nblocks,
              const OvlBlock* blocks, double* work) {
  for (std::int32_t i = 0; i < nblocks; ++i) {
    const std::int32_t a0 = blocks[i].first, a1 = blocks[i + 1].first - 1;
    // Blocks are in ascending order, so the first one beyond the range ends the search, while one
    // below it is merely passed over.
    if (a0 > lastA) break;
    if (a1 < firstA) continue;
    for (std::int32_t j = 0; j < nblocks; ++j) {
      const std::int32_t b0 = blocks[j].first, b1 = blocks[j + 1].first - 1;
      if (b0 > lastB) break;
      if (b1 < firstB) continue;
      const bool leftFull = blocks[i].kind == 0, rightFull = blocks[j].kind == 0;
      // With both blocks diagonal, one product per element is enough.
      if (!leftFull && !rightFull) {
        for (std::int32_t a = a0; a <= a1; ++a)
          for (std::int32_t b = b0; b <= b1; ++b) out[ld * a + b] = in[ld * a + b] * T[35 * a + a] * T[35 * b + b];
      } else if (!leftFull) {
        for (std::int32_t a = a0; a <= a1; ++a)
          for (std::int32_t b = b0; b <= b1; ++b) {
            double s = 0.0;
            for (std::int32_t c = b0; c <= b1; ++c) s += in[ld * a + c] * T[35 * b + c];
            out[ld * a + b] = s * T[35 * a + a];
          }
      } else {
        // The product goes in two steps, B index first and then A. For two d blocks that is 2 x
        // 6^3 = 432 terms instead of 6^4 = 1296. A diagonal B block may pass through here too, its
        // off-diagonal zeros adding nothing.
        for (std::int32_t r = a0; r <= a1; ++r)
          for (std::int32_t b = b0; b <= b1; ++b) {
            double s = 0.0;
            for (std::int32_t c = b0; c <= b1; ++c) s += in[ld * r + c] * T[35 * b + c];
            work[ld * r + b] = s;
          }
        // An element here needs a whole column of work, so the first step has to be complete for
        // the block before this one begins.
        for (std::int32_t a = a0; a <= a1; ++a)
          for (std::int32_t b = b0; b <= b1; ++b) {
            double s = 0.0;
            for (std::int32_t r = a0; r <= a1; ++r) s += T[35 * a + r] * work[ld * r + b];
            out[ld * a + b] = s;
          }
      }
    }
  }
}

namespace {

// Function count of a class with the pure reductions of d and f shells.
std::int32_t writtenCount(std::int32_t cls, std::int32_t slots, bool transform, std::int32_t pureD, std::int32_t pureF) {
  // After the transformation the five pure functions sit in slots 4..8, so a count of 5 leaves out
  // r^2 in slot 9. For f, a count of 7 in the same way leaves out slots 17..19.
  if (transform && cls == 4 && pureD == 1) return 5;
  if (transform && cls == 5 && pureF == 1) return 7;
  return slots;
}

}  // namespace

// Builds the packed overlap one shell pair at a time: contract the primitive kernels in Cartesian
// slots, bring the block to normalised or pure functions, then scatter it into S through
// positions. Shell, atom, primitive, function and position numbers all start at 1. With symmetry
// set, one pair stands for its set of images and carries their number as a weight, and the other
// pairs are left at zero in S.
void ovlint(std::int32_t pureD, std::int32_t pureF, std::int32_t /*natoms*/, const double* coords,
            std::int32_t nshell, const ShellRecord* shells, const std::int32_t* firstFunction,
            const double* exponents, const PrimCoefRecord* coefficients, std::int32_t nbf,
            const std::int32_t* positions, std::int32_t symmetry, std::int32_t nops,
            const std::int32_t* shellImages, double* S) {
  // The 64-bit copy keeps n * (n + 1) from overflowing 32 bits, which would happen from 46341
  // functions on.
  const std::int64_t n = nbf;
  std::fill(S, S + n * (n + 1) / 2, 0.0);
  double T[kOvlSlots * kOvlSlots];
  OvlBlock blocks[kOvlBlockCount + 1];
  ovltransform(pureD, pureF, T, blocks);
  const bool transform = pureD != 0 || pureF != 0;
  double prim[kOvlSlots * kOvlSlots], contracted[kOvlSlots * kOvlSlots], work[kOvlSlots * kOvlSlots];
  double cA[kOvlSlots], cB[kOvlSlots];
  std::fill(prim, prim + kOvlSlots * kOvlSlots, 0.0);
  std::fill(cA, cA + kOvlSlots, 0.0);
  std::fill(cB, cB + kOvlSlots, 0.0);
  for (std::int32_t I = 1; I <= nshell; ++I)
    for (std::int32_t J = 1; J <= I; ++J) {
      double weight = 1.0;
      if (symmetry != 0) {
        // Since J lies between 1 and nshell, distinct ordered pairs give distinct keys. With 3
        // shells, (3,1) gives 10 and (2,2) gives 8.
        const std::int64_t key = static_cast<std::int64_t>(nshell) * I + J;
        std::int32_t count = 1;
        bool skip = false;
        // Operation 1 is taken as the identity and is already in count, so the search starts at
        // the second. A pair is skipped as soon as an image has a larger key, which leaves one
        // pair per set of images to compute.
        for (std::int32_t k = 2; k <= nops && !skip; ++k) {
          const std::int32_t Ii = shellImages[48 * (I - 1) + k - 1], Ji = shellImages[48 * (J - 1) + k - 1];
          const std::int64_t other = static_cast<std::int64_t>(nshell) * std::max(Ii, Ji) + std::min(Ii, Ji);
          if (other > key) skip = true;
          if (other == key) ++count;
        }
        if (skip) continue;
        // count is the number of operations that map the pair onto itself, so the quotient is the
        // number of distinct images. With 4 operations, 2 of which keep the pair, the weight is 2.
        // For a complete group the integer division is exact.
        weight = static_cast<double>(nops / count);
      }
      // The lower class must come first, as ovlktab has no entries for the reverse order. After a
      // swap ia no longer follows I, so everything below uses ia and ib.
      std::int32_t ia = I, ib = J;
      if (shlclass(shells[ia - 1].type, shells[ia - 1].reduced) > shlclass(shells[ib - 1].type, shells[ib - 1].reduced))
        std::swap(ia, ib);
      const ShellRecord& A = shells[ia - 1];
      const ShellRecord& B = shells[ib - 1];
      const std::int32_t clsA = shlclass(A.type, A.reduced), clsB = shlclass(B.type, B.reduced);
      const OvlKtabEntry& e = ovlktab[ovlpairtab[clsA][clsB] - 1];
      const std::int32_t nA = writtenCount(clsA, e.lastA - e.firstA + 1, transform, pureD, pureF);
      const std::int32_t nB = writtenCount(clsB, e.lastB - e.firstB + 1, transform, pureD, pureF);
      const double* ra = coords + 3 * (A.atom - 1);
      const double* rb = coords + 3 * (B.atom - 1);
      const double dx = ra[0] - rb[0], dy = ra[1] - rb[1], dz = ra[2] - rb[2];
      const double r2 = dx * dx + dy * dy + dz * dz;
      for (std::int32_t a = e.firstA; a <= e.lastA; ++a)
        for (std::int32_t b = e.firstB; b <= e.lastB; ++b) contracted[35 * a + b] = 0.0;
      for (std::int32_t i = 0; i < A.nprim; ++i) {
        const double alpha = exponents[A.firstPrim - 1 + i];
        primcoef(A.type, coefficients[A.firstPrim - 1 + i], cA);
        for (std::int32_t j = 0; j < B.nprim; ++j) {
          const double beta = exponents[B.firstPrim - 1 + j];
          const double p = alpha + beta;
          const double pinv = 1.0 / p;
          const double bh = 0.5 * pinv;
          // This is sqrt(pi / p); its cube is the integral of a unit Gaussian of exponent p. Two
          // exponents of 1 on one centre give s00 = (pi / 2)^1.5 = 1.9687.
          const double root = std::sqrt(pinv) * 1.77245385090552;
          const double s00 = std::exp(-alpha * beta * pinv * r2) * (root * root * root);
          primcoef(B.type, coefficients[B.firstPrim - 1 + j], cB);
          double PA[3], PB[3];
          for (int c = 0; c < 3; ++c) {
            // P is the centre of the product Gaussian. The kernels take the distances from A and B
            // to it, and both vanish when the shells share a centre.
            const double P = (alpha * ra[c] + beta * rb[c]) * pinv;
            PA[c] = P - ra[c];
            PB[c] = P - rb[c];
          }
          if (ovlpairtab[clsA][clsB] == 1)
            prim[0] = s00;
          else
            e.kernel(PA, PB, s00, bh, prim);
          // prim needs no clearing between primitives, because the kernel sets every slot pair in
          // this range before it is added.
          for (std::int32_t a = e.firstA; a <= e.lastA; ++a)
            for (std::int32_t b = e.firstB; b <= e.lastB; ++b) contracted[35 * a + b] += prim[35 * a + b] * cA[a] * cB[b];
        }
      }
      const double* value = contracted;
      if (transform) {
        // The primitive values are finished with at this point, so prim can serve as the output
        // array while contracted stays intact as input.
        ovltrans(prim, contracted, kOvlSlots, e.firstA, e.lastA, e.firstB, e.lastB, T, kOvlBlockCount, blocks, work);
        value = prim;
      }
      // A shell paired with itself has a symmetric block, so one triangle is written and the
      // mirrored elements are left out.
      const bool same = ia == ib;
      for (std::int32_t k = 1; k <= nB; ++k)
        for (std::int32_t m = 1; m <= (same ? k : nA); ++m) {
          const std::int32_t a = e.firstA + m - 1, b = e.firstB + k - 1;
          // T already contains cartnorm, so the factors are applied here only when no
          // transformation took place; using both would normalise twice.
          const double v = transform ? value[35 * a + b] * weight : value[35 * a + b] * cartnorm[a] * cartnorm[b] * weight;
          const std::int64_t mu = firstFunction[ia - 1] + m - 1, nu = firstFunction[ib - 1] + k - 1;
          // mu can be larger or smaller than nu, depending on the swap above, so positions has to
          // hold valid entries in both triangles.
          S[positions[(mu - 1) + (nu - 1) * n] - 1] = v;
        }
    }
}

}  // namespace qv::integrals

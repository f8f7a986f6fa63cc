// Dipole-moment integrals of one shell pair: primitive integrals by the Obara-Saika recurrence
// (PROMO, PROMOS), contraction in basis order (CONPRIM, CONPRIMS), and placement into the three
// matrices with p shells and spherical d shells reduced (MOVED).
#include <cmath>
#include <cstring>
#include <utility>

#include "esp_print.h"
#include "qv/common/job_stop.h"
#include "qv/esp/dipole.h"

using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::common::jobStop;

namespace qv::esp {

namespace {

constexpr double kPi = 3.141592654;
// Ratio of the normalisation of xy, xz and yz to that of xx, yy and zz. Coefficients are stored
// for the latter, so contraction applies it to mixed functions.
constexpr double kSqrt3 = 1.732050808;

// Cartesian exponents in recurrence order: s; L: s x y z; d: xx xy xz yy yz zz.
constexpr int kS[1][3] = {{0, 0, 0}};
// The s function comes first because an L shell holds s and p together. MOVED drops that row for a
// pure p shell.
constexpr int kL[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr int kD[6][3] = {{2, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 2, 0}, {0, 1, 1}, {0, 0, 2}};
// Recurrence place of each basis-order d function (xx yy zz xy xz yz).
constexpr int kDRecurrence[6] = {0, 3, 5, 1, 2, 4};

// Together with typeOfB this undoes caseOf: case 5 gives d for A and L for B. Numbers outside 1 to
// 6 still return some type, so callers check the case first.
int typeOfA(std::int32_t caseNo) { return caseNo == 1 ? 0 : caseNo == 2 || caseNo == 4 ? 1 : 2; }
int typeOfB(std::int32_t caseNo) { return caseNo <= 3 ? 0 : caseNo <= 5 ? 1 : 2; }
int functionCount(int type) { return type == 0 ? 1 : type == 1 ? 4 : 6; }
const int (*functions(int type))[3] { return type == 0 ? kS : type == 1 ? kL : kD; }
// Recurrence place of basis-order function a of a shell type.
int recurrencePlace(int type, int a) { return type == 2 ? kDRecurrence[a] : a; }
// Takes a place in basis order, where the mixed functions come last, and not in recurrence order.
bool mixedD(int type, int a) { return type == 2 && a >= 3; }

// All arguments count from 1, and the primitive of A runs fastest. There are 6 by 6 primitive
// places and 3 components, hence 108 entries per function pair: slot(2, 1, 3, 1) = 1 + 0 + 72 + 0
// = 73.
inline int slot(int k, int j, int c, int f) { return (k - 1) + 6 * (j - 1) + 36 * (c - 1) + 108 * (f - 1); }

// 1-D overlap ratios s(i, j) for i, j <= 3 (relative to the s-s overlap), by the recurrence.
void overlap1d(double pa, double pb, double h, double (&s)[4][4]) {
  std::memset(s, 0, sizeof s);
  s[0][0] = 1.0;
  // This order makes sure that each entry finds the smaller i and j it needs already filled.
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 3; ++j) {
      if (i == 0 && j == 0) continue;
      // Row 0 is built by raising j, and later rows by raising i. So s[1][1] = pa * pb + h and
      // s[2][0] = pa * pa + h. The conditions on i and j keep the indices from going negative.
      if (i > 0)
        s[i][j] = pa * s[i - 1][j] + h * ((i - 1) * (i >= 2 ? s[i - 2][j] : 0.0) + j * (j >= 1 ? s[i - 1][j - 1] : 0.0));
      else
        s[i][j] = pb * s[i][j - 1] + h * ((j - 1) * (j >= 2 ? s[i][j - 2] : 0.0));
    }
}

// (F | r_c - O_c | G) for every component of one primitive pair: S prod_d s_d with the moment
// direction taken as s_c(i, j+1) + (B_c - O_c) s_c(i, j).
struct PrimitivePair {
  double S;
  double s[3][4][4];
  // Distance from the moment origin to centre B, per direction.
  double bo[3];
  double moment(const int* f, const int* g, int c) const {
    double v = S;
    // Raising the exponent on B by one brings in the factor r - B, and adding bo turns it into r -
    // O. A d function on B thus needs j = 3, which is why the tables are 4 wide.
    for (int d = 0; d < 3; ++d)
      v *= d == c ? s[d][f[d]][g[d] + 1] + bo[d] * s[d][f[d]][g[d]] : s[d][f[d]][g[d]];
    return v;
  }
};

// Does the work shared by all function pairs of two primitives once; moment then only multiplies
// table entries. On a common centre P equals both centres, so only the h terms remain.
PrimitivePair primitivePair(const double* A, const double* B, double a, double b, const double* origin) {
  PrimitivePair pp;
  const double p = a + b, h = 1.0 / (2.0 * p);
  pp.S = primovl(A, B, a, b);
  for (int d = 0; d < 3; ++d) {
    const double P = (a * A[d] + b * B[d]) / p;
    overlap1d(P - A[d], P - B[d], h, pp.s[d]);
    pp.bo[d] = B[d] - origin[d];
  }
  return pp;
}

}  // namespace

double primovl(const double* A, const double* B, double a, double b) {
  const double p = a + b;
  const double r2 = (A[0] - B[0]) * (A[0] - B[0]) + (A[1] - B[1]) * (A[1] - B[1]) + (A[2] - B[2]) * (A[2] - B[2]);
  const double s = std::pow(kPi / p, 1.5);
  // On a common centre the exponential is 1 and is skipped. With a = b = 0.5 the result is kPi to
  // the power 1.5, about 5.568.
  return r2 > 0.0 ? s * std::exp(-a * b / p * r2) : s;
}

// Stores uncontracted integrals with function pairs numbered ia * nb + ib + 1 in recurrence order.
// CONPRIM computes the same number to find them again.
void PROMO(const ShellRecord& A, const ShellRecord& B, const double* coords, const double* exps,
           const double* origin, std::int32_t caseNo, double* block) {
  if (caseNo < 1 || caseNo > 6) {
    writeLine(freeForm({"CASE ", caseNo, "NOT DEFINED IN PROMO"}));
    return;
  }
  const int ta = typeOfA(caseNo), tb = typeOfB(caseNo);
  const int na = functionCount(ta), nb = functionCount(tb);
  // Atoms count from 1, with three coordinates each.
  const double* ca = coords + 3 * (A.atom - 1);
  const double* cb = coords + 3 * (B.atom - 1);
  for (int j = 1; j <= B.nprim; ++j)
    for (int k = 1; k <= A.nprim; ++k) {
      // Both firstPrim and the loop index count from 1, hence the -2: firstPrim 4 with k = 1 reads
      // exps[3].
      const PrimitivePair pp = primitivePair(ca, cb, exps[A.firstPrim + k - 2], exps[B.firstPrim + j - 2], origin);
      for (int c = 1; c <= 3; ++c)
        for (int ia = 0; ia < na; ++ia)
          for (int ib = 0; ib < nb; ++ib)
            block[slot(k, j, c, ia * nb + ib + 1)] = pp.moment(functions(ta)[ia], functions(tb)[ib], c - 1);
    }
}

void PROMOS(const ShellRecord& A, const double* coords, const double* exps, const double* origin,
            std::int32_t caseNo, double* block) {
  // Only equal types can pair a shell with itself: ss, LL and dd.
  if (caseNo != 1 && caseNo != 4 && caseNo != 6) {
    writeLine(freeForm({"CASE ", caseNo, " NOT DEFINED IN PROMOS"}));
    return;
  }
  const int t = typeOfA(caseNo), n = functionCount(t);
  const double* ca = coords + 3 * (A.atom - 1);
  // Both primitive loops run in full, although the shells are the same, because swapping k and j
  // is a different integral when the two functions differ.
  for (int j = 1; j <= A.nprim; ++j)
    for (int k = 1; k <= A.nprim; ++k) {
      const PrimitivePair pp = primitivePair(ca, ca, exps[A.firstPrim + k - 2], exps[A.firstPrim + j - 2], origin);
      for (int c = 1; c <= 3; ++c) {
        int f = 0;
        // The counter f numbers pairs with ia <= ib row by row, 10 for an L shell and 21 for d.
        // distinctPair has to reproduce this order.
        for (int ia = 0; ia < n; ++ia)
          for (int ib = ia; ib < n; ++ib) block[slot(k, j, c, ++f)] = pp.moment(functions(t)[ia], functions(t)[ib], c - 1);
      }
    }
}

namespace {

// Within an L shell, function 0 takes the s coefficient and the other three take p.
double coefficientOf(const PrimCoefRecord& r, int type, int a) {
  if (type == 0) return r.s;
  if (type == 1) return a == 0 ? r.s : r.p;
  return r.d;
}

// Place of the distinct pair (u, v), u <= v, among n functions in PROMOS order (1-based).
int distinctPair(int u, int v, int n) { return u * n - u * (u - 1) / 2 + (v - u) + 1; }

}  // namespace

// Adds to contracted, so the caller clears it first. The result is in basis order on a fixed 6 by
// 6 by 3 layout, whatever the shell types.
void CONPRIM(const PrimCoefRecord* coefs, const ShellRecord& A, const ShellRecord& B, const double* block,
             std::int32_t caseNo, double* contracted) {
  if (caseNo < 1 || caseNo > 6) {
    writeLine(freeForm({"Case ", caseNo, " not defined in CONPRIM"}));
    jobStop(1);
  }
  const int ta = typeOfA(caseNo), tb = typeOfB(caseNo);
  const int na = functionCount(ta), nb = functionCount(tb);
  for (int c = 1; c <= 3; ++c)
    for (int a = 0; a < na; ++a)
      for (int b = 0; b < nb; ++b) {
        const double factor = (mixedD(ta, a) ? kSqrt3 : 1.0) * (mixedD(tb, b) ? kSqrt3 : 1.0);
        // In case 5, xy is basis place 3 but recurrence place 1; with b = 2 it is found at 1 * 4 +
        // 2 + 1 = 7.
        const int f = recurrencePlace(ta, a) * nb + recurrencePlace(tb, b) + 1;
        double sum = 0.0;
        for (int k = 1; k <= A.nprim; ++k)
          for (int j = 1; j <= B.nprim; ++j)
            sum += coefficientOf(coefs[A.firstPrim + k - 2], ta, a) * coefficientOf(coefs[B.firstPrim + j - 2], tb, b) *
                   block[slot(k, j, c, f)];
        contracted[a + 6 * b + 36 * (c - 1)] += factor * sum;
      }
}

void CONPRIMS(const PrimCoefRecord* coefs, const ShellRecord& A, const double* block, std::int32_t caseNo,
              double* contracted) {
  if (caseNo != 1 && caseNo != 4 && caseNo != 6) {
    writeLine(freeForm({"Case ", caseNo, "not defined in CONPRIMS"}));
    return;
  }
  const int t = typeOfA(caseNo), n = functionCount(t);
  for (int c = 1; c <= 3; ++c)
    for (int a = 0; a < n; ++a)
      for (int b = a; b < n; ++b) {
        int u = recurrencePlace(t, a), v = recurrencePlace(t, b);
        int fu = a, fv = b;  // basis places of u and v
        // The block holds only pairs with u <= v. For yy and xy (basis places 1 and 3) the
        // recurrence places are 3 and 1, so they swap and distinctPair(1, 3, 6) gives 9. The basis
        // places swap too, so each coefficient stays with its own function.
        if (u > v) {
          std::swap(u, v);
          std::swap(fu, fv);
        }
        const int mixed = (mixedD(t, fu) ? 1 : 0) + (mixedD(t, fv) ? 1 : 0);
        // Two mixed functions take exactly 3, not the square of the rounded kSqrt3.
        const double factor = mixed == 2 ? 3.0 : mixed == 1 ? kSqrt3 : 1.0;
        const int f = distinctPair(u, v, n);
        double sum = 0.0;
        for (int k = 1; k <= A.nprim; ++k)
          for (int j = 1; j <= A.nprim; ++j)
            sum += coefficientOf(coefs[A.firstPrim + k - 2], t, fu) * coefficientOf(coefs[A.firstPrim + j - 2], t, fv) *
                   block[slot(k, j, c, f)];
        contracted[a + 6 * b + 36 * (c - 1)] += factor * sum;
        // Fills the other triangle for MOVED, which reads the full square. A diagonal entry must
        // be added only once.
        if (a != b) contracted[b + 6 * a + 36 * (c - 1)] += factor * sum;
      }
}

// Computes TA * contracted * TB transposed for each component and assigns it, so placing the same
// pair twice does no harm.
void MOVED(const double* contracted, std::int32_t firstA, std::int32_t firstB, std::int32_t caseNo,
           std::int32_t reducedA, std::int32_t reducedB, std::int32_t nbf, double* M) {
  if (caseNo < 1 || caseNo > 6) {
    writeLine(freeForm({"LOST IN MOVED"}));
    jobStop(1);
  }
  // Rows of T for a shell: the written functions as combinations of the Cartesian ones.
  auto reduce = [](int type, std::int32_t reduced, double (&t)[6][6], int& rows) {
    std::memset(t, 0, sizeof t);
    const int n = functionCount(type);
    if (type == 1 && reduced != 0) {
      rows = 3;
      // Skips the s function at place 0 and keeps x, y and z.
      for (int i = 0; i < 3; ++i) t[i][i + 1] = 1.0;
    } else if (type == 2 && reduced != 0) {
      rows = 5;
      // Five spherical functions: zz - (xx + yy) / 2, then (xx - yy) times half the square root of
      // 3, then xy, xz and yz unchanged.
      t[0][0] = -0.5, t[0][1] = -0.5, t[0][2] = 1.0;
      t[1][0] = 0.86602540378444, t[1][1] = -0.86602540378444;
      t[2][3] = 1.0, t[3][4] = 1.0, t[4][5] = 1.0;
    } else {
      rows = n;
      for (int i = 0; i < n; ++i) t[i][i] = 1.0;
    }
  };
  const int ta = typeOfA(caseNo), tb = typeOfB(caseNo);
  const int na = functionCount(ta), nb = functionCount(tb);
  double TA[6][6], TB[6][6];
  int ra = 0, rb = 0;
  reduce(ta, reducedA, TA, ra);
  reduce(tb, reducedB, TB, rb);
  const std::int64_t n = nbf;
  for (int c = 0; c < 3; ++c) {
    double* Mc = M + c * n * n;
    for (int i = 0; i < ra; ++i)
      for (int j = 0; j < rb; ++j) {
        double y = 0.0;
        for (int a = 0; a < na; ++a) {
          if (TA[i][a] == 0.0) continue;
          for (int b = 0; b < nb; ++b) y += TA[i][a] * contracted[a + 6 * b + 36 * c] * TB[j][b];
        }
        const std::int64_t r = firstA + i - 1, s = firstB + j - 1;
        // Dipole matrices are symmetric, so one pass over the shell pair fills both triangles.
        Mc[r + s * n] = y;
        Mc[s + r * n] = y;
      }
  }
}

}  // namespace qv::esp

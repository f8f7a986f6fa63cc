// Hessian-vector products over the minimiser's variables, and the rigid-body projection.
#include "qv/common/messages.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_hessian.h"
#include "qv/mm/mm_options.h"
#include "qv/nonbonded/dense_solve.h"
#include "qv/numeric/avx2_clones.h"

#include <algorithm>
#include <cmath>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;
using qv::mm::MmGridState;
using qv::mm::RUN_NOSYMMETRY;

namespace qv::minimiser {

namespace {

// True when the atom maps are absent or too short to cover the atoms. The variables are then read
// as x, y, z per atom in atom order, so atom a owns entries 3a to 3a+2.
bool cartesian(const MmCalcData* cd, std::int32_t nVar) {
  (void)nVar;
  return cd->coordDefA.empty() || cd->coordDefB.size() < 3 * static_cast<std::size_t>(cd->nAtoms);
}

// Vector part of atom a: its triple's values, or none.
const double* atomPart(const MmCalcData* cd, std::int32_t nVar, const double* v, std::int32_t a) {
  if (cartesian(cd, nVar)) return 3 * a + 2 < nVar ? v + 3 * a : nullptr;
  // coordDefB holds a triple per atom: the kind first and the index of its variable triple last.
  // Kinds other than 1, 2 and 5 yield null, which callers treat as a zero vector.
  const std::int32_t kind = cd->coordDefB[3 * a];
  if (kind != 1 && kind != 2 && kind != 5) return nullptr;
  const std::int32_t t = cd->coordDefB[3 * a + 2];
  // An index outside the variables also gives null, so a caller must test the result before
  // reading through it.
  return (t >= 0 && 3 * t + 2 < nVar) ? v + 3 * t : nullptr;
}

// The six upper values of atom a's diagonal block (xx xy xz yy yz zz) with the extra diagonal
// additions; o is the atom's value row, p its partner count.
void diagValues(const MmCalcData* cd, std::int32_t a, const double* o, std::int32_t p, double D[6]) {
  // An atom's values are three packed rows of 3+3p, 2+3p and 1+3p numbers, each starting with its
  // part of the upper diagonal. With p = 2 the rows start at 0, 9 and 17, so xx is o[0], yy is
  // o[9] and zz is o[17].
  D[0] = o[0], D[1] = o[1], D[2] = o[2];
  D[3] = o[3 * p + 3], D[4] = o[3 * p + 4], D[5] = o[6 * p + 5];
  const std::size_t e = static_cast<std::size_t>(a) * 6;
  // The extra diagonals hold six values per atom in the same order as D. A short array adds just
  // the entries it has, and an empty one adds nothing.
  if (e + 6 <= cd->hessMidDiag.size())
    for (int k = 0; k < 6; ++k) D[k] += cd->hessMidDiag[e + k];
  else
    for (int k = 0; k < 6; ++k)
      if (e + k < cd->hessMidDiag.size()) D[k] += cd->hessMidDiag[e + k];
  if (e + 6 <= cd->hessFarDiag.size())
    for (int k = 0; k < 6; ++k) D[k] += cd->hessFarDiag[e + k];
  else
    for (int k = 0; k < 6; ++k)
      if (e + k < cd->hessFarDiag.size()) D[k] += cd->hessFarDiag[e + k];
}

// Solves in place: b goes in as the right-hand side and comes back as the solution. A false result
// means b must not be used.
bool solve3(double I[9], double b[3]) { return nonbonded::solveDense(3, I, b); }

// y += H v over every row when every atom is a Cartesian variable triple: no per-pair tests, the
// sums of the general loop in its order.
void cartesianRows(const MmCalcData* cd, const double* v, double* y) {
  const std::int32_t n = cd->nAtoms;
  const std::int32_t* partners = cd->hessPartner.data();
  for (std::int32_t a = 0; a < n; ++a) {
    const double* da = v + 3 * a;
    // The first entry of each row in hessPartner is not a partner, hence the -1 here and the +1
    // where pa is set.
    const std::int32_t p = cd->hessRowStart[a + 1] - cd->hessRowStart[a] - 1;
    const double* base = cd->hessValues.data() + cd->hessValueStart[a];
    double D[6];
    diagValues(cd, a, base, p, D);
    double* ya = y + 3 * a;
    // The sum starts from ya[0] rather than zero because rows of earlier atoms have already added
    // their transposed products to this atom.
    double ya0 = ya[0] + (D[0] * da[0] + D[1] * da[1] + D[2] * da[2]);
    double ya1 = ya[1] + (D[1] * da[0] + D[3] * da[1] + D[4] * da[2]);
    double ya2 = ya[2] + (D[2] * da[0] + D[4] * da[1] + D[5] * da[2]);
    const double* R0 = base + 3;
    // Skips row 0 (3 + 3p values) and the two diagonal values that open row 1. With p = 2 the
    // partner values start at 3, 11 and 18.
    const double* R1 = base + 3 + 3 * p + 2;
    const double* R2 = base + 3 + 3 * p + 2 + 3 * p + 1;
    const std::int32_t* pa = partners + cd->hessRowStart[a] + 1;
    const double a0 = da[0], a1 = da[1], a2 = da[2];
    for (std::int32_t q = 0; q < p; ++q) {
      const std::int32_t b = pa[q];
      const double* db = v + 3 * b;
      const double* B0 = R0 + 3 * q;
      const double* B1 = R1 + 3 * q;
      const double* B2 = R2 + 3 * q;
      // The stored block B couples a to b: B v_b goes to a here, and its transpose times v_a goes
      // to b below, so one read of each block serves both halves of the symmetric matrix.
      ya0 += B0[0] * db[0] + B0[1] * db[1] + B0[2] * db[2];
      ya1 += B1[0] * db[0] + B1[1] * db[1] + B1[2] * db[2];
      ya2 += B2[0] * db[0] + B2[1] * db[1] + B2[2] * db[2];
      double* yb = y + 3 * b;
      for (int c = 0; c < 3; ++c) {
        double t = yb[c];
        // Three separate additions, not one sum. Floating-point addition depends on order, and
        // denseHD follows this same order for the rows below the diagonal block.
        t += B0[c] * a0;
        t += B1[c] * a1;
        t += B2[c] * a2;
        yb[c] = t;
      }
    }
    // Writing the held sums back last is right only while no row lists its own atom as a partner;
    // an update made through yb would otherwise be overwritten.
    ya[0] = ya0, ya[1] = ya1, ya[2] = ya2;
  }
}

// y += the products of the cut-off grid's intra-group blocks (the group switch couples every pair
// of atoms within a charge group).
void addGroupSwitchProducts(const MmCalcData* cd, std::int32_t nVar, const double* v, double* y) {
  const MmGridState& gs = cd->gridState;
  if (!cd->hessGroupBlocks.empty() && gs.groupBlockStart.size() >= static_cast<std::size_t>(gs.nGroups)) {
    for (std::int32_t g = 0; g < gs.nGroups; ++g) {
      // A negative start marks a group without stored blocks.
      if (gs.groupBlockStart[g] < 0) continue;
      const std::int32_t f = gs.groupFirst[g], l = gs.groupLast[g];
      // Blocks follow in the order of the pair loop, which must match the order they were stored
      // in. For atoms 4 to 6 they are (4,5), (4,6), (5,6).
      std::size_t block = static_cast<std::size_t>(gs.groupBlockStart[g]);
      for (std::int32_t a1 = f; a1 <= l; ++a1)
        for (std::int32_t a2 = a1 + 1; a2 <= l; ++a2, ++block) {
          // Skips a pair whose nine values are not all there; the loop header still advances
          // block, so later pairs stay aligned.
          if (9 * block + 9 > cd->hessGroupBlocks.size()) continue;
          const double* B = cd->hessGroupBlocks.data() + 9 * block;
          const double* d1 = atomPart(cd, nVar, v, a1);
          const double* d2 = atomPart(cd, nVar, v, a2);
          for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
              // Rows of B belong to a1 and columns to a2, so the second update uses B transposed.
              // y is indexed by atom, not by variable triple.
              if (d2) y[3 * a1 + r] += B[3 * r + c] * d2[c];
              if (d1) y[3 * a2 + c] += B[3 * r + c] * d1[r];
            }
        }
    }
  }
}

}  // namespace

// Works in atom space: v is looked up per atom, products are summed into y for every atom, and
// only at the end are they gathered into the variables' order in hv. The sums live in
// cd->hessScratch, so calls sharing one cd must not overlap.
void hessianTimesVector(std::int32_t nVar, const double* v, double* hv, const double*, const double*,
                        MmCalcData* cd) {
  const std::int32_t n = cd->nAtoms;
  std::vector<double>& y = cd->hessScratch;
  if (y.size() < 3 * static_cast<std::size_t>(n)) y.resize(3 * static_cast<std::size_t>(n));
  // The buffer may be longer than this system needs, so just the first 3n entries are cleared and
  // used.
  std::fill(y.begin(), y.begin() + 3 * static_cast<std::ptrdiff_t>(n), 0.0);
  const bool reduced = !(cd->runFlags & RUN_NOSYMMETRY) && n != cd->nUniqueAtoms && cd->symOrder >= 2;
  // The row starts need n + 1 entries, since a row's length comes from the next start. Without
  // them the pair rows are skipped and y receives the group blocks alone.
  const bool haveMap = cd->hessRowStart.size() > static_cast<std::size_t>(n);
  const bool cart = cartesian(cd, nVar);
  const std::int32_t* partners = cd->hessPartner.data();
  // Every atom a Cartesian variable triple: no per-pair tests, the same sums in the same order.
  if (haveMap && cart && nVar >= 3 * n) cartesianRows(cd, v, y.data());
  for (std::int32_t a = 0; a < n && haveMap && !(cart && nVar >= 3 * n); ++a) {
    // A null da drops the atom's diagonal block and the transposed products, but its partners
    // still add to the atom's own sums.
    const double* da = cart ? (3 * a + 2 < nVar ? v + 3 * a : nullptr) : atomPart(cd, nVar, v, a);
    const std::int32_t p = cd->hessRowStart[a + 1] - cd->hessRowStart[a] - 1;
    const double* base = cd->hessValues.data() + cd->hessValueStart[a];
    if (da) {
      double D[6];
      diagValues(cd, a, base, p, D);
      y[3 * a] += D[0] * da[0] + D[1] * da[1] + D[2] * da[2];
      y[3 * a + 1] += D[1] * da[0] + D[3] * da[1] + D[4] * da[2];
      y[3 * a + 2] += D[2] * da[0] + D[4] * da[1] + D[5] * da[2];
    }
    const double* rows[3] = {base + 3, base + 3 + 3 * p + 2, base + 3 + 3 * p + 2 + 3 * p + 1};
    const std::int32_t* pa = partners + cd->hessRowStart[a] + 1;
    // Partners come after the atom, so its own sums stay in registers across the row.
    double* ya = y.data() + 3 * a;
    double ya0 = ya[0], ya1 = ya[1], ya2 = ya[2];
    for (std::int32_t q = 0; q < p; ++q) {
      const std::int32_t b = pa[q];
      const double* db;
      if (cart) {
        db = 3 * b + 2 < nVar ? v + 3 * b : nullptr;
      } else {
        const std::int32_t kind = cd->coordDefB[3 * b];
        // Kinds 0, 6 and 8 pass this test yet have no vector part, so db is null and they only
        // receive products. A kind outside the list is reported and its pair skipped in both
        // directions.
        if (kind != 0 && kind != 1 && kind != 2 && kind != 5 && kind != 6 && kind != 8) {
          jobPrintf("WARNING: can't do groups(2)%d\n", kind);
          continue;
        }
        db = atomPart(cd, nVar, v, b);
      }
      if (!da && !db) continue;
      const double* B0 = rows[0] + 3 * q;
      const double* B1 = rows[1] + 3 * q;
      const double* B2 = rows[2] + 3 * q;
      if (db) {
        ya0 += B0[0] * db[0] + B0[1] * db[1] + B0[2] * db[2];
        ya1 += B1[0] * db[0] + B1[1] * db[1] + B1[2] * db[2];
        ya2 += B2[0] * db[0] + B2[1] * db[1] + B2[2] * db[2];
      }
      if (da) {
        double* yb = y.data() + 3 * b;
        for (int c = 0; c < 3; ++c) {
          double t = yb[c];
          t += B0[c] * da[0];
          t += B1[c] * da[1];
          t += B2[c] * da[2];
          yb[c] = t;
        }
      }
    }
    ya[0] = ya0, ya[1] = ya1, ya[2] = ya2;
  }
  // The cut-off grid's group switch couples every pair of atoms within a charge group.
  addGroupSwitchProducts(cd, nVar, v, y.data());
  if (cartesian(cd, nVar)) {
    // Cartesian variables match y entry for entry, so a plain copy ends the call; entries of hv
    // past 3n are not written.
    std::copy(y.begin(), y.begin() + std::min<std::ptrdiff_t>(nVar, 3 * static_cast<std::ptrdiff_t>(n)), hv);
    return;
  }
  for (std::int32_t t = 0; 3 * t + 2 < nVar; ++t) {
    // coordDefA maps the other way, from variable triple to kind and atom. Each complete triple is
    // written, with zeros where no product can be given, so hv keeps no old values there.
    const std::int32_t kind = cd->coordDefA[3 * t];
    const std::int32_t a = cd->coordDefA[3 * t + 1];
    double* out = hv + 3 * t;
    if (kind == 3 || kind == 4) {
      jobPrintf("DEBUG: rigid groups not yet implemented in calc of HD\n");
      std::fill(out, out + 3, 0.0);
      continue;
    }
    if ((kind > 0 && kind != 5) || a < 0 || a >= n) {
      jobPrintf("WARNING: unknown atom coordinate class (calcHD)\n");
      std::fill(out, out + 3, 0.0);
      continue;
    }
    double w = 1;
    // The weight belongs to the variable triple t, not to atom a, and counts only above 1. With a
    // weight of 4 the triple's three products are multiplied by 4.
    if (reduced && t < static_cast<std::int32_t>(cd->symWeight.size()) && cd->symWeight[t] > 1) w = cd->symWeight[t];
    for (int c = 0; c < 3; ++c) out[c] = y[3 * a + c] * w;
  }
}

namespace {

// Above this many atoms the copy outgrows the caches and the sparse rows, read once for both
// halves, are faster.
constexpr std::int32_t kDenseAtoms = 128;

}  // namespace

// Copies the packed rows into a full matrix for denseHD. Every refusal comes before the first
// write to hessDense, and on false the caller must use hessianTimesVector. The copy does not
// follow later changes to the Hessian, so it must be made again after them.
bool denseHessian(std::int32_t nVar, MmCalcData* cd) {
  const std::int32_t n = cd->nAtoms;
  if (n < 1 || n > kDenseAtoms || nVar != 3 * n || !cartesian(cd, nVar)) return false;
  if (cd->hessRowStart.size() <= static_cast<std::size_t>(n) || cd->hessValueStart.size() < static_cast<std::size_t>(n))
    return false;
  const MmGridState& gs = cd->gridState;
  // The copy does not include the group blocks. This is the test addGroupSwitchProducts uses, so a
  // system that needs them is refused.
  if (!cd->hessGroupBlocks.empty() && gs.groupBlockStart.size() >= static_cast<std::size_t>(gs.nGroups)) return false;
  for (std::int32_t a = 0; a < n; ++a) {
    const std::int32_t p = cd->hessRowStart[a + 1] - cd->hessRowStart[a] - 1;
    // Atom a must list exactly a+1 to n-1 in rising order; with n = 4, atom 1 lists 2 and 3.
    // Partner columns are then consecutive, which the block copies below rely on.
    if (p != n - 1 - a) return false;
    const std::int32_t* pa = cd->hessPartner.data() + cd->hessRowStart[a] + 1;
    for (std::int32_t q = 0; q < p; ++q)
      if (pa[q] != a + 1 + q) return false;
  }
  const std::size_t N = 3 * static_cast<std::size_t>(n);
  std::vector<double>& D = cd->hessDense;
  if (D.size() < N * N) D.resize(N * N);
  // Column-major with stride N, the layout denseHD walks. A buffer left larger by an earlier
  // system does no harm because the stride comes from n.
  auto at = [&](std::size_t row, std::size_t col) -> double& { return D[col * N + row]; };
  for (std::int32_t a = 0; a < n; ++a) {
    const std::int32_t p = n - 1 - a;
    const double* base = cd->hessValues.data() + cd->hessValueStart[a];
    double Dg[6];
    diagValues(cd, a, base, p, Dg);
    // Maps row and column to the six upper values: (2,1) and (1,2) both give 4, the yz value.
    static constexpr int kSym[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
    const std::size_t ra = 3 * static_cast<std::size_t>(a);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) at(ra + r, ra + c) = Dg[kSym[r][c]];
    const double* rows[3] = {base + 3, base + 3 + 3 * p + 2, base + 3 + 3 * p + 2 + 3 * p + 1};
    // Column ra + r below the block is row r of the partners' blocks as stored; the partners'
    // columns take the three rows' values at the block's rows.
    for (int r = 0; r < 3; ++r) std::copy(rows[r], rows[r] + 3 * p, &at(ra + 3, ra + r));
    // k runs over the partners' coordinates. For a = 0 and k = 4, column 7 takes rows 0 to 2 from
    // element 4 of the three stored rows: partner atom 2, component y.
    for (std::int32_t k = 0; k < 3 * p; ++k) {
      double* col = &at(ra, ra + 3 + k);
      col[0] = rows[0][k];
      col[1] = rows[1][k];
      col[2] = rows[2][k];
    }
  }
  return true;
}

// Column block b adds H(:, 3b..3b+2) v_b: the rows down to the atom's own take each block's
// three products as one sum (the upper rows of hessianTimesVector), the rows below take them one by one
// (its transposed additions), which is the order hessianTimesVector adds them in.
QV_AVX2_CLONES void denseHD(std::int32_t nVar, const double* v, double* hv, const MmCalcData* cd) {
  // Needs a hessDense built by denseHessian for this same nVar, as N is also the column stride.
  const std::int32_t N = nVar;
  const double* D = cd->hessDense.data();
  double* __restrict y = hv;
  // hv is cleared before v is read, so the two must not overlap.
  std::fill(y, y + N, 0.0);
  for (std::int32_t b = 0; 3 * b < N; ++b) {
    const double v0 = v[3 * b], v1 = v[3 * b + 1], v2 = v[3 * b + 2];
    const double* __restrict C0 = D + static_cast<std::size_t>(3 * b) * N;
    const double* __restrict C1 = C0 + N;
    const double* __restrict C2 = C1 + N;
    // Splits the column after the diagonal block: for b = 1, rows 0 to 5 take one combined sum and
    // rows from 6 on take three additions.
    const std::int32_t m = 3 * b + 3;
    for (std::int32_t i = 0; i < m; ++i) y[i] += C0[i] * v0 + C1[i] * v1 + C2[i] * v2;
    for (std::int32_t i = m; i < N; ++i) {
      double t = y[i];
      t += C0[i] * v0;
      t += C1[i] * v1;
      t += C2[i] * v2;
      y[i] = t;
    }
  }
}

// Forward difference of gradients, (g(x + e v) - g) / e, where g must be the gradient at x. It
// costs one energy call per product and overwrites xWork.
void numericalHessianProduct(std::int32_t nVar, const double* v, double* hv, const double* x, const double* g,
                             double* xWork, double* h, MmCalcData* cd, const MmEnergyFn& energy) {
  // A value of zero or less asks for a step scaled to x. The result is stored through h, so later
  // products of the same solve reuse it.
  if (*h <= 0) {
    double xx = 0;
    for (std::int32_t i = 0; i < nVar; ++i) xx += x[i] * x[i];
    *h = (xx * std::sqrt(static_cast<double>(nVar)) + 1) * 3e-8;
  }
  double vn = 0;
  for (std::int32_t i = 0; i < nVar; ++i) vn += v[i] * v[i];
  vn = std::sqrt(vn);
  // Normally makes the displacement e|v| equal to h. The floor 0.01h takes over once |v| passes
  // 100: at |v| = 1000, e is h/100, not h/1000. The 10h term keeps the divisor above zero when v
  // is zero.
  const double e = std::max(0.01 * *h, *h / std::max(10 * *h, vn));
  for (std::int32_t i = 0; i < nVar; ++i) xWork[i] = x[i] + e * v[i];
  double comps[30];
  // The gradient at the displaced point is written straight into hv, then differenced in place
  // below; the energy terms in comps are dropped.
  energy(nVar, xWork, comps, hv, 1, cd);
  for (std::int32_t i = 0; i < nVar; ++i) hv[i] = (hv[i] - g[i]) / e;
}

// Removes the mean translation and the best-fitting rotation from v, all atoms weighted equally.
// Mode 1 must come first: it stores the centre and sets status to 1. Later calls with another
// mode, such as 0, reuse that centre.
void projectRigidMotion(const std::int32_t* Nref, const double* coords, double* v, double* centre,
                        std::int32_t* status, const std::int32_t* mode) {
  const std::int32_t m = *Nref / 3;
  // These modes switch projection off: v stays as it is, and the negative status makes later mode
  // 0 calls return early too.
  if (*mode == 2 || *mode == 3) {
    *status = -1;
    return;
  }
  if (m <= 0) return;
  const double w = 1.0 / m;
  double R[3] = {0, 0, 0};
  // Second moments about c. Their order differs from the xx xy xz yy yz zz of diagValues, so the
  // two arrays cannot be swapped.
  auto inertia = [&](const double c[3], double S[6]) {  // xx yy zz xy yz xz
    std::fill(S, S + 6, 0.0);
    for (std::int32_t a = 0; a < m; ++a) {
      const double r[3] = {coords[3 * a] - c[0], coords[3 * a + 1] - c[1], coords[3 * a + 2] - c[2]};
      S[0] += r[0] * r[0];
      S[1] += r[1] * r[1];
      S[2] += r[2] * r[2];
      S[3] += r[0] * r[1];
      S[4] += r[1] * r[2];
      S[5] += r[0] * r[2];
    }
  };
  // Sum of r x v over the atoms, the angular momentum of v for unit masses.
  auto torque = [&](const double c[3], double T[3]) {
    T[0] = T[1] = T[2] = 0;
    for (std::int32_t a = 0; a < m; ++a) {
      const double r[3] = {coords[3 * a] - c[0], coords[3 * a + 1] - c[1], coords[3 * a + 2] - c[2]};
      const double* q = v + 3 * a;
      T[0] += r[1] * q[2] - r[2] * q[1];
      T[1] += r[2] * q[0] - r[0] * q[2];
      T[2] += r[0] * q[1] - r[1] * q[0];
    }
  };
  auto omegaOf = [&](const double S[6], const double T[3], double om[3]) {
    // This is the inertia tensor with its sign reversed. The right-hand side is reversed too, so
    // the solution is still the angular velocity.
    double I[9] = {-(S[1] + S[2]), S[3], S[5], S[3], -(S[0] + S[2]), S[4], S[5], S[4], -(S[0] + S[1])};
    double b[3] = {-T[0], -T[1], -T[2]};
    // When the system cannot be solved the rotation counts as zero, and only the translation is
    // removed.
    if (solve3(I, b)) std::copy(b, b + 3, om);
    else om[0] = om[1] = om[2] = 0;
  };
  auto subtractRotation = [&](const double c[3], const double om[3]) {
    for (std::int32_t a = 0; a < m; ++a) {
      const double r[3] = {coords[3 * a] - c[0], coords[3 * a + 1] - c[1], coords[3 * a + 2] - c[2]};
      // Subtracts om x r, the velocity a rigid rotation about c gives this atom.
      v[3 * a] -= om[1] * r[2] - om[2] * r[1];
      v[3 * a + 1] -= om[2] * r[0] - om[0] * r[2];
      v[3 * a + 2] -= om[0] * r[1] - om[1] * r[0];
    }
  };
  if (*mode == 1) {
    double c[3] = {0, 0, 0}, t[3] = {0, 0, 0};
    for (std::int32_t a = 0; a < m; ++a)
      for (int k = 0; k < 3; ++k) {
        c[k] += w * coords[3 * a + k];
        t[k] += w * v[3 * a + k];
      }
    // A centre within 1e-6 of the origin is set to exactly zero before it is stored.
    if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < 1e-12) c[0] = c[1] = c[2] = 0;
    std::copy(c, c + 3, centre);
    *status = 1;
    for (std::int32_t a = 0; a < m; ++a)
      for (int k = 0; k < 3; ++k) v[3 * a + k] -= t[k];
    double S[6], T[3], om[3];
    inertia(c, S);
    torque(c, T);
    omegaOf(S, T, om);
    subtractRotation(c, om);
  } else {
    // Without a centre from an earlier mode 1 call, v is left alone.
    if (*status < 0) return;
    double t[3] = {0, 0, 0};
    for (std::int32_t a = 0; a < m; ++a)
      for (int k = 0; k < 3; ++k) t[k] += w * v[3 * a + k];
    double S[6], T[3], om[3];
    inertia(centre, S);
    torque(centre, T);
    omegaOf(S, T, om);
    // Here the torque was taken before the translation goes, the reverse of mode 1. Both orders
    // agree up to rounding while centre is the mean of coords, because the r then sum to zero.
    for (std::int32_t a = 0; a < m; ++a)
      for (int k = 0; k < 3; ++k) v[3 * a + k] -= t[k];
    subtractRotation(centre, om);
    for (std::int32_t a = 0; a < m; ++a)
      for (int k = 0; k < 3; ++k) R[k] += v[3 * a + k];
  }
  // Clears translation left by rounding once its sum exceeds 1e-3 in length. With 10 atoms and a
  // sum of 0.02 along x, each atom gives up 0.002. In mode 1, R stays zero and this step does
  // nothing.
  if (R[0] * R[0] + R[1] * R[1] + R[2] * R[2] > 1e-6)
    for (std::int32_t a = 0; a < m; ++a)
      for (int k = 0; k < 3; ++k) v[3 * a + k] -= w * R[k];
}

std::int32_t centreCoordinates(const std::int32_t* n, double* coords, double* shift) {
  std::int32_t corrections = 0;
  // The second pass removes what rounding left after the first.
  for (int pass = 0; pass < 2; ++pass) {
    double S[3] = {0, 0, 0};
    for (std::int32_t a = 0; a < *n; ++a)
      for (int k = 0; k < 3; ++k) S[k] += coords[3 * a + k];
    // Tests the sum, not the mean. Zero atoms give a zero sum and leave here, before the division
    // by *n.
    if (S[0] * S[0] + S[1] * S[1] + S[2] * S[2] <= 1e-30) break;
    for (int k = 0; k < 3; ++k) {
      const double d = S[k] / *n;
      // Adds to the caller's value, so shift must be initialised; coords plus the amount added
      // gives back the old positions.
      shift[k] += d;
      for (std::int32_t a = 0; a < *n; ++a) coords[3 * a + k] -= d;
    }
    ++corrections;
  }
  // Gives -2 when the coordinates were already centred, -1 after one correction and 0 after two.
  return corrections - 2;
}

}  // namespace qv::minimiser

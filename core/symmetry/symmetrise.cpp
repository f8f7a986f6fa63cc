// Sets of equivalent atoms and the internal degree-of-freedom count; cleaning a geometry (or any
// vector of three numbers per atom) to exact symmetry.
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qv/text/text_helpers.h"

namespace qv::symmetry {

using namespace detail;

void mmnumdof(int natoms, int nop, const char* group, int norder, int& ndof, int& nunique, int* unique,
              const int* NEQA, int* work, int& status) {
  status = 0;
  nunique = 0;
  if (sameCode(group, "CIV") || nop == 1) {
    for (int i = 1; i <= natoms; ++i) unique[i - 1] = i;
    nunique = natoms;
    if (sameCode(group, "CIV")) ndof = natoms - 1;
    else ndof = natoms == 1 ? 0 : 3 * natoms - 6;
    return;
  }
  auto W = [&](int i, int k) -> int& { return work[(i - 1) + std::size_t(k - 1) * natoms]; };
  for (int k = 1; k <= natoms; ++k)
    for (int i = 1; i <= natoms; ++i) W(i, k) = 0;
  for (int i = 1; i <= natoms; ++i)
    for (int j = 1; j <= nop; ++j) {
      const int k = neqa(NEQA, i, j);
      // An image outside the molecule (an operation that failed for this atom) makes the table
      // inconsistent: reported like a row without a partner, never written out of bounds.
      if (k < 1 || k > natoms) {
        printLine("***ERROR***  Inexplicable error in NumDOF");
        status = 15;
        return;
      }
      W(i, k) += 1;
    }
  // Merge rows that share a column; the survivors are the lowest atom of each set.
  std::vector<int> rows(natoms);
  for (int i = 0; i < natoms; ++i) rows[i] = i + 1;
  std::size_t s = 0;
  while (s + 1 < rows.size()) {
    bool deleted = false;
    for (std::size_t k = s + 1; k < rows.size() && !deleted; ++k) {
      bool shares = false;
      for (int c = 1; c <= natoms && !shares; ++c) shares = W(rows[s], c) > 0 && W(rows[k], c) > 0;
      if (shares) {
        rows.erase(rows.begin() + std::ptrdiff_t(k));
        deleted = true;
      }
    }
    if (!deleted) ++s;
  }

  const int n = norder;
  int t = 0, o = 0, c = 0;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    int l = 0;
    for (int col = 1; col <= natoms && l == 0; ++col)
      if (W(rows[m], col) > 0) l = col;
    if (l == 0) {
      printLine("***ERROR***  Inexplicable error in NumDOF");
      status = 15;
      return;
    }
    unique[m] = l;
    nunique = int(m) + 1;
    const int u = W(rows[m], l);  // order of the site symmetry of the unique atom
    if (u == 1) {
      ++t;
      continue;
    }
    if (sameCode(group, "CN ") || sameCode(group, "S2N")) {
      c += (u == n);
    } else if (sameCode(group, "DN ")) {
      // On the main axis (u = n), or on a perpendicular two-fold axis (u = 2, n > 2): one freedom each.
      c += (u == n) || (u == 2 && n > 2);
    } else if (sameCode(group, "CS ")) {
      o += (u == 2);
    } else if (sameCode(group, "TD ")) {
      if (u == 2) ++o;
      else if (u != 24) ++c;
    } else if (sameCode(group, "DND") || sameCode(group, "CNV") || sameCode(group, "CNH") ||
               sameCode(group, "DNH")) {
      // An atom that the whole of Cnh leaves in place sits at the centre and cannot move.
      const bool fixedCentre = sameCode(group, "CNH") && u == 2 * n;
      if (u == 2) ++o;
      else if (u != 4 * n && !fixedCentre) ++c;
    } else if (sameCode(group, "OH ") || sameCode(group, "TH ")) {
      if (u == 2) ++o;
      else if (u > 2 && u < 48) ++c;
    } else if (sameCode(group, "DIH") || sameCode(group, "CI ") || sameCode(group, "O  ") ||
               sameCode(group, "T  ") || sameCode(group, "IH ")) {
      // no totally symmetric freedom from such a set
    } else {
      printLine("This Point Group symmetry not yet coded " + qv::text::trimTrailingBlanks(std::string_view(group, 3)));
      status = 15;
      return;
    }
  }
  if (sameCode(group, "DIH")) {
    ndof = natoms / 2;
    return;
  }
  int K = 0;
  if (sameCode(group, "CNV") || sameCode(group, "CNH") || sameCode(group, "S2N")) K = 1;
  else if (sameCode(group, "CN ")) K = 2;
  else if (sameCode(group, "CI ") || sameCode(group, "CS ")) K = 3;
  ndof = 3 * t + 2 * o + c - K;
}

void forcesym(int natoms, int nunique, const int* unique, int nop, const int* NEQA, const double* ops,
              double* coords) {
  int placed[kMaxOps + 1];
  for (int m = 0; m < nunique; ++m) {
    const int r = unique[m];
    if (r < 1 || r > natoms) continue;
    int count = 0;
    placed[count++] = r;
    for (int j = 1; j <= nop; ++j) {
      const int a = neqa(NEQA, r, j);
      if (a < 1 || a > natoms) continue;
      bool seen = false;
      for (int q = 0; q < count && !seen; ++q) seen = placed[q] == a;
      if (seen || count > kMaxOps) continue;
      placed[count++] = a;
      rowRule(opSlot(ops, j), coords + 3 * (r - 1), coords + 3 * (a - 1));
    }
  }
}

void tidysym(int natoms, int nunique, int* unique, int nop, const int* NEQA, const double* ops, int* work,
             double* coords, double tol) {
  for (int i = 0; i < 3 * natoms; ++i)
    if (std::fabs(coords[i]) < 0.5 * tol) coords[i] = 0.0;
  if (nunique == natoms || nunique == 0) return;
  const double eps = tol * 0.004999999888241291;
  for (int i = 0; i < natoms; ++i)
    for (int k = 0; k < 3; ++k) {
      const double v = coords[3 * i + k];
      if (v == 0.0) continue;
      const double av = std::fabs(v);
      for (int j = 3 * i; j < 3 * natoms; ++j) {
        double& w = coords[j];
        if (std::fabs(std::fabs(w) - av) < eps) w = w >= 0.0 ? av : -av;
      }
    }
  // The member of each set with the most zero components becomes its unique atom.
  for (int m = 0; m < nunique; ++m) {
    const int r = unique[m];
    if (r < 1 || r > natoms) continue;
    int members = 0;
    work[members++] = r;
    for (int j = 1; j <= nop && members < kMaxOps; ++j) {
      const int a = neqa(NEQA, r, j);
      if (a < 1 || a > natoms) continue;
      bool seen = false;
      for (int q = 0; q < members && !seen; ++q) seen = work[q] == a;
      if (!seen) work[members++] = a;
    }
    int best = r, bestZeros = -1;
    for (int q = 0; q < members; ++q) {
      const double* p = coords + 3 * (work[q] - 1);
      const int zeros = int(p[0] == 0.0) + int(p[1] == 0.0) + int(p[2] == 0.0);
      if (zeros > bestZeros) {
        bestZeros = zeros;
        best = work[q];
      }
    }
    unique[m] = best;
  }
  // A unique atom off its own site symmetry (an atom near a plane or an axis that is not a
  // coordinate plane or axis, which the zeroing above cannot reach) would carry its error into
  // every image: it is replaced by its average over the operations that leave it in place.
  for (int m = 0; m < nunique; ++m) {
    const int r = unique[m];
    if (r < 1 || r > natoms) continue;
    double* p = coords + 3 * (r - 1);
    double sum[3] = {0, 0, 0};
    int site = 0;
    for (int j = 1; j <= nop; ++j) {
      if (neqa(NEQA, r, j) != r) continue;
      double q[3];
      rowRule(opSlot(ops, j), p, q);
      for (int k = 0; k < 3; ++k) sum[k] += q[k];
      ++site;
    }
    if (site > 1)
      for (int k = 0; k < 3; ++k) p[k] = sum[k] / site;
  }
  forcesym(natoms, nunique, unique, nop, NEQA, ops, coords);
}

void fixcoords(int natoms, double* coords, const PointGroupArrays& pg, int& nunique, int& ndof, double tol,
               int* unique, int* workList, int* workMatrix) {
  int status = 0;
  const int nop = *pg.nop;
  mmnumdof(natoms, nop, pg.group, *pg.norder, ndof, nunique, unique, pg.NEQA, workMatrix, status);
  tidysym(natoms, nunique, unique, nop, pg.NEQA, pg.ops, workList, coords, tol);
  intoFrame(pg.frame, nop, pg.ops, natoms, coords);
}

}  // namespace qv::symmetry

// Mulliken (density times overlap) and Lowdin bond orders, valencies, and the user bond types.
#include <algorithm>
#include <cmath>
#include <vector>

#include <lapacke.h>

#include "pop_print.h"
#include "qv/numeric/ssqeig.h"
#include "qv/population/population.h"

using qv::numeric::ssqeig_ab;

namespace qv::population {

// S^(1/2) does not depend on the eigenvectors' order, signs or the basis chosen in a degenerate
// subspace, so the divide-and-conquer solver serves here: the step-by-step solver costs several
// times as much at a few hundred functions and gives the same root to rounding.
std::int32_t shalf(std::int32_t n, double* S, double* eig, double* R) {
  // The solver overwrites S even when it fails, so the fallback needs this copy to start from the
  // original matrix.
  const std::vector<double> kept(S, S + static_cast<std::int64_t>(n) * std::max(n, 0));
  if (n > 0 && LAPACKE_dsyevd(LAPACK_COL_MAJOR, 'V', 'L', n, S, n, eig) != 0) {
    std::copy(kept.begin(), kept.end(), S);
    ssqeig_ab(n, S, eig);
  }
  double hi = 0.0, lo = 100.0;
  for (std::int32_t k = 0; k < n; ++k) hi = std::max(hi, eig[k]), lo = std::min(lo, eig[k]);
  // Written as a negated test so that NaN and negative eigenvalues are refused too, which keeps
  // the square roots below real. With a largest eigenvalue of 4, a smallest of 2e-12 gives 5e-13
  // and is rejected.
  if (!(lo / hi >= 1e-12)) {
    writeFormat("(/,2X,'***ERROR*** Numerical instability detected in',' SHALF: ',/,2X,' Eigmin/Eigmax of S = ',"
                "G10.4,/,2X,'Basis set is numerically linearly dependent',/)",
                {hi > 0.0 ? lo / hi : 0.0});
    return 1;
  }
  // R = (U diag(sqrt(lambda))) U^T
  const std::int64_t m = n;
  // S now holds the eigenvectors as columns. Scaling a copy leaves them intact for the second
  // factor of the product.
  std::vector<double> scaled(S, S + m * m);
  for (std::int64_t k = 0; k < m; ++k) {
    const double r = std::sqrt(eig[k]);
    for (std::int64_t i = 0; i < m; ++i) scaled[i + k * m] *= r;
  }
  squareTransposeProduct(n, R, scaled.data(), S);
  // Copies the upper triangle onto the lower one, removing rounding differences between the two.
  for (std::int64_t j = 0; j < m; ++j)  // exactly symmetric, as the orders assume
    for (std::int64_t i = 0; i < j; ++i) R[j + i * m] = R[i + j * m];
  return 0;
}

void prtlmat(std::int32_t n, const double* A, const std::vector<std::string>& labels) {
  auto lab = [&](std::int32_t i) { return fixedLabel(labels[static_cast<std::size_t>(i - 1)], 8); };
  // Column n has no entry below the diagonal, so columns stop at n - 1. For n = 7 the blocks are
  // columns 1 to 5 and then column 6 alone; n = 1 prints nothing.
  for (std::int32_t b = 1; b <= n - 1; b += 5) {
    const std::int32_t e = std::min(b + 4, n - 1);
    std::vector<fortio::Item> head;
    std::string fmt = "(/,11x";
    for (std::int32_t c = b; c <= e; ++c) fmt += ",3x,a8,1x";
    fmt += ")";
    std::vector<fortio::Item> items;
    for (std::int32_t c = b; c <= e; ++c) items.emplace_back(lab(c));
    for (const std::string& r : fortio::format(fmt, std::span<const fortio::Item>(items))) writeLine(r);
    writeFormat("(1x)");
    for (std::int32_t r = b + 1; r <= n; ++r) {
      std::vector<fortio::Item> row{lab(r)};
      std::string f = "(1x,a8,2x";
      // The format grows together with the row, so its field count matches the values. Stopping at
      // r - 1 leaves out the diagonal.
      for (std::int32_t c = b; c <= std::min(e, r - 1); ++c) {
        row.emplace_back(A[(r - 1) + static_cast<std::int64_t>(c - 1) * n]);
        f += ",f10.6,2x";
      }
      f += ")";
      for (const std::string& t : fortio::format(f, std::span<const fortio::Item>(row))) writeLine(t);
    }
    writeLine("");
  }
}

namespace {

// B(atom mu, atom nu) = sum M(mu, nu) M(nu, mu), symmetric with a zero diagonal; prints, classifies,
// and the valencies.
void finishOrders(const char* header, const char* prefix, const BondOrderInput& in, const std::int32_t* atoms,
                  const std::vector<double>& M, std::vector<double>& B, BondOrderResult& out) {
  const std::int64_t n = in.nbf, na = in.atoms.natoms;
  B.assign(static_cast<std::size_t>(na * na), 0.0);
  for (std::int64_t mu = 0; mu < n; ++mu)
    for (std::int64_t nu = 0; nu <= mu; ++nu) {
      const std::int64_t A = atoms[mu] - 1, K = atoms[nu] - 1;
      // The product is the same with mu and nu exchanged, so half of the function pairs is enough,
      // and max and min gather both atom orders in one triangle. For H2 in a minimal basis the
      // elements of PS are all 1, which gives a bond order of 1.
      B[std::max(A, K) + std::min(A, K) * na] += M[mu + nu * n] * M[nu + mu * n];
    }
  for (std::int64_t i = 0; i < na; ++i) {
    for (std::int64_t j = 0; j < i; ++j) B[j + i * na] = B[i + j * na];
    // The diagonal has collected the terms within one atom; it must be cleared before the
    // valencies sum whole columns.
    B[i + i * na] = 0.0;
  }
  if (in.bondorder > 2) writeFormat(header);
  // At bondorder 2 the level is 0: the classes are still stored, but no pair lines are printed and
  // the valencies stay empty.
  const std::int32_t level = in.bondorder - 2;
  bondclass(prefix, B.data(), in.atoms.coords, in.atoms.natoms, in.atoms.z, &level, *in.labels);
  if (in.bondorder < 3) return;
  writeFormat("(/,2X,' Atomic Valencies',/,/,3X,' Atom       Valency',/,3X,'-------    --------',/)");
  out.valence.assign(static_cast<std::size_t>(na), 0.0);
  for (std::int64_t a = 0; a < na; ++a) {
    for (std::int64_t k = 0; k < na; ++k) out.valence[a] += B[a + k * na];
    writeFormat("(3x, a8,  3X,F9.6)", {fixedLabel((*in.labels)[a], 8), out.valence[a]});
  }
  if (in.openShell == 0) return;
  out.freeValence.assign(static_cast<std::size_t>(na), 0.0);
  for (std::int64_t a = 1; a <= na; ++a) {
    double diag = 0.0, pairs = 0.0;
    for (std::int64_t mu = 0; mu < n; ++mu) {
      if (atoms[mu] != a) continue;
      diag += M[mu + mu * n];
      for (std::int64_t nu = 0; nu < n; ++nu)
        if (atoms[nu] == a) pairs += M[mu + nu * n] * M[nu + mu * n];
    }
    // Twice the atom's population, less its own-atom terms and its bonds, leaves the unpaired
    // part. A lone hydrogen atom has 2 - 1 - 0 = 1, while a hydrogen in H2 would have 2 - 1 - 1 =
    // 0.
    out.freeValence[a - 1] = 2.0 * diag - pairs - out.valence[a - 1];
  }
  writeFormat("(/,2X,'Free Atomic Valencies',/,/,3X,' Atom       Valency',/,3X,'-------    --------',/)");
  for (std::int64_t a = 0; a < na; ++a)
    writeFormat("(3x, a8,  3X,F9.6)", {fixedLabel((*in.labels)[a], 8), out.freeValence[a]});
}

}  // namespace

BondOrderResult bndord(const BondOrderInput& in, std::int64_t workLimit) {
  const std::int64_t n = in.nbf, na = in.atoms.natoms;
  std::vector<std::int32_t> labels(static_cast<std::size_t>(n)), atoms(static_cast<std::size_t>(n));
  aolist(in.nshell, in.shells, in.nbf, labels.data(), atoms.data());
  // Checked before the first square is built; 100 functions and 10 atoms ask for 50,100 words.
  checkWork(5 * n * n + na * na, workLimit);
  const std::vector<double> S = packedToSquare(in.nbf, in.Spacked);
  const std::vector<double> Pa = packedToSquare(in.nbf, in.Palpha);
  // A closed shell already passes its total density; for an open shell the beta part is added, so
  // the orders below always use the total.
  std::vector<double> P = Pa;
  if (in.openShell != 0) {
    const std::vector<double> Pb = packedToSquare(in.nbf, in.Pbeta);
    for (std::size_t k = 0; k < P.size(); ++k) P[k] += Pb[k];
  }
  BondOrderResult out;
  std::vector<double> M(static_cast<std::size_t>(n * n));
  // In an orthonormal basis S is the unit matrix and PS is P itself, which is also why the Lowdin
  // step is left out for those methods.
  if (in.methodCode < 0)
    squareProduct(in.nbf, M.data(), P.data(), S.data());
  else
    M = P;
  finishOrders("(/,2X,'Mulliken Bond Order Matrix')", "MULL_", in, atoms.data(), M, out.mulliken, out);
  if (in.methodCode >= 0) return out;
  // shalf destroys its input, so it works on a copy of the overlap.
  std::vector<double> U = S, root(static_cast<std::size_t>(n * n)), eig(static_cast<std::size_t>(n));
  if (shalf(in.nbf, U.data(), eig.data(), root.data()) != 0) {
    writeLine(" Skipping Lowdin calculation");
    return out;
  }
  std::vector<double> T(static_cast<std::size_t>(n * n));
  squareProduct(in.nbf, T.data(), root.data(), P.data());
  // M becomes S^(1/2) P S^(1/2), the density in the Lowdin basis, replacing the Mulliken product
  // that finishOrders has already used.
  squareProduct(in.nbf, M.data(), T.data(), root.data());
  BondOrderResult lowdin;
  finishOrders("(/,2X,'Lowdin Bond Order Matrix')", "LOW_", in, atoms.data(), M, out.lowdin, lowdin);
  // Lowdin valencies replace the Mulliken ones when they were computed; if shalf refused the
  // overlap, the early return keeps the Mulliken values.
  if (!lowdin.valence.empty()) out.valence = lowdin.valence;
  if (!lowdin.freeValence.empty()) out.freeValence = lowdin.freeValence;
  return out;
}

void userbonds(std::int32_t natoms, const std::int32_t* atomicNumbers, const std::int32_t* bondTypes,
               const double* coords, std::int32_t printLevel, const std::vector<std::string>& labels) {
  const std::int64_t n = natoms;
  std::vector<double> B(static_cast<std::size_t>(n * n), 0.0);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = i + 1; j < n; ++j) {
      const std::int32_t t = bondTypes[i * n + j];
      if (t <= 0) continue;
      // Types 1 to 4 serve as their own order and 5 becomes 1.5, which bondClassOf calls deloc
      // between non-hydrogen atoms. Type 4 lands above 2.3 and is classed triple there, and larger
      // types become 0 and get no class. Only i < j is filled, the half that bondclass classifies.
      B[i * n + j] = t >= 1 && t <= 4 ? static_cast<double>(t) : t == 5 ? 1.5 : 0.0;
    }
  bondclass("USER_", B.data(), coords, natoms, atomicNumbers, &printLevel, labels);
}

}  // namespace qv::population

// Natural atomic orbitals: pre-NAOs from symmetry-averaged atomic blocks, the minimal/Rydberg
// split, weighted orthogonalisation, Rydberg re-diagonalisation and the final NAO basis.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "jacobi_unit.h"
#include "pop_print.h"
#include "qv/common/job_stop.h"
#include "qv/numeric/ssqeig.h"
#include "qv/population/natural_orbitals.h"
#include "qv/symmetry/symmetry.h"

using qv::common::jobStop;
using qv::numeric::ssqeig_ab;

namespace qv::population {

namespace {

using Matrix = std::vector<double>;  // column-major

// Blocks of one atom and angular momentum: idx[m][r] (0-based functions), every m with nrad.
struct Block {
  std::int32_t l = 0, nrad = 0;
  std::vector<std::vector<std::int32_t>> idx;
};

// Blocks of atom a (1-based) over the items with the given atoms and pure labels, l = 0..lmax;
// nrad is the count of the last component, as the analysis has always taken it.
std::vector<Block> blocksOf(std::int32_t a, std::int32_t n, const std::int32_t* atoms, const std::int32_t* labels,
                            const std::vector<std::int32_t>* only = nullptr) {
  std::int32_t lmax = -1;
  for (std::int32_t i = 0; i < n; ++i)
    if (atoms[i] == a) lmax = std::max(lmax, labels[i] / 100);
  std::vector<Block> out;
  for (std::int32_t l = 0; l <= lmax; ++l) {
    Block b;
    b.l = l;
    b.idx.resize(static_cast<std::size_t>(2 * l + 1));
    for (std::int32_t m = 1; m <= 2 * l + 1; ++m) {
      auto consider = [&](std::int32_t i) {
        if (atoms[i] == a && labels[i] == 100 * l + 50 + m) b.idx[static_cast<std::size_t>(m - 1)].push_back(i);
      };
      if (only != nullptr)
        for (std::int32_t i : *only) consider(i);
      else
        for (std::int32_t i = 0; i < n; ++i) consider(i);
    }
    b.nrad = static_cast<std::int32_t>(b.idx.back().size());
    for (const auto& v : b.idx)
      if (static_cast<std::int32_t>(v.size()) < b.nrad) b.nrad = static_cast<std::int32_t>(v.size());
    out.push_back(std::move(b));
  }
  return out;
}

// Averaged block of M (leading dimension ld) over the components: M(idx(m, r), idx(m, s)) / (2l+1).
Matrix mavgblock(const Block& b, const double* M, std::int64_t ld, const std::vector<std::int32_t>* map = nullptr) {
  const std::int32_t k = b.nrad;
  Matrix out(static_cast<std::size_t>(k * k), 0.0);
  const double comps = static_cast<double>(b.idx.size());
  for (std::int32_t r = 0; r < k; ++r)
    for (std::int32_t s = 0; s <= r; ++s) {
      double sum = 0.0;
      for (const auto& v : b.idx) {
        std::int64_t i = v[static_cast<std::size_t>(r)], j = v[static_cast<std::size_t>(s)];
        if (map != nullptr) i = (*map)[static_cast<std::size_t>(i)], j = (*map)[static_cast<std::size_t>(j)];
        sum += M[i + j * ld];
      }
      out[r + s * k] = out[s + r * k] = sum / comps;
    }
  return out;
}

// The symmetric inverse square root of a k x k matrix (destroyed); eigenvalues not above 1e-14
// are left out. It does not depend on the eigenvectors' order or signs, so the LAPACK solver
// serves here: the Jacobi solver's absolute 1e-10 stop would be amplified by small eigenvalues.
// Returns the eigenvalues, ascending.
std::vector<double> inverseRoot(std::int32_t k, Matrix& A, Matrix& X) {
  std::vector<double> s(static_cast<std::size_t>(k));
  ssqeig_ab(k, A.data(), s.data());
  X.assign(static_cast<std::size_t>(k * k), 0.0);
  for (std::int32_t i = 0; i < k; ++i)
    for (std::int32_t j = 0; j <= i; ++j) {
      double v = 0.0;
      for (std::int32_t q = 0; q < k; ++q)
        if (s[q] > 1e-14) v += A[i + q * k] * A[j + q * k] / std::sqrt(s[q]);
      X[i + j * k] = X[j + i * k] = v;
    }
  return s;
}

using detail::jacobiUnit;

// D c = e S c for a block of order k; eigenvectors S-normalised, in the Jacobi solver's order
// (which, with its signs, fixes the NAOs').
void geneig(std::int32_t k, Matrix D, Matrix S, std::vector<double>& e, Matrix& C) {
  Matrix X;
  inverseRoot(k, S, X);
  Matrix T(static_cast<std::size_t>(k * k)), W(static_cast<std::size_t>(k * k));
  squareProduct(k, T.data(), X.data(), D.data());
  squareProduct(k, W.data(), T.data(), X.data());
  Matrix V;
  jacobiUnit(k, W, e, V, 1);
  C.assign(static_cast<std::size_t>(k * k), 0.0);
  squareProduct(k, C.data(), X.data(), V.data());
}

void failureText(double e, std::int32_t printLevel) {
  if (printLevel > 2) {
    writeLine("");
    writeLine("");
    writeFormat("(1X,'AN EIGENVALUE OF THE WEIGHTED PRE-NAO OVERLAP ','MATRIX OF ',E13.5,'HAS BEEN FOUND.')", {e});
    writeFormat("(1X,'THIS IS LOWER THAN THE ALLOWED THRESHOLD OF ',E13.5)", {1.0e-9});
    writeLine(" THIS IS PROBABLY CAUSED BY EITHER AN ERROR IN THE DATA GIVEN TO THE ANALYSIS ");
    writeLine(" PROGRAM OR BY NUMERICAL PROBLEMS CAUSED BY NEAR LINEAR DEPENDENCIES AMONG");
    writeLine(" THE BASIS FUNCTIONS.");
  } else if (printLevel == 2) {
    writeLine("   Error in calculation of natural charges.");
  }
}

// Occupancy-weighted symmetric orthogonalisation of the listed columns of T; 1 on failure.
std::int32_t wsymorth(const std::vector<std::int32_t>& list, std::int32_t n, const double* S, double* T,
                      const std::vector<double>& occ, std::int32_t printLevel) {
  const std::int32_t k = static_cast<std::int32_t>(list.size());
  const std::int64_t m = n;
  if (k == 0) return 0;
  double omax = 0.0;
  for (std::int32_t j : list) omax = std::max(omax, occ[static_cast<std::size_t>(j)]);
  for (std::int32_t j : list) {
    // No positive occupancy at all: equal weights.
    const double w = omax > 0.0 ? std::max(occ[static_cast<std::size_t>(j)] / omax, 0.001) : 1.0;
    for (std::int64_t i = 0; i < m; ++i) T[i + j * m] *= w;
  }
  // The weighted overlap's inverse square root; a second pass on the (nearly orthonormal) result
  // removes what rounding left: weights of 0.001 make the first overlap ill-conditioned.
  for (int pass = 0; pass < 2; ++pass) {
    Matrix M(static_cast<std::size_t>(k * k));
    std::vector<double> St(static_cast<std::size_t>(m));
    for (std::int32_t a = 0; a < k; ++a) {
      const double* ta = T + static_cast<std::int64_t>(list[a]) * m;
      for (std::int64_t i = 0; i < m; ++i) {
        double s = 0.0;
        for (std::int64_t q = 0; q < m; ++q) s += S[i + q * m] * ta[q];
        St[i] = s;
      }
      for (std::int32_t b = a; b < k; ++b) {
        const double* tb = T + static_cast<std::int64_t>(list[b]) * m;
        double s = 0.0;
        for (std::int64_t i = 0; i < m; ++i) s += tb[i] * St[i];
        M[a + b * k] = M[b + a * k] = s;
      }
    }
    Matrix Mh;
    const std::vector<double> e = inverseRoot(k, M, Mh);
    if (pass == 0 && e[0] < 1.0e-9) {
      failureText(e[0], printLevel);
      return 1;
    }
    std::vector<double> row(static_cast<std::size_t>(k));
    for (std::int64_t i = 0; i < m; ++i) {
      for (std::int32_t j = 0; j < k; ++j) {
        double s = 0.0;
        for (std::int32_t l = 0; l < k; ++l) s += T[i + static_cast<std::int64_t>(list[l]) * m] * Mh[l + j * k];
        row[j] = s;
      }
      for (std::int32_t j = 0; j < k; ++j) T[i + static_cast<std::int64_t>(list[j]) * m] = row[j];
    }
  }
  return 0;
}

// Columns of B lose their components along the (orthonormal) columns of A.
void projout(std::int32_t n, double* T, const double* S, const std::vector<std::int32_t>& A,
             const std::vector<std::int32_t>& B) {
  const std::int64_t m = n;
  std::vector<double> c(A.size() * B.size()), v(static_cast<std::size_t>(m));
  for (std::size_t b = 0; b < B.size(); ++b) {
    const double* t = T + static_cast<std::int64_t>(B[b]) * m;
    for (std::int64_t i = 0; i < m; ++i) {
      double s = 0.0;
      for (std::int64_t q = 0; q < m; ++q) s += S[i + q * m] * t[q];
      v[i] = s;
    }
    for (std::size_t a = 0; a < A.size(); ++a) {
      const double* ta = T + static_cast<std::int64_t>(A[a]) * m;
      double s = 0.0;
      for (std::int64_t i = 0; i < m; ++i) s += ta[i] * v[i];
      c[a + b * A.size()] = s;
    }
  }
  for (std::size_t b = 0; b < B.size(); ++b) {
    double* t = T + static_cast<std::int64_t>(B[b]) * m;
    for (std::size_t a = 0; a < A.size(); ++a) {
      const double* ta = T + static_cast<std::int64_t>(A[a]) * m;
      for (std::int64_t i = 0; i < m; ++i) t[i] -= c[a + b * A.size()] * ta[i];
    }
  }
}

// T := T X for an n x n X.
void rightMultiply(std::int32_t n, std::vector<double>& T, const Matrix& X) {
  Matrix R(T.size());
  squareProduct(n, R.data(), T.data(), X.data());
  T.swap(R);
}

// N = T^T M T
Matrix congruence(std::int32_t n, const std::vector<double>& T, const double* M) {
  const std::int64_t m = n;
  Matrix MT(static_cast<std::size_t>(m * m)), Tt(static_cast<std::size_t>(m * m)), N(static_cast<std::size_t>(m * m));
  squareProduct(n, MT.data(), M, T.data());
  for (std::int64_t i = 0; i < m; ++i)
    for (std::int64_t j = 0; j < m; ++j) Tt[i + j * m] = T[j + i * m];
  squareProduct(n, N.data(), Tt.data(), MT.data());
  return N;
}

}  // namespace

void sortByOccupation(const double* values, std::int32_t count, std::int32_t* index) {
  std::vector<double> v(values, values + count);
  for (std::int32_t i = 0; i < count; ++i) index[i] = i + 1;
  for (std::int32_t i = 0; i + 1 < count; ++i)
    for (std::int32_t j = i + 1; j < count; ++j)
      if (v[j] - v[i] > 1.0e-5) {
        std::swap(v[i], v[j]);
        std::swap(index[i], index[j]);
      }
}

std::int32_t minimalCount(std::int32_t table, std::int32_t e, std::int32_t l) {
  if (e > 86) return -1;
  if (e < 1 || l > 3) return 0;
  auto in = [e](std::int32_t lo, std::int32_t hi) { return e >= lo && e <= hi; };
  if (table == 0) {
    switch (l) {
      case 0: return e <= 2 ? 1 : e <= 10 ? 2 : e <= 18 ? 3 : e <= 36 ? 4 : e <= 54 ? 5 : 6;
      case 1: return e <= 4 ? 0 : e <= 12 ? 1 : e <= 30 ? 2 : e <= 48 ? 3 : e <= 80 ? 4 : 5;
      case 2: return e <= 20 ? 0 : e <= 38 ? 1 : e <= 56 ? 2 : 3;
      default: return e <= 56 ? 0 : 1;
    }
  }
  if (table == 1) {
    switch (l) {
      case 0: return 1;
      case 1: return in(5, 10) || in(13, 18) || in(31, 36) || in(49, 54) || in(81, 86) ? 1 : 0;
      case 2: return in(21, 30) || in(39, 48) || in(57, 80) ? 1 : 0;
      default: return 0;
    }
  }
  struct Row {
    std::int32_t lo, hi, s, p, d;
  };
  static constexpr Row lanl2[] = {{1, 2, 1, 0, 0},   {3, 4, 2, 0, 0},   {5, 10, 2, 1, 0},  {11, 12, 1, 0, 0},
                                  {13, 18, 1, 1, 0}, {19, 20, 2, 1, 0}, {21, 29, 2, 1, 1}, {30, 30, 2, 0, 1},
                                  {31, 36, 1, 1, 0}, {37, 38, 2, 1, 0}, {39, 47, 2, 1, 1}, {48, 48, 2, 0, 1},
                                  {49, 54, 1, 1, 0}, {55, 56, 2, 1, 0}, {57, 79, 2, 1, 1}, {80, 80, 2, 0, 1},
                                  {81, 86, 1, 1, 0}};
  for (const Row& r : lanl2)
    if (in(r.lo, r.hi)) return l == 0 ? r.s : l == 1 ? r.p : l == 2 ? r.d : 0;
  return 0;
}

namespace {

// The stages of the NAO basis over one density: pre-NAOs per atomic block, the minimal set's
// weighted orthogonalisation, the Rydberg set's re-diagonalisation and orthogonalisation, the
// final block diagonalisation and the occupancies.
class NaoStages {
 public:
  NaoStages(const double* PSPa, const double* PSPb, const double* S, std::int32_t n, const std::int32_t* functionAtoms,
            const std::int32_t* functionLabels, std::int32_t natoms, const std::int32_t* coreCharges,
            std::int32_t openShell, const std::int32_t* atomicNumbers, const NaoOptions& o, NaoResult& out)
      : PSPa_(PSPa),
        PSPb_(PSPb),
        n_(n),
        m_(n),
        nn_(m_ * m_),
        functionAtoms_(functionAtoms),
        functionLabels_(functionLabels),
        natoms_(natoms),
        coreCharges_(coreCharges),
        openShell_(openShell),
        atomicNumbers_(atomicNumbers),
        o_(o),
        out_(out),
        occ_(out.occAlpha),
        D_(PSPa, PSPa + nn_),
        Sp_(S, S + nn_),
        labels_(static_cast<std::size_t>(m_)),
        factors_(static_cast<std::size_t>(m_)) {
    if (openShell_ != 0)
      for (std::int64_t k = 0; k < nn_; ++k) D_[k] += PSPb_[k];
    cart2pure(0, n_, functionLabels_, D_.data(), Sp_.data(), labels_.data(), factors_.data());
  }

  // 0, or 1 when a weighted orthogonalisation failed.
  std::int32_t run() {
    preNaos();
    std::sort(minimal_.begin(), minimal_.end());
    std::sort(rydberg_.begin(), rydberg_.end());
    out_.T = out_.preNao;
    if (wsymorth(minimal_, n_, Sp_.data(), out_.T.data(), occ_, o_.printLevel) != 0) return 1;
    if (!rydberg_.empty()) {
      projout(n_, out_.T.data(), Sp_.data(), minimal_, rydberg_);
      rediagonaliseRydbergs();
      if (orthogonaliseRydbergs() != 0) return 1;
    }
    finalBlocks();
    occupancies();
    return 0;
  }

 private:
  // Pre-NAOs from the symmetry-averaged blocks of each atom and l, split into minimal and Rydberg.
  void preNaos() {
    out_.preNao.assign(static_cast<std::size_t>(nn_), 0.0);
    out_.occAlpha.assign(static_cast<std::size_t>(m_), 0.0);
    out_.occBeta.assign(static_cast<std::size_t>(m_), 0.0);
    out_.atom.assign(static_cast<std::size_t>(m_), 0);
    out_.label.assign(static_cast<std::size_t>(m_), 0);
    out_.rydberg.assign(static_cast<std::size_t>(m_), 0);
    std::int32_t count = 0;
    for (std::int32_t a = 1; a <= natoms_; ++a) {
      // Table and element of the split.
      std::int32_t table = 0, element = coreCharges_[a - 1];
      if (o_.methodCode != -1 || (o_.pseudopotential != -1 && coreCharges_[a - 1] != atomicNumbers_[a - 1])) {
        element = atomicNumbers_[a - 1];
        table = o_.basisName.rfind("LANL2DZ", 0) == 0 || o_.basisName.rfind("LANL2MB", 0) == 0 ? 2 : 1;
      }
      for (const Block& b : blocksOf(a, n_, functionAtoms_, labels_.data()))
        if (b.nrad != 0) preNaoBlock(a, b, table, element, count);
    }
  }

  void preNaoBlock(std::int32_t a, const Block& b, std::int32_t table, std::int32_t element, std::int32_t& count) {
    const Matrix Db = mavgblock(b, D_.data(), m_);
    Matrix Sb(static_cast<std::size_t>(b.nrad * b.nrad));
    for (std::int32_t r = 0; r < b.nrad; ++r)
      for (std::int32_t s = 0; s < b.nrad; ++s) Sb[r + s * b.nrad] = Sp_[b.idx[0][r] + b.idx[0][s] * m_];
    std::vector<double> e;
    Matrix C;
    geneig(b.nrad, Db, Sb, e, C);
    std::vector<std::int32_t> order(static_cast<std::size_t>(b.nrad));
    sortByOccupation(e.data(), b.nrad, order.data());
    std::vector<double> sorted(static_cast<std::size_t>(b.nrad));
    for (std::int32_t r = 0; r < b.nrad; ++r) sorted[r] = e[order[r] - 1];
    std::int32_t kmin = minimalCount(table, element, b.l);
    if (kmin < 0) {
      writeLine("");
      writeLine("  ***ERROR*** Natural atomic orbitals are not defined above element 86 (atom " + std::to_string(a) +
                ")");
      writeLine("");
      jobStop(1);
    }
    kmin = std::min(kmin, b.nrad);  // a basis short of a minimal shell: all it has is minimal
    for (std::int32_t mcomp = 0; mcomp < 2 * b.l + 1; ++mcomp) {
      for (std::int32_t r = 0; r < b.nrad; ++r) (r < kmin ? minimal_ : rydberg_).push_back(count + r);
      for (std::int32_t r = 0; r < b.nrad; ++r) {
        const std::int32_t j = count++, k = order[r] - 1;
        occ_[j] = sorted[r];
        for (std::int32_t s = 0; s < b.nrad; ++s) out_.preNao[b.idx[mcomp][s] + j * m_] = C[s + k * b.nrad];
        out_.atom[j] = a;
        out_.label[j] = 100 * b.l + 50 + mcomp + 1;
      }
    }
  }

  // Re-diagonalise the Rydberg NAOs per atom, l and component.
  void rediagonaliseRydbergs() {
    std::vector<double>& T = out_.T;
    Matrix X(static_cast<std::size_t>(nn_), 0.0);
    for (std::int64_t i = 0; i < m_; ++i) X[i + i * m_] = 1.0;
    for (std::int32_t r : rydberg_) X[r + static_cast<std::int64_t>(r) * m_] = 0.0;
    const std::int64_t K = static_cast<std::int64_t>(rydberg_.size());
    std::vector<std::int32_t> position(static_cast<std::size_t>(m_), -1);
    for (std::int64_t p = 0; p < K; ++p) position[static_cast<std::size_t>(rydberg_[p])] = static_cast<std::int32_t>(p);
    Matrix Drr(static_cast<std::size_t>(K * K), 0.0), Srr(static_cast<std::size_t>(K * K), 0.0);
    {
      const Matrix NT = congruence(n_, T, D_.data()), ST = congruence(n_, T, Sp_.data());
      for (std::int64_t p = 0; p < K; ++p)
        for (std::int64_t q = 0; q <= p; ++q) {
          const std::int32_t a = rydberg_[p], b = rydberg_[q];
          if (out_.atom[a] != out_.atom[b]) continue;
          Drr[p + q * K] = Drr[q + p * K] = NT[a + static_cast<std::int64_t>(b) * m_];
          Srr[p + q * K] = Srr[q + p * K] = ST[a + static_cast<std::int64_t>(b) * m_];
        }
    }
    for (std::int32_t a = 1; a <= natoms_; ++a) {
      for (Block& b : blocksOf(a, n_, out_.atom.data(), out_.label.data(), &rydberg_)) {
        if (b.nrad == 0) continue;
        std::vector<double> e;
        Matrix C;
        geneig(b.nrad, mavgblock(b, Drr.data(), K, &position), mavgblock(b, Srr.data(), K, &position), e, C);
        std::vector<std::int32_t> order(static_cast<std::size_t>(b.nrad));
        sortByOccupation(e.data(), b.nrad, order.data());
        for (std::size_t mc = 0; mc < b.idx.size(); ++mc)
          for (std::int32_t r = 0; r < b.nrad; ++r) {
            const std::int32_t target = b.idx[mc][r], k = order[r] - 1;
            occ_[target] = e[k];
            for (std::int32_t s = 0; s < b.nrad; ++s)
              X[b.idx[mc][s] + static_cast<std::int64_t>(target) * m_] = C[s + k * b.nrad];
          }
      }
    }
    rightMultiply(n_, T, X);
  }

  // The occupied Rydbergs, then the empty ones, then all NAOs; 1 when one of them failed.
  std::int32_t orthogonaliseRydbergs() {
    double* T = out_.T.data();
    std::vector<std::int32_t> occupied, empty;
    for (std::int32_t r : rydberg_) {
      if (occ_[r] < 1.0e-4) {
        empty.push_back(r);
        occ_[r] = 1.0;
      } else {
        occupied.push_back(r);
      }
    }
    if (!occupied.empty()) {
      if (wsymorth(occupied, n_, Sp_.data(), T, occ_, o_.printLevel) != 0) return 1;
      if (!empty.empty()) projout(n_, T, Sp_.data(), occupied, empty);
    }
    if (!empty.empty() && wsymorth(empty, n_, Sp_.data(), T, occ_, o_.printLevel) != 0) return 1;
    // The Rydberg blocks may be nearly singular, and their re-diagonalisation magnifies what
    // rounding left of the minimal set in them; the whole set is then orthonormal only to about
    // 1e-8. One symmetric orthonormalisation of all NAOs, a change of that size, restores it.
    std::vector<std::int32_t> all(static_cast<std::size_t>(m_));
    for (std::int32_t i = 0; i < n_; ++i) all[static_cast<std::size_t>(i)] = i;
    std::vector<double> ones(static_cast<std::size_t>(m_), 1.0);
    return wsymorth(all, n_, Sp_.data(), T, ones, o_.printLevel) != 0 ? 1 : 0;
  }

  // Final symmetry-averaged diagonalisation of the NAO density per block.
  void finalBlocks() {
    const Matrix N = congruence(n_, out_.T, D_.data());
    Matrix Y(static_cast<std::size_t>(nn_), 0.0);
    std::int32_t B = 0;
    for (std::int32_t a = 1; a <= natoms_; ++a)
      for (const Block& b : blocksOf(a, n_, out_.atom.data(), out_.label.data())) {
        if (b.nrad == 0) continue;
        Matrix Nb = mavgblock(b, N.data(), m_);
        std::vector<double> e;
        Matrix C;
        jacobiUnit(b.nrad, Nb, e, C, 0);
        std::vector<std::int32_t> order(static_cast<std::size_t>(b.nrad));
        sortByOccupation(e.data(), b.nrad, order.data());
        for (std::size_t mc = 0; mc < b.idx.size(); ++mc)
          for (std::int32_t r = 0; r < b.nrad; ++r, ++B)
            for (std::int32_t s = 0; s < b.nrad; ++s)
              Y[b.idx[mc][s] + static_cast<std::int64_t>(B) * m_] = C[s + (order[r] - 1) * b.nrad];
      }
    rightMultiply(n_, out_.T, Y);
  }

  // Back onto the Cartesian functions, and the occupancies of each spin's density.
  void occupancies() {
    cart2pure(1, n_, functionLabels_, nullptr, nullptr, labels_.data(), factors_.data(), n_, out_.T.data());
    cart2pure(1, n_, functionLabels_, nullptr, nullptr, labels_.data(), factors_.data(), n_, out_.preNao.data());
    const Matrix Na = congruence(n_, out_.T, PSPa_);
    for (std::int64_t i = 0; i < m_; ++i) out_.occAlpha[i] = Na[i + i * m_];
    for (std::int32_t r : rydberg_) out_.rydberg[r] = 1;
    if (openShell_ != 0) {
      const Matrix Nb = congruence(n_, out_.T, PSPb_);
      for (std::int64_t i = 0; i < m_; ++i) out_.occBeta[i] = Nb[i + i * m_];
    }
  }

  const double *PSPa_, *PSPb_;
  const std::int32_t n_;
  const std::int64_t m_, nn_;
  const std::int32_t *functionAtoms_, *functionLabels_;
  const std::int32_t natoms_;
  const std::int32_t* coreCharges_;
  const std::int32_t openShell_;
  const std::int32_t* atomicNumbers_;
  const NaoOptions& o_;
  NaoResult& out_;
  std::vector<double>& occ_;  // the weights until the final occupancies
  Matrix D_, Sp_;
  std::vector<std::int32_t> labels_;
  std::vector<double> factors_;
  std::vector<std::int32_t> minimal_, rydberg_;
};

}  // namespace

std::int32_t naodrv(const double* PSPa, const double* PSPb, const double* S, std::int32_t n,
                    const std::int32_t* functionAtoms, const std::int32_t* functionLabels, std::int32_t natoms,
                    const std::int32_t* coreCharges, std::int32_t openShell, const std::int32_t* atomicNumbers,
                    const NaoOptions& o, NaoResult& out) {
  return NaoStages(PSPa, PSPb, S, n, functionAtoms, functionLabels, natoms, coreCharges, openShell, atomicNumbers, o,
                   out)
      .run();
}

}  // namespace qv::population

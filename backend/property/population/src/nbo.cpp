// Natural bond orbitals: the Lewis-structure search, hybrids and polarization, the NAO-to-NBO
// transformation and the report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "jacobi_unit.h"
#include "pop_print.h"
#include "qv/common/job_stop.h"
#include "qv/population/natural_bonds.h"
#include "qv/population/natural_orbitals.h"
#include "qv/symmetry/symmetry.h"

using qv::common::jobStop;
using qv::symmetry::jacobi;

namespace qv::population {

// Cuts a three-character name out of one packed table, with kind 0 in the first nine characters
// and kind 1 in the last nine. Two centres with kind 1 give 6 + 9 - 3 = 12, which is BD*. The
// centre count must be 1 to 3 and the kind 0 or 1, or the offset leaves the table.
std::string nboLabelText(const NboLabel& l) {
  static const char table[] = "LP BD 3C RYDBD*3C*";
  const int start = 3 * l.centres + 9 * l.kind - 3;  // 0-based
  return std::string(table + start, 3);
}

namespace {

using Matrix = std::vector<double>;

// The centre count of the last set searched; process-wide: it outlives calls on purpose (an
// extra depletion at the first set of a pass when it differs). Not reentrant.
std::int32_t lastCentres = 0;

// Returns 1 and remembers the new size when the set size differs from the last one, else 0.
// searchSet uses this to refresh the working density when the search moves from single atoms to
// pairs or from pairs to triples, and not between sets of equal size.
std::int32_t ctrchanged(std::int32_t centres) {
  if (centres == lastCentres) return 0;
  lastCentres = centres;
  return 1;
}

// Jacobi eigenpairs of a symmetric k x k matrix (destroyed) with unit-length vectors, and the
// descending order of sortByOccupation.
void eigenDescending(std::int32_t k, Matrix& A, int mode, std::vector<double>& e, Matrix& V,
                     std::vector<std::int32_t>& order) {
  detail::jacobiUnit(k, A, e, V, mode);
  order.assign(static_cast<std::size_t>(k), 0);
  // The order comes back as 1-based positions, so users of it subtract 1 before indexing e or the
  // columns of V.
  sortByOccupation(e.data(), k, order.data());
}

// Holds the state of one Lewis search: the input density, the hybrids found so far and the NBOs
// built on them. Hybrids are stored per atom: hybrid h of an atom (0-based) sits in column first +
// h of H, its rows being that atom's own NAOs. An NBO is then a label, up to three hybrid numbers
// and as many polarization weights.
struct Search {
  const NboInput& in;
  std::int32_t NA, N, MXAO = 0;
  std::vector<std::int32_t> count, first;  // per atom (first 0-based)
  Matrix W;                                // bond indices
  Matrix saved, work;                      // the density and the working (depleted) density
  // per pass
  Matrix H;  // MXAO x N hybrids
  std::vector<std::int32_t> hybCount, hybIndex;  // per atom; 3 per NBO
  std::vector<double> polar;                     // 3 per NBO
  std::vector<NboLabel> labels;
  std::vector<double> occ;
  std::int32_t found = 0;

  explicit Search(const NboInput& input) : in(input), NA(input.natoms), N(input.n) {
    count.assign(static_cast<std::size_t>(NA), 0);
    first.assign(static_cast<std::size_t>(NA), -1);
    // Only the first NAO index and the count are kept per atom, and later code addresses an atom's
    // NAOs as first + i. The NAOs of one atom must therefore be consecutive in the input.
    for (std::int32_t i = 0; i < N; ++i) {
      const std::int32_t a = in.naoAtoms[i] - 1;
      if (first[a] < 0) first[a] = i;
      ++count[a];
    }
    MXAO = *std::max_element(count.begin(), count.end());
    W.assign(static_cast<std::size_t>(NA * NA), 0.0);
    for (std::int32_t u = 0; u < N; ++u)
      for (std::int32_t v = 0; v < N; ++v) {
        const std::int32_t a = in.naoAtoms[u] - 1, b = in.naoAtoms[v] - 1;
        // The bond index of two atoms is the sum of the squared density elements between their
        // NAOs. It is gathered for a < b and mirrored afterwards, so the diagonal stays zero.
        if (a < b) W[a + b * NA] += in.D[u + static_cast<std::int64_t>(v) * N] * in.D[u + static_cast<std::int64_t>(v) * N];
      }
    for (std::int32_t a = 0; a < NA; ++a)
      for (std::int32_t b = a + 1; b < NA; ++b) W[b + a * NA] = W[a + b * NA];
    saved.assign(in.D, in.D + static_cast<std::int64_t>(N) * N);
  }

  double w(std::int32_t a, std::int32_t b) const { return W[(a - 1) + (b - 1) * NA]; }
  // An atom can carry as many hybrids as it has NAOs. This must hold before hybstore is called for
  // the atom, otherwise the new hybrid would land in a column belonging to the next atom.
  bool room(std::int32_t a) const { return count[a - 1] > hybCount[a - 1]; }
  // The column counts over all atoms, whereas the row is the NAO's position within the atom that
  // owns the column.
  double hyb(std::int32_t col, std::int32_t row) const { return H[row + static_cast<std::int64_t>(col) * MXAO]; }

  // Clears everything a pass builds. The bond indices and the saved density are kept, as they
  // depend on the input alone. The zeros in H matter too: hyborth sums over MXAO rows, including
  // those beyond a smaller atom's NAO count.
  void resetPass() {
    H.assign(static_cast<std::size_t>(MXAO) * N, 0.0);
    hybCount.assign(static_cast<std::size_t>(NA), 0);
    hybIndex.assign(3 * static_cast<std::size_t>(N), 0);
    polar.assign(3 * static_cast<std::size_t>(N), 0.0);
    labels.assign(static_cast<std::size_t>(N), NboLabel{});
    occ.assign(static_cast<std::size_t>(N), 0.0);
    found = 0;
  }

  // The block of the given atoms (1-based) of a density, and its dimension.
  Matrix dmblock(const Matrix& D, const std::vector<std::int32_t>& atoms, std::int32_t& dim) const {
    // The block follows the order of the atom list, so eigenvectors of it come out in the same
    // order. prjexp and hybstore walk a candidate with a running offset that depends on this.
    std::vector<std::int32_t> idx;
    for (std::int32_t a : atoms)
      for (std::int32_t i = 0; i < count[a - 1]; ++i) idx.push_back(first[a - 1] + i);
    dim = static_cast<std::int32_t>(idx.size());
    Matrix B(static_cast<std::size_t>(dim * dim));
    for (std::int32_t r = 0; r < dim; ++r)
      for (std::int32_t c = 0; c < dim; ++c) B[r + c * dim] = D[idx[r] + static_cast<std::int64_t>(idx[c]) * N];
    return B;
  }

  // NBO k (0-based) over all NAOs.
  std::vector<double> nboVector(std::int32_t k) const {
    std::vector<double> v(static_cast<std::size_t>(N), 0.0);
    for (std::int32_t j = 0; j < labels[k].centres; ++j) {
      const std::int32_t a = labels[k].atom[j] - 1;
      // Hybrid numbers are stored 1-based within their atom, hence the -1 after adding the atom's
      // first column.
      const std::int32_t col = first[a] + hybIndex[3 * k + j] - 1;
      for (std::int32_t r = 0; r < count[a]; ++r) v[first[a] + r] += polar[3 * k + j] * hyb(col, r);
    }
    return v;
  }

  // Subtracts occupancy times the outer product of each found NBO from the density. An NBO that is
  // a single NAO with occupancy 2 thus lowers that diagonal element by 2. Starting again from the
  // saved density keeps repeated calls from subtracting the same orbital twice.
  void nbodeplete() {
    work = saved;
    for (std::int32_t k = 0; k < found; ++k) {
      const std::vector<double> v = nboVector(k);
      for (std::int32_t j = 0; j < N; ++j) {
        if (v[j] == 0.0) continue;
        for (std::int32_t i = 0; i < N; ++i) work[i + static_cast<std::int64_t>(j) * N] -= occ[k] * v[i] * v[j];
      }
    }
  }

  // Projector onto what atom a's hybrids leave free (count x count, leading dimension count).
  Matrix hybproj(std::int32_t a) const {
    const std::int32_t nA = count[a - 1];
    Matrix P(static_cast<std::size_t>(nA * nA), 0.0);
    for (std::int32_t i = 0; i < nA; ++i) P[i + i * nA] = 1.0;
    for (std::int32_t h = 0; h < hybCount[a - 1]; ++h) {
      const std::int32_t col = first[a - 1] + h;
      // The update goes to a second matrix because every element of a row needs the whole old row
      // of P.
      Matrix Q(P.size());
      for (std::int32_t i = 0; i < nA; ++i)
        for (std::int32_t j = 0; j < nA; ++j) {
          double s = P[i + j * nA];
          for (std::int32_t k = 0; k < nA; ++k) s -= P[i + k * nA] * hyb(col, k) * hyb(col, j);
          Q[i + j * nA] = s;
        }
      P.swap(Q);
    }
    return P;
  }

  // Projection expectations of a candidate on each centre; false when one is below PRJTHR.
  bool prjexp(const double* v, const std::vector<std::int32_t>& atoms, double prjthr) const {
    std::int32_t off = 0;
    for (std::int32_t a : atoms) {
      const std::int32_t nA = count[a - 1];
      if (hybCount[a - 1] > 0) {
        double s2 = 0.0;
        for (std::int32_t i = 0; i < nA; ++i) s2 += v[off + i] * v[off + i];
        // A centre that carries almost none of the candidate is not tested, since the ratio below
        // would then divide by a tiny norm.
        if (s2 >= 0.00001) {
          const Matrix P = hybproj(a);
          double e = 0.0;
          for (std::int32_t i = 0; i < nA; ++i)
            for (std::int32_t j = 0; j < nA; ++j) e += v[off + i] * P[i + j * nA] * v[off + j];
          if (std::fabs(e) / s2 < prjthr) return false;
        }
      }
      off += nA;
    }
    return true;
  }

  // Accepts a candidate (block order over the atoms) as NBO `found`; false, storing nothing, when
  // a centre's part has zero norm (no hybrid can be made of it).
  bool hybstore(const double* v, const std::vector<std::int32_t>& atoms, NboLabel label, double occupancy) {
    // All centres are checked before anything is written, because a failure halfway through would
    // leave hybrids counted on some atoms with no NBO that owns them.
    std::int32_t off = 0;
    for (std::int32_t a : atoms) {
      double c = 0.0;
      for (std::int32_t i = 0; i < count[a - 1]; ++i) c += v[off + i] * v[off + i];
      if (c == 0.0) return false;
      off += count[a - 1];
    }
    off = 0;
    const std::int32_t k = found;
    for (std::size_t j = 0; j < atoms.size(); ++j) {
      const std::int32_t a = atoms[j], nA = count[a - 1];
      double c = 0.0;
      for (std::int32_t i = 0; i < nA; ++i) c += v[off + i] * v[off + i];
      c = std::sqrt(c);
      polar[3 * k + j] = c;
      const std::int32_t col = first[a - 1] + hybCount[a - 1];
      for (std::int32_t i = 0; i < nA; ++i) H[i + static_cast<std::int64_t>(col) * MXAO] = v[off + i] / c;
      // The count is raised first, so the stored number is 1-based and the column just filled is
      // first + number - 1.
      hybIndex[3 * k + j] = ++hybCount[a - 1];
      off += nA;
    }
    labels[k] = label;
    occ[k] = occupancy;
    ++found;
    return true;
  }

  // 0, or the failing atom.
  std::int32_t hyborth() {
    for (std::int32_t a = 1; a <= NA; ++a) {
      const std::int32_t k = hybCount[a - 1];
      if (k > MXAO) return a;
      // A single hybrid already has unit length from hybstore, so there is nothing to
      // orthogonalize.
      if (k < 2) continue;
      Matrix S(static_cast<std::size_t>(k * k));
      for (std::int32_t i = 0; i < k; ++i)
        for (std::int32_t j = 0; j < k; ++j) {
          double s = 0.0;
          for (std::int32_t r = 0; r < MXAO; ++r) s += hyb(first[a - 1] + i, r) * hyb(first[a - 1] + j, r);
          S[i + j * k] = s;
        }
      std::vector<double> e(static_cast<std::size_t>(k));
      Matrix U(static_cast<std::size_t>(k * k));
      jacobi(k, S.data(), e.data(), U.data(), k, k, 0);
      // An eigenvalue near zero means the hybrids are almost linearly dependent, and 1/sqrt(e)
      // would blow up. Atoms handled earlier are already changed at this point, so the caller has
      // to restart the pass instead of going on.
      for (std::int32_t i = 0; i < k; ++i)
        if (e[i] < 0.0001) {
          if (in.printLevel >= 3) writeFormat("(1X,'BAD EIGENVALUE OF S-NHO FOR ATOM ',I5,F16.9)", {a, e[i]});
          return a;
        }
      Matrix X(static_cast<std::size_t>(k * k));
      for (std::int32_t i = 0; i < k; ++i)
        for (std::int32_t j = 0; j < k; ++j) {
          double s = 0.0;
          for (std::int32_t q = 0; q < k; ++q) s += U[i + q * k] * U[j + q * k] / std::sqrt(e[q]);
          X[i + j * k] = s;
        }
      for (std::int32_t r = 0; r < MXAO; ++r) {
        // The new row is built aside because each of its entries needs all the old hybrid
        // coefficients of that row.
        std::vector<double> row(static_cast<std::size_t>(k));
        for (std::int32_t j = 0; j < k; ++j) {
          double s = 0.0;
          for (std::int32_t l = 0; l < k; ++l) s += hyb(first[a - 1] + l, r) * X[l + j * k];
          row[j] = s;
        }
        for (std::int32_t j = 0; j < k; ++j) H[r + static_cast<std::int64_t>(first[a - 1] + j) * MXAO] = row[j];
      }
    }
    return 0;
  }

  // d eigenvectors of atom x's working-density block in the space its hybrids leave free.
  void remhyb(std::int32_t x, std::vector<Matrix>& vectors) {
    const std::int32_t nA = count[x - 1], d = nA - hybCount[x - 1];
    Matrix P = hybproj(x);
    std::vector<std::int32_t> picked(static_cast<std::size_t>(nA), 0);
    std::vector<std::vector<double>> basis(static_cast<std::size_t>(d));
    for (std::int32_t i = 1; i <= d; ++i) {
      std::int32_t r = -1;
      // An unpicked NAO whose projector diagonal exceeds 0.99 is almost untouched by the hybrids
      // and is taken first, in index order. Failing that, the largest remaining diagonal wins, and
      // among equal ones the last.
      for (std::int32_t q = 0; q < nA && r < 0; ++q)
        if (picked[q] == 0 && std::fabs(P[q + q * nA]) > 0.99) r = q;
      if (r < 0) {
        double best = 0.0;
        for (std::int32_t q = 0; q < nA; ++q)
          if (picked[q] == 0 && std::fabs(P[q + q * nA]) >= best) best = std::fabs(P[q + q * nA]), r = q;
      }
      std::vector<double> s(static_cast<std::size_t>(nA));
      double norm = 0.0;
      // A row of the projector is the free part of that NAO; scaled to unit length it becomes the
      // next basis vector.
      for (std::int32_t c = 0; c < nA; ++c) s[c] = P[r + c * nA], norm += s[c] * s[c];
      norm = std::sqrt(norm);
      for (double& v : s) v /= norm;
      basis[static_cast<std::size_t>(i - 1)] = s;
      picked[r] = i;
      // The chosen direction is projected out before the next pick, which keeps the basis
      // orthogonal. After the last pick no further projection is needed.
      if (i < d) {
        Matrix Q(P.size());
        for (std::int32_t a = 0; a < nA; ++a)
          for (std::int32_t b = 0; b < nA; ++b) {
            double t = P[a + b * nA];
            for (std::int32_t k = 0; k < nA; ++k) t -= P[a + k * nA] * s[k] * s[b];
            Q[a + b * nA] = t;
          }
        P.swap(Q);
      }
    }
    // V: the basis vectors ordered by the rows they were picked from.
    Matrix V;
    // picked[q] holds the 1-based turn in which row q was chosen, so walking over q restores NAO
    // order regardless of the order of picking.
    for (std::int32_t q = 0; q < nA; ++q)
      if (picked[q] != 0) V.insert(V.end(), basis[static_cast<std::size_t>(picked[q] - 1)].begin(),
                                   basis[static_cast<std::size_t>(picked[q] - 1)].end());
    std::int32_t dim = 0;
    const Matrix B = dmblock(work, {x}, dim);
    Matrix M(static_cast<std::size_t>(d * d));
    for (std::int32_t i = 0; i < d; ++i)
      for (std::int32_t j = 0; j <= i; ++j) {
        double s = 0.0;
        for (std::int32_t a = 0; a < nA; ++a)
          for (std::int32_t b = 0; b < nA; ++b) s += V[a + i * nA] * B[a + b * nA] * V[b + j * nA];
        M[i + j * d] = M[j + i * d] = s;
      }
    std::vector<double> e;
    Matrix E;
    std::vector<std::int32_t> order;
    eigenDescending(d, M, 1, e, E, order);
    vectors.clear();
    for (std::int32_t k = 0; k < d; ++k) {
      Matrix v(static_cast<std::size_t>(nA), 0.0);
      // Expands an eigenvector of the small d x d problem back into the atom's NAOs.
      for (std::int32_t a = 0; a < nA; ++a)
        for (std::int32_t i = 0; i < d; ++i) v[a] += V[a + i * nA] * E[i + (order[k] - 1) * d];
      vectors.push_back(v);
    }
  }

  // Recomputes the polarization of every bond from the undepleted density over its final,
  // orthogonalized hybrids. The top eigenvector becomes the bond and the others its antibonds. A 2
  // x 2 block with 1.0 on the diagonal and 0.9 off it has eigenvalues 1.9 and 0.1, and both bond
  // weights have magnitude 0.7071.
  void nbopolar() {
    std::int32_t b = 0, t = 0;
    for (std::int32_t k = 0; k < found; ++k)
      if (labels[k].kind == 0 && labels[k].atom[1] > 0) ++b, t += labels[k].centres == 3;
    // Antibonds fill the last places of the list: one per two-centre bond and two per three-centre
    // bond. With N = 10, three bonds and one of them three-centre, the first is 10 - 3 - 1 = 6.
    // This depends on addAntibonds having appended them last and in bond order.
    std::int32_t slot = N - b - t;
    for (std::int32_t k = 0; k < found; ++k) {
      if (labels[k].kind != 0 || labels[k].centres < 2) continue;
      const std::int32_t f = labels[k].centres;
      Matrix F(static_cast<std::size_t>(f * f));
      for (std::int32_t p = 0; p < f; ++p)
        for (std::int32_t q = 0; q < f; ++q) {
          const std::int32_t ap = labels[k].atom[p] - 1, aq = labels[k].atom[q] - 1;
          const std::int32_t cp = first[ap] + hybIndex[3 * k + p] - 1, cq = first[aq] + hybIndex[3 * k + q] - 1;
          double s = 0.0;
          for (std::int32_t i = 0; i < count[ap]; ++i)
            for (std::int32_t j = 0; j < count[aq]; ++j)
              s += hyb(cp, i) * saved[first[ap] + i + static_cast<std::int64_t>(first[aq] + j) * N] * hyb(cq, j);
          F[p + q * f] = s;
        }
      std::vector<double> e;
      Matrix V;
      std::vector<std::int32_t> order;
      eigenDescending(f, F, 0, e, V, order);
      for (std::int32_t p = 0; p < f; ++p) polar[3 * k + p] = V[p + (order[0] - 1) * f];
      // slot runs on across bonds and is not reset, so it stays in step with the order in which
      // the antibonds were appended.
      for (std::int32_t r = 1; r < f; ++r, ++slot)
        for (std::int32_t p = 0; p < f; ++p) polar[3 * slot + p] = V[p + (order[r] - 1) * f];
    }
  }

  // The NAO-to-NBO matrix in position order and the NBO-to-position map.
  void nbotrans(Matrix& U, std::vector<std::int32_t>& position) {
    std::int32_t L = 0, L1 = 0;
    for (std::int32_t k = 0; k < N; ++k)
      if (labels[k].kind == 0) ++L, L1 += labels[k].centres == 1;
    position.assign(static_cast<std::size_t>(N), 0);
    std::int32_t multi = 0, one = 0, non = 0;
    for (std::int32_t k = 0; k < N; ++k) {
      if (labels[k].kind == 1) position[k] = L + non++;
      else if (labels[k].centres == 1) position[k] = L - L1 + one++;
      else position[k] = multi++;
    }
    U.assign(static_cast<std::size_t>(N) * N, 0.0);
    std::vector<char> taken(static_cast<std::size_t>(N), 0);
    for (std::int32_t e = 0; e < N; ++e) {
      // Bonds, lone pairs and Rydbergs use their own hybrids. An antibond looks up the bond on the
      // same atoms and takes that bond's hybrids, combined with its own polarization.
      std::int32_t partner = e;
      if (labels[e].kind == 1 && labels[e].centres >= 2) {
        partner = -1;
        for (std::int32_t k = 0; k < N && partner < 0; ++k) {
          if (labels[k].kind == 1 && labels[k].centres >= 2) continue;
          bool same = true;
          for (int j = 0; j < 3; ++j) same = same && labels[k].atom[j] == labels[e].atom[j];
          if (!same || labels[k].centres != labels[e].centres) continue;
          // A two-centre bond serves one antibond, so in a double bond the second antibond goes to
          // the second bond. Three-centre bonds are not marked, because each has two antibonds.
          if (labels[k].centres == 2 && taken[k] != 0) continue;
          partner = k;
        }
        if (partner < 0) {
          writeLine(" ***ERROR*** An antibond without its bond was found in the NBO search");
          jobStop(1);
        }
        if (labels[partner].centres == 2) taken[partner] = 1;
      }
      for (std::int32_t h = 0; h < labels[e].centres; ++h) {
        const std::int32_t a = labels[e].atom[h] - 1;
        const std::int32_t col = first[a] + hybIndex[3 * partner + h] - 1;
        for (std::int32_t r = 0; r < count[a]; ++r)
          U[first[a] + r + static_cast<std::int64_t>(position[e]) * N] = polar[3 * e + h] * hyb(col, r);
      }
    }
  }
};

// Electron count and Lewis occupancy of a set of occupancies.
void lewisTotals(const std::vector<double>& occ, std::int32_t spinSet, std::int32_t& n, double& L) {
  double total = 0.0;
  for (double v : occ) total += v;
  // The 0.1 keeps rounding from losing an electron in the truncation: 9.9998 gives 10, and a
  // closed shell then sums the five highest.
  n = static_cast<std::int32_t>(total + 0.1);
  const std::int32_t m = spinSet != 0 ? n : n / 2;
  std::vector<std::int32_t> order(occ.size());
  sortByOccupation(occ.data(), static_cast<std::int32_t>(occ.size()), order.data());
  L = 0.0;
  for (std::int32_t i = 0; i < m && i < static_cast<std::int32_t>(occ.size()); ++i) L += occ[order[i] - 1];
}

// Describes one hybrid: its signed coefficient, the percentage of each angular momentum (index 0
// is s, index 4 gathers everything from 4 up), the exponents relative to a reference share, and
// highest, one more than the last index above 10 percent.
struct Composition {
  double coef = 0.0, pct[5] = {}, expo[5] = {};
  std::int32_t highest = 0;
};

// For coefficients 0.5 on s and 0.866 on p the shares are 25 and 75 percent, highest is 2 and the
// p exponent is 3.00, an sp3 hybrid. The coefficient is the norm of the part times the given sign.
Composition hybcomp(const std::vector<double>& c, const std::vector<std::int32_t>& l, double sign) {
  Composition out;
  double bins[5] = {}, total = 0.0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    bins[std::min(l[i], 4)] += c[i] * c[i];
    total += c[i] * c[i];
  }
  for (int b = 0; b < 5; ++b) out.pct[b] = total > 0.0 ? 100.0 * bins[b] / total : 0.0;
  out.coef = sign * std::sqrt(total);
  for (int b = 0; b < 5; ++b)
    if (out.pct[b] > 10.0) out.highest = b + 1;
  // The reference is the first share of at least 10 percent. The search ends inside the range
  // because the share at highest - 1 exceeds 10, so the division below never meets zero. A pure p
  // hybrid has p itself as reference and exponent 1.
  int ref = 0;
  while (ref < out.highest && out.pct[ref] < 10.0) ++ref;
  for (int b = ref; b < out.highest; ++b) out.expo[b] = std::min(out.pct[b] / out.pct[ref], 99.99);
  return out;
}

// Prints the report and, on the way, fills the bond orders of the result, so it is needed for more
// than output. It expects labels, occupancies and U in search order, as collect leaves them.
void nboprint(const NboInput& in, const Search& s, NboResult& r) {
  const std::int32_t NA = in.natoms, N = in.n;
  r.bondOrders.assign(static_cast<std::size_t>(NA) * NA, 0.0);
  std::int32_t n = 0;
  double L = 0.0;
  lewisTotals(r.occupancy, in.spinSet, n, L);
  const double nonLewis = n - L, pct = n > 0 ? 100.0 * L / n : 0.0;
  writeFormat("(/,2X,'Natural Bond Orbital Analysis',//,2X,'Total core, lone pair and bond occupancy: ',F8.4,' (',"
              "F6.2,'%)',/,2X,'Total Rydberg and antibond occupancy:     ',F8.4,//,1X,'         ',1X,'Bond',2X,"
              "'    ',2X,'Polarization',/,1X,'Occupancy',1X,'type',2X,'Atom',2X,'coefficient ',2X,"
              "'           Hybridization                 ',/,1X,'---------',1X,'----',2x,'----',2X,'------------',"
              "2X,'----------------------------------')",
              {n > 0 ? L : 0.0, pct, n > 0 ? nonLewis : 0.0});
  double alternate = 1.0;
  for (std::int32_t k = 0; k < N; ++k) {
    const NboLabel& lab = r.labels[static_cast<std::size_t>(k)];
    // The sign flips at every three-centre antibond. The two belonging to one bond thus print
    // their third centre with opposite signs, minus for the first and plus for the second.
    if (lab.kind == 1 && lab.centres == 3) alternate = -alternate;
    for (std::int32_t j = 0; j < lab.centres; ++j) {
      const std::int32_t a = lab.atom[j];
      // Signs are assigned by position for display, as hybcomp returns a norm that carries none.
      const double sign = lab.kind == 1 && j == 1 ? -1.0 : lab.kind == 1 && j == 2 ? alternate : 1.0;
      std::vector<double> c;
      std::vector<std::int32_t> l;
      for (std::int32_t i = 0; i < s.count[a - 1]; ++i) {
        c.push_back(r.U[s.first[a - 1] + i + static_cast<std::int64_t>(k) * N]);
        // Dividing the label by 100 gives the angular momentum: 1 for 103, 2 for 254 and 0 below
        // 100.
        l.push_back(in.naoLabels[s.first[a - 1] + i] / 100);
      }
      const Composition h = hybcomp(c, l, sign);
      // Each two-centre bond adds half its occupancy once, at its first centre; bonds with 1.98
      // and 1.95 electrons on one atom pair give 1.965. The row is the second atom and the column
      // the first, so one triangle is filled. Three-centre bonds add nothing.
      if (j == 0 && nboLabelText(lab) == "BD " && lab.kind == 0 && lab.atom[1] > 0)
        // An orbital holds at most its spin set's electrons; rounding can leave a few ulps above.
        r.bondOrders[(lab.atom[1] - 1) + static_cast<std::int64_t>(lab.atom[0] - 1) * NA] +=
            0.5 * std::min(r.occupancy[k], in.spinSet ? 1.0 : 2.0);
      // A hybrid with no share above 10 percent, or one reaching beyond d, gets no printed line.
      // The bond order is added before this point so that it does not depend on the skip.
      if (h.highest < 1 || h.highest > 3) continue;
      const std::string atom = fixedLabel((*in.atomLabels)[static_cast<std::size_t>(a - 1)], 6);
      const char* tails[3] = {"2X,'s(',F5.1,'%)')", "2X,'s(',F5.1,'%)p',F5.2,'(',F5.1,'%)')",
                              "2X,'s(',F5.1,'%)p',F5.2,'(',F5.1,'%)d',F5.2,'(',F5.1,'%)')"};
      // The first centre's line also carries occupancy and type; the 17 blanks for the others
      // equal 3 + 6 + 2 + 4 + 2, which lines up the atom names.
      const std::string head = j == 0 ? "(/,3X,F6.4,2X,A4,2X,A6,2X,F7.4," : "(17X,A6,2X,F7.4,";
      std::vector<fortio::Item> items;
      if (j == 0) items.emplace_back(r.occupancy[k]), items.emplace_back(nboLabelText(lab) + " ");
      items.emplace_back(atom);
      items.emplace_back(h.coef);
      items.emplace_back(h.pct[0]);
      if (h.highest >= 2) items.emplace_back(h.expo[1]), items.emplace_back(h.pct[1]);
      if (h.highest >= 3) items.emplace_back(h.expo[2]), items.emplace_back(h.pct[2]);
      for (const std::string& line : fortio::format(head + tails[h.highest - 1], std::span<const fortio::Item>(items)))
        writeLine(line);
    }
  }
}

// The passes of the Lewis-structure search: cores, then one-, two- and three-centre sets over the
// occupancy threshold, the atoms completed with Rydberg orbitals and the antibonds added; a pass
// whose non-Lewis occupancy is too high repeats with a lower threshold.
class LewisPasses {
 public:
  // Limits depend on how many electrons an orbital can hold: a closed shell starts at 1.8999 and a
  // single spin set at 0.8999, each lower when just one-centre orbitals are wanted. Input and
  // search state are kept by reference and must outlive this object.
  LewisPasses(const NboInput& in, Search& s)
      : in_(in),
        s_(s),
        N_(in.n),
        oneCentre_(in.oneCentre == 1),
        nonLewisLimit_(in.spinSet != 0 ? 0.5 : 1.0),
        core_(in.spinSet != 0 ? 0.999 : 1.999),
        thresh_(in.spinSet != 0 ? (oneCentre_ ? 0.3999 : 0.8999) : (oneCentre_ ? 0.8999 : 1.8999)),
        bestThresh_(thresh_) {}

  // False when an occupancy out of range ended the search (r then holds the status and message).
  bool run(NboResult& r) {
    for (;;) {
      ++pass_;
      s_.resetPass();
      cores();
      s_.nbodeplete();
      searchSets();
      if (const std::int32_t failing = s_.hyborth(); failing != 0) {
        raiseProjection(failing);
        // A pass dropped for dependent hybrids does not count towards the limit on passes.
        --pass_;
        continue;
      }
      completeAtoms();
      const std::int32_t lewisFound = addAntibonds();
      s_.work = s_.saved;
      checkCount(lewisFound);
      s_.nbopolar();
      s_.nbotrans(U_, position_);
      if (!occupancies(r)) return false;
      if (finished(r)) return true;
    }
  }

  // The NBOs in search order, from the position-ordered transformation.
  void collect(NboResult& r) const {
    r.U.assign(static_cast<std::size_t>(N_) * N_, 0.0);
    r.labels = s_.labels;
    r.occupancy = s_.occ;
    for (std::int32_t k = 0; k < N_; ++k)
      std::copy(U_.begin() + static_cast<std::int64_t>(position_[k]) * N_,
                U_.begin() + static_cast<std::int64_t>(position_[k] + 1) * N_, r.U.begin() + static_cast<std::int64_t>(k) * N_);
    std::int32_t n = 0;
    double L = 0.0;
    lewisTotals(r.occupancy, in_.spinSet, n, L);
    r.lewis = L, r.nonLewis = n - L;
  }

 private:
  // An NAO whose own density element reaches the core limit becomes a one-centre NBO by itself, as
  // a unit vector with weight 1. Cores are taken first so that the depletion that follows removes
  // them from the density searched for lone pairs and bonds.
  void cores() {
    for (std::int32_t a = 1; a <= in_.natoms; ++a)
      for (std::int32_t i = 0; i < s_.count[a - 1]; ++i) {
        const std::int32_t u = s_.first[a - 1] + i;
        if (s_.saved[u + static_cast<std::int64_t>(u) * N_] < core_) continue;
        std::vector<double> v(static_cast<std::size_t>(s_.count[a - 1]), 0.0);
        v[i] = 1.0;
        NboLabel l;
        l.centres = 1, l.serial = s_.found + 1, l.atom[0] = a;
        s_.hybstore(v.data(), {a}, l, s_.saved[u + static_cast<std::int64_t>(u) * N_]);
      }
  }

  // Diagonalizes the working density of one atom set and stores the eigenvectors whose eigenvalue
  // reaches the threshold. Eigenvalues descend, so the first one below it ends the set. The
  // density is not depleted between sets of the same size.
  void searchSet(const std::vector<std::int32_t>& atoms) {
    if (ctrchanged(static_cast<std::int32_t>(atoms.size())) != 0) s_.nbodeplete();
    std::int32_t dim = 0;
    Matrix B = s_.dmblock(s_.work, atoms, dim);
    std::vector<double> e;
    Matrix V;
    std::vector<std::int32_t> order;
    eigenDescending(dim, B, 1, e, V, order);
    std::int32_t serial = 0;
    for (std::int32_t r2 = 0; r2 < dim; ++r2) {
      const std::int32_t k = order[r2] - 1;
      if (e[k] < thresh_) break;
      for (std::int32_t a : atoms)
        if (!s_.room(a)) return;  // no room left for another hybrid on a centre
      const double* v = V.data() + static_cast<std::int64_t>(k) * dim;
      // A single-atom candidate skips the projection test; for larger sets the part on each atom
      // has to differ enough from the hybrids already there.
      if (atoms.size() > 1 && !s_.prjexp(v, atoms, prjthr_)) continue;
      NboLabel l;
      l.centres = static_cast<std::int32_t>(atoms.size()), l.serial = serial + 1;
      for (std::size_t j = 0; j < atoms.size(); ++j) l.atom[j] = atoms[j];
      if (s_.hybstore(v, atoms, l, e[k])) ++serial;  // a zero-norm centre skips the eigenvector
    }
  }

  // Index 0 for a1 or a2 means no atom, which lets one loop nest run all single atoms first, then
  // pairs, then triples. Three atoms give {1}, {2}, {3}, {1,2}, {1,3}, {2,3} and, if enabled,
  // {1,2,3}. The order matters because smaller sets claim density and hybrid room before larger
  // ones.
  void searchSets() {
    for (std::int32_t a1 = 0; a1 <= in_.natoms; ++a1) {
      if (a1 > 0 && in_.threeCentre != 1) break;
      if (a1 > 0 && !s_.room(a1)) continue;
      for (std::int32_t a2 = 0; a2 <= in_.natoms; ++a2) {
        if (a2 > 0 && !s_.room(a2)) continue;
        if (a1 > 0 && a1 >= a2) continue;
        for (std::int32_t a3 = 1; a3 <= in_.natoms; ++a3) {
          if (!s_.room(a3)) continue;
          if (a1 == 0 && a2 == 0) {
            searchSet({a3});
          } else if (a1 == 0) {
            // Pairs are taken once, with a2 < a3, and need a bond index of at least 0.15;
            // one-centre mode leaves them out.
            if (oneCentre_ || a2 >= a3 || s_.w(a2, a3) < 0.15) continue;
            searchSet({a2, a3});
          } else {
            // A triple needs ascending atoms and at least one of its three bond indices above
            // 0.15, so the other two may be small.
            if (a2 >= a3 || !(s_.w(a1, a2) > 0.15 || s_.w(a1, a3) > 0.15 || s_.w(a2, a3) > 0.15)) continue;
            searchSet({a1, a2, a3});
          }
        }
      }
    }
  }

  // Linearly dependent hybrids on an atom: the pass repeats with a higher projection threshold.
  void raiseProjection(std::int32_t failing) {
    const double old = prjthr_;
    // A stricter threshold rejects more candidates that resemble existing hybrids. It starts at
    // 0.2 and is not lowered again in later passes, so steps of 0.05 reach the stop after a
    // bounded number of failures.
    prjthr_ += 0.05;
    if (prjthr_ >= 0.99) {
      writeFormat("(//1X,' LINEARLY INDEPENDENT HYBRIDS FOR ATOM # ',I3,' CANNOT BE FOUND -- PROGRAM ABORT')", {failing});
      jobStop(1);
    }
    if (in_.printLevel > 1)
      writeFormat("(/1X,'THE HYBRIDS FOUND FOR ATOM # ',I3,' ARE LINEARLY',' DEPENDENT.',/1X,'REMEDY: PRJTHR WILL BE "
                  "RAISED FROM',F6.3,' TO',F6.3,/1X,'   AND THE NBO SEARCH REPEATED.')",
                  {failing, old, prjthr_});
  }

  // Each atom's free space becomes its remaining lone pairs (up to its minimal count) and Rydbergs.
  void completeAtoms() {
    for (std::int32_t x = 1; x <= in_.natoms; ++x) {
      if (!s_.room(x)) continue;
      std::int32_t nMin = 0, nOn = 0, nOne = 0;
      for (std::int32_t i = 0; i < s_.count[x - 1]; ++i) nMin += in_.rydberg[s_.first[x - 1] + i] != 1;
      for (std::int32_t k = 0; k < s_.found; ++k) {
        const NboLabel& l = s_.labels[k];
        if (l.atom[0] == x || l.atom[1] == x || l.atom[2] == x) ++nOn, nOne += l.centres == 1;
      }
      // With five minimal NAOs and four NBOs touching the atom, one vector becomes a lone pair and
      // the rest Rydbergs. If the atom already has enough NBOs, all become Rydbergs.
      const std::int32_t extra = std::max(0, nMin - nOn);
      std::vector<Matrix> vectors;
      s_.remhyb(x, vectors);
      std::int32_t ryd = 0;
      for (std::size_t k = 0; k < vectors.size(); ++k) {
        NboLabel l;
        l.centres = 1, l.atom[0] = x;
        if (static_cast<std::int32_t>(k) < extra) {
          // Lone pair numbers continue after the one-centre NBOs already on the atom, while
          // Rydbergs count from 1.
          l.serial = static_cast<std::int32_t>(k) + 1 + nOne;
        } else {
          l.kind = 1, l.serial = ++ryd;
        }
        double norm = 0.0;
        for (double v : vectors[k]) norm += v * v;
        if (norm == 0.0) vectors[k][0] = 1.0;  // cannot happen for a projector's eigenvector
        s_.hybstore(vectors[k].data(), {x}, l, 0.0);
      }
    }
  }

  // An antibond for every further centre of a bond; returns the count of Lewis orbitals.
  std::int32_t addAntibonds() {
    const std::int32_t lewisFound = s_.found;
    for (std::int32_t k = 0; k < lewisFound && s_.found < N_; ++k) {
      const NboLabel l = s_.labels[k];
      for (std::int32_t t = 1; t < l.centres && s_.found < N_; ++t) {
        NboLabel b = l;
        b.kind = 1;
        s_.labels[s_.found] = b;
        for (int j = 0; j < 3; ++j) s_.hybIndex[3 * s_.found + j] = s_.hybIndex[3 * k + j];
        ++s_.found;
      }
    }
    return lewisFound;
  }

  // Every NBO found plus one antibond per extra centre must add up to the number of NAOs, or the
  // transformation would not be square. Eight found orbitals, two of them two-centre bonds, give 8
  // + 2 = 10.
  void checkCount(std::int32_t lewisFound) const {
    std::int32_t expected = 0;
    for (std::int32_t k = 0; k < lewisFound; ++k) expected += s_.labels[k].centres - 1;
    if (lewisFound + expected != N_) {
      writeFormat("(5X,'OCC. THRESHOLD =',F5.2,':  FOUND',I4,' ORBITALS',' INSTEAD OF',I4)",
                  {thresh_, lewisFound + expected, N_});
      jobStop(1);
    }
  }

  // The NBOs' occupancies in the density; false, with status 99, for one out of range.
  bool occupancies(NboResult& r) {
    for (std::int32_t k = 0; k < N_; ++k) {
      const double* v = U_.data() + static_cast<std::int64_t>(position_[k]) * N_;
      double o = 0.0;
      for (std::int32_t i = 0; i < N_; ++i)
        for (std::int32_t j = 0; j < N_; ++j) o += v[i] * s_.saved[i + static_cast<std::int64_t>(j) * N_] * v[j];
      // Tiny values of either sign are set to zero first, so rounding noise is not reported as a
      // negative occupancy.
      if (std::fabs(o) < 0.00001) o = 0.0;
      if (o > 2.0001 || o < -0.00001) {
        writeFormat("(5X,'BOND ORBITAL WITH OCCUPANCY OF ',F10.4,' FOUND.',/,5X,'A BOND ORBITAL ANALYSIS CANNOT BE DONE "
                    "WITH THIS DATA.',/,5X,'PLEASE CHECK YOUR INPUT DATA!')",
                    {o});
        char said[160];
        std::snprintf(said, sizeof said,
                      "BOND ORBITAL WITH OCCUPANCY OF %.4f FOUND. A BOND ORBITAL ANALYSIS CANNOT BE DONE "
                      "WITH THIS DATA. "
                      "PLEASE CHECK YOUR INPUT DATA!",
                      o);
        r.message = said;
        r.status = 99;
        return false;
      }
      s_.occ[k] = o;
    }
    return true;
  }

  // True when the pass's structure is kept; else the threshold for the next pass is set (after
  // five passes without improvement the best one's, with status 33).
  bool finished(NboResult& r) {
    std::int32_t c = 0;
    for (std::int32_t k = 0; k < N_; ++k) c += s_.labels[k].kind == 1 && s_.occ[k] > 0.1;
    std::int32_t n = 0;
    double L = 0.0;
    lewisTotals(s_.occ, in_.spinSet, n, L);
    const double R = n - L;
    if (pass_ > 5 || (c == 0 && R < nonLewisLimit_) || oneCentre_) return true;
    if (in_.printLevel > 1)
      writeFormat("(3X,'OCC. THRESH. =',F5.2,': ANTIBOND/RYDBERG ','OCCUPANCY = ',F9.4,/24X,I3,' BD*/RY* ORBITALS > 0.1')",
                  {thresh_, R, c});
    const bool improved = !(R > bestNonLewis_ - 0.00001);
    // If the fifth pass brings no gain, the best threshold so far is restored and status 33 is
    // set. One more pass then rebuilds that structure, and the first test above accepts it because
    // pass_ is 6.
    if (!improved && pass_ == 5) {
      thresh_ = bestThresh_;
      if (in_.printLevel > 0)
        writeFormat("(/,'  Strongly delocalized structure - no single Lewis',' structure exists.',/,"
                    "'  Calculations continue with best guess structure.',/)");
      if (in_.printLevel > 1) writeFormat("(2X,'*** RETURN TO THRESH =',F5.2,' ON ITER =',I3,' ***')", {thresh_, pass_});
      r.status = 33;
    } else {
      // The threshold is recorded before it is lowered, so it belongs to the pass that produced
      // the best value.
      if (improved) bestNonLewis_ = R, bestThresh_ = thresh_;
      thresh_ -= 0.1;
    }
    return false;
  }

  const NboInput& in_;
  Search& s_;
  const std::int32_t N_;
  const bool oneCentre_;
  const double nonLewisLimit_, core_;
  // Members are initialized in the order they are declared, so oneCentre_ must stay ahead of
  // thresh_, and thresh_ ahead of bestThresh_, which copies it.
  double thresh_, prjthr_ = 0.2, bestNonLewis_ = 100.0, bestThresh_;
  std::int32_t pass_ = 0;
  Matrix U_;
  std::vector<std::int32_t> position_;
};

// The best-guess structure (status 33) is said; false when the run is to end on it.
bool acceptBestGuess(const NboInput& in, NboResult& r) {
  if (in.printLevel >= 0) {
    writeLine(" Problem detected with Bond Order Calculation (NBO)");
    if (in.printLevel <= 1) writeLine(" ...For more information type PROPPRINTLEV=2");
    writeLine(in.ignoreWarnings != 0 ? " ...Calculation will continue with \"bad\" lewis structure"
                                     : " ...To continue with best guess enter PROP:IGNORE_WARN");
    writeLine(" ");
  }
  if (in.ignoreWarnings == 0) {
    // The run ends on this status after later steps have printed: the reason is said here.
    r.message =
        "Problem detected with Bond Order Calculation (NBO) ...To continue with best guess enter "
        "PROP:IGNORE_WARN";
    return false;
  }
  r.status = 0;
  return true;
}

}  // namespace

// Runs the search, reorders its result and prints it. An occupancy out of range returns early with
// status 99 and no orbitals. A refused best guess returns status 33 with orbitals and occupancies
// filled, but without report or bond orders, since nboprint is not reached.
NboResult nbodrv(const NboInput& in) {
  Search s(in);
  NboResult r;
  LewisPasses passes(in, s);
  if (!passes.run(r)) return r;
  passes.collect(r);
  if (r.status == 33 && !acceptBestGuess(in, r)) return r;
  nboprint(in, s, r);
  return r;
}

}  // namespace qv::population

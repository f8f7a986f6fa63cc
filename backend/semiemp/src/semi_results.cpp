/*
 * Turns parsed auxiliary entries into the arrays the archive takes. For the wave function, the
 * atom index and label of each function give a permutation, which then reorders the coefficients
 * of every orbital set. For the Hessian, a rotation fitted between two geometries is applied to
 * both coordinates and matrix, so the two stay in one frame. The readers return false with a
 * reason when an entry is absent or too short, and output arguments may by then be partly filled.
 */
#include "semi_results.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>

namespace qv::semiemp {

// The match is exact: "PX" gives 1 and "X2" gives 5. On -1 readWaveFunction refuses the file,
// while atomsWithOtherExponents skips the function.
int valencePlace(const std::string& label) {
  static const char* const places[] = {"S", "PX", "PY", "PZ", "Z2", "X2", "XY", "XZ", "YZ"};
  for (int i = 0; i < 9; ++i)
    if (label == places[i]) return i;
  return -1;
}

namespace {

// The prefix is empty for a restricted run, ALPHA_ or BETA_ otherwise. The order must hold nbf
// indices, each below nbf; both entries are checked before energies or coefs change.
bool readSet(const MopacAux& aux, const std::string& prefix, const std::vector<int>& order, int nbf,
             std::vector<double>& energies, std::vector<double>& coefs, std::string& why) {
  std::vector<double> ev, vectors;
  const long nn = static_cast<long>(nbf) * nbf;
  if (!aux.numbers(prefix + "EIGENVALUES", ev, nbf) || !aux.numbers(prefix + "EIGENVECTORS", vectors, nn)) {
    why = "no " + prefix + "EIGENVECTORS or " + prefix + "EIGENVALUES of " + std::to_string(nbf) + " orbitals";
    return false;
  }
  energies.resize(static_cast<std::size_t>(nbf));
  coefs.assign(static_cast<std::size_t>(nn), 0.0);
  for (int m = 0; m < nbf; ++m) {
    energies[static_cast<std::size_t>(m)] = ev[static_cast<std::size_t>(m)] * kHartreePerEv;
    // Row m is one orbital in both arrays; only the functions within it move. With order {0, 3, 1,
    // 2}, our PX (k = 1) takes MOPAC's fourth coefficient of that orbital.
    for (int k = 0; k < nbf; ++k)
      coefs[static_cast<std::size_t>(m) * nbf + k] = vectors[static_cast<std::size_t>(m) * nbf + order[k]];
  }
  return true;
}

}  // namespace

bool readWaveFunction(const MopacAux& aux, int natoms, SemiWaveFunction& wf, std::string& why) {
  std::vector<double> atomOf;
  const std::vector<std::string> labels = aux.texts("ATOM_SYMTYPE");
  // Both lists are indexed by the same function number below, so their lengths must agree.
  if (!aux.numbers("AO_ATOMINDEX", atomOf) || atomOf.empty() || labels.size() != atomOf.size()) {
    why = "no orbital layout (AO_ATOMINDEX, ATOM_SYMTYPE)";
    return false;
  }
  const int nbf = static_cast<int>(atomOf.size());
  // Per atom, MOPAC's functions in our places.
  std::vector<std::vector<int>> byAtom(static_cast<std::size_t>(natoms), std::vector<int>(9, -1));
  for (int mu = 0; mu < nbf; ++mu) {
    // Checked as a real first: a number out of every integer's range must not reach the cast.
    const double atom = atomOf[static_cast<std::size_t>(mu)];
    const int a = atom >= 1 && atom <= natoms ? static_cast<int>(atom) - 1 : -1;
    const int p = valencePlace(labels[static_cast<std::size_t>(mu)]);
    // The last test catches a second function with the same label on one atom, which would
    // otherwise silently replace the first.
    if (a < 0 || p < 0 || byAtom[static_cast<std::size_t>(a)][static_cast<std::size_t>(p)] >= 0) {
      why = "orbital " + std::to_string(mu + 1) + " (" + labels[static_cast<std::size_t>(mu)] + ") has no place";
      return false;
    }
    byAtom[static_cast<std::size_t>(a)][static_cast<std::size_t>(p)] = mu;
  }
  wf.order.clear();
  for (int a = 0; a < natoms; ++a) {
    const std::vector<int>& f = byAtom[static_cast<std::size_t>(a)];
    // s alone, s and p, or s, p and five d: the shapes the guess builds a minimal basis for.
    int count = 0;
    while (count < 9 && f[static_cast<std::size_t>(count)] >= 0) ++count;
    // A filled place after a gap spoils the set: S and Z2 alone count to 1, then place 4 turns
    // that into -1. S and PX alone count to 2 and are refused as well, as is an atom without
    // functions.
    for (int p = count; p < 9; ++p)
      if (f[static_cast<std::size_t>(p)] >= 0) count = -1;
    if (count != 1 && count != 4 && count != 9) {
      why = "atom " + std::to_string(a + 1) + " has an orbital set the archive cannot hold";
      return false;
    }
    // Every function got a place of its own and no gaps passed, so order ends up as a permutation
    // of 0 to nbf - 1, which readSet relies on.
    for (int p = 0; p < count; ++p) wf.order.push_back(f[static_cast<std::size_t>(p)]);
  }
  wf.nbf = nbf;
  // The file decides this, not the request. Once alpha vectors are present, the beta set is
  // required too.
  wf.unrestricted = aux.has("ALPHA_EIGENVECTORS");
  if (!wf.unrestricted) return readSet(aux, "", wf.order, nbf, wf.alphaEnergies, wf.alpha, why);
  return readSet(aux, "ALPHA_", wf.order, nbf, wf.alphaEnergies, wf.alpha, why) &&
         readSet(aux, "BETA_", wf.order, nbf, wf.betaEnergies, wf.beta, why);
}

std::vector<int> atomsWithOtherExponents(const MopacAux& aux, const std::vector<int>& z, const ValenceExponents& installed) {
  std::vector<int> atoms;
  std::vector<double> atomOf, zeta;
  const std::vector<std::string> labels = aux.texts("ATOM_SYMTYPE");
  if (!aux.numbers("AO_ATOMINDEX", atomOf) || !aux.numbers("AO_ZETA", zeta) || zeta.size() != atomOf.size() ||
      labels.size() != atomOf.size())
    return atoms;
  for (std::size_t mu = 0; mu < atomOf.size(); ++mu) {
    const double atom = atomOf[mu];
    // The negated form also skips a NaN, for which both comparisons are false.
    if (!(atom >= 1 && atom <= static_cast<double>(z.size()))) continue;
    const int a = static_cast<int>(atom);
    const int element = z[static_cast<std::size_t>(a - 1)];
    if (element < 1 || static_cast<std::size_t>(element) > installed.zs.size()) continue;
    const int place = valencePlace(labels[mu]);
    const std::vector<double>* table = place == 0 ? &installed.zs : place >= 1 && place <= 3 ? &installed.zp : place >= 4 ? &installed.zd : nullptr;
    // Only zs was measured above; zp and zd are separate vectors and may be shorter.
    if (table == nullptr || table->size() < static_cast<std::size_t>(element)) continue;
    // The files carry MOPAC's exponents to seven decimals.
    if (std::fabs((*table)[static_cast<std::size_t>(element - 1)] - zeta[mu]) > 1e-6 &&
        std::find(atoms.begin(), atoms.end(), a) == atoms.end())
      atoms.push_back(a);
  }
  return atoms;
}

void bestRotation(const std::vector<double>& from, const std::vector<double>& to, double R[9]) {
  // Surplus coordinates in the longer list are ignored.
  const std::size_t n = std::min(from.size(), to.size()) / 3;
  double cf[3] = {0, 0, 0}, ct[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      cf[c] += from[3 * i + c] / static_cast<double>(n);
      ct[c] += to[3 * i + c] / static_cast<double>(n);
    }
  double S[3][3] = {};
  // Rows of S belong to "from" and columns to "to"; exchanging them would give the inverse
  // rotation.
  for (std::size_t i = 0; i < n; ++i)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) S[a][b] += (from[3 * i + a] - cf[a]) * (to[3 * i + b] - ct[b]);
  // Horn's quaternion: the eigenvector of the largest eigenvalue of this 4 x 4 matrix.
  double N[16] = {S[0][0] + S[1][1] + S[2][2], S[1][2] - S[2][1], S[2][0] - S[0][2], S[0][1] - S[1][0],
                  S[1][2] - S[2][1], S[0][0] - S[1][1] - S[2][2], S[0][1] + S[1][0], S[2][0] + S[0][2],
                  S[2][0] - S[0][2], S[0][1] + S[1][0], -S[0][0] + S[1][1] - S[2][2], S[1][2] + S[2][1],
                  S[0][1] - S[1][0], S[2][0] + S[0][2], S[1][2] + S[2][1], -S[0][0] - S[1][1] + S[2][2]};
  double w[4];
  // This is the identity rotation, kept when the eigenvalue solver fails.
  double q[4] = {1, 0, 0, 0};
  // The solver returns eigenvalues in ascending order and eigenvectors as columns, so the largest
  // one's vector is the last column, N[12] to N[15].
  if (LAPACKE_dsyev(LAPACK_COL_MAJOR, 'V', 'U', 4, N, 4, w) == 0)
    for (int k = 0; k < 4; ++k) q[k] = N[12 + k];
  const double a = q[0], b = q[1], c = q[2], d = q[3];
  // Each term is a product of two components, so the arbitrary sign of the eigenvector drops out.
  // For q = (0.7071, 0, 0, 0.7071) the first column is (0, 1, 0): x turns onto y.
  const double r[9] = {a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c),
                       2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b),
                       2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d};
  std::copy(r, r + 9, R);
}

bool readHessian(const MopacAux& aux, int natoms, const std::vector<double>& reference, std::vector<double>& geometry,
                 std::vector<double>& hessian, std::string& why) {
  const int nh = 3 * natoms;
  std::vector<double> packed, masses, frame;
  // The packed triangle includes the diagonal: three atoms give nh = 9 and need 45 values.
  if (!aux.numbers("HESSIAN_MATRIX", packed, static_cast<long>(nh) * (nh + 1) / 2) ||
      !aux.numbers("ISOTOPIC_MASSES", masses, natoms) || !aux.numbers("ATOM_X_FORCE", frame, nh)) {
    why = "no HESSIAN_MATRIX, ISOTOPIC_MASSES or ATOM_X_FORCE for " + std::to_string(natoms) + " atoms";
    return false;
  }
  double R[9];
  bestRotation(frame, reference, R);
  // Plain centroids without masses, as in bestRotation; the fitted rotation holds only about these
  // points.
  double cf[3] = {0, 0, 0}, cr[3] = {0, 0, 0};
  for (int i = 0; i < natoms; ++i)
    for (int c = 0; c < 3; ++c) {
      cf[c] += frame[3 * i + c] / natoms;
      cr[c] += reference[3 * i + c] / natoms;
    }
  geometry.assign(static_cast<std::size_t>(nh), 0.0);
  for (int i = 0; i < natoms; ++i)
    for (int a = 0; a < 3; ++a) {
      double v = cr[a];
      for (int b = 0; b < 3; ++b) v += R[3 * a + b] * (frame[3 * i + b] - cf[b]);
      geometry[3 * static_cast<std::size_t>(i) + a] = v;
    }
  // Lower triangle row by row, each element divided by sqrt(m_i m_j).
  std::vector<double> H(static_cast<std::size_t>(nh) * nh);
  // p follows the packing, i(i + 1)/2 + j. Row 4, column 2 is element 12, and i / 3 and j / 3 pick
  // the masses of the second and first atoms.
  std::size_t p = 0;
  for (int i = 0; i < nh; ++i)
    for (int j = 0; j <= i; ++j) {
      const double v = packed[p++] * std::sqrt(masses[static_cast<std::size_t>(i / 3)] * masses[static_cast<std::size_t>(j / 3)]) *
                       kHartreePerBohr2PerMdynPerAngstrom;
      // Both halves are filled because the rotation below reads whole blocks.
      H[static_cast<std::size_t>(i) * nh + j] = v;
      H[static_cast<std::size_t>(j) * nh + i] = v;
    }
  // Each 3 x 3 atom block B becomes R B R^T.
  hessian.assign(static_cast<std::size_t>(nh) * nh, 0.0);
  // Each new element draws on all nine of its old block, so the result goes into a separate
  // matrix.
  for (int A = 0; A < natoms; ++A)
    for (int B = 0; B < natoms; ++B)
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          double v = 0;
          for (int c = 0; c < 3; ++c)
            for (int d = 0; d < 3; ++d) v += R[3 * a + c] * H[static_cast<std::size_t>(3 * A + c) * nh + 3 * B + d] * R[3 * b + d];
          hessian[static_cast<std::size_t>(3 * B + b) * nh + 3 * A + a] = v;
        }
  return true;
}

}  // namespace qv::semiemp

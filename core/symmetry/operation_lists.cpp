// Operation lists of each group in the standard frame, with their equivalent-atom columns, and
// the operations of Td.
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cmath>
#include <cstring>

namespace qv::symmetry {

using namespace detail;

// Builds the operation list of a point group for a molecule already in its standard frame. eqatm
// sets the working tolerance, writes the identity as operation 1 and appends the elements of the
// group in a fixed sequence, with helpers for the cubic groups. Each append goes through chkatm,
// which raises nop, stores the matrix and fills the NEQA column of the same index. chkop compares
// columns, so that a repeated operation can be dropped again. Products come from mult, whose left
// factor acts first once the nine numbers are read by rows.
void mult(const double* A, const double* B, double* P) {
  double t[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      t[3 * j + i] = A[i] * B[3 * j] + A[3 + i] * B[3 * j + 1] + A[6 + i] * B[3 * j + 2];
  // The product is built in a local array, so P may be the same array as A or B.
  std::memcpy(P, t, sizeof t);
}

void chkatm(int& nop, const double* s, int natoms, const int* weights, const double* coords, int* NEQA,
            double* ops) {
  nop = nop + 1;
  const int k = nop;
  for (int i = 1; i <= natoms; ++i) {
    double q[3];
    rowRule(s, coords + 3 * (i - 1), q);
    // The first atom of equal weight within the working tolerance wins, possibly atom i itself. If
    // none fits, 0 is stored and the operation still stays in the list.
    int partner = 0;
    for (int j = 1; j <= natoms && partner == 0; ++j) {
      const double* p = coords + 3 * (j - 1);
      if (weights[j - 1] == weights[i - 1] && match(q[0], p[0]) && match(q[1], p[1]) && match(q[2], p[2]))
        partner = j;
    }
    neqa(NEQA, i, k) = partner;
  }
  std::memcpy(opSlot(ops, k), s, 9 * sizeof(double));
}

// Compares permutations, not matrices: two different operations that move the atoms alike count as
// repeats. The mirror in the plane of a planar molecule, for instance, has the same column as the
// identity.
int chkop(int nop, int natoms, const int* NEQA) {
  if (nop < 2) return -1;
  if (natoms <= 0) return 0;
  for (int k = 1; k < nop; ++k) {
    bool same = true;
    for (int i = 1; i <= natoms && same; ++i) same = neqa(NEQA, i, k) == neqa(NEQA, i, nop);
    if (same) return 0;
  }
  return -1;
}

namespace {

const double kAxisX[3] = {1, 0, 0}, kAxisY[3] = {0, 1, 0}, kAxisZ[3] = {0, 0, 1};
const double kSigmaXY[9] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
const double kSigmaXZ[9] = {1, 0, 0, 0, -1, 0, 0, 0, 1};
const double kSigmaYZ[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kInversion[9] = {-1, 0, 0, 0, -1, 0, 0, 0, -1};

struct Lister {
  int natoms;
  const int* w;
  const double* c;
  int& nop;
  int* NEQA;
  double* ops;

  void append(const double* m) { chkatm(nop, m, natoms, w, c, NEQA, ops); }
  void appendUnique(const double* m) {
    append(m);
    // Lowering nop is enough to drop the operation: its slot and column are overwritten by the
    // next append.
    if (!chkop(nop, natoms, NEQA)) nop = nop - 1;
  }
  int partners() const {
    int count = 0;
    for (int i = 1; i <= natoms; ++i) count += neqa(NEQA, i, nop) != 0;
    return count;
  }
};

struct Rot {
  double m[9];
  Rot(double theta, const double* u) { grotmat(m, theta, u); }
  // The pointer of a temporary Rot lasts only to the end of the expression, which suffices because
  // chkatm copies the numbers.
  operator const double*() const { return m; }
};

// A·B·C through mult.
void mult3(const double* A, const double* B, const double* C, double* P) {
  double t[9];
  mult(A, B, t);
  mult(t, C, P);
}

void reflectionAcross(int axis, double* m) {
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 : 0.0;
  m[4 * axis] = -1.0;
}

// The three- and six-fold operations about the four body diagonals.
void bodyDiagonals(Lister& L, bool improper) {
  const double diags[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
  for (const auto& dd : diags) {
    double d[3] = {dd[0], dd[1], dd[2]};
    if (!normalise(d)) continue;
    double K[3];
    normals(K, kAxisX, d);
    // All four diagonals have a positive x component, so one angle about K takes x onto d, and S
    // is the mirror perpendicular to d.
    const double a = 0.9553166181245093;  // arccos(1/sqrt(3))
    double S[9];
    mult3(Rot(a, K), kSigmaYZ, Rot(-a, K), S);
    // Steps of 60 degrees: j = 2 and 4 are threefold rotations, j = 1 and 5 with S sixfold
    // improper ones. j = 3 with S would be the inversion, which callers asking for improper
    // operations append themselves.
    for (int j = 1; j <= 5; ++j) {
      const double theta = j * 1.0471975511965967;
      if ((j == 1 || j == 5) && improper) {
        double m[9];
        mult(Rot(theta, d), S, m);
        L.append(m);
      } else if (j == 2 || j == 4) {
        L.append(Rot(theta, d));
      }
    }
  }
}

// With full set and n = 4, each axis gives 3 rotations, 2 improper rotations, 1 mirror, 2
// face-diagonal axes and 2 diagonal mirrors. With identity, inversion and 16 body-diagonal
// operations that is 1 + 1 + 30 + 16 = 48, exactly kMaxOps.
void octahedral(Lister& L, int n, bool full) {
  if (full) L.append(kInversion);
  const double* axes[3] = {kAxisX, kAxisY, kAxisZ};
  for (int K = 0; K < 3; ++K) {
    double sigma[9];
    reflectionAcross(K, sigma);
    bool ranToEnd = true;
    for (int j = 1; j <= n - 1; ++j) {
      const Rot r(2.0 * M_PI * j / n, axes[K]);
      L.append(r);
      if (full && j == 2) {
        if (n - 1 < 3) {
          L.append(sigma);
          ranToEnd = false;
          break;
        }
        continue;
      }
      double m[9];
      mult(sigma, r, m);
      L.appendUnique(m);
    }
    if (full && ranToEnd) L.append(sigma);
    // Face diagonals perpendicular to e_K.
    double d[3] = {1, 1, 1};
    d[K] = 0.0;
    normalise(d);
    L.append(Rot(M_PI, d));
    // One sign change gives the other diagonal of the face: for K = 2, (1, 1, 0) becomes (-1, 1,
    // 0), apart from the common factor.
    for (int k = 0; k < 3; ++k)
      if (k != K) {
        d[k] = -d[k];
        break;
      }
    L.append(Rot(M_PI, d));
    if (full) {
      double D[9];
      reflectionAcross(K == 0 ? 1 : (K == 1 ? 2 : 0), D);
      for (double q : {M_PI / 4.0, -M_PI / 4.0}) {
        const Rot Q(q, axes[K]);
        double QT[9], m[9];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) QT[3 * j + i] = Q.m[3 * i + j];
        mult3(Q, D, QT, m);
        L.append(m);
      }
    }
  }
  bodyDiagonals(L, full);
}

}  // namespace

void tetra(int natoms, const int* weights, double* coords, double* frame, int& nop, int* NEQA,
           double* ops, double tol) {
  // Turns the molecule to the orientation that the fixed matrices below need. Each flip of a
  // coordinate also negates the matching column of frame, so frame still leads back to the same
  // input positions.
  for (int i = 0; i < natoms; ++i) {
    const double* p = coords + 3 * i;
    if (std::fabs(p[0]) < tol && std::fabs(p[1]) < tol && p[2] < -tol) {
      for (int a = 0; a < natoms; ++a) coords[3 * a + 2] = -coords[3 * a + 2];
      frame[2] = -frame[2];
      frame[5] = -frame[5];
      frame[8] = -frame[8];
    }
    if (p[0] > tol && std::fabs(p[1]) < tol && p[2] < -tol) {
      for (int a = 0; a < natoms; ++a) coords[3 * a] = -coords[3 * a];
      frame[0] = -frame[0];
      frame[3] = -frame[3];
      frame[6] = -frame[6];
    }
  }
  Lister L{natoms, weights, coords, nop, NEQA, ops};
  const double beta = 1.2309594173407714, gamma = 0.6154797086703857;
  const Rot C3(2.0943951023931935, kAxisZ), C3p(-2.0943951023931935, kAxisZ);
  double s1[9], s2[9];
  mult3(C3, kSigmaXZ, C3p, s1);
  mult3(C3p, kSigmaXZ, C3, s2);
  L.append(C3);
  L.append(C3p);
  L.append(kSigmaXZ);
  L.appendUnique(s1);
  L.appendUnique(s2);

  // Left and right factors of blocks 2 to 4 (angle beta) and 5 to 7 (angle gamma).
  auto factors = [&](double angle, int block, double* V, double* T) {
    // T is the inverse of V in each block, so V core T carries the core element over to an
    // equivalent axis or plane.
    const Rot plus(angle, kAxisY), minus(-angle, kAxisY);
    if (block == 0) {
      std::memcpy(T, minus.m, sizeof minus.m);
      std::memcpy(V, plus.m, sizeof plus.m);
    } else if (block == 1) {
      mult(minus, C3, T);
      mult(C3p, plus, V);
    } else {
      mult(minus, C3p, T);
      mult(C3, plus, V);
    }
  };
  // Mirrors recur between blocks, hence appendUnique. When distinct operations permute the atoms
  // differently, the count grows from 6 to 10, 13 and 15 here and reaches 24 after the last loop;
  // orbital labelling depends on these positions.
  for (int block = 0; block < 3; ++block) {
    double V[9], T[9], m[9];
    factors(beta, block, V, T);
    mult3(V, C3, T, m);
    L.append(m);
    mult3(V, C3p, T, m);
    L.append(m);
    for (const double* core : {static_cast<const double*>(kSigmaXZ), static_cast<const double*>(s1),
                               static_cast<const double*>(s2)}) {
      mult3(V, core, T, m);
      L.appendUnique(m);
    }
  }
  double s4p[9], s4m[9];
  const Rot c2x(M_PI, kAxisX);
  mult(Rot(M_PI / 2.0, kAxisX), kSigmaYZ, s4p);
  mult(Rot(-M_PI / 2.0, kAxisX), kSigmaYZ, s4m);
  for (int block = 0; block < 3; ++block) {
    double V[9], T[9], m[9];
    factors(gamma, block, V, T);
    for (const double* core : {static_cast<const double*>(c2x), static_cast<const double*>(s4p),
                               static_cast<const double*>(s4m)}) {
      mult3(V, core, T, m);
      L.append(m);
    }
  }
}

void eqatm(const char* group, int norder, int natoms, const int* weights, double* coords, double* frame,
           int& nop, int* NEQA, double* ops, double tol) {
  // Has to precede the appends, because match in chkatm compares with this tolerance.
  workingTolerance() = tol;
  nop = 1;
  for (int i = 1; i <= natoms; ++i) neqa(NEQA, i, 1) = i;
  setIdentity(opSlot(ops, 1));
  Lister L{natoms, weights, coords, nop, NEQA, ops};
  const int n = norder;
  const bool isC = std::strncmp(group, "CN", 2) == 0, isD = std::strncmp(group, "DN", 2) == 0;

  if (sameCode(group, "CS ")) {
    // Tries the xz plane, then yz, withdrawing each unless every atom has a partner. The xy plane
    // comes last and is kept without that test.
    L.append(kSigmaXZ);
    if (L.partners() != natoms) {
      nop = nop - 1;
      L.append(kSigmaYZ);
      if (L.partners() != natoms) {
        nop = nop - 1;
        L.append(kSigmaXY);
      }
    }
  }
  if (sameCode(group, "CI ")) L.append(kInversion);
  if (isC || isD || sameCode(group, "S2N"))
    for (int j = 1; j <= n - 1; ++j) L.append(Rot(2.0 * M_PI * j / n, kAxisZ));
  if (isD)
    for (int j = 1; j <= n; ++j) {
      const double axis[3] = {std::cos(j * M_PI / n), std::sin(j * M_PI / n), 0.0};
      L.append(Rot(M_PI, axis));
    }
  if (sameCode(group, "CNV") || sameCode(group, "DNH"))
    for (int j = 1; j <= n; ++j) {
      const double theta = j * M_PI / n;
      double m[9];
      mult3(Rot(theta, kAxisZ), kSigmaXZ, Rot(-theta, kAxisZ), m);
      L.append(m);
    }
  if (sameCode(group, "CNH") || sameCode(group, "DNH")) {
    L.append(kSigmaXY);
    for (int j = 1; j <= n - 1; ++j) {
      double m[9];
      mult(kSigmaXY, Rot(2.0 * M_PI * j / n, kAxisZ), m);
      L.append(m);
    }
  }
  if (sameCode(group, "DND")) {
    // Places the mirrors midway between the twofold axes. For n = 2 the axes lie at 90 and 180
    // degrees; without the 45 degree offset the planes would contain them.
    const double theta0 = (n % 2 == 1) ? 0.0 : M_PI / (2.0 * n);
    for (int j = 1; j <= n; ++j) {
      const double theta = theta0 + (j - 1) * M_PI / n;
      double m[9];
      mult3(Rot(theta, kAxisZ), kSigmaYZ, Rot(-theta, kAxisZ), m);
      L.append(m);
    }
  }
  // Adds the odd steps of 180/n degrees combined with the xy mirror. S2N with n = 2 has the
  // identity and the half turn so far and gains 90 and 270 degrees: 2n = 4 operations.
  if (sameCode(group, "DND") || sameCode(group, "S2N"))
    for (int j = 1; j <= n; ++j) {
      double m[9];
      mult(kSigmaXY, Rot((2 * j - 1) * M_PI / n, kAxisZ), m);
      L.appendUnique(m);
    }
  // A few representatives stand for the infinite group. With all atoms on z they permute the atoms
  // like the identity, so appendUnique would drop them.
  if (sameCode(group, "CIV")) {
    L.append(Rot(0.0, kAxisZ));
    L.append(Rot(M_PI / 2.0, kAxisZ));
    L.append(kSigmaYZ);
    L.append(kSigmaXZ);
  }
  if (sameCode(group, "DIH")) {
    L.append(kSigmaYZ);
    L.append(kInversion);
    L.append(kSigmaXY);
  }
  if (sameCode(group, "TD ")) tetra(natoms, weights, coords, frame, nop, NEQA, ops, tol);
  if (sameCode(group, "TH ")) {
    L.append(kInversion);
    const double* axes[3] = {kAxisX, kAxisY, kAxisZ};
    for (int K = 0; K < 3; ++K) {
      double sigma[9];
      reflectionAcross(K, sigma);
      L.append(Rot(M_PI, axes[K]));
      L.append(sigma);
    }
    bodyDiagonals(L, true);
  }
  if (sameCode(group, "OH ")) octahedral(L, n, true);
  if (sameCode(group, "O  ")) octahedral(L, n, false);
}

}  // namespace qv::symmetry

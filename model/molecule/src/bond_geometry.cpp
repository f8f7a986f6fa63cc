// Turning and stretching bonds, moves to and from the z axis, turning a new fragment onto a bond,
// the moving side of a bond and the staggering of new bonds.
#include "qv/molecule/bond_geometry.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "geometry.h"
#include "qv/molecule/lists.h"
#include "qv/numeric/vecmat.h"

using qv::numeric::V_MultMat4d;
using qv::numeric::V_RotateAxis4d;
using qv::numeric::V_Transpose44d;

namespace qv::molecule {

namespace {

// Angles are passed between functions in degrees; this factor, pi / 180, turns them into radians.
constexpr double kDeg = 0.017453292519943295;

void identity(double* M) {
  // In a flat 4 x 4 the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) M[i] = i % 5 == 0 ? 1.0 : 0.0;
}
void transpose(double* M) {
  // The result goes through a separate buffer because M is both source and destination. For the
  // pure turns kept here the transpose is also the inverse.
  double t[16];
  V_Transpose44d(M, t);
  for (int i = 0; i < 16; ++i) M[i] = t[i];
}
// out = p * M for the upper 3 x 3 of a row-major 4 x 4.
void apply(const double p[3], const double* M, double out[3]) {
  // The point is a row vector, so in a product X * Y the turn X acts first. The fourth row and
  // column are ignored; any shift of origin is the caller's work.
  for (int j = 0; j < 3; ++j) out[j] = p[0] * M[j] + p[1] * M[4 + j] + p[2] * M[8 + j];
}

// The two turns that take the unit vector u onto +z.
void zTurns(const double u[3], double* rx, double* ry) {
  identity(rx);
  identity(ry);
  // s is the length of u's shadow on the yz plane. The x turn carries (ux, uy, uz) to (ux, 0, s),
  // and the y turn then carries that to (0, 0, 1). With u = (0.6, 0, 0.8), s is 0.8, rx stays the
  // identity, and the y turn gives z = 0.6 * 0.6 + 0.8 * 0.8 = 1.
  const double s = std::sqrt(u[1] * u[1] + u[2] * u[2]);
  // When u lies along x there is nothing to turn about x and the divisions would be by zero, so rx
  // stays the identity and ry alone does the quarter turn.
  if (s != 0) {
    rx[5] = rx[10] = u[2] / s;
    rx[6] = u[1] / s;
    rx[9] = -u[1] / s;
  }
  ry[0] = ry[10] = s;
  ry[2] = u[0];
  ry[8] = -u[0];
}

bool unitFrom(const CenterRecord* a, const CenterRecord* b, double u[3]) {
  u[0] = b->x - a->x, u[1] = b->y - a->y, u[2] = b->z - a->z;
  const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  // Atoms at the same position have no direction, so the division is skipped and the caller is
  // told.
  if (n == 0) return false;
  for (int k = 0; k < 3; ++k) u[k] /= n;
  return true;
}

struct V {
  double x = 0, y = 0, z = 0;
};
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(V a) { return std::sqrt(dot(a, a)); }
V unit(V a) {
  const double n = len(a);
  // A zero vector stays zero instead of turning into NaN, which lets orientFragment recognise a
  // missing direction by a zero cross product.
  return n > 0 ? V{a.x / n, a.y / n, a.z / n} : V{};
}
V pos(const CenterRecord* c) { return {c->x, c->y, c->z}; }

template <class T>
T** nullTerminated(const std::vector<T*>& items) {
  // The extra zeroed slot is the terminator that the list walkers stop at. The array comes from
  // calloc, so whoever holds the list must release it with std::free.
  auto** out = static_cast<T**>(std::calloc(items.size() + 1, sizeof(T*)));
  if (!out) return nullptr;
  for (size_t i = 0; i < items.size(); ++i) out[i] = items[i];
  return out;
}

// Depth-first from start over the links not yet marked; the side of start away from stop.
// True when stop is reached (the bond lies in a ring).
bool walkSide(CenterRecord* start, CenterRecord* stop, std::vector<CenterRecord*>& atoms,
              std::vector<LinkRecord*>& links) {
  std::vector<CenterRecord*> stack = {start};
  bool ring = false;
  while (!stack.empty()) {
    CenterRecord* x = stack.back();
    stack.pop_back();
    for (int i = 0; i < x->linkCount; ++i) {
      LinkRecord* l = x->links[i];
      // Marking links as well as atoms lists each link once and stops the walk from going straight
      // back the way it came.
      if (l->visitMark) continue;
      l->visitMark = 1;
      links.push_back(l);
      CenterRecord* o = otherEnd(l, x);
      if (!o) continue;
      // This test has to come before the visitMark check: stop is marked before the walk begins,
      // so a ring closing on it would otherwise go unnoticed. The walk carries on afterwards but
      // does not pass through stop.
      if (o == stop) ring = true;
      if (o->visitMark) continue;
      o->visitMark = 1;
      atoms.push_back(o);
      stack.push_back(o);
    }
  }
  return ring;
}

// walkSide trusts the marks it finds, so they must be cleared before each independent walk; a
// stale mark would cut part of the fragment out of the list.
void clearMarks(StructureRecord* s) {
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  for (int i = 0; i < s->linkCount; ++i) s->links[i]->visitMark = 0;
}

// The first neighbour of atom, over a link of non-zero type, other than skip; with a window, only
// one whose angle neighbour-atom-skip lies strictly inside (0.1, 3.01415) rad.
CenterRecord* firstNeighbour(CenterRecord* atom, CenterRecord* skip, bool window) {
  for (int i = 0; i < atom->linkCount; ++i) {
    LinkRecord* l = atom->links[i];
    if (l->type == 0) continue;
    CenterRecord* o = otherEnd(l, atom);
    if (!o || o == skip) continue;
    if (window) {
      // Near 0 or 180 degrees the neighbour is almost in line with the bond and a dihedral through
      // it has no stable value. The limits are about 5.7 and 172.7 degrees. The negated test also
      // turns away a NaN angle.
      const double a = angleDeg(o, atom, skip) * kDeg;
      if (!(a > 0.1 && a < 3.01415)) continue;
    }
    return o;
  }
  return nullptr;
}

}  // namespace

// Turns the listed atoms about the line from fixed to moving. Both arrays end with a null pointer,
// and links may itself be null. The two bond atoms may be in the list: fixed has zero offset and
// moving lies on the axis, so neither shifts beyond rounding.
void rotateBond(CenterRecord* fixed, CenterRecord* moving, CenterRecord** atoms, LinkRecord** links,
                double degrees) {
  double u[3];
  if (!fixed || !moving || !atoms || !unitFrom(fixed, moving, u)) return;
  double rx[16], ry[16], rz[16], a[16], b[16], M[16];
  zTurns(u, rx, ry);
  V_RotateAxis4d(rz, degrees * kDeg, 'z');
  // The full turn is built as rx, ry, rz, then ry and rx transposed: bring the bond onto z, spin
  // about z, and undo the first two in reverse order. a and b alternate as buffers so that no
  // product is written over its own input.
  V_MultMat4d(rx, ry, a);
  V_MultMat4d(a, rz, b);
  transpose(ry);
  V_MultMat4d(b, ry, a);
  transpose(rx);
  V_MultMat4d(a, rx, M);
  // The origin is copied first because fixed is usually in the list and its record is written
  // during the loop.
  const double o[3] = {fixed->x, fixed->y, fixed->z};
  for (CenterRecord** p = atoms; *p; ++p) {
    const double d[3] = {(*p)->x - o[0], (*p)->y - o[1], (*p)->z - o[2]};
    double r[3];
    apply(d, M, r);
    (*p)->x = o[0] + r[0], (*p)->y = o[1] + r[1], (*p)->z = o[2] + r[2];
  }
  // Link orientation depends on the end positions, so it is refreshed only after all atoms have
  // moved.
  if (links)
    for (LinkRecord** l = links; *l; ++l) orientLink(*l);
}

// Lengthens the bond by distance, or shortens it when negative. The lists must be laid out as
// createRotatableList makes them: atoms[0] is the fixed atom and links[0] the bond itself.
void translateBond(CenterRecord* fixed, CenterRecord* moving, CenterRecord** atoms, LinkRecord** links,
                   double distance) {
  if (!fixed || !moving || !atoms || !links || !links[0] || !atoms[0]) return;
  int k = 0;
  // k counts the other listed links that touch the fixed atom. They appear when the list holds a
  // whole ring fragment; then the fixed atom moves too and the whole list shifts rigidly. With k
  // at 0 the fixed atom stays and the bond changes length.
  for (LinkRecord** l = links + 1; *l; ++l)
    if ((*l)->center1 == atoms[0] || (*l)->center2 == atoms[0]) ++k;
  const double L = GetCenterDistance(fixed, moving);
  if (L == 0) return;
  // A stretched bond is kept at 0.5 or longer. From L = 1.5 a distance of -1.2 would leave 0.3, so
  // distance becomes -1.0 and the bond ends at 0.5.
  if (k == 0 && L + distance < 0.5) distance = 0.5 - L;
  const double u[3] = {(moving->x - fixed->x) / L, (moving->y - fixed->y) / L, (moving->z - fixed->z) / L};
  for (CenterRecord** p = k == 0 ? atoms + 1 : atoms; *p; ++p)
    (*p)->x += distance * u[0], (*p)->y += distance * u[1], (*p)->z += distance * u[2];
  // The other links have both ends moved by the same amount, so their direction and length are
  // unchanged and only the bond needs refreshing.
  orientLink(links[0]);
}

void move2Zaxis(CenterRecord* a, CenterRecord* b, StructureRecord* structure, ZAlignRec* rec) {
  *rec = ZAlignRec{};
  // The origin is saved before the loop, since a may be one of the centres being moved and
  // unmove2Zaxis needs its old position.
  rec->origin[0] = a->x, rec->origin[1] = a->y, rec->origin[2] = a->z;
  double u[3] = {0, 0, 1};
  unitFrom(a, b, u);
  zTurns(u, rec->rotateX, rec->rotateY);
  double M[16];
  V_MultMat4d(rec->rotateX, rec->rotateY, M);
  for (int i = 0; i < structure->centerCount; ++i) {
    CenterRecord* c = structure->centers[i];
    const double d[3] = {c->x - rec->origin[0], c->y - rec->origin[1], c->z - rec->origin[2]};
    double r[3];
    apply(d, M, r);
    c->x = r[0], c->y = r[1], c->z = r[2];
  }
}

// Undoes move2Zaxis. The inverse of rx * ry is the transposed ry times the transposed rx, followed
// by adding the origin back. The matrices in rec are transposed in place, so a record serves for
// one return only; a second call would flip them forward again.
void unmove2Zaxis(StructureRecord* structure, ZAlignRec* rec) {
  transpose(rec->rotateX);
  transpose(rec->rotateY);
  double M[16];
  V_MultMat4d(rec->rotateY, rec->rotateX, M);
  for (int i = 0; i < structure->centerCount; ++i) {
    CenterRecord* c = structure->centers[i];
    const double p[3] = {c->x, c->y, c->z};
    double r[3];
    apply(p, M, r);
    c->x = r[0] + rec->origin[0], c->y = r[1] + rec->origin[1], c->z = r[2] + rec->origin[2];
  }
}

void moveGroup2Zaxis(int i, int j, FragmentAtom* atoms, int n, ZAlignRec* rec) {
  *rec = ZAlignRec{};
  if (n < 0) n = 0;
  // With an empty group or an index out of range no atom moves, and identity turns are stored so
  // that the matching unmoveGroup2Zaxis still has valid matrices to transpose.
  if (n == 0 || i < 0 || j < 0 || i >= n || j >= n) {
    identity(rec->rotateX);
    identity(rec->rotateY);
    return;
  }
  rec->origin[0] = atoms[i].x, rec->origin[1] = atoms[i].y, rec->origin[2] = atoms[i].z;
  double u[3] = {double(atoms[j].x) - rec->origin[0], double(atoms[j].y) - rec->origin[1],
                 double(atoms[j].z) - rec->origin[2]};
  const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  // If both atoms coincide, +z is used as the direction, which makes both turns the identity and
  // leaves only the shift to the origin.
  if (nu > 0) u[0] /= nu, u[1] /= nu, u[2] /= nu;
  else u[0] = 0, u[1] = 0, u[2] = 1;
  zTurns(u, rec->rotateX, rec->rotateY);
  double M[16];
  V_MultMat4d(rec->rotateX, rec->rotateY, M);
  for (int k = 0; k < n; ++k) {
    const double d[3] = {atoms[k].x - rec->origin[0], atoms[k].y - rec->origin[1],
                         atoms[k].z - rec->origin[2]};
    double r[3];
    apply(d, M, r);
    atoms[k].x = float(r[0]), atoms[k].y = float(r[1]), atoms[k].z = float(r[2]);
  }
}

// Counterpart of moveGroup2Zaxis, with the same single use of rec. Coordinates are stored as
// float, so a round trip returns them only to float precision.
void unmoveGroup2Zaxis(FragmentAtom* atoms, int n, ZAlignRec* rec) {
  transpose(rec->rotateX);
  transpose(rec->rotateY);
  double M[16];
  V_MultMat4d(rec->rotateY, rec->rotateX, M);
  for (int k = 0; k < n; ++k) {
    const double p[3] = {atoms[k].x, atoms[k].y, atoms[k].z};
    double r[3];
    apply(p, M, r);
    atoms[k].x = float(r[0] + rec->origin[0]), atoms[k].y = float(r[1] + rec->origin[1]),
    atoms[k].z = float(r[2] + rec->origin[2]);
  }
}

// Turns the last n centres of the structure about c3 until the direction c3 to c4 points the same
// way as c2 to c1. Nothing is shifted: c3 keeps its place. The new fragment must therefore be at
// the end of the centre array.
void orientFragment(CenterRecord* c1, CenterRecord* c2, CenterRecord* c3, CenterRecord* c4, int n,
                    StructureRecord* structure) {
  const V u = unit(pos(c4) - pos(c3));
  const V w = unit(pos(c1) - pos(c2));
  V axis = cross(u, w);
  if (len(axis) == 0) {
    // A zero cross product means parallel, opposite or missing directions. Parallel ones need no
    // turn, and a zero vector gives a dot product of 0 and leaves here too.
    if (dot(u, w) >= 0) return;
    // For opposite directions any axis perpendicular to u will do for the half turn. The
    // comparisons are signed, so e can still lie along u: (-1, 0, 0) picks x and gives zero, and
    // the loop below then finds y.
    V e{0, 0, 1};
    if (u.x < u.y && u.x < u.z) e = {1, 0, 0};
    else if (u.z > u.y) e = {0, 1, 0};
    axis = cross(u, e);
    for (V f : {V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}})
      if (len(axis) == 0) axis = cross(u, f);
  }
  axis = unit(axis);
  // u, axis, s and w, axis, t are two right-angled frames sharing the axis; R takes the first onto
  // the second. For u = x and w = y, the axis is z, s is y and t is -x, so R sends (1, 0, 0) to
  // (0, 1, 0). Unlike apply, R multiplies column vectors.
  const V s = unit(cross(axis, u));
  const V t = unit(cross(axis, w));
  // R = P Q: P's columns w, axis, t; Q's rows u, axis, s.
  const double P[3][3] = {{w.x, w.y, w.z}, {axis.x, axis.y, axis.z}, {t.x, t.y, t.z}};  // columns
  const double Q[3][3] = {{u.x, u.y, u.z}, {axis.x, axis.y, axis.z}, {s.x, s.y, s.z}};  // rows
  double R[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R[r][c] = P[0][r] * Q[0][c] + P[1][r] * Q[1][c] + P[2][r] * Q[2][c];
  const V o = pos(c3);
  if (n > structure->centerCount) n = structure->centerCount;
  for (int k = structure->centerCount - n; k < structure->centerCount; ++k) {
    CenterRecord* a = structure->centers[k];
    const V d = pos(a) - o;
    a->x = o.x + R[0][0] * d.x + R[0][1] * d.y + R[0][2] * d.z;
    a->y = o.y + R[1][0] * d.x + R[1][1] * d.y + R[1][2] * d.z;
    a->z = o.z + R[2][0] * d.x + R[2][1] * d.y + R[2][2] * d.z;
  }
}

// Builds the lists that rotateBond and translateBond work on. Returns 0 for an ordinary bond, 1
// for a ring bond, 2 when at least one end has no further atoms, and -1 with both lists null on
// failure. The caller owns the lists, and the pointers passed in must be null or come from an
// earlier call, because they are freed first.
int createRotatableList(LinkRecord* link, StructureRecord* structure, CenterRecord*** atoms,
                        LinkRecord*** links) {
  std::free(*atoms);
  std::free(*links);
  *atoms = nullptr;
  *links = nullptr;
  if (!link || !structure || !link->center1 || !link->center2) return -1;
  CenterRecord* first = link->center1;
  CenterRecord* second = link->center2;
  auto side = [&](CenterRecord* fixed, CenterRecord* moving, std::vector<CenterRecord*>& al,
                  std::vector<LinkRecord*>& ll) {
    // Both bond atoms and the bond are marked before the walk, so it starts from moving and cannot
    // cross the bond.
    clearMarks(structure);
    al = {fixed, moving};
    ll = {link};
    fixed->visitMark = moving->visitMark = 1;
    link->visitMark = 1;
    return walkSide(moving, fixed, al, ll);
  };
  // A ring bond turns its whole fragment, fixed atom first.
  auto wholeFragment = [&](CenterRecord* fixed, CenterRecord* moving) {
    clearMarks(structure);
    std::vector<CenterRecord*> al = {fixed, moving};
    std::vector<LinkRecord*> ll = {link};
    fixed->visitMark = moving->visitMark = 1;
    link->visitMark = 1;
    walkSide(fixed, nullptr, al, ll);
    // The marks are kept between the two walks, so whatever the first one reached is not listed
    // again.
    walkSide(moving, nullptr, al, ll);
    *atoms = nullTerminated(al);
    *links = nullTerminated(ll);
    clearMarks(structure);
    if (!*atoms || !*links) {
      std::free(*atoms), std::free(*links);
      *atoms = nullptr, *links = nullptr;
      return -1;
    }
    return 1;
  };
  std::vector<CenterRecord*> A, B;
  std::vector<LinkRecord*> LA, LB;
  if (side(second, first, A, LA)) return wholeFragment(second, first);
  if (side(first, second, B, LB)) return wholeFragment(first, second);
  clearMarks(structure);
  // The sizes include both bond atoms, so 2 means nothing hangs on that end. Such a side is passed
  // over for the other; otherwise the smaller one moves, and a tie takes B. Sizes 5 and 9 choose
  // A, 2 and 7 choose B with result 2.
  const size_t a = A.size(), b = B.size();
  bool takeA;
  int result = 0;
  if (a <= 2) takeA = false, result = 2;
  else if (b <= 2) takeA = true, result = 2;
  else takeA = a < b;
  *atoms = nullTerminated(takeA ? A : B);
  *links = nullTerminated(takeA ? LA : LB);
  if (!*atoms || !*links) {
    std::free(*atoms), std::free(*links);
    *atoms = nullptr, *links = nullptr;
    return -1;
  }
  return result;
}

void noBondRotate(CenterRecord*** atoms, LinkRecord*** links, LinkRecord** rotationBond) {
  // Without an active bond the lists are left as they are.
  if (!*rotationBond) return;
  (*rotationBond)->rotation = 0;
  std::free(*atoms);
  std::free(*links);
  *atoms = nullptr;
  *links = nullptr;
  *rotationBond = nullptr;
}

void staggerAmideCenters(CenterRecord** atoms, LinkRecord** links, CenterRecord* a, CenterRecord* b,
                         CenterRecord* c, CenterRecord* d, double target) {
  if (!atoms || !atoms[0] || !atoms[1]) return;
  double turn = target - dihedralDeg(a, b, c, d);
  // Takes the short way round: a target of 180 with a current angle of -170 gives 350, which
  // becomes -10.
  if (turn > 180) turn -= 360;
  else if (turn < -180) turn += 360;
  rotateBond(atoms[0], atoms[1], atoms, links, turn);
}

void staggerCenters(StructureRecord* structure, LinkRecord* link, CenterRecord*** atoms,
                    LinkRecord*** links) {
  link->rotation = 1;
  if (createRotatableList(link, structure, atoms, links) < 0) return;
  CenterRecord* F = (*atoms)[0];
  CenterRecord* M = (*atoms)[1];
  const int cF = F->hybrid, cM = M->hybrid;
  if (cF == 3 && cM == 3) {
    // Either end may be the carbon. If neither pairing gives carbon with nitrogen, the general
    // rule below applies.
    CenterRecord* C = F->atomicNumber == 6 ? F : M;
    CenterRecord* N = C == F ? M : F;
    if (C->atomicNumber == 6 && N->atomicNumber == 7) {
      CenterRecord* O = nullptr;
      CenterRecord* H = nullptr;
      for (int i = 0; i < C->linkCount && !O; ++i) {
        CenterRecord* o = otherEnd(C->links[i], C);
        if (C->links[i]->type == kLinkDouble && o && o->atomicNumber == 8) O = o;
      }
      for (int i = 0; i < N->linkCount && !H; ++i) {
        CenterRecord* o = otherEnd(N->links[i], N);
        if (N->links[i]->type == kLinkSingle && o && o != C && o->atomicNumber <= 1) H = o;
      }
      // An amide is set with O and H on opposite sides; without both atoms the bond is treated
      // like any other pair of code 3.
      if (O && H) {
        staggerAmideCenters(*atoms, *links, O, C, N, H, 180.0);
        return;
      }
    }
  }
  const bool octa = cF == 6 && cM == 6;
  if (!(octa || (cF == 4 && cM == 4) || (cF == 3 && cM == 3))) return;
  CenterRecord* A = firstNeighbour(F, M, octa);
  CenterRecord* B = firstNeighbour(M, F, octa);
  if (!A || !B) return;
  const double current = dihedralDeg(B, M, F, A);
  // The target keeps the sign of the current angle and is the nearer of two positions, so the turn
  // stays small. For code 4 with current = -100, the magnitude is under 120, the target is 60, and
  // the turn is -60 + 100 = 40.
  const double sign = current < 0 ? -1.0 : 1.0;
  const double mag = std::fabs(current);
  double target;
  if (octa) target = mag < 90 ? 45 : 135;
  else if (cF == 4) target = mag < 120 ? 60 : 180;
  else target = mag < 90 ? 0 : 180;
  rotateBond(F, M, *atoms, *links, sign * target - current);
}

// Gives the unit vector from the neighbour towards atom. On a return of 0, out is untouched; a
// distance under 1e-4 also beeps, as no direction can be had from it.
int GetPeerCoords(CenterRecord* atom, LinkRecord* link, double out[3]) {
  CenterRecord* o = otherEnd(link, atom);
  if (!o) return 0;
  const double d[3] = {atom->x - o->x, atom->y - o->y, atom->z - o->z};
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (n < 1e-4) {
    servicesOf(atom->molecule).status->beep();
    return 0;
  }
  for (int k = 0; k < 3; ++k) out[k] = d[k] / n;
  return 1;
}

}  // namespace qv::molecule

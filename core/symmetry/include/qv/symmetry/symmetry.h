// Molecular point groups: the search (group, symmetry frame, operations, equivalent atoms), the
// symmetrisation of geometries and numerical derivatives, the degree-of-freedom count, and the
// search drivers of the mechanics code.
//
// A point-group result is a set of caller-owned arrays passed together:
//   group   3 characters, blank-filled: "C1 ", "CS ", "CI ", "CN ", "CNV", "CNH", "DN ", "DNH",
//           "DND", "S2N", "TD ", "TH ", "OH ", "O  ", "CIV" (linear), "DIH" (linear, centre)
//   norder  order n of the principal axis (1 without one)
//   nop     operations held, at most kMaxOps; operation 1 is the identity
//   ops     kMaxOps slots of nine doubles s1..s9; image of (x, y, z) is
//           (s1 x + s2 y + s3 z, s4 x + s5 y + s6 z, s7 x + s8 y + s9 z)
//   NEQA    kMaxOps ints per atom: NEQA[(i-1)*kMaxOps + (k-1)] is the atom (from 1) onto which
//           operation k carries atom i
//   frame   nine doubles, same layout: takes a point of the symmetry frame back to the centred
//           input frame
// Atoms, operations and positions count from 1. Weights are atomic numbers: only atoms of equal
// weight are exchanged. The routines keep working state in static storage: one search at a time.
#pragma once

namespace qv::symmetry {

inline constexpr int kMaxOps = 48;

// One point-group result: views of the caller's group, norder, nop, ops, NEQA and frame (layouts
// above); the searches write norder and nop through their pointers.
struct PointGroupArrays {
  char* group = nullptr;
  int* norder = nullptr;
  int* nop = nullptr;
  double* ops = nullptr;
  int* NEQA = nullptr;
  double* frame = nullptr;
};

// What the search drivers report of a group: its code (printable after the drivers), the number
// of operations, unique atoms and internal degrees of freedom; norder may be null.
struct GroupCounts {
  char* group = nullptr;
  int* nop = nullptr;
  int* nunique = nullptr;
  int* ndof = nullptr;
  int* norder = nullptr;
};

// Work of the symmetrisation: NEQA (natoms * kMaxOps), unique (natoms), workList
// (max(natoms, kMaxOps)) and workMatrix (natoms * natoms) ints.
struct SymmetryWork {
  int* NEQA = nullptr;
  int* unique = nullptr;
  int* workList = nullptr;
  int* workMatrix = nullptr;
};

// ---- tolerance test and geometry helpers
// |a - b| <= tau * 0.5 * (|a| + |b| + 1); a NaN counts as a match.
int match3sym(double a, double b, double tau);
// The same with the working tolerance of the last search (or eqatm).
int match(double a, double b);
// Rotation by theta about u (not normalised): r1..r9 as the column rule reads them.
void grotmat(double* r, double theta, const double* u);
// out = a x b / |a x b|; parallel vectors give a zero vector (never a division by zero).
void normals(double* out, const double* a, const double* b);
// Subtracts the plain mean position from every atom and returns it (weights not read).
void center(int natoms, const int* weights, double* coords, double* centroid);
// Jacobi eigenvalues (unsorted) and eigenvectors (columns) of a symmetric matrix (destroyed).
void jacobi(int n, double* a, double* eig, double* vec, int lda, int ldv, int option);
// Principal axes of the weighted second-moment tensor (axes: three unit vectors, one after the
// other) and the top type: 2 spherical, 1 symmetric (unique axis first), 0 asymmetric,
// -1 linear, -2 planar and not a symmetric top (third axis normal to the plane).
void praxes(int natoms, const int* weights, const double* coords, double* axes, int& top);

// ---- symmetry element tests (1 true, 0 false); axes and normals are unit vectors
int ihcn(int n, const double* u, int natoms, const int* weights, const double* coords);
int ihsig(const double* normal, int natoms, const int* weights, const double* coords);
int ihinv(int natoms, const int* weights, const double* coords);
int ihs2n(int n, const double* u, int natoms, const int* weights, const double* coords);

// ---- the search
// Group, order, frame and oriented coordinates; tol may come back enlarged.
void symaxs(int natoms, const int* weights, const double* coordsIn, double* coordsOut, double* frame,
            char* group, int& norder, double& tol, int search, int second);
// The full search with messages on unit 6: also the operations and the equivalence table.
void symtry(int natoms, const int* weights, const double* coordsIn, double* coordsOut, const PointGroupArrays& pg,
            double& tol, int search, int second);
// The same without messages and without the return to the input orientation; problem becomes -1
// after a fall-back of the group and the number of removed operations after a removal, and is
// left untouched otherwise.
void symtryq(int natoms, const int* weights, const double* coordsIn, double* coordsOut, const PointGroupArrays& pg,
             double& tol, int search, int second, int& problem);

// Printable group name in place on a field of at least four characters ("CNV", 2 -> "C2v").
void printableGroupName(char* text, int n);
// Entry for callers that pass the text length: does nothing for a length of 1 or 2 (or below 0).
void printableGroupNameField(char* text, int n, int length);

// ---- operation lists of a group in the standard frame (principal axis z, second axis x)
void eqatm(const char* group, int norder, int natoms, const int* weights, double* coords,
           double* frame, int& nop, int* NEQA, double* ops, double tol);
// Appends operation s (nine numbers) and its column of NEQA (0 where an atom has no partner).
void chkatm(int& nop, const double* s, int natoms, const int* weights, const double* coords,
            int* NEQA, double* ops);
// -1 when operation nop permutes the atoms unlike every earlier one, 0 when it repeats one.
int chkop(int nop, int natoms, const int* NEQA);
// P = A B, 3 x 3, element (i, j) at 3(j-1) + i.
void mult(const double* A, const double* B, double* P);
void tetra(int natoms, const int* weights, double* coords, double* frame, int& nop, int* NEQA,
           double* ops, double tol);
// Chooses among the equivalent labellings of the axes so one molecule always ends the same way.
void chkaxs(int natoms, int nop, const int* weights, double* coords, double* frame, double* ops,
            double tol);

// ---- symmetrisation and degrees of freedom
// Unique atoms (one per set of equivalent atoms) and the internal degree-of-freedom count.
// work: natoms * natoms ints. status 0, or 15 after printing the error.
void mmnumdof(int natoms, int nop, const char* group, int norder, int& ndof, int& nunique,
              int* unique, const int* NEQA, int* work, int& status);
// Cleans coordinates (or any vector of three per atom) to exact symmetry.
void tidysym(int natoms, int nunique, int* unique, int nop, const int* NEQA, const double* ops,
             int* work, double* coords, double tol);
// Regenerates every equivalent atom from its unique atom.
void forcesym(int natoms, int nunique, const int* unique, int nop, const int* NEQA, const double* ops,
              double* coords);
// mmnumdof, tidysym, then molecule and operations back into the orientation of the frame (pg's
// norder and nop are read, not written).
void fixcoords(int natoms, double* coords, const PointGroupArrays& pg, int& nunique, int& ndof, double tol,
               int* unique, int* workList, int* workMatrix);

// ---- search drivers of the mechanics code
// Exact group at tolerance 1e-4, then a ladder of tolerances (factor 1.05 up to 1.0) for a richer
// approximate group. Returns 1 when one was found. Group texts come back printable (4 chars).
// approx's nop is 0 when no richer group turned up.
int searchSymmetry(int natoms, const int* weights, const double* coords, const GroupCounts& exact,
                   double* approxCoords, const GroupCounts& approx, double& rmsMoved, double& maxMoved);
// The ladder itself, from startTol up to tolCeiling; both groups need their norder.
void searchSymmetryLadder(int natoms, const int* weights, const double* coords, double* symCoords,
                          const GroupCounts& exact, double* approxCoords, const GroupCounts& approx,
                          const SymmetryWork& work, double startTol, double tolCeiling);

// ---- symmetry of numerical derivatives
void symgrad(int natoms, int nunique, const int* unique, int nop, const int* NEQA, const double* ops,
             int* work, double* grad);
// Average of the Hessian (order n = 3 natoms, by columns) over the group; hin is not changed.
void symhess(int natoms, int n, int nop, const int* NEQA, const double* ops, const double* hin,
             double* work1, double* work2, double* hout);
// Dipole derivatives, nine per atom: every image atom's block from its unique atom's.
void symtrmat(int natoms, int n, int nop, const int* NEQA, const double* ops, int nunique,
              const int* unique, double* dipder);

}  // namespace qv::symmetry

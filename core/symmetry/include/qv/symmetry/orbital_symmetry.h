// Symmetry of orbitals: irreducible-representation labels of molecular orbitals, and for the SCF
// the distinct operations, the representation tables and the symmetry-adapted basis functions.
// Arrays follow the point-group record of qv/symmetry/symmetry.h (ops, NEQA with kMaxOps slots per atom).
#pragma once

#include "qv/symmetry/symmetry.h"

namespace qv {

// ---- orbital labels
// Shell table: five ints per shell (type 0 s, 1 L or p, 2 d; field 4 the atom; field 5 the form:
// 0 L shells and six Cartesian d, 1 p shells and five pure d). coeffs: nbf x nbf by columns.
// firstFunction: one int per atom (work); imat: nbf * nop ints (work); labels: 3 chars per
// orbital ("???" where no representation matches, " A " for every orbital in C1).
void pgsetup(int nbf, int nshell, const int* shells, int nop, const char* group, int norder, const int* NEQA,
             const double* ops, int* firstFunction, int* imat, const double* coeffs, char* labels);
// Character table of a group: flag 1 when there is one; labels 3 chars per representation;
// table[(j-1) + (i-1)*kMaxOps] the character of representation i under operation j.
void chartab(const char* group, int norder, int nop, int& flag, int& nrep, char* labels, int* table);

// ---- operations and symmetry orbitals for the SCF
// Operations with distinct atom permutations (with flag set: the identity and those of them whose
// matrices are diagonal); their NEQA columns (kMaxOps slots per atom) and nine matrix numbers.
void orbsymcls(int flag, int nop, int natoms, const int* NEQA, const double* ops, int& nsel, int* selNEQA,
               double* selOps);
// The operations of the SCF: a closed group with atom images that agree with its matrices. The
// stand-in lists of linear molecules become C2v ("CNV", order 2) and D2h ("DNH", order 2) in the
// order of those groups' lists; any other list is kept. A list that is no group (operations
// removed from an approximate group, say) gives C1 and false. scfNEQA and scfOps as NEQA and ops.
bool scfsubgroup(const char* group, int norder, int nop, int natoms, const int* NEQA, const double* ops,
                 char* scfGroup, int& scfOrder, int& scfNop, int* scfNEQA, double* scfOps);
// Representations usable for symmetry orbitals: status 1 when the group is supported. table holds
// one row per operation (leading dimension kMaxOps): characters in columns 1..r, then for each
// representation of dimension d > 1 the first row of its representation matrices (d columns).
void getirreps(const char* group, int norder, int& status, int& nrep, int& ncol, int& complexPairs, char* labels,
               double* table);
// Symmetry orbitals from the basis layout. shellMap: kMaxOps ints per shell (image shell under
// each operation); opMatrices: nine per operation; dMatrices: 36 per operation, T(b, c) at
// 6(b-1) + (c-1); shellFirst and shellSize per shell; U: nbf x nbf by columns. Returns false
// after printing the error line when no orthogonal set can be built (outputs then incomplete).
bool prtsymlab(int pureD, int nshell, int nbf, int highestType, int nops, const int* shellMap,
               const double* opMatrices, const double* dMatrices, const int* shellFirst, const int* shellSize,
               const double* table, int nrep, int ncol, int complexPairs, const char* labels, int& nblocks,
               int* orbsPerBlock, int* dimPerBlock, char* blockLabels, double* U);
// Copies n labels of three characters from a packed text.
void cplabs(int n, const char* packed, char* labels);
// Prints an n x n matrix (full, by columns) or a packed lower triangle in blocks of five columns.
void symmatprt(const double* matrix, int n, int full, int noCut);

}  // namespace qv

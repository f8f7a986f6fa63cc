// Symmetry of orbitals: irreducible-representation labels of molecular orbitals, and for the SCF
// the distinct operations, the representation tables and the symmetry-adapted basis functions.
// Arrays follow the point-group record of qv/symmetry/symmetry.h (ops, NEQA with kMaxOps slots per atom).
#pragma once

#include "qv/symmetry/symmetry.h"

namespace qv::symmetry {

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
// ---- symmetry orbitals
// The basis layout: shell type codes as in pgsetup; shellFirst (first function, from 1) and
// shellSize (functions) per shell; highestType the highest shell type present; pureD 1 for five
// pure d functions.
struct SymOrbitalBasis {
  int pureD = 0;
  int nshell = 0;
  int nbf = 0;
  int highestType = 0;
  const int* shellFirst = nullptr;
  const int* shellSize = nullptr;
};
// The operations: shellMap kMaxOps ints per shell (image shell under each operation); opMatrices
// nine per operation; dMatrices 36 per operation, T(b, c) at 6(b-1) + (c-1).
struct SymOrbitalOps {
  int nops = 0;
  const int* shellMap = nullptr;
  const double* opMatrices = nullptr;
  const double* dMatrices = nullptr;
};
// The representation tables as getirreps fills them: table, counts and 3-character labels.
struct IrrepTables {
  const double* table = nullptr;
  int nrep = 0;
  int ncol = 0;
  int complexPairs = 0;
  const char* labels = nullptr;
};
// The result: nblocks blocks, each with its orbital count, dimension and 3-character label
// (arrays of nbf entries at most); U nbf x nbf by columns, the orbitals block by block.
struct SymmetryBlocks {
  int nblocks = 0;
  int* orbsPerBlock = nullptr;
  int* dimPerBlock = nullptr;
  char* blockLabels = nullptr;
  double* U = nullptr;
};
// Symmetry orbitals of the basis by projection. Returns false after printing the error line when
// no orthogonal set can be built (the blocks are then not filled).
bool prtsymlab(const SymOrbitalBasis& basis, const SymOrbitalOps& ops, const IrrepTables& irreps,
               SymmetryBlocks& out);
// Copies n labels of three characters from a packed text.
void cplabs(int n, const char* packed, char* labels);
// Prints an n x n matrix (full, by columns) or a packed lower triangle in blocks of five columns.
void symmatprt(const double* matrix, int n, int full, int noCut);

}  // namespace qv::symmetry

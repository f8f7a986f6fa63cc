// The per-primitive-pair stages of the one-electron integrals, shared by oneint and the basis
// projection, and the process-wide shell-pair blocks they fill. Not reentrant.
#pragma once

#include <cstdint>

namespace qv::basis {

// Shell-pair class by (column type, row type): 1 S-S, 2 S-L, 3 S-D, 4 L-L, 5 L-D, 6 D-D.
int pairClass(std::int32_t columnType, std::int32_t rowType);
inline bool classHasD(int cls) { return cls == 3 || cls == 5 || cls == 6; }

// Component numbering of a block: 1 s; 2 x, 3 y, 4 z; 5 xx, 6 yy, 7 zz, 8 xy, 9 xz, 10 yz.
// First component and component count of a shell type.
inline int firstComponent(std::int32_t type) { return type == 2 ? 5 : 1; }
inline int componentCount(std::int32_t type) { return type == 0 ? 1 : type == 1 ? 4 : 6; }
// Normalisation factor of a Cartesian component (sqrt 3 for xy, xz, yz).
double componentNorm(int comp);

struct PairBlocks {
  double sblk[100];   // (row component, column component), column-major 10 x 10
  double tblk[100];
  double vblk[100];
  double dtrans[100];  // pure-d transformation, column j = new function j over the old components
};
PairBlocks& pairBlocks();
void fillDtrans();
inline double& blk(double* b, int row, int col) { return b[(row - 1) + 10 * (col - 1)]; }

// One primitive pair: column primitive exponent a on A, row primitive exponent b on B.
struct PrimPair {
  double p;
  double pairpow[5];  // 1/(2p), 1/(2p)^2, 3/(2p)^2, 1/(2p)^3, 1/(2p)^4
  double paircp[4];   // (column s/d, row s/d), (s/d, p), (p, s/d), (p, p)
  double P[3], PA[3], PB[3];
  // f[dir][m][l][k]: coefficient of t^k in (t + PB)^m (t + PA)^l.
  double f[3][3][5][7];
  // v[dir][m][l][nu][j]: nuclear-attraction factor of F_nu as a polynomial in PQ^j.
  double v[3][3][3][5][5];
};

void setupPair(double a, const double A[3], double b, const double B[3], double ca1, double ca2, double cb1,
               double cb2, PrimPair& pp);
void gpcoef(int cls, PrimPair& pp);
void ovlacc(int cls, bool sameShell, double sqrtPiP, const PrimPair& pp, double kab, double* sblk);
void stacc(int cls, bool sameShell, double sqrtPiP, const PrimPair& pp, double kab, double a, double* sblk,
           double* tblk);
void vprep(int cls, PrimPair& pp);
void vnucacc(int cls, bool sameShell, const PrimPair& pp, const double* pref, const double* fm, std::int32_t ncen,
             const double* qpx, const double* qpy, const double* qpz, double* vblk);

}  // namespace qv::basis

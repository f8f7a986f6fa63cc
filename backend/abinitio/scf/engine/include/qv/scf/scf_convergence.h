// Convergence aids of the SCF iterations: electronic energy, RMS density change, density damping,
// DIIS extrapolation of the Fock matrix (closed and open shell) and <S**2> of a UHF wave function.
// Packed triangles hold the lower triangle row by row; full matrices are n x n by columns.
// Nothing here allocates: histories, the DIIS matrix and work matrices come from the caller.
#pragma once

#include <cstdint>

namespace qv::scf {

// Slots of the DIIS history.
inline constexpr int kDiisSlots = 10;
// The DIIS matrix is (kDiisSlots + 1) x (kDiisSlots + 1), column-major.
inline constexpr int kDiisDim = kDiisSlots + 1;

// 1/2 sum P (H + F) over the full matrices, from packed H, F, P; packIndex: n x n positions.
double elecener(std::int32_t n, const double* H, const double* F, const double* P,
                const std::int64_t* packIndex);
// sqrt(sum (A - B)^2 / len).
double rmsdens(std::int64_t len, const double* A, const double* B);
// Pnew <- Pnew + f (Pold - Pnew).
void dampdens(std::int64_t len, double f, double* Pnew, const double* Pold);

// Pulay's DIIS over the last ten Fock matrices. Fhist, Ehist: 10 slots of d doubles; X: the n x n
// orthogonalising matrix (X^T S X = 1), the error vectors X^T (S P F - F P S) X being taken in its
// orthonormal basis; W: four n x n work matrices; B: the 11 x 11 DIIS matrix (kept by the caller for
// the whole run); k: the step counter (1 at the start of a run or of a new history, advanced here).
// Fout receives the extrapolated matrix and emax the largest element of the current error S P F -
// F P S in the atomic basis; threads: the run's, which share its products. A zero pivot of the DIIS system prints "Error in DIIS.  Matrix cannot
// be inverted" and ends the job with status 1.
void diisrhf(const double* F, double* Fhist, std::int32_t& k, std::int32_t n, const double* P,
             const double* S, const double* X, double* W, double* Ehist, double* B, double* Fout, double& emax,
             std::int64_t d, int threads = 1);
// The same for two spins with one set of coefficients; slots hold 2d doubles (alpha, then beta).
// Each spin: its Fock matrix F, density P and output Fout.
struct DiisSpin {
  const double* F;
  const double* P;
  double* Fout;
};
void diisuhf(DiisSpin alpha, DiisSpin beta, double* Fhist, std::int32_t& k, std::int32_t n, const double* S,
             const double* X, double* W, double* Ehist, double* B, double& emax, std::int64_t d, int threads = 1);

// <S**2> from the occupied alpha and beta orbitals (the first Na and Nb columns of Ca and Cb) and
// the packed overlap S; W1, W2: n x n work.
double spinsq(std::int32_t Na, std::int32_t Nb, std::int32_t n, const double* Ca, const double* Cb,
              const double* S, double* W1, double* W2);

}  // namespace qv::scf

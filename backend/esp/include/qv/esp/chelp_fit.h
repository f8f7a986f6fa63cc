// Charges on a list of fit centres fitted to the electrostatic potential at a set of points under
// the total-charge condition (chelpfit and its helpers), the fit's statistics and multipoles
// (chelpstat, chelpmom, pqmoments, chelpqext) and its charge table. Units: bohr, hartree per
// elementary charge, elementary charges. Arrays are 0-based pointers. Output goes to channel 6.
// The statistics bins, moment blocks and table scratch are per thread; not reentrant.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/esp/chelp_settings.h"

namespace qv::esp {

// Gauss-Jordan inverse in place with full pivoting of the n x n column-major matrix a (leading
// dimension n). flag = 1 when complete, 0 (and a partly reduced matrix) at an exactly zero pivot.
// rowPivot, colPivot: n integers of scratch.
void lusolve(double* a, std::int32_t n, double& flag, std::int32_t* rowPivot, std::int32_t* colPivot);

// Lower triangle (with the diagonal) of sum_i 1/(r_ij r_ik) into the n x n block of A (leading
// dimension n+1) and sum_i V_i/r_ij into b; row and column n+1 stay zero.
void chelpnorm(std::int32_t n, const double* centres, std::int32_t npts, const double* x,
               const double* y, const double* z, const double* pot, double* A, double* b);

// Bordered solve on m-1 kept centres (m = kept + multiplier): reducedCharges gets m values.
// status -1 (and the message) at a zero pivot.
void chelpsolve(std::int32_t kept, const double* centres, double charge, std::int32_t npts,
                const double* x, const double* y, const double* z, const double* pot, std::int32_t m,
                double* reducedCharges, std::int32_t& status);

// Charges averaged over symmetry-equivalent centres; equiv holds 48 images per centre (entry
// k + 48 j, 0-based, the image of centre j under operation k), 1-based atom numbers.
void chelpsym(std::int32_t n, std::int32_t nops, const std::int32_t* equiv, double* charges);

// What one fit reads.
struct ChelpFitInput {
  double charge = 0.0;                 // total charge Q
  std::int32_t n = 0;                  // fit centres
  const std::int32_t* kinds = nullptr; // atomic number on an atom's first centre, 0 on an extra one
  std::int32_t symFlag = 0;            // bit 0: average over equivalent atoms
  std::int32_t nops = 1;
  const std::int32_t* equiv = nullptr; // 48 per atom
  // As this pass runs them: fitMode after any small-memory fallback, extraCentres the pass's model.
  ChelpSettings settings;
  const double* centres = nullptr;     // 3 per centre
  std::int32_t npts = 0;
  const double* x = nullptr;
  const double* y = nullptr;
  const double* z = nullptr;
  double* pot = nullptr;               // npts + 1 slots; the last receives Q in modes 2 and 3
  const double* weights = nullptr;     // npts + 1 slots when settings.weights > 0
  const char* labels = nullptr;        // 8 characters per atom
  // Modes 2 and 3: design matrix and left singular vectors, (npts+1)(n+1) words each. Null in
  // modes 0 and 1.
  double* design = nullptr;
  double* left = nullptr;
};

// What one fit gives: charges (n + 1 slots), the mapping vector of mode 1 (n + 1 entries, 0 for
// a removed centre), the status (-1 when the reduced refit of mode 1 is singular; the charges are
// then not set) and 10 words of atomic multipoles per atom.
struct ChelpFitOutput {
  double* charges = nullptr;
  std::int32_t* mapping = nullptr;
  std::int32_t status = 0;
  double* atomicMM = nullptr;
  std::int32_t natoms = 0;  // atoms of atomicMM
};

void chelpfit(const ChelpFitInput& in, ChelpFitOutput& out);

// Charge table and atomic multipoles of the fit's centres (the last stage of chelpfit).
void chelptable(const ChelpFitInput& in, const ChelpFitOutput& out);

// Multipoles of point charges about an origin (debye, debye A, debye A^2, debye A^3).
struct PointMoments {
  double charge = 0.0;
  double dipole[3] = {};
  double second[9] = {};   // XX, Qxx, Qyy, Qxy, YY, Qzz, Qxz, Qyz, ZZ
  double octupole[27] = {};  // 3x3x3, first index fastest, non-decreasing entries only
  double hexadecapole[15] = {};  // xxxx, xxxy, xxxz, xxyy, xxyz, xxzz, xyyy, xyyz, xyzz, xzzz, yyyy, yyyz, yyzz, yzzz, zzzz
};
PointMoments pqmoments(std::int32_t n, const double* coords, const double* charges, const double* origin);
// Octupole entry of indices i <= j <= k (1 x, 2 y, 3 z).
inline double octupoleAt(const PointMoments& m, int i, int j, int k) {
  return m.octupole[(i - 1) + 3 * (j - 1) + 9 * (k - 1)];
}

// RMS and relative RMS deviation of the fitted charges' potential (kcal/mol), printed at level pl.
void chelpstat(std::int32_t n, const double* centres, std::int32_t npts, const double* pot, const double* x,
               const double* y, const double* z, const double* charges, double& rms, double& prms,
               std::int32_t printLevel);
void chelpmom(std::int32_t n, const double* centres, const double* charges, std::int32_t printLevel);
// Most negative atomic charge (from 100) and most positive hydrogen charge (from -100).
void chelpqext(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* charges, double& qminus,
               double& qplus);

}  // namespace qv::esp

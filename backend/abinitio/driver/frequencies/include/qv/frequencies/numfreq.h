// Numerical frequencies: the Cartesian Hessian (hartree/bohr^2) by differences of analytic
// gradients over the symmetry-unique atoms (central ones, then five-point ones along the modes
// below 50 cm-1), and the dipole derivatives (DIPDERIV), with a
// checkpoint after every displaced atom and a restart from one. Also rstfreq (the checkpoint
// read back), fillhess (rows of the equivalent atoms) and rotback.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qv/chem/molecule_view.h"
#include "qv/frequencies/energy_step.h"
#include "qv/frequencies/frequency_settings.h"
#include "qv/frequencies/reference_symmetry.h"

namespace qv::frequencies {

// The Hessian rows of a checkpoint and the molecule it belongs to.
struct FreqCheckpoint {
  // The archive's atom count, and its atoms (bohr) when they could be read.
  chem::MoleculeAtoms molecule;
  std::int32_t completed = 0;  // symmetry-unique atoms done
  std::string group;           // three characters, as written
  std::vector<double> hessian; // 3n x 3n by columns
};

// The frequency run of one job.
struct FreqJob {
  std::int32_t n = 0;
  const std::int32_t* elementNumbers = nullptr;
  double* X0 = nullptr;  // reference geometry, bohr; displaced in place and restored
  ReferenceSymmetry symmetry;
  // With RESTART: the checkpoint read by rstfreq (null without RESTART).
  const FreqCheckpoint* restart = nullptr;
  // Writes the checkpoint archive (H in its current state, completed unique atoms); returns the
  // path written. Empty with NOARC.
  std::function<std::string(const double* H, std::int32_t completed)> checkpoint;
};

struct FreqResult {
  bool dipoles = false;  // D holds dipole derivatives (DIPDERIV was stored)
  std::int32_t energyCalls = 0;
};

// H: 9 n^2 words, D: 9 n words (per coordinate d mu_x, d mu_y, d mu_z in a.u.). The displaced
// SCFs start from the reference point's orbitals unless settings.guessAll. SCF failure ends the job with
// status 29, a checkpoint that is not this molecule's with status 1, a termination request after
// an atom's checkpoint with status 14.
FreqResult numfreq(const FreqJob& job, const FrequencySettings& settings, EnergyStep& step, double* H,
                   double* D);

// The checkpoint of the previous archive (PREVARC), read for a restart of n atoms. A missing
// archive, no HESSIAN section, another parameter count or a truncated section end the job with
// their message and status 1.
FreqCheckpoint rstfreq(std::int32_t n);

// Rows of the non-unique atoms from those of the unique atoms (H by columns, 3n x 3n).
void fillhess(std::int32_t n, const std::vector<std::int32_t>& unique, std::int32_t nop, const std::int32_t* NEQA,
              const double* ops, double* H);

// Each 3-vector v of V becomes T^T v, T stored by columns (the symmetry frame as the search stores it).
void rotback(std::int32_t count, const double* T, double* V);

// The debye-per-atomic-unit divisor of the dipole derivatives (2.542 in single precision).
inline constexpr double kDebyePerAu = static_cast<double>(2.542f);

}  // namespace qv::frequencies

// The class dispatcher of d quartets in canonical order (dgclass): primitive loops with their pair
// and quartet screens, Rys roots, the factor table, one derivative table per derivative set on the
// path of the quartet's coincidence code, and the contraction of the tables with the quartet lists
// (dgsum2, dgsum3, dgsum4, dgsum4b). The result is the quartet gradient in the local frame: three
// slots for the atoms of positions 1-3 (position 4 follows by translational invariance).
#pragma once

#include <array>
#include <cstdint>

#include "d_quartet_lists.h"
#include "gradient_shells.h"

namespace qv::gradient {

// Contractions of one primitive quartet, added into the slots (F the factor table, T derivative
// tables, W the coefficient products by combination, bs the block size, n the root count, thr
// the contraction threshold: dgsum3/4/4b use a term only when |W[c] value| > thr, dgsum2 every term).
// dgsum2: list 1 x, list 2 y, list 3 z derivatives. dgsum3/dgsum4: list 1 the y derivatives, list 2
// the x and z derivatives. dgsum4b: one list, every derivative.
void dgsum2(double g[3], const double* F, const double* T, const double* W, const DgQuartetList& l1,
            const DgQuartetList& l2, const DgQuartetList& l3, int bs, int n, double thr);
void dgsum3(double g1[3], double g2[3], const double* F, const double* T1, const double* T2, const double* W,
            const DgQuartetList& l1, const DgQuartetList& l2, int bs, int n, double thr);
void dgsum4(double g[9], const double* F, const double* T1, const double* T2, const double* T3,
            const double* W, const DgQuartetList& l1, const DgQuartetList& l2, int bs, int n, double thr);
void dgsum4b(double g[9], const double* F, const double* T1, const double* T2, const double* T3,
             const double* W, const DgQuartetList& l1, int bs, int n, double thr);

// Which canonical centres share an atom (1-14, as the paths of dgclass take them; another value
// runs code 1): from the four positions' atom numbers. 0 when all four share one atom.
int dgcoincidence(const std::int32_t atom[4]);

// One canonical position as dgclass reads it.
struct DgPosition {
  std::int32_t index = 0;  // shell number: the same shell at positions 1 and 2 folds the bra loop
  const GradShell* shell = nullptr;
  double centre[3] = {};  // molecular frame
  std::int32_t atom = 0;  // 0-based
};

// Screens of dgclass; the defaults are the dispatcher's own values.
struct DgScreens {
  double pairLow = 1e-12;     // a primitive pair below this estimate is dropped
  double pairHigh = 1e-6;     // a pair below this meets only ket pairs at or above it
  double contraction = 1e-9;  // divided by the primitive quartet's prefactor
};

struct DgClassInput {
  std::int32_t cls = 7;
  std::int32_t code = 1;
  double weight = 1.0;
  double bound = 0.0;                         // the list builder's screening bound
  double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // into the local frame, column-major
  std::int32_t frameCode = 1;
  DgPosition pos[4];
  const DgQuartetList* lists[3] = {nullptr, nullptr, nullptr};
  std::int32_t selectMode = 0;  // 1: only quartets with a selected atom count
  const std::int32_t* selected = nullptr;
  DgScreens screens;
};

// Clears g (9 doubles) and adds the quartet's derivative terms in the local frame.
void dgclass(const DgClassInput& in, double g[9]);

}  // namespace qv::gradient

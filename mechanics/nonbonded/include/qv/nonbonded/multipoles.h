// Spherical-harmonic multipole expansions to order 7: 36 complex coefficients X(l, m), m >= 0,
// stored as 72 doubles at 2k, 2k + 1 with k = l(l + 1)/2 + m; X(l, -m) = (-1)^m conj X(l, m).
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/oct_grid.h"
#include "qv/nonbonded/pair_kernel_args.h"

#include <cstdint>
#include <vector>

namespace qv::nonbonded {

inline constexpr int kMultipoleOrder = 7;
inline constexpr int kMultipoleTerms = 36;

// The normalisation tables (idempotent; process-wide constants once filled).
void setupFMA();
// Regular solid harmonics R(l, m) of (x, y, z).
void fillM(double x, double y, double z, double* out);
// P2M: adds sum q_j R(l, m)(r_j - centre) over the atoms to out.
void p2m(std::int32_t count, const std::int32_t* atoms, const double* coords, const double* charges,
         const double* centre, double* out);
// The expansion in (about c) moved to c + shift, into out.
void M2M(const double* in, double* out, const double* shift);

// The local expansion about a target centre of a multipole expansion about a source centre,
// d = target - source, written into local (zeros and a warning when d = 0).
void multipoleToLocal(const double* multipole, double* local, const double* d);
// The two halves of multipoleToLocal: the irregular harmonics of d (72 doubles, d != 0), and the
// local expansion they make of a multipole expansion. The second is linear in the harmonics, so
// the harmonics of many source positions (a lattice of images) can be summed and applied once.
void irregularHarmonics(const double* d, double* out);
void localFromIrregular(const double* multipole, const double* irregular, double* local);
// The potential of a local expansion at offset p from its centre and, when grad is given, its
// gradient; exact and finite everywhere, on the polar axis and at the centre included.
double evalLocal(const double* local, const double* p, double* grad);

// The cell chains of the grid hold charge groups: the expansions walk every atom of each group
// (groupFirst[g]..groupLast[g]); with no groups given the chain entries are atoms.
struct GroupRanges {
  std::int32_t count = 0;
  const std::int32_t* first = nullptr;
  const std::int32_t* last = nullptr;
};

// Upward pass: every leaf's expansion about its charges' weighted centre, then every coarser
// node's from its children. charges null: all expansions zero.
void generateMultipoles(mm::OctGrid* grid, const double* coords, const double* charges,
                        const GroupRanges& groups);
// Adds 1/2 x 332.0716 q phi of the leaf's atoms to energy and, with wantGrad, 332.0716 q grad phi
// to their gradient.
void L2P(const mm::OctGrid* grid, std::int32_t head, const double* centre, const double* local,
         const double* coords, const double* charges, std::int32_t wantGrad, double* energy, double* grad,
         const GroupRanges& groups);
// The non-empty leaf cells below node (of level) in child order; the list grows as needed.
void allLeafs(const mm::OctGrid* grid, std::int32_t level, std::int32_t node,
              std::vector<std::int32_t>* list);

// Direct sum between the atoms of one cell (chain from head) and those of the listed cells: half
// of each pair's plain Coulomb and buffered 14-7 (tapered from the record's vdwOn to vdwOff)
// energy, and the gradient and diagonal blocks of the home cell's atoms only. Returns the pairs.
// Reads wants.grad and wants.hess, out's energies, gradient and diagonal blocks.
std::int32_t P2P(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* cells,
                 std::int32_t cellCount, const mm::PairList* exclusions, const double* coords,
                 const PairTables& tables, const PairWants& wants, const PairOutput& out,
                 const mm::MmCalcData* cd, const GroupRanges& groups);

}  // namespace qv::nonbonded

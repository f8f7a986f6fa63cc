// Electrostatic potential of a Gaussian-basis wave function at points: the electronic part by
// McMurchie-Davidson with the density folded into one short polynomial per primitive pair, the
// second-order polarisation energy of a unit charge, the nuclei, and the driver that walks the
// points in blocks of 128 (blocks run on OpenMP threads; results do not depend on their number).
// Single precision; bohr in, kcal/mol out of the driver, atomic units out of the block routines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"

namespace qv::graphics::potential {

inline constexpr int kBlockPoints = 128;
inline constexpr float kKcalPerHartree = 627.51f;

// Receives each finished message line of the potential routines.
using MessageSink = std::function<void(const std::string&)>;

// The wave function as the potential reads it. Arrays are 0-based pointers; shell records keep
// their 1-based primitive and atom numbers. Contractions: s, p, d, f per primitive, the d one
// normalising the xx component.
struct WaveFunctionView {
  chem::MoleculeViewF atoms;  // bohr; the nuclear term takes each atom's core charge
  std::int32_t basisCount = 0;
  std::int32_t shellCount = 0;
  const chem::ShellRecord* shells = nullptr;
  const float* exponents = nullptr;
  const float* contractions = nullptr;
  // -1 every shell pair; anything else only pairs on one atom (semi-empirical wave functions).
  std::int32_t oneCentreFlag = -1;
  // Closed-shell orbitals for the polarisation potential: orbitalCount columns of basisCount.
  const float* orbitals = nullptr;
  const float* orbitalEnergies = nullptr;
  std::int32_t orbitalCount = 0;
  std::int32_t occupiedCount = 0;
};

// pairClass of two shell types with the lower first: SS 1, SL 2, SD 3, LL 4, LD 5, DD 6; 0 otherwise.
int pairClass(std::int32_t typeA, std::int32_t typeB);

// Words of driver workspace the callers reserve for a basis.
std::int64_t potentialWorkspaceWords(std::int32_t basisCount, std::int32_t shellCount);
// Words the driver needs (its internal check: need + 1667 <= given).
std::int64_t potentialWorkspaceNeed(const WaveFunctionView& wave);

// result[k] += -s sum_{mu nu} D_mu_nu <mu| 1/|r - Q_k| |nu> over a Cartesian basis (S, L, Cartesian D
// shells; cartFirst: first Cartesian function of each shell, cartIndex: nCart x nCart packed
// positions, 1-based). n points at most kBlockPoints.
void elpotBlock(const WaveFunctionView& wave, const std::int32_t* cartFirst, std::int32_t nCart,
                const std::int64_t* cartIndex, const float* cartDensity, float chargeFactor, std::int32_t n,
                const float* x, const float* y, const float* z, float* result);

// result[k] += E2(Q_k) = 2 sum_o sum_v (C_o^T V(Q_k) C_v)^2 / (e_o - e_v), hartree, over the basis in
// its own form (pure shells through the d transform). Pairs of equal energies are skipped.
void polpotBlock(const WaveFunctionView& wave, std::int32_t n, const float* x, const float* y, const float* z,
                 float* result);

// Potential in kcal/mol added to out (callers clear it), then all of out multiplied by 627.51.
// variant 3: nuclei and electrons; 5: polarisation only; 6: both. density: packed lower triangle
// over the basis as stored. Returns 0; 2 when the workspace is too small or the basis has shells
// the integrals do not cover (message printed through print when given).
int elpotDriver(const WaveFunctionView& wave, std::int64_t workspaceWords, const float* density,
                float chargeFactor, std::int32_t npts, const float* x, const float* y, const float* z,
                float* out, std::int32_t variant, const MessageSink& print = {});

}  // namespace qv::graphics::potential

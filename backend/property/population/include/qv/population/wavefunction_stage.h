// The wave-function stage of the properties back end: one call that forms the overlap matrix of
// the archive basis, edits the orbitals on request, builds the densities, and runs the dipole,
// the population analyses (Mulliken, natural atomic orbitals and populations, natural bond
// orbitals), bond orders and their classes, storing their properties.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"
#include "qv/integrals/overlap_matrix.h"
#include "qv/population/natural_bonds.h"
#include "qv/population/natural_orbitals.h"

namespace qv::population {

struct WavefunctionInput;
struct WavefunctionResult;

struct WavefunctionOptions {
  std::int32_t mullikenPopulations = 1;  // MULPOP: 0 off, 1 default, 2 printed
  std::int32_t qsar = 1;       // QSAR
  std::int32_t pop = 1;        // POP: natural populations (0 off)
  std::int32_t nbo = 0;        // NBO level
  std::int32_t bondorder = 0;  // BONDORDER
  std::int32_t dipole = 1;     // DIPOLE (0 after NODIPOLE)
  std::int32_t moments = 0, elcharge = 0;
  std::int32_t exchange = 0;   // EXCHANGE: 1 A, 2 B, 3 AB, 4 MIX
  std::int32_t deorthog = 0;   // DEORTHOG
  std::int32_t posthf = 0;     // 2: add the archive's correlated density
  std::int32_t printLevel = 1;
  std::int32_t noSymmetry = 0;
  std::int32_t pseudopotential = -1;  // the archive's pseudopotential setting (-1 none)
  std::string basisName;              // the archive's basis name (LANL2 minimal sets)
  std::int32_t ignoreWarnings = 0;    // IGNORE_WARN: the NBO table of a best-guess structure
  std::int32_t printNbo = 0;          // PRINTNBO: the NAO and NAO-to-NBO matrices through printMatrix
  std::int32_t villar = 0;            // the Villar bit of LOGP: the villar hook after the Mulliken charges
  // The driver's own steps inside the stage, each called at its place when set.
  std::function<void(const std::vector<double>& packedOverlap)> afterOverlap;
  std::function<void(const WavefunctionInput&, const std::vector<double>& packedOverlap)> beforeDensities;
  std::function<void(const WavefunctionInput&, const WavefunctionResult&)> villarHook;
  std::function<void(const double* square, std::int32_t n)> printMatrix;
  std::function<void(const WavefunctionInput&, const WavefunctionResult&)> afterPopulations;
};

struct WavefunctionInput {
  chem::MoleculeAtoms atoms;              // bohr; the core charges are always filled
  std::vector<std::string> atomLabels;    // 8 characters each
  std::vector<std::string> functionNames; // 12 characters each; built from the labels when empty
  std::vector<chem::ShellRecord> shells;        // the archive's; pure flags come back harmonised
  std::vector<double> exponents;
  std::vector<chem::PrimCoefRecord> coefficients;
  std::int32_t nbf = 0, nmo = 0;
  std::int32_t openShell = 0, nAlpha = 0, nBeta = 0;
  std::vector<double> alphaMOs, betaMOs;  // nbf x nmo, column-major
  std::vector<double> postAlpha, postBeta;  // packed correlated densities (POSTHF 2)
  std::int32_t methodCode = -1;           // -1 not semi-empirical
  std::int32_t basisKind = -1;            // negative: a general basis
  std::int32_t symmetry = 0;              // the point group's symmetry word
  const double* givenDipole = nullptr;    // debye: a basis without primitives takes its dipole from here
  integrals::OverlapSymmetry pointGroup;
  std::vector<double> exposedAreas;       // empty: all zero
  std::vector<std::int32_t> bondTypes;    // natoms x natoms row by row (BONDORDER > 3)
  std::int64_t workLimit = 1LL << 40;     // words the driver grants
};

struct WavefunctionResult {
  std::vector<double> S;                      // packed overlap
  std::vector<double> densityAlpha, densityBeta;  // packed; alpha is the total of a closed shell
  std::vector<double> mulliken;               // charges per atom (empty when not run)
  std::vector<double> mullikenBondOrders, lowdinBondOrders;  // natoms x natoms
  std::vector<double> valence, freeValence;
  std::vector<double> natural;                // natural charges per atom (empty when not run)
  NaoResult nao;
  NboResult nboAlpha, nboBeta;                // alpha (closed: total) and beta NBOs
  std::vector<double> nboCoefAlpha, nboCoefBeta;  // NBOs over the basis functions (T U)
  std::vector<double> nboBondOrders;          // natoms x natoms, symmetric (both spin sets added)
  std::int32_t nboStatus = -1;                // 0, 33, 99; -1 when not run
  std::string nboMessage;                     // the message of a status other than 0
  double dipole[3] = {0, 0, 0};
  std::int32_t dipoleComputed = 0;
};

// Returns 0, or 1 when the basis cannot carry the wave function (its function count after the
// pure flags are made uniform is not the archive's): the reason is printed, nothing analysed.
std::int32_t wavefunctionStage(WavefunctionInput& in, const WavefunctionOptions& options, WavefunctionResult& out);

}  // namespace qv::population

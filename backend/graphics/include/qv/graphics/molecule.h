// The molecule and wave function of a graphics run as loaded from the job's archive: the atoms
// (chem::MoleculeAtomsF: atomic numbers, core charges, coordinates in bohr), Gaussian shells and primitives
// (exponents in bohr^-2, contraction coefficients as stored, s/p/d/f parts per primitive), orbital
// coefficients and energies (hartree) per spin, post-HF correction densities, atomic charges (electrons) and
// the molecule's named density matrices (packed lower triangles, single precision).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "qv/chem/molecule_view.h"

namespace qv::graphics {

// One shell as the archive gives it (five integers, 1-based references).
struct ShellRecord {
  int32_t shellType = 0;        // 0 s, 1 p-type, 2 d-type, 3 f-type
  int32_t primitiveNumber = 0;  // primitives of the shell
  int32_t firstPrimitive = 0;   // 1-based index into exponents / contractions
  int32_t shellAtom = 0;        // 1-based atom
  int32_t shellForm = 0;        // p-type: 0 L shell (s,px,py,pz), 1 p shell; d/f: 0 Cartesian, 1 pure
};
// Basis functions of a shell: s 1; L 4; p 3; d 6 or 5 pure; f 10 or 7 pure.
int shellFunctionCount(const ShellRecord& s);

// A named density matrix: element (i, j), 1 <= j <= i <= n, at i(i-1)/2 + j - 1. A molecule without
// basis functions has one zero value. Contractions over the triangle weight off-diagonals by 2.
struct DensityMatrix {
  std::string name;  // empty: no name (never found by name)
  std::vector<float> values;
};

enum MoleculeKind : int32_t { kWaveFunction = 1, kNoWaveFunction = 2, kAbbreviated = 3 };

// The atoms (atomic numbers, core charges, bohr coordinates in the archive's single precision)
// are the shared molecule record; the rest is the wave function and what the archives add.
struct GraphMolecule {
  chem::MoleculeAtomsF atoms;
  int32_t basisCount = 0;  // 0 for kind 3
  int32_t shellCount = 0;
  int32_t primitiveCount = 0;
  int32_t charge = 0;
  int32_t multiplicity = 1;
  int32_t orbitalCount = 0;      // orbitals stored per spin
  int32_t kind = 0;              // MoleculeKind
  int32_t semiEmpiricalSet = 0;  // 0 MNDO(D), 1 AM1 (and RM1), 2 PM3(D), -1 other; 0 for kinds 2, 3
  int32_t unrestricted = 0;
  int32_t alphaCount = 0;  // restricted: doubly occupied orbitals; unrestricted: alpha electrons
  int32_t betaCount = 0;
  float energy = 0;
  float energy2 = 0;
  std::string name;

  // atoms.z is 1..86 (0 never stored); atoms.coreCharges is always filled, per atom.

  // Atomic charges from the property archive; empty when the record is absent.
  std::vector<float> espCharges;
  std::vector<float> mullikenCharges;
  std::vector<float> naturalCharges;
  std::vector<float> mmCharges;
  std::vector<float> mmVdwRadii;  // Ångström

  // Kind 1 only.
  std::vector<ShellRecord> shells;
  std::vector<int32_t> atomShells;   // per atom: first shell (1-based, 0 none), further shells (-1 none)
  std::vector<float> exponents;      // per primitive
  std::vector<float> contractions;   // 4 per primitive: s, p, d, f part
  std::vector<float> alphaEnergies;  // basisCount entries, 0 from orbitalCount on
  std::vector<float> alphaOrbitals;  // orbital k, function i at k*basisCount + i (0-based)
  std::vector<float> betaEnergies;   // empty when restricted
  std::vector<float> betaOrbitals;
  std::vector<float> postHFAlpha;  // packed triangle; empty when absent
  std::vector<float> postHFBeta;

  // Named density matrices; a deque so that references stay valid as the list grows.
  std::deque<DensityMatrix> densities;

  // Caches of the surface evaluators, built on first use and kept for the run.
  std::shared_ptr<void> atomCellGrid;
  std::shared_ptr<void> marbleCellGrid;
  std::vector<float> marbles;  // x, y, z per probe position, bohr

  int32_t maxCoreZ = 0;
  int32_t deckPrintLevel = 0;
  std::string method;     // at most 8 characters
  std::string basisName;  // at most 31 characters

  // Set by the loader: the orbitals cannot be evaluated (f shells, or a semi-empirical method
  // without shipped Slater exponents); wave-function requests then fail with this message.
  std::string waveFunctionRefusal;
  // Set when the method and basis name a numerical-basis wave function.
  bool numericalBasis = false;
  // The numerical basis built for this molecule (or its failure), kept for the run.
  std::shared_ptr<void> numericalBasisData;

  int32_t densityCount() const { return static_cast<int32_t>(densities.size()); }
};

// Valence charge of element z under a basis word (semi-empirical, effective-core columns).
int32_t coreCharge(const std::string& basisWord, int32_t z);

// Sets the sign of every orbital of one spin in place (first decisive heavy-atom s coefficient
// positive, else the largest coefficient).
void fixMOSigns(const GraphMolecule& m, std::vector<float>& orbitals);

// First function (0-based) of each shell and the total function count.
std::vector<int32_t> shellFirstFunctions(const GraphMolecule& m, int32_t* total = nullptr);

}  // namespace qv::graphics

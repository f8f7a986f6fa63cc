// What passes between qv_kelvo and its psi4 driver: the request it writes, the result it reads
// back and checks against that request, and the wave function put into our order of functions.
#pragma once

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "qv/chem/basis_set.h"

namespace qv::engines {

struct DriverRequest {
  int natoms = 0;
  std::vector<std::int32_t> z;
  std::vector<double> bohr;
  int charge = 0, multiplicity = 1;
  std::string reference, method;  // psi4's words
  std::string basisName;          // psi4's name when basisText is empty
  std::string basisText;          // our record in psi4's form
  bool pure = false;
  std::string task = "energy";    // "energy" or "optimize"
  bool frequencies = false;
  bool transitionState = false;   // optimise towards a first-order saddle point
  double step = 0.005;            // bohr
  bool freezeCore = false;
  std::string mp2Type;            // "conv", "df" or empty
  bool gradientByEnergies = false;
  std::vector<int> frozenAtoms;   // 1-based
  // Held values of psi4's optimiser ("1 2 1.5", "1 2 3 104.5", "1 2 3 4 90.0": Angstrom, degrees).
  std::vector<std::string> fixedDistances, fixedBends, fixedDihedrals;
  std::string recipe;              // "G1", "G2" (task "gn")
  bool recipeOptimise = false;     // the geometry steps first (OPT G2)
  std::vector<double> masses;      // per atom, for psi4's frequencies; empty: psi4's
  std::vector<double> startHessian;  // 3n x 3n (hartree/bohr^2) for the first step, or empty
  std::int64_t memoryBytes = 0;
};

std::string requestJson(const DriverRequest& request);

struct DriverShell {
  int center = 0, l = 0, first = 0, count = 0;
  bool pure = false;
  std::vector<double> exponents, coefficients;  // as psi4 read them
};

struct SpinOrbitals {
  std::vector<double> energies;      // nmo
  std::vector<double> coefficients;  // nmo orbitals of nbf, orbital by orbital
};

struct DriverResult {
  std::string refusal;  // the driver's own "cannot" (a basis beyond d), or empty
  int nbf = 0, nmo = 0;
  double energy = 0, scfEnergy = 0;
  std::vector<double> bohr, dipole;
  std::vector<DriverShell> shells;
  std::vector<double> overlapDiagonal;
  SpinOrbitals alpha, beta;
  bool hasBeta = false;
  std::vector<double> hessian, dipoleDerivatives;  // 3n x 3n; 3n x 3 (au)
  // A reaction path (task "irc"): its points from one end to the other, the saddle among them.
  struct PathPoint {
    std::vector<double> bohr;
    double energy = 0, scfEnergy = 0;
    SpinOrbitals alpha, beta;
  };
  std::vector<PathPoint> path;
  int saddle = 0;
  // The G1/G2 steps (task "gn"): the component energies by name ("hf", "mp2", "mp4", "qcisd(t)",
  // "mp2+", "mp4+", "mp2 2df", "mp4 2df", "mp2 large") and the HF/6-31G(d) frequencies (cm-1).
  std::vector<std::pair<std::string, double>> recipeEnergies;
  std::vector<double> recipeFrequencies;
};

// Parses and checks the result: complete for this request (atoms, orbitals of both spins when
// unrestricted, Hessian and dipole derivatives when frequencies were asked, every point of a
// reaction path with its orbitals), counts that agree, every number finite. False with why
// otherwise.
bool readDriverResult(const std::string& text, const DriverRequest& request, DriverResult& result, std::string& why);

// Our basis record for psi4's shells (psi4-data bases): S, P (p only) and D shells, pure d when
// psi4's are. False when a shell is above d or the record has no room.
bool basisFromShells(const std::vector<DriverShell>& shells, chem::BasisSet& basis, std::string& why);

// Puts psi4's orbital coefficients into our order and normalisation: atom by atom in the shell
// order of basis, p x y z, Cartesian d xx yy zz xy xz yz, pure d z2, x2-y2, xy, xz, yz, every function
// unit-normalised. False with why when psi4's shells are not those of the record.
bool mapOrbitals(const DriverResult& result, const chem::BasisSet& basis, const SpinOrbitals& psi4Orbitals,
                 SpinOrbitals& orbitals, std::string& why);

// The finished Hessian of an archive's text (3n x 3n, hartree/bohr^2, full) and the label of its
// section (the method or basis that made it). False with why when the archive holds none for n
// atoms, or only the partial one of an unfinished frequency run.
bool archivedHessian(const std::string& archiveText, int natoms, std::vector<double>& hessian, std::string& label,
                     std::string& why);

}  // namespace qv::engines

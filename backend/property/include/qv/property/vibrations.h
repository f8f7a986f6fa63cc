// Vibrational analysis of the properties back end: the archive's Cartesian Hessian becomes
// harmonic frequencies, reduced masses, labelled normal modes, IR intensities and, for a frequency
// job, the thermodynamic table; everything is printed and stored in the property dictionary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/molecule_view.h"
#include "qv/io/prop_dict.h"
#include "qv/property/prop_settings.h"
#include "qv/property/thermo.h"

namespace qv::property {

// The molecule's point group in the frame of the coordinates: name (three upper-case characters),
// principal order, operations (nine numbers each, image of x = row-by-row product), and the image
// atom of every atom under every operation (kMaxOps slots per atom, atoms from 1).
struct PropPointGroup {
  std::string name = "C1 ";
  std::int32_t order = 1;
  std::int32_t nop = 1;
  std::vector<double> ops;
  std::vector<std::int32_t> NEQA;
};

// The printed name of a group ("CNV", 3 -> "C3v"; the text needs four characters): the symmetry
// library's printableGroupName. pgnamc leaves a name of length 1 or 2 alone.
void pgnam(char* name, std::int32_t order);
void pgnamc(char* name, std::int32_t order, std::int32_t length);
// The operations that move the atoms differently (the identity first): the symmetry library's
// orbsymcls. Returns their count; NEQA columns and matrices in the group's layout.
std::int32_t uniqops(std::int32_t natoms, const PropPointGroup& group, std::vector<std::int32_t>& NEQA,
                     std::vector<double>& ops);

// The group of a geometry by the symmetry search, with the operations turned back into the frame
// of the coordinates given (so nothing else need be rotated).
// With tidied given (3 natoms values), it receives the coordinates made exactly symmetric: cleaned
// in the symmetry frame, where the coordinate planes and axes are the group's, and the cleaning
// carried back into the frame given; a copy of bohr when the group is C1.
PropPointGroup findPointGroup(std::int32_t natoms, const std::int32_t* z, const double* bohr, double tolerance,
                              double* tidied = nullptr);
// The trivial group.
PropPointGroup trivialGroup(std::int32_t natoms);
// True for the groups other than C1 whose representations are all one-dimensional.
bool oneDimensionalGroup(const std::string& name, std::int32_t order);

struct VibInput {
  chem::MoleculeView atoms;            // bohr
  const double* masses = nullptr;      // amu
  std::vector<std::string> labels;     // atom labels (8 characters shown)
  const PropPointGroup* group = nullptr;
  std::int32_t useSymmetry = 1;        // 0 under NOSYMTRY
  std::int32_t foreign = 0;            // 1 for an archive of the foreign type
  std::string jobKind = "FREQ";        // the archive's frequency field
  FrequencySettings settings;          // the frequency level, modes, scale and the thermochemistry
  std::int32_t printLevel = 0;
  std::int32_t multiplicity = 1;       // of the archive's wave function
};

struct VibResult {
  std::int32_t status = 0;             // 0 done; 1 nothing done (message printed)
  std::vector<double> frequencies;     // the nv vibrations, cm-1 (negative: imaginary)
  std::vector<double> reducedMasses;   // of all n modes, in eigenvalue order
  std::vector<double> modes;           // n x nv displacements by columns
  std::vector<std::string> modeLabels; // nv three-character labels
  std::vector<double> intensities;     // nv, or {-1} without dipole derivatives
  bool haveThermo = false;
  ThermoResult thermo;                 // at the requested conditions
  ThermoResult thermoStp;              // at 298.15 K and 1 atm
};

// max(3n^2 + 6, 2n^2 + n(g + 3) + 8) reals for n coordinates and g operations.
std::int64_t vibsize(std::int64_t n, std::int64_t g);

// The analysis from a Hessian (n x n by columns, n = 3 natoms, hartree/bohr^2). Dipole derivatives
// (3 per coordinate, may be null) give the IR intensities. Stores into the global dictionary.
VibResult vibanal(const VibInput& in, std::vector<double> hessian, const double* dipderiv);
// The records of a vibrational analysis: m modes of n displacements (by columns).
void freqs2prop(std::int32_t n, std::int32_t m, const std::string& kind, const double* modes,
                const double* freqs, const std::vector<std::string>& labels, std::int32_t recordFormat);

// Pieces, exposed for their own tests.
// Replaces the mass-weighted Hessian W (n x n) by P W P, P projecting out translations and rotations.
void projectOutRigidMotion(std::int32_t natoms, const double* bohr, const double* masses, double* W,
                           std::int32_t printLevel);
// 1 when the atoms lie on a line (fewer than three atoms count as linear).
int islinear(std::int32_t natoms, const double* bohr);
// Labels of n modes (columns of n x n displacements, frequencies ascending).
std::vector<std::string> modesym(std::int32_t natoms, const PropPointGroup& group, const double* frequencies,
                                 const double* modes, std::int32_t printLevel);
// The group average of a Hessian (n x n by columns): the symmetry library's symhess.
void vibchar(std::int32_t natoms, const PropPointGroup& group, double* hessian);

}  // namespace qv::property

// CHELP charges: atomic charges fitted to the electrostatic potential of a wave function, with
// optional extra-centre passes, stored with their statistics in the property dictionary
// (qvchelp); and the exchange with the external potential program qv_getpot (espexchange,
// chelpcmp). Bohr, hartree per elementary charge. One qvchelp at a time per process
// (process-wide Boys tables).
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"
#include "qv/esp/chelp_settings.h"

namespace qv::esp {

// Everything qvchelp reads of the molecule, the basis and the density (0-based pointers).
struct ChelpJob {
  std::int32_t openShell = 0;                  // bit 0: density and betaDensity are alpha and beta
  // The atoms (bohr); their core charges are the nuclei of the potential. With symFlag, the point
  // group's equivalent atoms get one charge; without a group the fit is C1.
  chem::MoleculeView molecule;
  std::int32_t countPrint = 0;                 // > 1: point count; > 2: also the box maximum
  std::int32_t charge = 0;
  std::int32_t nbf = 0;
  std::int32_t nshell = 0;
  const chem::ShellRecord* shells = nullptr;
  const double* exps = nullptr;
  const chem::PrimCoefRecord* coefs = nullptr;
  std::int32_t symFlag = 0;                    // bit 0: average over equivalent atoms
  const double* density = nullptr;             // packed
  const double* betaDensity = nullptr;
  double* radii = nullptr;                     // out: van der Waals radius of every atom, bohr
  double potentialFactor = 1.0;
  double* work = nullptr;                      // out: the charges at chargesOffset()
  std::int32_t workSize = 0;
  std::int32_t pairSelection = -1;
  const std::int32_t* bonds = nullptr;         // natoms x natoms, positive when bonded
  const char* labels = nullptr;                // 8 characters per atom
};

// The charges of the job as the settings ask, stored in the property dictionary.
ChelpOutcome qvchelp(const ChelpJob& job, const ChelpSettings& settings);

// The potential of the job's density and nuclei at the points, as the internal route of qvchelp
// computes it (the work array is not used).
void chelppotential(const ChelpJob& job, std::int64_t npts, const double* x, const double* y, const double* z,
                    double* pot);

// Where qvchelp leaves the charges in the work array (words) for ncap centres.
std::int64_t chelpChargesOffset(std::int32_t nshell, std::int32_t nbf, std::int32_t ncap);
// The work array qvchelp needs for this basis and ncap centres, with room for the Cartesian
// copy of the density that reduced (pure) shells take.
std::int64_t chelpWorkWords(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t nbf, std::int32_t ncap);
// The centre capacity qvchelp takes: the most centres any pass of the options makes.
std::int32_t chelpCapacity(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* coords,
                           const std::int32_t* bonds, std::int32_t mode);

// Writes ESPGrid and input.pot in the current directory, runs $QUOR_SUBMIT/qv_getpot and reads
// plot.esp into pot. status 0, or 1..6 (messages through jobPrintf).
void espexchange(std::int64_t npts, const double* x, const double* y, const double* z, double* pot,
                 std::int32_t& status);
// The debug comparison of the external (vExt) and internal (vInt) potentials.
void chelpcmp(std::int64_t npts, const double* x, const double* y, const double* z, const double* vExt,
              const double* vInt, std::int32_t natoms, const double* coords);

// Largest block (words) the driver's optional blocks may take; 0 (the default) means no limit.
// Lets a caller with a memory budget force the small-memory fit.
void setChelpBlockLimit(std::int64_t words);

}  // namespace qv::esp

// The job's archive as the properties back end reads it: the head (titles, counts, geometry in
// bohr), the energies and the Hessian. The file is read once into lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/molecule_view.h"
#include "qv/io/archive_file.h"

namespace qv::property {

struct JobArchive {
  std::vector<std::string> lines;
  std::string title1, title2;
  qv::io::ArchiveCounts counts;
  chem::MoleculeAtoms atoms;  // counts.natoms atoms: atomic numbers, bohr
  // Kind flags of the first title line.
  bool dft = false, intermediate = false, foreign = false;
  bool psgvb = false, mulliken = false;  // the other foreign kinds (Mulliken clears the others)
  std::int32_t wavefunction = 1;
  std::int32_t semiEmpirical = -1;  // -1 ab initio, 0 MNDO, 1 PM3, 2 AM1 or RM1 (basis field)
  std::int32_t pseudo = -1;         // core-potential option: LAV 10, LACV 18, or a PSEUDOPT line
  std::string kind;                 // the counts line's frequency field, after the kind rules
};

// The lines of a job file, opened without following a link (width > 0 cuts each line there);
// false when it does not open.
bool readTextLines(const std::string& path, std::vector<std::string>& lines, std::size_t width = 0);

// Reads and checks the head; a short or unreadable head prints " Error reading archive.  loc = "
// with its stage and stops with status 1, reason "Bad archive". A missing file: false.
bool readJobArchive(const std::string& path, JobArchive& archive);
// The head of archive text already in lines (same failures).
void parseArchiveHead(JobArchive& archive);

// The two energies of the ENERGY section; false (after printing why) when there is none.
bool readArchiveEnergies(const JobArchive& archive, double energies[2]);

// The Hessian (n x n, by columns). 0 read; 1 no section; 2 dimension differs from n; 3 the section
// holds the full rows of an unfinished job; 4 unreadable values. Messages are printed here.
int readArchiveHessian(const JobArchive& archive, std::int32_t n, std::vector<double>& hessian);

// The BASIS section: five integers per shell (type, primitives, first primitive, atom, variant),
// an exponent and four coefficients per primitive.
struct ArchiveBasis {
  std::int32_t nshell = 0, nprim = 0;
  std::vector<std::int32_t> shells;
  std::vector<double> exponents, coefficients;
};
// False (after printing why) when the section is missing or unreadable.
bool readbasis(const JobArchive& archive, ArchiveBasis& basis);

// The wave function: energies and nbf x nbf coefficients by columns (orbitals past nmo are zero).
struct ArchiveWave {
  double energies[2] = {0.0, 0.0};
  std::vector<double> alphaEnergies, alphaCoefs, betaEnergies, betaCoefs;
};
// Reads ENERGY and, when wavefunction is 1, the orbitals (wavefunction becomes 0 when they cannot
// be read). A missing ENERGY section, or missing beta orbitals of an unrestricted wave function,
// stops with status 1.
void readwavefn(const JobArchive& archive, bool unrestricted, ArchiveWave& wave, std::int32_t& wavefunction);

// The correlated density (MP2DENS or POSTHFDE, packed, n(n+1)/2 values) and, unrestricted, its
// beta part after BETA. 0 read; 1 missing (no message: the driver reports it), the alpha part kept
// when only the beta part is missing.
int readpostdens(const JobArchive& archive, bool unrestricted, std::vector<double>& alpha, std::vector<double>& beta);

// Values in 19-column fields, four to a line, from line index `at` on (advanced past them).
bool readValueLines(const std::vector<std::string>& lines, std::size_t& at, double* values, std::int64_t count);

}  // namespace qv::property

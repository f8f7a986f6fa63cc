// The archive: the text file in which a job leaves its geometry, basis, energies, orbitals, MP2
// density, Hessian and last optimisation cycle for the next job (ARCHIVE, written on unit 12; read
// back as PREVARC on unit 11). The writer replaces the file only once the new one is complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"
#include "qv/io/deck_settings.h"

namespace qv::io {

inline constexpr int kPrevArcUnit = 11;
inline constexpr int kArchiveUnit = 12;

// What the archive's labels and its closing line say of the run, typed once from the job's words.
struct ArchiveRun {
  bool restricted = false;       // RHF (or RMP2) rather than UHF
  bool mp2 = false;              // an MP2 step ran
  bool allElectrons = false;     // MP2(FU) rather than MP2(FC)
  bool transitionState = false;  // TSOPT
  bool constrained = false;      // CONSTRAIN, with constraints in the deck
  bool directScf = false;        // the direct memory model: its MP2 writes no FREQ label
  bool frequencies = false;      // FREQ, VIB or RESTART
  std::int32_t printLevel = 1;   // PRINTLEV
};
ArchiveRun archiveRun(const DeckSettings& settings);

// Method, job and frequency labels of the counts line (8, 8 and 4 characters).
void arclabels(std::int32_t jobType, const ArchiveRun& run, std::string& method, std::string& job,
               std::string& frequency);

// The job part of an archive's head: unrestricted bit 0 for a UHF run, the two title lines, the
// run type (1 energy, 2 gradient, 3 optimisation), the basis name, charge, multiplicity and
// progress (negative after a failed run).
struct ArchiveJob {
  std::int32_t unrestricted = 0;
  std::string_view title1, title2;
  std::int32_t jobType = 1;
  std::string_view basisName;
  std::int32_t charge = 0;
  std::int32_t multiplicity = 1;
  std::int32_t progress = 0;
};

// The wave function: energies[0..1] the total energies, then nmo orbitals of nbf coefficients
// (columns) with their nbf orbital energies; the beta set is read only for an unrestricted run.
struct ArchiveOrbitals {
  std::int32_t nmo = 0;
  const double* energies = nullptr;
  const double* alphaEnergies = nullptr;
  double* alphaCoefs = nullptr;
  const double* betaEnergies = nullptr;
  double* betaCoefs = nullptr;
};

// The optional sections: the MP2 density (mp2Density bit 0; densityLength packed elements per
// spin), the Hessian (nh x nh by columns, written when nh > 0) and the last optimisation cycle
// (written when cycle > 0).
struct ArchiveExtras {
  std::int32_t mp2Density = 0;
  std::int32_t densityLength = 0;
  const double* alphaDensity = nullptr;
  const double* betaDensity = nullptr;
  std::int32_t nh = 0;
  double* hessian = nullptr;
  std::int32_t cycle = 0;
  double cycleValue1 = 0.0;
  double cycleValue2 = 0.0;
};

// A job whose results go to both the archive and the property archive asks, before its first
// wrtarc, that the archive it started with be kept under a second name (a link beside it) until
// the job's end: restore then puts it back (a job without an archive before loses the new one),
// when the property archive could not be written, so the folder holds neither file's new content;
// drop removes the second name otherwise. Both are no-ops without the request or once either ran.
class PreviousArchive {
 public:
  void keepUntilEnd() { wanted_ = true; }
  void restore();
  void drop();
  // Before the first write of the job: a link to the archive at path as it stands, named as the
  // temporaries of a replace are, so that one a killed job leaves is removed at the next start.
  void take(const std::string& path);

 private:
  bool wanted_ = false;  // asked for, and neither restored nor dropped yet
  bool taken_ = false;   // the first write has happened: path_ and copy_ say what there was
  std::string path_;
  std::string copy_;  // the second name; empty: there was no archive (or no link could be made)
  bool existed_ = false;
};

// What a write of the archive shares with the job beyond its status: the archive the job started
// with (null: not kept aside), and the errno value of a write that could not complete its file (0
// after one that could, or when the failure was no write: a link, a value that is no number).
struct ArchiveWriteContext {
  PreviousArchive* previous = nullptr;
  int error = 0;
};

// Writes the archive. Orbital coefficients (and written lower-triangle Hessian elements, with their
// mirror images) of magnitude below 1e-8 become 0 in the caller's arrays. pointGroup (3
// characters) receives the written group. A basis without shells and primitives (a semi-empirical
// wave function) writes no BASIS section. A file that cannot be written leaves the previous
// archive in place, prints why, sets jobStatus to 1 and returns false. methodLabel, when not empty,
// is the method field in place of the one the run gives (an engine's method, "RB3LYP").
bool wrtarc(const ArchiveJob& job, const qv::chem::MoleculeView& molecule, const qv::chem::BasisSet& basis,
            const ArchiveRun& run, const ArchiveOrbitals& orbitals, const ArchiveExtras& extras,
            std::string& pointGroup, std::int32_t principalOrder, std::int32_t& jobStatus,
            std::string_view methodLabel = {}, ArchiveWriteContext* context = nullptr);

// ---- reading a previous archive ------------------------------------------------------------------
struct ArchiveCounts {
  std::int32_t natoms = 0, nbf = 0, nshell = 0, nprim = 0, charge = 0, multiplicity = 0, nmo = 0,
               progress = 0;
  std::string method, basisName, jobLabel, frequencyLabel, pointGroup;
};
// Path of a logical job file (ARCHIVE, PREVARC).
std::string archivePath(const char* logicalName);
// PREVARC on unit 11, formatted, for reading; false when it does not open.
bool openPreviousArchive();
// The counts line (third line of the file).
bool parseArchiveCounts(std::string_view record, ArchiveCounts& counts);
// Reads records from the current position up to and including the first whose first
// keyword.size() columns equal keyword; false at the end of the file.
bool findArchiveSection(int unit, std::string_view keyword);
// Values in 19-column fields, four to a line, from the next record on; false (with a message)
// also when one is not a finite number.
bool readArchiveValues(int unit, std::span<double> values);

// No molecule has a coordinate (bohr or angstrom) this far from the origin.
inline constexpr double kCoordinateLimit = 1.0e5;
// Readers refuse, and writers never store, a value that is not finite.
bool allFinite(std::span<const double> values);
bool usableCoordinate(double x);

}  // namespace qv::io

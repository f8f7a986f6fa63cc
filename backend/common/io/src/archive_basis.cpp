// The basis of the previous archive, for the basis name ABASIS.
#include <span>
#include <string>

#include "qv/io/archive_file.h"
#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/io/molecule_input.h"

using qv::common::jobPrintf;
using qv::common::jobStop;

namespace qv::io {

namespace fio = qv::fortio;

namespace {

// Reads the basis of the previous archive in file order: two title records, the counts record,
// then, from the BASIS section on, one record per shell and two per primitive. The counts are held
// against the arrays' capacities before the first shell is stored, and the shells' functions are
// summed and compared with the count at the end. Shells and primitives go straight into the
// caller's record, while its counts and the basis name are set last, after every check has passed.
// Once the unit is open, failures leave through endJob, which closes it first.
constexpr char kCannotRead[] = "Cannot read basis from previous archive";
constexpr char kCannotFind[] = "Cannot find basis in previous archive";

[[noreturn]] void endJob(const char* reason) {
  fio::close(kPrevArcUnit);
  jobStop(1, reason);
}

}  // namespace

void rdarcbas(std::string& basisName, qv::chem::BasisSet& basis) {
  if (!openPreviousArchive()) jobStop(1, kCannotRead);
  std::string rec;
  for (int i = 0; i < 2; ++i)
    if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok) endJob(kCannotRead);
  ArchiveCounts counts;
  if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok || !parseArchiveCounts(rec, counts))
    endJob(kCannotRead);
  const std::int32_t nbf = counts.nbf, nshell = counts.nshell, nprim = counts.nprim;
  // Counts are checked against the record before anything is stored.
  if (nshell < 0 || nprim < 0 || nbf < 0 || nshell > basis.maxShells || nprim > basis.maxPrims ||
      nshell > basis.shells.size() || nprim > basis.exponents.size() || nprim > basis.coefficients.size()) {
    jobPrintf("\n  The basis of the previous archive does not fit: %d shells, %d primitives"
              " (room for %d and %d)\n\n", nshell, nprim, basis.maxShells, basis.maxPrims);
    endJob(kCannotRead);
  }
  std::string name = counts.basisName;
  // Brings the name to exactly 15 characters, the width of its field in the counts line.
  name.resize(15, ' ');

  if (!findArchiveSection(kPrevArcUnit, "BASIS ")) endJob(kCannotFind);

  std::int32_t functions = 0;
  for (std::int32_t i = 1; i <= nshell; ++i) {
    int s[5] = {};
    if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok ||
        fio::readFields(rec, "(5I4)", {std::span<int>(s)}) != fio::IoStat::Ok)
      endJob(kCannotRead);
    // A shell must name primitives of this basis: the integral code indexes by them.
    if (s[0] < qv::chem::kShellS || s[0] > qv::chem::kShellD || s[1] < 1 || s[2] < 1 || s[2] > nprim ||
        s[1] > nprim - s[2] + 1 || s[3] < 1 || s[4] < 0 || s[4] > 1) {
      jobPrintf("\n  Invalid shell %d in the basis of the previous archive\n\n", i);
      endJob(kCannotRead);
    }
    basis.shells(i) = qv::chem::ShellRecord{s[0], s[1], s[2], s[3], s[4]};
    functions += qv::chem::shellFunctionCount(s[0], s[4]);
  }
  for (std::int32_t k = 1; k <= nprim; ++k) {
    double e = 0.0, c[4] = {};
    // Two separate reads because the writer puts the exponent on a line of its own and the four
    // coefficients on the next.
    if (!readArchiveValues(kPrevArcUnit, std::span<double>(&e, 1)) || !readArchiveValues(kPrevArcUnit, c))
      endJob(kCannotRead);
    basis.exponents(k) = e;
    basis.coefficients(k) = qv::chem::PrimCoefRecord{c[0], c[1], c[2], c[3]};
  }
  if (functions != nbf) {
    jobPrintf("\n  The basis of the previous archive counts %d functions, its shells %d\n\n", nbf, functions);
    endJob(kCannotRead);
  }
  fio::close(kPrevArcUnit);
  basis.nshell = nshell;
  basis.nprim = nprim;
  basis.nbf = nbf;
  basisName = name;
}

}  // namespace qv::io

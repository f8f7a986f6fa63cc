// The start Hessian: a diagonal or model guess, kept or replaced by the previous archive's HESSIAN.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/fortio/fortio.h"
#include "qv/io/archive_file.h"
#include "qv/optimiser/optimiser.h"
#include "qv/optimiser/optimiser_constants.h"

using qv::common::jobPrintf;
using qv::io::ArchiveCounts;
using qv::io::archivePath;
using qv::io::kPrevArcUnit;
using qv::io::openPreviousArchive;
using qv::io::readArchiveValues;

namespace qv::optimiser {

namespace fio = qv::fortio;

// Chooses the Hessian an optimisation starts from. gethes first fills H with the diagonal guess,
// then for codes 2, 5, 7 and 8 tries the previous archive through readArchivedHessian. An archived
// Hessian is turned into the present orientation; if none is used, a model built from the
// coordinates replaces the guess when they are given. The flags passed by reference tell the
// caller where H came from and whether it may be taken to carry the point group.
void diagonalHessian(std::int32_t natoms, std::int32_t n, const std::int32_t* atomicNumbers, double* H) {
  std::fill(H, H + static_cast<std::int64_t>(n) * n, 0.0);
  for (std::int32_t i = 0; i < n; ++i) {
    double d = 1.0;
    if (n == 3 * natoms) d = 1.0 + static_cast<double>(kGuessPerZ * static_cast<float>(atomicNumbers[i / 3]));
    H[i + static_cast<std::int64_t>(i) * n] = d;
  }
}

namespace {

// used means H was overwritten, keptGuess that it still holds the diagonal guess, and stop makes
// gethes return 1.
enum class ReadResult { used, keptGuess, stop };

// The HESSIAN section of PREVARC into H. required: a missing section stops the job (HESS=READ);
// otherwise it keeps the guess, like a missing archive: an energy job's archive has none.
ReadResult readArchivedHessian(const HessianStart& s, double* H, bool required, bool& hessianSymmetry,
                               std::vector<double>* gradient) {
  if (!openPreviousArchive()) {
    const std::string previous = archivePath("PREVARC");
    jobPrintf("\n  Trying to read from nonexistent archive (2)\n  No previous archive %s: the start Hessian is the guess\n",
              previous.c_str());
    // This job's own archive is not where a start Hessian is read from, even when it holds one.
    const std::string own = archivePath("ARCHIVE");
    std::ifstream in(own);
    for (std::string line; in && std::getline(in, line);)
      if (line.compare(0, 7, "HESSIAN") == 0) {
        jobPrintf("  (%s holds a Hessian: the previous archive %s is read, not this one)\n", own.c_str(),
                  previous.c_str());
        break;
      }
    jobPrintf("\n");
    return ReadResult::keptGuess;
  }
  // Declared only once the archive is open, so each return below closes the unit.
  struct Closer {
    ~Closer() { fio::close(kPrevArcUnit, fio::CloseMode::Keep); }
  } closer;
  fio::rewind(kPrevArcUnit);
  std::string rec;
  ArchiveCounts counts;
  // The counts stand in the third record, so two are read and discarded first.
  if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok || fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok ||
      fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok || !parseArchiveCounts(rec, counts)) {
    jobPrintf("\n  The previous archive is truncated: no Hessian read from it\n\n");
    return ReadResult::stop;
  }
  // A frequency run's checkpoint holds a Hessian still being built.
  if (counts.progress > 0) {
    jobPrintf("\n  The archive holds a partial Hessian of an unfinished frequency run: not used\n\n");
    return ReadResult::keptGuess;
  }
  // Positive values have already returned, so only -99 can match here.
  const bool fromOptimisation = std::abs(counts.progress) == 99;
  std::string label;
  for (;;) {
    if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok) {
      jobPrintf("\n  No Hessian information found on archive\n\n");
      return required ? ReadResult::stop : ReadResult::keptGuess;
    }
    // Padding to 19 characters keeps substr(9, 10) within the record; on a shorter one it could
    // throw.
    rec.resize(std::max<std::size_t>(rec.size(), 19), ' ');
    if (rec.compare(0, 7, "HESSIAN") == 0) {
      label = rec.substr(9, 10);
      break;
    }
  }
  // diaghess will then keep all non-zero modes instead of restricting itself to the symmetric
  // ones.
  if (fromOptimisation) hessianSymmetry = false;
  if (label.find_first_not_of(' ') != std::string::npos)
    jobPrintf("   Hessian from %s calculation used.\n", label.c_str());
  else
    jobPrintf("  Hessian will be taken from archive file\n\n");
  std::int32_t stored = 0;
  if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok ||
      fio::readFields(rec, "(8I4)", {&stored}) != fio::IoStat::Ok) {
    jobPrintf("\n  The archive's Hessian section is truncated\n\n");
    return ReadResult::stop;
  }
  // A Hessian of another size cannot be mapped onto this system, so the job stops even where the
  // archive was optional.
  if (stored != s.n) {
    jobPrintf("\n  Call from GETHES\n    Hessian on archive file has %3d parameters\n"
              "    Current system has %3d parameters\n    Archive entry incompatible with current system\n",
              stored, s.n);
    return ReadResult::stop;
  }
  const std::int64_t n = s.n;
  std::vector<double> row(static_cast<std::size_t>(n));
  // Values go into a separate array first, so a section that breaks off halfway leaves no mixture
  // in H.
  std::vector<double> read(static_cast<std::size_t>(n * n), 0.0);
  // The archive holds the lower triangle by rows, row i having i + 1 values: for n = 3 that is 1 +
  // 2 + 3 = 6 numbers for 9 elements.
  for (std::int64_t i = 0; i < n; ++i) {
    if (!readArchiveValues(kPrevArcUnit, std::span<double>(row.data(), static_cast<std::size_t>(i + 1)))) {
      jobPrintf("\n  The archive's Hessian section is truncated\n\n");
      return ReadResult::stop;
    }
    for (std::int64_t j = 0; j <= i; ++j) read[i + j * n] = read[j + i * n] = row[j];
  }
  std::copy(read.begin(), read.end(), H);
  // A force field's Hessian comes with its gradient at the same geometry, right after it.
  if (gradient != nullptr && fio::readRecord(kPrevArcUnit, rec) == fio::IoStat::Ok && rec.compare(0, 8, "GRADIENT") == 0 &&
      fio::readRecord(kPrevArcUnit, rec) == fio::IoStat::Ok && fio::readFields(rec, "(8I4)", {&stored}) == fio::IoStat::Ok &&
      stored == s.n) {
    gradient->assign(static_cast<std::size_t>(n), 0.0);
    // One value that is no number would go into every coordinate's curvature: the Hessian alone then.
    if (!readArchiveValues(kPrevArcUnit, std::span<double>(gradient->data(), gradient->size())) ||
        !std::all_of(gradient->begin(), gradient->end(), [](double v) { return std::isfinite(v); }))
      gradient->clear();
  }
  return ReadResult::used;
}

}  // namespace

// Returns 0 when H can be used and 1 when the job must stop. The optional outputs are reset first,
// so they hold defined values on every path.
std::int32_t gethes(const HessianStart& s, double* H, bool& hessianSymmetry, bool* modelGuess, bool* archived,
                    std::vector<double>* gradient) {
  hessianSymmetry = true;
  if (gradient != nullptr) gradient->clear();
  if (modelGuess != nullptr) *modelGuess = false;
  if (archived != nullptr) *archived = false;
  std::int32_t code = s.hessCode;
  // Code 0 picks a default, 8 for a saddle and 5 for a minimum; both use an archived Hessian if
  // there is one.
  if (code == 0) code = s.transitionState ? 8 : 5;
  code = std::abs(code);
  // Filled before the switch so that the branches which only print a message still return a
  // complete H.
  diagonalHessian(s.natoms, s.n, s.atomicNumbers, H);
  switch (code) {
    case 3:
      jobPrintf(" Warning! Internal coordinates not implemented\n");
      return 0;
    case 4:
      jobPrintf(" Warning! Partial hessian calculation not implemented\n");
      return 0;
    case 6:
      jobPrintf("   Hessian initialized as a unit matrix\n");
      return 0;
    case 2:
    case 5:
    case 7:
    case 8: {
      // Codes 2 and 7 demand the HESSIAN section, and an archive without it stops the job; 5 and 8
      // fall back to a guess.
      const ReadResult r = readArchivedHessian(s, H, code == 2 || code == 7, hessianSymmetry, gradient);
      if (r == ReadResult::stop) return 1;
      if (archived != nullptr) *archived = r == ReadResult::used;
      if (r == ReadResult::keptGuess) {
        // The model is built from Cartesian coordinates, so it needs both them and a matrix of
        // size 3 * natoms.
        if (s.xyz != nullptr && s.n == 3 * s.natoms) {
          // A diagonal guess knows no bonds: soft torsions and stiff stretches get the same curvature.
          modelHessian(s.natoms, s.atomicNumbers, s.xyz, H);
          if (modelGuess != nullptr) *modelGuess = true;
          jobPrintf("  Start Hessian: model of the stretches, bends and torsions\n");
        } else {
          diagonalHessian(s.natoms, s.n, s.atomicNumbers, H);
        }
      }
      // Only an archived Hessian needs turning, because the model is built from the present
      // coordinates. Its gradient must be turned with it, or the two would refer to different
      // axes. Without an orientation H is taken as read.
      if (r == ReadResult::used && (code == 2 || code == 5 || code == 7 || code == 8) && s.orientation != nullptr &&
          rotchk(s.orientation, 0)) {
        rotateHessian(s.natoms, s.n, s.orientation, H);
        if (gradient != nullptr && !gradient->empty()) rotateVectors(s.natoms, s.orientation, gradient->data(), nullptr);
      }
      return 0;
    }
    default:  // 1 and anything above 8
      jobPrintf(" Warning! Partial Hessian read not implemented\n");
      return 0;
  }
}

}  // namespace qv::optimiser

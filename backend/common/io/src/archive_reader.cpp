// Shared pieces of the archive readers: the file, the counts line, sections and value blocks.
#include <cmath>
#include <string>

#include "qv/io/archive_file.h"
#include "qv/fortio/fortio.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"

using qv::common::jobPrintf;
using qv::common::logicalFilePath;

namespace qv::io {

namespace fio = qv::fortio;

// Locates and opens the previous archive and decodes its counts line, sections and value blocks
// for the readers. All of them work on the unit's current position, so a caller opens the file,
// reads the two titles and the counts, and then looks for sections. The search only moves forward:
// sections must be asked for in file order, and a failed search leaves the unit at its end.
std::string archivePath(const char* logicalName) {
  char path[2048] = "";
  logicalFilePath(logicalName, path, nullptr, -1, -1);
  return path;
}

bool openPreviousArchive() {
  fio::OpenSpec spec;
  spec.status = fio::Status::Old;
  spec.readOnly = true;
  spec.noFollow = true;
  const std::string path = archivePath("PREVARC");
  if (path.empty() || path == "-") return false;
  return fio::open(kPrevArcUnit, path, spec) == 0;
}

bool parseArchiveCounts(std::string_view record, ArchiveCounts& c) {
  std::string method, basis, job, freq, group;
  const fio::IoStat st = fio::readFields(
      record, "(8I4,1X,A8,1X,A15,1X,A8,1X,A4,1X,A3)",
      {&c.natoms, &c.nbf, &c.nshell, &c.nprim, &c.charge, &c.multiplicity, &c.nmo, &c.progress, &method,
       &basis, &job, &freq, &group});
  if (st != fio::IoStat::Ok) return false;
  c.method = method;
  c.basisName = basis;
  c.jobLabel = job;
  c.frequencyLabel = freq;
  c.pointGroup = group;
  return true;
}

bool findArchiveSection(int unit, std::string_view keyword) {
  std::string rec;
  while (fio::readRecord(unit, rec) == fio::IoStat::Ok) {
    // Pads a short record so that a line holding just the five letters BASIS still matches the
    // six-character keyword "BASIS ".
    if (rec.size() < keyword.size()) rec.resize(keyword.size(), ' ');
    if (std::string_view(rec).substr(0, keyword.size()) == keyword) return true;
  }
  return false;
}

bool allFinite(std::span<const double> values) {
  for (double x : values)
    if (!std::isfinite(x)) return false;
  return true;
}

bool usableCoordinate(double x) { return std::isfinite(x) && std::fabs(x) <= kCoordinateLimit; }

bool readArchiveValues(int unit, std::span<double> values) {
  // An empty block takes no record, as the writer puts out none for it.
  if (values.empty()) return true;
  // The format is reused line after line, so six values take two records, of four and two.
  if (fio::read(unit, "(4E19.10)", {values}) != fio::IoStat::Ok) return false;
  if (allFinite(values)) return true;
  jobPrintf("\n  The archive holds a value that is not a finite number\n");
  return false;
}

}  // namespace qv::io

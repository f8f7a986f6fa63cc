// The checkpoint of a numerical-frequency run read back from the previous archive.
#include <cstdio>
#include <span>
#include <string>

#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/fortio/fortio.h"
#include "qv/frequencies/archive_molecule.h"
#include "qv/frequencies/numfreq.h"
#include "qv/io/archive_file.h"

using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::io::ArchiveCounts;
using qv::io::archivePath;
using qv::io::findArchiveSection;
using qv::io::kPrevArcUnit;
using qv::io::openPreviousArchive;
using qv::io::readArchiveValues;

namespace qv::frequencies {

namespace {

// Closes the archive unit before ending the job, so it is meant for failures after the archive has
// been opened.
[[noreturn]] void stop(const char* line) {
  fortio::close(kPrevArcUnit);
  jobPrintf("\n  %s\n\n", line);
  jobStop(1);
}

}  // namespace

// Reads in file order: counts, optional geometry, then the Hessian. Each failure that would leave
// the Hessian unusable ends the job, so a returned checkpoint has a matrix of 3n x 3n.
FreqCheckpoint rstfreq(std::int32_t n) {
  if (!openPreviousArchive()) {
    jobPrintf("\n  Trying to read from nonexistent archive (for restart)\n  No previous archive %s\n\n",
              archivePath("PREVARC").c_str());
    jobStop(1);
  }
  FreqCheckpoint c;
  std::string rec;
  ArchiveCounts counts;
  // Two records are passed over; the counts are parsed from the third.
  fortio::readRecord(kPrevArcUnit, rec);
  fortio::readRecord(kPrevArcUnit, rec);
  if (fortio::readRecord(kPrevArcUnit, rec) != fortio::IoStat::Ok || !parseArchiveCounts(rec, counts))
    stop("No Hessian information found on archive");
  c.molecule.natoms = counts.natoms;
  // The number of atoms already finished: with 3 of 8 done, the message below names atom 4 as the
  // next.
  c.completed = counts.progress;
  c.group = counts.pointGroup;
  // Pads or cuts the label to three characters, the form the frames use: "C1" becomes "C1 ".
  c.group.resize(3, ' ');
  jobPrintf("%s\n", fortio::listDirected({"  Restarting frequency at atom ", c.completed + 1, " of ", counts.natoms})
                        .c_str());
  // The geometry of the checkpoint, to be compared with the job's.
  if (counts.natoms > 0 && counts.natoms <= n && findArchiveSection(kPrevArcUnit, "GEOMETRY") &&
      !readGeometryLines(kPrevArcUnit, counts.natoms, c.molecule))
    c.molecule.z.clear();
  // A geometry that cannot be read merely clears z above, but without a Hessian there is nothing
  // to restart from.
  if (!findArchiveSection(kPrevArcUnit, "HESSIAN ")) stop("No Hessian information found on archive");
  std::int32_t count = 0;
  if (fortio::readRecord(kPrevArcUnit, rec) != fortio::IoStat::Ok ||
      fortio::readList(std::string_view(rec), {&count}) != fortio::IoStat::Ok)
    stop("Hessian on archive file is incomplete");
  const std::int32_t n3 = 3 * n;
  // The count is the order of the matrix, not its number of elements: three atoms must give 9, not
  // 81.
  if (count != n3) {
    fortio::close(kPrevArcUnit);
    jobPrintf("\n    Call from RSTFREQ\n    Hessian on archive file has %3d parameters\n"
              "    Current system has %3d parameters\n    Archive entry incompatible with current system\n",
              count, n3);
    jobStop(1);
  }
  // A checkpoint holds full rows H(i, 1..3n); a final archive the lower triangle H(i, 1..i).
  const bool fullRows = counts.progress > 0;
  c.hessian.assign(static_cast<std::size_t>(n3) * n3, 0.0);
  std::vector<double> row(static_cast<std::size_t>(n3));
  for (std::int32_t i = 0; i < n3; ++i) {
    // For two atoms a checkpoint supplies 6 rows of 6, 36 values, and a final archive 1 + 2 + ...
    // + 6 = 21. Taking one layout for the other would misplace the rows after the first.
    const std::int32_t length = fullRows ? n3 : i + 1;
    if (!readArchiveValues(kPrevArcUnit, std::span<double>(row.data(), static_cast<std::size_t>(length))))
      stop("Hessian on archive file is incomplete");
    for (std::int32_t j = 0; j < length; ++j) {
      // Storage is by columns, so file row i is spread with stride n3. With n3 = 6, i = 4 and j =
      // 1 the value goes to index 10 and, from a triangle, also to its mirror 25. Full rows are
      // not mirrored, and any asymmetry in them is kept.
      c.hessian[i + static_cast<std::size_t>(j) * n3] = row[j];
      if (!fullRows) c.hessian[j + static_cast<std::size_t>(i) * n3] = row[j];
    }
  }
  fortio::close(kPrevArcUnit);
  return c;
}

}  // namespace qv::frequencies

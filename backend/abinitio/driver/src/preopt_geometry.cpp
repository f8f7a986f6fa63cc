// Pre-optimised geometry from the previous archive.
#include "preopt_geometry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qv/io/archive_file.h"
#include "qv/fortio/fortio.h"
#include "qv/io/geometry.h"
#include "qv/exits/hf_exit.h"
#include "qv/common/messages.h"
#include "qv/optimiser/optimiser_print.h"
#include "qv/symmetry/symmetry.h"

using qv::common::jobPrintf;
using qv::exits::hfexits;
using qv::exits::stopAbinitioJob;
using qv::io::bohr2ang;
using qv::io::kPrevArcUnit;
using qv::io::openPreviousArchive;
using qv::optimiser::printGeometry;

namespace qv::driver {

namespace fio = qv::fortio;

namespace {

// Takes the working geometry from the previous archive and brings the symmetry data into line with
// it. The archive is scanned up to its GEOMETRY record, job.n atoms are read from the lines after
// it, and the units are settled before printing. Unless the frame is fixed, the point group, the
// sets of equivalent atoms and the tidied coordinates then follow in that order, each step using
// the results of the one before. An archive that fails to open or read ends the job through
// missingArchive.
[[noreturn]] void missingArchive(const char* message) {
  jobPrintf("%s\n", fio::listDirected({message}).c_str());
  const std::int32_t status = 7;
  stopAbinitioJob(&status);
}

}  // namespace

void readPreoptGeometry(JobRecord& job, std::int32_t& jobStatus) {
  MoleculeBlocks& m = *job.mol;
  const RunSettings& r = job.settings.run;
  if (!openPreviousArchive()) missingArchive("Could not open archive for pre-optimization");
  std::string key, word;
  for (;;) {
    std::string rec;
    if (fio::readRecord(kPrevArcUnit, rec) != fio::IoStat::Ok) {
      fio::close(kPrevArcUnit);
      missingArchive("Could not read the geometry of the archive for pre-optimization");
    }
    // The key fills all eight columns of its field, so it compares equal without padding. Records
    // that do not fit the format are passed over.
    if (fio::readFields(rec, "(A8,1X,A12)", {&key, &word}) == fio::IoStat::Ok && key == "GEOMETRY") break;
  }
  jobPrintf("  Coordinates read from pre-optimization: %s\n", word.c_str());
  for (std::int32_t i = 1; i <= job.n; ++i) {
    double number = 0.0;
    double* x = m.workingXyz + 3 * (i - 1);
    // The leading number is read and dropped: atoms are taken in file order, which must be the
    // job's own order.
    if (fio::readList(kPrevArcUnit, {&number, x, x + 1, x + 2}) != fio::IoStat::Ok) {
      fio::close(kPrevArcUnit);
      missingArchive("Could not read the geometry of the archive for pre-optimization");
    }
  }
  fio::close(kPrevArcUnit);
  if (r.units == 0) bohr2ang(3 * job.n, m.workingXyz);
  if (r.printLevel > 1 || r.printCoordinates)
    printGeometry(6, r.units, r.deckInBohr, job.n, m.elementNumbers, m.workingXyz, job.labels, m.MAPA, m.FRZA,
                  r.partial ? 1 : 0);
  // With a fixed frame the job keeps the point group, order and atom sets it came in with.
  if (r.fixedFrame) return;

  std::copy(m.workingXyz, m.workingXyz + 3 * job.n, m.CZ2);
  char group[4] = "C1 ";
  qv::symmetry::symtry(job.n, m.elementNumbers, m.CZ2, m.workingXyz,
                       {group, &job.order, &job.nop, m.PTRN, m.NEQA, job.orientation}, job.tolerance,
                       job.useSymmetry ? 1 : 0, r.tidySymmetry ? 1 : 0);
  // symtry has already been handed job.order and job.nop, so only the label is left to update. It
  // is compared as three characters, blank padded, as in "C1 ".
  if (job.group.compare(0, 3, group, 3) != 0) {
    jobPrintf("  Preoptimization changed symmetry, point group: %3.3s  order:%2d  nsymop: %2d\n\n", group, job.order,
              job.nop);
    job.group.assign(group, 3);
  }
  qv::symmetry::mmnumdof(job.n, job.nop, job.group.c_str(), job.order, job.ndof, job.nunique, m.uniq, m.NEQA, m.uniq2,
               jobStatus);
  if (jobStatus != 0) hfexits(&jobStatus, "***ERROR*** The symmetry-equivalent atoms could not be sorted into sets", -1);
  if (job.useSymmetry) {
    std::vector<int> work(static_cast<std::size_t>(qv::symmetry::kMaxOps + 3 * job.n));
    qv::symmetry::tidysym(job.n, job.nunique, m.uniq, job.nop, m.NEQA, m.PTRN, work.data(), m.workingXyz, job.tolerance);
  }
}

}  // namespace qv::driver

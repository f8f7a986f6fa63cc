// The molecule of a previous archive, and whether it is the job's.
#include "qv/frequencies/archive_molecule.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "qv/fortio/fortio.h"
#include "qv/io/archive_file.h"

using qv::io::ArchiveCounts;
using qv::io::findArchiveSection;
using qv::io::kPrevArcUnit;
using qv::io::openPreviousArchive;

namespace qv::frequencies {

bool readGeometryLines(int unit, std::int32_t natoms, std::vector<std::int32_t>& z, std::vector<double>& xyz) {
  z.assign(static_cast<std::size_t>(std::max(natoms, 0)), 0);
  xyz.assign(3 * z.size(), 0.0);
  std::string rec;
  for (std::int32_t a = 0; a < natoms; ++a)
    if (fortio::readRecord(unit, rec) != fortio::IoStat::Ok ||
        fortio::readFields(rec, "(I3,3F14.7)", {&z[a], &xyz[3 * a], &xyz[3 * a + 1], &xyz[3 * a + 2]}) !=
            fortio::IoStat::Ok)
      return false;
  return true;
}

bool previousArchiveMolecule(std::vector<std::int32_t>& z, std::vector<double>& xyz) {
  if (!openPreviousArchive()) return false;
  std::string rec;
  ArchiveCounts counts;
  bool ok = fortio::readRecord(kPrevArcUnit, rec) == fortio::IoStat::Ok &&
            fortio::readRecord(kPrevArcUnit, rec) == fortio::IoStat::Ok &&
            fortio::readRecord(kPrevArcUnit, rec) == fortio::IoStat::Ok && parseArchiveCounts(rec, counts) &&
            counts.natoms >= 0 && findArchiveSection(kPrevArcUnit, "GEOMETRY") &&
            readGeometryLines(kPrevArcUnit, counts.natoms, z, xyz);
  fortio::close(kPrevArcUnit);
  return ok;
}

bool sameMolecule(const std::vector<std::int32_t>& z, const std::vector<double>& xyz, std::int32_t n,
                  const std::int32_t* elementNumbers, const double* X) {
  if (z.size() != static_cast<std::size_t>(n) || xyz.size() != 3 * z.size()) return false;
  for (std::int32_t a = 0; a < n; ++a)
    if (z[a] != elementNumbers[a]) return false;
  for (std::int32_t i = 0; i < 3 * n; ++i)
    if (!(std::fabs(xyz[i] - X[i]) <= kSameGeometryBohr)) return false;
  return true;
}

}  // namespace qv::frequencies

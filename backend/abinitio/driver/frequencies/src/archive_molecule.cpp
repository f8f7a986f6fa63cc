// The molecule of a previous archive, and whether it is the job's.
#include "qv/frequencies/archive_molecule.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qv/fortio/fortio.h"
#include "qv/io/archive_file.h"

using qv::io::ArchiveCounts;
using qv::io::findArchiveSection;
using qv::io::kPrevArcUnit;
using qv::io::openPreviousArchive;

namespace qv::frequencies {

// On a failed line the arrays keep their full size, with zeros for the atoms after it, so the
// sizes alone do not show a short read.
bool readGeometryLines(int unit, std::int32_t natoms, chem::MoleculeAtoms& atoms) {
  // A negative count becomes an empty molecule, and the call then returns true without reading.
  atoms.natoms = std::max(natoms, 0);
  std::vector<std::int32_t>& z = atoms.z;
  std::vector<double>& xyz = atoms.coords;
  z.assign(static_cast<std::size_t>(atoms.natoms), 0);
  xyz.assign(3 * z.size(), 0.0);
  std::string rec;
  for (std::int32_t a = 0; a < natoms; ++a)
    if (fortio::readRecord(unit, rec) != fortio::IoStat::Ok ||
        fortio::readFields(rec, "(I3,3F14.7)", {&z[a], &xyz[3 * a], &xyz[3 * a + 1], &xyz[3 * a + 2]}) !=
            fortio::IoStat::Ok)
      return false;
  return true;
}

bool previousArchiveMolecule(chem::MoleculeAtoms& atoms) {
  if (!openPreviousArchive()) return false;
  std::string rec;
  ArchiveCounts counts;
  // The order matters because each read moves the unit on: the third record gives the counts, and
  // the atom count must be known before the geometry lines are read.
  bool ok = fortio::readRecord(kPrevArcUnit, rec) == fortio::IoStat::Ok &&
            fortio::readRecord(kPrevArcUnit, rec) == fortio::IoStat::Ok &&
            fortio::readRecord(kPrevArcUnit, rec) == fortio::IoStat::Ok && parseArchiveCounts(rec, counts) &&
            counts.natoms >= 0 && findArchiveSection(kPrevArcUnit, "GEOMETRY") &&
            readGeometryLines(kPrevArcUnit, counts.natoms, atoms);
  fortio::close(kPrevArcUnit);
  return ok;
}

bool sameMolecule(const chem::MoleculeAtoms& archived, const chem::MoleculeView& job) {
  const std::int32_t n = job.natoms;
  const std::vector<std::int32_t>& z = archived.z;
  const std::vector<double>& xyz = archived.coords;
  // Checked first, so the loops below stay inside the archive's arrays.
  if (z.size() != static_cast<std::size_t>(n) || xyz.size() != 3 * z.size()) return false;
  for (std::int32_t a = 0; a < n; ++a)
    if (z[a] != job.z[a]) return false;
  // Each coordinate is compared as it stands, so a shifted or rotated copy differs. Rounding of
  // 5e-8 passes, 2e-6 does not, and the negated test also rejects a NaN.
  for (std::int32_t i = 0; i < 3 * n; ++i)
    if (!(std::fabs(xyz[i] - job.coords[i]) <= kSameGeometryBohr)) return false;
  return true;
}

}  // namespace qv::frequencies

/*
 * Measures a molecule's van der Waals volume and surface area by handing the positions and
 * elements of its main structure, with a table of radii, to volume::molecularVolume. The result is
 * 1 on success; on any failure it is 0 and both outputs stay zero.
 */
#include "qv/sheet/vdw.h"

#include <vector>

#include "qv/molecule/molecule.h"
#include "qv/volume/volume.h"

namespace qv::sheet {

using molecule::CenterRecord;

int checkSurfaceAreaVolume(molecule::MoleculeRecord* m, double* volume, double* area) {
  *volume = 0;
  *area = 0;
  if (!m || !m->mainStructure) return 0;
  const molecule::StructureRecord* s = m->mainStructure;
  std::vector<double> xyz;
  std::vector<std::int32_t> elements;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    if (!a) continue;
    int z = a->atomicNumber;
    // Tested before the zero check, so an open valence is measured as hydrogen even when its
    // atomic number is 0.
    if (a->flags & molecule::kCenterOpenValence) z = 1;
    else if (z == 0) continue;  // a ligand point has no sphere
    // The radius table has 103 entries: anything else is no element we can measure.
    if (z < 1 || z > 103) return 0;
    elements.push_back(z);
    xyz.insert(xyz.end(), {a->x, a->y, a->z});
  }
  if (elements.empty()) return 0;
  double radii[103];
  // The table starts at element 1, so element z sits at index z - 1.
  for (int z = 1; z <= 103; ++z) radii[z - 1] = molecule::GetVDW(z);
  const std::int32_t n = static_cast<std::int32_t>(elements.size());
  std::vector<double> atomAreas(elements.size()), atomVolumes(elements.size());
  double v = 0, s2 = 0;
  if (volume::molecularVolume(n, xyz.data(), elements.data(), radii, v, s2, atomAreas.data(),
                              atomVolumes.data()) != volume::kVolumeDone)
    return 0;
  *volume = v;
  *area = s2;
  return 1;
}

}  // namespace qv::sheet

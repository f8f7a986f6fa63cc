// Charge groups of the surroundings around the quantum region.
#include "qmmm_field.h"

#include <algorithm>
#include <limits>
#include <map>

#include "qv/qmmm/qmmm.h"

namespace qv::qmmm {

// Falls smoothly from 1 at d2 = ri² to 0 at d2 = ro². With ri = 1, ro = 2 and d2 = 2.5, it gives
// 1.5² · 6 / 3³ = 0.5. Equal radii would divide by zero, so the caller uses it only when ro > ri.
double qmmmSwitch(double d2, double ri, double ro) {
  const double ro2 = ro * ro, ri2 = ri * ri;
  const double u = ro2 - d2;
  const double w = ro2 - ri2;
  return u * u * (ro2 + 2.0 * d2 - 3.0 * ri2) / (w * w * w);
}

Surroundings surroundingsOf(const MmFacts& facts) {
  Surroundings s;
  std::map<std::int32_t, std::size_t> index;
  for (std::int32_t k = 0; k < facts.atomCount; ++k) {
    if (facts.quantum[k] != 0) continue;
    // Groups are numbered by first appearance: ids 7, 3, 7 become groups 0, 1, 0.
    const auto [it, fresh] = index.emplace(facts.group[k], s.groups.size());
    if (fresh) s.groups.emplace_back();
    // Must precede the push to slots, whose current size is this atom's position.
    s.groups[it->second].push_back(static_cast<std::int32_t>(s.slots.size()));
    s.slots.push_back(k);
  }
  return s;
}

std::int64_t addConfiguration(FieldPoints& field, const Surroundings& s, const double* atoms,
                              const double* nuclei, double weight, double ri, double ro) {
  const std::size_t nuclearCount = field.nuclei;
  const bool switching = ro > ri;
  const double ro2 = ro * ro, ri2 = ri * ri;
  std::int64_t added = 0;
  for (const auto& group : s.groups) {
    // The closest atom-nucleus pair decides for the whole group, so a group is never split.
    // Without nuclei the distance stays infinite and the group is dropped.
    double d2 = std::numeric_limits<double>::infinity();
    for (std::int32_t pos : group) {
      const double* a = atoms + 7 * static_cast<std::size_t>(s.slots[pos]);
      for (std::size_t q = 0; q < nuclearCount; ++q) {
        const double dx = a[0] / kBohrToAngstrom - nuclei[3 * q], dy = a[1] / kBohrToAngstrom - nuclei[3 * q + 1],
                     dz = a[2] / kBohrToAngstrom - nuclei[3 * q + 2];
        d2 = std::min(d2, dx * dx + dy * dy + dz * dz);
      }
    }
    if (d2 > ro2) continue;
    // With ro <= ri there is no switching, just a sharp cut at ro.
    const double factor = switching && d2 > ri2 ? qmmmSwitch(d2, ri, ro) : 1.0;
    for (std::int32_t pos : group) {
      const double* a = atoms + 7 * static_cast<std::size_t>(s.slots[pos]);
      field.xyz.insert(field.xyz.end(), {a[0] / kBohrToAngstrom, a[1] / kBohrToAngstrom, a[2] / kBohrToAngstrom});
      field.charge.push_back(a[3] * weight * factor);
      ++added;
    }
  }
  return added;
}

}  // namespace qv::qmmm

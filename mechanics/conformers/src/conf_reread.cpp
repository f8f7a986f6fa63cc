// Method 5: the conformers an earlier run saved in the property archive (CONF_ATOM_INDICES,
// CONF_COORDS) offered to the list again. Atoms the run left out (hydrogens) are put back around
// their saved neighbours and relaxed with the saved atoms held.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "conf_search.h"
#include "conf_stereo.h"
#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"

using qv::common::jobPrintf;
using qv::io::PropDict;

namespace qv::conformers {

namespace {

// Ideal positions for the atoms in wanted around centre from its known neighbours; when two known
// neighbours point in opposite directions the first alone orients them.
void placeAround(int centre, const std::vector<int>& knownAtoms, const std::vector<int>& wanted,
                 std::vector<double>& xyz) {
  const int want = static_cast<int>(wanted.size());
  int count = std::min(static_cast<int>(knownAtoms.size()), std::min(3, 4 - want));
  double positions[4][3];
  const double* c = &xyz[3 * static_cast<std::size_t>(centre)];
  for (;;) {
    for (int k = 0; k < count; ++k)
      for (int d = 0; d < 3; ++d) positions[k][d] = xyz[3 * static_cast<std::size_t>(knownAtoms[k]) + d];
    if (placeSubstituents(c, count, want, positions) == 0) break;
    count = 1;
  }
  for (int j = 0; j < want; ++j)
    for (int d = 0; d < 3; ++d) xyz[3 * static_cast<std::size_t>(wanted[j]) + d] = positions[count + j][d];
}

}  // namespace

int rereadConformers(ConfJob& job, ConfMechanics& mech, ConformerList& list, const std::string& proparcPath) {
  jobPrintf("\n     Rereading saved conformers\n");
  printSubmittedTime();
  job.window = 9.999e101;
  std::FILE* f = std::fopen(proparcPath.c_str(), "r");
  if (!f) {
    jobPrintf("Error could not open '%s'\n", proparcPath.c_str());
    return 1;
  }
  PropDict dict;
  std::int32_t records = 0;
  initPropArc(f, &dict, &records, nullptr);
  std::fclose(f);
  std::int32_t isText = 0, columns = 0, cls = 0;
  const int saved = propGetCount("CONF_ATOM_INDICES", &isText, &columns, &cls, dict.get());
  if (saved <= 0) {
    jobPrintf("Can't find indices in proparc\n");
    return kConfFailed;
  }
  const int n = static_cast<int>(job.atoms.size());
  std::vector<int> index(saved);
  for (int i = 0; i < saved; ++i) {
    index[i] = static_cast<int>(propDGetDouble("CONF_ATOM_INDICES", i + 1, 1, 1, dict.get())) - 1;
    if (index[i] < 0 || index[i] >= n) {
      jobPrintf("Can't find indices in proparc\n");
      return kConfFailed;
    }
  }
  std::int32_t width = 0;
  const int m = propGetCount("CONF_COORDS", &isText, &width, &cls, dict.get());
  if (m <= 0 || width != 3 * saved) {
    jobPrintf("Problem with CONF_ATOMS_INDICES (%d %d/%d)\n", m <= 0 ? 1 : 0, width, saved);
    return kConfFailed;
  }
  // Every saved atom places again the unsaved neighbours no earlier saved atom claimed, from its
  // own position and those of its saved neighbours (four of each at most).
  std::vector<char> held(n, 0);
  for (int i : index) held[i] = 1;
  const std::vector<std::vector<int>> neighbours = bondNeighbours(job);
  std::vector<char> claimed(n, 0);
  std::vector<std::vector<int>> placing(n), known(n);
  for (int b = 0; b < n; ++b) {
    if (!held[b]) continue;
    for (int h : neighbours[b]) {
      if (placing[b].size() == 4 || known[b].size() == 4) break;
      if (!held[h] && !claimed[h]) {
        claimed[h] = 1;
        placing[b].push_back(h);
      } else if (held[h]) {
        known[b].push_back(h);
      }
    }
  }
  const bool allSaved = saved == n;
  std::vector<double> xyz(3 * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    xyz[3 * i] = job.atoms[i].x;
    xyz[3 * i + 1] = job.atoms[i].y;
    xyz[3 * i + 2] = job.atoms[i].z;
  }
  for (int k = 1; k <= m; ++k) {
    for (int i = 0; i < saved; ++i)
      for (int d = 0; d < 3; ++d)
        xyz[3 * index[i] + d] = propDGetDouble("CONF_COORDS", k, 3 * i + d + 1, 1, dict.get());
    for (int b = 0; b < n; ++b)
      if (!placing[b].empty()) placeAround(b, known[b], placing[b], xyz);
    double energy = 0;
    // Only the atoms placed again move; a conformer saved whole is taken as it is.
    const int r = allSaved ? mech.minimize(xyz, energy, false) : mech.minimizeHolding(xyz, energy, held);
    if (r != 1 && r != -33) {
      jobPrintf("DEBUG: problem getting energy from molecule #%d (%d)\n", k, r);
      continue;
    }
    list.offer(xyz, energy, mech.addsSolvation() ? mech.lastSolvation() : 0.0);
  }
  return 0;
}

}  // namespace qv::conformers

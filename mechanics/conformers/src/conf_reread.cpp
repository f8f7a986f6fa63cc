// Method 5: the conformers an earlier run saved in the property archive (CONF_ATOM_INDICES,
// CONF_COORDS) offered to the list again, with single-point energies.
#include <cstdio>
#include <memory>

#include "conf_search.h"
#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"

using qv::common::jobPrintf;
using qv::io::PropDict;

namespace qv::conformers {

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
  if (saved != n) {
    // Placing left-out atoms again around their saved neighbours is not built: refuse rather
    // than evaluate conformers with atoms at the start geometry.
    jobPrintf("Saved conformers lack %d atoms; save them all (SAVEINPROPARC=3) to re-read them\n", n - saved);
    return kConfFailed;
  }
  std::vector<double> xyz(3 * static_cast<std::size_t>(n));
  for (int k = 1; k <= m; ++k) {
    for (int i = 0; i < saved; ++i)
      for (int d = 0; d < 3; ++d)
        xyz[3 * index[i] + d] = propDGetDouble("CONF_COORDS", k, 3 * i + d + 1, 1, dict.get());
    double energy = 0;
    const int r = mech.minimize(xyz, energy, false);
    if (r != 1 && r != -33) {
      jobPrintf("DEBUG: problem getting energy from molecule #%d (%d)\n", k, r);
      continue;
    }
    list.offer(xyz, energy, mech.addsSolvation() ? mech.lastSolvation() : 0.0);
  }
  return 0;
}

}  // namespace qv::conformers

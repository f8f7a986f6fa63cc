// What the driver reads before the wave-function analyses: the basis summary, the valence
// functions of a semi-empirical archive and the correlated density.
#include <vector>

#include "qv/common/messages.h"
#include "qv/property/job_archive.h"
#include "wavefunction_analyses.h"

using qv::common::jobPrintf;

namespace qv::property {

// Sorts the shells by kind, prints the table and stops only afterwards, so above print level 0 a
// refused basis still has its table printed. Cartesian g passes; pure g does not.
void basisSummary(const ArchiveBasis& b, std::int32_t nbf, std::int32_t pl) {
  // S, P, SP, 6D, 5D, F, pure F, G, pure G, unsupported
  std::int32_t count[10] = {};
  for (std::int32_t s = 0; s < b.nshell; ++s) {
    // Each shell is five integers: the first is its type and the fifth its pure flag, which on
    // type 1 tells P (1) from SP (anything else).
    const std::int32_t type = b.shells[static_cast<std::size_t>(5 * s)];
    const std::int32_t pure = b.shells[static_cast<std::size_t>(5 * s + 4)];
    const int k = type == 0 ? 0 : type == 1 ? (pure == 1 ? 1 : 2) : type == 2 ? (pure == 0 ? 3 : 4)
                : type == 3 ? (pure == 0 ? 5 : 6) : type == 4 ? (pure == 0 ? 7 : 8) : 9;
    ++count[k];
  }
  if (pl > 0) {
    jobPrintf("  Number of shells: %4d\n", b.nshell);
    static const char* const kinds[5] = {" S shells", " P shells", " SP shells", " 6D shells", " 5D shells"};
    for (int k = 0; k < 5; ++k)
      if (count[k] != 0) jobPrintf("   %3d%s\n", count[k], kinds[k]);
    if (count[5] + count[6] != 0) jobPrintf("   %3d F shells %s\n", count[5] + count[6], count[6] != 0 ? "(pure)" : " ");
    if (count[7] + count[8] != 0) jobPrintf("   %3d G shells %s\n", count[7] + count[8], count[8] != 0 ? "(pure)" : " ");
    jobPrintf("  Number of basis functions: %5d\n", nbf);
  }
  if (count[8] != 0 || count[9] != 0) {
    jobPrintf(" Unsupported shell \n");
    propstop(1);
  }
}

// Gives each atom one shell record: type 0 for s, or type 1 with flag 0, which basisSummary counts
// as SP. Water comes to 4 + 1 + 1 = 6 functions. On false, b is already filled, so the caller has
// to go by the result.
bool valenceBasis(const JobArchive& a, ArchiveBasis& b) {
  b = ArchiveBasis{};
  std::int32_t functions = 0;
  for (std::size_t i = 0; i < a.atoms.z.size(); ++i) {
    const bool s = a.atoms.z[i] <= 2;
    // The atom number in a shell record counts from 1.
    b.shells.insert(b.shells.end(), {s ? 0 : 1, 0, 1, static_cast<std::int32_t>(i + 1), 0});
    functions += s ? 1 : 4;
  }
  b.nshell = static_cast<std::int32_t>(a.atoms.z.size());
  if (functions != a.counts.nbf) {
    jobPrintf("\n  The archive's %d valence functions are not s on hydrogen and s, p on the other atoms:\n"
              "  no wave-function analyses\n\n", a.counts.nbf);
    return false;
  }
  return true;
}

// A false result can leave alpha filled: readpostdens reads the alpha part before it reports a
// missing beta part of an unrestricted wave function.
bool postHfDensity(const JobArchive& a, bool unrestricted, std::vector<double>& alpha, std::vector<double>& beta) {
  if (readpostdens(a, unrestricted, alpha, beta) != 0) {
    jobPrintf("  Post HF density not available.  Select the \n  density checkbox to generate a density or \n"
              "  use the \"NOPOSTHFDEN\" keyword to use the\n  HF density.\n \n");
    return false;
  }
  jobPrintf("  All calculations using Post-HF corrected density matrix\n \n");
  return true;
}

}  // namespace qv::property

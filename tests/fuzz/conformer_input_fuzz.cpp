// Fuzzes the conformer program's input reader: keyword text with its continuation lines, title,
// charge line, atoms, every section after them and the keyword parse over the option sections,
// then what qv_conf works out from an accepted file before its search (NOE groups, the rotors of
// the file or of the selection rules, ring flips, the method and the expected count).
#include <cmath>
#include <cstdint>
#include <string>

#include "conf_job.h"
#include "fuzz_job_dir.h"

using namespace qv::conformers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = fuzzJobDir();
  ConfJob job;
  job.jobDir = dir;
  job.inputPath = dir + "input";
  fuzzWriteFile(job.inputPath, data, size);
  try {
    if (readConfInput(job, dir) != 1) return 0;
    // What the reader hands on: finite reals, atoms with finite places, atom numbers inside the
    // molecule.
    const int n = static_cast<int>(job.atoms.size());
    auto inside = [n](int a) { return a >= 0 && a < n; };
    auto unused = [n](int a) { return a >= -1 && a < n; };
    for (const double v : {job.window, job.startTemp, job.sparse, job.pruneTol, job.noeBias})
      if (!std::isfinite(v)) __builtin_trap();
    for (const ConfAtom& a : job.atoms)
      if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) __builtin_trap();
    for (const ConfBond& b : job.bonds)
      if (!inside(b.a) || !inside(b.b)) __builtin_trap();
    for (const ConfConstraint& c : job.constraints)
      if (!inside(c.i) || !inside(c.j) || !unused(c.k) || !unused(c.l) || !std::isfinite(c.target) ||
          !std::isfinite(c.extra))
        __builtin_trap();
    for (const DynamicConstraint& d : job.dyncons)
      if (!inside(d.i) || !inside(d.j) || !unused(d.k) || !unused(d.l) || !std::isfinite(d.start) ||
          !std::isfinite(d.end) || !std::isfinite(d.extra))
        __builtin_trap();
    for (const NoeRestraint& r : job.noes)
      if (!inside(r.a) || !inside(r.b) || !std::isfinite(r.lower) || !std::isfinite(r.upper))
        __builtin_trap();
    setupNoeGroups(job);
    if (job.method == 3 || job.method == 4) return 0;  // profiles drive constraints, no rotors
    if ((job.optionBits & kBitIgnoreUserSel) && (job.optionBits & kBitRotorsFromFile))
      job.optionBits &= ~kBitRotorsFromFile;
    if (job.optionBits & kBitRotorsFromFile) {
      for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b)
        if (job.bonds[b].folds > 0) job.rotors.push_back(b);
    } else {
      selectTorsions(job);
      job.atomFolds = selectRingFlips(job);
    }
    if (setupFlips(job, job.atomFolds) != 1) return 0;
    const int method = job.method == 0 ? chooseSearchMethod(job) : job.method;
    (void)expectedConformerCount(job, method == 2 ? 2 : 1);
  } catch (const FuzzStopped&) {
  }
  return 0;
}

#include "mopac_run.h"

#include <algorithm>

namespace qv::semiemp {

MopacRun runMopac(const std::string& program, const std::string& folder, bool (*stopRequested)()) {
  // MOPAC's console chatter is not ours: its output file and aux file carry what counts. Its deck
  // asks for one thread (THREADS=1), but the BLAS it links starts as many as the job's thread
  // count says and spins on MOPAC's small matrices: a drug's PM3 guess step took 0.3 s on one
  // thread and 26 s with eight on a busy machine.
  return engines::common::runProgram(
      {program, {"job.mop"}, folder, {}, {{"OMP_NUM_THREADS", "1"}, {"OPENBLAS_NUM_THREADS", "1"}}, {}},
      stopRequested);
}

std::vector<std::string> mopacErrorLines(const std::string& output) {
  std::vector<std::string> out;
  bool inBox = false;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t nl = output.find('\n', at);
    if (nl == std::string::npos) nl = output.size();
    std::string line = output.substr(at, nl - at);
    at = nl + 1;
    // Box lines are "* text *": keep the text.
    std::string text = line;
    const std::size_t a = text.find_first_not_of(" *");
    const std::size_t b = text.find_last_not_of(" *\r");
    text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
    if (line.find("Error and normal termination messages") != std::string::npos) {
      inBox = true;
      continue;
    }
    if (inBox) {
      if (line.find_first_not_of(" *\r") == std::string::npos) {
        if (line.find("****") != std::string::npos && !out.empty()) inBox = false;
        continue;
      }
      if (text != "JOB ENDED NORMALLY") out.push_back(text);
      continue;
    }
    if (text.find("ERROR") != std::string::npos && text.find("ERROR=") == std::string::npos) out.push_back(text);
  }
  // The box repeats what was said above it.
  std::vector<std::string> unique;
  for (const std::string& s : out)
    if (std::find(unique.begin(), unique.end(), s) == unique.end()) unique.push_back(s);
  return unique;
}

}  // namespace qv::semiemp

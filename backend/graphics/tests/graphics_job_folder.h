// What the graphics job-folder tests share: the run options of a back end in a job folder and the
// atoms of the archive it wrote.
#pragma once

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "qv/e2e/e2e.h"

namespace qv::graphics::testing {

// A back end run on folder/input, at home in root, on threads OpenMP threads.
inline qv::e2e::RunOptions jobFolderOptions(const std::filesystem::path& root, const std::filesystem::path& folder,
                                            int threads) {
  qv::e2e::RunOptions o;
  o.args = {(folder / "input").string()};
  o.env = qv::e2e::isolatedHome(root);
  o.env.push_back({"OMP_NUM_THREADS", std::to_string(threads)});
  o.workingDirectory = folder;
  o.timeout = std::chrono::seconds(120);
  return o;
}

// The archive's atoms (bohr): the back end moves the molecule to its centre of mass.
inline std::vector<double> archiveAtoms(const std::filesystem::path& archive) {
  std::istringstream in(qv::e2e::readFile(archive));
  std::string line;
  std::vector<double> xyz;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("GEOMETRY", 0) == 0) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    std::istringstream s(line);
    int z;
    double x, y, w;
    if (!(s >> z >> x >> y >> w)) break;
    xyz.insert(xyz.end(), {x, y, w});
  }
  return xyz;
}

}  // namespace qv::graphics::testing

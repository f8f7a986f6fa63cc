// The direct RHF/6-31G* energy of a molecule of any size, as the energy job runs it by default
// (the core guess its missing orbital file falls back to, no damping, RMS density 5e-6 and energy
// change 1e-5, Cartesian d) but without the job set-up, so molecules past its atom limit can be
// timed. No point-group symmetry: the same run as the job's NOSYMTRY.
// Usage: qv_scf_bench <molecule.xyz> [listing]
// The SCF's cycle table goes to the listing (default: a scratch file, removed at the end).
// Prints NBF, CYCLES, E(HF) (nine decimals) and SECONDS (the SCF alone, wall).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "qv/common/memest.h"
#include "qv/fortio/fortio.h"
#include "qv/io/geometry.h"
#include "qv/io/deck_settings.h"
#include "qv/scf/scf_driver.h"
#include "scf_bench_setup.h"

using qv::common::estimateWorkMemory;
using qv::io::kBohrPerAngstrom;
using qv::scf::ScfGuess;
using qv::scf::ScfRun;
using qv::scf::ScfSettings;

using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;

namespace {

int run(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <molecule.xyz> [listing]\n", argv[0]);
    return 2;
  }
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  if (!qv::bench::readXyz(argv[1], kBohrPerAngstrom, z, xyz)) return 2;
  const int n = static_cast<int>(z.size());

  std::string listing;
  if (argc == 3) {
    listing = argv[2];
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qv_scf_bench.XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      std::perror("mkstemp");
      return 2;
    }
    close(fd);
    listing = pattern;
  }
  if (qv::fortio::open(6, listing) != 0) {
    std::fprintf(stderr, "%s: cannot write the listing\n", listing.c_str());
    return 2;
  }

  BasisSetBuffer buffer(400, 4000);
  const BasisSet& b = qv::bench::library631gStar(n, z.data(), buffer);
  ScfSettings settings;
  settings.guess = ScfGuess::core;
  // The job turns damping off unless DAMP= or GUESS=CORE is given.
  settings.damping = false;
  settings.printLevel = 2;  // the "converged ... in N cycles" line
  const auto start = std::chrono::steady_clock::now();
  // The work space the energy job sizes for a closed-shell direct SCF without symmetry.
  qv::common::WorkMemoryJob job{
      n,       n, z.data(), b.nbf, b.nshell, reinterpret_cast<const std::int32_t*>(b.shells.data()),
      b.nprim, 0, 1,        0,     1};
  job.memoryModel = 1;
  job.smallMemory = false;
  const std::int32_t words = estimateWorkMemory(job, 1);
  const ScfRun run = runScf(qv::common::activeRun(), b, {n, z.data(), xyz.data()}, 0, 1, settings, 1, words);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  qv::fortio::close(6);

  int cycles = 0;
  {
    std::ifstream out(listing);
    std::string line;
    const std::regex done(R"(converged to .* in +(\d+) cycles)");
    std::smatch m;
    while (std::getline(out, line))
      if (std::regex_search(line, m, done)) cycles = std::stoi(m[1]);
  }
  if (argc == 2) std::remove(listing.c_str());
  std::printf("NBF %d\nCYCLES %d\nE(HF) %.9f\nSECONDS %.2f\n", b.nbf, cycles, run.energy, seconds);
  return run.status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}

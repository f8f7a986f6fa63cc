// The graphics loader on a fuzz archive with a fixed input deck; an archive that loads is then
// evaluated as a job would: volumes of the density and an orbital on a coarse grid, and gradients,
// the local ionization energy and the potential at a few points of a stored point list.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qv/common/messages.h"
#include "qv/graphics/archive.h"
#include "qv/graphics/evaluate/grid_engines.h"
#include "qv/graphics/potential/potential_engines.h"
#include "qv/graphics/program.h"

namespace {
void quiet(const char*) {}

void writeFile(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

// Boxes of a few thousand points at most, so that every input stays quick.
const char* const kRequests[] = {
    "volume=density res=low x=-2~2 y=-2~2 z=-2~2 pending",
    "volume=homo res=low x=-1~2 y=-2~1 z=-1~1 pending",
    "volume=spin res=low x=-1~1 y=-1~1 z=-1~1 pending",
    "volume=density res=low pending",
    "readsurface=pts_ascii property=densityg writesurface=out1 pending",
    "readsurface=pts_ascii property=lumog pending",
    "readsurface=pts_ascii property=locali pending",
    "readsurface=pts_ascii property=elpot pending",
};
}  // namespace

// One thread: the kernels' blocks give the same values on any count, and threads only slow a search.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("OMP_NUM_THREADS", "1", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::common::activeRun().output.sink = &quiet;
  char dir[] = "/tmp/qv_graphics_arc_fuzz_XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string d = dir;
  writeFile(d + "/archive", std::string(reinterpret_cast<const char*>(data), size));
  writeFile(d + "/input", "HF 6-31G*\ntitle\n0 1\n8 0 0 0\n1 0 0 1\n1 0 1 0\nENDCART\n");
  writeFile(d + "/pts", "4\n0 0 0\n0.3 0.4 0.5\n-1 0.2 0\n0 0 1.1\n");
  {
    qv::graphics::GraphicsRun run;
    qv::graphics::evaluate::registerEvaluators(run.engines);
    qv::graphics::potential::installPotentialEngines(run.engines);
    qv::graphics::evaluate::clearDensityCache();
    run.jobDirectory = d;
    run.maxGridPoints = 4096;
    qv::graphics::ArchivePaths paths{d + "/archive", d + "/input", false};
    std::unique_ptr<qv::graphics::GraphMolecule> m;
    if (qv::graphics::readGraphicsArchive(run, paths, m) == 0 && m) {
      if (!m->shells.empty() && m->kind == qv::graphics::kWaveFunction) {
        qv::graphics::fixMOSigns(*m, m->alphaOrbitals);
        if (m->unrestricted) qv::graphics::fixMOSigns(*m, m->betaOrbitals);
      }
      run.molecules.push_back(std::move(m));
      int n = 0;
      for (const char* r : kRequests)
        run.lines.push_back({r, "gr_request." + std::to_string(++n), 0});
      std::vector<std::unique_ptr<qv::graphics::GraphRequest>> requests;
      qv::graphics::runRequests(run, requests);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(d, ec);
  return 0;
}

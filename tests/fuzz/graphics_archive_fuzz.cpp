// The graphics loader on a fuzz archive with a fixed input deck.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/common/messages.h"
#include "qv/graphics/archive.h"

namespace {
void quiet(const char*) {}

void writeFile(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::common::setOutputSink(&quiet);
  char dir[] = "/tmp/qv_graphics_arc_fuzz_XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string d = dir;
  writeFile(d + "/archive", std::string(reinterpret_cast<const char*>(data), size));
  writeFile(d + "/input", "HF 6-31G*\ntitle\n0 1\n8 0 0 0\n1 0 0 1\n1 0 1 0\nENDCART\n");
  qv::graphics::GraphicsRun run;
  qv::graphics::ArchivePaths paths{d + "/archive", d + "/input", false};
  std::unique_ptr<qv::graphics::GraphMolecule> m;
  qv::graphics::readGraphicsArchive(run, paths, m);
  for (const char* name : {"/archive", "/input"}) unlink((d + name).c_str());
  rmdir(dir);
  return 0;
}

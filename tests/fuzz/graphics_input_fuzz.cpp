// The graphics input on fuzz text: the part before the first NUL byte is `info`, the rest the
// input deck; every request line is then created against a small restricted molecule.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../backend/graphics/src/language.h"
#include "qv/common/messages.h"
#include "qv/graphics/density.h"
#include "qv/graphics/input.h"

namespace {
// Splits the input into two files in a new directory, builds a one-atom molecule by hand and
// creates a request for each line the input reader accepts. The molecule is complete, density
// matrix included, before it moves into the run, and requests are created only after that.
// Messages go to a sink that drops them.
void quiet(const char*) {}

void writeFile(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::common::activeRun().output.sink = &quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // "ab", NUL, "cd" gives info "ab" and input "cd"; with no NUL, info takes the whole text and
  // input is empty.
  const size_t cut = text.find('\0');
  char dir[] = "/tmp/qv_graphics_fuzz_XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string d = dir;
  writeFile(d + "/info", text.substr(0, cut));
  writeFile(d + "/input", cut == std::string::npos ? std::string() : text.substr(cut + 1));
  qv::graphics::GraphicsRun run;
  run.jobDirectory = d;
  run.maxGridPoints = 1 << 14;
  auto m = std::make_unique<qv::graphics::GraphMolecule>();
  m->atoms.natoms = 1;
  m->atoms.z = {8};
  m->atoms.coreCharges = {8};
  m->atoms.coords = {0, 0, 0};
  m->kind = qv::graphics::kWaveFunction;
  m->basisCount = m->orbitalCount = 4;
  m->alphaCount = 2;
  m->method = "RHF";
  m->basisName = "6-31G*";
  m->alphaOrbitals.assign(16, 0.0f);
  // Steps of 5 in a 4 by 4 array hit elements 0, 5, 10 and 15, the diagonal, so the orbital matrix
  // is the identity.
  for (int k = 0; k < 4; ++k) m->alphaOrbitals[size_t(5 * k)] = 1.0f;
  qv::graphics::makeDensityMatrix("total", nullptr, *m, false, nullptr);
  run.molecules.push_back(std::move(m));
  if (qv::graphics::readGraphicsInput(run, d + "/info", d + "/input") == 0) {
    // Sized up front to one slot per line, as createRequest gets the line's index and the whole
    // vector.
    std::vector<std::unique_ptr<qv::graphics::GraphRequest>> requests(run.lines.size());
    for (size_t i = 0; i < run.lines.size(); ++i) qv::graphics::createRequest(run, int(i), requests);
  }
  // rmdir removes only an empty directory, so both files go first.
  for (const char* name : {"/info", "/input"}) unlink((d + name).c_str());
  rmdir(dir);
  return 0;
}

// Shared pieces of the graphics back-end tests: captured messages, a hand-made molecule with
// identity orbitals (so density weights show on the diagonal) and a scratch job directory.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qv/common/messages.h"
#include "qv/graphics/density.h"
#include "qv/graphics/run.h"

namespace gtest_graphics {

inline std::string& captured() {
  static std::string text;
  return text;
}
inline void captureSink(const char* text) { captured() += text; }

// Captures the messages of one scope.
struct Capture {
  Capture() {
    captured().clear();
    qv::common::activeRun().output.sink = &captureSink;
  }
  ~Capture() { qv::common::activeRun().output.sink = &qv::common::printToStdout; }
  const std::string& text() const { return captured(); }
};

// n basis functions, identity orbitals, restricted with `occupied` doubly occupied orbitals or
// unrestricted with alpha/beta counts; water-like atoms.
inline std::unique_ptr<qv::graphics::GraphMolecule> identityMolecule(int n, int alpha, int beta,
                                                                     bool unrestricted) {
  auto m = std::make_unique<qv::graphics::GraphMolecule>();
  m->atoms.natoms = 3;
  m->atoms.z = {8, 1, 1};
  m->atoms.coreCharges = {8, 1, 1};
  m->atoms.coords = {0, 0, 0.2217f, 0, 1.4309f, -0.8867f, 0, -1.4309f, -0.8867f};
  m->basisCount = n;
  m->orbitalCount = n;
  m->kind = qv::graphics::kWaveFunction;
  m->method = unrestricted ? "UHF" : "RHF";
  m->basisName = "6-31G*";
  m->unrestricted = unrestricted ? 1 : 0;
  m->alphaCount = alpha;
  m->betaCount = beta;
  m->alphaOrbitals.assign(size_t(n) * size_t(n), 0.0f);
  for (int k = 0; k < n; ++k) m->alphaOrbitals[size_t(k) * size_t(n) + size_t(k)] = 1.0f;
  m->alphaEnergies.assign(size_t(n), 0.0f);
  if (unrestricted) {
    m->betaOrbitals = m->alphaOrbitals;
    m->betaEnergies = m->alphaEnergies;
    for (const char* name : {"alpha", "beta", "total", "spin"})
      qv::graphics::makeDensityMatrix(name, nullptr, *m, false, nullptr);
  } else {
    qv::graphics::makeDensityMatrix("total", nullptr, *m, false, nullptr);
  }
  return m;
}

// Diagonal element i (0-based) of a packed triangle.
inline float diag(const std::vector<float>& p, int i) { return p[size_t(i) * size_t(i + 1) / 2 + size_t(i)]; }

struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    char tmpl[] = "/tmp/qv_graphics_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace gtest_graphics

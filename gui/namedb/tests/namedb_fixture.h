// Shared helpers of the name-database tests: fixture paths, molecules from SMILES, small
// databases written into scratch folders.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qv/formats/smiles.h"
#include "qv/molecule/molecule.h"
#include "qv/namedb/database.h"
#include "qv/namedb/entry.h"
#include "qv/namedb/match.h"
#include "qv/testing/temp_dir.h"

namespace namedb_test {

namespace fs = std::filesystem;

inline std::string reference(const std::string& rel) { return std::string(QV_NAMEDB_REFERENCE) + "/" + rel; }

struct Molecule {
  qv::molecule::MoleculeRecord m{};
  Molecule() { qv::molecule::initMolecule(&m, 1); }
  explicit Molecule(const std::string& smiles) : Molecule() {
    qv::formats::CSmilesReader reader;
    std::string error;
    int position = 0;
    EXPECT_EQ(reader.GetFromSmiles(&m, smiles, error, &position), 0) << smiles << ": " << error;
    qv::molecule::verifyFragments(&m);
  }
  ~Molecule() { qv::molecule::freeMoleculeData(&m); }
  Molecule(const Molecule&) = delete;
  qv::molecule::StructureRecord* s() { return m.mainStructure; }
  int atoms() const { return m.mainStructure ? m.mainStructure->centerCount : 0; }
};

// Marks the atoms as wildcard open valences.
inline void wild(Molecule& q, const std::vector<int>& atoms) {
  for (int i : atoms) q.s()->centers[i]->flags |= qv::molecule::kCenterOpenValence | qv::molecule::kCenterSearch;
}

inline std::string canonical(const std::string& smiles) {
  Molecule m(smiles);
  qv::formats::CSmilesWriter w;
  return w.PutToSmiles(&m.m);
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An index of one 3-21G record per SMILES (name "M<i>"), with weight and profile as the database
// tool computes them; no entry file.
inline void writeIndex(const fs::path& folder, const std::vector<std::string>& smiles) {
  std::string index;
  for (size_t i = 0; i < smiles.size(); ++i) {
    Molecule m(smiles[i]);
    index += qv::namedb::EncodeNameRecord("M" + std::to_string(i), canonical(smiles[i]), "none", "3-21G", 0,
                                          qv::molecule::MolecularWeight(&m.m), -1.0 - static_cast<double>(i),
                                          qv::namedb::FragmentProfile(m.s()));
  }
  writeFile(folder / "test.qvindex", index);
}

// Runs body while a watchdog waits beside it: when body is still running after a minute (an open
// of the FIFO waits for a writer), the watchdog opens the FIFO for writing so that body can end.
// Returns whether body ended on its own.
inline bool endsWithoutAWriter(const fs::path& fifo, const std::function<void()>& body) {
  std::mutex m;
  std::condition_variable done;
  bool finished = false, released = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (done.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) return;
    released = true;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
  body();
  {
    std::lock_guard<std::mutex> lock(m);
    finished = true;
  }
  done.notify_all();
  watchdog.join();
  return !released;
}

}  // namespace namedb_test

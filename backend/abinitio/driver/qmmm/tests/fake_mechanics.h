// A scripted stand-in for the mechanics side of QM/MM jobs: the whole-system molecule's slot
// layout, radii and energies and the configurations of every run come from a script (built in a
// test or read from a job directory's "mm_script"), and every call is recorded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "qv/qmmm/qmmm_mechanics.h"

namespace qmmm_test {

struct FakeRun {
  std::int32_t configurations = 1;
  std::vector<double> atoms;     // configurations x slots x 7
  std::vector<double> energies;  // configurations x 10
};

struct FakeScript {
  std::vector<std::int32_t> quantum, group, keep;  // per slot of the whole system
  double farElect = 0.0, farElect2 = 20.0;         // Angstrom
  double wholeEnergy = 0.0, quantumEnergy = 0.0;   // kcal/mol
  std::vector<FakeRun> runs;                       // the whole system's runs in order (the last repeats)
  std::map<std::string, std::int32_t> failures;    // call name (e.g. "readMmInput") -> its code
  std::int32_t sigtermOnRun = 0;                   // 1-based whole-system run that raises SIGTERM
  std::int32_t slots() const { return static_cast<std::int32_t>(quantum.size()); }
};

// The script format: lines of "slots N", "radii Ri Ro", "energies Ewhole Equantum",
// "slot quantum group keep" (N of them), "fail <call> <code>", "sigterm <run>", then per run
// "run c" followed by c blocks of N lines "x y z q" and a line of ten energies.
bool readFakeScript(const std::string& path, FakeScript& script);

struct FakeMolecule {
  std::int32_t serial = 0;  // 1 the first created (whole system), 2 the second (quantum region)
  std::int32_t capacity = 0, constraints = 0;
  std::string createKeys;
  std::vector<std::string> keys;  // every setMmKeys text in order
  std::int32_t readCapacity = -1;
  std::string readFirstLine;      // the line at the file position readMmInput was given
  std::int32_t runs = 0, steps = 0;
  double farElect = 0.0, farElect2 = 0.0;
  std::vector<double> xyz, charge;  // per slot, from modMmAtom
  std::vector<std::int32_t> modified;  // per slot: modMmAtom calls that reached it
};

class FakeMechanics : public qv::qmmm::QmmmMechanics {
 public:
  explicit FakeMechanics(FakeScript script) : script_(std::move(script)) {}
  ~FakeMechanics() override;
  qv::qmmm::MmHandle createMmMolecule(std::int32_t capacity, std::int32_t constraints, const char* keys,
                                std::int32_t& error) override;
  std::int32_t setMmKeys(qv::qmmm::MmHandle mol, const char* keys) override;
  std::int32_t readMmInput(std::FILE* file, std::int32_t capacity, qv::qmmm::MmHandle mol) override;
  std::int32_t checkMmSanity(qv::qmmm::MmHandle mol) override;
  std::int32_t startMmMinimize2(qv::qmmm::MmHandle mol, std::int32_t mode, qv::qmmm::MmRunData& run) override;
  std::int32_t finishMmMinimize(qv::qmmm::MmHandle mol) override;
  std::int32_t modMmAtom(qv::qmmm::MmHandle mol, std::int32_t atom, std::int32_t offset, const double* xyz,
                         const double* charge) override;
  std::int32_t writeMmInput(std::FILE* file, qv::qmmm::MmHandle mol, const char* title, const char* keys,
                            const std::int32_t* map, const double* coords) override;
  qv::qmmm::MmFacts describeMm(qv::qmmm::MmHandle mol) override;
  void addMmSteps(qv::qmmm::MmHandle mol, std::int32_t steps) override;
  void freeMmMolecule(qv::qmmm::MmHandle mol) override;

  std::vector<std::string> calls;  // "<call> <serial>" in order
  std::vector<FakeMolecule*> molecules;  // by serial - 1; freed ones stay until the fake ends
  FakeMolecule& whole() { return *molecules.at(0); }
  FakeMolecule& quantum() { return *molecules.at(1); }
  FakeScript& script() { return script_; }

 private:
  std::int32_t failure(const char* name, FakeMolecule* m);
  FakeScript script_;
};

}  // namespace qmmm_test

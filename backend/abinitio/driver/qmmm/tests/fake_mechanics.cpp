// The scripted mechanics stand-in of the QM/MM tests.
#include "fake_mechanics.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qmmm_test {

namespace {

// The cast is unchecked, so a handle must be one that createMmMolecule returned.
FakeMolecule* of(qv::qmmm::MmHandle h) { return static_cast<FakeMolecule*>(h); }

// The value of a KEY= token in a key text, when there is one.
bool keyValue(const std::string& text, const std::string& key, double& value) {
  // The first matching token wins, and value stays untouched without one. The match starts at the
  // token's first character, so "#FARELECT2=20" does not count for "FARELECT2=", and a bare "KEY="
  // is passed over.
  std::istringstream in(text);
  for (std::string w; in >> w;)
    if (w.size() > key.size() && w.compare(0, key.size(), key) == 0) {
      value = std::atof(w.c_str() + key.size());
      return true;
    }
  return false;
}

}  // namespace

bool readFakeScript(const std::string& path, FakeScript& s) {
  std::ifstream in(path);
  if (!in) return false;
  std::string word;
  std::int32_t n = 0;
  // "slots" has to come before the first "run", because n sizes the run's arrays and sets how many
  // lines are read.
  while (in >> word) {
    if (word == "slots") {
      in >> n;
    } else if (word == "radii") {
      in >> s.farElect >> s.farElect2;
    } else if (word == "energies") {
      in >> s.wholeEnergy >> s.quantumEnergy;
    } else if (word == "slot") {
      std::int32_t q = 0, g = 0, k = 0;
      in >> q >> g >> k;
      s.quantum.push_back(q);
      s.group.push_back(g);
      s.keep.push_back(k);
    } else if (word == "fail") {
      std::string call;
      std::int32_t code = 0;
      in >> call >> code;
      s.failures[call] = code;
    } else if (word == "sigterm") {
      in >> s.sigtermOnRun;
    } else if (word == "run") {
      FakeRun r;
      in >> r.configurations;
      r.atoms.resize(7 * static_cast<std::size_t>(n) * r.configurations, 0.0);
      r.energies.resize(10 * static_cast<std::size_t>(r.configurations), 0.0);
      for (std::int32_t c = 0; c < r.configurations; ++c) {
        // Only x, y, z and q are read; the other three of the seven values stay zero. With n = 3,
        // slot 2 of configuration 1 fills elements 35 to 38.
        for (std::int32_t k = 0; k < n; ++k)
          for (int d = 0; d < 4; ++d) in >> r.atoms[7 * (static_cast<std::size_t>(n) * c + k) + d];
        for (int e = 0; e < 10; ++e) in >> r.energies[10 * static_cast<std::size_t>(c) + e];
      }
      s.runs.push_back(std::move(r));
    } else {
      return false;
    }
  }
  // The slot lines must match the announced count, since slots() later takes its value from their
  // number.
  return static_cast<std::int32_t>(s.quantum.size()) == n && !in.bad();
}

FakeMechanics::~FakeMechanics() {
  for (FakeMolecule* m : molecules) delete m;
}

// The call is recorded before its code is looked up, so failing calls show in the list too. A
// scripted code applies to every call of that name, for either molecule.
std::int32_t FakeMechanics::failure(const char* name, FakeMolecule* m) {
  calls.push_back(std::string(name) + " " + std::to_string(m != nullptr ? m->serial : 0));
  const auto it = script_.failures.find(name);
  return it == script_.failures.end() ? 0 : it->second;
}

qv::qmmm::MmHandle FakeMechanics::createMmMolecule(std::int32_t capacity, std::int32_t constraints, const char* keys,
                                             std::int32_t& error) {
  auto* m = new FakeMolecule;
  // Molecules are never taken out of the list, so a serial is not reused and serial - 1 stays its
  // index.
  m->serial = static_cast<std::int32_t>(molecules.size()) + 1;
  m->capacity = capacity;
  m->constraints = constraints;
  m->createKeys = keys;
  m->farElect = script_.farElect;
  m->farElect2 = script_.farElect2;
  const std::size_t n = static_cast<std::size_t>(script_.slots());
  m->xyz.assign(3 * n, 0.0);
  m->charge.assign(n, 0.0);
  m->modified.assign(n, 0);
  // Listed before the scripted failure is looked up: even a failed creation returns a molecule
  // that the destructor deletes.
  molecules.push_back(m);
  error = failure("createMmMolecule", m);
  return m;
}

std::int32_t FakeMechanics::setMmKeys(qv::qmmm::MmHandle mol, const char* keys) {
  FakeMolecule* m = of(mol);
  m->keys.emplace_back(keys);
  // Each radius changes only if its key is present; otherwise the script's or an earlier key's
  // value stays.
  keyValue(keys, "FARELECT=", m->farElect);
  keyValue(keys, "FARELECT2=", m->farElect2);
  return failure("setMmKeys", m);
}

std::int32_t FakeMechanics::readMmInput(std::FILE* file, std::int32_t capacity, qv::qmmm::MmHandle mol) {
  FakeMolecule* m = of(mol);
  m->readCapacity = capacity;
  // Stays empty when nothing can be read, so a wrong file position shows up in readFirstLine.
  char line[256] = "";
  if (std::fgets(line, sizeof line, file) != nullptr) line[std::strcspn(line, "\r\n")] = '\0';
  m->readFirstLine = line;
  return failure("readMmInput", m);
}

std::int32_t FakeMechanics::checkMmSanity(qv::qmmm::MmHandle mol) { return failure("checkMmSanity", of(mol)); }

std::int32_t FakeMechanics::startMmMinimize2(qv::qmmm::MmHandle mol, std::int32_t mode, qv::qmmm::MmRunData& run) {
  FakeMolecule* m = of(mol);
  calls.push_back("mode " + std::to_string(mode));
  ++m->runs;
  run = {};
  // Other molecules, and a script without runs, get the default run data.
  if (m->serial == 1 && !script_.runs.empty()) {
    // The set-up's run is the first; the loop's runs take the script's in order.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(m->runs > 1 ? m->runs - 2 : 0),
                                                script_.runs.size() - 1);
    // Runs 1 and 2 both take script entry 0, run 3 takes entry 1, and later runs stay on the last
    // entry. The pointers handed out refer to script_, so its runs must not change while they are
    // in use.
    const FakeRun& r = script_.runs[k];
    run.configurations = r.configurations;
    run.atoms = r.atoms.data();
    run.energies = r.energies.data();
    // The set-up's run is not counted: a value of 1 raises the signal on the second start, before
    // the call returns.
    if (script_.sigtermOnRun > 0 && m->runs - 1 == script_.sigtermOnRun) std::raise(SIGTERM);
  }
  return failure("startMmMinimize2", m);
}

std::int32_t FakeMechanics::finishMmMinimize(qv::qmmm::MmHandle mol) { return failure("finishMmMinimize", of(mol)); }

std::int32_t FakeMechanics::modMmAtom(qv::qmmm::MmHandle mol, std::int32_t atom, std::int32_t offset, const double* xyz,
                                      const double* charge) {
  FakeMolecule* m = of(mol);
  calls.push_back("modMmAtom " + std::to_string(atom) + " " + std::to_string(offset));
  // Atom i of the quantum region starts at the slot after the previous atoms and their sites.
  std::int32_t slot = 0;
  // Only slots marked exactly 1 count as atoms. With marks 1, 2, 1, 0, atom 2 starts at slot 2,
  // and atom 1 with offset 1 reaches slot 1.
  for (std::int32_t k = 0, a = 0; k < script_.slots(); ++k)
    if (script_.quantum[k] == 1 && ++a == atom) {
      slot = k;
      break;
    }
  slot += offset;
  if (atom < 1 || slot < 0 || slot >= script_.slots()) return 1;
  // A null xyz or charge leaves that stored value as it was, yet the slot still counts as
  // modified.
  if (xyz != nullptr) std::copy(xyz, xyz + 3, m->xyz.begin() + 3 * slot);
  if (charge != nullptr) m->charge[slot] = *charge;
  ++m->modified[slot];
  return 0;
}

std::int32_t FakeMechanics::writeMmInput(std::FILE* file, qv::qmmm::MmHandle mol, const char* title, const char* keys,
                                         const std::int32_t* map, const double* coords) {
  calls.push_back("writeMmInput " + std::to_string(of(mol)->serial));
  std::fprintf(file, "%s\n%s\n", keys, title);
  // Slots with a negative map entry are left out; the others are written in slot order, not in the
  // order of their mapped numbers.
  for (std::int32_t k = 0; k < script_.slots(); ++k)
    if (map[k] >= 0) std::fprintf(file, "%d %d %.6f %.6f %.6f\n", map[k], k, coords[3 * k], coords[3 * k + 1], coords[3 * k + 2]);
  std::fprintf(file, "ENDCART\n");
  return 0;
}

qv::qmmm::MmFacts FakeMechanics::describeMm(qv::qmmm::MmHandle mol) {
  FakeMolecule* m = of(mol);
  qv::qmmm::MmFacts f;
  f.atomCount = script_.slots();
  f.quantum = script_.quantum;
  f.group = script_.group;
  f.keep = script_.keep;
  // The radii come from the molecule, so keys set since its creation show here, while the slot
  // layout is the same for both molecules.
  f.farElect = m->farElect;
  f.farElect2 = m->farElect2;
  f.energy = m->serial == 1 ? script_.wholeEnergy : script_.quantumEnergy;
  return f;
}

void FakeMechanics::addMmSteps(qv::qmmm::MmHandle mol, std::int32_t steps) {
  of(mol)->steps += steps;
  calls.push_back("addMmSteps " + std::to_string(steps));
}

// Only recorded: the molecule stays readable for a test's checks, and the destructor does the
// deleting.
void FakeMechanics::freeMmMolecule(qv::qmmm::MmHandle mol) { calls.push_back("free " + std::to_string(of(mol)->serial)); }

}  // namespace qmmm_test

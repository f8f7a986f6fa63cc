// The quantum water of the QM/MM loop tests (oxygen at the origin, bohr), its SCF through the
// energy driver with or without the loop, and scripts of the mechanics stand-in around it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fake_mechanics.h"
#include "qv/qmmm/qmmm.h"
#include "scf_test_support.h"

namespace qmmm_test {

// A point of the surroundings: position (Angstrom), charge, charge group, second flag list.
struct MmPoint {
  double x, y, z, q;
  std::int32_t group, keep;
};
using Configuration = std::vector<MmPoint>;

// Slots of the quantum water in the whole system: O, its 14 charge sites, H, H.
inline constexpr std::int32_t kQuantumSlots = 17;

// The stand-in's script: the quantum slots, then the surroundings of the configurations; the
// energies of configuration j are en[j] (reals 2 and 3).
inline FakeScript scriptAround(const std::vector<Configuration>& configs,
                               const std::vector<std::pair<double, double>>& en = {}, double ri = 0.0,
                               double ro = 20.0) {
  FakeScript s;
  for (std::int32_t k = 0; k < kQuantumSlots; ++k) {
    s.quantum.push_back(k == 0 || k >= 15 ? 1 : 2);
    s.group.push_back(0);
    s.keep.push_back(0);
  }
  for (const MmPoint& p : configs.front()) {
    s.quantum.push_back(0);
    s.group.push_back(p.group);
    s.keep.push_back(p.keep);
  }
  s.farElect = ri;
  s.farElect2 = ro;
  FakeRun r;
  r.configurations = static_cast<std::int32_t>(configs.size());
  for (std::size_t j = 0; j < configs.size(); ++j) {
    r.atoms.insert(r.atoms.end(), 7 * kQuantumSlots, 0.0);
    for (const MmPoint& p : configs[j]) r.atoms.insert(r.atoms.end(), {p.x, p.y, p.z, p.q, 0.0, 0.0, 0.0});
    std::vector<double> e(10, 0.0);
    if (j < en.size()) e[1] = en[j].first, e[2] = en[j].second;
    r.energies.insert(r.energies.end(), e.begin(), e.end());
  }
  s.runs.push_back(std::move(r));
  return s;
}

// A TIP3P-like water of the surroundings with its oxygen at (x, y, z) Angstrom.
inline Configuration waterAt(double x, double y, double z, std::int32_t group, std::int32_t keep = 0) {
  return {{x, y, z, -0.834, group, keep},
          {x + 0.757, y + 0.586, z, 0.417, group, keep},
          {x - 0.757, y + 0.586, z, 0.417, group, keep}};
}

// The state of the Loop in scope (the job driver keeps its job's state the same way).
inline qv::qmmm::QmmmState*& runningLoop() {
  static qv::qmmm::QmmmState* state = nullptr;
  return state;
}

struct Region {
  qv::scf_test::TestMolecule m{{8, 1, 1}, {0.0, 0.0, 0.0, 0.0, 1.4309, -1.1084, 0.0, -1.4309, -1.1084}};
  qv::scf_test::Basis basis;
  std::vector<double> work = std::vector<double>(3000000, 0.0);
  std::vector<double> ea, ca, eb, cb, grad;
  qv::scf_test::Options o{1, 1e-10, 1};
  qv::common::BackendRun* run = &qv::common::activeRun();  // the run the SCFs and the loop belong to
  double energy = 0.0;
  std::int32_t status = 0;

  explicit Region(const std::string& basisName = "6-31G*") : basis(qv::scf_test::basisFor(m, basisName)) {
    qv::scf_test::integralTables();
    const std::size_t n = static_cast<std::size_t>(basis.get().nbf);
    ea.assign(n, 0.0), eb.assign(n, 0.0), ca.assign(n * n, 0.0), cb.assign(n * n, 0.0);
    grad.assign(9, 0.0);
  }

  // One energy through runScf: with mode q the QM/MM loop of the same run follows the SCF, as the
  // job's energy step runs it, on the state of the Loop in scope; with points (bohr, 3 each) and their
  // charges the SCF sees them as its embedding.
  double scf(std::int32_t q, const std::vector<double>& points = {}, const std::vector<double>& charges = {}) {
    qv::scf::HfRequest request;
    request.settings = o;
    request.embedding = {static_cast<std::int32_t>(charges.size()), points.data(), charges.data()};
    const qv::chem::MoleculeView mol{3, m.z.data(), m.xyz.data()};
    qv::scf::ScfResult r{energy, ea.data(), ca.data(), eb.data(), cb.data(), grad.data(), 0, {}};
    const std::int32_t words = static_cast<std::int32_t>(work.size());
    qv::scf::runScf({request, mol, basis.get(), r, {work.data(), words}}, *run);
    if (q != 0) {
      EXPECT_NE(runningLoop(), nullptr) << "no Loop in scope";
      if (runningLoop() != nullptr)
        qv::qmmm::runQmmmLoop(*run, *runningLoop(), q, request, mol, basis.get(), work.data(), words, r);
    }
    energy = r.energy;
    status = r.status;
    return energy;
  }
};

// The stand-in installed with its two molecules made; the Region's loop runs on them.
struct Loop {
  FakeMechanics fake;
  qv::qmmm::QmmmState state;
  explicit Loop(FakeScript script) : fake(std::move(script)) {
    qv::qmmm::setQmmmMechanics(&fake);
    std::int32_t error = 0;
    state.whole = fake.createMmMolecule(0, 0, "", error);
    state.quantum = fake.createMmMolecule(0, 0, "", error);
    runningLoop() = &state;
  }
  ~Loop() {
    runningLoop() = nullptr;
    state.whole = state.quantum = nullptr;
    qv::qmmm::setQmmmMechanics(nullptr);
  }
};

// The switching factor as the formula gives it, and the point list of one configuration that
// the loop must build: groups by their nearest approach to a nucleus (bohr), weight w.
inline void expectedField(const std::vector<double>& nuclei, const Configuration& c, double riA, double roA,
                          double w, std::vector<double>& xyz, std::vector<double>& q) {
  const double k = qv::qmmm::kBohrToAngstrom;
  const double ri = riA / k, ro = roA / k;
  std::vector<std::int32_t> groups;
  for (const MmPoint& p : c)
    if (std::find(groups.begin(), groups.end(), p.group) == groups.end()) groups.push_back(p.group);
  for (std::int32_t g : groups) {
    double d2 = 1e300;
    for (const MmPoint& p : c)
      if (p.group == g)
        for (std::size_t a = 0; a < nuclei.size(); a += 3)
          d2 = std::min(d2, std::pow(p.x / k - nuclei[a], 2) + std::pow(p.y / k - nuclei[a + 1], 2) +
                                std::pow(p.z / k - nuclei[a + 2], 2));
    if (d2 > ro * ro) continue;
    double s = 1.0;
    if (ro > ri && d2 > ri * ri)
      s = std::pow(ro * ro - d2, 2) * (ro * ro + 2 * d2 - 3 * ri * ri) / std::pow(ro * ro - ri * ri, 3);
    for (const MmPoint& p : c)
      if (p.group == g) {
        xyz.insert(xyz.end(), {p.x / k, p.y / k, p.z / k});
        q.push_back(p.q * s * w);
      }
  }
}

}  // namespace qmmm_test

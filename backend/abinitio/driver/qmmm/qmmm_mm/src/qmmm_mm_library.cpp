// The eight calls of the QM/MM loop over the mechanics library. A mode-8 run leaves the
// configurations it kept (CHECKPOINT=), or else one: the molecule's slots at their coordinates and
// partial charges after the run, with the frozen-free energies of its report.
#include "qv/qmmm_mm/qmmm_mm_library.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "qv/mmdriver/mm_entry.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_configurations.h"
#include "qv/mm/mm_deck.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_sanity.h"
#include "qv/qmmm/qmmm_mechanics.h"

using qv::qmmm::MmFacts;
using qv::qmmm::MmHandle;
using qv::qmmm::MmRunData;
using qv::qmmm::QmmmMechanics;

namespace qv::qmmm_mm {

namespace {

struct Held {
  mm::MmMolecule* mol = nullptr;
  std::vector<double> atoms, energies;  // the last run's configuration
};

Held* held(MmHandle h) { return static_cast<Held*>(h); }

class MechanicsLibrary final : public QmmmMechanics {
 public:
  MmHandle createMmMolecule(std::int32_t capacity, std::int32_t constraints, const char* keys,
                            std::int32_t& error) override {
    auto* h = new Held;
    h->mol = mm::createMmMolecule(capacity, constraints, keys, &error);
    if (h->mol == nullptr && error == 0) error = 12;
    // The surroundings must stay in the frame of the quantum region: the symmetry pass would
    // centre and turn the molecule.
    if (h->mol != nullptr && error == 0) error = mm::setMmKeys(h->mol, "NOMOVE");
    return h;
  }
  std::int32_t setMmKeys(MmHandle mol, const char* keys) override { return mm::setMmKeys(held(mol)->mol, keys); }
  std::int32_t readMmInput(std::FILE* file, std::int32_t capacity, MmHandle mol) override {
    return mm::readMmInput(file, capacity, nullptr, held(mol)->mol, mmdriver::readCentreLine);
  }
  std::int32_t checkMmSanity(MmHandle mol) override { return mm::checkMmSanity(held(mol)->mol); }
  std::int32_t startMmMinimize2(MmHandle mol, std::int32_t mode, MmRunData& run) override {
    Held& h = *held(mol);
    const std::int32_t status = mmdriver::startMmMinimize2(field_, h.mol, mode);
    const mm::MmMolecule& m = *h.mol;
    const std::int32_t n = m.atomCount;
    const mm::MmCalcData* d = m.calcData.get();
    const std::size_t atomReals = mm::kConfigAtomDoubles * static_cast<std::size_t>(n);
    if (m.checkpointCount > 0) {
      // The configurations the run kept (CHECKPOINT=): their atom records, then their energies.
      const std::size_t c = static_cast<std::size_t>(m.checkpointCount);
      h.atoms.assign(c * atomReals, 0.0);
      std::memcpy(h.atoms.data(), m.checkpointFrames.data(), c * atomReals * sizeof(double));
      h.energies.assign(c * mm::kConfigEnergyDoubles, 0.0);
      if (m.checkpointExtras.size() >= c * mm::kConfigEnergyDoubles * sizeof(double))
        std::memcpy(h.energies.data(), m.checkpointExtras.data(), h.energies.size() * sizeof(double));
      run.configurations = m.checkpointCount;
      run.atoms = h.atoms.data();
      run.energies = h.energies.data();
      return status;
    }
    h.atoms.assign(atomReals, 0.0);
    for (std::int32_t k = 0; k < n; ++k) {
      std::copy_n(m.coords.begin() + 3 * k, 3, h.atoms.begin() + 7 * k);
      if (d != nullptr && static_cast<std::size_t>(k) < d->partialCharges.size())
        h.atoms[7 * k + 3] = d->partialCharges[k];
    }
    // Reals 2 and 3: the nonbonded energy between the quantum region (frozen) and its
    // surroundings, and its van der Waals part, as the run's report tracked them.
    h.energies.assign(mm::kConfigEnergyDoubles, 0.0);
    if (d != nullptr) {
      h.energies[0] = d->energy[mm::E_TOTAL];
      h.energies[1] = d->frozenElec + d->frozenVdw;
      h.energies[2] = d->frozenVdw;
      h.energies[3] = d->frozenElec;
    }
    run.configurations = 1;
    run.atoms = h.atoms.data();
    run.energies = h.energies.data();
    return status;
  }
  std::int32_t finishMmMinimize(MmHandle mol) override { return mmdriver::finishMmMinimize(held(mol)->mol); }
  std::int32_t modMmAtom(MmHandle mol, std::int32_t atom, std::int32_t offset, const double* xyz,
                         const double* charge) override {
    return mm::modMmAtom(held(mol)->mol, atom, offset, xyz, charge);
  }
  std::int32_t writeMmInput(std::FILE* file, MmHandle mol, const char* title, const char* keys,
                            const std::int32_t* map, const double* coords) override {
    return mm::writeMmInput(file, held(mol)->mol, title, keys, map, coords, 1);
  }
  MmFacts describeMm(MmHandle mol) override {
    const mm::MmMolecule& m = *held(mol)->mol;
    MmFacts f;
    const std::int32_t n = m.atomCount;
    f.atomCount = n;
    f.quantum.assign(static_cast<std::size_t>(n), 0);
    f.keep.assign(static_cast<std::size_t>(n), 0);
    // The frozen input atoms are the quantum region; the points added beside them are its sites.
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t input = k < static_cast<std::int32_t>(m.inputOrder.size()) ? m.inputOrder[k] : k;
      if (input < 0) f.quantum[k] = 2;
      else if (m.opts.freezeFirst >= 1 && input + 1 >= m.opts.freezeFirst && input + 1 <= m.opts.freezeLast)
        f.quantum[k] = 1;
      else f.keep[k] = m.movable.empty() || m.movable[k] != 0 ? 1 : 0;
    }
    // Charge groups: the bonded fragments.
    std::vector<std::int32_t> root(static_cast<std::size_t>(n));
    std::iota(root.begin(), root.end(), 0);
    auto find = [&](std::int32_t a) {
      while (root[a] != a) a = root[a] = root[root[a]];
      return a;
    };
    for (const mm::MmBondRecord& b : m.bonds)
      if (b.atomA >= 0 && b.atomA < n && b.atomB >= 0 && b.atomB < n) root[find(b.atomA)] = find(b.atomB);
    f.group.resize(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) f.group[k] = find(k);
    f.farElect = m.opts.elecOn;
    f.farElect2 = m.opts.elecOff;
    f.energy = m.currentEnergy;
    return f;
  }
  void addMmSteps(MmHandle mol, std::int32_t steps) override { held(mol)->mol->opts.maxOptCycles += steps; }
  void freeMmMolecule(MmHandle mol) override {
    Held* h = held(mol);
    if (h->mol != nullptr) mm::freeMmMolecule(h->mol);
    delete h;
  }

 private:
  mmdriver::MmffServices field_;  // the force field of every run of the job
};

}  // namespace

void installQmmmMechanicsLibrary() {
  static MechanicsLibrary library;
  setQmmmMechanics(&library);
}

}  // namespace qv::qmmm_mm

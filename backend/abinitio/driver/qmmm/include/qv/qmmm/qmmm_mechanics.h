// The mechanics side of a QM/MM job as the set-up and the energy loop reach it: the eight calls
// of the mechanics job layer, and the few facts the loop reads of a molecule. The program installs
// one implementation (the mechanics library's adapter, or a test's scripted fake); with none
// installed a QM/MM job is refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qv::qmmm {

using MmHandle = void*;  // a mechanics molecule, opaque to the ab initio side

// What one mode-8 run gives back; the arrays stay valid until the next run of the molecule.
struct MmRunData {
  std::int32_t configurations = 0;
  const double* atoms = nullptr;     // per configuration and atom slot 7 reals: x, y, z (Angstrom), charge, ...
  const double* energies = nullptr;  // per configuration 10 reals; real 2 electrostatic + vdW, real 3 vdW
};

// Per atom slot of the whole-system molecule: whether it belongs to the quantum region (its atoms
// and their charge sites), its charge group, and the second per-atom flag list (positive: saved
// with the quantum region). The cut-off radii are in Angstrom, as the mechanics options hold
// them; the energy (kcal/mol) is the last run's.
struct MmFacts {
  std::int32_t atomCount = 0;
  std::vector<std::int32_t> quantum, group, keep;
  double farElect = 0.0, farElect2 = 0.0;
  double energy = 0.0;
};

class QmmmMechanics {
 public:
  virtual ~QmmmMechanics() = default;
  // error: 0 on success.
  virtual MmHandle createMmMolecule(std::int32_t capacity, std::int32_t constraints, const char* keys,
                                    std::int32_t& error) = 0;
  virtual std::int32_t setMmKeys(MmHandle mol, const char* keys) = 0;
  // Reads from the file's current position, at most capacity atoms.
  virtual std::int32_t readMmInput(std::FILE* file, std::int32_t capacity, MmHandle mol) = 0;
  virtual std::int32_t checkMmSanity(MmHandle mol) = 0;
  virtual std::int32_t startMmMinimize2(MmHandle mol, std::int32_t mode, MmRunData& run) = 0;
  // 0, 14 when the run was interrupted, or another error code.
  virtual std::int32_t finishMmMinimize(MmHandle mol) = 0;
  // atom 1-based; the slot is the atom's plus offset; xyz (Angstrom) and charge may be null.
  virtual std::int32_t modMmAtom(MmHandle mol, std::int32_t atom, std::int32_t offset, const double* xyz,
                                 const double* charge) = 0;
  // map: per slot the written number from 0, negative to leave it out; coords 3 per slot.
  virtual std::int32_t writeMmInput(std::FILE* file, MmHandle mol, const char* title, const char* keys,
                                    const std::int32_t* map, const double* coords) = 0;
  virtual MmFacts describeMm(MmHandle mol) = 0;
  // Adds to the molecule's step counter (the next run's cycles).
  virtual void addMmSteps(MmHandle mol, std::int32_t steps) = 0;
  virtual void freeMmMolecule(MmHandle mol) = 0;
};

// Process-wide, installed by the program before it reads the deck (null: none).
void setQmmmMechanics(QmmmMechanics* mechanics);
QmmmMechanics* qmmmMechanics();

}  // namespace qv::qmmm

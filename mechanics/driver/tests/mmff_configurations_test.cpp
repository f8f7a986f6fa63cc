// A mode-8 minimisation with the MMFF94 services keeps its configurations (CHECKPOINT=) with the
// frozen-free energies.
#include "qv/mmdriver/mm_entry.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_configurations.h"
#include "qv/mm/mm_deck.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_sanity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace qv;
using qv::mmdriver::finishMmMinimize;
using qv::mmdriver::MmffServices;
using qv::mmdriver::MmRunOutputs;
using qv::mmdriver::readCentreLine;
using qv::mmdriver::startMmMinimize2;
using qv::mm::checkMmSanity;
using qv::mm::createMmMolecule;
using qv::mm::frozenInteraction;
using qv::mm::kConfigAtomDoubles;
using qv::mm::kConfigEnergyDoubles;
using qv::mm::MmMoleculePtr;
using qv::mm::readMmInput;
using qv::mm::setMmKeys;

// Reads the double at the given index, counted in doubles and not in bytes. The copy through
// memcpy lets a byte buffer be read without assuming its alignment.
double at(const unsigned char* buffer, std::size_t index) {
  double v = 0;
  std::memcpy(&v, buffer + index * sizeof(double), sizeof v);
  return v;
}

TEST(MmffConfigurations, AMinimisationKeepsEverySecondStepAndItsEnd) {
  ::setenv("QUOR_EXEC", QV_SHARED_SUPPORT, 1);
  MmffServices field;
  std::FILE* f = std::fopen(QV_FROZEN_WATERS, "r");
  ASSERT_NE(f, nullptr);
  char line[256];
  // Three lines are consumed here because readMmInput goes on from the stream's current position,
  // which must be the fourth line.
  for (int k = 0; k < 3; ++k) ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(
      40, 0,
      "OPT MMFF94 LONGVDW NOMOVE FREEZE=3 TRACK_NB_FROZEN_E CHECKPOINT=2 MAX_CHECKPOINTS=400 PRINTLEV=0",
      &status));
  ASSERT_EQ(status, 0);
  ASSERT_EQ(setMmKeys(mol.get(), "OPTCYCLE=2000"), 0);
  ASSERT_EQ(readMmInput(f, 40, nullptr, mol.get(), readCentreLine), 0);
  std::fclose(f);
  ASSERT_EQ(checkMmSanity(mol.get()), 0);
  const std::int32_t n = mol->atomCount;
  // The run leaves its end geometry in mol->coords, so the start has to be copied first for the
  // frozen atoms to be compared with it.
  const std::vector<double> start(mol->coords.begin(), mol->coords.begin() + 3 * n);
  MmRunOutputs out;
  const std::int32_t rc = startMmMinimize2(field, mol.get(), 8, &out);
  const std::int32_t count = out.checkpointCount;
  unsigned char *frames = out.frames, *extras = out.extras;
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(finishMmMinimize(mol.get()), 0);
  // With three configurations at least one lies between the first and the last, so the spacing
  // check below runs at least once.
  ASSERT_GE(count, 3);
  ASSERT_NE(frames, nullptr);
  ASSERT_NE(extras, nullptr);
  const std::size_t m = static_cast<std::size_t>(mol->maxCheckpoints), atoms = static_cast<std::size_t>(n);
  // The huge energy lets the first configuration pass the falling-energy check; the step of -1 is
  // never compared, since that check begins at c = 1.
  double previous = 1e300, previousStep = -1;
  for (std::int32_t c = 0; c < count; ++c) {
    // The headers follow the atom records of the full capacity m, not of the count kept. With 40
    // atoms and a capacity of 400, configuration 1 has its header at record 16001.
    const std::size_t head = (atoms * m + c) * kConfigAtomDoubles;
    const double step = at(frames, head), energy = at(frames, head + 1);
    // Every second step, and the last configuration where the minimisation ended.
    if (c > 0 && c + 1 < count) {
      // The last configuration is exempt because the run may end at an odd distance from the one
      // kept before it.
      EXPECT_EQ(step, previousStep + 2) << c;
    }
    previousStep = step;
    // The minimiser's energies fall; the last is the pass's final evaluation.
    if (c + 1 < count) {
      EXPECT_LE(energy, previous + 1e-9) << c;
    }
    previous = energy;
    EXPECT_DOUBLE_EQ(at(extras, c * kConfigEnergyDoubles), energy) << c;
    for (std::size_t a = 0; a < atoms; ++a) {
      const bool frozen = mol->movable[a] == 0;
      for (int k = 0; k < 3; ++k) {
        // Atom records run configuration by configuration: with 40 atoms, atom 2 of configuration
        // 1 is record 42, with x, y and z in its first three doubles.
        const double x = at(frames, (c * atoms + a) * kConfigAtomDoubles + k);
        if (frozen) {
          EXPECT_NEAR(x, start[3 * a + k], 1e-12) << "frozen atom " << a << " moved in " << c;
        }
        if (c + 1 == count) {
          EXPECT_NEAR(x, mol->coords[3 * a + k], 1e-12);
        }
      }
      // The fourth double of an atom record is its partial charge, the same in every
      // configuration.
      EXPECT_DOUBLE_EQ(at(frames, (c * atoms + a) * kConfigAtomDoubles + 3),
                       mol->calcData->partialCharges[a]);
    }
    // The frozen-free energies of this configuration, computed again at its coordinates.
    std::vector<double> xyz(3 * atoms);
    for (std::size_t a = 0; a < atoms; ++a)
      for (int k = 0; k < 3; ++k) xyz[3 * a + k] = at(frames, (c * atoms + a) * kConfigAtomDoubles + k);
    double elec[4], vdw[4];
    // The energies are taken at the stored coordinates, since mol->coords matches only the last
    // configuration.
    ASSERT_TRUE(frozenInteraction(field, mol.get(), xyz.data(), elec, vdw));
    const double q = elec[0] + elec[1] + elec[2] + elec[3], v = vdw[0] + vdw[1] + vdw[2] + vdw[3];
    // The second extra is Coulomb plus van der Waals and the third van der Waals alone, so Coulomb
    // is their difference.
    EXPECT_NEAR(at(extras, c * kConfigEnergyDoubles + 1), q + v, 1e-9) << c;
    EXPECT_NEAR(at(extras, c * kConfigEnergyDoubles + 2), v, 1e-9) << c;
  }
  // The first configuration is two steps from the start: the Coulomb-van der Waals split has moved
  // off RDKit's value at the deck's geometry (tests/reference/mechanics/frozen_interaction.py).
  EXPECT_GT(std::fabs(at(extras, 1) - 1.41523739), 1e-6);
}

}  // namespace

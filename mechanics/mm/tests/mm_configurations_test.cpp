// The configurations a run keeps for its caller.
#include "qv/mm/mm_configurations.h"

#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_sanity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace qv;
using qv::mm::checkMmSanity;
using qv::mm::createMmMolecule;
using qv::mm::kConfigAtomDoubles;
using qv::mm::kConfigEnergyDoubles;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::recordMmConfiguration;
using qv::mm::resetMmConfigurations;

// Feeds made-up steps to recordMmConfiguration and reads the kept configurations back from the
// molecule's buffers. A two-atom molecule is created from a keyword line, and checkMmSanity has to
// run before recording because the buffers are made there. The molecule itself holds the buffers
// and the count, which the reset clears. Two small readers take single doubles out of the buffers
// so that the tests can address records by position.
MmMoleculePtr twoAtoms(const char* keys) {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(2, 0, keys, &status));
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  setMmAtom(m.get(), 1, 6, nullptr, nullptr, a, 0);
  setMmAtom(m.get(), 2, 8, nullptr, nullptr, b, 0);
  return m;
}

// The index counts doubles, not bytes or records. Copying the bytes out avoids reading the buffer
// through a pointer of another type.
double frameValue(const MmMolecule& m, std::size_t index) {
  double v = 0;
  std::memcpy(&v, m.checkpointFrames.data() + index * sizeof(double), sizeof v);
  return v;
}

double energyValue(const MmMolecule& m, std::size_t index) {
  double v = 0;
  std::memcpy(&v, m.checkpointExtras.data() + index * sizeof(double), sizeof v);
  return v;
}

TEST(MmConfigurations, KeptInOrderTheOldestDroppedWhenFullAndARepeatedStepIgnored) {
  MmMoleculePtr m = twoAtoms("SOPT CHECKPOINT=1 MAX_CHECKPOINTS=3 TRACK_NB_FROZEN_E");
  ASSERT_EQ(checkMmSanity(m.get()), 0);
  ASSERT_EQ(m->maxCheckpoints, 3);
  ASSERT_FALSE(m->checkpointExtras.empty());
  struct Step {
    std::int32_t step;
    double shift, energy;
  };
  // The second entry for step 2 carries values that fit no other step, so storing it or
  // overwriting the first would show. Five distinct steps then meet a capacity of 3, and steps 1
  // and 2 are dropped.
  const Step steps[] = {{1, 0.1, -1}, {2, 0.2, -2}, {2, 9.0, 99}, {3, 0.3, -3}, {4, 0.4, -4}, {5, 0.5, -5}};
  for (const Step& s : steps) {
    const double xyz[6] = {s.shift, 0, 0, 1 + s.shift, 0, 0};
    recordMmConfiguration(m.get(), xyz, s.energy, s.step, nullptr);
  }
  ASSERT_EQ(m->checkpointCount, 3);
  // Steps 3, 4 and 5 remain: atom records first, then one record per configuration.
  const double expectStep[3] = {3, 4, 5};
  for (std::size_t c = 0; c < 3; ++c) {
    // Configuration c owns atom records 2c and 2c + 1, and this reads x of its second atom: 1.3
    // for step 3. The configuration records follow the 2 * 3 atom records, with the step first and
    // the energy second.
    EXPECT_DOUBLE_EQ(frameValue(*m, (c * 2 + 1) * kConfigAtomDoubles), 1 + 0.1 * expectStep[c]) << c;
    EXPECT_DOUBLE_EQ(frameValue(*m, (2 * 3 + c) * kConfigAtomDoubles), expectStep[c]) << c;
    EXPECT_DOUBLE_EQ(frameValue(*m, (2 * 3 + c) * kConfigAtomDoubles + 1), -expectStep[c]) << c;
    EXPECT_DOUBLE_EQ(energyValue(*m, c * kConfigEnergyDoubles), -expectStep[c]) << c;
    // No calculation data: nothing to split, the frozen-free values stay 0.
    EXPECT_DOUBLE_EQ(energyValue(*m, c * kConfigEnergyDoubles + 1), 0.0) << c;
  }
  // The last step kept was 5, so recording 5 again shows that the reset forgets the step as well
  // as the count.
  resetMmConfigurations(m.get());
  EXPECT_EQ(m->checkpointCount, 0);
  const double xyz[6] = {};
  recordMmConfiguration(m.get(), xyz, 0, 5, nullptr);  // a new run may keep step 5 again
  EXPECT_EQ(m->checkpointCount, 1);
}

TEST(MmConfigurations, NothingIsKeptUnlessAsked) {
  const char* cases[] = {"SOPT", "SOPT CHECKPOINT=0 MAX_CHECKPOINTS=4"};
  for (const char* keys : cases) {
    MmMoleculePtr m = twoAtoms(keys);
    // The check passes here, so the count of 0 comes from the keywords and not from a skipped
    // preparation.
    ASSERT_EQ(checkMmSanity(m.get()), 0) << keys;
    const double xyz[6] = {};
    recordMmConfiguration(m.get(), xyz, 0, 1, nullptr);
    EXPECT_EQ(m->checkpointCount, 0) << keys;
  }
  // Asked for, but the buffers were never made (no pre-run check): nothing is written.
  MmMoleculePtr m = twoAtoms("SOPT CHECKPOINT=1 MAX_CHECKPOINTS=2");
  const double xyz[6] = {};
  recordMmConfiguration(m.get(), xyz, 0, 1, nullptr);
  EXPECT_EQ(m->checkpointCount, 0);
}

}  // namespace

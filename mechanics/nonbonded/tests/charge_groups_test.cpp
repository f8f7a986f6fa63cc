// Charge groups: a heavy atom with its terminal atoms, in input order or not.
#include "qv/nonbonded/charge_groups.h"

#include <gtest/gtest.h>

#include <utility>

using namespace qv;
using qv::mm::mallocBondTable;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::nonbonded::sortIntoChargeGroups;

namespace {

MmMoleculePtr molecule(const std::vector<std::int32_t>& elements, const std::vector<std::pair<int, int>>& bonds) {
  MmMoleculePtr mol(new MmMolecule);
  const auto n = static_cast<std::int32_t>(elements.size());
  mol->atomCount = n;
  mol->elements = elements;
  mol->bondTable = mallocBondTable(n, 4, 1.0f);
  for (const auto& [a, b] : bonds) {
    const std::int32_t a1 = a + 1, b1 = b + 1, one = 1;
    add_bondType_(mol->bondTable.get(), &a1, &b1, &one);
  }
  return mol;
}

TEST(ChargeGroups, MethaneCarbonFirstIsOneGroupInOrder) {
  auto m = molecule({6, 1, 1, 1, 1}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  EXPECT_EQ(sortIntoChargeGroups(m.get(), 5), 0);
  EXPECT_EQ(m->groupCount, 1);
  EXPECT_EQ(m->groupFirst[0], 0);
  EXPECT_EQ(m->groupLast[0], 4);
}

TEST(ChargeGroups, HydrogensListedFirstNeedAReorder) {
  auto m = molecule({1, 1, 1, 1, 6}, {{4, 0}, {4, 1}, {4, 2}, {4, 3}});
  EXPECT_EQ(sortIntoChargeGroups(m.get(), 5), -1);
  EXPECT_EQ(m->groupCount, 1);
  EXPECT_EQ(m->chargeGroupOrder[0], 4);  // the carbon heads its group
}

TEST(ChargeGroups, WaterIonAndHydrogenMolecule) {
  // Water (O first), a sodium ion, H2; then ethanol's heavy atoms split into groups.
  auto m = molecule({8, 1, 1, 11, 1, 1}, {{0, 1}, {0, 2}, {4, 5}});
  EXPECT_EQ(sortIntoChargeGroups(m.get(), 6), 0);
  EXPECT_EQ(m->groupCount, 3);
  EXPECT_EQ(m->fragmentCount, 3);
  EXPECT_EQ(m->groupLast[0], 2);
  EXPECT_EQ(m->groupFirst[1], 3);
  EXPECT_EQ(m->groupLast[1], 3);
  EXPECT_EQ(m->groupFirst[2], 4);
  EXPECT_EQ(m->groupLast[2], 5);
  // C1 H3, C2 H2, O H: three groups.
  auto e = molecule({6, 6, 8, 1, 1, 1, 1, 1, 1},
                    {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}});
  EXPECT_EQ(sortIntoChargeGroups(e.get(), 9), -1);
  EXPECT_EQ(e->groupCount, 3);
  EXPECT_EQ(e->chargeGroupOrder, (std::vector<std::int32_t>{0, 3, 4, 5, 1, 6, 7, 2, 8}));
  EXPECT_EQ(e->chargeGroupOfAtom[e->chargeGroupInverse[8]], 2);
}

}  // namespace

// The shared molecule record: its core charges and coordinate layout.
#include "qv/chem/molecule_view.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using qv::chem::MoleculeAtomsF;
using qv::chem::MoleculeView;
using qv::chem::MoleculeViewF;

// Cl, C, O, O under a valence basis: the potential's nuclear term reads the core charges, the
// radii and shapes the atomic numbers.
TEST(MoleculeView, CoreChargesAreTheValenceChargesWhenGivenElseTheAtomicNumbers) {
  MoleculeAtomsF atoms;
  atoms.natoms = 4;
  atoms.z = {17, 6, 8, 8};
  atoms.coords = {3.1f, 0.2f, -0.1f, 0.0f, 0.0f, 0.0f, -1.2f, 1.9f, 0.0f, -1.3f, -2.0f, 0.1f};
  const MoleculeViewF all = atoms.view();
  EXPECT_EQ(all.coreCharges, nullptr);
  EXPECT_EQ(all.symmetry, nullptr);
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(all.coreCharge(i), atoms.z[i]) << i;
  atoms.coreCharges = {7, 4, 6, 6};
  const MoleculeViewF valence = atoms.view();
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(valence.coreCharge(i), atoms.coreCharges[i]) << i;
    EXPECT_EQ(valence.atom(i), atoms.coords.data() + 3 * i) << i;  // x, y, z per atom
  }
  EXPECT_EQ(valence.atom(2)[1], 1.9f);
  // The ab initio callers' three-field form leaves the rest unset.
  const std::int32_t z[2] = {8, 1};
  const double xyz[6] = {0, 0, 0, 0, 0, 1.8};
  const MoleculeView oh{2, z, xyz};
  EXPECT_EQ(oh.coreCharge(0), 8);
  EXPECT_EQ(oh.atom(1)[2], 1.8);
  EXPECT_EQ(oh.symmetry, nullptr);
}

}  // namespace

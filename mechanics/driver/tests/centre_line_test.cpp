// Centre lines of the BEGINCFD and BEGINPHARM blocks of a mechanics deck.
#include "qv/align/cfd.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

namespace {

using namespace qv;
using qv::align::CfdAtomList;
using qv::align::CfdCentre;
using qv::mmdriver::readCentreLine;
using qv::mm::createMmMolecule;
using qv::mm::MmMoleculePtr;

MmMoleculePtr fourAtoms() {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(4, 0, "SOPT", &status));
  for (int a = 1; a <= 4; ++a) {
    const double xyz[3] = {static_cast<double>(a), 0, 0};
    setMmAtom(m.get(), a, 6, nullptr, nullptr, xyz, 0);
  }
  return m;
}

TEST(CentreLine, AFullLineAddsOneCentreWithItsAtoms) {
  MmMoleculePtr m = fourAtoms();
  ASSERT_EQ(readCentreLine(m.get(), false, "HBA_CENTER 1.5 -2 0.25 7 1.2 0.5 3 { 1 2 4 } 0 0.75"), 0);
  ASSERT_NE(m->centres, nullptr);
  EXPECT_EQ(m->templateCentres, nullptr);
  EXPECT_NE(m->releaseAlignment, nullptr);  // freeing the molecule frees the list
  ASSERT_EQ(m->centres->count, 1);
  const CfdCentre& c = m->centres->centers[0];
  EXPECT_DOUBLE_EQ(c.x, 1.5);
  EXPECT_DOUBLE_EQ(c.y, -2);
  EXPECT_DOUBLE_EQ(c.z, 0.25);
  EXPECT_DOUBLE_EQ(c.radius, 1.2);
  EXPECT_DOUBLE_EQ(c.weight, 0.5);
  const CfdAtomList& l = m->centres->atomLists[0];
  ASSERT_EQ(l.numAtoms, 3);
  EXPECT_EQ(l.atoms[0], 0);
  EXPECT_EQ(l.atoms[2], 3);
  EXPECT_DOUBLE_EQ(l.value, 0.75);
  // A template line goes to the template list; the optional fields may be left out.
  ASSERT_EQ(readCentreLine(m.get(), true, "HBA_CENTER 0 0 0"), 0);
  ASSERT_NE(m->templateCentres, nullptr);
  EXPECT_EQ(m->templateCentres->count, 1);
  EXPECT_EQ(readCentreLine(m.get(), true, "   \t"), 0);  // a blank line adds nothing
  EXPECT_EQ(m->templateCentres->count, 1);
}

TEST(CentreLine, MalformedLinesAreRefusedAndAddNothing) {
  const char* lines[] = {
      "HBA_CENTER 1 2",                                          // no z
      "HBA_CENTER 1 two 3",                                      // not a number
      "HBA_CENTER 1 2 nan",                                      // not finite
      "HBA_CENTER 1 2 3 1e300",                                  // an id no int holds
      "HBA_CENTER 1 2 3 2.5",                                    // a fractional id
      "HBA_CENTER 1 2 3 1 0 0 -1e40",                            // a flag no int holds
      "HBA_CENTER 1 2 3 1 0 0 1 { 0 }",                          // atoms count from 1
      "HBA_CENTER 1 2 3 1 0 0 1 { 5 }",                          // beyond the molecule
      "HBA_CENTER 1 2 3 1 0 0 1 { 1.5 }",                        // not a whole atom number
      "HBA_CENTER 1 2 3 1 0 0 1 { 1 2 3 4 1 2 3 4 1 2 3 4 1 }",  // 13 atoms
  };
  for (const char* line : lines) {
    MmMoleculePtr m = fourAtoms();
    EXPECT_EQ(readCentreLine(m.get(), false, line), 1) << line;
    EXPECT_TRUE(m->centres == nullptr || m->centres->count == 0) << line;
  }
  // A mode that is not a whole number reads as 0, as a missing one does.
  MmMoleculePtr m = fourAtoms();
  ASSERT_EQ(readCentreLine(m.get(), false, "HBA_CENTER 1 2 3 1 0 0 1 { 1 } 1e99"), 0);
  EXPECT_EQ(m->centres->atomLists[0].mode, 0);
}

}  // namespace

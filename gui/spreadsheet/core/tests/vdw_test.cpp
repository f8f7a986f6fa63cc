// The van der Waals volume and area of a molecule: spheres, lenses, open valences, bad elements.
#include <gtest/gtest.h>

#include <cmath>

#include "molecule_fixture.h"
#include "qv/sheet/vdw.h"

namespace {

// The atom sits away from the origin, so the closed-form sphere values must hold wherever the
// centre lies.
TEST(SheetVdw, OneCarbonIsASphere) {
  TestMolecule t;
  t.atom("C1", 6, 0.3, -0.2, 1.0);
  double v = 0, a = 0;
  ASSERT_EQ(qv::sheet::checkSurfaceAreaVolume(&t.m, &v, &a), 1);
  const double r = qv::molecule::GetVDW(6);
  EXPECT_NEAR(v, 4.0 / 3.0 * M_PI * r * r * r, 1e-9);
  EXPECT_NEAR(a, 4 * M_PI * r * r, 1e-9);
}

TEST(SheetVdw, TwoOverlappingSpheresGiveTheLens) {
  TestMolecule t;
  const double d = 1.2;
  t.atom("C1", 6, 0, 0, 0);
  t.atom("O1", 8, d, 0, 0);
  double v = 0, a = 0;
  ASSERT_EQ(qv::sheet::checkSurfaceAreaVolume(&t.m, &v, &a), 1);
  const double r1 = qv::molecule::GetVDW(6), r2 = qv::molecule::GetVDW(8);
  // Caps cut off by the plane of the intersection circle.
  const double x = (d * d + r1 * r1 - r2 * r2) / (2 * d);
  // Cap heights run from the cutting plane to each sphere's pole. With equal radii r the plane
  // would lie at x = 0.6, and both heights would be r - 0.6.
  const double h1 = r1 - x, h2 = r2 - (d - x);
  const double cap1 = M_PI * h1 * h1 * (3 * r1 - h1) / 3, cap2 = M_PI * h2 * h2 * (3 * r2 - h2) / 3;
  const double volume = 4.0 / 3.0 * M_PI * (r1 * r1 * r1 + r2 * r2 * r2) - cap1 - cap2;
  // A cap's curved area is 2 pi r h. The flat disc of the cut is not part of the surface.
  const double area = 4 * M_PI * (r1 * r1 + r2 * r2) - 2 * M_PI * (r1 * h1 + r2 * h2);
  EXPECT_NEAR(v, volume, 1e-9);
  EXPECT_NEAR(a, area, 1e-9);
}

TEST(SheetVdw, OpenValencesAreHydrogensAndLigandPointsAreLeftOut) {
  TestMolecule withOpen, withHydrogen;
  withOpen.atom("C1", 6, 0, 0, 0);
  // Atomic number 0 alone says nothing about size; the flag set below makes this centre count as
  // the hydrogen at the same place in the other molecule.
  qv::molecule::CenterRecord* ov = withOpen.atom(nullptr, 0, 1.09, 0, 0);
  ov->flags |= qv::molecule::kCenterOpenValence;
  withOpen.atom(nullptr, 0, -5, 0, 0)->hybrid = 7;  // a ligand point
  withHydrogen.atom("C1", 6, 0, 0, 0);
  withHydrogen.atom("H1", 1, 1.09, 0, 0);
  double v1 = 0, a1 = 0, v2 = 0, a2 = 0;
  ASSERT_EQ(qv::sheet::checkSurfaceAreaVolume(&withOpen.m, &v1, &a1), 1);
  ASSERT_EQ(qv::sheet::checkSurfaceAreaVolume(&withHydrogen.m, &v2, &a2), 1);
  EXPECT_DOUBLE_EQ(v1, v2);
  EXPECT_DOUBLE_EQ(a1, a2);
}

TEST(SheetVdw, ElementsOutsideTheTableFail) {
  TestMolecule t;
  t.atom("C1", 6, 0, 0, 0);
  // The element is overwritten after the atom is made. Both results start at 1, so the zeros below
  // show that a failing call writes them.
  t.m.mainStructure->centers[0]->atomicNumber = 104;
  double v = 1, a = 1;
  EXPECT_EQ(qv::sheet::checkSurfaceAreaVolume(&t.m, &v, &a), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(a, 0);
  TestMolecule empty;
  EXPECT_EQ(qv::sheet::checkSurfaceAreaVolume(&empty.m, &v, &a), 0);
}

}  // namespace

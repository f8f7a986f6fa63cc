/*
 * Checks the data beneath the request language: sampling grids, the list that holds graph objects,
 * density matrices and the per-atom tables. The molecules have simple matrices, so expected values
 * can be worked out by hand from occupations of 0, 1 or 2 on the diagonal. Grids are sized first
 * and filled with points afterwards; matrices are appended to their molecule, so the tests read
 * the newest one from the end of its list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics_test_support.h"
#include "qv/graphics/density.h"
#include "qv/graphics/objects.h"
#include "qv/graphics/request.h"

using namespace qv::graphics;
using gtest_graphics::diag;

TEST(GraphObjects, GridPointsByRepeatedAddition) {
  GraphRequest r;
  r.xStep = r.yStep = r.zStep = 1.0f;
  GraphObject g;
  g.valueType = kFloatValues;
  ASSERT_EQ(sizeGridFromBox(0, 1, 0, 1, 0, 1, r, g, 1000), 0);
  ASSERT_EQ(makeGridPoints(g, true), 0);
  // The point order is part of the contract: x runs fastest, then y, then z.
  const float expect[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(g.x[size_t(i)], expect[i][0]);
    EXPECT_EQ(g.y[size_t(i)], expect[i][1]);
    EXPECT_EQ(g.z[size_t(i)], expect[i][2]);
  }
  // Passing true also makes room for normals, one per point.
  EXPECT_EQ(g.normalX.size(), 8u);

  GraphRequest fine;
  fine.xStep = fine.yStep = fine.zStep = 0.3f;
  GraphObject h;
  h.valueType = kFloatValues;
  ASSERT_EQ(sizeGridFromBox(0, 1, 0, 1, 0, 1, fine, h, 1000), 0);
  // Steps of 0.3 from 0 to 1 give the points 0, 0.3, 0.6 and 0.9; the grid stops short of the far
  // face instead of passing it.
  EXPECT_EQ(h.nx, 4);
  makeGridPoints(h, false);
  // An exact comparison: coordinates are built by adding the step again and again, and another
  // formula could differ in the last bit.
  EXPECT_EQ(h.x[3], 0.3f + 0.3f + 0.3f);

  gtest_graphics::Capture c;
  GraphObject e;
  e.valueType = kFloatValues;
  // The box has no extent along y, which is refused with its own status, 5.
  EXPECT_EQ(sizeGridFromBox(0, 1, 0, 0, 0, 1, r, e, 1000), 5);
  GraphRequest big;
  big.xStep = big.yStep = big.zStep = 1.0f;
  // 4000000000 points are below the limit of 2^40 passed here but above 2147483647, the largest
  // signed 32-bit count, so it is not the limit that refuses them.
  EXPECT_EQ(sizeGridFromBox(0, 1999, 0, 1999, 0, 999, big, e, uint64_t(1) << 40), 2);
  // The count as it is: four thousand million points once printed as a wrapped negative number.
  EXPECT_NE(c.text().find(" Too many grid points required.  4000000000 = 2000 x 2000 x 1000\n"), std::string::npos)
      << c.text();
  // Within 32 bits but over the job's memory: refused with the limit.
  EXPECT_EQ(sizeGridFromBox(0, 99, 0, 99, 0, 99, big, e, 1000), 2);
  EXPECT_NE(c.text().find("allows 1000 points"), std::string::npos);
  // The refusals come before any storage is taken for values.
  EXPECT_TRUE(e.values.empty());
}

TEST(GraphObjects, ListCopyCombineAndBox) {
  ObjectList list;
  GraphObject* a = list.create();
  GraphObject* b = list.create();
  GraphObject* c = list.create();
  b->label = "mygrid";
  EXPECT_EQ(list.find("MyGrid"), b);
  // Two objects in the list have no label, and an empty name must not find them.
  EXPECT_EQ(list.find(""), nullptr);
  EXPECT_EQ(list.remove(b), 0);
  EXPECT_EQ(list.size(), 2);
  // Removal closes the gap and keeps the order of the rest; an object from outside the list gives
  // 2.
  EXPECT_EQ(list.at(0), a);
  EXPECT_EQ(list.at(1), c);
  GraphObject outside;
  EXPECT_EQ(list.remove(&outside), 2);

  for (GraphObject* o : {a, c}) {
    o->form = kRegularGrid;
    o->valueType = kFloatValues;
    o->nx = 2;
    o->ny = o->nz = 1;
    o->pointCount = 2;
    o->xStep = o->yStep = o->zStep = 0.5f;
  }
  a->values = {6, 3};
  c->values = {2, 0};
  // The result replaces the first operand: 6 / 2 = 3, and 3 / 0 is set to 0 instead of infinity.
  EXPECT_EQ(combineGraphObjects(a, c, kDivide), 0);
  EXPECT_EQ(a->values, (std::vector<float>{3, 0}));
  // Grids must agree in their steps, not just in their point counts, before values can be paired.
  c->yStep = 0.25f;
  EXPECT_EQ(combineGraphObjects(a, c, kAdd), 3);
  GraphObject* copy = nullptr;
  a->label = "kept";
  ASSERT_EQ(copyGraphObject(list, copy, a), 0);
  // The label stays behind, so a search by name still leads to the first object.
  EXPECT_TRUE(copy->label.empty());
  EXPECT_EQ(copy->values, a->values);
  EXPECT_TRUE(list.contains(copy));
  GraphObject i1, i2;
  i1.form = i2.form = kRegularGrid;
  i1.valueType = i2.valueType = kIntValues;
  i1.pointCount = i2.pointCount = 1;
  i1.nx = i1.ny = i1.nz = i2.nx = i2.ny = i2.nz = 1;
  i1.intValues = {4};
  i2.intValues = {5};
  // Integer grids are accepted but left alone: the value stays 4 and does not become 9.
  EXPECT_EQ(combineGraphObjects(&i1, &i2, kAdd), 0);
  EXPECT_EQ(i1.intValues[0], 4);

  GraphMolecule h;
  h.atoms.natoms = 1;
  h.atoms.z = {1};
  h.atoms.coords = {0, 0, 0};
  float box[6];
  moleculeBox(h, 1.0f, box[0], box[1], box[2], box[3], box[4], box[5], true);
  // Compared exactly, so the order counts: the radius starts as a float, is multiplied in double
  // and is rounded once at the end.
  const float r = static_cast<float>(double(1.2f) * 1.8897259885789233);
  EXPECT_EQ(box[1], r);
  EXPECT_EQ(box[0], -r);
  EXPECT_EQ(box[5], r);
}

TEST(DensityMatrices, OccupationsAndTransitions) {
  auto m = gtest_graphics::identityMolecule(10, 5, 0, false);
  const DensityMatrix* total = findDensityMatrix(*m, "TOTAL");
  ASSERT_TRUE(total);
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(diag(total->values, i), i < 5 ? 2.0f : 0.0f);

  // Orbital numbers start at 1 and unused slots are 0. Orbital 3 is full and takes no more;
  // orbital 5 can give up its two electrons but not a third; 11 lies past the ten orbitals. The
  // weights w5 and w6 are read at indices 4 and 5.
  const struct {
    std::array<int32_t, 10> add, remove;
    int status;
    float w5, w6;
  } cases[] = {
      {{6}, {5}, 0, 1.0f, 1.0f}, {{3}, {}, 17, 0, 0},  {{}, {5, 5}, 0, 0.0f, 0.0f},
      {{}, {5, 5, 5}, 17, 0, 0}, {{11}, {}, 17, 0, 0},
  };
  for (const auto& c : cases) {
    Transitions t;
    t.alphaAdd = c.add;
    t.alphaRemove = c.remove;
    const int before = m->densityCount();
    ASSERT_EQ(makeDensityMatrix("T", "total", *m, false, &t), c.status);
    if (c.status) {
      // A refused transition must leave no half-made matrix behind.
      EXPECT_EQ(m->densityCount(), before);
      continue;
    }
    const auto& v = m->densities.back().values;
    EXPECT_FLOAT_EQ(diag(v, 4), c.w5);
    EXPECT_FLOAT_EQ(diag(v, 5), c.w6);
  }
  // Only stored orbitals take electrons: a basis larger than the orbital set is no licence.
  auto fewer = gtest_graphics::identityMolecule(10, 5, 0, false);
  fewer->orbitalCount = 7;
  Transitions high;
  high.alphaAdd[0] = 8;
  EXPECT_EQ(makeDensityMatrix("T", "total", *fewer, false, &high), 17);
  high.alphaAdd[0] = 7;
  EXPECT_EQ(makeDensityMatrix("T", "total", *fewer, false, &high), 0);
  Transitions beta;
  beta.betaAdd[0] = 6;
  // A closed-shell molecule has no separate beta electrons to move, and no spin matrix to refer to
  // in the next check.
  EXPECT_EQ(makeDensityMatrix("T", "total", *m, false, &beta), 17);
  EXPECT_EQ(makeDensityMatrix("S", "x=spin", *m, false, nullptr), 17);

  ASSERT_EQ(makeDensityMatrix("zero", "DENMAT=total.-.total", *m, false, nullptr), 0);
  for (float v : m->densities.back().values) EXPECT_EQ(v, 0.0f);
  ASSERT_EQ(makeDensityMatrix("one", "DENMAT=total./.total", *m, false, nullptr), 0);
  EXPECT_EQ(diag(m->densities.back().values, 0), 1.0f);
  // Empty orbitals divide 0 by 0, which must give 0 and not NaN.
  EXPECT_EQ(diag(m->densities.back().values, 7), 0.0f);
  ASSERT_EQ(makeDensityMatrix("three", "DENMAT=total.+.total.*.total", *m, false, nullptr), 0);
  EXPECT_EQ(diag(m->densities.back().values, 0), 8.0f);  // (2 + 2) * 2, left to right
  EXPECT_EQ(makeDensityMatrix("bad", "DENMAT=total.+", *m, false, nullptr), 17);
  EXPECT_EQ(makeDensityMatrix("bad", "DENMAT=total.+.nosuch", *m, false, nullptr), 17);
  EXPECT_EQ(makeDensityMatrix("bad", "DENMAT=total.x.total", *m, false, nullptr), 17);

  auto open = gtest_graphics::identityMolecule(10, 5, 5, true);
  const DensityMatrix* spin = findDensityMatrix(*open, "spin");
  ASSERT_TRUE(spin);
  // With five alpha and five beta electrons the spin matrix exists but cancels to zero. The
  // mixture below is then 2 + 1 - 1 = 2.
  for (float v : spin->values) EXPECT_EQ(v, 0.0f);
  ASSERT_EQ(makeDensityMatrix("mix", "DENMAT=total.+.alpha.-.beta", *open, false, nullptr), 0);
  EXPECT_EQ(diag(open->densities.back().values, 0), 2.0f);

  GraphMolecule empty;
  ASSERT_EQ(makeDensityMatrix("total", nullptr, empty, false, nullptr), 0);
  // Even with no basis functions the matrix holds one zero.
  EXPECT_EQ(empty.densities.back().values, std::vector<float>{0.0f});
}

TEST(DensityMatrices, PostHFCorrections) {
  auto m = gtest_graphics::identityMolecule(4, 1, 0, false);
  // Ten values are the packed triangle of a 4 x 4 matrix, 4 * 5 / 2.
  m->postHFAlpha.assign(10, 0.5f);
  ASSERT_EQ(makeDensityMatrix("total", nullptr, *m, true, nullptr), 0);
  EXPECT_EQ(m->densities.back().name, "total_mp2");
  EXPECT_FLOAT_EQ(diag(m->densities.back().values, 0), 2.5f);
  ASSERT_EQ(makeDensityMatrix("A", "DENMAT=total_mp2", *m, false, nullptr), 0);
  EXPECT_FLOAT_EQ(diag(m->densities.back().values, 0), 2.5f);
  ASSERT_EQ(makeDensityMatrix("B", "DENMAT=total", *m, false, nullptr), 0);
  // Plain total still means the uncorrected matrix, 2.0, although total_mp2 exists by now; with
  // the flag set, as in the next case, the same expression gives 2 + 0.5 = 2.5.
  EXPECT_FLOAT_EQ(diag(m->densities.back().values, 0), 2.0f);
  ASSERT_EQ(makeDensityMatrix("C", "DENMAT=total", *m, true, nullptr), 0);
  EXPECT_FLOAT_EQ(diag(m->densities.back().values, 0), 2.5f);
}

TEST(MoleculeTables, CoreChargesAndOrbitalSigns) {
  // An all-electron basis leaves the full atomic number, while core potentials and semi-empirical
  // methods subtract the core: 53 - 46 = 7 for LANL2DZ. PM3D counts ten more electrons for element
  // 30 than PM3, 12 against 2.
  const struct {
    const char* basis;
    int z, charge;
  } cases[] = {{"6-31G*", 53, 53}, {"LANL2DZ", 53, 7},  {"PM3D", 30, 12},   {"PM3", 30, 2},
               {"AM1", 8, 6},      {"MNDO", 17, 7},     {"LACVP*", 26, 16}, {"LAV3P", 11, 1},
               {"CEP-31G", 58, 3}, {"LANL2DZ", 79, 19}, {"PM3", 1, 1},      {"AM1", 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(coreCharge(c.basis, c.z), c.charge) << c.basis << " " << c.z;

  GraphMolecule m;
  m.atoms.natoms = 2;
  m.atoms.z = {8, 1};
  m.basisCount = 3;
  m.orbitalCount = 3;
  m.shells = {{0, 1, 1, 1, 0}, {0, 1, 2, 1, 0}, {0, 1, 3, 2, 0}};
  std::vector<float> c = {-0.3f, 0.5f,  0.1f,  // first heavy s decides: negated
                          1e-6f, -0.2f, 0.9f,  // first tiny, the atom is remembered: largest decides
                          0.0f,  0.0f,  -0.7f};
  fixMOSigns(m, c);
  EXPECT_EQ(c[0], 0.3f);
  // Had the -0.2 on the same heavy atom been allowed to decide, this column would have been
  // negated and the value would be -0.9.
  EXPECT_EQ(c[5], 0.9f);
  EXPECT_EQ(c[8], 0.7f);
}

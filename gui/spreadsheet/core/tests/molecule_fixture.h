// Molecules with results for the function tests: atoms labelled as the builder labels them,
// energies and property records as the archives leave them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"

// Owns a molecule record from initialization to release. Copying is disabled because the
// destructor frees what the record points to, and two copies would free it twice.
struct TestMolecule {
  qv::molecule::MoleculeRecord m{};
  TestMolecule() {
    qv::documents::InstallPropertyReleaseHooks();
    // EXPECT is used because the fatal ASSERT macros return from the function, which does not
    // compile in a constructor.
    EXPECT_EQ(qv::molecule::initMolecule(&m, 1), 0);
  }
  ~TestMolecule() { qv::molecule::freeMoleculeData(&m); }
  TestMolecule(const TestMolecule&) = delete;
  TestMolecule& operator=(const TestMolecule&) = delete;
  // Here z is the atomic number, so the third coordinate is called c.
  qv::molecule::CenterRecord* atom(const char* label, int z, double x, double y, double c) {
    return qv::molecule::insertAtom(&m, label, z, 4, 0, x, y, c);
  }
  // Each call adds a record, so the order of calls decides which energy is first and which is
  // second.
  void energy(double hartree) { qv::molecule::NewEnergy(&m)->energy = hartree; }
  // The number of rows is the number of values divided by columns; it should divide evenly, as the
  // integer division drops any remainder.
  void property(const char* name, std::vector<double> values, int columns = 1) {
    // The values go into a heap block because the vector's storage ends with this call.
    auto* v = static_cast<double*>(std::malloc(values.size() * sizeof(double)));
    std::memcpy(v, values.data(), values.size() * sizeof(double));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(qv::documents::propDeclareValue(qv::documents::molProps(&m), name,
                                              static_cast<int>(values.size()) / columns, columns, v),
              0);
  }
  void text(const char* name, const char* value) {
    auto** s = static_cast<char**>(std::malloc(sizeof(char*)));
    s[0] = strdup(value);
    ASSERT_EQ(qv::documents::propDeclareString(qv::documents::molProps(&m), name, 1, 1, s), 0);
  }
  static void atomProperty(qv::molecule::CenterRecord* a, const char* name, double value) {
    auto* v = static_cast<double*>(std::malloc(sizeof(double)));
    *v = value;
    ASSERT_EQ(qv::documents::propDeclareValue(qv::documents::atomProps(a), name, 1, 1, v), 0);
  }
};

// Ethanethiol, CH3CH2SH, at a standard geometry.
inline void buildEthanethiol(TestMolecule& t) {
  // The order of insertion matters: tests reach atoms through centers[0], centers[2] and
  // centers[8].
  auto* c1 = t.atom("C1", 6, 0.000, 0.000, 0.000);
  auto* c2 = t.atom("C2", 6, 1.530, 0.000, 0.000);
  auto* s1 = t.atom("S1", 16, 2.130, 1.690, 0.000);
  auto* h1 = t.atom("H1", 1, -0.390, 1.020, 0.000);
  auto* h2 = t.atom("H2", 1, -0.390, -0.510, 0.890);
  auto* h3 = t.atom("H3", 1, -0.390, -0.510, -0.890);
  auto* h4 = t.atom("H4", 1, 1.910, -0.510, 0.890);
  auto* h5 = t.atom("H5", 1, 1.910, -0.510, -0.890);
  auto* h6 = t.atom("H6", 1, 3.470, 1.480, 0.000);
  using qv::molecule::insertLink;
  // This link must stay first, because a test labels links[0] as the C1-C2 bond.
  insertLink(&t.m, c1, c2, 1);
  insertLink(&t.m, c2, s1, 1);
  insertLink(&t.m, c1, h1, 1);
  insertLink(&t.m, c1, h2, 1);
  insertLink(&t.m, c1, h3, 1);
  insertLink(&t.m, c2, h4, 1);
  insertLink(&t.m, c2, h5, 1);
  insertLink(&t.m, s1, h6, 1);
}

// Mulliken populations: function lists, charges of closed and open shells, what the options print
// and store, and the charge range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/io/prop_dict.h"
#include "qv/population/population.h"
#include "qv/testing/job_capture.h"

using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::propDGetDouble;
using qv::population::aolist;
using qv::population::chgrange;
using qv::population::MullikenOptions;
using qv::population::mullikenPopulations;

using namespace qv;
using qv::chem::ShellRecord;

TEST(FunctionLists, LabelsFollowTheOverlapOrderOfEveryShellKind) {
  struct Row {
    ShellRecord shell;
    std::vector<std::int32_t> labels;
  };
  // The hundreds digit follows the angular momentum. For a shell with s and p parts, label 1 comes
  // first. A last field of 1 picks p without s, or the pure set: five d functions instead of six,
  // seven f instead of ten. Cartesian labels are numbered by component, but listed in overlap
  // order, which puts xxx, yyy and zzz first.
  const Row rows[] = {
      {{0, 1, 1, 1, 0}, {1}},
      {{1, 1, 1, 2, 0}, {1, 101, 102, 103}},
      {{1, 1, 1, 3, 1}, {101, 102, 103}},
      {{2, 1, 1, 1, 0}, {201, 204, 206, 202, 203, 205}},
      {{2, 1, 1, 1, 1}, {255, 254, 251, 252, 253}},
      // slots xxx yyy zzz xyy xxy xxz xzz yzz yyz xyz
      {{3, 1, 1, 1, 0}, {301, 307, 310, 304, 302, 303, 306, 309, 308, 305}},
      {{3, 1, 1, 1, 1}, {351, 352, 353, 354, 355, 356, 357}},
  };
  for (const Row& r : rows) {
    // Sixteen slots exceed the longest row, the ten Cartesian f functions. The unused tail is cut
    // off before the comparison.
    std::vector<std::int32_t> labels(16, 0), atoms(16, 0);
    ASSERT_EQ(aolist(1, &r.shell, 16, labels.data(), atoms.data()), static_cast<int>(r.labels.size()));
    labels.resize(r.labels.size());
    EXPECT_EQ(labels, r.labels);
    EXPECT_EQ(atoms[0], r.shell.atom);
  }
  const ShellRecord g{4, 1, 1, 1, 0};
  std::vector<std::int32_t> labels(15), atoms(15);
  // Angular momentum 4 has 5 * 6 / 2 = 15 Cartesian components. Here the return value alone is
  // checked, not the labels.
  EXPECT_EQ(aolist(1, &g, 15, labels.data(), atoms.data()), 15);  // Cartesian g counts its 15
}

namespace {

struct Pair {
  // LiH-like: two functions on atom 1 (core charge 3), one on atom 2 (core charge 1).
  std::int32_t natoms = 2, nbf = 3;
  // The second list maps each basis function to its atom, counted from 1.
  std::vector<std::int32_t> core{3, 1}, atoms{1, 1, 2};
  // The overlap is a full square while the densities below are packed as 11, 21, 22, 31, 32, 33.
  // The only coupling is 0.4, between function 2 on the first atom and function 3 on the second.
  std::vector<double> S{1, 0, 0, 0, 1, 0.4, 0, 0.4, 1};  // square
  std::vector<double> Pa{2.0, 0.0, 0.3, 0.0, 0.5, 0.9};   // packed
  std::vector<double> Pb{1.0, 0.0, 0.2, 0.0, 0.25, 0.45};
  std::vector<std::string> labels{"Li1", "H2"};
  std::vector<std::string> names{"Li1 S", "Li1 S'", "H2 S"};
  std::vector<double> xyz{0, 0, 0, 0, 0, 3.0};
};

}  // namespace

TEST(Mulliken, ClosedAndOpenShellCharges) {
  const Pair p;
  // q = diag(P S): q1 = 2, q2 = 0.3 + 0.5 * 0.4 = 0.5, q3 = 0.5 * 0.4 + 0.9 = 1.1 (alpha);
  // beta: 1, 0.2 + 0.25 * 0.4 = 0.3, 0.25 * 0.4 + 0.45 = 0.55.
  std::vector<double> qa(3), qb(3), q(2);
  deletePropDict(&globalProperties.entries);
  // For a closed shell the beta density is null and Pa is taken as the total density.
  mullikenPopulations(0, p.natoms, p.nbf, p.core.data(), p.atoms.data(), p.Pa.data(), nullptr, p.S.data(),
                      qa.data(), qb.data(), q.data(), nullptr, {1, 1}, p.labels, p.names, p.xyz.data());
  EXPECT_NEAR(qa[1], 0.5, 1e-15);
  // The core charge less the populations of both functions on the atom, 2 + 0.5.
  EXPECT_NEAR(q[0], 3 - 2.5, 1e-15);
  EXPECT_NEAR(q[1], 1 - 1.1, 1e-15);
  mullikenPopulations(1, p.natoms, p.nbf, p.core.data(), p.atoms.data(), p.Pa.data(), p.Pb.data(), p.S.data(),
                      qa.data(), qb.data(), q.data(), nullptr, {1, 1}, p.labels, p.names, p.xyz.data());
  EXPECT_NEAR(qb[2], 0.55, 1e-15);
  // The open shell also subtracts the beta populations 1 + 0.3, so the charge falls from 0.5 to
  // -0.8.
  EXPECT_NEAR(q[0], 3 - 2.5 - 1.3, 1e-15);
  EXPECT_NEAR(q[1], 1 - 1.1 - 0.55, 1e-15);
  deletePropDict(&globalProperties.entries);
}

TEST(Mulliken, WhatTheOptionsPrintAndStore) {
  struct Row {
    MullikenOptions o;
    std::vector<double> areas;
    bool printed, areaColumn, qMinusLine, stored;
  };
  // In these rows a first option of 2 turns printing on, and a nonzero second option turns storing
  // on. The area column and the Q lines need the second option at 2: the row {2, 1} passes areas
  // too, yet prints neither.
  const Row rows[] = {
      {{1, 1}, {}, false, false, false, true},
      {{2, 1}, {0.02, 0.03}, true, false, false, true},
      {{2, 2}, {12.5, 3.0}, true, true, true, true},
      {{2, 0}, {}, true, false, false, false},
  };
  const Pair p;
  for (const Row& r : rows) {
    // Needed for the last row, which expects no stored entry: leftovers from the row before would
    // make findProp succeed.
    deletePropDict(&globalProperties.entries);
    std::vector<double> qa(3), qb(3), q(2);
    qvtest::CapturedOutput out;
    mullikenPopulations(0, p.natoms, p.nbf, p.core.data(), p.atoms.data(), p.Pa.data(), nullptr, p.S.data(),
                        qa.data(), qb.data(), q.data(), r.areas.empty() ? nullptr : r.areas.data(), r.o,
                        p.labels, p.names, p.xyz.data());
    const std::string text = out.text();
    EXPECT_EQ(text.find("Mulliken Population Analysis") != std::string::npos, r.printed);
    EXPECT_EQ(text.find("Exp area") != std::string::npos, r.areaColumn);
    // The charges are 0.5 on Li and -0.1 on H. Q-minus is the lowest charge, and Q-plus looks at
    // hydrogens alone, so both lines show -0.1 although Li is higher.
    EXPECT_EQ(text.find("Q-minus(Mulliken) =  -0.1000") != std::string::npos, r.qMinusLine) << text;
    EXPECT_EQ(text.find("Q-plus(Mulliken)  =  -0.1000") != std::string::npos, r.qMinusLine);
    // The charges sum to 0.5 - 0.1 = 0.4.
    EXPECT_EQ(text.find("  Total Charge =    0.40") != std::string::npos, r.printed) << text;
    EXPECT_EQ(findProp("Q_MINUS_MUL", nullptr) != nullptr, r.stored);
    if (r.stored) {
      EXPECT_NEAR(propDGetDouble("Q_PLUS_MUL", 1, 1, 1, nullptr), 1 - 1.1, 1e-15);
    }
  }
  deletePropDict(&globalProperties.entries);
}

TEST(Mulliken, ChargeRangeWithoutHydrogen) {
  const std::vector<std::int32_t> core{8, 6, 1};
  const std::vector<double> q{-0.4, 0.3, 0.1};
  double lo = 0, hi = 0;
  // A count of 2 hides the third atom, the one hydrogen in the list.
  chgrange(2, core.data(), q.data(), lo, hi);
  EXPECT_EQ(lo, -0.4);
  EXPECT_EQ(hi, -100.0);  // no atom of core charge 1: Q_PLUS_MUL is then not stored
  chgrange(3, core.data(), q.data(), lo, hi);
  // With the hydrogen included, hi is its 0.1 and not the larger 0.3 of the atom with core charge
  // 6.
  EXPECT_EQ(hi, 0.1);
}

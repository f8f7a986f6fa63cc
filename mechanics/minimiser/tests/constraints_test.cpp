/*
 * Checks that fixCons turns constraints and frozen groups into changes to the force-field term
 * lists, and that unsetCons takes those changes back. Each test builds a small six-atom Fixture,
 * runs fixCons through apply, and inspects the lists in MmCalcData, which both calls edit in
 * place. The map and saved arrays filled by the first call must reach the second unchanged,
 * together with the same constraint list, which is why apply returns them and undo takes them.
 * Snapshot compares the state before and after such a round trip. The remaining tests pin down
 * slots, force constants, a full list and a ligand spring.
 */
#include "qv/minimiser/constraints.h"

#include "qv/mm/mm_options.h"
#include "qv/minimiser/pair_list_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qv;
using qv::minimiser::fixCons;
using qv::minimiser::forEachPair;
using qv::minimiser::pairListAdd;
using qv::minimiser::pairListHas;
using qv::minimiser::pairListReset;
using qv::minimiser::unsetCons;
using qv::minimiser::useLig;
using qv::mm::CONS_ANGLE;
using qv::mm::CONS_DIHEDRAL;
using qv::mm::CONS_DISTANCE;
using qv::mm::CONS_NOE;
using qv::mm::CONS_PLANE;
using qv::mm::CONS_SHAKE;
using qv::mm::MmCalcData;
using qv::mm::MmConstraint;
using qv::mm::MmMolecule;
using qv::mm::MmPin;
using qv::mm::PairList;
using qv::mm::RUN_CONSTRAIN;
using qv::mm::RUN_USEFROZEN;

namespace {

// A six-atom chain with every kind of term, spare room behind each list, pair lists and a pin.
struct Fixture {
  MmMolecule mol;
  MmCalcData d;
  std::vector<char> labels;
  std::vector<std::int32_t> elements = {6, 6, 6, 6, 6, 6};
  std::vector<std::int32_t> groups = {1, 1, 1, 1, 1, 1};

  // The argument picks the angle layout: 20 fills the harmonic bend list, while other values fill
  // the slotted bend list and one cosine angle term.
  explicit Fixture(std::int32_t ff) {
    mol.opts.forceField = qv::mm::ForceField{ff};
    // The data block points into this object's own molecule, labels and elements, so a copied
    // Fixture would still refer to the source object. Tests therefore change elements in place;
    // groups may be reassigned freely because apply fetches its pointer at each call.
    d.mol = &mol;
    d.nAtoms = 6;
    labels.assign(6 * 8, 0);
    for (int a = 0; a < 6; ++a) std::snprintf(labels.data() + 8 * a, 8, "C%d", a + 1);
    d.labels = labels.data();
    d.labelWidth = 8;
    d.elements = elements.data();
    d.nStretch = 5;
    for (int a = 0; a < 5; ++a) {
      // Stretch a joins atoms a and a + 1, so a stretch index equals its lower atom. The other
      // term lists rely on this numbering.
      d.stretchAtoms.insert(d.stretchAtoms.end(), {a, a + 1});
      d.stretchK.push_back(5.0 + a);
      d.stretchR0.push_back(1.5 + 0.01 * a);
    }
    const int bends[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}};
    if (ff == 20) {
      d.nHarmBend = 4;
      for (int t = 0; t < 4; ++t) {
        // Five integers per bend: the two stretches along it, then its three atoms with the centre
        // at offset 3. For t = 1 that is 1, 2, 1, 2, 3.
        d.harmBendAtoms.insert(d.harmBendAtoms.end(), {t, t + 1, bends[t][0], bends[t][1], bends[t][2]});
        d.harmBendParams.insert(d.harmBendParams.end(), {1.9 + 0.01 * t, 60.0 + t});
      }
      // Only four of the eight slots are active. The -7 filler makes a read beyond the active
      // terms stand out.
      d.harmBendAtoms.resize(5 * 8, -7);
      d.harmBendParams.resize(2 * 8, -7.0);
    } else {
      // Ordinary bends grow from the front and linear ones sit at the back of the same six slots.
      // Here 0 to 3 and 5 are taken, which leaves slot 4 free.
      d.bendSlots = 6;
      d.nBend = 4;
      d.nLinear = 1;
      d.bendAtoms.assign(5 * 6, -7);
      d.bendParams.assign(4 * 6, -7.0);
      for (int t = 0; t < 4; ++t) {
        std::copy_n(std::vector<std::int32_t>{t, t + 1, bends[t][0], bends[t][1], bends[t][2]}.begin(), 5,
                    d.bendAtoms.begin() + 5 * t);
        std::copy_n(std::vector<double>{1.9, 0.5 + t, 0, 0}.begin(), 4, d.bendParams.begin() + 4 * t);
      }
      std::copy_n(std::vector<std::int32_t>{0, 1, 0, 1, 2}.begin(), 5, d.bendAtoms.begin() + 25);  // a linear angle
      std::copy_n(std::vector<double>{3.1, 0.7, 0, 0}.begin(), 4, d.bendParams.begin() + 20);
      d.nCosAngle = 1;
      d.cosAngleCap = 4;
      // Atoms 0, 2 and 4 are not bonded to one another, so both stretch entries are -1.
      d.cosAngleAtoms = {-1, -1, 0, 2, 4};
      d.cosAngleParams = {0.3, 1, 2, 3, 0};
    }
    d.oopCap = 4;
    d.nOop = 1;
    d.oopAtoms = {0, 1, 2, 5, 0, 1, -1, -1};
    d.oopK = {0.04};
    // Sizes the arrays for oopCap terms, eight integers and one constant each, with a single term
    // active.
    d.oopAtoms.resize(8 * 4, -7);
    d.oopK.resize(4, -7.0);
    d.nTorsion = 3;
    for (int t = 0; t < 3; ++t) {
      d.torsionAtoms.insert(d.torsionAtoms.end(), {t, t + 1, t + 2, t + 3, t, t + 1, t + 2, 0});
      d.torsionParams.insert(d.torsionParams.end(), {0.1 * t, 0.2, 0.3, 0.4});
    }
    // Resets each list for six atoms before pairs go in. The list pairs15x gets none and stays
    // empty.
    for (PairList* l : {&d.nbLists[0], &d.nbLists[1], &d.nbLists[2], &d.nbLists[3], &d.shortRangePairs, &d.pairs15x})
      pairListReset(*l, 6);
    pairListAdd(d.nbLists[0], 0, 3);
    pairListAdd(d.nbLists[0], 1, 4);
    pairListAdd(d.nbLists[0], 2, 5);
    pairListAdd(d.nbLists[1], 0, 4);
    pairListAdd(d.nbLists[2], 0, 5);
    pairListAdd(d.nbLists[3], 1, 2);
    for (int a = 0; a < 5; ++a) pairListAdd(d.shortRangePairs, a, a + 1);
    mol.pinCount = 1;
    mol.pinAtoms = {5};
    mol.pins = {MmPin{1, 2, 3, 0.5, 0, 0}};
  }
};

// Copies the first n entries, or the whole vector if it is shorter, so a count larger than its
// array cannot run past the end.
template <class T>
std::vector<T> head(const std::vector<T>& v, std::size_t n) {
  return std::vector<T>(v.begin(), v.begin() + std::min(n, v.size()));
}

// Everything fixCons may touch, as the force field sees it.
struct Snapshot {
  std::vector<std::int32_t> ints;
  std::vector<double> reals;
  explicit Snapshot(const MmCalcData& d) {
    auto I = [&](std::initializer_list<std::int32_t> v) { ints.insert(ints.end(), v); };
    auto Iv = [&](const std::vector<std::int32_t>& v) { ints.insert(ints.end(), v.begin(), v.end()); };
    auto Rv = [&](const std::vector<double>& v) { reals.insert(reals.end(), v.begin(), v.end()); };
    // Constraint stretches are stored behind these nS entries. Only their number is recorded, so
    // whatever remains in the slots after unsetCons does not affect the comparison.
    const std::size_t nS = d.nStretch + d.nStretch2;
    // The counts come first, so two snapshots can be equal only if their lists have the same
    // lengths. The size of torsionConsAtoms is included, so that array has to return to its former
    // length too.
    I({d.nStretch, d.nStretch2, d.nConsStretch, d.nBend, d.nLinear, d.nCosAngle, d.nHarmBend, d.nOop, d.nTorsion,
       d.nAngleCons, d.nTorsionCons, d.droppedBends, d.droppedLinear, d.droppedTorsions, d.droppedOop,
       d.zeroedStretches, d.droppedCosAngles, static_cast<std::int32_t>(d.torsionConsAtoms.size())});
    Iv(head(d.stretchAtoms, 2 * nS));
    Rv(head(d.stretchK, nS));
    Rv(head(d.stretchR0, nS));
    Iv(head(d.bendAtoms, 5 * d.nBend));
    Rv(head(d.bendParams, 4 * d.nBend));
    if (d.nLinear > 0) {
      // Linear bends are read from the back: with six slots and one linear bend, the copy covers
      // integers 25 to 29.
      Iv(std::vector<std::int32_t>(d.bendAtoms.begin() + 5 * (d.bendSlots - d.nLinear), d.bendAtoms.begin() + 5 * d.bendSlots));
      Rv(std::vector<double>(d.bendParams.begin() + 4 * (d.bendSlots - d.nLinear), d.bendParams.begin() + 4 * d.bendSlots));
    }
    Iv(head(d.cosAngleAtoms, 5 * d.nCosAngle));
    Rv(head(d.cosAngleParams, 5 * d.nCosAngle));
    Iv(head(d.harmBendAtoms, 5 * d.nHarmBend));
    Rv(head(d.harmBendParams, 2 * d.nHarmBend));
    Iv(head(d.oopAtoms, 8 * d.nOop));
    Rv(head(d.oopK, d.nOop));
    Iv(head(d.torsionAtoms, 8 * d.nTorsion));
    Rv(head(d.torsionParams, 4 * d.nTorsion));
    for (const PairList* l : {&d.nbLists[0], &d.nbLists[1], &d.nbLists[2], &d.nbLists[3], &d.shortRangePairs,
                              &d.pairs15x, &d.ignored14, &d.ignored15x}) {
      I({static_cast<std::int32_t>(l->count)});
      // Pairs are recorded in iteration order, so a list restored with the same pairs in another
      // order would compare as different.
      forEachPair(*l, [&](std::int32_t a, std::int32_t b) { I({a, b}); });
    }
    for (const MmPin& p : d.mol->pins) reals.push_back(p.spare1);
  }
  // Reals are compared exactly, without tolerance, so a constant has to come back as the very same
  // value.
  bool operator==(const Snapshot& o) const { return ints == o.ints && reals == o.reals; }
};

// Atom numbers count from 1, unlike the 0-based term lists, and 0 fills unused positions. Angles
// are in degrees, and sigma travels in value2.
MmConstraint cons(std::int32_t type, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, double value,
                  double sigma = 0) {
  MmConstraint k;
  k.type = type, k.a = a, k.b = b, k.c = c, k.d = d, k.value = value, k.value2 = sigma;
  return k;
}

// What fixCons hands back: one map entry and two saved reals per constraint, both indexed by the
// constraint's position in the list.
struct Applied {
  std::vector<std::int32_t> map;
  std::vector<double> saved;
  std::int32_t status = -1;
};

Applied apply(Fixture& f, const std::vector<MmConstraint>& list, std::uint32_t flags) {
  Applied a;
  // The extra element keeps data() pointing at real storage when the list is empty, and 99 reveals
  // an entry that was never written.
  a.map.assign(list.size() + 1, 99);
  a.saved.assign(2 * list.size() + 2, 0.0);
  const std::int32_t n = static_cast<std::int32_t>(list.size());
  // The status is returned unchecked, because one test expects a failure code here.
  a.status = fixCons(&f.d, &n, list.data(), a.map.data(), a.saved.data(), &flags, f.groups.data());
  return a;
}

void undo(Fixture& f, const std::vector<MmConstraint>& list, const Applied& a) {
  const std::int32_t n = static_cast<std::int32_t>(list.size());
  EXPECT_EQ(unsetCons(&f.d, &n, list.data(), a.map.data(), a.saved.data(), nullptr), 0);
}

// Order matters: EachKindBecomesItsTerm looks up map[i] and saved[2 * i] by position, so an entry
// inserted in the middle shifts its checks.
const std::vector<MmConstraint> kEveryKind = {
    cons(CONS_DISTANCE, 1, 2, 0, 0, 1.4),        // bonded pair: takes over the stretch
    cons(CONS_DISTANCE, 1, 5, 0, 0, 3.0),        // touching pair: moves to the short-range list
    cons(CONS_NOE, 3, 6, 0, 0, 3.0),             // upper bound
    cons(CONS_ANGLE, 2, 3, 4, 0, 110),           // existing bend
    cons(CONS_ANGLE, 1, 2, 4, 0, 180),           // new term, linear target
    cons(CONS_DIHEDRAL, 4, 3, 2, 1, 60, -0.5),   // reversed onto the existing torsion 1-2-3-4
    cons(CONS_DIHEDRAL, 1, 3, 4, 6, -30),        // new term
    cons(CONS_PLANE, 1, 2, 3, 6, 0),             // existing out-of-plane term
    cons(CONS_PLANE, 2, 3, 4, 5, 0, 2.5),        // new term
    cons(CONS_SHAKE, 1, 2, 0, 0, 1.0),           // no term
};

}  // namespace

TEST(Constraints, FixThenUnsetRestoresEveryList) {
  struct Case {
    const char* what;
    std::int32_t ff;
    std::vector<std::int32_t> groups;
    std::uint32_t flags;
    bool withConstraints;
  };
  // In the groups, 0 marks a frozen atom, 1 a moving one, and a larger number shared by several
  // atoms a rigid group.
  const Case cases[] = {
      {"nothing to do", 0, {1, 1, 1, 1, 1, 1}, 0, false},
      {"constraints", 0, {1, 1, 1, 1, 1, 1}, RUN_CONSTRAIN, true},
      {"frozen group", 0, {2, 2, 2, 2, 1, 1}, RUN_USEFROZEN, false},
      {"frozen atoms and rigid group", 0, {0, 0, 1, 3, 3, 3}, RUN_USEFROZEN, false},
      {"frozen group and constraints", 0, {1, 1, 2, 2, 2, 2}, RUN_USEFROZEN | RUN_CONSTRAIN, true},
      {"harmonic family, frozen and constraints", 20, {2, 2, 2, 2, 1, 1}, RUN_USEFROZEN | RUN_CONSTRAIN, true},
      {"harmonic family, constraints", 20, {1, 1, 1, 1, 1, 1}, RUN_CONSTRAIN, true},
  };
  for (const Case& c : cases) {
    Fixture f(c.ff);
    f.groups = c.groups;
    const Snapshot before(f.d);
    const std::vector<MmConstraint> list = c.withConstraints ? kEveryKind : std::vector<MmConstraint>{};
    const Applied a = apply(f, list, c.flags);
    ASSERT_EQ(a.status, 0) << c.what;
    // Without this check, a fixCons that did nothing would pass the round trip.
    if (c.flags != 0) {
      EXPECT_FALSE(Snapshot(f.d) == before) << c.what;
    }
    undo(f, list, a);
    EXPECT_TRUE(Snapshot(f.d) == before) << c.what;
  }
}

TEST(Constraints, EachKindBecomesItsTerm) {
  Fixture f(0);
  const Applied a = apply(f, kEveryKind, RUN_CONSTRAIN);
  ASSERT_EQ(a.status, 0);
  MmCalcData& d = f.d;
  // Distance on a bond: the stretch keeps its constants in the saved pair and is off meanwhile.
  EXPECT_EQ(a.map[0], 0);
  EXPECT_EQ(d.stretchK[0], 0);
  EXPECT_EQ(a.saved[0], 5.0);
  EXPECT_EQ(a.saved[1], 1.5);
  EXPECT_EQ(d.nConsStretch, 3);
  // Columns are the two 0-based atoms, the force constant and the rest length. The NOE bound of
  // 3.0 is stored as -3.0, so its sign tells it apart from a plain distance.
  const double want[3][4] = {{0, 1, 500, 1.4}, {0, 4, 500, 3.0}, {2, 5, 500, -3.0}};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(d.stretchAtoms[2 * (5 + t)], want[t][0]);
    EXPECT_EQ(d.stretchAtoms[2 * (5 + t) + 1], want[t][1]);
    EXPECT_EQ(d.stretchK[5 + t], want[t][2]);
    EXPECT_EQ(d.stretchR0[5 + t], want[t][3]);
  }
  // A pair moved between lists is marked by a value below -1; the NOE and shake constraints, which
  // take over no term, report -1.
  EXPECT_EQ(a.map[1], -3);
  EXPECT_FALSE(pairListHas(d.nbLists[1], 0, 4));
  EXPECT_TRUE(pairListHas(d.shortRangePairs, 0, 4));
  EXPECT_EQ(a.map[2], -1);
  // Angles: the existing bend is switched off, both go to the cosine list after its active terms.
  EXPECT_EQ(a.map[3], 1);
  EXPECT_EQ(d.bendParams[4 * 1 + 1], 0);
  EXPECT_EQ(d.nAngleCons, 2);
  EXPECT_EQ(d.cosAngleConsStart, 1);
  // Converts a constant per square degree to one per square radian; the result is about 164.14.
  const double k = 5 * 57.29577951 * 57.29577951 * 0.01;
  EXPECT_DOUBLE_EQ(d.cosAngleParams[5 * 1], k);
  // One active cosine term comes first, so the constraints occupy terms 1 and 2, and the 180
  // degree target is the second of them.
  const double* linear = d.cosAngleParams.data() + 5 * 2;
  EXPECT_EQ(linear[1], 1);
  EXPECT_EQ(linear[2], 0);
  EXPECT_EQ(linear[3], -1);
  // Dihedrals: the reversed one took over torsion 0, which is parked behind the active ones.
  EXPECT_EQ(a.map[5], 0);
  // Three torsions were active. Torsion 0 now sits in slot 2, just past the two that remain, so
  // its first atom, 0, is found at integer 16.
  EXPECT_EQ(d.nTorsion, 2);
  EXPECT_EQ(d.torsionAtoms[8 * 2], 0);
  EXPECT_EQ(d.nTorsionCons, 2);
  // The constraint named atoms 4-3-2-1 but is stored in the order of the torsion it replaced.
  EXPECT_EQ(std::vector<std::int32_t>(d.torsionConsAtoms.begin(), d.torsionConsAtoms.begin() + 4),
            (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_DOUBLE_EQ(d.torsionConsParams[3], 250);                                // sigma -0.5
  EXPECT_DOUBLE_EQ(d.torsionConsParams[4], -30 * 0.01745329252);
  EXPECT_DOUBLE_EQ(d.torsionConsParams[7], 500);
  // Planes: the existing term carries the constraint's constant; the new one is active.
  EXPECT_EQ(a.map[7], 0);
  EXPECT_EQ(d.oopK[0], 10);
  EXPECT_EQ(a.saved[2 * 7], 0.04);
  EXPECT_EQ(d.nOop, 2);
  EXPECT_EQ(d.oopK[1], 2.5);
  EXPECT_EQ(a.map[9], -1);
  EXPECT_EQ(f.mol.pins[0].spare1, 500);
}

TEST(Constraints, ParkedTermsSurviveConstraintTermsOfTheSameList) {
  // Harmonic family: atoms 1-4 rigid park three bends; two angle constraints are written after
  // the active bends and the parked ones move up intact.
  Fixture f(20);
  // Bends 0-1-2 and 1-2-3 lie wholly inside group 2, so two are parked and two stay active.
  f.groups = {2, 2, 2, 2, 1, 1};
  const std::vector<std::int32_t> rigidBends = {f.d.harmBendAtoms.begin(), f.d.harmBendAtoms.begin() + 10};
  const std::vector<MmConstraint> list = {cons(CONS_ANGLE, 4, 5, 6, 0, 100), cons(CONS_ANGLE, 1, 3, 5, 0, 90)};
  const Applied a = apply(f, list, RUN_USEFROZEN | RUN_CONSTRAIN);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(f.d.nHarmBend, 2);
  EXPECT_EQ(f.d.droppedBends, 2);
  EXPECT_EQ(f.d.nAngleCons, 2);
  // Constraint terms right after the active bends.
  EXPECT_EQ(f.d.harmBendAtoms[5 * 2 + 3], 4);
  EXPECT_EQ(f.d.harmBendAtoms[5 * 3 + 3], 2);
  // The parked bends behind them, as they were.
  std::vector<std::int32_t> parked(f.d.harmBendAtoms.begin() + 20, f.d.harmBendAtoms.begin() + 30);
  // The parked bends may be in either order. The sum of centres and the match of the first slot
  // against both originals allow for that.
  EXPECT_EQ(parked[3] + parked[8], 1 + 2);  // centres of the two rigid bends
  EXPECT_TRUE(std::is_permutation(parked.begin(), parked.begin() + 5, rigidBends.begin() + 5) ||
              std::is_permutation(parked.begin(), parked.begin() + 5, rigidBends.begin()));
  undo(f, list, a);
  EXPECT_EQ(f.d.nHarmBend, 4);
  EXPECT_EQ(std::vector<std::int32_t>(f.d.harmBendAtoms.begin(), f.d.harmBendAtoms.begin() + 10), rigidBends);
}

TEST(Constraints, OnlyStretchesSwitchedOffHereComeBack) {
  Fixture f(0);
  f.d.stretchK[3] = -2.0;  // off before the run (no parameter)
  // Stretches 0 to 3 lie inside group 2, while stretch 4 links it to atom 5 and has to stay on.
  f.groups = {2, 2, 2, 2, 2, 1};
  const Applied a = apply(f, {}, RUN_USEFROZEN);
  ASSERT_EQ(a.status, 0);
  for (int t = 0; t < 4; ++t) EXPECT_LE(f.d.stretchK[t], 0) << t;
  EXPECT_GT(f.d.stretchK[4], 0);
  undo(f, {}, a);
  // A constant that was already negative must keep its sign; restoring every switched-off stretch
  // to a positive value would turn this one on.
  EXPECT_EQ(f.d.stretchK[3], -2.0);
  EXPECT_EQ(f.d.stretchK[0], 5.0);
}

TEST(Constraints, ForceConstantsFromSigma) {
  struct Case {
    std::int32_t type;
    double sigma;
    std::int32_t ff;
    double expected;
  };
  const double r2 = 57.29577951 * 57.29577951;
  // Zero selects a default that depends on the type and, for angles, on the force field. A
  // positive sigma is used directly as the constant, so 3 gives 3. A negative one scales by type:
  // -0.5 yields 750 for a distance but 250 for a dihedral.
  const Case cases[] = {
      {CONS_DISTANCE, 0, 0, 500},       {CONS_DISTANCE, -0.5, 0, 750},     {CONS_DISTANCE, 3, 0, 3},
      {CONS_ANGLE, 0, 20, 10 * r2},     {CONS_ANGLE, 0, 0, 0.05 * r2},     {CONS_DIHEDRAL, 0, 0, 500},
      {CONS_DIHEDRAL, -0.5, 0, 250},    {CONS_DIHEDRAL, -0.99, 0, 995},    {CONS_DIHEDRAL, 2.0, 0, 2.0},
      {CONS_PLANE, 0, 0, 10},
  };
  for (const Case& c : cases) {
    Fixture f(c.ff);
    const std::vector<MmConstraint> list = {cons(c.type, 1, 3, 5, 6, 50, c.sigma)};
    const Applied a = apply(f, list, RUN_CONSTRAIN);
    ASSERT_EQ(a.status, 0);
    double got = 0;
    switch (c.type) {
      // Each case reads the first slot behind the fixture's own terms, such as stretch 5 after
      // stretches 0 to 4.
      case CONS_DISTANCE: got = f.d.stretchK[5]; break;
      case CONS_ANGLE: got = c.ff == 20 ? f.d.harmBendParams[2 * 4 + 1] : f.d.cosAngleParams[5 * 1]; break;
      case CONS_DIHEDRAL: got = f.d.torsionConsParams[3]; break;
      default: got = f.d.oopK[1]; break;
    }
    // The tolerance is relative, since expected values run from 2 to about 32828.
    EXPECT_NEAR(got, c.expected, 1e-9 * c.expected) << c.type << " sigma " << c.sigma;
  }
}

TEST(Constraints, FullOutOfPlaneListRefusesANewPlanarTerm) {
  Fixture f(0);
  // The limit comes from oopCap, not the vectors, which still have room for four terms. With one
  // term active, the list is full.
  f.d.oopCap = 1;
  const Applied a = apply(f, {cons(CONS_PLANE, 2, 3, 4, 5, 0)}, RUN_CONSTRAIN);
  EXPECT_EQ(a.status, 12);
  EXPECT_EQ(f.d.nOop, 1);
}

TEST(Constraints, LigandPointSpringIsSwitchedOnAndStaysOn) {
  Fixture f(0);
  f.elements[5] = 0;
  f.d.nLigandPoints = 1;
  f.d.ligandMembers.assign(32, 0);
  // Atom 5 becomes the ligand point: its element is 0 and it heads the member list. The constraint
  // below names it as atom 6.
  f.d.ligandMembers[0] = 5;
  f.d.ligandMembers[1] = 2;
  f.d.ligandMembers[2] = 3;
  f.d.ligandMembers[3] = 4;
  struct Case {
    double before, after;
  };
  // A zero constant becomes 9.5, a negative one turns positive, and a positive one is kept. The
  // fixture is reused, so each pass sets the constant again.
  for (const Case c : {Case{0, 9.5}, Case{-3, 3}, Case{2, 2}}) {
    f.d.ligandK = {c.before};
    const std::vector<MmConstraint> list = {cons(CONS_DISTANCE, 1, 6, 0, 0, 2.5)};
    const Applied a = apply(f, list, RUN_CONSTRAIN);
    EXPECT_EQ(f.d.ligandK[0], c.after);
    undo(f, list, a);
    // Unlike the other changes, this one is not undone by unsetCons.
    EXPECT_EQ(f.d.ligandK[0], c.after);
  }
  useLig(&f.d, 2);  // not a ligand point
  EXPECT_EQ(f.d.ligandK[0], 2);
}

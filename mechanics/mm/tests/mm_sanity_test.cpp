// Pre-run reconciliation: symmetry limits, contradictory options, freeze ranges, pins, cycle
// defaults, NOE constraints, periodic boxes and the elements given to dummy atoms.
#include "qv/mm/mm_sanity.h"

#include "mm_output.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <string>

using qv::mm::checkMmSanity;
using qv::mm::CONS_ANGLE;
using qv::mm::CONS_DISTANCE;
using qv::mm::createMmMolecule;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::RUN_CONSTRAIN;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::RUN_OPTIMIZE;
using qv::mm::RUN_USEFROZEN;
using qv::mm::setMmBond;
using qv::mm::setMmCons;
using qv::mm::setMmKeys;

namespace {

// Atom i sits at x = 1.5 * i, so atom 5 is at 7.5. The keyword line is applied during creation,
// before the atoms have elements or positions, and no bonds are made here; tests that need them
// add them.
MmMoleculePtr chain(int atoms, const char* keys, int constraints = 0, int element = 6) {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(atoms, constraints, keys, &status));
  for (int i = 1; i <= atoms; ++i) {
    const double xyz[3] = {1.5 * i, 0, 0};
    setMmAtom(m.get(), i, element, nullptr, nullptr, xyz, 0);
  }
  return m;
}

struct Checked {
  std::int32_t status;
  std::string output;
};
// The capture has to start before the call, and the text is copied into the result because the
// next capture clears the shared string.
Checked check(MmMolecule* m) {
  mmtest::CaptureOutput out;
  const std::int32_t s = checkMmSanity(m);
  return {s, out.text()};
}

TEST(MmSanity, LargeMoleculesRunWithoutSymmetry) {
  auto loud = chain(80, "PRINTLEV=1");
  Checked c = check(loud.get());
  EXPECT_EQ(c.status, 0);
  EXPECT_TRUE(loud->runFlags & RUN_NOSYMMETRY);
  EXPECT_NE(c.output.find("\n     Turning Off Symmetry, Too many atoms (80>75)\n     Override with MAXSYMATOMS=80\n"), std::string::npos);
  auto quiet = chain(80, "");
  EXPECT_EQ(check(quiet.get()).output, "");
  EXPECT_TRUE(quiet->runFlags & RUN_NOSYMMETRY);
}

TEST(MmSanity, OptWithDefZeroNeedsIgnoreWarn) {
  auto m = chain(3, "OPT DEFZERO");
  Checked c = check(m.get());
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(m->opts.forceField,
            qv::mm::ForceField::none);  // refused before the default force field is chosen
  EXPECT_TRUE(m->runFlags & RUN_OPTIMIZE);
  auto ok = chain(3, "OPT DEFZERO IGNORE_WARNINGS");
  Checked d = check(ok.get());
  EXPECT_EQ(d.status, 0);
  EXPECT_NE(d.output.find(" ...continueing because of IGNORE_WARN keyword\n"), std::string::npos);
}

// With atoms 1 to 4 of 4 frozen nothing could move, so the check drops both the optimisation and
// the freezing, marks the atoms movable again and leaves zero cycles. The status is still 0.
TEST(MmSanity, FreezingEverythingMakesASinglePoint) {
  auto m = chain(4, "OPT FREEZE=1-4");
  EXPECT_EQ(check(m.get()).status, 0);
  EXPECT_FALSE(m->runFlags & RUN_OPTIMIZE);
  EXPECT_FALSE(m->runFlags & RUN_USEFROZEN);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m->movable[i], 1);
  EXPECT_EQ(m->maxCycles, 0);
}

TEST(MmSanity, CycleDefaultsAndNoeConstraints) {
  // OPTCYCLE=0 switches the optimisation off, so the second OPT is needed to switch it on again.
  // The 3 reserves room for the three constraints set below.
  auto m = chain(4, "OPT OPTCYCLE=0 OPT CONSTRAIN", 3);
  m->maxCycles = 0;
  setMmCons(m.get(), 1, 2, 0, 0, 1.5, 1);
  setMmCons(m.get(), 1, 3, 0, 0, 3.0, 6);
  setMmCons(m.get(), 1, 2, 3, 0, 120, 2);
  EXPECT_EQ(check(m.get()).status, 0);
  EXPECT_EQ(m->maxCycles, 250);
  // The type 6 entry is dropped, with no HONOR_NOES on the line, and the angle moves up from third
  // place to second.
  ASSERT_EQ(m->consCount, 2);
  EXPECT_EQ(m->constraints[0].type, CONS_DISTANCE);
  EXPECT_EQ(m->constraints[1].type, CONS_ANGLE);
  EXPECT_TRUE(m->runFlags & RUN_NOSYMMETRY);  // constraints switch symmetry off
}

// A negative cycle limit is twice the minimiser's variables (three per moving atom); before, it
// stayed negative and the minimisation ran no cycle while the run reported success.
TEST(MmSanity, ANegativeCycleLimitIsTwiceTheVariables) {
  const struct {
    const char* keys;
    std::int32_t cycles;
  } cases[] = {
      {"OPT OPTCYCLE=-5", 24},
      {"OPT OPTCYCLE=-1", 24},
      {"OPT OPTCYCLE=-5 FREEZE=1-2", 12},
      {"OPT OPTCYCLE=7", 7},
  };
  // Four moving atoms give 2 * 3 * 4 = 24 whether the limit is -5 or -1, as only the sign counts.
  // Freezing atoms 1 and 2 leaves 2 * 3 * 2 = 12, and a positive 7 is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    auto m = chain(4, c.keys);
    EXPECT_EQ(check(m.get()).status, 0);
    EXPECT_TRUE(m->runFlags & RUN_OPTIMIZE);
    EXPECT_EQ(m->maxCycles, c.cycles);
  }
}

TEST(MmSanity, PinsOnHeavyAtomsOnceAndNotOnTinyMolecules) {
  auto tiny = chain(3, "OPT PINHEAVY");
  check(tiny.get());
  EXPECT_EQ(tiny->opts.pinMode, 2);
  EXPECT_EQ(tiny->pinCount, 0);
  auto m = chain(5, "");
  setMmKeys(m.get(), "OPT PINHEAVY=0.3");  // on the creation line it would meet no constraint room
  // Atom 3 becomes hydrogen, so atoms 1, 2, 4 and 5 get pins. pinAtoms counts from 0: its third
  // entry is 3 for atom 4, and pins[3] lies at 1.5 * 5 = 7.5.
  m->elements[2] = 1;
  EXPECT_EQ(check(m.get()).status, 0);
  EXPECT_EQ(m->pinCount, 4);
  EXPECT_EQ(m->pinAtoms[2], 3);
  EXPECT_DOUBLE_EQ(m->pins[0].radius, 0.3);
  EXPECT_DOUBLE_EQ(m->pins[3].x, 7.5);
  // The mode drops from 2 to 1 once the pins are placed; the tiny molecule, which got none, keeps
  // 2.
  EXPECT_EQ(m->opts.pinMode, 1);
  EXPECT_TRUE(m->runFlags & RUN_CONSTRAIN);
}

TEST(MmSanity, PeriodicBoxMustHoldTheCutoff) {
  auto none = chain(2, "PBC");
  Checked c = check(none.get());
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.output.find("ERROR: no BOX info found\n"), std::string::npos);
  // The shortest side is 20, so the cutoff must stay below 10 and 12 is refused.
  auto m = chain(2, "FARELECT=8 FARELECT2=12 BOX_XYZ=20,30,40 PBC");
  Checked d = check(m.get());
  EXPECT_EQ(d.status, 1);
  EXPECT_NE(d.output.find("long range cutoff (12.000000) must\n        be less than 1/2 the box width (20.000000)\n"),
            std::string::npos);
}

TEST(MmSanity, DummyAtomsGetElementsByTheirBonds) {
  // Atom 1 a dummy bonded by the orders below to real atoms 2..5.
  const struct { std::vector<std::pair<int, int>> bonds; int partnerElement; int element; } cases[] = {
      {{{2, 2}}, 6, 8}, {{{2, 1}, {3, 1}, {4, 1}}, 6, 7}, {{{2, 1}, {3, 1}, {4, 1}, {5, 1}}, 6, 40},
      {{{2, 1}}, 35, 17}, {{{2, 1}}, 6, 1}, {{{2, 3}}, 6, 7}, {{{2, 0}, {3, 0}}, 6, 18}, {{{2, 2}, {3, 2}}, 6, 6},
  };
  for (const auto& c : cases) {
    // All five atoms start as the partner element, then atom 1 is made a dummy. A single bond to
    // carbon gives 1 but to element 35 gives 17; one double bond gives 8, and two zero-order links
    // give 18.
    auto m = chain(5, "", 0, c.partnerElement);
    m->elements[0] = 0;
    for (auto [b, order] : c.bonds) setMmBond(m.get(), 1, b, order);
    ASSERT_EQ(check(m.get()).status, 0);
    EXPECT_EQ(m->elements[0], c.element) << c.bonds.size() << " bonds";
    // savedElements keeps the 0, so the atom can still be told from a real one after elements has
    // been filled in.
    EXPECT_EQ(m->savedElements[0], 0);
  }
  // Without any link nothing says what it is: refused, not made an argon atom.
  {
    auto lone = chain(5, "");
    lone->elements[0] = 0;
    Checked c = check(lone.get());
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.output.find(" Error: atom 1 has element number 0 and no bond that gives it an element\n"),
              std::string::npos)
        << c.output;
  }
  // The single bond to carbon gives element 1 in the table above; with PURE the dummy is refused
  // all the same.
  auto pure = chain(3, "MMFF94 PURE");
  pure->elements[0] = 0;
  setMmBond(pure.get(), 1, 2, 1);
  Checked c = check(pure.get());
  EXPECT_EQ(c.status, 1);
  EXPECT_NE(c.output.find(" Error: Dummy Atom 'C1' (1) not allowed\n"), std::string::npos) << c.output;
}

TEST(MmSanity, EmptyOverfullAndFailedMolecules) {
  std::int32_t status = 0;
  MmMoleculePtr empty(createMmMolecule(3, 0, "", &status));
  EXPECT_EQ(checkMmSanity(empty.get()), 1);
  auto m = chain(2, "");
  m->setupStatus = 12;
  EXPECT_EQ(checkMmSanity(m.get()), 12);
}

TEST(MmSanity, TolerancesFollowTheDistanceTolerance) {
  // Neither TOLE nor TOLG is given, so both are derived from TOLB: 0.001 is half of 0.002, and the
  // energy tolerance works out to 4e-6.
  auto m = chain(4, "OPT TOLB=0.002");
  check(m.get());
  EXPECT_DOUBLE_EQ(m->opts.gradTol, 0.001);
  EXPECT_DOUBLE_EQ(m->opts.energyTol, 4 * 0.25 * 0.002 * 0.002);
}

TEST(MmSanity, CheckpointBuffersAreSizedByTheCycles) {
  auto m = chain(3, "OPT CHECKPOINT=10 OPTCYCLE=50");
  EXPECT_EQ(check(m.get()).status, 0);
  // One checkpoint every 10 cycles over 50 cycles makes 5, and the buffer comes to 20 * 56 = 1120
  // entries.
  EXPECT_EQ(m->maxCheckpoints, 5);
  EXPECT_EQ(m->checkpointFrames.size(), (3u * 5 + 5) * 56);
}

}  // namespace

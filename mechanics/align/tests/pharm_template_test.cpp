// The matcher's template: sets and their order, slots and paired empties, excluded volumes, the
// distance windows, the hydrophobe gap, the radius factor and the refusals with their messages.
#include "../../mm/tests/mm_output.h"
#include "qv/align/pharmacophore.h"
#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;
using qv::align::attachAlignmentRelease;
using qv::align::CfdCentre;
using qv::align::freePharm;
using qv::align::getPharm;
using qv::align::kPharmErrTextSize;
using qv::align::multiplyPharmRadii;
using qv::align::Pharmacophore;
using qv::align::PharmSlot;
using qv::mm::createMmMolecule;
using qv::mm::MmMoleculePtr;

namespace {

using Capture = mmtest::CaptureOutput;
std::string& captured = mmtest::captured();

// Every centre gets z 0, and y stays 0 unless given as the last argument, so the expected
// distances can be read straight off the x values: centres at x 4 and x 12 are 8 apart.
CfdCentre centre(std::uint32_t code, std::int32_t group, double x, double radius, double weight,
                 std::int32_t priority, double y = 0) {
  CfdCentre c;
  c.code = code, c.group = group, c.x = x, c.y = y, c.z = 0, c.radius = radius, c.weight = weight, c.priority = priority;
  return c;
}

// Matchers from getPharm go back through freePharm, also when an ASSERT leaves the test early.
struct PharmDeleter {
  void operator()(Pharmacophore* p) const { freePharm(p); }
};
using PharmPtr = std::unique_ptr<Pharmacophore, PharmDeleter>;

// All five codes have the top bit set, and codes without it or with nothing but it are passed over
// by the matcher. LP marks the second part that hangs on an HBA of the same group.
constexpr std::uint32_t HBA = 0x80000001u, HPHOBE = 0x8000FF00u, POS = 0x80040000u, LP = 0x80000002u,
                        EMPTY = 0xC0000000u;

}  // namespace

// One template of eleven centres exercises the sorting into slots, paired empties, excluded
// volumes and ignored entries, then the tables and the printed summary derived from them. Slot
// numbers below are positions after sorting, not input positions; input 0, for example, becomes
// slot 4.
TEST(PharmTemplate, SetsSlotsEmptiesAndWindows) {
  const std::vector<CfdCentre> t = {
      centre(HBA, 0, 0.0, 0.5, 0.0, 0),       // 0: weight 0 becomes 1
      centre(HPHOBE, 1, 4.0, 1.0, 1.0, 0),    // 1: P
      centre(LP, 0, 0.5, 0.3, 0.0, 4),        // 2: empty of group 0, weight stays 0
      centre(HPHOBE, 2, 8.0, 1.0, 1.0, 1),    // 3: Q
      centre(EMPTY, 9, 2.0, 1.5, 1.0, 0),     // 4: excluded volume
      centre(HPHOBE, 3, 12.0, 1.0, 2.0, 1),   // 5: R
      centre(POS, 4, 0.0, 0.7, 1.0, 1, 3.0),  // 6: a set of MUST_FIT only
      centre(HBA, 5, -1.0, 0.5, 1.0, 0),      // 7
      centre(0x80000000u, 6, 0, 1, 1, 0),     // ignored
      centre(HBA, 7, 0, 1, 1, 5),             // ignored
      centre(LP, 0, -0.5, 0.3, 1.0, 4),       // 10: second empty of group 0
  };
  // Filled beforehand so that the check for an empty string proves that a successful call clears
  // old text.
  char err[kPharmErrTextSize] = "stale";
  // Has to exist before getPharm runs, since the summary checked further down is printed during
  // that call.
  Capture cap;
  PharmPtr p(getPharm(static_cast<std::int32_t>(t.size()), t.data(), 1, err));
  ASSERT_TRUE(p) << err;
  EXPECT_STREQ(err, "");
  // Ignored centres still count here. The 6 slots are what remains of the 11 after two empties,
  // one excluded volume and two ignored centres.
  EXPECT_EQ(p->numCenters, 11);
  EXPECT_EQ(p->numSlots, 6);
  EXPECT_EQ(p->numSets, 3);
  EXPECT_EQ(p->numMustFit, 3);
  EXPECT_EQ(p->numOkToMiss, 0);
  EXPECT_EQ(p->numPairedSlots, 1);
  EXPECT_EQ(p->numExcluded, 1);
  EXPECT_EQ(p->exclXyz[0], 2.0);
  EXPECT_EQ(p->exclRadius[0], 1.5);
  EXPECT_EQ(p->loadedMode, -1);
  EXPECT_EQ(p->keepWindow, 2);
  // POS (all MUST_FIT) first, then HPHOBE (two MUST_FIT), then HBA (none).
  const std::vector<std::int32_t> first{0, 1, 4}, last{0, 3, 5};
  // Both bounds are inclusive: set 1 covers slots 1 to 3, the three HPHOBE centres.
  EXPECT_EQ(p->setFirst, first);
  EXPECT_EQ(p->setLast, last);
  std::vector<std::int32_t> inputs;
  for (const PharmSlot& s : p->slots) inputs.push_back(s.inputIndex);
  EXPECT_EQ(inputs, (std::vector<std::int32_t>{6, 5, 3, 1, 0, 7}));  // HPHOBE as R, Q, P
  // Slot 4 is input 0, the only centre with empties. A zero weight is raised to 1 for the slot
  // itself but kept as 0 for an empty, and emptyCenter holds zero-based input positions.
  const PharmSlot& hba = p->slots[4];
  EXPECT_EQ(hba.weight, 1.0);
  ASSERT_EQ(hba.numEmpties, 2);
  EXPECT_EQ(hba.emptyWeight[0], 0.0);
  EXPECT_EQ(hba.emptyCenter[0], 2);
  EXPECT_EQ(hba.emptyCenter[1], 10);
  EXPECT_EQ(hba.emptyXyz[1][0], -0.5);
  EXPECT_EQ(hba.emptyPriority, 4);
  EXPECT_EQ(p->pairedSlot, (std::vector<std::int32_t>{4}));
  // One entry more than there are paired slots, so the empties of paired slot k occupy the range
  // from entry k up to, not including, entry k + 1: here 0 and 1.
  EXPECT_EQ(p->emptyOffset, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(p->emptyNeeded, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(p->totalEmpties, 2);
  EXPECT_EQ(p->emptyDigits.size(), 2u);

  // Slots 3 (P, x 4, r 1) and 4 (HBA, x 0, r 0.5): 4.0 apart.
  const std::size_t m = 6;
  // The margin is 1.05 times the sum of both radii: 1.05 * 1.5 = 1.575, giving 4 - 1.575 = 2.425
  // and 4 + 1.575 = 5.575.
  EXPECT_DOUBLE_EQ(p->distLo[3 * m + 4], 2.425);
  EXPECT_DOUBLE_EQ(p->distHi[3 * m + 4], 5.575);
  // The table is split by its diagonal. With the lower slot number as the column, the same window
  // is stored squared: 2.425 * 2.425 = 5.880625. Swapping the indices therefore changes the unit,
  // not just the order.
  EXPECT_DOUBLE_EQ(p->distLo[4 * m + 3], 5.880625);
  EXPECT_DOUBLE_EQ(p->distHi[4 * m + 3], 31.080625);
  // Slots 1 (R, x 12) and 2 (Q, x 8), both r 1: 4 - 2.1 above 0.
  EXPECT_DOUBLE_EQ(p->distLo[1 * m + 2], 1.9);
  // A window that would start below 0 starts at 0.
  EXPECT_EQ(p->distLo[4 * m + 5], 0.0);
  // Slots 4 and 5 are 1.0 apart with radii 0.5 each, so the margin is 1.05: the lower end, -0.05,
  // is cut to 0 and the upper end is 2.05.
  EXPECT_DOUBLE_EQ(p->distHi[4 * m + 5], 2.05);
  // Set only where both slots are MUST_FIT. Slots 0, 1 and 2 are, while slot 3 (P, priority 0) is
  // not, so its pair with slot 1 stays 0.
  EXPECT_EQ(p->mustFitPair[0 * m + 1], 1);
  EXPECT_EQ(p->mustFitPair[2 * m + 1], 1);
  EXPECT_EQ(p->mustFitPair[3 * m + 1], 0);
  // Hydrophobe gaps: 4 - 2.4 = 1.6 is the smallest positive one.
  EXPECT_EQ(p->hphobeSet, 1);
  // The 2.4 is 1.2 times the radius sum of 2. P and R, 8 apart, leave 5.6 and so do not decide the
  // minimum. The gap is kept squared, 2.56.
  EXPECT_DOUBLE_EQ(p->hphobeMinGap2, 1.6 * 1.6);
  EXPECT_EQ(p->slotCandidate.size(), 11u);
  // The digits of a set point into slotCandidate at the set's first slot, so reallocating that
  // vector would leave these pointers dangling.
  EXPECT_EQ(p->setDigits[1], p->slotCandidate.data() + 1);
  EXPECT_EQ(p->results.size(), 23u);

  EXPECT_NE(captured.find("\n Pharmacaphore parsed:\n                     Group  Rad xxx    Priority\n"),
            std::string::npos)
      << captured;
  // The pair is group / centre number, counted from 1: input 6 of group 4 prints as 4/7.
  EXPECT_NE(captured.find(" Set  1          POS  4/7  0.70 1.00    MUST_FIT\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find("\n                      2/4  1.00 1.00    MUST_FIT\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find(" Set  3   HBA_center  0/1  0.50 1.00  MUST_EXIST 2 paired Empties  OK_TO_MISS\n"),
            std::string::npos)
      << captured;
  EXPECT_NE(captured.find(" Excluded Volumes : 1 centers\n Ignoring 2 centers\n\n"), std::string::npos) << captured;

  // Slot and empty radii are both scaled in place. Doubling is exact in binary floating point,
  // which is why plain equality works for 0.3 becoming 0.6.
  multiplyPharmRadii(p.get(), 2.0);
  EXPECT_EQ(p->slots[4].radius, 1.0);
  EXPECT_EQ(p->slots[4].emptyRadius[1], 0.6);
  EXPECT_DOUBLE_EQ(p->distHi[3 * m + 4], 5.575);  // windows keep the radii they were made with
  // Factors act on the current radius and not on the original one: 1.0 * 0.5 gives 0.5 again,
  // where the original 0.5 would have given 0.25.
  multiplyPharmRadii(p.get(), 0.5);
  EXPECT_EQ(p->slots[4].radius, 0.5);
  EXPECT_EQ(multiplyPharmRadii(nullptr, 2.0), 0);
}

// Each bad template goes through initPharm, which returns the code, and through getPharm, which
// turns the same refusal into a null pointer. Both must leave the same message.
TEST(PharmTemplate, RefusalsAndTheirMessages) {
  struct Case {
    const char* name;
    std::vector<CfdCentre> centres;
    std::int32_t code;
    const char* message;
  };
  // Holds ten centres, one HBA and nine empties. Eight empties fit in a group, so the ninth,
  // centre 10 counted from 1, is refused.
  std::vector<CfdCentre> nine{centre(HBA, 3, 0, 1, 1, 0)};
  for (int k = 0; k < 9; ++k) nine.push_back(centre(LP, 3, 1, 1, 1, 4));
  const Case cases[] = {
      {"nothing legal",
       {centre(HBA, 0, 0, 1, 1, 5), centre(0, 1, 0, 1, 1, 0), centre(0x80000000u, 2, 0, 1, 1, 0), centre(LP, 3, 0, 1, 1, 0),
        centre(EMPTY, 4, 0, 1, 1, 0)},
       2,
       "No legal pharmacaphore centers found."},
      {"empty template", {}, 2, "No legal pharmacaphore centers found."},
      {"orphan second part",
       {centre(HBA, 0, 0, 1, 1, 0), centre(0x80000040u, 4, 0, 1, 1, 0)},
       5,
       "Part 1 of 2 part HBD_EMPTY group not found. center #2 group 4"},
      {"ninth second part", nine, 6, "Too many parts for group 3, with center 10"},
      {"mixed empty priorities",
       {centre(HBA, 2, 0, 1, 1, 0), centre(LP, 2, 0, 1, 1, 4), centre(LP, 2, 0, 1, 1, 2)},
       4,
       " All empties in a group must have the same priority.  Group 2 (center=3), HBA_lp does not"},
  };
  // A new matcher and a prefilled buffer for each case keep one refusal from influencing the next,
  // and show that the old text is replaced.
  for (const Case& c : cases) {
    Pharmacophore p;
    char err[kPharmErrTextSize] = "stale";
    EXPECT_EQ(p.initPharm(static_cast<std::int32_t>(c.centres.size()), c.centres.data(), 0, err), c.code) << c.name;
    EXPECT_STREQ(err, c.message) << c.name;
    char err2[kPharmErrTextSize] = "stale";
    EXPECT_EQ(getPharm(static_cast<std::int32_t>(c.centres.size()), c.centres.data(), 0, err2), nullptr) << c.name;
    EXPECT_STREQ(err2, c.message) << c.name;
  }
}

// Ownership passes to the molecule here, so the matcher is held by a bare pointer: wrapping it in
// PharmPtr as well would free it twice.
TEST(PharmTemplate, MoleculeReleasesItsMatcher) {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(2, 0, "", &status));
  const CfdCentre c[2] = {centre(HBA, 0, 0, 1, 1, 0), centre(HPHOBE, 1, 3, 1, 1, 0)};
  char err[kPharmErrTextSize];
  mol->pharmMatcher = getPharm(2, c, 0, err);
  attachAlignmentRelease(mol.get());
  ASSERT_NE(mol->pharmMatcher, nullptr);
  EXPECT_EQ(mol->pharmMatcher->hphobeSet, -1);  // a hydrophobe set of one slot has no gaps
  // Freed with the molecule; the leak checker of the sanitizer build watches this.
}

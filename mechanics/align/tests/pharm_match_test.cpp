// Matching a molecule against a pharmacophore: the injective odometer, the load and its refusals,
// kept results by level, and the mechanics entry that moves a molecule onto its own template.
#include "../../mm/tests/mm_output.h"
#include "qv/align/align_fit.h"
#include "qv/align/pharmacophore.h"
#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qv;
using qv::align::addCfdCentre;
using qv::align::alignMolPharm;
using qv::align::attachAlignmentRelease;
using qv::align::cfdAlignment;
using qv::align::CfdCentre;
using qv::align::CfdHolder;
using qv::align::deleteCFD;
using qv::align::freeCfdHolder;
using qv::align::freePharm;
using qv::align::generateCfdXyz;
using qv::align::generateMolCFD;
using qv::align::getCfdMatches;
using qv::align::kPharmErrTextSize;
using qv::align::newCfdHolder;
using qv::align::nextInjectiveTuple;
using qv::align::Pharmacophore;
using qv::align::Trans4;
using qv::align::Trans4x3;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;

namespace {

using Capture = mmtest::CaptureOutput;
// Shared by all tests of this group. A test that wants to compare the whole text of one call has
// to clear it before that call.
std::string& captured = mmtest::captured();

// Lets a unique_ptr own what getPharm returns, so the matcher is released through freePharm even
// when a failed assertion leaves the test early.
struct PharmDeleter {
  void operator()(Pharmacophore* p) const { freePharm(p); }
};
using PharmPtr = std::unique_ptr<Pharmacophore, PharmDeleter>;

// A centre with weight 1, which makes expected scores easy to count: with n such centres in a
// template, a missed one costs 1/n. Priority 0 means the centre is required, and the tests pass 4
// for an optional one.
CfdCentre centre(std::uint32_t code, std::int32_t group, double x, double y, double z, double radius,
                 std::int32_t priority = 0) {
  CfdCentre c;
  c.code = code, c.group = group, c.x = x, c.y = y, c.z = z, c.radius = radius, c.weight = 1, c.priority = priority;
  return c;
}

// 4-aminobenzoic acid, RDKit 2022.09.3 ETKDG seed 7 (tests/reference/align/centres_rdkit.py).
const double kAtoms[][4] = {
    {7, -3.1079831019025348, 0.35444306821320565, 0.30966590346851047},
    {6, -1.6929958503483715, 0.16394770889110447, 0.15134062138573168},
    {6, -0.79654802335718777, 1.0761159740710351, 0.6654556369179927},
    {6, 0.56057393280048418, 0.88669255062032815, 0.50961608095736632},
    {6, 1.0841526027082729, -0.21806452004368793, -0.16422210613282059},
    {6, 0.17738966073718412, -1.1188000747512257, -0.67120940857353706},
    {6, -1.1777059855335306, -0.92587865073764042, -0.51335297886310383},
    {6, 2.5214904436078736, -0.40160787988750074, -0.31911112030801952},
    {8, 2.9255641113843547, -1.416560783553747, -0.9357301919600034},
    {8, 3.4524873481816174, 0.49136830511955776, 0.18249101189543676},
    {1, -3.7296456483127325, -0.091158687727030646, -0.39076403989756175},
    {1, -3.4947930916512417, 0.91518030431001396, 1.0929264700621015},
    {1, -1.1307720643424066, 1.9559620640733708, 1.1994800844276206},
    {1, 1.3010698376234495, 1.584951121962493, 0.90143403969425329},
    {1, 0.54495927181400139, -1.9832086377070388, -1.1971231118091574},
    {1, -1.8888535830471751, -1.6450922343208214, -0.91858136876654717},
    {1, 4.4516101396371166, 0.3717103714672213, 0.097684477501060657}};
// Atom rows from 0 and the bond order; the builder below adds 1 for the setters.
const int kBonds[][3] = {{0, 1, 1}, {1, 2, 2},  {2, 3, 1},  {3, 4, 2},  {4, 5, 1},  {5, 6, 2},
                         {4, 7, 1}, {7, 8, 2},  {7, 9, 1},  {6, 1, 1},  {0, 10, 1}, {0, 11, 1},
                         {2, 12, 1}, {3, 13, 1}, {5, 14, 1}, {6, 15, 1}, {9, 16, 1}};

// Returns the molecule at the table's coordinates without any centres. The driver derives those
// itself, so the tests can also look at what it leaves on the molecule.
MmMoleculePtr aminobenzoicAcid() {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(17, 0, "", &status));
  for (int i = 0; i < 17; ++i)
    setMmAtom(mol.get(), i + 1, static_cast<int>(kAtoms[i][0]), nullptr, nullptr, &kAtoms[i][1], 0);
  for (const auto& b : kBonds) setMmBond(mol.get(), b[0] + 1, b[1] + 1, b[2]);
  mol->calcData = std::make_unique<MmCalcData>();
  mol->opts.pharmCfdParam = 1;  // feature codes
  mol->opts.pharmMatchParam = 0;
  return mol;
}

// The molecule's own centres at radius 1 as its template.
void ownTemplate(MmMolecule* mol) {
  // Derives centres into a temporary holder, computes their positions and copies them into a
  // template. The copies are plain points without atom lists, so they stay where they are when the
  // atoms move later, and that makes them a fixed target.
  CfdHolder* h = nullptr;
  generateMolCFD(mol, &h, 0, 1);
  // Must come before the copy below, which reads the coordinates that this call computes.
  generateCfdXyz(mol, h, nullptr);
  mol->templateCentres = newCfdHolder();
  // Needed because the template pointer was set directly; without the hook the molecule would not
  // free the list.
  attachAlignmentRelease(mol);
  for (std::int32_t k = 0; k < h->count; ++k) {
    const CfdCentre& c = h->centers[static_cast<std::size_t>(k)];
    const double xyz[3] = {c.x, c.y, c.z};
    // The group is passed on, so the template numbers its centres as the derivation did. Mode -1
    // stores no atom list.
    addCfdCentre(mol->templateCentres, c.code, xyz, 1.0, 1.0, 0, c.group, -1, 0, nullptr, 0);
  }
  freeCfdHolder(h);
}

// Rotates by three angles and shifts every atom by one shared matrix, so all distances inside the
// molecule are kept. Trans4 takes the shift before the angles, the reverse of the parameter order
// here.
void moveRigidly(MmMolecule* mol, const double* rot, const double* shift) {
  double M[16];
  Trans4(M, shift[0], shift[1], shift[2], rot[0], rot[1], rot[2]);
  // Source and destination are the same array, so the atoms are moved in place.
  for (std::int32_t a = 0; a < mol->atomCount; ++a) Trans4x3(M, &mol->coords[3 * a], &mol->coords[3 * a]);
}

}  // namespace

TEST(PharmMatch, InjectiveOdometerOrder) {
  // A first digit of -1 asks for the first tuple; the other digits need no particular start value.
  std::int32_t d[2] = {-1, 0};
  unsigned char changed[2] = {0, 0};
  // All ordered pairs of different values from 0 to 2, 3 * 2 = 6 of them, with the last digit
  // running fastest. Pairs such as {1, 1} are stepped over.
  const std::int32_t want[][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
  EXPECT_EQ(nextInjectiveTuple(3, 2, d, changed), 0);
  EXPECT_EQ(changed[0], 1);
  for (std::size_t k = 0; k < 6; ++k) {
    // The first tuple was already produced by the call above, so the odometer advances from the
    // second round on.
    if (k > 0) {
      EXPECT_EQ(nextInjectiveTuple(3, 2, d, nullptr), 0);
    }
    EXPECT_EQ(d[0], want[k][0]) << k;
    EXPECT_EQ(d[1], want[k][1]) << k;
  }
  // Past the last tuple the call returns 1 and sets the digits to zero. That {0, 0} is not a valid
  // tuple, so a caller has to check the return value before using them.
  EXPECT_EQ(nextInjectiveTuple(3, 2, d, nullptr), 1);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(d[1], 0);
  std::int32_t one[1] = {-1};
  // Two different digits cannot be drawn from one value. The array has a single element, so the
  // refusal also has to come before a second digit is touched.
  EXPECT_EQ(nextInjectiveTuple(1, 2, one, nullptr), -1);
  EXPECT_EQ(one[0], -1);
  // With one digit from two values the calls give 0, then 1, then the end.
  EXPECT_EQ(nextInjectiveTuple(2, 1, one, nullptr), 0);
  EXPECT_EQ(nextInjectiveTuple(2, 1, one, nullptr), 0);
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(nextInjectiveTuple(2, 1, one, nullptr), 1);
}

TEST(PharmMatch, OwnTemplateAfterARigidMotionIsFoundAndUndone) {
  // Each row holds three rotation angles followed by three shifts.
  const double rotations[][6] = {{0.9, -2.1, 0.4, 3.0, -1.5, 7.0}, {-2.8, 0.3, 2.9, -10, 4, 0.5}};
  for (const auto& motion : rotations) {
    MmMoleculePtr mol = aminobenzoicAcid();
    ownTemplate(mol.get());
    // At least four centres are needed, because the printed assignment checked below lists four.
    ASSERT_GE(mol->templateCentres->count, 4);
    // Moved only after the template was taken, so the template still marks the original place and
    // the alignment has to undo exactly this motion.
    moveRigidly(mol.get(), motion, motion + 3);
    double score = -1;
    Capture cap;
    const std::int32_t kept = alignMolPharm(mol.get(), 1.0, &score, 2);
    EXPECT_GT(kept, 0) << captured;
    // The shape is unchanged, so a fit onto the own template is exact and nothing is lost from the
    // full score of 1.
    EXPECT_NEAR(score, 1.0, 1e-9);
    for (int a = 0; a < 17; ++a)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(mol->coords[3 * a + k], kAtoms[a][1 + k], 1e-4) << a;
    EXPECT_NE(captured.find("\n Alignment Centers used:\n"), std::string::npos);
    EXPECT_NE(captured.find("\n Found "), std::string::npos);
    EXPECT_NE(captured.find(" :     1.000 "), std::string::npos) << captured;  // the exact assignment
    EXPECT_NE(captured.find("{  1   2   3   4 }\n"), std::string::npos) << captured;
    // The matcher is kept on the molecule, and the second call below depends on that.
    ASSERT_NE(mol->pharmMatcher, nullptr);

    // A second call reuses the centres and matcher and, with a radius factor, leaves them as they were.
    const double radius0 = mol->pharmMatcher->slots[0].radius;
    // Angles and shifts change places, which gives a different motion from the same numbers.
    moveRigidly(mol.get(), motion + 3, motion);
    // The factor 1.2 widens the radii for this call only. The two radius checks below would fail
    // if the scaling stayed in the matcher or in the template, and repeated calls would then grow
    // the radii each time.
    EXPECT_GT(alignMolPharm(mol.get(), 1.2, &score, 0), 0);
    EXPECT_NEAR(score, 1.0, 1e-9);
    EXPECT_DOUBLE_EQ(mol->pharmMatcher->slots[0].radius, radius0);
    EXPECT_EQ(mol->templateCentres->centers[0].radius, 1.0);
    for (int a = 0; a < 17; ++a)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(mol->coords[3 * a + k], kAtoms[a][1 + k], 1e-4) << a;
  }
}

TEST(PharmMatch, DriverRefusalsLeaveTheCoordinates) {
  MmMoleculePtr mol = aminobenzoicAcid();
  // A value no match can give, so the zero checked below must have been written by the refused
  // call.
  double score = 5;
  Capture cap;
  EXPECT_EQ(alignMolPharm(mol.get(), 1.0, &score, 0), -2);
  EXPECT_EQ(score, 0);
  EXPECT_NE(captured.find(" ERROR: No phamacaphore template read in\n"), std::string::npos);
  EXPECT_NE(mol->centres, nullptr);  // derived and kept
  // A template the matcher cannot use: only ignored centres.
  mol->templateCentres = newCfdHolder();
  attachAlignmentRelease(mol.get());
  // Priority 5 marks a centre that the matcher ignores, so this template has an entry but nothing
  // to match.
  addCfdCentre(mol->templateCentres, 0x80000001u, nullptr, 1, 1, 5, -1, -1, 0, nullptr, 0);
  // Cleared because the next comparison is with the entire text, not with a part of it.
  captured.clear();
  EXPECT_EQ(alignMolPharm(mol.get(), 1.0, &score, 0), -1);
  EXPECT_EQ(captured, " Internal error in pharmacaphroe generation: No legal pharmacaphore centers found.\n");
  // A matcher that could not be built must not be left on the molecule, or a later call would try
  // to reuse it.
  EXPECT_EQ(mol->pharmMatcher, nullptr);
  // The template needs two acceptors where the molecule has three centres that qualify, so a
  // template of four acceptors cannot be met.
  deleteCFD(mol.get());
  // deleteCFD has just dropped both lists, so a new template is needed here and the driver derives
  // the molecule's centres once more.
  mol->templateCentres = newCfdHolder();
  attachAlignmentRelease(mol.get());
  for (int k = 0; k < 4; ++k) {
    const double xyz[3] = {3.0 * k, 0, 0};
    addCfdCentre(mol->templateCentres, 0x80000001u, xyz, 1, 1, 0, -1, -1, 0, nullptr, 0);
  }
  captured.clear();
  // The same shortage makes getCfdMatches return 8 in the load test; the driver reports it as -8.
  EXPECT_EQ(alignMolPharm(mol.get(), 1.0, &score, 0), -8);
  EXPECT_NE(captured.find("Not enough centers for type HBA_center. Template needs 4 but only have 3"), std::string::npos)
      << captured;
  // All three refusals lie behind this check, so none of them may have moved an atom.
  for (int a = 0; a < 17; ++a) EXPECT_EQ(mol->coords[3 * a], kAtoms[a][1]);
}

TEST(PharmMatch, LoadRefusalsAndModes) {
  // An acceptor, a donor-acceptor centre and a ring, all required, at the corners of a right
  // triangle with legs of length 3.
  const CfdCentre tpl[3] = {centre(0x80000001u, 0, 0, 0, 0, 1), centre(0x80000011u, 1, 3, 0, 0, 1),
                            centre(0x80000800u, 2, 0, 3, 0, 1)};
  char err[kPharmErrTextSize];
  PharmPtr p(getPharm(3, tpl, 0, err));
  ASSERT_TRUE(p);
  std::int32_t kept = -1;
  // One refused load: the centres offered, the code expected and the exact message.
  struct Case {
    const char* name;
    std::vector<CfdCentre> mol;
    std::int32_t code;
    const char* message;
  };
  // Group numbers up to 1002 are accepted and 1003 is not. Centres that share a group are one
  // first part with second parts, which works for lone pairs but not for a ring after an acceptor.
  // The long row has one first part and nine second parts, one more than a group can hold.
  const Case cases[] = {
      {"negative group", {centre(0x80000001u, -2, 0, 0, 0, 0)}, 8, "Bad group number (-2) for center #0"},
      {"huge group",
       {centre(0x80000001u, 0, 0, 0, 0, 0), centre(0x80000002u, 2147483647, 0, 0, 0, 0)},
       8,
       "Bad group number (2147483647) for center #1"},
      {"group just allowed",
       {centre(0x80000001u, 1002, 0, 0, 0, 0), centre(0x80000001u, 1003, 0, 0, 0, 0)},
       8,
       "Bad group number (1003) for center #1"},
      {"group twice",
       {centre(0x80000001u, 1, 0, 0, 0, 0), centre(0x80000800u, 1, 0, 0, 0, 0)},
       9,
       "Group number 1 used multiple times in CFD. (center #1)"},
      {"ninth second part",
       {centre(0x80000001u, 0, 0, 0, 0, 0), centre(0x80000002u, 0, 0, 0, 0, 0), centre(0x80000002u, 0, 0, 0, 0, 0),
        centre(0x80000002u, 0, 0, 0, 0, 0), centre(0x80000002u, 0, 0, 0, 0, 0), centre(0x80000002u, 0, 0, 0, 0, 0),
        centre(0x80000002u, 0, 0, 0, 0, 0), centre(0x80000002u, 0, 0, 0, 0, 0), centre(0x80000002u, 0, 0, 0, 0, 0),
        centre(0x80000002u, 0, 0, 0, 0, 0)},
       7,
       "Too many 2nd parts for group 0 with center #10"},
      {"check only, too few", {centre(0x80000011u, 0, 0, 0, 0, 0)}, 8,
       "Not enough centers for type HBA_center. Template needs 1 but only have 0!"},
  };
  for (const Case& c : cases) {
    // Adding 100 to a mode asks for the load and its checks without a match. The row is picked by
    // its name, so a new row whose name begins with check gets this mode too.
    const std::int32_t mode = std::string(c.name).find("check") == 0 ? 101 : 3;
    // HB_center shares the acceptor bit: a lone HB_center is a candidate of both sets, so refuse
    // with a code no set takes.
    std::vector<CfdCentre> mol = c.mol;
    if (mode == 101) mol[0].code = 0x80000800u;
    EXPECT_EQ(getCfdMatches(p.get(), static_cast<std::int32_t>(mol.size()), mol.data(), mode, 0, 0, &kept, err), c.code)
        << c.name;
    EXPECT_STREQ(err, c.message) << c.name;
    EXPECT_EQ(p->loadedMode, -1) << c.name;  // the next call loads again
  }
  // A good load; the same mode again only refreshes, another count under it is refused.
  const std::vector<CfdCentre> mol = {centre(0x80000001u, 0, 0, 0, 0, 0), centre(0x80000011u, 1, 3, 0, 0, 0),
                                      centre(0x80000800u, 2, 0, 3, 0, 0), centre(0xC0000000u, 3, 9, 9, 9, 1)};
  // 103 is mode 3 with the check-only part. The load counts as done and is remembered as mode 3,
  // but no result is kept.
  EXPECT_EQ(getCfdMatches(p.get(), 4, mol.data(), 103, 0, 0, &kept, err), 0);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(p->loadedMode, 3);
  // The mode is the one already loaded, so the sets are reused and this call goes on to the match
  // itself.
  EXPECT_EQ(getCfdMatches(p.get(), 4, mol.data(), 3, 0, 0, &kept, err), 0) << err;
  EXPECT_GT(kept, 0);
  double score = 0, dist2 = 0, T[16];
  std::int32_t level = 0, map[3];
  EXPECT_EQ(p->getAlignNum(0, &score, &dist2, &level, T, map), 0);
  EXPECT_NEAR(score, 1.0, 1e-9);
  // The level is the number of points in the fit, here all three template centres.
  EXPECT_EQ(level, 3);
  EXPECT_EQ(map[0], 0);
  // Valid indices run from 0 to kept - 1; both the one just past the end and a negative one are
  // refused with 1.
  EXPECT_EQ(p->getAlignNum(kept, &score, &dist2, &level, T, map), 1);
  EXPECT_EQ(p->getAlignNum(-1, &score, &dist2, &level, T, map), 1);
  // The matcher was loaded for four centres. Three under the same mode would not agree with the
  // loaded sets, so the call fails instead of refreshing.
  EXPECT_EQ(getCfdMatches(p.get(), 3, mol.data(), 3, 0, 0, &kept, err), 12);
  EXPECT_EQ(std::string(err).find("Internal init error "), 0u);
  // The window says how far below the best level results are still kept. Mode 3 uses 2, while mode
  // 7 widens it to 99, which in templates of this size keeps every level.
  EXPECT_EQ(p->keepWindow, 2);
  EXPECT_EQ(getCfdMatches(p.get(), 4, mol.data(), 7, 0, 0, &kept, err), 0);
  EXPECT_EQ(p->keepWindow, 99);
  EXPECT_EQ(getCfdMatches(p.get(), 4, mol.data(), 0, 0, 0, &kept, err), 0);
  // Mode 0 is not stored as such: it is replaced by mode 4.
  EXPECT_EQ(p->loadedMode, 4);
}

namespace {

// What one match leaves behind: the return code, the number of kept results, the best of them and
// the printed text. A score of -1 means that nothing was kept.
struct MatchRun {
  std::int32_t code = 0, kept = 0;
  double score = -1;
  std::int32_t level = 0;
  std::vector<std::int32_t> map;
  std::string output;
};

// Runs one match with a matcher of its own, so no loaded mode or set carries over between calls.
// The matcher is gone on return; tests that need its internals build one themselves.
MatchRun match(const std::vector<CfdCentre>& tpl, const std::vector<CfdCentre>& mol, std::int32_t mode,
               std::int32_t collisions = 0, std::int32_t printLevel = 0) {
  MatchRun r;
  char err[kPharmErrTextSize];
  Capture cap;
  PharmPtr p(getPharm(static_cast<std::int32_t>(tpl.size()), tpl.data(), printLevel, err));
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded here and the next line leaves.
  EXPECT_TRUE(p) << err;
  if (!p) return r;
  r.code = getCfdMatches(p.get(), static_cast<std::int32_t>(mol.size()), mol.data(), mode, collisions, 0, &r.kept, err);
  r.map.resize(tpl.size());
  double dist2, T[16];
  // The best score over the kept results.
  for (std::int32_t i = 0; i < r.kept; ++i) {
    double s = 0;
    std::int32_t level = 0;
    std::vector<std::int32_t> map(tpl.size());
    p->getAlignNum(i, &s, &dist2, &level, T, map.data());
    // Strictly greater, so among equal scores the first one read stays.
    if (s > r.score) r.score = s, r.level = level, r.map = map;
  }
  // Copied while the capture is still in place, because it ends with this function.
  r.output = captured;
  return r;
}

constexpr std::uint32_t HBA = 0x80000001u, RING = 0x80000800u;

}  // namespace

TEST(PharmMatch, MissedOptionalSlotCostsItsWeight) {
  // The ring has priority 4 and may therefore be missed; the molecule below offers none.
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(HBA, 1, 4, 0, 0, 1),
                                      centre(HBA, 2, 0, 5, 0, 1), centre(RING, 3, 2, 2, 3, 1, 4)};
  const std::vector<CfdCentre> mol = {centre(HBA, 0, 0, 0, 0, 0), centre(HBA, 1, 4, 0, 0, 0),
                                      centre(HBA, 2, 0, 5, 0, 0)};
  const MatchRun r = match(tpl, mol, 3);
  EXPECT_EQ(r.code, 0);
  EXPECT_NEAR(r.score, 0.75, 1e-9);  // 1 - 1/4: the ring's weight over the total
  EXPECT_EQ(r.level, 3);
  // A missed slot appears in the map as -1 instead of a group number.
  const std::vector<std::int32_t> slotsToGroups{0, 1, 2, -1};
  EXPECT_EQ(std::vector<std::int32_t>(r.map.begin(), r.map.begin() + 4), slotsToGroups);
}

TEST(PharmMatch, SecondPlaceholderWithoutTheFirstIsRedundant) {
  // Both rings are optional, and the molecule has just one to offer. The placeholders stand for a
  // missed slot, and since the two are interchangeable, patterns that differ only in which one is
  // used would be fitted twice.
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(HBA, 1, 4, 0, 0, 1),
                                      centre(HBA, 2, 0, 5, 0, 1), centre(RING, 3, 2, 2, 3, 1, 4),
                                      centre(RING, 4, 2, -2, 3, 1, 4)};
  const std::vector<CfdCentre> mol = {centre(HBA, 0, 0, 0, 0, 0), centre(HBA, 1, 4, 0, 0, 0),
                                      centre(HBA, 2, 0, 5, 0, 0), centre(RING, 3, 2, 2, 3, 0)};
  // Print level 3 is needed, as the skipped patterns are counted from the messages.
  const MatchRun r = match(tpl, mol, 3, 0, 3);
  EXPECT_EQ(r.code, 0);
  // Ring candidates: the ring, placeholder 1, placeholder 2; (ring, ph2) and (ph2, ring) are redundant.
  std::size_t n = 0;
  for (std::size_t at = r.output.find("skipped, redudent skip pattern"); at != std::string::npos;
       at = r.output.find("skipped, redudent skip pattern", at + 1))
    ++n;
  EXPECT_EQ(n, 2u * 6u) << r.output;  // for each of the six acceptor orders
  // Five centres of weight 1, one of them missed.
  EXPECT_NEAR(r.score, 1 - 1.0 / 5, 1e-9);
}

TEST(PharmMatch, CollisionsCostAQuarterWhateverTheirNumber) {
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(HBA, 1, 4, 0, 0, 1),
                                      centre(HBA, 2, 0, 5, 0, 1)};
  std::vector<CfdCentre> mol = {centre(HBA, 0, 0, 0, 0, 0), centre(HBA, 1, 4, 0, 0, 0),
                                centre(HBA, 2, 0, 5, 0, 0)};
  // Collision counting is switched on but there is nothing to collide, so the switch alone must
  // not change the score.
  const MatchRun clean = match(tpl, mol, 3, 1);
  EXPECT_NEAR(clean.score, 1.0, 1e-9);
  // A lone pair of centre 0 pointing at centre 1, within 3 A of it.
  mol.push_back(centre(0x80000002u, 0, 1.5, 0, 0, 0));
  // The added point sits at x = 1.5 and centre 1 at x = 4, a distance of 2.5. It shares group 0
  // with the first acceptor, so it is a second part of that one and not a further candidate.
  EXPECT_NEAR(match(tpl, mol, 3, 1).score, 0.75, 1e-9);
  mol.push_back(centre(0x80000002u, 2, 0.5, 3.5, 0, 0));  // a second one, from centre 2 towards centre 1
  EXPECT_NEAR(match(tpl, mol, 3, 1).score, 0.75, 1e-9);
  EXPECT_NEAR(match(tpl, mol, 3, 0).score, 1.0, 1e-9);  // not counted when the switch is off
}

TEST(PharmMatch, SingleCentreTemplateKeepsLevelOne) {
  // A single pair fixes only a shift, here (2, 2, 1), which brings the ring onto its target
  // exactly. The result must be kept although one point determines no rotation.
  const MatchRun r = match({centre(RING, 0, 1, 2, 3, 1)}, {centre(RING, 0, -1, 0, 2, 0)}, 3);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.kept, 1);
  EXPECT_EQ(r.level, 1);
  EXPECT_NEAR(r.score, 1.0, 1e-9);
}

TEST(PharmMatch, PlaceholderOnlyStandsForAnOptionalSlot) {
  // Two ring slots, one optional; the molecule has one ring: the placeholder may take only the
  // optional slot, so the ring always sits in the required one.
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(HBA, 1, 4, 0, 0, 1),
                                      centre(HBA, 2, 0, 5, 0, 1), centre(RING, 3, 2, 2, 3, 1, 0),
                                      centre(RING, 4, 2, -2, 3, 1, 4)};
  const std::vector<CfdCentre> mol = {centre(HBA, 0, 0, 0, 0, 0), centre(HBA, 1, 4, 0, 0, 0),
                                      centre(HBA, 2, 0, 5, 0, 0), centre(RING, 3, 2, 2, 3, 0)};
  // Print level 3 again, since the reason for the skip is checked in the output.
  const MatchRun r = match(tpl, mol, 3, 0, 3);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("skipped, empty found at a required site 4\n"), std::string::npos) << r.output;
  EXPECT_NEAR(r.score, 1 - 1.0 / 5, 1e-9);
  // The ring's group sits in the required slot and the miss in the optional one.
  EXPECT_EQ(r.map[3], 3);
  EXPECT_EQ(r.map[4], -1);
}

TEST(PharmMatch, ExcludedVolumesSeeTheMovedMolecule) {
  // The molecule is the template shifted by (10, 0, 0); its fourth, unmatched centre lands on the
  // excluded volume only if the fit's transform is applied the right way round.
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(HBA, 1, 4, 0, 0, 1),
                                      centre(HBA, 2, 0, 5, 0, 1), centre(0xC0000000u, 3, 1, 1, 2, 0.5)};
  // Moving the molecule back by 10 in x takes the last centre from (11, 1, 2) to (1, 1, 2),
  // exactly the middle of the excluded volume. Applied the wrong way round, the transform would
  // carry it away to x = 21.
  const std::vector<CfdCentre> mol = {centre(HBA, 0, 10, 0, 0, 0), centre(HBA, 1, 14, 0, 0, 0),
                                      centre(HBA, 2, 10, 5, 0, 0), centre(RING, 3, 11, 1, 2, 0)};
  // Built by hand because the exclusion value is read from the stored results, which the match
  // helper does not hand out.
  char err[kPharmErrTextSize];
  PharmPtr p(getPharm(4, tpl.data(), 0, err));
  ASSERT_TRUE(p);
  std::int32_t kept = 0;
  ASSERT_EQ(getCfdMatches(p.get(), 4, mol.data(), 3, 0, 0, &kept, err), 0) << err;
  // The excluded volume is not a point to be fitted, so three is the full level here.
  ASSERT_FALSE(p->results[3].empty());
  double best = -1, exclusion = -1;
  for (const cfdAlignment& a : p->results[3])
    if (a.score > best) best = a.score, exclusion = a.exclusion;
  EXPECT_NEAR(best, 1.0, 1e-9);
  // The overlap is reported in its own field; the score checked above stays at 1.
  EXPECT_EQ(exclusion, 1.0);
}

TEST(PharmMatch, KeepWindowCountsTheTopLevelsOnly) {
  // Two optional rings: assignments fit 5, 4 or 3 points. Level 5 comes first, so level 4 is kept
  // (4 > 5 - 2) and level 3 is never stored.
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(HBA, 1, 4, 0, 0, 1),
                                      centre(HBA, 2, 0, 5, 0, 1), centre(RING, 3, 2, 2, 3, 1, 4),
                                      centre(RING, 4, 2, -2, 3, 1, 4)};
  const std::vector<CfdCentre> mol = {centre(HBA, 0, 0, 0, 0, 0), centre(HBA, 1, 4, 0, 0, 0),
                                      centre(HBA, 2, 0, 5, 0, 0), centre(RING, 3, 2, 2, 3, 0),
                                      centre(RING, 4, 2, -2, 3, 0)};
  char err[kPharmErrTextSize];
  PharmPtr p(getPharm(5, tpl.data(), 0, err));
  ASSERT_TRUE(p);
  std::int32_t kept = 0;
  ASSERT_EQ(getCfdMatches(p.get(), 5, mol.data(), 3, 0, 0, &kept, err), 0) << err;
  EXPECT_EQ(p->bestLevel, 5);
  EXPECT_TRUE(p->results[3].empty());
  ASSERT_FALSE(p->results[4].empty());
  // The total covers the kept levels only, so nothing is counted that cannot be read back.
  EXPECT_EQ(kept, static_cast<std::int32_t>(p->results[5].size() + p->results[4].size()));
  // Read back best level first, each level in the order found.
  double score = 0, dist2 = 0, T[16];
  std::int32_t level = 0;
  const std::int32_t n5 = static_cast<std::int32_t>(p->results[5].size());
  // The last result of level 5 and the first of level 4 have neighbouring indices, so these two
  // reads check the step between the levels. The map is optional and may be null.
  ASSERT_EQ(p->getAlignNum(n5 - 1, &score, &dist2, &level, T, nullptr), 0);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(score, p->results[5].back().score);
  ASSERT_EQ(p->getAlignNum(n5, &score, &dist2, &level, T, nullptr), 0);
  EXPECT_EQ(level, 4);
  EXPECT_EQ(score, p->results[4].front().score);
  // One ring missed costs its weight over the five; a fit of all five with one ring outside also
  // lands at level 4.
  bool missedOne = false;
  // One missed ring out of five equal weights: 1 - 1/5 = 0.8.
  for (const cfdAlignment& a : p->results[4]) missedOne = missedOne || std::fabs(a.score - 0.8) < 1e-9;
  EXPECT_TRUE(missedOne);
}

TEST(PharmMatch, PlainFitScoresWithItsSaturatingValue) {
  // Slightly displaced centres, all well inside: the saturating value is a third of the plain one.
  // Mode 2 fits the plain form and swaps the values; mode 3 fits the saturating form. Either way the
  // score uses the saturating value and dist2 the plain one.
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(HBA, 1, 4, 0, 0, 1),
                                      centre(HBA, 2, 0, 5, 0, 1), centre(RING, 3, 2, 2, 3, 1)};
  const std::vector<CfdCentre> mol = {centre(HBA, 0, 0.05, 0, 0, 0), centre(HBA, 1, 4, 0.08, 0, 0),
                                      centre(HBA, 2, 0, 5, -0.06, 0), centre(RING, 3, 2.1, 2, 3, 0)};
  // The two modes reach the fit by different routes, so the same relation between score and dist2
  // is checked for both.
  for (std::int32_t mode : {2, 3}) {
    char err[kPharmErrTextSize];
    PharmPtr p(getPharm(4, tpl.data(), 0, err));
    std::int32_t kept = 0;
    ASSERT_EQ(getCfdMatches(p.get(), 4, mol.data(), mode, 0, 0, &kept, err), 0) << err;
    double best = -1, bestDist2 = 0;
    for (std::int32_t i = 0; i < kept; ++i) {
      double score, dist2, T[16];
      std::int32_t level;
      p->getAlignNum(i, &score, &dist2, &level, T, nullptr);
      if (score > best) best = score, bestDist2 = dist2;
    }
    EXPECT_GT(best, 0.9) << mode;
    EXPECT_LT(best, 1.0) << mode;
    // With four weights of 1, the saturating sum is (1 - best) * 4, and the plain sum is three
    // times that. A score of 0.99, for example, goes with a dist2 of 0.01 * 4 * 3 = 0.12.
    EXPECT_NEAR(bestDist2, 3 * (1 - best) * 4, 1e-9) << mode;
  }
}

TEST(PharmMatch, MirrorPassFitsTheMirrorImage) {
  // Four different centres, not in a plane: the molecule is the template's mirror image, which no
  // rotation reaches; the mirror pass (x negated) fits it exactly.
  const std::vector<CfdCentre> tpl = {centre(HBA, 0, 0, 0, 0, 1), centre(0x80000010u, 1, 4, 0, 0, 1),
                                      centre(RING, 2, 0, 5, 0, 1), centre(0x80080000u, 3, 1, 1, 3, 1)};
  std::vector<CfdCentre> mol = tpl;
  // Negating one coordinate mirrors the set while every distance stays the same, so distances
  // alone cannot tell the two apart.
  for (auto& c : mol) c.x = -c.x, c.radius = 0;
  for (std::int32_t mirror : {0, 1}) {
    char err[kPharmErrTextSize];
    PharmPtr p(getPharm(4, tpl.data(), 0, err));
    std::int32_t kept = 0;
    ASSERT_EQ(getCfdMatches(p.get(), 4, mol.data(), 3, 0, mirror, &kept, err), 0) << err;
    double best = -1;
    std::int32_t pass = -1;
    // Searches all levels, because without the mirror pass the best result may lie below the full
    // four points.
    for (const auto& level : p->results)
      for (const cfdAlignment& a : level)
        if (a.score > best) best = a.score, pass = a.pass;
    if (mirror) {
      EXPECT_NEAR(best, 1.0, 1e-9);
      // Pass 1 is the run with x negated and pass 0 the ordinary one, so the stored number tells a
      // caller whether the result belongs to the mirror image.
      EXPECT_EQ(pass, 1);
    } else {
      EXPECT_LT(best, 0.99);
      EXPECT_EQ(pass, 0);
    }
  }
}

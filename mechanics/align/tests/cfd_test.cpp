// Alignment centres: list growth and grouping, code and priority texts both ways, and the
// centres derived from benzene, pyridine, ethane and small chains.
#include "../../mm/tests/mm_output.h"
#include "qv/align/cfd.h"
#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;
using qv::align::addCFD2;
using qv::align::addCfdCentre;
using qv::align::attachAlignmentRelease;
using qv::align::CfdAtomList;
using qv::align::cfdCodeText;
using qv::align::CfdHolder;
using qv::align::deleteCFD;
using qv::align::freeCfdHolder;
using qv::align::generateCfdXyz;
using qv::align::generateMolCFD;
using qv::align::getCFDcode;
using qv::align::getCFDpriorityString;
using qv::align::getMmSmallRings;
using qv::align::kCfdTextSize;
using qv::align::newCfdHolder;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMoleculePtr;

namespace {

using Capture = mmtest::CaptureOutput;
// A reference, not a copy, so a test that reads it after a call sees the text that the call has
// just printed.
std::string& captured = mmtest::captured();

// The field z is the atomic number, which is why the third coordinate is called z3. Rows are
// addressed from 0, and the atom lists expected in the tests use the same numbering.
struct AtomRow {
  int z;
  double x, y, z3;
};
// Both ends are 0-based rows of the atom table. The order is handed on unchanged, so a test can
// also give 5 for a ring bond, as the pyridine test does.
struct BondRow {
  int a, b, order;
};

// Builds a molecule from two tables and returns it as its owner. It attaches empty calculation
// data, so the derivation tests start with that object present; the last test of this group drops
// it again to cover the other state.
MmMoleculePtr makeMolecule(const std::vector<AtomRow>& atoms, const std::vector<BondRow>& bonds) {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(static_cast<std::int32_t>(atoms.size()), 0, "", &status));
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    // The setter takes the position as three packed doubles, and in AtomRow the coordinates follow
    // an integer, so they are gathered here first.
    const double xyz[3] = {atoms[i].x, atoms[i].y, atoms[i].z3};
    setMmAtom(mol.get(), static_cast<std::int32_t>(i + 1), atoms[i].z, nullptr, nullptr, xyz, 0);
  }
  // The setters number atoms from 1 while the tables count from 0, hence the added 1 at both ends.
  // Benzene's row {5, 0, 1} therefore bonds atoms 6 and 1 and closes the ring.
  for (const BondRow& b : bonds) setMmBond(mol.get(), b.a + 1, b.b + 1, b.order);
  mol->calcData = std::make_unique<MmCalcData>();
  return mol;
}

// RDKit 2022.09.3, ETKDG seed 7 (tests/reference/align/centres_rdkit.py).
const std::vector<AtomRow> kBenzene = {
    {6, 1.0676864568181301, 0.90869196096439564, -0.026246830792452228},
    {6, 1.304165313852929, -0.45262448472643835, -0.0049646584209913315},
    {6, 0.24694931451001279, -1.354330218263855, 0.021056699625585051},
    {6, -1.055758996460652, -0.88206327518125549, 0.025665967407198009},
    {6, -1.3087791736167054, 0.48172543980117744, 0.0045033752369496773},
    {6, -0.22930537975158724, 1.3392268802427278, -0.020970264301664203},
    {1, 1.9138176843673886, 1.5574040154792221, -0.045807749492334834},
    {1, 2.3089746019671589, -0.87027883647923732, -0.0075868344792020068},
    {1, 0.40986698817983236, -2.4227941326388605, 0.037982786860842284},
    {1, -1.8924444994726599, -1.5414648876307755, 0.045325120991037117},
    {1, -2.3314681994862414, 0.83498590862402344, 0.0084245330594263004},
    {1, -0.43370411090759792, 2.4015216298089026, -0.037382145694388441}};
const std::vector<BondRow> kBenzeneBonds = {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1},  {4, 5, 2},  {5, 0, 1},
                                            {0, 6, 1}, {1, 7, 1}, {2, 8, 1}, {3, 9, 1},  {4, 10, 1}, {5, 11, 1}};
// Mean of the six carbon rows only. The x values add up to about 0.02496, and a sixth of that is
// 0.00416; the hydrogens must not enter the average.
const double kBenzeneCentroid[3] = {0.0041595892253545319, 0.0067710504727919356, -0.00015928520756250384};

const std::vector<AtomRow> kPyridine = {
    {6, -0.36739828353934306, 1.1041117696775977, 0.047858854015177636},
    {6, -1.2648647593667124, 0.036215853776380716, 0.0064666859997340306},
    {6, -0.83917924481737816, -1.270706355159982, -0.050147911464965791},
    {7, 0.48674777793358576, -1.4934711311579092, -0.064702515149732437},
    {6, 1.3762475401803866, -0.47352303662255013, -0.025292400632276162},
    {6, 0.98974812479347807, 0.85040407594417655, 0.031888962479468597},
    {1, -0.71982889576960096, 2.1405608786715868, 0.092802124615541062},
    {1, -2.3041708211028045, 0.28296048644562394, 0.020901957434438938},
    {1, -1.531876997753298, -2.1009258139210867, -0.082357101638275837},
    {1, 2.4385848365543765, -0.7189490225884253, -0.0397472085461439},
    {1, 1.7359907228873113, 1.6433222949345565, 0.062328552887043281}};
const std::vector<BondRow> kPyridineBonds = {{0, 1, 2}, {1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2},  {5, 0, 1},
                                             {0, 6, 1}, {1, 7, 1}, {2, 8, 1}, {4, 9, 1}, {5, 10, 1}};
// Mean of the five carbons, without the nitrogen in row 3. The x values add up to about -0.10545,
// and a fifth of that is -0.02109, so a centre that wrongly included the nitrogen would miss this
// point.
const double kPyridineCarbonCentroid[3] = {-0.021089324549913791, 0.049300461523124575, 0.0021548380794276637};

// Copies just the used part of the fixed-size atom array, so stale or filler entries behind
// numAtoms never reach a comparison. The stored order is kept; tests that do not care about it
// sort the result first.
std::vector<std::int32_t> atomsOf(const CfdHolder* h, std::int32_t k) {
  const CfdAtomList& l = h->atomLists[static_cast<std::size_t>(k)];
  return {l.atoms, l.atoms + l.numAtoms};
}

}  // namespace

// Capacity starts at 15 and, once full, becomes twice the old value plus ten: 2 * 15 + 10 = 40,
// then 2 * 40 + 10 = 90. The second half covers explicit groups, absent positions, absent lists
// and the length limit.
TEST(CfdHolder, GrowsByTwiceplusTenAndNumbersGroups) {
  CfdHolder* h = newCfdHolder();
  EXPECT_EQ(h->capacity, 15);
  EXPECT_EQ(h->count, 0);
  EXPECT_EQ(h->nextGroup, 0);
  // Each row holds the number of centres appended so far and the capacity expected then. The rows
  // come in pairs around a boundary: a full holder must not grow yet, and one more entry must make
  // it grow.
  const std::int32_t expected[][2] = {{15, 15}, {16, 40}, {40, 40}, {41, 90}};
  std::int32_t appended = 0;
  // The running total carries over from row to row, so one holder is filled further each time and
  // growth is also seen to keep what is already there.
  for (const auto& e : expected) {
    while (appended < e[0]) addCfdCentre(h, 6, nullptr, 1.0, 1.0, 0, -1, -1, 0, nullptr, 0), ++appended;
    EXPECT_EQ(h->count, e[0]);
    EXPECT_EQ(h->capacity, e[1]) << "after " << e[0];
    // Both arrays are sized to the capacity, not to the number of centres in use. Loops over a
    // holder therefore have to stop at count, as the one below does.
    EXPECT_EQ(h->centers.size(), static_cast<std::size_t>(e[1]));
    EXPECT_EQ(h->atomLists.size(), static_cast<std::size_t>(e[1]));
  }
  // Every append passed -1 as its group, which asks for the next free number, so the groups follow
  // the index from 0 upwards.
  for (std::int32_t k = 0; k < h->count; ++k) EXPECT_EQ(h->centers[static_cast<std::size_t>(k)].group, k);
  freeCfdHolder(h);

  h = newCfdHolder();
  const double p[3] = {1, 2, 3};
  const std::int32_t atoms[2] = {4, 5};
  // An explicit group of 7 also moves the counter past it. The next centre asks for a free number
  // with -1 and gets 8, which leaves nextGroup at 9.
  addCfdCentre(h, 7, p, 1.5, 2.0, 1, 7, 0, 2, atoms, 3.5);
  addCfdCentre(h, 8, nullptr, 1.5, 2.0, 1, -1, -1, 2, atoms, 3.5);  // mode -1: no list, value dropped
  EXPECT_EQ(h->centers[1].group, 8);
  EXPECT_EQ(h->nextGroup, 9);
  EXPECT_EQ(h->centers[0].x, 1);
  EXPECT_EQ(h->centers[0].z, 3);
  // A null position is allowed and leaves the coordinates at zero.
  EXPECT_EQ(h->centers[1].x, 0);
  EXPECT_EQ(atomsOf(h, 0), (std::vector<std::int32_t>{4, 5}));
  EXPECT_EQ(h->atomLists[0].value, 3.5);
  EXPECT_EQ(h->atomLists[1].numAtoms, 0);
  EXPECT_EQ(h->atomLists[1].mode, 0);
  // An entry without a list is still readable: no atoms, mode 0 and -1 in the first slot, although
  // this call passed two atoms and a value.
  EXPECT_EQ(h->atomLists[1].atoms[0], -1);
  EXPECT_EQ(h->atomLists[1].value, 0);
  // Lists longer than the record holds are refused, not cut.
  std::int32_t many[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Thirteen atoms are one more than a record holds. The call reports 1 and the count stays at 2.
  EXPECT_EQ(addCfdCentre(h, 6, nullptr, 1, 1, 0, -1, 0, 13, many, 0), 1);
  EXPECT_EQ(h->count, 2);
  // Twelve is the largest list that fits. It lands at index 2, which shows that the refused call
  // used up no entry.
  EXPECT_EQ(addCfdCentre(h, 6, nullptr, 1, 1, 0, -1, 0, 12, many, 0), 0);
  EXPECT_EQ(h->atomLists[2].numAtoms, 12);
  freeCfdHolder(h);
}

TEST(CfdHolder, PairsOfAddCfd2ShareAGroupAndDeleteClearsBothLists) {
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(4, 0, "", &status));
  const double a[3] = {1, 0, 0}, b[3] = {2, 0, 0};
  // One call adds two centres under one new group number. The three calls give 2 + 2 + 1 = 5
  // centres, because the last has no position for its second half.
  addCFD2(mol.get(), 0x80000001u, a, 1.0, 1.0, 0, 0x80000002u, b, 0.5, 0.5, 4);
  addCFD2(mol.get(), 0x80000010u, a, 1.0, 1.0, 0, 0x80000040u, b, 0.5, 0.5, 4);
  addCFD2(mol.get(), 0x80000800u, a, 1.0, 1.0, 0, 0x80020000u, nullptr, 0.5, 0.5, 4);  // no second position
  ASSERT_NE(mol->centres, nullptr);
  // Borrowed from the molecule, so it must not be used once deleteCFD has run below.
  const CfdHolder* h = mol->centres;
  ASSERT_EQ(h->count, 5);
  EXPECT_EQ(h->centers[0].group, h->centers[1].group);
  EXPECT_EQ(h->centers[2].group, h->centers[3].group);
  EXPECT_NE(h->centers[0].group, h->centers[2].group);
  EXPECT_NE(h->centers[4].group, h->centers[2].group);
  EXPECT_EQ(h->centers[1].x, 2);
  EXPECT_EQ(h->atomLists[1].numAtoms, 0);
  // The template list is assigned directly, so the release has to be attached by hand. addCFD2
  // does that itself when it makes a list, as the end of this test checks.
  mol->templateCentres = newCfdHolder();
  attachAlignmentRelease(mol.get());
  deleteCFD(mol.get());
  EXPECT_EQ(mol->centres, nullptr);
  EXPECT_EQ(mol->templateCentres, nullptr);
  // Freeing a molecule that still owns lists releases them too (checked by the leak checker):
  // the list made here hangs the release on the molecule.
  mol->releaseAlignment = nullptr;
  // The hook was cleared just before and both lists are gone, so a set hook after this call can
  // come only from addCFD2 making the list anew.
  addCFD2(mol.get(), 6, a, 1.0, 1.0, 0, 0, nullptr, 0, 0, 0);
  EXPECT_NE(mol->releaseAlignment, nullptr);
  // Deliberately not deleted here: the molecule goes out of scope owning both lists and has to
  // free them through the hook.
  mol->templateCentres = newCfdHolder();
  attachAlignmentRelease(mol.get());
}

// A code's text may have to be composed, which needs the caller's buffer. Without one, only fixed
// names can be returned, and whatever would need composing becomes UNKNOWN_CFD.
TEST(CfdCodes, TextsOfCodes) {
  struct Case {
    std::uint32_t code;
    const char* withBuffer;
    const char* constant;
  };
  // A combination with no name of its own is spelled bit by bit: 0x80020042 holds 0x2, 0x40 and
  // 0x20000, giving HBA_lp, HBD_EMPTY and RING_empty. Codes without the top bit read as element
  // symbols where one exists, so 6 is C. The remaining ones are printed as numbers after a blank,
  // in hex if the top bit is set.
  const Case cases[] = {
      {0, "UNUSED_CFD", "UNUSED_CFD"},
      {0x80000000u, "UNUSED_CFD", "UNUSED_CFD"},
      {0x8000FF00u, "HPHOBE", "HPHOBE"},
      {0x8001FF00u, "anyHPHOBEorAROM", "anyHPHOBEorAROM"},
      {0x80040001u, "POS_HB_acceptor", "POS_HB_acceptor"},
      {0x80000800u, "HPHOBE_ring", "HPHOBE_ring"},
      {0xC0000000u, "EMPTY", "EMPTY"},
      {0x80020042u, "HBA_lp|HBD_EMPTY|RING_empty", "UNKNOWN_CFD"},
      {0x80001000u, " 0x80001000", "UNKNOWN_CFD"},
      {6, "C", "UNKNOWN_CFD"},
      {114, "J", "UNKNOWN_CFD"},
      {200, " 200", "UNKNOWN_CFD"},
      {501, " 501", "UNKNOWN_CFD"},
  };
  for (const Case& c : cases) {
    char buf[kCfdTextSize];
    EXPECT_STREQ(cfdCodeText(c.code, buf), c.withBuffer) << std::hex << c.code;
    EXPECT_STREQ(cfdCodeText(c.code, nullptr), c.constant) << std::hex << c.code;
  }
  // Every bit name joined: the longest text there is.
  char buf[kCfdTextSize];
  // Fifteen names of 127 characters in all plus 14 bars make 141, so kCfdTextSize must leave room
  // for at least 142 with the terminator. A new or longer bit name raises that minimum.
  EXPECT_EQ(std::string(cfdCodeText(0xFFFFFFFFu, buf)).size(), 141u);
  EXPECT_EQ(std::string(buf),
            "HBA_center|HBA_lp|HBD_CENTER|HBD|HBD_EMPTY|HPHOBE_general|HPHOBE_halogen|HPHOBE_aryl|HPHOBE_ring|"
            "RING_arom|RING_empty|POS|NEG|EMPTY|DIRECTION");
}

TEST(CfdCodes, CodesOfTexts) {
  struct Case {
    const char* text;
    std::uint32_t code;
  };
  // Parts are joined by or-ing their bits: hba_lp, hbd_empty and POS give 0x2, 0x40 and 0x40000
  // under the top bit, hence 0x80040042. A part that is not recognised adds nothing, and a blank
  // after the bar is enough for that. Numbers follow the C prefixes, so 017 is octal: 8 + 7 = 15.
  const Case cases[] = {
      {"UNUSED_CFD", 0x80000000u},    {"unused_cfd", 0},                 {"HPHOBE", 0x8000FF00u},
      {"hphobe", 0x8000FF00u},        {"HPHOBE_WILDCARD", 0x8000FF00u},  {"hb_CENTER", 0x80000011u},
      {"HBA_lp|HBD_EMPTY", 0x80000042u}, {"HBA_lp| HBD_EMPTY", 0x80000002u}, {"hba_lp|hbd_empty|POS", 0x80040042u},
      {"HBA_lp|nothing", 0x80000002u}, {"HB_center|RING_arom", 0x80010011u}, {"0x10", 16},
      {"017", 15},                    {"42", 42},                         {"C", 6},
      {"cl", 17},                     {"xyz", 0},                         {"", 0},
      {"POS_HB_acceptor", 0x80040001u},
  };
  for (const Case& c : cases) EXPECT_EQ(getCFDcode(c.text), c.code) << '"' << c.text << '"';
  // Every table text reads back as its code.
  for (std::uint32_t code : {0x80000001u, 0x80000002u, 0x80000010u, 0x80000020u, 0x80000040u, 0x80000100u,
                             0x80000200u, 0x80000400u, 0x80000800u, 0x80010000u, 0x80020000u, 0x80040000u,
                             0x80080000u, 0xC0000000u, 0x80000080u, 0x80000011u, 0x80000042u, 0x80010800u,
                             0x8000FF00u, 0x8001FF00u, 0x80040011u, 0x80040001u, 0x80020042u, 0x80000000u, 8u, 35u}) {
    char buf[kCfdTextSize];
    // Code 0 cannot take part in this round trip, because it shares the text UNUSED_CFD with
    // 0x80000000 and would read back as the latter. The entries 8 and 35 go through their element
    // symbols instead of the feature names.
    EXPECT_EQ(getCFDcode(cfdCodeText(code, buf)), code) << buf;
  }
}

// Priorities 0 and 3 share one text, so the text alone does not give the number back.
TEST(CfdCodes, PriorityTexts) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "MUST_EXIST"}, {3, "MUST_EXIST"}, {1, "MUST_FIT"}, {2, "NEAR_FIT"}, {4, "OK_TO_MISS"}};
  char buf[kCfdTextSize];
  for (const auto& [p, text] : cases) {
    EXPECT_STREQ(getCFDpriorityString(p, buf), text);
    EXPECT_STREQ(getCFDpriorityString(p, nullptr), text);
  }
  // A priority without a name is written as a number into the buffer. With no buffer there is
  // nowhere to write it, so a fixed placeholder comes back.
  EXPECT_STREQ(getCFDpriorityString(9, buf), "9");
  EXPECT_STREQ(getCFDpriorityString(9, nullptr), "????");
  EXPECT_STREQ(getCFDpriorityString(5, buf), "5");
}

TEST(CfdDerivation, BenzeneGivesOneRingCentreAtTheRingCentroid) {
  MmMoleculePtr mol = makeMolecule(kBenzene, kBenzeneBonds);
  CfdHolder* h = nullptr;
  // Set up before the derivation, since the printed listing is compared further down.
  Capture cap;
  // The holder is created by the call and belongs to the caller, who frees it with freeCfdHolder.
  // The last argument chooses the kind of code: 1 gives feature codes, 0 gives element codes such
  // as the 501 below.
  ASSERT_EQ(generateMolCFD(mol.get(), &h, 1, 1), 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->count, 1);
  EXPECT_EQ(h->centers[0].code, 0x80000800u);
  EXPECT_EQ(h->centers[0].radius, 2.5);
  EXPECT_EQ(h->centers[0].weight, 0);
  EXPECT_EQ(h->centers[0].priority, 0);
  std::vector<std::int32_t> ring = atomsOf(h, 0);
  // The order in which the ring was walked is not part of what is promised, so only the set of
  // atoms is compared.
  std::sort(ring.begin(), ring.end());
  EXPECT_EQ(ring, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  // With a null third argument the positions are computed from the molecule's own coordinates.
  EXPECT_EQ(generateCfdXyz(mol.get(), h, nullptr), 0);
  EXPECT_NEAR(h->centers[0].x, kBenzeneCentroid[0], 1e-12);
  EXPECT_NEAR(h->centers[0].y, kBenzeneCentroid[1], 1e-12);
  EXPECT_NEAR(h->centers[0].z, kBenzeneCentroid[2], 1e-12);
  EXPECT_NE(captured.find("\n Alignment Centers used:\n\n  HPHOBE_ring       1  2.500  0.000  0 {"), std::string::npos)
      << captured;
  EXPECT_NE(captured.find(" } 0\n\n"), std::string::npos) << captured;
  freeCfdHolder(h);

  // Element codes: the ring centre is 501.
  ASSERT_EQ(generateMolCFD(mol.get(), &h, 0, 0), 0);
  ASSERT_EQ(h->count, 1);
  EXPECT_EQ(h->centers[0].code, 501u);
  freeCfdHolder(h);
}

// The ring is described first with alternating single and double bonds, then with order 5 on all
// six ring bonds. Both descriptions must lead to the same two centres in the same order.
TEST(CfdDerivation, PyridineNitrogenIsABasicAcceptorOutsideTheRingCentre) {
  for (int aromatic = 0; aromatic < 2; ++aromatic) {
    // A fresh copy each round, because the shared table has to keep its alternating orders. Rows 0
    // to 5 are the ring bonds, and only those are rewritten.
    std::vector<BondRow> bonds = kPyridineBonds;
    if (aromatic)
      for (int k = 0; k < 6; ++k) bonds[static_cast<std::size_t>(k)].order = 5;
    MmMoleculePtr mol = makeMolecule(kPyridine, bonds);
    CfdHolder* h = nullptr;
    ASSERT_EQ(generateMolCFD(mol.get(), &h, 0, 1), 0);
    ASSERT_EQ(h->count, 2) << aromatic;
    EXPECT_EQ(h->centers[0].code, 0x80040001u);
    EXPECT_EQ(atomsOf(h, 0), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(h->centers[0].radius, 0);
    EXPECT_EQ(h->centers[1].code, 0x80000800u);
    EXPECT_EQ(h->centers[1].radius, 2.5);
    std::vector<std::int32_t> ring = atomsOf(h, 1);
    std::sort(ring.begin(), ring.end());
    // Atom 3, the nitrogen, is absent here because it already forms the acceptor centre.
    EXPECT_EQ(ring, (std::vector<std::int32_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(generateCfdXyz(mol.get(), h, nullptr), 0);
    EXPECT_NEAR(h->centers[1].x, kPyridineCarbonCentroid[0], 1e-12);
    EXPECT_NEAR(h->centers[1].y, kPyridineCarbonCentroid[1], 1e-12);
    EXPECT_NEAR(h->centers[1].z, kPyridineCarbonCentroid[2], 1e-12);
    // Compared exactly: the centre has a single atom, so no averaging can round the value.
    EXPECT_EQ(h->centers[0].x, kPyridine[3].x);
    freeCfdHolder(h);
  }
}

TEST(CfdDerivation, ChainsGiveTerminalBranchAndClusterCentres) {
  // The vectors codes, radii and lists run in parallel, one entry for each expected centre in the
  // order of creation. Empty vectors mean that no centre may appear.
  struct Case {
    const char* name;
    std::vector<AtomRow> atoms;
    std::vector<BondRow> bonds;
    std::vector<std::uint32_t> codes;
    std::vector<double> radii;
    std::vector<std::vector<std::int32_t>> lists;
  };
  const std::uint32_t HP = 0x8000FF00u;
  // The lists are compared unsorted, so their order counts: a branch centre names the carrying
  // carbon first, as in {1, 0, 2} for propane. The radius goes with the kind of centre: 0 for one
  // atom, 2.2 for a branch and 2.5 for a cluster.
  const Case cases[] = {
      // Each carbon is terminal (one-atom centres); together they then make a two-atom cluster.
      {"ethane",
       {{6, 0, 0, 0}, {6, 1.54, 0, 0}, {1, -0.4, 1, 0}, {1, -0.4, -0.5, 0.9}, {1, -0.4, -0.5, -0.9},
        {1, 1.9, 1, 0}, {1, 1.9, -0.5, 0.9}, {1, 1.9, -0.5, -0.9}},
       {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 7, 1}},
       {HP, HP, HP},
       {0, 0, 2.5},
       {{0}, {1}, {0, 1}}},
      {"isolated carbon", {{6, 0, 0, 0}}, {}, {}, {}, {}},
      // Propane skeleton: the middle carbon carries both ends as one branch centre.
      {"propane", {{6, 0, 0, 0}, {6, 1.5, 0, 0}, {6, 3, 0, 0}}, {{0, 1, 1}, {1, 2, 1}}, {HP}, {2.2}, {{1, 0, 2}}},
      // Hexane skeleton: branches at both ends, the middle pair a two-atom cluster.
      {"hexane",
       {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}, {6, 3, 0, 0}, {6, 4, 0, 0}, {6, 5, 0, 0}},
       {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}},
       {HP, HP, HP},
       {2.2, 2.2, 2.5},
       {{1, 0}, {4, 5}, {2, 3}}},
      // Methanol: the oxygen with its hydrogen is a donor-acceptor centre, the carbon terminal.
      {"methanol",
       {{6, 0, 0, 0}, {8, 1.4, 0, 0}, {1, 1.8, 0.9, 0}},
       {{0, 1, 1}, {1, 2, 1}},
       {0x80000011u, HP},
       {0, 0},
       {{1}, {0}}},
  };
  for (const Case& c : cases) {
    MmMoleculePtr mol = makeMolecule(c.atoms, c.bonds);
    CfdHolder* h = nullptr;
    ASSERT_EQ(generateMolCFD(mol.get(), &h, 0, 1), 0);
    // Has to be fatal, because the loop below indexes the holder by the expected number of
    // centres.
    ASSERT_EQ(h->count, static_cast<std::int32_t>(c.codes.size())) << c.name;
    for (std::size_t k = 0; k < c.codes.size(); ++k) {
      EXPECT_EQ(h->centers[k].code, c.codes[k]) << c.name << ' ' << k;
      EXPECT_EQ(h->centers[k].radius, c.radii[k]) << c.name << ' ' << k;
      EXPECT_EQ(h->centers[k].group, static_cast<std::int32_t>(k));
      EXPECT_EQ(atomsOf(h, static_cast<std::int32_t>(k)), c.lists[k]) << c.name << ' ' << k;
    }
    freeCfdHolder(h);
  }
}

TEST(CfdDerivation, PositionRefreshCountsUnknownModesAndKeepsBadLists) {
  MmMoleculePtr mol = makeMolecule({{6, 0, 0, 0}, {6, 2, 0, 0}, {6, 4, 2, 0}}, {});
  CfdHolder* h = newCfdHolder();
  // The molecule has atoms 0 to 2, so index 7 in the second list points at nothing.
  const std::int32_t pair[2] = {0, 1}, outside[2] = {0, 7}, all[3] = {0, 1, 2};
  // No average of these atoms gives 9, so a 9 left in a centre proves that it was not touched.
  const double start[3] = {9, 9, 9};
  addCfdCentre(h, 6, start, 1, 1, 0, -1, 0, 2, pair, 0);
  addCfdCentre(h, 6, start, 1, 1, 0, -1, 2, 2, pair, 0);     // unknown mode
  addCfdCentre(h, 6, start, 1, 1, 0, -1, 0, 2, outside, 0);  // atom the molecule lacks
  addCfdCentre(h, 6, start, 1, 1, 0, -1, 0, 3, all, 0);
  Capture cap;
  // The return value counts the unknown modes only. The list with a missing atom neither adds to
  // it nor prints anything; its centre just keeps the old position.
  EXPECT_EQ(generateCfdXyz(mol.get(), h, nullptr), 1);
  EXPECT_EQ(captured, "DEBUG: unknown mode in generate Cfd xyz\n");
  EXPECT_EQ(h->centers[0].x, 1);
  EXPECT_EQ(h->centers[1].x, 9);
  EXPECT_EQ(h->centers[2].x, 9);
  // All three atoms: (0 + 2 + 4) / 3 = 2 in x and (0 + 0 + 2) / 3 in y.
  EXPECT_EQ(h->centers[3].x, 2);
  EXPECT_DOUBLE_EQ(h->centers[3].y, 2.0 / 3);
  // Packed triples, one for each atom, that stand in for the molecule's coordinates. The pair then
  // averages z values of 1 and 3 to 2.
  const double other[9] = {1, 1, 1, 3, 3, 3, 0, 0, 0};
  generateCfdXyz(mol.get(), h, other);
  EXPECT_EQ(h->centers[0].z, 2);
  freeCfdHolder(h);
}

// An alignment can come before any calculation: the rings are found without calculation data.
TEST(CfdDerivation, WithoutCalculationDataTheRingsAreStillFound) {
  MmMoleculePtr mol = makeMolecule(kBenzene, kBenzeneBonds);
  mol->calcData.reset();
  std::int32_t table[8 * 12];
  EXPECT_EQ(getMmSmallRings(mol.get(), table), 0);
  // A non-negative first entry is an atom index, so at least one ring was written to the table.
  EXPECT_EQ(table[0] >= 0, true);
  EXPECT_EQ(getMmSmallRings(nullptr, table), 1);
  CfdHolder* h = nullptr;
  ASSERT_EQ(generateMolCFD(mol.get(), &h, 0, 1), 0);
  ASSERT_EQ(h->count, 1);
  EXPECT_EQ(h->centers[0].code, 0x80000800u);
  // The derivation must not leave calculation data behind as a side effect.
  EXPECT_FALSE(mol->calcData);
  freeCfdHolder(h);
}

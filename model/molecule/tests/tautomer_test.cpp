// Freezing and the tautomer mode: donors, acceptors, candidates in order, bounds on the search.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "model_fixture.h"
#include "tautomer_fixture.h"
#include "qv/molecule/tautomers.h"

using qv::molecule::CenterRecord;
using qv::molecule::DocInfo;
using qv::molecule::kCenterFrozen;
using qv::molecule::kLinkAromatic;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkSingle;
using qv::molecule::kMaxTautomerListMolecules;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::Permutation2;
using qv::molecule::subsetWithSize;
using qv::molecule::TautomerState;

using namespace qv;

namespace {

// Counts geometry saves and keeps the undo texts, so a test can check that a command makes one of
// each. Alerts are swallowed.
struct UndoHost : qvtest::FakeServices {
  std::vector<std::string> undo;
  void alert(const char*, int, int) override {}
  int saves = 0;
  void saveUndoGeometry(MoleculeRecord*) override { ++saves; }
  void geometryChange(MoleculeRecord*, const char* text) override { undo.emplace_back(text); }
};

// Keeps the status messages, the sign by which the budget test sees that a step gave up.
struct StatusHost : RecordingServices {
  std::vector<std::string> status;
  void statusMessage(const char* text) override { status.emplace_back(text); }
};


TEST(Freeze, CommandsAndUndoTexts) {
  const struct {
    const char* code;
    bool heavyFrozen, hydrogenFrozen;
    const char* undo;
  } cases[] = {{"Frz ", true, true, "Undo Freeze All"},
               {"FrzH", true, false, "Undo Freeze Heavy Atoms"},
               {"Thaw", false, false, "Undo Unfreeze All"},
               {"ThwH", false, true, "Undo Unfreeze Heavy Atoms"}};
  for (const auto& c : cases) {
    // A fresh molecule and host for each case, so flags and counts do not carry over.
    EmptyMolecule w;
    UndoHost host;
    w.m.services = host.services();
    CenterRecord* heavy = addAtom(&w.m, 8, 0, 0, 0);
    CenterRecord* light = addAtom(&w.m, 1, 1, 0, 0);
    // The thaw cases need something to thaw. For ThwH both atoms start frozen, which shows that
    // the hydrogen is left alone; the freeze cases start with both free.
    if (std::string(c.code) == "ThwH") heavy->flags |= kCenterFrozen, light->flags |= kCenterFrozen;
    if (std::string(c.code) == "Thaw") heavy->flags |= kCenterFrozen;
    SetMolFreezeState(&w.m, c.code);
    EXPECT_EQ((heavy->flags & kCenterFrozen) != 0, c.heavyFrozen) << c.code;
    EXPECT_EQ((light->flags & kCenterFrozen) != 0, c.hydrogenFrozen) << c.code;
    // Only this bit is tested; a command may set others as well.
    EXPECT_EQ(w.m.changeFlags & 0x4, 0x4u);
    ASSERT_EQ(host.undo.size(), 1u);
    EXPECT_EQ(host.undo[0], c.undo);
    EXPECT_EQ(host.saves, 1);
  }
}

TEST(Tautomers, Permutation2) {
  // k is the rank of an ordering in lexicographic order, from 0 to n! - 1. For k = 2 and n = 3, 2
  // = 1 * 2! + 0 * 1!, so entry 1 comes first and 0 and 2 follow: {1, 0, 2}. Ranks 5 and 23 are
  // the last of 3! and 4!. With 32 entries the factorial is beyond 64 bits, so these cases guard
  // against overflow.
  const struct {
    int k, n;
    std::vector<int> result;
  } cases[] = {{0, 3, {0, 1, 2}},          {1, 3, {0, 2, 1}},     {2, 3, {1, 0, 2}},
               {5, 3, {2, 1, 0}},          {23, 4, {3, 2, 1, 0}}, {0, 32, std::vector<int>()},
               {1, 32, std::vector<int>()}};
  for (const auto& c : cases) {
    // The call permutes the array in place, so it starts as the identity.
    std::vector<int> a(static_cast<size_t>(c.n));
    for (int i = 0; i < c.n; ++i) a[static_cast<size_t>(i)] = i;
    std::vector<int> expected = c.result;
    if (expected.empty()) {  // 32 entries: the identity, or the last two swapped for k = 1
      expected = a;
      if (c.k == 1) std::swap(expected[30], expected[31]);
    }
    EXPECT_EQ(Permutation2(c.k, a.data(), c.n), 0);
    EXPECT_EQ(a, expected) << c.k << " of " << c.n;
  }
}

TEST(Tautomers, SubsetsOfOneSizeInOrder) {
  // Sets are bit masks over n items, and the search starts at from itself, upwards or downwards.
  // Up from 7 with size 2, 8 has one bit and 9 (1001) has two, so 9 is found. Down from 8, 7 has
  // three bits and 6 (0110) fits. Nothing is found from 13 upwards, as 12 (1100) is the largest
  // pair in four bits. The last two cases reach the top bit of 32.
  const struct {
    std::uint64_t from;
    int size, n;
    bool down;
    bool found;
    std::uint64_t result;
  } cases[] = {
      {0, 0, 4, false, true, 0},          {1, 0, 4, false, false, 0},       {4, 2, 4, false, true, 5},
      {7, 2, 4, false, true, 9},          {13, 2, 4, false, false, 0},      {1, 16, 32, false, true, 0xFFFF},
      {9, 2, 4, true, true, 9},           {8, 2, 4, true, true, 6},         {2, 2, 4, true, false, 0},
      {0xFFFFFFFFull, 32, 32, false, true, 0xFFFFFFFFull}, {0x80000000ull, 1, 32, true, true, 0x80000000ull},
  };
  for (const auto& c : cases) {
    // Compared only when a set was found; otherwise its content does not matter.
    std::uint64_t out = 0;
    EXPECT_EQ(subsetWithSize(c.from, c.size, c.n, c.down, &out), c.found) << c.from << " " << c.size;
    if (c.found) {
      EXPECT_EQ(out, c.result) << c.from << " " << c.size;
    }
  }
}

// Sets the structureText flag for these tests. The budget test answers with a host of its own and
// has to set it there again.
struct TautomerWorld : AppWorld {
  TautomerWorld() { host.structureText = true; }
};

TEST(Tautomers, HydroxypyridineGivesPyridone) {
  TautomerWorld w;
  MoleculeRecord* m = w.newList("A", 1)->molecules[0];
  Hydroxypyridine mol(m);
  ASSERT_EQ(IsTautomer(m), 1);
  EXPECT_STREQ(tautomerState(m)->label, "Tautomer");
  // The one donor is the oxygen with its hydrogen, the one acceptor the bare ring nitrogen.
  EXPECT_EQ(tautomerState(m)->donorCount, 1);
  EXPECT_EQ(tautomerState(m)->acceptorCount, 1);
  EXPECT_EQ(GetLink(mol.ring[0], mol.ring[1])->type, kLinkAromatic) << "the shown structure keeps its bonds";

  TautomerNext(m);
  EXPECT_EQ(m->tautomerCursor[0], 1);
  EXPECT_EQ(m->tautomerCursor[1], 1);
  // Looked up again through mainStructure, because a step changes the shown structure and the
  // pointers kept in mol belong to the one drawn first.
  CenterRecord* n = atomOf(m, 7);
  CenterRecord* o = atomOf(m, 8);
  ASSERT_TRUE(n && o);
  EXPECT_EQ(CountNeighborHydrogens(n), 1);
  EXPECT_EQ(CountNeighborHydrogens(o), 0);
  CenterRecord* c2 = nullptr;
  // The oxygen has given up its hydrogen, so its one remaining link leads to C2.
  for (int i = 0; i < o->linkCount; ++i) c2 = otherEnd(o->links[i], o);
  ASSERT_NE(c2, nullptr);
  EXPECT_EQ(GetLink(c2, o)->type, kLinkDouble);
  EXPECT_EQ(GetLink(c2, n)->type, kLinkSingle);
  // The rest of the ring alternates as in 2-pyridone: one double bond C=C on each side.
  int doubles = 0, aromatic = 0;
  for (int i = 0; i < m->mainStructure->linkCount; ++i) {
    doubles += m->mainStructure->links[i]->type == kLinkDouble;
    aromatic += m->mainStructure->links[i]->type == kLinkAromatic;
  }
  // One C=O and two C=C. No aromatic bond may remain, since the candidate is written with plain
  // single and double bonds.
  EXPECT_EQ(doubles, 3);
  EXPECT_EQ(aromatic, 0);
  const CenterRecord* h = nullptr;
  for (int i = 0; i < n->linkCount; ++i)
    if (otherEnd(n->links[i], n)->atomicNumber == 1) h = otherEnd(n->links[i], n);
  ASSERT_NE(h, nullptr);
  // The hydrogen was drawn almost 3 away from this nitrogen, so the check fails if it was only
  // linked anew and not moved.
  EXPECT_NEAR(GetCenterDistance(h, n), 1.01, 0.1) << "the hydrogen sits on the nitrogen";

  TautomerNext(m);  // past the last candidate: the base again
  EXPECT_EQ(m->tautomerCursor[0], 0);
  EXPECT_EQ(CountNeighborHydrogens(atomOf(m, 8)), 1);
  TautomerPrev(m);  // from the base: the last candidate
  EXPECT_EQ(m->tautomerCursor[0], 1);
  EXPECT_EQ(CountNeighborHydrogens(atomOf(m, 7)), 1);
}

TEST(Tautomers, OnlyDonorsOrTooManyAtomsGiveNothing) {
  TautomerWorld w;
  MoleculeList* list = w.newList("A", 2);
  MoleculeRecord* water = list->molecules[0];
  CenterRecord* o = addAtom(water, 8, 0, 0, 0);
  insertLink(water, o, addAtom(water, 1, 0.96, 0, 0), kLinkSingle);
  insertLink(water, o, addAtom(water, 1, -0.24, 0.93, 0), kLinkSingle);
  EXPECT_EQ(IsTautomer(water), 0);
  // Without acceptors the only subset is the empty one, 2^0 = 1, and no hydrogen has anywhere to
  // go. Steps both ways must then leave the cursor and the bonds as they are.
  EXPECT_EQ(tautomerState(water)->acceptorSubsets, 1u);
  TautomerNext(water);
  TautomerPrev(water);
  EXPECT_EQ(water->tautomerCursor[0], 0);
  EXPECT_EQ(CountNeighborHydrogens(o), 2);

  MoleculeRecord* big = list->molecules[1];
  Hydroxypyridine mol(big);  // 12 atoms
  // Unlinked argon atoms, 4 apart, that only raise the count: 12 + 88 = 100, the largest size
  // still examined. One more atom turns the answer to 0.
  for (int i = 0; i < 88; ++i) addAtom(big, 18, 10 + 4 * i, 0, 0);
  EXPECT_EQ(IsTautomer(big), 1) << "100 atoms are examined";
  addAtom(big, 18, -10, 0, 0);
  EXPECT_EQ(IsTautomer(big), 0);
}

TEST(Tautomers, AStepGivesUpAfterItsCandidateBudget) {
  // 16 water donors and 16 CO acceptors: 601,080,390 candidates of equal size, none buildable.
  TautomerWorld w;
  StatusHost status;
  status.structureText = true;
  w.answerWith(status);
  MoleculeRecord* m = w.newList("A", 1)->molecules[0];
  // Each round adds a water and, 5 above it, a CO pair. Choosing k of 16 donors and k of 16
  // acceptors, summed over k, gives C(32,16) = 601,080,390, far too many to try in one step.
  for (int i = 0; i < 16; ++i) {
    CenterRecord* o = addAtom(m, 8, 5.0 * i, 0, 0);
    insertLink(m, o, addAtom(m, 1, 5.0 * i + 0.96, 0, 0), kLinkSingle);
    insertLink(m, o, addAtom(m, 1, 5.0 * i - 0.24, 0.93, 0), kLinkSingle);
    CenterRecord* c = addAtom(m, 6, 5.0 * i, 5, 0);
    insertLink(m, c, addAtom(m, 8, 5.0 * i + 1.13, 5, 0), kLinkDouble);
  }
  EXPECT_EQ(IsTautomer(m), 0);
  TautomerState* t = tautomerState(m);
  // The subset counts are filled although the answer was 0: 16 sites on each side give 2^16
  // subsets.
  EXPECT_EQ(t->donorSubsets, 1ull << 16);
  EXPECT_EQ(t->acceptorSubsets, 1ull << 16);
  TautomerNext(m);
  ASSERT_EQ(status.status.size(), 1u);
  // Giving up returns to the base, the empty subset on both sides, and each step that gives up
  // sends one message.
  EXPECT_EQ(t->donorSubset, 0u);
  EXPECT_EQ(t->acceptorSubset, 0u);
  TautomerPrev(m);
  EXPECT_EQ(status.status.size(), 2u);
}


}  // namespace

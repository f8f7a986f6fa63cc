// Label pools: lowest free index first, reserved labels, released indices reused from the bottom.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qv/molecule/labels.h"

using qv::molecule::FreeRange;
using qv::molecule::LabelPool;
using qv::molecule::LabelStem;
using qv::molecule::kMoleculeElementSlots;

using namespace qv;

namespace {

struct Pool {
  LabelPool p{};
  explicit Pool(int elements) { EXPECT_EQ(addFreeLabelList(&p, elements), 1); }
  ~Pool() { freeFreeLabelList(&p); }
  std::string nextCarbon() {
    char t[64];
    nextElementLabel(&p, 6, t);
    return t;
  }
  std::string next(const char* stem) {
    char t[64];
    EXPECT_EQ(nextFreeString(&p, stem, t), 1);
    return t;
  }
};

TEST(LabelPool, IndicesComeFromTheBottomAndReleasedOnesAreReused) {
  Pool pool(kMoleculeElementSlots);
  EXPECT_EQ(pool.nextCarbon(), "C1");
  EXPECT_EQ(pool.nextCarbon(), "C2");
  EXPECT_EQ(pool.nextCarbon(), "C3");
  releaseLabel(&pool.p, "C2");
  EXPECT_EQ(pool.nextCarbon(), "C2");
  EXPECT_EQ(pool.nextCarbon(), "C4");
}

TEST(LabelPool, ReservingSplitsTheFreeRanges) {
  Pool pool(kMoleculeElementSlots);
  EXPECT_EQ(reserveLabel(&pool.p, "C10"), 1);
  EXPECT_EQ(reserveLabel(&pool.p, "C10"), 0);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(pool.nextCarbon(), "C" + std::to_string(i));
  EXPECT_EQ(pool.nextCarbon(), "C11");
  // A released index inside a used stretch is free again, and only once.
  releaseLabel(&pool.p, "C5");
  releaseLabel(&pool.p, "C5");
  EXPECT_EQ(pool.nextCarbon(), "C5");
  EXPECT_EQ(pool.nextCarbon(), "C12");
  EXPECT_EQ(reserveLabel(&pool.p, "C3"), 0);
  releaseLabel(&pool.p, "C3");
  EXPECT_EQ(reserveLabel(&pool.p, "C3"), 1);
}

TEST(LabelPool, StemsAndElementsAreTellApart) {
  struct Case {
    int elements;
    const char* label;
    int index, element;
    bool stem;
  } cases[] = {
      {kMoleculeElementSlots, "Cl3", 3, 17, false},  // chlorine 3 in a molecule's pool
      {0, "Cl3", 3, 0, true},                        // a stem in a list's pool
      {kMoleculeElementSlots, "H05", 5, 1, false},   // H05 and H5 are one hydrogen
      {kMoleculeElementSlots, "Pnt05", 5, 0, true},  // stem Pnt0, not Pnt
      {kMoleculeElementSlots, "Bond12", 12, 0, true},
      {kMoleculeElementSlots, "Lig", -1, 0, true},
      {kMoleculeElementSlots, "C99999999999", -1, 0, true},  // digits past int: no index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pool pool(c.elements);
    int element = -1;
    FreeRange** ranges = nullptr;
    LabelStem* stem = nullptr;
    EXPECT_EQ(parseLabel(&pool.p, c.label, &element, &ranges, &stem), c.index);
    EXPECT_EQ(element, c.element);
    EXPECT_EQ(stem != nullptr, c.stem);
  }
  Pool pool(kMoleculeElementSlots);
  EXPECT_EQ(reserveLabel(&pool.p, "H5"), 1);
  EXPECT_EQ(reserveLabel(&pool.p, "H05"), 0);
  EXPECT_EQ(reserveLabel(&pool.p, "Pnt5"), 1);
  EXPECT_EQ(reserveLabel(&pool.p, "Pnt05"), 1);
}

TEST(LabelPool, StemsIgnoreCaseAndBareStemsAreUsedOnce) {
  Pool pool(kMoleculeElementSlots);
  EXPECT_EQ(pool.next("Bond"), "Bond1");
  EXPECT_EQ(reserveLabel(&pool.p, "bond2"), 1);
  EXPECT_EQ(pool.next("Bond"), "Bond3");
  EXPECT_EQ(reserveLabel(&pool.p, "Lig"), 1);
  EXPECT_EQ(reserveLabel(&pool.p, "Lig"), 0);
  releaseLabel(&pool.p, "Lig");
  EXPECT_EQ(reserveLabel(&pool.p, "Lig"), 1);
  // A taken label gives its stem with the next free index of its own list.
  char* again = QVLabelNextFreeIndexedString(&pool.p, "Bond1");
  EXPECT_STREQ(again, "Bond4");
  std::free(again);
}

TEST(LabelPool, ManyStemsShareBucketsWithoutMixingUp) {
  Pool pool(0);
  for (int i = 0; i < 300; ++i) {
    const std::string stem =
        "S" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26) + "x";
    EXPECT_EQ(pool.next(stem.c_str()), stem + "1");
  }
  EXPECT_EQ(pool.next("Sa0x"), "Sa0x2");
}

}  // namespace

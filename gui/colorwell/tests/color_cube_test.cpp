// The colour well's data operations and drag scan, without a display.
#include <gtest/gtest.h>

#include <vector>

#include "qv/colorwell/color_cube.h"

namespace qv::colorwell {
namespace {

// Feeds ColorCube with drags made up in memory and with direct data calls, so no widget or display
// is needed. FakeDrag plays back lists of typed flavours, can fail on request and counts how often
// it is scanned. The first test sends each drag through enter and drop, the second checks the
// status codes and the callbacks.
struct Flavor {
  uint32_t type;
  std::vector<unsigned char> data;
  bool failQuery = false;
};

struct FakeDrag : ColorDrag {
  explicit FakeDrag(std::vector<std::vector<Flavor>> it) : items(std::move(it)) {
    // Shared by all drags, so each gets its own id from 1001 up, never the 0 that the well takes
    // for no drag.
    static uint64_t n = 1000;
    dragId = ++n;
  }
  uint64_t id() const override { return dragId; }
  int countItems(int* n) override {
    // Each scan asks for the item count first, so this number is the number of scans.
    ++queries;
    *n = static_cast<int>(items.size());
    return 0;
  }
  int countFlavors(int item, int* n) override {
    *n = static_cast<int>(items[item - 1].size());
    return 0;
  }
  int flavor(int item, int index, uint32_t* type, int* size) override {
    // The scan counts from 1 and the vectors from 0.
    const Flavor& f = items[item - 1][index - 1];
    // The scan treats any status but 0 as a failure and passes none of them on.
    if (f.failQuery) return -1850;
    *type = f.type;
    *size = static_cast<int>(f.data.size());
    return 0;
  }
  int read(int item, int index, void* buffer, int size) override {
    const Flavor& f = items[item - 1][index - 1];
    // Trusts the caller's size; the well reads only flavours that were reported with exactly 6
    // bytes.
    std::copy(f.data.begin(), f.data.begin() + size, static_cast<unsigned char*>(buffer));
    return 0;
  }
  std::vector<std::vector<Flavor>> items;
  uint64_t dragId;
  int queries = 0;
};

const std::vector<unsigned char> kRed6{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
const std::vector<unsigned char> kTeal6{0x00, 0x00, 0x80, 0x00, 0x80, 0x00};

// The failing case has a good teal flavour right behind the broken one, which shows that an error
// ends the scan instead of moving on to the next flavour.
TEST(ColorWell, DragsAreScannedForTheFirstSixByteColour) {
  struct Case {
    const char* what;
    std::vector<std::vector<Flavor>> items;
    bool found;
    RGBColor color;
  } cases[] = {
      {"second item", {{{fourCC("TEXT"), {1, 2}}}, {{kColrTag, kTeal6}}}, true, {0, 0x8000, 0x8000}},
      {"another size first", {{{kColrTag, {1, 2, 3, 4}}, {kColrTag, kRed6}}}, true, {0xFFFF, 0, 0}},
      {"no colour", {{{fourCC("TEXT"), kRed6}}, {}}, false, {}},
      {"failing query", {{{kColrTag, kRed6, true}, {kColrTag, kTeal6}}}, false, {}},
  };
  for (auto& c : cases) {
    FakeDrag drag(c.items);
    ColorCube cube;
    // A start colour other than the default black shows that a refused drop leaves the well as it
    // was.
    cube.color = RGBColor{1, 2, 3};
    int commands = 0;
    cube.onCommand = [&] { ++commands; };
    EXPECT_EQ(cube.DragEnter(drag), c.found) << c.what;
    EXPECT_EQ(cube.dropHilite, c.found ? 1 : 0);
    EXPECT_EQ(cube.DragReceive(drag), c.found ? 0 : kDragNotAccepted) << c.what;
    EXPECT_EQ(cube.color, (c.found ? c.color : RGBColor{1, 2, 3})) << c.what;
    EXPECT_EQ(commands, c.found ? 1 : 0);
    EXPECT_EQ(drag.queries, 1) << c.what;  // enter and drop ask the drag once
  }
}

TEST(ColorWell, DataOperations) {
  ColorCube cube;
  int changes = 0;
  cube.onChange = [&] { ++changes; };
  const unsigned char four[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(cube.SetData(kColrTag, 0, 4, four), kDataSizeMismatch);
  EXPECT_EQ(cube.color, RGBColor{});
  EXPECT_EQ(cube.SetData(kColrTag, 0, 6, nullptr), 0);
  EXPECT_EQ(cube.SetData(fourCC("what"), 0, 6, kRed6.data()), kEventNotHandled);
  // None of the three calls above may redraw: wrong size, no data and unknown tag all stop before
  // the colour is stored.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(cube.SetData(kColrTag, 0, 6, kTeal6.data()), 0);
  EXPECT_EQ(changes, 1);

  unsigned char out[8] = {};
  int size = 0;
  EXPECT_EQ(cube.GetData(kColrTag, 0, 4, &size, out), kDataSizeMismatch);
  // The needed size is reported although the buffer of 4 was refused.
  EXPECT_EQ(size, 6);
  EXPECT_EQ(cube.GetData(kColrTag, 0, 0, &size, nullptr), 0);
  EXPECT_EQ(cube.GetData(kColrTag, 0, 6, &size, out), 0);
  EXPECT_EQ(std::vector<unsigned char>(out, out + 6), kTeal6);
  EXPECT_EQ(cube.GetData(kKindTag, 0, 8, &size, out), 0);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(cube.GetData(fourCC("what"), 0, 6, &size, out), kEventNotHandled);

  // In the order top, left, bottom, right this is 60 high and 80 wide. Unequal sides would reveal
  // swapped axes.
  cube.bounds = Rect{0, 0, 60, 80};
  struct Region {
    int part, status;
    Rect r;
  } regions[] = {{kStructurePart, 0, {0, 0, 60, 80}}, {kContentPart, 0, {0, 0, 60, 80}},
                 {kButtonPart, 0, {0, 0, 60, 80}},     {kImageWellPart, 0, {5, 5, 55, 75}},
                 {3, kInvalidPartCode, {}}};
  for (const Region& g : regions) {
    Rect r;
    EXPECT_EQ(cube.GetRegion(g.part, &r), g.status) << g.part;
    // An unknown part leaves the rectangle unwritten, so there is nothing to compare.
    if (g.status == 0) {
      EXPECT_TRUE(r.top == g.r.top && r.left == g.r.left && r.bottom == g.r.bottom && r.right == g.r.right);
    }
  }
  int w = 0, h = 0;
  EXPECT_EQ(cube.GetSizeConstraints(&w, &h), 0);
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 50);

  int clicks = 0;
  // Adds 1 only for the button part, so a click reported on another part would leave the count at
  // 0.
  cube.onClick = [&](int part) { clicks += part == kButtonPart; };
  EXPECT_EQ(cube.TextInput(u' '), 0);
  EXPECT_EQ(cube.TextInput(u'a'), kEventNotHandled);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace qv::colorwell

// Collections: lists saved as exchange files beside a collection file and opened again.
#include <gtest/gtest.h>

#include <filesystem>

#include "doc_fixture.h"
#include "qv/documents/collection.h"

using qv::documents::CollectionItem;
using qv::documents::ListDoc;
using qv::formats::kErrBadParam;

using namespace qv;
namespace fs = std::filesystem;

namespace {

// The x value places the list at (x, -x, 0.5), so two lists differ along both axes with opposite
// signs. The rotation entry is a mark that has to survive saving and opening.
CollectionItem waterList(const std::string& name, double x) {
  CollectionItem it;
  it.list = std::make_unique<ListDoc>();
  it.list->name = name;
  doctest::makeWater(*it.list->Add());
  it.translation = {x, -x, 0.5};
  it.rotation[1] = 0.25f;
  return it;
}

TEST(Collection, ListsComeBackWithTheirViewsAndSlashedNames) {
  qvtest::TempDir dir("qv-col");
  std::vector<CollectionItem> items;
  items.push_back(waterList("first", -4));
  items.push_back(waterList("a/b", -2));
  const std::string path = (dir.path() / "set.qcol").string();
  ASSERT_EQ(SaveCollectionContainer(path, items), 0);
  // The slash of the name "a/b" cannot stand in a file name, so on disk it becomes a colon. Inside
  // the collection file the colon separates path parts, and there the slash is kept.
  EXPECT_TRUE(fs::exists(dir.path() / "Molecule Data/set/a:b.qxf"));
  const std::string text = qvtest::readFile(path);
  EXPECT_EQ(text.substr(0, 5), "Qstp\n");
  EXPECT_NE(text.find("\n:Molecule Data:set:a/b.qxf\n"), std::string::npos);
  EXPECT_NE(text.find(" -4.00000000   4.00000000   0.50000000\n"), std::string::npos);

  std::vector<CollectionItem> back;
  // With false as third argument the saved positions come back unchanged; true centres them.
  ASSERT_EQ(OpenCollectionContainer(path, back, false, nullptr, nullptr), 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].list->name, "a/b");
  EXPECT_DOUBLE_EQ(back[0].translation[0], -4);
  EXPECT_FLOAT_EQ(back[1].rotation[1], 0.25f);
  EXPECT_EQ(back[1].list->molecules.size(), 1u);
  // Into an empty window the box of the positions is centred, also when all are negative.
  std::vector<CollectionItem> centred;
  ASSERT_EQ(OpenCollectionContainer(path, centred, true, nullptr, nullptr), 0);
  // The x values -4 and -2 have their middle at -3, giving -1 and 1, and the y values 4 and 2 give
  // 1 for the first list. A maximum started from 0 would put the middle at -2 and fail here.
  EXPECT_DOUBLE_EQ(centred[0].translation[0], -1);
  EXPECT_DOUBLE_EQ(centred[1].translation[0], 1);
  EXPECT_DOUBLE_EQ(centred[0].translation[1], 1);
}

TEST(Collection, PathsLeavingTheFolderAreRefusedAndAnEmptyCollectionOpensNothing) {
  qvtest::TempDir dir("qv-col");
  fs::create_directories(dir.path() / "in");
  std::vector<CollectionItem> items;
  items.push_back(waterList("w", 0));
  // This save also creates the list file that the one accepted line below points to.
  ASSERT_EQ(SaveCollectionContainer((dir.path() / "in/x.qcol").string(), items), 0);
  struct Case {
    const char* line;
    int result;
  } cases[] = {{":..:outside.qxf", kErrBadParam}, {"etc:passwd", kErrBadParam}, {":Molecule Data:x:w.qxf", 0}};
  // Going up a folder and a path without the leading colon are both refused, and a refusal must
  // leave the output empty. Each record is a path line, a position line and sixteen numbers, here
  // an identity matrix.
  for (const Case& c : cases) {
    const std::string p = (dir.path() / "in/c.qcol").string();
    qvtest::writeFile(p, std::string("Qstp\n") + c.line + "\n0 0 0\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n");
    std::vector<CollectionItem> back;
    EXPECT_EQ(OpenCollectionContainer(p, back, false, nullptr, nullptr), c.result) << c.line;
    EXPECT_EQ(back.size(), c.result == 0 ? 1u : 0u) << c.line;
  }
  qvtest::writeFile(dir.path() / "in/empty.qcol", "Qstp\n");
  std::vector<CollectionItem> none;
  EXPECT_EQ(OpenCollectionContainer((dir.path() / "in/empty.qcol").string(), none, true, nullptr, nullptr),
            0);
  EXPECT_TRUE(none.empty());
  // With nothing to fit, the zoom passed in comes back unchanged.
  EXPECT_DOUBLE_EQ(FitCollectionZoom(none, 1.5, 2.0), 2.0);
}

TEST(Collection, TheViewZoomsOutToFitButNeverIn) {
  std::vector<CollectionItem> items;
  items.push_back(waterList("a", 0));
  items[0].translation = {20, 0, 0};
  // The width is twice the position plus the radius: 2 * (20 + 2) = 44.
  items[0].radius = 2;
  // W = 44, aspect 1: reach 14 / zoom 1 is too small, so zoom 0.9 * 14 / 44.
  EXPECT_DOUBLE_EQ(FitCollectionZoom(items, 1.0, 1.0), 0.9 * 14.0 / 44.0);
  // Now the width is 2 * (1 + 2) = 6, within the reach of 14, so the zoom stays at 1. The last
  // call starts far out at 0.01 and must not be brought closer.
  items[0].translation = {1, 0, 0};
  EXPECT_DOUBLE_EQ(FitCollectionZoom(items, 1.0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(FitCollectionZoom(items, 1.0, 0.01), 0.01);
}

}  // namespace

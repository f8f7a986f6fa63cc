// The elements of the levels of theory, from the parameter files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qv/builder/levels.h"
#include "qv/testing/temp_dir.h"

using namespace qv::builder;

namespace {

// Tables are indexed by atomic number and have 104 entries, so 0 to 103 are valid indexes; a 1
// means the level lists that element.
TEST(Levels, AtnumLinesOfTheParameterFiles) {
  int pm3[104] = {};
  EXPECT_EQ(fillSETable(QV_BUILDER_PARAMS, "PM3", pm3), 0);
  for (int z : {1, 6, 7, 8, 9, 53}) EXPECT_EQ(pm3[z], 1) << z;
  EXPECT_EQ(pm3[2], 0);
  int pm3d[104] = {};
  EXPECT_EQ(fillSETable(QV_BUILDER_PARAMS, "PM3D", pm3d), 0);  // the file lists no element
  for (int z = 0; z < 104; ++z) EXPECT_EQ(pm3d[z], 0) << z;
  int none[104] = {};
  // An unknown level returns 0 as well, so the return value does not tell it from one whose file
  // was read.
  EXPECT_EQ(fillSETable(QV_BUILDER_PARAMS, "NOSUCHLEVEL", none), 0);

  // Only well-formed lines count.
  const qvtest::TempDir scratch("qv-levels");
  const std::string dir = scratch.path().string();
  std::FILE* f = std::fopen((dir + "/params.TEST").c_str(), "w");
  ASSERT_TRUE(f);
  // Of these lines only 6 and 8 count: leading blanks and trailing text are accepted, while 103, a
  // non-number, 0 and a word that merely ends in atnum are not.
  std::fputs("atnum 6\natnum 103\natnum x\natnum 0\n  atnum 8 trailing\nxatnum 7\n", f);
  // If the reader took a long line in pieces, its tail could look like a fresh "atnum 9" line;
  // element 9 must stay unset.
  std::fputs((std::string(200, 'y') + " atnum 9\n").c_str(), f);  // a long line, skipped whole
  std::fclose(f);
  int t[104] = {};
  fillSETable(dir, "TEST", t);
  for (int z = 0; z < 104; ++z) EXPECT_EQ(t[z], z == 6 || z == 8) << z;

  LevelTables tables;
  LoadLevelElements(tables, QV_BUILDER_PARAMS);
  ASSERT_TRUE(tables.level[3] && tables.level[5] && tables.level[6]);
  // Levels without an element table keep a null entry, so callers must test the pointer before
  // they index it.
  EXPECT_FALSE(tables.level[0] || tables.level[1] || tables.level[2] || tables.level[4]);
  EXPECT_EQ((*tables.level[3])[6], 1);
  // Each pair checks both sides of a limit: level 5 includes 54 but not 55, and level 6 includes
  // 36 but not 37.
  EXPECT_EQ((*tables.level[5])[54], 1);
  EXPECT_EQ((*tables.level[5])[55], 0);
  EXPECT_EQ((*tables.level[6])[36], 1);
  EXPECT_EQ((*tables.level[6])[37], 0);
}

}  // namespace

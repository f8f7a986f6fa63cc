// The periodic-table palette's levels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include "qv/builder/kit/periodic_table.h"
#include "qv/builder/levels.h"

using qv::builder::kit::PeriodicTablePalette;

namespace {

TEST(PeriodicTable, LevelsFadeWhatTheyCannotTreat) {
  PeriodicTablePalette p(nullptr, QV_KIT_PARAMS);
  p.show();
  EXPECT_TRUE(p.available(86));
  EXPECT_FALSE(p.available(87));  // the default marks leave out Fr, Ra, Ac
  EXPECT_TRUE(p.available(90));
  p.levelMenu()->setCurrentIndex(6);
  EXPECT_TRUE(p.available(36));
  EXPECT_FALSE(p.available(37));
  p.levelMenu()->setCurrentIndex(5);
  EXPECT_TRUE(p.available(54));
  EXPECT_FALSE(p.available(55));
  p.levelMenu()->setCurrentIndex(3);  // the PM3 and PM3D parameter files
  EXPECT_TRUE(p.available(6));
  EXPECT_FALSE(p.available(2));
  p.showFor("3-21G");
  EXPECT_EQ(p.levelMenu()->currentIndex(), 5);
  p.showFor("");  // a semi-empirical molecule: no item, the default marks
  EXPECT_EQ(p.levelMenu()->currentIndex(), 0);
  EXPECT_TRUE(p.available(54));
}

}  // namespace

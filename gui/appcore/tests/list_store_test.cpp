// What a folder is to the application: a list package, a damaged one, or neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qv/appcore/list_store.h"
#include "qv/testing/temp_dir.h"

using namespace qv;
using namespace qv::appcore;
namespace fs = std::filesystem;

namespace {

// Builds three folders and checks how each is classified. A plain folder is no list, one with the
// list extension but no sheet file is damaged, and one with a sheet is a list even without the
// extension.
TEST(ListStore, PackagesThatAreNotLists) {
  qvtest::TempDir dir;
  std::string lf;
  fs::create_directories(dir.path() / "plain");
  EXPECT_EQ(examinePackage(dir / "plain", lf), PackageKind::notList);
  fs::create_directories(dir.path() / "broken.qlst");
  // A document inside does not make up for the absent sheet.
  qvtest::writeFile(dir.path() / "broken.qlst" / "a.qmol", "x");
  EXPECT_EQ(examinePackage(dir / "broken.qlst", lf), PackageKind::damaged);
  fs::create_directories(dir.path() / "sheeted");
  qvtest::writeFile(dir.path() / "sheeted" / "sheet", "multiple=OFF\n");
  EXPECT_EQ(examinePackage(dir / "sheeted", lf), PackageKind::list);
}

}  // namespace

// What the open dialog lists for each kind, and which folders are documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qv/appcore/open_filter.h"
#include "qv/testing/temp_dir.h"

using qv::molecule::fourCC;

using namespace qv;
using namespace qv::appcore;
namespace fs = std::filesystem;

namespace {

// Fills a temporary folder with sample files and folders, then asks the filter about pairs of file
// kind and item. Names, file contents and what a folder holds can each decide the answer. The same
// samples then show which folders count as documents themselves.
TEST(OpenFilter, FilesAndFoldersByKind) {
  qvtest::TempDir d;
  const fs::path r = d.path();
  qvtest::writeFile(r / "a.qmol", "INPUT=");
  qvtest::writeFile(r / "a.QMOL", "INPUT=");
  // No extension here, so the listing under Qlst has to come from the text inside.
  qvtest::writeFile(r / "sheetlike", "Multiple=OFF\n");
  qvtest::writeFile(r / "input", "x");
  qvtest::writeFile(r / "_quorveldir", "");
  // These files are empty, so their names alone get them listed.
  qvtest::writeFile(r / "b.qxf", "");
  qvtest::writeFile(r / "c.quorvel", "");
  fs::create_directories(r / "plain");
  fs::create_directories(r / "three.qlst");
  fs::create_directories(r / "job");
  qvtest::writeFile(r / "job" / "input", "x");
  fs::create_directories(r / "marked");
  qvtest::writeFile(r / "marked" / "_quorveldir", "");
  fs::create_directories(r / "sheeted");
  qvtest::writeFile(r / "sheeted" / "sheet", "MULTIPLE=ON\n");
  // Kinds differ by letter case: Qlst and QLST give opposite answers for three.qlst's kin and the
  // marker files. A plain folder is listed too, although it is no document, whereas job is hidden
  // from Qlst.
  struct Case {
    const char* kind;
    const char* item;
    bool listed;
  } cases[] = {
      {"Qmol", "a.qmol", true},       {"Qmol", "a.QMOL", false},     {"Qlst", "a.qmol", false},
      {"Qlst", "sheetlike", true},    {"Qlst", "three.qlst", true},  {"Qlst", "sheeted", true},
      {"Qlst", "job", false},         {"Qlst", "plain", true},       {"QINP", "input", true},
      {"QINP", "job", true},          {"QINP", "marked", true},      {"QINP", "three.qlst", false},
      {"QLST", "_quorveldir", true},  {"QLST", "marked", true},      {"QLST", "job", false},
      {"Qani", "b.qxf", true},        {"PCss", "c.quorvel", true},   {"TEXT", "b.qxf", true},
      {"TEXT", "three.qlst", false},  {"?  ?", "a.qmol", false},     {"Qstp", "plain", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(openFilterAccepts(fourCC(c.kind), (r / c.item).string()), c.listed) << c.kind << " " << c.item;
  EXPECT_TRUE(isDocumentFolder((r / "three.qlst").string()));
  EXPECT_TRUE(isDocumentFolder((r / "job").string()));
  EXPECT_FALSE(isDocumentFolder((r / "plain").string()));
  // The order counts as well as the number: Qlst must come first.
  EXPECT_EQ(openTypes().size(), 9u);
  EXPECT_EQ(openTypes()[0].type, fourCC("Qlst"));
}

}  // namespace

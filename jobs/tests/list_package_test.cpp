#include "qv/jobs/list_package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "molfile_test_util.h"

using namespace qv;

using namespace qvtest;
using namespace qv::jobs;

namespace {

std::string xfer(FILE* list, const std::string& output, const char* dir, bool copy, int* status) {
  FILE* out = std::tmpfile();
  std::fwrite(output.data(), 1, output.size(), out);
  *status = XferListOutputPOSIX(list, out, dir, copy);
  std::fclose(out);
  return streamContents(list);
}

}  // namespace

TEST(ListPackage, PackageDescriptionListFileAndSheet) {
  TempDir t;
  const std::string pkg = t / "set.qlst";
  ::mkdir(pkg.c_str(), 0755);
  ASSERT_EQ(WriteListPackageData(pkg.c_str()), 0);
  ASSERT_EQ(WriteListPackageData(pkg.c_str()), 0);  // again: Contents exists
  const std::string plist = readFile(pkg + "/Contents/Info.plist");
  EXPECT_EQ(plist.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist", 0), 0u);
  EXPECT_NE(plist.find("\n<plist version=\"0.9\">\n<dict>\n<key>CFBundleName</key>\n"
                       "<string>Quorvel Molecule List</string>\n<key>CFBundlePackageType</key>\n"
                       "<string>Qlst</string>\n<key>CFBundleSignature</key>\n"
                       "<string>QvPr</string>\n</dict>\n</plist>\n"),
            std::string::npos);
  EXPECT_EQ(std::count(plist.begin(), plist.end(), '\n'), 12);
  struct stat st;
  ASSERT_EQ(::stat((pkg + "/Contents").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(WriteListPackageData((t / "missing").c_str()), 0);

  FILE* f = std::tmpfile();
  ASSERT_EQ(WriteStandardListFilePOSIX(f), 0);
  EXPECT_EQ(streamContents(f), "BEGINOUTPUT\nENDOUTPUT\n");
  std::fclose(f);
  f = std::tmpfile();
  ASSERT_EQ(WriteStandardSheetFilePOSIX(f), 0);
  EXPECT_EQ(streamContents(f), "MULTIPLE=OFF\nANIMATE=OFF\nGLOBALCALC=ON\nGLOBALSURF=ON\n"
                               "GLOBALMODEL=ON\nDECOUPLE=NO\n");
  std::fclose(f);
}

TEST(ListPackage, OutputTransfer) {
  TempDir t;
  int st = -1;
  // No output block: one is appended holding the reference line.
  FILE* list = openWith(t / "list", "\"a.qmol\"\n");
  EXPECT_EQ(xfer(list, "", "/pkg/set.qlst", false, &st),
            "\"a.qmol\"\nBEGINOUTPUT\n@/pkg/set.qlst/output\nENDOUTPUT\n");
  EXPECT_EQ(st, 0);
  // A copy of 2 MB replaces the reference and leaves nothing after ENDOUTPUT.
  std::string big(2 << 20, 'o');
  big.back() = '\n';
  EXPECT_EQ(xfer(list, big, nullptr, true, &st), "\"a.qmol\"\nBEGINOUTPUT\n" + big + "ENDOUTPUT\n");
  EXPECT_EQ(st, 0);
  // A shorter second transfer truncates the first one's content.
  EXPECT_EQ(xfer(list, "short\n", nullptr, true, &st),
            "\"a.qmol\"\nBEGINOUTPUT\nshort\nENDOUTPUT\n");
  // An empty output file leaves an empty, well-formed block.
  EXPECT_EQ(xfer(list, "", nullptr, true, &st), "\"a.qmol\"\nBEGINOUTPUT\nENDOUTPUT\n");
  EXPECT_EQ(st, 409);
  std::fclose(list);
  EXPECT_EQ(XferListOutputPOSIX(nullptr, nullptr, nullptr, false), -38);
}

// The list output copied into a list file on a disk without room for it (past the file-size
// limit): the transfer fails and the list file is as it was, the same file, whatever the limit.
TEST(ListPackage, AnOutputThatDoesNotFitLeavesTheListFileAsItWas) {
  TempDir t;
  const std::string before = "\"a.qmol\"\n\"b.qmol\"\nBEGINOUTPUT\n@/pkg/set.qlst/output\nENDOUTPUT\n";
  std::string output(20000, 'o');
  output.back() = '\n';
  const size_t whole = before.find('@') + output.size() + std::string("ENDOUTPUT\n").size();
  for (const size_t limit : {size_t{0}, before.size() - 1, before.size(), size_t{4096}, whole / 2, whole - 1}) {
    FILE* list = openWith(t / "list", before);
    struct stat was;
    ::fstat(fileno(list), &was);
    FILE* out = std::tmpfile();
    std::fwrite(output.data(), 1, output.size(), out);
    std::fflush(out);
    int st = 0;
    {
      FileSizeLimit small(limit);
      st = XferListOutputPOSIX(list, out, nullptr, true);
    }
    std::fclose(out);
    EXPECT_NE(st, 0) << limit;
    EXPECT_EQ(readFile(t / "list"), before) << limit;
    EXPECT_EQ(streamContents(list), before) << limit;
    struct stat now;
    ASSERT_EQ(::stat((t / "list").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino) << limit;
    std::fclose(list);
  }
}

TEST(ListPackage, SharedFolders) {
  TempDir t;
  EnvGuard g1("QUORVEL_RUNTIME_DIR"), g2("QUORVEL_PREFS_DIR");
  ::setenv("QUORVEL_RUNTIME_DIR", (t / "rt").c_str(), 1);
  ::setenv("QUORVEL_PREFS_DIR", (t / "prefs").c_str(), 1);
  std::string a, b;
  int ra = -1, rb = -1;
  // Two programs making the directory at once both get it.
  std::thread x([&] { ra = GetHostParamsPath(a); });
  std::thread y([&] { rb = GetHostParamsPath(b); });
  x.join();
  y.join();
  EXPECT_EQ(ra, 0);
  EXPECT_EQ(rb, 0);
  EXPECT_EQ(a, t / "rt");
  struct stat st;
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string prefs;
  EXPECT_EQ(GetUserPrefsPath(prefs), 0);
  EXPECT_EQ(prefs, t / "prefs/MacQuorvel Prefs Folder");
  EXPECT_FALSE(exists(prefs));
}

/*
 * Checks the file helpers for quoted lines, path splitting, free names, copying, locking and text
 * conversion, using files under a TempDir where a test needs them.
 */
#include "qv/jobs/file_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "molfile_test_util.h"

using namespace qv;

using namespace qvtest;
using namespace qv::jobs;

TEST(FileHelpers, QuotedLines) {
  struct {
    const char* in;
    bool quoted;
    const char* out;
  } cases[] = {
      {"  \"benzene.qmol\"  \n", true, "benzene.qmol"},
      {"\t\"a b\"\r\n", true, "a b"},
      {"\"\"", true, ""},
      {"\"open only\n", false, "\"open only\n"},
      {"plain", false, "plain"},
      {"\"", false, "\""},
  };
  for (auto& c : cases) {
    // quotedLine edits its argument in place, so each literal is first copied into a writable
    // buffer.
    char line[64];
    std::snprintf(line, sizeof line, "%s", c.in);
    EXPECT_EQ(quotedLine(line), c.quoted) << c.in;
    EXPECT_STREQ(line, c.out) << c.in;
  }
  // Properly quoted, yet refused at its length of 1032 characters.
  std::string longLine = "\"" + std::string(1030, 'a') + "\"";
  EXPECT_FALSE(quotedLine(longLine.data()));
}

TEST(FileHelpers, PathAndNameSplitting) {
  std::string dir, name, base, ext;
  pathFile("/a/b/c.qmol", &dir, &name);
  EXPECT_EQ(dir, "/a/b");
  EXPECT_EQ(name, "c.qmol");
  pathFile("plain", &dir, &name);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(name, "plain");
  pathFile("x/", nullptr, &name);
  EXPECT_EQ(name, "");
  basenamePOSIX("mol.v2.qmol", &base, &ext);
  EXPECT_EQ(base, "mol.v2");
  EXPECT_EQ(ext, "qmol");
  // A dot at the start doesn't begin an extension; elsewhere the last dot decides, as in
  // mol.v2.qmol.
  basenamePOSIX(".hidden", &base, &ext);
  EXPECT_EQ(base, ".hidden");
  EXPECT_EQ(ext, "");
  basenamePOSIX("noext", &base, nullptr);
  EXPECT_EQ(base, "noext");
}

TEST(FileHelpers, UniqueNames) {
  TempDir t;
  std::string base = t / "list";
  writeFile(base + ".qlst", "");
  writeFile(base + "1.qlst", "");
  // base is both input and result. list.qlst and list1.qlst exist, so 2 is the first free number;
  // a name not yet taken gets no number.
  ASSERT_EQ(MakeUniqueNameFromBasePOSIX(base, ".qlst"), 0);
  EXPECT_EQ(base, t / "list2.qlst");
  std::string fresh = t / "new";
  ASSERT_EQ(MakeUniqueNameFromBasePOSIX(fresh, ".qlst"), 0);
  EXPECT_EQ(fresh, t / "new.qlst");
  std::string blocked = t / "list.qlst/x";  // a component is a file
  EXPECT_EQ(MakeUniqueNameFromBasePOSIX(blocked, ""), ENOTDIR);
}

TEST(FileHelpers, CopyAndAppendFiles) {
  TempDir t;
  writeFile(t / "a", "alpha\n");
  EXPECT_EQ(CopyFilePOSIX((t / "a").c_str(), (t / "b").c_str()), 0);
  EXPECT_EQ(AppendFilePOSIX((t / "a").c_str(), (t / "b").c_str()), 0);
  EXPECT_EQ(readFile(t / "b"), "alpha\nalpha\n");
  // The codes tell the failures apart: 1 for a missing source, 2 for a target that can't be
  // created.
  EXPECT_EQ(CopyFilePOSIX((t / "none").c_str(), (t / "b").c_str()), 1);
  EXPECT_EQ(CopyFilePOSIX((t / "a").c_str(), (t / "no/such/dir").c_str()), 2);
  // Opening /dev/full succeeds but writing to it fails for lack of space, so this reaches the
  // write failure.
  EXPECT_EQ(CopyFilePOSIX((t / "a").c_str(), "/dev/full"), -61);
  EXPECT_EQ(SetFileCreatorTypePOSIX((t / "a").c_str(), "Qmol", "QvPr"), 0);
  EXPECT_EQ(SetFileCreatorTypePOSIX((t / "none").c_str(), "Qmol", "QvPr"), ENOENT);
}

TEST(FileHelpers, OpenWithAndWithoutLock) {
  TempDir t;
  writeFile(t / "m.qmol", "INPUT=");
  FILE* a = OpenFSRefAsPOSIX((t / "m.qmol").c_str(), true);
  ASSERT_NE(a, nullptr);
  // The first stream must still be open here, since it holds the lock; the second attempt
  // conflicts although it comes from the same process.
  EXPECT_EQ(OpenFSRefAsPOSIX((t / "m.qmol").c_str(), true), nullptr);
  EXPECT_EQ(errno, EWOULDBLOCK);
  FILE* r = OpenFSRefAsPOSIX((t / "m.qmol").c_str(), false);  // reading needs no lock
  ASSERT_NE(r, nullptr);
  std::fclose(r);
  std::fclose(a);
}

TEST(FileHelpers, WindowsLatin1Conversions) {
  // The UTF-8 pair c3 a9 becomes the single byte e9, and the euro sign shrinks from three bytes to
  // 80, its place in Windows-1252.
  EXPECT_EQ(MacToWinText("caf\xc3\xa9 \xe2\x82\xac"), std::string("caf\xe9 \x80"));
  EXPECT_EQ(WinToMacText("caf\xe9 \x80"), std::string("caf\xc3\xa9 \xe2\x82\xac"));
  EXPECT_EQ(MacToWinText(nullptr), std::nullopt);
  EXPECT_EQ(MacToWinText("\xe4\xb8\xad"), std::nullopt);  // no Latin 1 form
}

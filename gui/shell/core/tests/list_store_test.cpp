// Lists read through the job library and the safe save of a package: a save refused while a job
// holds a molecule, and saves that fail part-way (file size limit, read-only folder) leave the old
// package byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qv/composer/cmdlist_params.h"
#include "qv/jobs/molfile.h"
#include "qv/shell/codes.h"
#include "qv/shell/list_store.h"
#include "qv/testing/temp_dir.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

StandInMolecule molecule(const std::string& name, int atoms) {
  StandInMolecule m;
  m.name = name;
  m.keywords = "SP HF 3-21G";
  m.title = name;
  // Atom 0 is oxygen and the others hydrogen, at (0.1i, 0.2i, 0.3i). Three atoms therefore give
  // one O and two H, and the last of five has z = 0.3 * 4 = 1.2, numbers the tests below rely on.
  for (int i = 0; i < atoms; ++i) m.atoms.push_back({i == 0 ? 8 : 1, 0.1 * i, 0.2 * i, 0.3 * i});
  // Marked changed and without a source path, so a save composes the file from these fields.
  m.changed = true;
  return m;
}

// Every file of a tree with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // Keys are paths relative to the root, so two snapshots compare equal only when the same files
  // hold the same bytes; folders themselves are not recorded.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = qvtest::readFile(e.path());
  return out;
}

MoleculeList three() {
  MoleculeList l;
  // Deliberately not alphabetical: a reader that ignored the sheet would return ammonia, methane,
  // water.
  l.molecules = {molecule("water", 3), molecule("ammonia", 4), molecule("methane", 5)};
  return l;
}

TEST(ListStore, RoundTripKeepsOrderNamesAndAtoms) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ASSERT_EQ(writeListPackage(three(), pkg), 0);
  std::string listFile;
  EXPECT_EQ(examinePackage(pkg, listFile), PackageKind::list);
  // The list file carries the package's name without ".qlst", and examinePackage tries that name
  // first.
  EXPECT_EQ(listFile, pkg + "/three");
  EXPECT_TRUE(fs::exists(pkg + "/Contents/Info.plist"));
  MoleculeList back;
  ASSERT_EQ(readListPackage(pkg, back), 0);
  ASSERT_EQ(back.molecules.size(), 3u);
  EXPECT_EQ(back.molecules[0].name, "water");
  EXPECT_EQ(back.molecules[1].name, "ammonia");
  EXPECT_EQ(back.molecules[2].name, "methane");
  ASSERT_EQ(back.molecules[2].atoms.size(), 5u);
  EXPECT_EQ(back.molecules[2].atoms[0].Z, 8);
  // Coordinates pass through text with six decimals, hence a tolerance instead of equality.
  EXPECT_NEAR(back.molecules[2].atoms[4].z, 1.2, 1e-6);
  EXPECT_EQ(back.molecules[0].keywords, "SP HF 3-21G");
  EXPECT_FALSE(back.anyChanged());
  // An unchanged molecule is copied whole: sections the list does not know survive.
  qvtest::writeFile(pkg + "/water.qmol", qvtest::readFile(pkg + "/water.qmol") + "trailing results\n");
  ASSERT_EQ(readListPackage(pkg, back), 0);
  // The appended text lies past the sections recorded in the header, so composing the file anew
  // would drop it. Equal bytes after the save show that the file was copied.
  const std::string before = qvtest::readFile(pkg + "/water.qmol");
  ASSERT_EQ(writeListPackage(back, pkg), 0);
  EXPECT_EQ(qvtest::readFile(pkg + "/water.qmol"), before);
}

// The job programs take the keywords from the second column and atoms by atomic number; a
// molecule written with its keywords in the first lost their first letter ("SP" became "P").
TEST(ListStore, WrittenMoleculesReadAsTheJobProgramsReadThem) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  MoleculeList l = three();
  l.molecules[0].keywords = "SOPT HF 3-21G GUESS=CORE";
  l.molecules[0].chargeLine = "1 2";
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  FILE* f = std::fopen((pkg + "/water.qmol").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  sKeywordArray table;
  std::string text;
  ASSERT_EQ(ParseHeaderRecordPOSIX(f, table), 0);
  ASSERT_EQ(MakeSectionBufPOSIX(f, table, kSecInput, text), 0);
  std::fclose(f);
  // Drops the begin marker line if the reader left it in, so the parser starts at the keyword line
  // in either case.
  if (text.rfind("BEGIN", 0) == 0) text.erase(0, text.find('\n') + 1);
  CmdListParams p;
  ASSERT_EQ(ParseInputForCmdList(text, p, true), 0);
  EXPECT_EQ(p.currentKeywords, "SOPT HF 3-21G GUESS=CORE");
  // The charge line "1 2" splits into charge 1 and multiplicity 2.
  EXPECT_EQ(p.charge, 1);
  EXPECT_EQ(p.multiplicity, 2);
  EXPECT_EQ(p.atomCounts[8], 1);
  EXPECT_EQ(p.atomCounts[1], 2);
  // And the application reads its own file back the same.
  MoleculeList back;
  ASSERT_EQ(readListPackage(pkg, back), 0);
  EXPECT_EQ(back.molecules[0].keywords, "SOPT HF 3-21G GUESS=CORE");
  EXPECT_EQ(back.molecules[0].atoms.size(), 3u);
}

// A molecule file of the given sections (index, text with its markers) in that order.
std::string moleculeFileOf(const std::vector<std::pair<int, std::string>>& sections) {
  sKeywordArray table;
  initKeywordArrayPOSIX(table);
  int64_t at = kMolHeaderSize;
  std::string body;
  for (const auto& [i, text] : sections) {
    // Offsets follow the order given by the caller, not the section index, and must match the
    // order in which body grows.
    table[i].offset = at;
    table[i].length = static_cast<int64_t>(text.size());
    at += table[i].length;
    body += text;
  }
  FILE* f = std::tmpfile();
  EXPECT_EQ(WriteHeaderRecordPOSIX(f, table), 0);
  std::rewind(f);
  std::string header(kMolHeaderSize, ' ');
  EXPECT_EQ(std::fread(header.data(), 1, kMolHeaderSize, f), static_cast<size_t>(kMolHeaderSize));
  std::fclose(f);
  return header + body;
}

std::string sectionOf(const std::string& path, int index) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  sKeywordArray table;
  std::string text;
  if (ParseHeaderRecordPOSIX(f, table) != 0 || MakeSectionBufPOSIX(f, table, index, text) != 0) text = "<none>";
  std::fclose(f);
  return text;
}

// A changed set-up rewrites the input; the archive and the results of earlier jobs stay.
TEST(ListStore, AChangedMoleculeKeepsItsOtherSections) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "one.qlst";
  MoleculeList l;
  l.molecules = {molecule("water", 3)};
  ASSERT_EQ(writeListPackage(l, pkg), 0);
  const std::string archive = "BEGINARCHIVE\nQUORVEL ARCHIVE\nwater\nENERGY\n-75.585\nENDARCHIVE\n";
  const std::string retcode = "BEGINRETCODE\n    0 0 163 qv_abinitio\nSuccessful completion\nENDRETCODE\n";
  const std::string input = "BEGININPUT\n SOPT HF 3-21G\nwater\n0 1\n  8 0 0 0\n  1 0 0.76 -0.47\n  1 0 -0.76 -0.47\n"
                            "ENDCART\nENDINPUT\n";
  qvtest::writeFile(pkg + "/water.qmol", moleculeFileOf({{kSecInput, input}, {kSecArchive, archive}, {kSecRetCode, retcode}}));
  // Taken through the same reader as the later check, so the comparison does not depend on how the
  // reader treats the markers.
  const std::string archiveBefore = sectionOf(pkg + "/water.qmol", kSecArchive);
  const std::string retBefore = sectionOf(pkg + "/water.qmol", kSecRetCode);
  MoleculeList back;
  ASSERT_EQ(readListPackage(pkg, back), 0);
  back.molecules[0].keywords = "SOPT HF 6-31G*";
  // Without the flag the save would copy the old file whole and the new keywords would be lost.
  back.molecules[0].changed = true;
  ASSERT_EQ(writeListPackage(back, pkg), 0);
  EXPECT_EQ(sectionOf(pkg + "/water.qmol", kSecArchive), archiveBefore);
  EXPECT_EQ(sectionOf(pkg + "/water.qmol", kSecRetCode), retBefore);
  // The leading blank is part of the check: keywords have to start in the second column.
  EXPECT_NE(sectionOf(pkg + "/water.qmol", kSecInput).find(" SOPT HF 6-31G*\n"), std::string::npos);
  MoleculeList again;
  ASSERT_EQ(readListPackage(pkg, again), 0);
  EXPECT_EQ(again.molecules[0].keywords, "SOPT HF 6-31G*");
  EXPECT_EQ(again.molecules[0].atoms.size(), 3u);
}

TEST(ListStore, PackagesThatAreNotLists) {
  qvtest::TempDir dir;
  std::string lf;
  fs::create_directories(dir.path() / "plain");
  EXPECT_EQ(examinePackage(dir / "plain", lf), PackageKind::notList);
  fs::create_directories(dir.path() / "broken.qlst");
  // The content is no valid molecule file, which does not matter here: examinePackage goes by
  // names and file types and does not open molecule files.
  qvtest::writeFile(dir.path() / "broken.qlst" / "a.qmol", "x");
  EXPECT_EQ(examinePackage(dir / "broken.qlst", lf), PackageKind::damaged);
  fs::create_directories(dir.path() / "sheeted");
  // Shows that the "MULTIPLE=" test ignores case and that a sheet makes a folder a list without
  // the ".qlst" ending.
  qvtest::writeFile(dir.path() / "sheeted" / "sheet", "multiple=OFF\n");
  EXPECT_EQ(examinePackage(dir / "sheeted", lf), PackageKind::list);
}

TEST(ListStore, ASaveIsRefusedWhileAJobHoldsAMolecule) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ASSERT_EQ(writeListPackage(three(), pkg), 0);
  const auto before = snapshot(pkg);
  const int held = ::open((pkg + "/ammonia.qmol").c_str(), O_RDONLY | O_CLOEXEC);
  // A flock lock belongs to the open file description, so this one conflicts with a separate open
  // of the file even within the same process.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  MoleculeList changed = three();
  // Dropping methane makes the new package differ in its set of files; the later check that
  // methane.qmol is gone shows that the folder was replaced, not merged.
  changed.molecules.pop_back();
  EXPECT_EQ(writeListPackage(changed, pkg), kErrFileBusy);
  EXPECT_EQ(snapshot(pkg), before);
  ::close(held);
  // Closing the descriptor released the lock, so the same save now goes through.
  EXPECT_EQ(writeListPackage(changed, pkg), 0);
  EXPECT_FALSE(fs::exists(pkg + "/methane.qmol"));
  // Nothing is left beside the package.
  int others = 0;
  // Each entry other than the package adds one; a leftover working folder or old package would
  // show up here.
  for (const auto& e : fs::directory_iterator(dir.path())) others += e.path() != fs::path(pkg);
  EXPECT_EQ(others, 0);
}

TEST(ListStore, AWriteCutShortByTheFileSizeLimitKeepsTheOldPackage) {
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ASSERT_EQ(writeListPackage(three(), pkg), 0);
  const auto before = snapshot(pkg);
  MoleculeList big = three();
  // Each atom line takes 43 bytes, so 4000 atoms need 172000, well over the 65536 limit set below.
  // Being second in the list, the molecule fails after water has already been written.
  big.molecules[1] = molecule("ammonia", 4000);  // ~200 kB
  // The size limit applies to a whole process, so the save runs in a child and the test process
  // keeps its own limits.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of killing the
    // child, and the save can clean up and report.
    struct rlimit lim = {65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(-writeListPackage(big, pkg) & 0xFF);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // An exit status carries eight bits, so the child negates the status: -34 arrives as 34.
  EXPECT_EQ(WEXITSTATUS(status), (-kErrDiskFull) & 0xFF);  // EFBIG
  EXPECT_EQ(snapshot(pkg), before);
  int others = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) others += e.path() != fs::path(pkg);
  EXPECT_EQ(others, 0);
}

TEST(ListStore, AReadOnlyFolderKeepsTheOldPackage) {
  // The superuser could write into the folder regardless of its mode, and the save would not fail.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  qvtest::TempDir dir;
  const std::string pkg = dir / "three.qlst";
  ASSERT_EQ(writeListPackage(three(), pkg), 0);
  const auto before = snapshot(pkg);
  ::chmod(dir.path().c_str(), 0555);
  MoleculeList changed = three();
  changed.molecules.pop_back();
  // The status is kept and checked only after the mode is restored, so a failed expectation cannot
  // leave the folder read-only. The save already stops at making its working folder, which needs
  // write permission on the parent.
  const int st = writeListPackage(changed, pkg);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(st, kErrPermission);
  EXPECT_EQ(snapshot(pkg), before);
}

}  // namespace

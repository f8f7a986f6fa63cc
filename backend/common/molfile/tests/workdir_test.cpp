/*
 * Follows a molecule file through a job: a working directory is created beside it, sections are
 * unpacked into files there, a step's input is written, and the results are packed back. One open
 * stream is passed through these steps, and the directory name returned by the first ties the
 * later ones together. While unpacked, the output sections hold only an @ line naming the file in
 * the directory, which packing replaces with the file's contents. Further tests cover a pack that
 * runs out of room, the file lock and the removal of directories left behind.
 */
#include "qv/molfile/workdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "molfile_test_util.h"

using namespace qv;

using namespace qvtest;
using namespace qv::molfile;

namespace {

std::string fixture(const char* name) {
  return std::string(QV_MOLFILE_FIXTURES) + "/" + name;
}

std::string sectionBody(FILE* f, int index) {
  sKeywordArray table;
  // Absent and empty are kept apart: a missing section gives the word in angle brackets, one with
  // no lines gives an empty string.
  if (ParseHeaderRecordPOSIX(f, table) != 0 || table[index].length == 0) return "<absent>";
  std::string buf;
  MakeSectionBufPOSIX(f, table, index, buf);
  const std::string end = std::string(GetSectionKeyword(index, false)) + "\n";
  return buf.size() >= end.size() ? buf.substr(0, buf.size() - end.size()) : "";
}

}  // namespace

TEST(WorkingDir, FixtureUnpacksAndPacksBackByteIdentical) {
  TempDir t;
  const std::string original = readFile(fixture("all_sections.qmol"));
  ASSERT_FALSE(original.empty());
  const std::string mol = t / "water.qmol";
  FILE* f = openWith(mol, original);
  std::string dir;
  ASSERT_EQ(CreateWorkingDir(mol.c_str(), dir), 0);
  EXPECT_EQ(dir, mol + "_Fld");
  ASSERT_EQ(UnbundleMacMol(f, dir.c_str()), 0);
  EXPECT_EQ(readFile(dir + "/output"), "Job output\n  Energy is -75.585\n");
  EXPECT_EQ(readFile(dir + "/voutput"), "verbose output\n");
  EXPECT_EQ(readFile(dir + "/cell"), "BEGINCELLS\nCELL 1 1 1\nENDCELLS\n");
  EXPECT_EQ(readFile(dir + "/proparc"), "PROP VALUE TOTAL_WALL_TIME =        0.1000\n");
  // The text has moved to the file and the section now refers to it by full path, which differs
  // from run to run. The byte comparison after packing shows that the reference is gone again.
  EXPECT_EQ(sectionBody(f, kSecOutput), "@" + dir + "/output\n");
  EXPECT_EQ(sectionBody(f, kSecVOutput), "@" + dir + "/voutput\n");
  EXPECT_FALSE(exists(dir + "/ret_code"));

  ASSERT_EQ(UnbundleMacGraphics(f, dir.c_str()), 0);
  EXPECT_EQ(readFile(dir + "/info"), "DENSITY 0.002\ngr_request.1\nPOTENTIAL MAP\ngr_request.2\n");
  std::string data;
  // Since 37 is odd, the first 100 values modulo 256 are all different: 11, 48, 85 and so on. Text
  // handling anywhere on the way would show in such bytes.
  for (int i = 0; i < 100; ++i) data += static_cast<char>((i * 37 + 11) % 256);
  EXPECT_EQ(readFile(dir + "/gr_request.1"), data);
  EXPECT_FALSE(exists(dir + "/gr_request.2"));

  ASSERT_EQ(MakeInputFile(f, (dir + "/input").c_str(), "OPT B3LYP 6-31G*"), 0);
  EXPECT_EQ(readFile(dir + "/input"),
            "OPT B3LYP 6-31G*\nwater\n0 1\n8 0.0 0.0 0.0\n1 0.0 0.757 0.587\n"
            "1 0.0 -0.757 0.587\nENDCART\nBEGINPROPIN\nPRINTMOS\nENDPROPIN\n");

  // The two flags mean keep the directory and take the input from it. With both false the input
  // file written above is ignored, the INPUT section stays as it was and the directory is removed.
  ASSERT_EQ(BundleMacMol(f, dir.c_str(), false, false), 0);
  EXPECT_EQ(streamContents(f), original);
  EXPECT_FALSE(exists(dir));
  std::fclose(f);
}

TEST(WorkingDir, NumberedNamesWhenTaken) {
  TempDir t;
  const std::string mol = t / "m.qmol";
  ::mkdir((mol + "_Fld").c_str(), 0755);
  ::mkdir((mol + "_Fld1").c_str(), 0755);
  std::string dir;
  ASSERT_EQ(CreateWorkingDir(mol.c_str(), dir), 0);
  EXPECT_EQ(dir, mol + "_Fld2");
  EXPECT_NE(CreateWorkingDir((t / "no/such/m.qmol").c_str(), dir), 0);
  // A failed call clears the name, so the one from the earlier success is not left for a caller to
  // use.
  EXPECT_EQ(dir, "");
}

TEST(WorkingDir, UnpackingOutputsAndReferences) {
  TempDir t;
  struct {
    const char* name;
    std::vector<std::pair<int, std::string>> sections;
  } cases[] = {
      {"no OUTPUT section", {{kSecInput, "K\n"}, {kSecArchive, "A\n"}}},
      {"OUTPUT of a job that died", {{kSecInput, "K\n"}, {kSecArchive, "A\n"},
                                     {kSecOutput, "@/old/dir_Fld/output\n"},
                                     {kSecVOutput, "@/old/dir_Fld/voutput\n"}}},
  };
  for (auto& c : cases) {
    const std::string mol = t / "m.qmol";
    FILE* f = openWith(mol, moleculeFile(c.sections));
    std::string dir;
    ASSERT_EQ(CreateWorkingDir(mol.c_str(), dir), 0);
    ASSERT_EQ(UnbundleMacMol(f, dir.c_str()), 0) << c.name;
    // In the second case the reference points into the directory of an earlier job. It is not
    // followed; the output starts empty and the section is pointed at the new directory.
    EXPECT_EQ(readFile(dir + "/output"), "") << c.name;
    EXPECT_TRUE(exists(dir + "/voutput")) << c.name;
    EXPECT_EQ(sectionBody(f, kSecOutput), "@" + dir + "/output\n") << c.name;
    EXPECT_EQ(readFile(dir + "/archive"), "A\n");
    std::fclose(f);
    ASSERT_EQ(deletePOSIXDirectory(dir.c_str()), 0);
  }
}

TEST(WorkingDir, CrLfSectionsUnpackWithOneLineFeedPerLine) {
  TempDir t;
  const std::string mol = t / "m.qmol";
  FILE* f = openWith(mol, moleculeFile({{kSecInput, "C note\r\nOPT\r\ntitle\r\n0 1\r\n"},
                                        {kSecArchive, "line 1\r\nline 2\r\n"},
                                        {kSecOutput, "out\r\n\r\nend\r\n"}}));
  std::string dir;
  ASSERT_EQ(CreateWorkingDir(mol.c_str(), dir), 0);
  ASSERT_EQ(UnbundleMacMol(f, dir.c_str()), 0);
  EXPECT_EQ(readFile(dir + "/archive"), "line 1\nline 2\n");
  EXPECT_EQ(readFile(dir + "/output"), "out\n\nend\n");
  ASSERT_EQ(MakeInputFile(f, (dir + "/input").c_str(), "SOPT"), 0);
  // The comment line and OPT have gone, SOPT stands in their place, and an empty property block is
  // added.
  EXPECT_EQ(readFile(dir + "/input"), "SOPT\ntitle\n0 1\nBEGINPROPIN\nENDPROPIN\n");
  std::fclose(f);
}

// A step's deck always has a property-input block: the molecule file's own (a PROPIN section, or
// a block in its deck in any case), else an empty one, which the property step reads as the
// default properties rather than failing for want of any.
TEST(WorkingDir, EveryStepDeckHasAPropertyBlock) {
  const std::string atoms = "water\n0 1\n8 0.0 0.0 0.0\nENDCART\n";
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> sections;
    std::string deck;
  } cases[] = {
      {"none", {{kSecInput, "OPT\n" + atoms}}, "SOPT\n" + atoms + "BEGINPROPIN\nENDPROPIN\n"},
      {"in the deck",
       {{kSecInput, "OPT\n" + atoms + "BEGINPROPIN\nPRINTMOS\nENDPROPIN\n"}},
       "SOPT\n" + atoms + "BEGINPROPIN\nPRINTMOS\nENDPROPIN\n"},
      {"in the deck in small letters",
       {{kSecInput, "OPT\n" + atoms + "beginpropin\nendpropin\n"}},
       "SOPT\n" + atoms + "beginpropin\nendpropin\n"},
      {"a section of its own",
       {{kSecInput, "OPT\n" + atoms}, {kSecPropIn, "THERMO\n"}},
       "SOPT\n" + atoms + "BEGINPROPIN\nTHERMO\nENDPROPIN\n"},
  };
  // Only a missing block is supplied: one in small letters is recognised and copied unchanged,
  // while the text of a PROPIN section is wrapped in marker lines behind the deck.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    std::vector<std::pair<int, std::string>> sections = c.sections;
    sections.push_back({kSecArchive, ""});
    FILE* f = openWith(t / "m.qmol", moleculeFile(sections));
    ASSERT_EQ(MakeInputFile(f, (t / "input").c_str(), "SOPT"), 0);
    EXPECT_EQ(readFile(t / "input"), c.deck);
    std::fclose(f);
  }
}

TEST(WorkingDir, InputOfCommentsOnlyGivesTheKeywordLine) {
  TempDir t;
  FILE* f = openWith(t / "m.qmol", moleculeFile({{kSecInput, "C one\nC two\n"}, {kSecArchive, ""}}));
  // The keyword line is written before the deck proves to have nothing after its comments, so a
  // failing call still leaves a file with that one line.
  EXPECT_EQ(MakeInputFile(f, (t / "input").c_str(), "SOPT"), kMolEndOrEmpty);
  EXPECT_EQ(readFile(t / "input"), "SOPT\n");
  EXPECT_EQ(MakeInputFile(f, (t / "no/dir/input").c_str(), "SOPT"), 101);
  std::fclose(f);
}

TEST(WorkingDir, PackingReplacesDropsAndKeeps) {
  TempDir t;
  const std::string mol = t / "m.qmol";
  FILE* f = openWith(mol, moleculeFile({{kSecInput, "K\n"}, {kSecArchive, "old\n"},
                                        {kSecRetCode, "old code\n"}, {kSecOutput, "@x/output\n"}}));
  std::string dir;
  ASSERT_EQ(CreateWorkingDir(mol.c_str(), dir), 0);
  writeFile(dir + "/archive", "new archive\n");
  writeFile(dir + "/ret_code", "");
  writeFile(dir + "/input", "NEW INPUT\n");
  // Lines in info come in pairs, a request title and the name of its data file.
  writeFile(dir + "/info", "REQ A\ngr_request.1\nREQ B\ngr_request.2\nREQ C\ngr_request.3\n"
                           "ESCAPE\n../../outside.dat\nABSOLUTE\n" + (t / "outside.dat") + "\n");
  writeFile(dir + "/gr_request.1", "abc");
  writeFile(dir + "/gr_request.3", "");  // empty: the request disappears
  writeFile(t / "outside.dat", "secret");
  writeFile(dir + "/scratch", "ignored");
  ASSERT_EQ(BundleMacMol(f, dir.c_str(), true, false), 0);
  // The bytes abc encode to YWJj, four characters plus a line feed, hence REQ A~5. REQ B has no
  // file and the two names leading out of the directory are not read, so these three stay with a
  // length of 0. INPUT is unchanged because the last flag is false, OUTPUT goes because the
  // directory has no output file, and the empty ret_code file still gives a section.
  EXPECT_EQ(streamContents(f),
            moleculeFile({{kSecInput, "K\n"}, {kSecArchive, "new archive\n"},
                          {kSecIsoData, "REQ A~5\nYWJj\nREQ B~0\nESCAPE~0\nABSOLUTE~0\n"},
                          {kSecRetCode, ""}}));
  // Kept: the directory and its files, less the packed graphics data files.
  EXPECT_TRUE(exists(dir + "/archive"));
  EXPECT_TRUE(exists(dir + "/scratch"));
  EXPECT_FALSE(exists(dir + "/gr_request.1"));
  EXPECT_FALSE(exists(dir + "/b64Data"));
  EXPECT_EQ(readFile(t / "outside.dat"), "secret");
  std::fclose(f);
}

TEST(WorkingDir, PackingANewFileWithItsInput) {
  TempDir t;
  const std::string dir = t / "sub_Fld";
  ::mkdir(dir.c_str(), 0755);
  writeFile(dir + "/input", "SOPT\ntitle\n");
  writeFile(dir + "/archive", "arc\n");
  writeFile(dir + "/output", "out\n");
  FILE* f = openWith(t / "tempMol", "");
  // The last flag makes the directory's input file the INPUT section, which an empty molecule file
  // needs since it has none to carry over.
  ASSERT_EQ(BundleMacMol(f, dir.c_str(), false, true), 0);
  EXPECT_EQ(streamContents(f), moleculeFile({{kSecInput, "SOPT\ntitle\n"}, {kSecArchive, "arc\n"},
                                             {kSecOutput, "out\n"}}));
  EXPECT_FALSE(exists(dir));
  std::fclose(f);
}

// A disk that fills while the results are packed: wherever in the new molecule file the writes
// stop, the pack fails and says why, the molecule file is as it was byte for byte (and its
// stream still reads it), the working directory keeps every result, graphics data included, and
// nothing is left beside the file; with room again the same pack succeeds.
TEST(WorkingDir, APackThatRunsOutOfRoomLeavesTheMoleculeFileAsItWas) {
  const std::string original = readFile(fixture("all_sections.qmol"));
  ASSERT_FALSE(original.empty());
  const std::string archive = std::string(20000, 'a') + "\n";
  // Returns the open stream after unpacking and after putting new results in the directory. A
  // failure is only recorded, because the fatal assertions return void and cannot stand in a
  // lambda that yields a stream.
  auto unpacked = [&](const TempDir& t, std::string& dir) {
    FILE* f = openWith(t / "m.qmol", original);
    if (CreateWorkingDir((t / "m.qmol").c_str(), dir) != 0 || UnbundleMacMol(f, dir.c_str()) != 0 ||
        UnbundleMacGraphics(f, dir.c_str()) != 0)
      ADD_FAILURE() << "unpacking failed";
    writeFile(dir + "/archive", archive);
    writeFile(dir + "/proparc", "PROP VALUE E = -75.5\n");
    writeFile(dir + "/ret_code", "    0 0   0 test\nSuccessful completion\n");
    writeFile(dir + "/output", std::string(3000, 'o') + "\n");
    return f;
  };
  std::string packed;
  {
    TempDir t;
    std::string dir;
    FILE* f = unpacked(t, dir);
    ASSERT_EQ(BundleMacMol(f, dir.c_str(), false, false), 0);
    packed = streamContents(f);
    std::fclose(f);
  }
  // A size above 20001 bytes also keeps n - 3100 from wrapping below zero.
  ASSERT_GT(packed.size(), archive.size());
  const size_t n = packed.size();
  // The limits fall before the first byte, around the end of the 256-byte header, around 4096
  // bytes, further inside the sections and one byte short of the end.
  for (const size_t cut : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{300}, size_t{4096}, size_t{4097},
                           n / 3, n / 2, n - 3100, n - 100, n - 1}) {
    TempDir t;
    std::string dir;
    FILE* f = unpacked(t, dir);
    // Taken after unpacking, so it holds the @ references and not the fixture's original text.
    const std::string before = readFile(t / "m.qmol");
    std::string why;
    int st = 0;
    {
      // The inner block ends the limit before the checks and the retry, which has to write the
      // full size.
      FileSizeLimit limit(cut);
      st = BundleMacMol(f, dir.c_str(), false, false, &why);
    }
    EXPECT_NE(st, 0) << cut;
    // The text in parentheses is the system's message for EFBIG, the error a write past the limit
    // gives.
    EXPECT_EQ(why, "the results could not be written into the molecule file (File too large)") << cut;
    EXPECT_EQ(readFile(t / "m.qmol"), before) << cut;
    // The stream is checked as well as the path, since a pack that had already switched f to an
    // unfinished file would pass the path check alone.
    EXPECT_EQ(streamContents(f), before) << cut;
    EXPECT_EQ(readFile(dir + "/archive"), archive) << cut;
    EXPECT_TRUE(exists(dir + "/gr_request.1")) << cut;
    std::vector<std::string> names;
    // Directory order is unspecified, so the names are sorted before the comparison, where a
    // leftover temporary file would show.
    for (const auto& e : std::filesystem::directory_iterator(t.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"m.qmol", "m.qmol_Fld"})) << cut;
    ASSERT_EQ(BundleMacMol(f, dir.c_str(), false, false), 0) << cut;
    EXPECT_EQ(streamContents(f), packed) << cut;
    EXPECT_EQ(readFile(t / "m.qmol"), packed) << cut;
    std::fclose(f);
  }
}

// The new file takes the old one's place under the caller's lock: a second exclusive open fails
// before and after the pack, and the file keeps its permission bits.
TEST(WorkingDir, APackedFileStaysLockedAndKeepsItsMode) {
  TempDir t;
  const std::string mol = t / "m.qmol";
  writeFile(mol, moleculeFile({{kSecInput, "K\n"}}));
  ::chmod(mol.c_str(), 0640);
  qv::posix::OpenStatus os;
  FILE* f = qv::posix::fopenExclusive(mol, "r+", &os);
  ASSERT_NE(f, nullptr);
  std::string dir;
  ASSERT_EQ(CreateWorkingDir(mol.c_str(), dir), 0);
  ASSERT_EQ(UnbundleMacMol(f, dir.c_str()), 0);
  writeFile(dir + "/archive", "arc\n");
  ASSERT_EQ(BundleMacMol(f, dir.c_str(), false, false), 0);
  EXPECT_EQ(qv::posix::fopenExclusive(mol, "r+", &os), nullptr);
  EXPECT_EQ(os, qv::posix::OpenStatus::locked);
  // Reads by path and through f agree only if f has been moved to the new file; a stream left on
  // the old one would show the state before packing.
  EXPECT_EQ(readFile(mol), streamContents(f));
  EXPECT_NE(readFile(mol).find("BEGINARCHIVE\narc\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(mol.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::fclose(f);
  FILE* again = qv::posix::fopenExclusive(mol, "r+", &os);
  EXPECT_NE(again, nullptr);
  if (again) std::fclose(again);
}

TEST(WorkingDir, GraphicsRequestsWithAndWithoutData) {
  TempDir t;
  FILE* f = openWith(t / "m.qmol",
                     moleculeFile({{kSecInput, "K\n"}, {kSecArchive, ""},
                                   {kSecIsoData, "ONE~5\nYWJj\nTWO~0\nTHREE~9\nZGVmZ2g=\n"}}));
  ASSERT_EQ(UnbundleMacGraphics(f, t.path().c_str()), 0);
  // Files are numbered by the request's position, so THREE gets 3 although TWO has no data. Its
  // length 9 counts eight base64 characters and the line feed, which decode to the five bytes
  // defgh.
  EXPECT_EQ(readFile(t / "info"), "ONE\ngr_request.1\nTWO\ngr_request.2\nTHREE\ngr_request.3\n");
  EXPECT_EQ(readFile(t / "gr_request.1"), "abc");
  EXPECT_FALSE(exists(t / "gr_request.2"));
  EXPECT_EQ(readFile(t / "gr_request.3"), "defgh");
  std::fclose(f);
  FILE* bad = openWith(t / "b.qmol",
                       moleculeFile({{kSecInput, "K\n"}, {kSecArchive, ""}, {kSecIsoData, "NOTILDE\n"}}));
  EXPECT_EQ(UnbundleMacGraphics(bad, t.path().c_str()), 108);
  std::fclose(bad);
}

TEST(WorkingDir, DeleteRefusesWhatIsNoDirectory) {
  TempDir t;
  EXPECT_EQ(deletePOSIXDirectory((t / "missing").c_str()), 421);
  ::symlink(t.path().c_str(), (t / "self").c_str());
  // A link to a directory is refused as well; following it here would empty the very directory
  // that holds the link.
  EXPECT_EQ(deletePOSIXDirectory((t / "self").c_str()), 421);
  EXPECT_TRUE(exists(t.path()));
}

// Only this molecule's folders that still carry the running mark go; links are never followed.
TEST(WorkingDir, StaleFoldersOfTheMoleculeGoKeptAndOthersStay) {
  TempDir t;
  const std::string mol = t / "water.qmol";
  auto folder = [&](const std::string& name, bool marked) {
    const std::string d = t / name;
    EXPECT_EQ(::mkdir(d.c_str(), 0755), 0);
    writeFile(d + "/output", "x\n");
    if (marked) writeFile(d + "/" + kWorkingDirMark, "");
  };
  folder("water.qmol_Fld", true);
  folder("water.qmol_Fld12", true);
  folder("water.qmol_Fld3", false);         // kept with debug files
  folder("water.qmol_Fld.001_aft_x", true);  // a debug backup
  folder("water.qmol_Fldx", true);
  folder("waters.qmol_Fld", true);
  folder("elsewhere", true);
  // The name fits the pattern and the folder behind it carries the mark, so only its being a link
  // keeps it from removal.
  ASSERT_EQ(::symlink((t / "elsewhere").c_str(), (t / "water.qmol_Fld4").c_str()), 0);
  // A name fits when _Fld is followed by nothing or by digits alone, as with _Fld and _Fld12, the
  // two counted here. _Fld3 fits but has no mark; the endings x and .001_aft_x do not fit, and
  // waters is another molecule.
  EXPECT_EQ(RemoveStaleWorkingDirs(mol.c_str()), 2);
  for (const char* gone : {"water.qmol_Fld", "water.qmol_Fld12"}) EXPECT_FALSE(exists(t / gone)) << gone;
  for (const char* kept : {"water.qmol_Fld3", "water.qmol_Fld.001_aft_x", "water.qmol_Fldx", "waters.qmol_Fld",
                           "elsewhere/output", "water.qmol_Fld4"})
    EXPECT_TRUE(exists(t / kept)) << kept;
}

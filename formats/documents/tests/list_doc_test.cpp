// List documents: the sheet file read and written, and list packages saved and opened.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "doc_fixture.h"
#include "qv/documents/list_doc.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

using qv::documents::ListDoc;
using qv::documents::MolDoc;
using qv::documents::SheetState;
using qv::documents::kErrExists;
using qv::documents::kErrLocked;
using qv::formats::SetMoleculeName;
using qv::formats::kErrCancelled;

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Builds the list through Add, so the order of the given names is the list's order. Each name goes
// into both the molecule record, where order() reads it, and the document's title, and it is set
// after makeWater so that it replaces whatever name the fixture gives.
void names(ListDoc& list, std::initializer_list<const char*> ns) {
  for (const char* n : ns) {
    MolDoc* d = list.Add();
    doctest::makeWater(*d);
    SetMoleculeName(d->molecule(), n);
    d->title = n;
  }
}

// Returns the names as one vector, so a single comparison checks the number of molecules and their
// sequence together.
std::vector<std::string> order(const ListDoc& list) {
  std::vector<std::string> v;
  for (const auto& d : list.molecules) v.push_back(d->molecule()->name);
  return v;
}

// Each block starts from a new ListDoc, so a value checked in one cannot be left over from the
// text read in another.
TEST(SheetFile, EachSectionAppliesAsTheFileSays) {
  {
    ListDoc l;
    names(l, {"a", "b"});
    // Cleared first, so the 7 expected below can come only from the three GLOBAL lines, each of
    // which sets one bit.
    l.sheet.globals = 0;
    // DECOUPLE has the opposite sense of the field it fills: NO in the file gives coupled == true.
    ReadMoleculeListFileData(l, "MULTIPLE=OFF\nANIMATE=OFF\nGLOBALCALC=ON\nGLOBALSURF=ON\nGLOBALMODEL=ON\nDECOUPLE=NO\n");
    EXPECT_FALSE(l.sheet.multiple);
    EXPECT_FALSE(l.sheet.animate);
    EXPECT_EQ(l.sheet.globals, 7u);
    EXPECT_TRUE(l.sheet.coupled);
    EXPECT_TRUE(l.sheet.columnTitles.empty());
  }
  {
    ListDoc l;
    names(l, {"a", "b"});
    // Lines ending in CR LF have to be understood like plain ones. With both switches ON, multiple
    // wins and animate comes out off.
    ReadMoleculeListFileData(l, "MULTIPLE=ON\r\nANIMATE=ON\r\n");
    EXPECT_TRUE(l.sheet.multiple);
    EXPECT_FALSE(l.sheet.animate);
  }
  {
    ListDoc l;
    names(l, {"a", "b"});
    // The selection outweighs the switches before it: two names that exist in the list turn
    // multiple on although the file says OFF, and animate goes off. "nobody" matches no molecule
    // and is left out of shown.
    ReadMoleculeListFileData(l, "MULTIPLE=OFF\nANIMATE=ON\nSELECTED\n\"a\"\n\"b\"\n\"nobody\"\nENDSELECTED\n");
    EXPECT_TRUE(l.sheet.multiple);
    EXPECT_FALSE(l.sheet.animate);
    EXPECT_EQ(l.sheet.shown, (std::vector<std::string>{"a", "b"}));
  }
  {
    ListDoc l;
    names(l, {"a", "b", "c"});
    // Makes "c" the current molecule. The ordering moves it from index 2 to 0, and the current
    // index expected afterwards is its new place.
    l.current = 2;
    int read = 0;
    // Only "c" is both named and present: it goes to the front, while "a" and "b", which the
    // section does not mention, follow in their earlier order. The blanks around the quoted name
    // do not count, and "zz" is passed over.
    ReadMoleculeListFileData(l, "BEGIN_MOLECULE_ORDERING\n  \"c\"  \n\"zz\"\nEND_MOLECULE_ORDERING\n", &read);
    EXPECT_EQ(order(l), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(l.current, 0);
    // The counter goes by sections applied, not by names: one here, and two in the block below,
    // which has a sheet state and a position section.
    EXPECT_EQ(read, 1);
  }
  {
    ListDoc l;
    names(l, {"a"});
    int read = 0;
    // Damaged and short lines among good ones: a COLWIDTHS without numbers, a count of 3 with two
    // heights after it, a count too large for an int, and a matrix of 12 numbers where 16 belong.
    // Reading has to go on past each of them, as VISIBLE and the positions come later.
    ReadMoleculeListFileData(l,
                             "BEGINSHEETSTATE\nCOLWIDTHS\nSTRUCTREC 1 2 3 4\nROWHEIGHTS 3 20 21 \nCOLWIDTHS 99999999999 5\nVISIBLE=YES\n"
                             "ENDSHEETSTATE\nBEGIN_MOL_POSITIONS\n\"a\"\n1 2 3\n2 0 0 0 0 2 0 0 0 0 2 0\nEND_MOL_POSITIONS\n",
                             &read);
    EXPECT_EQ(l.sheet.rect, (std::array<int, 4>{1, 2, 3, 4}));
    // The line's count decides the size, and heights it does not supply are zero: 3 with 20 and 21
    // gives {20, 21, 0}.
    EXPECT_EQ(l.sheet.rowHeights, (std::vector<int>{20, 21, 0}));
    EXPECT_LE(l.sheet.columnWidths.size(), 64u);  // a count the line cannot hold is not allocated
    EXPECT_TRUE(l.sheet.visible);
    ASSERT_EQ(l.sheet.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(l.sheet.positions[0].translation[2], 3);
    // The eleventh of the twelve numbers given, so index 10 comes from the file, while index 15
    // below lies past the end of the line.
    EXPECT_FLOAT_EQ(l.sheet.positions[0].rotation[10], 2);
    EXPECT_FLOAT_EQ(l.sheet.positions[0].rotation[15], 1);  // missing numbers keep the identity
    EXPECT_EQ(read, 2);
  }
}

// Composing the sheet again and comparing the text covers every field the writer puts out, without
// a check for each. The fields are set to values that differ from one another, so a mix-up between
// two of them would show.
TEST(SheetFile, WrittenThenReadGivesTheSameStateAndKeepsPlotsVerbatim) {
  ListDoc l;
  names(l, {"w1", "w2"});
  SheetState& s = l.sheet;
  s.multiple = true;
  // Binary 101: the middle bit is off while its neighbours are on, so the three global switches
  // must be written and read separately.
  s.globals = 5;
  s.coupled = false;
  s.visible = true;
  s.rect = {10, 20, 300, 400};
  s.rowHeights = {18, 18, 18};
  s.columnWidths = {80, 120};
  s.shown = {"w2"};
  // The second cell has a rule but no name, and the label below has a name but no rule. Both
  // halves of a cell may be empty and must still come back in the right half.
  s.columnTitles = {{"Energy", "=E()"}, {"", "=x"}};
  s.calcLabels = {{"Mean", ""}};
  // A plot block is held as raw text including its begin and end lines. The reader does not
  // interpret what is between them, so it must return it character for character.
  s.plots = {"BEGIN_PLOT_DEFINITION\nsomething the spreadsheet owns\nEND_PLOT_DEFINITION\n"};
  s.positions = {{"w1", {1, 2, 3}, {}}};
  const std::string text = ComposeSheet(l);
  // A cell is written as one quoted string in which the name has quotes of its own: name Energy
  // with rule =E() becomes ""Energy"=E()".
  EXPECT_NE(text.find("\"\"Energy\"=E()\"\n"), std::string::npos);
  ListDoc back;
  // The names are added in the opposite order, so the ordering section has real work to do. If it
  // were ignored, both the order check and the text comparison would fail.
  names(back, {"w2", "w1"});
  ReadMoleculeListFileData(back, text);
  EXPECT_EQ(order(back), (std::vector<std::string>{"w1", "w2"}));
  EXPECT_EQ(ComposeSheet(back), text);
}

// A rule longer than a line buffer comes back whole, in each section that carries rules.
TEST(SheetFile, LongRulesAreReadAsWritten) {
  // Grows by 11 characters a round from a start of 2, so it stops at 3005 after 273 rounds. The
  // repeated piece holds quotes, a blank and brackets, which puts the cell's own delimiters all
  // through the long text.
  std::string rule = "=1";
  while (rule.size() < 3000) rule += "+\"E (au)\"*2";
  const std::string title(1500, 'T');
  // Pairs a way to fill one section with a way to read the same one back, so the loop below serves
  // all of them. The lambdas capture nothing, as they must to convert to plain function pointers,
  // and so receive title and rule as arguments.
  struct Section {
    const char* name;
    void (*fill)(SheetState&, const std::string& title, const std::string& rule);
    std::vector<qv::documents::SheetCell> (*read)(const SheetState&);
  } sections[] = {
      {"column titles",
       [](SheetState& s, const std::string& t, const std::string& r) {
         // The short second cell shows that reading resumes at the right line after the long one.
         s.columnTitles = {{t, r}, {"B", "=1"}};
       },
       [](const SheetState& s) { return s.columnTitles; }},
      {"custom rows",
       [](SheetState& s, const std::string& t, const std::string& r) {
         s.calcLabels = {{t, r}};
       },
       [](const SheetState& s) { return s.calcLabels; }},
      {"own rules of custom rows",
       [](SheetState& s, const std::string& t, const std::string& r) {
         // Own rules belong to a custom row and name a column, so a column with the long title and
         // a row "Totals" are set up before the long rule is attached.
         s.columnTitles = {{t, "=1"}};
         s.calcLabels = {{"Totals", "=@SUM"}};
         s.calcLabelCells = {{{t, r}}};
       },
       [](const SheetState& s) {
         // Nothing may have been read at all. An empty result then fails the size check with the
         // section's name, instead of indexing an empty vector.
         return s.calcLabelCells.empty() ? std::vector<qv::documents::SheetCell>{} : s.calcLabelCells[0];
       }},
  };
  for (const Section& section : sections) {
    ListDoc l;
    names(l, {"w1"});
    section.fill(l.sheet, title, rule);
    const std::vector<qv::documents::SheetCell> written = section.read(l.sheet);
    const std::string text = ComposeSheet(l);
    ListDoc back;
    names(back, {"w1"});
    ReadMoleculeListFileData(back, text);
    const std::vector<qv::documents::SheetCell> read = section.read(back.sheet);
    // Stops the test on a size mismatch, because the loop below indexes both vectors with the same
    // i.
    ASSERT_EQ(read.size(), written.size()) << section.name;
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].name, written[i].name) << section.name;
      EXPECT_EQ(read[i].rule, written[i].rule) << section.name;
    }
    EXPECT_EQ(ComposeSheet(back), text) << section.name;
  }
}

TEST(SheetFile, CustomRowsKeepTheirOwnRulesAndOlderFilesOpenWithout) {
  ListDoc l;
  names(l, {"w1", "w2"});
  SheetState& s = l.sheet;
  s.columnTitles = {{"E", "=@energy"}, {"E aq", "=@energyaq"}};
  // The entries of calcLabelCells go with those of calcLabels by index: calcLabels[i] is a custom
  // row with its row rule, and calcLabelCells[i] holds the rules that row has for single columns,
  // found by column title.
  s.calcLabels = {{"Totals", "=@SUM"}, {"Plain", "=@AVG"}, {"Spread", "=@STDEV"}};
  // The second custom row has no own rule; the third's quoted title carries a blank.
  s.calcLabelCells = {{{"E", "=@MAX"}, {"E aq", "=2*\"E\""}}, {}, {{"E aq", "=@MIN"}}};
  const std::string text = ComposeSheet(l);
  // Row numbers in the file count from 1 and rows without own rules are not written, so index 0
  // becomes ROW 1, index 1 is skipped and index 2 becomes ROW 3.
  EXPECT_NE(text.find("BEGIN_CALC_RULES\nROW 1\n\"\"E\"=@MAX\"\n\"\"E aq\"=2*\"E\"\"\nROW 3\n\"\"E "
                      "aq\"=@MIN\"\nEND_CALC_RULES\n"),
            std::string::npos)
      << text;
  ListDoc back;
  names(back, {"w1", "w2"});
  ReadMoleculeListFileData(back, text);
  // The unwritten middle row must reappear as an empty entry, otherwise the rules of ROW 3 would
  // slide onto the second custom row.
  ASSERT_EQ(back.sheet.calcLabelCells.size(), 3u);
  EXPECT_EQ(back.sheet.calcLabelCells[0].size(), 2u);
  EXPECT_EQ(back.sheet.calcLabelCells[0][1].name, "E aq");
  EXPECT_EQ(back.sheet.calcLabelCells[0][1].rule, "=2*\"E\"");
  EXPECT_TRUE(back.sheet.calcLabelCells[1].empty());
  EXPECT_EQ(back.sheet.calcLabelCells[2][0].rule, "=@MIN");
  EXPECT_EQ(ComposeSheet(back), text);

  // A file written before custom rows kept own rules (an empty section, or none at all), and
  // damaged row lines: the rows and their row rules open, the stray lines are skipped.
  const std::string rules =
      text.substr(text.find("BEGIN_CALC_RULES"), text.find("END_CALC_RULES") - text.find("BEGIN_CALC_RULES"));
  // The damaged case gives a cell before any ROW line, row numbers 0, 4 and x, which fit none of
  // the three rows, and an unquoted cell under a good ROW 2. None of them leaves a rule. In the
  // last case the blanks around a good cell are ignored.
  const struct {
    const char* section;
    size_t rowsWithRules;
  } cases[] = {
      {"BEGIN_CALC_RULES\n", 0},
      {"", 0},
      {"BEGIN_CALC_RULES\n\"\"E\"=@MAX\"\nROW 0\n\"\"E\"=1\"\nROW 4\n\"\"E\"=2\"\nROW x\n\"\"E\"=3\"\nROW "
       "2\nE=@MAX\n",
       0},
      {"BEGIN_CALC_RULES\nROW 2\n   \"\"E\"=@MAX\"  \n", 2},
  };
  for (const auto& c : cases) {
    std::string old = text;
    // The text in rules runs up to, but not including, the end marker. A replacement that opens a
    // section therefore uses the marker still in place, while the empty one removes that line too,
    // so that the file has no such section at all.
    old.replace(old.find("BEGIN_CALC_RULES"),
                rules.size() + (c.section[0] ? 0 : std::strlen("END_CALC_RULES\n")), c.section);
    ListDoc o;
    names(o, {"w1", "w2"});
    o.sheet.calcLabelCells = {{{"stale", "=1"}}};  // what the list held before is replaced
    ReadMoleculeListFileData(o, old);
    EXPECT_EQ(o.sheet.calcLabels.size(), 3u) << c.section;
    EXPECT_EQ(o.sheet.calcLabels[2].rule, "=@STDEV") << c.section;
    // The vector reaches only as far as the last row that has a rule: a rule for ROW 2 alone gives
    // size 2 with an empty first entry, and no rules give size 0 although three custom rows exist.
    EXPECT_EQ(o.sheet.calcLabelCells.size(), c.rowsWithRules) << c.section;
    if (c.rowsWithRules) {
      EXPECT_TRUE(o.sheet.calcLabelCells[0].empty());
      ASSERT_EQ(o.sheet.calcLabelCells[1].size(), 1u);
      EXPECT_EQ(o.sheet.calcLabelCells[1][0].rule, "=@MAX");
    }
    EXPECT_EQ(order(o), (std::vector<std::string>{"w1", "w2"}));
  }
}

TEST(ListPackage, SavedListsOpenInSheetOrderAndEmptyMoleculesGo) {
  qvtest::TempDir dir("qv-list");
  ListDoc l;
  l.path = (dir.path() / "set.qlst").string();
  names(l, {"water", "ammonia", "hf"});
  // A molecule without atoms, saved once by this run: its file goes with it.
  MolDoc* empty = l.Add();
  SetMoleculeName(empty->molecule(), "nothing");
  empty->savePath = l.path + "/nothing.qmol";
  fs::create_directories(l.path);
  qvtest::writeFile(empty->savePath, "old");
  empty->path = empty->savePath;
  // Decides what becomes of the file of an atomless molecule. With the flag set the save deletes
  // nothing.qmol, while "older", which also has no atoms but lacks the flag, keeps its file.
  empty->createdThisRun = true;
  MolDoc* kept = l.Add();
  SetMoleculeName(kept->molecule(), "older");
  kept->savePath = l.path + "/older.qmol";
  kept->path = kept->savePath;
  qvtest::writeFile(kept->path, "made elsewhere");
  ASSERT_EQ(SaveListContainer(l), 0);
  for (const char* f : {"listoutput", "sheet", "Contents/Info.plist", "water.qmol", "ammonia.qmol", "hf.qmol", "older.qmol"})
    EXPECT_TRUE(fs::exists(fs::path(l.path) / f)) << f;
  EXPECT_FALSE(fs::exists(fs::path(l.path) / "nothing.qmol"));
  // Both atomless molecules leave the list, whether or not their files stay on disk.
  EXPECT_EQ(l.molecules.size(), 3u);
  EXPECT_EQ(qvtest::readFile(fs::path(l.path) / "older.qmol"), "made elsewhere");  // not ours to delete
  // Taken away by hand so that the folder holds just the three real molecules when it is opened
  // again.
  fs::remove(fs::path(l.path) / "older.qmol");

  ListDoc back;
  ASSERT_EQ(OpenListContainer(back, l.path), 0);
  EXPECT_EQ(order(back), (std::vector<std::string>{"water", "ammonia", "hf"}));  // the sheet's order, not the name order
  EXPECT_EQ(back.molecules[1]->setup.keywords, "SOPT HF 3-21G");

  // A molecule a runner holds stops the save before anything is written.
  const std::string sheetBefore = qvtest::readFile(fs::path(l.path) / "sheet");
  // A flock lock belongs to the open file, not to the process, so this second descriptor stands in
  // for a runner without a child process being started.
  const int fd = ::open((l.path + "/hf.qmol").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  back.molecules[0]->setup.keywords = "SP AM1";
  back.dirty = true;
  // Changes the order after the keywords of "water" were edited, so both the sheet and water.qmol
  // would differ if anything were written. The locked "hf" is last in the list, so the locks must
  // be checked for the whole list before the first write.
  std::swap(back.molecules[0], back.molecules[1]);
  EXPECT_EQ(SaveListContainer(back), kErrLocked);
  ::close(fd);
  EXPECT_EQ(qvtest::readFile(fs::path(l.path) / "sheet"), sheetBefore);
  EXPECT_EQ(qvtest::readFile(fs::path(l.path) / "water.qmol").find("SP AM1"), std::string::npos);
}

// Slices that moved together when the list was saved move together again when it is opened, as
// long as surface changes apply to all molecules; a slice untied before the save stays apart.
TEST(ListPackage, SharedSlicePlacementsAreSharedAgainWhenTheListOpens) {
  // The first three rows are a rotation scaled by about 1.92, the root of 1.5² + 1.2², and
  // elements 12 to 14 are the offset. The values are compared with == after reopening, so the file
  // must carry the floats without loss.
  const float moved[16] = {0, 1.5f, -1.2f, 0, 0, 1.2f, 1.5f, 0, 1.92f, 0, 0, 0, 0.25f, -0.5f, 1.0f, 1};
  const float apart[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 3, 1};
  // The two values differ only in bit 2, the one that decides whether slices are tied together on
  // opening.
  for (unsigned globals : {0x7u, 0x5u}) {
    SCOPED_TRACE(globals);
    qvtest::TempDir dir("qv-list");
    ListDoc l;
    l.path = (dir.path() / "set.qlst").string();
    names(l, {"water", "ammonia", "hf"});
    l.sheet.globals = globals;
    std::vector<surfaces::Slice*> slices;
    for (auto& d : l.molecules) {
      surfaces::Entity* e =
          surfaces::addEntity(d->surfaces, surfaces::descriptionFromRequest("slice=potential", "slice"),
                              {"slice=potential", "volume=potential resolution=medium"});
      ASSERT_TRUE(e && e->hosts[0].slice);
      slices.push_back(e->hosts[0].slice);
    }
    std::copy(moved, moved + 16, slices[0]->grid.placement->matrix);
    // Makes slice 1 use the placement of slice 0, so the matrix just copied there holds for both.
    // Slice 2 keeps a placement of its own.
    surfaces::sharePlacement(*slices[1], *slices[0]);
    std::copy(apart, apart + 16, slices[2]->grid.placement->matrix);
    ASSERT_EQ(SaveListContainer(l), 0);

    ListDoc back;
    ASSERT_EQ(OpenListContainer(back, l.path), 0);
    ASSERT_EQ(back.current, 0);
    std::vector<surfaces::Slice*> read;
    for (auto& d : back.molecules) {
      ASSERT_EQ(d->surfaces.entities.size(), 1u);
      read.push_back(d->surfaces.entities[0]->hosts[0].slice);
    }
    for (int i : {0, 1})
      EXPECT_TRUE(std::equal(moved, moved + 16, read[size_t(i)]->grid.placement->matrix)) << i;
    EXPECT_TRUE(std::equal(apart, apart + 16, read[2]->grid.placement->matrix));
    const bool tied = globals & 2;
    // Compares the pointers, not the numbers: the matrices of the first two agree in both rounds,
    // but only with bit 2 set do they have to be one object.
    EXPECT_EQ(read[1]->grid.placement == read[0]->grid.placement, tied);
    EXPECT_NE(read[2]->grid.placement, read[0]->grid.placement);
    if (!tied) continue;
    // Tied: the current molecule's slice moves the other one with it.
    read[0]->grid.placement->matrix[12] = 4;
    EXPECT_EQ(read[1]->grid.placement->matrix[12], 4);
    EXPECT_EQ(read[2]->grid.placement->matrix[12], 0);
  }
}

// Every molecule of a list gets a file of its own, whatever its name: blank names (RDKit writes a
// blank title for a molecule without a name), names that differ only in case, names too long for
// a file. The names are given in list order, the first molecule of a name keeps it, and the
// molecule's own name and title survive the save and the reopening.
TEST(ListPackage, EveryMoleculeIsSavedUnderANameOfItsOwn) {
  const std::string longName(300, 'x'), accents = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xc3\xa9";  // 400 bytes of two-byte characters
    return s;
  }();
  // names are given to the molecules in list order, and files are the expected file names without
  // ".qmol". "a 2" is already taken in the third case, so the second "a" moves on to 3. Names are
  // cut at 243 bytes with the number included, hence 241 + " 2". With two-byte characters 243
  // would split one, so 242 remain.
  const struct {
    const char* what;
    std::vector<std::string> names, files;
  } cases[] = {
      {"blank", {"", "", ""}, {"untitled", "untitled 2", "untitled 3"}},
      {"repeated", {"aspirin", "aspirin", "ASPIRIN"}, {"aspirin", "aspirin 2", "ASPIRIN 3"}},
      {"a number already taken", {"a 2", "a", "a"}, {"a 2", "a", "a 3"}},
      {"no file name", {"a/b", ".hidden", ".."}, {"a_b", "_hidden", "untitled"}},
      {"too long", {longName, longName}, {std::string(243, 'x'), std::string(241, 'x') + " 2"}},
      {"cut between characters", {accents}, {accents.substr(0, 242)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir("qv-list");
    ListDoc l;
    l.path = (dir.path() / "set.qlst").string();
    for (const std::string& n : c.names) {
      MolDoc* d = l.Add();
      doctest::makeWater(*d);
      SetMoleculeName(d->molecule(), n.c_str());
      // With no title set, the title checked after reopening can only come from the name the
      // molecule had when it was saved.
      d->title.clear();
    }
    ASSERT_EQ(SaveListContainer(l), 0);
    ListDoc back;
    ASSERT_EQ(OpenListContainer(back, l.path), 0);
    EXPECT_EQ(order(back), c.files);
    ASSERT_EQ(back.molecules.size(), c.names.size());
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_TRUE(fs::exists(fs::path(l.path) / (c.files[i] + ".qmol"))) << i;
      // The record's name becomes the file's name, and the title carries the name given at first,
      // even one that could not be a file name, such as "a/b". A blank name has nothing to carry,
      // so the title is the file's name.
      EXPECT_EQ(back.molecules[i]->title, c.names[i].empty() ? c.files[i] : c.names[i]) << i;
    }
  }
}

TEST(ListPackage, TwoFilesOfOneNameAndAFolderWithoutMolecules) {
  qvtest::TempDir dir("qv-list");
  MolDoc w;
  doctest::makeWater(w);
  w.savePath = (dir.path() / "a.qmol").string();
  ASSERT_EQ(SaveMacQuorvelFile(w), 0);
  // A copy without the suffix: "a.qmol" and "a" both stand for a molecule named "a", and the
  // folder is refused rather than one of them chosen.
  fs::copy_file(dir.path() / "a.qmol", dir.path() / "a");
  ListDoc l;
  EXPECT_EQ(OpenListContainer(l, dir.path().string()), kErrExists);
  qvtest::TempDir none("qv-list");
  qvtest::writeFile(none.path() / "notes.txt", "hello\n");
  ListDoc e;
  EXPECT_EQ(OpenListContainer(e, none.path().string()), kErrCancelled);
}

// One molecule file that does not open leaves the list open on the others, names the file and
// why, and keeps it: a molecule added under its name is saved beside it, not over it.
TEST(ListPackage, ADamagedMemberIsNamedAndKeptWhileTheOthersOpen) {
  // The section table takes up the first 256 bytes of a molecule file, so 300 bytes keep the table
  // and the start of the first section, and 40 end inside the table itself.
  const struct {
    const char* what;
    std::size_t keep;  // bytes of a saved molecule file kept; 0: text no reader knows
  } cases[] = {{"cut short", 300}, {"cut to its header", 40}, {"not a molecule", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qvtest::TempDir dir("qv-list");
    ListDoc l;
    l.path = (dir.path() / "three.qlst").string();
    names(l, {"alpha", "beta", "gamma"});
    ASSERT_EQ(SaveListContainer(l), 0);
    const fs::path damaged = fs::path(l.path) / "beta.qmol";
    const std::string whole = qvtest::readFile(damaged);
    const std::string bytes = c.keep ? whole.substr(0, c.keep) : std::string("no molecule in here\n");
    qvtest::writeFile(damaged, bytes);

    ListDoc back;
    // The status is 0 although a member failed. The failure is reported through unopened, so a
    // caller has to look there as well.
    ASSERT_EQ(OpenListContainer(back, l.path), 0);
    EXPECT_EQ(order(back), (std::vector<std::string>{"alpha", "gamma"}));
    ASSERT_EQ(back.unopened.size(), 1u);
    EXPECT_EQ(back.unopened[0].file, "beta.qmol");
    const std::string message = qv::documents::UnopenedMessage(back);
    EXPECT_NE(message.find("\"beta.qmol\""), std::string::npos) << message;
    EXPECT_NE(message.find("could not be opened: "), std::string::npos) << message;
    EXPECT_NE(message.find("move it out of the list's folder"), std::string::npos) << message;

    // The new molecule takes the very name of the damaged file, which is not in the list but still
    // in the folder. The save must count that name as taken and go on to "beta 2".
    MolDoc* added = back.Add();
    doctest::makeWater(*added);
    SetMoleculeName(added->molecule(), "beta");
    back.dirty = true;
    ASSERT_EQ(SaveListContainer(back), 0);
    EXPECT_EQ(qvtest::readFile(damaged), bytes);
    EXPECT_TRUE(fs::exists(fs::path(l.path) / "beta 2.qmol"));
  }
  // Nothing opens: the first file's status, every file named.
  qvtest::TempDir dir("qv-list");
  qvtest::writeFile(dir.path() / "a.qmol", "junk\n");
  qvtest::writeFile(dir.path() / "b.qmol", "junk\n");
  ListDoc none;
  // With no molecule to show, the open itself fails, unlike in the loop above where two good
  // members were enough for status 0.
  EXPECT_NE(OpenListContainer(none, dir.path().string()), 0);
  EXPECT_EQ(none.unopened.size(), 2u);
}

}  // namespace

// MDL molfiles and SD files: the connection-table cases that decide what a molecule becomes, and
// round trips through our writer.
#include <clocale>

#include "formats_fixture.h"
#include "qv/formats/mdl.h"

using qv::formats::CMDLsd;
using qv::formats::CStream;
using qv::formats::DumpMolecule;
using qv::formats::MolList;
using qv::formats::SDItem;
using qv::formats::SetMoleculeName;
using qv::formats::kErrBadRecord;
using qv::formats::kErrRead;
using qv::formats::kErrStrayReturn;
using qv::molecule::CFraction;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kUnsetCharge;

using namespace qv;

namespace {

// Puts the three header lines in front, so counts is the fourth line, where the reader looks for
// it. Passing end as false leaves out the closing line to imitate a file that is cut short.
std::string molfile(const std::string& counts, const std::vector<std::string>& body, bool end = true) {
  std::string t = "name\n  test      0101010000 3D\n\n" + counts + "\n";
  for (const auto& l : body) t += l + "\n";
  if (end) t += "M  END\n";
  return t;
}

// The atom and bond lines are read by column, so the spacing in these strings is part of the data.
// Change a number only within its own width.
const char* kC = "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
const char* kO = "    1.2000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0";
const char* kCounts2 = "  2  1  0  0  0  0  0  0  0  0999 V2000";

TEST(MdlRead, CountsAtomsBondsAndPropertyLines) {
  struct Case {
    const char* what;
    std::string text;
    int status;
    int bondType;      // of the first bond, -1 for none
    int charge;        // of atom 1 (numerator; 32767 unset)
    int mass;          // of atom 1
  };
  // The two numbers after the symbol are a mass difference of 1, giving 12 + 1 = 13, and charge
  // code 3, which reads as +1. The rows below then override one of them and check that the other
  // stays.
  const std::string cCharge3 = "    0.0000    0.0000    0.0000 C   1  3  0  0  0  0  0  0  0  0  0  0";
  // For a row with a nonzero status only the status is compared, so its other numbers have no
  // effect. In the row with the CHG entry past the atoms, atom 9 ends the line, and the following
  // entry for atom 1 is not applied either: its charge stays unset rather than +2. File bond type
  // 4 becomes type 5 in the model.
  const std::vector<Case> cases = {
      {"double bond", molfile(kCounts2, {kC, kO, "  1  2  2  0"}), 0, 2, kUnsetCharge, 12},
      {"no M  END", molfile(kCounts2, {kC, kO, "  1  2  2  0"}, false), kErrBadRecord, 2, kUnsetCharge, 12},
      {"CHG line after code wins", molfile(kCounts2, {cCharge3, kO, "  1  2  1  0", "M  CHG  1   1  -1"}), 0, 1, -1, 13},
      {"ISO line sets mass", molfile(kCounts2, {cCharge3, kO, "  1  2  1  0", "M  ISO  1   1  14"}), 0, 1, 1, 14},
      {"aromatic type 4", molfile(kCounts2, {kC, kO, "  1  2  4  0"}), 0, 5, kUnsetCharge, 12},
      {"query type 8 reads single", molfile(kCounts2, {kC, kO, "  1  2  8  0"}), 0, 1, kUnsetCharge, 12},
      {"bond to absent atom skipped", molfile(kCounts2, {kC, kO, "  1  9  1  0"}), 0, -1, kUnsetCharge, 12},
      {"bond to atom 0 skipped", molfile(kCounts2, {kC, kO, "  0  1  1  0"}), 0, -1, kUnsetCharge, 12},
      {"bond to itself skipped", molfile(kCounts2, {kC, kO, "  1  1  1  0"}), 0, -1, kUnsetCharge, 12},
      {"CHG entry past atoms ends the line", molfile(kCounts2, {kC, kO, "  1  2  1  0", "M  CHG  2   9   1   1   2"}), 0, 1, kUnsetCharge, 12},
      {"short counts line", molfile("  2  1", {kC, kO}), kErrBadRecord, -1, 0, 0},
      {"atoms missing", molfile(kCounts2, {kC}, false), kErrBadRecord, -1, 0, 0},
      // A lone CR ends a line: in the title it shifts the counts line; said as what it is.
      {"CR in the title", "na\rme" + molfile(kCounts2, {kC, kO, "  1  2  2  0"}).substr(4), kErrStrayReturn, -1, 0, 0},
      {"CR LF line ends", "name\r\n" + molfile(kCounts2, {kC, kO, "  1  2  2  0"}).substr(5), 0, 2, kUnsetCharge, 12},
      {"line past the limit", molfile(kCounts2, {kC + std::string(1100, ' '), kO, "  1  2  2  0"}), kErrRead, -1, 0, 0},
      {"V3000 atom with CHG and MASS",
       molfile("  0  0  0  0  0  0  0  0  0  0999 V3000",
               {"M  V30 BEGIN CTAB", "M  V30 COUNTS 2 1 0 0 0", "M  V30 BEGIN ATOM", "M  V30 1 N 0 0 0 0 CHG=1 MASS=15",
                "M  V30 2 C 1.4 0 0 0", "M  V30 END ATOM", "M  V30 BEGIN BOND", "M  V30 1 1 1 2", "M  V30 2 1 1 7",
                "M  V30 END BOND", "M  V30 END CTAB"}),
       0, 1, 1, 15},
      {"V3000 continued line",
       molfile("  0  0  0  0  0  0  0  0  0  0999 V3000",
               {"M  V30 BEGIN CTAB", "M  V30 BEGIN ATOM", "M  V30 1 N 0 0 -", "M  V30 0 0 CHG=-1", "M  V30 2 C 1.4 0 0 0",
                "M  V30 END ATOM", "M  V30 BEGIN BOND", "M  V30 1 3 1 2", "M  V30 END BOND", "M  V30 END CTAB"}),
       0, 3, -1, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MolList list;
    const int st = readText(c.text, "sdf", list);
    EXPECT_EQ(st, c.status);
    if (c.status != 0) continue;
    ASSERT_EQ(list.Count(), 1);
    const StructureRecord* s = list[0]->mainStructure;
    ASSERT_GE(s->centerCount, 1);
    // -1 stands for no bond at all, so links[0] must not be touched in that case.
    if (c.bondType < 0) EXPECT_EQ(s->linkCount, 0);
    else {
      ASSERT_EQ(s->linkCount, 1);
      EXPECT_EQ(s->links[0]->type, c.bondType);
    }
    // A charge column of 0 leaves the charge unset, which is a different value from a charge of
    // zero.
    EXPECT_EQ(s->centers[0]->formalCharge.numerator, c.charge);
    EXPECT_EQ(s->centers[0]->massNumber, c.mass);
  }
}

TEST(MdlRead, SdNamesAndDataItems) {
  const std::string body = molfile(kCounts2, {kC, kO, "  1  2  2  0"});
  // Replaces the title with an empty line instead of removing it; with one header line less, the
  // counts line would be looked for in the wrong place.
  const std::string noName = "\n" + body.substr(body.find('\n') + 1);
  struct Case {
    std::string text, name;
    std::vector<SDItem> items;
  };
  // A data item names the molecule only when the title line is empty, and product_name wins over
  // name. The items are kept in either case. A value over several lines is joined without a
  // separator, ab and cd giving abcd. A quote is escaped in the stored rule but not in the name.
  const std::vector<Case> cases = {
      {noName + "> <name>\naspirin\n\n$$$$\n", "aspirin", {{"name", "='aspirin'"}}},
      {noName + "> <name>\nx\n\n> <product_name>\nwins\n\n$$$$\n", "wins", {{"name", "='x'"}, {"product_name", "='wins'"}}},
      {noName + ">  <note> (1)\nab\ncd\n\n$$$$\n", "", {{"note", "='abcd'"}}},
      {noName + "> <name>\nO'Brien\n\n$$$$\n", "O'Brien", {{"name", "='O\\'Brien'"}}},
      {body + "> <name>\nignored\n\n$$$$\n", "name", {{"name", "='ignored'"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MolList list;
    ASSERT_EQ(readText(c.text, "sdf", list), 0);
    // The name may be null, and a std::string must not be built from a null pointer.
    EXPECT_EQ(list[0]->name ? std::string(list[0]->name) : "", c.name);
    ASSERT_EQ(list.Items(0).size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(list.Items(0)[i].name, c.items[i].name);
      EXPECT_EQ(list.Items(0)[i].rule, c.items[i].rule);
    }
  }
}

// A molecule of n carbons in a chain, with what the writer must carry.
void chain(MolList& list, int n) {
  MoleculeRecord* m = list.Add();
  SetMoleculeName(m, "chain");
  CenterRecord* prev = nullptr;
  // The coordinates are multiples of a quarter, which four decimals hold exactly, so rounding
  // cannot disturb a comparison after a round trip.
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = insertAtom(m, nullptr, 6, 4, 0, 1.5 * i, 0.25 * (i % 2), -0.5);
    if (prev) insertLink(m, prev, a, 1);
    prev = a;
  }
}

TEST(MdlWrite, FormChosenByCountsAndRoundTrip) {
  // The atom count has three columns in the V2000 counts line, so 999 is the last size that fits
  // and 1000 needs the V3000 form. The small chain covers the ordinary case.
  for (int n : {3, 999, 1000}) {
    SCOPED_TRACE(n);
    MolList list;
    chain(list, n);
    CenterRecord* first = atomOf(list, 0, 0);
    first->formalCharge = CFraction{-2, 1};
    first->massNumber = 13;
    atomOf(list, 0, 1)->formalCharge = CFraction{5, 1};  // only M  CHG carries it
    const std::string text = writeText(list, "sdf");
    EXPECT_EQ(text.find("V3000") != std::string::npos, n > 999);
    MolList back;
    ASSERT_EQ(readText(text, "sdf", back), 0);
    // Comparing the two dumps checks the molecule as a whole, so whatever the dump shows must come
    // back the same in both forms.
    EXPECT_EQ(DumpMolecule(back[0]), DumpMolecule(list[0]));
  }
}

TEST(MdlWrite, LeavesOutWhatItCannotCarry) {
  MolList list;
  MoleculeRecord* m = list.Add();
  CenterRecord* fe = insertAtom(m, nullptr, 26, 0, 0, 0, 0, 0);
  // Atomic number 0 makes this a ligand point, which gets no atom line. It sits between the two
  // real atoms on purpose: the carbon moves up from third to second, and the bond has to follow
  // the new numbering.
  CenterRecord* lp = insertAtom(m, nullptr, 0, 7, 0, 1, 0, 0);
  CenterRecord* c = insertAtom(m, nullptr, 6, 0, 0, 2, 0, 0);
  // This bond disappears together with the ligand point and is not counted as a separate loss,
  // which is why dropped is 3 and not 4.
  insertLink(m, fe, lp, 0);
  insertLink(m, fe, c, 4);  // quadruple writes as single
  c->formalCharge = CFraction{1, 2};
  CStream st;
  // The writer is used directly here because the test needs its dropped counter, which writeText
  // does not hand back.
  CMDLsd w;
  w.WriteSDfile(st, m);
  EXPECT_EQ(w.dropped, 3);  // the ligand point, the quadruple bond, the half charge
  MolList back;
  ASSERT_EQ(readText(st.Text(), "sdf", back), 0);
  const StructureRecord* s = back[0]->mainStructure;
  ASSERT_EQ(s->centerCount, 2);
  ASSERT_EQ(s->linkCount, 1);
  EXPECT_EQ(s->links[0]->type, 1);
  // The half charge is left out entirely, not rounded to 0 or 1 and written.
  EXPECT_FALSE(CenterHasFormalCharge(s->centers[1]));
}

TEST(MdlWrite, PropertyLinesHoldEightEntries) {
  MolList list;
  chain(list, 10);
  // Gives all ten atoms a charge, -1 on odd atom numbers and +1 on even ones. At eight entries to
  // a line that makes one full line and one with the remaining two.
  for (int i = 0; i < 10; ++i) atomOf(list, 0, i)->formalCharge = CFraction{i % 2 ? 1 : -1, 1};
  const std::string text = writeText(list, "sdf");
  EXPECT_NE(text.find("M  CHG  8   1  -1   2   1   3  -1   4   1   5  -1   6   1   7  -1   8   1\n"), std::string::npos);
  EXPECT_NE(text.find("M  CHG  2   9  -1  10   1\n"), std::string::npos);
}

TEST(MdlNumbers, CLocaleWhateverLcNumeric) {
  // A decimal comma locale must not change what is read or written.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the buffer that old points to.
  const std::string saved = old ? old : "C";
  // The second locale is tried only if the first is not installed. When both fail, the locale is
  // unchanged and the test can be skipped without restoring anything.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no decimal-comma locale installed";
  MolList list;
  // EXPECT rather than ASSERT: a fatal failure would return before the locale is restored and
  // leave the comma locale to the tests that follow.
  EXPECT_EQ(readText(molfile(kCounts2, {kC, kO, "  1  2  2  0"}), "sdf", list), 0);
  const std::string text = writeText(list, "sdf");
  // Restored before the checks, so that these and later tests run under the former locale.
  std::setlocale(LC_NUMERIC, saved.c_str());
  // A parser that followed the comma locale would stop at the point in 1.2000 and give 1.
  EXPECT_DOUBLE_EQ(atomOf(list, 0, 1)->x, 1.2);
  EXPECT_NE(text.find("    1.2000    0.0000    0.0000 O "), std::string::npos);
}

}  // namespace

// The property dictionary: adding by class, replacing by name without regard to case, labels from
// fixed-width blocks, getters with their index rules, sparse pairs, appends and removal.
#include "io_fixture.h"

#include "qv/io/prop_dict.h"

using qv::io::addAtomPairProperty;
using qv::io::addFixedProperty;
using qv::io::addProperty;
using qv::io::addVibrationProperty;
using qv::io::appendPropArray;
using qv::io::appendPropRow;
using qv::io::deleteDprop;
using qv::io::deleteProp;
using qv::io::deletePropDict;
using qv::io::findProp;
using qv::io::fixedPropertyReal;
using qv::io::fixedPropertyText;
using qv::io::globalPropDict;
using qv::io::propDGetDouble;
using qv::io::propDGetTaggedVal;
using qv::io::propDGetValue;
using qv::io::PropDict;
using qv::io::PropEntry;
using qv::io::propGetCount;

using namespace qv;

using iotest::IoTest;

namespace {

// Follows the owning `next` links from the head, so comparing the result with a list checks order
// and the absence of extra entries as well as the names. A null head gives an empty vector.
std::vector<std::string> names(const PropEntry* e) {
  std::vector<std::string> n;
  for (; e != nullptr; e = e->next.get()) n.emplace_back(e->name);
  return n;
}

// Returns the pointer and not the value, so a test can tell a miss (null) from a stored zero and
// can check that two index orders reach the same element.
const double* number(const char* name, int row, int col, int sub = 1, const PropEntry* first = nullptr) {
  std::int32_t isText = 0;
  const void* p = propDGetValue(name, &isText, row, col, sub, first);
  EXPECT_EQ(isText, 0);
  return static_cast<const double*>(p);
}

// A miss becomes "<null>" before the flag is checked, since building a std::string from a null
// pointer is undefined. The flag starts at 0, so the getter itself has to set it to 1.
std::string text(const char* name, int row, int col, int sub = 1) {
  std::int32_t isText = 0;
  const void* p = propDGetValue(name, &isText, row, col, sub, nullptr);
  if (p == nullptr) return "<null>";
  EXPECT_EQ(isText, 1);
  return static_cast<const char*>(p);
}

TEST_F(IoTest, AddingReplacesAnEntryOfTheSameNameInItsPlace) {
  const double a = 1.0, b = 2.0, c = 3.0;
  addProperty("Energy", 1, 1, 1, &a, nullptr);
  addProperty("DIPOLE_X", 1, 1, 1, &b, nullptr);
  addProperty("ENERGY", 1, 1, 1, &c, nullptr);
  // The third add takes over the first slot, so ENERGY stays ahead of DIPOLE_X, and the name now
  // has the spelling of the latest call.
  EXPECT_EQ(names(globalPropDict()), (std::vector<std::string>{"ENERGY", "DIPOLE_X"}));
  EXPECT_DOUBLE_EQ(propDGetDouble("energy", 1, 1, 1, nullptr), 3.0);
  EXPECT_EQ(findProp("eNeRgY", nullptr), globalPropDict());
  EXPECT_EQ(findProp(nullptr, nullptr), nullptr);
  // The counter follows calls, not entries: three adds have left two entries.
  EXPECT_EQ(qv::io::globalProperties.adds, 3);
  // An unknown class warns and still removes the entry of that name.
  const std::int32_t one = 1, twelve = 12;
  // Counts and class go in by pointer. The last two arguments are the length of the name (8 for
  // DIPOLE_X) and the width of one label, 0 here because no labels are given.
  addFixedProperty("DIPOLE_X", &one, &one, &twelve, &b, nullptr, 8, 0);
  EXPECT_EQ(out(), " WARNING: unknown property class 12\n");
  EXPECT_EQ(names(globalPropDict()), (std::vector<std::string>{"ENERGY"}));
  // The given dictionary, not the global one.
  PropDict mine;
  addToPropArc(&mine, "LOCAL", 1, 1, 1, &a, nullptr);
  addPropertyTo("LOCAL2", 1, 1, 1, &b, nullptr, &mine);
  EXPECT_EQ(names(mine.get()), (std::vector<std::string>{"LOCAL", "LOCAL2"}));
  EXPECT_EQ(findProp("LOCAL", nullptr), nullptr);
  EXPECT_DOUBLE_EQ(propDGetDouble("LOCAL2", 1, 1, 1, mine.get()), 2.0);
}

TEST_F(IoTest, FixedWidthNamesAndLabels) {
  const std::int32_t three = 3, one = 1, seven = 7, six = 6;
  // The 20-character name is cut at its first blank, which drops "xyz". The labels are read as
  // three blocks of 8, so the ninth character of the last one, at position 25, is left out; the
  // trailing blanks of "C1" and "AB" go too.
  addFixedProperty("CHARGE         xyz  ", &three, &one, &seven, nullptr, "C1      AB      N12345678", 20, 8);
  const PropEntry* e = findProp("CHARGE", nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "CHARGE");
  EXPECT_EQ(e->labels, (std::vector<std::string>{"C1", "AB", "N1234567"}));
  EXPECT_EQ(e->byAtom, 1);
  // A label beginning with white space keeps its blanks.
  addFixedProperty("T", &one, &one, &six, nullptr, "  x y   ", 1, 8);
  EXPECT_EQ(text("T", 1, 1), "  x y   ");
  // Class 77: one block of `columns`-character texts, stored by atom with one column.
  const std::int32_t four = 4, c77 = 77;
  // The label width passed is 0, so the piece length comes from the column count: 12 characters in
  // 3 rows of 4. Class 77 exists only in the call; the entry is stored as class 7.
  addFixedProperty("PIECES", &three, &four, &c77, nullptr, "ABCDEFGHIJKL", 6, 0);
  e = findProp("PIECES", nullptr);
  EXPECT_EQ(e->cls, 7);
  EXPECT_EQ(e->columns, 1);
  EXPECT_EQ(e->labels, (std::vector<std::string>{"ABCD", "EFGH", "IJKL"}));
  // Arrays of texts, one text, no source.
  const char* words[] = {"alpha", "beta"};
  // The last argument is an array of string pointers for class 8 but a plain string for class 6
  // below, so the class passed must match the kind of source.
  addProperty("WORDS", 1, 2, 8, nullptr, words);
  EXPECT_EQ(text("WORDS", 1, 2), "beta");
  addProperty("NAME", 1, 1, 6, nullptr, "water");
  EXPECT_EQ(text("NAME", 1, 1), "water");
  addProperty("NOLABEL", 1, 1, 8, nullptr, nullptr);
  // The expected text is two question marks, "-error-" and two more. The backslashes keep the
  // first three characters from being read as the trigraph for "~".
  EXPECT_EQ(text("NOLABEL", 1, 1), "?\?-error-?\?");
}

TEST_F(IoTest, GettersTakeSingleRowsAndColumnsTransposed) {
  const double v[5] = {1, 2, 3, 4, 5};
  addProperty("COL", 5, 1, 4, v, nullptr);
  addProperty("ROW", 1, 5, 4, v, nullptr);
  addProperty("MAT", 2, 2, 4, v, nullptr);
  // Compares addresses, so the swapped indexes must reach the same stored element and not just an
  // equal value.
  EXPECT_EQ(number("COL", 3, 1), number("COL", 1, 3));
  EXPECT_DOUBLE_EQ(*number("COL", 1, 3), 3.0);
  EXPECT_DOUBLE_EQ(*number("ROW", 4, 1), 4.0);
  EXPECT_DOUBLE_EQ(*number("MAT", 2, 1), 3.0);  // row by row
  // The swap is for entries with a single row or column. MAT has two of each, so column 3 is
  // simply out of range.
  EXPECT_EQ(number("MAT", 1, 3), nullptr);
  EXPECT_EQ(number("COL", 6, 1), nullptr);
  EXPECT_EQ(number("MISSING", 1, 1), nullptr);
  // The flag starts at 5 so that the 0 expected below proves it was written.
  std::int32_t isText = 5, cols = 0, cls = 0;
  EXPECT_EQ(propGetCount("MAT", &isText, &cols, &cls, nullptr), 2);
  EXPECT_EQ(isText, 0);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(cls, 4);
  addProperty("LABEL", 1, 1, 6, nullptr, "some text");
  EXPECT_EQ(propGetCount("LABEL", &isText, &cols, &cls, nullptr), 1);
  EXPECT_EQ(isText, 1);
  // A text entry read as a number gives 0.0, so this getter alone can't tell it from a stored
  // zero.
  EXPECT_EQ(propDGetDouble("LABEL", 1, 1, 1, nullptr), 0.0);
  EXPECT_EQ(propGetCount("NONE", &isText, &cols, &cls, nullptr), 0);
  // The fixed-width getters.
  const std::int32_t r = 2, c = 2, s = 1;
  // The 9 covers the padding blanks, which are ignored in the lookup. Row 2, column 2 of {1, 2, 3,
  // 4} stored row by row is the fourth value.
  EXPECT_DOUBLE_EQ(fixedPropertyReal("MAT      ", &r, &c, &s, 9), 4.0);
  char buf[16];
  std::int32_t n = -1;
  // The buffer length is 4, so "some text" is cut to "some", and n reports the 4 characters
  // delivered, not the full 9.
  fixedPropertyText("LABEL", &s, &s, &s, buf, &n, 5, 4);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(buf, 4), "some");
  // The marker value shows that a numeric entry fills the buffer with digits but leaves n alone,
  // while the missing name below sets it to 0.
  n = 99;
  fixedPropertyText("MAT", &r, &c, &s, buf, &n, 3, 16);
  EXPECT_EQ(n, 99);
  EXPECT_EQ(std::string(buf, 8), "4.000000");
  fixedPropertyText("NOPE", &r, &c, &s, buf, &n, 4, 16);
  EXPECT_EQ(n, 0);
  // The reader's atom count answers for a missing ORIGINAL_ATOM_COUNT.
  EXPECT_EQ(number("ORIGINAL_ATOM_COUNT", 1, 1), nullptr);
  qv::io::globalProperties.byAtomRows = 6;
  ASSERT_NE(number("ORIGINAL_ATOM_COUNT", 1, 1), nullptr);
  EXPECT_DOUBLE_EQ(*number("ORIGINAL_ATOM_COUNT", 1, 1), 6.0);
}

TEST_F(IoTest, SparseAtomPairs) {
  // 5 x 5, column by column: only |x| > 0.1 off the diagonal is kept.
  std::vector<double> m(25, 0.05);
  // Maps row and column counted from 1 to the column-by-column index: at(5, 2) is (2 - 1) * 5 + (5
  // - 1) = 9.
  auto at = [&](int row, int col) -> double& { return m[static_cast<std::size_t>((col - 1) * 5 + (row - 1))]; };
  at(5, 2) = 0.7;
  at(3, 1) = -0.4;
  at(2, 5) = 99.0;  // above the diagonal: not read
  const std::int32_t atoms = 5, format = 1, bad = 2;
  const double threshold = 0.1;
  addAtomPairProperty("BOND_ORDER", m.data(), &atoms, &threshold, &format, 10);
  const PropEntry* e = findProp("BOND_ORDER", nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->cls, 3);
  EXPECT_EQ(e->count, 2);
  // Partners of atom i, counted from 0, lie from rowStart[i] up to but not including rowStart[i +
  // 1]. Atom 0 has slot 0 (partner 2) and atom 1 has slot 1 (partner 4); the other ranges are
  // empty. Five atoms therefore need six starts.
  EXPECT_EQ(e->rowStart, (std::vector<std::int32_t>{0, 1, 2, 2, 2, 2}));
  EXPECT_EQ(e->partner, (std::vector<std::int32_t>{2, 4}));
  EXPECT_EQ(number("BOND_ORDER", 2, 5), number("BOND_ORDER", 5, 2));
  EXPECT_DOUBLE_EQ(*number("BOND_ORDER", 5, 2), 0.7);
  EXPECT_DOUBLE_EQ(*number("BOND_ORDER", 1, 3), -0.4);
  // This pair held 0.05 and was dropped, so it reads as null and not as zero.
  EXPECT_EQ(number("BOND_ORDER", 1, 2), nullptr);
  EXPECT_EQ(number("BOND_ORDER", 1, 6), nullptr);
  EXPECT_EQ(number("BOND_ORDER", 1, 3, 2), nullptr);
  addAtomPairProperty("BOND_ORDER", m.data(), &atoms, &threshold, &bad, 10);
  EXPECT_EQ(out(), "ERROR: call to save pairs with unknown format\n");
  // No pair above the threshold: nothing stored, the old entry stays.
  const double high = 1000.0;
  addAtomPairProperty("BOND_ORDER", m.data(), &atoms, &high, &format, 10);
  // The unchanged pointer also shows that the call with the unknown format left the entry in
  // place.
  EXPECT_EQ(findProp("BOND_ORDER", nullptr), e);
}

TEST_F(IoTest, AppendsAndTaggedTexts) {
  appendPropArray("SERIES", 1.5, nullptr);
  appendPropArray("SERIES", 2.5, nullptr);
  const PropEntry* e = findProp("SERIES", nullptr);
  EXPECT_EQ(e->count, 2);
  EXPECT_EQ(e->values, (std::vector<double>{1.5, 2.5}));
  const double one = 4.0;
  addProperty("WAS_VALUE", 1, 1, 1, &one, nullptr);
  appendPropArray("WAS_VALUE", 7.0, nullptr);
  // Looked up afresh because the append turns the class 1 entry into class 4. The old 4.0 is not
  // carried over.
  e = findProp("WAS_VALUE", nullptr);
  EXPECT_EQ(e->cls, 4);
  EXPECT_EQ(e->values, (std::vector<double>{7.0, 0.0}));

  const double row1[2] = {1, 2}, row2[2] = {3, 4}, row3[3] = {5, 6, 7};
  EXPECT_EQ(appendPropRow("ROWS", 2, row1, nullptr), 0);
  EXPECT_EQ(appendPropRow("ROWS", 2, row2, nullptr), 0);
  // A row of 3 doesn't fit the stored width of 2: the call returns 1 and both earlier rows stay as
  // they were.
  EXPECT_EQ(appendPropRow("ROWS", 3, row3, nullptr), 1);
  e = findProp("ROWS", nullptr);
  EXPECT_EQ(e->count, 2);
  EXPECT_EQ(e->values, (std::vector<double>{1, 2, 3, 4}));

  const char* table[] = {"H1", "0.25", "x", "O2", "-0.5", "y"};
  addProperty("TAGS", 2, 3, 11, nullptr, table);
  double v = 9;
  std::string t = "junk";
  // The first column is matched against the tag, and index 1 picks the text next to it, delivered
  // both as a number and as text. A miss resets both outputs, as the checks below show.
  EXPECT_EQ(propDGetTaggedVal("TAGS", "O2", 1, &v, &t, nullptr), 1);
  EXPECT_DOUBLE_EQ(v, -0.5);
  EXPECT_EQ(t, "-0.5");
  EXPECT_EQ(propDGetTaggedVal("TAGS", "C3", 1, &v, &t, nullptr), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(t, "");
  EXPECT_EQ(propGetCount("TAGS", nullptr, nullptr, nullptr, nullptr), 2);

  const double freqs[2] = {1600.5, 3700.25}, disp[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  const std::int32_t modes = 2, per = 3;
  // Displacements are passed before frequencies, but each stored row starts with its frequency,
  // which makes 1 + 3 = 4 columns. The labels are cut every 3 characters.
  addVibrationProperty("VIBFREQ", &modes, &per, disp, freqs, "A1 B2 ", 7, 3);
  e = findProp("VIBFREQ", nullptr);
  EXPECT_EQ(e->cls, 21);
  EXPECT_EQ(e->columns, 4);
  EXPECT_EQ(e->values, (std::vector<double>{1600.5, 0.1, 0.2, 0.3, 3700.25, 0.4, 0.5, 0.6}));
  EXPECT_EQ(e->labels, (std::vector<std::string>{"A1", "B2"}));
}

TEST_F(IoTest, RemovingEntries) {
  const double a = 1;
  for (const char* n : {"A", "B", "C", "D"}) addProperty(n, 1, 1, 1, &a, nullptr);
  // A null dictionary means the global one. This removes an entry from the middle of the chain,
  // and the next call removes the tail.
  deleteDprop("b", nullptr);
  deleteProp(findProp("D", nullptr), nullptr);
  deleteProp(nullptr, nullptr);
  EXPECT_EQ(names(globalPropDict()), (std::vector<std::string>{"A", "C"}));
  PropDict other;
  deleteDprop("A", &other);  // another dictionary: the global one is untouched
  EXPECT_EQ(names(globalPropDict()).size(), 2u);
  deletePropDict(nullptr);
  EXPECT_EQ(globalPropDict(), nullptr);
  // A long dictionary goes without deep recursion.
  PropDict big;
  for (int i = 0; i < 200000; ++i) {
    auto e = std::make_unique<PropEntry>();
    e->next = std::move(big);
    big = std::move(e);
  }
  // Releasing only the head of a unique_ptr chain nests a destructor call for each entry, and
  // 200000 of them could exhaust the stack.
  deletePropDict(&big);
  EXPECT_EQ(big, nullptr);
}

}  // namespace

// The property archive: records as written, a round trip per record class, the older record
// forms, warnings for damaged records, the header across loads, stop texts, file replacement.
#include "io_fixture.h"

#include "alloc_meter.h"

#include <cmath>
#include <cstdio>

#include "qv/io/prop_archive.h"

using qv::io::addProperty;
using qv::io::addVibrationProperty;
using qv::io::finishPropertyArchive;
using qv::io::globalProperties;
using qv::io::kPropSparse;
using qv::io::kPropTagged;
using qv::io::loadPropertyArchive;
using qv::io::PropDict;
using qv::io::PropEntry;

using namespace qv;

using iotest::IoTest;

namespace {

std::string written(const PropEntry* dict) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  std::int32_t n = -5;
  writePropArc(dict, f, &n);
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

std::string record(const PropEntry* e) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  writeprop2file(f, e);
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

int readInto(const std::string& text, PropDict* dict, std::int32_t* count, const char* stop = "") {
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  const int r = parsePropArc(f, dict, count, stop);
  std::fclose(f);
  return r;
}

std::vector<std::string> names(const PropEntry* e) {
  std::vector<std::string> n;
  for (; e != nullptr; e = e->next.get()) n.emplace_back(e->name);
  return n;
}

// Same content: class, shape, numbers, texts, pairs.
void expectSame(const PropEntry& a, const PropEntry& b) {
  SCOPED_TRACE(a.name);
  EXPECT_STREQ(a.name, b.name);
  EXPECT_EQ(a.cls, b.cls);
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.columns, b.columns);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.labels, b.labels);
  EXPECT_EQ(a.rowStart, b.rowStart);
  EXPECT_EQ(a.partner, b.partner);
  EXPECT_EQ(a.byAtom, b.byAtom);
  EXPECT_STREQ(a.qualifier, b.qualifier);
  ASSERT_EQ(a.values.size(), b.values.size());
  for (std::size_t i = 0; i < a.values.size(); ++i) EXPECT_NEAR(a.values[i], b.values[i], 1e-6 * std::max(1.0, std::fabs(a.values[i])));
  EXPECT_NEAR(a.value, b.value, 1e-9 * std::max(1.0, std::fabs(a.value)));
}

TEST_F(IoTest, RecordsAsWritten) {
  PropDict d;
  const double e = -76.5;
  addToPropArc(&d, "ENERGY", 1, 1, 1, &e, nullptr);
  EXPECT_EQ(record(d.get()), "PROP VALUE ENERGY =      -76.50000000 \n");
  const double ten[10] = {12.5, 0.05, 0.0, 999000.0, -3.25, 1, 2, 3, 4, 5};
  addToPropArc(&d, "Q", 10, 1, 2, ten, nullptr);
  EXPECT_EQ(record(findProp("Q", d.get())),
            "PROP VALUE:BYATOM Q 10 BEGIN\n"
            "       12.5000000     0.050000000       0.0000000       999000.00      -3.2500000       1.0000000 \n"
            "        2.0000000       3.0000000       4.0000000       5.0000000 \n"
            "END\n");
  addToPropArc(&d, "SAY", 1, 1, 6, nullptr, "he said \"hi\"");
  EXPECT_EQ(record(findProp("SAY", d.get())), "PROP STRING SAY = \"he said \"hi\"\"\n");
  const char* quoted[] = {"a \"b\""};
  addToPropArc(&d, "QUOTED", 1, 1, 8, nullptr, quoted);
  EXPECT_EQ(record(findProp("QUOTED", d.get())), "PROP STRING QUOTED 1 BEGIN\n   \"a \\\"b\\\"\"\nEND\n");
  const double dip[3] = {0.1, -0.2, 1.5};
  addToPropArc(&d, "DIPOLE", 1, 3, 20, dip, nullptr);
  EXPECT_EQ(record(findProp("DIPOLE", d.get())), "DIPOLE\n         0.10000000     -0.20000000       1.5000000\n");
  EXPECT_EQ(written(nullptr), " Quorvel Properties Archive 117\n    \n");
  // A class the writer does not know.
  auto odd = std::make_unique<PropEntry>();
  std::strcpy(odd->name, "ODD");
  odd->cls = 9;
  EXPECT_EQ(record(odd.get()), "PROP STRING:SPARSE_ATOMPAIR ODD  ??? \n");
  EXPECT_EQ(out(), " Warning: class 9 not implemented in writeprop2file\n");
}

TEST_F(IoTest, EveryRecordClassReadsBackWhole) {
  PropDict d;
  const double e = -76.0266327341;
  addToPropArc(&d, "E_SCF", 1, 1, 1, &e, nullptr);
  addToPropArc(&d, "E_TEXT", 1, 1, 5, nullptr, "-76.0");
  addToPropArc(&d, "TITLE", 1, 1, 6, nullptr, "water at rest");
  // Four atoms: every by-atom record and the older blocks hold four rows.
  const double q[4] = {-0.8, 0.4, 0.4, 0.0};
  addToPropArc(&d, "CHARGES", 4, 1, 2, q, nullptr);
  const double m[8] = {1, 2, 3, 4, 5, 6, 7, 8.25};
  addToPropArc(&d, "MATRIX", 2, 4, 4, m, nullptr);
  addToPropArc(&d, "PAIRS3", 4, 2, 4, m, nullptr);
  const char* byAtom[] = {"O1", "H2", "H3", "X4"};
  addToPropArc(&d, "ATOM_NAMES", 4, 1, 7, nullptr, byAtom);
  const char* grid[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  addToPropArc(&d, "GRID", 2, 4, 8, nullptr, grid);
  const char* tagged[] = {"H1", "0.25", "x", "O2", "-0.5", "y y"};
  addToPropArc(&d, "TAGS", 2, 3, 11, nullptr, tagged);
  // Tagged numbers (class 10) are made by the reader only; build one directly.
  auto t = std::make_unique<PropEntry>();
  std::strcpy(t->name, "TAGGED_NUMBERS");
  t->cls = 10;
  t->count = 3;
  t->columns = 8;
  t->flags = kPropTagged;
  t->labels = {"a", "bb", "c c"};
  for (int i = 0; i < 24; ++i) t->values.push_back(i * 1.5 - 3.0);
  // A sparse atom-pair table of 4 atoms with three numbers per pair.
  auto s = std::make_unique<PropEntry>();
  std::strcpy(s->name, "PAIR_TABLE");
  s->cls = 3;
  s->count = 3;
  s->columns = 5;
  s->atoms = 4;
  s->flags = kPropSparse;
  s->rowStart = {0, 2, 2, 3, 3};
  s->partner = {1, 3, 3};
  s->values = {1, 2, 3, 4, 5, 6, 7, 8, 9.5};
  // Eight numbers a pair wrap onto a second line.
  auto w = std::make_unique<PropEntry>();
  std::strcpy(w->name, "WIDE_PAIRS");
  w->cls = 3;
  w->count = 1;
  w->columns = 10;
  w->atoms = 4;
  w->flags = kPropSparse;
  w->rowStart = {0, 0, 1, 1, 1};
  w->partner = {2};
  w->values = {1, 2, 3, 4, 5, 6, 7, 8};
  const double freqs[2] = {1600.5, 3700.25};
  std::vector<double> disp(24);
  for (int i = 0; i < 24; ++i) disp[static_cast<std::size_t>(i)] = 0.01 * i - 0.05;
  // The ones the global adders make.
  const std::int32_t modes = 2, per = 12;
  addVibrationProperty("VIBFREQ", &modes, &per, disp.data(), freqs, "A1 B2 ", 7, 3);
  const double dip[3] = {0.1, -0.2, 1.5};
  addProperty("DIPOLE", 1, 3, 20, dip, nullptr);
  const double mull[4] = {-0.6, 0.3, 0.3, 0.0};
  addProperty("MULLIKEN", 4, 1, 20, mull, nullptr);
  PropDict* tail = &d;
  while (*tail) tail = &(*tail)->next;
  *tail = std::move(t);
  (*tail)->next = std::move(s);
  (*tail)->next->next = std::move(w);
  tail = &(*tail)->next->next->next;
  *tail = std::move(globalProperties.entries);

  const std::string text = written(d.get());
  PropDict back;
  std::int32_t count = 0;
  qv::io::globalProperties.byAtomRows = 4;  // the job's atom count, known from its by-atom records
  EXPECT_EQ(readInto(text, &back, &count), 0) << out();
  EXPECT_EQ(out(), "");
  EXPECT_EQ(count, 15);
  ASSERT_EQ(names(back.get()), names(d.get())) << text;
  const PropEntry* b = back.get();
  for (const PropEntry* a = d.get(); a != nullptr; a = a->next.get(), b = b->next.get()) expectSame(*a, *b);
  // Written again, the same text.
  EXPECT_EQ(written(back.get()), text);
  std::int32_t isText = 0;
  EXPECT_STREQ(static_cast<const char*>(propDGetValue("TAGS", &isText, 2, 3, 1, back.get())), "y y");
  EXPECT_DOUBLE_EQ(propDGetDouble("PAIR_TABLE", 4, 1, 2, back.get()), 5.0);
  EXPECT_DOUBLE_EQ(propDGetDouble("WIDE_PAIRS", 3, 2, 8, back.get()), 8.0);
}

TEST_F(IoTest, OlderAndOtherWrittenForms) {
  const std::string text =
      "PROP VALUE Q BYATOM BEGIN\n  1.0 2.0 3.0\n  4.0\nEND\n"
      "PROP VALUE BO BYBOND 2 BEGIN\n  1 2 0.95\n  2 4 1.5\nEND\n"
      "PROP VALUE:TAGGED T 3 2 BEGIN\n \"x\" 1 2\n \"y\" 3 4\n \"z\" 5 6\nEND\n"
      "PROP VALUE:BYATOM;FOO W 4\nBEGIN\n 1 2 3 4\nEND\n"
      "PROP VALUE T2 TAGGED 1 2 BEGIN\n \"only\" 7 8\nEND\n"
      "CHELP\n   0.1 0.2\n   0.3 0.4\nNPA\n 1 2 3 4\n"
      "OTHER_BLOCK\n 1 2 3\n"
      "DIPOLE\n 1.0 2.0\n 3.0\n"
      "VIBFREQ\n   1\n   100.00     A \n 1 2 3 4 5 6 7 8 9 10 11 12\n"
      "PROP STRING S 2 BEGIN\n   \"with \\\"quote\\\"\"\n   word\nEND\n";
  PropDict d;
  std::int32_t count = 0;
  EXPECT_EQ(readInto(text, &d, &count), 0) << out();
  EXPECT_EQ(qv::io::globalProperties.byAtomRows, 4);  // learned from the first by-atom block
  EXPECT_EQ(names(d.get()),
            (std::vector<std::string>{"Q", "BO", "T", "W", "T2", "CHELP", "NPA", "DIPOLE", "VIBFREQ", "S"}));
  const PropEntry* q = findProp("Q", d.get());
  EXPECT_EQ(q->cls, 2);
  EXPECT_EQ(q->count, 4);
  EXPECT_DOUBLE_EQ(propDGetDouble("BO", 4, 2, 1, d.get()), 1.5);
  EXPECT_DOUBLE_EQ(propDGetDouble("BO", 1, 2, 1, d.get()), 0.95);
  EXPECT_EQ(findProp("BO", d.get())->cls, 3);
  const PropEntry* t = findProp("T", d.get());
  EXPECT_EQ(t->cls, 10);
  EXPECT_EQ(t->labels, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(t->values, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  const PropEntry* w = findProp("W", d.get());
  EXPECT_EQ(w->cls, 2);
  EXPECT_STREQ(w->qualifier, "FOO");
  EXPECT_EQ(findProp("T2", d.get())->cls, 10);
  EXPECT_EQ(findProp("CHELP", d.get())->values, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(findProp("NPA", d.get())->count, 4);
  EXPECT_EQ(findProp("DIPOLE", d.get())->values, (std::vector<double>{1, 2, 3}));
  const PropEntry* v = findProp("VIBFREQ", d.get());
  EXPECT_EQ(v->columns, 13);
  EXPECT_EQ(v->values.back(), 12.0);
  EXPECT_EQ(v->labels, (std::vector<std::string>{"A"}));
  EXPECT_EQ(findProp("S", d.get())->labels, (std::vector<std::string>{"with \\\"quote\\\"", "word"}));
  EXPECT_EQ(findProp("OTHER_BLOCK", d.get()), nullptr);

  // Unknown atom count: CHELP counts the numbers that follow.
  qv::io::globalProperties.byAtomRows = -1;
  PropDict c;
  readInto("CHELP\n 0.1 0.2 0.3\n 0.4 0.5\n\nNPA\n 1 2 3 4 5 6\n", &c, &count);
  EXPECT_EQ(qv::io::globalProperties.byAtomRows, 5);
  EXPECT_EQ(findProp("NPA", c.get())->values, (std::vector<double>{1, 2, 3, 4, 5}));
  // Explicit count with a by-atom qualifier teaches the count too.
  qv::io::globalProperties.byAtomRows = -1;
  PropDict b;
  readInto("PROP VALUE:BYATOM Q 10 BEGIN\n 1 2 3 4 5 6\n 7 8 9 10\nEND\n", &b, &count);
  EXPECT_EQ(qv::io::globalProperties.byAtomRows, 10);
}

TEST_F(IoTest, DamagedRecordsWarnAndReadingGoesOn) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"PROP NUMBER X = 1\n", "Unsupported entry in proparc file NUMBER\n  >  PROP NUMBER X = 1\n"},
      {"PROP VALUE X BYBOND 0 BEGIN\nEND\n", "WARNING: bad count in BYBOND line of proparc\n  > PROP VALUE X BYBOND 0 BEGIN\n"},
      {"PROP VALUE X BYBOND 2 BEGIN\n 1 2 3\nEND\n",
       "WARNING: BYBOND used withouth knowing # of atoms\n  > PROP VALUE X BYBOND 2 BEGIN\n"},
      {"PROP VALUE X -3 BEGIN\nEND\n", "WARNING: bad value count in proparc\n  > PROP VALUE X -3 BEGIN\n"},
      {"PROP VALUE X 3 0 BEGIN\nEND\n", "WARNING: bad vector length in proparc (0)\n  > PROP VALUE X 3 0 BEGIN\n"},
      {"PROP VALUE X 999999 999999 BEGIN\n 1\nEND\n", "WARNING: bad value count in proparc\n"},
      {"PROP VALUE X 9223372036854775807 4 BEGIN\n 1\nEND\n", "WARNING: bad value count in proparc\n"},
      {"VIBFREQ\n 9223372036854775807\n", "WARNING: bad value count in proparc\n"},
      {"VIBFREQ\n  zero\n", "proparc error: Error reading modes in 'VIBFREQ'\n --> '  zero'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    iotest::captured().clear();
    qv::io::globalProperties.byAtomRows = -1;
    PropDict d;
    std::int32_t count = 0;
    EXPECT_EQ(readInto(std::string(c.text) + "PROP VALUE AFTER = 2.0\n", &d, &count), 1);
    EXPECT_EQ(out().substr(0, std::strlen(c.message)), c.message);
    EXPECT_EQ(d.get() != nullptr ? std::string(d->name) : "", "AFTER");
  }
  // Data short of the record's count: the record is dropped like any other damaged one.
  const struct {
    std::int32_t atoms;
    const char* text;
    const char* message;
  } short_[] = {
      {-1, "PROP VALUE X 5 BEGIN\n 1 2\nEND\n", "WARNING: bad value count in proparc\n  > PROP VALUE X 5 BEGIN\n"},
      {-1, "PROP STRING X 3 BEGIN\n a b\nEND\n", "WARNING: bad value count in proparc\n  > PROP STRING X 3 BEGIN\n"},
      {-1, "PROP VALUE:TAGGED X 2 2 BEGIN\n \"a\" 1\n \"b\" 2 3\nEND\n",
       "WARNING: bad value count in proparc\n  > PROP VALUE:TAGGED X 2 2 BEGIN\n"},
      {-1, "PROP VALUE:BYATOM X 4 BEGIN\n 1 2 3\nEND\n", "WARNING: bad value count in proparc\n"},
      {3, "PROP VALUE X BYBOND 2 BEGIN\n 1 2 0.5\nEND\n", "WARNING: bad value count in proparc\n"},
      {3, "PROP VALUE X BYBOND 2 2\nBEGIN\n 1 2 0.5\nEND\n", "WARNING: bad value count in proparc\n"},
      {-1, "PROP VALUE:SPARSE_ATOMPAIR X 1 BEGIN\n 1 2 0.5\nEND\n",
       "WARNING: BYBOND used withouth knowing # of atoms\n"},
      {-1, "VIBFREQ\n 12abc\n", "proparc error: Error reading modes in 'VIBFREQ'\n --> ' 12abc'\n"},
  };
  for (const auto& c : short_) {
    SCOPED_TRACE(c.text);
    iotest::captured().clear();
    qv::io::globalProperties.byAtomRows = c.atoms;
    PropDict d;
    std::int32_t count = 0;
    EXPECT_EQ(readInto(std::string(c.text) + "PROP VALUE AFTER = 2.0\n", &d, &count), 1);
    EXPECT_EQ(out().substr(0, std::strlen(c.message)), c.message);
    EXPECT_EQ(names(d.get()), std::vector<std::string>{"AFTER"});
    EXPECT_EQ(qv::io::globalProperties.byAtomRows, c.atoms);  // a dropped record teaches no atom count
  }
  // Old blocks cut off at the end of the file.
  for (const char* text : {"VIBFREQ\n 2\n 100.0 A\n", "VIBFREQ\n 1\n 100.0 A\n 1 2 3 4 5\n", "CHELP\n 1 2\n"}) {
    SCOPED_TRACE(text);
    iotest::captured().clear();
    qv::io::globalProperties.byAtomRows = 3;
    PropDict d;
    std::int32_t count = 0;
    EXPECT_EQ(readInto(text, &d, &count), 1);
    EXPECT_EQ(out().rfind("WARNING: bad value count in proparc\n", 0), 0u) << out();
    EXPECT_EQ(d, nullptr);
  }
  // A missing BEGIN drops the record without marking the result.
  iotest::captured().clear();
  PropDict d;
  std::int32_t count = 0;
  EXPECT_EQ(readInto("PROP VALUE X 2\n 1 2\nEND\n", &d, &count), 0);
  EXPECT_EQ(out(), "WARNING: Expected BEGIN in proparc \n >  1 2 \n");
  EXPECT_EQ(d, nullptr);
  // A pair row that does not start with two atoms and a number.
  qv::io::globalProperties.byAtomRows = 3;
  iotest::captured().clear();
  EXPECT_EQ(readInto("PROP VALUE P BYBOND 1 BEGIN\n x y z\n 1 3 0.5\nEND\n", &d, &count), 1);
  EXPECT_EQ(out(), "error reading start of byPair row\n  >   x y z\n");
  EXPECT_DOUBLE_EQ(propDGetDouble("P", 3, 1, 1, d.get()), 0.5);
}

// A record may declare any count; what the reader keeps and allocates follows the data present.
TEST_F(IoTest, DeclaredCountsDoNotOutgrowTheFile) {
  const struct {
    std::int32_t atoms;
    const char* record;
  } cases[] = {
      {-1, "PROP VALUE A0 1048576 BEGIN\nEND\n"},
      {-1, "PROP STRING S 1048576 BEGIN\nEND\n"},
      {-1, "PROP VALUE:TAGGED T 1 1048576 BEGIN\n \"x\" 1\nEND\n"},
      {-1, "PROP VALUE:BYATOM Q 1048576 BEGIN\nEND\nCHELP\n"},
      {-1, "VIBFREQ\n922337x\n"},
      {-1, "VIBFREQ\n 200000\n"},
      {-1, "PROP VALUE:SPARSE_ATOMPAIR P 1 BEGIN\n 1 1000000 0.5\nEND\n"},
      {2, "PROP VALUE P BYBOND 1 BEGIN\n 1 1000000 0.5\nEND\n"},
      {2, "PROP VALUE P BYBOND 1000 1000\nBEGIN\n 1 2 0.5\nEND\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    std::string text;
    while (text.size() < 4096) text += c.record;
    std::size_t words = 0;
    {
      std::istringstream in(text);
      for (std::string w; in >> w;) ++words;
    }
    qv::io::globalProperties.byAtomRows = c.atoms;
    PropDict d;
    std::int32_t count = 0;
    std::size_t bytes = 0;
    {
      const iotest::AllocMeter meter;
      EXPECT_EQ(readInto(text, &d, &count), 1);
      bytes = meter.bytes();
    }
    EXPECT_LT(bytes, std::size_t{256} << 10);
    std::size_t held = 0;
    for (const PropEntry* e = d.get(); e != nullptr; e = e->next.get())
      held += e->values.size() + e->labels.size() + e->rowStart.size();
    EXPECT_LE(held, words);
    EXPECT_LE(qv::io::globalProperties.byAtomRows, static_cast<std::int32_t>(words));
    iotest::captured().clear();
  }
}

TEST_F(IoTest, PropertiesThatAreNoNumbersAreNeitherReadNorWritten) {
  for (const char* bad : {"nan", "-inf", "1e999", "INFINITY"}) {
    SCOPED_TRACE(bad);
    PropDict d;
    std::int32_t count = 0;
    readInto(std::string("PROP VALUE A = ") + bad +
                 "\nPROP VALUE B = 2\nPROP VALUE:BYATOM Q 2 BEGIN\n 1.0\n " + bad + "\nEND\n",
             &d, &count);
    EXPECT_EQ(names(d.get()), (std::vector<std::string>{"B"}));
    iotest::captured().clear();
  }
  const double good = -1.25, bad[2] = {0.5, std::nan("")};
  addProperty("ENERGY", 1, 1, 1, &good, nullptr);
  addProperty("CHARGES", 2, 1, 2, bad, nullptr);
  std::int32_t count = 0;
  finishPropertyArchive(&count);
  EXPECT_EQ(qvtest::readFile(file("proparc")),
            " Quorvel Properties Archive 117\n    \nPROP VALUE ENERGY =      -1.250000000 \n");
  EXPECT_NE(out().find(" Property CHARGES is not a finite number and is not saved\n"), std::string::npos)
      << out();
}

TEST_F(IoTest, StopTextAndEntriesAlreadyThere) {
  PropDict d;
  const double one = 1;
  addToPropArc(&d, "OLD", 1, 1, 1, &one, nullptr);
  std::int32_t count = 0;
  const std::string text = "PROP VALUE A = 1\nPROP VALUE B = 2\n#STOP here\nPROP VALUE C = 3\n";
  std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_EQ(parsePropArc(f, &d, &count, "#STOP"), 0);
  char rest[64] = "";
  ASSERT_NE(std::fgets(rest, sizeof rest, f), nullptr);
  EXPECT_STREQ(rest, "PROP VALUE C = 3\n");  // the stop line is consumed
  std::fclose(f);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names(d.get()), (std::vector<std::string>{"A", "B", "OLD"}));
  EXPECT_EQ(initPropArc(nullptr, &d, &count, ""), 0);
  EXPECT_EQ(count, -2);
  f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  initPropArc(f, &d, &count, "");
  std::fclose(f);
  EXPECT_EQ(names(d.get()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(count, 3);
}

TEST_F(IoTest, JobArchiveKeepsItsHeaderAcrossLoadsAndIsReplacedWhole) {
  std::int32_t count = 7;
  finishPropertyArchive(&count);
  EXPECT_EQ(count, 0);  // nothing added: nothing written
  EXPECT_FALSE(std::filesystem::exists(file("proparc")));
  const double e = -1.25;
  addProperty("ENERGY", 1, 1, 1, &e, nullptr);
  finishPropertyArchive(&count);
  EXPECT_EQ(count, 1);
  const std::string first = qvtest::readFile(file("proparc"));
  EXPECT_EQ(first, " Quorvel Properties Archive 117\n    \nPROP VALUE ENERGY =      -1.250000000 \n");
  for (int job = 0; job < 3; ++job) {
    globalProperties.entries.reset();
    qv::io::globalProperties.firstLine.clear();
    loadPropertyArchive(&count);
    EXPECT_EQ(count, 1);
    loadPropertyArchive(&count);
    EXPECT_EQ(count, -1);  // loaded once
    finishPropertyArchive(&count);
  }
  EXPECT_EQ(qvtest::readFile(file("proparc")), first);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(dir_)) files += 1;
  EXPECT_EQ(files, 1u);
  // A file that cannot be created loses the write after the two error lines.
  std::snprintf(run_.paths.jobDirectory, sizeof run_.paths.jobDirectory, "%s/missing/", dir_.c_str());
  iotest::captured().clear();
  finishPropertyArchive(&count);
  EXPECT_EQ(count, -2);
  EXPECT_NE(out().find("Error opening property-archive '"), std::string::npos);
  EXPECT_NE(out().find("   property not saved. (b)\n"), std::string::npos);
  loadPropertyArchive(&count);
  EXPECT_EQ(count, -1);
}

}  // namespace

// The reaction-template database: record bytes, reading by code and name, removal and reuse,
// and records that do not fit their payload.
#include <cstring>

#include "qv/reactions/fmem.h"
#include "qv/reactions/tsdb.h"
#include "zov_fixture.h"

using qv::reactions::OLDfilterDB;
using qv::reactions::createDBIfMissing;
using qv::reactions::filterDB;
using qv::reactions::insertDB;
using qv::reactions::listDB;
using qv::reactions::readDB;
using qv::reactions::recordSize;
using qv::reactions::removeDB;
using qv::reactions::writeDB;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;
using qv::toolkit::C_transition;

using namespace qv;

namespace {

using Bytes = std::vector<unsigned char>;

// Three atoms, two bonds and one arrow: a hydrogen moving from O to N.
C_mol* template3() {
  C_mol* m = C_createMolecule(0, 0, 0, 0);
  C_setAtom(m, 0, 8, 0, nullptr, 0, 0, 0);
  C_setAtom(m, 1, 1, 0, nullptr, 1.1, 0, 0);
  // 0.5 and -0.25 are exact as four-byte floats and can be compared directly after a round trip;
  // 1.1 and 2.4 are not.
  C_setAtom(m, 2, 7, 0, nullptr, 2.4, 0.5, -0.25);
  C_setBond(m, 0, 0, 1, 0);
  C_setBond(m, 1, 1, 2, 0);
  C_setTransition(m, 0, 0, 1, 1, 2);
  return m;
}

// A null molecule or name becomes a visible text, so a failed read shows up as a mismatch instead
// of a null dereference.
std::string nameOf(const C_mol* m) { return m && m->name ? m->name : "(none)"; }

TEST(TemplateDatabase, RecordBytesAndRoundTrip) {
  ScratchDB db;
  C_mol* m = template3();
  const int code[] = {6, 8, 0};
  // The name takes 2 + 4 bytes with its terminator, the code 2 + 3 * 2, the three counts 6, the
  // atoms 3 * 14, the bonds 2 * 6 and the arrow 8, in all 82. The block header adds 5, which gives
  // the 87 bytes below.
  EXPECT_EQ(recordSize("TS1", code, m), 82u);
  ASSERT_EQ(writeDB(db.file, strdup("TS1"), code, m), 1);
  const Bytes written = db.bytes();
  ASSERT_EQ(written.size(), 87u);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 16),
            (Bytes{82, 0, 0, 0, 1, 4, 0, 'T', 'S', '1', 0, 3, 0, 6, 0, 8}));
  std::rewind(db.file);
  // With a null name the record is chosen by its code alone.
  C_mol* back = readDB(db.file, nullptr, code);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(nameOf(back), "TS1");
  ASSERT_EQ(back->atomCount, 3);
  EXPECT_EQ(back->atoms[2].atomicNumber, 7);
  EXPECT_EQ(back->atoms[2].z, -0.25);
  EXPECT_EQ(back->atoms[1].x, static_cast<double>(1.1f));
  EXPECT_EQ(back->bonds[1]->b, 2);
  EXPECT_EQ(back->transitions[0].d, 2);
  // Constraints have no place in the record, so a molecule that is read starts without them.
  EXPECT_EQ(back->constraintCount, 0);
  // Written again from what was read: the same bytes.
  ScratchDB again;
  ASSERT_EQ(writeDB(again.file, strdup(back->name), code, back), 1);
  EXPECT_EQ(again.bytes(), written);
  freeMol(back);
  freeMol(m);
}

TEST(TemplateDatabase, AbsentAndOutOfRangeArrowAtomsReadAsMinusOne) {
  ScratchDB db;
  C_mol* m = template3();
  // Valid indices are 0 to 2, so 3 is the first one out of range and reads as absent, just as -1
  // does.
  C_setTransition(m, 0, 0, -1, 2, 3);  // 3 is the atom count
  const int code[] = {1, 0};
  ASSERT_EQ(writeDB(db.file, strdup("t"), code, m), 1);
  std::rewind(db.file);
  C_mol* back = readDB(db.file, "t", nullptr);
  ASSERT_NE(back, nullptr);
  const C_transition& t = back->transitions[0];
  EXPECT_EQ(t.a, 0); EXPECT_EQ(t.b, -1); EXPECT_EQ(t.c, 2); EXPECT_EQ(t.d, -1);
  freeMol(back);
  freeMol(m);
}

TEST(TemplateDatabase, ReadingWalksMatchingRecordsInOrder) {
  ScratchDB db;
  C_mol* m = template3();
  const int a[] = {6, 8, 0}, b[] = {6, 0}, none[] = {0}, other[] = {9, 9, 0};
  ASSERT_EQ(writeDB(db.file, strdup("first"), a, m), 1);
  ASSERT_EQ(writeDB(db.file, strdup("short"), b, m), 1);
  ASSERT_EQ(writeDB(db.file, strdup("second"), a, m), 1);
  std::rewind(db.file);
  // Each read goes on from the stream's position, so repeated calls step through the matches and
  // end with null. The code must match in full: 6 alone does not match 6, 8, so "short" is passed
  // over.
  C_mol* r1 = readDB(db.file, nullptr, a);
  C_mol* r2 = readDB(db.file, nullptr, a);
  C_mol* r3 = readDB(db.file, nullptr, a);
  EXPECT_EQ(nameOf(r1), "first");
  EXPECT_EQ(nameOf(r2), "second");
  EXPECT_EQ(r3, nullptr);
  std::rewind(db.file);
  EXPECT_EQ(readDB(db.file, nullptr, none), nullptr) << "an empty code matches nothing";
  // With neither a name nor a code there is nothing to match, so no record is returned.
  EXPECT_EQ(readDB(db.file, nullptr, nullptr), nullptr);
  std::rewind(db.file);
  C_mol* byName = readDB(db.file, "short", nullptr);
  EXPECT_EQ(nameOf(byName), "short");
  // The calls below take a path and not this stream, so the records must have left its buffer.
  std::fflush(db.file);
  C_mol** list = nullptr;
  EXPECT_EQ(filterDB(db.path.c_str(), other, &list), 0);
  EXPECT_EQ(list, nullptr);
  // The caller owns both the array and each molecule in it, and frees them separately.
  EXPECT_EQ(filterDB(db.path.c_str(), a, &list), 2);
  EXPECT_EQ(nameOf(list[1]), "second");
  for (int i = 0; i < 2; ++i) freeMol(list[i]);
  free(list);
  EXPECT_EQ(OLDfilterDB(db.path.c_str(), b, &list), 1);
  EXPECT_EQ(nameOf(list[0]), "short");
  freeMol(list[0]);
  free(list);
  for (C_mol* x : {r1, r2, byName, m}) freeMol(x);
}

TEST(TemplateDatabase, RemovedRecordsBlockIsReused) {
  ScratchDB db;
  // insertDB, removeDB and listDB work by path, so the fixture's own stream is closed first.
  std::fclose(db.file);
  db.file = nullptr;
  C_mol* m = template3();
  C_mol* small = C_createMolecule(1, 0, 0, 0);
  const int code[] = {6, 8, 0};
  ASSERT_EQ(insertDB(db.path.c_str(), strdup("TS-one"), code, m), 1) << "a 0-byte file is an empty database";
  ASSERT_EQ(insertDB(db.path.c_str(), strdup("TS-two"), code, m), 1);
  const Bytes before = db.bytes();
  ASSERT_EQ(removeDB(db.path.c_str(), 0), 1);
  // The index counts the records still in use, not the blocks: "TS-two" is now record 0, and 1 is
  // out of range.
  EXPECT_EQ(removeDB(db.path.c_str(), 1), 0) << "only one record is left";
  ASSERT_EQ(insertDB(db.path.c_str(), strdup("S"), code, small), 1);
  const Bytes after = db.bytes();
  ASSERT_EQ(after.size(), before.size());
  // The name "TS-one" is three bytes longer than "TS1", so the first record has 85 bytes and its
  // block 90. The small record fits into that freed block, so the file keeps its size and nothing
  // from byte 90 on changes.
  EXPECT_TRUE(std::equal(before.begin() + 90, before.end(), after.begin() + 90))
      << "the second record is untouched";
  char** names = nullptr;
  ASSERT_EQ(listDB(db.path.c_str(), &names), 2);
  // Names come in file order, so the record inserted last is listed first because it took the
  // first block.
  EXPECT_STREQ(names[0], "S");
  EXPECT_STREQ(names[1], "TS-two");
  for (int i = 0; i < 2; ++i) free(names[i]);
  free(names);
  EXPECT_EQ(listDB("/nonexistent/ts.db", &names), 0);
  EXPECT_EQ(insertDB("/nonexistent/ts.db", strdup("x"), code, m), 0);
  freeMol(m);
  freeMol(small);
}

TEST(TemplateDatabase, MissingFileIsCreatedEmpty) {
  ScratchDB db;
  const std::string path = db.path + ".new";
  ASSERT_EQ(createDBIfMissing(path.c_str()), 1);
  char** names = nullptr;
  EXPECT_EQ(listDB(path.c_str(), &names), 0);
  C_mol* m = template3();
  const int code[] = {2, 0};
  EXPECT_EQ(insertDB(path.c_str(), strdup("a"), code, m), 1);
  // The call also returns 1 when the file already exists, and leaves its contents alone.
  EXPECT_EQ(createDBIfMissing(path.c_str()), 1);
  EXPECT_EQ(listDB(path.c_str(), &names), 1) << "an existing database is kept";
  free(names[0]);
  free(names);
  // This file lies beside the fixture's own, so the test removes it itself.
  unlink(path.c_str());
  freeMol(m);
}

// A good record of one atom, then the same record broken at one place.
Bytes oneAtomRecord(const char* name) {
  // Builds the payload by hand, without writeDB, so that single bytes can be broken. For a
  // two-letter name the terminator is at 4, the code count at 5, the atom count at 11 and the bond
  // at 31; the whole is 37 bytes.
  Bytes r;
  // Low byte first, as in the file.
  const auto u16 = [&](unsigned v) {
    r.push_back(static_cast<unsigned char>(v)), r.push_back(static_cast<unsigned char>(v >> 8));
  };
  u16(static_cast<unsigned>(std::strlen(name) + 1));
  for (const char* c = name; *c; ++c) r.push_back(static_cast<unsigned char>(*c));
  r.push_back(0);
  u16(2), u16(5), u16(0);    // code (5, 0)
  u16(1), u16(1), u16(0);    // one atom, one bond, no arrows
  for (int i = 0; i < 12; ++i) r.push_back(0);
  u16(6);                    // carbon at the origin
  u16(0), u16(0), u16(1);    // a bond of the atom to itself: an empty slot
  return r;
}

Bytes block(const Bytes& payload) {
  // The length fills only the two low bytes, enough for these short payloads; the last header byte
  // marks the block as in use.
  Bytes b{static_cast<unsigned char>(payload.size()), static_cast<unsigned char>(payload.size() >> 8), 0, 0,
          1};
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

TEST(TemplateDatabase, RecordsThatDoNotFitTheirPayloadAreSkipped) {
  const struct {
    const char* what;
    // Offset within the payload: the byte is changed before block() puts the header in front, so
    // the block length stays right and the reader can still step to the next record.
    std::size_t at;
    unsigned char value;
  } cases[] = {
      {"name length past the record", 0, 200},
      {"name not terminated within its length", 4, 'x'},
      {"code count past the record", 5, 90},
      {"atom count past the record", 11, 9},
      {"bond atom outside the atoms", 31, 1},
  };
  for (const auto& c : cases) {
    ScratchDB db;
    Bytes bad = oneAtomRecord("ab");
    bad[c.at] = c.value;
    Bytes file = block(bad);
    const Bytes good = block(oneAtomRecord("ok"));
    // The good record has the same code, so getting "ok" shows that the broken one was passed over
    // and the search went on.
    file.insert(file.end(), good.begin(), good.end());
    db.setBytes(file);
    const int code[] = {5, 0};
    C_mol* m = readDB(db.file, nullptr, code);
    EXPECT_EQ(nameOf(m), "ok") << c.what;
    EXPECT_NE(capturedMessages().find("skipped"), std::string::npos) << c.what;
    freeMol(m);
  }
}

// The control for the test above: the same layout unbroken is read without a message, so the skips
// there come from the changed byte and not from the bond of the atom to itself.
TEST(TemplateDatabase, GoodRecordOfTheBrokenLayoutReads) {
  ScratchDB db;
  db.setBytes(block(oneAtomRecord("ok")));
  const int code[] = {5, 0};
  C_mol* m = readDB(db.file, nullptr, code);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->atoms[0].atomicNumber, 6);
  EXPECT_EQ(capturedMessages(), "");
  freeMol(m);
}

}  // namespace

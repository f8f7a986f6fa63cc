// ISIS sketch (SKC) and TGF files: the record bytes, round trips, and sketches that are cut
// short or carry lengths that do not fit.
#include <cmath>
#include <cstring>

#include "formats_fixture.h"
#include "qv/formats/isis.h"

using qv::formats::CMDLskc;
using qv::formats::CStream;
using qv::formats::MolList;
using qv::molecule::CFraction;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::findBondLength;
using qv::molecule::kUnsetCharge;

using namespace qv;

namespace {

// Builds one sketch record: a code byte, a 16-bit length with its low byte first, then the
// payload. The length counts its own two bytes, so rec(20, "") gives 14 02 00 and a one-byte
// payload has length 3.
std::string rec(int code, const std::string& payload) {
  std::string o(1, static_cast<char>(code));
  const int n = static_cast<int>(payload.size()) + 2;
  o += static_cast<char>(n & 0xFF);
  o += static_cast<char>(n >> 8);
  return o + payload;
}
std::string f32(float f) {
  std::string o(4, '\0');
  std::memcpy(o.data(), &f, 4);  // the test machine is little-endian, as the format
  return o;
}
// Strings together the records of one atom: object start, x and y as floats, the symbol behind its
// length byte, then charge and mass when given. The default -1 leaves those two out, since 0 is a
// value the byte can carry. The charge byte is offset by 16, so 17 reads as +1.
std::string atom(float x, float y, const char* sym, int charge = -1, int msdif = -1) {
  std::string o = rec(3, "\x21") + rec(22, f32(x) + f32(y)) + rec(232, std::string(1, static_cast<char>(std::strlen(sym))) + sym);
  if (charge >= 0) o += rec(27, std::string(1, static_cast<char>(charge)));
  if (msdif >= 0) o += rec(29, std::string(1, static_cast<char>(msdif)));
  return o;
}
// Atom numbers are zero-based and take 16 bits in the record. The high byte is fixed at 0 here, so
// a and b must stay below 256.
std::string bond(int a, int b, int type) {
  std::string ends = {static_cast<char>(a), 0, static_cast<char>(b), 0};
  return rec(3, "\x20") + rec(39, ends) + rec(40, std::string(1, static_cast<char>(type)));
}

// The 0.3 and 0.7 offsets put the atoms further apart than length: for 1.54 the distance is about
// 1.72. A reader that returns 1.54 has therefore resized the sketch, not just copied its
// coordinates.
void ethane(MolList& list, double length) {
  MoleculeRecord* m = list.Add();
  CenterRecord* a = insertAtom(m, nullptr, 6, 4, 0, 0, 0, 0);
  CenterRecord* b = insertAtom(m, nullptr, 6, 4, 0, length, 0.3, 0.7);
  insertLink(m, a, b, 1);
}

TEST(Skc, RecordsResizeChargesAndIsotopes) {
  struct Case {
    const char* what;
    std::string body;
    bool ok;
    int atoms, bonds, charge, massDelta;
  };
  // A bond to a missing object costs only that bond, while a broken record stream fails the whole
  // read. The last two rows give record 22 a length of 1, less than the length field itself, and
  // record 232 a length of 65535 with one byte left.
  const std::vector<Case> cases = {
      {"two carbons 288 units apart", atom(0, 0, "C", 17, 20) + atom(288, 0, "C", 16, 0) + bond(0, 1, 1) + rec(20, ""), true, 2, 1, 1, 1},
      {"aromatic and double", atom(0, 0, "C") + atom(200, 0, "O") + bond(0, 1, 7) + rec(20, ""), true, 2, 1, kUnsetCharge, 0},
      {"bond to a missing object", atom(0, 0, "C") + bond(0, 5, 1) + rec(20, ""), true, 1, 0, kUnsetCharge, 0},
      {"no end record", atom(0, 0, "C") + bond(0, 1, 1), false, 0, 0, 0, 0},
      {"length below 2", atom(0, 0, "C") + std::string("\x16\x01\x00", 3) + rec(20, ""), false, 0, 0, 0, 0},
      {"length past the data", atom(0, 0, "C") + std::string("\xE8\xFF\xFF\x01", 4), false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MolList list;
    // The sketch start (19) is put in front of each body, but the end record (20) belongs to the
    // body, so that a row can leave it out.
    CStream st(rec(1, "\x04") + rec(19, "") + c.body);
    CMDLskc r;
    EXPECT_EQ(r.ReadSKCfile(st, list), c.ok);
    ASSERT_EQ(list.Count(), c.ok ? 1 : 0);  // a failed read leaves nothing, no half-made bonds
    if (!c.ok) continue;
    const StructureRecord* s = list[0]->mainStructure;
    ASSERT_EQ(s->centerCount, c.atoms);
    ASSERT_EQ(s->linkCount, c.bonds);
    EXPECT_EQ(s->centers[0]->formalCharge.numerator, c.charge);
    EXPECT_EQ(s->centers[0]->massNumber - defaultMassNumber(s->centers[0]->atomicNumber), c.massDelta);
    if (c.bonds) {
      double standard = 0;
      const LinkRecord* l = s->links[0];
      findBondLength(l->center1->atomicNumber, l->center1->hybrid, l->center2->atomicNumber, l->center2->hybrid, l->type, &standard);
      // With a single bond the scale follows from that bond alone, so 288 or 200 sketch units must
      // land on the standard length almost exactly.
      EXPECT_NEAR(GetCenterDistance(l->center1, l->center2), standard, 1e-6);
    }
  }
}

TEST(Skc, WriterBytesAndRoundTrip) {
  MolList list;
  ethane(list, 1.54);
  atomOf(list, 0, 0)->formalCharge = CFraction{-20, 1};  // past the byte: written as 1
  CStream st;
  CMDLskc().WriteSKCList(st, list);
  const std::string& b = st.Text();
  // The explicit lengths keep the zero bytes: a string built from the bare literal would stop at
  // the first one.
  const std::string head = std::string("\x01\x03\x00\x04", 4) + std::string("\x02\x04\x00\x01\x00", 5) + std::string("\x61\x03\x00\x00", 4);
  EXPECT_EQ(b.substr(0, head.size()), head);
  EXPECT_EQ(b.substr(b.size() - 13), std::string("\xFF\x04\x08\x00\x04\x00\x4C\x54\x50\x00\x14\x02\x00", 13));
  // Record 27 is the charge. -20 + 16 would be -4, which the byte cannot hold, so 1 is stored.
  EXPECT_NE(b.find(std::string("\x1B\x03\x00\x01", 4)), std::string::npos);
  MolList back;
  CStream in(b);
  CMDLskc r;
  ASSERT_TRUE(r.ReadSKCfile(in, back));
  EXPECT_EQ(r.dimension, 3);
  const StructureRecord* s = back[0]->mainStructure;
  ASSERT_EQ(s->linkCount, 1);
  EXPECT_NEAR(GetCenterDistance(s->centers[0], s->centers[1]), 1.54, 0.02);
  // Three molecules: three sketches and one trailer; only the first is read back.
  MolList three;
  for (int i = 0; i < 3; ++i) {
    MoleculeRecord* m = three.Add();
    insertAtom(m, nullptr, 8, 0, 0, i, 0, 0);
  }
  CStream t;
  CMDLskc().WriteSKCList(t, three);
  size_t sketches = 0;
  // Counts sketch-start records. The ++p moves past each match; without it find would return the
  // same position forever.
  for (size_t p = 0; (p = t.Text().find(std::string("\x13\x02\x00", 3), p)) != std::string::npos; ++p) ++sketches;
  EXPECT_EQ(sketches, 3u);
  MolList first;
  ASSERT_TRUE(CMDLskc().ReadSKCfile(t, first));
  EXPECT_EQ(first.Count(), 1);
}

TEST(Tgf, KeywordsValuesAndFlatRoundTrip) {
  const std::string text =
      "$Version: 4\n$Begsketch:\n$Obj: atom\n$Atom_coords: 0 0\n$Atom_symbol: \"C\"\n$Atom_chg: 15\n"
      "$Obj: atom\n$Atom_coords: 200 0\n$Atom_symbol: \"C\"\n$Obj: bond\n$Bond_atoms: 0 1\n$Bond_type: Dbl/Any\n"
      "$Bond_stereo_type: either\n$Endsketch:\n";
  MolList list;
  CStream st(text);
  CMDLskc r;
  ASSERT_TRUE(r.ReadTGFfile(st, list));
  EXPECT_EQ(r.dimension, 2);
  const StructureRecord* s = list[0]->mainStructure;
  ASSERT_EQ(s->linkCount, 1);
  EXPECT_EQ(s->links[0]->type, 2);
  EXPECT_EQ(s->links[0]->stereo, 0u);
  // The text form uses the same offset as the binary one: 15 - 16 = -1.
  EXPECT_EQ(s->centers[0]->formalCharge.numerator, -1);
  // Written and read back: flat (no z keyword in the reader's table), bond length restored.
  MolList e;
  ethane(e, 1.54);
  CStream w;
  CMDLskc().WriteTGFList(w, e);
  EXPECT_NE(w.Text().find("$Atom_zcoord: "), std::string::npos);
  MolList back;
  CMDLskc rb;
  ASSERT_TRUE(rb.ReadTGFfile(w, back));
  // The second carbon was written with z = 0.7, so a zero here shows that the reader passed over
  // the z line.
  EXPECT_EQ(back[0]->mainStructure->centers[1]->z, 0.0);
  MolList empty;
  CStream none("$Begsketch:\n$Endsketch:\n");
  EXPECT_FALSE(CMDLskc().ReadTGFfile(none, empty));
  EXPECT_EQ(empty.Count(), 0);
}

}  // namespace

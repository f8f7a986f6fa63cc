// Card framing in both byte orders, field readers at the end of a payload, hostile headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/documents/card.h"

using qv::documents::MemFile;
using qv::documents::NewCard;
using qv::documents::Utf8ToWin;
using qv::documents::WinToUtf8;
using qv::documents::card;
using qv::documents::kCardBad;
using qv::documents::kCardEnd;
using qv::documents::kCardLittle;

using namespace qv;

namespace {

// Building the string byte by byte keeps zero bytes, at which a string made from a plain literal
// would end. Taking ints allows values above 0x7F without narrowing errors in the braces.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Collects what one read reports, so that both sources can be checked by the same lines. The bytes
// left are measured for memory images only; file reads put 0 there.
struct Read {
  bool ok;
  unsigned tag;
  int payload;
  size_t left;
};

// Callers often pass a temporary string and read fields after it is gone, so these tests need the
// card to hold its own copy of the payload.
Read readMem(card* c, const std::string& data) {
  MemFile m{reinterpret_cast<const unsigned char*>(data.data()), reinterpret_cast<const unsigned char*>(data.data()) + data.size()};
  unsigned tag = 0;
  const bool ok = CardReadMemFile(c, &m, &tag);
  return {ok, tag, c->payloadLength, static_cast<size_t>(m.end - m.current)};
}

Read readFile(card* c, const std::string& data) {
  FILE* f = std::tmpfile();
  std::fwrite(data.data(), 1, data.size(), f);
  // Going back to the start is needed both to find the data and to switch the stream from writing
  // to reading.
  std::rewind(f);
  unsigned tag = 0;
  const bool ok = CardRead(c, f, &tag);
  std::fclose(f);
  return {ok, tag, c->payloadLength, 0};
}

// A header is four tag bytes and four length bytes, and the length counts the header: 0x0C is 12,
// so 4 payload bytes. The marking byte 0xBD or 0xDB tells the order, standing first in a
// big-endian tag and last in a little-endian one. The refused cases include a length of 0x7FFFFFFF
// with one byte behind it, and one of 16 that promises 8 bytes where 2 exist.
TEST(Card, HeadersInBothByteOrdersAndTheRefusedOnes) {
  struct Case {
    const char* name;
    std::string data;
    bool ok;
    unsigned tag;
    int payload;
  } cases[] = {
      {"little", bytes({0x01, 0, 0, 0xBD, 0x0C, 0, 0, 0, 1, 2, 3, 4}), true, 0xBD000001u, 4},
      {"big", bytes({0xBD, 0, 0, 0x01, 0, 0, 0, 0x0C, 1, 2, 3, 4}), true, 0xBD000001u, 4},
      {"DB mark", bytes({0xDB, 0, 0, 0x07, 0, 0, 0, 0x08}), true, 0xDB000007u, 0},
      {"no mark", bytes({0x01, 0, 0, 0x02, 0, 0, 0, 0x08}), false, kCardBad, 0},
      {"length below 8", bytes({0xBD, 0, 0, 0x01, 0, 0, 0, 0x07}), false, kCardBad, 0},
      {"past the image", bytes({0xBD, 0, 0, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 1}), false, kCardBad, 0},
      {"short payload", bytes({0xBD, 0, 0, 0x01, 0, 0, 0, 0x10, 1, 2}), false, kCardBad, 0},
  };
  card* c = NewCard();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // One card serves all cases, so a refused header must also clear the payload length left by
    // the read before it.
    for (Read r : {readMem(c, k.data), readFile(c, k.data)}) {
      EXPECT_EQ(r.ok, k.ok);
      EXPECT_EQ(r.tag, k.tag);
      EXPECT_EQ(r.payload, k.payload);
    }
    EXPECT_LE(c->capacity, 8192);  // nothing allocated for bytes that are not there
  }
  // Fewer than 8 bytes left in an image: the end, and the bytes stay.
  const Read end = readMem(c, bytes({1, 2, 3, 4, 5}));
  EXPECT_TRUE(end.ok);
  EXPECT_EQ(end.tag, kCardEnd);
  EXPECT_EQ(end.left, 5u);
  // Files are stricter than images: an empty file is the end, but three stray bytes are an error,
  // where the five in the image above still counted as the end.
  EXPECT_EQ(readFile(c, "").tag, kCardEnd);
  EXPECT_FALSE(readFile(c, bytes({0xBD, 0, 0})).ok);
  DisposeCard(&c);
  EXPECT_EQ(c, nullptr);
}

TEST(Card, FieldReadersReportExhaustionAndClearTheirOutput) {
  card* c = NewCard();
  // The length 11 leaves three payload bytes. The boolean takes two, so the integer finds one
  // where it needs four.
  ASSERT_TRUE(readMem(c, bytes({0xBD, 0, 0, 1, 0, 0, 0, 11, 0x01, 0x00, 0x41})).ok);
  bool b = false;
  EXPECT_EQ(CardGetBoolean(c, &b), 0);
  EXPECT_TRUE(b);  // 0x0100
  int i = 7;
  EXPECT_EQ(CardGetInteger(c, &i), 1);  // one byte left
  EXPECT_EQ(i, 0);
  // A failed read moves the position to the end, so the readers that follow fail as well instead
  // of picking up the odd byte.
  EXPECT_EQ(c->position, c->payloadLength);
  std::string s = "x";
  EXPECT_EQ(CardGetStdString(c, s), 1);
  char kind = 'k';
  int value = 3;
  // The reference reader reports exhaustion as -1, where the others here use 1, and clears both
  // outputs.
  EXPECT_EQ(CardGetReference(c, &kind, &value), -1);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(value, 0);
  // A text without its zero byte in the payload is not there.
  ASSERT_TRUE(readMem(c, bytes({0xBD, 0, 0, 1, 0, 0, 0, 10, 'a', 'b'})).ok);
  char* t = nullptr;
  EXPECT_EQ(CardGetString(c, &t), 1);
  EXPECT_EQ(t, nullptr);
  ASSERT_TRUE(readMem(c, bytes({0xBD, 0, 0, 1, 0, 0, 0, 8})).ok);
  double d = 1;
  EXPECT_EQ(CardGetDouble(c, &d), 1);
  EXPECT_EQ(d, 0);
  DisposeCard(&c);
}

TEST(Card, ComposedCardsAreGoldenAndReadBack) {
  card* c = NewCard();
  CardStart(c, 0xBD000001u);
  CardPutInteger(c, 1);
  std::string out;
  // The returned count includes the header: 8 bytes plus one 4-byte integer.
  EXPECT_EQ(CardWriteTo(c, out), 12u);
  EXPECT_EQ(out, bytes({0xBD, 0, 0, 1, 0, 0, 0, 0x0C, 0, 0, 0, 1}));
  c->byteOrder = kCardLittle;
  out.clear();
  CardStart(c, 0xBD000002u);
  CardPutDouble(c, -1.5);
  CardPutShort(c, -2);
  CardPutBoolean(c, 0x0100);
  CardPutReference(c, 'M', 77);
  CardPutText(c, "caf\xc3\xa9");
  CardPutUInteger64(c, 0x0102030405060708ull);
  // This is longer than the 8192 bytes that bound the capacity in the header test, so the card has
  // to grow both while composing and while reading.
  const std::string big(20000, 'z');
  CardPutText(c, big.c_str());
  CardWriteTo(c, out);
  // The expected length is taken from the written size itself. That size is a little above 20000
  // and so below 65536, which is why the two upper length bytes are zero.
  EXPECT_EQ(out.substr(0, 8), bytes({0x02, 0, 0, 0xBD, static_cast<int>(out.size() & 0xFF), static_cast<int>((out.size() >> 8) & 0xFF), 0, 0}));
  card* r = NewCard();
  const Read h = readMem(r, out);
  ASSERT_TRUE(h.ok);
  EXPECT_EQ(h.tag, 0xBD000002u);
  double d;
  short sh;
  bool b;
  char kind;
  int v;
  std::string s;
  std::uint64_t u;
  EXPECT_EQ(CardGetDouble(r, &d), 0);
  EXPECT_EQ(d, -1.5);
  EXPECT_EQ(CardGetShort(r, &sh), 0);
  EXPECT_EQ(sh, -2);
  EXPECT_EQ(CardGetBoolean(r, &b), 0);
  EXPECT_TRUE(b);
  EXPECT_EQ(CardGetReference(r, &kind, &v), 0);
  EXPECT_EQ(kind, 'M');
  EXPECT_EQ(v, 77);
  EXPECT_EQ(CardGetStdString(r, s), 0);
  EXPECT_EQ(s, "caf\xc3\xa9");
  EXPECT_EQ(CardGetUInteger64(r, &u), 0);
  EXPECT_EQ(u, 0x0102030405060708ull);
  EXPECT_EQ(CardGetStdString(r, s), 0);
  EXPECT_EQ(s, big);
  // One more read must fail, which shows that the fields above used up the payload exactly.
  EXPECT_EQ(CardGetCharacter(r, &kind), 1);
  DisposeCard(&c);
  DisposeCard(&r);
}

TEST(Card, DocumentCardsAreLittleEndianWithKnownReferenceKinds) {
  card* c = NewCard();
  c->byteOrder = kCardLittle;
  std::string out;
  CardStart(c, 0xBD000090u);
  CardPutInteger(c, 1);
  CardPutInteger(c, 2);
  CardWriteTo(c, out);
  EXPECT_EQ(out, bytes({0x90, 0, 0, 0xBD, 0x10, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
  out.clear();
  CardStart(c, 0xBD000091u);
  CardPutPCReference(c, 0x05, 7);
  CardPutPCReference(c, 0x21, 3);
  CardPutPCReference(c, 0x81, 4);
  CardWriteTo(c, out);
  // A reference is a kind byte and a four-byte value, so three take 15 bytes. Kind 0x21 comes out
  // as given with value 3 in little-endian order, while 0x05 and 0x81 are written as five zero
  // bytes each, their values 7 and 4 dropped.
  EXPECT_EQ(out.substr(8), bytes({0, 0, 0, 0, 0, 0x21, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A file that ends right after a card gives the card, then the end.
  FILE* f = std::tmpfile();
  std::fwrite(out.data(), 1, out.size(), f);
  std::rewind(f);
  unsigned tag = 0;
  EXPECT_TRUE(CardRead(c, f, &tag));
  EXPECT_EQ(tag, 0xBD000091u);
  EXPECT_TRUE(CardRead(c, f, &tag));
  EXPECT_EQ(tag, kCardEnd);
  std::fclose(f);
  DisposeCard(&c);
}

TEST(Card, WindowsTextBecomesUtf8AndBack) {
  const std::string win = "caf\xe9 \x80 \x93q\x94";
  const std::string utf = WinToUtf8(win);
  EXPECT_EQ(utf, "caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d");
  EXPECT_EQ(Utf8ToWin(utf), win);
  // A character that Windows text cannot hold becomes a single question mark, not one for each of
  // its three UTF-8 bytes.
  EXPECT_EQ(Utf8ToWin("\xe4\xb8\xad"), "?");
}

}  // namespace

// Streams in compound files: line ends read in every form, text written with CR LF.
#include <gtest/gtest.h>

#include <string>

#include "compound_sample.h"
#include "qv/documents/card.h"
#include "qv/documents/css_stream.h"
#include "qv/testing/temp_dir.h"

using qv::documents::CSSFile;
using qv::documents::CSSStream;
using qv::documents::MemFile;
using qv::documents::NewCard;
using qv::documents::WinToUtf8;
using qv::documents::card;
using qv::documents::kCardEnd;
using qv::documents::kCardLittle;
using qv::documents::kCardSequenceEnd;

using namespace qv;

namespace {

// A compound file opened for writing in its own temporary directory; dir stands before f, so f is
// destroyed first and the directory after it. In put the CSSStream is a local that ends on return,
// before a test opens the same path for reading. An ASSERT that fails in put leaves only put, and
// the test goes on.
struct File {
  qvtest::TempDir dir{"qv-cssstream"};
  CSSFile f;
  File() { EXPECT_EQ(f.Open((dir.path() / "s.ole").string(), "w"), 1); }
  void put(const std::string& path, const std::string& bytes) {
    CSSStream s;
    ASSERT_EQ(s.fopen(path, "w", &f), 1);
    ASSERT_EQ(s.WriteBinary(bytes.data(), bytes.size()), 1);
  }
};

// Reads with a buffer of size bytes, the terminating zero included, so size 5 yields at most four
// characters a call. A path that isn't there gives an empty list, just as an empty stream would.
std::vector<std::string> lines(CSSFile& f, const std::string& path, int size) {
  CSSStream s;
  std::vector<std::string> out;
  if (!s.fopen(path, "r", &f)) return out;
  std::vector<char> buf(static_cast<size_t>(size));
  while (s.ReadString(buf.data(), size)) out.emplace_back(buf.data());
  return out;
}

TEST(CompoundStream, LineEndsOfEveryKindAndCutLines) {
  File t;
  t.put("/a", "a\r\nb\rc\n");
  EXPECT_EQ(lines(t.f, "/a", 100), (std::vector<std::string>{"a\n", "b\n", "c\n"}));
  t.put("/cut", "abcdefgh\n");
  // Nine bytes through a five-byte buffer: four, four, then the line end alone as a string of its
  // own.
  EXPECT_EQ(lines(t.f, "/cut", 5), (std::vector<std::string>{"abcd", "efgh", "\n"}));
  // A CR that ends one 2048-byte block and an LF that starts the next make one line end.
  std::string edge(2047, 'x');
  edge += "\r\nnext";
  t.put("/edge", edge);
  // The buffer is larger than the 2049 bytes the first line needs with its line end and zero, so
  // only the block edge is tested, not a cut.
  const auto e = lines(t.f, "/edge", 4096);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], std::string(2047, 'x') + "\n");
  EXPECT_EQ(e[1], "next");
}

TEST(CompoundStream, TextGetsCrLfAndBinaryCountsWholeValues) {
  File t;
  {
    CSSStream s;
    ASSERT_EQ(s.fopen("/Store/text", "w", &t.f), 1);  // the storage comes with it
    ASSERT_EQ(s.WriteString("x\ny"), 1);
    const std::string big(5000, '\n');
    ASSERT_EQ(s.WriteString(big), 1);
    // The first string grows from 3 to 4 bytes, and each of the 5000 line feeds becomes two.
    EXPECT_EQ(s.GetSize(), 4 + 10000);
  }
  CSSStream r;
  ASSERT_EQ(r.fopen("/Store/text", "r", &t.f), 1);
  char four[4];
  ASSERT_EQ(r.ReadBinary(four, 4), 4u);
  EXPECT_EQ(std::string(four, 4), "x\r\ny");
  t.put("/ten", std::string(10, 'z'));
  CSSStream v;
  ASSERT_EQ(v.fopen("/ten", "r", &t.f), 1);
  int values[3];
  // Ten bytes hold two whole four-byte integers; the two bytes left over don't count as a value.
  EXPECT_EQ(v.ReadSwappedInteger(values, 3), 2u);
  // Origin 2 counts from the end, so -4 lands at 10 - 4 = 6.
  EXPECT_EQ(v.Seek(-4, 2), 0);
  EXPECT_EQ(v.GetOffset(), 6);
  CSSStream missing;
  EXPECT_EQ(missing.fopen("/nowhere", "r", &t.f), 0);
  EXPECT_EQ(missing.Seek(0, 0), 1);
  EXPECT_EQ(missing.ReadBinary(values, 4), 0u);
  CSSStream readOnly;
  ASSERT_EQ(readOnly.fopen("/ten", "r", &t.f), 1);
  EXPECT_EQ(readOnly.WriteString("no"), 0);
}

TEST(CompoundStream, CardsWrittenToAStreamReadBackUpToTheSequenceEnd) {
  File t;
  card* c = NewCard();
  c->byteOrder = kCardLittle;
  {
    CSSStream s;
    ASSERT_EQ(s.fopen("/Molecules/M0000/Data", "w", &t.f), 1);
    for (int i = 0; i < 3; ++i) {
      CardStart(c, 0xBD000100u + static_cast<unsigned>(i));
      CardPutInteger(c, i * 10);
      CardPutText(c, "caf\xe9");
      ASSERT_EQ(CardWriteStream(c, s), 1);
    }
    CardStart(c, kCardSequenceEnd);
    ASSERT_EQ(CardWriteStream(c, s), 1);
  }
  CSSStream r;
  ASSERT_EQ(r.fopen("/Molecules/M0000/Data", "r", &t.f), 1);
  std::string image(static_cast<size_t>(r.GetSize()), '\0');
  ASSERT_EQ(r.ReadBinary(image.data(), image.size()), image.size());
  // The MemFile holds pointers into image, its start and one past its end, so image must stay
  // alive and unresized while cards are read.
  MemFile m{reinterpret_cast<const unsigned char*>(image.data()), reinterpret_cast<const unsigned char*>(image.data()) + image.size()};
  unsigned tag = 0;
  std::vector<int> values;
  // The tag is tested before the body runs, so the closing card, which carries no values, is never
  // decoded.
  while (CardReadMemFile(c, &m, &tag) && tag != kCardSequenceEnd && tag != kCardEnd) {
    int v = 0;
    std::string text;
    // Values come out in the order they were put in, integer first, and these getters answer 0 for
    // success where the stream calls answer 1.
    EXPECT_EQ(CardGetInteger(c, &v), 0);
    EXPECT_EQ(CardGetStdString(c, text), 0);
    EXPECT_EQ(WinToUtf8(text), "caf\xc3\xa9");
    values.push_back(v);
  }
  EXPECT_EQ(tag, kCardSequenceEnd);
  EXPECT_EQ(values, (std::vector<int>{0, 10, 20}));
  DisposeCard(&c);
}

}  // namespace

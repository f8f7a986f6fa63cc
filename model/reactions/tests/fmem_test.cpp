// The block-allocated file: exact bytes, first-fit reuse, failure points and field encodings.
#include <cmath>

#include "qv/reactions/fmem.h"
#include "zov_fixture.h"

using qv::reactions::Bread2cF;
using qv::reactions::Bread4cF;
using qv::reactions::Bread4fF;
using qv::reactions::Ffree;
using qv::reactions::Fmalloc;
using qv::reactions::Fread2cF;
using qv::reactions::Fread4cF;
using qv::reactions::Fread4fF;
using qv::reactions::Fread;
using qv::reactions::Frealloc;
using qv::reactions::Fwrite2cF;
using qv::reactions::Fwrite4cF;
using qv::reactions::Fwrite4fF;
using qv::reactions::Fwrite;

using namespace qv;

namespace {

using Bytes = std::vector<unsigned char>;

// A block is a four-byte length, low byte first, then a byte that is 1 while in use, then the
// payload. Callers hold the payload's offset, so the first block is at 0 + 5. Only the header is
// written here, so the file stays 5 bytes long.
TEST(BlockFile, FirstBlockOfAnEmptyFile) {
  ScratchDB db;
  EXPECT_EQ(Fmalloc(10, db.file), 5);
  EXPECT_EQ(std::ftell(db.file), 5) << "positioned at the payload";
  EXPECT_EQ(db.bytes(), (Bytes{0x0A, 0, 0, 0, 1}));
}

TEST(BlockFile, FreedBlocksAreReusedWholeFirstFit) {
  ScratchDB db;
  const long a = Fmalloc(100, db.file);
  ASSERT_EQ(a, 5);
  // Writing the payload brings the file to 105 bytes, so the next header goes there and b is 105 +
  // 5 = 110. The three bytes of b end at 113, which puts the appended block's payload at 118.
  ASSERT_EQ(Fwrite(std::string(100, 'a').data(), 1, 100, a, db.file), 1);
  const long b = Fmalloc(3, db.file);
  EXPECT_EQ(b, 110);
  ASSERT_EQ(Fwrite("bbb", 1, 3, b, db.file), 1);
  ASSERT_EQ(Ffree(a, db.file), 1);
  EXPECT_EQ(db.bytes()[4], 0);
  EXPECT_EQ(Fmalloc(101, db.file), 118) << "too big for the free block: appended";
  EXPECT_EQ(Fmalloc(40, db.file), 5) << "reused whole";
  const Bytes after = db.bytes();
  EXPECT_EQ(after[0], 100) << "the reused block keeps its length";
  EXPECT_EQ(after[4], 1);
  EXPECT_EQ(after[5], 'a') << "its old payload stays until written";
}

TEST(BlockFile, FailurePointsAreReported) {
  ScratchDB db;
  const long a = Fmalloc(4, db.file);
  ASSERT_EQ(Ffree(a, db.file), 1);
  EXPECT_EQ(Ffree(a, db.file), 0);
  EXPECT_EQ(capturedMessages(), "Error: (ZovTransition/fmem,58) failed to free file block\n");
  capturedMessages().clear();
  // Offset 0, which Fmalloc returns on failure, counts as nothing to free: success and no message.
  EXPECT_EQ(Ffree(0, db.file), 1);
  EXPECT_EQ(capturedMessages(), "");
  char buffer[8];
  EXPECT_EQ(Fread(buffer, 1, 8, 100, db.file), 0);
  EXPECT_EQ(capturedMessages(), "Error: (ZovTransition/fmem,15) failed to read from file\n");
  capturedMessages().clear();
  EXPECT_EQ(Ffree(2000, db.file), 0);
  EXPECT_EQ(capturedMessages(), "Error: (ZovTransition/fmem,57) failed to free file block\n");
}

TEST(BlockFile, ReallocKeepsOrMovesThePayload) {
  ScratchDB db;
  const long a = Fmalloc(4, db.file);
  ASSERT_EQ(Fwrite("wxyz", 1, 4, a, db.file), 1);
  EXPECT_EQ(Frealloc(a, 4, db.file), a);
  EXPECT_EQ(Frealloc(a, 2, db.file), a);
  // Nine bytes do not fit the block of 4, so the payload moves to a new block with its header at 9
  // and its payload at 14.
  const long b = Frealloc(a, 9, db.file);
  ASSERT_EQ(b, 14);
  char back[4];
  ASSERT_EQ(Fread(back, 1, 4, b, db.file), 1);
  EXPECT_EQ(std::string(back, 4), "wxyz");
  EXPECT_EQ(db.bytes()[4], 0) << "the old block is free";
  EXPECT_EQ(Frealloc(0, 3, db.file), 5) << "the freed block again";
}

TEST(BlockFile, TruncatedLastHeaderIsTheEnd) {
  ScratchDB db;
  // The block of 2 ends at 7, where two bytes are too few for a five-byte header. The new header
  // overwrites them, and its payload starts at 7 + 5 = 12.
  db.setBytes(Bytes{2, 0, 0, 0, 1, 'h', 'i', 7, 0});
  EXPECT_EQ(Fmalloc(1, db.file), 12);
  EXPECT_EQ(db.bytes(), (Bytes{2, 0, 0, 0, 1, 'h', 'i', 1, 0, 0, 0, 1}));
}

TEST(BlockFile, LengthPastTheEndIsRefused) {
  ScratchDB db;
  // The header claims 0x7FFFFFFF payload bytes but one follows, so the walk cannot step to a next
  // block.
  db.setBytes(Bytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 0});
  EXPECT_EQ(Fmalloc(1, db.file), 0);
  EXPECT_EQ(capturedMessages(), "Error: (ZovTransition/fmem,84) error allocating file block\n");
  EXPECT_EQ(db.bytes().size(), 6u) << "nothing written far beyond the end";
}

TEST(BlockFile, FieldEncodings) {
  ScratchDB db;
  ASSERT_TRUE(Fwrite2cF(0x1FFFF, db.file));
  ASSERT_TRUE(Fwrite4cF(-2, db.file));
  ASSERT_TRUE(Fwrite4fF(1.1, db.file));
  // Of 0x1FFFF the low 16 bits are kept. The double 1.1 is narrowed to a four-byte float, so it
  // reads back as 1.1f.
  EXPECT_EQ(db.bytes(), (Bytes{0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xCD, 0xCC, 0x8C, 0x3F}));
  std::rewind(db.file);
  EXPECT_EQ(Fread2cF(db.file), 65535u);
  EXPECT_EQ(Fread4cF(db.file), -2);
  EXPECT_EQ(Fread4fF(db.file), static_cast<double>(1.1f));
  // The B functions decode the same fields from memory and advance the pointer: 2 + 4 + 4 = 10
  // bytes.
  const Bytes b = db.bytes();
  const unsigned char* p = b.data();
  EXPECT_EQ(Bread2cF(&p), 65535u);
  EXPECT_EQ(Bread4cF(&p), -2);
  EXPECT_EQ(Bread4fF(&p), static_cast<double>(1.1f));
  EXPECT_EQ(p, b.data() + 10);
}

}  // namespace

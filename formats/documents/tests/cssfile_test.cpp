// CSSFile: layout of new files, allocation, the mini-stream migration, DIFAT growth, directory
// changes, hostile files, and files of other writers (gsf) and ours as other readers read them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "compound_sample.h"
#include "qv/documents/cssfile.h"
#include "qv/testing/temp_dir.h"

using qv::documents::CSSFile;
using qv::documents::DirectoryEntry;
using qv::documents::kEndOfChain;
using qv::documents::kFreeSect;
using qv::documents::kSSBadDirectory;
using qv::documents::kSSCreate;
using qv::documents::kSSRead;
using qv::documents::kSSWrite;

using namespace qv;
namespace fs = std::filesystem;

namespace {

// The file as it is on disk, so tests close or destroy the CSSFile that wrote it first. A file
// that can't be opened gives an empty string.
std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

using cssample::gunzip;

const fs::path kReference = QV_COMPOUND_REFERENCE;

// The negative result must be caught before GetSize is used: for a refused stream GetSize gives
// -1, which as a size_t would ask for an enormous vector. The result is cut to the bytes really
// read, so a short read shows up as a shorter vector. Empty can mean failure or an empty stream;
// tests that care check Find or OpenStream as well.
std::vector<unsigned char> readAll(CSSFile& f, const std::string& path) {
  const int e = f.OpenStream(path, kSSRead);
  if (e < 0) return {};
  std::vector<unsigned char> b(static_cast<size_t>(f.GetSize(e)));
  uint32_t got = 0;
  if (!b.empty()) f.Read(e, 0, b.data(), static_cast<uint32_t>(b.size()), &got);
  b.resize(got);
  return b;
}

// A fresh compound file per test. The members depend on their order: path is built from dir, and f
// is destroyed before the directory is. The method stream creates the path if need be and returns
// the entry's index, or a negative code.
struct NewFile {
  qvtest::TempDir dir{"qv-css"};
  fs::path path = dir.path() / "f.ole";
  CSSFile f;
  NewFile() { EXPECT_EQ(f.Open(path.string(), "w"), 1); }
  int stream(const std::string& p) { return f.OpenStream(p, kSSWrite | kSSCreate); }
};

TEST(CompoundFile, ModesPathsAndNameOrder) {
  struct Mode {
    const char* text;
    int result, flags;
  } modes[] = {{"r", 1, 8}, {"rb", 1, 8}, {"r+", 1, 12}, {"rb+", 1, 12}, {"w", 1, 7}, {"wb", 1, 7},
               {"w+", 1, 15}, {"wb+", 1, 15}, {"r+b", -1, 0}, {"a", -1, 0}, {"", -1, 0}};
  for (const Mode& m : modes) {
    int flags = 0;
    EXPECT_EQ(CSSFile::ParseMode(m.text, &flags), m.result) << m.text;
    // Flags are compared for accepted modes only. They combine as bits: "w" is 7 and "r" is 8, so
    // "w+" is 7 | 8 = 15, while "r+" is 8 plus the bit 4 that "w" also has, 12.
    if (m.result == 1) {
      EXPECT_EQ(flags, m.flags) << m.text;
    }
  }
  // A directory entry has room for 32 UTF-16 units, the terminating zero included, so 31
  // characters is the longest name and 32 must be refused.
  const std::string c31(31, 'x'), c32(32, 'x');
  struct Path {
    std::string text;
    int ok;
  } paths[] = {{"/" + c31, 1}, {"/" + c32, -1}, {"/a//b", -1}, {"/a/", -1}, {"/", -1}, {"a/b", -1}, {"/Molecules/M0000/Geometry", 1}};
  for (const Path& p : paths) EXPECT_EQ(CSSFile::VerifyPath(p.text), p.ok) << p.text;
  unsigned char a[64], b[64];
  // The result tells where the level stands in the path: 2 when more names follow, 1 for the last
  // name, 0 when the path has no such level. The name itself goes to the 64-byte buffer.
  EXPECT_EQ(CSSFile::ParsePath("/Molecules/M0000", 1, a), 2);
  EXPECT_EQ(CSSFile::ParsePath("/Molecules/M0000", 2, a), 1);
  EXPECT_EQ(CSSFile::ParsePath("/Molecules/M0000", 3, a), 0);
  // By letters "Molecule" would come before "Rules"; with 5 characters against 8 the length
  // decides first.
  CSSFile::ParsePath("/Rules", 1, a);
  CSSFile::ParsePath("/Molecule", 1, b);
  EXPECT_EQ(CSSFile::Compare(a, b), -1);  // shorter first
  CSSFile::ParsePath("/Abc", 1, a);
  CSSFile::ParsePath("/abc", 1, b);
  EXPECT_EQ(CSSFile::Compare(a, b), -1);  // upper case first
}

TEST(CompoundFile, ANewFileHasItsThreeSectorsAndWOpensAnOldOneUnchanged) {
  NewFile n;
  n.f.Close();
  const std::string b = bytesOf(n.path);
  // One 512-byte header and two 512-byte sectors, the FAT and the directory.
  ASSERT_EQ(b.size(), 1536u);
  EXPECT_EQ(b.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // The sector size is stored as a power of two: 2^9 = 512.
  EXPECT_EQ(static_cast<unsigned char>(b[30]), 9);
  // Sector n begins at (n + 1) * 512, so the FAT in sector 0 starts at 512 with four bytes per
  // entry. The markers are small negative numbers stored low byte first: -3 begins with 0xFD, -2
  // with 0xFE.
  EXPECT_EQ(static_cast<unsigned char>(b[512]), 0xFD);  // sector 0: FAT sector
  EXPECT_EQ(static_cast<unsigned char>(b[516]), 0xFE);  // sector 1: end of the directory's chain
  // The name is UTF-16, two bytes for each of its ten characters; the explicit 20 is needed
  // because the literal contains zero bytes.
  EXPECT_EQ(b.substr(1024, 20), std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
  CSSFile again;
  // Unlike the C library's "w", this mode keeps the contents of an existing file; the comparison
  // after Close shows that not a byte changed.
  ASSERT_EQ(again.Open(n.path.string(), "w"), 1);
  EXPECT_EQ(again.Root().Name(), "Root Entry");
  again.Close();
  EXPECT_EQ(bytesOf(n.path), b);
  EXPECT_EQ(CSSFile::IsSSFile(n.path.string()), 1);
  EXPECT_EQ(again.Open(n.path.string(), "a"), -2);
}

TEST(CompoundFile, AHundredBytesGoToTheMiniStreamAndMoveOutAt4096) {
  NewFile n;
  const int e = n.stream("/s");
  ASSERT_GE(e, 0);
  EXPECT_EQ(n.f.Root().child, e);
  const auto d = cssample::pattern(4096, 3);
  uint32_t w = 0;
  ASSERT_EQ(n.f.Write(e, 0, d.data(), 100, &w), 1);
  EXPECT_EQ(n.f.MiniFatSectorCount(), 1);
  // The root entry's size is the length of the mini stream: 100 bytes take two mini sectors of 64.
  EXPECT_EQ(n.f.Root().size, 128u);
  DirectoryEntry s;
  ASSERT_EQ(n.f.LoadDirectoryEntry(e, s), 1);
  EXPECT_EQ(n.f.MiniFatEntry(n.f.MiniFatEntry(s.start)), kEndOfChain);  // a two-link mini chain
  // 100 + 3995 = 4095 bytes, one below the size at which a stream leaves the mini stream.
  ASSERT_EQ(n.f.Write(e, 100, d.data() + 100, 3995, &w), 1);
  ASSERT_EQ(n.f.LoadDirectoryEntry(e, s), 1);
  EXPECT_EQ(s.size, 4095u);
  // Kept from before the move: afterwards the entry's start is a number in the FAT, and the old
  // mini chain could no longer be found through it.
  const int32_t miniStart = s.start;
  ASSERT_EQ(n.f.Write(e, 4095, d.data() + 4095, 1, &w), 1);
  ASSERT_EQ(n.f.LoadDirectoryEntry(e, s), 1);
  EXPECT_EQ(s.size, 4096u);
  EXPECT_EQ(n.f.MiniFatEntry(miniStart), kFreeSect);  // its mini sectors are free again
  EXPECT_EQ(readAll(n.f, "/s"), d);
  // A read at the end copies nothing.
  unsigned char b[4];
  // Starts at 9 so that the 0 expected below has to come from Read itself.
  uint32_t got = 9;
  EXPECT_EQ(n.f.Read(e, 4096, b, 4, &got), 1);
  EXPECT_EQ(got, 0u);
  // Deleting the stream frees its sector chain, all eight sectors of it.
  ASSERT_EQ(n.f.LoadDirectoryEntry(e, s), 1);
  // The chain is noted before the deletion, since the entry that leads to it is then gone. The end
  // marker is negative and stops the walk; the limit of 16 stops it if the chain should loop, and
  // the count of 8 (4096 / 512) then fails.
  std::vector<int32_t> chain;
  for (int32_t k = s.start; k >= 0 && chain.size() < 16; k = n.f.FatEntry(k)) chain.push_back(k);
  ASSERT_EQ(chain.size(), 8u);
  ASSERT_EQ(n.f.DeleteStream("/s"), 1);
  for (int32_t k : chain) EXPECT_EQ(n.f.FatEntry(k), kFreeSect) << k;
}

TEST(CompoundFile, DirectoryGrowthNestedPathsAndDeletions) {
  NewFile n;
  // All names are one letter long, so letters alone order them. Starting with "m" puts "c" and "t"
  // on either side of it, and the rest fall below those two.
  const char* names[] = {"/m", "/c", "/t", "/a", "/e", "/p", "/w"};
  std::vector<int> idx;
  for (const char* p : names) idx.push_back(n.stream(p));
  EXPECT_EQ(idx[3], 4);  // the fifth entry opens a second directory sector
  // Creates the storage "A" on the way. It lives beside the stream "a", so the two names must be
  // kept apart by case.
  const int b = n.stream("/A/B");
  ASSERT_GT(b, 0);
  EXPECT_EQ(n.stream("/A/B"), b);
  // Each refusal has its own code: a storage can't be opened as a stream even with the create
  // flag, a storage can't take a name in use, and a missing stream is an error when creation isn't
  // asked for.
  EXPECT_EQ(n.f.OpenStream("/A", kSSWrite | kSSCreate), -6);
  EXPECT_EQ(n.f.CreateStorage("/m"), -1);
  EXPECT_EQ(n.f.OpenStream("/nothing", kSSRead), -5);
  // "m" has both subtrees: after its deletion every other name is still found.
  ASSERT_EQ(n.f.DeleteStream("/m"), 1);
  int type = 0, index = 0;
  EXPECT_EQ(n.f.Find("/m", &type, &index), -1);
  // Find sets type and index only as by-products here; the result 1 for each name is what shows
  // that the tree was joined up again around the removed entry.
  for (const char* p : {"/c", "/t", "/a", "/e", "/p", "/w", "/A/B"}) EXPECT_EQ(n.f.Find(p, &type, &index), 1) << p;
  // A storage goes with everything below it.
  const int deep = n.stream("/A/C/D");
  ASSERT_GT(deep, 0);
  EXPECT_EQ(n.f.OpenStream("/A/C/D", kSSRead), deep);
  ASSERT_EQ(n.f.DeleteStorage("/A"), 1);
  for (const char* p : {"/A", "/A/B", "/A/C/D"}) EXPECT_EQ(n.f.Find(p, &type, &index), -1) << p;
  std::vector<std::string> streams;
  ASSERT_EQ(n.f.StreamList("/", streams), 1);
  // Names come back in tree order without their slash. "m" and everything under "A" are gone, and
  // "gap" isn't there yet.
  EXPECT_EQ(streams, (std::vector<std::string>{"a", "c", "e", "p", "t", "w"}));
  // A gap written past the end reads as zero bytes.
  const int g = n.stream("/gap");
  const auto d = cssample::pattern(10, 1);
  uint32_t w = 0;
  // The stream is still empty, so writing 10 bytes at 6000 makes it 6010 long.
  ASSERT_EQ(n.f.Write(g, 6000, d.data(), 10, &w), 1);
  const auto all = readAll(n.f, "/gap");
  ASSERT_EQ(all.size(), 6010u);
  EXPECT_TRUE(std::all_of(all.begin(), all.begin() + 6000, [](unsigned char c) { return c == 0; }));
}

TEST(CompoundFile, TheFatGrowsIntoDifatSectorsWhereTheLayoutSays) {
  NewFile n;
  const int e = n.stream("/huge");
  // 109 FAT sectors describe 13952 sectors; a stream past them needs the first DIFAT sector.
  const size_t size = 13960 * 512;
  const auto d = cssample::pattern(size, 12);
  uint32_t w = 0;
  ASSERT_EQ(n.f.Write(e, 0, d.data(), static_cast<uint32_t>(size), &w), 1);
  ASSERT_GE(n.f.FatSectorCount(), 110);
  // The FAT sectors count from 0, so number 109 is the 110th, the first that the header's 109
  // slots can't hold. It takes sector 13952, the first one the earlier 109 * 128 entries don't
  // describe, and the DIFAT sector follows directly.
  EXPECT_EQ(n.f.FatSectorNumber(109), 13952);
  ASSERT_EQ(n.f.DifatSectorCount(), 1);
  EXPECT_EQ(n.f.DifatSectorNumber(0), 13953);
  n.f.Close();
  CSSFile back;
  // A new object has nothing in memory from the writing, so reading all of "/huge" proves that the
  // last FAT sector is found through the DIFAT on disk.
  ASSERT_EQ(back.Open(n.path.string(), "r"), 1);
  EXPECT_EQ(readAll(back, "/huge"), d);
}

// A file of ours with one thing spoiled.
std::string spoiled(const std::function<void(std::string&)>& spoil) {
  qvtest::TempDir dir("qv-css");
  const fs::path p = dir.path() / "x.ole";
  {
    // The block ends f before the bytes are read back from disk.
    CSSFile f;
    f.Open(p.string(), "w");
    // The order fixes the entry numbers the cases below rely on: the root is 0, "b" is 1, and
    // "big" later becomes 4, in a second directory sector.
    for (const char* s : {"/b", "/a", "/c"}) f.OpenStream(s, kSSWrite | kSSCreate);
    const int e = f.OpenStream("/big", kSSWrite | kSSCreate);
    // 5000 bytes are over the 4096 limit, so the stream has a chain in the FAT itself: ten
    // sectors, the last partly filled.
    const auto d = cssample::pattern(5000, 1);
    uint32_t w;
    f.Write(e, 0, d.data(), 5000, &w);
  }
  std::string b = bytesOf(p);
  spoil(b);
  return b;
}

// Stores v low byte first, as the format does. The shift works on the unsigned value, so -1
// becomes four 0xFF bytes.
void put32(std::string& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(CompoundFile, HostileFilesAreRefusedAtOnce) {
  // Sector 1 is the directory; entry 1 ("b") is the root's child; the directory's FAT entry is 1.
  struct Case {
    const char* name;
    // Gets the whole file image and changes it in place. Entry 1 starts at 1024 + 128 = 1152; its
    // left link is at +68 and its right link at +72. Writing 1 at 1220 therefore makes "b" its own
    // left neighbour.
    std::function<void(std::string&)> spoil;
    int result;
  } cases[] = {
      {"version 4 sectors", [](std::string& b) { b[30] = 12; }, -6},
      {"no signature", [](std::string& b) { b[0] = 'X'; }, -5},
      {"short header", [](std::string& b) { b.resize(300); }, -4},
      {"impossible FAT count", [](std::string& b) { put32(b, 44, 0x40000000); }, -107},
      {"no FAT", [](std::string& b) { put32(b, 44, 0); }, -107},
      {"cyclic tree", [](std::string& b) { put32(b, 1024 + 128 + 68, 1); }, kSSBadDirectory},
      {"link outside the directory", [](std::string& b) { put32(b, 1024 + 128 + 72, 1000); }, kSSBadDirectory},
      {"looping directory chain", [](std::string& b) { put32(b, 512 + 4, 1); }, kSSBadDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir("qv-css");
    const fs::path p = dir.path() / "bad.ole";
    const std::string b = spoiled(c.spoil);
    std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    CSSFile f;
    // Damage to the header, the FAT count or the directory is reported by Open itself, and a
    // refused file must not leave the object open.
    EXPECT_EQ(f.Open(p.string(), "r"), c.result);
    EXPECT_FALSE(f.IsOpen());
  }
}

TEST(CompoundFile, StreamsWhoseChainsLoopBreakOrFallShortAreRefused) {
  // "/big" (5000 bytes) is a chain of ten sectors; "/a" is empty.
  struct Case {
    const char* name;
    // Gets the file image, the undamaged entry of "/big" and the byte offset of that entry. FAT
    // entry k is at 512 + 4 * k. The cases count on the ten sectors lying one after the other, so
    // start + 4 is the fifth.
    std::function<void(std::string&, const DirectoryEntry&, size_t)> spoil;
  } cases[] = {
      {"second sector links to the first",
       [](std::string& b, const DirectoryEntry& big, size_t) {
         put32(b, 512 + 4 * static_cast<size_t>(big.start + 1), big.start);
       }},
      {"last sector links to itself",
       [](std::string& b, const DirectoryEntry& big, size_t) {
         put32(b, 512 + 4 * static_cast<size_t>(big.start + 9), big.start + 9);
       }},
      {"chain ends early",
       [](std::string& b, const DirectoryEntry& big, size_t) {
         // Five sectors remain, 2560 bytes for a stream that claims 5000.
         put32(b, 512 + 4 * static_cast<size_t>(big.start + 4), kEndOfChain);
       }},
      {"chain leaves the FAT",
       [](std::string& b, const DirectoryEntry& big, size_t) {
         // The one FAT sector has 128 entries, so sector 100000 has no link to follow.
         put32(b, 512 + 4 * static_cast<size_t>(big.start + 4), 100000);
       }},
      {"size 2^32-1 for ten sectors",
       [](std::string& b, const DirectoryEntry&, size_t at) { put32(b, at + 120, -1); }},
      {"size 2^64-1 for ten sectors",
       [](std::string& b, const DirectoryEntry&, size_t at) {
         // The size is 64 bits wide, its low half at +120 and its high half at +124 in the entry.
         put32(b, at + 120, -1);
         put32(b, at + 124, -1);
       }},
      {"size just past the chain",
       [](std::string& b, const DirectoryEntry&, size_t at) { put32(b, at + 120, 10 * 512 + 1); }},
  };
  const std::string clean = spoiled([](std::string&) {});
  qvtest::TempDir dir("qv-css");
  const fs::path p = dir.path() / "loop.ole";
  DirectoryEntry big;
  int index = -1;
  {
    std::ofstream(p, std::ios::binary).write(clean.data(), static_cast<std::streamsize>(clean.size()));
    CSSFile f;
    ASSERT_EQ(f.Open(p.string(), "r"), 1);
    int type;
    ASSERT_EQ(f.Find("/big", &type, &index), 1);
    ASSERT_EQ(f.LoadDirectoryEntry(index, big), 1);
    // The undamaged file reads in full, so the refusals below come from the changes made by each
    // case.
    ASSERT_EQ(readAll(f, "/big"), cssample::pattern(5000, 1));
  }
  // The name is the first field of an entry, so the match is also the entry's offset. Eight bytes
  // take in the UTF-16 terminator, its last byte being the literal's own closing zero, so a longer
  // name beginning with "big" doesn't match.
  const size_t entryAt = clean.find(std::string("b\0i\0g\0\0", 8));  // its directory entry
  ASSERT_NE(entryAt, std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a new copy; the changes don't add up.
    std::string b = clean;
    c.spoil(b, big, entryAt);
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(b.data(), static_cast<std::streamsize>(b.size()));
    CSSFile f;
    // Open still succeeds, because the directory is intact; the bad chain or size is found when
    // the stream itself is opened.
    ASSERT_EQ(f.Open(p.string(), "r"), 1);
    EXPECT_EQ(f.OpenStream("/big", kSSRead), -9);
    // The index was found in the clean file and still holds, since the cases change only chain
    // links and the size.
    EXPECT_EQ(f.GetSize(index), -1);
    EXPECT_TRUE(readAll(f, "/big").empty());
    EXPECT_GE(f.OpenStream("/a", kSSRead), 0);  // the others still read
  }
}

TEST(CompoundFile, GsfFilesReadByteForByte) {
  qvtest::TempDir dir("qv-css");
  const fs::path p = dir.path() / "gsf.ole";
  const std::string b = gunzip(kReference / "gsf_streams.ole.gz");
  // gunzip returns what it could read, or nothing when the file is missing, so this check stops
  // the test before it works on a partial image.
  ASSERT_GT(b.size(), 7u * 1024 * 1024);
  std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
  CSSFile f;
  ASSERT_EQ(f.Open(p.string(), "r"), 1);
  // The 7 MiB stream alone takes 14336 sectors, more than the 13952 that the header's FAT slots
  // can describe.
  EXPECT_GT(f.DifatSectorCount(), 0);
  // gsf create ole (libgsf 1.14.50) over the pattern files of make_reference.py.
  const struct {
    const char* path;
    size_t size;
    int k;
  } streams[] = {{"/zero", 0, 1},      {"/s100", 100, 2},  {"/s4095", 4095, 3}, {"/s4096", 4096, 4},
                 {"/Sub/big", 600000, 5}, {"/Sub/b1", 10, 7}, {"/Sub/C1", 10, 8},   {"/Sub/a1", 10, 10},
                 {"/Sub/D1", 10, 11},  {"/huge", 7 * 1024 * 1024, 12}};
  for (const auto& s : streams) {
    SCOPED_TRACE(s.path);
    int type = 0, index = 0;
    ASSERT_EQ(f.Find(s.path, &type, &index), 1);  // found whatever order the other writer kept
    // The size is checked apart from the contents, because readAll gives the same empty result for
    // a failed read as for "/zero".
    EXPECT_EQ(f.GetSize(index), static_cast<int64_t>(s.size));
    EXPECT_EQ(readAll(f, s.path), cssample::pattern(s.size, s.k));
  }
  EXPECT_EQ(f.OpenStream("/s100", kSSWrite), -2);  // read-only
}

TEST(CompoundFile, OurSampleIsTheFileOtherReadersRead) {
  // Byte for byte the file gsf cat and olefile read (peers_read_ours.txt).
  qvtest::TempDir dir("qv-css");
  const fs::path p = dir.path() / "ours.ole";
  ASSERT_EQ(cssample::writeOurSample(p.string()), 1);
  const std::string ours = bytesOf(p);
  // Equality of every byte ties the test to the order of allocation as well as to the contents: a
  // change that places sectors or entries differently fails here even if all streams still read.
  // Comparing inside EXPECT_TRUE reports a mismatch without printing both files.
  EXPECT_TRUE(ours == gunzip(kReference / "ours_sample.ole.gz"));
  CSSFile f;
  ASSERT_EQ(f.Open(p.string(), "r"), 1);
  for (const auto& s : cssample::ourStreams()) EXPECT_EQ(readAll(f, s.path), cssample::pattern(s.size, s.k)) << s.path;
  std::vector<std::string> storages;
  ASSERT_EQ(f.StorageList("/", storages), 1);
  // Shorter names come first, so "Sub" precedes "Empty" despite the alphabet. "Inner" is missing
  // because only the direct children of the path are listed.
  EXPECT_EQ(storages, (std::vector<std::string>{"Sub", "Empty"}));
}

}  // namespace

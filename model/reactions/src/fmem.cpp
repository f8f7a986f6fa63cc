// The block-allocated file.
#include "qv/reactions/fmem.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/toolkit/cmol.h"

using qv::toolkit::printQV;

namespace qv::reactions {

namespace {

// Returns 0, which is both the failed result and the "no block" offset, so callers can report and
// return in one statement. The point number tells which check failed.
long fail(unsigned short point, const char* text) {
  printQV("Error: (%s,%hu) %s\n", "ZovTransition/fmem", point, text);
  return 0;
}

constexpr const char* kRead = "failed to read from file";
constexpr const char* kWrite = "failed to write to file";
constexpr const char* kFree = "failed to free file block";
constexpr const char* kAlloc = "error allocating file block";
constexpr const char* kRealloc = "error reallocating file block";

long fileSize(std::FILE* f) {
  struct stat st;
  // Without the flush, bytes still in the stream's buffer would be missing from the size, and a
  // block just written would seem to run past the end.
  std::fflush(f);
  return fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void put(unsigned char* p, std::uint32_t v, int n) {
  // Shifting makes the bytes the same on any host: 0x1234 with n = 2 is stored as 34 12.
  for (int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

int ReadHeader(BlockHeader* h, std::FILE* f) {
  // Clears an end-of-file mark left by an earlier walk, which could make the next read fail at
  // once. On success the stream stands at the payload; on failure the header is left untouched.
  std::clearerr(f);
  unsigned char b[5];
  if (std::fread(b, 1, 4, f) != 4) return 0;
  if (std::fread(b + 4, 1, 1, f) != 1) return 0;  // a header cut before its flag ends the file too
  h->len = get(b, 4);
  h->inUse = b[4];
  return 1;
}

int WriteHeader(const BlockHeader* h, std::FILE* f) {
  std::clearerr(f);
  unsigned char b[5];
  put(b, h->len, 4);
  b[4] = h->inUse;
  return std::fwrite(b, 1, 5, f) == 5 && !std::ferror(f) ? 1 : 0;
}

// Walks the chain from the start and takes the first free block that is large enough, else
// appends. With one free block of 100 bytes, a request for 40 returns 5 and the block keeps its
// length of 100; a request for 200 puts a header at 105 and returns 110. Only the header is
// written, so the caller has to fill the whole payload before the next allocation, or the walk
// finds a length past the end and fails.
long Fmalloc(std::uint32_t size, std::FILE* f) {
  const long end = fileSize(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return fail(84, kAlloc);
  long at = 0;
  BlockHeader h;
  for (;;) {
    if (!ReadHeader(&h, f)) break;  // the end: the new block goes here
    const long next = at + 5 + static_cast<long>(h.len);
    if (!h.inUse && h.len >= size) {
      // Back to the header just read. The seek is also what a stream needs between reading and
      // writing.
      if (std::fseek(f, at, SEEK_SET) != 0) return fail(79, kAlloc);
      h.inUse = 1;
      if (!WriteHeader(&h, f)) return fail(80, kAlloc);
      return at + 5;
    }
    // A length past the end of the file breaks the chain: allocating after it would be lost.
    if (next > end || std::fseek(f, next, SEEK_SET) != 0) return fail(84, kAlloc);
    at = next;
  }
  // A header cut short may have moved the stream, so the new one is placed explicitly at the end
  // of the chain.
  if (std::fseek(f, at, SEEK_SET) != 0) return fail(91, kAlloc);
  h = BlockHeader{size, 1};
  if (!WriteHeader(&h, f)) return fail(92, kAlloc);
  return at + 5;
}

int Ffree(long offset, std::FILE* f) {
  // Offset 0 means no block, and freeing it succeeds.
  if (offset == 0) return 1;
  if (offset < 5 || std::fseek(f, offset - 5, SEEK_SET) != 0) return static_cast<int>(fail(56, kFree));
  BlockHeader h;
  if (!ReadHeader(&h, f)) return static_cast<int>(fail(57, kFree));
  // Catches a block freed twice. Only the flag changes; the length stays, so the chain can still
  // be walked.
  if (h.inUse != 1) return static_cast<int>(fail(58, kFree));
  if (std::fseek(f, offset - 5, SEEK_SET) != 0) return static_cast<int>(fail(60, kFree));
  h.inUse = 0;
  if (!WriteHeader(&h, f)) return static_cast<int>(fail(61, kFree));
  return 1;
}

long Frealloc(long offset, std::uint32_t size, std::FILE* f) {
  if (offset == 0) return Fmalloc(size, f);
  if (offset < 5 || std::fseek(f, offset - 5, SEEK_SET) != 0) return fail(107, kRealloc);
  BlockHeader h;
  if (!ReadHeader(&h, f)) return fail(108, kRealloc);
  // A block that is large enough stays where it is and is not shrunk, so the offset changes only
  // on growth.
  if (h.len >= size) return offset;
  // The new block is filled before the old one is freed, so when a copy fails the old data is
  // still there. A failed Fmalloc has printed its own message.
  const long fresh = Fmalloc(size, f);
  if (!fresh) return 0;
  if (std::fseek(f, offset, SEEK_SET) != 0) return fail(116, kRealloc);
  std::vector<unsigned char> old;
  try {
    // The length comes from the file and may be huge, so a failed allocation is caught and turned
    // into an ordinary error.
    old.resize(h.len);
  } catch (...) {
    Ffree(fresh, f);
    return fail(119, kRealloc);
  }
  if (std::fread(old.data(), 1, old.size(), f) != old.size()) {
    Ffree(fresh, f);
    return fail(124, kRealloc);
  }
  if (std::fseek(f, fresh, SEEK_SET) != 0) return fail(128, kRealloc);
  if (std::fwrite(old.data(), 1, old.size(), f) != old.size()) {
    Ffree(fresh, f);
    return fail(132, kRealloc);
  }
  // Freed last; from here on only the returned offset is valid.
  if (!Ffree(offset, f)) return fail(137, kRealloc);
  return fresh;
}

// Returns 1 or 0, not a count of items; a short read counts as a failure, though the buffer may be
// partly filled.
int Fread(void* buffer, std::size_t size, std::size_t count, long offset, std::FILE* f) {
  if (std::fseek(f, offset, SEEK_SET) != 0) return static_cast<int>(fail(14, kRead));
  if (std::fread(buffer, size, count, f) != count) return static_cast<int>(fail(15, kRead));
  return 1;
}

int Fwrite(const void* data, std::size_t size, std::size_t count, long offset, std::FILE* f) {
  if (std::fseek(f, offset, SEEK_SET) != 0) return static_cast<int>(fail(25, kWrite));
  if (std::fwrite(data, size, count, f) != count) return static_cast<int>(fail(26, kWrite));
  return 1;
}

// ---- fields -------------------------------------------------------------------------------------

int Fwrite2cF(unsigned v, std::FILE* f) {
  unsigned char b[2];
  // Only the low 16 bits are kept: 0x12345 is stored as 45 23.
  put(b, v & 0xFFFF, 2);
  return std::fwrite(b, 1, 2, f) == 2;
}

int Fwrite4cF(std::int32_t v, std::FILE* f) {
  unsigned char b[4];
  put(b, static_cast<std::uint32_t>(v), 4);
  return std::fwrite(b, 1, 4, f) == 4;
}

int Fwrite4fF(double v, std::FILE* f) {
  // Stored in single precision, so 0.1 comes back as about 0.100000001.
  const float s = static_cast<float>(v);
  std::uint32_t bits;
  std::memcpy(&bits, &s, 4);
  unsigned char b[4];
  put(b, bits, 4);
  return std::fwrite(b, 1, 4, f) == 4;
}

int Fwrite1cBuf(const void* bytes, std::size_t n, std::FILE* f) { return std::fwrite(bytes, 1, n, f) == n; }

unsigned Fread2cF(std::FILE* f) {
  unsigned char b[2] = {0, 0};
  // A short read gives 0, the same as a stored 0, so a caller that must tell them apart has to
  // check the stream.
  if (std::fread(b, 1, 2, f) != 2) return 0;
  return get(b, 2);
}

std::int32_t Fread4cF(std::FILE* f) {
  unsigned char b[4] = {0, 0, 0, 0};
  if (std::fread(b, 1, 4, f) != 4) return 0;
  return static_cast<std::int32_t>(get(b, 4));
}

double Fread4fF(std::FILE* f) {
  unsigned char b[4] = {0, 0, 0, 0};
  if (std::fread(b, 1, 4, f) != 4) return 0;
  const std::uint32_t bits = get(b, 4);
  float s;
  std::memcpy(&s, &bits, 4);
  return s;
}

int Fread1cBuf(void* bytes, std::size_t n, std::FILE* f) { return std::fread(bytes, 1, n, f) == n; }

// The Bread functions take fields from memory and move the cursor past them. They know no end, so
// the caller must first make sure that enough bytes remain.
unsigned Bread2cF(const unsigned char** c) {
  const unsigned v = get(*c, 2);
  *c += 2;
  return v;
}

std::int32_t Bread4cF(const unsigned char** c) {
  const std::uint32_t v = get(*c, 4);
  *c += 4;
  // The cast restores the sign: four FF bytes give -1.
  return static_cast<std::int32_t>(v);
}

double Bread4fF(const unsigned char** c) {
  const std::uint32_t bits = get(*c, 4);
  *c += 4;
  float s;
  std::memcpy(&s, &bits, 4);
  return s;
}

void Bread1cBuf(void* bytes, std::size_t n, const unsigned char** c) {
  // The same rule holds for n: the bytes must be there, and the target must have room for them.
  std::memcpy(bytes, *c, n);
  *c += n;
}

}  // namespace qv::reactions

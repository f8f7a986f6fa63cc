/*
 * Keeps a tree of named storages and streams inside one file of 512-byte sectors, the compound
 * file layout. Open reads the header and the FAT first, since no other chain can be followed
 * without them, then the mini FAT and the directory. A path is resolved to a directory entry
 * number; Read and Write take that number, load the entry afresh and follow its chain. Streams
 * below the header's cutoff live in 64-byte pieces of the root entry's own stream, larger ones in
 * whole sectors. Table changes go to disk as they are made, next to the copies in memory.
 */
#include "qv/documents/cssfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv::documents {
namespace {

// Open and IsSSFile compare a file's first eight bytes with these, and WriteHeader puts them
// there.
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Numbers are stored lowest byte first and assembled by shifts, so the result does not depend on
// the machine's own byte order: the bytes 01 02 00 00 give 513.
uint32_t get32(const unsigned char* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// Takes a 128-byte directory record apart at fixed offsets, which encodeEntry must match. Links
// and the start sector become signed, so four 0xFF bytes read as -1, the value the tree code takes
// for no link.
void decodeEntry(const unsigned char* p, DirectoryEntry& e) {
  std::memcpy(e.name, p, 64);
  e.nameLength = get16(p + 64);
  e.type = p[66];
  e.colour = p[67];
  e.left = static_cast<int32_t>(get32(p + 68));
  e.right = static_cast<int32_t>(get32(p + 72));
  e.child = static_cast<int32_t>(get32(p + 76));
  std::memcpy(e.clsid, p + 80, 16);
  e.stateBits = get32(p + 96);
  std::memcpy(e.times, p + 100, 16);
  e.start = static_cast<int32_t>(get32(p + 116));
  e.size = get32(p + 120);
  e.sizeHigh = get32(p + 124);
}

// The fields cover all 128 bytes, so nothing of a slot's earlier content survives.
void encodeEntry(const DirectoryEntry& e, unsigned char* p) {
  std::memcpy(p, e.name, 64);
  put16(p + 64, e.nameLength);
  p[66] = e.type;
  p[67] = e.colour;
  put32(p + 68, static_cast<uint32_t>(e.left));
  put32(p + 72, static_cast<uint32_t>(e.right));
  put32(p + 76, static_cast<uint32_t>(e.child));
  std::memcpy(p + 80, e.clsid, 16);
  put32(p + 96, e.stateBits);
  std::memcpy(p + 100, e.times, 16);
  put32(p + 116, static_cast<uint32_t>(e.start));
  put32(p + 120, e.size);
  put32(p + 124, e.sizeHigh);
}

// The single-byte text of a 16-bit name: the even bytes, up to the first zero, at most 32.
std::string narrow(const unsigned char* name, int chars = 32) {
  std::string s;
  for (int i = 0; i < chars && i < 32 && name[2 * i]; ++i) s += static_cast<char>(name[2 * i]);
  return s;
}

// Covers -4 to -1, numbers that mark a state instead of naming a sector. Callers that accept an
// empty chain test for kEndOfChain separately.
bool special(int32_t n) { return n <= -1 && n >= -4; }

}  // namespace

// nameLength counts bytes and includes the closing zero: 22 gives 11 units, and narrow stops at
// the zero after ten characters.
std::string DirectoryEntry::Name() const { return narrow(name, nameLength / 2); }

// ---- paths and names -----------------------------------------------------------------------

int CSSFile::ParseMode(const char* mode, int* flags) {
  // Accepts r or w, then an optional b, then an optional +, in that order: "rb+" passes, "r+b" and
  // "a" do not. The flags are written only on success. With w, creation and truncation are always
  // asked for, reading only when + is present.
  if (!mode || !flags || (mode[0] != 'r' && mode[0] != 'w')) return -1;
  size_t i = 1;
  if (mode[i] == 'b') ++i;
  const bool plus = mode[i] == '+';
  if (plus) ++i;
  if (mode[i] != '\0') return -1;
  if (mode[0] == 'r') *flags = plus ? kSSRead | kSSWrite : kSSRead;
  else *flags = kSSWrite | kSSCreate | kSSTruncate | (plus ? kSSRead : 0);
  return 1;
}

// Accepts absolute paths whose components have 1 to 31 characters; 31 units and a closing zero
// fill the 64-byte name field. "/a//b" fails on its empty component. "/" alone fails too, so
// callers that allow the root must handle it before calling this.
int CSSFile::VerifyPath(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return -1;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const size_t len = end - start;
    if (len < 1 || len > 31) return -1;
    start = end + 1;
  }
  return 1;
}

// Extracts component n, counted from 1, widened to 16-bit units and padded with zeros. The result
// is 2 when more components follow, 1 for the last, 0 when there is none and -1 for a bad path.
// For "/a/bc", n = 1 gives "a" and 2, n = 2 gives "bc" and 1, n = 3 gives 0.
int CSSFile::ParsePath(const std::string& path, int n, unsigned char name[64]) {
  std::memset(name, 0, 64);
  if (path.empty() || path[0] != '/' || n < 1) return -1;
  size_t start = 1;
  for (int k = 1; k < n; ++k) {
    const size_t slash = path.find('/', start);
    if (slash == std::string::npos) return 0;
    start = slash + 1;
  }
  if (start > path.size()) return 0;
  size_t end = path.find('/', start);
  const bool last = end == std::string::npos;
  if (last) end = path.size();
  if (end == start && last) return 0;
  const size_t len = std::min<size_t>(end - start, 31);
  for (size_t i = 0; i < len; ++i) name[2 * i] = static_cast<unsigned char>(path[start + i]);
  return (last || end - start > 31) ? 1 : 2;
}

// Orders names by length first and by bytes only when the lengths agree, so "b" comes before "aa".
// CreateDirectoryEntry places entries by this order and FindIn descends by it, so the two must
// keep sharing it.
int CSSFile::Compare(const unsigned char* a, const unsigned char* b) {
  const std::string x = narrow(a), y = narrow(b);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  const int c = std::memcmp(x.data(), y.data(), x.size());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---- opening -------------------------------------------------------------------------------

int CSSFile::IsSSFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  unsigned char b[8];
  const ssize_t n = ::pread(fd, b, 8, 0);
  ::close(fd);
  // A file shorter than eight bytes gives -1, like one that cannot be opened; 0 is kept for a
  // readable file with other leading bytes.
  if (n != 8) return -1;
  return std::memcmp(b, kSignature, 8) == 0 ? 1 : 0;
}

int CSSFile::Open(const std::string& path, const char* mode) {
  if (fd_ != -1) return -1;
  const std::string m = mode ? mode : "";
  if (m != "r" && m != "r+" && m != "w") return -2;
  bool created = false;
  if (m == "r") {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } else if (m == "r+") {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } else {
    // Exclusive creation tells a new file from an existing one. Only a file made here gets initial
    // records; an existing one is opened with its content kept, so "w" does not empty it.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) created = true;
    else if (errno == EEXIST) fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd_ < 0) {
    fd_ = -1;
    return -3;
  }
  // Must be set before WriteInitialRecords, because WriteHeader refuses to write while readOnly_
  // is true.
  readOnly_ = m == "r";
  // Every failure from here on passes through Close, which releases the descriptor and empties the
  // tables, so the object can be opened again.
  auto fail = [&](int code) {
    Close();
    return code;
  };
  if (created && WriteInitialRecords() != 1) return fail(-3);
  unsigned char h[512];
  if (::pread(fd_, h, 512, 0) != 512) return fail(-4);
  if (std::memcmp(h, kSignature, 8) != 0) return fail(-5);
  header_.minor = get16(h + 24);
  header_.major = get16(h + 26);
  header_.byteOrder = get16(h + 28);
  header_.sectorShift = get16(h + 30);
  header_.miniShift = get16(h + 32);
  header_.reserved = get16(h + 34);
  header_.reserved2 = get32(h + 36);
  header_.dirSectors = get32(h + 40);
  header_.fatSectors = get32(h + 44);
  header_.firstDir = static_cast<int32_t>(get32(h + 48));
  header_.transaction = get32(h + 52);
  header_.miniCutoff = get32(h + 56);
  header_.firstMiniFat = static_cast<int32_t>(get32(h + 60));
  header_.miniFatSectors = get32(h + 64);
  header_.firstDifat = static_cast<int32_t>(get32(h + 68));
  header_.difatSectors = get32(h + 72);
  for (int i = 0; i < 109; ++i) header_.difat[static_cast<size_t>(i)] = static_cast<int32_t>(get32(h + 76 + 4 * i));
  // The code works with fixed buffers of 512 bytes and mini sectors of 64, that is 1 << 9 and 1 <<
  // 6, so files with other sector sizes are refused.
  if (header_.sectorShift != 9 || header_.miniShift != 6) return fail(-6);
  // The loader's own code is folded into the result: -4 from LoadFatTable becomes -407.
  if (int r = LoadFatTable(); r != 1) return fail(r * 100 - 7);
  // The free-sector hint belongs to the table just loaded; a value left from an earlier file could
  // hide free entries.
  firstFree_ = 0;
  if (LoadMiniFatTable() != 1) return fail(-8);
  // root_ stays in memory from here on. CheckDirectory starts from it, and it also tells where the
  // mini stream begins and how long it is.
  if (LoadDirectoryEntry(0, root_) != 1) return fail(-9);
  if (CheckDirectory() != 1) return fail(kSSBadDirectory);
  lockReady_ = true;
  return 1;
}

// Can be called when nothing is open, and then returns 0. Otherwise the result is that of the
// system's close. Emptying fat_ also makes later directory lookups fail, since DirectorySector
// refuses an empty table.
int CSSFile::Close() {
  fat_.clear();
  miniFat_.clear();
  fatSectors_.clear();
  difatSectors_.clear();
  miniFatSectors_.clear();
  lockReady_ = false;
  int r = 0;
  if (fd_ != -1) r = ::close(fd_);
  fd_ = -1;
  return r;
}

// Lays out a new file of 1536 bytes: the header, sector 0 with the FAT at byte 512 and sector 1
// with the directory at byte 1024. The calls write at fixed offsets because no table is loaded
// yet.
int CSSFile::WriteInitialRecords() {
  header_ = Header{};
  header_.difat.fill(kFreeSect);
  header_.difat[0] = 0;
  if (WriteHeader() != 1) return -1;
  unsigned char s[512];
  for (int i = 0; i < 128; ++i) put32(s + 4 * i, static_cast<uint32_t>(kFreeSect));
  // Sector 0 is marked as holding the FAT itself, and sector 1 is a directory chain of one sector.
  // The other 126 entries stay free.
  put32(s, static_cast<uint32_t>(kFatSect));
  put32(s + 4, static_cast<uint32_t>(kEndOfChain));
  if (::pwrite(fd_, s, 512, 512) != 512) return -1;
  std::memset(s, 0, 512);
  DirectoryEntry root;
  const char* name = "Root Entry";
  for (int i = 0; name[i]; ++i) root.name[2 * i] = static_cast<unsigned char>(name[i]);
  // Ten characters and the closing zero, two bytes each, make 22.
  root.nameLength = 22;
  root.type = 5;
  root.colour = 0;
  encodeEntry(root, s);
  if (::pwrite(fd_, s, 512, 1024) != 512) return -1;
  return 1;
}

// The header takes the first 512 bytes, so sector n starts at (n + 1) * 512 and sector 0 at byte
// 512. The product is formed in 64 bits before it is compared with the limit. The result is -1 for
// a number out of range and -2 when the file does not hold the whole sector.
int CSSFile::LoadSector(int32_t n, unsigned char* b) const {
  const int64_t at = (int64_t{n} + 1) * kSectorSize;
  if (n < 0 || at > INT32_MAX) return -1;
  return ::pread(fd_, b, kSectorSize, at) == kSectorSize ? 1 : -2;
}

// Writing past the present end makes the file grow, which is how newly allocated sectors come to
// exist on disk.
int CSSFile::WriteSector(int32_t n, const unsigned char* b) {
  const int64_t at = (int64_t{n} + 1) * kSectorSize;
  if (readOnly_ || n < 0 || at > INT32_MAX) return -1;
  return ::pwrite(fd_, b, kSectorSize, at) == kSectorSize ? 1 : -1;
}

// Rebuilds the whole 512-byte header from header_, so callers change the fields there first and
// then call this.
int CSSFile::WriteHeader() {
  if (readOnly_) return -1;
  unsigned char h[512] = {};
  std::memcpy(h, kSignature, 8);
  put16(h + 24, header_.minor);
  put16(h + 26, header_.major);
  put16(h + 28, header_.byteOrder);
  put16(h + 30, header_.sectorShift);
  put16(h + 32, header_.miniShift);
  put16(h + 34, header_.reserved);
  put32(h + 36, header_.reserved2);
  put32(h + 40, header_.dirSectors);
  put32(h + 44, header_.fatSectors);
  put32(h + 48, static_cast<uint32_t>(header_.firstDir));
  put32(h + 52, header_.transaction);
  put32(h + 56, header_.miniCutoff);
  put32(h + 60, static_cast<uint32_t>(header_.firstMiniFat));
  put32(h + 64, header_.miniFatSectors);
  put32(h + 68, static_cast<uint32_t>(header_.firstDifat));
  put32(h + 72, header_.difatSectors);
  for (int i = 0; i < 109; ++i) put32(h + 76 + 4 * i, static_cast<uint32_t>(header_.difat[static_cast<size_t>(i)]));
  return ::pwrite(fd_, h, 512, 0) == 512 ? 1 : -1;
}

// Collects the FAT sector numbers in order, the first 109 from the header and the rest from DIFAT
// sectors, which hold 127 numbers each and a link to the next in the last word. With 300 FAT
// sectors, 109 come from the header, 127 from the first DIFAT sector and 64 from the second.
int CSSFile::LoadFatTable() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  // The FAT sectors must fit in the file: a count it cannot hold is refused, not allocated.
  const int64_t sectors = st.st_size / kSectorSize;
  if (header_.fatSectors == 0 || header_.fatSectors > static_cast<uint64_t>(sectors) ||
      header_.difatSectors > static_cast<uint64_t>(sectors))
    return -1;
  const size_t count = header_.fatSectors;
  fat_.assign(count * 128, kFreeSect);
  fatSectors_.clear();
  difatSectors_.clear();
  unsigned char b[512];
  auto loadFat = [&](int32_t n, int code) {
    if (LoadSector(n, b) != 1) return code;
    // The place in fatSectors_ decides where the entries go: the sector at place k describes
    // sectors k * 128 to k * 128 + 127. SetFat and WriteFatBlock rely on the same pairing.
    const size_t k = fatSectors_.size();
    for (int i = 0; i < 128; ++i) fat_[k * 128 + static_cast<size_t>(i)] = static_cast<int32_t>(get32(b + 4 * i));
    fatSectors_.push_back(n);
    return 1;
  };
  for (size_t i = 0; i < 109 && fatSectors_.size() < count; ++i)
    if (loadFat(header_.difat[i], -1) != 1) return -1;
  int32_t d = header_.firstDifat;
  while (fatSectors_.size() < count) {
    // A chain that ends before all FAT sectors are found is refused, and the two counts stop one
    // that runs in a circle.
    if (d < 0 || difatSectors_.size() >= header_.difatSectors + 1 || difatSectors_.size() >= static_cast<size_t>(sectors))
      return -4;
    unsigned char ds[512];
    if (LoadSector(d, ds) != 1) return -2;
    difatSectors_.push_back(d);
    for (int i = 0; i < 127 && fatSectors_.size() < count; ++i) {
      const int32_t n = static_cast<int32_t>(get32(ds + 4 * i));
      if (LoadSector(n, b) != 1) return -3;
      loadFat(n, -3);
    }
    d = static_cast<int32_t>(get32(ds + 4 * 127));
  }
  // DIFAT sectors past the last FAT sector still belong to the chain.
  while (d >= 0 && difatSectors_.size() < header_.difatSectors) {
    difatSectors_.push_back(d);
    unsigned char ds[512];
    if (LoadSector(d, ds) != 1) return -2;
    d = static_cast<int32_t>(get32(ds + 4 * 127));
  }
  return 1;
}

// The mini FAT is itself stored in an ordinary chain, so fat_ must be loaded first. A declared
// count of 0 is a valid file without small streams.
int CSSFile::LoadMiniFatTable() {
  miniFat_.clear();
  miniFatSectors_.clear();
  if (header_.miniFatSectors == 0) return 1;
  // No chain can have more sectors than the FAT has entries, so the count is checked before it
  // sizes the reservation.
  if (header_.miniFatSectors > fat_.size()) return -1;
  miniFat_.reserve(header_.miniFatSectors * 128);
  unsigned char b[512];
  for (int32_t s = header_.firstMiniFat; s != kEndOfChain;) {
    // More sectors than the header declares is an error, which also ends a circular chain.
    if (s < 0 || static_cast<size_t>(s) >= fat_.size() || miniFatSectors_.size() >= header_.miniFatSectors) return -1;
    if (LoadSector(s, b) != 1) return -1;
    for (int i = 0; i < 128; ++i) miniFat_.push_back(static_cast<int32_t>(get32(b + 4 * i)));
    miniFatSectors_.push_back(s);
    s = fat_[static_cast<size_t>(s)];
  }
  return 1;
}

// Follows n links from start. Reaching the end early is no error: in a chain 5, 9, end, n = 1
// gives sector 9, while n = 2 and anything above give kEndOfChain with result 1. Callers must
// therefore look at the sector as well as the result.
int CSSFile::FatChain(int32_t start, int64_t n, int32_t* sector) const {
  if (fat_.empty()) return -1;
  int32_t cur = start;
  for (int64_t i = 0; i < n; ++i) {
    if (cur == kEndOfChain) break;
    if (cur < 0 || static_cast<size_t>(cur) >= fat_.size()) return -1;
    cur = fat_[static_cast<size_t>(cur)];
  }
  *sector = cur;
  return 1;
}

// The same walk through the mini FAT, except that start may not be a marker other than
// kEndOfChain.
int CSSFile::MiniFatChain(int32_t start, int64_t n, int32_t* sector) const {
  if (miniFat_.empty() || (special(start) && start != kEndOfChain)) return -1;
  int32_t cur = start;
  for (int64_t i = 0; i < n; ++i) {
    if (cur == kEndOfChain) break;
    if (cur < 0 || static_cast<size_t>(cur) >= miniFat_.size()) return -1;
    cur = miniFat_[static_cast<size_t>(cur)];
  }
  *sector = cur;
  return 1;
}

// Four 128-byte entries share a sector, so entry 6 is in the chain's second sector, in slot 2.
// Running off the end of the chain is an error here, since the caller needs a real sector.
int CSSFile::DirectorySector(int i, int32_t* sector) {
  if (fat_.empty() || i < 0) return -1;
  int32_t s = kEndOfChain;
  if (FatChain(header_.firstDir, i / 4, &s) != 1 || s < 0 || static_cast<size_t>(s) >= fat_.size()) return -1;
  *sector = s;
  return 1;
}

// Reads the entry from disk on each call and hands out a copy; a change to it takes effect only
// through WriteDirectoryEntry.
int CSSFile::LoadDirectoryEntry(int i, DirectoryEntry& e) {
  int32_t s;
  if (DirectorySector(i, &s) != 1) return -1;
  unsigned char b[512];
  if (LoadSector(s, b) != 1) return -1;
  decodeEntry(b + 128 * (i % 4), e);
  return 1;
}

int CSSFile::WriteDirectoryEntry(int i, const DirectoryEntry& e) {
  int32_t s;
  if (readOnly_ || DirectorySector(i, &s) != 1) return -1;
  unsigned char b[512];
  // The sector is read first because the other three entries in it must be written back unchanged.
  if (LoadSector(s, b) != 1) return -1;
  encodeEntry(e, b + 128 * (i % 4));
  if (WriteSector(s, b) != 1) return -1;
  // Entry 0 also lives in root_, and the mini stream code uses only that copy, so both have to
  // change together.
  if (i == 0) root_ = e;
  return 1;
}

// Counts slots, used or not: a directory of two sectors gives 8. The comparison with the FAT size
// ends the walk on a circular chain.
int CSSFile::DirectoryEntryCount() {
  int n = 0;
  for (int32_t s = header_.firstDir; s >= 0 && static_cast<size_t>(s) < fat_.size() && static_cast<size_t>(n) <= fat_.size();
       s = fat_[static_cast<size_t>(s)])
    n += 4;
  return n;
}

// Run once by Open, so that later walks can start from a directory whose links are known to stay
// in range and to form a tree.
int CSSFile::CheckDirectory() {
  // The directory chain ends within the FAT.
  size_t steps = 0;
  int32_t s = header_.firstDir;
  while (s != kEndOfChain) {
    if (s < 0 || static_cast<size_t>(s) >= fat_.size() || ++steps > fat_.size()) return -1;
    s = fat_[static_cast<size_t>(s)];
  }
  const int entries = static_cast<int>(steps * 4);
  // Every entry of the tree is reached once, from one link.
  std::vector<char> seen(static_cast<size_t>(entries), 0);
  std::vector<int> stack;
  // Index 0 exists because Open has already loaded the root entry. Marking it seen makes a link
  // back to the root an error.
  seen[0] = 1;
  if (root_.child != -1) stack.push_back(root_.child);
  DirectoryEntry e;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    // If entries 1 and 2 both link to entry 3, it is pushed twice and the second pop finds it
    // already seen.
    if (i < 0 || i >= entries || seen[static_cast<size_t>(i)]) return -1;
    seen[static_cast<size_t>(i)] = 1;
    if (LoadDirectoryEntry(i, e) != 1) return -1;
    for (int32_t link : {e.left, e.right, e.child})
      if (link != -1) stack.push_back(link);
  }
  // The mini stream's chain ends too.
  steps = 0;
  for (s = root_.start; s != kEndOfChain; s = fat_[static_cast<size_t>(s)])
    if (s < 0 || static_cast<size_t>(s) >= fat_.size() || ++steps > fat_.size()) return -1;
  return 1;
}

// ---- the directory tree ---------------------------------------------------------------------

int CSSFile::FindIn(int storage, const unsigned char* name, int* index, int* parent) {
  // Looks for a name among the direct entries of one storage, first by descending the tree, then
  // by scanning it. The parent reported is the entry whose link leads to the match, either a
  // sibling or the storage itself; DeleteDirectoryEntry needs it to repair that link.
  DirectoryEntry e;
  if (LoadDirectoryEntry(storage, e) != 1) return -1;
  const int limit = DirectoryEntryCount();
  int cur = e.child, from = storage;
  // A sound tree is never deeper than its number of slots, so the step limit only matters when
  // links run in a circle.
  for (int steps = 0; cur != -1 && steps <= limit; ++steps) {
    DirectoryEntry c;
    if (LoadDirectoryEntry(cur, c) != 1) return -1;
    const int cmp = Compare(name, c.name);
    if (cmp == 0) {
      *index = cur;
      *parent = from;
      return 1;
    }
    from = cur;
    cur = cmp < 0 ? c.left : c.right;
  }
  // Files ordered without case: every entry of the storage, each at most once.
  std::vector<std::pair<int, int>> stack;
  std::vector<char> seen(static_cast<size_t>(std::max(limit, 1)), 0);
  if (e.child != -1) stack.push_back({e.child, storage});
  // The scan ignores the order, so it finds names that the descent misses in trees sorted by
  // another rule. It follows left and right but not child, and so stays within the storage.
  const std::string want = narrow(name);
  while (!stack.empty()) {
    const auto [i, p] = stack.back();
    stack.pop_back();
    if (i < 0 || i >= limit || seen[static_cast<size_t>(i)]) continue;
    seen[static_cast<size_t>(i)] = 1;
    DirectoryEntry c;
    if (LoadDirectoryEntry(i, c) != 1) continue;
    if (c.Name() == want) {
      *index = i;
      *parent = p;
      return 1;
    }
    if (c.left != -1) stack.push_back({c.left, i});
    if (c.right != -1) stack.push_back({c.right, i});
  }
  return -1;
}

// Resolves a path one component at a time from entry 0, the root. For "/a/b", the first pass finds
// "a" and makes it the storage to search; the second finds "b" and, as ParsePath returned 1,
// reports it. The outputs are written only on success. Callers check the path with VerifyPath
// beforehand.
int CSSFile::FindDirectoryEntry(const std::string& path, int* type, int* index, int* parent) {
  unsigned char name[64];
  int storage = 0;
  for (int n = 1;; ++n) {
    const int r = ParsePath(path, n, name);
    if (r < 0 || (r == 0 && n == 1)) return -1;
    int i = -1, p = -1;
    if (FindIn(storage, name, &i, &p) != 1) return -1;
    DirectoryEntry e;
    if (LoadDirectoryEntry(i, e) != 1) return -1;
    if (r == 1) {
      *type = e.type;
      *index = i;
      *parent = p;
      return 1;
    }
    storage = i;
  }
}

int CSSFile::Find(const std::string& path, int* type, int* index) {
  int parent = -1;
  if (VerifyPath(path) != 1) return -1;
  return FindDirectoryEntry(path, type, index, &parent);
}

int CSSFile::CollectNames(int i, std::vector<std::string>& names, int type) {
  // In order: left subtree, the entry, right subtree; each entry at most once.
  const int limit = DirectoryEntryCount();
  std::vector<char> seen(static_cast<size_t>(std::max(limit, 1)), 0);
  // The flag tells the two visits of an entry apart: false means its subtrees still have to be
  // pushed, true means its name is due. An explicit stack keeps a deep tree from using up the call
  // stack.
  std::vector<std::pair<int, bool>> stack{{i, false}};
  while (!stack.empty()) {
    auto [cur, visit] = stack.back();
    stack.pop_back();
    if (cur == -1) continue;
    if (cur < 0 || cur >= limit) return -1;
    DirectoryEntry e;
    if (LoadDirectoryEntry(cur, e) != 1) return -1;
    if (visit) {
      // Types are 1 for a storage, 2 for a stream and 5 for the root. Entries of another type are
      // skipped, though their subtrees are still walked.
      if (e.type == type) names.push_back(e.Name());
      continue;
    }
    if (seen[static_cast<size_t>(cur)]) return -1;
    seen[static_cast<size_t>(cur)] = 1;
    // Pushed in reverse, since the last one pushed is handled first: left, then the entry, then
    // right.
    stack.push_back({e.right, false});
    stack.push_back({cur, true});
    stack.push_back({e.left, false});
  }
  return 1;
}

int CSSFile::StorageList(const std::string& path, std::vector<std::string>& names) {
  int type = 0, index = 0, parent = 0;
  if (fd_ == -1) return -1;
  // The root is set by hand because VerifyPath refuses "/"; its entry number is 0 and its type 5.
  if (path == "/") index = 0, type = 5;
  else if (VerifyPath(path) != 1 || FindDirectoryEntry(path, &type, &index, &parent) != 1) return -1;
  if (type != 1 && type != 5) return -1;
  DirectoryEntry e;
  if (LoadDirectoryEntry(index, e) != 1) return -1;
  // An empty storage gives success and adds nothing. Names are appended to the caller's vector,
  // which is not cleared.
  return e.child == -1 ? 1 : CollectNames(e.child, names, 1);
}

int CSSFile::StreamList(const std::string& path, std::vector<std::string>& names) {
  // std::mutex is not recursive, so nothing called while this guard lives may lock mutex_ again.
  std::lock_guard<std::mutex> g(mutex_);
  int type = 0, index = 0, parent = 0;
  if (fd_ == -1) return -1;
  if (path == "/") index = 0, type = 5;
  else if (VerifyPath(path) != 1 || FindDirectoryEntry(path, &type, &index, &parent) != 1) return -1;
  if (type != 1 && type != 5) return -1;
  DirectoryEntry e;
  if (LoadDirectoryEntry(index, e) != 1) return -1;
  return e.child == -1 ? 1 : CollectNames(e.child, names, 2);
}

// ---- reading -------------------------------------------------------------------------------

int CSSFile::LoadMiniSector(int32_t m, unsigned char* container) {
  // Eight mini sectors share one sector of the root's stream. Mini sector 19 is in the third one,
  // index 2, at byte 192. The whole 512-byte container is loaded, and the caller picks out the 64
  // bytes at (m % 8) * 64.
  int32_t s;
  if (FatChain(root_.start, m / 8, &s) != 1 || s < 0) return -1;
  return LoadSector(s, container) == 1 ? 1 : -1;
}

// One loop serves both kinds of stream; kMini selects the table, the unit and the sector loader.
// Reading at or past the end succeeds with 0 bytes, and a chain that ends early gives fewer bytes
// than asked. After a failure, got still tells how many bytes were copied.
template <bool kMini>
int CSSFile::LoadChainRange(int32_t start, uint32_t size, uint32_t offset, unsigned char* buffer, uint32_t length,
                            uint32_t* got) {
  *got = 0;
  if (kMini ? special(start) && start != kEndOfChain : fat_.empty()) return -1;
  if (offset >= size) return 1;
  // Cuts the request to what the stream holds; the test above keeps the subtraction from wrapping.
  length = std::min(length, size - offset);
  constexpr uint32_t unit = kMini ? kMiniSectorSize : kSectorSize;
  const std::vector<int32_t>& table = kMini ? miniFat_ : fat_;
  int32_t s;
  if ((kMini ? MiniFatChain(start, offset / unit, &s) : FatChain(start, offset / unit, &s)) != 1) return -1;
  // Only the first piece can start inside a unit. A mini read of 100 bytes at offset 100 starts in
  // the second unit at byte 36 and copies 28, then 64, then 8 bytes.
  uint32_t within = offset % unit;
  unsigned char b[512];
  size_t steps = 0;
  while (*got < length && s != kEndOfChain) {
    if (s < 0 || static_cast<size_t>(s) >= table.size() || ++steps > table.size()) return -1;
    if ((kMini ? LoadMiniSector(s, b) : LoadSector(s, b)) != 1) return -1;
    const uint32_t n = std::min<uint32_t>(length - *got, unit - within);
    std::memcpy(buffer + *got, b + (kMini ? (s % 8) * kMiniSectorSize : 0) + within, n);
    *got += n;
    within = 0;
    s = table[static_cast<size_t>(s)];
  }
  return 1;
}

int CSSFile::LoadRange(int32_t start, uint32_t size, uint32_t offset, unsigned char* buffer, uint32_t length, uint32_t* got) {
  return LoadChainRange<false>(start, size, offset, buffer, length, got);
}

int CSSFile::LoadMiniRange(int32_t start, uint32_t size, uint32_t offset, unsigned char* buffer, uint32_t length,
                           uint32_t* got) {
  return LoadChainRange<true>(start, size, offset, buffer, length, got);
}

// The entry's size alone decides where its data is, and Write keeps to the same rule. The end of
// the stream is reported as result 1 with 0 bytes, so callers must test the count too.
int CSSFile::Read(int entry, uint32_t offset, void* buffer, uint32_t length, uint32_t* got) {
  uint32_t dummy = 0;
  if (!got) got = &dummy;
  *got = 0;
  if (length == 0) return 1;
  DirectoryEntry e;
  if (entry < 0 || LoadDirectoryEntry(entry, e) != 1) return -1;
  auto* b = static_cast<unsigned char*>(buffer);
  return e.size < header_.miniCutoff ? LoadMiniRange(e.start, e.size, offset, b, length, got)
                                     : LoadRange(e.start, e.size, offset, b, length, got);
}

// Gives -1 for anything but a stream, and also for a stream whose chain cannot hold its declared
// size.
int64_t CSSFile::GetSize(int entry) {
  DirectoryEntry e;
  if (entry < 0 || LoadDirectoryEntry(entry, e) != 1 || e.type != 2 || ChainHolds(e) != 1) return -1;
  return e.size;
}

// A stream's chain visits each sector once, stays in its table and holds the declared size, so
// no size is larger than the file and no read repeats sectors.
int CSSFile::ChainHolds(const DirectoryEntry& e) const {
  const bool mini = e.size < header_.miniCutoff;
  const std::vector<int32_t>& table = mini ? miniFat_ : fat_;
  const uint64_t unit = mini ? kMiniSectorSize : kSectorSize;
  // Mini sectors live in the root's stream: only those it holds are there.
  const uint64_t limit = mini ? std::min<uint64_t>(table.size(), root_.size / kMiniSectorSize) : table.size();
  std::vector<char> seen(static_cast<size_t>(limit), 0);
  uint64_t length = 0;
  // An empty stream's start is ignored, as it has no chain to check.
  for (int32_t s = e.size == 0 ? kEndOfChain : e.start; s != kEndOfChain; s = table[static_cast<size_t>(s)]) {
    if (s < 0 || static_cast<uint64_t>(s) >= limit || seen[static_cast<size_t>(s)]) return -1;
    seen[static_cast<size_t>(s)] = 1;
    ++length;
  }
  // A mini stream of 100 bytes needs two mini sectors, since 128 covers it and 64 does not. A
  // chain longer than needed is accepted.
  return length * unit >= e.size ? 1 : -1;
}

// ---- allocation ----------------------------------------------------------------------------

int CSSFile::WriteFatBlock(size_t k) {
  // The FAT is written a full sector at a time: block k of 128 entries goes to the sector recorded
  // at place k.
  unsigned char b[512];
  for (int i = 0; i < 128; ++i) put32(b + 4 * i, static_cast<uint32_t>(fat_[k * 128 + static_cast<size_t>(i)]));
  return WriteSector(fatSectors_[k], b);
}

// Changes the entry in memory and writes its block at once. Entry 300, for example, belongs to
// block 2.
int CSSFile::SetFat(int32_t n, int32_t value) {
  if (readOnly_ || n < 0 || static_cast<size_t>(n) >= fat_.size()) return -1;
  fat_[static_cast<size_t>(n)] = value;
  // A freed sector may lie below the hint, and NewRawSector never looks below it, so the hint has
  // to drop as well.
  if (value == kFreeSect) firstFree_ = std::min(firstFree_, static_cast<size_t>(n));
  const size_t k = static_cast<size_t>(n) / 128;
  if (k >= fatSectors_.size() || fatSectors_[k] < 0) return -1;
  return WriteFatBlock(k);
}

// Finds a free sector and overwrites it with the fill word, but leaves its FAT entry free. The
// caller must set the entry before asking for another sector, or it would get the same number
// again.
int CSSFile::NewRawSector(int32_t* n, int32_t fill) {
  // Lowest free number first; entries below the hint are known to be in use.
  for (size_t i = std::min(firstFree_, fat_.size()); i < fat_.size(); ++i)
    if (fat_[i] == kFreeSect) {
      firstFree_ = i;
      unsigned char b[512];
      for (int w = 0; w < 128; ++w) put32(b + 4 * w, static_cast<uint32_t>(fill));
      if (WriteSector(static_cast<int32_t>(i), b) != 1) return -1;
      *n = static_cast<int32_t>(i);
      return 1;
    }
  return -1;
}

int CSSFile::ExtendFatTable() {
  if (readOnly_) return -1;
  const size_t F = fatSectors_.size();
  if (F * 128 * 128 > INT32_MAX / 512) return -1;  // past what 32-bit offsets reach
  // The new FAT sector takes the first number that it describes itself, 128 * F, so its own first
  // entry can mark it as used.
  const int32_t s = static_cast<int32_t>(128 * F);
  std::vector<int32_t> block(128, kFreeSect);
  block[0] = kFatSect;
  auto writeBlock = [&] {
    unsigned char b[512];
    for (int i = 0; i < 128; ++i) put32(b + 4 * i, static_cast<uint32_t>(block[static_cast<size_t>(i)]));
    return WriteSector(s, b);
  };
  // Used when the list of FAT sectors needs another DIFAT sector. That one takes the next number,
  // s + 1, so the block's second entry is reserved too. Its first word names the new FAT sector
  // and its last word ends the DIFAT chain.
  auto newDifat = [&] {
    block[1] = kDifSect;
    if (writeBlock() != 1) return -1;
    unsigned char d[512];
    for (int i = 0; i < 127; ++i) put32(d + 4 * i, static_cast<uint32_t>(kFreeSect));
    put32(d, static_cast<uint32_t>(s));
    put32(d + 4 * 127, static_cast<uint32_t>(kEndOfChain));
    if (WriteSector(s + 1, d) != 1) return -1;
    return 1;
  };
  // The header has room for 109 FAT sectors. Number 109, counting from 0, opens the first DIFAT
  // sector, and later ones fill it or start another.
  if (F < 109) {
    if (writeBlock() != 1) return -1;
    header_.difat[F] = s;
  } else if (F == 109) {
    if (newDifat() != 1) return -1;
    header_.firstDifat = s + 1;
    header_.difatSectors += 1;
    difatSectors_.push_back(s + 1);
  } else {
    // With F = 110, idx is 1 and the number goes into word 1 of the first DIFAT sector. With F =
    // 236, idx is 127 and d is 1, so a second DIFAT sector is needed.
    const size_t idx = F - 109, d = idx / 127;
    if (d < difatSectors_.size()) {
      if (writeBlock() != 1) return -1;
      unsigned char b[512];
      if (LoadSector(difatSectors_[d], b) != 1) return -1;
      put32(b + 4 * (idx % 127), static_cast<uint32_t>(s));
      if (WriteSector(difatSectors_[d], b) != 1) return -1;
    } else {
      if (newDifat() != 1) return -1;
      unsigned char b[512];
      if (LoadSector(difatSectors_.back(), b) != 1) return -1;
      // The previous DIFAT sector's last word must lead to the new one, or LoadFatTable would not
      // find it at the next open.
      put32(b + 4 * 127, static_cast<uint32_t>(s + 1));
      if (WriteSector(difatSectors_.back(), b) != 1) return -1;
      header_.difatSectors += 1;
      difatSectors_.push_back(s + 1);
    }
  }
  header_.fatSectors += 1;
  fatSectors_.push_back(s);
  if (WriteHeader() != 1) return -1;
  // The entries join fat_ only after the header on disk names the new sector. At least 126 of them
  // are free for the caller's retry.
  fat_.insert(fat_.end(), block.begin(), block.end());
  return 1;
}

// Tries the existing table first, then grows the FAT once and tries again. Like NewRawSector, it
// leaves the entry unmarked.
int CSSFile::NewSector(int32_t* n, int32_t fill) {
  if (NewRawSector(n, fill) == 1) return 1;
  if (ExtendFatTable() != 1) return -1;
  return NewRawSector(n, fill);
}

// Walks count links like FatChain, but adds a sector wherever the chain ends instead of stopping.
// In a chain 5, 9, a count of 3 passes 9, adds two sectors and returns the second. A count of 0
// returns start itself.
template <bool kMini>
int CSSFile::ChainAlloc(int32_t start, int64_t count, int32_t* n) {
  if (kMini && special(start)) return -1;
  // This refers to the vector, not to its elements, so it stays valid when an allocation below
  // makes the table grow.
  const std::vector<int32_t>& table = kMini ? miniFat_ : fat_;
  int32_t cur = start;
  for (int64_t i = 0; i < count; ++i) {
    if (cur < 0 || static_cast<size_t>(cur) >= table.size()) return -1;
    const int32_t next = table[static_cast<size_t>(cur)];
    if (next == kEndOfChain) {
      // Allocation must come first and both links right after it, since the new number counts as
      // free until its own entry is set.
      int32_t fresh;
      const bool linked = kMini ? NewMiniSector(&fresh) == 1 && SetMiniFat(cur, fresh) == 1 &&
                                      SetMiniFat(fresh, kEndOfChain) == 1
                                : NewSector(&fresh, 0) == 1 && SetFat(cur, fresh) == 1 && SetFat(fresh, kEndOfChain) == 1;
      if (!linked) return -1;
      cur = fresh;
    } else {
      cur = next;
    }
  }
  *n = cur;
  return 1;
}

int CSSFile::FatChainAlloc(int32_t start, int64_t count, int32_t* n) { return ChainAlloc<false>(start, count, n); }

// Starts a chain of one zero-filled sector.
int CSSFile::CreateFatChain(int32_t* n) {
  if (NewSector(n, 0) != 1) return -1;
  return SetFat(*n, kEndOfChain);
}

// The mini FAT counterpart of SetFat. It keeps no free hint, because NewMiniSector searches from
// the start each time.
int CSSFile::SetMiniFat(int32_t m, int32_t value) {
  if (readOnly_ || m < 0 || static_cast<size_t>(m) >= miniFat_.size() || header_.firstMiniFat < 0) return -1;
  miniFat_[static_cast<size_t>(m)] = value;
  const size_t k = static_cast<size_t>(m) / 128;
  if (k >= miniFatSectors_.size()) return -1;
  unsigned char b[512];
  for (int i = 0; i < 128; ++i) put32(b + 4 * i, static_cast<uint32_t>(miniFat_[k * 128 + static_cast<size_t>(i)]));
  return WriteSector(miniFatSectors_[k], b);
}

int CSSFile::ExtendMiniFatTable() {
  int32_t s;
  // Filled with kFreeSect, so the sector on disk matches the 128 free entries added to miniFat_ at
  // the end.
  if (NewSector(&s, kFreeSect) != 1) return -1;
  if (miniFatSectors_.empty()) {
    header_.firstMiniFat = s;
    header_.miniFatSectors = 1;
    if (WriteHeader() != 1 || SetFat(s, kEndOfChain) != 1) return -1;
  } else {
    // Only the first mini FAT sector is named in the header. Later ones are linked behind the last
    // through the ordinary FAT.
    header_.miniFatSectors += 1;
    if (WriteHeader() != 1 || SetFat(miniFatSectors_.back(), s) != 1 || SetFat(s, kEndOfChain) != 1) return -1;
  }
  miniFatSectors_.push_back(s);
  miniFat_.insert(miniFat_.end(), 128, kFreeSect);
  return 1;
}

// Makes sure the root's stream reaches mini sector m, creating or extending it and raising its
// size. For m = 8 the size becomes at least 576 and a second container sector is allocated. The
// mini FAT entry of m is left for the caller to set.
int CSSFile::NewRawMiniSector(int32_t m) {
  if (root_.start == kEndOfChain) {
    int32_t s;
    if (CreateFatChain(&s) != 1) return -1;
    root_.start = s;
    root_.size = 64;
    if (WriteDirectoryEntry(0, root_) != 1) return -1;
  }
  if (root_.size < static_cast<uint32_t>(m + 1) * 64) {
    root_.size = static_cast<uint32_t>(m + 1) * 64;
    if (WriteDirectoryEntry(0, root_) != 1) return -1;
  }
  int32_t s;
  return FatChainAlloc(root_.start, m / 8, &s);
}

int CSSFile::NewMiniSector(int32_t* m) {
  if (miniFat_.empty() && ExtendMiniFatTable() != 1) return -1;
  for (size_t i = 0; i < miniFat_.size(); ++i)
    if (miniFat_[i] == kFreeSect) {
      *m = static_cast<int32_t>(i);
      return NewRawMiniSector(*m);
    }
  // With no free entry left, the first index of the added block is the old table size, for example
  // 128 after one full sector.
  const size_t first = miniFat_.size();
  if (ExtendMiniFatTable() != 1) return -1;
  *m = static_cast<int32_t>(first);
  return NewRawMiniSector(*m);
}

int CSSFile::MiniFatChainAlloc(int32_t start, int64_t count, int32_t* m) { return ChainAlloc<true>(start, count, m); }

int CSSFile::CreateMiniFatChain(int32_t* m) {
  if (NewMiniSector(m) != 1) return -1;
  return SetMiniFat(*m, kEndOfChain);
}

// Writes a whole 512-byte container. The caller must have loaded it with LoadMiniSector and
// changed only its own 64 bytes, as the other seven mini sectors can belong to other streams.
int CSSFile::WriteMiniSector(int32_t m, const unsigned char* container) {
  if (root_.start == kEndOfChain) {
    int32_t s;
    if (CreateFatChain(&s) != 1) return -1;
    root_.start = s;
    if (WriteDirectoryEntry(0, root_) != 1) return -1;
  }
  int32_t s;
  if (FatChainAlloc(root_.start, m / 8, &s) != 1) return -1;
  return WriteSector(s, container);
}

// ---- writing -------------------------------------------------------------------------------

template <bool kMini>
int CSSFile::WriteChainRange(int entry, uint32_t offset, const unsigned char* data, uint32_t length, uint32_t* written) {
  *written = 0;
  // Serves both kinds of stream. It gives the entry a chain if it has none, moves to the unit
  // holding offset while extending the chain as needed, and then changes unit by unit. Writing 20
  // bytes at offset 500 of an ordinary stream puts 12 in the first sector and 8 in the next.
  DirectoryEntry e;
  if (LoadDirectoryEntry(entry, e) != 1) return -1;
  if (e.start == kEndOfChain) {
    // The new start is stored in the directory before any data is written, so the chain has an
    // owner from then on.
    if ((kMini ? CreateMiniFatChain(&e.start) : CreateFatChain(&e.start)) != 1 || WriteDirectoryEntry(entry, e) != 1)
      return -1;
  }
  constexpr uint32_t unit = kMini ? kMiniSectorSize : kSectorSize;
  int32_t s;
  if (ChainAlloc<kMini>(e.start, offset / unit, &s) != 1) return -1;
  uint32_t within = offset % unit;
  unsigned char b[512];
  while (*written < length) {
    // A sector past the file's end reads as zeros; a mini sector's container must read.
    if ((kMini ? LoadMiniSector(s, b) : LoadSector(s, b)) != 1) {
      if (kMini) return -1;
      std::memset(b, 0, 512);
    }
    const uint32_t n = std::min<uint32_t>(length - *written, unit - within);
    std::memcpy(b + (kMini ? (s % 8) * kMiniSectorSize : 0) + within, data + *written, n);
    if ((kMini ? WriteMiniSector(s, b) : WriteSector(s, b)) != 1) return -1;
    *written += n;
    within = 0;
    // The next unit is requested only while bytes remain, so a write ending on a unit boundary
    // allocates nothing extra.
    if (*written < length && ChainAlloc<kMini>(s, 1, &s) != 1) return -1;
  }
  // The size only grows, and only after all the data is written. Overwriting the middle of a
  // stream leaves the entry as it is.
  if (offset + *written > e.size) {
    e.size = offset + *written;
    if (WriteDirectoryEntry(entry, e) != 1) return -1;
  }
  return 1;
}

int CSSFile::WriteRange(int entry, uint32_t offset, const unsigned char* data, uint32_t length, uint32_t* written) {
  return WriteChainRange<false>(entry, offset, data, length, written);
}

int CSSFile::WriteMiniRange(int entry, uint32_t offset, const unsigned char* data, uint32_t length, uint32_t* written) {
  return WriteChainRange<true>(entry, offset, data, length, written);
}

int CSSFile::Write(int entry, uint32_t offset, const void* data, uint32_t length, uint32_t* written) {
  uint32_t dummy = 0;
  if (!written) written = &dummy;
  *written = 0;
  if (entry < 0 || readOnly_ || fd_ == -1) return -1;
  if (length == 0) return 1;
  // Offsets and sizes have 32 bits. This test also keeps the sums of offset and length further
  // down from wrapping.
  if (uint64_t{offset} + length > UINT32_MAX) return -1;
  DirectoryEntry e;
  if (LoadDirectoryEntry(entry, e) != 1) return -1;
  const auto* d = static_cast<const unsigned char*>(data);
  if (e.size >= header_.miniCutoff) return WriteRange(entry, offset, d, length, written);
  // The comparison is strict because Read takes a stream of exactly the cutoff size for an
  // ordinary one. With a cutoff of 4096, 200 bytes written at offset 4000 end at 4200, so the
  // stream has to move.
  if (offset + length < header_.miniCutoff) return WriteMiniRange(entry, offset, d, length, written);
  // The stream leaves the mini stream: its content moves to ordinary sectors first.
  if (e.size != 0) {
    std::vector<unsigned char> old(kMiniCutoff);
    uint32_t got = 0;
    if (Read(entry, 0, old.data(), e.size, &got) != 1 || got != e.size) return -1;
    // Once cleared, the entry has no chain, and WriteRange starts an ordinary one. Calling Write
    // here would lead back to the mini stream whenever the old content is below the cutoff.
    if (ClearStream(entry) != 1) return -1;
    // Counted apart, so the caller's count covers only its own data and not the moved bytes.
    uint32_t w = 0;
    if (WriteRange(entry, 0, old.data(), got, &w) != 1) return -1;
  }
  return WriteRange(entry, offset, d, length, written);
}

template <bool kMini>
int CSSFile::FreeChain(int32_t start) {
  const std::vector<int32_t>& table = kMini ? miniFat_ : fat_;
  size_t steps = 0;
  for (int32_t s = start; s != kEndOfChain;) {
    if (s < 0 || static_cast<size_t>(s) >= table.size() || ++steps > table.size()) return -1;
    // The link has to be read before the entry is freed, because freeing overwrites it.
    const int32_t next = table[static_cast<size_t>(s)];
    if ((kMini ? SetMiniFat(s, kFreeSect) : SetFat(s, kFreeSect)) != 1) return -1;
    s = next;
  }
  return 1;
}

int CSSFile::ClearStream(int entry) {
  if (readOnly_) return -1;
  DirectoryEntry e;
  // The size decides which table the chain belongs to, so the chain is freed before the size is
  // set to 0 below.
  if (entry < 0 || LoadDirectoryEntry(entry, e) != 1 || e.type != 2) return -1;
  // The entry is emptied even when its chain turns out broken part way.
  const int result = e.size >= header_.miniCutoff ? FreeChain<false>(e.start) : FreeChain<true>(e.start);
  e.start = kEndOfChain;
  e.size = 0;
  if (WriteDirectoryEntry(entry, e) != 1) return -1;
  return result;
}

// ---- directory changes ---------------------------------------------------------------------

int CSSFile::InsertDirectoryEntry(const unsigned char* name, int type, int* i) {
  // Writes a new entry after the last used slot of the directory's last sector and returns its
  // number. Nothing points to the entry yet; the caller has to link it into the tree.
  if (header_.firstDir == kEndOfChain || fat_.empty()) return -1;
  int32_t s = header_.firstDir;
  int position = 0;
  for (size_t steps = 0; fat_[static_cast<size_t>(s)] != kEndOfChain; ++steps) {
    if (steps > fat_.size()) return -1;
    s = fat_[static_cast<size_t>(s)];
    if (s < 0 || static_cast<size_t>(s) >= fat_.size()) return -1;
    ++position;
  }
  unsigned char b[512];
  if (LoadSector(s, b) != 1) return -1;
  int last = -1;
  for (int k = 511; k >= 0; --k)
    if (b[k]) {
      last = k;
      break;
    }
  // A slot counts as used up to the last non-zero byte. A last byte at 300 lies in slot 2, so the
  // new entry takes slot 3. A result of 4 means the sector is full.
  int slot = last < 0 ? 0 : last / 128 + 1;
  if (slot == 4) {
    int32_t fresh;
    // The new directory sector is zero-filled, so its unused slots look empty to the search above
    // the next time.
    if (NewSector(&fresh, 0) != 1 || SetFat(s, fresh) != 1 || SetFat(fresh, kEndOfChain) != 1) return -1;
    s = fresh;
    ++position;
    slot = 0;
    std::memset(b, 0, 512);
  }
  DirectoryEntry e;
  std::memcpy(e.name, name, 64);
  int chars = 0;
  while (chars < 31 && name[2 * chars]) ++chars;
  // Two bytes per character plus two for the closing zero: "ab" gives 6.
  e.nameLength = static_cast<uint16_t>(2 * chars + 2);
  e.type = static_cast<uint8_t>(type);
  e.colour = 1;
  encodeEntry(e, b + 128 * slot);
  if (WriteSector(s, b) != 1) return -1;
  *i = 4 * position + slot;
  return 1;
}

// Creates the entry and any missing storages on the way to it. An existing entry of the right type
// is returned as it is, one of another type is an error. For a stream "/a/b" in an empty file, "a"
// is inserted below the root, then found by the loop, then "b" is inserted below it and found in
// turn.
int CSSFile::CreateDirectoryEntry(const std::string& path, int type, int* index) {
  if (readOnly_ || fd_ == -1) return -1;
  unsigned char name[64];
  int r = ParsePath(path, 1, name);
  if (r <= 0) return -1;
  int n = 1;
  // The last component gets the requested type; those before it must be storages, type 1.
  auto expected = [&](int res) { return res == 1 ? type : 1; };
  if (root_.child == -1) {
    int i;
    if (InsertDirectoryEntry(name, expected(r), &i) != 1) return -1;
    root_.child = i;
    if (WriteDirectoryEntry(0, root_) != 1) return -1;
  }
  int cur = root_.child;
  const int limit = DirectoryEntryCount() + 64;
  for (int steps = 0; steps < limit * 2; ++steps) {
    DirectoryEntry e;
    if (LoadDirectoryEntry(cur, e) != 1) return -1;
    const int cmp = Compare(name, e.name);
    if (cmp == 0) {
      if (e.type != expected(r)) return -1;
      if (r == 1) {
        *index = cur;
        return 1;
      }
      r = ParsePath(path, ++n, name);
      if (r <= 0) return -1;
      if (e.child == -1) {
        int i;
        if (InsertDirectoryEntry(name, expected(r), &i) != 1) return -1;
        // The new entry is already on disk when the link to it is written, so the tree never leads
        // to a slot that has not been filled.
        e.child = i;
        if (WriteDirectoryEntry(cur, e) != 1) return -1;
      }
      cur = e.child;
      continue;
    }
    // A reference into e, so setting it below changes the copy that is then written back.
    int32_t& link = cmp > 0 ? e.right : e.left;
    if (link == -1) {
      int i;
      if (InsertDirectoryEntry(name, expected(r), &i) != 1) return -1;
      link = i;
      if (WriteDirectoryEntry(cur, e) != 1) return -1;
    }
    cur = link;
  }
  return -1;
}

int CSSFile::CreateStorage(const std::string& path) {
  if (VerifyPath(path) != 1) return -1;
  int type = 0, index = 0, parent = 0;
  // An existing storage counts as success, while a stream of the same name is an error.
  if (FindDirectoryEntry(path, &type, &index, &parent) == 1) return type == 1 ? 1 : -1;
  int i;
  return CreateDirectoryEntry(path, 1, &i) == 1 ? 1 : -1;
}

// Returns the entry number, or a negative code that names the failed step. A missing stream is
// created only when kSSCreate is set, and missing parent storages come with it.
int CSSFile::OpenStream(const std::string& path, int flags) {
  if (fd_ == -1) return -1;
  if ((flags & kSSWrite) && readOnly_) return -2;
  if (VerifyPath(path) != 1) return -4;
  int type = 0, index = -1, parent = -1;
  if (FindDirectoryEntry(path, &type, &index, &parent) == 1) {
    if (type != 2) return -6;
    if ((flags & kSSTruncate) && ClearStream(index) != 1) return -7;
    DirectoryEntry e;
    // Checked after any truncation and before the number is handed out, so a stream whose chain
    // cannot hold its size is never opened.
    if (LoadDirectoryEntry(index, e) != 1 || ChainHolds(e) != 1) return -9;
    return index;
  }
  if (!(flags & kSSCreate) || readOnly_) return -5;
  int i;
  return CreateDirectoryEntry(path, 2, &i) == 1 ? i : -8;
}

// Takes an entry out of its sibling tree and clears its slot. It looks at neither the entry's
// children nor its data, so DeleteStorage and DeleteStream empty the entry first.
int CSSFile::DeleteDirectoryEntry(const std::string& path) {
  if (fd_ == -1 || readOnly_ || VerifyPath(path) != 1) return -1;
  int type = 0, index = -1, parent = -1;
  if (FindDirectoryEntry(path, &type, &index, &parent) != 1) return -1;
  DirectoryEntry e, p;
  if (LoadDirectoryEntry(index, e) != 1 || LoadDirectoryEntry(parent, p) != 1) return -1;
  // The left subtree moves up into the entry's place, or the right one when there is no left.
  const int32_t replacement = e.left != -1 ? e.left : e.right;
  if (p.left == index) p.left = replacement;
  else if (p.child == index) p.child = replacement;
  else p.right = replacement;
  if (WriteDirectoryEntry(parent, p) != 1) return -1;
  // With both subtrees present, the right one is hung below the rightmost entry of the left, which
  // keeps the order because all its names sort later. If 5 has left 3, whose right is 4, and right
  // 8, the parent now leads to 3 and 4 leads to 8.
  if (e.left != -1 && e.right != -1) {
    int cur = e.left;
    const int limit = DirectoryEntryCount();
    for (int steps = 0; steps <= limit; ++steps) {
      DirectoryEntry c;
      if (LoadDirectoryEntry(cur, c) != 1) return -1;
      if (c.right == -1) {
        c.right = e.right;
        if (WriteDirectoryEntry(cur, c) != 1) return -1;
        break;
      }
      cur = c.right;
    }
  }
  // An all-zero slot is what InsertDirectoryEntry takes for unused, so a slot freed at the end of
  // the directory can be filled again.
  DirectoryEntry zero;
  const unsigned char bytes[128] = {};
  decodeEntry(bytes, zero);
  return WriteDirectoryEntry(index, zero);
}

int CSSFile::DeleteStream(const std::string& path) {
  int type = 0, index = -1;
  if (Find(path, &type, &index) != 1 || type != 2) return -1;
  // The data goes first, while the entry still holds the start of its chain; afterwards nothing
  // would lead to those sectors.
  if (ClearStream(index) != 1) return -1;
  return DeleteDirectoryEntry(path);
}

// Deletes depth first: nested storages by recursion, then streams, then the entry itself. The root
// cannot be deleted, because Find refuses "/". A failure stops the work, and what was deleted
// before it stays deleted.
int CSSFile::DeleteStorage(const std::string& path) {
  int type = 0, index = -1;
  if (Find(path, &type, &index) != 1 || type != 1) return -1;
  std::vector<std::string> storages, streams;
  // The names are collected before anything is deleted, since each deletion relinks the tree being
  // listed.
  if (StorageList(path, storages) != 1) return -1;
  for (const std::string& s : storages)
    if (DeleteStorage(path + "/" + s) != 1) return -1;
  if (StreamList(path, streams) != 1) return -1;
  for (const std::string& s : streams)
    if (DeleteStream(path + "/" + s) != 1) return -1;
  return DeleteDirectoryEntry(path) == 1 ? 1 : -1;
}

// ---- listings ------------------------------------------------------------------------------

int CSSFile::DumpFatTable(const char* path) const {
  // Without a path the table goes to standard output, which is left open at the end.
  FILE* f = path ? std::fopen(path, "we") : stdout;
  if (!f) return -1;
  for (size_t n = 0; n < fat_.size(); ++n) {
    const int32_t v = fat_[n];
    // Shows block and slot before the sector number: entry 130 starts with 0001@002 000130.
    std::fprintf(f, "%04zu@%03zu %06zu: 0x%08x", n / 128, n % 128, n, static_cast<unsigned>(v));
    if (v == kFreeSect) std::fputs(" FREESECT\n", f);
    else if (v == kEndOfChain) std::fputs(" ENDOFCHAIN\n", f);
    else if (v == kDifSect) std::fputs(" DIFSECT\n", f);
    else if (v == kFatSect) std::fputs(" FATSECT\n", f);
    else std::fprintf(f, " %06d\n", v);
  }
  if (path) std::fclose(f);
  return 1;
}

int CSSFile::DumpMiniFatTable(const char* path) const {
  if (!path) return -1;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // On success the FILE owns the descriptor, and fclose closes both; only a failed fdopen leaves
  // the descriptor to be closed here.
  FILE* f = ::fdopen(fd, "w");
  if (!f) {
    ::close(fd);
    return -1;
  }
  // Four entries make a row, headed by the hexadecimal index of the first.
  for (size_t n = 0; n < miniFat_.size(); n += 4)
    std::fprintf(f, "%05zx: %08x %08x %08x %08x\r\n", n, static_cast<unsigned>(miniFat_[n]),
                 static_cast<unsigned>(n + 1 < miniFat_.size() ? miniFat_[n + 1] : kFreeSect),
                 static_cast<unsigned>(n + 2 < miniFat_.size() ? miniFat_[n + 2] : kFreeSect),
                 static_cast<unsigned>(n + 3 < miniFat_.size() ? miniFat_[n + 3] : kFreeSect));
  std::fclose(f);
  return 1;
}

}  // namespace qv::documents

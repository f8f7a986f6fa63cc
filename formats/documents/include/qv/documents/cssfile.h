// CSSFile: our own reader and writer of compound files (the structured-storage format of the
// other edition's documents): version 3, 512-byte sectors, 64-byte mini sectors, FAT with DIFAT
// sectors, mini FAT and mini stream, storages and streams to any depth, names of at most 31
// single-byte characters. Every change is written through at once.
//
// Our directory is a plain binary tree ordered by name length, then bytes (case-sensitive); files
// made elsewhere order names without case, so a search that fails in the tree ends in a full walk
// of the storage. Every walk is bounded by the file's entry and sector counts: cyclic trees,
// looping chains and FAT counts the file cannot hold are refused when the file is opened.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qv::documents {

inline constexpr int32_t kFreeSect = -1, kEndOfChain = -2, kFatSect = -3, kDifSect = -4;
inline constexpr int kSectorSize = 512, kMiniSectorSize = 64, kMiniCutoff = 4096;
// Mode flags of ParseMode.
inline constexpr int kSSRead = 8, kSSWrite = 4, kSSCreate = 2, kSSTruncate = 1;
// Open: a directory chain that loops or a tree that reaches an entry twice or outside the directory.
inline constexpr int kSSBadDirectory = -11;

struct DirectoryEntry {
  unsigned char name[64] = {};  // 16-bit little-endian characters
  uint16_t nameLength = 0;      // bytes, the terminating zero included
  uint8_t type = 0;             // 0 free, 1 storage, 2 stream, 5 root
  uint8_t colour = 0;
  int32_t left = -1, right = -1, child = -1;
  unsigned char clsid[16] = {};
  uint32_t stateBits = 0;
  unsigned char times[16] = {};
  int32_t start = kEndOfChain;
  uint32_t size = 0, sizeHigh = 0;
  std::string Name() const;
};

class CSSFile {
 public:
  CSSFile() = default;
  ~CSSFile() { Close(); }
  CSSFile(const CSSFile&) = delete;
  CSSFile& operator=(const CSSFile&) = delete;

  // "r", "r+" or "w" (creates a missing file, never truncates). 1, or -1 already open, -2 mode,
  // -3 cannot open, -4 short header, -5 signature, -6 sector sizes, (FAT code x 100) - 7,
  // -8 mini FAT, -9 root entry, -10 lock, kSSBadDirectory.
  int Open(const std::string& path, const char* mode);
  int Close();
  int IsOpen() const { return fd_ != -1; }
  // 1 signature, 0 another file, -1 unreadable or shorter than 8 bytes.
  static int IsSSFile(const std::string& path);
  static int ParseMode(const char* mode, int* flags);
  static int VerifyPath(const std::string& path);
  // Component n (from 1) as 16-bit characters: -1 bad path, 0 fewer components, 1 last, 2 more follow.
  static int ParsePath(const std::string& path, int n, unsigned char name[64]);
  static int Compare(const unsigned char* a, const unsigned char* b);

  // Entry index, or -1 not open, -2 write on a read-only file, -4 bad path, -5 missing, -6 a
  // storage, -7 truncation failed, -8 creation failed, -9 its chain loops, breaks or is too short
  // for its declared size.
  int OpenStream(const std::string& path, int flags);
  int Read(int entry, uint32_t offset, void* buffer, uint32_t length, uint32_t* got);
  int Write(int entry, uint32_t offset, const void* data, uint32_t length, uint32_t* written);
  // The declared size, or -1 when the entry is no stream or its chain cannot hold that size.
  int64_t GetSize(int entry);
  int ClearStream(int entry);
  int CreateStorage(const std::string& path);
  int DeleteStream(const std::string& path);
  int DeleteStorage(const std::string& path);
  int StorageList(const std::string& path, std::vector<std::string>& names);
  int StreamList(const std::string& path, std::vector<std::string>& names);
  // 1 with the object's type and index.
  int Find(const std::string& path, int* type, int* index);
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  int DumpFatTable(const char* path) const;
  int DumpMiniFatTable(const char* path) const;

  // What tests look at.
  int FatSectorCount() const { return static_cast<int>(fatSectors_.size()); }
  int DifatSectorCount() const { return static_cast<int>(difatSectors_.size()); }
  int32_t FatSectorNumber(int k) const { return fatSectors_[static_cast<size_t>(k)]; }
  int32_t DifatSectorNumber(int k) const { return difatSectors_[static_cast<size_t>(k)]; }
  int MiniFatSectorCount() const { return static_cast<int>(miniFatSectors_.size()); }
  int LoadDirectoryEntry(int i, DirectoryEntry& e);
  const DirectoryEntry& Root() const { return root_; }
  int32_t FatEntry(int32_t n) const { return n >= 0 && static_cast<size_t>(n) < fat_.size() ? fat_[static_cast<size_t>(n)] : kFreeSect; }
  int32_t MiniFatEntry(int32_t m) const {
    return m >= 0 && static_cast<size_t>(m) < miniFat_.size() ? miniFat_[static_cast<size_t>(m)] : kFreeSect;
  }

 private:
  struct Header {
    uint16_t minor = 0x3E, major = 3, byteOrder = 0xFFFE, sectorShift = 9, miniShift = 6, reserved = 0;
    uint32_t reserved2 = 0, dirSectors = 0, fatSectors = 1;
    int32_t firstDir = 1;
    uint32_t transaction = 0, miniCutoff = kMiniCutoff;
    int32_t firstMiniFat = kEndOfChain;
    uint32_t miniFatSectors = 0;
    int32_t firstDifat = kEndOfChain;
    uint32_t difatSectors = 0;
    std::array<int32_t, 109> difat{};
  };
  int WriteInitialRecords();
  int LoadSector(int32_t n, unsigned char* buffer) const;
  int WriteSector(int32_t n, const unsigned char* buffer);
  int WriteHeader();
  int WriteFatBlock(size_t k);
  int LoadFatTable();
  int LoadMiniFatTable();
  int CheckDirectory();
  int FatChain(int32_t start, int64_t n, int32_t* sector) const;
  int MiniFatChain(int32_t start, int64_t n, int32_t* sector) const;
  int DirectorySector(int i, int32_t* sector);
  int WriteDirectoryEntry(int i, const DirectoryEntry& e);
  int FindIn(int storage, const unsigned char* name, int* index, int* parent);
  int FindDirectoryEntry(const std::string& path, int* type, int* index, int* parent);
  int CollectNames(int i, std::vector<std::string>& names, int type);
  int SetFat(int32_t n, int32_t value);
  int NewRawSector(int32_t* n, int32_t fill);
  int ExtendFatTable();
  int NewSector(int32_t* n, int32_t fill);
  int FatChainAlloc(int32_t start, int64_t count, int32_t* n);
  int CreateFatChain(int32_t* n);
  int SetMiniFat(int32_t m, int32_t value);
  int ExtendMiniFatTable();
  int NewRawMiniSector(int32_t m);
  int NewMiniSector(int32_t* m);
  int MiniFatChainAlloc(int32_t start, int64_t count, int32_t* m);
  int CreateMiniFatChain(int32_t* m);
  int WriteMiniSector(int32_t m, const unsigned char* container);
  int LoadMiniSector(int32_t m, unsigned char* container);
  int LoadRange(int32_t start, uint32_t size, uint32_t offset, unsigned char* buffer, uint32_t length, uint32_t* got);
  int LoadMiniRange(int32_t start, uint32_t size, uint32_t offset, unsigned char* buffer, uint32_t length, uint32_t* got);
  int WriteRange(int entry, uint32_t offset, const unsigned char* data, uint32_t length, uint32_t* written);
  int WriteMiniRange(int entry, uint32_t offset, const unsigned char* data, uint32_t length, uint32_t* written);
  // The two levels share their walks: kMini chains 64-byte mini sectors in the mini FAT (eight to
  // a sector of the root stream), otherwise 512-byte sectors in the FAT.
  template <bool kMini>
  int ChainAlloc(int32_t start, int64_t count, int32_t* unit);
  template <bool kMini>
  int LoadChainRange(int32_t start, uint32_t size, uint32_t offset, unsigned char* buffer, uint32_t length,
                     uint32_t* got);
  template <bool kMini>
  int FreeChain(int32_t start);
  template <bool kMini>
  int WriteChainRange(int entry, uint32_t offset, const unsigned char* data, uint32_t length, uint32_t* written);
  int InsertDirectoryEntry(const unsigned char* name, int type, int* i);
  int CreateDirectoryEntry(const std::string& path, int type, int* i);
  int DeleteDirectoryEntry(const std::string& path);
  int DirectoryEntryCount();
  int ChainHolds(const DirectoryEntry& e) const;

  int fd_ = -1;
  bool readOnly_ = false;
  Header header_;
  DirectoryEntry root_;
  std::vector<int32_t> fat_, miniFat_;
  std::vector<int32_t> fatSectors_, difatSectors_, miniFatSectors_;
  size_t firstFree_ = 0;  // no free FAT entry lies below it
  bool lockReady_ = false;
  std::mutex mutex_;
};

}  // namespace qv::documents

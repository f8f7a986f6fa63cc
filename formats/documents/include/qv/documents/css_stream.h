// A stream inside a compound file, with the line reading and text writing every other backing
// of the file-format code has: lines end at LF, CR or CR LF (read through a 2048-byte
// read-ahead); text written gets CR LF line ends. Each call into the file holds its lock, so
// streams of one file may be used from different threads (one thread per stream).
#pragma once

#include <cstdint>
#include <string>

#include "qv/documents/cssfile.h"

namespace qv::documents {

class CSSStream {
 public:
  CSSStream() = default;
  ~CSSStream() { fclose(); }
  CSSStream(const CSSStream&) = delete;
  CSSStream& operator=(const CSSStream&) = delete;

  // Opens the stream at path ("r" needs it to exist; "w" creates it and the storages above
  // it, and empties it). 1 or 0.
  int fopen(const std::string& path, const char* mode, CSSFile* file);
  void fclose();
  bool IsOpen() const { return file_ && entry_ >= 0; }

  // One line of at most size - 1 characters, its line end stored as LF; null at the end.
  char* ReadString(char* text, int size);
  // The same into a string, lines of at most 2047 characters: 1, or 0 at the end.
  int ReadString(std::string& line);
  size_t ReadBinary(void* buffer, size_t length);
  // Whole 4-byte values read, delivered as stored.
  size_t ReadSwappedInteger(void* values, size_t count) { return ReadBinary(values, 4 * count) / 4; }
  int WriteString(const std::string& text);
  int WriteBinary(const void* data, size_t length);
  // whence 0 from the start, 1 from here, 2 from the end. 0, or 1 when closed.
  int Seek(int64_t offset, int whence);
  int64_t GetOffset() const { return IsOpen() ? position_ : 1; }
  int64_t GetSize();

 private:
  bool refill();
  CSSFile* file_ = nullptr;
  int entry_ = -1, flags_ = 0;
  uint32_t position_ = 0;
  unsigned char ahead_[2048];
  size_t aheadCount_ = 0, aheadPos_ = 0;
};

}  // namespace qv::documents

/*
 * Wraps stdio for binary values, zero-terminated strings and a forward text search. The typed read
 * and write functions go through readItems and writeItems, which return byte counts, or -1 for a
 * null stream, and use the machine's own byte order. The string and search functions return status
 * codes instead.
 */
#include "qv/jobs/stream_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace qv::jobs {

namespace {

// Counts whole items, in bytes: with 10 bytes left, a request for three int32_t values returns 8.
// A null target or a count below 1 returns 0.
template <class T>
int readItems(FILE* s, T* v, int n) {
  if (!s) return -1;
  if (!v || n <= 0) return 0;
  return static_cast<int>(sizeof(T) * std::fread(v, sizeof(T), static_cast<size_t>(n), s));
}

template <class T>
int writeItems(FILE* s, const T* v, int n) {
  if (!s) return -1;
  if (!v || n <= 0) return 0;
  return static_cast<int>(sizeof(T) * std::fwrite(v, sizeof(T), static_cast<size_t>(n), s));
}

constexpr size_t kWindow = 4096;

}  // namespace

int PfreadInt(FILE* s, int32_t* v) { return readItems(s, v, 1); }
int PfreadUInt(FILE* s, uint32_t* v) { return readItems(s, v, 1); }
int PfreadIntCount(FILE* s, int32_t* v, int n) { return readItems(s, v, n); }
int PfreadDouble(FILE* s, double* v) { return readItems(s, v, 1); }
int PfreadDoubleCount(FILE* s, double* v, int n) { return readItems(s, v, n); }
int PfreadFloat(FILE* s, float* v) { return readItems(s, v, 1); }
int PfreadFloatCount(FILE* s, float* v, int n) { return readItems(s, v, n); }
int PfreadByteCount(FILE* s, void* b, int n) { return readItems(s, static_cast<char*>(b), n); }
int PfwriteInt(FILE* s, int32_t v) { return writeItems(s, &v, 1); }
int PfwriteIntCount(FILE* s, const int32_t* v, int n) { return writeItems(s, v, n); }
int PfwriteDouble(FILE* s, double v) { return writeItems(s, &v, 1); }
int PfwriteDoubleCount(FILE* s, const double* v, int n) { return writeItems(s, v, n); }
int PfwriteFloat(FILE* s, float v) { return writeItems(s, &v, 1); }
int PfwriteFloatCount(FILE* s, const float* v, int n) { return writeItems(s, v, n); }
int PfwriteByteCount(FILE* s, const void* b, int n) {
  return writeItems(s, static_cast<const char*>(b), n);
}
int PfseekFromCurrent(FILE* s, int64_t offset) {
  return s ? ::fseeko(s, static_cast<off_t>(offset), SEEK_CUR) : -1;
}

// Returns 0 both when the zero byte was read and when the buffer is full, in which case the rest
// stays in the stream. At the end of the file it returns -1 and still terminates what was read.
int PfgetNullTermString(FILE* stream, char* buffer, int size) {
  if (!stream) return -1;
  if (!buffer || size < 2) return 0;
  int n = 0;
  while (n < size - 1) {
    const int c = std::getc(stream);
    if (c == EOF) {
      buffer[n] = '\0';
      return -1;
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\0') return 0;
  }
  buffer[n] = '\0';
  return 0;
}

// Leaves the stream just after the first match and returns 0. 418 means not found or null text,
// 417 text longer than the window, 416 no memory.
int PstrfileFromCurrent(FILE* stream, const char* text) {
  if (!stream) return -1;
  if (!text) return 418;
  const size_t len = std::strlen(text);
  if (len > kWindow) return 417;
  if (len == 0) return 0;
  std::vector<char> window;
  try {
    window.resize(kWindow);
  } catch (const std::bad_alloc&) {
    return 416;
  }
  off_t windowPos = ::ftello(stream);
  size_t filled = std::fread(window.data(), 1, kWindow, stream);
  for (;;) {
    auto hit = std::search(window.begin(), window.begin() + static_cast<long>(filled), text,
                           text + len);
    if (hit != window.begin() + static_cast<long>(filled)) {
      // fread has run ahead of the match, so the offset comes from the window: start 100, hit at
      // index 20 and length 3 give 123.
      const off_t at = windowPos + static_cast<off_t>(hit - window.begin() + len);
      return ::fseeko(stream, at, SEEK_SET) == 0 ? 0 : -1;
    }
    if (std::ferror(stream)) return errno ? errno : -1;
    if (filled < kWindow && std::feof(stream)) return 418;
    // Keep the tail that could begin a match spanning into the next block.
    const size_t keep = std::min(len - 1, filled);
    // For a text of 5 and a full window, the last 4 bytes move to the front and windowPos grows by
    // 4092. With a long text the regions overlap, hence memmove.
    std::memmove(window.data(), window.data() + filled - keep, keep);
    windowPos += static_cast<off_t>(filled - keep);
    const size_t got = std::fread(window.data() + keep, 1, kWindow - keep, stream);
    if (got == 0) return std::ferror(stream) ? (errno ? errno : -1) : 418;
    filled = keep + got;
  }
}

}  // namespace qv::jobs

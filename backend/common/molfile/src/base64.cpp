// Base64 of molecule-file graphics data: the shared group encoder (qv/prefs/base64.h) laid out in
// 80-column lines, a lenient decoder, and the spooling of either between streams.
#include "qv/molfile/base64.h"

#include <algorithm>
#include <new>
#include <vector>

#include "qv/prefs/base64.h"

namespace qv::molfile {

namespace {

constexpr size_t kOutBuffer = 0xFFFFF;
constexpr int64_t kLineBytes = 60;  // make one 80-character line
// 17476 lines stay within the 0xFFFFF block size.
constexpr int64_t kEncodeBlock = kLineBytes * 17476;
// Needs no alignment to groups or lines, because the spooler reads the characters of a split group
// again.
constexpr int64_t kDecodeBlock = 0xFFFFF;

// Output buffer written out when it runs low and at the end.
class Sink {
 public:
  explicit Sink(FILE* f) : f_(f) {
    try {
      buf_.reserve(kOutBuffer);
    } catch (const std::bad_alloc&) {
      cap_ = 6;  // no work buffer: one group at a time
    }
  }
  // When the buffer is full and the flush fails, the character is dropped; ok_ remembers the
  // failure for finish().
  void put(char c) {
    if (buf_.size() + 1 > cap_ && !flush()) return;
    buf_.push_back(c);
  }
  // Makes space for a whole decoded group before its bytes are put. The flush result can be
  // ignored here because ok_ keeps it.
  void room() {
    if (cap_ - buf_.size() < 6) flush();
  }
  // Empties the buffer even after a failed write, so it can't grow past its cap. Nothing sets ok_
  // back to true, so one failure marks the whole run.
  bool flush() {
    if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) ok_ = false;
    buf_.clear();
    return ok_;
  }
  bool finish() {
    flush();
    // Pushes out stdio's own buffer as well, so that a write error held back there still counts in
    // the result.
    if (std::fflush(f_) != 0) ok_ = false;
    return ok_;
  }

 private:
  FILE* f_;
  std::vector<char> buf_;
  size_t cap_ = kOutBuffer;
  bool ok_ = true;
};

}  // namespace

bool encodeB64POSIX(const unsigned char* data, int64_t* count, FILE* stream, bool last) {
  if (!count || !stream || (*count > 0 && !data)) return false;
  const int64_t n = *count;
  // With 7 bytes, whole is 6: if more data follows, one byte is left for the caller to pass again;
  // if not, all 7 are encoded with padding.
  const int64_t whole = n / 3 * 3;
  const int64_t end = last ? n : whole;
  Sink out(stream);
  char line[qv::prefs::base64Length(kLineBytes) + 1];
  // Each call starts a new line, so a block that isn't a multiple of 60 bytes ends in a short one.
  // This is why kEncodeBlock holds whole lines.
  for (int64_t i = 0; i < end; i += kLineBytes) {
    const size_t k = qv::prefs::base64Encode(data + i, static_cast<size_t>(std::min(kLineBytes, end - i)), line);
    line[k] = '\n';
    for (size_t j = 0; j <= k; ++j) out.put(line[j]);
  }
  *count = n - end;
  return out.finish();
}

bool decodeB64POSIX(const char* text, int64_t* count, FILE* stream) {
  if (!count || !stream || (*count > 0 && !text)) return false;
  const int64_t n = *count;
  Sink out(stream);
  int v[4];
  int have = 0;
  int64_t afterGroup = 0;  // characters consumed up to the end of the last whole group
  bool ended = false;
  for (int64_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      out.room();
      // Two values give one byte and three give two: "QUI=" has 16, 20, 8, which yield 65 and 66,
      // "AB". A single value holds only 6 bits and yields nothing.
      if (have >= 2) out.put(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
      if (have >= 3) out.put(static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2)));
      ended = true;
      break;
    }
    const int d = qv::prefs::base64Value(static_cast<char>(c));
    if (d < 0) continue;
    v[have++] = d;
    if (have == 4) {
      out.room();
      out.put(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
      out.put(static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2)));
      out.put(static_cast<char>(((v[2] & 3) << 6) | v[3]));
      have = 0;
      // Skipped characters after this point count as left over too: for "QUJD", a newline and
      // "QU", afterGroup is 4 and *count returns 3.
      afterGroup = i + 1;
    }
  }
  *count = (!ended && have > 0) ? n - afterGroup : 0;
  return out.finish();
}

int SpoolB64DataPOSIX(FILE* source, int64_t size, FILE* destination, bool encode) {
  if (!source || !destination) return -38;
  if (size <= 0) return 0;
  const int64_t block = encode ? kEncodeBlock : kDecodeBlock;
  std::vector<unsigned char> buf;
  try {
    buf.resize(static_cast<size_t>(std::min(size, block)));
  } catch (const std::bad_alloc&) {
    return -108;
  }
  for (int64_t done = 0; done < size;) {
    const int64_t want = std::min<int64_t>(block, size - done);
    const int64_t got =
        static_cast<int64_t>(std::fread(buf.data(), 1, static_cast<size_t>(want), source));
    if (got == 0) return 0;
    // A short read also ends the data, so the encoder pads the final group then instead of holding
    // bytes back.
    const bool last = size - done <= block || got < want;
    int64_t left = got;
    if (encode)
      encodeB64POSIX(buf.data(), &left, destination, last);
    else
      decodeB64POSIX(reinterpret_cast<const char*>(buf.data()), &left, destination);
    if (last) break;
    if (left > 0) {
      // Without a whole group in the block, stepping back would read the same characters forever,
      // so the loop stops.
      if (left >= got || ::fseeko(source, -left, SEEK_CUR) != 0) break;
    }
    // Counts only what was consumed; the characters stepped back over belong to the next block.
    done += got - left;
  }
  return 0;
}

}  // namespace qv::molfile

/*
 * Reads and writes one stream inside an open CSSFile, holding only a pointer to that file, an
 * entry number and a byte position. Each file access runs between Lock and Unlock. Text reads draw
 * on a block that refill fetches ahead, while binary reads and writes go straight to the file at
 * the current position.
 */
#include "qv/documents/css_stream.h"

#include <algorithm>
#include <mutex>

namespace qv::documents {

int CSSStream::fopen(const std::string& path, const char* mode, CSSFile* file) {
  // Closing first leaves the stream closed whenever the open below fails; OpenStream's negative
  // codes all become 0.
  fclose();
  int flags = 0;
  if (!file || CSSFile::ParseMode(mode, &flags) != 1) return 0;
  file->Lock();
  const int e = file->OpenStream(path, flags);
  file->Unlock();
  if (e < 0) return 0;
  file_ = file;
  entry_ = e;
  flags_ = flags;
  position_ = 0;
  return 1;
}

void CSSStream::fclose() {
  file_ = nullptr;
  entry_ = -1;
  aheadCount_ = aheadPos_ = 0;
}

bool CSSStream::refill() {
  if (!IsOpen() || !(flags_ & kSSRead)) return false;
  uint32_t got = 0;
  file_->Lock();
  const int r = file_->Read(entry_, position_, ahead_, sizeof ahead_, &got);
  file_->Unlock();
  if (r != 1 || got == 0) return false;
  position_ += got;
  aheadCount_ = got;
  aheadPos_ = 0;
  return true;
}

char* CSSStream::ReadString(char* text, int size) {
  // A size of 1 has room only for the zero, so nothing is read and null comes back, as at the end
  // of the data.
  if (!IsOpen() || !(flags_ & kSSRead) || !text || size < 1) return nullptr;
  int n = 0;
  bool any = false;
  while (n < size - 1) {
    if (aheadPos_ >= aheadCount_ && !refill()) break;
    const char c = static_cast<char>(ahead_[aheadPos_++]);
    any = true;
    if (c == '\n') {
      text[n++] = '\n';
      break;
    }
    if (c == '\r') {
      text[n++] = '\n';
      // A carriage return that ends the block needs the next block fetched, or its line feed would
      // come back as an extra empty line.
      if (aheadPos_ >= aheadCount_) refill();
      if (aheadPos_ < aheadCount_ && ahead_[aheadPos_] == '\n') ++aheadPos_;
      break;
    }
    text[n++] = c;
  }
  text[n] = '\0';
  return any ? text : nullptr;
}

int CSSStream::ReadString(std::string& line) {
  char buf[2048];
  if (!ReadString(buf, sizeof buf)) {
    line.clear();
    return 0;
  }
  line = buf;
  return 1;
}

size_t CSSStream::ReadBinary(void* buffer, size_t length) {
  if (!IsOpen() || !(flags_ & kSSRead) || length > UINT32_MAX) return 0;
  uint32_t got = 0;
  file_->Lock();
  const int r = file_->Read(entry_, position_, buffer, static_cast<uint32_t>(length), &got);
  file_->Unlock();
  if (r != 1) return 0;
  position_ += got;
  return got;
}

int CSSStream::WriteBinary(const void* data, size_t length) {
  if (!IsOpen() || !(flags_ & kSSWrite) || length > UINT32_MAX) return 0;
  uint32_t written = 0;
  file_->Lock();
  const int r = file_->Write(entry_, position_, data, static_cast<uint32_t>(length), &written);
  file_->Unlock();
  if (r != 1) return 0;
  position_ += written;
  return 1;
}

int CSSStream::WriteString(const std::string& text) {
  if (!IsOpen() || !(flags_ & kSSWrite)) return 0;
  std::string chunk;
  for (char c : text) {
    if (c == '\n') chunk += "\r\n";
    else chunk += c;
    // A step adds at most two bytes, so a chunk never exceeds 2047 bytes and no \r\n pair is split
    // between writes.
    if (chunk.size() > 2045) {
      if (!WriteBinary(chunk.data(), chunk.size())) return 0;
      chunk.clear();
    }
  }
  return chunk.empty() || WriteBinary(chunk.data(), chunk.size()) ? 1 : 0;
}

int CSSStream::Seek(int64_t offset, int whence) {
  // As with C's fseek, 0 means success and 1 failure.
  if (!IsOpen()) return 1;
  int64_t base = whence == 1 ? position_ : whence == 2 ? GetSize() : 0;
  const int64_t to = std::clamp<int64_t>(base + offset, 0, UINT32_MAX);
  position_ = static_cast<uint32_t>(to);
  aheadCount_ = aheadPos_ = 0;
  return 0;
}

int64_t CSSStream::GetSize() {
  if (!IsOpen()) return 0;
  file_->Lock();
  const int64_t s = file_->GetSize(entry_);
  file_->Unlock();
  return s;
}

}  // namespace qv::documents

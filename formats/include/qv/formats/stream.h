// CStream: one interface over a file and a memory text. Reading loads the text whole and hands
// out lines; writing collects the text and commits it to its file through a temporary that is
// renamed over the target, so a crash never leaves half a file under the real name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::formats {

// Status codes of the readers and writers.
inline constexpr int kStatusOk = 0, kErrNoMemory = -108, kErrCancelled = -128, kErrEnd = -39,
                     kErrNotOpen = -38, kErrNotFound = -43, kErrBadParam = -50, kErrNothingRead = 412,
                     kErrRead = 413, kErrWrite = 414, kErrBadCoordinate = 416,
                     kErrCoordinateTooLarge = 417, kErrBadRecord = 418, kErrStrayReturn = 419,
                     kErrNoEntry = 420, kErrLineTooLong = 421;

// What a status of the readers and writers means, in words for a message.
std::string StatusText(int status);

class CStream {
 public:
  CStream() = default;
  explicit CStream(std::string text) : text_(std::move(text)) {}

  // Loads a file for reading: 0, -43 when it does not exist, 413 when it cannot be read.
  int OpenFile(const std::string& path);

  // 1 with the next line (its line end removed, CR LF and CR alike), 0 at the end, -1 for a line
  // longer than kMaxLine (skipped whole; the reader fails on it).
  int ReadString(std::string& line);
  bool AtEnd() const { return pos_ >= text_.size(); }
  // Only blanks and line ends are left.
  bool RestIsBlank() const { return text_.find_first_not_of(" \t\r\n", pos_) == std::string::npos; }
  void Rewind() { pos_ = 0; }
  size_t Position() const { return pos_; }

  // One line into text, at most size - 1 characters and a terminating zero; its line end (LF,
  // CR or CR LF) is kept as one LF. A longer line is cut and its rest comes with the next call.
  // Null at the end of the data, or for a size below 2.
  char* ReadString(char* text, int size);
  // Positions like fseek (whence 0 from the start, 1 from here, 2 from the end), kept within the
  // data: 0, or 1 for an unknown whence.
  int Seek(long long offset, int whence);
  size_t GetOffset() const { return pos_; }
  size_t GetSize() const { return text_.size(); }
  // Whole 4-byte values as stored (no byte reordering): the count read.
  size_t ReadSwappedInteger(std::int32_t* values, size_t count);
  size_t ReadSwappedFloat(float* values, size_t count);

  void WriteString(std::string_view s) { text_.append(s); }
  // Bytes as they are: the count copied (fewer at the end of the data).
  size_t ReadBinary(void* out, size_t n);
  void WriteBinary(const void* bytes, size_t n) { text_.append(static_cast<const char*>(bytes), n); }
  const std::string& Text() const { return text_; }
  // The number (from 1) of the line the last ReadString handed out, 0 before the first.
  int LineNumber() const;
  // A reader that refuses a line notes it here for the message: 0 when none was noted.
  void NoteBadLine() { badLine_ = LineNumber(); }
  int BadLine() const { return badLine_; }
  // A writer that refuses a molecule says why here (the atom it could not write): empty when none.
  void NoteProblem(std::string why) { problem_ = std::move(why); }
  const std::string& Problem() const { return problem_; }

  // Writes the collected text to path (temporary in the same folder, then renamed): 0, -38 when
  // the temporary cannot be created, 414 when writing or renaming fails.
  int CommitToFile(const std::string& path) const;

 private:
  std::string text_;
  size_t pos_ = 0;
  size_t lineStart_ = std::string::npos;  // where the last line handed out began
  int badLine_ = 0;
  std::string problem_;
};

}  // namespace qv::formats

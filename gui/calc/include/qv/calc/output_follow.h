// Following a job's output file while it grows: only regular files are read (opened
// non-blocking and without following links, so a FIFO or a link planted in a job folder cannot
// hang or redirect the main thread), each tick reads only the bytes after those already shown,
// and line ends become line feeds. Qt-free.
#pragma once

#include <cstdint>
#include <string>

namespace qv::calc {

inline constexpr const char* kNoOutputText = "(No output available)";
inline constexpr const char* kOutputModifiedText = "(No output- Structure or settings have been modified)";

class OutputFollower {
 public:
  enum class Result { added, nothing, unavailable };
  // Starts following path from its beginning (or at offset bytes already shown).
  explicit OutputFollower(std::string path = {}, std::int64_t offset = 0) : path_(std::move(path)), shown_(offset) {}
  // Appends what the file gained since the last read to text: added, nothing new (a shrunk file
  // adds nothing and keeps what is shown), or unavailable (missing, not a regular file).
  Result read(std::string& text);
  const std::string& path() const { return path_; }
  std::int64_t shown() const { return shown_; }
  // Bytes read from the file over the follower's life.
  std::int64_t bytesRead() const { return bytesRead_; }

 private:
  std::string path_;
  std::int64_t shown_ = 0;
  std::int64_t bytesRead_ = 0;
  bool lastWasCr_ = false;
};

// Carriage returns become line feeds, a CR-LF pair one line feed. carry says the text before
// ended in a CR, so a leading LF belongs to it.
std::string NormaliseLineEnds(const std::string& text, bool& carry);

// The file an output section names: its first line "@path" (line end dropped); empty otherwise.
std::string OutputFileOfSection(const std::string& firstLine);

}  // namespace qv::calc

// Scratch directories and whole files for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qvtest {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with all it holds when the
// object goes (links are removed, never followed).
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "qv-test");
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  // "<dir>/<name>" as text, for the C-style interfaces under test.
  std::string operator/(std::string_view name) const;

 private:
  fs::path path_;
};

// The whole file, or "" when it cannot be read.
std::string readFile(const fs::path& file);
// Creates or replaces the file with the bytes.
void writeFile(const fs::path& file, std::string_view bytes);

}  // namespace qvtest

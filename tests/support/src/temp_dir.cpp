// Scratch directories and whole files.
#include "qv/testing/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace qvtest {

TempDir::TempDir(std::string_view prefix) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in tmpl, so path_ is taken from tmpl only
  // afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary directory from " + tmpl);
  path_ = tmpl;
}

TempDir::~TempDir() {
  // A moved-from object has an empty path and owns no directory.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);  // removes links themselves, never what they point to
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    // old takes over the present directory, which leaves path_ free for the new one, and deletes
    // it at the end of this block.
    TempDir old(std::move(*this));
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

std::string TempDir::operator/(std::string_view name) const {
  return path_.string() + "/" + std::string(name);
}

std::string readFile(const fs::path& file) {
  // A file that cannot be opened reads as empty text, without an error.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qvtest

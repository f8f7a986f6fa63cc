// Temporary job directories and the files in them.
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qv/e2e/e2e.h"

namespace qv::e2e {

// Builds job directories from fixture trees and gives tests the helpers to fill, list and read
// them. makeJobDir, readFile and writeFile turn file errors into std::runtime_error, while
// listFiles ends its walk quietly. The line checks work on the vector linesOf returns, and
// isolatedHome composes environment entries without creating any folder.
JobDir makeJobDir(const fs::path& fixture) {
  fs::path source = fixture.is_absolute() ? fixture : sourceRoot() / fixture;
  source = source.lexically_normal();
  if (!source.has_filename()) source = source.parent_path();  // "dir/" names dir
  std::error_code ec;
  if (!fs::is_directory(source, ec))
    throw std::runtime_error("no fixture folder " + source.string());
  // job owns the scratch directory from here on, so a throw after a failed copy also removes what
  // was copied.
  JobDir job{TempDir("qv-job"), {}};
  job.path = job.root.path() / source.filename();
  fs::copy(source, job.path, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) throw std::runtime_error("cannot copy fixture " + source.string() + ": " + ec.message());
  return job;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  s << in.rdbuf();
  // An empty file sets failbit on s, not on in, so it comes back as an empty string instead of an
  // error.
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  return s.str();
}

void writeFile(const fs::path& file, std::string_view text) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), std::streamsize(text.size()));
  // Closing flushes the buffer, so a write that fails late is still seen by the test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> listFiles(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A link to a directory is listed as an entry, and the iterator does not descend into it by
    // default.
    if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
    names.push_back(it->path().lexically_relative(dir).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Empty lines inside the text are kept: "a\n\nb\n" gives "a", "" and "b".
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool hasLine(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool hasLineStarting(const std::vector<std::string>& lines, std::string_view start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
}

std::vector<std::pair<std::string, std::string>> isolatedHome(const fs::path& home) {
  const std::string h = home.string();
  return {{"HOME", h},
          {"QUORVEL_PREFS_DIR", h + "/prefs"},
          {"XDG_CONFIG_HOME", h + "/config"},
          {"KV", h + "/none"},
          {"QUOR_KELVORC", h + "/none"}};
}

}  // namespace qv::e2e

// Reading a domain's file, and merging changes into it under the domain's lock.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "qv/prefs/prefs.h"

namespace qv::prefs::detail {

// A key mapped to std::nullopt is a removal.
using Changes = std::map<std::string, std::optional<Value>>;

enum class FileState { Missing, Valid, Damaged, Unreadable };

struct FileContent {
  FileState state = FileState::Missing;
  Dict values;  // empty unless Valid
};

FileContent readDomainFile(const std::string& path);

// Under an flock on "<path>.lock": rereads the file, applies `changes` and, when that alters what
// the file holds, writes the result to a temporary beside it and renames it over the file (a
// damaged file is thus replaced only once a change actually sets something). Returns the domain
// as the file now holds it, or std::nullopt when the directory, lock or file could not be used.
std::optional<Dict> mergeIntoFile(const std::string& dir, const std::string& path,
                                  const Changes& changes);

}  // namespace qv::prefs::detail

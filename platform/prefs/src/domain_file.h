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

// Whether the domain directory may be used: a missing one (made private on first write) or a
// directory of this user that others cannot write. One of ours that others can write is closed
// (mode 0700) first; one of another user is refused. Each refusal and repair is said once on the
// standard error stream. A file is read only when it is a regular file of this user that no one
// else can write (readDomainFile: Unreadable otherwise, with its message).
bool guardDirectory(const std::string& dir);

// Under an flock on "<path>.lock": rereads the file, applies `changes` and, when that alters what
// the file holds, writes the result to a temporary beside it and renames it over the file (a
// damaged file is thus replaced only once a change actually sets something). Returns the domain
// as the file now holds it, or std::nullopt when the directory, lock or file could not be used.
std::optional<Dict> mergeIntoFile(const std::string& dir, const std::string& path,
                                  const Changes& changes);

}  // namespace qv::prefs::detail

// Reader and writer of XML property lists: the on-disk form of one preference domain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qv/prefs/prefs.h"

namespace qv::prefs::detail {

// Deepest nesting a file may hold (the root dict is level 0). The reader treats anything deeper
// as damage, so a hostile file cannot exhaust its stack; the writer side refuses such values.
inline constexpr int kMaxNesting = 200;

// Whether `v`, placed at `level`, keeps everything inside it within kMaxNesting. Looks no deeper
// than the limit, so a value of any depth is measured safely.
bool fitsNesting(const Value& v, int level);

// A complete document whose root is a <dict>.
std::string writePlist(const Dict& root);

// std::nullopt when the text is not a well-formed property list with a <dict> root (a damaged
// file). The XML has one <integer> type: a value in the 32-bit range reads back as int32, any
// other as int64, so a small int64 that was written comes back as int32 (getInteger hides it).
std::optional<Dict> readPlist(std::string_view text);

}  // namespace qv::prefs::detail

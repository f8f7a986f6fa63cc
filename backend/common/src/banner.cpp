// Program identification line of the banner.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv/common/clocks.h"

namespace qv::common {

namespace {
// Builds the program's identification line from the fixed texts below and copies it into the
// caller's buffer. The version part is put together first, because its length decides how many
// blanks push it to the right edge of the requested width. The result is cut to the buffer and its
// length is both returned and stored.
constexpr const char* kProgramText = "QUORVEL KESTRIN HF Program:  (x86/Darwin)  ";
constexpr const char* kVersion = " 126";
constexpr const char* kBuildDate = "Nov  8 2006";

// Only the first three letters count; a month that matches none gives 13.
int monthNumber(const char* date) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(date, months[i], 3) == 0) return i + 1;
  return 13;
}
}  // namespace

std::int32_t progIdBanner(const void*, char* buffer, std::int32_t* outLength,
                          const std::int32_t* width, const std::int32_t* style, std::int32_t capacity) {
  const std::int32_t cap = capacity > 0 ? capacity : 128;
  const int w = width != nullptr ? *width : 0;
  const int st = style != nullptr ? *style : 0;
  std::memset(buffer, 0, static_cast<std::size_t>(cap));

  std::string version = w > 0 ? std::string("build ") + kVersion : std::string(kVersion);
  // Style 3 appends "( Nov  8 2006 )", style 2 or above 3 appends " (11/ 8)", and 1 or less adds
  // no date.
  if (st == 3) {
    version += std::string("( ") + kBuildDate + " )";
  } else if (st > 1) {
    char part[32];
    std::snprintf(part, sizeof part, " (%d/%c%c)", monthNumber(kBuildDate), kBuildDate[4], kBuildDate[5]);
    version += part;
  }
  std::string line = kProgramText;
  if (w > 0) {
    // Signed, since text and version may exceed the width, and then no blanks go in. Width 80
    // without a date: 80 - 10 - 43 = 27 blanks.
    const long pad = static_cast<long>(w) - static_cast<long>(version.size()) - static_cast<long>(line.size());
    if (pad > 0) line.append(static_cast<std::size_t>(pad), ' ');
  }
  line += version;
  // The buffer keeps a terminator.
  std::size_t n = line.size() < static_cast<std::size_t>(cap) ? line.size() : static_cast<std::size_t>(cap - 1);
  std::memcpy(buffer, line.data(), n);
  if (outLength != nullptr) *outLength = static_cast<std::int32_t>(n);
  return static_cast<std::int32_t>(n);
}

}  // namespace qv::common

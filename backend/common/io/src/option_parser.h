// The state a keyword's effect acts on while rdkeys walks the option words (each registry row's
// apply, keyword_registry.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qv/io/deck_settings.h"
#include "qv/text/text_helpers.h"

namespace qv::io {

namespace keyopts {

inline bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Prints the message (a printf format taking the value where it has a %s) and stops with status 1.
[[noreturn]] void fail(const char* message);
[[noreturn]] void failWith(const char* format, const std::string& value);
// One free-format line on channel 6.
void freeLine(const std::string& text);

struct Parser {
  std::int32_t& jobType;
  std::string& basisName;
  DeckSettings& o;
  std::string key;    // 20 characters
  std::string value;  // 20 characters

  std::string v() const { return qv::text::trimTrailingBlanks(value); }
  bool vIs(std::string_view p) const { return startsWith(value, p); }
  std::int32_t vint() const { return wordint(value); }
  double vreal() const {
    // The first 15 characters; a symbolic value is looked up by its own length.
    const std::string f = value.substr(0, 15);
    return wordreal(static_cast<std::int32_t>(qv::text::trimTrailingBlanks(f).size()), f);
  }
};

}  // namespace keyopts

}  // namespace qv::io

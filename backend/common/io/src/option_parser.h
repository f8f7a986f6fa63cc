// The state the option keywords act on while rdkeys walks the option words, and the handler table
// that maps each keyword of optionKeywords to its effect (option_keywords.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qv/io/job_options.h"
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
  JobOptions& o;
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

// A keyword's effect on the parser state; keywords without one are accepted and do nothing.
struct OptionHandler {
  const char* key;
  void (*set)(Parser&);
};

// The handler of a keyword as optionKeywords spells it, or null.
const OptionHandler* findOptionHandler(std::string_view key);

}  // namespace keyopts

}  // namespace qv::io

// What a property word's row acts on while the keyword reader applies it (prop_registry.cpp), and
// the reader's messages that stop the run.
#pragma once

#include <algorithm>
#include <string>

#include "qv/property/prop_keywords.h"
#include "qv/property/prop_settings.h"

namespace qv::property {

struct PropApply {
  PropSettings& s;
  PropKeywordTargets& t;
  const std::string& v;  // the value text
  std::int32_t integer() const { return getintpar(v); }
  std::int32_t integer3() const { return getintpar(v.substr(0, std::min<std::size_t>(v.size(), 3))); }
  double real() const { return getrealpar(v); }
};

namespace propwords {

// A message framed by blank lines, two blank columns first unless it brings its own blanks.
void framed(const std::string& text, bool closing = true);
// The framed message, then the stop with status 1.
[[noreturn]] void fail(const std::string& text);

}  // namespace propwords

}  // namespace qv::property

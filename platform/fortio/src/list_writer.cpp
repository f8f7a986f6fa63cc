// List-directed output in gfortran's free form: a leading blank, integers as I11 (I20 for 64-bit
// values), reals as in formatListReal, logicals as T/F; texts follow texts without a separator.
#include "qv/fortio/fortio.h"

#include "formatters_internal.h"

#include <type_traits>

namespace qv::fortio {

std::string listDirected(std::initializer_list<Item> items) {
  std::string out;
  bool first = true, lastWasText = false;
  auto add = [&](const std::string& field, bool text) {
    if (first || !(text && lastWasText)) out.push_back(' ');
    out += field;
    first = false;
    lastWasText = text;
  };
  for (const Item& it : items) {
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, int>) {
            add(detail::formatInteger(x, 11, 0, false), false);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            add(detail::formatInteger(x, 20, 0, false), false);
          } else if constexpr (std::is_same_v<T, double>) {
            add(detail::formatListReal(x), false);
          } else if constexpr (std::is_same_v<T, bool>) {
            add(x ? "T" : "F", false);
          } else if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, std::string> ||
                               std::is_same_v<T, const char*>) {
            add(std::string(x), true);
          } else if constexpr (std::is_same_v<T, std::span<const double>>) {
            for (double e : x) add(detail::formatListReal(e), false);
          } else if constexpr (std::is_same_v<T, std::span<const int>>) {
            for (int e : x) add(detail::formatInteger(e, 11, 0, false), false);
          } else {
            for (std::int64_t e : x) add(detail::formatInteger(e, 20, 0, false), false);
          }
        },
        it);
  }
  return out;  // no items: an empty record
}

}  // namespace qv::fortio

// Channel-6 output of the charge and moment code: one record, a record under an edit-descriptor
// format, and a free-form (list-directed) record.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "qv/fortio/fortio.h"

namespace qv::esp {

inline void writeLine(std::string_view text) { fortio::writeRecord(6, text); }
inline void writeFormat(std::string_view fmt, std::initializer_list<fortio::Item> items) {
  fortio::write(6, fmt, items);
}
inline std::string freeForm(std::initializer_list<fortio::Item> items) { return fortio::listDirected(items); }

}  // namespace qv::esp

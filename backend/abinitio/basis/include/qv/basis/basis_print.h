// Lines of the basis, integral and guess code on the output channel.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::basis {

// printf-style text into a std::string.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One record on channel 6.
void printLine(std::string_view line);
// The error frame of the ab initio code: a blank line, the lines, a blank line.
void printFramed(std::initializer_list<std::string_view> lines);

}  // namespace qv::basis

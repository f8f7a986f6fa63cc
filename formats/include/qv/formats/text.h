// Line and number helpers of the structure-file readers and writers. Numbers are read and
// written in the C locale whatever the process's LC_NUMERIC: files travel between machines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::formats {

// Longest line a reader accepts; a longer one fails the read instead of being cut.
inline constexpr int kMaxLine = 1023;

std::string_view TrimLeft(std::string_view s, std::string_view set = " \t\r\n");
std::string_view TrimRight(std::string_view s, std::string_view set = " \t\r\n");
std::string_view Trim(std::string_view s, std::string_view set = " \t\r\n");
// The fields of a line between runs of the separator characters.
std::vector<std::string_view> SpanExcluding(std::string_view s, std::string_view separators = " \t\r\n");
std::string Upper(std::string_view s);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool ContainsNoCase(std::string_view s, std::string_view part);

// 1-based inclusive columns, clipped to the line (empty past its end).
std::string_view Columns(std::string_view line, int first, int last);

// Leading blanks skipped, then an optional sign and digits as far as they go; false (value 0)
// when no digit starts the text. Values past int saturate.
bool ReadInt(std::string_view s, int* out);
int IntOr(std::string_view s, int fallback);
// Blanks around the number allowed; "1e3", "-.5", "+2." accepted; false and 0 on anything else.
bool ReadDouble(std::string_view s, double* out);
double DoubleOr(std::string_view s, double fallback);
// A field that reads as a number no double holds: "nan", "inf", "-infinity", "1e999". Readers
// refuse such a coordinate instead of taking it as 0 or dropping its atom.
bool IsNonFiniteNumber(std::string_view s);

// printf's "%*.*f" and "%*d" in the C locale; a negative width aligns left.
void AppendFixed(std::string& out, double v, int width, int precision);
// No format's free field takes a coordinate this large (1 cm): a value past it is refused on
// writing, not printed as hundreds of digits.
inline constexpr double kMaxWrittenCoordinate = 1e8;
// Whether AppendFixed writes the value within width characters (width 0: a free field, which
// holds what is below kMaxWrittenCoordinate). Not finite: false.
bool FixedFits(double v, int width, int precision);
void AppendInt(std::string& out, long long v, int width = 0);
void AppendPadded(std::string& out, std::string_view s, int width);  // negative: left-aligned

}  // namespace qv::formats

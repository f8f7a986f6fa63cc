// Text and number helpers shared by the back ends, the mechanics code and the property archive:
// line reading whatever the line ends, squeezed names, fractions, engineering notation, keyword
// tokens and patterns, quoting, blank-padded fields.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qv::text {

// One line; LF, FF, CR and CR-LF end a line, which is stored with a single LF. At most
// capacity - 2 characters are stored; a longer line comes in pieces without LF. Null (and an
// empty buffer) only at end of file with nothing read.
char* gFGETS(char* buffer, int capacity, std::FILE* stream);
long gFTELL(std::FILE* stream);

// text into field when it fits with its terminator; else exactly width characters, no
// terminator: head, '~', tail.
void strcpysqz(char* field, const char* text, int width);
// Small fractions ("1/2", "  +3"), else "%4.2f".
char* sprintFrac(double x, char* buffer);
// Engineering notation (exponent a multiple of 3); returns the length written. Precision is
// limited to 20 so the text fits the 32-character ring buffers.
int sprintEng(char* buffer, int precision, double x);
char* dble2eng_t(char* buffer, int precision, double x);
// Into the next of 30 ring buffers of this thread; valid for its next 29 calls.
char* dble2eng(int precision, double x);

// printf's "%W.Pf" ("% W.Pf" with spaceSign), "%W.PE" and "%#W.PG" of a double, byte for byte,
// appended to out: the writers of many numbers (archives) use them, glibc's printf of a double
// taking several times as long.
void appendFixed(std::string& out, double x, int width, int precision, bool spaceSign = false);
void appendExp(std::string& out, double x, int width, int precision);
void appendAltG(std::string& out, double x, int width, int precision);

// Next KEY=value token of a keyword line: token upper-cased outside quotes, value unquoted.
// Returns the position after the token, or null when there is none.
const char* nextKeyToken(const char* line, char* token, char* value, int capacity);
// 1 when the word matches one of the '|'-separated alternatives ('?' one character, '*' the rest
// when at least one is left, an upper-case letter also matches its lower case).
int tokcmp(const char* pattern, const char* word);
// quote + text with backslashes and quotes escaped + quote; returns 1 when it had to be cut.
int ovQuoteStr(const char* text, char* buffer, char quote, int capacity);

// The text of a blank-padded field: trailing blanks off (only blanks; tabs and leading blanks stay).
std::string trimTrailingBlanks(std::string_view text);

}  // namespace qv::text

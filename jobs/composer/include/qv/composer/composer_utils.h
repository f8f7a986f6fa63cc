// Small pieces the command-list composer and its readers share: the bounded append that writes a
// command list, the keyword normaliser, basis families, atomic weights, the monitor's second step
// description, engine tags and the word readers.
#pragma once

#include <cstdint>
#include <string>

#include "qv/keywords/keyword_words.h"

namespace qv::composer {

// The mark a cut command list ends with.
inline constexpr const char* kCmdListOverflowMark = "\n#$Overflow$\n";

// Formats one piece (at most 2047 characters) and appends it at the end of buffer (size bytes in
// all) while length + piece + 4 stays below size; otherwise appends the overflow mark once when it
// fits and pushes the running length past the buffer, so nothing is appended after it. length
// (may be null: 0) is the running length. Returns the formatted length; a null buffer appends
// nothing and returns 0.
int CmdPrintfn2(char* buffer, int size, int* length, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Byte order of two texts as unsigned characters, for sorting.
int strcmpLoc(const char* const* a, const char* const* b);
// The words of a keyword text sorted by byte and joined, each followed by one blank, the lone
// word "C" dropped; the final blank is removed when the result is longer than two characters. Two
// keyword lines name the same job exactly when their results are equal.
std::string massagedCmdString(const char* text);

// 0 below 1, 300 above 102, 299 for the elements without a weight.
double AtomicWeight(int atomicNumber);
// Basis family (the suite's one classifier).
using qv::keywords::IsBasis;

// The second description of a monitor step record.
std::string MakeStepDesc2(const char* stepKeywords, const char* stepTitle);
// The engine name of a task line ("<  mech> ..." gives "mech"); empty for an empty or comment line.
std::string GetEngineTag(const char* taskLine);

// One bare word (a letter, then letters, digits, "_") or quoted word at the cursor: 1 bare, 2
// quoted, 5 none or an unclosed quote. parseString moves the cursor past what it read.
int parseString(const char*& cursor, std::string& word);
int NDParseString(const char* text, std::string& word);
// A field name up to "=" or the end; always 2. parseTitle leaves the cursor on the "=" or the end.
int parseTitle(const char*& cursor, std::string& name);
int NDParseTitle(const char* text, std::string& name);

}  // namespace qv::composer

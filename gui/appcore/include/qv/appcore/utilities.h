// Small shared services: key filters of edit fields, the numeric test of pasted text, quoted
// labels of structure texts and shortened molecule specifications. GUI-free.
#pragma once

#include <string>
#include <string_view>

namespace qv::appcore {

// What a key filter does with one typed character.
enum class KeyAction { pass, block, beep };
struct KeyResult {
  KeyAction action;
  char ch;  // the character passed on (a filter may change its case)
};

enum class KeyFilter {
  floatChars, pepFloatChars, posInts, navKeys, normalASCII, pepSeq, calcOption, multCharge,
  statusValue,  // the status bar's value box: Enter and Return hand the text on (block)
};
// Character codes: 3 Enter, 8 backspace, 9 Tab, 13 Return, 28-31 the arrows.
KeyResult applyKeyFilter(KeyFilter filter, char ch);

// Each of the first n characters (up to a NUL) is a digit or one of + - . D E d e.
bool isNumericVal(std::string_view text, int n);

// Reads a double-quoted label at the cursor (blanks first skipped). Returns the length copied
// into out (at most capacity - 1 characters, a long label cut in the middle with "~"); 0 and
// the cursor on the first non-blank when there is no label.
int get_label(std::string_view& cursor, std::string& out, int capacity);

// Shortens a colon-separated specification: while longer than maxLength, parts longer than 11
// characters lose their middle to one ellipsis character.
std::string shortenMolSpecName(std::string_view spec, int maxLength);

}  // namespace qv::appcore

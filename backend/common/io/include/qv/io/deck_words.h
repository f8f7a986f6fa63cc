// The input deck in memory and the word routines every deck reader shares: upper-casing, cutting
// a line into words, the option words of the keyword lines, integers and reals (a real may also be
// one of the symbolic bond lengths and angles). Bad input prints its message on channel 6 and
// stops the job with status 1 (jobStop).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::io {

// Deck lines are 80 columns; line p (1-based) is deck[p - 1]. A shorter string reads as if
// blank-padded to 80.
inline constexpr int kDeckColumns = 80;
using DeckLines = std::span<const std::string>;

// The ab initio back end holds its deck in kDeckCapacity lines. Besides its atom lines a deck has
// at least a keyword line, the title, the charge line and the ENDCART line, so kAtomLimit real
// atoms are the most a job can have; the composer sends larger molecules elsewhere.
inline constexpr std::int32_t kDeckCapacity = 225;
inline constexpr std::int32_t kAtomLimit = kDeckCapacity - 4;

// Upper-cases a-z and turns tabs into blanks in the first n lines.
void ucdeck(std::int32_t n, std::span<std::string> lines);

// Next word of the line from column col (1-based, in/out). Words are bounded by blanks and commas
// and end before a carriage return. word receives the word's text, length its length; eol is 1
// when the word ran into column 80 (col then becomes 1) or when there was no word (length 0).
void nxtword(std::string_view line, std::int32_t& col, std::int32_t& length, std::string& word,
             std::int32_t& eol);
// The same with the blank as the only delimiter.
void blkword(std::string_view line, std::int32_t& col, std::int32_t& length, std::string& word,
             std::int32_t& eol);
// 1-based position of ch in the first n characters, or -1.
std::int32_t findch(std::int32_t n, std::string_view text, char ch);

// Integer of a word (trailing blanks ignored; an all-blank word is 0). Stops on a word longer
// than 10 characters or one that is not an integer.
std::int32_t wordint(std::string_view word);
// The same test without a stop: false when the word is too long or not an integer.
bool parseWordInt(std::string_view word, std::int32_t& value);
// Real of the first n characters of word (word.size() is its declared length): a number with a
// decimal point, a symbolic value of at most 8 characters, or an integer.
double wordreal(std::int32_t n, std::string_view word);

struct SymbolicValue {
  char name[9];  // at most 8 characters
  double value;  // the single-precision number nearest to the tabulated decimal
};
extern const SymbolicValue symbolicValues[106];
// Lookup of an 8-character blank-padded name: notFound 0 and the value, or notFound 1.
void symval(std::string_view name, double& value, std::int32_t& notFound);

// Option words of the keyword lines: keywords and values cut to 20 characters, blank-padded.
inline constexpr int kOptionWordCapacity = 30;
inline constexpr int kOptionWordWidth = 20;
struct OptionWord {
  std::string key;    // 20 characters
  std::string value;  // 20 characters, blank when the keyword has none
};

// Collects the option words of the keyword lines that begin at line (in/out; afterwards the title
// line). lineCount is the number of deck lines; capacity is the room in words (at most
// kOptionWordCapacity is used). A keyword line beginning with the word "C", or whose first word
// runs into column 80, continues on the next line.
void rdopts(DeckLines deck, std::int32_t lineCount, std::int32_t& line, std::int32_t capacity,
            std::int32_t& count, std::vector<OptionWord>& words);

// The atomic number of an atom line of a Cartesian block without a stop, for the programs that
// only look at a deck (the composer, the job's first step): the first word (words are bounded by
// blanks, commas and tabs) is an atomic number or an element symbol of one or two letters in any
// case, read as the molecule reader reads it ("C1" is carbon, "Cl" chlorine), and three numbers
// must follow. 0 for a dummy atom ("X", "-"), a symbol of no element or a line that is no atom.
int deckLineAtomicNumber(std::string_view line);

}  // namespace qv::io

// Words of deck lines and their conversion to numbers.
#include "qv/io/deck_words.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "qv/chem/elements.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/fortio/fortio.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::common::jobStop;

namespace qv::io {

namespace {

// Column c (1-based) of an 80-column line; beyond the string's end the line is blank.
char col80(std::string_view line, std::int32_t c) {
  return c >= 1 && static_cast<std::size_t>(c) <= line.size() ? line[static_cast<std::size_t>(c - 1)] : ' ';
}

// Takes the next word at or after 1-based column col. With blanks as delimiters, "  OPT  HF" read
// from column 1 gives "OPT", length 3, col 6 and eol 0. An eol of 1 with length 0 means no word
// was left, and col is unchanged; with a length above 0 it means the word ran into the last
// column.
template <class IsDelim, class IsEnd>
void scanWord(std::string_view line, std::int32_t& col, std::int32_t& length, std::string& word,
              std::int32_t& eol, IsDelim leading, IsEnd ending) {
  word.clear();
  length = 0;
  std::int32_t c = std::max<std::int32_t>(col, 1);
  if (col > kDeckColumns) {
    eol = 1;
    return;
  }
  while (c <= kDeckColumns && leading(col80(line, c))) ++c;
  if (c > kDeckColumns) {
    eol = 1;
    return;
  }
  const std::int32_t s = c;
  std::int32_t end = kDeckColumns;
  std::int32_t next = 1;
  eol = 1;
  // The search starts one past the first character, which belongs to the word even if ending would
  // match it, as with a leading carriage return in nxtword.
  for (std::int32_t e = s + 1; e <= kDeckColumns; ++e) {
    if (ending(col80(line, e))) {
      end = e - 1;
      next = e;
      eol = 0;
      break;
    }
  }
  length = end - s + 1;
  for (std::int32_t i = s; i <= end; ++i) word.push_back(col80(line, i));
  // After a word in the last column the caller must stop on eol, since another call would start
  // again at column 1.
  col = eol == 1 ? 1 : next;
}

[[noreturn]] void unableToFindValue(const std::string& key) {
  jobPrintf("\n  Unable to find value for keyword%-8.8s\n\n", key.c_str());
  jobStop(1);
}

// Pads a short word with blanks and cuts a long one without a message, so stored keys and values
// share one width.
std::string field20(std::string_view w) {
  std::string s(w.substr(0, std::min<std::size_t>(w.size(), kOptionWordWidth)));
  s.resize(kOptionWordWidth, ' ');
  return s;
}

}  // namespace

// Works in place on ASCII letters only. Tabs become blanks because nxtword and blkword do not
// split at a tab and would leave it inside a word.
void ucdeck(std::int32_t n, std::span<std::string> lines) {
  const std::size_t count = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, lines.size());
  for (std::size_t i = 0; i < count; ++i) {
    for (char& ch : lines[i]) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      else if (ch == '\t') ch = ' ';
    }
  }
}

// A run of blanks and commas counts as one gap, so "1,,2" gives the words "1" and "2" with no
// empty one between.
void nxtword(std::string_view line, std::int32_t& col, std::int32_t& length, std::string& word,
             std::int32_t& eol) {
  // A carriage return ends a word but is not skipped before one.
  scanWord(
      line, col, length, word, eol, [](char ch) { return ch == ' ' || ch == ','; },
      [](char ch) { return ch == ' ' || ch == ',' || ch == '\r'; });
}

// Commas stay in the word, so rdopts gets "A=1,2" as one option.
void blkword(std::string_view line, std::int32_t& col, std::int32_t& length, std::string& word,
             std::int32_t& eol) {
  scanWord(
      line, col, length, word, eol, [](char ch) { return ch == ' '; }, [](char ch) { return ch == ' '; });
}

// Returns the 1-based position of the first match within the first n characters, or -1; '=' in
// "A=B" gives 2.
std::int32_t findch(std::int32_t n, std::string_view text, char ch) {
  const std::int32_t limit = std::min<std::int32_t>(n, static_cast<std::int32_t>(text.size()));
  for (std::int32_t i = 0; i < limit; ++i)
    if (text[static_cast<std::size_t>(i)] == ch) return i + 1;
  return -1;
}

static bool spellsNonFinite(std::string_view word) {
  std::string t = qv::text::trimTrailingBlanks(word);
  std::size_t lead = t.find_first_not_of(' ');
  if (lead == std::string::npos) return false;
  t.erase(0, lead);
  if (t[0] == '+' || t[0] == '-') t.erase(0, 1);
  for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return t == "NAN" || t.rfind("NAN(", 0) == 0 || t == "INF" || t == "INFINITY";
}

// Returns false with value 0 for an overlong word, a lone sign, a stray character or a result
// outside 32 bits. "1 2" gives 12, and an all-blank word succeeds with 0.
bool parseWordInt(std::string_view word, std::int32_t& value) {
  const std::string t = qv::text::trimTrailingBlanks(word);
  value = 0;
  if (t.size() > 10) return false;
  // Read as a 10-column integer field: blanks inside are ignored, a sign may lead.
  std::int64_t v = 0;
  int sign = 1;
  bool digits = false, signSeen = false;
  for (char ch : t) {
    if (ch == ' ') continue;
    if ((ch == '+' || ch == '-') && !digits && !signSeen) {
      signSeen = true;
      sign = ch == '-' ? -1 : 1;
      continue;
    }
    if (ch < '0' || ch > '9') return false;
    digits = true;
    // At most ten digits get here, so 64 bits cannot overflow; 2147483648 passes the length test
    // and is refused by the range check below.
    v = v * 10 + (ch - '0');
  }
  if (signSeen && !digits) return false;
  v *= sign;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// The length is tested here as well as in parseWordInt so that an overlong word gets its own
// message. A bad word stops the job; a blank one gives 0.
std::int32_t wordint(std::string_view word) {
  const std::string t = qv::text::trimTrailingBlanks(word);
  if (t.size() > 10) {
    jobPrintf("\n  String \"%s\" is too long for integer conversion\n\n", t.c_str());
    jobStop(1);
  }
  std::int32_t v = 0;
  if (!parseWordInt(t, v)) {
    jobPrintf("\n  Error while attempting to convert \"%s\" to an integer\n\n", t.c_str());
    jobStop(1);
  }
  return v;
}

// The decimal point picks the route. Without one, a word of up to 8 characters is looked up as a
// deck variable before it is tried as an integer, so "1E5" stops the job unless it names a
// variable.
double wordreal(std::int32_t n, std::string_view word) {
  const std::size_t len = std::min<std::size_t>(n > 0 ? static_cast<std::size_t>(n) : 0, word.size());
  const std::string_view head = word.substr(0, len);
  if (head.find('.') != std::string_view::npos) {
    double x = 0.0;
    // At most 20 characters fit the number field; a longer word is refused, not cut.
    bool ok = len <= 20;
    if (ok) {
      // Right-justifies the word: "1.5" gets 17 blanks before it. The length test must come first,
      // because 20 - len is unsigned and would wrap.
      std::string f(20 - len, ' ');
      f += head;
      ok = qv::fortio::readList(f, {&x}) == qv::fortio::IoStat::Ok && std::isfinite(x);
    }
    if (!ok) {
      jobPrintf("\n  Error while attempting to convert \"%s\" to a floating point number \n\n",
                std::string(head).c_str());
      jobStop(1);
    }
    return x;
  }
  if (len >= 1 && len <= 8) {
    std::string key(head);
    key.resize(8, ' ');
    double v = 0.0;
    std::int32_t notFound = 1;
    symval(key, v, notFound);
    if (notFound == 0) return v;
  }
  // NAN and INF are no variable of the deck and no integer: they are refused as the numbers
  // they pretend to be.
  if (spellsNonFinite(head)) {
    jobPrintf("\n  Error while attempting to convert \"%s\" to a floating point number \n\n",
              qv::text::trimTrailingBlanks(head).c_str());
    jobStop(1);
  }
  return wordint(word);
}

// Works in two passes, first finding the last keyword line, then splitting the lines up to it.
// KEY, KEY=VALUE, KEY= VALUE, KEY =VALUE and KEY = VALUE are accepted, and a key alone gets a
// blank value. On return line is the one after the keywords; with an empty deck it is unchanged.
void rdopts(DeckLines deck, std::int32_t lineCount, std::int32_t& line, std::int32_t capacity,
            std::int32_t& count, std::vector<OptionWord>& words) {
  const std::int32_t room = std::clamp<std::int32_t>(capacity, 0, kOptionWordCapacity);
  words.assign(static_cast<std::size_t>(room), OptionWord{std::string(kOptionWordWidth, ' '),
                                                          std::string(kOptionWordWidth, ' ')});
  count = 0;
  const std::int32_t m = std::min<std::int32_t>(lineCount, static_cast<std::int32_t>(deck.size()));
  if (m <= 0) return;
  auto lineAt = [&](std::int32_t p) { return std::string_view(deck[static_cast<std::size_t>(p - 1)]); };

  // The last keyword line: the first that neither begins with the word "C" nor has its first
  // word running into column 80.
  std::int32_t e = 0;
  std::string w;
  for (std::int32_t p = std::max<std::int32_t>(line, 1); p <= m; ++p) {
    std::int32_t c = 1, n = 0, eol = 0;
    blkword(lineAt(p), c, n, w, eol);
    const bool continued = n > 0 && ((n == 1 && w == "C") || eol == 1);
    if (!continued) {
      e = p;
      break;
    }
  }
  // Reached when line starts past the end of the deck or when the last line is still a continued
  // one.
  if (e == 0) {
    jobPrintf("\n  Unable to locate end of keyword input\n\n");
    jobStop(1);
  }

  std::int32_t r = 0;
  // The vector already has its full size and is not resized here, so the returned reference stays
  // valid while the value is being read.
  auto add = [&](std::string_view key, std::string_view value) -> OptionWord& {
    if (r >= room) {
      jobPrintf("\n  Too many keywords on the keyword lines (at most %d)\n\n", room);
      jobStop(1);
    }
    OptionWord& o = words[static_cast<std::size_t>(r++)];
    o.key = field20(key);
    o.value = field20(value);
    return o;
  };
  for (std::int32_t p = std::max<std::int32_t>(line, 1); p <= e; ++p) {
    const std::string_view text = lineAt(p);
    std::int32_t c = 1;
    for (;;) {
      std::int32_t n = 0, eol = 0;
      blkword(text, c, n, w, eol);
      if (n == 0 || eol == 1) break;  // a word running into column 80 is not taken
      const std::size_t eq = w.find('=');
      if (eq == std::string::npos) {
        OptionWord& o = add(w, "");
        // The word after a bare key may be "=..." or the next keyword. Going back to this column
        // lets the loop read that keyword again instead of losing it.
        const std::int32_t save = c;
        std::string next;
        std::int32_t n2 = 0, eol2 = 0;
        blkword(text, c, n2, next, eol2);
        if (n2 == 0) break;
        if (next[0] != '=') {
          c = save;  // the next keyword
          continue;
        }
        if (n2 > 1) {
          o.value = field20(std::string_view(next).substr(1));
          // Here blkword has set c back to 1, so going on would read the same line again. Unlike a
          // keyword, a value running into the last column is kept.
          if (eol2 == 1) break;
          continue;
        }
        std::string value;
        std::int32_t n3 = 0, eol3 = 0;
        blkword(text, c, n3, value, eol3);
        if (n3 == 0) unableToFindValue(o.key);
        o.value = field20(value);
        if (eol3 == 1) break;
      } else if (w.back() == '=') {
        OptionWord& o = add(std::string_view(w).substr(0, w.size() - 1), "");
        std::string value;
        std::int32_t n2 = 0, eol2 = 0;
        blkword(text, c, n2, value, eol2);
        if (n2 == 0) unableToFindValue(o.key);
        o.value = field20(value);
        if (eol2 == 1) break;
      } else {
        // Splits at the first '=', so "A=B=C" gives key A and value B=C.
        add(std::string_view(w).substr(0, eq), std::string_view(w).substr(eq + 1));
      }
    }
  }
  count = r;
  line = e + 1;
}

// Returns 0 for a line that is not an atom line, which needs four words with numbers at the start
// of the second to fourth. An atom written with number 0 also gives 0, so callers cannot tell the
// two apart.
int deckLineAtomicNumber(std::string_view line) {
  std::vector<std::string> w;
  for (size_t i = 0; i < line.size() && w.size() < 4;) {
    const size_t a = line.find_first_not_of(" ,\t\r", i);
    if (a == std::string_view::npos) break;
    const size_t b = std::min(line.find_first_of(" ,\t\r", a), line.size());
    w.emplace_back(line.substr(a, b - a));
    i = b;
  }
  if (w.size() < 4) return 0;
  for (size_t k = 1; k < 4; ++k) {
    char* end = nullptr;
    std::strtod(w[k].c_str(), &end);
    // Only a word with no number at its start fails; "1.2abc" passes.
    if (end == w[k].c_str()) return 0;
  }
  const std::string& first = w[0];
  if (std::isdigit(static_cast<unsigned char>(first[0]))) {
    char* end = nullptr;
    const long z = std::strtol(first.c_str(), &end, 10);
    // The whole word must be numeric, so "6A" gives 0. The limit also stops an overflowing number,
    // which strtol turns into the largest long, from being narrowed to int.
    return *end == '\0' && z <= 1000 ? static_cast<int>(z) : 0;
  }
  if (!std::isalpha(static_cast<unsigned char>(first[0]))) return 0;
  // Up to two leading letters form the symbol: "CL2" gives "CL" and "C1" gives "C".
  const size_t letters = first.size() > 1 && std::isalpha(static_cast<unsigned char>(first[1])) ? 2 : 1;
  return qv::chem::atomNumberOfSymbol(std::string_view(first).substr(0, letters));
}

}  // namespace qv::io

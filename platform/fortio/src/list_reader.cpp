// List-directed input: values separated by blanks, commas or record ends; "r*value" repeats a
// value, "r*" and an empty place between commas leave targets unchanged, and "/" ends the read.
#include "qv/fortio/fortio.h"

#include "input_values.h"

#include <functional>

namespace qv::fortio {
namespace {

using detail::Slot;

using RecordSource = std::function<IoStat(std::string&)>;

// Reads free-form values into a list of targets, from a unit or from the lines of a string. Both
// readList overloads give readValues a callback for the next record; readValues cuts the records
// into tokens, and store converts each token to the kind of its slot. At least one record is taken
// even without targets, and more follow until the slots run out, a slash appears or a status other
// than Ok comes back. Targets stored before such a status keep their new values.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// gfortran takes a semicolon for a comma.
bool isComma(char c) { return c == ',' || c == ';'; }
bool endsValue(char c) { return isBlank(c) || isComma(c) || c == '/'; }

// The null flag marks a place that uses up a target without changing it. The quoted flag keeps
// '12' apart from 12, since only text targets take a quoted value.
struct Token {
  std::string text;
  bool quoted = false;
  bool null = false;
};

IoStat store(const Token& t, const Slot& s) {
  if (t.null) return IoStat::Ok;
  // A text target takes unquoted tokens too, so this test comes before the one for quotes.
  if (s.kind == Slot::Text) {
    *static_cast<std::string*>(s.p) = t.text;
    return IoStat::Ok;
  }
  if (t.quoted) return IoStat::Error;
  if (s.isInteger()) {
    std::int64_t v = 0;
    return detail::parseInteger(t.text, v) && detail::storeInteger(s, v) ? IoStat::Ok : IoStat::Error;
  }
  if (s.isReal()) {
    double v = 0;
    if (!detail::parseReal(t.text, 0, 0, v)) return IoStat::Error;
    detail::storeReal(s, v);
    return IoStat::Ok;
  }
  return detail::parseLogical(t.text, *static_cast<bool*>(s.p)) ? IoStat::Ok : IoStat::Error;
}

// A quoted text from the opening quote at rec[pos]; a doubled quote stands for itself.
bool quotedText(const std::string& rec, std::size_t& pos, std::string& out) {
  // On success pos is left just behind the closing quote, where the caller looks for the
  // separator.
  char q = rec[pos++];
  out.clear();
  while (pos < rec.size()) {
    char c = rec[pos++];
    if (c == q) {
      // 'it''s' yields it's: the second quote of the pair is skipped and the text goes on.
      if (pos < rec.size() && rec[pos] == q) {
        out.push_back(q);
        ++pos;
        continue;
      }
      return true;
    }
    out.push_back(c);
  }
  // The record ended inside the quotes; a quoted text cannot continue in the next one.
  return false;
}

IoStat readValues(std::span<const Target> targets, const RecordSource& next) {
  std::vector<Slot> slots = detail::flattenTargets(targets);
  std::string rec;
  if (IoStat st = next(rec); st != IoStat::Ok) return st;
  std::size_t pos = 0, slot = 0;
  while (slot < slots.size()) {
    while (pos < rec.size() && isBlank(rec[pos])) ++pos;
    // A further record is fetched only while slots are open, so blank lines are passed over and
    // nothing is read ahead.
    if (pos >= rec.size()) {
      if (IoStat st = next(rec); st != IoStat::Ok) return st;
      pos = 0;
      continue;
    }
    char c = rec[pos];
    if (c == '/') return IoStat::Ok;
    Token tok;
    std::int64_t repeat = 1;
    // The comma behind a value is consumed with that value, so one met here marks an empty place.
    // In 1,,3 the 1 takes the first comma and the second leaves its target unchanged.
    if (isComma(c)) {
      tok.null = true;
      ++pos;
    } else {
      std::size_t start = pos;
      if (c == '\'' || c == '"') {
        if (!quotedText(rec, pos, tok.text)) return IoStat::Error;
        tok.quoted = true;
      } else {
        while (pos < rec.size() && !endsValue(rec[pos]) && rec[pos] != '*' && rec[pos] != '\'' && rec[pos] != '"') ++pos;
        tok.text = rec.substr(start, pos - start);
        // parseInteger alone would let a sign through, hence the digit test. Without a count, as
        // in *5, the empty text parses as 0 and fails as less than 1.
        if (pos < rec.size() && rec[pos] == '*') {
          // r*value or r*: a repeat count of digits only.
          if (!detail::parseInteger(tok.text, repeat) || repeat < 1 || tok.text.find_first_not_of("0123456789") != std::string::npos)
            return IoStat::Error;
          ++pos;
          if (pos < rec.size() && (rec[pos] == '\'' || rec[pos] == '"')) {
            if (!quotedText(rec, pos, tok.text)) return IoStat::Error;
            tok.quoted = true;
          } else {
            std::size_t vs = pos;
            while (pos < rec.size() && !endsValue(rec[pos])) ++pos;
            tok.text = rec.substr(vs, pos - vs);
            // 2*,5 passes over two targets and stores 5 in the third; the comma after the star is
            // taken as the separator below.
            tok.null = tok.text.empty();
          }
        } else {
          while (pos < rec.size() && !endsValue(rec[pos])) ++pos;
          // No star followed, so the token was no repeat count and runs on to the next separator,
          // with any quotes inside it kept as characters.
          tok.text = rec.substr(start, pos - start);
        }
      }
      // The separator after a value: blanks and at most one comma.
      while (pos < rec.size() && isBlank(rec[pos])) ++pos;
      // Taking the comma here makes "1 , 2" two values with no empty place between them.
      if (pos < rec.size() && isComma(rec[pos])) ++pos;
    }
    // Repeats beyond the last slot are dropped without an error.
    for (std::int64_t r = 0; r < repeat && slot < slots.size(); ++r) {
      if (IoStat st = store(tok, slots[slot++]); st != IoStat::Ok) return st;
    }
  }
  return IoStat::Ok;
}

}  // namespace

IoStat readList(int unit, std::initializer_list<Target> targets) {
  return readValues(std::span<const Target>(targets.begin(), targets.size()),
                    [unit](std::string& r) { return readRecord(unit, r); });
}

IoStat readList(std::string_view text, std::initializer_list<Target> targets) {
  std::size_t pos = 0;
  bool done = false;
  return readValues(std::span<const Target>(targets.begin(), targets.size()), [&](std::string& r) {
    // The position and this flag persist between calls, so each call yields the next line and then
    // End.
    if (done) return IoStat::End;
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      r.assign(text.substr(pos));
      done = true;
    } else {
      r.assign(text.substr(pos, nl - pos));
      pos = nl + 1;
      // A final newline closes the last record and does not open an empty one: "1\n" holds one
      // record. An empty text still gives one empty record.
      if (pos >= text.size()) done = true;
    }
    return IoStat::Ok;
  });
}

}  // namespace qv::fortio

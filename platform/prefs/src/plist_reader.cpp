/*
 * Parses the text of an XML property list into a Dict, and checks how deeply a value is nested. A
 * Reader moves one cursor forward through the text: document() passes the prolog and the plist
 * tag, then value() recurses through dicts and arrays, taking child tags from member() and leaf
 * text from textOf(). Leaf text is converted by parseInteger, parseReal or base64Decode. A fault
 * at any depth travels up as std::nullopt, so the caller gets the whole Dict or nothing. value()
 * and fitsNesting() share the limit kMaxNesting and must count levels alike.
 */
#include <charconv>
#include <cstring>
#include <limits>

#include "base64.h"
#include "plist_xml.h"

namespace qv::prefs::detail {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The lead byte tells the length and each further byte carries six bits: 0x20AC becomes E2 82 AC.
// The caller has already refused surrogates and values above 0x10FFFF, so four bytes are enough.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::optional<std::int64_t> parseInteger(std::string_view t) {
  t = trim(t);
  // from_chars accepts a leading minus but not a plus.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // The pointer test refuses trailing characters, as in "12a". A number beyond 64 bits sets ec and
  // is refused, not clamped.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<double> parseReal(std::string_view t) {
  t = trim(t);
  if (equalsNoCase(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
  for (std::string_view inf : {"inf", "+inf", "infinity", "+infinity"})
    if (equalsNoCase(t, inf)) return std::numeric_limits<double>::infinity();
  for (std::string_view inf : {"-inf", "-infinity"})
    if (equalsNoCase(t, inf)) return -std::numeric_limits<double>::infinity();
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  // A number outside the range of double, such as 1e999, is refused here and does not turn into
  // infinity.
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// name points into the document text and is valid only as long as that text. closing and empty are
// not both set, since tag() refuses a slash inside an end tag.
struct Tag {
  std::string_view name;
  bool closing = false;
  bool empty = false;  // <name/>
};

// A cursor over the document. Every method returns false / std::nullopt on the first fault; the
// caller gives up on the whole document then.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  std::optional<Dict> document() {
    if (startsWith("\xEF\xBB\xBF")) p_ += 3;
    if (!skipProlog()) return std::nullopt;
    auto plist = tag();
    if (!plist || plist->closing || plist->empty || plist->name != "plist") return std::nullopt;
    if (!skipSpaceAndComments()) return std::nullopt;
    // An empty <dict/> is a valid root and gives an empty Dict, while an empty <plist/> has
    // already failed above.
    auto rootTag = tag();
    if (!rootTag || rootTag->closing || rootTag->name != "dict") return std::nullopt;
    auto root = value(*rootTag, 0);
    if (!root) return std::nullopt;
    if (!skipSpaceAndComments()) return std::nullopt;
    auto end = tag();
    if (!end || !end->closing || end->name != "plist") return std::nullopt;
    if (!skipSpaceAndComments() || p_ != s_.size()) return std::nullopt;
    // std::get cannot throw here: the root tag is a dict, and for that name value() returns a Dict
    // or fails.
    return std::get<Dict>(std::move(root->v));
  }

 private:
  std::string_view s_;
  // Never passes s_.size(), which startsWith relies on, because substr throws for a start beyond
  // the end.
  std::size_t p_ = 0;

  bool startsWith(std::string_view t) const { return s_.substr(p_).starts_with(t); }

  // Leaves the cursor where it was when end is not found.
  bool skipPast(std::string_view end) {
    std::size_t q = s_.find(end, p_);
    if (q == std::string_view::npos) return false;
    p_ = q + end.size();
    return true;
  }

  bool skipSpaceAndComments() {
    for (;;) {
      while (p_ < s_.size() && isSpace(s_[p_])) ++p_;
      if (!startsWith("<!--")) return true;
      if (!skipPast("-->")) return false;
    }
  }

  // The XML declaration, processing instructions, a document type declaration and comments.
  bool skipProlog() {
    for (;;) {
      if (!skipSpaceAndComments()) return false;
      if (startsWith("<?")) {
        if (!skipPast("?>")) return false;
      } else if (startsWith("<!DOCTYPE")) {
        if (!skipDoctype()) return false;
      } else {
        return true;
      }
    }
  }

  // A ">" inside quotes or inside the bracketed subset does not end the declaration: <!DOCTYPE
  // plist [<!ENTITY a "b">]> ends at its last character. Entities declared there are not recorded,
  // so a reference to one fails in entity().
  bool skipDoctype() {
    int brackets = 0;
    char quote = 0;
    for (++p_; p_ < s_.size(); ++p_) {
      char c = s_[p_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        ++p_;
        return true;
      }
    }
    return false;
  }

  // A start, end or empty-element tag; attributes are skipped.
  std::optional<Tag> tag() {
    if (p_ >= s_.size() || s_[p_] != '<') return std::nullopt;
    ++p_;
    Tag t;
    if (p_ < s_.size() && s_[p_] == '/') {
      t.closing = true;
      ++p_;
    }
    std::size_t start = p_;
    while (p_ < s_.size() && !isSpace(s_[p_]) && s_[p_] != '/' && s_[p_] != '>') ++p_;
    t.name = s_.substr(start, p_ - start);
    if (t.name.empty()) return std::nullopt;
    char quote = 0;
    // Attributes are passed over without being stored. Tracking quotes keeps a ">" or "/" inside a
    // value from ending the tag.
    for (; p_ < s_.size(); ++p_) {
      char c = s_[p_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        if (t.closing) return std::nullopt;
        quote = c;
      } else if (c == '>') {
        ++p_;
        return t;
      } else if (c == '/') {
        // A slash outside quotes is valid only directly before ">", which the next pass consumes.
        if (t.closing || p_ + 1 >= s_.size() || s_[p_ + 1] != '>') return std::nullopt;
        t.empty = true;
      }
    }
    return std::nullopt;
  }

  // Called with the cursor on "&"; appends the resolved character and leaves the cursor after the
  // semicolon.
  bool entity(std::string& out) {
    std::size_t semi = s_.find(';', p_);
    // Allows at most 11 characters between "&" and ";", so a stray ampersand does not pair with a
    // distant semicolon.
    if (semi == std::string_view::npos || semi - p_ > 12) return false;
    std::string_view name = s_.substr(p_ + 1, semi - p_ - 1);
    p_ = semi + 1;
    if (name == "amp") out += '&';
    else if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (name.size() > 1 && name[0] == '#') {
      // For "&#x41;" the name is "#x41", the digits are "41" in base 16, and "A" is appended.
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
        return false;
      // Surrogates are not characters and have no valid UTF-8 form.
      if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
      appendUtf8(out, cp);
    } else {
      return false;
    }
    return true;
  }

  // Character data up to the end tag of `name`: entities and CDATA sections resolved, line ends
  // normalised to LF as XML does; a nested element is a fault.
  std::optional<std::string> text(std::string_view name) {
    std::string out;
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == '<') {
        if (startsWith("<![CDATA[")) {
          // 9 is the length of "<![CDATA[". After skipPast the cursor stands behind the three
          // characters of "]]>", hence the 3 taken off below. Inside the section "&" and "<" stand
          // for themselves.
          std::size_t start = p_ + 9;
          if (!skipPast("]]>")) return std::nullopt;
          out.append(s_.substr(start, p_ - 3 - start));
        } else if (startsWith("<!--")) {
          // The text on both sides of a comment is joined: "a<!--x-->b" gives "ab".
          if (!skipPast("-->")) return std::nullopt;
        } else {
          auto end = tag();
          if (!end || !end->closing || end->name != name) return std::nullopt;
          return out;
        }
      } else if (c == '&') {
        if (!entity(out)) return std::nullopt;
      } else if (c == '\r') {
        // CR LF and a lone CR both become one LF. A carriage return written as "&#13;" goes
        // through entity() and is kept.
        out += '\n';
        ++p_;
        if (p_ < s_.size() && s_[p_] == '\n') ++p_;
      } else {
        out += c;
        ++p_;
      }
    }
    return std::nullopt;
  }

  std::optional<std::string> textOf(const Tag& open) {
    if (open.empty) return std::string();
    return text(open.name);
  }

  // The next element inside a container, or std::nullopt with `closed` set at its end tag.
  std::optional<Tag> member(std::string_view container, bool& closed) {
    // Callers tell the regular end from a fault by closed alone: a wrong end tag, or stray text
    // between elements, returns std::nullopt with closed still false.
    closed = false;
    if (!skipSpaceAndComments()) return std::nullopt;
    auto t = tag();
    if (!t) return std::nullopt;
    if (t->closing) {
      if (t->name == container) closed = true;
      return std::nullopt;
    }
    return t;
  }

  std::optional<Value> value(const Tag& open, int depth) {
    // The root dict is depth 0 and each container adds one. The limit also bounds the recursion,
    // so a deeply nested document cannot exhaust the stack.
    if (depth > kMaxNesting) return std::nullopt;
    std::string_view n = open.name;
    if (n == "dict") {
      Dict d;
      if (open.empty) return Value(std::move(d));
      for (;;) {
        bool closed = false;
        auto keyTag = member("dict", closed);
        if (closed) return Value(std::move(d));
        if (!keyTag || keyTag->name != "key") return std::nullopt;
        auto key = textOf(*keyTag);
        if (!key) return std::nullopt;
        // closed is not looked at here: an end tag directly after a key means the value is
        // missing, which is a fault.
        auto valueTag = member("dict", closed);
        if (!valueTag) return std::nullopt;
        auto v = value(*valueTag, depth + 1);
        if (!v) return std::nullopt;
        d.insert_or_assign(std::move(*key), std::move(*v));  // a repeated key: the last one holds
      }
    }
    if (n == "array") {
      Array a;
      if (open.empty) return Value(std::move(a));
      for (;;) {
        bool closed = false;
        auto itemTag = member("array", closed);
        if (closed) return Value(std::move(a));
        if (!itemTag) return std::nullopt;
        auto v = value(*itemTag, depth + 1);
        if (!v) return std::nullopt;
        a.push_back(std::move(*v));
      }
    }
    if (n == "true" || n == "false") {
      auto t = textOf(open);
      // <true/> and <true> </true> are both accepted; any other text inside is a fault.
      if (!t || !trim(*t).empty()) return std::nullopt;
      return Value(n == "true");
    }
    auto t = textOf(open);
    if (!t) return std::nullopt;
    if (n == "string") return Value(std::move(*t));
    if (n == "integer") {
      auto i = parseInteger(*t);
      if (!i) return std::nullopt;
      // The stored type follows the size of the number: 2147483647 is kept as 32 bits, 2147483648
      // as 64.
      if (*i >= std::numeric_limits<std::int32_t>::min() &&
          *i <= std::numeric_limits<std::int32_t>::max())
        return Value(static_cast<std::int32_t>(*i));
      return Value(*i);
    }
    if (n == "real") {
      auto d = parseReal(*t);
      if (!d) return std::nullopt;
      return Value(*d);
    }
    if (n == "data") {
      auto d = base64Decode(*t);
      if (!d) return std::nullopt;
      return Value(std::move(*d));
    }
    return std::nullopt;  // <date> and anything else this store has no type for
  }
};

}  // namespace

std::optional<Dict> readPlist(std::string_view text) { return Reader(text).document(); }

// level is the depth at which the value will sit when read back: 1 for a direct member of the root
// dict. Counting as value() does means a tree accepted here is not refused there for its depth.
// Keys add no level.
bool fitsNesting(const Value& v, int level) {
  if (level > kMaxNesting) return false;
  if (const auto* a = std::get_if<Array>(&v.v)) {
    for (const Value& x : *a)
      if (!fitsNesting(x, level + 1)) return false;
  } else if (const auto* d = std::get_if<Dict>(&v.v)) {
    for (const auto& [key, x] : *d)
      if (!fitsNesting(x, level + 1)) return false;
  }
  return true;
}

}  // namespace qv::prefs::detail

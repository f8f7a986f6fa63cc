// Reader of the property archive: the current PROP records and the older blocks.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"
#include "qv/posix/posix.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::text::gFGETS;

namespace qv::io {

namespace {

constexpr int kLineCapacity = 1024;
// Most numbers or texts one record may hold; a count beyond it is a damaged file.
constexpr std::int64_t kMaxElements = std::int64_t{1} << 20;
// Rows of a by-atom block while the atom count is still being learned.
constexpr std::int32_t kLearnRows = 200;

struct Token {
  std::string text;
  bool quoted = false;
};

// Blank-separated words and double-quoted texts (a quote after a backslash does not end a text;
// the backslash stays).
std::vector<Token> tokens(const std::string& line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      std::size_t j = i + 1;
      while (j < line.size() && !(line[j] == '"' && line[j - 1] != '\\')) ++j;
      t.text = line.substr(i + 1, j - i - 1);
      i = j + 1;
    } else {
      std::size_t j = i;
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
      t.text = line.substr(i, j - i);
      i = j;
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    if (j > i) w.push_back(line.substr(i, j - i));
    i = j;
  }
  return w;
}

bool toNumber(const std::string& s, double& x) {
  if (s.empty()) return false;
  std::string t = s;
  for (char& c : t)
    if (c == 'D' || c == 'd') c = 'E';
  char* end = nullptr;
  x = std::strtod(t.c_str(), &end);
  // nan, inf and overflow are no stored value.
  return end != nullptr && *end == '\0' && end != t.c_str() && std::isfinite(x);
}

bool toInt(const std::string& s, std::int64_t& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoll(s.c_str(), &end, 10);
  return *end == '\0';
}

// The leading numbers of a line, at most limit.
std::vector<double> numbers(const std::string& line, std::size_t limit) {
  std::vector<double> v;
  for (const std::string& w : words(line)) {
    double x = 0;
    if (v.size() >= limit || !toNumber(w, x)) break;
    v.push_back(x);
  }
  return v;
}

std::string firstQuoted(const std::string& line) {
  const std::size_t q = line.find('"');
  if (q == std::string::npos) return {};
  std::size_t j = q + 1;
  while (j < line.size() && !(line[j] == '"' && line[j - 1] != '\\')) ++j;
  return line.substr(q + 1, j - q - 1);
}

bool beginsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

std::string leftTrimmed(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::unique_ptr<PropEntry> named(const std::string& name) {
  auto e = std::make_unique<PropEntry>();
  std::memcpy(e->name, name.data(), std::min<std::size_t>(name.size(), 79));
  return e;
}

struct Pair {
  std::int64_t lo, hi;
  std::vector<double> values;
  std::vector<std::string> texts;
};

class Reader {
 public:
  Reader(std::FILE* f, const char* stopText) : f_(f), stop_(stopText != nullptr ? stopText : "") {}

  int run(std::vector<std::unique_ptr<PropEntry>>& out) {
    std::string line;
    while (!stopped_ && next(line)) {
      const std::vector<std::string> w = words(line);
      if (w.empty()) continue;
      if (w.size() >= 4 && w[0] == "PROP") {
        record(line, w, out);
      } else if (w[0] == "DIPOLE") {
        auto e = named(w[0]);
        if (plainBlock(*e, 1, 3, 9, line)) out.push_back(std::move(e));
      } else if (w[0] == "CHELP" || w[0] == "NPA" || w[0] == "MULLIKEN") {
        learnAtomCount();
        auto e = named(w[0]);
        if (plainBlock(*e, std::max<std::int32_t>(globalProperties.byAtomRows, 0), 1, 9, line))
          out.push_back(std::move(e));
      } else if (w[0] == "VIBFREQ" || w[0] == "AVIBFREQ") {
        vibrations(w[0], out);
      }
    }
    return result_;
  }

 private:
  std::FILE* f_;
  std::string stop_;
  bool stopped_ = false;
  int result_ = 0;

  bool next(std::string& line) {
    char buf[kLineCapacity];
    if (stopped_ || gFGETS(buf, kLineCapacity, f_) == nullptr) return false;
    line = buf;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!stop_.empty() && beginsWith(line, stop_.c_str())) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  void warn(const char* message, const std::string& line) {
    jobPrintf("%s", message);
    jobPrintf("  > %s\n", line.c_str());
    result_ = 1;
  }

  void learnAtomCount() {
    if (globalProperties.byAtomRows >= 0) return;
    const std::int32_t n = guessAtByAtomCnt(f_);
    if (n > 0) globalProperties.byAtomRows = n;
  }

  // A record whose data stops short of its count is dropped: padding it would let a few bytes
  // claim megabytes.
  void shortRecord(const std::string& head) { warn("WARNING: bad value count in proparc\n", head); }

  // Class 20: rows x columns numbers from the following lines.
  bool plainBlock(PropEntry& e, std::int32_t rows, std::int32_t columns, std::size_t perLine, const std::string& head) {
    e.cls = 20;
    e.count = rows;
    e.columns = columns;
    const std::int64_t want = std::int64_t{rows} * columns;
    if (want > kMaxElements) {
      warn("WARNING: bad value count in proparc\n", head);
      return false;
    }
    std::string line;
    while (static_cast<std::int64_t>(e.values.size()) < want && next(line))
      for (double x : numbers(line, perLine))
        if (static_cast<std::int64_t>(e.values.size()) < want) e.values.push_back(x);
    if (static_cast<std::int64_t>(e.values.size()) < want) {
      shortRecord(head);
      return false;
    }
    return true;
  }

  void vibrations(const std::string& name, std::vector<std::unique_ptr<PropEntry>>& out) {
    learnAtomCount();
    std::string line;
    if (!next(line)) return;
    const std::string head = line;
    // The whole first word is the count: "12abc" or "0x10" is not one.
    const std::vector<std::string> w = words(line);
    std::int64_t modes = 0;
    if (w.empty() || !toInt(w[0], modes) || modes <= 0) {
      jobPrintf("proparc error: Error reading modes in '%s'\n --> '%s'\n", name.c_str(), line.c_str());
      result_ = 1;
      return;
    }
    const std::int64_t per = 3LL * std::max<std::int32_t>(globalProperties.byAtomRows, 0);
    if (modes > kMaxElements / (per + 1)) {  // no overflow on huge counts
      warn("WARNING: bad value count in proparc\n", line);
      return;
    }
    auto e = named(name);
    e->cls = 21;
    e->count = static_cast<std::int32_t>(modes);
    e->columns = static_cast<std::int32_t>(per + 1);
    // Everything grows with the lines actually read.
    std::vector<double> freqs;
    for (std::int64_t m = 0; m < modes && next(line); ++m) {
      double freq = 0.0;
      char label[128] = "";
      std::sscanf(line.c_str(), "%lf %127s", &freq, label);
      freqs.push_back(freq);
      e->labels.emplace_back(label);
    }
    bool whole = static_cast<std::int64_t>(freqs.size()) == modes;
    for (std::size_t m = 0; whole && m < freqs.size(); ++m) {
      e->values.push_back(freqs[m]);
      std::int64_t got = 0;
      while (got < per && next(line))
        for (double x : numbers(line, 12))
          if (got < per) {
            e->values.push_back(x);
            ++got;
          }
      whole = got == per;
    }
    if (!whole) {
      shortRecord(head);
      return;
    }
    out.push_back(std::move(e));
  }

  // The shape words of a block record and what they imply.
  struct BlockShape {
    bool tagged = false, sparse = false, byAtomWord = false, learning = false;
    std::int64_t rows = 0, columns = 1;
  };

  // VALUE or STRING with its qualifiers; false after the message for any other kind.
  bool parseKind(const std::string& line, const std::string& kindWord, bool& value,
                 std::vector<std::string>& qualifiers) {
    std::string rest;
    if (kindWord == "VALUE" || beginsWith(kindWord, "VALUE:")) {
      value = true;
      rest = kindWord.size() > 5 ? kindWord.substr(6) : "";
    } else if (kindWord == "STRING" || beginsWith(kindWord, "STRING:")) {
      value = false;
      rest = kindWord.size() > 6 ? kindWord.substr(7) : "";
    } else {
      jobPrintf("Unsupported entry in proparc file %s\n", kindWord.c_str());
      jobPrintf("  >  %s\n", line.c_str());
      result_ = 1;
      return false;
    }
    // The writer joins a kind and a qualifier with ':'; older writers listed them with ';'.
    for (std::size_t s = 0; s <= rest.size();) {
      const std::size_t e = rest.find_first_of(";:", s);
      const std::string q = rest.substr(s, e == std::string::npos ? std::string::npos : e - s);
      if (!q.empty()) qualifiers.push_back(q);
      if (e == std::string::npos) break;
      s = e + 1;
    }
    return true;
  }

  // NAME = value: a number, a quoted text or a word.
  void scalar(const std::string& line, const std::vector<std::string>& w, const std::string& name, bool value,
              std::vector<std::unique_ptr<PropEntry>>& out) {
    auto e = named(name);
    e->count = 1;
    if (!value) {
      e->cls = 6;
      e->text = line.find('"') != std::string::npos ? firstQuoted(line) : (w.size() > 4 ? w[4] : "");
    } else if (w.size() > 4 && w[4][0] == '"') {
      e->cls = 5;
      e->text = firstQuoted(line);
    } else {
      e->cls = 1;
      double x = 0.0;
      // A value that is there and no number is not taken as zero: the record is left out.
      if (w.size() > 4 && !toNumber(w[4], x)) {
        jobPrintf("error reading value of property %s\n", name.c_str());
        jobPrintf("  >  %s\n", line.c_str());
        result_ = 1;
        return;
      }
      e->value = x;
    }
    out.push_back(std::move(e));
  }

  // Rows and columns of a block record (TAGGED already removed from w), with the BEGIN line read
  // when it stands on its own; false after the warning when they are bad.
  bool parseShape(const std::string& line, const std::vector<std::string>& w, BlockShape& b) {
    auto word = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
    std::size_t colIndex = 4;
    const std::string w4 = word(3);
    if (w4 == "BYATOM") {
      b.byAtomWord = true;
      if (globalProperties.byAtomRows >= 0) {
        b.rows = globalProperties.byAtomRows;
      } else {
        b.rows = kLearnRows;
        b.learning = true;
      }
    } else if (w4 == "BYBOND" || w4 == "SPARSE_ATOMPAIR") {
      b.sparse = true;
      std::int64_t n = 0;
      if (w.size() != 6 || !toInt(word(4), n) || n < 1) {
        warn("WARNING: bad count in BYBOND line of proparc\n", line);
        return false;
      }
      if (globalProperties.byAtomRows < 0) {
        warn("WARNING: BYBOND used withouth knowing # of atoms\n", line);
        return false;
      }
      b.rows = n;
      colIndex = 5;
    } else {
      std::int64_t n = 0;
      const bool ok = toInt(w4, n);
      if (!ok || n < 0 || (n < 1 && w4[0] != '0')) {
        warn("WARNING: bad value count in proparc\n", line);
        return false;
      }
      b.rows = n;
    }
    const std::string colWord = word(colIndex);
    bool needBegin = false;
    if (colWord == "BEGIN") {
      b.columns = 1;
    } else if (colWord.empty()) {
      needBegin = true;
    } else {
      if (!toInt(colWord, b.columns) || b.columns < 1) {
        char m[96];
        std::snprintf(m, sizeof m, "WARNING: bad vector length in proparc (%lld)\n",
                      static_cast<long long>(std::atoll(colWord.c_str())));
        warn(m, line);
        return false;
      }
      needBegin = word(colIndex + 1) != "BEGIN";
    }
    if (needBegin) {
      std::string begin;
      if (!next(begin) || !beginsWith(leftTrimmed(begin), "BEGIN")) {
        jobPrintf("WARNING: Expected BEGIN in proparc \n > %s \n", begin.c_str());
        return false;
      }
    }
    return true;
  }

  // Class and flags of a block entry from its shape and qualifiers.
  void classify(PropEntry& e, BlockShape& b, bool value, const std::vector<std::string>& qualifiers) {
    bool byAtom = b.byAtomWord;
    for (const std::string& q : qualifiers) {
      if (q == "BYATOM") byAtom = true;
      else if (q == "BYBOND" || q == "SPARSE_ATOMPAIR") b.sparse = true;
      else if (q == "TAGGED") b.tagged = true;
      else if (e.qualifier[0] == '\0' && q.size() < 7) std::memcpy(e.qualifier, q.data(), q.size());
    }
    if (b.sparse) {
      e.cls = value ? 3 : 9;
      e.flags |= kPropSparse;
    } else if (b.tagged) {
      e.cls = value ? 10 : 11;
      e.flags |= kPropTagged;
    } else if (byAtom) {
      e.cls = value ? 2 : 7;
    } else {
      e.cls = value ? 4 : 8;
    }
    if (byAtom) e.byAtom = 1;
  }

  void record(const std::string& line, std::vector<std::string> w, std::vector<std::unique_ptr<PropEntry>>& out) {
    bool value = false;
    std::vector<std::string> qualifiers;
    if (!parseKind(line, w[1], value, qualifiers)) return;
    const std::string name = w[2].substr(0, 79);
    if (w[3] == "=") return scalar(line, w, name, value, out);

    BlockShape b;
    if (w[3] == "TAGGED") {
      b.tagged = true;
      w.erase(w.begin() + 3);
    }
    if (!parseShape(line, w, b)) return;
    auto e = named(name);
    classify(*e, b, value, qualifiers);
    if (b.rows > kMaxElements / b.columns) {  // columns >= 1; no overflow on huge counts
      warn("WARNING: bad value count in proparc\n", line);
      skipBlock();
      return;
    }
    if (b.sparse && globalProperties.byAtomRows < 0) {
      warn("WARNING: BYBOND used withouth knowing # of atoms\n", line);
      skipBlock();
      return;
    }
    if (b.sparse) {
      // The count is pairs times the numbers of a pair.
      const std::int64_t pairs = b.rows / b.columns;
      if (!sparseBlock(*e, value, pairs, b.columns, line)) return;
    } else {
      if (!block(*e, value, b.tagged, b.rows, b.columns, b.learning)) {
        shortRecord(line);
        return;
      }
      // Only a record read whole may teach the atom count: the first by-atom count seen becomes
      // the atom count of the archive.
      if (e->byAtom != 0 && !b.byAtomWord && globalProperties.byAtomRows < 0 && b.rows > 0 && b.rows <= INT32_MAX)
        globalProperties.byAtomRows = static_cast<std::int32_t>(b.rows);
    }
    out.push_back(std::move(e));
  }

  void skipBlock() {
    std::string line;
    while (next(line))
      if (beginsWith(leftTrimmed(line), "END")) return;
  }

  // False when the block ends before rows x columns items are in; nothing is allocated beyond what
  // was read.
  bool block(PropEntry& e, bool value, bool tagged, std::int64_t rows, std::int64_t columns, bool learning) {
    std::int64_t capacity = rows * columns;
    std::string line;
    std::int64_t inRow = columns;  // numbers of the current tagged row
    bool cut = false;
    while (next(line)) {
      if (beginsWith(leftTrimmed(line), "END")) break;
      if (value && !tagged) {
        for (double x : numbers(line, 13)) {
          if (static_cast<std::int64_t>(e.values.size()) >= capacity) {
            if (!learning || capacity * 2 + 10 > kMaxElements) break;
            rows = 2 * rows + 10;
            capacity = rows * columns;
          }
          e.values.push_back(x);
        }
      } else if (value) {
        const std::vector<Token> t = tokens(line);
        std::size_t i = 0;
        if (t.empty()) continue;
        if (inRow >= columns || t[0].quoted) {
          if (static_cast<std::int64_t>(e.labels.size()) >= rows) continue;
          if (inRow < columns) cut = true;  // a tag before the last row had all its numbers
          e.labels.push_back(t[0].text);
          inRow = 0;
          i = 1;
        }
        for (; i < t.size() && inRow < columns; ++i) {
          double x = 0;
          if (!toNumber(t[i].text, x)) break;
          e.values.push_back(x);
          ++inRow;
        }
      } else {
        for (const Token& t : tokens(line))
          if (static_cast<std::int64_t>(e.labels.size()) < capacity) e.labels.push_back(t.text);
      }
    }
    const std::int64_t numbersIn = static_cast<std::int64_t>(e.values.size());
    const std::int64_t textsIn = static_cast<std::int64_t>(e.labels.size());
    // A learned count is what the block held; a partial last row is left out.
    if (learning) rows = value && tagged ? textsIn : (value ? numbersIn : textsIn) / columns;
    if (cut || (value ? numbersIn : textsIn) < rows * columns || (value && tagged && textsIn < rows)) return false;
    if (learning) globalProperties.byAtomRows = static_cast<std::int32_t>(rows);
    e.count = static_cast<std::int32_t>(rows);
    e.columns = static_cast<std::int32_t>(columns);
    if (value) e.values.resize(static_cast<std::size_t>(rows * columns));
    if (!value || tagged) e.labels.resize(static_cast<std::size_t>(tagged && value ? rows : rows * columns));
    return true;
  }

  bool sparseBlock(PropEntry& e, bool value, std::int64_t pairs, std::int64_t per, const std::string& head) {
    std::vector<Pair> got;
    std::string line;
    auto full = [&](const Pair& p) {
      return static_cast<std::int64_t>(value ? p.values.size() : p.texts.size()) >= per;
    };
    while (next(line)) {
      if (beginsWith(leftTrimmed(line), "END")) break;
      std::vector<Token> t = tokens(line);
      if (t.empty()) continue;
      std::size_t i = 0;
      if (got.empty() || full(got.back())) {
        std::int64_t a = 0, b = 0;
        double x = 0;
        if (t.size() < 3 || t[0].quoted || t[1].quoted || !toInt(t[0].text, a) || !toInt(t[1].text, b) ||
            (value && !toNumber(t[2].text, x))) {
          jobPrintf("error reading start of byPair row\n");
          jobPrintf("  >  %s\n", line.c_str());
          result_ = 1;
          continue;
        }
        if (static_cast<std::int64_t>(got.size()) >= pairs) continue;
        got.push_back(Pair{std::min(a, b), std::max(a, b), {}, {}});
        i = 2;
      }
      Pair& p = got.back();
      for (; i < t.size() && !full(p); ++i) {
        if (value) {
          double x = 0;
          if (!toNumber(t[i].text, x)) break;
          p.values.push_back(x);
        } else {
          p.texts.push_back(t[i].text);
        }
      }
    }
    if (static_cast<std::int64_t>(got.size()) < pairs || !std::all_of(got.begin(), got.end(), full)) {
      shortRecord(head);
      return false;
    }
    // The table is sized by the job's atom count, learned from data read; an atom number in a pair
    // row is only a claim and must not size it.
    const std::int64_t atoms = globalProperties.byAtomRows;
    // Pairs of atoms this table cannot hold are left out.
    std::vector<Pair> kept;
    for (Pair& p : got) {
      if (p.lo < 1 || p.lo == p.hi || p.hi > atoms) {
        warn("WARNING: atom pair out of range in proparc\n", head);
        continue;
      }
      kept.push_back(std::move(p));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Pair& a, const Pair& b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; });
    e.atoms = static_cast<std::int32_t>(atoms);
    e.count = static_cast<std::int32_t>(kept.size());
    e.columns = static_cast<std::int32_t>(per + 2);
    e.rowStart.assign(static_cast<std::size_t>(atoms) + 1, 0);
    std::size_t k = 0;
    for (std::int64_t a = 1; a <= atoms; ++a) {
      e.rowStart[static_cast<std::size_t>(a - 1)] = static_cast<std::int32_t>(k);
      while (k < kept.size() && kept[k].lo == a) {
        Pair& p = kept[k];
        e.partner.push_back(static_cast<std::int32_t>(p.hi - 1));
        if (value) {
          p.values.resize(static_cast<std::size_t>(per), 0.0);
          e.values.insert(e.values.end(), p.values.begin(), p.values.end());
        } else {
          p.texts.resize(static_cast<std::size_t>(per));
          e.labels.insert(e.labels.end(), p.texts.begin(), p.texts.end());
        }
        ++k;
      }
    }
    e.rowStart[static_cast<std::size_t>(atoms)] = static_cast<std::int32_t>(k);
    return true;
  }
};

}  // namespace

int parsePropArc(std::FILE* stream, PropDict* dict, std::int32_t* count, const char* stopText) {
  if (stream == nullptr || dict == nullptr) return 0;
  std::vector<std::unique_ptr<PropEntry>> read;
  int result = 0;
  try {
    Reader r(stream, stopText);
    result = r.run(read);
  } catch (const std::bad_alloc&) {
    result = 8;
  } catch (const std::length_error&) {
    result = 8;
  }
  // The new entries go in front, in file order.
  PropDict rest = std::move(*dict);
  PropDict* slot = dict;
  for (auto& e : read) {
    *slot = std::move(e);
    slot = &(*slot)->next;
    if (count != nullptr) ++*count;
  }
  *slot = std::move(rest);
  return result;
}

int initPropArc(std::FILE* stream, PropDict* dict, std::int32_t* count, const char* stopText) {
  if (stream == nullptr || dict == nullptr) {
    if (count != nullptr) *count = -2;
    return 0;
  }
  dict->reset();
  std::int32_t n = 0;
  const int r = parsePropArc(stream, dict, &n, stopText);
  if (count != nullptr) *count = n;
  return r;
}

void loadPropertyArchive(std::int32_t* count) {
  if (globalProperties.entries) {
    if (count != nullptr) *count = -1;
    return;
  }
  if (count != nullptr) *count = 0;
  char path[2048] = "";
  logicalFilePath("PROPARC", path, nullptr, -1, -1);
  // A link where the archive belongs is not read: its target's text would be copied into the job.
  const int fd = path[0] != '\0' ? qv::common::openJobFileForReading(path) : -1;
  if (fd < 0) {
    if (errno == ELOOP) jobPrintf(" Property archive %s is a symbolic link, which is not followed\n", path);
    return;
  }
  std::FILE* f = fdopen(fd, "r");
  if (f == nullptr) {
    ::close(fd);
    return;
  }
  // The first line, kept whole up to 119 characters and its newline.
  std::string first;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n')
    if (first.size() < 119) first.push_back(static_cast<char>(c));
  if (!first.empty() && first.back() == '\r') first.pop_back();
  // An empty file has no first line to keep; the writer then gives the standard header.
  if (!first.empty() || c == '\n') globalProperties.firstLine = first + "\n";
  std::int32_t n = 0;
  parsePropArc(f, &globalProperties.entries, &n, "");
  std::fclose(f);
  if (count != nullptr) *count = n;
}

std::int32_t guessAtByAtomCnt(std::FILE* stream) {
  const long here = std::ftell(stream);
  std::int32_t n = 0;
  char buf[kLineCapacity];
  while (gFGETS(buf, kLineCapacity, stream) != nullptr) {
    const std::string line = leftTrimmed(buf);
    if (line.empty() || std::isalpha(static_cast<unsigned char>(line[0]))) break;
    n += static_cast<std::int32_t>(numbers(line, 14).size());
  }
  std::fseek(stream, here, SEEK_SET);
  return n;
}

}  // namespace qv::io

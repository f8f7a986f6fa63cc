/*
 * Reads the text of a MOPAC auxiliary file into named entries and answers typed queries on them.
 * The constructor goes through the text once, line by line: a line with an entry head starts an
 * entry, and following lines fill it while its declared count is unmet. Values are kept as text
 * and converted only when numbers are asked for, so a malformed number surfaces at the query and
 * not while reading. Queries report a missing name by a null pointer, false or an empty list.
 */
#include "mopac_aux.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qv::semiemp {

namespace {

bool isNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'; }

// "NAME...=": the line opens an entry when it starts (after blanks) with a capital letter and the
// name runs, over name characters, to one of ':', '[' or '='.
bool entryHead(std::string_view line, std::string& name, std::string& units, int& declared, std::string_view& rest) {
  // "NAME:UNIT[3]=1 2" gives the name NAME, units UNIT, a declared count of 3 and the rest "1 2".
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos || line[i] < 'A' || line[i] > 'Z') return false;
  const std::size_t eq = line.find('=', i);
  if (eq == std::string_view::npos) return false;
  std::size_t j = i;
  while (j < eq && isNameChar(line[j])) ++j;
  if (j != eq && line[j] != ':' && line[j] != '[') return false;
  name.assign(line.substr(i, j - i));
  units.clear();
  // -1 marks an entry without a count, which is different from a declared count of 0.
  declared = -1;
  std::string_view head = line.substr(j, eq - j);
  if (!head.empty() && head[0] == ':') {
    const std::size_t b = head.find('[');
    units.assign(head.substr(1, b == std::string_view::npos ? std::string_view::npos : b - 1));
  }
  const std::size_t b = head.find('[');
  if (b != std::string_view::npos) declared = std::atoi(std::string(head.substr(b + 1)).c_str());
  rest = line.substr(eq + 1);
  return true;
}

// A token that starts with a quote runs to the closing quote, or to the end of the line if there
// is none, and keeps its blanks; "" gives an empty token.
void addTokens(std::string_view text, std::vector<std::string>& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      out.emplace_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r') ++j;
    out.emplace_back(text.substr(i, j - i));
    i = j;
  }
}

// Fortran exponents are rewritten because strtod does not read them: "0.1D+01" becomes "0.1E+01",
// which is 1. Trailing characters and out-of-range values are refused.
bool toNumber(std::string t, double& v) {
  for (char& c : t)
    if (c == 'D' || c == 'd') c = 'E';
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return errno == 0 && end != nullptr && *end == '\0' && std::isfinite(v);  // MOPAC's NaN is no result
}

}  // namespace

MopacAux::MopacAux(std::string_view text) {
  AuxEntry* open = nullptr;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    std::string name, units;
    int declared = -1;
    std::string_view rest;
    if (entryHead(line, name, units, declared, rest)) {
      AuxEntry& e = entries_[name];
      // A name that occurs again replaces the earlier entry, so the last one in the text counts.
      e = AuxEntry{units, declared, {}};
      addTokens(rest, e.values);
      // Entries with a count continue on the following lines; the others are one line.
      open = declared >= 0 ? &e : nullptr;
      continue;
    }
    const std::size_t first = line.find_first_not_of(' ');
    // Blank and comment lines are skipped without closing the open entry.
    if (first == std::string_view::npos || line[first] == '#') continue;
    // The count is tested per line, not per token, so a long last line can leave more values than
    // declared.
    if (open != nullptr && static_cast<long>(open->values.size()) < open->declared) addTokens(line, open->values);
    else open = nullptr;
  }
}

const AuxEntry* MopacAux::find(const std::string& name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

// After a false return, out may hold the values before the bad token. More values than wanted are
// accepted; fewer than declared are not.
bool MopacAux::numbers(const std::string& name, std::vector<double>& out, long want) const {
  out.clear();
  const AuxEntry* e = find(name);
  if (e == nullptr) return false;
  for (const std::string& t : e->values) {
    double v = 0;
    if (!toNumber(t, v)) return false;
    out.push_back(v);
  }
  const long have = static_cast<long>(out.size());
  if (e->declared >= 0 && have < e->declared) return false;
  return want < 0 || have >= want;
}

bool MopacAux::number(const std::string& name, double& out) const {
  std::vector<double> v;
  // An entry that declares zero values passes numbers with an empty list, hence the second test.
  if (!numbers(name, v) || v.empty()) return false;
  out = v.front();
  return true;
}

std::vector<std::string> MopacAux::texts(const std::string& name) const {
  const AuxEntry* e = find(name);
  return e == nullptr ? std::vector<std::string>() : e->values;
}

}  // namespace qv::semiemp

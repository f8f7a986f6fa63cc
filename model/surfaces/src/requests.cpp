/*
 * Reads and rewrites the two text forms that describe a surface. A request holds blank-separated
 * items such as "surface=density value=0.01"; a description holds items ended by a tilde, such as
 * "TYPE=density~ISOVAL=0.01~". descriptionFromRequest turns the first form into the second,
 * descriptionValue and setDescriptionValue then read and change single items, and sameSurface
 * compares two descriptions. The table kKeys is shared by the last two. The code keeps no changing
 * state, so calls need no order.
 */
#include "qv/surfaces/requests.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace qv::surfaces {
namespace {

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
  // have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

struct KeyRow {
  const char* key;
  // Stands in for a missing item when sameSurface compares, so "TYPE=density~" equals
  // "TYPE=density~REZ=med~".
  const char* fallback;
  bool compared;
};
// The canonical order of description items, their defaults and whether they tell surfaces apart.
constexpr std::array<KeyRow, 11> kKeys{{{"TYPE=", "", true},
                                        {"PROP=", "", true},
                                        {"ISOVAL=", "", true},
                                        {"DMODE=", "", false},
                                        {"DISP=", "", false},
                                        {"REZ=", "med", true},
                                        {"PDISP=", "", false},
                                        {"PVAL=", "", false},
                                        {"PREFISO=", "", false},
                                        {"SWAP=", "", false},
                                        {"LABEL=", "", false}}};

}  // namespace

// The numbers match those cutStatusWord returns. Any number outside 0 to 3 gives "unknown".
const char* statusWord(int status) {
  static const char* const kWords[] = {"unknown", "failed", "pending", "completed"};
  return status >= 0 && status <= 3 ? kWords[status] : kWords[0];
}

// Cuts the text at the status word, together with the blanks before it and everything after it:
// "density pending" becomes "density" and returns 2. Without such a word the text stays as it is
// and the result is 0.
int cutStatusWord(std::string& text) {
  static const std::pair<const char*, int> kWords[] = {{"pending", 2},   {"Pending", 2}, {"completed", 3},
                                                      {"Completed", 3}, {"failed", 1},  {"Failed", 1}};
  for (const auto& [word, code] : kWords) {
    const size_t at = text.find(word);
    if (at == std::string::npos) continue;
    size_t end = at;
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    text.resize(end);
    return code;
  }
  return 0;
}

// Case counts here, and a blank or tab ends the value. An empty value is the same as a missing
// item: in "surface= value=1" the key "surface=" gives nothing.
std::optional<std::string> itemValue(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + key.size();
  const size_t end = text.find_first_of(" \t", from);
  std::string v = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  if (v.empty()) return std::nullopt;
  return v;
}

// Unlike itemValue it ignores case, ends a value only at a space and accepts an empty one. It
// returns where the value starts, or -1: "Volume=HOMO x" with "volume=" gives 7 and "HOMO".
int findItemValue(const std::string& text, const std::string& key, std::string& out) {
  out.clear();
  // Lowering keeps the length, so a position found in the copy is valid in the original, from
  // which the value is cut with its case kept.
  const std::string t = lower(text), k = lower(key);
  const size_t at = t.find(k);
  if (at == std::string::npos) return -1;
  const size_t from = at + k.size();
  const size_t end = text.find(' ', from);
  out = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  return static_cast<int>(from);
}

// Puts everything after the first four letters in braces, but only when a sign follows them:
// "lumo+1" becomes "lumo{+1}", while "lumo" is returned unchanged.
std::string addBraces(const std::string& text) {
  const std::string head = lower(text.substr(0, 5));
  if (head == "lumo-" || head == "lumo+" || head == "homo-" || head == "homo+")
    return text.substr(0, 4) + "{" + text.substr(4) + "}";
  return text;
}

std::string removeBraces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '{' && c != '}') out += c;
  return out;
}

namespace {
// Changes the first value of each of the three keys and leaves the other items alone.
std::string mapRequestValues(const std::string& request, std::string (*change)(const std::string&)) {
  std::string out = request;
  for (const char* key : {"volume=", "surface=", "property="}) {
    std::string value;
    // Searched in out, not in request, because an earlier replacement may have changed the length
    // and moved what follows.
    const int at = findItemValue(out, key, value);
    if (at < 0) continue;
    out.replace(static_cast<size_t>(at), value.size(), change(value));
  }
  return out;
}
}  // namespace

std::string addRequestBraces(const std::string& request) { return mapRequestValues(request, addBraces); }
std::string removeRequestBraces(const std::string& request) { return mapRequestValues(request, removeBraces); }

// Turning bars on adds a pair without looking for existing ones; turning them off removes each
// bar, wherever it stands.
std::string barForm(const std::string& text, bool on) {
  if (on) return "|" + text + "|";
  std::string out;
  for (char c : text)
    if (c != '|') out += c;
  return out;
}

// Names containing "MO" in any case are shown in capitals between bars, others in small letters:
// "Homo" gives "|HOMO|" and "Potential" gives "potential".
std::string propertyDisplayForm(const std::string& text) {
  const std::string up = upper(text);
  if (contains(up, "MO")) return barForm(up, true);
  return lower(up);
}

bool isOrbital(const std::string& text) {
  const std::string t = lower(text);
  return contains(t, "homo") || contains(t, "lumo");
}

const char* propertyUnit(const std::string& property) {
  const std::string t = lower(property);
  // Orbitals are tested first, so a name that also contains one of the words below still has no
  // unit.
  if (isOrbital(t)) return "";
  if (contains(t, "potential")) return "kcal/mol";
  if (contains(t, "ionization")) return "eV";
  return "";
}

// Takes the first word after the first equals sign, or of the whole text without one, and brackets
// an orbital's offset: "volume=homo-1 x" gives "homo[-1]".
std::string volumeKindWord(const std::string& request) {
  const size_t eq = request.find('=');
  std::string word = eq == std::string::npos ? request : request.substr(eq + 1);
  word = word.substr(0, word.find(' '));
  size_t sign = word.find('+');
  if (sign == std::string::npos) sign = word.find('-');
  const std::string head = lower(word.substr(0, 4));
  if (sign != std::string::npos && (head == "homo" || head == "lumo"))
    word = word.substr(0, sign) + "[" + word.substr(sign) + "]";
  return word;
}

// Unlike itemValue, it returns an empty value as present: "PROP=~" gives an empty string, not
// nothing. A last item without a tilde runs to the end of the text.
std::optional<std::string> descriptionValue(const std::string& description, const std::string& key) {
  if (key.empty()) return std::nullopt;
  const size_t at = description.find(key);
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + key.size();
  const size_t end = description.find('~', from);
  return description.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Rebuilds the text in the table's order, adding the item if it is missing: setting ISOVAL= to
// 0.01 in "REZ=med~TYPE=density~" gives "TYPE=density~ISOVAL=0.01~REZ=med~". Items whose key is
// not in the table are dropped, and an unknown key changes nothing.
std::string setDescriptionValue(const std::string& description, const std::string& key, const std::string& value) {
  const bool known = std::any_of(kKeys.begin(), kKeys.end(), [&](const KeyRow& r) { return key == r.key; });
  if (!known) return description;
  std::string out;
  for (const KeyRow& r : kKeys) {
    if (key == r.key) out += key + value + "~";
    else if (auto v = descriptionValue(description, r.key)) out += std::string(r.key) + *v + "~";
  }
  return out;
}

bool sameSurface(const std::string& a, const std::string& b) {
  for (const KeyRow& r : kKeys) {
    if (!r.compared) continue;
    const std::string va = descriptionValue(a, r.key).value_or(r.fallback);
    const std::string vb = descriptionValue(b, r.key).value_or(r.fallback);
    // Values are compared as text without regard to case, so "0.02" and "0.020" tell two surfaces
    // apart.
    if (lower(va) != lower(vb)) return false;
  }
  return true;
}

namespace {
void appendSurfaceItems(const std::string& request, std::string& d) {
  if (auto p = itemValue(request, "property=")) d += "PROP=" + *p + "~";
  // A value given in the request wins over the defaults by kind below. A kind that matches none of
  // them gets no ISOVAL item.
  if (auto v = itemValue(request, "value=")) {
    d += "ISOVAL=" + *v + "~";
    return;
  }
  const std::string kind = lower(itemValue(request, "surface=").value_or(""));
  if (contains(kind, "mo") || contains(kind, "pi")) d += "ISOVAL=0.032~";
  else if (contains(kind, "density") || contains(kind, "spin")) d += "ISOVAL=0.002~";
  else if (contains(kind, "potential")) d += "ISOVAL=-20.0~";
  else if (contains(kind, "ionization")) d += "ISOVAL=20.0~";
}
void appendVolumeItems(const std::string& request, std::string& d) {
  if (auto p = itemValue(request, "property=")) d += "PROP=" + *p + "~";
  // The word takes the place of a number, since the level is not fixed here; the suggested one
  // goes into PREFISO.
  d += "ISOVAL=adjustable~";
  const std::string kind = lower(itemValue(request, "surface=").value_or(""));
  if (contains(kind, "mo")) d += "PREFISO=0.032~";
  else if (contains(kind, "density") || contains(kind, "spin")) d += "PREFISO=0.002~";
  else if (contains(kind, "potential")) d += "PREFISO=-20.0~";
  else if (contains(kind, "ionization")) d += "PREFISO=20.0~";
  else d += "PREFISO=0.002~";
}
}  // namespace

// kindWord decides the form; if it is empty, the request's own keys do, surface= before volume=.
// With no kindWord, "surface=density property=potential" gives
// "TYPE=density~PROP=potential~ISOVAL=0.002~DMODE=3~REZ=med~DISP=0~SWAP=0~". An empty request
// gives an empty description.
std::string descriptionFromRequest(const std::string& request, const std::string& kindWord) {
  if (request.empty()) return {};
  std::string d = "TYPE=";
  std::string mode;
  // Tested before the other kinds. A slice has the kind word itself as its type, and what it cuts
  // goes into PROP.
  if (contains(kindWord, "slice")) {
    d += kindWord + "~";
    if (auto s = itemValue(request, "slice=")) d += "PROP=" + *s + "~";
    mode = "DMODE=1073741826";
  } else if (!kindWord.empty()) {
    if (auto s = itemValue(request, "surface=")) d += *s + "~";
    if (contains(kindWord, "volume")) appendVolumeItems(request, d);
    else if (contains(kindWord, "surface")) appendSurfaceItems(request, d);
    mode = "DMODE=3";
  } else if (auto s = itemValue(request, "surface=")) {
    d += *s + "~";
    appendSurfaceItems(request, d);
    mode = "DMODE=3";
  } else if (auto v = itemValue(request, "volume=")) {
    d += *v + "~";
    appendVolumeItems(request, d);
    mode = "DMODE=3";
  }
  // For volumes this comes after PREFISO, which is not the table's order. That does no harm, as
  // descriptionValue looks items up by key.
  if (!mode.empty()) d += mode + "~";
  d += "REZ=" + itemValue(request, "resolution=").value_or("med") + "~";
  d += "DISP=0~SWAP=0~";
  return d;
}

}  // namespace qv::surfaces

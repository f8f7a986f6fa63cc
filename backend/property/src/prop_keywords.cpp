// The property keywords: collecting them from the property lines and applying them to the options.
#include "qv/property/prop_keywords.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/property/prop_registry.h"

using qv::common::jobPrintf;
using qv::common::logicalFilePath;

namespace qv::property {

namespace {

std::string cut(const std::string& s, std::size_t n) { return s.substr(0, std::min(s.size(), n)); }
bool begins(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// A message framed by blank lines, two blank columns first unless it brings its own blanks.
void framed(const std::string& text, bool closing = true) {
  jobPrintf("\n%s%s\n%s", text.empty() || text[0] == ' ' ? "" : "  ", text.c_str(), closing ? "\n" : "");
}
[[noreturn]] void fail(const std::string& text) {
  framed(text);
  propstop(1);
}

// Blank-delimited words of a line; a leading "P:" is dropped.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) {
      std::string word = line.substr(i, j - i);
      if (begins(word, "P:")) word.erase(0, 2);
      if (!word.empty()) w.push_back(word);
    }
    i = j;
  }
  return w;
}

std::string stripProp(std::string w) {
  if (begins(w, "PROP:")) w.erase(0, 5);
  else if (w.size() >= 6 && begins(w, "PROP") && w[5] == ':') w.erase(0, 6);
  return w;
}

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::string logicalPath(const char* name) {
  char path[2048] = {};
  std::int32_t length = 0;
  logicalFilePath(name, path, &length, 0, 0);
  return path;
}

const char* propStopReason(std::int32_t status) {
  switch (status) {
    case 0: return "Successful completion";
    case 9: return "Insufficient memory available";
    case 14: return "Stopped on request";
    default: return "Error Occurred, see output for details";
  }
}

std::vector<PropKeyword> readpropline(const std::vector<std::string>& lines) {
  std::vector<PropKeyword> list;
  auto add = [&](const std::string& key, const std::string& value) {
    if (list.size() == 100) {
      jobPrintf("** Too many property options/isotopes specified **\n");
      propstop(1);
    }
    list.push_back({cut(key, 30), cut(value, 30)});
  };
  auto noValue = [](const std::string& key) { fail("***ERROR*** Unable to find value for keyword" + cut(key, 8)); };
  for (const std::string& line : lines) {
    const std::vector<std::string> w = words(line);
    for (std::size_t i = 0; i < w.size(); ++i) {
      const std::string word = stripProp(w[i]);
      if (word.empty()) continue;
      const std::size_t eq = word.find('=');
      if (eq == std::string::npos) {
        if (i + 1 < w.size() && w[i + 1] == "=") {
          if (i + 2 >= w.size()) noValue(word);
          add(word, w[i + 2]);
          i += 2;
        } else if (i + 1 < w.size() && w[i + 1][0] == '=') {
          add(word, w[i + 1].substr(1));
          i += 1;
        } else {
          add(word, "");
        }
      } else if (eq + 1 == word.size()) {
        if (i + 1 >= w.size()) noValue(word.substr(0, eq));
        add(word.substr(0, eq), w[i + 1]);
        i += 1;
      } else {
        add(word.substr(0, eq), word.substr(eq + 1));
      }
    }
  }
  return list;
}

double getrealpar(const std::string& value) {
  const std::string head = cut(value, 15);
  // A whole number reads as an integer; a number with a decimal point or an exponent (1E-6, 3E2)
  // as a real: a real keyword must not refuse the exponent form as "no integer".
  std::string t = trimRight(head);
  // Only digits after a sign go the integer way: NAN or INF are not a number, not a bad integer.
  const std::size_t lead = t.find_first_not_of(' ');
  const std::size_t digitsFrom = lead == std::string::npos ? t.size() : lead + (t[lead] == '+' || t[lead] == '-');
  const bool integerLike = t.find_first_not_of("0123456789", digitsFrom) == std::string::npos;
  if (head.find_first_of(".EeDd") == std::string::npos && integerLike)
    return static_cast<double>(getintpar(value));
  char* end = nullptr;
  for (char& ch : t)
    if (ch == 'D' || ch == 'd') ch = 'E';  // the Fortran exponent letter
  // Digits, signs, the point and the exponent only: strtod would take hexadecimal and NAN too.
  const bool plain = t.find_first_not_of("+-.0123456789Ee ") == std::string::npos;
  const double v = plain ? std::strtod(t.c_str(), &end) : 0.0;
  while (end && *end == ' ') ++end;
  // An exponent past the double range reads as infinity: no stage can use it.
  if (t.empty() || !plain || !end || *end != '\0' || !std::isfinite(v))
    fail("***ERROR*** Error while attempting to convert \"" + head + "\" to a floating point number ");
  return v;
}

std::int32_t getintpar(const std::string& value) {
  std::string t = trimRight(value);
  std::size_t lead = 0;
  while (lead < t.size() && t[lead] == ' ') ++lead;
  t.erase(0, lead);
  if (t.empty()) return 0;
  if (t.size() > 8) fail("***ERROR*** String \"" + t + "\" is too long for integer conversion");
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  bool ok = i < t.size();
  for (std::size_t k = i; k < t.size(); ++k) ok = ok && std::isdigit(static_cast<unsigned char>(t[k]));
  if (!ok) fail("***ERROR*** Error while attempting to convert \"" + t + "\" to an integer");
  return static_cast<std::int32_t>(std::strtol(t.c_str(), nullptr, 10));
}

std::vector<std::string> keywordStrings(const std::vector<PropKeyword>& list) {
  std::vector<std::string> out;
  for (const PropKeyword& k : list) {
    std::string s = k.value.empty() ? k.key : k.key + "=" + k.value + (k.key == "WT" ? "~" : "");
    out.push_back(cut(s, 30));
  }
  return out;
}

namespace {

struct Ctx {
  PropOptions& o;
  PropKeywordTargets& t;
  const std::string& v;  // the value text
  std::int32_t integer() const { return getintpar(v); }
  std::int32_t integer3() const { return getintpar(cut(v, 3)); }
  double real() const { return getrealpar(v); }
};

void elcharge(Ctx& c, bool extras) {
  const std::int32_t n = c.integer3();
  if (n < -5 || n > 5) {
    framed("ELCHARGE resolution should be an integer between -5 and 5", false);
    propstop(1);
  }
  c.o.I(popt::ELCHARGE) = n == 0 ? 1 : n;
  if (extras) {
    c.o.I(popt::SVD) = 2;
    c.o.I(popt::CHELPXTRA) = 2;
    c.o.I(popt::CHELPPOINTS) = 1;
  }
}

// 1, replaced by a value above floor; a value beginning with "0" sets 0.
void countOption(Ctx& c, int slot, int floor = 0) {
  c.o.I(slot) = 1;
  const std::int32_t n = c.integer();
  if (n > floor) c.o.I(slot) = n;
  else if (begins(c.v, "0")) c.o.I(slot) = 0;
}

int printWord(const std::string& v) {
  if (begins(v, "TERSE") || begins(v, "SKIP") || begins(v, "NONE") || begins(v, "OFF")) return 0;
  if (begins(v, "NORMA")) return 1;
  if (begins(v, "VERBO")) return 3;
  return getintpar(v);
}

// An isotope the run cannot place stops it: the masses, and so every thermochemical number, would
// silently be those of another molecule.
void wtKeyword(Ctx& c) {
  const std::size_t tilde = c.v.find('~');
  if (tilde == std::string::npos) fail("Invalid atomic number/isotope pair for atom #" + std::string("  -1") + " (-1)");
  // Two whole numbers and nothing else: "1~nan" or "1~2.5" names no mass number.
  const auto whole = [](const std::string& text, int& out) {
    if (text.empty() || text.size() > 8) return false;
    for (char ch : text)
      if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    out = std::atoi(text.c_str());
    return true;
  };
  int atom = 0, mass = 0;
  const bool read = whole(trimRight(c.v.substr(0, tilde)), atom) && whole(trimRight(c.v.substr(tilde + 1)), mass);
  if (!read || mass <= 0 || atom <= 0) {
    char b[96];
    std::snprintf(b, sizeof b, "Invalid atomic number/isotope pair for atom #%4d (%2d)", atom, mass);
    fail(b);
  }
  // An atom line past the deck, or a dummy, names no atom.
  const std::size_t line = static_cast<std::size_t>(atom);
  const std::int32_t target = line <= c.t.atomMap.size() ? c.t.atomMap[line - 1] : 0;
  if (target <= 0 || static_cast<std::size_t>(target) > c.t.isotopes.size()) {
    char b[64];
    std::snprintf(b, sizeof b, "Invalid atom number, %4d", atom);
    fail(b);
  }
  c.t.isotopes[static_cast<std::size_t>(target - 1)] = mass;
}

void solvent(Ctx& c) {
  const std::string& v = c.v;
  int bit = -1;
  if (begins(v, "SM2")) bit = 4;
  else if (begins(v, "SM3")) bit = 8;
  else if (begins(v, "AM1AQ") || v.empty()) bit = 0x10;
  else if (begins(v, "PM3AQ")) bit = 0x20;
  else if (begins(v, "AM1HD")) bit = 0x80;
  else if (begins(v, "PM3HD")) bit = 0x100;
  else if (begins(v, "AM1OCT")) bit = 0x400;
  else if (begins(v, "SM54/P") || v == "SM54P") bit = 0x2000;
  else if (begins(v, "SM54/A") || begins(v, "SM54A") || begins(v, "SM54")) bit = 0x1000;
  else if (begins(v, "SM50R")) bit = 0;
  if (bit < 0) framed("Invalid Solvent model specified: " + cut(v, 20), false);
  else c.o.I(popt::SOLVENT) |= bit;
  if (c.o.I(popt::SOLVENT) == 0) c.o.I(popt::SOLVENT) = 0x10;
}

using Action = std::function<void(Ctx&)>;

const std::map<std::string, Action>& actions() {
  using namespace popt;
  auto set = [](std::initializer_list<std::pair<int, int>> list) {
    return [s = std::vector<std::pair<int, int>>(list)](Ctx& c) {
      for (auto [slot, v] : s) c.o.I(slot) = v;
    };
  };
  auto positive = [](int slot, const char* msg) {
    return [slot, msg](Ctx& c) {
      const double v = c.real();
      if (v <= 0.0) fail(msg);
      c.o.R(slot) = v;
    };
  };
  auto nonNegative = [](int slot, const char* msg) {
    return [slot, msg](Ctx& c) {
      const double v = c.real();
      if (v < 0.0) fail(msg);
      c.o.R(slot) = v;
    };
  };
  auto atLeastOne = [](int slot, const char* msg) {
    return [slot, msg](Ctx& c) {
      const std::int32_t v = c.integer();
      if (v <= 0) fail(msg);
      c.o.I(slot) = v;
    };
  };
  auto none = [](Ctx&) {};
  static const std::map<std::string, Action> table = {
      {"NOSYMTRY", set({{NOSYMTRY, 1}})},
      {"NOMOVE", set({{NOSYMTRY, 1}, {NOMOVE, 1}})},
      {"PRINTMO", set({{PRINTMO, 1}, {PRINTCOORDS, 1}})},
      {"PRINTCOORDS", set({{PRINTCOORDS, 1}})},
      {"PRINTVIBCOOR", set({{PRINTVIBCOOR, 1}, {PRINTCOORDS, 1}})},
      {"POSTHF", set({{POSTHF, 2}})},
      {"NOPOSTHF", set({{POSTHF, 0}})},
      {"ABEL", set({{ABEL, 1}})},
      {"NBO",
       [](Ctx& c) {
         c.o.I(POP) = 2;
         if (c.v.empty() || begins(c.v, "NORMAL"))
           c.o.I(NBO) = 2;
         else if (begins(c.v, "IONIC"))
           c.o.I(NBO) = 1;
         else if (begins(c.v, "3C"))
           c.o.I(NBO) = 3;
         else
           fail("Invalid NBO option specified: " + cut(c.v, 20));
       }},
      {"POP", set({{POP, 2}})},
      {"NOPOP", set({{POP, 0}})},
      {"MULPOP", set({{MULPOP, 2}})},
      {"NOMULPOP", set({{MULPOP, 0}})},
      {"QSAR", set({{QSAR, 2}, {DIPOLE, 2}, {MULPOP, 2}})},
      {"NOQSAR", set({{QSAR, 0}})},
      {"DIPOLE", set({{DIPOLE, 2}})},
      {"NODIPOLE", set({{DIPOLE, 0}})},
      {"MOMENTS", set({{MOMENTS, 2}})},
      {"ORBE", set({{ORBE, 2}})},
      {"PRINTS", set({{PRINTS, 1}})},
      {"PRINTNBO", set({{PRINTNBO, 1}})},
      {"PRINTLEV",
       [](Ctx& c) {
         const std::int32_t n = c.integer();
         if (n < 0 || n > 8) fail("Invalid print level specified");
         c.o.I(PRINTLEV) = n;
       }},
      {"PROPPRINT",
       [](Ctx& c) {
         const int n = printWord(c.v);
         if (n < 0 || n > 5) fail("Invalid print level specified");
         c.o.I(PRINTLEV) = n;
       }},
      {"MIX", set({{EXCHANGE, 4}})},
      {"EXCHANGE",
       [](Ctx& c) {
         if (c.v.empty() || c.v == "A")
           c.o.I(EXCHANGE) = 1;
         else if (c.v == "B")
           c.o.I(EXCHANGE) = 2;
         else if (begins(c.v, "AB"))
           c.o.I(EXCHANGE) = 3;
         else
           fail("Invalid EXCHANGE option specified: " + cut(c.v, 5));
       }},
      {"DEORTHOG", set({{DEORTHOG, 1}})},
      {"BONDORDER",
       [](Ctx& c) {
         c.o.I(BONDORDER) = 3;
         const std::int32_t n = c.integer();
         if (n > 0)
           c.o.I(BONDORDER) = n;
         else if (begins(c.v, "0"))
           c.o.I(BONDORDER) = 0;
       }},
      {"ELCHARGE", [](Ctx& c) { elcharge(c, true); }},
      {"CHELPDENSITY", [](Ctx& c) { elcharge(c, false); }},
      {"NOELCHARGE", set({{ELCHARGE, 0}})},
      {"CHELPXTRA",
       [](Ctx& c) {
         c.o.I(CHELPXTRA) = 1;
         if (c.v.empty()) return;
         // The extra-centre models are 0 to 6, and 999 runs them all; another number names none.
         const std::int32_t n = c.integer();
         if ((n < 0 || n > 6) && n != 999) {
           framed("CHELPXTRA should be an integer between 0 and 6, or 999 for every model", false);
           propstop(1);
         }
         c.o.I(CHELPXTRA) = n;
       }},
      {"CHELPPOINTS", [](Ctx& c) { countOption(c, CHELPPOINTS); }},
      {"CHELPWEIGHTS", [](Ctx& c) { countOption(c, CHELPWEIGHTS); }},
      {"CHELPPRINT",
       [](Ctx& c) {
         c.o.I(CHELPPRINT) = 1;
         if (begins(c.v, "TERSE"))
           c.o.I(CHELPPRINT) = -1;
         else if (begins(c.v, "NORMA"))
           c.o.I(CHELPPRINT) = 1;
         else if (begins(c.v, "VERBO"))
           c.o.I(CHELPPRINT) = 3;
         else if (begins(c.v, "SKIP") || begins(c.v, "NONE") || begins(c.v, "OFF"))
           c.o.I(CHELPPRINT) = 0;
         else if (const std::int32_t n = c.integer(); n > 1)
           c.o.I(CHELPPRINT) = n;
       }},
      {"SVD",
       [](Ctx& c) {
         c.o.I(SVD) = 1;
         const std::int32_t n = c.integer();
         if (n > 1)
           c.o.I(SVD) = n;
         else if (n <= 0 && !c.v.empty())
           c.o.I(SVD) = 0;
       }},
      {"USEQCPOT",
       [](Ctx& c) {
         c.o.I(USEQCPOT) = 1;
         if (const std::int32_t n = c.integer(); n > 1) c.o.I(USEQCPOT) = n;
       }},
      {"TESTPROPS",
       [](Ctx& c) {
         c.o.I(TESTPROPS) = 1;
         if (const std::int32_t n = c.integer(); n > 1) c.o.I(TESTPROPS) = n;
       }},
      {"PARCFORMAT",
       [](Ctx& c) {
         c.o.I(PARCFORMAT) = 1;
         if (const std::int32_t n = c.integer(); n > 0) c.o.I(PARCFORMAT) = n;
       }},
      {"MAXVOLSIZE", [](Ctx& c) { c.o.I(MAXVOLSIZE) = c.integer(); }},
      {"PROPRERUN", set({{PROPRERUN, 1}})},
      {"TIDYSYM", set({{TIDYSYM, 1}})},
      {"AVGMASS", set({{AVGMASS, 1}})},
      {"IGNOREWVFN", set({{WAVEFN, 1}})},
      {"USEBADWAVEFN",
       [](Ctx& c) {
         jobPrintf(" WARNING: attempting to use suspected bad Wavefunction %d\n", c.o.I(WAVEFN));
         c.o.I(WAVEFN) = 0;
       }},
      {"IGNORE_WARN", set({{IGNORE_WARN, 1}})},
      {"ELP", set({{ELP, 1}})},
      {"APPROXFREQ",
       [](Ctx& c) {
         c.o.I(APPROXFREQ) = 1;
         c.o.I(FREQ) = std::max(c.o.I(FREQ), 1);
       }},
      {"THERMO", [](Ctx& c) { c.o.I(FREQ) = std::max(c.o.I(FREQ), 2); }},
      {"PRINTFREQ", set({{FREQ, 3}})},
      {"NOFREQ", set({{FREQ, 0}})},
      {"TEMPERATURE",
       [](Ctx& c) {
         c.o.I(TEMPERATURE) = 1;
         const double v = c.real();
         if (v <= 0.0) fail("An invalid temperature for thermodynamic properties has been specified");
         c.o.R(ropt::TEMPERATURE) = v;
       }},
      {"PRESSURE",
       [](Ctx& c) {
         c.o.I(PRESSURE) = 1;
         const double v = c.real();
         if (v <= 0.0) fail("An invalid pressure for thermodynamic properties has been specified");
         c.o.R(ropt::PRESSURE) = v;
       }},
      {"FSCALE", positive(ropt::FSCALE, "  Frequencies cannot be scaled by a negative number")},
      {"NEAREST",
       [](Ctx& c) {
         c.o.I(NEAREST) = 2;
         const double v = c.real();
         if (v < 0.0) fail("  Improper value for nearest-neighbor factor");
         c.o.R(ropt::NEAREST) = v == 0.0 ? 1.2 : v;
       }},
      {"SOLVRAD", positive(ropt::SOLVRAD, "  Invalid solvent radius specified")},
      {"SYMTHRESH",
       [](Ctx& c) {
         const double v = c.real();
         if (v < 0.0) fail("  Improper value for symmetry threshold");
         if (v > 0.0) c.t.symThreshold = v;
       }},
      {"SHELL", nonNegative(ropt::SHELL, "  Improper value for CHELP shell")},
      {"WITHIN", nonNegative(ropt::WITHIN, "  Improper value for WITHIN-VdW radius")},
      {"SVDTHRESH", nonNegative(ropt::SVDTHRESH, "  Improper value for CHELP-SVD threshold")},
      {"VPTS", atLeastOne(VPTS, "  Improper value for # points in molecular volume")},
      {"AARCS", atLeastOne(AARCS, "  Improper value for # arcs in molecular area")},
      {"APTS", atLeastOne(APTS, "  Improper value for # points in molecular area")},
      {"DROPVIBS",
       [](Ctx& c) {
         const double v = c.real();
         c.o.I(DROPVIBS) = v > 0.0 ? 1 : 0;
         if (v > 0.0) c.o.R(ropt::DROPVIBS) = v;
       }},
      {"CLAMPTHERMO",
       [](Ctx& c) {
         c.o.I(DROPVIBS) = 0;
         c.o.R(ropt::DROPVIBS) = 0.0;
         c.o.R(ropt::CLAMPTHERMO) = c.v.empty() ? 0.5 : c.real();
       }},
      {"MAXPROPWEIGHT",
       [](Ctx& c) {
         const double v = begins(c.v, "NO") ? -1.0 : c.real();
         if (v == 0.0) propexit(1, "Bad argument for MAXPROPWEIGHT keyword");
         c.o.R(ropt::MAXPROPWEIGHT) = v;
       }},
      {"NOAREAVOL", [](Ctx& c) { c.o.R(ropt::MAXPROPWEIGHT) = static_cast<double>(0.1f); }},
      {"DEFUNITS",
       [](Ctx& c) {
         c.o.I(DEFUNITS) = 0;
         if (begins(c.v, "KCAL"))
           c.o.I(DEFUNITS) = 1;
         else if (begins(c.v, "HART") || begins(c.v, "AU"))
           c.o.I(DEFUNITS) = 2;
         else if (begins(c.v, "KJ"))
           c.o.I(DEFUNITS) = 3;
         else if (const std::int32_t n = c.integer(); n > 0)
           c.o.I(DEFUNITS) = n;
       }},
      {"PRUNEARCHIVE", [](Ctx& c) { c.o.I(PRUNEARCHIVE) = begins(c.v, "N") ? 0 : c.integer3(); }},
      {"KEEPVERBOSE",
       [](Ctx& c) {
         c.o.I(KEEPVERBOSE) = 0;
         if (!c.v.empty()) c.o.I(KEEPVERBOSE) = begins(c.v, "NO") ? -1 : c.integer();
       }},
      {"GXTHERMO",
       [](Ctx& c) {
         if (c.v == "T1") {
           c.o.I(GXTHERMO) = 411;
           c.o.I(BONDORDER) = 2;
           c.o.I(WAVEFN) = 0;
         } else {
           c.o.I(GXTHERMO) = c.integer();
         }
       }},
      {"SOLVENT", solvent},
      {"WT", wtKeyword},
      {"BTABLE",
       [](Ctx& c) {
         if (c.o.I(NEAREST) == 0) c.o.I(NEAREST) = 1;
         int bits = 0;
         if (c.v.empty())
           bits = 7;
         else {
           if (c.v.find('B') != std::string::npos) bits |= 1;
           if (c.v.find('A') != std::string::npos) bits |= 2;
           if (c.v.find('D') != std::string::npos) bits |= 4;
         }
         c.o.I(BTABLE) = bits;
       }},
      {"LOGP",
       [](Ctx& c) {
         if (begins(c.v, "VILLAR"))
           c.o.I(LOGP) |= 0x11;
         else if (begins(c.v, "DIXON"))
           c.o.I(LOGP) |= 0x22;
         else if (begins(c.v, "GHOSE"))
           c.o.I(LOGP) |= 0x44;
       }},
      {"DUMPINPUT", none},
      {"C", none},
      {"ACCEPT", none},
      {"REPRUNECONFS", none},
      {"CHELPGRID", none},
      {"CHELPXTND", none},
      {"PRINTEIG", none},
      {"PRINTXCSF", none},
      {"NOSOLVENT", none},
      {"NOCTSOLVENT", none},
  };
  return table;
}

// The declared word of a spelling (prop_registry.cpp) acts through its name's entry.
const Action* lookup(const std::string& key) {
  const PropWord* word = findPropWord(key);
  if (!word) return nullptr;
  const auto& t = actions();
  const auto it = t.find(std::string(word->name));
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

void propkeywords(const std::vector<PropKeyword>& list, PropOptions& o, PropKeywordTargets& t) {
  using namespace popt;
  t.isotopes.assign(static_cast<std::size_t>(std::max(t.maxAtoms, 0)), 0);
  o.ropt.fill(0.0);
  for (const PropRealDefault& d : propRealDefaults()) o.R(d.slot) = d.value;
  for (const PropIntegerDefault& d : propIntegerDefaults()) o.I(d.slot) = d.value;
  o.I(ELCHARGE) = (t.natoms >= 0 ? t.natoms : t.maxAtoms) > kChargeFitAtomLimit ? -999 : 1;

  for (const PropKeyword& entry : list) {
    std::string key = entry.key;
    const Action* act = nullptr;
    for (;;) {
      act = lookup(key);
      if (act) break;
      if (begins(key, "CONF:") || begins(key, "#") || begins(key, "GRAPH:")) break;
      if (begins(key, "PROP:")) key.erase(0, 5);
      else if (key.size() >= 6 && begins(key, "PROP") && key[5] == ':') key.erase(0, 6);
      else if (begins(key, "PROP")) key.erase(0, 4);
      else fail("Unrecognizable keyword: " + cut(key, 20));
    }
    if (!act) continue;
    Ctx c{o, t, entry.value};
    (*act)(c);
  }
  if (o.I(ELP) != 0 && o.I(POSTHF) != 0) fail("  ELP and POSTHF keywords cannot be combined");
}

}  // namespace qv::property

/*
 * Turns one text line of a graphics run into a GraphRequest, or into a definition that later lines
 * build on. createRequest drives the work: it cuts the line into words, identifies them with
 * keywordCode and collects what they say in a Line. Group, density matrix and read-volume lines
 * then go to definitionStep, while pending lines get a request whose terms readOperands builds
 * with parseObjectRef and parseMOName. Group box, name counters and molecules live in the
 * GraphicsRun, so the order of the lines matters. Most failures print a message and return 17;
 * zero means the line was handled, not that a request was made.
 */
#include "language.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "qv/graphics/files.h"
#include "qv/keywords/level.h"
#include "qv/text/text_helpers.h"
#include "text_util.h"

namespace qv::graphics {

namespace {

// The position in this table plus one is the code keywordCode reports, so the order must match the
// kw constants; "x", "y" and "z" give 6, 7 and 8.
const char* const kKeywords[27] = {
    "label",       "value",      "resolution",  "size",         "cutoff",   "x",        "y",
    "z",           "posthf",     "denmat",      "exact",        "dual",     "eadd",     "edel",
    "writevolume", "group",      "surface",     "volume",       "property", "pending",  "completed",
    "failed",      "readvolume", "readsurface", "writesurface", "isurface", "dependent"};

// The text after the first "=" as a finite number, false when it is not one as a whole ("0.5x").
bool numberAfterEquals(const std::string& word, double& v) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) return false;
  const char* s = word.c_str() + eq + 1;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s, &end);
  // The whole remainder must be used up, and the value must also survive the narrowing to float:
  // "1e39" is a fine double but infinite as a float, so it is refused.
  return end != s && *end == '\0' && errno != ERANGE && std::isfinite(v) && std::isfinite(float(v));
}

// A whole word of decimal digits: "1e3", "-1", "+2" or "5x" are no orbital numbers or offsets.
bool readInteger(const std::string& s, int& v) {
  // Ten digits at most keep x below 10^10, so the 64-bit sum cannot overflow before the INT32_MAX
  // test. On failure v keeps its old value.
  if (s.empty() || s.size() > 10) return false;
  int64_t x = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    x = x * 10 + (c - '0');
  }
  if (x > INT32_MAX) return false;
  v = int(x);
  return true;
}

// The product is formed in double and rounded to float once.
float toBohr(float a) { return static_cast<float>(double(a) * kAngstromToBohr); }

// A string shorter than the prefix simply compares unequal, so no length check is needed first.
bool beginsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

}  // namespace

std::string lowerTrim(const std::string& text) {
  std::string r = toLower(text);
  // Only trailing blanks go, and one character is kept in any case: a text of blanks alone comes
  // back as a single blank, not empty.
  size_t e = r.size();
  while (e > 1 && r[e - 1] == ' ') --e;
  r.resize(e);
  return r;
}

// Accepts any abbreviation that fits exactly one keyword. "surf" gives 17 through code, the
// position of "surface", whereas "s" fits both "size" and "surface" and is refused. The return
// value 17 is the error status and has nothing to do with that code; code is left alone on
// failure.
int keywordCode(const std::string& word, int& code) {
  const std::string w = lowerTrim(word);
  if (w.empty()) return 17;
  // Tested before the table, so a word with a colon or hash mark anywhere in it counts as a label
  // even if it starts like a keyword.
  if (w.find(':') != std::string::npos || w.find('#') != std::string::npos) {
    code = beginsWith(w, "#rename=") ? kwRenameMark : kwLabel;
    return 0;
  }
  // Without "=" find gives npos and the minimum makes n the whole word; a word that starts with
  // "=" has no name to match.
  const size_t n = std::min(w.find('='), w.size());
  if (n == 0) return 17;
  int found = 0, matches = 0;
  for (int i = 0; i < 27; ++i) {
    const std::string k = kKeywords[i];
    // The length test comes first because a word longer than the keyword cannot be its
    // abbreviation. Text stuck to the name, as in "denmat[m1]=total", therefore matches nothing.
    if (n <= k.size() && k.compare(0, n, w, 0, n) == 0) {
      found = i + 1;
      ++matches;
    }
  }
  // Zero matches and several matches are refused alike.
  if (matches != 1) return 17;
  code = found;
  return 0;
}

int readValue(const std::string& word, float& value) {
  double v;
  if (word.empty() || !numberAfterEquals(word, v)) return -1;
  value = float(v);
  return 0;
}

// Reads "x=-3~3.5" as low -3 and high 3.5. Both outputs are written only after both numbers are
// accepted; whether high exceeds low is left to the caller.
int readRange(const std::string& word, float& low, float& high) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) return -1;
  std::string rest = word.substr(eq + 1);
  const size_t tilde = rest.find('~');
  if (tilde == std::string::npos) return -1;
  // With a blank in place of the tilde, the first strtod stops there and the second skips it.
  // Stray text between the numbers makes the second call fail, and a further tilde leaves a rest
  // that the end test refuses.
  rest[tilde] = ' ';
  const char* s = rest.c_str();
  char* end = nullptr;
  const double a = std::strtod(s, &end);
  if (end == s) return -1;
  const char* s2 = end;
  const double b = std::strtod(s2, &end);
  if (end == s2 || *end != '\0' || !std::isfinite(float(a)) || !std::isfinite(float(b))) return -1;
  low = float(a);
  high = float(b);
  return 0;
}

// Cuts "surface=density.+.spin" into "density", "+" and "spin", so operands stand at even
// positions and operators at odd ones. Since only the dot separates, a plus sign inside a word
// such as "elpot+polpot" stays part of the operand.
int splitOperands(const std::string& word, std::vector<std::string>& pieces) {
  pieces.clear();
  const size_t eq = word.find('=');
  const std::string rest = eq == std::string::npos ? word : word.substr(eq + 1);
  size_t i = 0;
  while (i <= rest.size()) {
    const size_t j = std::min(rest.find('.', i), rest.size());
    // Empty pieces are dropped, so doubled, leading or trailing dots do not shift the alternation
    // of operands and operators.
    if (j > i) pieces.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  return pieces.empty() ? 17 : 0;
}

// Only the first character counts, and it must be lower case for the two letters. No operator has
// the code 17, so that value can serve as the error.
int operatorCode(const std::string& text) {
  if (text.empty()) return 17;
  switch (text[0]) {
    case '+': return 1;
    case '-': return 2;
    case '*': return 3;
    case '/': return 4;
    case 'r': return 5;
    case 'p': return 6;
    default: return 17;
  }
}

namespace {

GraphMolecule* findMolecule(GraphicsRun* run, const std::string& name) {
  if (!run || name.empty()) return nullptr;
  // Nameless molecules are passed over, and of two molecules with the same name the first in the
  // list is taken.
  for (auto& m : run->molecules)
    if (!m->name.empty() && equalsIgnoreCase(m->name, name)) return m.get();
  return nullptr;
}

bool isTransitionText(const std::string& s) { return beginsWith(s, "eadd") || beginsWith(s, "edel"); }

}  // namespace

// Splits an operand into a name and an optional second part given in brackets, in parentheses or
// after an underscore. Kind 1 means a name alone, kind 2 a name with a second part, and kind 0 a
// form that the callers refuse. With moleculeSlot the bracket may also name a molecule. Reading a
// transition has a side effect: it creates a density matrix on the molecule.
int parseObjectRef(GraphicsRun* run, const std::string& text, ObjectRef& ref, bool moleculeSlot) {
  ref = ObjectRef{};
  GraphMolecule* first = run ? run->firstMolecule() : nullptr;
  const size_t open = text.rfind('[');
  if (open != std::string::npos) {
    ref.first = text.substr(0, open);
    std::string inside = text.substr(text.find('[') + 1);
    if (!inside.empty() && inside.back() == ']') inside.pop_back();
    // The new matrix's generated name becomes the second part, so the caller looks it up like any
    // matrix named by hand. Without a run, as for file names, this form is an error.
    auto transition = [&](GraphMolecule* m) -> int {
      if (!run || !m) return 17;
      std::string name;
      if (makeTransitionDensity(*run, inside, name, *m) != 0) return 17;
      ref.second = name;
      ref.kind = 2;
      return 0;
    };
    const size_t comma = inside.find(',');
    if (comma == std::string::npos) {
      if (isTransitionText(inside)) {
        ref.molecule = first;
        return transition(first);
      }
      // A single bracket entry is tried as a molecule first and taken as a matrix name of the
      // first molecule only when no molecule matches, so a molecule hides a matrix of the same
      // name.
      if (moleculeSlot) {
        if (GraphMolecule* m = findMolecule(run, inside)) {
          ref.molecule = m;
          ref.kind = 1;
          return 0;
        }
        ref.molecule = first;
      }
      ref.second = inside;
      ref.kind = 2;
      return 0;
    }
    const std::string token = inside.substr(0, comma);
    // Here the list starts with a transition, so the comma separates transitions and not a
    // molecule from a matrix; no molecule is named and the first one is used.
    if (isTransitionText(token)) {
      ref.molecule = first;
      return transition(first);
    }
    if (!moleculeSlot) {
      ref.kind = 0;
      return 0;
    }
    GraphMolecule* m = findMolecule(run, token);
    // With a comma the first entry has to be a known molecule; there is no falling back to the
    // first one.
    if (!m) return 17;
    ref.molecule = m;
    const std::string after = inside.substr(comma + 1);
    if (isTransitionText(after)) {
      // The whole bracket goes to the transition reader, which passes over the molecule name.
      return transition(m);
    }
    ref.second = after;
    ref.kind = 2;
    return 0;
  }
  if (moleculeSlot) ref.molecule = first;
  // The first underscore wins over a parenthesis: "density_total_mp2" becomes "density" and
  // "total_mp2".
  size_t sep = text.find('_');
  if (sep == std::string::npos) sep = text.find('(');
  if (sep == std::string::npos) {
    ref.first = text;
    ref.kind = 1;
    return 0;
  }
  ref.first = text.substr(0, sep);
  ref.second = text.substr(sep + 1);
  if (text[sep] == '(') {
    // An opening parenthesis must be closed by the very last character.
    if (ref.second.empty() || ref.second.back() != ')') return 17;
    ref.second.pop_back();
  }
  // A short form, so that "density_mp2" finds the matrix stored as "total_mp2".
  if (ref.second == "mp2") ref.second = "total_mp2";
  ref.kind = 2;
  return 0;
}

// Resolves an orbital word to a number and spin. With alphaCount 5, "homo-1" gives 4, "lumo" gives
// 6 and "lumo+2" gives 8. It returns -1 when the word is no orbital name and 3 when the spin does
// not fit. The result may lie outside the stored orbitals, "homo-7" being -2 here, so callers must
// check the range themselves.
int parseMOName(const std::string& nameIn, OrbitalRef& out, const GraphMolecule& m) {
  if (nameIn.find("mo") == std::string::npos) return -1;
  std::string s = nameIn;
  out.gradient = 0;
  // The suffix has to go before the prefix and number are read, since "homog" would match none of
  // the whole-word forms below.
  if (!s.empty() && s.back() == 'g') {
    out.gradient = 1;
    s.pop_back();
  }
  out.spin = 1;
  if (!s.empty() && s[0] == 'a') {
    s.erase(0, 1);
  } else if (!s.empty() && s[0] == 'b') {
    if (!m.unrestricted) return 3;
    out.spin = 2;
    s.erase(0, 1);
  }
  // The count of the chosen spin is taken as 64-bit so that adding an offset of up to INT32_MAX
  // cannot overflow before the range test.
  const int64_t A = out.spin == 1 ? m.alphaCount : m.betaCount;
  // Each form is the whole word: "homo+1" or "lumo-1" name no orbital rather than a neighbour.
  int n = 0;
  int64_t number = 0;
  if (beginsWith(s, "mo")) {
    if (!readInteger(s.substr(2), n)) return -1;
    number = n;
  } else if (beginsWith(s, "homo-")) {
    if (!readInteger(s.substr(5), n)) return -1;
    number = A - n;
  } else if (s == "homo") {
    number = A;
  } else if (beginsWith(s, "somo-")) {
    // The somo forms count from the alpha electrons, so a beta prefix contradicts them.
    if (out.spin == 2) return 3;
    if (!readInteger(s.substr(5), n)) return -1;
    number = int64_t(m.alphaCount) - n;
  } else if (s == "somo") {
    if (out.spin == 2) return 3;
    number = m.alphaCount;
  } else if (beginsWith(s, "lumo+")) {
    if (!readInteger(s.substr(5), n)) return -1;
    number = A + n + 1;
  } else if (s == "lumo") {
    number = A + 1;
  } else {
    return -1;
  }
  // Far outside any orbital range: no 32-bit number to name it by.
  if (number < INT32_MIN || number > INT32_MAX) return -1;
  out.number = int(number);
  return 0;
}

namespace {

// Zero marks a free slot, which is why callers refuse orbital numbers below 1 before storing. The
// list holds ten entries; an eleventh returns false.
bool pushTransition(std::array<int32_t, 10>& list, int number) {
  for (auto& e : list)
    if (e == 0) {
      e = number;
      return true;
    }
  return false;
}

}  // namespace

// Builds a matrix from a list such as "eadd=6,edel=b4": an electron added to alpha orbital 6 and
// one removed from beta orbital 4. Spin is alpha unless a "b" prefix says otherwise, and that
// prefix needs an unrestricted molecule. The generated name is handed back through name.
int makeTransitionDensity(GraphicsRun& run, const std::string& text, std::string& name, GraphMolecule& m) {
  Transitions t;
  std::string copy = text;
  if (!copy.empty() && copy.back() == ']') copy.pop_back();
  bool any = false;
  size_t i = 0;
  while (i <= copy.size()) {
    const size_t j = std::min(copy.find(',', i), copy.size());
    const std::string piece = copy.substr(i, j - i);
    i = j + 1;
    if (piece.empty()) continue;
    const bool add = beginsWith(piece, "eadd");
    // Entries of other kinds are skipped, not refused; this lets a leading molecule name through.
    if (!add && !beginsWith(piece, "edel")) continue;
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) return 17;
    const std::string value = piece.substr(eq + 1);
    int number = 0, spin = 1;
    // Orbital words such as "homo" depend on the molecule's electron counts and go to parseMOName;
    // plain numbers are read below.
    if (value.find("mo") != std::string::npos) {
      OrbitalRef o;
      if (parseMOName(value, o, m) != 0) return 17;
      number = o.number;
      spin = o.spin;
    } else {
      std::string digits = value;
      if (!digits.empty() && digits[0] == 'a') {
        digits.erase(0, 1);
      } else if (!digits.empty() && digits[0] == 'b') {
        if (!m.unrestricted) return 17;
        spin = 2;
        digits.erase(0, 1);
      }
      if (!readInteger(digits, number)) return 17;
    }
    // Only stored orbitals can change their occupation.
    if (number < 1 || number > m.orbitalCount) return 17;
    auto& list = add ? (spin == 1 ? t.alphaAdd : t.betaAdd) : (spin == 1 ? t.alphaRemove : t.betaRemove);
    if (!pushTransition(list, number)) return 17;
    any = true;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "DMAT#%2d", run.language.transitionCounter);
  // The width of two pads a single digit with a blank, which becomes a zero: counter 3 gives
  // "DMAT#03" and 12 gives "DMAT#12".
  if (buf[5] == ' ') buf[5] = '0';
  name = buf;
  // The counter moves on before the matrix is made, so a failed attempt uses up its number and no
  // name is given out twice while the counter runs on.
  ++run.language.transitionCounter;
  return makeDensityMatrix(name, "total", m, false, any ? &t : nullptr) == 0 ? 0 : 17;
}

namespace {

struct Row {
  // What one property word stands for. These four values are copied into the RequestTerm; value
  // and cutoff are defaults that apply only where the line gave none.
  int code = 0, component = 0, variant = 0, model = 0;
  float value = 0, cutoff = 0;
  // Selects the formula by which sizeBound widens the grid for this property.
  enum Rule { None, Density, Orbital, AtLeast3 } rule = None;
  bool hasValueDefault = true;
  // Set when the word is neither a known property nor an orbital and is therefore kept as the name
  // of an object.
  bool label = false;
  bool vdw = false;
  // When set, a molecule that carries a waveFunctionRefusal stops the request with that message.
  bool needsWaveFunction = true;
};

// The line being parsed.
struct Line {
  // Zero means "not given" for these four, so a line asking for value=0 or cutoff=0 gets the
  // defaults.
  float value = 0, cutoff = 0, size = 0, resolution = 0;
  // Minimum and maximum in turn for x, y and z, already in Bohr.
  float box[6] = {0, 0, 0, 0, 0, 0};
  bool haveRange[3] = {false, false, false};
  bool posthf = false, estimate = true, dual = false;
  int flags = 0;
  std::string label;
  // The first word that matched no keyword. It is reported only after the whole line is read,
  // because a dependent line may contain such words.
  std::string invalid;
  bool dependent = false, definition = false;
  std::vector<std::pair<bool, std::string>> transitions;  // (is addition, lower-cased word)
  // Positions in the list of words, -1 when absent. Surface and volume share surfaceWord, since a
  // request has only one of them.
  int surfaceWord = -1, propertyWord = -1, denmatWord = -1, groupWord = -1, readVolumeWord = -1,
      readSurfaceWord = -1;
  bool gridFile = false, surfaceFile = false, ascii = false;
  std::string gridName, surfaceName;
  // Grows while the grid operands are read and ends as the size of a request outside a group.
  float runningSize = 0;
  // The last charge model named. It stays in force for later operands and for the property word,
  // so after "surface=elpot_nbo" a plain "property=elpot" uses the same charges.
  int chargeModel = 0;
};

// A request's grid box: x, y and z minimum and maximum in turn.
void setBox(GraphRequest& r, const float (&box)[6]) {
  r.xMin = box[0], r.xMax = box[1];
  r.yMin = box[2], r.yMax = box[3];
  r.zMin = box[4], r.zMax = box[5];
}

int fail(const char* message, int status) {
  genericStdout(message);
  return status;
}

float sizeBound(Row::Rule rule, float value) {
  const float l = static_cast<float>(std::log(std::fabs(double(value))));
  switch (rule) {
    case Row::Density: return static_cast<float>(0.261 - 0.279 * double(l));
    case Row::Orbital: return static_cast<float>(0.826 - 0.26 * double(l));
    case Row::AtLeast3: return 3.0f;
    default: return 0.0f;
  }
}

// Zero means the word names no charge model, which lets callers use the result as a test.
int chargeModelOf(const std::string& s) {
  const std::string w = toLower(s);
  if (w == "mulliken") return kMulliken;
  if (w == "nbo" || w == "natural") return kNatural;
  if (w == "elcharge" || w == "charges") return kEspCharges;
  if (w == "mech") return kMechanics;
  if (w == "q" || w == "approx") return kFitted;
  if (w == "q2") return kFitted2;
  return 0;
}

// Reads the operands of one surface/volume or property word into request terms.
int readOperands(GraphicsRun& run, GraphRequest& req, Line& line, const std::string& word, int kind) {
  std::vector<std::string> pieces;
  if (splitOperands(word, pieces) != 0) return fail("\nUnable to parse command\n", 17);
  const bool grid = kind == kGridTerm;
  // Each pass takes one operand and, if there is one, the operator behind it. Terms are appended
  // as they are finished, so an error in a later operand leaves the earlier ones in the request.
  for (size_t p = 0; p < pieces.size(); p += 2) {
    ObjectRef ref;
    if (parseObjectRef(&run, pieces[p], ref, true) != 0) return fail("\nUnable to parse command\n", 17);
    GraphMolecule* mol = ref.molecule ? ref.molecule : run.firstMolecule();
    if (!mol) return fail("\nUnable to parse command\n", 17);
    if (grid) {
      int lf = 0;
      char r[8], me[64], ex[64];
      keywords::splitLevel(mol->method.c_str(), mol->basisName.c_str(), r, me, ex, &lf, 0, 0, 0, 0, 0);
      // A correlated method switches post-HF densities on without a posthf keyword, provided they
      // are stored. The noPostHF setting overrides this; without it, missing densities are an
      // error. Property operands skip this step and use the choice left by the grid operands.
      if (lf & keywords::kLevelCorrelated) {
        if (!mol->postHFAlpha.empty()) {
          line.posthf = !run.settings.noPostHF;
        } else if (run.settings.noPostHF) {
          line.posthf = false;
        } else {
          jobPrintf(" Warning post HF densities not availble\n");
          jobPrintf("   Check the density button or use the NOPOSTHF keyword\n");
          return 17;
        }
      }
    }
    if (ref.kind != 1 && ref.kind != 2) return fail("\nUnable to parse command\n", 17);
    RequestTerm term;
    term.termKind = kind;
    // The spelling is kept for object labels, while comparisons use the lower-cased form.
    const std::string asWritten = ref.first;
    const std::string w = lowerTrim(ref.first);
    const std::string second = ref.kind == 2 ? lowerTrim(ref.second) : std::string();
    const bool hasSecond = ref.kind == 2 && !ref.second.empty();
    Row row;
    auto set = [&](int code, int comp, int var, int model, float v, float c, Row::Rule rule) {
      row.code = code;
      row.component = comp;
      row.variant = var;
      row.model = model;
      row.value = v;
      row.cutoff = c;
      row.rule = rule;
    };
    bool chargeModelPotential = false;
    if (w == "locali" || w == "ionization" || (w.size() == 11 && beginsWith(w, "ionization"))) {
      // An eleventh character from 1 to 9 is passed on as the model, so "ionization3" gives 3;
      // anything else there gives 0.
      const int digit = (w.size() == 11 && w[10] >= '1' && w[10] <= '9') ? w[10] - '0' : 0;
      set(kPropLocalIonization, 4, 1, digit, 12.0f, 200.0f, Row::Density);
      if (mol->numericalBasis) {
        genericStdout("\nLOCALI is not supported at this time for DFT-based");
        return fail(" graphics\n", 17);
      }
    } else if (w == "lipo" || w == "lipo1") {
      set(0x420, 4, 1, 0, 12.0f, 200.0f, Row::AtLeast3);
    } else if (w == "lipo2") {
      set(0x820, 4, 1, 0, 12.0f, 200.0f, Row::AtLeast3);
    } else if (w == "lipo3") {
      set(0x1020, 4, 1, 0, 12.0f, 200.0f, Row::AtLeast3);
    } else if (w == "lipo4") {
      set(0x2020, 4, 1, 0, 12.0f, 200.0f, Row::AtLeast3);
    } else if (w == "density") {
      set(kPropDensity, 4, 0, 0, 0.002f, 0.7f, Row::Density);
    } else if (grid && beginsWith(w, "vdw")) {
      set(kPropVdw, 0, 0, 0, 0.0f, 200.0f, Row::None);
      // These surfaces come from no density: the matrix lookup below is skipped and a value of
      // zero is left as it is.
      row.vdw = true;
      row.hasValueDefault = false;
      row.needsWaveFunction = false;
    } else if (grid && beginsWith(w, "sas")) {
      set(kPropVdw, 0, 0, 1, 0.0f, 400.0f, Row::None);
      row.vdw = true;
      row.hasValueDefault = false;
      row.needsWaveFunction = false;
    } else if (grid && beginsWith(w, "extreme1+")) {
      int n = 0;
      // An unreadable number after the plus sign counts as 0 and is not an error.
      if (!readInteger(w.substr(9), n)) n = 0;
      set(kPropExtrema1, 4, 0, n, 0.0035f, 0.7f, Row::None);
    } else if (w == "fdensity") {
      set(0x41, 4, 0, 0, 0.002f, 0.7f, Row::Density);
    } else if (w == "densityg") {
      set(0x201, 4, 0, 0, 0.002f, 0.7f, Row::Density);
    } else if (w == "spin") {
      set(kPropDensity, 8, 0, 0, 0.002f, 0.7f, Row::Density);
    } else if (w == "sping") {
      set(0x201, 8, 0, 0, 0.002f, 0.7f, Row::Density);
    } else if (w == "elpot+polpot" || w == "polpot") {
      set(kPropPotential, 4, w == "polpot" ? 5 : 6, 0, -5.0f, 500.0f, Row::AtLeast3);
      if (mol->unrestricted) return fail("\nNot supported for open-shell molecules\n", 17);
      if (mol->numericalBasis) return fail("\nPOLPOT is not supported for DFT-based graphics\n", 17);
    } else if (w == "elpot" || w == "potential" || beginsWith(w, "pottrun") || w == "elpotg") {
      const bool gradient = w == "elpotg";
      set(gradient ? 0x204 : kPropPotential, 4, 3, 0, -5.0f, 500.0f, Row::AtLeast3);
      if (hasSecond) {
        // The second part may be a charge model or a density matrix. A model is remembered in the
        // line; a matrix name leaves an earlier model in force.
        if (int model = chargeModelOf(ref.second)) line.chargeModel = model;
        if (chargeModelOf(ref.second) || line.chargeModel) chargeModelPotential = true;
      } else if (line.chargeModel) {
        chargeModelPotential = true;
      }
      if (chargeModelPotential) {
        // The potential now comes from atomic charges, so the component is cleared, the model
        // takes its place and no wave function is needed.
        row.component = 0;
        row.variant = kPotentialChargeModel;
        row.model = line.chargeModel;
        row.needsWaveFunction = false;
      }
      // The variant offsets apply to potentials on a grid, not to property terms or gradients; an
      // explicit "pottrun" goes before the pruning setting.
      if (grid && !gradient) {
        if (beginsWith(w, "pottrun"))
          row.variant += kPotentialTruncatedOffset;
        else if (run.settings.pruneByVdw != 0.0f)
          row.variant += kPotentialPrunedOffset;
      }
    } else {
      // Whatever is no known property is tried as an orbital, and failing that is taken as the
      // name of an object.
      OrbitalRef o;
      const int mo = parseMOName(w, o, *mol);
      if (mo == 0) {
        set(o.gradient ? 0x202 : kPropOrbital, o.number, o.spin, 0, 0.032f, 3.2f, Row::Orbital);
        const int count = o.spin == 2 ? mol->orbitalCount : mol->orbitalCount;
        // parseMOName accepts offsets that run past either end, so the range is checked here.
        if (o.number < 1 || o.number > count)
          return fail(grid ? "\nInvalid MO specification (4)\n" : "\nInvalid MO specification (5)\n", 17);
      } else {
        set(kPropObject, 0, 0, 0, 0.002f, 0.7f, Row::None);
        row.label = true;
        row.needsWaveFunction = false;
      }
    }
    term.propertyCode = row.code;
    term.component = row.component;
    term.variant = row.variant;
    term.modelOrIndex = row.model;
    // A property term that names an object carries no molecule; all other terms do.
    if (!(row.label && !grid)) term.molecule = mol;
    if (row.label) term.objectLabel = asWritten;
    if (row.needsWaveFunction && mol->kind == kWaveFunction && !mol->waveFunctionRefusal.empty()) {
      jobPrintf("\n%s\n", mol->waveFunctionRefusal.c_str());
      return 3;
    }
    if (grid) {
      // The first operand with a default sets the value, and later ones find it non-zero and keep
      // it: in "density.+.elpot" the value stays 0.002.
      if (req.value == 0.0f && row.hasValueDefault) req.value = row.value;
      if (req.cutoff == 0.0f) req.cutoff = row.cutoff;
      if (row.rule != Row::None)
        line.runningSize = std::max(line.runningSize, sizeBound(row.rule, req.value));
    }
    if (!row.vdw) {
      const bool spinCode = w == "spin" || w == "sping";
      const char* withPost = spinCode ? "spin_mp2" : "total_mp2";
      const char* plain = spinCode ? "spin" : "total";
      // The post-HF matrix is preferred, but a molecule without one falls back to the plain
      // matrix. If that is missing too, the request ends with status 3 and no message.
      const DensityMatrix* d = line.posthf ? findDensityMatrix(*mol, withPost) : nullptr;
      if (!d) d = findDensityMatrix(*mol, plain);
      if (!d) return 3;
      term.densityMatrix = d;
    }
    if (hasSecond && !row.vdw) {
      // After a charge model the second part is no matrix name, so "total" is looked up in its
      // place. A matrix named by the user replaces the default chosen above.
      const std::string lookup = chargeModelPotential ? "total" : second;
      const DensityMatrix* d = findDensityMatrix(*mol, lookup);
      if (!d)
        return fail(grid ? "\nUnable to find density matrix (1)\n" : "\nUnable to find density matrix (2)\n",
                    17);
      term.densityMatrix = d;
    }
    if (p + 1 < pieces.size()) {
      const int op = operatorCode(pieces[p + 1]);
      if (op == 17) return fail("\nInvalid operator\n", 17);
      // An operator must have an operand behind it: "density.+" is refused.
      if (p + 2 >= pieces.size()) return fail("\nBadly formed command\n", 17);
      // The operator is stored on its left-hand term and links it to the next one.
      term.nextOperator = op;
    }
    req.terms.push_back(std::move(term));
  }
  return 0;
}

// File word of writevolume / writesurface: name and text form.
int fileWord(GraphicsRun& run, const std::string& word, bool volume, Line& line) {
  std::string name;
  const size_t eq = word.find('=');
  if (eq == std::string::npos) {
    // A grid file may go unnamed and gets a numbered name; a surface file must have one.
    if (!volume) return fail("\nFilename must be specified\n", 17);
    char buf[32];
    std::snprintf(buf, sizeof buf, "grid_file.%d", run.language.gridFileCounter++);
    name = buf;
  } else {
    ObjectRef ref;
    // No run and no molecule slot: only the splitting into name and form is wanted. "cube_ascii"
    // and "cube(ascii)" both give the file "cube" in text form, and a second part other than
    // "ascii" or "binary" is refused.
    if (parseObjectRef(nullptr, word.substr(eq + 1), ref, false) != 0 || (ref.kind != 1 && ref.kind != 2))
      return fail("\nInvalid filename specified\n", 17);
    if (ref.kind == 2) {
      const std::string form = lowerTrim(ref.second);
      if (form != "binary" && form != "ascii") return fail("\nInvalid filename specified\n", 17);
      // There is one flag for the line, so asking for text form on either file gives it to both.
      if (form == "ascii") line.ascii = true;
    }
    name = ref.first;
  }
  if (!isPlainFileName(name)) {
    jobPrintf("\nInvalid filename specified: '%s' must be a plain name in the job directory\n", name.c_str());
    return 17;
  }
  // The trimmed name is compared because that is the one stored below.
  if (isJobFileName(trimRight(name))) {
    jobPrintf("\nInvalid filename specified: '%s' is a file of the job\n", name.c_str());
    return 17;
  }
  if (volume) {
    line.gridFile = true;
    line.gridName = trimRight(name);
  } else {
    line.surfaceFile = true;
    line.surfaceName = trimRight(name);
  }
  return 0;
}

// The definition step of group, denmat, eadd/edel and readvolume lines.
int definitionStep(GraphicsRun& run, const Line& line, const std::vector<std::string>& words) {
  LanguageState& g = run.language;
  // Runs after all words are read, so ranges, resolution and size override the common box wherever
  // they stood in the line. Axes without a range keep the box taken from the molecules.
  if (line.groupWord >= 0) {
    for (int a = 0; a < 3; ++a)
      if (line.haveRange[a]) {
        g.commonBox[2 * a] = line.box[2 * a];
        g.commonBox[2 * a + 1] = line.box[2 * a + 1];
        g.commonRangeGiven[a] = true;
      }
    if (line.resolution > 0) g.commonResolution = line.resolution;
    if (line.size > 0) g.commonSize = line.size;
  }
  if (line.denmatWord >= 0) {
    std::string word = words[size_t(line.denmatWord)];
    // The first molecule is meant unless a bracket names another, as in "denmat=total[m1]", which
    // becomes the expression "DENMAT=total" for m1.
    GraphMolecule* mol = run.firstMolecule();
    const size_t open = word.find('[');
    if (open != std::string::npos) {
      size_t close = word.find(']', open);
      const std::string molName =
          word.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      mol = findMolecule(&run, molName);
      if (!mol) return fail("\nUnable to find specified molecule\n", 7);
      // The bracket names the molecule; it is no part of the matrix expression.
      word.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    if (!mol) return fail("\nUnable to find specified molecule\n", 7);
    const size_t eq = word.find('=');
    const std::string spec = eq == std::string::npos ? "DENMAT" : "DENMAT" + word.substr(eq);
    Transitions t;
    // The words were stored in lower case and checked for "=" when read, so the cut below finds a
    // value. They take effect only next to a denmat word.
    for (const auto& [add, tw] : line.transitions) {
      const std::string value = tw.substr(tw.find('=') + 1);
      int number = 0, spin = 1;
      if (tw.find("mo") != std::string::npos) {
        OrbitalRef o;
        if (parseMOName(value, o, *mol) != 0) return fail("\nInvalid MO specification (1)\n", 17);
        number = o.number;
        spin = o.spin;
      } else {
        std::string digits = value;
        if (!digits.empty() && digits[0] == 'a') {
          digits.erase(0, 1);
        } else if (!digits.empty() && digits[0] == 'b') {
          if (!mol->unrestricted) return fail("\nClosed-shell molecule\n", 17);
          spin = 2;
          digits.erase(0, 1);
        }
        if (!readInteger(digits, number)) return fail("\nInvalid MO specification (2)\n", 17);
      }
      if (number < 1 || number > mol->orbitalCount) return fail("\nInvalid MO specification (3)\n", 17);
      auto& list = add ? (spin == 1 ? t.alphaAdd : t.betaAdd) : (spin == 1 ? t.alphaRemove : t.betaRemove);
      if (!pushTransition(list, number)) return fail("\nToo many e- transitions specified\n", 17);
    }
    // The matrix is filed under the line's label, by which later lines refer to it.
    if (makeDensityMatrix(line.label, spec.c_str(), *mol, line.posthf,
                          line.transitions.empty() ? nullptr : &t) != 0)
      return fail("\nDensity matrix failure\n", 7);
  }
  if (line.readVolumeWord >= 0) {
    if (readVolumeFile(run, line.label, words[size_t(line.readVolumeWord)]) != 0)
      return fail("\nUnable to read grid\n", 17);
  }
  return 0;
}

}  // namespace

// Handles the line at a zero-based index. The requests vector must already reach that index,
// because the new request is assigned to its slot and not appended.
int createRequest(GraphicsRun& run, int index, std::vector<std::unique_ptr<GraphRequest>>& requests) {
  LanguageState& g = run.language;
  // The first line handled resets the state; from then on counters and group settings carry over
  // from line to line.
  if (!g.started) {
    g = LanguageState{};
    g.started = true;
  }
  const RequestLine& entry = run.lines[size_t(index)];
  if (entry.requestLine.size() > kMaxRequestLine) {
    jobPrintf("\nRequest line too long (%d characters, at most %d)\n", int(entry.requestLine.size()),
              int(kMaxRequestLine));
    return 17;
  }
  Line line;
  const std::vector<std::string> words = splitBlanks(entry.requestLine);
  for (size_t wi = 0; wi < words.size(); ++wi) {
    const std::string& word = words[wi];
    int code = 0;
    // Unknown words are only noted here, while a known keyword with a bad value ends the line at
    // once.
    if (keywordCode(word, code) != 0) {
      if (line.invalid.empty()) line.invalid = word;
      continue;
    }
    const std::string text = lowerTrim(word);
    const int pos = int(wi);
    switch (code) {
      case kwLabel: {
        const size_t eq = word.find('=');
        // "label=dens1" and "dens1:" both give "dens1": the keyword form takes what follows "=",
        // the marked form drops its last character.
        const bool keywordForm = word.find(':') == std::string::npos && word.find('#') == std::string::npos;
        line.label =
            keywordForm && eq != std::string::npos ? word.substr(eq + 1) : word.substr(0, word.size() - 1);
        if (equalsIgnoreCase(line.label, "none")) return fail("\nInvalid label\n", 17);
        break;
      }
      case kwRenameMark: break;
      case kwValue:
        if (readValue(text, line.value) != 0) return fail("\nNumeric value must be specified\n", 17);
        break;
      case kwResolution: {
        if (text.find("high") != std::string::npos)
          line.resolution = 0.25f;
        else if (text.find("inter") != std::string::npos)
          line.resolution = 0.375f;
        else if (text.find("med") != std::string::npos)
          line.resolution = 0.5f;
        else if (text.find("low") != std::string::npos)
          line.resolution = 0.7f;
        else if (text.find("acc") != std::string::npos)
          line.resolution = 0.0855f;
        else {
          float v = 0;
          if (readValue(text, v) != 0) return fail("\nNumeric value must be specified\n", 17);
          // Zero has to be refused because later steps read it as "no resolution given".
          if (!(v > 0)) return fail("\nResolution must be greater than 0.0\n", 17);
          line.resolution = v;
        }
        break;
      }
      case kwSize: {
        float v = 0;
        if (readValue(text, v) != 0) return fail("\nNumeric value must be specified\n", 17);
        if (!(v > 0)) return fail("\nSize must be greater than 0.0\n", 17);
        line.size = v;
        break;
      }
      case kwCutoff:
        if (readValue(text, line.cutoff) != 0) return fail("\nNumeric value must be specified\n", 17);
        break;
      case kwX:
      case kwY:
      case kwZ: {
        // Relies on the codes of x, y and z being consecutive; a is 0, 1 or 2 and picks the pair
        // in box.
        const int a = code - kwX;
        float lo = 0, hi = 0;
        if (readRange(text, lo, hi) != 0) return fail("\nNumeric value must be specified\n", 17);
        if (!(hi > lo)) {
          static const char* const msg[3] = {"\nXmax must be greater than Xmin\n",
                                             "\nYmax must be greater than Ymin\n",
                                             "\nZmax must be greater than Zmin\n"};
          return fail(msg[a], 17);
        }
        line.box[2 * a] = toBohr(lo);
        line.box[2 * a + 1] = toBohr(hi);
        line.haveRange[a] = true;
        break;
      }
      case kwPostHF: {
        const GraphMolecule* m = run.firstMolecule();
        if (m && m->numericalBasis) {
          // The keyword is ignored with a notice and does not fail the line; the check looks at
          // the first molecule only.
          genericStdout("\nPOSTHF has no meaning for DFT-based graphics\n");
          line.posthf = false;
        } else {
          line.posthf = true;
        }
        break;
      }
      case kwDenmat:
        line.denmatWord = pos;
        line.definition = true;
        break;
      case kwExact: line.estimate = false; break;
      case kwDual: line.dual = true; break;
      case kwEadd:
      case kwEdel:
        if (text.find('=') == std::string::npos)
          return fail(code == kwEadd ? "\nMO must be specified\n" : "\nInvalid mo specification\n", 17);
        line.transitions.emplace_back(code == kwEadd, text);
        line.definition = true;
        break;
      case kwWriteVolume:
        // The word goes on as typed so that the file name keeps its case.
        if (int s = fileWord(run, word, true, line)) return s;
        break;
      case kwGroup: {
        // A group line starts afresh: the common box is rebuilt from all molecules, and the given
        // axes and members of an earlier group are forgotten. definitionStep then applies the
        // ranges on this line.
        float* b = g.commonBox;
        bool first = true;
        for (auto& m : run.molecules) {
          moleculeBox(*m, 3.0f, b[0], b[1], b[2], b[3], b[4], b[5], first);
          first = false;
        }
        g.groupFlag = 1;
        for (bool& given : g.commonRangeGiven) given = false;
        g.groupMembers.clear();
        line.groupWord = pos;
        line.definition = true;
        break;
      }
      case kwSurface:
        // "none" anywhere in the word cancels the request for a surface, leaving flags and
        // position untouched.
        if (text.find("none") == std::string::npos) {
          line.flags |= REQ_GRID | REQ_SURFACE;
          line.surfaceWord = pos;
        }
        break;
      case kwVolume:
        if (text.find("none") == std::string::npos) {
          line.flags |= REQ_GRID | REQ_VOLUME;
          line.surfaceWord = pos;
        }
        break;
      case kwProperty: {
        const size_t eq = text.find('=');
        if (eq == std::string::npos) break;
        const std::string v = text.substr(eq + 1);
        // These choices need no property terms, so the line continues as if no property were asked
        // for.
        if (v == "none" || v == "curvature" || v == "accessible") break;
        line.flags |= REQ_PROPERTY;
        line.propertyWord = pos;
        break;
      }
      // Accepted only so that they do not count as unknown; the pending state is read from the
      // line's text further down.
      case kwPending:
      case kwCompleted:
      case kwFailed: break;
      case kwReadVolume:
        if (text.find('=') == std::string::npos) return fail("\nFilename must be specified", 17);
        line.readVolumeWord = pos;
        line.definition = true;
        break;
      case kwReadSurface:
        if (text.find('=') == std::string::npos) return fail("\nFilename must be specified\n", 17);
        line.flags |= REQ_POINT_LIST;
        line.readSurfaceWord = pos;
        break;
      case kwWriteSurface:
        if (int s = fileWord(run, word, false, line)) return s;
        break;
      case kwIsurface:
      case kwDependent: line.dependent = true; break;
      default: break;
    }
  }
  // Must come before the check for unknown words, which a dependent line is allowed to have.
  if (line.dependent) return 0;
  if (!line.invalid.empty()) {
    jobPrintf("\nInvalid or ambiguous command (%s)\n", line.invalid.c_str());
    return 17;
  }
  // Definitions are carried out whether or not the line is pending, since later lines may rely on
  // them.
  if (line.definition) return definitionStep(run, line, words);
  // The full word is needed here; a line with any other status is passed over without a request.
  if (lowerTrim(entry.requestLine).find("pending") == std::string::npos) return 0;

  const std::string resultName = trimRight(entry.resultName);
  if (!isResultFileName(resultName)) {
    jobPrintf("\nInvalid result name '%s': it must be gr_request.N or begin with Graphic\n",
              resultName.c_str());
    return 17;
  }

  GraphObject* pointList = nullptr;
  if (line.readSurfaceWord >= 0) {
    if (readGridFile(run, words[size_t(line.readSurfaceWord)], pointList) != 0)
      return fail("\nUnable to read list (1)\n", 17);
  } else {
    // A point list read from a file can stand alone; otherwise the line has to say what to draw.
    if (line.surfaceWord < 0 && line.propertyWord < 0)
      return fail("\nA SURFACE, VOLUME or PROPERTY keyword must be specified\n", 17);
    if ((line.flags & REQ_SURFACE) && (line.flags & REQ_VOLUME))
      return fail("\nSURFACE and VOLUME cannot be specified together\n", 17);
    if ((line.flags & REQ_PROPERTY) && (line.flags & REQ_VOLUME))
      return fail("\nPROPERTY and VOLUME cannot be specified together\n", 17);
  }

  auto req = std::make_unique<GraphRequest>();
  req->number = index + 1;
  // Surface is tested first because both kinds set REQ_GRID; a grid without the surface flag is a
  // volume.
  if (line.flags & REQ_SURFACE)
    req->flags = REQ_GRID | REQ_SURFACE;
  else if (line.flags & REQ_GRID)
    req->flags = REQ_GRID | REQ_VOLUME;
  else if (line.readSurfaceWord >= 0)
    req->flags = REQ_POINT_LIST;
  req->resultName = resultName;
  if (line.gridFile) {
    req->flags |= REQ_WRITE_GRID | (line.ascii ? REQ_ASCII : 0);
    req->gridFileName = line.gridName;
  }
  if (line.surfaceFile) {
    req->flags |= REQ_WRITE_SURFACE | (line.ascii ? REQ_ASCII : 0);
    req->surfaceFileName = line.surfaceName;
  }
  req->value = line.value;
  req->cutoff = line.cutoff;
  if (req->has(REQ_GRID)) {
    // The size given, or 2.0, is only a starting point: readOperands raises it when an operand
    // needs more room.
    line.runningSize = line.size > 0 ? line.size : 2.0f;
    line.chargeModel = 0;
    if (int s = readOperands(run, *req, line, words[size_t(line.surfaceWord)], kGridTerm)) {
      // The list was already registered with the run, so it is taken out again when the operands
      // fail.
      if (pointList) run.objects.remove(pointList);
      return s;
    }
  } else {
    // A property word with neither a surface nor a point list ends here, since there are no points
    // to evaluate it on.
    if (!pointList) return 3;
    RequestTerm t;
    t.termKind = kPointListTerm;
    t.pointList = pointList;
    t.molecule = run.firstMolecule();
    req->terms.push_back(t);
    line.runningSize = 0;
    line.chargeModel = 0;
  }
  if (line.estimate) req->flags |= REQ_ESTIMATE_NORMALS;
  if (line.dual) req->flags |= REQ_DUAL;
  if (g.groupFlag) {
    // The box the group shares reaches every van der Waals or probe surface asked for in it so far
    // (level, radius and a cell), on the axes the group line left to the atoms; the members made
    // before take the stretched box too, so that the group keeps one box.
    const float steps[3] = {g.commonResolution, g.commonResolution, g.commonResolution};
    // Works on a copy, so that axes with a given range can be left out when the result is written
    // back.
    float reach[6];
    std::copy(std::begin(g.commonBox), std::end(g.commonBox), reach);
    for (const RequestTerm& u : req->terms)
      if (u.termKind == kGridTerm && (u.propertyCode & kPropVdw) && u.molecule)
        surfaceReachBox(*u.molecule, req->value, steps, reach);
    // Dividing by two turns the six box entries into axes: entry 3, the y maximum, belongs to axis
    // 1.
    for (int a = 0; a < 6; ++a)
      if (!g.commonRangeGiven[a / 2]) g.commonBox[a] = reach[a];
    // The index is added first so that the loop below gives the box to the new request as well.
    g.groupMembers.push_back(index);
    for (const int32_t k : g.groupMembers) {
      // The new request is not yet in the vector and is taken from req; empty slots are skipped.
      GraphRequest* member = k == index                    ? req.get()
                             : size_t(k) < requests.size() ? requests[size_t(k)].get()
                                                           : nullptr;
      if (!member) continue;
      setBox(*member, g.commonBox);
    }
    // Inside a group the common step and size replace those of the line, so the members' grids
    // agree.
    req->xStep = req->yStep = req->zStep = g.commonResolution;
    req->size = g.commonSize;
  } else {
    // Axes without a range stay at zero for both limits.
    setBox(*req, line.box);
    req->xStep = req->yStep = req->zStep = line.resolution > 0 ? line.resolution : 0.5f;
    req->size = line.runningSize;
  }
  req->label = line.label;
  // Ownership moves to the vector on the next line; the object itself stays put, so this pointer
  // remains valid.
  GraphRequest* stored = req.get();
  requests[size_t(index)] = std::move(req);
  if (line.propertyWord < 0) return 0;
  stored->flags |= REQ_PROPERTY;
  // Runs after the request is stored, so a bad property word returns an error while the request
  // stays in its slot. Value, cutoff and size are not changed by property operands.
  return readOperands(run, *stored, line, words[size_t(line.propertyWord)], kPropertyTerm);
}

}  // namespace qv::graphics

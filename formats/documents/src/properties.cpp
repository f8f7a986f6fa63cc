/*
 * Keeps named properties, each a table of numbers or strings, in linked chains on molecules and
 * atoms, and fills those chains from two text forms. The newer form passes through a tokenizer
 * into blocks that are declared on the molecule or atom by atom. The older form is read line by
 * line into charges, vibrations and a dipole. Declaring a property hands its storage to the chain,
 * and the installed release hooks free the chains. Each atom's charges array also caches pointers
 * to its charge properties, so code that deletes such a property must clear or refresh that cache.
 */
#include "qv/documents/properties.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "doc_text.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::moleculeReleaseHooks;
using qv::molecule::propertyListReader;
using qv::molecule::StructureRecord;

namespace qv::documents {
namespace {

// Fills numeric cells for which the text gave no value. The number reader installed below refuses
// infinities, so such a cell is not taken for a real number there.
constexpr double kNoValue = std::numeric_limits<double>::infinity();

// Uses the current rows and columns to know how many strings to free, so it must run before either
// is changed. Clearing both pointers lets the node be filled again with the other kind of data.
void freeData(properties* p) {
  std::free(p->values);
  if (p->strings) {
    const int64_t n = int64_t{p->rows} * p->columns;
    for (int64_t i = 0; i < n; ++i) std::free(p->strings[i]);
    std::free(p->strings);
  }
  p->values = nullptr;
  p->strings = nullptr;
}

// Names compare without regard to case, and the first match from the head wins.
properties* find(properties* chain, const char* name) {
  if (!name) return nullptr;
  for (properties* p = chain; p; p = p->next)
    if (p->name && ::strcasecmp(p->name, name) == 0) return p;
  return nullptr;
}

void releaseAtom(CenterRecord* atom);
void releaseMolecule(MoleculeRecord* molecule);

// Returns a node with the new size and no data; the caller then attaches either values or strings.
// An existing node is reused in place, so pointers to it, such as those in an atom's charges,
// survive a redeclaration, while pointers to its old data do not.
properties* declare(properties** chain, const char* name, int rows, int columns) {
  // Chains hang on model records: the model frees them through our hooks.
  static const bool installed = [] {
    // The static initializer runs this once, on the first declaration, so the hooks are in place
    // before declare has linked any node.
    InstallPropertyReleaseHooks();
    return true;
  }();
  (void)installed;
  properties* p = find(*chain, name);
  if (p) {
    freeData(p);
  } else {
    p = static_cast<properties*>(std::calloc(1, sizeof(properties)));
    if (!p) return nullptr;
    p->name = ::strdup(name);
    if (!p->name) {
      std::free(p);
      return nullptr;
    }
    p->next = *chain;
    *chain = p;
  }
  // Set only now because freeData above still needed the old size to release the old strings.
  p->rows = rows;
  p->columns = columns;
  return p;
}

// Rows and columns count from 1, so 0 is out of range.
bool inRange(const properties* p, int row, int column) {
  return row >= 1 && row <= p->rows && column >= 1 && column <= p->columns;
}

// Cells are stored row by row. With 3 columns, row 2, column 1 is index 1 * 3 + 0 = 3. Callers
// check inRange first, since row 0 would wrap in the unsigned arithmetic.
size_t at(const properties* p, int row, int column) {
  return static_cast<size_t>(row - 1) * static_cast<size_t>(p->columns) + static_cast<size_t>(column - 1);
}

// The charges entries point into the chain being freed, so they are cleared along with it.
void releaseAtom(CenterRecord* atom) {
  propDeleteAll(atomProps(atom));
  for (void*& c : atom->charges) c = nullptr;
}
void releaseMolecule(MoleculeRecord* molecule) { propDeleteAll(molProps(molecule)); }

bool isLigandPoint(const CenterRecord* a) { return a->hybrid == 7; }

}  // namespace

// Takes ownership of values, which must come from malloc, in every case: on failure they are freed
// here and -108 is returned, so a caller must not free them again.
int propDeclareValue(properties** chain, const char* name, int rows, int columns, double* values) {
  properties* p = (chain && name) ? declare(chain, name, rows, columns) : nullptr;
  if (!p) {
    std::free(values);
    return -108;
  }
  p->values = values;
  return 0;
}

// Owns the array and each string in it, also on failure. The array must hold rows * columns
// entries, because that many are freed; null entries are allowed.
int propDeclareString(properties** chain, const char* name, int rows, int columns, char** strings) {
  properties* p = (chain && name) ? declare(chain, name, rows, columns) : nullptr;
  if (!p) {
    if (strings) {
      for (int64_t i = 0; i < int64_t{rows} * columns; ++i) std::free(strings[i]);
      std::free(strings);
    }
    return -108;
  }
  p->strings = strings;
  return 0;
}

// The result points into the property's own storage, so it can be written through, but it dies
// when the property is redeclared or deleted. Null covers an unknown name, a string property and
// an index out of range.
double* propGetValue(properties* chain, const char* name, int row, int column) {
  properties* p = find(chain, name);
  if (!p || !p->values || !inRange(p, row, column)) return nullptr;
  return &p->values[at(p, row, column)];
}

// A null result can also mean that the cell exists but was never given a string.
char* propGetString(properties* chain, const char* name, int row, int column) {
  properties* p = find(chain, name);
  if (!p || !p->strings || !inRange(p, row, column)) return nullptr;
  return p->strings[at(p, row, column)];
}

double* propGetValueArray(properties* chain, const char* name) {
  properties* p = find(chain, name);
  return p ? p->values : nullptr;
}

char** propGetStringArray(properties* chain, const char* name) {
  properties* p = find(chain, name);
  return p ? p->strings : nullptr;
}

void propGetAttrs(properties* chain, const char* name, int* rows, int* columns, int* kind) {
  properties* p = find(chain, name);
  if (rows) *rows = p ? p->rows : 0;
  if (columns) *columns = p ? p->columns : 0;
  // 0 means no such property, 2 strings and 3 anything else, so a node without data also reports
  // 3.
  if (kind) *kind = !p ? 0 : p->strings ? 2 : 3;
}

// A property declared with zero rows, such as a frequency list with no modes, counts as absent.
bool propertyExists(properties* chain, const char* name) {
  properties* p = find(chain, name);
  return p && p->rows > 0 && p->columns > 0;
}

void propDelete(properties** chain, const char* name) {
  if (!chain || !name) return;
  // Walking the links rather than the nodes lets the head be removed in the same way as a later
  // node. The atom's cached charges pointers are not touched here; callers that delete a charge
  // must clear them.
  for (properties** link = chain; *link; link = &(*link)->next) {
    properties* p = *link;
    if (p->name && ::strcasecmp(p->name, name) == 0) {
      *link = p->next;
      freeData(p);
      std::free(p->name);
      std::free(p);
      return;
    }
  }
}

void propDeleteAll(properties** chain) {
  if (!chain) return;
  while (properties* p = *chain) {
    *chain = p->next;
    freeData(p);
    std::free(p->name);
    std::free(p);
  }
}

void InstallPropertyReleaseHooks() {
  moleculeReleaseHooks().releaseAtomProperties = releaseAtom;
  moleculeReleaseHooks().releaseMoleculeData = releaseMolecule;
  // The model's sums (a stored weight, the atoms' areas) read the same chains.
  propertyListReader().number = [](void* list, const char* name, double* out) {
    const double* v = propGetValue(static_cast<properties*>(list), name, 1, 1);
    // An infinite cell reports failure and leaves out unchanged, so a sum over atoms does not pick
    // up the filler value.
    if (!v || std::isinf(*v)) return false;
    *out = *v;
    return true;
  };
}

// ---- tokenizer -----------------------------------------------------------------------------

int parseNumeric(const char* s, size_t* used, std::string& token) {
  // Each state says what was read last, and a character the state can't accept ends the number. An
  // exponent is accepted only after a digit of the fraction, so "1E5" yields the integer 1 and
  // leaves "E5" to be read as a word.
  enum { Start, Sign, Int, Point, Frac, Exp, ExpSign, ExpDigits } st = Start;
  token.clear();
  size_t i = 0, lastGood = 0;
  bool real = false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (;; ++i) {
    const char c = s[i];
    bool take = false;
    switch (st) {
      case Start:
        if (c == '+' || c == '-') st = Sign, take = true;
        else if (digit(c)) st = Int, take = true;
        else if (c == '.') st = Point, take = true, token += '0';
        break;
      case Sign:
        if (digit(c)) st = Int, take = true;
        else if (c == '.') st = Point, take = true, token += '0';
        break;
      case Int:
        if (digit(c)) take = true;
        else if (c == '.') st = Point, take = true;
        break;
      case Point:
        if (digit(c)) st = Frac, take = true;
        break;
      case Frac:
        if (digit(c)) take = true;
        else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') st = Exp, take = true;
        break;
      case Exp:
        if (c == '+' || c == '-') st = ExpSign, take = true;
        else if (digit(c)) st = ExpDigits, take = true;
        break;
      case ExpSign:
        if (digit(c)) st = ExpDigits, take = true;
        break;
      case ExpDigits:
        if (digit(c)) take = true;
        break;
    }
    if (!take) break;
    // A leading point was written as "0." above; the point itself still goes in below.
    token += c;
    // Marks the longest prefix that is a complete number; the states after an exponent letter or
    // its sign are left out because they still need a digit.
    if (st == Int || st == Point || st == Frac || st == ExpDigits) lastGood = token.size();
    if (st == Point) real = true;
  }
  if (st == Sign || (st == Start)) {
    // Reports at least one character used, so a caller that skips by this count moves forward.
    if (used) *used = i == 0 ? 1 : i;
    return kTokBad;
  }
  // An exponent letter or sign without digits goes back to the text.
  size_t back = token.size() - lastGood;
  // For "1.5E" the token has 4 characters and lastGood is 3, so one is dropped and used becomes 4
  // - 1 = 3. Taking the difference from the token also keeps used right for ".5", whose token
  // "0.5" is longer than the text read.
  token.resize(lastGood);
  if (used) *used = i - back;
  return real ? kTokReal : kTokInteger;
}

// Once the text or the section has ended, ended_ keeps later calls from reading on. The end marker
// counts wherever it stands in the line, and that whole line is dropped.
bool PropTokenizer::nextLine() {
  if (ended_) return false;
  if (!readPieceLine(cursor_, line_, 255)) {
    ended_ = true;
    return false;
  }
  if (line_.find("ENDPROPARC") != std::string::npos) {
    ended_ = true;
    return false;
  }
  pos_ = 0;
  return true;
}

// Skips blanks and empty lines, then picks the token kind from the first character. A token does
// not cross a line end.
int PropTokenizer::next(std::string& token) {
  token.clear();
  for (;;) {
    if (!haveLine_ || pos_ >= line_.size()) {
      haveLine_ = nextLine();
      if (!haveLine_) return kTokEnd;
    }
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t' || line_[pos_] == '\n' || line_[pos_] == '\r'))
      ++pos_;
    if (pos_ < line_.size()) break;
  }
  const char c = line_[pos_];
  if (std::strchr(".+-0123456789", c)) {
    size_t used = 0;
    const int kind = parseNumeric(line_.c_str() + pos_, &used, token);
    if (kind == kTokBad) {
      // A sign without a number spoils the rest of the line, so reading resumes on the next one.
      pos_ = line_.size();
      return kTokBad;
    }
    pos_ += used;
    return kind;
  }
  if (c == '=') {
    ++pos_;
    token.assign(1, '=');
    return kTokEquals;
  }
  if (c == '"') {
    ++pos_;
    while (pos_ < line_.size() && line_[pos_] != '"') {
      // Only a backslash before a quote is dropped, so that the quote becomes part of the text;
      // other backslashes are kept. A string without a closing quote ends with the line.
      if (line_[pos_] == '\\' && pos_ + 1 < line_.size() && line_[pos_ + 1] == '"') ++pos_;
      token += line_[pos_++];
    }
    if (pos_ < line_.size()) ++pos_;
    return kTokQuoted;
  }
  auto wordChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  if (std::isalpha(static_cast<unsigned char>(c))) {
    while (pos_ < line_.size() && wordChar(line_[pos_])) token += line_[pos_++];
    return kTokWord;
  }
  pos_ = line_.size();
  return kTokBad;
}

// ---- records -------------------------------------------------------------------------------

namespace {

bool isWord(int kind, const std::string& t, const char* w) { return kind == kTokWord && ::strcasecmp(t.c_str(), w) == 0; }

// A block's values, declared at its end with the declared size unless the text could never have
// filled it: then only as many rows as it filled.
struct Block {
  bool numeric = true;
  int64_t rows = 1, columns = 1;
  std::vector<double> values;
  std::vector<std::string> strings;
  // Runs parallel to strings: entry i tells whether string i was given, and the two must grow and
  // be cleared together.
  std::vector<bool> given;
  size_t count() const { return numeric ? values.size() : strings.size(); }
};

// Here room bounds the allocation, since a short text may declare a huge size. Both dimensions are
// at most INT32_MAX, so their product fits in 64 bits.
void declareBlock(properties** chain, const std::string& name, const Block& b, int64_t room) {
  int64_t rows = b.rows, cols = b.columns;
  // Rounds up to whole rows: 1000 x 3 declared with 7 values read and a room of 51 becomes (7 + 2)
  // / 3 = 3 rows, with the last 2 cells unfilled.
  if (rows * cols > room) rows = std::max<int64_t>(1, (static_cast<int64_t>(b.count()) + cols - 1) / cols);
  // Reached when even the filled rows are too wide; one row of exactly the values read remains, so
  // neither cut loses a value.
  if (rows * cols > room) cols = std::max<int64_t>(1, static_cast<int64_t>(b.count())), rows = 1;
  const size_t n = static_cast<size_t>(rows * cols);
  if (b.numeric) {
    // Asks for at least one element because malloc may return null for size 0, which would look
    // like a failure.
    auto* v = static_cast<double*>(std::malloc(std::max<size_t>(1, n) * sizeof(double)));
    if (!v) return;
    for (size_t i = 0; i < n; ++i) v[i] = i < b.values.size() ? b.values[i] : kNoValue;
    propDeclareValue(chain, name.c_str(), static_cast<int>(rows), static_cast<int>(cols), v);
  } else {
    auto* s = static_cast<char**>(std::calloc(std::max<size_t>(1, n), sizeof(char*)));
    if (!s) return;
    for (size_t i = 0; i < n && i < b.strings.size(); ++i) s[i] = b.given[i] ? ::strdup(b.strings[i].c_str()) : nullptr;
    propDeclareString(chain, name.c_str(), static_cast<int>(rows), static_cast<int>(cols), s);
  }
}

}  // namespace

// Keeps one token of lookahead in kind. The continue statements leave an unexpected token there,
// so a PROP that cuts a record short still starts the next one. Returns kTokEnd whatever was
// found.
int parseProperty(MoleculeRecord* molecule, const char* text) {
  if (!molecule || !text) return kTokEnd;
  const int64_t room = static_cast<int64_t>(std::strlen(text)) / 2 + 1;  // values the text could hold
  PropTokenizer tz(text);
  StructureRecord* s = molecule->mainStructure;
  // Ligand points are left out, so BYATOM values are counted over the remaining centres only.
  std::vector<CenterRecord*> atoms;
  if (s)
    for (int i = 0; i < s->centerCount && s->centers[i]; ++i)
      if (!isLigandPoint(s->centers[i])) atoms.push_back(s->centers[i]);

  std::string tok, name;
  int kind = tz.next(tok);
  while (kind != kTokEnd) {
    if (!isWord(kind, tok, "PROP")) {
      kind = tz.next(tok);
      continue;
    }
    kind = tz.next(tok);
    bool numeric;
    if (isWord(kind, tok, "VALUE")) numeric = true;
    else if (isWord(kind, tok, "STRING")) numeric = false;
    else continue;  // abandoned; a PROP here starts the next record
    kind = tz.next(tok);
    if (kind != kTokWord && kind != kTokQuoted) continue;
    name = tok;
    kind = tz.next(tok);
    if (kind == kTokEquals) {
      kind = tz.next(tok);
      if (numeric && (kind == kTokReal || kind == kTokInteger)) {
        auto* v = static_cast<double*>(std::malloc(sizeof(double)));
        if (v) *v = std::strtod(tok.c_str(), nullptr), propDeclareValue(molProps(molecule), name.c_str(), 1, 1, v);
        kind = tz.next(tok);
      } else if (!numeric && kind == kTokQuoted) {
        auto* sv = static_cast<char**>(std::calloc(1, sizeof(char*)));
        if (sv) sv[0] = ::strdup(tok.c_str()), propDeclareString(molProps(molecule), name.c_str(), 1, 1, sv);
        kind = tz.next(tok);
      }
      continue;
    }
    Block b;
    b.numeric = numeric;
    bool byAtom = false;
    if (kind == kTokInteger) {
      // The unclamped count is kept because it may turn out to be the value itself: "PROP VALUE X
      // 0 PROP" stores 0, whereas rows would be raised to 1.
      const long long n = std::strtoll(tok.c_str(), nullptr, 10);
      b.rows = std::clamp<long long>(n, 1, INT32_MAX);
      kind = tz.next(tok);
      if (kind == kTokInteger) {
        b.columns = std::clamp<long long>(std::strtoll(tok.c_str(), nullptr, 10), 1, INT32_MAX);
        kind = tz.next(tok);
      } else if (isWord(kind, tok, "PROP")) {
        // A count with no block: the count is the value.
        auto* v = static_cast<double*>(std::malloc(sizeof(double)));
        if (v) *v = static_cast<double>(n), propDeclareValue(molProps(molecule), name.c_str(), 1, 1, v);
        continue;
      }
    } else if (isWord(kind, tok, "BYATOM")) {
      byAtom = true;
      kind = tz.next(tok);
      if (kind == kTokInteger) {
        b.rows = std::clamp<long long>(std::strtoll(tok.c_str(), nullptr, 10), 1, INT32_MAX);
        kind = tz.next(tok);
      }
    } else {
      continue;  // TAGGED, BYBOND, SPARSE_ATOMPAIR and anything else: wait for the next PROP
    }
    if (!isWord(kind, tok, "BEGIN")) continue;
    // For BYATOM this is the count per atom, not for the whole block. With a count of 3, the first
    // three values go to the first atom and the next three to the second.
    const int64_t want = byAtom ? b.rows : b.rows * b.columns;
    size_t atom = 0;
    // Without atoms there is no atoms[0] to declare on, so the block is left for the outer loop to
    // skip.
    if (byAtom && atoms.empty()) {
      kind = tz.next(tok);
      continue;
    }
    kind = tz.next(tok);
    for (;;) {
      const bool fits = numeric ? (kind == kTokReal || kind == kTokInteger) : kind == kTokQuoted;
      // A token of the wrong type, END included, closes the block early. What was read so far is
      // declared with the rest unfilled, and for BYATOM the atoms after the current one get
      // nothing.
      if (!fits) {
        if (byAtom) declareBlock(atomProps(atoms[atom]), name, b, room);
        else declareBlock(molProps(molecule), name, b, room);
        break;
      }
      if (numeric) b.values.push_back(std::strtod(tok.c_str(), nullptr));
      else b.strings.push_back(tok), b.given.push_back(true);
      // Reads ahead before testing for a full block, so the outer loop finds the token after the
      // block in kind.
      kind = tz.next(tok);
      if (static_cast<int64_t>(b.count()) == want) {
        if (!byAtom) {
          declareBlock(molProps(molecule), name, b, room);
          break;
        }
        declareBlock(atomProps(atoms[atom]), name, b, room);
        b.values.clear(), b.strings.clear(), b.given.clear();
        // Stopping here keeps atoms[atom] within bounds in the early-end branch above; surplus
        // values are skipped by the outer loop.
        if (++atom == atoms.size()) break;
      }
    }
  }
  return kTokEnd;
}

// ---- older form ----------------------------------------------------------------------------

void addChargeProperty(CenterRecord* atom, double value, int kind) {
  if (!atom || kind < 0 || kind > 2) return;
  auto* v = static_cast<double*>(std::malloc(sizeof(double)));
  if (!v) return;
  *v = atom->atomicNumber == 0 ? 0.0 : value;
  // On success the value belongs to the chain, and the cache is pointed at the node that holds it.
  // On failure v has already been freed.
  if (propDeclareValue(atomProps(atom), sChargeTokens[kind], 1, 1, v) == 0)
    atom->charges[kind] = find(*atomProps(atom), sChargeTokens[kind]);
}

// Rebuilds the cached charge pointers from the chains, with null for a charge the atom doesn't
// have. Needed after charge properties were added or removed without updating the cache.
void resetChargeInfo(StructureRecord* s) {
  if (!s) return;
  for (int i = 0; i < s->centerCount && s->centers[i]; ++i) {
    CenterRecord* a = s->centers[i];
    for (int k = 0; k < 3; ++k) a->charges[k] = find(*atomProps(a), sChargeTokens[k]);
  }
}

// Pairs centres by index up to the shorter list and skips pairs whose elements differ. A charge
// the source lacks leaves the target's own charge in place.
void copyChargeProperties(const StructureRecord* source, StructureRecord* target) {
  if (!source || !target) return;
  const int n = std::min(source->centerCount, target->centerCount);
  for (int i = 0; i < n && source->centers[i] && target->centers[i]; ++i) {
    const CenterRecord* from = source->centers[i];
    CenterRecord* to = target->centers[i];
    if (from->atomicNumber != to->atomicNumber) continue;
    for (int k = 0; k < 3; ++k) {
      const auto* c = static_cast<const properties*>(from->charges[k]);
      if (c && c->values && c->rows >= 1 && c->columns >= 1) addChargeProperty(to, c->values[0], k);
    }
  }
}

void clearChargeProperties(StructureRecord* s) {
  if (!s) return;
  for (int i = 0; i < s->centerCount && s->centers[i]; ++i)
    for (int k = 0; k < 3; ++k) {
      propDelete(atomProps(s->centers[i]), sChargeTokens[k]);
      s->centers[i]->charges[k] = nullptr;
    }
}

// Spreads a molecule-wide charge list over the centres, value i going to centre i with ligand
// points counted. Surplus values are dropped. The molecule must not be null, though it may lack a
// structure.
void ProparcMoveChargePropsFromMolToAtoms(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  for (int k = 0; k < 3; ++k) {
    properties* p = find(*molProps(m), sChargeTokens[k]);
    if (!p || !p->values) continue;
    const int64_t n = int64_t{p->rows} * p->columns;
    for (int64_t i = 0; s && i < n && i < s->centerCount && s->centers[i]; ++i) addChargeProperty(s->centers[i], p->values[i], k);
    // Must follow the loop, which still reads p->values. The list is removed even when there was
    // no structure to receive it.
    propDelete(molProps(m), sChargeTokens[k]);
  }
  resetChargeInfo(s);
}

// Derives magnitude, unit direction and a 4 x 4 orientation from the vector. A zero vector has no
// direction, so it clears present instead of dividing by zero.
void PropLoadDipoleOrientMatrix(MolResults& r) {
  DipoleRec& d = r.dipole;
  if (!d.present) return;
  const double mag = std::sqrt(d.vector[0] * d.vector[0] + d.vector[1] * d.vector[1] + d.vector[2] * d.vector[2]);
  if (mag == 0.0) {
    d.present = false;
    return;
  }
  d.magnitude = mag;
  for (int i = 0; i < 3; ++i) d.direction[i] = d.vector[i] / mag;
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The arrow is drawn along z: rotate by the angle between the direction and z about direction x z.
  const double ax[3] = {d.direction[1], -d.direction[0], 0.0};
  const double axLen = std::hypot(ax[0], ax[1]);
  // When the direction lies along z the axis shrinks to nothing and can't be normalized; the
  // identity already serves +z, and the other branch handles -z.
  if (axLen > 1e-12) {
    const double u[3] = {ax[0] / axLen, ax[1] / axLen, 0.0};
    // Rounding can push the cosine just past 1, which would make the square root NaN without the
    // clamp.
    const double c = std::clamp(d.direction[2], -1.0, 1.0), sn = std::sqrt(1.0 - c * c), t = 1.0 - c;
    const double rot[3][3] = {{t * u[0] * u[0] + c, t * u[0] * u[1] - sn * u[2], t * u[0] * u[2] + sn * u[1]},
                              {t * u[0] * u[1] + sn * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - sn * u[0]},
                              {t * u[0] * u[2] - sn * u[1], t * u[1] * u[2] + sn * u[0], t * u[2] * u[2] + c}};
    // Elements 8 to 10 end up equal to the direction. For (1, 0, 0) the axis u is (0, -1, 0) with
    // c = 0 and sn = 1, so the last row of rot is (1, 0, 0).
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i * 4 + j] = rot[i][j];
  } else if (d.direction[2] < 0) {
    m[5] = -1, m[10] = -1;  // pi about x
  }
  for (int i = 0; i < 16; ++i) d.orientation[i] = static_cast<float>(m[i]);
}

void CheckForMMDipoleProperty(MoleculeRecord* m, MolResults& r) {
  properties* p = find(*molProps(m), "MM_DIPOLE");
  if (!p || !p->values || int64_t{p->rows} * p->columns < 3) return;
  // A column holds x, y and z as the first value of three rows; a shorter record as one row.
  const bool column = p->rows >= 3;
  // A 3 x 2 record is read at indices 0, 2 and 4, a 1 x 3 record at 0, 1 and 2.
  for (int i = 0; i < 3; ++i)
    r.dipole.vector[i] = p->values[column ? static_cast<size_t>(i) * static_cast<size_t>(p->columns) : static_cast<size_t>(i)];
  r.dipole.present = true;
  PropLoadDipoleOrientMatrix(r);
}

namespace {

bool startsNoCase(const std::string& line, const char* w) { return ::strncasecmp(line.c_str(), w, std::strlen(w)) == 0; }

// Lines of the section: false at its end marker or the end of the text. One line can go back.
class SectionLines {
 public:
  explicit SectionLines(const char* text) : cursor_(text ? text : "") {}
  bool next(std::string& line) {
    // A line put back comes first, even after the end was reached, because it was already read.
    if (held_) {
      held_ = false;
      line = heldLine_;
      return true;
    }
    if (ended_ || !readPieceLine(cursor_, line, 255) || line.find("ENDPROPARC") != std::string::npos) {
      ended_ = true;
      return false;
    }
    return true;
  }
  void putBack(const std::string& line) {
    held_ = true;
    heldLine_ = line;
  }
  // Counts newlines from the cursor, plus one for a last line without one. A line that was put
  // back is not included.
  size_t remainingLines() const {
    size_t n = 0;
    for (const char* c = cursor_; *c; ++c) n += *c == '\n';
    return n + 1;
  }

 private:
  const char* cursor_;
  bool ended_ = false, held_ = false;
  std::string heldLine_;
};

// Collects leading numbers and stops at the first text that isn't one, so trailing words are
// ignored. Since strtod also accepts "nan", callers test the line with hasNan first where that
// matters.
std::vector<double> numbersOf(const std::string& line, size_t most) {
  std::vector<double> out;
  const char* c = line.c_str();
  while (out.size() < most) {
    char* end = nullptr;
    const double v = std::strtod(c, &end);
    if (end == c) break;
    out.push_back(v);
    c = end;
  }
  return out;
}

bool hasNan(const std::string& line) {
  for (size_t i = 0; i + 3 <= line.size(); ++i)
    if (::strncasecmp(line.c_str() + i, "nan", 3) == 0) return true;
  return false;
}

// 0 at the block's end, 1 when the text ended inside it.
int SetChargeData(MoleculeRecord* m, SectionLines& lines, int kind) {
  // Kind indexes sChargeTokens and must be 0, 1 or 2. Values are matched to centres in order, up
  // to six from a line, with as many lines read as the centres need.
  StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  std::string line;
  int idx = 0;
  while (idx < n && s->centers[idx]) {
    if (isLigandPoint(s->centers[idx])) {
      ++idx;
      continue;
    }
    if (!lines.next(line)) return 1;
    if (hasNan(line)) {
      // One NaN voids the whole charge set: what this and earlier lines assigned is deleted, and
      // the cached pointers are cleared with it.
      for (int i = 0; i <= idx && i < n; ++i) {
        propDelete(atomProps(s->centers[i]), sChargeTokens[kind]);
        s->centers[i]->charges[kind] = nullptr;
      }
      while (lines.next(line)) {
        for (const char* w : {"CHEL", "MULLIKEN", "NPA", "VIBFREQ", "END", "PROP"})
          if (startsNoCase(line, w)) {
            // The heading belongs to the next block, so it is handed back for the caller's loop to
            // recognize.
            lines.putBack(line);
            return 0;
          }
      }
      return 1;
    }
    const std::vector<double> v = numbersOf(line, 6);
    size_t k = 0;
    while (idx < n && s->centers[idx]) {
      CenterRecord* a = s->centers[idx];
      // Centres with atomic number 0 get a zero charge and use up no number. For carbon, such a
      // centre and oxygen, the line "0.1 -0.2" gives 0.1, 0 and -0.2.
      if (a->atomicNumber == 0) addChargeProperty(a, 0.0, kind), ++idx;
      else if (k < v.size()) addChargeProperty(a, static_cast<float>(v[k++]), kind), ++idx;
      else break;
    }
  }
  return 0;
}

}  // namespace

// Scans for headings and skips lines it doesn't know. Returns 415 for null text, -97 for a mode
// count that can't be right, -108 when memory runs out and 0 otherwise, including when the text
// stops inside a block. The molecule must not be null.
int readOldProparcData(MoleculeRecord* m, MolResults& r, const char* text) {
  r.vibrations.present = false;
  r.dipole.present = false;
  if (!text) return 415;
  SectionLines lines(text);
  StructureRecord* s = m->mainStructure;
  const int centres = s ? s->centerCount : 0;
  std::string line;
  while (lines.next(line)) {
    int kind = -1;
    if (startsNoCase(line, "CHEL")) kind = 0;
    else if (startsNoCase(line, "MULLIKEN")) kind = 1;
    else if (startsNoCase(line, "NPA")) kind = 2;
    if (kind >= 0) {
      if (SetChargeData(m, lines, kind) == 1) break;
      continue;
    }
    // After an isotope change the heading isn't matched, so the stored frequencies pass by as
    // unknown lines.
    if (startsNoCase(line, "VIBFREQ") && !r.isotopeChanged) {
      if (!lines.next(line)) break;
      const long modes = std::strtol(line.c_str(), nullptr, 10);
      // Each mode needs a line: a count the text cannot hold is malformed, not an allocation.
      if (modes < 0 || static_cast<size_t>(modes) > lines.remainingLines()) return -97;
      const size_t nm = static_cast<size_t>(modes);
      std::vector<float> disp;
      auto* labels = static_cast<char**>(std::calloc(std::max<size_t>(1, nm), sizeof(char*)));
      auto* freqs = static_cast<double*>(std::malloc(std::max<size_t>(1, nm) * sizeof(double)));
      if (!labels || !freqs) {
        std::free(labels);
        std::free(freqs);
        alertsOf(m).alert("An error occurred while trying to reserve memory for the vibration mode labels.",
                          2, 0);
        return -108;
      }
      disp.assign(nm * static_cast<size_t>(centres) * 3, 0.0f);
      // If the text ends early, the modes not reached keep an infinite frequency and a null label.
      for (size_t i = 0; i < nm; ++i) freqs[i] = kNoValue;
      for (size_t i = 0; i < nm && lines.next(line); ++i) {
        char* end = nullptr;
        freqs[i] = std::strtod(line.c_str(), &end);
        std::string lab = end;
        lab.erase(0, lab.find_first_not_of(" \t"));
        lab.erase(lab.find_last_not_of(" \t\r") + 1);
        // The text after the frequency is trimmed and given one blank on each side, so "1650.2
        // A1" is stored as " A1 ".
        labels[i] = ::strdup((" " + lab + " ").c_str());
      }
      // Both arrays belong to the chain from here on and must not be freed in this function.
      propDeclareString(molProps(m), "FREQ_LAB", static_cast<int>(nm), 1, labels);
      propDeclareValue(molProps(m), "FREQ_VAL", static_cast<int>(nm), 1, freqs);
      // Three values per centre from lines of up to nine; a new line whenever fewer than two
      // unused numbers remain on the current one.
      std::vector<double> cur;
      size_t used = 0;
      bool more = true;
      // Numbers left on a line carry over from one centre to the next and from one mode to the
      // next, so cur and used are not reset per mode.
      for (size_t mode = 0; mode < nm && more; ++mode)
        for (int c = 0; c < centres && more && s->centers[c]; ++c) {
          const CenterRecord* a = s->centers[c];
          // Skipped centres use up no numbers but keep their slot, which stays zero, so the index
          // still follows the centre's place in the structure.
          if (a->atomicNumber == 0 && isLigandPoint(a)) continue;
          if (cur.size() - used < 2) {
            if (!lines.next(line)) {
              more = false;
              break;
            }
            cur = numbersOf(line, 9);
            used = 0;
          }
          // With 3 centres, mode 1 and centre 2 start at (1 * 3 + 2) * 3 = 15. If only two numbers
          // are left, z keeps its zero.
          for (size_t k = 0; k < 3 && used < cur.size(); ++k)
            disp[(mode * static_cast<size_t>(centres) + static_cast<size_t>(c)) * 3 + k] = static_cast<float>(cur[used++]);
        }
      r.vibrations.displacements = std::move(disp);
      r.vibrations.modeCount = static_cast<int>(nm);
      r.vibrations.present = true;
      continue;
    }
    if (startsNoCase(line, "DIPOLE")) {
      if (!lines.next(line)) break;
      if (hasNan(line)) continue;
      const std::vector<double> v = numbersOf(line, 3);
      if (v.size() == 3) {
        for (int i = 0; i < 3; ++i) r.dipole.vector[i] = v[static_cast<size_t>(i)];
        r.dipole.present = true;
      }
    }
  }
  // Runs after the loop so that a text ending inside another block still gets its dipole finished;
  // without a dipole it returns at once.
  PropLoadDipoleOrientMatrix(r);
  return 0;
}

}  // namespace qv::documents

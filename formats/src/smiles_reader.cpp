/*
 * Turns SMILES text into atoms and links of a MoleculeRecord, and loads a stream of such lines,
 * one molecule per line, into a list. Parse walks the text with a shared cursor, pos_, on which
 * the token methods leave the next unread character. NewAtom gives each atom a scratchIndex, its
 * slot in hcount_, order_ and follows_, so those three must grow together. GetFromSmiles clears
 * this state, runs Parse, rejects rings left open, and only then sets bond types and works out
 * chirality from the recorded neighbour order. ReadSmilesFile reuses one reader for all its lines
 * and drops the entries that fail.
 */
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qv/formats/smiles.h"
#include "qv/molecule/lists.h"
#include "qv/formats/text.h"

using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;

namespace qv::formats {
namespace {

// Entries of three characters: a blank and the symbol padded with a blank.
constexpr const char* kOrganic = " B  C  N  O  F  P  S  CL BR I  ";
// Runs parallel to kOrganic: "Cl" is entry 7 there, and element 7 here is 17. A change to one
// table needs the same change to the other.
constexpr int kOrganicZ[] = {5, 6, 7, 8, 9, 15, 16, 17, 35, 53};
// The entry position is itself the atomic number, since "*" takes entry 0: H is 1, C is 6.
// Inserting, removing or reordering a symbol would shift the elements after it.
constexpr const char* kPeriodic =
    " *  H  HE LI BE B  C  N  O  F  NE NA MG AL SI P  S  CL AR K  CA SC TI V  CR MN FE CO NI CU ZN GA GE AS SE BR KR"
    " RB SR Y  ZR NB MO TC RU RH PD AG CD IN SN SB TE I  XE CS BA LA CE PR ND PM SM EU GD TB DY HO ER TM YB LU HF TA W "
    " RE OS IR PT AU HG TL PB BI PO AT RN FR RA AC TH PA U  NP PU AM CM BK CF ES FM MD NO LR";

// The entry position of a three-character key in a table, or -1.
int lookup(const char* table, const char key[3]) {
  const size_t n = std::strlen(table);
  // Stepping by three keeps a match aligned to whole entries, so a key can't match across the
  // border of two symbols.
  for (size_t i = 0; i + 3 <= n; i += 3)
    if (table[i] == key[0] && table[i + 1] == key[1] && table[i + 2] == key[2]) return static_cast<int>(i / 3);
  return -1;
}

char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
// The test of c comes first because strchr also finds the terminating zero, which would make the
// end of the text count as a bond symbol.
bool isBondSymbol(char c) { return c && std::strchr("~-=#!:\\/", c); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Codes 10 and 11 are stereo marks rather than bond orders, which AddLink splits up. 7 stands for
// a bond the text didn't type, the same value Bond and Ring use when no symbol is present.
int bondTypeOf(char c) {
  switch (c) {
    case '~': return 0;
    case '-': return 1;
    case '=': return 2;
    case '#': return 3;
    case '!': return 4;
    case ':': return 5;
    case '\\': return 10;
    case '/': return 11;
    default: return 7;
  }
}

}  // namespace

const char* CSmilesReader::ErrorText(int code) {
  switch (code) {
    case kSmilesSyntax: return "Syntax error.";
    case kSmilesEnded: return "Smiles string unexpectedly ended.";
    case kSmilesNoSymbol: return "Atomic symbol expected.";
    case kSmilesNoOpen: return "\"(\" expected.";
    case kSmilesNoClose: return "\")\" expected.";
    case kSmilesNoBracket: return "\"]\" expected.";
    case kSmilesUnexpectedClose: return "\")\" not expected.";
    case kSmilesNoBrace: return " \"}\" expected.";
    default: return "";
  }
}

// Returns the existing link unchanged if the two atoms are already joined, so the first type given
// wins. The marks "/" and "\" make a single bond that carries the mark in stereo. Null means the
// link couldn't be inserted.
LinkRecord* CSmilesReader::AddLink(MoleculeRecord* m, CenterRecord* a, CenterRecord* b, int type) {
  if (GetLink(a, b)) return GetLink(a, b);
  LinkRecord* l = insertLink(m, a, b, type == 10 || type == 11 ? 1 : type);
  if (l && (type == 10 || type == 11)) l->stereo = static_cast<unsigned>(type);
  return l;
}

// The two-then-one character lookup of an atom symbol in a table: the entry and the characters
// used, or -1.
int CSmilesReader::LookupSymbol(const char* table, int* used) const {
  // Case is folded for the lookup only. The cursor stays on the symbol, so NewAtom can still see
  // whether it was written in lower case.
  const char c = GetToken();
  int entry = -1;
  *used = 1;
  // Two characters are tried first, otherwise "Cl" would be read as carbon followed by a stray
  // "l". In "CC" the pair isn't in the table, and the single "C" is used.
  if (pos_ + 1 < text_.size()) {
    const char key[3] = {' ', up(c), up(At(pos_ + 1))};
    entry = lookup(table, key);
    if (entry >= 0) *used = 2;
  }
  if (entry < 0) {
    const char key[3] = {' ', up(c), ' '};
    entry = lookup(table, key);
  }
  return entry;
}

// Expects the cursor still on the symbol, because lower case selects the value 3 passed to
// insertAtom; it then moves past the used characters. The index is taken before the vectors grow,
// so the first atom gets 0.
int CSmilesReader::NewAtom(MoleculeRecord* m, CenterRecord** out, int z, int used, int hydrogens) {
  const char c = GetToken();
  *out = insertAtom(m, nullptr, z, std::islower(static_cast<unsigned char>(c)) ? 3 : 0, 0, 0, 0, 0);
  if (!*out) return kSmilesSyntax;
  (*out)->scratchIndex = static_cast<std::intptr_t>(hcount_.size());
  pos_ += static_cast<size_t>(used);
  hcount_.push_back(hydrogens);
  order_.emplace_back();
  follows_.push_back(0);
  return 0;
}

int CSmilesReader::OrganicSymbol(MoleculeRecord* m, CenterRecord** out) {
  if (!GetToken()) return kSmilesEnded;
  int used;
  const int entry = LookupSymbol(kOrganic, &used);
  if (entry < 0) return kSmilesNoSymbol;
  // -1 records that no hydrogen count was written, unlike the 0 a bracket atom starts with, where
  // absent hydrogens mean none.
  return NewAtom(m, out, kOrganicZ[entry], used, -1);
}

int CSmilesReader::Symbol(MoleculeRecord* m, CenterRecord** out) {
  if (!GetToken()) return kSmilesEnded;
  int used;
  const int z = LookupSymbol(kPeriodic, &used);
  if (z < 0) return kSmilesNoSymbol;
  return NewAtom(m, out, z, used, 0);
}

// "@" gives 1, "@@" gives 2, and each further "@" flips the value again.
int CSmilesReader::Chiral(CenterRecord* a) {
  if (GetToken() != '@') return 0;
  ++pos_;
  a->chirality = 1;
  if (GetToken() != '@') {
    // The blanks on both sides make only a whole two-letter class name match. In "[C@H]" the key
    // is " H] ", which isn't found, so the "H" is left for Atom to read as a hydrogen.
    const char key[4] = {' ', At(pos_), At(pos_ + 1), ' '};
    if (key[1] && key[2] && std::strstr(" TH AL SQ BP OH TB SP ", std::string(key, 4).c_str())) pos_ += 2;
    if (GetToken() >= '1' && GetToken() <= '9') ++pos_;
    return 0;
  }
  while (GetToken() == '@') {
    a->chirality = a->chirality == 1 ? 2 : 1;
    ++pos_;
  }
  return 0;
}

// Accepts repeated signs ("++" is 2), a magnitude ("-2") and a fraction ("+1/2"), skipping blanks
// between them. A character that doesn't fit the state ends the scan without an error; Atom then
// requires "]" there, so "+-" fails as a missing bracket.
int CSmilesReader::Charge(CenterRecord* a) {
  // States: 0 start, 1 single sign, 2 repeated sign, 3 magnitude, 4 after "/", 5 denominator.
  int state = 0, sign = 1, count = 0;
  long long n = 0, d = 0;
  for (;;) {
    const char c = GetToken();
    if (c == ' ' || c == '\t') {
      ++pos_;
      continue;
    }
    if ((c == '+' || c == '-') && (state == 0 || ((state == 1 || state == 2) && (c == '+') == (sign > 0)))) {
      if (state == 0) sign = c == '+' ? 1 : -1;
      state = state == 0 ? 1 : 2;
      ++count;
      ++pos_;
      continue;
    }
    if (isDigit(c) && (state == 1 || state == 3)) {
      // Clamping at INT_MAX keeps the accumulation from overflowing and the later cast to int
      // exact, also after the sign is applied.
      n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
      state = 3;
      ++pos_;
      continue;
    }
    if (c == '/' && state == 3) {
      state = 4;
      ++pos_;
      const char nx = GetToken();
      // Looks one character ahead, so "+1/]" is refused here. The end of the text passes, and Atom
      // reports it as an unexpected end.
      if (nx == '/' || (nx && !isDigit(nx) && nx != '+' && nx != '-' && nx != ' ' && nx != '\t')) return kSmilesSyntax;
      continue;
    }
    if (isDigit(c) && (state == 4 || state == 5)) {
      d = std::min<long long>(d * 10 + (c - '0'), INT_MAX);
      state = 5;
      ++pos_;
      continue;
    }
    break;
  }
  switch (state) {
    case 1:
    case 2: a->formalCharge = CFraction{sign * count, 1}; break;
    case 3:
    case 4: a->formalCharge = CFraction{static_cast<int>(sign * n), 1}; break;
    case 5:
      // A zero denominator is no charge the model can hold: the whole text is refused.
      if (d == 0) return kSmilesSyntax;
      a->formalCharge = CFraction{static_cast<int>(sign * n), static_cast<int>(d)};
      a->formalCharge.Normalize();
      break;
    default: break;
  }
  return 0;
}

// Reads one atom with its optional "{...}" ligand list. Bracket parts are taken in fixed order:
// mass, symbol, chirality, hydrogens, charge. For "[13C@H]" that gives mass 13, carbon, chirality
// 1 and one hydrogen.
int CSmilesReader::Atom(MoleculeRecord* m, CenterRecord** out) {
  const char c = GetToken();
  if (!c) return kSmilesEnded;
  int r;
  if (c != '[') {
    if ((r = OrganicSymbol(m, out))) return r;
    return Ligand(*out);
  }
  ++pos_;
  int mass = 0;
  // A leading zero isn't taken as a mass, so "[0C]" fails in Symbol with no atomic symbol found.
  if (GetToken() >= '1' && GetToken() <= '9') {
    long long v = 0;
    while (isDigit(GetToken())) v = std::min<long long>(v * 10 + (text_[pos_++] - '0'), 100000);
    mass = static_cast<int>(v);
  }
  if ((r = Symbol(m, out))) return r;
  CenterRecord* a = *out;
  if (mass) a->massNumber = mass;
  Chiral(a);
  if (GetToken() == 'H') {
    ++pos_;
    int h = 1;
    if (isDigit(GetToken())) h = text_[pos_++] - '0';
    // back() is this atom's slot, since Symbol has just pushed it through NewAtom. "H" alone means
    // 1, and a count is a single digit.
    hcount_.back() = h;
  }
  if ((r = Charge(a))) return r;
  if (!GetToken()) return kSmilesEnded;
  if (GetToken() != ']') return kSmilesNoBracket;
  ++pos_;
  return Ligand(a);
}

// Collects (number, atom) pairs from a list such as "{1,2}"; the links are made later by
// GenPendingLigands. A repeated pair is kept once, and an empty "{}" is a syntax error.
int CSmilesReader::Ligand(CenterRecord* a) {
  if (GetToken() != '{') return 0;
  ++pos_;
  for (;;) {
    if (!GetToken()) return kSmilesEnded;
    if (!isDigit(GetToken())) return kSmilesSyntax;
    long long v = 0;
    while (isDigit(GetToken())) v = std::min<long long>(v * 10 + (text_[pos_++] - '0'), INT_MAX);
    const std::pair<int, CenterRecord*> e{static_cast<int>(v), a};
    if (std::find(ligands_.begin(), ligands_.end(), e) == ligands_.end()) ligands_.push_back(e);
    const char c = GetToken();
    if (!c) return kSmilesEnded;
    if (c == '}') {
      ++pos_;
      return 0;
    }
    if (c != ',') return kSmilesNoBrace;
    ++pos_;
  }
}

// Joins each listed "*" atom by zero-order links to the other atoms that share its number: a
// "[*]{1}" and two "C{1}" give two links. The GetLink test prevents a second link when two "*"
// atoms share a number or a pair shares several numbers.
void CSmilesReader::GenPendingLigands(MoleculeRecord* m) {
  for (const auto& [number, point] : ligands_) {
    if (point->atomicNumber != 0) continue;
    point->hybrid = 7;
    for (const auto& [other, atom] : ligands_)
      if (other == number && atom != point && !GetLink(atom, point)) insertLink(m, atom, point, 0);
  }
  ligands_.clear();
}

int CSmilesReader::Bond() {
  const char c = GetToken();
  // A dative bond, "->" or "<-" (a ligand's lone pair given to a metal), is a zero-order bond.
  if ((c == '-' && At(pos_ + 1) == '>') || (c == '<' && At(pos_ + 1) == '-')) {
    pos_ += 2;
    return 0;
  }
  if (!isBondSymbol(c)) return 7;
  ++pos_;
  return bondTypeOf(c);
}

// Reads the closures directly after an atom, several in a row if present: "12" is rings 1 and 2,
// "%12" is ring 12. The first use of a number opens it, the second bonds the two atoms and frees
// the number for reuse.
int CSmilesReader::Ring(MoleculeRecord* m, CenterRecord* atom) {
  for (;;) {
    const size_t start = pos_;
    int type = 7;
    if (isBondSymbol(GetToken())) {
      type = bondTypeOf(GetToken());
      ++pos_;
      if (isBondSymbol(GetToken())) return kSmilesSyntax;
    }
    int number;
    if (isDigit(GetToken())) {
      number = text_[pos_++] - '0';
    } else if (GetToken() == '%') {
      ++pos_;
      if (!GetToken()) return kSmilesEnded;
      if (!isDigit(GetToken())) return kSmilesSyntax;
      const int first = text_[pos_++] - '0';
      if (!GetToken()) return kSmilesEnded;
      if (!isDigit(GetToken())) return kSmilesSyntax;
      number = 10 * first + (text_[pos_++] - '0');
    } else {
      // Rewinding also lets Bond see the whole of "->", whose "-" was consumed above.
      pos_ = start;  // a bond symbol without a digit belongs to the chain
      return 0;
    }
    auto it = rings_.find(number);
    if (it == rings_.end()) {
      // The placeholder -(2 + number) holds the partner's position until it is known; -1 is
      // already taken by the bracket hydrogen, so ring 0 becomes -2. In "C1CCCCC1" atom 0 notes
      // -3, then 1, and the closure turns this into 5, 1.
      rings_.emplace(number, Pending{atom, type});
    NoteNeighbour(atom, -(2 + number));
      continue;
    }
    if (it->second.atom == atom) return kSmilesRingOnItself;
    // A symbol at the closing digit takes precedence over the one at the opening digit.
    int t = type != 7 ? type : it->second.type;
    if (t == 10 || t == 11) t = 1;  // a ring-closure stereo mark types no bond
    if (!AddLink(m, it->second.atom, atom, t)) return kSmilesSyntax;
    // The opening atom names its partner where its digit stood; the closing one here.
    for (long& e : order_[static_cast<size_t>(it->second.atom->scratchIndex)])
      if (e == -(2 + number)) e = static_cast<long>(atom->scratchIndex);
    NoteNeighbour(atom, static_cast<long>(it->second.atom->scratchIndex));
    rings_.erase(it);
  }
}

// The chain, branch and part structure with an explicit stack of branch atoms.
void CSmilesReader::NoteNeighbour(const CenterRecord* atom, long entry) {
  // The order of the calls is the data here: chirality is later read from the sequence of entries.
  // Non-negative entries are atom indices, -1 is the bracket hydrogen, and lower values are open
  // rings.
  const auto i = static_cast<size_t>(atom->scratchIndex);
  if (i < order_.size()) order_[i].push_back(entry);
}

// Each round of the outer loop reads one atom and bonds it to prev; the inner loop then finds what
// the next atom attaches to. In "CC(=O)O" the "(" pushes atom 1, and ")" makes it current again,
// so the last oxygen bonds to atom 1 too.
int CSmilesReader::Parse(MoleculeRecord* m) {
  std::vector<CenterRecord*> branches;
  CenterRecord* prev = nullptr;
  int bondType = 0;
  for (;;) {
    CenterRecord* atom = nullptr;
    int r = Atom(m, &atom);
    if (r) return r;
    if (prev && !AddLink(m, prev, atom, bondType)) return kSmilesSyntax;
    if (prev) {
      follows_[static_cast<size_t>(atom->scratchIndex)] = 1;
      NoteNeighbour(prev, static_cast<long>(atom->scratchIndex));
      NoteNeighbour(atom, static_cast<long>(prev->scratchIndex));
    }
    // Neighbours are noted in the order the text names them: preceding atom, bracket hydrogen,
    // ring closures, then branches and chain. Moving this below Ring would change the handedness
    // read from "@".
    if (hcount_[static_cast<size_t>(atom->scratchIndex)] > 0) NoteNeighbour(atom, -1);
    if ((r = Ring(m, atom))) return r;
    CenterRecord* cur = atom;
    for (;;) {  // what follows an atom
      const char c = GetToken();
      if (!c) {
        if (!branches.empty()) return kSmilesEnded;
        GenPendingLigands(m);
        return 0;
      }
      if (c == ')') {
        if (branches.empty()) return kSmilesUnexpectedClose;
        ++pos_;
        cur = branches.back();
        branches.pop_back();
        continue;
      }
      if (c == '(') {
        ++pos_;
        if (!GetToken()) return kSmilesEnded;
        branches.push_back(cur);
        if (GetToken() == '(') continue;  // a branch that opens with a branch
        bondType = Bond();
        prev = cur;
        break;
      }
      if (c == '.' || c == ';') {
        // Ligand numbers are resolved at "." and so can be reused after it, while ";" keeps them
        // pending so they can join atoms of both parts. Ring numbers stay open across either.
        if (c == '.') GenPendingLigands(m);
        ++pos_;
        prev = nullptr;
        bondType = 0;
        break;
      }
      bondType = Bond();
      prev = cur;
      break;
    }
  }
}

// Returns 0 or an error code. The molecule is emptied first, so after a failure it may hold a
// partly read structure for the caller to discard. Empty text succeeds with no atoms. The position
// is set only for errors from Parse and stays 0 for unmatched rings.
int CSmilesReader::GetFromSmiles(MoleculeRecord* m, const std::string& smiles, std::string& error,
                                 int* position) {
  error.clear();
  if (position) *position = 0;
  freeMoleculeData(m);
  if (initMolecule(m, 0) != 0) return kSmilesSyntax;
  text_ = smiles;
  pos_ = 0;
  rings_.clear();
  ligands_.clear();
  hcount_.clear();
  order_.clear();
  follows_.clear();
  if (text_.empty()) return 0;
  const int r = Parse(m);
  if (r) {
    if (position) *position = static_cast<int>(pos_);
    error = ErrorText(r);
    return r;
  }
  if (!rings_.empty()) {
    error = "Ring closure code ";
    for (const auto& [number, p] : rings_) error += "\"" + std::to_string(number) + "\" ";
    error += "not matched.";
    // The pending entries point to atoms of this molecule, so they aren't kept beyond the call.
    rings_.clear();
    return kSmilesRingOpen;
  }
  // The neighbour order of each chiral atom, its bracket hydrogen resolved once it exists.
  const int parsed = static_cast<int>(order_.size());
  GrowCycles(m);
  SetSmilesBondTypes(m, hcount_);
  std::vector<std::vector<CenterRecord*>> chiralOrder(static_cast<size_t>(parsed));
  for (int i = 0; i < parsed; ++i) {
    // Relies on the parsed atoms keeping their places at the front of centers, with grown
    // hydrogens behind them; only then is a scratchIndex still valid here.
    CenterRecord* a = m->mainStructure->centers[i];
    if (!a->chirality) continue;
    for (long e : order_[static_cast<size_t>(i)]) {
      CenterRecord* n = nullptr;
      if (e >= 0 && e < parsed) n = m->mainStructure->centers[e];
      else if (e == -1)  // the hydrogens grown for the bracket come after the parsed atoms
        for (int k = parsed; k < m->mainStructure->centerCount && !n; ++k)
          if (IsCenterNeighbor(m->mainStructure->centers[k], a)) n = m->mainStructure->centers[k];
      if (n) chiralOrder[static_cast<size_t>(i)].push_back(n);
    }
    // Three bonds around S, Se, P or As: the lone pair is the fourth, where a hydrogen would be
    // named (right after the atom the text comes from, else first).
    auto& order = chiralOrder[static_cast<size_t>(i)];
    const int z = a->atomicNumber;
    // The lone pair is stored as a null entry. In "C[S@](=O)N" the sulfur's order 0, 2, 3 becomes
    // 0, null, 2, 3; if the text began with the sulfur, null would come first.
    if (order.size() == 3 && a->linkCount == 3 && (z == 16 || z == 34 || z == 15 || z == 33))
      order.insert(order.begin() + (follows_[static_cast<size_t>(i)] ? 1 : 0), nullptr);
  }
  if (geometry_) GenerateSmilesXYZ(m, chiralOrder);
  ForceAromatic(m);
  verifyFragments(m);
  return 0;
}

// Makes two passes: one counts lines for the limit and the progress display, the other reads after
// a rewind. ReadString gives 0 at the end and a negative value for a line that is too long.
// Molecules already added stay in the list if a later step returns early.
int ReadSmilesFile(MolList& list, CStream& st, int* skipped) {
  if (skipped) *skipped = 0;
  constexpr int kMostEntries = 1000;
  std::string line;
  int lines = 0, r;
  while ((r = st.ReadString(line)) != 0) ++lines;
  if (lines > kMostEntries) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "This SMILES file contains %d entries, which is too large for a practical list. Please use a text "
                  "editor to limit it to less than %d entries.",
                  lines, kMostEntries);
    list.Alerts().alert(text, 1, 0);
    return kErrCancelled;
  }
  st.Rewind();
  MoleculeList* target = list.TargetList();
  int read = 0, failed = 0, entry = 0, tooLong = 0, unread = 0;  // unread: failed entries not blank
  bool skipAll = false;
  CSmilesReader reader;
  while ((r = st.ReadString(line)) != 0) {
    // A line too long for the reader is a problem entry like one that does not parse.
    std::string smiles, name, error;
    int at = 0;
    if (r > 0) {
      const size_t end = line.find_first_of(" \t");
      smiles = line.substr(0, end);
      // Skips a heading line in any case. No valid entry is lost, because "M" isn't an organic
      // symbol and such a word can't parse.
      if (StartsWithNoCase(smiles, "smiles")) continue;
      name = end == std::string::npos ? "" : std::string(Trim(line.substr(end)));
    } else {
      error = "The line is too long.";
      ++tooLong;
    }
    if (name.empty()) name = smiles;
    const std::string message = "Reading item \"" + name + "\"";
    list.Status().listProgress(target, message.c_str(), entry, lines);
    MoleculeRecord* m = list.Add();
    if (!m) return kErrNoMemory;
    // The test of r comes first so that an overlong line never reaches the reader. The atom count
    // turns a blank line, which parses without error, into a failed entry.
    const bool ok = r > 0 && reader.GetFromSmiles(m, smiles, error, &at) == 0 && m->mainStructure->centerCount > 0;
    list.Status().listProgress(target, message.c_str(), ++entry, lines);
    if (!ok) {
      // The record was added before parsing, so it has to be removed on failure.
      list.DropLast();
      ++failed;
      // Blank lines count as failed but not as unread, which lets the final status tell a file of
      // blank lines from one whose entries didn't parse.
      if (r < 0 || !smiles.empty()) ++unread;
      if (skipAll) continue;
      const std::string what = "There were problems parsing the SMILES string for " + name + ":";
      const std::string detail = smiles + "\nPosition [" + std::to_string(at) + "]: " + error;
      const int button = list.Alerts().threeButtonQuestion(what.c_str(), detail.c_str(), "Skip", "Cancel",
                                                           "Skip All Problems");
      if (button == 3) return kErrCancelled;
      if (button == 2) skipAll = true;
      continue;
    }
    if (!target) {
      SetMoleculeName(m, name.c_str());
    } else if (reserveLabel(&target->labels, name.c_str())) {
      MoleculeCopyName(m, name.c_str());
    } else if (char* fresh = LabelGetNextFreeString(&target->labels, "M")) {
      MoleculeSetName(m, fresh);
    }
    ++read;
  }
  if (skipped) *skipped = failed;
  // Entries that were there but did not read are no empty file.
  if (!read) return unread == 0 ? kErrNothingRead : unread == tooLong ? kErrLineTooLong : kErrNoEntry;
  if (skipAll && failed > 0) {
    char text[128];
    std::snprintf(text, sizeof text, "%d SMILES entries had problems, and were skipped.", failed);
    list.Alerts().alert(text, 0, 0);
  }
  return kStatusOk;
}

}  // namespace qv::formats

/*
 * Reads and writes MDL molfiles and SD files with V2000 or V3000 connection tables. Reading goes
 * from three header lines to the counts line, which picks the table version, then through atoms,
 * bonds and properties into a MoleculeRecord; the data items that follow are collected separately.
 * Bonds refer to atoms by their 1-based place, so atoms have to come first. On the way out,
 * WriteMolfile numbers the atoms and lists the bonds in number_, written_ and writtenOrder_, and
 * both table writers work from those. Read failures stay as flags on the reader, which
 * ReadSDFileAll turns into a status.
 */
#include "qv/formats/mdl.h"

#include <algorithm>
#include <cstring>

#include "qv/formats/isis.h"
#include "qv/formats/macromodel.h"
#include "qv/formats/smiles.h"
#include "qv/formats/text.h"

using qv::molecule::CFraction;
using qv::molecule::CenterElementToAtomicNumber;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::elementSymbol;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kUnsetCharge;
using qv::molecule::kLinkZero;

namespace qv::formats {
namespace {

// Indexed by the atom block's charge code: 1 to 3 give +3 to +1, 5 to 7 give -1 to -3, and 0 and 4
// give no charge. WriteCTABV2 inverts this as 4 - q, so the two have to change together.
constexpr int kChargeOfCode[8] = {0, 3, 2, 1, 0, -1, -2, -3};
// Indexed by the file's bond type. Aromatic is 4 in the file but 5 in the model; type 0 and the
// query types 5 to 8 fall back to single.
constexpr int kReadBond[9] = {1, 1, 2, 3, 5, 1, 1, 1, 1};
// Indexed by the V2000 stereo field: 1 becomes a wedge (1) and 6 a hash (2); the other values are
// read as no stereo.
constexpr int kWedgeOfStereo[10] = {0, 1, 0, 0, 0, 0, 2, 0, 0, 0};
// Indexed by the model's bond type; it reverses kReadBond for 1, 2, 3 and 5 and gives single for
// the rest.
constexpr int kWriteBond[8] = {1, 1, 2, 3, 1, 4, 1, 1};

int centerCount(const MoleculeRecord* m) { return m->mainStructure ? m->mainStructure->centerCount : 0; }

// File atom numbers count from 1, centers from 0. Zero, a number past the last atom or a molecule
// without a structure gives null, on which callers pass over a bond or stop reading a property
// line.
CenterRecord* atomAt(MoleculeRecord* m, int number) {
  return number >= 1 && number <= centerCount(m) ? m->mainStructure->centers[number - 1] : nullptr;
}

// Hydrogens with one single bond are terminal open valences; the rest get the deduced kind.
void assignAtomKinds(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    // Both conditions matter: a bridging hydrogen, with two bonds, goes to CenterDeduceType like
    // any heavier atom.
    if (a->atomicNumber == 1 && GetCenterBondProfile(a) == 16) {
      a->hybrid = 1;
      a->flags |= kCenterOpenValence;
    } else {
      a->hybrid = CenterDeduceType(a);
    }
  }
}

int elementOf(std::string_view symbol) {
  const std::string s(Trim(symbol));
  // A blank symbol gives element 0, the same value the writers leave out as having no element.
  if (s.empty()) return 0;
  return CenterElementToAtomicNumber(s.c_str());
}

// A read line, upper-cased when asked; false at the end or past the line limit.
bool nextLine(CStream& st, std::string& line, bool& failed) {
  // Zero means the text has ended and a negative result that the line failed. The failure is
  // latched in the caller's flag, since the false returned here looks the same for both.
  const int r = st.ReadString(line);
  if (r < 0) failed = true;
  if (r <= 0) return false;
  line.assign(TrimRight(line));
  return true;
}

}  // namespace

// Type 9, a coordination bond (a ligand's lone pair given to a metal), is a zero-order bond:
// read as single it would put a fifth bond on an ammine's nitrogen.
int MdlBondToModel(int t) { return t == 9 ? kLinkZero : t >= 0 && t <= 8 ? kReadBond[t] : kReadBond[0]; }
// A zero-order bond comes out as 1 here; WriteCTABV3 tests for type 0 itself and writes 9 instead.
int ModelBondToMdl(int t) { return t >= 0 && t <= 7 ? kWriteBond[t] : 1; }

// The time is taken once, so the records written through one object carry the same stamp.
CMDLsd::CMDLsd() {
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &stamp);
}

// Takes the title, program and comment lines; fewer than three fail the record. An empty title
// leaves name as the caller had it, and the comment line is read just to step over it.
bool CMDLsd::ReadHeader(CStream& st, MoleculeRecord*, std::string& name) {
  std::string l1, l2, l3;
  if (!nextLine(st, l1, readFailed_) || !nextLine(st, l2, readFailed_) || !nextLine(st, l3, readFailed_))
    return false;
  if (!l1.empty()) name = l1;
  // The padding makes the line at least 25 characters long, because compare throws when its start
  // lies past the end of the string. The dimension code stands in columns 21-22, which is offset
  // 20.
  l2.append(25, ' ');
  if (l2.compare(20, 2, "2D") == 0) dimension = 2;
  return true;
}

bool CMDLsd::ReadMolfile(CStream& st, MoleculeRecord* m, std::string& name) {
  if (!ReadHeader(st, m, name)) return false;
  std::string counts;
  if (!nextLine(st, counts, readFailed_)) return false;
  // Columns are 1-based and inclusive, so 35 to 39 are the five characters of the version mark.
  // Any other text there, or none, is read as V2000.
  if (Upper(Columns(counts, 35, 39)) == "V3000") return ReadCTABV3(st, m);
  return ReadCTABV2(st, m, counts) == 1;
}

// Returns 1 only when "M  END" is reached. Atoms and bonds added before a failure stay in the
// molecule, so the caller has to discard it.
int CMDLsd::ReadCTABV2(CStream& st, MoleculeRecord* m, const std::string& counts) {
  if (counts.size() < 7) return 0;
  const int na = IntOr(Columns(counts, 1, 3), 0), nb = IntOr(Columns(counts, 4, 6), 0);
  if (na < 0 || nb < 0) return 0;
  std::string line;
  for (int i = 0; i < na; ++i) {
    if (!nextLine(st, line, readFailed_)) return 0;
    // Checked before conversion, as DoubleOr is given 0 as its fallback for unreadable fields. The
    // flag lets ReadSDFileAll report a bad coordinate rather than a generally bad record.
    if (IsNonFiniteNumber(Columns(line, 1, 10)) || IsNonFiniteNumber(Columns(line, 11, 20)) ||
        IsNonFiniteNumber(Columns(line, 21, 30))) {
      badCoordinate_ = true;
      st.NoteBadLine();
      return 0;
    }
    const double x = DoubleOr(Columns(line, 1, 10), 0), y = DoubleOr(Columns(line, 11, 20), 0),
                 z = DoubleOr(Columns(line, 21, 30), 0);
    const int element = elementOf(Columns(line, 32, 34));
    const int massDiff = IntOr(Columns(line, 35, 36), 0);
    const int code = IntOr(Columns(line, 37, 39), 0);
    CenterRecord* a = insertAtom(m, nullptr, element, 0, 0, x, y, z);
    if (!a) return 0;
    if (code >= 0 && code <= 7 && kChargeOfCode[code] != 0) a->formalCharge = CFraction{kChargeOfCode[code], 1};
    // The field holds a difference from the default mass, the model an absolute number: +1 on a
    // default of 12 stores 13. A later ISO line overwrites it.
    if (element > 0 && massDiff != 0) a->massNumber = defaultMassNumber(element) + massDiff;
  }
  for (int i = 0; i < nb; ++i) {
    if (!nextLine(st, line, readFailed_)) return 0;
    CenterRecord* a = atomAt(m, IntOr(Columns(line, 1, 3), 0));
    CenterRecord* b = atomAt(m, IntOr(Columns(line, 4, 6), 0));
    // Bonds with an unknown end, from an atom to itself or between an already bonded pair are
    // passed over without failing the record; of duplicates, the first one counts.
    if (!a || !b || a == b || GetLink(a, b)) continue;
    LinkRecord* l = insertLink(m, a, b, MdlBondToModel(IntOr(Columns(line, 7, 9), 0)));
    if (!l) return 0;
    const int stereo = IntOr(Columns(line, 10, 12), 0);
    l->stereo = static_cast<unsigned>(stereo >= 0 && stereo <= 9 ? kWedgeOfStereo[stereo] : 0);
  }
  // The kinds depend on the bonds of each atom, so this has to wait until the bond block is done.
  assignAtomKinds(m);
  // True while the atom block's charges still count. It is cleared once, so a second CHG line adds
  // to the first instead of wiping its charges.
  bool blockCharges = true;
  while (nextLine(st, line, readFailed_)) {
    const std::string u = Upper(line);
    // A charge or radical line makes the property block the whole account of the charges: the
    // atom block's charge codes no longer count.
    if (blockCharges && (u.rfind("M  CHG", 0) == 0 || u.rfind("M  RAD", 0) == 0)) {
      blockCharges = false;
      for (int i = 0; i < centerCount(m); ++i) m->mainStructure->centers[i]->formalCharge = CFraction{kUnsetCharge, 1};
    }
    if (u.rfind("M  CHG", 0) == 0) ReadCHG(m, u);
    else if (u.rfind("M  ISO", 0) == 0) ReadISO(m, u);
    else if (u == "M  END") return 1;
  }
  // The text ended, or a line failed, before "M  END", so the table counts as incomplete.
  return 0;
}

// Each entry takes eight columns after the count in columns 7-9. For k = 1 the atom number is in
// columns 19-21 and the charge in 23-25. At most eight entries are taken, whatever the count says.
void CMDLsd::ReadCHG(MoleculeRecord* m, const std::string& line) {
  const int n = std::min(IntOr(Columns(line, 7, 9), 0), 8);
  for (int k = 0; k < n; ++k) {
    CenterRecord* a = atomAt(m, IntOr(Columns(line, 11 + 8 * k, 13 + 8 * k), 0));
    // An atom number outside the table ends the line; the entries before it keep their effect.
    if (!a) break;
    a->formalCharge = CFraction{IntOr(Columns(line, 15 + 8 * k, 17 + 8 * k), 0), 1};
  }
}

// Same column layout as ReadCHG, but the values are absolute mass numbers, not differences.
void CMDLsd::ReadISO(MoleculeRecord* m, const std::string& line) {
  const int n = std::min(IntOr(Columns(line, 7, 9), 0), 8);
  for (int k = 0; k < n; ++k) {
    CenterRecord* a = atomAt(m, IntOr(Columns(line, 11 + 8 * k, 13 + 8 * k), 0));
    if (!a) break;
    a->massNumber = IntOr(Columns(line, 15 + 8 * k, 17 + 8 * k), 0);
  }
}

// Splits one V30 line into tokens_, starting after the seven characters of "M  V30 ". Returns 1
// when the line continues on the next one, else 0. Brackets and '=' become tokens of their own, so
// CHG=-1 gives three: CHG, = and -1. tokenState_ is 0 outside quotes, 1 inside, and 2 just after a
// quote that may either close the text or be the first of a doubled pair.
int CMDLsd::Lexical(const std::string& line) {
  auto flush = [&] {
    if (!token_.empty()) tokens_.push_back(token_);
    token_.clear();
  };
  const size_t n = line.size();
  size_t end = n;
  int result = 0;
  // A final '-' marks a continuation and is not part of the text.
  if (n > 7 && line[n - 1] == '-') {
    end = n - 1;
    result = 1;
  }
  for (size_t i = 7; i < end; ++i) {
    const char c = line[i];
    if (tokenState_ == 1) {
      token_ += c;
      if (c == '"') tokenState_ = 2;
      continue;
    }
    if (tokenState_ == 2) {
      if (c == '"') {  // a doubled quote continues the quoted text
        token_ += c;
        tokenState_ = 1;
        continue;
      }
      tokenState_ = 0;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      flush();
    } else if (c == '"') {
      flush();
      token_ += c;
      tokenState_ = 1;
    } else if (c == '(' || c == ')' || c == '=') {
      flush();
      tokens_.emplace_back(1, c);
    } else {
      token_ += c;
    }
  }
  // On a continued line token_ and tokenState_ are left as they are, so a word or a quoted text
  // split over two lines is joined again.
  if (result == 0) {
    flush();
    tokenState_ = 0;
  }
  return result;
}

// Works on one whole logical line, already upper-cased. Atom lines hold number, symbol, x, y, z
// and then options; bond lines hold number, type and the two atoms. Lines outside both blocks,
// such as COUNTS, have no effect.
void CMDLsd::Parse(MoleculeRecord* m) {
  const size_t n = tokens_.size();
  if (n < 2) return;
  if (tokens_[0] == "BEGIN" || tokens_[0] == "END") {
    const bool begin = tokens_[0] == "BEGIN";
    // Any BEGIN or END sets both flags anew, so END ATOM closes the atom block without being named
    // here.
    inAtoms_ = begin && tokens_[1] == "ATOM";
    inBonds_ = begin && tokens_[1] == "BOND";
    return;
  }
  if (inAtoms_ && n > 4) {
    if (IsNonFiniteNumber(tokens_[2]) || IsNonFiniteNumber(tokens_[3]) || IsNonFiniteNumber(tokens_[4])) {
      badCoordinate_ = true;
      return;
    }
    const int element = elementOf(tokens_[1]);
    int charge = kUnsetCharge, mass = 0;
    // Options are found by the '=' after their key. In "1 C 0 0 0 0 CHG=-1" the key is token 6,
    // the sign 7 and the value 8, and the bound i + 2 < n keeps the value inside the list.
    for (size_t i = 5; i + 2 < n; ++i) {
      if (tokens_[i + 1] != "=") continue;
      if (tokens_[i] == "CHG") charge = IntOr(tokens_[i + 2], 0);
      else if (tokens_[i] == "MASS") mass = IntOr(tokens_[i + 2], 0);
    }
    CenterRecord* a = insertAtom(m, nullptr, element, 0, 0, DoubleOr(tokens_[2], 0), DoubleOr(tokens_[3], 0),
                            DoubleOr(tokens_[4], 0));
    if (!a) return;
    a->formalCharge = CFraction{charge, 1};
    if (mass != 0) a->massNumber = mass;
  } else if (inBonds_ && n > 3) {
    CenterRecord* a = atomAt(m, IntOr(tokens_[2], 0));
    CenterRecord* b = atomAt(m, IntOr(tokens_[3], 0));
    if (!a || !b || a == b || GetLink(a, b)) return;
    LinkRecord* l = insertLink(m, a, b, MdlBondToModel(IntOr(tokens_[1], 0)));
    for (size_t i = 4; l && i + 2 < n; ++i)
      if (tokens_[i] == "CFG" && tokens_[i + 1] == "=") {
        const int cfg = IntOr(tokens_[i + 2], 0);
        // V3000 marks a hash with 3 where V2000 uses 6; both are stored as 2.
        l->stereo = cfg == 1 ? 1u : cfg == 3 ? 2u : 0u;  // wedge, hash
      }
  }
}

bool CMDLsd::ReadCTABV3(CStream& st, MoleculeRecord* m) {
  // Clears what an earlier table may have left behind, such as an open quote or a half-read token.
  inAtoms_ = inBonds_ = 0;
  tokens_.clear();
  token_.clear();
  tokenState_ = 0;
  std::string line;
  bool continued = false;
  while (nextLine(st, line, readFailed_)) {
    const std::string u = Upper(line);
    if (u.rfind("M  END", 0) == 0) {
      assignAtomKinds(m);
      return true;
    }
    if (u.rfind("M  V30 ", 0) != 0) continue;
    // Tokens are kept while a line continues, and Parse sees them only when the last piece has
    // arrived.
    if (!continued) tokens_.clear();
    continued = Lexical(u) == 1;
    if (!continued) Parse(m);
    // Parse returns nothing, so a non-finite coordinate comes back through this flag.
    if (badCoordinate_) {
      st.NoteBadLine();
      return false;
    }
  }
  assignAtomKinds(m);
  return false;
}

// Makes a cell rule of a text, with a backslash before quotes and backslashes: it's becomes
// ='it\'s'. nameFromRule undoes this.
std::string CMDLsd::MakeRule(const std::string& value) {
  std::string r = "='";
  for (char c : value) {
    if (c == '\'' || c == '\\') r += '\\';
    r += c;
  }
  r += '\'';
  return r;
}

// Reads the data items up to "$$$$" or the end of the text. A line starting with '>' opens an
// item, named by what stands between '<' and '>', and a blank line closes it. Items without a name
// or a value are not stored.
int CMDLsd::ReadMolfileData(CStream& st, std::vector<SDItem>* items) {
  std::string line, name, value;
  bool inItem = false;
  auto endItem = [&] {
    if (inItem && !name.empty() && !value.empty() && items) items->push_back({name, MakeRule(value)});
    inItem = false;
    name.clear();
    value.clear();
  };
  for (;;) {
    const int r = st.ReadString(line);
    // A failed line is noted and reading goes on towards the end of the record; ReadSDfile checks
    // the flag afterwards.
    if (r < 0) {
      readFailed_ = true;
      continue;
    }
    if (r == 0) break;
    if (line.rfind("$$$$", 0) == 0) break;
    if (!line.empty() && line[0] == '>') {
      endItem();
      inItem = true;
      const size_t lt = line.find('<');
      const size_t gt = lt == std::string::npos ? lt : line.find('>', lt + 1);
      if (lt != std::string::npos && gt != std::string::npos) name = line.substr(lt + 1, gt - lt - 1);
      continue;
    }
    const std::string_view t = TrimRight(line);
    if (t.empty()) {
      endItem();
      continue;
    }
    // The lines of one value are joined with nothing between them.
    if (inItem) value += t;
  }
  endItem();
  return 1;
}

namespace {
// The name in a cell rule "='...'" with its backslash escapes; false when it does not scan.
bool nameFromRule(const std::string& rule, std::string& out) {
  if (rule.size() < 2 || rule[0] != '=' || rule[1] != '\'') return false;
  out.clear();
  for (size_t i = 2; i < rule.size(); ++i) {
    if (rule[i] == '\\') {
      // A backslash may stand only before a backslash or a quote; anything else, or the end of the
      // text, makes the scan fail.
      if (i + 1 >= rule.size() || (rule[i + 1] != '\\' && rule[i + 1] != '\'')) return false;
      out += rule[++i];
    } else if (rule[i] == '\'') {
      return true;
    } else {
      out += rule[i];
    }
  }
  return false;
}
}  // namespace

// Reads one record. The items go to a local list first, because an untitled record looks for its
// name among them, and items is filled only on success.
bool CMDLsd::ReadSDfile(CStream& st, MoleculeRecord* m, std::string& name, std::vector<SDItem>* items) {
  std::string header;
  if (!ReadMolfile(st, m, header) || readFailed_) return false;
  std::vector<SDItem> local;
  ReadMolfileData(st, &local);
  if (readFailed_) return false;
  name = header;
  if (header.empty()) {
    const SDItem* found = nullptr;
    // The order sets the preference: "name" is tried only when no item is called "product_name".
    // The match is exact in case.
    for (const char* key : {"product_name", "name"}) {
      for (const SDItem& it : local)
        if (it.name == key) {
          found = &it;
          break;
        }
      if (found) break;
    }
    std::string n;
    if (found && nameFromRule(found->rule, n)) name = n;
  }
  if (items) *items = std::move(local);
  return true;
}

// Each molecule is added to the list before it is read and dropped again if its record fails. Once
// a record has been read, a later failing one ends the reading with success, except that a bad
// coordinate is reported at any point.
int ReadSDFileAll(CStream& st, MolList& list, bool drawingsIn3D) {
  int read = 0;
  while (!st.RestIsBlank()) {
    MoleculeRecord* m = list.Add();
    if (!m) return kErrNoMemory;
    // A new reader for each record, so the failure flags and the dimension of one do not carry
    // over to the next.
    CMDLsd reader;
    std::string name;
    const size_t start = st.Position();
    if (!reader.ReadSDfile(st, m, name, &list.Items(list.Count() - 1))) {
      list.DropLast();
      if (reader.BadCoordinate()) return kErrBadCoordinate;
      if (read) return kStatusOk;
      if (reader.LineTooLong()) return kErrRead;
      st.NoteBadLine();
      // A CR alone ends a line for the reader: inside a title it shifts every line after it.
      const std::string_view record = std::string_view(st.Text()).substr(start, st.Position() - start);
      for (size_t cr = record.find('\r'); cr != std::string_view::npos; cr = record.find('\r', cr + 1))
        if (cr + 1 >= record.size() || record[cr + 1] != '\n') return kErrStrayReturn;
      return kErrBadRecord;
    }
    AdoptFileName(m, name, list.TargetList());
    const bool flat = drawingsIn3D && reader.dimension == 2;
    // Scaling comes before the finishing steps and the 3D build after them.
    if (flat) CMDLskc::AutoScale(m->mainStructure);
    FinishForeignMolecule(m);
    if (flat) Generate3D(m, true);
    ++read;
    // With a sink set, Pass frees the molecule, so m must not be used after this.
    if (int status = list.Pass()) return status;
  }
  return read ? kStatusOk : kErrNothingRead;
}

// ---- writing ---------------------------------------------------------------------------------

void CMDLsd::LineInit(const char* type, int maxEntries) {
  // Starts a new kind of property line and throws away entries not yet written, so LineEnd has to
  // come before the next call.
  linePrefix_ = std::string("M  ") + type;
  lineMax_ = maxEntries;
  lineCount_ = 0;
  lineEntries_.clear();
}

// Writes the line out when it is full and goes on with a new one: with a maximum of 8, nine
// charges give a line of eight and a line of one. The final LineEnd is left to the caller.
void CMDLsd::LineAddField(CStream& st, int atom, int value) {
  if (lineCount_ >= lineMax_) LineEnd(st);
  lineEntries_ += ' ';
  AppendInt(lineEntries_, atom, 3);
  lineEntries_ += ' ';
  AppendInt(lineEntries_, value, 3);
  ++lineCount_;
}

// Without entries nothing is written, so a molecule without charges gets no CHG line. Prefix and
// maximum are kept, which lets LineAddField continue after a full line.
int CMDLsd::LineEnd(CStream& st) {
  if (lineCount_ == 0) return 0;
  std::string l = linePrefix_;
  AppendInt(l, lineCount_, 3);
  l += lineEntries_;
  l += '\n';
  st.WriteString(l);
  lineCount_ = 0;
  lineEntries_.clear();
  return 1;
}

namespace {
// True for a charge the file can hold: whole, not zero and from -15 to +15. Use q only when this
// returns true.
bool wholeCharge(const CenterRecord* a, int* q) {
  if (!CenterHasFormalCharge(a) || a->formalCharge.denominator != 1) return false;
  *q = a->formalCharge.numerator;
  return *q >= -15 && *q <= 15 && *q != 0;
}

// A drawing: every atom at z = 0 and some bond wedged. Its stereo lives in its wedges. A flat
// structure without wedges stays 3D, so that reading it back keeps its coordinates.
bool isFlat(const MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  if (!s || s->centerCount < 2) return false;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->z != 0) return false;
  for (int i = 0; i < s->linkCount; ++i)
    if (s->links[i]->stereo == 1 || s->links[i]->stereo == 2) return true;
  return false;
}

// Metals: every element but hydrogen, the noble gases and the non-metals and metalloids of the
// p block (B to At).
bool isMetal(int z) {
  static constexpr int kNonMetals[] = {1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 32, 33, 34, 35, 36, 51, 52, 53, 54, 85, 86};
  return z > 0 && std::find(std::begin(kNonMetals), std::end(kNonMetals), z) == std::end(kNonMetals);
}

// The bond's wedge as the file gives it (1 wedge, 6 hash), on drawings alone: 3D coordinates
// carry the stereo themselves.
int wedgeOf(const LinkRecord* l, bool flat) {
  return !flat ? 0 : l->stereo == 1 ? 1 : l->stereo == 2 ? 6 : 0;
}
}  // namespace

void CMDLsd::WriteHeader(CStream& st, const MoleculeRecord* m, const char* name) {
  std::string l(name ? std::string_view(name).substr(0, 80) : std::string_view());
  l += '\n';
  char buf[64];
  // The ten characters before the date and its ten digits put the dimension code in columns 21-22,
  // where ReadHeader looks for it. tm_mon counts from 0.
  std::snprintf(buf, sizeof buf, "  Quorvel %02d%02d%02d%02d%02d%s\n", stamp.tm_mon + 1, stamp.tm_mday,
                stamp.tm_year % 100, stamp.tm_hour, stamp.tm_min, isFlat(m) ? "2D" : "3D");
  l += buf;
  l += m->name ? m->name : "";
  l += '\n';
  st.WriteString(l);
}

// number_ gives each atom its 1-based file number, or 0 if it has no element and is left out, so
// numbers stay consecutive: the second atom left out of three gives 1, 0, 2. dropped counts what
// the file cannot express and is not reset here, so it adds up over a list.
void CMDLsd::WriteMolfile(CStream& st, const MoleculeRecord* m, const char* name) {
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  number_.assign(static_cast<size_t>(n), 0);
  written_.clear();
  writtenOrder_.clear();
  // Type 4 is the query-only aromatic bond of the CTfile: readers kekulize it each their own way,
  // or not at all (charged rings). The Kekule search uses the scratch words, so it runs first.
  const std::vector<int> orders = KekuleOrders(s);
  int k = 0;
  for (int i = 0; i < n; ++i) {
    // The bond loops go from an atom back to its number_ entry through this index, so it must hold
    // until the table is written.
    s->centers[i]->scratchIndex = i;
    if (s->centers[i]->atomicNumber != 0) number_[static_cast<size_t>(i)] = ++k;
    else ++dropped;
    int q;
    const CenterRecord* a = s->centers[i];
    if (CenterHasFormalCharge(a) && a->formalCharge.numerator != 0 && !wholeCharge(a, &q)) ++dropped;
  }
  for (int i = 0; s && i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    if (!l->center1 || !l->center2) continue;
    if (!number_[static_cast<size_t>(l->center1->scratchIndex)] || !number_[static_cast<size_t>(l->center2->scratchIndex)])
      continue;
    // Such a bond is counted as a loss but still written, as the type ModelBondToMdl gives.
    if (l->type != 0 && l->type != 1 && l->type != 2 && l->type != 3 && l->type != 5) ++dropped;
    written_.push_back(l);
    writtenOrder_.push_back(l->type == 5 ? std::clamp(orders[static_cast<size_t>(i)], 1, 2) : ModelBondToMdl(l->type));
  }
  WriteHeader(st, m, name);
  // Coordination bonds have a type in V3000 alone.
  const bool coordination = std::any_of(written_.begin(), written_.end(), [](const LinkRecord* l) { return l->type == 0; });
  // V2000 has three columns for each count and atom number, so 999 is the most it can hold.
  if (k > 999 || written_.size() > 999 || coordination) WriteCTABV3(st, m);
  else WriteCTABV2(st, m);
}

void CMDLsd::WriteCTABV2(CStream& st, const MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  const bool flat = isFlat(m);
  int na = 0;
  for (int v : number_) na += v > 0;
  std::string out;
  AppendInt(out, na, 3);
  AppendInt(out, static_cast<long long>(written_.size()), 3);
  // Two counts and eight zeros fill 30 columns; "999 " then brings the version mark to column 35,
  // where ReadMolfile expects it.
  for (int i = 0; i < 8; ++i) AppendInt(out, 0, 3);
  out += "999 V2000\n";
  for (int i = 0; i < n; ++i) {
    if (!number_[static_cast<size_t>(i)]) continue;
    const CenterRecord* a = s->centers[i];
    AppendFixed(out, a->x, 10, 4);
    AppendFixed(out, a->y, 10, 4);
    AppendFixed(out, a->z, 10, 4);
    out += ' ';
    AppendPadded(out, elementSymbol(a->atomicNumber), -3);
    const int diff = a->massNumber - defaultMassNumber(a->atomicNumber);
    // The two-column field takes differences from -3 to 4. A larger one is written as 0, and the
    // ISO line below carries the absolute mass.
    AppendInt(out, diff >= -3 && diff <= 4 ? diff : 0, 2);
    int q = 0, code = 0;
    // +1 gives code 3 and -1 gives 5. Charges beyond 3 either way leave 0 here and are carried by
    // the CHG lines.
    if (wholeCharge(a, &q) && q >= -3 && q <= 3) code = 4 - q;
    AppendInt(out, code, 3);
    out += "  0  0  0  0  0  0  0  0  0  0\n";
  }
  for (size_t b = 0; b < written_.size(); ++b) {
    const LinkRecord* l = written_[b];
    AppendInt(out, number_[static_cast<size_t>(l->center1->scratchIndex)], 3);
    AppendInt(out, number_[static_cast<size_t>(l->center2->scratchIndex)], 3);
    AppendInt(out, writtenOrder_[b], 3);
    AppendInt(out, wedgeOf(l, flat), 3);
    out += "  0  0  0\n";
  }
  // The blocks have to go out now, because the property lines are written straight to the stream.
  st.WriteString(out);
  // The CHG lines repeat the charges already coded in the atom block, since a reader that meets
  // one ignores those codes.
  LineInit("CHG", 8);
  for (int i = 0; i < n; ++i) {
    int q;
    if (number_[static_cast<size_t>(i)] && wholeCharge(s->centers[i], &q)) LineAddField(st, number_[static_cast<size_t>(i)], q);
  }
  LineEnd(st);
  LineInit("ISO", 8);
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    if (number_[static_cast<size_t>(i)] && a->massNumber != defaultMassNumber(a->atomicNumber) && a->massNumber > 0)
      LineAddField(st, number_[static_cast<size_t>(i)], a->massNumber);
  }
  LineEnd(st);
  st.WriteString("M  END\n");
}

void CMDLsd::WriteCTABV3(CStream& st, const MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  // No null check is needed: WriteMolfile comes here only with atoms or bonds to write, hence with
  // a structure.
  const int n = s->centerCount;
  const bool flat = isFlat(m);
  int na = 0;
  for (int v : number_) na += v > 0;
  std::string out;
  // Ten zero fields make the same 30 columns as in V2000, so the version mark again starts at
  // column 35.
  for (int i = 0; i < 10; ++i) AppendInt(out, 0, 3);
  out += "999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS ";
  AppendInt(out, na);
  out += ' ';
  AppendInt(out, static_cast<long long>(written_.size()));
  out += " 0 0 0\nM  V30 BEGIN ATOM\n";
  for (int i = 0; i < n; ++i) {
    if (!number_[static_cast<size_t>(i)]) continue;
    const CenterRecord* a = s->centers[i];
    out += "M  V30 ";
    AppendInt(out, number_[static_cast<size_t>(i)]);
    out += ' ';
    out += elementSymbol(a->atomicNumber);
    for (double v : {a->x, a->y, a->z}) {
      out += ' ';
      AppendFixed(out, v, 0, 4);
    }
    // The atom-atom mapping field, which V3000 places before the options.
    out += " 0";
    int q;
    if (wholeCharge(a, &q)) {
      out += " CHG=";
      AppendInt(out, q);
    }
    if (a->massNumber != defaultMassNumber(a->atomicNumber) && a->massNumber > 0) {
      out += " MASS=";
      AppendInt(out, a->massNumber);
    }
    out += '\n';
  }
  out += "M  V30 END ATOM\nM  V30 BEGIN BOND\n";
  for (size_t b = 0; b < written_.size(); ++b) {
    const LinkRecord* l = written_[b];
    out += "M  V30 ";
    AppendInt(out, static_cast<long long>(b + 1));
    out += ' ';
    // A coordination bond runs from the donor to the metal.
    const CenterRecord* first = l->center1;
    const CenterRecord* second = l->center2;
    // A bond between two metals, or between two atoms that are not metals, keeps its stored
    // direction.
    if (l->type == 0 && isMetal(first->atomicNumber) && !isMetal(second->atomicNumber)) std::swap(first, second);
    AppendInt(out, l->type == 0 ? 9 : writtenOrder_[b]);
    out += ' ';
    AppendInt(out, number_[static_cast<size_t>(first->scratchIndex)]);
    out += ' ';
    AppendInt(out, number_[static_cast<size_t>(second->scratchIndex)]);
    if (const int w = wedgeOf(l, flat)) out += w == 1 ? " CFG=1" : " CFG=3";
    out += '\n';
  }
  out += "M  V30 END BOND\nM  V30 END CTAB\nM  END\n";
  st.WriteString(out);
}

// The molecule's name serves as title and, through WriteHeader, as comment line too. No data items
// are written.
void CMDLsd::WriteSDfile(CStream& st, const MoleculeRecord* m) {
  WriteMolfile(st, m, m->name);
  st.WriteString("$$$$\n");
}

void CMDLsd::WriteSDList(CStream& st, const MolList& list) {
  for (int i = 0; i < list.Count(); ++i) WriteSDfile(st, list[i]);
}

}  // namespace qv::formats

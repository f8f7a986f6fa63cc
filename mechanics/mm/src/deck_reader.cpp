// Reading the mechanics part of an input deck into a molecule.
#include "qv/mm/mm_deck.h"

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"
#include "qv/mm/mm_molecule.h"
#include "qv/text/text_helpers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using qv::common::jobPrintf;
using qv::io::globalProperties;
using qv::io::PropDict;

using qv::text::gFGETS;
using qv::text::strcpysqz;
using qv::text::tokcmp;
using qv::chem::atomName2Num;

namespace qv::mm {

namespace {

// Fills a molecule from the atom lines and then from the blocks that follow, each known by its
// header word, until #END or the end of the file. readMmInput drives it: it resets the two line
// maps, reads the atoms, lets frozen atoms be reordered and given their points, and then hands
// each header to its block reader. Reader carries the file, the molecule and the running counts
// through these steps. Blocks that name deck lines go through atomOfLine, so the atoms must be
// complete first. A nonzero status from a block ends the reading and is returned.
constexpr int kLongLine = 258;   // 256 characters, the line end and the terminator
constexpr int kShortLine = 134;  // 132 characters
constexpr long kMaxElement = 109;
constexpr std::int32_t kMaxEtaAtoms = 20;  // the largest ring an eta bond joins

bool startsNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (std::toupper(static_cast<unsigned char>(*text)) != *prefix) return false;
  return true;
}
bool isEndLine(const char* line) { return startsNoCase(line, "END"); }
const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Deck line (from 1) to the atom number made from it (from 1), 0 when the line made none.
std::int32_t atomOfLine(const MmMolecule* mol, std::int32_t line) {
  if (line < 1 || static_cast<std::size_t>(line) > mol->atomOrder.size()) return 0;
  const std::int32_t index = mol->atomOrder[line - 1];
  return index < 0 ? 0 : index + 1;
}

// Integers from text up to a 0 or the end of the line.
std::vector<std::int32_t> numbersToZero(const char* text) {
  std::vector<std::int32_t> out;
  char* end = nullptr;
  for (const char* p = text;; p = end) {
    const long v = std::strtol(p, &end, 10);
    if (end == p || v == 0) break;
    out.push_back(static_cast<std::int32_t>(v));
  }
  return out;
}

// Moves the entries from index to used - 1 up by count places, width values per entry, by rotating
// the spare entries behind them into the gap. With width 3, index 2, used 5 and count 14, entry 2
// moves from offset 6 to offset 48. The gap then holds whatever the spare entries held. Arrays too
// short for used + count entries are left alone, which covers the ones that are empty.
template <typename T>
void shiftUp(std::vector<T>& v, std::size_t width, std::size_t index, std::size_t used, std::size_t count) {
  if (v.size() < (used + count) * width) return;
  std::rotate(v.begin() + static_cast<std::ptrdiff_t>(index * width),
              v.begin() + static_cast<std::ptrdiff_t>(used * width),
              v.begin() + static_cast<std::ptrdiff_t>((used + count) * width));
}

// State shared by the block readers while one deck is read. realAtoms is the base from which added
// points are numbered, deckLines the next free place in atomOrder, and consRead the next free
// constraint.
struct Reader {
  std::FILE* file;
  MmMolecule* mol;
  AlignCentreReader readCentre = nullptr;
  std::int32_t realAtoms = 0;  // atoms made from atom lines
  std::int32_t deckLines = 0;  // atom lines counted, points included
  std::int32_t consRead = 0;

  std::int32_t linesRead = 0;  // lines taken from the file so far
  bool ended = false;          // the file ended under a read

  bool line(char* buffer, int size) {
    // ended lets readMmInput tell a block closed by its END line from one cut off by the end of
    // the file, since both stop a reader's loop in the same way.
    if (gFGETS(buffer, size, file) == nullptr) {
      ended = true;
      return false;
    }
    ++linesRead;
    return true;
  }

  // The line last read, by its deck line number when the caller gave the first atom line's.
  std::string where() const {
    char text[64];
    if (mol->firstDeckLine > 0) std::snprintf(text, sizeof text, "line %d", mol->firstDeckLine + linesRead - 1);
    else std::snprintf(text, sizeof text, "line %d after the charge line", linesRead);
    return text;
  }

  // A line the deck must not have: its place, what is wrong and the line itself; 1.
  std::int32_t refuse(const char* text, const char* why) const {
    std::string quoted(text);
    while (!quoted.empty() && (quoted.back() == '\n' || quoted.back() == '\r')) quoted.pop_back();
    jobPrintf("Error in input file, %s: %s\n>> %s\n", where().c_str(), why, quoted.c_str());
    return 1;
  }

  // Frees a deck line slot for a new atom (a ligand point): both maps point at each other.
  bool addMapEntry(std::int32_t atomIndex) {
    // A ligand point takes a place behind the last atom line, so a later block can name it by that
    // line number through atomOfLine. False when the map is full.
    if (static_cast<std::size_t>(deckLines) >= mol->atomOrder.size()) return false;
    mol->atomOrder[deckLines] = atomIndex;
    mol->inputOrder[atomIndex] = deckLines;
    ++deckLines;
    return true;
  }

  // Resolves an atom number of a LIGAND or RIGID_GROUP line: -j is the j-th added point.
  std::int32_t pointAtom(std::int32_t n) const { return n < 0 ? realAtoms - n : n; }
  bool validAtom(std::int32_t n) const { return n >= 1 && n <= mol->atomCount; }
};

// Words that open a block: an atom line that starts with one means the END line is missing.
bool opensBlock(const char* word) {
  // Consulted only after a word has failed both as an element and as a point symbol, so that a
  // forgotten END is reported as such and not as an unknown element.
  static const char* const headers[] = {"HESSIAN", "FF_OVERRIDE", "BONDS", "LIGAND", "ATOMLABELS", "BEGINVELOC",
                                        "CONSTRAIN", "BEGINCONS", "FROZEN", "BEGINGROUP", "BEGINMOL", "RIGID_GROUP",
                                        "UNITCELL", "BOUNDARY", "SYSPROP", "BEGINPRO", "BEGINCFD", "BEGINPHARM"};
  for (const char* h : headers)
    if (startsNoCase(word, h)) return true;
  return false;
}

// Blocks read up to a line that begins with END (the cell and group blocks count their lines).
bool needsEndLine(const char* header) {
  static const char* const headers[] = {"HESSIAN",    "FF_OVERRIDE", "BONDS",       "LIGAND",   "ATOMLABELS",
                                        "BEGINVELOC", "CONSTRAIN",   "BEGINCONS",   "FROZEN",   "RIGID_GROUP",
                                        "BEGINPRO",   "BEGINRES",    "BEGINCFD",    "BEGINPHARM"};
  for (const char* h : headers)
    if (startsNoCase(header, h)) return true;
  return false;
}

// Symbols of points without an element (ligand points, dummies).
bool pointSymbol(const char* word) {
  std::string w(word);
  for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return w == "DU" || w == "X" || w == "LP";
}

// Coordinates are Angstrom: anything not finite or beyond this is a broken number, not a place.
constexpr double kLargestCoordinate = 1e6;

// Reads the atom lines up to END and fills atomOrder and inputOrder, on which the later blocks
// rely. The k-th atom kept goes to slot lineOrder[k] when an order is given, else to slot k, with
// k from 0. 1 for a line that cannot be used.
std::int32_t readAtoms(Reader& r, std::int32_t maxAtoms, const std::int32_t* lineOrder) {
  MmMolecule* mol = r.mol;
  char text[kLongLine];
  std::int32_t made = 0;
  std::int32_t lineNo = 0;
  while (r.line(text, kLongLine) && !isEndLine(text)) {
    if (text[0] == '#') {
      // A # in the first column uses up a line number without making an atom, while a blank line
      // or an indented # uses none. Bond and constraint lines must number the atoms by the same
      // count.
      ++lineNo;
      continue;
    }
    const char* p = skipBlanks(text);
    std::int32_t element = 0;
    char* end = nullptr;
    const long z = std::strtol(p, &end, 10);
    if (end != p) {
      if (z < 0 || z > kMaxElement) return r.refuse(text, "the element number is not an element");
      element = static_cast<std::int32_t>(z);
      p = end;
    } else {
      char symbol[8] = {};
      int n = 0;
      const char* word = p;
      while (*p && !std::isspace(static_cast<unsigned char>(*p)) && n < 7) symbol[n++] = *p++;
      while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (symbol[0] == 0 || symbol[0] == '#') continue;
      element = atomName2Num(symbol);
      if (element == 0 && !pointSymbol(symbol)) {
        if (opensBlock(word)) return r.refuse(text, "a block starts before the END line that closes the atom lines");
        return r.refuse(text, "unknown element symbol");
      }
    }
    ++lineNo;
    // A line outside the window is counted but makes no atom, so the numbers in later blocks still
    // mean lines of the whole deck.
    if (mol->opts.useOnlyFirst >= 1 && (lineNo < mol->opts.useOnlyFirst || lineNo > mol->opts.useOnlyLast)) continue;
    const std::int32_t a = lineOrder ? lineOrder[made] : made;
    if (made + 1 > maxAtoms || a < 0 || a >= mol->atomCapacity ||
        static_cast<std::size_t>(lineNo) > mol->atomOrder.size()) {
      jobPrintf("Error in input file.  Unexpected number of atoms (+%d,%d)\n", made + 1, maxAtoms);
      return 1;
    }
    double xyz[3] = {0, 0, 0};
    for (double& c : xyz) {
      c = std::strtod(p, &end);
      if (end == p) return r.refuse(text, "an atom line needs three coordinates (x y z)");
      if (!std::isfinite(c) || std::fabs(c) > kLargestCoordinate)
        return r.refuse(text, "a coordinate is not a finite number of Angstrom");
      p = end;
    }
    mol->elements[a] = element;
    std::copy(xyz, xyz + 3, mol->coords.begin() + 3 * a);
    mol->movable[a] = 1;
    char* slot = mol->label(a);
    std::memset(slot, 0, mol->labelWidth);
    // Label and type number are both optional. A field that starts with a digit or a minus is not
    // taken as a label, which leaves it for the type hint below; without such a number the hint is
    // 0.
    readLabelField(&p, slot, mol->labelWidth);
    p = skipBlanks(p);
    mol->typeHints[a] = (*p == '-' || std::isdigit(static_cast<unsigned char>(*p))) ? static_cast<std::int32_t>(std::strtol(p, nullptr, 10)) : 0;
    mol->atomOrder[lineNo - 1] = a;
    mol->inputOrder[a] = lineNo - 1;
    ++made;
    // The highest slot filled so far plus one, since lineOrder may fill the slots out of turn.
    mol->atomCount = std::max(mol->atomCount, a + 1);
  }
  r.realAtoms = mol->atomCount;
  r.deckLines = lineNo;
  return 0;
}

// Puts fourteen frozen points without an element around each atom of element 2 or above among the
// last L atoms, each tied to its atom by a -100 link. The walk goes upwards and opens slots only
// behind the current atom, so links already made keep their numbers. 12 when there is no room, or
// the status of a failed link.
std::int32_t addLonePairs(Reader& r, std::int32_t maxAtoms) {
  MmMolecule* mol = r.mol;
  const std::int32_t L = mol->opts.freezeLast - mol->opts.freezeFirst + 1;
  // c is d / sqrt(3), so all fourteen points lie at distance d from the atom: six along the axes
  // and eight towards the corners of a cube.
  const double d = 0.05291769999368131, c = 0.030552048336246397;
  const double offsets[kLonePairPoints][3] = {
      {d, 0, 0},  {-d, 0, 0}, {0, d, 0},  {0, -d, 0}, {0, 0, d},   {0, 0, -d},  {-c, -c, -c},
      {c, c, -c}, {c, -c, c}, {-c, c, c}, {c, c, c},  {-c, -c, c}, {-c, c, -c}, {c, -c, -c}};
  std::int32_t i = std::max(0, mol->atomCount - L);
  while (i < mol->atomCount) {
    if (mol->elements[i] < 2) {
      ++i;
      continue;
    }
    // The points of one atom need room for all fourteen, not only the eight the count test asks for.
    if (mol->atomCount + 8 > maxAtoms || mol->atomCount + kLonePairPoints > mol->atomCapacity) {
      jobPrintf("No room to add LonePairs\n");
      return 12;
    }
    if (!openAtomSlots(mol, i + 1, kLonePairPoints)) {
      jobPrintf("No room to add LonePairs\n");
      return 12;
    }
    for (int k = 0; k < kLonePairPoints; ++k) {
      const std::int32_t p = i + 1 + k;
      mol->elements[p] = 0;
      mol->typeHints[p] = 0;
      mol->movable[p] = 0;
      for (int x = 0; x < 3; ++x) mol->coords[3 * p + x] = mol->coords[3 * i + x];
      std::int32_t atom = i + 1, point = p + 1, order = -100;
      const std::int32_t status = add_bondType_(mol->bondTable.get(), &atom, &point, &order);
      if (status != 0) {
        jobPrintf("Error adding bond for LP %d - %d (%d) [err=%d(a)]\n", atom, point, order, status);
        return status;
      }
      for (int x = 0; x < 3; ++x) mol->coords[3 * p + x] += offsets[k][x];
    }
    i += 1 + kLonePairPoints;
  }
  // The new points count as real atoms from here on, so ligand point -1 is the atom after them.
  r.realAtoms = mol->atomCount;
  return 0;
}

// Real bonds of an atom (from 0): links of positive order (or -1) to atoms with an element.
std::int32_t realBonds(const MmMolecule* mol, std::int32_t atom) {
  // Links of order 0, eta bonds of order -2 and below, lone-pair links and partners without an
  // element do not count.
  std::int32_t count = 0;
  for (const BondEntry& e : bondEntries(mol->bondTable.get(), atom + 1)) {
    const std::int32_t other = e.neighbour - 1;
    if ((e.order > 0 || e.order == -1) && other >= 0 && other < mol->atomCount && mol->elements[other] > 0) ++count;
  }
  return count;
}

// Three whole numbers that each fit an int32; false for fewer, or for one past that range (which
// sscanf would wrap to another atom).
bool readBondNumbers(const char* text, std::int32_t (&values)[3]) {
  const char* p = text;
  for (std::int32_t& v : values) {
    char* end = nullptr;
    // strtol sets errno but does not clear it, so an old ERANGE would refuse a good number. The
    // int32 limits catch values that a 64-bit long still holds.
    errno = 0;
    const long n = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
    v = static_cast<std::int32_t>(n);
    p = end;
  }
  return true;
}

// Handles one bond line for both the BONDS and the HESSIAN block; a and b are deck line numbers.
// Blank and # lines are passed over. With a tag, a bond that cannot be added is reported with its
// atoms, order and status, otherwise with the failure text alone.
std::int32_t bondLine(Reader& r, const char* text, const char* failure, const char* tag) {
  const char* first = skipBlanks(text);
  if (*first == '\0' || *first == '\n' || *first == '\r' || *first == '#') return 0;
  std::int32_t numbers[3] = {0, 0, 0};
  if (!readBondNumbers(text, numbers))
    return r.refuse(text, "a bond line needs two atom numbers and a bond order");
  const std::int32_t a = numbers[0], b = numbers[1], order = numbers[2];
  // 1-5 (5 aromatic), -1 single, 0 a point link, -n an eta bond of n atoms, -100 a lone-pair link.
  if (order > 5 || (order < -kMaxEtaAtoms && order != -100)) return r.refuse(text, "not a bond order");
  if (a == b) return r.refuse(text, "a bond joins an atom to itself");
  // USEONLY= reads part of the atoms: a bond to an atom left out is left out with it.
  const MmOptions& o = r.mol->opts;
  auto outside = [&](std::int32_t line) { return line < o.useOnlyFirst || line > o.useOnlyLast; };
  if (o.useOnlyFirst >= 1 && (outside(a) || outside(b))) return 0;
  const std::int32_t status = setMmBond(r.mol, a, b, order);
  if (status != 0) {
    if (tag)
      jobPrintf("Error adding bond between atoms %d - %d (%d) [err=%d(%s)]\n", a, b, order, status, tag);
    else
      jobPrintf("%s", failure);
    return status;
  }
  ++r.mol->inputBondCount;
  for (const std::int32_t line : {a, b}) {
    const std::int32_t atom = atomOfLine(r.mol, line) - 1;
    if (atom >= 0 && r.mol->elements[atom] == 1 && realBonds(r.mol, atom) > 1)
      return r.refuse(text, "a hydrogen atom with more than one bond");
  }
  return 0;
}

// The block starts with one type number per deck line, at most 20 of them to a text line, and goes
// on with bond lines. For 45 deck lines the numbers can fill three lines of 20, 20 and 5, and the
// fourth line is then the first bond.
std::int32_t readHessian(Reader& r) {
  MmMolecule* mol = r.mol;
  char text[kLongLine];
  std::int32_t i = 0;
  bool types = true;
  while (r.line(text, kLongLine) && !isEndLine(text)) {
    if (types && i < r.deckLines) {
      char* end = nullptr;
      const char* p = text;
      int read = 0;
      for (int k = 0; k < 20; ++k, p = end) {
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        // A deck line that made no atom uses up its number too. A hint already below zero, such as
        // one from applyLabelTypeHints, is kept.
        const std::int32_t atom = atomOfLine(mol, i + 1);
        if (atom >= 1 && atom - 1 < mol->atomCount && mol->typeHints[atom - 1] >= 0)
          mol->typeHints[atom - 1] = static_cast<std::int32_t>(v);
        ++i;
        ++read;
      }
      continue;
    }
    types = false;
    if (const std::int32_t s = bondLine(r, text, nullptr, "b")) return s;
  }
  return 0;
}

// Handles three kinds of line: POINT adds a point and may list its atoms, a bare list of numbers
// joins atoms to the current point, and BOND joins two atoms or points with a given order. Added
// points are named -1, -2 and so on, in the order in which they appear.
std::int32_t readLigand(Reader& r) {
  MmMolecule* mol = r.mol;
  char text[kShortLine];
  std::int32_t point = r.realAtoms;  // before any POINT line the list joins atom N
  while (r.line(text, kShortLine) && !isEndLine(text)) {
    const char* p = skipBlanks(text);
    if (startsNoCase(p, "BOND")) {
      p += 4;
      char ignored[kLabelWidth] = {};
      readLabelField(&p, ignored, kLabelWidth);
      std::int32_t a = 0, b = 0, order = 0;
      if (std::sscanf(p, "%d %d %d", &a, &b, &order) != 3) continue;
      // With 10 real atoms, -2 becomes atom 12; positive numbers stay as they are.
      a = r.pointAtom(a);
      b = r.pointAtom(b);
      if (!r.validAtom(a) || !r.validAtom(b)) {
        jobPrintf("Bad atom number in LIGAND bond line: %s", text);
        return 1;
      }
      // The point numbers are internal already; setMmBond must not translate them.
      if (const std::int32_t s = add_bondType_(mol->bondTable.get(), &a, &b, &order)) {
        jobPrintf("Error adding bond\n");
        return s;
      }
      ++mol->inputBondCount;
      continue;
    }
    if (startsNoCase(p, "POINT")) {
      p += 5;
      const std::int32_t index = mol->atomCount;
      if (index >= mol->atomCapacity || !r.addMapEntry(index)) {
        jobPrintf("No room for ligand point %d\n", index + 1 - r.realAtoms);
        return 1;
      }
      mol->atomCount = index + 1;
      mol->elements[index] = 0;
      mol->typeHints[index] = 0;
      std::fill_n(mol->coords.begin() + 3 * index, 3, 0.0);
      char* slot = mol->label(index);
      std::memset(slot, 0, mol->labelWidth);
      if (readLabelField(&p, slot, mol->labelWidth) == 0) loadElementLabel(slot, 0, index + 1 - r.realAtoms);
      point = index + 1;
    }
    const std::vector<std::int32_t> list = numbersToZero(p);
    if (list.empty()) continue;
    if (!r.validAtom(point)) {
      jobPrintf("LIGAND atom list without a point: %s", text);
      return 1;
    }
    double sum[3] = {0, 0, 0};
    for (std::int32_t n : list) {
      const std::int32_t atom = r.pointAtom(n);
      if (!r.validAtom(atom)) {
        jobPrintf("Bad atom number %d in LIGAND line: %s", n, text);
        return 1;
      }
      // A point is tied to its atoms by links of order 0, which realBonds does not count, and
      // takes the mean of the listed coordinates as its place.
      std::int32_t a = point, b = atom, order = 0;
      add_bondType_(mol->bondTable.get(), &a, &b, &order);
      for (int x = 0; x < 3; ++x) sum[x] += mol->coords[3 * (atom - 1) + x];
    }
    for (int x = 0; x < 3; ++x) mol->coords[3 * (point - 1) + x] = sum[x] / static_cast<double>(list.size());
  }
  return 0;
}

// Accepts lines led by a keyword and plain number lines, turns deck line numbers into atom numbers
// and stores the result in mol->constraints, whose size is the limit. Keyword lines with items
// missing are dropped, and so are constraints on a line that made no atom. A value that is not
// finite, or a line number past the deck, ends the reading.
std::int32_t readConstraints(Reader& r) {
  MmMolecule* mol = r.mol;
  char text[kShortLine];
  while (r.line(text, kShortLine) && !isEndLine(text)) {
    const char* p = skipBlanks(text);
    if (*p == '#' || *p == '\n' || *p == 0) continue;
    if (r.consRead >= static_cast<std::int32_t>(mol->constraints.size())) {
      jobPrintf("Too many constraints, badly formed input file %d\n", r.consRead + 1);
      return 1;
    }
    MmConstraint c;
    std::int32_t items = 0;
    if (startsNoCase(p, "DIST") || startsNoCase(p, "SHAK")) {
      c.type = startsNoCase(p, "DIST") ? CONS_DISTANCE : CONS_SHAKE;
      items = std::sscanf(p, "%*s %d %d %lf", &c.a, &c.b, &c.value) == 3;
    } else if (startsNoCase(p, "ANGL")) {
      c.type = CONS_ANGLE;
      items = std::sscanf(p, "%*s %d %d %d %lf", &c.a, &c.b, &c.c, &c.value) == 4;
    } else if (startsNoCase(p, "TORS") || startsNoCase(p, "PLAN")) {
      c.type = startsNoCase(p, "TORS") ? CONS_DIHEDRAL : CONS_PLANE;
      items = std::sscanf(p, "%*s %d %d %d %d %lf", &c.a, &c.b, &c.c, &c.d, &c.value) == 5;
    } else if (startsNoCase(p, "NOE1") || startsNoCase(p, "NOE2")) {
      c.type = CONS_NOE;
      items = std::sscanf(p, "%*s %d %d %lf", &c.a, &c.b, &c.value) == 3;
    } else {
      const int n = std::sscanf(p, "%d %d %d %d %lf %lf %d", &c.a, &c.b, &c.c, &c.d, &c.value, &c.value2, &c.type);
      if (n < 5) continue;
      // Without a type, the atoms given decide: "3 5 0 0 1.54" is a distance, "3 5 7 0 109.5" an
      // angle, and a nonzero fourth atom makes a dihedral.
      if (n < 7) c.type = c.d != 0 ? CONS_DIHEDRAL : (c.c != 0 ? CONS_ANGLE : CONS_DISTANCE);
      if (n < 6) c.value2 = 0;
      items = 1;
    }
    if (!items) continue;
    // "nan" and "inf" scan as numbers, and no geometry meets them.
    if (!std::isfinite(c.value) || !std::isfinite(c.value2))
      return r.refuse(text, "a constraint value is not a finite number");
    std::int32_t* atoms[4] = {&c.a, &c.b, &c.c, &c.d};
    bool usable = true;
    for (std::int32_t* a : atoms) {
      if (*a == 0) continue;
      // A line the deck does not have is a mistake, not an atom left out (USEONLY, a comment line).
      if (*a > r.deckLines) return r.refuse(text, "a constraint names an atom line the deck does not have");
      *a = atomOfLine(mol, *a);
      if (*a == 0) usable = false;
    }
    if (!usable) continue;
    // Brings the angle into one form, correcting by a single turn: -180 becomes 180, 190 becomes
    // -170, 179.997 becomes 180 and -0.003 becomes 0. The snapping comes after the wrapping so
    // that -180.003, wrapped to 179.997, still ends at 180.
    if (c.type == CONS_DIHEDRAL) {
      if (c.value <= -179.9999) c.value += 360.0;
      if (c.value >= 180.005) c.value -= 360.0;
      if (c.value > 179.995) c.value = 180.0;
      if (c.value > -0.005 && c.value < 0.005) c.value = 0.0;
    }
    mol->constraints[r.consRead++] = c;
  }
  return 0;
}

std::int32_t readFrozen(Reader& r) {
  char text[kShortLine];
  while (r.line(text, kShortLine) && !isEndLine(text)) {
    for (std::int32_t line : numbersToZero(text)) {
      const std::int32_t atom = atomOfLine(r.mol, line);
      if (atom == 0) {
        jobPrintf("FROZEN names atom line %d, which made no atom\n", line);
        return 1;
      }
      r.mol->movable[atom - 1] = 0;
    }
  }
  return 0;
}

// Per group it expects a line with three numbers, a line with the atom count, the atom numbers, at
// most 20 to a line, and one more line that is read and dropped. Only groups marked 1 0 0 are
// kept, as their first and last atom counted from 0. The numbers are used as atom numbers
// directly, not through atomOfLine.
std::int32_t readGroups(Reader& r) {
  MmMolecule* mol = r.mol;
  char text[kShortLine];
  std::int32_t groups = 0;
  while (r.line(text, kShortLine) && !isEndLine(text)) {
    std::int32_t f1 = 0, f2 = 0, f3 = 0;
    if (std::sscanf(text, "%d %d %d", &f1, &f2, &f3) != 3) continue;
    if (!r.line(text, kShortLine) || isEndLine(text)) break;
    std::int32_t count = 0;
    if (std::sscanf(text, "%d", &count) != 1) continue;
    const bool simple = f1 == 1 && f2 == 0 && f3 == 0;
    std::int32_t first = -1, previous = -1, read = 0;
    while (read < count && r.line(text, kShortLine)) {
      char* end = nullptr;
      const char* p = text;
      int onLine = 0;
      for (; onLine < 20 && read < count; ++onLine, p = end) {
        const long v = std::strtol(p, &end, 10);
        if (end == p) break;
        const std::int32_t atom = static_cast<std::int32_t>(v);
        if (first < 0) first = atom;
        if (simple && previous >= 0 && atom != previous + 1) {
          jobPrintf("Expect 1-0-0 groups to be continuous, %d %d\n", 1, atom);
          jobPrintf(" > %s\n\n", text);
        }
        previous = atom;
        ++read;
      }
      if (onLine == 0) break;
    }
    if (simple && first >= 1 && previous <= mol->atomCount && groups < mol->atomCapacity) {
      mol->groupFirst[groups] = first - 1;
      mol->groupLast[groups] = previous - 1;
      ++groups;
    }
    r.line(text, kShortLine);
  }
  mol->groupCount = groups;
  return 0;
}

// Writes each atom's group number into movable, with 0 for frozen. The sign of g marks the frozen
// state while its size keeps the count: starting from 1, a name gives 2, FROZEN then gives -2, and
// the next name gives 1 - (-2) = 3. Lines without a name go on with the current group.
std::int32_t readRigidGroups(Reader& r) {
  char text[kShortLine];
  std::int32_t g = 1;
  while (r.line(text, kShortLine) && !isEndLine(text)) {
    const char* p = skipBlanks(text);
    if (*p == '"') {
      const char* close = std::strchr(p + 1, '"');
      const std::string name(p + 1, close ? close : p + std::strlen(p));
      if (name == "FROZEN") g = -g;
      else g = g >= 1 ? g + 1 : 1 - g;
      p = close ? close + 1 : p + std::strlen(p);
    }
    for (std::int32_t n : numbersToZero(p)) {
      const std::int32_t atom = r.pointAtom(n);
      if (!r.validAtom(atom)) {
        jobPrintf("Bad atom number %d in RIGID_GROUPS line: %s", n, text);
        return 1;
      }
      r.mol->movable[atom - 1] = g < 1 ? 0 : g;
    }
  }
  return 0;
}

// Reads a box as three rows whose diagonal gives the edges. UNITCELL has four rows, of which the
// first is passed over; BOUNDARY has three. An END line or a malformed row returns 0 and leaves
// boxSize as it was, because the local box is copied only after the rows.
std::int32_t readCell(Reader& r, int rows) {
  char text[kShortLine];
  double box[3] = {0, 0, 0};
  int row = 0;
  const int skipFirst = rows == 4 ? 1 : 0;
  while (row < rows && r.line(text, kShortLine)) {
    if (isEndLine(text)) return 0;
    if (row++ < skipFirst) continue;
    double v[3];
    if (std::sscanf(text, "%lf %lf %lf", &v[0], &v[1], &v[2]) != 3) {
      jobPrintf(" badly formed line in UNITCELL section '%s'", text);
      return 0;
    }
    // row has already moved on: the second line of UNITCELL gives 2 - 1 - 1 = axis 0.
    const int axis = row - 1 - skipFirst;
    for (int k = 0; k < 3; ++k)
      if (k != axis && v[k] != 0.0) {
        jobPrintf(" Only orthogonal unit cells implemented (%d)\n", axis + 1);
        return 1;
      }
    box[axis] = v[axis];
  }
  std::memcpy(r.mol->boxSize, box, sizeof box);
  r.line(text, kShortLine);
  return 0;
}

std::int32_t readVelocities(Reader& r) {
  MmMolecule* mol = r.mol;
  // Sized for the capacity and not for the atom count, so that openAtomSlots can shift it with the
  // other arrays.
  mol->velocities.assign(3 * static_cast<std::size_t>(mol->atomCapacity), 0.0);
  char text[kShortLine];
  std::int32_t line = 0;
  while (r.line(text, kShortLine) && !isEndLine(text)) {
    if (line >= mol->atomCount) continue;
    double v[3];
    if (std::sscanf(text, "%lf %lf %lf", &v[0], &v[1], &v[2]) != 3) {
      jobPrintf(" Bad Velocity line \n>> %s\n", text);
      return 1;
    }
    // Velocity lines run parallel to the atom lines, so a counted comment line needs one as well;
    // its values are dropped.
    const std::int32_t atom = atomOfLine(mol, ++line);
    if (atom > 0) std::copy(v, v + 3, mol->velocities.begin() + 3 * (atom - 1));
  }
  return 0;
}

// Applies each line through setMmKeys while RUN_NOBADKEYWORDS is set. Afterwards only that bit
// goes back to its earlier state, so other flags changed by the keywords stay changed.
std::int32_t readKeywordBlock(Reader& r) {
  MmMolecule* mol = r.mol;
  const std::uint32_t kept = mol->runFlags & RUN_NOBADKEYWORDS;
  mol->runFlags |= RUN_NOBADKEYWORDS;
  char text[kShortLine];
  while (r.line(text, kShortLine) && !isEndLine(text)) {
    // PROP:KEY and PROPn:KEY lose their prefix and the white space before it.
    for (char* p = text; *p;) {
      while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
      char* word = p;
      while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
      if (word == p) break;
      const std::string token(word, p);
      if (tokcmp("PROP:*|PROP?:*", token.c_str())) {
        // Blanks replace the prefix without moving the rest: "PROP2:KEY=3" becomes six blanks and
        // KEY=3, and p stays valid for the next word.
        char* colon = std::strchr(word, ':');
        for (char* q = word; q <= colon; ++q) *q = ' ';
      }
    }
    setMmKeys(mol, text);
  }
  mol->runFlags = (mol->runFlags & ~RUN_NOBADKEYWORDS) | kept;
  return 0;
}

// BEGINRES: per residue a line with its quoted name, a line whose sixth number is its atom count,
// a kind line (PEP, NUC, HOH, HET), then that many deck atom-line numbers. Residues whose atoms
// the deck did not make are dropped; the force fields that use residues check them.
std::int32_t readResidues(Reader& r) {
  MmMolecule* mol = r.mol;
  mol->residues.clear();
  char line[kLongLine];
  MmResidue current;
  // stage tells what the next line is: 0 nothing until a quoted name, 1 the counts, 2 the kind
  // line, 3 atom numbers. wanted stays -1 until a counts line gives its sixth number; with fewer
  // than six, the residue is passed over.
  std::int32_t wanted = -1, stage = 0;
  bool whole = true;
  auto close = [&] {
    // A residue is kept only when its atom numbers were reached, each of them made an atom, and
    // their number agrees with the counts line.
    if (stage == 3 && whole && static_cast<std::int32_t>(current.atoms.size()) == wanted)
      mol->residues.push_back(current);
    current = MmResidue{};
    wanted = -1;
    stage = 0;
    whole = true;
  };
  while (r.line(line, kLongLine) && !startsNoCase(skipBlanks(line), "ENDRES")) {
    const char* p = skipBlanks(line);
    if (*p == '"') {
      close();
      const char* end = std::strchr(p + 1, '"');
      current.name.assign(p + 1, end ? static_cast<std::size_t>(end - p - 1) : std::strcspn(p + 1, "\r\n"));
      stage = 1;
    } else if (stage == 1) {
      int v[6] = {};
      if (std::sscanf(p, "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) wanted = v[5];
      stage = wanted >= 0 ? 2 : 0;
    } else if (stage == 2) {
      stage = 3;  // the kind line
    } else if (stage == 3) {
      char* end = nullptr;
      for (const char* q = p;; q = end) {
        const long n = std::strtol(q, &end, 10);
        if (end == q) break;
        const std::int32_t atom = atomOfLine(mol, static_cast<std::int32_t>(n));
        if (atom == 0) whole = false;
        else current.atoms.push_back(atom - 1);
      }
    }
  }
  close();
  return 0;
}

std::int32_t skipBlock(Reader& r) {
  char text[kLongLine];
  while (r.line(text, kLongLine) && !isEndLine(text)) {
  }
  return 0;
}

// Alignment centres, one per line up to the END line, into the molecule's own list or its
// template; without a centre reader the block is read past.
std::int32_t readAlignCentres(Reader& r, bool templ) {
  char text[kLongLine];
  while (r.line(text, kLongLine) && !isEndLine(text)) {
    const char* p = skipBlanks(text);
    if (*p == 0 || *p == '\n' || *p == '\r' || *p == '#' || !r.readCentre) continue;
    // A status below 0 gives up on this block but not on the deck, so the rest of the block is
    // read past. Above 0 is an error.
    const std::int32_t s = r.readCentre(r.mol, templ, p);
    if (s < 0) return skipBlock(r);
    if (s > 0) return 1;
  }
  return 0;
}

}  // namespace

// Opens count slots before index (from 0) by shifting the per-atom arrays and correcting the
// indices in atomOrder; index equal to atomCount appends. The bond table and the constraints are
// not renumbered, so nothing there may refer to an atom at or above index yet. Labels are cleared
// and inputOrder is set to -1, but the other new entries hold old spare values that the caller
// must fill. False, with nothing changed, when index is out of range or there is no room.
bool openAtomSlots(MmMolecule* mol, std::int32_t index, std::int32_t count) {
  if (index < 0 || index > mol->atomCount || mol->atomCount + count > mol->atomCapacity) return false;
  const auto i = static_cast<std::size_t>(index), used = static_cast<std::size_t>(mol->atomCount),
             n = static_cast<std::size_t>(count);
  shiftUp(mol->coords, 3, i, used, n);
  shiftUp(mol->elements, 1, i, used, n);
  shiftUp(mol->typeHints, 1, i, used, n);
  shiftUp(mol->movable, 1, i, used, n);
  shiftUp(mol->labels, static_cast<std::size_t>(mol->labelWidth), i, used, n);
  shiftUp(mol->extraVectors, 3, i, used, n);
  shiftUp(mol->velocities, 3, i, used, n);
  shiftUp(mol->auxGradient, 3, i, used, n);
  shiftUp(mol->savedElements, 1, i, used, n);
  shiftUp(mol->isomerPrint, 1, i, used, n);
  shiftUp(mol->inputOrder, 1, i, used, n);
  for (std::int32_t& a : mol->atomOrder)
    if (a >= index) a += count;
  for (std::size_t k = i; k < i + n && k < mol->inputOrder.size(); ++k) mol->inputOrder[k] = -1;
  for (std::size_t k = i; k < i + n; ++k) std::memset(mol->label(static_cast<std::int32_t>(k)), 0, mol->labelWidth);
  mol->atomCount += count;
  return true;
}

// Takes a quoted field or a bare word that starts with a letter; in front of anything else it
// passes white space only. The destination changes only when a label was found, and the result is
// the length stored, or 0. From CA1 7 it stores CA1 and leaves the cursor in front of the blank
// before 7.
std::int32_t readLabelField(const char** cursor, char* destination, std::int32_t width) {
  const char* p = *cursor;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  std::string text;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"' && text.size() < 132) {
      if (*p == '\\' && p[1]) ++p;
      text += *p++;
    }
    if (*p == '"') ++p;
  } else if (std::isalpha(static_cast<unsigned char>(*p))) {
    while (*p && !std::isspace(static_cast<unsigned char>(*p)) && *p != '"' && text.size() < 132) text += *p++;
  }
  *cursor = p;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) return 0;
  std::memset(destination, 0, width);
  strcpysqz(destination, text.c_str(), width - 1);
  return static_cast<std::int32_t>(std::strlen(destination));
}

// Resolves hints of the form label~~type: the first atom with that label gets the hint, and the
// slot keeps only the type. In slot 3, CA1~~33 gives -(1000 + 33) = -1033, while CA1~~NR gives
// -(2000 + 3) = -2003, which leads back to the slot. A label that matches no atom leaves its slot
// unchanged.
void applyLabelTypeHints(MmMolecule* mol) {
  for (std::int32_t k = 1; k <= mol->hintCount; ++k) {
    char* slot = mol->hintList.data() + static_cast<std::size_t>(k - 1) * kHintWidth;
    const char* tilde = std::strchr(slot, '~');
    if (!tilde || tilde[1] != '~') continue;
    const std::string label(static_cast<const char*>(slot), tilde);
    const std::string type(tilde + 2);
    for (std::int32_t i = 0; i < mol->atomCount; ++i) {
      if (std::strncmp(mol->label(i), label.c_str(), mol->labelWidth) != 0) continue;
      std::memset(slot, 0, kHintWidth);
      std::strncpy(slot, type.c_str(), kHintWidth - 1);
      const bool number = !type.empty() && std::isdigit(static_cast<unsigned char>(type[0]));
      const long n = number ? std::strtol(type.c_str(), nullptr, 10) : 0;
      mol->typeHints[i] = (number && n > 0) ? -(1000 + static_cast<std::int32_t>(n)) : -(2000 + k);
      break;
    }
  }
}

std::int32_t readMmInput(std::FILE* file, std::int32_t maxAtoms, const std::int32_t* lineOrder,
                         MmMolecule* mol, AlignCentreReader readCentre) {
  Reader r{file, mol, readCentre};
  const std::size_t mapSize = static_cast<std::size_t>(mol->atomCapacity) + 1;
  mol->atomOrder.assign(mapSize, -1);
  mol->inputOrder.assign(mapSize, -1);
  if (const std::int32_t s = readAtoms(r, maxAtoms, lineOrder)) return s;
  // The deck fixes the order itself: the first bond must not reorder again.
  mol->atomsReordered = true;
  // addLonePairs shifts the atoms behind each point it adds, so this comes before the blocks that
  // store atom numbers in bonds and constraints.
  if (mol->opts.freezeFirst >= 1) {
    jobPrintf("DEBUG: calling remapFrozenAts from load_atom_info\n");
    remapFrozenAts(mol);
    if (mol->opts.addFrozenLp == 1)
      if (const std::int32_t s = addLonePairs(r, maxAtoms)) return s;
  }
  mol->inputBondCount = 0;
  char text[kLongLine];
  while (r.line(text, kLongLine) && !startsNoCase(text, "#END")) {
    // Headers must start in the first column. A line that matches none of them is passed over by
    // itself, so the lines of an unknown block are each tested as headers in turn.
    if (std::isspace(static_cast<unsigned char>(text[0]))) continue;
    std::int32_t s = 0;
    if (startsNoCase(text, "HESSIAN")) s = readHessian(r);
    else if (startsNoCase(text, "FF_OVERRIDE")) {
      char line[kShortLine];
      while (r.line(line, kShortLine) && !isEndLine(line)) {
        std::int32_t atom = 0;
        char hint[kShortLine] = {};
        if (std::sscanf(line, "%d %132s", &atom, hint) != 2) continue;
        // These are atom numbers of the molecule and not deck lines: they index typeHints without
        // going through atomOfLine.
        if (atom < 1 || atom > mol->atomCount) {
          jobPrintf("FF_OVERRIDE names atom %d of %d\n", atom, mol->atomCount);
          return 1;
        }
        addAtomTypeHint(atom - 1, hint, &mol->hintList, &mol->hintCount, &mol->hintCapacity, mol->typeHints.data());
      }
    } else if (startsNoCase(text, "BONDS")) {
      char line[kLongLine];
      while (r.line(line, kLongLine) && !isEndLine(line))
        if ((s = bondLine(r, line, "Error adding bond\n", nullptr)) != 0) return s;
    } else if (startsNoCase(text, "LIGAND")) s = readLigand(r);
    else if (startsNoCase(text, "ATOMLABELS")) {
      char line[kShortLine];
      std::int32_t lineNo = 0;
      while (r.line(line, kShortLine) && !isEndLine(line)) {
        const std::int32_t atom = atomOfLine(mol, ++lineNo);
        // A label from the atom line wins over this block, but the line is counted all the same,
        // which keeps the block in step with the atom lines.
        if (atom == 0 || mol->label(atom - 1)[0]) continue;
        const char* p = line;
        if (readLabelField(&p, mol->label(atom - 1), mol->labelWidth) == 0)
          loadElementLabel(mol->label(atom - 1), mol->elements[atom - 1], atom);
      }
      applyLabelTypeHints(mol);
    } else if (startsNoCase(text, "BEGINVELOC")) {
      // Velocities are read only with MOD_DYNAMICS set and RUN_NEWVELOCITIES clear. Otherwise the
      // block is still read to its END line, so that the main loop does not go through its lines.
      s = ((mol->modelFlags & MOD_DYNAMICS) && !(mol->runFlags & RUN_NEWVELOCITIES)) ? readVelocities(r) : skipBlock(r);
    } else if (startsNoCase(text, "CONSTRAIN") || startsNoCase(text, "BEGINCONS")) s = readConstraints(r);
    else if (startsNoCase(text, "FROZEN")) s = (mol->runFlags & RUN_USEFROZEN) ? readFrozen(r) : skipBlock(r);
    else if (startsNoCase(text, "BEGINGROUP") || startsNoCase(text, "BEGINMOL")) s = readGroups(r);
    else if (startsNoCase(text, "RIGID_GROUP")) s = readRigidGroups(r);
    else if (startsNoCase(text, "UNITCELL")) s = readCell(r, 4);
    else if (startsNoCase(text, "BOUNDARY")) s = readCell(r, 3);
    else if (startsNoCase(text, "SYSPROP")) {
      if (mol->runFlags & RUN_PROPARC) {
        PropDict* dict = mol->propDict ? mol->propDict : &globalProperties.entries;
        std::int32_t count = 0;
        const int status = *dict ? parsePropArc(file, dict, &count, "ENDSYSPROP")
                                 : initPropArc(file, dict, &count, "ENDSYSPROP");
        if (status != 0 && status != 1) {
          jobPrintf("Problem reading SYSPROP section\n");
          return 1;
        }
      } else {
        s = skipBlock(r);
      }
    } else if (startsNoCase(text, "BEGINPRO")) s = (mol->runFlags & RUN_PROPARC) ? readKeywordBlock(r) : skipBlock(r);
    else if (startsNoCase(text, "BEGINRES")) s = readResidues(r);
    else if (startsNoCase(text, "BEGINCFD") || startsNoCase(text, "BEGINPHARM")) {
      s = readAlignCentres(r, startsNoCase(text, "BEGINPHARM"));
    }
    if (s != 0) return s;
    // A block the file ends in is cut short: what it held is not all there.
    if (r.ended && needsEndLine(text)) {
      std::string block(text, std::strcspn(text, " \t\r\n"));
      return r.refuse(text, ("the deck ends inside the " + block + " block, before its END line").c_str());
    }
  }
  // Default labels come after all blocks, because ATOMLABELS passes over an atom that already has
  // a label and would otherwise never set one.
  for (std::int32_t i = 0; i < mol->atomCount; ++i)
    if (mol->label(i)[0] == 0) loadElementLabel(mol->label(i), mol->elements[i], i + 1);
  mol->consCount = r.consRead;
  return 0;
}

}  // namespace qv::mm

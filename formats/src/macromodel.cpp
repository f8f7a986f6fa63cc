/*
 * Reads a MacroModel file into a molecule and writes one out: a title line, then a line per atom
 * with its type, six pairs of neighbour and bond order, and coordinates. The reader turns each
 * type into element, hybrid and hydrogen growth through a table and makes the bonds once the atoms
 * are in. For writing, xtoMacroModel derives types and bond orders from the structure and leaves
 * each atom's index in scratchIndex, from which WriteMacroModel then takes the neighbour numbers.
 */
#include "qv/formats/macromodel.h"

#include <algorithm>
#include <climits>
#include <string>

#include "qv/formats/text.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

// What a type gives an atom on reading. A z of 0 means no element, and a hybrid of 0 makes the
// reader pass the sum of the bond orders instead.
struct Row {
  short z, hybrid, growth;
};
// Indexed by type - 1.
constexpr Row kMacro[64] = {
    {6, 2, 0},  {6, 3, 0},  {6, 4, 0},  {6, 4, 31}, {6, 4, 32}, {6, 4, 33}, {6, 3, 21}, {6, 3, 22}, {6, 2, 11}, {6, 0, 0},
    {6, 0, 0},  {6, 0, 0},  {0, 0, 0},  {6, 0, 0},  {8, 3, 0},  {8, 4, 0},  {8, 4, 11}, {8, 0, 0},  {8, 4, 22}, {8, 3, 0},
    {8, 4, 0},  {0, 0, 0},  {8, 0, 0},  {7, 2, 0},  {7, 3, 0},  {7, 4, 0},  {7, 4, 31}, {7, 4, 32}, {7, 0, 0},  {7, 3, 22},
    {7, 3, 0},  {7, 4, 0},  {7, 4, 31}, {7, 4, 32}, {7, 4, 33}, {7, 3, 21}, {7, 3, 22}, {0, 0, 0},  {0, 0, 0},  {7, 0, 0},
    {1, 1, 0},  {1, 1, 0},  {1, 1, 0},  {1, 0, 0},  {1, 0, 0},  {0, 0, 0},  {0, 0, 0},  {1, 0, 0},  {16, 3, 0}, {16, 3, 11},
    {16, 0, 0}, {16, 0, 0}, {15, 4, 0}, {5, 3, 0},  {5, 4, 0},  {9, 1, 0},  {17, 1, 0}, {35, 1, 0}, {53, 1, 0}, {14, 4, 0},
    {0, 0, 0},  {0, 0, 0},  {0, 0, 0},  {0, 0, 0}};

bool validType(int t) { return t >= 1 && t <= 64; }

struct AtomLine {
  int type;
  int pairs[6][2];
  double xyz[3];
};

// Wants at least 16 fields: the type, twelve for the six pairs, then x, y and z at 13 to 15. Later
// fields, such as the charges the writer adds, are ignored. When it returns false, a may be partly
// filled.
bool scanAtom(const std::string& line, AtomLine& a) {
  const auto f = SpanExcluding(line);
  if (f.size() < 16) return false;
  if (!ReadInt(f[0], &a.type)) return false;
  for (int k = 0; k < 6; ++k)
    if (!ReadInt(f[1 + 2 * static_cast<size_t>(k)], &a.pairs[k][0]) || !ReadInt(f[2 + 2 * static_cast<size_t>(k)], &a.pairs[k][1]))
      return false;
  for (int k = 0; k < 3; ++k)
    if (!ReadDouble(f[13 + static_cast<size_t>(k)], &a.xyz[k])) return false;
  return validType(a.type);
}

}  // namespace

int MacroToX(int t) { return validType(t) ? kMacro[t - 1].z : 0; }
int MacroToType(int t) { return validType(t) ? kMacro[t - 1].hybrid : 0; }
int MacroToDesc(int t) { return validType(t) ? kMacro[t - 1].growth : 0; }

namespace {

// A record's title line: its atom count first, then the title (no atom line of 16 fields).
bool titleLine(const std::string& line, int* atoms) {
  const auto f = SpanExcluding(line);
  AtomLine a{};
  return !f.empty() && f.size() < 16 && ReadInt(f[0], atoms) && *atoms > 0 && !scanAtom(line, a);
}

// After a record's declared atoms, whether the next line that is not blank opens another record
// (a file of many structures); the stream is left where it was.
bool nextRecordFollows(CStream& st) {
  const size_t at = st.Position();
  std::string line;
  int r, atoms = 0;
  while ((r = st.ReadString(line)) > 0 && Trim(line).empty()) {
  }
  const bool follows = r > 0 && titleLine(line, &atoms);
  st.Seek(static_cast<long long>(at), 0);
  return follows;
}

}  // namespace

// Reads one record; in a file of several, the stream is left at the next title for the next call.
// On an error the atoms inserted so far stay in m.
int ReadMacroModelFile(MoleculeRecord* m, CStream& st) {
  std::string line;
  int r = st.ReadString(line);
  if (r < 0) return kErrRead;
  if (r == 0) return kErrEnd;
  // Every line to the end is an atom, unless the file holds one record after another: then the
  // title's count ends this one where the next record's title follows.
  int declared = 0;
  // titleLine can leave a number in declared even when it returns false, so it is cleared.
  if (!titleLine(line, &declared)) declared = 0;
  std::vector<AtomLine> lines;
  std::vector<CenterRecord*> atomOf;  // per numbered line; null where the line made no atom
  // The look ahead starts only when the declared count is reached, and unless a title follows
  // reading goes on, so atom lines beyond the count are still taken.
  while ((declared == 0 || static_cast<int>(lines.size()) < declared || !nextRecordFollows(st)) &&
         (r = st.ReadString(line)) != 0) {
    if (r < 0) return kErrRead;
    if (Trim(line).empty()) continue;  // a blank (last) line is no record
    AtomLine a{};
    CenterRecord* c = nullptr;
    const auto f = SpanExcluding(line);
    // Tested before the parse so that a NaN or infinite coordinate ends the read with its own
    // error; another line that can't be parsed makes no atom and reading goes on.
    if (f.size() >= 16 && (IsNonFiniteNumber(f[13]) || IsNonFiniteNumber(f[14]) || IsNonFiniteNumber(f[15]))) {
      st.NoteBadLine();
      return kErrBadCoordinate;
    }
    if (scanAtom(line, a)) {
      // Orders come from the file: summed wide so a hostile one cannot overflow the valence.
      long long orders = 0;
      for (auto& p : a.pairs) orders += p[0] > 0 ? p[1] : 0;
      const int sum = static_cast<int>(std::clamp<long long>(orders, INT_MIN, INT_MAX));
      c = insertAtom(m, nullptr, MacroToX(a.type), MacroToType(a.type) ? MacroToType(a.type) : sum, 0, a.xyz[0], a.xyz[1], a.xyz[2]);
      if (!c) return kErrNoMemory;
      c->hydrogenGrowth = MacroToDesc(a.type);
    }
    // A line that made no atom still takes a place, because neighbour numbers count lines: with
    // the second line unreadable, neighbour 3 is still the third.
    lines.push_back(a);
    atomOf.push_back(c);
  }
  const int n = static_cast<int>(atomOf.size());
  for (int i = 0; i < n; ++i) {
    if (!atomOf[static_cast<size_t>(i)]) continue;
    for (const auto& p : lines[static_cast<size_t>(i)].pairs) {
      // Pairs are filled from the left, so the first neighbour below 1 ends the list.
      if (p[0] < 1) break;
      const int j = p[0] - 1;
      // Each bond is made from its lower-numbered atom; none past the atoms or onto itself.
      if (j <= i || j >= n || !atomOf[static_cast<size_t>(j)]) continue;
      if (!GetLink(atomOf[static_cast<size_t>(i)], atomOf[static_cast<size_t>(j)]))
        insertLink(m, atomOf[static_cast<size_t>(i)], atomOf[static_cast<size_t>(j)], std::clamp(p[1], 0, 5));
    }
  }
  loadVDWRadius(m->mainStructure);
  growHydrogens(m);
  FinishForeignMolecule(m);
  return kStatusOk;
}

// Fills out with a type per atom and an order per link, both in the structure's order, and returns
// how many atoms got type 64. Only elements without a case end there; a carbon, nitrogen or oxygen
// that fits no rule gets 14, 40 or 23 and isn't counted.
int xtoMacroModel(const MoleculeRecord* m, MacroModelTyping& out) {
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  out = MacroModelTyping{};
  out.atomTypes.assign(static_cast<size_t>(n), 64);
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    const auto [single, dbl, triple, arom, total] = TallyBonds(a);
    const int h = a->hybrid;
    int type = 64;
    auto neighbour = [&](int z) -> const CenterRecord* {
      for (int k = 0; k < a->linkCount; ++k)
        if (a->links[k]->type != 0 && otherEnd(a->links[k], a)->atomicNumber == z) return otherEnd(a->links[k], a);
      return nullptr;
    };
    switch (a->atomicNumber) {
      case 1:
        // Oxygen is looked for before nitrogen, so a hydrogen bonded to both gets 42. On nitrogen
        // the number of its links decides: four, as in ammonium, give 44 and other counts 43.
        if (neighbour(8)) type = 42;
        else if (!neighbour(7)) type = 41;
        else type = neighbour(7)->linkCount == 4 ? 44 : 43;
        break;
      case 5: type = total == 4 && h == 4 && single == 4 ? 55 : 54; break;
      case 6:
        // An ethylene carbon, with two single bonds, one double and hybrid 3, gets 2; so does the
        // middle carbon of allene, with two doubles and hybrid 2.
        if (single == 4 && h == 4) type = 3;
        else if (single == 2 && dbl == 1 && h == 3) type = 2;
        else if (single == 1 && triple == 1 && h == 2) type = 1;
        else if ((dbl == 2 && h == 2) || (arom > 0 && h == 3)) type = 2;
        else type = 14;
        break;
      case 7:
        type = 40;
        if (total == 4 && single == 4) type = 32;
        else if (total == 3 && h == 4 && single == 3) type = 26;
        else if (total == 3 && h == 3) type = 25;
        else if (total == 2 && h == 3 && single == 1 && dbl == 1) type = 25;
        else if (total == 1 && triple == 1) type = 24;
        else if (arom > 0 && h == 3) type = 25;
        break;
      case 8:
        type = 23;
        if (total == 2 && h == 4 && single == 2) type = 16;
        else if (total == 1 && dbl == 1) type = 15;
        else if (arom > 0) type = 15;
        break;
      case 9: type = 56; break;
      case 14: type = 60; break;
      case 15: type = 53; break;
      case 16: type = 49; break;
      case 17: type = 57; break;
      case 35: type = 58; break;
      case 53: type = 59; break;
      default: type = 64; break;
    }
    out.atomTypes[static_cast<size_t>(i)] = type;
    if (type == 64) ++out.unknownAtoms;
  }
  const std::vector<int> orders = KekuleOrders(s);
  out.bondOrders.resize(orders.size());
  // An order outside 1 to 3 is stored as 1.
  for (size_t i = 0; i < orders.size(); ++i) out.bondOrders[i] = orders[i] >= 1 && orders[i] <= 3 ? orders[i] : 1;
  return out.unknownAtoms;
}

int WriteMacroModel(CStream& st, const MoleculeRecord* m, const char* title,
                    const std::vector<double>* charges) {
  MacroModelTyping t;
  xtoMacroModel(m, t);
  if (t.unknownAtoms) {
    const std::string msg = "This molecule contains " + std::to_string(t.unknownAtoms) + " atom" + (t.unknownAtoms > 1 ? "s" : "") +
                            " which " + (t.unknownAtoms > 1 ? "are" : "is") + " not recognized by MacroModel.";
    // Asked before anything is written, so a cancel leaves the stream untouched.
    if (alertsOf(m).question(msg.c_str(),
                             "Click the Accept button to map unknown atoms to type \"Any Atom\" and unknown "
                             "bonds to type \"Undefined\".",
                             "Accept", "Cancel") != 1)
      return kErrCancelled;
  }
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  std::vector<int> position(static_cast<size_t>(s ? s->linkCount : 0));
  // Lets each link find its entry in bondOrders, which follows the order of the structure's links.
  for (int i = 0; s && i < s->linkCount; ++i) s->links[i]->writerWork[1] = i;
  char buf[256];
  std::string name = title ? title : (m->name ? m->name : "");
  // A line break in the title would add a line, which the reader would count as an atom line.
  name = name.substr(0, name.find_first_of("\r\n"));
  std::snprintf(buf, sizeof buf, " %5d  MacroModel: %-58.58s           \n", n, name.c_str());
  std::string out = buf;
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    std::snprintf(buf, sizeof buf, " %3d", t.atomTypes[static_cast<size_t>(i)]);
    out += buf;
    int k = 0;
    // A line has room for six pairs; unused ones are filled with zeros below, where the reader
    // stops.
    for (int j = 0; j < a->linkCount && k < 6; ++j) {
      const LinkRecord* l = a->links[j];
      std::snprintf(buf, sizeof buf, " %5d %1d", static_cast<int>(otherEnd(l, a)->scratchIndex) + 1,
                    t.bondOrders[static_cast<size_t>(l->writerWork[1])]);
      out += buf;
      ++k;
    }
    for (; k < 6; ++k) out += "     0 0";
    for (double v : {a->x, a->y, a->z}) {
      out += ' ';
      AppendFixed(out, v, 11, 6);
    }
    out += "     0     0";
    // The file carries the charge in single precision.
    const double q = charges && static_cast<size_t>(i) < charges->size()
                         ? static_cast<double>(static_cast<float>((*charges)[static_cast<size_t>(i)]))
                         : 0.0;
    // Both charge columns carry the same value, 0 where charges is null or has no entry for the
    // atom.
    AppendFixed(out, q, 9, 5);
    AppendFixed(out, q, 9, 5);
    out += "          \n";
  }
  st.WriteString(out);
  return kStatusOk;
}

}  // namespace qv::formats

#include "qv/formats/sybyl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>
#include <string>
#include <strings.h>

#include "qv/formats/macromodel.h"
#include "qv/formats/pdb.h"
#include "qv/formats/text.h"
#include "qv/molecule/lists.h"
#include "ring_aromaticity.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::elementSymbol;
using qv::molecule::kLinkAromatic;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkSingle;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

struct TypeRow {
  const char* mnemonic;
  short z, hybrid;
  const char* prefix;
};
constexpr TypeRow kTypes[32] = {
    {"", 0, 0, ""},        {"C.3", 6, 4, "C"},   {"C.2", 6, 3, "C"},    {"C.ar", 6, 3, "C"},
    {"C.1", 6, 2, "C"},    {"N.3", 7, 4, "N"},   {"N.2", 7, 3, "N"},    {"N.1", 7, 2, "N"},
    {"O.3", 8, 4, "O"},    {"O.2", 8, 3, "O"},   {"S.3", 16, 4, "S"},   {"N.ar", 7, 3, "N"},
    {"P.3", 15, 4, "P"},   {"H", 1, 1, "H"},     {"Br", 35, 1, "Br"},   {"Cl", 17, 1, "Cl"},
    {"F", 9, 1, "F"},      {"I", 53, 1, "I"},    {"S.2", 16, 3, "S"},   {"N.pl3", 7, 3, "N"},
    {"LP", 0, 1, "LP"},    {"Na", 11, 1, "Na"},  {"K", 19, 1, "K"},     {"Ca", 20, 2, "Ca"},
    {"Li", 3, 1, "Li"},    {"Al", 13, 4, "Al"},  {"Du", 0, 0, "Du"},    {"Si", 14, 4, "Si"},
    {"N.am", 7, 3, "N"},   {"S.O", 16, 4, "S"},  {"S.O2", 16, 4, "S"},  {"N.4", 7, 4, "N"}};
constexpr const char* kBondText[11] = {"", "1", "2", "3", "am", "ar", "", "", "du", "un", "nc"};
constexpr int kMaxElement = 103;  // the model's element tables end here

const char* prefixOf(int index) {
  if (index >= 0 && index < 32) return kTypes[index].prefix;
  if (index > 34 && index - 34 <= kMaxElement) return elementSymbol(index - 34);
  return "Du";
}

void hybridRepair(MoleculeRecord* m, bool mol2) {
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->atomicNumber == 0 || a->hybrid == 0 || (mol2 && a->hybrid > 32))
      a->hybrid = mol2 && a->linkCount > 6 ? 50 : a->linkCount;
  }
}

bool readLine(CStream& st, std::string& line, int& status) {
  const int r = st.ReadString(line);
  if (r < 0) status = kErrRead;
  else if (r == 0) status = kErrEnd;
  return r > 0;
}

bool skipTo(CStream& st, const char* marker, int& status) {
  std::string line;
  while (readLine(st, line, status))
    if (line.find(marker) != std::string::npos) return true;
  return false;
}

CenterRecord* atomAt(MoleculeRecord* m, int n) {
  return n >= 1 && n <= m->mainStructure->centerCount ? m->mainStructure->centers[n - 1] : nullptr;
}

int countBonds(const CenterRecord* a, int type) {
  int n = 0;
  for (int i = 0; i < a->linkCount; ++i) n += a->links[i]->type == type;
  return n;
}

bool isTerminalOxygen(const CenterRecord* a) { return a && a->atomicNumber == 8 && a->linkCount == 1; }

// A carbonyl carbon: three bonds, two single and one double to a terminal oxygen.
bool isAmideCarbon(const CenterRecord* c) {
  if (!c || c->atomicNumber != 6 || c->hybrid != 3 || c->linkCount != 3) return false;
  if (countBonds(c, 1) != 2 || countBonds(c, 2) != 1) return false;
  for (int i = 0; i < c->linkCount; ++i)
    if (c->links[i]->type == 2) return isTerminalOxygen(otherEnd(c->links[i], c));
  return false;
}

int terminalOxygens(const CenterRecord* x) {
  int n = 0;
  for (int k = 0; x && k < x->linkCount; ++k) n += isTerminalOxygen(otherEnd(x->links[k], x));
  return n;
}

int wholeCharge(const CenterRecord* a) {
  if (!CenterHasFormalCharge(a) || a->formalCharge.denominator != 1) return 0;
  return a->formalCharge.numerator;
}

// The oxygens of carboxylate and phosphate groups are O.co2: terminal oxygens of a carbon or a
// phosphorus that holds two or more of them; so is the charged oxygen of a sulfonate, sulfate
// or nitro group, as the peers type it.
bool isCo2Oxygen(const CenterRecord* a) {
  if (!isTerminalOxygen(a)) return false;
  const CenterRecord* x = otherEnd(a->links[0], a);
  if (!x) return false;
  if ((x->atomicNumber == 6 || x->atomicNumber == 15) && terminalOxygens(x) >= 2) return true;
  return (x->atomicNumber == 7 || x->atomicNumber == 16) && wholeCharge(a) == -1 && a->links[0]->type == kLinkSingle;
}

}  // namespace

int sybyl2Xan(int index) {
  if (index >= 0 && index <= 31) return kTypes[index].z;
  // Element-coded types beyond the element table read as dummies.
  if (index > 34) return index - 34 <= kMaxElement ? index - 34 : 0;
  return 0;
}

int sybyl2Xat(int index) { return index >= 0 && index <= 31 ? kTypes[index].hybrid : 0; }

const char* sybylMnemonic(int index) {
  if (index >= 0 && index < 32) return kTypes[index].mnemonic;
  return prefixOf(index);
}

int sybylmne2sybyl(const char* text) {
  for (int i = 1; i < 32; ++i)
    if (strcasecmp(kTypes[i].mnemonic, text) == 0) return i;
  std::string el;
  for (int i = 0; text[i] && text[i] != '.' && i < 2; ++i) el += text[i];
  if (el.empty()) return 0;
  if (strcasecmp(el.c_str(), "Du") == 0) return 34;
  for (int z = 1; z <= kMaxElement; ++z)
    if (strcasecmp(elementSymbol(z), el.c_str()) == 0) return 34 + z;
  // A two-letter part that names no element may still start with a one-letter one ("Cx").
  if (el.size() == 2) {
    el.resize(1);
    for (int z = 1; z <= kMaxElement; ++z)
      if (strcasecmp(elementSymbol(z), el.c_str()) == 0) return 34 + z;
  }
  return 0;
}

namespace {
// A bond whose ends stay connected without it.
bool inRing(const StructureRecord* s, const LinkRecord* bond) {
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  std::vector<CenterRecord*> todo{bond->center1};
  bond->center1->visitMark = 1;
  while (!todo.empty()) {
    CenterRecord* a = todo.back();
    todo.pop_back();
    for (int k = 0; k < a->linkCount; ++k) {
      if (a->links[k] == bond) continue;
      CenterRecord* b = otherEnd(a->links[k], a);
      if (!b || b->visitMark) continue;
      if (b == bond->center2) return true;
      b->visitMark = 1;
      todo.push_back(b);
    }
  }
  return false;
}

// Formal charges of a mol2 molecule: the atoms' charge attributes where the file has them; else
// the ones the types imply, +1 on N.4 and -1 on each single-bonded O.co2 (an "ar" pair of a
// carboxylate becomes one double bond and one charged single bond).
void mol2Charges(MoleculeRecord* m, CStream& st, size_t from, const std::vector<std::string>& types) {
  StructureRecord* s = m->mainStructure;
  const int n = s->centerCount;
  bool given = false;
  std::string line;
  // The attributes stand before or after the bonds: the molecule's records are read from its atoms on.
  const size_t at = st.Position();
  st.Seek(static_cast<long long>(from), 0);
  int status = 0;
  while (readLine(st, line, status)) {
    if (line.find("@<TRIPOS>MOLECULE") != std::string::npos) break;
    if (line.find("@<TRIPOS>UNITY_ATOM_ATTR") == std::string::npos) continue;
    while (readLine(st, line, status) && line.find("@<TRIPOS>") == std::string::npos) {
      const auto f = SpanExcluding(line);
      if (f.size() < 2) continue;
      CenterRecord* a = atomAt(m, IntOr(f[0], 0));
      const int count = std::clamp(IntOr(f[1], 0), 0, 64);
      for (int k = 0; k < count && readLine(st, line, status); ++k) {
        const auto g = SpanExcluding(line);
        // A charge beyond what a structure file can hold (SD's -15..15) is no formal charge.
        const int q = g.size() >= 2 ? IntOr(g[1], 0) : 0;
        if (a && g.size() >= 2 && g[0] == "charge" && q >= -15 && q <= 15) {
          a->formalCharge = CFraction{q, 1};
          given = true;
        }
      }
    }
    break;
  }
  st.Seek(static_cast<long long>(at), 0);
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  for (int i = 0; i < n && i < static_cast<int>(types.size()) && !given; ++i) {
    CenterRecord* a = s->centers[i];
    if (strcasecmp(types[static_cast<size_t>(i)].c_str(), "N.4") == 0) a->formalCharge = CFraction{1, 1};
  }
  for (int i = 0; i < n && i < static_cast<int>(types.size()); ++i) {
    CenterRecord* x = s->centers[i];
    std::vector<LinkRecord*> co2;
    for (int k = 0; k < x->linkCount; ++k) {
      const CenterRecord* o = otherEnd(x->links[k], x);
      if (o && o->linkCount == 1 && o->scratchIndex < static_cast<std::intptr_t>(types.size()) && strcasecmp(types[static_cast<size_t>(o->scratchIndex)].c_str(), "O.co2") == 0)
        co2.push_back(x->links[k]);
    }
    if (co2.empty()) continue;
    // The double bond goes to an oxygen the charges leave neutral.
    bool hasDouble = false;
    for (LinkRecord* l : co2) hasDouble = hasDouble || l->type == kLinkDouble;
    for (LinkRecord* l : co2)
      if (l->type == kLinkAromatic && !hasDouble && !(given && CenterHasFormalCharge(otherEnd(l, x)) &&
                                                      otherEnd(l, x)->formalCharge.numerator != 0))
        l->type = kLinkDouble, hasDouble = true;
    for (LinkRecord* l : co2) {
      if (l->type == kLinkAromatic) l->type = kLinkSingle;
      if (l->type == kLinkSingle && !given) otherEnd(l, x)->formalCharge = CFraction{-1, 1};
    }
  }
}
// What the atom lines say of an atom's substructure and name.
struct Mol2AtomSite {
  std::string name, substId, substName;
};

// A substructure name as residues are named, "TYR1", "HOH101", "ALA-2": a name of one to four
// letters and digits starting with a letter, then the residue number.
bool splitResidueName(std::string_view text, std::string* name, int* number) {
  size_t end = text.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
  if (end == text.size()) return false;
  const size_t digits = end;
  if (end > 0 && text[end - 1] == '-') --end;
  if (end == 0 || end > 4 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 0; i < end; ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
  int v = 0;
  if (text.size() - digits > 6 || !ReadInt(text.substr(end), &v)) return false;
  *name = std::string(text.substr(0, end));
  *number = v;
  return true;
}

bool placeholder(std::string_view text) { return text.empty() || text == "****" || text[0] == '<'; }

// The residues of a mol2 molecule: the rows of its SUBSTRUCTURE section (name, number, chain),
// or without one the atoms' substructure names where they are residue names as the peers write
// them ("TYR1"). A substructure named after the molecule, as whole-molecule writers name it, or a
// placeholder makes none. Atoms of a residue take their atom names, as PDB atoms do.
void mol2Residues(MoleculeRecord* m, CStream& st, size_t from, const std::string& title,
                  const std::vector<Mol2AtomSite>& sites) {
  const std::string whole = title.substr(0, title.find_first_of(" \t"));
  struct Row {
    std::string name, chain;
    int number;
  };
  std::map<std::string, Row> rows;  // by substructure id
  std::string line;
  const size_t at = st.Position();
  st.Seek(static_cast<long long>(from), 0);
  int status = 0;
  bool section = false;
  while (readLine(st, line, status)) {
    if (line.find("@<TRIPOS>MOLECULE") != std::string::npos) break;
    if (line.find("@<TRIPOS>") != std::string::npos) {
      section = line.find("@<TRIPOS>SUBSTRUCTURE") != std::string::npos;
      continue;
    }
    const auto f = SpanExcluding(line);
    if (!section || f.size() < 2 || f[0][0] == '#' || placeholder(f[1]) || f[1] == whole) continue;
    Row row{std::string(f[1]), "", IntOr(f[0], 1)};
    std::string letters;
    int number = 0;
    if (splitResidueName(f[1], &letters, &number)) row.name = letters, row.number = number;
    if (f.size() > 5 && !placeholder(f[5])) row.chain = std::string(f[5].substr(0, 1));
    if (f.size() > 6 && !placeholder(f[6])) row.name = std::string(f[6]);
    rows.emplace(std::string(f[0]), row);
  }
  st.Seek(static_cast<long long>(at), 0);
  StructureRecord* s = m->mainStructure;
  std::map<std::string, ResidueRecord*> made;
  for (int i = 0; i < s->centerCount && i < static_cast<int>(sites.size()); ++i) {
    const Mol2AtomSite& site = sites[static_cast<size_t>(i)];
    Row row;
    std::string key;
    if (auto it = rows.find(site.substId); it != rows.end()) {
      row = it->second, key = "#" + site.substId;
    } else if (rows.empty() && site.substName != whole &&
               splitResidueName(site.substName, &row.name, &row.number)) {
      key = site.substName;
    } else {
      continue;
    }
    ResidueRecord*& r = made[key];
    if (!r) {
      // Waters without a chain go to the chain of their own, as the PDB reader puts them.
      const std::string chain = row.chain.empty() && row.name.rfind("HOH", 0) == 0 ? "~" : row.chain;
      r = NewResidue(m, row.name.substr(0, 8), row.number, chain);
      if (!r) return;
    }
    CenterRecord* a = s->centers[i];
    SetCenterShortLabel(a, site.name.c_str());
    AddResidueAtom(r, a, site.name);
  }
}
}  // namespace

int ReadSybylMol2File(MoleculeRecord* m, CStream& st, MoleculeList* into) {
  int status = 0;
  std::string line;
  if (!skipTo(st, "@<TRIPOS>MOLECULE", status)) return status == kErrRead ? kErrRead : kStatusOk;
  if (!readLine(st, line, status)) return status;
  const std::string name(Trim(line));
  if (!m->name || name != m->name) AdoptFileName(m, name, into ? into : moleculeList(m));
  if (!readLine(st, line, status)) return status;
  const auto counts = SpanExcluding(line);
  const int na = counts.size() > 0 ? IntOr(counts[0], 0) : 0;
  const int nb = counts.size() > 1 ? IntOr(counts[1], 0) : 0;
  if (na > 0 && !skipTo(st, "@<TRIPOS>ATOM", status)) return status;
  std::vector<std::string> typeTexts;
  std::vector<Mol2AtomSite> sites;
  for (int i = 0; i < na; ++i) {
    if (!readLine(st, line, status)) return status;
    const auto f = SpanExcluding(line);
    double x, y, z;
    if (f.size() >= 5 && (IsNonFiniteNumber(f[2]) || IsNonFiniteNumber(f[3]) || IsNonFiniteNumber(f[4]))) {
      st.NoteBadLine();
      return kErrBadCoordinate;
    }
    if (f.size() < 6 || !ReadDouble(f[2], &x) || !ReadDouble(f[3], &y) || !ReadDouble(f[4], &z)) return kErrEnd;
    // Type texts are short; a long one cannot be a type and reads as none.
    const std::string type(f[5].substr(0, 15));
    const int index = sybylmne2sybyl(type.c_str());
    typeTexts.push_back(type);
    sites.push_back({std::string(f[1].substr(0, 8)), f.size() > 6 ? std::string(f[6]) : "",
                     f.size() > 7 ? std::string(f[7].substr(0, 16)) : ""});
    if (!insertAtom(m, nullptr, sybyl2Xan(index), sybyl2Xat(index), 0, x, y, z)) return kErrNoMemory;
    if (f.size() > 8) {
      double q;
      if (ReadDouble(f[8], &q)) {
        // Partial charges travel as the electrostatic kind; they are not formal charges.
        (void)q;
      }
    }
  }
  const size_t afterAtoms = st.Position();
  if (nb > 0 && !skipTo(st, "@<TRIPOS>BOND", status)) return status;
  for (int i = 0; i < nb; ++i) {
    if (!readLine(st, line, status)) return status;
    const auto f = SpanExcluding(line);
    if (f.size() < 4) return kErrEnd;
    CenterRecord* a = atomAt(m, IntOr(f[1], 0));
    CenterRecord* b = atomAt(m, IntOr(f[2], 0));
    const std::string t(f[3].substr(0, 20));
    int type = 1;
    if (t == "2") type = 2;
    else if (t == "3") type = 3;
    else if (t == "5" || strcasecmp(t.c_str(), "ar") == 0) type = 5;
    else if (strcasecmp(t.c_str(), "nc") == 0) type = -1;
    if (type < 0 || !a || !b || a == b || GetLink(a, b)) continue;  // bonds to absent atoms skipped
    if (!insertLink(m, a, b, type)) return kErrNoMemory;
  }
  mol2Charges(m, st, afterAtoms, typeTexts);
  // "ar" rings in a Kekule form, as the peers read them: with the charges known, the charged
  // ring atoms (pyridinium, N-oxides) take the right share of double bonds.
  {
    StructureRecord* s = m->mainStructure;
    const std::vector<int> orders = KekuleOrders(s);
    for (int i = 0; i < s->linkCount; ++i)
      if (s->links[i]->type == kLinkAromatic && inRing(s, s->links[i])) s->links[i]->type = orders[static_cast<size_t>(i)];
    for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  }
  mol2Residues(m, st, afterAtoms, name, sites);
  hybridRepair(m, true);
  FinishForeignMolecule(m);
  return kStatusOk;
}

int ReadSybylMolFile(MoleculeRecord* m, CStream& st) {
  int status = 0;
  std::string line;
  if (!readLine(st, line, status)) return status;
  const auto head = SpanExcluding(line);
  const int na = head.empty() ? 0 : IntOr(head[0], 0);
  if (head.size() > 2) {
    std::string name(head[2].substr(0, 255));
    SetMoleculeName(m, name.c_str());
  }
  for (int i = 0; i < na; ++i) {
    if (!readLine(st, line, status)) return status;
    const auto f = SpanExcluding(line);
    double x, y, z;
    int index;
    if (f.size() >= 5 && (IsNonFiniteNumber(f[2]) || IsNonFiniteNumber(f[3]) || IsNonFiniteNumber(f[4]))) {
      st.NoteBadLine();
      return kErrBadCoordinate;
    }
    if (f.size() < 5 || !ReadInt(f[1], &index) || !ReadDouble(f[2], &x) || !ReadDouble(f[3], &y) ||
        !ReadDouble(f[4], &z))
      return kErrEnd;
    if (!insertAtom(m, nullptr, sybyl2Xan(index), sybyl2Xat(index), 0, x, y, z)) return kErrNoMemory;
  }
  if (!readLine(st, line, status)) return status;
  const int nb = IntOr(line, 0);
  for (int i = 0; i < nb; ++i) {
    if (!readLine(st, line, status)) return status;
    const auto f = SpanExcluding(line);
    if (f.size() < 4) return kErrEnd;
    CenterRecord* a = atomAt(m, IntOr(f[1], 0));
    CenterRecord* b = atomAt(m, IntOr(f[2], 0));
    int type = IntOr(f[3], 1);
    if (type == 10 || !a || !b || a == b || GetLink(a, b)) continue;
    if (type == 4 || type > 5 || type < 0) type = 1;
    if (!insertLink(m, a, b, type)) return kErrNoMemory;
  }
  hybridRepair(m, false);
  FinishForeignMolecule(m);
  return kStatusOk;
}

int xtosybyl(const MoleculeRecord* m, SybylTyping& out) {
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  out = SybylTyping{};
  out.atomTypes.assign(static_cast<size_t>(n), 0);
  const int nb = s ? s->linkCount : 0;
  // Rings read in a Kekule form (SD, PDB, XYZ) are typed aromatic as a SMILES gives them: the
  // peers type and read the ring atoms and the charges on them by it. Their bonds keep the Kekule
  // orders, which every reader takes.
  const std::vector<int> orders = KekuleOrders(s);
  std::vector<char> aromatic = s ? PerceiveAromaticBonds(s, orders) : std::vector<char>();
  for (int i = 0; i < nb; ++i) aromatic[static_cast<size_t>(i)] |= s->links[i]->type == kLinkAromatic;
  std::vector<BondTally> tally(static_cast<size_t>(n), BondTally{0, 0, 0, 0, 0});
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i;
  for (int i = 0; i < nb; ++i) {
    const LinkRecord* l = s->links[i];
    if (!l->center1 || !l->center2 || l->type == 0) continue;
    const int type = aromatic[static_cast<size_t>(i)] ? kLinkAromatic : l->type;
    for (const CenterRecord* end : {l->center1, l->center2}) {
      BondTally& t = tally[static_cast<size_t>(end->scratchIndex)];
      ++t.total;
      t.single += type == 1, t.dbl += type == 2, t.triple += type == 3, t.aromatic += type == kLinkAromatic;
    }
  }
  auto conjugated = [&](const CenterRecord* a) {
    for (int k = 0; k < a->linkCount; ++k) {
      const CenterRecord* b = otherEnd(a->links[k], a);
      if (!b) continue;
      const BondTally& t = tally[static_cast<size_t>(b->scratchIndex)];
      if (t.aromatic > 0 || ((b->atomicNumber == 6 || b->atomicNumber == 7) && (t.dbl > 0 || t.triple > 0))) return true;
    }
    return false;
  };
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    const auto [single, dbl, triple, arom, total] = tally[static_cast<size_t>(i)];
    const int h = a->hybrid;
    int type = -h;
    switch (a->atomicNumber) {
      case 0: if (total == 0) type = 26; break;
      case 1: if (total == 1 && single == 1) type = 13; break;
      case 3: if (total == 1 && single == 1) type = 24; break;
      case 6:
        if (total == 4 && h == 4 && single == 4) type = 1;
        else if (total == 3 && arom >= 2 && single + arom == 3) type = 3;
        else if (total == 3 && h == 3 && single == 2 && dbl == 1) type = 2;
        else if (total == 3 && h == 3 && single + arom == 3) type = 3;
        else if (total == 2 && h == 2 && single == 1 && triple == 1) type = 4;
        break;
      case 7:
        if (total == 4 && single == 4) type = 31;  // ammonium by its bonds, whatever the hybrid word says
        // Ring nitrogens of aromatic rings are N.ar, pyridine-, pyrrole- and pyridinium-like alike,
        // whatever kind a reader's bonds gave them.
        else if (total == 3 && arom >= 2 && single + arom == 3) type = 11;
        else if (total == 2 && arom >= 1 && single + arom == 2) type = 11;
        // An amine conjugated with an aromatic ring or a double bond is planar (aniline, adenine's
        // amino group, enamines, amides); others are N.3 whatever their kind says.
        else if (total == 3 && single == 3 && conjugated(a)) {
          type = 19;
          for (int k = 0; k < a->linkCount; ++k)
            if (a->links[k]->type == 1 && isAmideCarbon(otherEnd(a->links[k], a))) type = 28;
        } else if (total == 3 && single == 3) type = 5;
        else if (total == 2 && h == 3 && single == 1 && dbl == 1) type = 6;
        else if (total == 2 && h == 3 && single + arom == 2) type = 11;
        else if (total == 1 && triple == 1) type = 7;
        // Cationic nitrogens by their bonds: nitro and iminium (N.pl3), pyridinium (N.ar).
        else if (total == 3 && single == 2 && dbl == 1) type = 19;
        else if (total == 3 && arom == 2 && single == 1) type = 11;
        break;
      case 8:
        // Hydroxyl, ether and ester oxygens, ring oxygens of aromatic rings, and single-bonded
        // terminal oxygens (alkoxides, carboxylates) are O.3 by their bonds alone.
        if (total == 2 && arom == 2) type = 9;
        else if (total == 2 && single + arom == 2) type = 8;
        else if (total == 1 && (dbl == 1 || arom == 1)) type = 9;
        else if (total == 1 && single == 1) type = 8;
        break;
      case 9: if (total == 1 && single == 1) type = 16; break;
      case 11: if (total == 1 && single == 1) type = 21; break;
      case 13: if (total == 4 && h == 4 && single == 4) type = 25; break;
      case 14: if (total == 4 && h == 4 && single == 4) type = 27; break;
      // Phosphines, and phosphates and phosphonates by their four bonds.
      case 15: if (total == 4 || (total == 3 && h == 4 && single == 3)) type = 12; break;
      case 16: {
        auto doublesToOxygen = [&](int want) {
          int found = 0;
          for (int k = 0; k < a->linkCount; ++k) {
            if (a->links[k]->type != 2) continue;
            if (!isTerminalOxygen(otherEnd(a->links[k], a))) return false;
            if (++found == want) return true;
          }
          return false;
        };
        // Sulfones, sulfonamides and sulfoxides by their bonds: a structure file's deduced hybrid
        // word calls two double bonds linear and one planar, however many neighbours hold them.
        // A sulfonate or sulfate (three or four terminal oxygens) is S.3, as the peers type it.
        if (total == 4 && single == 2 && dbl == 2 && doublesToOxygen(2) && terminalOxygens(a) == 2) type = 30;
        else if (total == 4 && terminalOxygens(a) > 2) type = 10;
        else if (total == 2 && arom == 2) type = 18;
        else if (total == 3 && single == 2 && dbl == 1 && doublesToOxygen(1)) type = 29;
        else if (total == 2 && h == 4 && single == 2) type = 10;
        else if (total == 1 && dbl == 1) type = 18;
        break;
      }
      case 17: if (total == 1 && single == 1) type = 15; break;
      case 19: if (total == 1 && single == 1) type = 22; break;
      case 20: if (total == 2 && h == 2 && single == 2) type = 23; break;
      case 35: if (total == 1 && single == 1) type = 14; break;
      case 53: if (total == 1 && single == 1) type = 17; break;
      default: break;
    }
    // A lone ion of an element the table names ("Na", "Cl") takes that type.
    if (type < 1 && total == 0 && a->atomicNumber > 1)
      for (int k = 13; k < 32; ++k)
        if (kTypes[k].z == a->atomicNumber && kTypes[k].hybrid <= 2) type = k;
    out.atomTypes[static_cast<size_t>(i)] = type;
    if (type < 1) ++out.unknownAtoms;
  }
  out.bondTypes.assign(static_cast<size_t>(nb), 9);
  for (int i = 0; i < nb; ++i) {
    const LinkRecord* l = s->links[i];
    int t = 9;
    if (l->type == 1) {
      t = 1;
      const int ta = out.atomTypes[static_cast<size_t>(l->center1->scratchIndex)];
      const int tb = out.atomTypes[static_cast<size_t>(l->center2->scratchIndex)];
      if ((ta == 28 && tb == 2 && isAmideCarbon(l->center2)) || (tb == 28 && ta == 2 && isAmideCarbon(l->center1)))
        t = 4;
    } else if (l->type == 2 || l->type == 3) {
      t = l->type;
    } else if (l->type == 5) {
      // Aromatic bonds in a Kekule form too: "ar" bonds at a pyrrole nitrogen are more than some
      // readers can kekulize, and the atom types say the ring is aromatic.
      t = std::clamp(orders[static_cast<size_t>(i)], 1, 2);
    }
    out.bondTypes[static_cast<size_t>(i)] = t;
    if (t == 9) ++out.unknownBonds;
  }
  return out.unknownAtoms + out.unknownBonds;
}

namespace {
// Asks before writing what the format cannot type; false when the user cancels.
bool confirmUnknown(const MoleculeRecord* m, const SybylTyping& t) {
  if (t.unknownAtoms + t.unknownBonds == 0) return true;
  std::string msg = "This molecule contains ";
  if (t.unknownAtoms) msg += std::to_string(t.unknownAtoms) + " atom" + (t.unknownAtoms > 1 ? "s" : "");
  if (t.unknownAtoms && t.unknownBonds) msg += " and ";
  if (t.unknownBonds) msg += std::to_string(t.unknownBonds) + " bond" + (t.unknownBonds > 1 ? "s" : "");
  const bool plural = t.unknownAtoms > 1 || t.unknownBonds > 1 || (t.unknownAtoms && t.unknownBonds);
  msg += std::string(" which ") + (plural ? "are" : "is") + " not recognized by the SybylMol format.";
  return alertsOf(m).question(msg.c_str(),
                              "Do you want to change the unknown atoms to type \"Dummy\" and unknown bonds "
                              "to type \"Unknown\"?",
                              "OK", "Cancel") == 1;
}

// A residue as a mol2 substructure: the atoms in it (indices), its name, number and chain.
struct Mol2Substructure {
  std::vector<int> atoms;
  std::string name, chain;
  int number;
  bool polymer;
};

std::string nameWithoutBlanks(const char* text, size_t most) {
  std::string out;
  for (const char* c = text; c && *c && out.size() < most; ++c)
    if (!std::isspace(static_cast<unsigned char>(*c))) out += *c;
  return out;
}

// The residues of the structure in the order of their first atoms; none when no atom has one.
// Atoms outside every residue of such a molecule make one more, named as the PDB writer names them.
std::vector<Mol2Substructure> substructuresOf(const StructureRecord* s) {
  std::vector<Mol2Substructure> out;
  const int n = s ? s->centerCount : 0;
  std::map<const ResidueRecord*, size_t> index;
  bool any = false;
  for (int i = 0; i < n; ++i) any = any || s->centers[i]->residue;
  for (int i = 0; i < n && any; ++i) {
    const ResidueRecord* r = s->centers[i]->residue;
    auto [it, added] = index.emplace(r, out.size());
    if (added) {
      std::string name = r ? nameWithoutBlanks(r->name, 8) : "";
      const bool polymer = r && (r->kind == molecule::kResiduePeptide || r->kind == molecule::kResidueNucleotide);
      std::string chain;
      if (r && r->chain && r->chain->label[0] && r->chain->label[0] != '~') chain = std::string(1, r->chain->label[0]);
      out.push_back({{}, name.empty() ? "UNL" : name, chain, r ? r->seqNo : 1, polymer});
    }
    out[it->second].atoms.push_back(i);
  }
  return out;
}

// The atom name of an atom of a residue, without blanks; empty for other atoms.
std::string residueAtomName(const CenterRecord* a) {
  if (!a->residue || !a->shortLabel) return "";
  return nameWithoutBlanks(a->shortLabel, 8);
}

const char* chargeHeader(Mol2Charges c) {
  switch (c) {
    case Mol2Charges::Mulliken: return "MULLIKEN_CHARGES\n";
    case Mol2Charges::Electrostatic:
    case Mol2Charges::Natural: return "USER_CHARGES\n";
    default: return "NO_CHARGES\n";
  }
}
}  // namespace

int WriteSybylMol2(CStream& st, const MoleculeRecord* m, Mol2Charges kind,
                   const std::vector<double>* values) {
  SybylTyping t;
  xtosybyl(m, t);
  if (!confirmUnknown(m, t)) return kErrCancelled;
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0, nb = s ? s->linkCount : 0;
  const std::string name = m->name ? m->name : "";
  const Mol2Charges charges =
      values && static_cast<int>(values->size()) == n ? kind : Mol2Charges::None;
  std::string out = "#\n#\tFile Created by: Quorvel KN Export\n#\n\n@<TRIPOS>MOLECULE\n";
  out += name.empty() ? "****" : name;
  out += '\n';
  AppendInt(out, n);
  out += ' ';
  AppendInt(out, nb);
  out += "\nSMALL\n";
  out += chargeHeader(charges);
  out += "\n\n@<TRIPOS>ATOM\n";
  const std::vector<Mol2Substructure> subs = substructuresOf(s);
  std::vector<int> substOf(static_cast<size_t>(n), 1);
  for (size_t k = 0; k < subs.size(); ++k)
    for (int i : subs[k].atoms) substOf[static_cast<size_t>(i)] = static_cast<int>(k) + 1;
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    int type = t.atomTypes[static_cast<size_t>(i)];
    if (type < 1) type = 26;
    if (type == 26 && a->atomicNumber != 0) type = 34 + a->atomicNumber;
    const char* prefix = prefixOf(type);
    out += ' ';
    AppendInt(out, i + 1, 4);
    out += "   ";
    // Atoms of residues keep their atom names ("CA"), by which readers know the residue's atoms.
    if (const std::string label = residueAtomName(a); !label.empty()) {
      AppendPadded(out, label, -6);
    } else {
      out += prefix;
      const int width = 6 - static_cast<int>(std::strlen(prefix));
      AppendInt(out, i + 1, width > 0 ? -width : 0);
    }
    for (double v : {a->x, a->y, a->z}) {
      out += "   ";
      AppendFixed(out, v, 13, 9);
    }
    out += "   ";
    AppendPadded(out, type == 8 || type == 9 ? (isCo2Oxygen(a) ? "O.co2" : sybylMnemonic(type)) : sybylMnemonic(type), 5);
    if (subs.empty()) {
      out += "   1  ";
      out += name.empty() ? "UNK" : name.substr(0, name.find_first_of(" \t"));
    } else {
      const Mol2Substructure& sub = subs[static_cast<size_t>(substOf[static_cast<size_t>(i)] - 1)];
      out += ' ';
      AppendInt(out, substOf[static_cast<size_t>(i)], 4);
      out += "  ";
      const std::string substName = sub.name + std::to_string(sub.number);
      if (charges != Mol2Charges::None) AppendPadded(out, substName, -7);
      else out += substName;
    }
    if (charges != Mol2Charges::None) {
      out += ' ';
      AppendFixed(out, (*values)[static_cast<size_t>(i)], 11, 6);
    }
    out += '\n';
  }
  // Formal charges as the atoms' charge attributes, between the atoms and the bonds where the
  // peers write and look for them.
  bool header = false;
  for (int i = 0; i < n; ++i) {
    const int q = wholeCharge(s->centers[i]);
    if (q == 0) continue;
    if (!header) out += "@<TRIPOS>UNITY_ATOM_ATTR\n";
    header = true;
    AppendInt(out, i + 1);
    out += " 1\ncharge ";
    AppendInt(out, q);
    out += '\n';
  }
  out += "\n\n@<TRIPOS>BOND\n";
  for (int i = 0; i < nb; ++i) {
    const LinkRecord* l = s->links[i];
    out += ' ';
    AppendInt(out, i + 1, 4);
    out += "   ";
    AppendInt(out, l->center1->scratchIndex + 1, 4);
    out += "   ";
    AppendInt(out, l->center2->scratchIndex + 1, 4);
    out += "    ";
    out += kBondText[t.bondTypes[static_cast<size_t>(i)]];
    out += '\n';
  }
  if (!subs.empty()) out += "@<TRIPOS>SUBSTRUCTURE\n";
  for (size_t k = 0; k < subs.size(); ++k) {
    const Mol2Substructure& sub = subs[k];
    // Bonds to other substructures: the peptide links of a chain.
    int between = 0;
    for (int i : sub.atoms) {
      const CenterRecord* a = s->centers[i];
      for (int j = 0; j < a->linkCount; ++j) {
        const CenterRecord* b = otherEnd(a->links[j], a);
        between += b && substOf[static_cast<size_t>(b->scratchIndex)] != static_cast<int>(k) + 1;
      }
    }
    out += ' ';
    AppendInt(out, static_cast<long long>(k) + 1, 4);
    out += ' ';
    AppendPadded(out, sub.name + std::to_string(sub.number), -10);
    AppendInt(out, sub.atoms.front() + 1, 6);
    out += sub.polymer ? " RESIDUE           1 " : " GROUP             0 ";
    AppendPadded(out, sub.chain.empty() ? "****" : sub.chain, -5);
    AppendPadded(out, sub.name, -8);
    AppendInt(out, between, 2);
    out += '\n';
  }
  st.WriteString(out);
  return kStatusOk;
}

int WriteSybylMol(CStream& st, const MoleculeRecord* m) {
  SybylTyping t;
  xtosybyl(m, t);
  if (!confirmUnknown(m, t)) return kErrCancelled;
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0, nb = s ? s->linkCount : 0;
  std::string out;
  AppendInt(out, n, 4);
  out += " MOL ";
  AppendPadded(out, m->name ? m->name : "", -39);
  out += "           0\n";
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    int type = t.atomTypes[static_cast<size_t>(i)];
    if (type < 1) type = 26;
    out += ' ';
    AppendInt(out, i + 1, 3);
    out += ' ';
    AppendInt(out, type, 3);
    for (double v : {a->x, a->y, a->z}) {
      out += ' ';
      AppendFixed(out, v, 8, 4);
    }
    out += ' ';
    out += prefixOf(type);
    AppendInt(out, i + 1);
    out += " \n";
  }
  AppendInt(out, nb, 4);
  out += " MOL\n";
  for (int i = 0; i < nb; ++i) {
    const LinkRecord* l = s->links[i];
    out += ' ';
    AppendInt(out, i + 1, 3);
    out += ' ';
    AppendInt(out, l->center1->scratchIndex + 1, 3);
    out += ' ';
    AppendInt(out, l->center2->scratchIndex + 1, 3);
    out += "         ";
    AppendInt(out, t.bondTypes[static_cast<size_t>(i)], 4);
    out += '\n';
  }
  out += "   0 MOL\n";
  st.WriteString(out);
  return kStatusOk;
}

}  // namespace qv::formats

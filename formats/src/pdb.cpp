#include "qv/formats/pdb.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "qv/formats/macromodel.h"
#include "qv/formats/text.h"
#include "qv/molecule/lists.h"
#include "ion_charges.h"

using qv::molecule::CenterElementToAtomicNumber;
using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::ChainRecord;
using qv::molecule::DisplaySettings;
using qv::molecule::elementSymbol;
using qv::molecule::isBuilderMetal;
using qv::molecule::kLinkSingle;
using qv::molecule::kLinkZero;
using qv::molecule::kListGlobalModel;
using qv::molecule::kResidueNucleotide;
using qv::molecule::kResidueOther;
using qv::molecule::kResiduePeptide;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::NucLetterToCode;
using qv::molecule::PepNameToCode;
using qv::molecule::PeptideRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

// What one model's molecule keeps while the file is read.
struct ModelState {
  MoleculeRecord* molecule;
  int seqresCount = 0;  // running SEQRES residue count
  std::unordered_map<int, CenterRecord*> bySerial;  // serials need not ascend, so no bisection
  std::map<std::tuple<std::string, int, std::string>, ResidueRecord*> residues;  // first match wins
  // Residues of HET records that are neither amino acids nor nucleotides, by key: records may be
  // removed before the display is set, so no pointers are kept.
  std::set<std::tuple<std::string, int, std::string>> hetero;
  // HELIX, SHEET and TURN ranges in file order: files without SEQRES give them before the ATOM
  // records make the residues, so they are given again once the atoms are read.
  struct Range {
    std::string chain;
    int first, last, kind;
  };
  std::vector<Range> secondary;
  std::vector<std::string> conect;  // the CONECT records read while this molecule was current
};

std::string stripTags(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '<') {
      const size_t e = line.find('>', i);
      if (e == std::string_view::npos) break;
      i = e;
      continue;
    }
    out += line[i];
  }
  return out;
}

int elementOfAtom(const std::string& line) {
  if (line.size() >= 78 && line[77] != ' ') {
    std::string t = line[76] == ' ' ? line.substr(77, 1) : line.substr(76, 2);
    t = std::string(Trim(t));
    if (!t.empty() && std::isalpha(static_cast<unsigned char>(t[0]))) {
      const int z = CenterElementToAtomicNumber(t.c_str());
      if (z > 0) return z;
    }
  }
  const char c13 = line.size() > 12 ? line[12] : ' ', c14 = line.size() > 13 ? line[13] : ' ';
  if (c13 == 'H' || (c13 >= '1' && c13 <= '9' && c14 == 'H')) return 1;
  std::string t = c13 == ' ' ? std::string(1, c14) : std::string{c13, c14};
  size_t k = 0;
  while (k < t.size() && std::isalpha(static_cast<unsigned char>(t[k]))) ++k;
  t.resize(k);
  return t.empty() ? 0 : CenterElementToAtomicNumber(t.c_str());
}

void secondary(ModelState& ms, const std::string& line, int kind);

void typeResidue(MoleculeRecord* m, ResidueRecord* r, const std::string& name) {
  if (name.size() == 3 && PepNameToCode(name.c_str()) > 0) insertPeptide(m, PepNameToCode(name.c_str()), r);
  else if (!name.empty() && NucLetterToCode(name.c_str()) > 0) insertNucleotide(m, name.c_str(), r);
  else r->kind = kResidueOther;
}

ResidueRecord* makeResidue(MoleculeRecord* m, const std::string& name, int seq, ChainRecord* chain) {
  ResidueRecord* r = insertResidue(m, name.c_str());
  if (!r) return nullptr;
  r->chain = chain;
  r->seqNo = seq;
  if (chain && !chain->head) chain->head = r;
  typeResidue(m, r, name);
  return r;
}

// A new residue of the chain, found again by (name, number, chain) from then on.
ResidueRecord* newResidue(ModelState& ms, const std::string& name, int seq, ChainRecord* chain,
                          const std::string& chainLabel) {
  ResidueRecord* r = makeResidue(ms.molecule, name, seq, chain);
  if (r) ms.residues.emplace(std::make_tuple(name, seq, chainLabel), r);
  return r;
}

ResidueRecord* residueFor(ModelState& ms, const std::string& name, int seq, const std::string& chainLabel) {
  auto it = ms.residues.find(std::make_tuple(name, seq, chainLabel));
  if (it != ms.residues.end()) return it->second;
  ChainRecord* chain = FindChainByLabel(ms.molecule, chainLabel.c_str());
  ResidueRecord* r = newResidue(ms, name, seq, chain, chainLabel);
  if (r && chain) chain->nextSeqNo = seq + 1;
  return r;
}

// A four-column number of the header records: blanks skipped, digits up to the first other
// character; none reads as the fallback.
int headerNumber(std::string_view field, int fallback) {
  field = TrimLeft(field, " ");
  int v = 0, n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0'), ++n;
  }
  return n ? v : fallback;
}

void dbref(ModelState& ms, const std::string& line) {
  const std::string chain(Columns(line, 13, 13));
  ChainRecord* c = FindChainByLabel(ms.molecule, chain.c_str());
  const int start = headerNumber(Columns(line, 15, 18), INT_MIN);
  if (c && start != INT_MIN) c->nextSeqNo = start;
}

void seqres(ModelState& ms, const std::string& line) {
  if (headerNumber(Columns(line, 9, 10), 0) == 1) ms.seqresCount = 0;
  const std::string chain(Columns(line, 12, 12));
  ChainRecord* c = FindChainByLabel(ms.molecule, chain.c_str());
  if (!c) return;
  const int total = headerNumber(Columns(line, 14, 17), 0);
  for (int k = 0; k < 13 && ms.seqresCount < total; ++k) {
    const std::string name(Trim(Columns(line, 20 + 4 * k, 22 + 4 * k)));
    if (name.empty()) break;
    ++ms.seqresCount;
    newResidue(ms, name, c->nextSeqNo++, c, chain);
  }
}

void het(ModelState& ms, const std::string& line) {
  const std::string name(Trim(Columns(line, 8, 10)));
  const std::string chain(Columns(line, 13, 13));
  ChainRecord* c = FindChainByLabel(ms.molecule, chain.c_str());
  const int seq = headerNumber(Columns(line, 14, 17), 1);
  if (ms.residues.count(std::make_tuple(name, seq, chain))) return;
  ResidueRecord* r = newResidue(ms, name, seq, c, chain);
  if (!r) return;
  if (c) c->nextSeqNo = seq + 1;
  if (r->kind == kResidueOther) ms.hetero.emplace(name, seq, chain);
}

// The header records, also replayed for every further model.
bool headerRecord(ModelState& ms, const std::string& line) {
  if (StartsWithNoCase(line, "DBREF ")) dbref(ms, line);
  else if (StartsWithNoCase(line, "SEQRES")) seqres(ms, line);
  else if (StartsWithNoCase(line, "HELIX ")) secondary(ms, line, 1);
  else if (StartsWithNoCase(line, "SHEET ")) secondary(ms, line, 2);
  else if (StartsWithNoCase(line, "TURN  ")) secondary(ms, line, 3);
  else if (StartsWithNoCase(line, "HET   ")) het(ms, line);
  else return false;
  return true;
}

// Columns 79-80: a whole formal charge, "1+" or "2-" (also "+1").
bool chargeOfAtom(const std::string& line, int* q) {
  if (line.size() < 80) return false;
  const char a = line[78], b = line[79];
  if (a >= '1' && a <= '9' && (b == '+' || b == '-')) *q = (a - '0') * (b == '+' ? 1 : -1);
  else if (b >= '1' && b <= '9' && (a == '+' || a == '-')) *q = (b - '0') * (a == '+' ? 1 : -1);
  else return false;
  return true;
}

void readAtom(ModelState& ms, const std::string& line, bool& altWarned, molecule::AlertsRef alerts) {
  const char alt = line.size() > 16 ? line[16] : ' ';
  if (alt != ' ' && alt != 'A') {
    if (!altWarned) alerts.alert("PDB Alternate locations are not supported.", 1, 0);
    altWarned = true;
    return;
  }
  double x, y, z;
  if (!ReadDouble(Columns(line, 31, 38), &x) || !ReadDouble(Columns(line, 39, 46), &y) ||
      !ReadDouble(Columns(line, 47, 54), &z))
    return;  // a line that does not scan makes no atom
  const int serial = IntOr(Columns(line, 7, 11), 0);
  std::string resName(Trim(Columns(line, 18, 20)));
  std::string chain(Columns(line, 22, 22));
  if (chain.empty() || chain == " ") chain = resName.rfind("HOH", 0) == 0 ? "~" : "";
  const int seq = IntOr(Columns(line, 23, 26), 0);
  CenterRecord* a = insertAtom(ms.molecule, nullptr, elementOfAtom(line), 0, 0, x, y, z);
  if (!a) return;
  a->scratchIndex = serial;
  if (int q; chargeOfAtom(line, &q)) a->formalCharge = CFraction{q, 1};
  ms.bySerial.emplace(serial, a);  // the first atom of a serial keeps it
  std::string name;
  for (char c : Columns(line, 13, 16))
    if (c != ' ') name += c;
  SetCenterShortLabel(a, name.c_str());
  if (ResidueRecord* r = residueFor(ms, resName, seq, chain)) AddResidueAtom(r, a, name);
}

// The residues of a chain numbered first to last take the kind. A blank chain identifier is the
// blank chain the atom records make.
void markSecondary(MoleculeRecord* m, const ModelState::Range& range) {
  ChainRecord* c = FindChainByLabelNoCreate(m, range.chain.c_str());
  if (!c && range.chain == " ") c = FindChainByLabelNoCreate(m, "");
  if (!c) return;
  for (int i = 0; i < m->residueCount; ++i) {
    ResidueRecord* r = m->residues[i];
    if (r->chain == c && r->seqNo >= range.first && r->seqNo <= range.last)
      r->secondaryStructure = range.kind;
  }
}

void secondary(ModelState& ms, const std::string& line, int kind) {
  int chainCol = 20, first = 22, last = 34;
  if (kind == 2) chainCol = 22, first = 23, last = 34;
  if (kind == 3) chainCol = 20, first = 21, last = 32;
  ModelState::Range range{std::string(Columns(line, chainCol, chainCol)),
                          IntOr(Columns(line, first, first + 3), 1), IntOr(Columns(line, last, last + 3), 1),
                          kind};
  markSecondary(ms.molecule, range);
  ms.secondary.push_back(std::move(range));
}

// The bonds that the CONECT lines of one model give. A serial repeated on a line is the bond's
// order (a double bond listed twice, a triple three times), as the peers write them; a writer
// that lists the bond on both atoms' lines gives the same count twice, so the larger count of the
// two lines is the order. The first four fields bond, the rest (hydrogen-bond and salt-bridge
// fields of the old layout) are single.
struct ConectBond {
  CenterRecord* a;
  CenterRecord* b;
  int forward = 0, backward = 0;
  char extra = 0;
};

void collectConect(ModelState& ms, const std::string& line,
                   std::map<std::pair<CenterRecord*, CenterRecord*>, ConectBond>& bonds) {
  auto it = ms.bySerial.find(IntOr(Columns(line, 7, 11), 0));
  if (it == ms.bySerial.end()) return;
  static constexpr char kOrders[10] = {' ', ' ', ' ', ' ', 'H', 'H', 'S', 'H', 'H', 'S'};
  for (int k = 1; k <= 10 && static_cast<int>(line.size()) > 11 + 5 * (k - 1); ++k) {
    int serial;
    if (!ReadInt(Columns(line, 12 + 5 * (k - 1), 16 + 5 * (k - 1)), &serial)) continue;
    auto jt = ms.bySerial.find(serial);
    if (jt == ms.bySerial.end() || jt->second == it->second) continue;
    CenterRecord* a = it->second;
    CenterRecord* b = jt->second;
    const bool swapped = b < a;
    auto key = swapped ? std::make_pair(b, a) : std::make_pair(a, b);
    ConectBond& c = bonds.try_emplace(key, ConectBond{key.first, key.second}).first->second;
    if (kOrders[k - 1] != ' ') {
      if (!c.extra) c.extra = kOrders[k - 1];
      continue;
    }
    ++(swapped ? c.backward : c.forward);
  }
}

// Orders stand as the file gives them once it gives any (some serial repeated); a file without
// repeats leaves them to the geometry, as files of older writers need.
void applyConect(ModelState& ms, const std::vector<std::string>& lines, bool* ordersGiven) {
  std::map<std::pair<CenterRecord*, CenterRecord*>, ConectBond> bonds;
  for (const std::string& line : lines) collectConect(ms, line, bonds);
  bool repeats = false;
  for (const auto& [key, c] : bonds) repeats = repeats || std::max(c.forward, c.backward) > 1;
  *ordersGiven = *ordersGiven || repeats;
  // Bonds in the order of the atoms, as the file lists them.
  std::vector<const ConectBond*> order;
  for (const auto& [key, c] : bonds) order.push_back(&c);
  std::sort(order.begin(), order.end(), [](const ConectBond* x, const ConectBond* y) {
    return std::make_pair(x->a->scratchIndex, x->b->scratchIndex) < std::make_pair(y->a->scratchIndex, y->b->scratchIndex);
  });
  for (const ConectBond* c : order) {
    const int n = std::max(c->forward, c->backward);
    char kind = n == 0 ? c->extra : repeats ? static_cast<char>('0' + std::min(n, 3)) : ' ';
    SetPDBLink(ms.molecule, c->a, c->b, kind);
  }
}

// A lone atom that is an ion by its charge, or a metal or a halide: no bond is missing there.
bool loneIon(const CenterRecord* a) {
  const int z = a->atomicNumber;
  return (CenterHasFormalCharge(a) && a->formalCharge.numerator != 0) || isBuilderMetal(z) || z == 9 || z == 17 ||
         z == 35 || z == 53 || z == 2 || z == 10 || z == 18 || z == 36 || z == 54;
}

// Bonds by distance where the file gave none. The molecules all of whose bonds came so (ligands
// and small molecules without CONECT) are perceived as an XYZ file's are; the bonds of residues
// and CONECT records, and what the distances join to them, stay as they were.
void bondFromDistances(StructureRecord* s, int* added) {
  std::vector<char> bare(static_cast<size_t>(s->centerCount));
  for (int i = 0; i < s->centerCount; ++i) bare[static_cast<size_t>(i)] = s->centers[i]->linkCount == 0;
  linkSet2(s, added);
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  std::vector<char> seen(bare.size(), 0);
  for (int i = 0; i < s->centerCount; ++i) {
    if (seen[static_cast<size_t>(i)]) continue;
    std::vector<int> part{i}, todo{i};
    seen[static_cast<size_t>(i)] = 1;
    bool allBare = true;
    while (!todo.empty()) {
      const CenterRecord* a = s->centers[todo.back()];
      todo.pop_back();
      allBare = allBare && bare[static_cast<size_t>(a->scratchIndex)];
      for (int k = 0; k < a->linkCount; ++k) {
        const CenterRecord* b = otherEnd(a->links[k], a);
        if (!b || seen[static_cast<size_t>(b->scratchIndex)]) continue;
        seen[static_cast<size_t>(b->scratchIndex)] = 1;
        part.push_back(static_cast<int>(b->scratchIndex));
        todo.push_back(static_cast<int>(b->scratchIndex));
      }
    }
    if (!allBare)
      for (int j : part) bare[static_cast<size_t>(j)] = 0;
  }
  if (std::find(bare.begin(), bare.end(), 1) == bare.end()) return;
  *added -= DropSurplusBonds(s, &bare);
  PlaceIonCharges(s, &bare);
}

// A file with hetero groups opens on them: the molecules hidden but for ribbons coloured by
// secondary structure, hydrogens and hydrogen bonds off, the hetero residues' atoms as balls and
// spokes. Ribbons go on the current (first) molecule, or on all when the list's model changes
// apply to all.
void showHeteroGroups(MolList& list, const std::vector<ModelState>& models) {
  bool any = false;
  for (const ModelState& ms : models) any = any || !ms.hetero.empty();
  if (!any) return;
  const MoleculeList* target = list.TargetList();
  const bool all = target && (target->globalFlags & kListGlobalModel);
  for (size_t k = 0; k < models.size(); ++k) {
    MoleculeRecord* m = models[k].molecule;
    DisplaySettings& d = m->mainStructure->display;
    d.showHydrogens = 0;
    d.showHydrogenBonds = 0;
    removeAllHLinks(m);
    if (k == 0 || all) d.modelOptions = (2 << 16) | 1;
    d.model = 5;
    for (int i = 0; i < m->residueCount; ++i) {
      const ResidueRecord* r = m->residues[i];
      if (r->kind != kResidueOther || !r->name) continue;
      const std::string chain = r->chain ? r->chain->label : "";
      if (!models[k].hetero.count(std::make_tuple(std::string(r->name), r->seqNo, chain))) continue;
      for (int a = 0; a < r->atomCount; ++a) r->atoms[a]->model = 3;
    }
  }
}

// Read for a list, a molecule's name is reserved there; a taken one gives way to the next free
// name on the file's base name.
void nameInList(MoleculeList* target, MoleculeRecord* m, const std::string& name, const std::string& baseName) {
  if (!target) {
    SetMoleculeName(m, name.c_str());
    return;
  }
  if (m->name) releaseLabel(&target->labels, m->name);
  if (reserveLabel(&target->labels, name.c_str())) MoleculeCopyName(m, name.c_str());
  else if (char* fresh = LabelGetNextFreeString(&target->labels, baseName.c_str())) MoleculeSetName(m, fresh);
}

// A MODEL record: the record name in columns 1-6, a serial (or nothing) after it.
bool modelRecord(const std::string& line) {
  return StartsWithNoCase(line, "MODEL") && (line.size() == 5 || line[5] == ' ' || line[5] == '\t');
}

// The END record itself (not ENDMDL).
bool endRecord(const std::string& line) {
  return StartsWithNoCase(line, "END") && (line.size() == 3 || line.find_first_not_of(" \t\r", 3) == std::string::npos);
}

// Whether atom records follow further on in the file.
bool atomsFollow(const CStream& st) {
  const std::string& text = st.Text();
  for (const char* record : {"\nATOM", "\nHETATM", "\natom", "\nhetatm"})
    if (text.find(record, st.Position() > 0 ? st.Position() - 1 : 0) != std::string::npos) return true;
  return false;
}

}  // namespace

int ReadPDB(MolList& list, CStream& st, const std::string& baseName) {
  std::vector<ModelState> models;
  MoleculeRecord* first = list.Add();
  if (!first) return kErrNoMemory;
  models.push_back({first, 0, {}, {}, {}, {}, {}});
  std::vector<std::string> header;
  bool seenModel = false, altWarned = false, splitAtEnd = false, modelEnded = false;
  std::string raw;
  int r;
  MoleculeList* target = list.TargetList();
  const int total = static_cast<int>(std::min<size_t>(st.Text().size(), INT_MAX));
  auto progress = [&](const char* message) {
    list.Status().listProgress(target, message, static_cast<int>(std::min<size_t>(st.Position(), INT_MAX)), total);
  };
  progress("PDB File");
  while ((r = st.ReadString(raw)) != 0) {
    if (r < 0) return kErrRead;
    const std::string line = stripTags(raw);
    ModelState& ms = models.back();
    if (headerRecord(ms, line)) {
      header.push_back(line);
    } else if (StartsWithNoCase(line, "ATOM") || StartsWithNoCase(line, "HETATM")) {
      if (IsNonFiniteNumber(Columns(line, 31, 38)) || IsNonFiniteNumber(Columns(line, 39, 46)) ||
          IsNonFiniteNumber(Columns(line, 47, 54))) {
        st.NoteBadLine();
        return kErrBadCoordinate;
      }
      if (modelEnded) {
        // Atoms after an ENDMDL with no MODEL record before them: the next model all the same,
        // never more atoms of the one that ended.
        modelEnded = false;
        MoleculeRecord* m = list.Add();
        if (!m) return kErrNoMemory;
        nameInList(target, m, baseName + "." + std::to_string(models.size() + 1), baseName);
        if (!seenModel) nameInList(target, ms.molecule, baseName + ".1", baseName);
        seenModel = true;
        models.push_back({m, 0, {}, {}, {}, {}, {}});
        for (const std::string& h : header) headerRecord(models.back(), h);
      }
      readAtom(models.back(), line, altWarned, list.Alerts());
      progress("PDB File");
    } else if (StartsWithNoCase(line, "CONECT")) {
      ms.conect.push_back(line);
    } else if (modelRecord(line) && !splitAtEnd) {
      // Without a serial the model is numbered by its place.
      int serial = 0;
      if (!ReadInt(Columns(line, 7, 80), &serial)) serial = static_cast<int>(models.size()) + (seenModel ? 1 : 0);
      const std::string name = baseName + "." + std::to_string(serial);
      MoleculeRecord* current = ms.molecule;
      modelEnded = false;
      if (ms.molecule->mainStructure->centerCount == 0) {  // the first, or one no atom came into
        nameInList(target, ms.molecule, name, baseName);
      } else {
        MoleculeRecord* m = list.Add();
        if (!m) return kErrNoMemory;
        nameInList(target, m, name, baseName);
        models.push_back({m, 0, {}, {}, {}, {}, {}});
        for (const std::string& h : header) headerRecord(models.back(), h);
        current = m;
      }
      seenModel = true;
      progress(("Reading \"" + std::string(current->name ? current->name : "") + "\"").c_str());
    } else if (StartsWithNoCase(line, "ENDMDL") && !splitAtEnd) {
      modelEnded = ms.molecule->mainStructure->centerCount > 0;
    } else if (!seenModel && endRecord(line) && ms.molecule->mainStructure->centerCount > 0 && atomsFollow(st)) {
      // Molecules one after another, each closed by its END record (as RDKit and other
      // writers put many molecules in one file): each is a molecule with its own records, its
      // CONECT serials its own.
      if (!splitAtEnd) nameInList(target, ms.molecule, baseName + ".1", baseName);
      splitAtEnd = true;
      MoleculeRecord* m = list.Add();
      if (!m) return kErrNoMemory;
      nameInList(target, m, baseName + "." + std::to_string(models.size() + 1), baseName);
      models.push_back({m, 0, {}, {}, {}, {}, {}});
    }
  }
  progress("PDB File");
  if (!seenModel && !splitAtEnd) SetMoleculeName(first, baseName.c_str());
  // The models of one file share its CONECT records, wherever they stand; molecules closed by END
  // have their own.
  std::vector<std::string> shared;
  if (seenModel)
    for (ModelState& ms : models) {
      shared.insert(shared.end(), ms.conect.begin(), ms.conect.end());
      ms.conect.clear();
    }
  auto conectOf = [&](const ModelState& ms) -> const std::vector<std::string>& { return seenModel ? shared : ms.conect; };
  bool ordersGiven = false;
  for (ModelState& ms : models) {
    for (const ModelState::Range& range : ms.secondary) markSecondary(ms.molecule, range);
    applyConect(ms, conectOf(ms), &ordersGiven);
  }
  int answer = 0;  // 0 undecided, 1 no, 3 add
  int hydrogenAnswer = 0, waterAnswer = 0;
  int removed = 0, added = 0, hydrogens = 0, sulphurs = 0, waters = 0;
  for (ModelState& ms : models) {
    MoleculeRecord* m = ms.molecule;
    StructureRecord* s = m->mainStructure;
    removed = added = 0;
    for (int i = 0; i < m->residueCount;) {
      if (m->residues[i]->atomCount == 0) {
        removeResidue(m, m->residues[i]);
        ++removed;
      } else {
        ++i;
      }
    }
    // CONECT records that bond every atom say all there is: the dictionary adds nothing then.
    bool bonded = !conectOf(ms).empty();
    for (int i = 0; i < s->centerCount && bonded; ++i) bonded = s->centers[i]->linkCount > 0 || loneIon(s->centers[i]);
    if (!bonded) linkPDBResidues(m);
    bool missing = false;
    for (int i = 0; i < s->centerCount && !missing && answer == 0; ++i) {
      const CenterRecord* a = s->centers[i];
      missing = (a->linkCount == 0 && !loneIon(a)) ||
                (a->atomicNumber == 16 && a->linkCount == 1 && a->links[0]->type == kLinkSingle && !ordersGiven);
    }
    if (missing && answer == 0) {
      const std::string q = "Some bonds in \"" + baseName + "\" appear to be missing. Add these bonds now?";
      answer = list.Alerts().question(
          q.c_str(),
          "If you click \"Add Bonds\", you can delete any unwanted bonds later using the Delete tool.",
          "Don't Add Bonds", "Add Bonds");
    }
    if (answer == 3) bondFromDistances(s, &added);
    else CheckAromatics(m);
    CheckForMissingHsAndWaters(list.Alerts(), m, baseName.c_str(), &hydrogens, &sulphurs, &waters,
                               &hydrogenAnswer, &waterAnswer);
    FinishForeignMolecule(m);
    for (int i = 0; i < s->centerCount; ++i) {
      CenterRecord* a = s->centers[i];
      a->hybrid = a->linkCount > 6 ? 50 : a->linkCount;
      a->visitMark = 0;
    }
  }
  // What reading changed, for the last molecule finished. Deleted waters are reported too: a
  // summary must not hide atoms that are gone.
  // Residues named in SEQRES but never placed are routine in deposited structures: a remark,
  // not a stop.
  if (removed)
    list.Alerts().notice((std::to_string(removed) + " SEQRES residues without ATOMs skipped.").c_str());
  if (added + hydrogens + waters > 0) {
    std::string text = "The following modifications have been made to \"" + baseName + "\":";
    if (added) text += "\rAdded " + std::to_string(added) + " bonds.";
    if (hydrogens) text += "\rAdded " + std::to_string(hydrogens) + " hydrogens.";
    if (sulphurs) text += "\rAdded " + std::to_string(sulphurs) + " hydrogens to Sulphurs.";
    if (waters) text += "\rAdjusted " + std::to_string(waters) + " water molecules.";
    list.Alerts().alert(text.c_str(), 0, 0);
  }
  showHeteroGroups(list, models);
  return kStatusOk;
}

ResidueRecord* NewResidue(MoleculeRecord* m, const std::string& name, int seqNo, const std::string& chainLabel) {
  return makeResidue(m, name, seqNo, FindChainByLabel(m, chainLabel.c_str()));
}

void AddResidueAtom(ResidueRecord* r, CenterRecord* a, const std::string& name) {
  addSingleResidueCenter(r, a);
  a->residue = r;
  if (r->kind == kResiduePeptide && r->record) {
    auto* p = static_cast<PeptideRecord*>(r->record);
    if (name == "N") p->atomN = a;
    else if (name == "CA") p->atomCA = a;
    else if (name == "O") p->atomO = a;
    else if (name == "C") p->atomC = a;
  } else if (r->kind == kResidueNucleotide && r->record) {
    auto* q = static_cast<NucleotideRecord*>(r->record);
    if (name == "P") q->atomP = a;
    else if (name == "O1P") q->atomO1P = a;
    else if (name == "O2P") q->atomO2P = a;
    else if (name == "O3*") q->atomO3 = a;
    else if (name == "O5*") q->atomO5 = a;
  }
}

namespace {

// The atom name field (columns 13-16): a one-letter element starts in column 14 as the format
// has it, a two-letter one or a four-character name in column 13.
void atomNameField(std::string& out, const CenterRecord* a, int serial) {
  std::string name;
  if (a->shortLabel)
    for (const char* c = a->shortLabel; *c && name.size() < 5; ++c)
      if (*c != ' ') name += *c;
  const std::string element = a->atomicNumber ? elementSymbol(a->atomicNumber) : "?";
  if (name.empty() || name.size() > 4) name = (element + std::to_string(serial)).substr(0, 4);
  if (name.size() < 4 && element.size() == 1 && !std::isdigit(static_cast<unsigned char>(name[0]))) name = " " + name;
  AppendPadded(out, name, -4);
}

}  // namespace

int WritePDB(CStream& st, const MoleculeRecord* m) {
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  if (n > kPdbMaxAtoms) return kErrBadParam;
  std::string out = "HEADER\nREMARK Quorvel export\n";
  if (m->name) {
    out += "COMPND    ";
    out += std::string_view(m->name).substr(0, std::string_view(m->name).find_first_of("\r\n")).substr(0, 70);
    out += '\n';
  }
  // The Kekule search uses the atoms' scratch words: it runs before they take the serials.
  const std::vector<int> orders = s ? KekuleOrders(s) : std::vector<int>();
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i + 1;
  const ResidueRecord* previous = nullptr;
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    const ResidueRecord* r = a->residue;
    const bool polymer = r && (r->kind == kResiduePeptide || r->kind == kResidueNucleotide);
    // A chain ends where the next atom leaves it.
    if (previous && previous->chain && (!r || r->chain != previous->chain) &&
        (previous->kind == kResiduePeptide || previous->kind == kResidueNucleotide))
      out += "TER\n";
    previous = r;
    out += polymer ? "ATOM  " : "HETATM";
    AppendInt(out, i + 1, 5);
    out += ' ';
    atomNameField(out, a, i + 1);
    out += ' ';
    std::string resName = r && r->name ? std::string(Trim(r->name)).substr(0, 3) : "UNL";
    if (resName.empty()) resName = "UNL";
    AppendPadded(out, resName, 3);
    out += ' ';
    const char chain = r && r->chain && r->chain->label[0] && r->chain->label[0] != '~' ? r->chain->label[0] : ' ';
    out += chain;
    AppendInt(out, r ? std::clamp(r->seqNo, -999, 9999) : 1, 4);
    out += "    ";
    AppendFixed(out, a->x, 8, 3);
    AppendFixed(out, a->y, 8, 3);
    AppendFixed(out, a->z, 8, 3);
    out += "  1.00  0.00          ";
    AppendPadded(out, a->atomicNumber ? elementSymbol(a->atomicNumber) : "", 2);
    // Whole formal charges in columns 79-80 ("1+", "2-"); others leave them blank.
    const CFraction q = GetCenterFormalCharge(a);
    if (CenterHasFormalCharge(a) && q.denominator == 1 && q.numerator != 0 && std::abs(q.numerator) <= 9) {
      out += static_cast<char>('0' + std::abs(q.numerator));
      out += q.numerator > 0 ? '+' : '-';
    }
    out += '\n';
  }
  // Every bond on the lines of both atoms, a double bond listed twice and a triple three times,
  // as the peers write and read them; aromatic rings in a Kekule form.
  std::vector<std::vector<int>> partners(static_cast<size_t>(n));
  for (int i = 0; s && i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    if (!l->center1 || !l->center2 || l->type == kLinkZero) continue;
    const int order = std::clamp(orders[static_cast<size_t>(i)], 1, 3);
    const int p = static_cast<int>(l->center1->scratchIndex), q = static_cast<int>(l->center2->scratchIndex);
    for (int k = 0; k < order; ++k) {
      partners[static_cast<size_t>(p - 1)].push_back(q);
      partners[static_cast<size_t>(q - 1)].push_back(p);
    }
  }
  for (int i = 0; i < n; ++i) {
    auto& list = partners[static_cast<size_t>(i)];
    std::stable_sort(list.begin(), list.end());
    for (size_t k = 0; k < list.size(); ++k) {
      if (k % 4 == 0) {
        if (k) out += '\n';
        out += "CONECT";
        AppendInt(out, i + 1, 5);
      }
      AppendInt(out, list[k], 5);
    }
    if (!list.empty()) out += '\n';
  }
  out += "END\n";
  st.WriteString(out);
  return kStatusOk;
}

}  // namespace qv::formats

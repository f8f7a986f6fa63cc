// Entry files: one compressed block of card records per stored calculation.
#include "qv/namedb/entry.h"

#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <vector>

#include "qv/documents/card.h"
#include "qv/documents/moldoc.h"
#include "qv/formats/smiles.h"
#include "qv/molecule/labels.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/molfile/molfile.h"
#include "qv/namedb/database.h"
#include "regular_file.h"

namespace qv::namedb {

using documents::card;
using documents::MemFile;
using molecule::CenterRecord;
using molecule::MoleculeRecord;

namespace {

// Tags nest in two levels. At the outer level fromRecords looks for kBlock, whose payload is two
// sizes and a zlib stream; kEntryEnd closes the entry. The expanded stream is again a run of
// records, where walkBlock meets section tags and hands the records that follow to the section's
// reader. EncodeEntry writes the same order from the same constants, so a change to a tag or field
// order has to be made on both sides.
constexpr unsigned kBlock = 0xBD0002D0u, kEntryEnd = 0xBD0002C0u;
constexpr unsigned kMoleculeSection = 0xBD0001B0u, kGeometrySection = 0xBD0001D0u, kSettingsSection = 0xBD0001E0u,
                   kCellSection = 0xBD0001F0u, kTextSection = 0xBD000200u, kBlockEnd = 0xBD000201u;
// kSectionEnd closes the molecule, geometry and settings sections. A text section has no closing
// record: it is exactly one kTextName and one kText.
constexpr unsigned kSectionEnd = 0xBD0002A0u, kTextName = 0xBD0001C0u, kText = 0xBD0001A0u;
constexpr unsigned kMoleculeName = 0xBD0000C0u, kMoleculeSkip = 0xBD000150u, kSettings = 0xBD0000B0u;
constexpr unsigned kAtom = 0xBD000010u, kBond = 0xBD000020u, kLigand = 0xBD000030u, kExtraLink = 0xBD000330u,
                   kDistance = 0xBD000040u, kAngle = 0xBD000050u, kDihedral = 0xBD000060u, kNoe = 0xBD000400u,
                   kPoint = 0xBD000070u, kPlane = 0xBD000080u, kTransition = 0xBD000110u,
                   kNucleotide = 0xBD000170u, kPeptide = 0xBD000180u;
// The kind that goes before the index in a reference. An atom index counts into centers and a bond
// index into links of the main structure; kind 0 marks an empty reference.
constexpr char kRefNone = 0, kRefAtom = 1, kRefBond = 33;

// Owns one card for the length of a scope, so early returns need no cleanup. Keep it uncopied: a
// copy would hold the same pointer and dispose of it twice.
struct Card {
  card* c = documents::NewCard();
  ~Card() { documents::DisposeCard(&c); }
};

// A null log is accepted, so the decoders can report without checking for one.
void note(std::string* log, const std::string& text) {
  if (log) *log += text;
}

// Replaces each carriage return one for one, so the length stays the same and a CR LF pair becomes
// two line feeds.
std::string lineEnds(std::string s) {
  for (char& ch : s)
    if (ch == '\r') ch = '\n';
  return s;
}

// Takes the next string field and drops the read status. It also serves to step over a string
// whose value is not wanted, as in readSettings.
std::string text(card* c) {
  std::string s;
  documents::CardGetStdString(c, s);
  return s;
}

// Steps over the integer and 64-bit value that putTail in EncodeEntry writes, so that fields
// behind them are read from the right position.
void skipTail(card* c) {
  int i = 0;
  std::uint64_t u = 0;
  documents::CardGetInteger(c, &i);
  documents::CardGetUInteger64(c, &u);
}

// Resolves a reference against the atoms present at this moment, so a record that names an atom
// has to come after that atom. Null means an unreadable reference, another kind, or an index out
// of range; with 5 atoms, index 5 gives null. Callers that must tell a failed read from an
// unresolved one pass read.
CenterRecord* atomRef(card* c, MoleculeRecord* m, bool* read = nullptr, char* kindOut = nullptr) {
  char kind = 0;
  int index = 0;
  const int r = documents::CardGetReference(c, &kind, &index);
  if (read) *read = r == 0;
  if (kindOut) *kindOut = kind;
  const molecule::StructureRecord* s = m->mainStructure;
  if (kind != 1 || !s || index < 0 || index >= s->centerCount) return nullptr;
  return s->centers[index];
}

// A list of n atom references: those that resolve, stopping at the first that cannot be read.
std::vector<CenterRecord*> atomList(card* c, MoleculeRecord* m, int n) {
  std::vector<CenterRecord*> atoms;
  for (int i = 0; i < n; ++i) {
    bool read = false;
    CenterRecord* a = atomRef(c, m, &read);
    if (!read) break;
    if (a) atoms.push_back(a);
  }
  return atoms;
}

// Takes a kind and index already read from the card, because readTransition has to look at the
// kind before it knows whether an atom or a bond is meant.
molecule::LinkRecord* bondRef(char kind, int index, MoleculeRecord* m) {
  const molecule::StructureRecord* s = m->mainStructure;
  if (kind != kRefBond || !s || index < 0 || index >= s->linkCount) return nullptr;
  return s->links[index];
}

// Up to three atom or bond references: the first that resolves starts the arrow, the next ends
// it (a bond gives its two atoms). A kind-0 reference or a failed read ends the list.
int readTransition(card* c, MoleculeRecord* mol, const std::string& label) {
  struct End {
    CenterRecord *a = nullptr, *b = nullptr;
    int kind = 0;
  } ends[2];
  int filled = 0;
  for (int i = 0; i < 3; ++i) {
    char kind = 0;
    int index = 0;
    if (documents::CardGetReference(c, &kind, &index) != 0 || kind == kRefNone) break;
    End e;
    // An index out of range leaves e.kind at 0, so the reference is passed over and the next one
    // that resolves takes its place.
    if (kind == kRefAtom) {
      const molecule::StructureRecord* s = mol->mainStructure;
      if (s && index >= 0 && index < s->centerCount) e = {s->centers[index], nullptr, 1};
    } else if (molecule::LinkRecord* l = bondRef(kind, index, mol)) {
      // End kind 8 stands for a bond and 1 for an atom; putEnd in EncodeEntry tests for the same 8
      // to write the end back as a bond reference.
      e = {l->center1, l->center2, 8};
    }
    if (e.kind && filled < 2) ends[filled++] = e;
  }
  skipTail(c);
  // The arrow is created even when fewer than two ends resolved; the missing ends stay null with
  // kind 0 and complete becomes 0.
  molecule::TransitionRecord* t = molecule::NewTransition(mol);
  if (!t) return -108;
  t->source1 = ends[0].a, t->source2 = ends[0].b, t->sourceKind = ends[0].kind;
  t->dest1 = ends[1].a, t->dest2 = ends[1].b, t->destKind = ends[1].kind;
  t->complete = t->sourceKind && t->destKind ? 1 : 0;
  // An arrow without a label gets the next free one that starts with "Transition "; a stored label
  // is used as the base for a free one.
  t->label = label.empty() ? molecule::LabelGetNextFreeString(&mol->labels, "Transition ")
                           : molecule::QVLabelNextFreeIndexedString(&mol->labels, label.c_str());
  return 0;
}

// A residue with its chain, class, number and atoms, then its peptide or nucleotide record with the
// atom slots in the file's order (peptide CA, C, O, N; nucleotide O3', O5', O1P, O2P, P).
int readResidue(card* c, MoleculeRecord* mol, const std::string& label, bool peptide) {
  short chainId = 0, residueClass = 0, unused = 0, n = 0;
  int number = 0;
  documents::CardGetShort(c, &chainId);
  const std::string name = text(c);
  documents::CardGetShort(c, &residueClass);
  documents::CardGetInteger(c, &number);
  documents::CardGetShort(c, &unused);
  documents::CardGetShort(c, &n);
  // Chain numbers above 26 and classes above 3 fall back to 0, so a stored chain 27 joins chain 0
  // and the residue is kept.
  if (chainId > 26) chainId = 0;
  if (residueClass > 3) residueClass = 0;
  const std::vector<CenterRecord*> members = atomList(c, mol, n);
  CenterRecord* slots[5] = {};
  const int slotCount = peptide ? 4 : 5;
  // Slots are read by position: a reference that does not resolve leaves null in its own slot and
  // does not shift the others, unlike the member list, which drops it.
  for (int i = 0; i < slotCount; ++i) slots[i] = atomRef(c, mol);
  skipTail(c);
  char ignored = 0;
  documents::CardGetCharacter(c, &ignored);
  molecule::ResidueRecord* r = molecule::insertResidue(mol, label.c_str());
  molecule::ChainRecord* chain = r ? molecule::FindChainByID(mol, chainId) : nullptr;
  // A chain that cannot be found is reported with the same -108 as a failed insertion, and
  // walkBlock then gives up the rest of the block.
  if (!r || !chain) return -108;
  r->chain = chain;
  // The first residue read for a chain becomes its head; later ones leave it alone.
  if (!chain->head) chain->head = r;
  r->secondaryStructure = residueClass;
  r->seqNo = number;
  // Keeps nextSeqNo above each number read. With nextSeqNo at 1, residue 12 raises it to 13, and a
  // following residue 7 leaves it at 13.
  if (chain->nextSeqNo <= number) chain->nextSeqNo = number + 1;
  for (CenterRecord* a : members) molecule::addSingleResidueCenter(r, a);
  if (peptide) {
    molecule::PeptideRecord* p = molecule::insertPeptide(mol, molecule::PepNameToCode(name.c_str()), r);
    if (!p) return -108;
    p->atomCA = slots[0], p->atomC = slots[1], p->atomO = slots[2], p->atomN = slots[3];
  } else {
    molecule::NucleotideRecord* q = molecule::insertNucleotide(mol, name.c_str(), r);
    if (!q) return -108;
    q->atomO3 = slots[0], q->atomO5 = slots[1], q->atomO1P = slots[2], q->atomO2P = slots[3], q->atomP = slots[4];
  }
  return 0;
}

// What refuses the whole entry before anything is built: more atoms than the SMILES that names
// it in the index can hold (no index record can stand for it, and such a block is built at a
// cost that grows with the square of its separate atoms), atomic numbers outside the element
// table, and coordinates that are no finite numbers (the molecule would be drawn and computed
// with atoms that are not there).
const char* atomsRefused(const MemFile& block) {
  // Works on a copy of the read position, so walkBlock still starts at the first record after this
  // pass.
  MemFile m = block;
  Card k;
  unsigned tag = 0;
  int atoms = 0;
  while (documents::CardReadMemFile(k.c, &m, &tag) && tag != documents::kCardEnd) {
    if (tag != kAtom && tag != kLigand) continue;
    // Ligand records count too, because readGeometry adds one center for each of them. The count
    // is tested before the label is read, so an oversized block stops the scan at the first atom
    // past the limit.
    if (++atoms > formats::CSmilesWriter::kMaxAtoms) return "more atoms than a SMILES of the index can name";
    if (tag != kAtom) continue;
    // The fields are taken in the order readGeometry takes them: label, flags, atomic number, four
    // shorts, then the coordinates. A field added to the atom record has to be added here as well,
    // or the finite test looks at the wrong values.
    std::string label = text(k.c);
    int flags = 0;
    short z = 0, skipped = 0;
    documents::CardGetInteger(k.c, &flags);
    // Only a value that was really read can refuse the entry; a record too short to hold the field
    // passes this test.
    if (documents::CardGetShort(k.c, &z) == 0 && (z < 0 || z > 103)) return "an atomic number outside 0..103";
    for (int i = 0; i < 4; ++i) documents::CardGetShort(k.c, &skipped);
    for (int i = 0; i < 3; ++i) {
      double x = 0;
      if (documents::CardGetDouble(k.c, &x) == 0 && !std::isfinite(x))
        return "a coordinate that is no number";
    }
  }
  return nullptr;
}

// Reads up to the section's end record. The status is 0 at the end of the section, -50 for a tag
// that does not belong here and 1 when the second string is missing; a nonzero status makes
// walkBlock stop.
int readMolecule(MemFile* m, EntryContents* out) {
  Card k;
  unsigned tag = 0;
  while (documents::CardReadMemFile(k.c, m, &tag)) {
    if (tag == kSectionEnd || tag == documents::kCardEnd) return 0;
    if (tag == kMoleculeSkip) continue;
    if (tag != kMoleculeName) return -50;
    char* name = nullptr;
    documents::CardGetWinStringAsMacString(k.c, &name);
    // The string is copied before its buffer is freed, and a null name becomes an empty one.
    const std::string n = name ? name : "";
    std::free(name);
    // The name goes to the caller, who names the molecule in its list (its name pool owns it).
    out->name = n;
    std::string second;
    if (documents::CardGetStdString(k.c, second)) return 1;
  }
  return 0;
}

// Accepts only kSettings records before the section's end and gives -50 for others. If there are
// several, the last one read determines the keywords.
int readSettings(MemFile* m, EntryContents* out) {
  Card k;
  unsigned tag = 0;
  while (documents::CardReadMemFile(k.c, m, &tag)) {
    if (tag == kSectionEnd || tag == documents::kCardEnd) return 0;
    if (tag != kSettings) return -50;
    out->keywords = text(k.c);
    // The second string is read and dropped, since charge and multiplicity lie behind it.
    text(k.c);
    documents::CardGetInteger(k.c, &out->charge);
    documents::CardGetInteger(k.c, &out->multiplicity);
  }
  return 0;
}

// Builds the molecule record by record in file order. Later records refer to atoms by index, so
// atoms come before the bonds, residues and arrows that use them. A reference that does not
// resolve usually costs only the item that needs it, while a failed insertion of an atom, bond,
// residue or arrow returns -108.
int readGeometry(MemFile* m, MoleculeRecord* mol) {
  Card k;
  card* c = k.c;
  unsigned tag = 0;
  while (documents::CardReadMemFile(c, m, &tag)) {
    if (tag == kSectionEnd || tag == documents::kCardEnd) {
      // Runs at the end of the section, once the atoms and bonds of the structure are in place.
      // Without atoms there may be no main structure, hence the test.
      if (mol->mainStructure) molecule::orientLinks(mol->mainStructure);
      return 0;
    }
    // A damaged record ends the section without an error, so what was built before it is kept.
    if (tag == documents::kCardBad) return 0;
    if (tag == 0xBD000090u) continue;  // no label, nothing taken
    // Each tag handled below starts with a label, so it is taken once here; bonds carry an empty
    // one that still has to be consumed.
    const std::string label = text(c);
    switch (tag) {
      case kAtom: {
        // The atomic number and coordinates need no range test here, since atomsRefused has
        // checked the block before this function runs. The second and fourth shorts are read only
        // to reach the fields behind them.
        int flags = 0;
        short z = 0, isotope = 0, kind = 0, unused = 0, fold = 0, num = 0, den = 0;
        double x = 0, y = 0, zc = 0;
        documents::CardGetInteger(c, &flags);
        documents::CardGetShort(c, &z);
        documents::CardGetShort(c, &isotope);
        documents::CardGetShort(c, &kind);
        documents::CardGetShort(c, &unused);
        documents::CardGetShort(c, &fold);
        documents::CardGetDouble(c, &x);
        documents::CardGetDouble(c, &y);
        documents::CardGetDouble(c, &zc);
        skipTail(c);
        // The charge fraction lies behind the tail and may be missing. No numerator gives the
        // unset charge, a numerator alone or with denominator 0 counts as whole, and 1 with 2
        // gives 1/2.
        const bool haveNum = documents::CardGetShort(c, &num) == 0;
        const bool haveDen = haveNum && documents::CardGetShort(c, &den) == 0;
        CenterRecord* a = molecule::insertAtom(mol, label.empty() ? nullptr : label.c_str(), z, kind, flags & 1, x, y, zc);
        if (!a) return -108;
        // Bit 0 of flags went to insertAtom as the open-valence flag; bit 1 is the align mark. A
        // stored 3 sets both.
        a->alignMark = (flags & 2) ? 1 : 0;
        a->foldCount = fold;
        if (!haveNum) a->formalCharge = molecule::CFraction(molecule::kUnsetCharge, 1);
        else if (!haveDen || den == 0) a->formalCharge = molecule::CFraction(num, 1);
        else a->formalCharge = molecule::CFraction(num, den);
        break;
      }
      case kBond: {
        CenterRecord* a = atomRef(c, mol);
        CenterRecord* b = atomRef(c, mol);
        short type = 0, fold = 0;
        documents::CardGetShort(c, &type);
        documents::CardGetShort(c, &fold);
        // A bond with an unresolved end, or with the same atom at both ends, is passed over
        // without an error.
        if (a && b && a != b) {
          molecule::LinkRecord* l = molecule::insertLink(mol, a, b, type);
          if (!l) return -108;
          l->foldCount = fold;
        }
        break;
      }
      case kLigand: {
        short n = 0;
        documents::CardGetShort(c, &n);
        const std::vector<CenterRecord*> atoms = atomList(c, mol, n);
        // A ligand becomes an extra center with atomic number 0 and kind 7 at the origin, linked
        // with type 0 to each atom that resolved. It takes an index of its own, so it counts for
        // the references that come later.
        CenterRecord* p = molecule::insertAtom(mol, label.empty() ? nullptr : label.c_str(), 0, 7, 0, 0, 0, 0);
        if (!p) return -108;
        for (CenterRecord* a : atoms) molecule::insertLink(mol, p, a, 0);
        break;
      }
      case kExtraLink: {
        char ka = 0, kb = 0;
        CenterRecord* a = atomRef(c, mol, nullptr, &ka);
        CenterRecord* b = atomRef(c, mol, nullptr, &kb);
        if (ka != 1 || kb != 1) return 0;
        if (a && b && a != b) molecule::insertLink(mol, a, b, 0);
        break;
      }
      case kDistance:
      case kAngle:
      case kDihedral: {
        // The tag sets the number of atom references: two, three or four. The record holds two
        // doubles before the references and one after them, which is why first and third are read
        // before second.
        const int n = tag == kDistance ? 2 : tag == kAngle ? 3 : 4;
        double first = 0, third = 0, second = 0;
        int steps = 0, unused = 0;
        documents::CardGetDouble(c, &first);
        documents::CardGetDouble(c, &third);
        CenterRecord* at[4] = {};
        bool all = true;
        // The reference is read before all is tested. With the operands the other way round, the
        // first unresolved atom would stop the reads and second would be taken from the wrong
        // place.
        for (int i = 0; i < n; ++i) all = (at[i] = atomRef(c, mol)) != nullptr && all;
        documents::CardGetDouble(c, &second);
        documents::CardGetInteger(c, &steps);
        documents::CardGetInteger(c, &unused);
        // The low bits give the sort, 1, 2 or 4, and 0x100 is added when there are steps: an angle
        // with 10 steps gets 0x102, one with none gets 2.
        const int type = (n == 2 ? 1 : n == 3 ? 2 : 4) | (steps > 0 ? 0x100 : 0);
        if (all) molecule::insertConstraint(mol, 0, type, at[0], at[1], at[2], at[3], first, second, steps, third);
        break;
      }
      case kNoe: {
        double value = 0;
        documents::CardGetDouble(c, &value);
        CenterRecord* a = atomRef(c, mol);
        CenterRecord* b = atomRef(c, mol);
        // Type 0x201 is the distance type 1 with 0x200 added; the value is stored with one step
        // and no second or third value.
        if (a && b) molecule::insertConstraint(mol, 0, 0x201, a, b, nullptr, nullptr, value, 0, 1, 0);
        break;
      }
      case kPoint:
      case kPlane: {
        short n = 0;
        documents::CardGetShort(c, &n);
        const std::vector<CenterRecord*> atoms = atomList(c, mol, n);
        // Atoms that do not resolve are already left out, so the point or plane is made from the
        // rest, and nothing is made when none is left.
        if (!atoms.empty()) {
          if (tag == kPoint) molecule::insertPoint(mol, atoms.data(), static_cast<int>(atoms.size()));
          else molecule::insertPlane(mol, atoms.data(), static_cast<int>(atoms.size()));
        }
        break;
      }
      case kTransition:
        if (int st = readTransition(c, mol, label)) return st;
        break;
      case kPeptide:
      case kNucleotide:
        if (int st = readResidue(c, mol, label, tag == kPeptide)) return st;
        break;
      default:  // skipped contents: stepped over
        break;
    }
  }
  return 0;
}

// Decodes an expanded block. A refused block returns 0 with a note in the log and leaves mol
// untouched. A nonzero status from a section reader ends the walk at once, and what earlier
// sections stored in mol and out stays there.
int walkBlock(const unsigned char* data, size_t size, MoleculeRecord* mol, EntryContents* out, std::string* log) {
  MemFile m{data, data + size};
  if (const char* why = atomsRefused(m)) {
    note(log, std::string("entry refused: ") + why + "\n");
    return 0;
  }
  Card k;
  unsigned tag = 0;
  while (documents::CardReadMemFile(k.c, &m, &tag)) {
    if (tag == kBlockEnd || tag == kEntryEnd || tag == documents::kCardEnd) break;
    int st = 0;
    if (tag == kMoleculeSection) {
      st = readMolecule(&m, out);
    } else if (tag == kGeometrySection) {
      st = readGeometry(&m, mol);
      // Radii and labels are filled in after the whole section, when the atoms are known; a
      // section without atoms may leave no structure to fill.
      if (mol->mainStructure) {
        molecule::loadVDWRadius(mol->mainStructure);
        molecule::fillLabels(mol->mainStructure);
      }
      molecule::verifyFragments(mol);
    } else if (tag == kSettingsSection) {
      st = readSettings(&m, out);
    } else if (tag == kTextSection) {
      unsigned t2 = 0;
      // On an unexpected record the text section is abandoned. That record is already consumed, so
      // the loop goes on with the one after it.
      if (!documents::CardReadMemFile(k.c, &m, &t2) || t2 != kTextName) continue;
      const std::string section = text(k.c);
      if (!documents::CardReadMemFile(k.c, &m, &t2) || t2 != kText) continue;
      const std::string body = text(k.c);
      // The stored body has no closing line, so it is added here: "x\r" under "Output" becomes
      // "x\nENDOUTPUT\n". A section name outside these four is dropped.
      if (section == "Output") out->output = lineEnds(body + "ENDOUTPUT\n");
      else if (section == "Output2") out->output2 = lineEnds(body + "ENDVOUTPUT\n");
      else if (section == "Archive") out->archive = lineEnds(body + "ENDARCHIVE\n");
      else if (section == "PropertyArchive")
        out->propertyArchive = lineEnds("Quorvel Properties Archive (database extract)\n\n" + body + "ENDPROPARC\n");
    }
    (void)kCellSection;
    // Tags not handled above leave st at 0, so the records of a section without a reader are
    // stepped over one by one.
    if (st != 0) return st;
  }
  return 0;
}

// Reads entry records from the stream; at the compressed block, expands and decodes it.
int fromRecords(card* c, const std::function<bool(unsigned*)>& next, MoleculeRecord* mol, EntryContents* out,
                std::string* log) {
  unsigned tag = 0;
  // An entry that ends, or whose records stop reading, before its structure block says so.
  auto none = [&] {
    note(log, tag == documents::kCardBad ? "entry refused: a record of it is damaged (its length is not a record's)\n"
                                         : "entry holds no structure: it ends before its structure block\n");
    return 0;
  };
  // next fills the same card c that the sizes are taken from below, which lets one routine serve
  // both a file and a byte string. Records ahead of the block are skipped, and only the first
  // block is decoded.
  while (next(&tag)) {
    if (tag == kEntryEnd || tag == documents::kCardEnd || tag == documents::kCardBad) return none();
    if (tag != kBlock) continue;
    int expanded = 0, compressed = 0;
    documents::CardGetInteger(c, &expanded);
    documents::CardGetInteger(c, &compressed);
    // The sizes are compared as unsigned numbers, so a negative one counts as very large: -1
    // becomes 4294967295. left is what remains of the payload behind the two integers.
    const std::uint32_t full = static_cast<std::uint32_t>(expanded), packed = static_cast<std::uint32_t>(compressed);
    const std::uint32_t left = static_cast<std::uint32_t>(c->payloadLength - c->position);
    // Tested before the buffer is made, so the stored size cannot ask for more than
    // kMaxExpandedBlock and uncompress reads no further than the record.
    if (packed > left || full > kMaxExpandedBlock) {
      note(log, "entry refused: block sizes past the record or the limit\n");
      return 0;
    }
    std::vector<unsigned char> dst;
    try {
      // A size of 0 still gets one byte, so that data() points at real storage.
      dst.resize(full ? full : 1);
    } catch (const std::bad_alloc&) {
      return -108;
    }
    uLongf got = full;
    const int z = uncompress(dst.data(), &got, c->buffer + c->position, packed);
    // The block has to expand to exactly the stored size. If 100 is stored, a stream of 80 bytes
    // succeeds with got at 80 and one of 120 fails for lack of room; both are turned down.
    if (z != Z_OK || got != full) {
      note(log, "entry block does not expand: no records\n");
      return 0;
    }
    return walkBlock(dst.data(), got, mol, out, log);
  }
  return none();
}

// Frees the old contents before initializing, so mol has to be a record that is already set up,
// not raw memory.
void resetMolecule(MoleculeRecord* mol) {
  molecule::freeMoleculeData(mol);
  molecule::initMolecule(mol, 0);
}

}  // namespace

// Clears mol and contents first, so nothing of an earlier entry remains. A result of 0 does not
// mean that a structure was found: refused and empty entries also return 0 and say why in the log.
// contents may be null, in which case the texts are decoded and dropped.
int DecodeEntryBytes(const std::string& bytes, MoleculeRecord* mol, EntryContents* contents, std::string* log) {
  resetMolecule(mol);
  EntryContents local;
  EntryContents* out = contents ? contents : &local;
  *out = EntryContents{};
  Card k;
  MemFile m{reinterpret_cast<const unsigned char*>(bytes.data()),
            reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
  const int st = fromRecords(k.c, [&](unsigned* tag) { return documents::CardReadMemFile(k.c, &m, tag); }, mol, out, log);
  return st;
}

// Does the same for an entry that starts at offset in a file. A file that cannot be opened or
// positioned is a note in the log with status 0, not an error status.
int DecodeEntryFile(const std::string& path, std::uint32_t offset, MoleculeRecord* mol, EntryContents* contents,
                    std::string* log) {
  resetMolecule(mol);
  EntryContents local;
  EntryContents* out = contents ? contents : &local;
  *out = EntryContents{};
  // Cleared so that an old error is not reported if the open fails without setting errno; the
  // message then leaves out the reason.
  errno = 0;
  FILE* f = path.empty() ? nullptr : openRegularFile(path);
  if (!f) {
    // Saved at once, because building the message can itself change errno.
    const int e = errno;
    note(log, path.empty() ? std::string("entry names no entry file\n")
                           : "entry file cannot be opened: " + path + (e ? std::string(": ") + std::strerror(e) : "") + "\n");
    return 0;
  }
  int st = 0;
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) {
    Card k;
    st = fromRecords(k.c, [&](unsigned* tag) { return documents::CardRead(k.c, f, tag); }, mol, out, log);
  } else {
    note(log, "entry cannot be reached in its file: " + path + "\n");
  }
  // Reached after a failed seek as well as after decoding, so the file is closed on both paths.
  std::fclose(f);
  return st;
}

// Joins the index to the decoder: the database gives the path of the entry file and the entry
// gives the offset of its records in it.
int QVEntryToQmol(const NameDatabase& db, const NameEntry& entry, MoleculeRecord* mol, EntryContents* contents,
                  std::string* log) {
  return DecodeEntryFile(db.EntryFilePath(entry), entry.offset, mol, contents, log);
}

// Settings replace those of the document even when empty, while texts replace a cached section
// only when there is one. The sections are stored before the archives are parsed, so they stay in
// the document if parsing returns an error. The name in contents is left to the caller.
int ApplyEntryToDocument(documents::MolDoc& doc, const EntryContents& contents) {
  doc.setup.keywords = contents.keywords;
  doc.setup.charge = contents.charge;
  doc.setup.multiplicity = contents.multiplicity;
  auto keep = [&](int section, const std::string& text) {
    if (!text.empty()) doc.cachedSections[static_cast<size_t>(section)] = text;
  };
  keep(molfile::kSecOutput, contents.output);
  keep(molfile::kSecVOutput, contents.output2);
  keep(molfile::kSecArchive, contents.archive);
  keep(molfile::kSecPropArc, contents.propertyArchive);
  if (!contents.archive.empty()) {
    std::string saved;
    const int st = documents::readArchive(doc, contents.archive.c_str(), saved, 1);
    // An absent section is no failure here: the entry is still applied and the property archive
    // still gets its turn.
    if (st != 0 && st != molfile::kMolSectionAbsent) return st;
  }
  if (!contents.propertyArchive.empty()) {
    const int st = documents::loadProparcText(doc, contents.propertyArchive);
    if (st != 0 && st != molfile::kMolSectionAbsent) return st;
  }
  return 0;
}

// ---- writing ---------------------------------------------------------------------------------

namespace {

// Collects finished records in out, using one card for all of them. Only one record can be open at
// a time: fill the card that start returns, then call end before the next start or marker.
struct Writer {
  Card k;
  std::string out;
  bool big;
  explicit Writer(bool b) : big(b) {}
  card* start(unsigned tag) {
    // Set anew for each record, before CardStart, so that the tag and the fields share one byte
    // order.
    k.c->byteOrder = big ? documents::kCardBig : documents::kCardLittle;
    return documents::CardStart(k.c, tag);
  }
  void end() { documents::CardWriteTo(k.c, out); }
  void marker(unsigned tag) {
    start(tag);
    end();
  }
};

}  // namespace

// Writes name, atoms, bonds, residues, arrows, settings and texts in the order walkBlock and its
// readers expect, then packs them into one kBlock record. mol must not be null, though it may have
// no main structure. An empty string means that compression failed.
std::string EncodeEntry(const MoleculeRecord* mol, const EntryContents& contents, bool big) {
  Writer w(big);
  w.marker(kMoleculeSection);
  card* c = w.start(kMoleculeName);
  documents::CardPutText(c, documents::Utf8ToWin(contents.name).c_str());
  documents::CardPutText(c, "");
  documents::CardPutInteger(c, 0);
  w.end();
  w.marker(kSectionEnd);
  w.marker(kGeometrySection);
  const molecule::StructureRecord* s = mol->mainStructure;
  for (int i = 0; s && i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    c = w.start(kAtom);
    documents::CardPutText(c, a->shortLabel ? a->shortLabel : "");
    // Packs the two bits that readGeometry takes apart: an atom with open valence and an align
    // mark is written as 3.
    documents::CardPutInteger(c, ((a->flags & molecule::kCenterOpenValence) ? 1 : 0) | (a->alignMark ? 2 : 0));
    documents::CardPutShort(c, static_cast<short>(a->atomicNumber));
    documents::CardPutShort(c, 0);
    documents::CardPutShort(c, static_cast<short>(a->hybrid));
    documents::CardPutShort(c, 0);
    documents::CardPutShort(c, static_cast<short>(a->foldCount));
    documents::CardPutDouble(c, a->x);
    documents::CardPutDouble(c, a->y);
    documents::CardPutDouble(c, a->z);
    // These two zeros are the tail that skipTail steps over; the charge has to follow them.
    documents::CardPutInteger(c, 0);
    documents::CardPutUInteger64(c, 0);
    documents::CardPutShort(c, static_cast<short>(a->formalCharge.numerator));
    documents::CardPutShort(c, static_cast<short>(a->formalCharge.denominator));
    w.end();
  }
  for (int i = 0; s && i < s->linkCount; ++i) {
    const molecule::LinkRecord* l = s->links[i];
    // An end that is not among the centers stays -1; atomRef turns that into null on reading, and
    // the bond is left out.
    int ia = -1, ib = -1;
    for (int k = 0; k < s->centerCount; ++k) {
      if (s->centers[k] == l->center1) ia = k;
      if (s->centers[k] == l->center2) ib = k;
    }
    c = w.start(kBond);
    // Bonds have no label, but readGeometry takes one from each record, so an empty string holds
    // the place.
    documents::CardPutText(c, "");
    documents::CardPutReference(c, 1, ia);
    documents::CardPutReference(c, 1, ib);
    documents::CardPutShort(c, static_cast<short>(l->type));
    documents::CardPutShort(c, static_cast<short>(l->foldCount));
    documents::CardPutShort(c, 0);
    documents::CardPutInteger(c, 0);
    documents::CardPutUInteger64(c, 0);
    w.end();
  }
  // Indexes by pointer for the residues and arrows below, which would otherwise need a search
  // through the centers for each reference.
  std::map<const CenterRecord*, int> atomIndex;
  std::map<const molecule::LinkRecord*, int> bondIndex;
  for (int i = 0; s && i < s->centerCount; ++i) atomIndex[s->centers[i]] = i;
  for (int i = 0; s && i < s->linkCount; ++i) bondIndex[s->links[i]] = i;
  auto putAtom = [&](card* into, const CenterRecord* a) {
    const auto it = atomIndex.find(a);
    // An atom that is null or not in the structure is written as an empty reference. It still
    // takes up its place, so the fixed atom slots of a residue stay in order.
    if (it == atomIndex.end()) documents::CardPutReference(into, 0, 0);
    else documents::CardPutReference(into, kRefAtom, it->second);
  };
  auto putTail = [](card* into) {
    documents::CardPutInteger(into, 0);
    documents::CardPutUInteger64(into, 0);
  };
  for (int i = 0; i < mol->residueCount; ++i) {
    const molecule::ResidueRecord* r = mol->residues[i];
    const bool peptide = r->kind == molecule::kResiduePeptide, nucleotide = r->kind == molecule::kResidueNucleotide;
    // Only peptides and nucleotides that have their own record are written, since the reader has
    // no tag for other residues.
    if (!r->record || !(peptide || nucleotide)) continue;
    c = w.start(peptide ? kPeptide : kNucleotide);
    documents::CardPutText(c, r->name ? r->name : "");
    documents::CardPutShort(c, static_cast<short>(r->chain ? r->chain->number : 0));
    // The record holds two names: the residue's own as the label, and the type name that the
    // reader passes to PepNameToCode or insertNucleotide.
    const char* kindName =
        peptide ? molecule::PepCodeToName(static_cast<const molecule::PeptideRecord*>(r->record)->code)
                : r->name;
    documents::CardPutText(c, kindName ? kindName : "");
    documents::CardPutShort(c, static_cast<short>(r->secondaryStructure));
    documents::CardPutInteger(c, r->seqNo);
    documents::CardPutShort(c, 0);
    documents::CardPutShort(c, static_cast<short>(r->atomCount));
    for (int k = 0; k < r->atomCount; ++k) putAtom(c, r->atoms[k]);
    if (peptide) {
      const auto* p = static_cast<const molecule::PeptideRecord*>(r->record);
      // The slot order is the one readResidue assigns by position; change both together.
      for (const CenterRecord* a : {p->atomCA, p->atomC, p->atomO, p->atomN}) putAtom(c, a);
    } else {
      const auto* q = static_cast<const molecule::NucleotideRecord*>(r->record);
      for (const CenterRecord* a : {q->atomO3, q->atomO5, q->atomO1P, q->atomO2P, q->atomP}) putAtom(c, a);
    }
    putTail(c);
    documents::CardPutCharacter(c, 0);
    w.end();
  }
  // Arrows, oldest first as they were drawn; a bond end is written as its bond.
  std::vector<const molecule::TransitionRecord*> arrows;
  // Inserting at the front turns the linked list round.
  for (const molecule::TransitionRecord* t = mol->transitions; t; t = t->next) arrows.insert(arrows.begin(), t);
  for (const molecule::TransitionRecord* t : arrows) {
    c = w.start(kTransition);
    documents::CardPutText(c, t->label ? t->label : "");
    auto putEnd = [&](const CenterRecord* a, const CenterRecord* b, int kind) {
      if (kind == 8) {
        // The bond is matched with its atoms in either order. If no bond joins them any more, the
        // end is written as its first atom.
        for (const auto& [l, k] : bondIndex)
          if ((l->center1 == a && l->center2 == b) || (l->center1 == b && l->center2 == a)) {
            documents::CardPutReference(c, kRefBond, k);
            return;
          }
      }
      putAtom(c, kind ? a : nullptr);
    };
    putEnd(t->source1, t->source2, t->sourceKind);
    putEnd(t->dest1, t->dest2, t->destKind);
    putTail(c);
    w.end();
  }
  w.marker(kSectionEnd);
  w.marker(kSettingsSection);
  c = w.start(kSettings);
  documents::CardPutText(c, contents.keywords.c_str());
  documents::CardPutText(c, "");
  documents::CardPutInteger(c, contents.charge);
  documents::CardPutInteger(c, contents.multiplicity);
  w.end();
  w.marker(kSectionEnd);
  // The names have to match those walkBlock compares with. Bodies are stored as they stand, and
  // decoding adds the closing line, so a body that already has one comes back with two.
  const std::pair<const char*, const std::string*> texts[] = {{"Output", &contents.output},
                                                              {"Output2", &contents.output2},
                                                              {"Archive", &contents.archive},
                                                              {"PropertyArchive", &contents.propertyArchive}};
  for (const auto& [sectionName, body] : texts) {
    // An empty text gets no section at all, and the field in contents stays empty on decoding.
    if (body->empty()) continue;
    w.marker(kTextSection);
    c = w.start(kTextName);
    documents::CardPutText(c, sectionName);
    w.end();
    c = w.start(kText);
    documents::CardPutText(c, body->c_str());
    w.end();
  }
  w.marker(kBlockEnd);
  const std::string block = w.out;
  // packed goes in as the room in z, the most that compression can need, and comes out as the
  // number of bytes used.
  uLongf packed = compressBound(block.size());
  std::vector<unsigned char> z(packed);
  if (compress2(z.data(), &packed, reinterpret_cast<const Bytef*>(block.data()), block.size(), 9) != Z_OK) return {};
  Writer outer(big);
  c = outer.start(kBlock);
  // The size before compression comes first; fromRecords insists that the block expands to exactly
  // this number.
  documents::CardPutInteger(c, static_cast<int>(block.size()));
  documents::CardPutInteger(c, static_cast<int>(packed));
  documents::CardPutBinary(c, z.data(), static_cast<unsigned>(packed));
  outer.end();
  return outer.out;
}

// Builds the single index record for an entry. Only the name is converted to the Windows character
// set; the other strings go in as given.
std::string EncodeNameRecord(const std::string& name, const std::string& smiles, const std::string& base,
                             const std::string& theory, std::uint32_t offset, double weight, double energy,
                             std::uint64_t profile, bool big) {
  Writer w(big);
  card* c = w.start(kNameRecordTag);
  documents::CardPutText(c, documents::Utf8ToWin(name).c_str());
  documents::CardPutText(c, smiles.c_str());
  documents::CardPutText(c, base.c_str());
  documents::CardPutText(c, theory.c_str());
  // Keeps the 32 bits of the offset, though a value from 2147483648 up is negative as an integer:
  // 3000000000 is written as -1294967296.
  documents::CardPutInteger(c, static_cast<int>(offset));
  documents::CardPutDouble(c, weight);
  documents::CardPutDouble(c, energy);
  documents::CardPutUInteger64(c, profile);
  w.end();
  return w.out;
}

}  // namespace qv::namedb

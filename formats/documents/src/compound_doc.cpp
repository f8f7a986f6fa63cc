/*
 * Reads and writes a compound document: one file of storages and streams, most of them sequences
 * of tagged cards, with a storage for each molecule under "/Molecules". Reading goes from
 * ReadStructuredStorageFile through readMolecule to GeometryReader, falls back to the Input text
 * when there is no geometry, and turns the Graphics streams into surfaces. Saving runs the other
 * way from PCQuorvelExport, which builds a temporary file and puts it in place only when complete.
 * Cards refer to atoms and bonds by their ordinal in the stream, so reader and writer must agree
 * on the order of cards and of the fields in them. MolGraphics remembers handles and descriptions
 * from reading, which lets a save return unchanged records as they came.
 */
#include "qv/documents/compound_doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "qv/composer/cmd_list.h"
#include "qv/composer/cmdlist_params.h"
#include "qv/documents/card.h"
#include "qv/documents/css_stream.h"
#include "qv/documents/package.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/formats/structure_text.h"
#include "qv/posix/posix.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/textbuf/stringbuf.h"

using qv::composer::CmdList2;
using qv::composer::CmdListOptions;
using qv::composer::CmdListParams;
using qv::composer::kArchiveNone;
using qv::composer::kCmdListSize;
using qv::composer::ParseArchiveForCmdList;
using qv::formats::kErrBadCoordinate;
using qv::formats::kErrNoMemory;
using qv::formats::kTextBadCoordinate;
using qv::formats::SaveStructure;
using qv::formats::SetMoleculeName;
using qv::formats::StatusText;
using qv::molfile::GetSectionKeyword;
using qv::molfile::kSecArchive;
using qv::molfile::kSecInput;
using qv::molfile::kSecOutput;
using qv::molfile::kSecPropArc;
using qv::molfile::kSecVOutput;
using qv::molfile::MakeSectionBufPOSIX;
using qv::molecule::CenterRecord;
using qv::molecule::CFraction;
using qv::molecule::ChainRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::DisplaySettings;
using qv::molecule::elementSymbol;
using qv::molecule::kCenterFrozen;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterSearch;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::kConstraintDynamic;
using qv::molecule::kConstraintNoe;
using qv::molecule::kLinkZero;
using qv::molecule::kUnsetCharge;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::PeptideRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

namespace qv::documents {
namespace {

// Card tags of the document streams.
constexpr unsigned kTagAtom = 0xBD000010u, kTagBond = 0xBD000020u, kTagLigand = 0xBD000030u,
                   kTagDistance = 0xBD000040u, kTagAngle = 0xBD000050u, kTagDihedral = 0xBD000060u,
                   kTagPoint = 0xBD000070u, kTagPlane = 0xBD000080u, kTagDisplay = 0xBD000090u,
                   kTagCell = 0xBD0000A0u, kTagCalc = 0xBD0000B0u, kTagName = 0xBD0000C0u,
                   kTagEntity = 0xBD0000D0u, kTagValues = 0xBD0000E0u, kTagSlice = 0xBD0000F0u,
                   kTagTransition = 0xBD000110u, kTagSettings = 0xBD000140u, kTagView = 0xBD000150u,
                   kTagNucleotide = 0xBD000170u, kTagPeptide = 0xBD000180u, kTagCalcStart = 0xBD0001E0u,
                   kTagHBond = 0xBD000330u, kTagGeometryName = 0xBD000350u, kTagMarked = 0xBD000400u;
// The kind byte of a reference tells whether its number counts atom cards or bond cards; getRef
// and addTransition test it before using the number.
constexpr char kRefAtom = 0x01, kRefBond = 0x21;
// sizeof this array includes the zero byte, and both the writer of the annex and readDescription's
// starting offset rely on that length.
constexpr char kStaticAnnex[] = "*** Static Surface Graphics Annex ***";  // written with its zero byte
// Length of the header before a data stream's contents. graphicHeader fills it, readGraphics takes
// the request text from it, and the export strips it from data that already carry one.
constexpr size_t kGraphicHeader = 150;

// Owns one card and frees it on scope exit. The byte order is set here, so each reader and writer
// that goes through a holder uses the little-endian form. The card can be null if it could not be
// made.
struct CardHolder {
  card* c = NewCard();
  CardHolder() {
    if (c) c->byteOrder = kCardLittle;
  }
  ~CardHolder() { DisposeCard(&c); }
};

// Every card of a stream image until the sequence end, the end of the data or a damaged card;
// false when a damaged card (a bad header, a length below 8 or past the data) ended it.
bool forEachCard(const std::string& bytes, const std::function<void(unsigned, card*)>& take) {
  CardHolder h;
  if (!h.c) return true;
  MemFile m{reinterpret_cast<const unsigned char*>(bytes.data()),
            reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
  unsigned tag = 0;
  bool read = false;
  // The end of the data arrives as a tag with a successful read, while a failed read or the bad
  // tag means damage. The end tags are not passed on, so the callbacks see content cards only.
  while ((read = CardReadMemFile(h.c, &m, &tag)) && tag != kCardEnd && tag != kCardSequenceEnd && tag != kCardBad)
    take(tag, h.c);
  return read && tag != kCardBad;
}

// Stream text is in the Windows character set and memory text in UTF-8; putWin is the counterpart
// for writing.
std::string winText(card* c) {
  std::string s;
  CardGetStdString(c, s);
  return WinToUtf8(s);
}
short getShort(card* c) {
  // Starting from zero gives a defined result when the getter leaves the variable alone. The same
  // holds for the three getters below, so callers that must tell a missing field from a zero one
  // call the Card function and test its result.
  short v = 0;
  CardGetShort(c, &v);
  return v;
}
int getInt(card* c) {
  int v = 0;
  CardGetInteger(c, &v);
  return v;
}
double getDouble(card* c) {
  double v = 0;
  CardGetDouble(c, &v);
  return v;
}
bool getBool(card* c) {
  bool v = false;
  CardGetBoolean(c, &v);
  return v;
}

// A reference of the kind to an ordinal below limit, else -1.
int getRef(card* c, char kind, int limit) {
  char k = 0;
  int v = 0;
  if (CardGetReference(c, &k, &v) != 0 || k != kind || v < 0 || v >= limit) return -1;
  return v;
}

// Accepts exactly one bit: 8 gives model 3, while 0 or a mixture such as 3 gives -1, which callers
// take as no model of its own.
int modelFromBits(unsigned bits) {
  switch (bits) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    default: return -1;
  }
}
// The inverse of modelFromBits for 0 to 5, so model 3 gives 8; any other model gives no bit.
unsigned bitsFromModel(int model) { return model >= 0 && model <= 5 ? 1u << model : 0u; }

// Packs the two halves of a ribbon field into one word: a style in bits 16 to 19 and a separate
// flag in bit 0. The tests are ordered, so one style wins when several bits are set. For example
// low 0x40000000 with high 4 gives 0x10001.
unsigned ribbonWord(unsigned low, unsigned high) {
  if (!(high & 7) && !(low & 0xF0000000u)) return 0;
  unsigned w = 0;
  if (low & 0x80000000u) w = 0x80000;
  else if (high & 1) w = 0x20000;
  else if (high & 2) w = 0x40000;
  else if (low & 0x40000000u) w = 0x10000;
  return w | ((high & 4) ? 1u : 0u);
}

// The residue ribbon word as the reader decodes it: low word first, high word second.
std::uint64_t ribbonBits(unsigned w) {
  // Undoes ribbonWord: 0x10001 gives low 0x40000000 and high 4, joined as 0x440000000. A style
  // outside the four known ones writes no style bit.
  std::uint64_t low = 0, high = 0;
  switch (w & 0xF0000) {
    case 0x80000: low = 0x80000000u; break;
    case 0x20000: high = 1; break;
    case 0x40000: high = 2; break;
    case 0x10000: low = 0x40000000u; break;
    default: break;
  }
  if (w & 1) high |= 4;
  return low | (high << 32);
}

// Indexed by the code in a nucleotide card. Entry 0 is empty, and addResidue checks the range 1 to
// 5 before looking up.
const char* const kNucleotideNames[] = {"", "A", "G", "T", "C", "U"};

// ---- reading the geometry ------------------------------------------------------------------

struct GeometryReader {
  explicit GeometryReader(MoleculeRecord* molecule) : m(molecule) {}
  MoleculeRecord* m;
  // The error stays here while the remaining cards are still read; readGeometry looks at it after
  // the last one.
  int result = 0;
  int badAtom = 0;  // the atom card whose coordinate is not finite
  // Both come from the display card, and keep false if the stream has none.
  bool shown = false, hbonds = false;
  // The position in this vector is the ordinal that later cards use. Ligand points are appended
  // too, since they share the numbering with the atoms.
  std::vector<CenterRecord*> atoms;
  // Holds a null for a bond that could not be made, so the bonds after it keep their ordinals.
  std::vector<LinkRecord*> bonds;
  // Ligand links are made after the bond cards, so the bonds keep the order and labels they had.
  std::vector<std::pair<CenterRecord*, std::vector<int>>> ligands;
  // Must run once after the last card. The stored numbers are indices into atoms, which only
  // grows, so they stay valid until then.
  void finishLigands() {
    for (auto& [p, to] : ligands)
      for (int i : to) insertLink(m, p, atoms[static_cast<size_t>(i)], kLinkZero);
  }

  CenterRecord* atom(card* c) {
    const int i = getRef(c, kRefAtom, static_cast<int>(atoms.size()));
    return i < 0 ? nullptr : atoms[static_cast<size_t>(i)];
  }
  // A reference that does not resolve is read but left out, so the result can be shorter than the
  // count in the card while the fields behind it still line up. A negative count gives an empty
  // list.
  std::vector<int> atomIndices(card* c) {
    const short n = getShort(c);
    std::vector<int> out;
    for (int k = 0; k < n; ++k) {
      const int i = getRef(c, kRefAtom, static_cast<int>(atoms.size()));
      if (i >= 0) out.push_back(i);
    }
    return out;
  }

  void display(card* c) {
    const unsigned a = static_cast<unsigned>(getInt(c)), b = static_cast<unsigned>(getInt(c));
    const int model = modelFromBits(a & 0x3F);
    // An unknown or combined model leaves the structure's present model in place.
    if (model >= 0) m->mainStructure->display.model = model;
    shown = (a & 0x4000) != 0;
    hbonds = (b & 0x20000) != 0;
    m->mainStructure->display.showHydrogenBonds = hbonds ? 1 : 0;
    unsigned ribbons = 0;
    // The same decoding as ribbonWord, with a as the low and b as the high half; the order of the
    // tests has to match there and in GeometryWriter::display.
    if ((b & 7) || (a & 0xF0000000u)) {
      if (a & 0x80000000u) ribbons = 0x80000;
      else if (b & 1) ribbons = 0x20000;
      else if (b & 2) ribbons = 0x40000;
      else if (a & 0x40000000u) ribbons = 0x10000;
      if (b & 4) ribbons |= 1;
    }
    // The options are replaced as a whole, so a display card without ribbon bits clears them.
    m->mainStructure->display.modelOptions = static_cast<int>(ribbons);
  }

  // Fields come in the order GeometryWriter::atoms puts them. Each is read in its own declarator,
  // which fixes the order; as arguments of one call they could be read in any order.
  void addAtom(card* c) {
    const std::string label = winText(c);
    const unsigned flags = static_cast<unsigned>(getInt(c));
    const short z = getShort(c), mass = getShort(c), kind = getShort(c);
    // The fragment number is stepped over; fragments are not taken from the card.
    getShort(c);
    const short fold = getShort(c);
    const double x = getDouble(c), y = getDouble(c), zc = getDouble(c);
    getInt(c);
    std::uint64_t word = 0;
    CardGetUInteger64(c, &word);
    short num = 0, den = 0;
    // The charge is an optional tail. Testing the getters' results separates a card that ends
    // early, whose atom gets the unset charge, from one that states a charge of 0.
    const bool hasNum = CardGetShort(c, &num) == 0;
    const bool hasDen = hasNum && CardGetShort(c, &den) == 0;
    // A coordinate that is not a number refuses the molecule: it would pass for another one.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(zc)) {
      // Only the first bad atom is reported, counted from 1. With four objects already read it is
      // number 5.
      if (!result) badAtom = static_cast<int>(atoms.size()) + 1, result = kErrBadCoordinate;
      return;
    }
    CenterRecord* a = insertAtom(m, label.c_str(), z, kind, flags & 1, x, y, zc);
    if (!a) {
      result = kErrNoMemory;
      return;
    }
    // The frozen flag is set or cleared explicitly, so the card decides whatever insertAtom left
    // there.
    if (flags & 2) a->flags |= kCenterFrozen;
    else a->flags &= ~kCenterFrozen;
    // Either of two bits marks the atom for the search, though our writer sets only the lower one.
    if (flags & 0xC) a->flags |= kCenterSearch;
    // A stored mass of 0 means none was given, so the element's default is used.
    a->massNumber = mass ? mass : defaultMassNumber(z);
    a->foldCount = fold;
    // The mask keeps some higher bits besides the six model bits. If one of them is set,
    // modelFromBits finds no single model: 8 gives model 3, but 0x1000008 gives -1 and the atom
    // follows its structure.
    a->model = modelFromBits(static_cast<unsigned>(word) & 0xF40003Fu);
    if (!hasNum) a->formalCharge = CFraction(kUnsetCharge, 1);
    else a->formalCharge = CFraction(num, hasDen && den != 0 ? den : 1);
    atoms.push_back(a);
  }

  void addLigand(card* c) {
    const std::string label = winText(c);
    const std::vector<int> to = atomIndices(c);
    // The card has no position: the point sits at the centre of its atoms, where it is drawn.
    double at[3] = {0, 0, 0};
    for (int i : to) {
      const CenterRecord* a = atoms[static_cast<size_t>(i)];
      // Each coordinate is divided before it is added, which gives the mean. With no atoms the
      // loop does not run, so nothing is divided by zero and the point stays at the origin.
      at[0] += a->x / static_cast<double>(to.size()), at[1] += a->y / static_cast<double>(to.size()), at[2] += a->z / static_cast<double>(to.size());
    }
    // The value 7 in the hybrid field is what marks a centre as a ligand point; numbering, atom
    // counts and labels all test for it.
    CenterRecord* p = insertAtom(m, label.c_str(), 0, 7, 0, at[0], at[1], at[2]);
    if (!p) {
      result = kErrNoMemory;
      return;
    }
    p->formalCharge = CFraction(kUnsetCharge, 1);
    // The links wait for finishLigands, but the point itself is numbered now, because later cards
    // may already refer to it.
    ligands.emplace_back(p, to);
    atoms.push_back(p);
  }

  void addBond(card* c) {
    const std::string label = winText(c);
    CenterRecord* a = atom(c);
    CenterRecord* b = atom(c);
    const short type = getShort(c), fold = getShort(c);
    // Two fields without use here are stepped over to reach the stereo mark, which is absent from
    // cards of plain bonds and then reads as 0.
    getShort(c);
    getInt(c);
    std::uint64_t w = 0;
    CardGetUInteger64(c, &w);
    const short stereo = getShort(c);
    if (!a || !b || a == b) {
      // A bond with a lost end, or from an atom to itself, still takes up an ordinal.
      bonds.push_back(nullptr);
      return;
    }
    LinkRecord* l = insertNamedLink(m, a, b, type, label.c_str());
    if (l) {
      l->foldCount = fold;
      // Only 1 and 2 are taken as stereo marks; another value leaves the link as insertNamedLink
      // made it.
      if (stereo == 1 || stereo == 2) l->stereo = static_cast<unsigned>(stereo);
    }
    bonds.push_back(l);
  }

  void addConstraint(card* c, int kind, int n) {
    const std::string label = winText(c);
    const double value = getDouble(c), second = getDouble(c);
    CenterRecord* at[4] = {};
    bool ok = true;
    // The assignment comes before the test of ok, so all n references are read even after one has
    // failed. Writing "ok &&" first would skip references and make the end value and steps come
    // from the wrong bytes.
    for (int i = 0; i < n; ++i) ok = (at[i] = atom(c)) != nullptr && ok;
    const double end = getDouble(c);
    const int steps = getInt(c);
    if (!ok) return;
    // A positive step count is what makes the constraint dynamic. The value called second is the
    // force constant in the writer, and it goes in after the end value and the steps.
    insertNamedConstraint(m, 0, kind | (steps > 0 ? kConstraintDynamic : 0), at[0], at[1], at[2], at[3], value, end, steps,
                          second, label.c_str());
  }

  // Marked distances have a shorter card than ordinary ones, with neither end value nor steps, so
  // the call supplies 0 and 1 for them.
  void addMarked(card* c) {
    const std::string label = winText(c);
    const double value = getDouble(c);
    CenterRecord* a = atom(c);
    CenterRecord* b = atom(c);
    if (a && b) insertNamedConstraint(m, 0, kConstraintDistance | kConstraintNoe, a, b, nullptr, nullptr, value, 0, 1, 0, label.c_str());
  }

  void addTransition(card* c) {
    const std::string label = winText(c);
    struct End {
      CenterRecord *a = nullptr, *b = nullptr;
      int kind = 0;
    } ends[3];
    // Up to three references are taken: source, destination and possibly the second atom of a gap.
    // Kind 1 stands for an atom and 8 for a bond. A reference that resolves to nothing keeps kind
    // 0, and the loop ends early when the card has no more.
    for (End& e : ends) {
      char k = 0;
      int v = 0;
      if (CardGetReference(c, &k, &v) != 0) break;
      if (k == kRefAtom && v >= 0 && static_cast<size_t>(v) < atoms.size()) e = {atoms[static_cast<size_t>(v)], nullptr, 1};
      else if (k == kRefBond && v >= 0 && static_cast<size_t>(v) < bonds.size() && bonds[static_cast<size_t>(v)])
        e = {bonds[static_cast<size_t>(v)]->center1, bonds[static_cast<size_t>(v)]->center2, 8};
    }
    TransitionRecord* t = NewTransition(m);
    if (!t) {
      result = kErrNoMemory;
      return;
    }
    t->source1 = ends[0].a, t->source2 = ends[0].b, t->sourceKind = ends[0].kind;
    t->dest1 = ends[1].a, t->dest2 = ends[1].b, t->destKind = ends[1].kind;
    // Our writer puts the second atom of a gap after the two ends.
    if (t->destKind == 1 && ends[2].kind == 1) t->dest2 = ends[2].a;
    // A transition that lost an end is kept, but marked incomplete.
    t->complete = t->sourceKind && t->destKind;
    if (!label.empty()) {
      // The record owns its label as malloc memory, hence free and strdup. An empty label in the
      // card leaves the one NewTransition gave it.
      std::free(t->label);
      t->label = strdup(label.c_str());
    }
  }

  void addResidue(card* c, bool peptide) {
    const std::string name = winText(c);
    const short chain = getShort(c);
    // The writer puts the name a second time here; it is read only to reach the next field.
    winText(c);
    const short secondary = getShort(c);
    const int number = getInt(c);
    const short code = getShort(c);
    const std::vector<int> members = atomIndices(c);
    CenterRecord* ids[5] = {};
    // Peptide cards name four backbone atoms and nucleotide cards five. Reading the wrong number
    // would shift the ribbon word that follows. An unresolved atom stays null.
    for (int i = 0; i < (peptide ? 4 : 5); ++i) ids[i] = atom(c);
    getInt(c);
    std::uint64_t word = 0;
    CardGetUInteger64(c, &word);
    const int failure = peptide ? kCssPeptide : kCssNucleotide;
    ResidueRecord* r = insertResidue(m, name.c_str());
    // The chain is looked up only if the residue was made, and failing either one gives the error
    // code that fits the kind of card.
    ChainRecord* ch = r ? FindChainByID(m, chain) : nullptr;
    if (!r || !ch) {
      result = failure;
      return;
    }
    r->chain = ch;
    r->seqNo = number;
    r->secondaryStructure = secondary;
    // Keeps the next free number above those read: a residue numbered 41 raises it to at least 42,
    // whatever order the cards come in.
    if (ch->nextSeqNo <= number) ch->nextSeqNo = number + 1;
    if (!ch->head) ch->head = r;
    // The field's low half is read as the low word, which is the layout ribbonBits produces.
    r->ribbonDisplay = ribbonWord(static_cast<unsigned>(word), static_cast<unsigned>(word >> 32));
    std::vector<CenterRecord*> list;
    for (int i : members) list.push_back(atoms[static_cast<size_t>(i)]);
    if (!list.empty()) addResidueCenters(r, list.data(), static_cast<int>(list.size()));
    if (peptide) {
      PeptideRecord* p = insertPeptide(m, code, r);
      if (!p) {
        result = failure;
        return;
      }
      p->atomN = ids[0], p->atomCA = ids[1], p->atomC = ids[2], p->atomO = ids[3];
    } else {
      const char* nm = code >= 1 && code <= 5 ? kNucleotideNames[code] : "";
      NucleotideRecord* n = insertNucleotide(m, nm, r);
      if (!n) {
        result = failure;
        return;
      }
      n->atomP = ids[0], n->atomO1P = ids[1], n->atomO2P = ids[2], n->atomO3 = ids[3], n->atomO5 = ids[4];
    }
  }

  // Sends each card to its handler. Unknown tags fall through to the default, so cards such as the
  // geometry name are passed over without harm to the ordinals, which count only atoms, ligands
  // and bonds.
  void take(unsigned tag, card* c) {
    switch (tag) {
      case kTagDisplay: display(c); break;
      case kTagAtom: addAtom(c); break;
      case kTagLigand: addLigand(c); break;
      case kTagBond: addBond(c); break;
      case kTagDistance: addConstraint(c, kConstraintDistance, 2); break;
      case kTagAngle: addConstraint(c, kConstraintAngle, 3); break;
      case kTagDihedral: addConstraint(c, kConstraintDihedral, 4); break;
      case kTagMarked: addMarked(c); break;
      case kTagPoint: case kTagPlane: {
        const std::string label = winText(c);
        const std::vector<int> at = atomIndices(c);
        if (tag == kTagPoint) insertPointWithAnchorIndexVector(m, at.data(), static_cast<int>(at.size()), label.c_str());
        else insertPlaneWithAnchorIndexVector(m, at.data(), static_cast<int>(at.size()), label.c_str());
        break;
      }
      case kTagTransition: addTransition(c); break;
      case kTagPeptide: addResidue(c, true); break;
      case kTagNucleotide: addResidue(c, false); break;
      case kTagHBond: {
        winText(c);
        CenterRecord* a = atom(c);
        CenterRecord* b = atom(c);
        // A hydrogen bond between an atom and itself, or with an end that did not resolve, is
        // dropped.
        if (a && b && a != b) insertHLink(m, a, b);
        break;
      }
      default: break;
    }
  }
};

int readGeometry(MolDoc& doc, CSSFile& file, bool* shown, bool* damaged) {
  std::string bytes;
  // A missing stream is returned as its own code, since readMolecule answers it by reading the
  // Input text instead. A stream that exists but is empty gives a different code and does not lead
  // there.
  const int r = ProcessStructuredStorageSection(file, doc.storagePath + "/Geometry", bytes);
  if (r) return r;
  if (bytes.empty()) return kCssEmptyGeometry;
  GeometryReader g(doc.molecule());
  const bool whole = forEachCard(bytes, [&](unsigned tag, card* c) { g.take(tag, c); });
  // Done before the errors are looked at, so that a geometry cut short by a damaged card still has
  // its ligand points linked.
  g.finishLigands();
  MoleculeRecord* m = doc.molecule();
  // Model 5 on a molecule with residues switches on bit 0 of the options, even if the display card
  // did not ask for it.
  if (m->mainStructure->display.model == 5 && m->residueCount > 0) m->mainStructure->display.modelOptions |= 1;
  *shown = g.shown;
  if (g.result == kErrBadCoordinate) {
    alert(doc.host,
          "Atom " + std::to_string(g.badAtom) + " of the geometry of \"" + doc.storagePath +
              "\": " + StatusText(kErrBadCoordinate) + ".",
          "", 2);
    return g.result;
  }
  if (!whole) {
    // The molecule keeps the atoms before the damaged card; the user is told the rest is lost.
    alert(doc.host, "A damaged card was found in the geometry of \"" + doc.storagePath + "\".",
          "The atoms and bonds after it could not be read.", 1);
    *damaged = true;
  }
  // Damage alone is not an error here: the flag lets readMolecule finish with the atoms it has and
  // report the damage at the end.
  return g.result;
}

// Adds to the cells already there and does not clear them. The second text of a card is skipped
// and its two trailing numbers are not read.
void readCells(const std::string& bytes, std::vector<SheetCell>& cells) {
  forEachCard(bytes, [&](unsigned tag, card* c) {
    if (tag != kTagCell) return;
    SheetCell cell;
    cell.name = winText(c);
    winText(c);
    cell.rule = winText(c);
    cells.push_back(std::move(cell));
  });
}

// Puts a stream's text into the form the section parsers expect: line feeds only, a line feed
// after the last line and then the section's end line. "a\r\nb" becomes "a\nb\n" plus that line,
// and sectionText takes the line off again when saving.
std::string sectionWithEnd(std::string text, int section) {
  std::string lf;
  lf.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lf += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lf += text[i];
    }
  }
  if (!lf.empty() && lf.back() != '\n') lf += '\n';
  lf += GetSectionKeyword(section, false);
  lf += '\n';
  return lf;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // An empty pattern matches at each position and would not let the loop end.
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // replaced again. Renaming "M" to "M1" would otherwise not finish.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// Looks only at the first upTo molecules, so while reading, a molecule is compared with those
// before it and not with itself.
bool nameTaken(const ListDoc& list, size_t upTo, const std::string& name) {
  for (size_t k = 0; k < upTo; ++k) {
    const MoleculeRecord* o = list.molecules[k]->molecule();
    if (o && o->name && name == o->name) return true;
  }
  return false;
}

int readMolecule(ListDoc& list, size_t i, CSSFile& file, const std::string& storage, const std::string& path) {
  // The caller makes sure of one molecule, and further ones are added as their index comes up.
  if (i >= list.molecules.size()) list.Add();
  MolDoc& doc = *list.molecules[i];
  MoleculeRecord* m = doc.molecule();
  if (!m) return kCssNoMolecule;
  char fallback[32];
  // Used when the storage gives no name: index 0 becomes "Molecule001".
  std::snprintf(fallback, sizeof fallback, "Molecule%03d", static_cast<int>(i + 1));
  std::string name = fallback;
  MolPosition pos;
  std::string bytes;
  int error = ProcessStructuredStorageSection(file, storage + "/Molecule", bytes);
  // A storage without this stream is accepted and keeps the fallback name and the default
  // position. Other errors are held until the position has been recorded.
  if (error == kCssNoStream) error = 0;
  forEachCard(bytes, [&](unsigned tag, card* c) {
    if (tag == kTagName) {
      name = winText(c);
    } else if (tag == kTagView) {
      // The matrix is stored with gaps: elements 0 to 11, then the translation, then element 15.
      // Elements 12 to 14 are not in the card and keep their defaults; writeMolecule uses the same
      // order.
      for (int k = 0; k < 12; ++k) pos.rotation[static_cast<size_t>(k)] = static_cast<float>(getDouble(c));
      for (double& t : pos.translation) t = getDouble(c);
      pos.rotation[15] = static_cast<float>(getDouble(c));
    }
  });
  // This mark decides later where data are looked for: sectionText, recordData and the graphics
  // export compare it before they open the document's file.
  std::memcpy(m->kind, kKindCompound, 4);
  doc.path = path;
  doc.storagePath = storage;
  // Names must be unique because positions and the list of shown molecules refer to molecules by
  // name. A repeated name is replaced by the first free one of M1, M2 and so on.
  if (nameTaken(list, i, name)) {
    for (int k = 1;; ++k) {
      const std::string n = "M" + std::to_string(k);
      if (!nameTaken(list, i, n)) {
        name = n;
        break;
      }
    }
  }
  SetMoleculeName(m, name.c_str());
  std::copy(pos.rotation.begin(), pos.rotation.end(), m->orientation);
  pos.name = name;
  // Recorded before the error return, so a molecule whose stream failed still has its entry in the
  // sheet.
  list.sheet.positions.push_back(pos);
  if (error) return error;
  progress(list.host, "Importing item \"" + name + "\"", static_cast<long long>(i), 0);

  bool shown = false, damaged = false;
  int g = readGeometry(doc, file, &shown, &damaged);
  // The charge and keywords come from the Calculations stream only on this path; with the Input
  // text, readInput is given the whole document to fill.
  if (g == 0) {
    loadVDWRadius(m->mainStructure);
    fillLabels(m->mainStructure);
    orientLinks(m->mainStructure);
    if (m->mainStructure->display.showHydrogenBonds) AddHydrogenBonds(m);
    if (ProcessStructuredStorageSection(file, storage + "/Calculations", bytes) == 0) {
      forEachCard(bytes, [&](unsigned tag, card* c) {
        if (tag != kTagCalc) return;
        // The keywords are taken without character conversion, and writeMolecule writes them the
        // same way.
        CardGetStdString(c, doc.setup.keywords);
        winText(c);
        doc.setup.charge = getInt(c);
        doc.setup.multiplicity = getInt(c);
      });
    }
  } else if (g == kCssNoStream) {
    if (ProcessStructuredStorageSection(file, storage + "/Input", bytes) != 0) return kCssNoStream;
    std::string text = sectionWithEnd(bytes, kSecInput);
    const int r = readInput(doc, text.c_str());
    // These three results give up the molecule. Another nonzero result of readInput does not stop
    // the reading.
    if (r == kErrEmptySection || r == 404 || r == kTextBadCoordinate) return r;
    loadVDWRadius(m->mainStructure);
    fillLabels(m->mainStructure);
  }
  if (shown) list.sheet.shown.push_back(name);
  if (ProcessStructuredStorageSection(file, storage + "/Archive", bytes) == 0 && !bytes.empty()) {
    std::string text = sectionWithEnd(bytes, kSecArchive), saved;
    readArchive(doc, text.c_str(), saved, 0);
    // The text is kept with its end line, which is the form commandList and sectionText work from.
    doc.cachedSections[kSecArchive] = text;
  }
  if (ProcessStructuredStorageSection(file, storage + "/PropertyArchive", bytes) == 0 && !bytes.empty()) {
    std::string text = sectionWithEnd(bytes, kSecPropArc);
    loadProparcText(doc, text);
    doc.cachedSections[kSecPropArc] = text;
  }
  // The outputs are only kept as text, not parsed, so a later save can write them back.
  for (int s : {kSecOutput, kSecVOutput})
    if (ProcessStructuredStorageSection(file, storage + (s == kSecOutput ? "/Output" : "/Output2"), bytes) == 0 && !bytes.empty())
      doc.cachedSections[static_cast<size_t>(s)] = sectionWithEnd(bytes, s);
  if (ProcessStructuredStorageSection(file, storage + "/Rules", bytes) == 0) readCells(bytes, doc.ruleCells);
  // The result is not used: a molecule without a Graphics storage is a normal case.
  PCStructuredStorageProcessGraphics(doc, file);
  if (g == 0 && damaged) return kCssDamagedCard;
  // A missing geometry counts as success by now, since the Input text has taken its place; other
  // geometry errors are reported although the remaining streams were read.
  return g == kCssNoStream ? 0 : g;
}

// ---- writing -------------------------------------------------------------------------------

int writeCards(CSSFile& file, const std::string& path, const std::string& bytes) {
  CSSStream s;
  if (!s.fopen(path, "wb", &file)) return kCssFailed;
  // An empty string is not handed to WriteBinary; opening the stream is then enough for success.
  return bytes.empty() || s.WriteBinary(bytes.data(), bytes.size()) ? kCssOk : kCssFailed;
}

void putWin(card* c, const std::string& s) { CardPutText(c, Utf8ToWin(s).c_str()); }
void finish(card* c, std::string& out) { CardWriteTo(c, out); }

// The field order is the one readCells expects, including the empty second text. One card is
// reused for all cells, and finish adds each to the output.
std::string cellCards(const std::vector<SheetCell>& cells) {
  CardHolder h;
  std::string out;
  for (const SheetCell& cell : cells) {
    CardStart(h.c, kTagCell);
    putWin(h.c, cell.name);
    CardPutText(h.c, "");
    putWin(h.c, cell.rule);
    CardPutInteger(h.c, -1);
    CardPutInteger(h.c, -1);
    finish(h.c, out);
  }
  return out;
}

// Makes each of the three line endings a CR LF pair. A pair already there is taken as one ending,
// so "a\r\nb\nc" does not gain a blank line.
std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// The molecule's own copy of a section without its end line, else the section of its file.
std::string sectionText(MolDoc& doc, int section) {
  std::string text;
  if (const auto& cached = doc.cachedSections[static_cast<size_t>(section)]) {
    text = *cached;
    // The end line belongs to the form in memory and not to the stream; left in, it would be
    // doubled at the next reading.
    const std::string end = std::string(GetSectionKeyword(section, false)) + "\n";
    if (text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
      text.resize(text.size() - end.size());
  } else if (!doc.path.empty() && std::memcmp(doc.molecule()->kind, kKindQmol, 4) == 0) {
    if (FILE* f = std::fopen(doc.path.c_str(), "rbe")) {
      // A failed read gives empty text, and writeMolecule then leaves the stream out instead of
      // writing part of a section.
      if (MakeSectionBufPOSIX(f, doc.sectionTable, section, text) != 0) text.clear();
      std::fclose(f);
    }
  }
  return crlf(text);
}

// The command list the composer builds for the molecule's set-up against its kept results.
std::string commandList(MolDoc& doc) {
  MoleculeRecord* m = doc.molecule();
  CmdListParams p;
  p.currentKeywords = doc.setup.keywords;
  std::string propin;
  if (composePropin(m, doc.setup.propin, propin) == 0) p.currentPropertyInput = propin;
  p.charge = doc.setup.charge;
  p.multiplicity = doc.setup.multiplicity;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    const int z = s->centers[i]->atomicNumber;
    // Ligand points are not atoms of a formula, so they are left out, as are atomic numbers
    // outside 1 to 102.
    if (z >= 1 && z <= 102 && s->centers[i]->hybrid != 7) ++p.atomCounts[static_cast<size_t>(z)];
  }
  p.archiveStatus = kArchiveNone;
  // Results marked invalid are ignored, so the commands are then built as for a molecule without
  // an archive.
  if (!doc.compDataInvalid && doc.cachedSections[kSecArchive]) ParseArchiveForCmdList(*doc.cachedSections[kSecArchive], p);
  std::string out(kCmdListSize, '\0');
  CmdListOptions o;
  if (CmdList2(p, o, out.data(), kCmdListSize) < 0) return "";
  // CmdList2 fills a buffer of fixed size; the string is cut at the first zero byte to lose the
  // unused rest.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The number is the position in the molecule's chain of fragments. 0 means the first fragment, and
// also an atom whose fragment is not in the chain.
int fragmentNumber(const MoleculeRecord* m, const CenterRecord* a) {
  int k = 0;
  for (const StructureRecord* f = m->fragments; f; f = f->nextFragment, ++k)
    if (f == a->fragment) return k;
  return 0;
}

struct GeometryWriter {
  explicit GeometryWriter(MoleculeRecord* molecule) : m(molecule) {}
  MoleculeRecord* m;
  std::vector<int> atomOrdinal;  // by index in the main structure
  std::vector<int> bondOrdinal;
  // One card serves for all writing, so a card must be finished or reset before the next one is
  // started.
  CardHolder h;
  // Collects the whole Geometry stream; writeMolecule writes it out in one go.
  std::string out;

  // Works only after numbering() has filled the table. It finds the atom by its pointer with a
  // linear search and gives -1 for one outside the main structure.
  int ordinal(const CenterRecord* a) const {
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->centerCount; ++i)
      if (s->centers[i] == a) return atomOrdinal[static_cast<size_t>(i)];
    return -1;
  }
  // The two atoms may be given in either order. The result is -1 if no link joins them, and also
  // for a link that gets no bond card.
  int bondOf(const CenterRecord* a, const CenterRecord* b) const {
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      if ((l->center1 == a && l->center2 == b) || (l->center1 == b && l->center2 == a)) return bondOrdinal[static_cast<size_t>(i)];
    }
    return -1;
  }
  void ref(const CenterRecord* a) {
    const int o = a ? ordinal(a) : -1;
    // A missing atom still writes a reference, of kind 0, so the number of fields in the card does
    // not change and the reader finds the following ones.
    if (o < 0) CardPutPCReference(h.c, 0, 0);
    else CardPutPCReference(h.c, kRefAtom, o);
  }
  // The atom's own label, else the one the labelling made, else its element.
  static const char* labelOf(const CenterRecord* a) {
    if (a->shortLabel && *a->shortLabel) return a->shortLabel;
    if (a->label && *a->label) return a->label;
    return a->hybrid == 7 ? "" : elementSymbol(a->atomicNumber);
  }
  static unsigned long long modelCode(const CenterRecord* a) {
    // An atom that follows its structure's model writes none, so it reads back following it.
    return a->model < 0 ? 0u : bitsFromModel(a->model);
  }

  // Must run first, because the other methods turn atoms into ordinals through these tables. Atoms
  // are numbered before ligand points, as atoms() writes them in that order: centres C, point, H
  // get 0, 2, 1.
  void numbering() {
    const StructureRecord* s = m->mainStructure;
    atomOrdinal.assign(static_cast<size_t>(s->centerCount), -1);
    int n = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < s->centerCount; ++i)
        if ((s->centers[i]->hybrid == 7) == (pass == 1)) atomOrdinal[static_cast<size_t>(i)] = n++;
    bondOrdinal.assign(static_cast<size_t>(s->linkCount), -1);
    n = 0;
    for (int i = 0; i < s->linkCount; ++i) {
      const LinkRecord* l = s->links[i];
      // A zero link between an atom and a ligand point gets no number, because the ligand card
      // already names that atom and the reader makes the link from it.
      if (l->type != 0 || (l->center1->hybrid == 7) == (l->center2->hybrid == 7)) bondOrdinal[static_cast<size_t>(i)] = n++;
    }
  }

  void display() {
    const DisplaySettings& d = m->mainStructure->display;
    unsigned a = bitsFromModel(d.model), b = 0;
    if (d.showHydrogens) a |= 0x40;
    // Indexed by label kinds 0 to 6, which have their bits in the first word; kinds 7 and 8 use
    // the second one.
    static const unsigned labelBits[] = {0x8000, 0x200, 0x2000, 0x200000, 0x800, 0x400, 0x1000};
    if (m->labelKind >= 0 && m->labelKind <= 6) a |= labelBits[m->labelKind];
    if (m->labelKind == 7) b |= 0x400;
    if (m->labelKind == 8) b |= 0x40000;
    const unsigned ribbons = static_cast<unsigned>(d.modelOptions);
    // The reverse of the ribbon decoding in GeometryReader::display. Style 0x10000 with bit 0
    // becomes 0x50000000 in a and 4 in b; the reader finds bit 30 and bit 2 there and arrives at
    // 0x10001 again.
    switch (ribbons & 0xF0000) {
      case 0x10000: a |= 0x50000000u; break;
      case 0x20000: a |= 0x10000000u, b |= 1; break;
      case 0x40000: a |= 0x10000000u, b |= 2; break;
      case 0x80000: a |= 0x90000000u; break;
      default: break;
    }
    if (ribbons & 1) b |= 4;
    if (d.showHydrogenBonds) b |= 0x20000;
    CardStart(h.c, kTagDisplay);
    CardPutInteger(h.c, static_cast<int>(a));
    CardPutInteger(h.c, static_cast<int>(b));
    finish(h.c, out);
    CardStart(h.c, kTagGeometryName);
    putWin(h.c, m->name ? m->name : "");
    finish(h.c, out);
  }

  void atoms() {
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* a = s->centers[i];
      // Points are left for the second loop, so the cards come out in the order of their ordinals.
      if (a->hybrid == 7) continue;
      CardStart(h.c, kTagAtom);
      const char* label = labelOf(a);
      putWin(h.c, label ? label : "");
      CardPutInteger(h.c, static_cast<int>(((a->flags & kCenterOpenValence) ? 1u : 0u) | ((a->flags & kCenterFrozen) ? 2u : 0u) |
                                           ((a->flags & kCenterSearch) ? 4u : 0u)));
      CardPutShort(h.c, static_cast<short>(a->atomicNumber));
      CardPutShort(h.c, static_cast<short>(a->massNumber));
      CardPutShort(h.c, static_cast<short>(a->hybrid));
      CardPutShort(h.c, static_cast<short>(fragmentNumber(m, a)));
      CardPutShort(h.c, static_cast<short>(a->foldCount));
      CardPutDouble(h.c, a->x);
      CardPutDouble(h.c, a->y);
      CardPutDouble(h.c, a->z);
      // The tail is written only when it has something to say. A card without it reads back with
      // no own model and no charge, which is the state of the atom left out here.
      if (a->model >= 0 || CenterHasFormalCharge(a)) {
        CardPutInteger(h.c, 0);
        CardPutUInteger64(h.c, modelCode(a));
        // An atom without a charge writes the unset mark, so it reads back without one.
        const bool charged = CenterHasFormalCharge(a);
        CardPutShort(h.c, static_cast<short>(charged ? a->formalCharge.numerator : kUnsetCharge));
        CardPutShort(h.c, static_cast<short>(charged ? a->formalCharge.denominator : 1));
      }
      finish(h.c, out);
    }
    for (int i = 0; i < s->centerCount; ++i) {
      const CenterRecord* p = s->centers[i];
      if (p->hybrid != 7) continue;
      CardStart(h.c, kTagLigand);
      putWin(h.c, labelOf(p));
      // Only the zero links count as the ligand's atoms. An ordinary bond to the point is written
      // by bonds() instead.
      std::vector<const CenterRecord*> to;
      for (int k = 0; k < p->linkCount; ++k)
        if (p->links[k]->type == 0) to.push_back(otherEnd(p->links[k], p));
      // The count goes ahead of the references, and ref() writes one for each entry even if the
      // atom is unknown, so the two agree.
      CardPutShort(h.c, static_cast<short>(to.size()));
      for (const CenterRecord* a : to) ref(a);
      if (p->model >= 0) {
        CardPutInteger(h.c, 0);
        CardPutUInteger64(h.c, modelCode(p));
      }
      finish(h.c, out);
    }
  }

  void bonds() {
    const StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->linkCount; ++i) {
      // Links without an ordinal are passed over, which keeps the cards in step with the numbers
      // that bondOf hands out.
      if (bondOrdinal[static_cast<size_t>(i)] < 0) continue;
      const LinkRecord* l = s->links[i];
      CardStart(h.c, kTagBond);
      putWin(h.c, l->label);
      ref(l->center1);
      ref(l->center2);
      CardPutShort(h.c, static_cast<short>(l->type));
      CardPutShort(h.c, static_cast<short>(l->foldCount));
      CardPutShort(h.c, 0);
      // Fields are found by position, so the stereo mark needs the two zero fields ahead of it. An
      // unmarked bond ends before them.
      if (l->stereo == 1 || l->stereo == 2) {
        CardPutInteger(h.c, 0);
        CardPutUInteger64(h.c, 0);
        CardPutShort(h.c, static_cast<short>(l->stereo));
      }
      finish(h.c, out);
    }
  }

  void constraints() {
    for (int i = 0; i < m->constraintCount; ++i) {
      const ConstraintRecord* k = m->constraints[i];
      // The low byte holds the kind of constraint, with the marks above it. The Noe mark on a
      // distance selects the short card that addMarked reads.
      const int base = k->constraintKind & 0xFF;
      const char* label = k->constraintLabel ? k->constraintLabel : "";
      if (base == kConstraintDistance && (k->constraintKind & kConstraintNoe)) {
        CardStart(h.c, kTagMarked);
        putWin(h.c, label);
        CardPutDouble(h.c, k->value);
        ref(k->constraintAtoms[0]);
        ref(k->constraintAtoms[1]);
        finish(h.c, out);
        continue;
      }
      // The number of atoms selects both the tag and the length of the card. A kind that is none
      // of the three gives 0 and is not written.
      const int n = base == kConstraintDistance ? 2 : base == kConstraintAngle ? 3 : base == kConstraintDihedral ? 4 : 0;
      if (!n) continue;
      CardStart(h.c, n == 2 ? kTagDistance : n == 3 ? kTagAngle : kTagDihedral);
      putWin(h.c, label);
      CardPutDouble(h.c, k->value);
      CardPutDouble(h.c, k->forceConstant);
      for (int a = 0; a < n; ++a) ref(k->constraintAtoms[a]);
      CardPutDouble(h.c, k->endValue);
      CardPutInteger(h.c, k->steps);
      CardPutInteger(h.c, k->constraintAtoms[0] ? fragmentNumber(m, k->constraintAtoms[0]) : 0);
      finish(h.c, out);
    }
  }

  void pointsAndPlanes() {
    for (int i = 0; i < m->pointCount; ++i) {
      CardStart(h.c, kTagPoint);
      putWin(h.c, m->points[i]->label);
      CardPutShort(h.c, static_cast<short>(m->points[i]->anchorCount));
      for (int k = 0; k < m->points[i]->anchorCount; ++k) ref(m->points[i]->anchors[k]);
      finish(h.c, out);
    }
    for (int i = 0; i < m->planeCount; ++i) {
      CardStart(h.c, kTagPlane);
      putWin(h.c, m->planes[i]->label);
      CardPutShort(h.c, static_cast<short>(m->planes[i]->anchorCount));
      for (int k = 0; k < m->planes[i]->anchorCount; ++k) ref(m->planes[i]->anchors[k]);
      finish(h.c, out);
    }
  }

  // false abandons the card: a bond end whose atoms are no longer bonded, or no end at all.
  bool end(CenterRecord* a, CenterRecord* b, int kind) {
    if (kind == 8) {
      const int o = bondOf(a, b);
      // A bond that was removed since the transition was made, or one without a bond card, has no
      // ordinal to refer to.
      if (o < 0) return false;
      CardPutPCReference(h.c, static_cast<unsigned char>(kRefBond), o);
      return true;
    }
    if (kind == 1 && a && ordinal(a) >= 0) {
      ref(a);
      return true;
    }
    return false;
  }

  void transitions() {
    for (TransitionRecord* t = m->transitions; t; t = t->next) {
      CardStart(h.c, kTagTransition);
      putWin(h.c, t->label ? t->label : "");
      if (!end(t->source1, t->source2, t->sourceKind) || !end(t->dest1, t->dest2, t->destKind)) {
        // The card was already begun, so its contents are dropped by going back to the start;
        // nothing has reached the output yet.
        h.c->position = 0;
        continue;
      }
      // A gap end carries its second atom after the two ends, where the null reference goes.
      if (t->destKind == 1 && t->dest2) ref(t->dest2);
      else CardPutPCReference(h.c, 0, 0);
      finish(h.c, out);
    }
  }

  // Puts the fields that peptide and nucleotide cards share, in the order addResidue reads them.
  // The caller has started the card and adds the named atoms and the ribbon field. A residue
  // without a chain writes chain 0.
  void residueHead(const ResidueRecord* r, int code) {
    putWin(h.c, r->name ? r->name : "");
    CardPutShort(h.c, static_cast<short>(r->chain ? r->chain->number : 0));
    putWin(h.c, r->name ? r->name : "");
    CardPutShort(h.c, static_cast<short>(r->secondaryStructure));
    CardPutInteger(h.c, r->seqNo);
    CardPutShort(h.c, static_cast<short>(code));
    CardPutShort(h.c, static_cast<short>(r->atomCount));
    for (int k = 0; k < r->atomCount; ++k) ref(r->atoms[k]);
  }
  // Goes by the peptide and nucleotide records, so a residue that has neither does not get a card.
  // The named atoms must stay in this order, as the reader assigns them by position.
  void residues() {
    for (int i = 0; i < m->peptideCount; ++i) {
      const PeptideRecord* p = m->peptides[i];
      if (!p->residue) continue;
      CardStart(h.c, kTagPeptide);
      residueHead(p->residue, p->code);
      for (const CenterRecord* a : {p->atomN, p->atomCA, p->atomC, p->atomO}) ref(a);
      CardPutInteger(h.c, 0);
      CardPutUInteger64(h.c, ribbonBits(p->residue->ribbonDisplay));
      finish(h.c, out);
    }
    for (int i = 0; i < m->nucleotideCount; ++i) {
      const NucleotideRecord* n = m->nucleotides[i];
      if (!n->residue) continue;
      CardStart(h.c, kTagNucleotide);
      residueHead(n->residue, n->code);
      for (const CenterRecord* a : {n->atomP, n->atomO1P, n->atomO2P, n->atomO3, n->atomO5}) ref(a);
      CardPutInteger(h.c, 0);
      CardPutUInteger64(h.c, ribbonBits(n->residue->ribbonDisplay));
      finish(h.c, out);
    }
  }
};

void writeMolecule(ListDoc& list, size_t i, CSSFile& file) {
  MolDoc& doc = *list.molecules[i];
  MoleculeRecord* m = doc.molecule();
  char storage[32];
  // Named by the index in the list, so index 7 is "M0007". A list entry without a molecule leaves
  // a gap in the numbers, and the reader goes by the storages it finds.
  std::snprintf(storage, sizeof storage, "/Molecules/M%04d", static_cast<int>(i));
  const std::string base = storage;
  file.CreateStorage(base);
  const std::string name = m->name ? m->name : "";
  progress(list.host, "Exporting item \"" + name + "\"", static_cast<long long>(i),
           static_cast<long long>(list.molecules.size()));
  CardHolder h;
  std::string bytes;
  CardStart(h.c, kTagName);
  putWin(h.c, name);
  putWin(h.c, name);
  CardPutInteger(h.c, static_cast<int>(i));
  finish(h.c, bytes);
  // The position is matched by name, and the last match wins. Without one the molecule's own
  // orientation is used, with no translation.
  const MolPosition* pos = nullptr;
  for (const MolPosition& p : list.sheet.positions)
    if (p.name == name) pos = &p;
  CardStart(h.c, kTagView);
  for (int k = 0; k < 12; ++k) CardPutDouble(h.c, pos ? pos->rotation[static_cast<size_t>(k)] : m->orientation[k]);
  for (int k = 0; k < 3; ++k) CardPutDouble(h.c, pos ? pos->translation[static_cast<size_t>(k)] : 0.0);
  CardPutDouble(h.c, pos ? pos->rotation[15] : m->orientation[15]);
  finish(h.c, bytes);
  writeCards(file, base + "/Molecule", bytes);
  writeCards(file, base + "/Rules", cellCards(doc.ruleCells));

  // Each stream depends on one of two marks: the property archive on the property data, the other
  // three on the computed data. Results that no longer fit the molecule are thus not saved with
  // it.
  struct Raw {
    int section;
    const char* stream;
    bool valid;
  } raws[] = {{kSecOutput, "/Output", !doc.compDataInvalid},
              {kSecVOutput, "/Output2", !doc.compDataInvalid},
              {kSecArchive, "/Archive", !doc.compDataInvalid},
              {kSecPropArc, "/PropertyArchive", !doc.propDataInvalid}};
  for (const Raw& r : raws) {
    if (!r.valid) continue;
    const std::string text = sectionText(doc, r.section);
    if (!text.empty()) writeCards(file, base + r.stream, text);
  }

  if (!doc.setup.keywords.empty()) {
    const std::string commands = commandList(doc);
    CSSStream s;
    if (!commands.empty() && s.fopen(base + "/Commands", "w", &file)) {
      std::string lf;
      for (size_t k = 0; k < commands.size(); ++k) {
        // The text stream is given line feeds only: the CR of a pair is dropped and a single CR
        // becomes a line feed.
        if (commands[k] == '\r' && k + 1 < commands.size() && commands[k + 1] == '\n') continue;
        lf += commands[k] == '\r' ? '\n' : commands[k];
      }
      s.WriteString(lf);
    }
  }

  // This text is what readMolecule uses if there is no geometry: keywords, name, charge with
  // multiplicity, then the structure.
  std::string input = doc.setup.keywords + "\n" + name + "\n" + std::to_string(doc.setup.charge) + " " +
                      std::to_string(doc.setup.multiplicity) + "\n";
  QVStringBuf* buf = nullptr;
  if (SaveStructure(&buf, m->mainStructure, 1) == 0 && buf) {
    std::string structure = GetQVStringBuffer(buf);
    // The structure's own end line is cut off, since sectionWithEnd adds one when the stream is
    // read.
    const size_t cut = structure.find("ENDINPUT");
    if (cut != std::string::npos) structure.resize(cut);
    input += structure;
  }
  // Outside the condition, so the buffer is released after a failed save as well.
  DisposeQVString(&buf);
  {
    CSSStream s;
    if (s.fopen(base + "/Input", "w", &file)) s.WriteString(input);
  }

  GeometryWriter g(m);
  // The order matters. Numbering fills the tables, and atoms and bonds have to be in the stream
  // before the cards that refer to them, because the reader resolves references only to what it
  // has already read.
  g.numbering();
  g.display();
  g.atoms();
  g.bonds();
  g.constraints();
  g.pointsAndPlanes();
  g.transitions();
  g.residues();
  writeCards(file, base + "/Geometry", g.out);

  bytes.clear();
  CardStart(h.c, kTagCalcStart);
  finish(h.c, bytes);
  CardStart(h.c, kTagCalc);
  CardPutText(h.c, doc.setup.keywords.c_str());
  // Fills the second text field, which the reader steps over to get to the charge.
  CardPutText(h.c, " ");
  CardPutInteger(h.c, doc.setup.charge);
  CardPutInteger(h.c, doc.setup.multiplicity);
  finish(h.c, bytes);
  // Ends the sequence explicitly; forEachCard stops here and treats the stream as whole.
  CardStart(h.c, kCardSequenceEnd);
  finish(h.c, bytes);
  writeCards(file, base + "/Calculations", bytes);
  PCQuorvelExportGraphics(doc, file, base);
}

int writeDocument(ListDoc& list, CSSFile& file) {
  CardHolder h;
  std::string bytes;
  CardStart(h.c, kTagSettings);
  CardPutShort(h.c, list.sheet.coupled ? 1 : 0);
  // The globals are not stored in bit order: bit 1 comes first, then bit 0, then bit 2. Globals 5
  // is written as 0, 1, 1, and ReadStructuredStorageFile puts the bits together in the same
  // arrangement.
  CardPutShort(h.c, (list.sheet.globals & 2) ? 1 : 0);
  CardPutShort(h.c, (list.sheet.globals & 1) ? 1 : 0);
  CardPutShort(h.c, (list.sheet.globals & 4) ? 1 : 0);
  finish(h.c, bytes);
  // The settings stream and the Molecules storage are required, so failing either one fails the
  // save. The sheet and chart streams below do not affect the result.
  if (writeCards(file, "/Document", bytes) != kCssOk) return kCssFailed;
  if (file.CreateStorage("/Molecules") < 0) return kCssFailed;
  file.CreateStorage("/Sheet");
  writeCards(file, "/Sheet/Titles", cellCards(list.sheet.columnTitles));
  writeCards(file, "/Sheet/Labels", cellCards(list.sheet.calcLabels));
  if (!list.sheet.chartCards.empty()) {
    file.CreateStorage("/Charts");
    // Chart cards are not interpreted; the bytes kept at reading go back unchanged.
    writeCards(file, "/Charts/Plots", list.sheet.chartCards);
  }
  progress(list.host, "Exporting", 0, static_cast<long long>(list.molecules.size()));
  for (size_t i = 0; i < list.molecules.size(); ++i)
    if (list.molecules[i]->molecule()) writeMolecule(list, i, file);
  return 0;
}

// ---- graphics ------------------------------------------------------------------------------

std::string lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a plain char from
  // UTF-8 text can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool startsNoCase(const std::string& s, const char* prefix) { return strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0; }

// The value of "key=" in text (up to white space), compared without case.
std::string itemValue(const std::string& text, const std::string& key) {
  // The search runs on lower-case copies and the value is cut from the original, so its case is
  // kept. The positions agree because lower() works byte by byte.
  const std::string l = lower(text), k = lower(key) + "=";
  for (size_t at = l.find(k); at != std::string::npos; at = l.find(k, at + 1)) {
    // The key must start a word: looking for "face" does not match inside "surface=homo". The
    // search then goes on to the next place.
    if (at > 0 && !std::isspace(static_cast<unsigned char>(l[at - 1]))) continue;
    const size_t from = at + k.size();
    size_t to = from;
    while (to < text.size() && !std::isspace(static_cast<unsigned char>(text[to]))) ++to;
    return text.substr(from, to - from);
  }
  return "";
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Description text with its vertical bars and the brackets of its parts removed.
std::string plainDescription(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '|' || c == '[' || c == ']' || c == '{' || c == '}'; }),
          s.end());
  return s;
}

// Holds what the entity, values and slice cards of one description say. A card that is missing
// leaves the defaults, and haveSlice tells a slice from a surface.
struct EntityCard {
  std::string label, description;
  bool displayed = false, range = false, swapped = false;
  short mode = 0, propertyDisplay = 0;
  double rmin = 0, rmax = 0, isovalue = 0;
  bool haveSlice = false;
  short settings[4] = {};
  double real = 0;
  double matrix[16] = {};
};

EntityCard readDescription(const std::string& bytes, size_t from, bool convertLabel) {
  EntityCard e;
  // The start is limited to the size of the data, because substr throws for a position beyond the
  // end; a stream shorter than the annex text simply yields no cards.
  forEachCard(bytes.substr(std::min(from, bytes.size())), [&](unsigned tag, card* c) {
    if (tag == kTagEntity) {
      std::string label;
      CardGetStdString(c, label);
      e.label = convertLabel ? WinToUtf8(label) : label;
      e.description = winText(c);
      e.displayed = getBool(c);
      e.mode = getShort(c);
      e.propertyDisplay = getShort(c);
      e.range = getBool(c);
      e.rmin = getDouble(c);
      e.rmax = getDouble(c);
    } else if (tag == kTagValues) {
      e.swapped = getBool(c);
      e.isovalue = getDouble(c);
    } else if (tag == kTagSlice) {
      e.haveSlice = true;
      for (short& s : e.settings) s = getShort(c);
      e.real = getDouble(c);
      for (double& v : e.matrix) v = getDouble(c);
    }
  });
  return e;
}

void applyCard(GraphicEntity& g, const EntityCard& e) {
  g.shown = e.displayed;
  // Mode 4 in the file stands for 0x40000003 in memory, which would not fit the card's short;
  // putDescription maps it back.
  g.displayMode = e.mode == 4 ? 0x40000003 : e.mode;
  g.propertyDisplay = e.propertyDisplay;
  g.swapped = e.swapped;
  g.range = e.range;
  g.rangeMin = e.rmin;
  g.rangeMax = e.rmax;
}

// Writes the entity and values cards in the order readDescription takes them. The isovalue is
// passed separately, since it comes from a host record, the entity or an earlier entity, depending
// on the caller.
void putDescription(card* c, std::string& out, const GraphicEntity& g, const std::string& description, double isovalue) {
  CardStart(c, kTagEntity);
  putWin(c, g.label);
  putWin(c, description);
  // The display flag is written as off, so an entity saved here is not switched on when the
  // document is opened.
  CardPutBoolean(c, 0);
  CardPutShort(c, static_cast<short>(g.displayMode == 0x40000003 ? 4 : g.displayMode));
  CardPutShort(c, static_cast<short>(g.propertyDisplay));
  CardPutBoolean(c, g.range ? 1 : 0);
  CardPutDouble(c, g.range ? g.rangeMin : 0);
  CardPutDouble(c, g.range ? g.rangeMax : 0);
  finish(c, out);
  CardStart(c, kTagValues);
  CardPutBoolean(c, g.swapped ? 1 : 0);
  CardPutDouble(c, isovalue);
  CardPutInteger(c, 0);
  CardPutInteger(c, 0);
  CardPutInteger(c, 0);
  CardPutUInteger64(c, 0);
  finish(c, out);
}

std::string graphicHeader(const GraphicData& d, bool complete) {
  std::string h(kGraphicHeader, '\0');
  const std::string surface = lower(itemValue(d.request, "surface"));
  const char* kind = d.volume ? "volume  PC"
                              : surface.find("homo") != std::string::npos || surface.find("lumo") != std::string::npos ? "mo_marchPC"
                                                                                                                     : "su_marchPC";
  // The three kinds are all ten characters long and end in "PC" at bytes 8 and 9. The export looks
  // for those two bytes to recognise a header of this form.
  std::memcpy(&h[0], kind, 10);
  const std::string text = d.request + (complete ? " Completed" : " Pending");
  // At most 119 bytes go in from position 30, so byte 149, the last one, stays zero and the
  // reader's strlen ends inside the header.
  std::memcpy(&h[30], text.data(), std::min<size_t>(text.size(), 119));
  return h;
}

}  // namespace

int ProcessStructuredStorageSection(CSSFile& file, const std::string& path, std::string& data) {
  data.clear();
  file.Lock();
  // Releases the lock on each way out, the early returns and the handled exception included.
  struct Hold {
    CSSFile& f;
    ~Hold() { f.Unlock(); }
  } hold{file};
  const int e = file.OpenStream(path, kSSRead);
  if (e < 0) return kCssNoStream;
  const int64_t size = file.GetSize(e);
  if (size < 0) return kCssNoStream;
  // A declared size allocates only what the chains deliver.
  constexpr uint32_t kChunk = 1u << 16;
  uint32_t at = 0;
  try {
    while (at < static_cast<uint64_t>(size)) {
      // Grows the buffer by at most 65536 bytes at a time: a stream of 150000 bytes is read as
      // 65536, 65536 and 18928. A stream that claims far more than it holds stops at the first
      // short read.
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kChunk, static_cast<uint64_t>(size) - at));
      data.resize(static_cast<size_t>(at) + want);
      uint32_t got = 0;
      if (file.Read(e, at, data.data() + at, want, &got) != 1) got = 0;
      at += got;
      if (got < want) break;
    }
  } catch (const std::bad_alloc&) {
    data.clear();
    return kErrNoMemory;
  }
  // Cuts the buffer to what arrived. A stream shorter than its declared size is still a success,
  // so callers judge the content themselves.
  data.resize(at);
  return 0;
}

int ReadStructuredStorageFile(ListDoc& list, const std::string& path) {
  CSSFile file;
  const int o = file.Open(path, "r");
  // Open gives 1 for success. Codes down to -3 are reported as a file that could not be opened,
  // and lower ones as a file of another format.
  if (o != 1) return o >= -3 ? kCssNotOpened : kCssNotCompound;
  std::vector<std::string> names;
  if (file.StorageList("/Molecules", names) < 0) return kCssNoMolecules;
  if (list.molecules.empty()) list.Add();
  std::string bytes;
  if (ProcessStructuredStorageSection(file, "/Document", bytes) == 0) {
    forEachCard(bytes, [&](unsigned tag, card* c) {
      if (tag != kTagSettings) return;
      short v[4] = {};
      int n = 0;
      while (n < 4 && CardGetShort(c, &v[n]) == 0) ++n;
      // Settings cards with fewer than four values take the last setting from the first one.
      if (n < 4) v[3] = v[0];
      list.sheet.coupled = v[0] != 0;
      list.sheet.globals = (v[2] ? 1u : 0u) | (v[1] ? 2u : 0u) | (v[3] ? 4u : 0u);
    });
  }
  progress(list.host, "Opening", 0, static_cast<long long>(names.size()));
  // These two are filled again by readMolecule, in the order of the storages, so entries of an
  // earlier document must go first.
  list.sheet.positions.clear();
  list.sheet.shown.clear();
  for (size_t i = 0; i < names.size(); ++i) {
    const int r = readMolecule(list, i, file, "/Molecules/" + names[i], path);
    // A molecule's failure is kept with the molecule and does not stop the others; the function
    // still returns 0.
    if (i < list.molecules.size()) list.molecules[i]->deckStatus = r;
  }
  if (ProcessStructuredStorageSection(file, "/Sheet/Labels", bytes) == 0) readCells(bytes, list.sheet.calcLabels);
  if (ProcessStructuredStorageSection(file, "/Sheet/Titles", bytes) == 0) readCells(bytes, list.sheet.columnTitles);
  if (ProcessStructuredStorageSection(file, "/Charts/Plots", bytes) == 0) {
    // Kept up to the last whole card.
    size_t whole = 0;
    CardHolder h;
    MemFile m{reinterpret_cast<const unsigned char*>(bytes.data()), reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
    unsigned tag = 0;
    while (h.c && CardReadMemFile(h.c, &m, &tag) && tag != kCardEnd && tag != kCardBad)
      whole = static_cast<size_t>(m.current - reinterpret_cast<const unsigned char*>(bytes.data()));
    list.sheet.chartCards = bytes.substr(0, whole);
  }
  file.Close();

  // Names lose ':' and '/', and the rules that named a molecule follow it.
  for (auto& d : list.molecules) {
    MoleculeRecord* m = d->molecule();
    if (!m || !m->name) continue;
    // A copy is needed, because the old name is still compared after the new one has been chosen.
    const std::string old = m->name;
    std::string clean = old;
    // "a/b:c" becomes "abc"; a name without these characters is left alone.
    clean.erase(std::remove_if(clean.begin(), clean.end(), [](char c) { return c == ':' || c == '/'; }), clean.end());
    if (clean == old) continue;
    // Cleaning must not make two molecules of one name.
    auto taken = [&](const std::string& n) {
      for (auto& o : list.molecules)
        if (o.get() != d.get() && o->molecule() && o->molecule()->name && n == o->molecule()->name) return true;
      return false;
    };
    for (int k = 1; taken(clean); ++k) clean = "M" + std::to_string(k);
    // Replaces the old name wherever it occurs in the text of a rule. Titles, labels and the rules
    // of all molecules are covered, since a rule may name a molecule other than its own.
    auto rename = [&](std::vector<SheetCell>& cells) {
      for (SheetCell& c : cells) replaceAll(c.rule, old, clean);
    };
    rename(list.sheet.columnTitles);
    rename(list.sheet.calcLabels);
    for (std::vector<SheetCell>& row : list.sheet.calcLabelCells) rename(row);
    for (auto& o : list.molecules) rename(o->ruleCells);
    for (MolPosition& p : list.sheet.positions)
      if (p.name == old) p.name = clean;
    for (std::string& s : list.sheet.shown)
      if (s == old) s = clean;
    SetMoleculeName(m, clean.c_str());
  }
  // Showing several molecules needs at least two names; a single one is dropped and the list goes
  // back to the ordinary display.
  list.sheet.multiple = list.sheet.shown.size() >= 2;
  if (!list.sheet.multiple) list.sheet.shown.clear();
  list.path = path;
  return 0;
}

int PCStructuredStorageGetSectionData(const std::string& path, const std::string& moleculePath, int section, std::string& text) {
  text.clear();
  if (path.empty()) return kCssNoReference;
  const char* name = nullptr;
  switch (section) {
    case kSecInput: name = "/Input"; break;
    case kSecArchive: name = "/Archive"; break;
    case kSecPropArc: name = "/PropertyArchive"; break;
    case kSecOutput: name = "/Output"; break;
    case kSecVOutput: name = "/Output2"; break;
    default: break;
  }
  // The range is checked apart from the table above: a number outside it is a bad section, while a
  // valid section without a stream in this format counts as a missing stream.
  if (section < 0 || section > kSecVOutput || moleculePath.empty()) return kCssBadSection;
  if (!name) return kCssNoStream;
  CSSFile file;
  if (file.Open(path, "r") != 1) return kCssNoFile;
  const int r = ProcessStructuredStorageSection(file, moleculePath + name, text);
  // The text ends at the first zero byte, so padding behind it does not reach the callers.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return r;
}

// The same text with its end line added, and only after a successful read, so a failure does not
// look like an empty section.
int PCStructuredStorageMakeSectionString(const std::string& path, const std::string& moleculePath, int section, std::string& text) {
  const int r = PCStructuredStorageGetSectionData(path, moleculePath, section, text);
  if (r == 0) text = sectionWithEnd(text, section);
  return r;
}

int ReadCompoundStream(const std::string& path, const std::string& stream, std::string& bytes) {
  CSSFile file;
  if (file.Open(path, "r") != 1) return kCssNotOpened;
  return ProcessStructuredStorageSection(file, stream, bytes);
}

namespace {
int readGraphics(MolDoc& doc, CSSFile& file);

// What an entity is known by across a save: the handle of its first host record.
std::uint64_t firstHostHandle(const surfaces::Entity& e) {
  if (e.hosts.empty()) return 0;
  const surfaces::Host& h = e.hosts[0];
  return h.surface ? h.surface->handle : h.slice ? h.slice->handle : h.volume ? h.volume->handle : 0;
}

// The Graphics storage's records as the document's surfaces: each record keeps the stream its
// data lie in; entities take their label, display, range and swap from their cards, and those
// marked shown are switched on (their data read from the streams then).
void takeGraphics(MolDoc& doc) {
  MolGraphics& g = doc.graphics;
  g.taken = true;
  surfaces::SurfaceSet& set = doc.surfaces;
  set.clear();
  // Runs parallel to g.data, so that a save can find the record a surface or volume was read from.
  g.dataHandles.assign(g.data.size(), 0);
  for (size_t k = 0; k < g.data.size(); ++k) {
    const GraphicData& d = g.data[k];
    const std::string request = d.request + "  " + surfaces::statusWord(d.status);
    if (d.volume) {
      surfaces::Volume* v = surfaces::addVolumeRecord(set, request);
      v->status = d.status, v->dataName = d.stream, v->dataLength = d.length;
      g.dataHandles[k] = v->handle;
    } else {
      surfaces::Surface* s = surfaces::addSurfaceRecord(set, request);
      s->status = d.status, s->dataName = d.stream, s->dataLength = d.length;
      // NaN marks a missing isovalue in the Graphics records, while the surfaces have their own
      // marker for it.
      s->isoValue = std::isnan(d.isovalue) ? surfaces::noValue() : float(d.isovalue);
      g.dataHandles[k] = s->handle;
    }
  }
  std::vector<surfaces::Entity*> made(g.entities.size(), nullptr);
  // Notes the handles and descriptions when the function ends, after the loop below has made its
  // changes, so those changes do not look like edits by the user. Being declared after made, it is
  // destroyed first and can still read it.
  struct Snapshot {
    MolGraphics& g;
    std::vector<surfaces::Entity*>& made;
    ~Snapshot() {
      g.entityHandles.assign(made.size(), 0);
      g.entityDescriptions.assign(made.size(), std::string());
      for (size_t j = 0; j < made.size(); ++j)
        if (made[j])
          g.entityHandles[j] = firstHostHandle(*made[j]), g.entityDescriptions[j] = made[j]->description;
    }
  } snapshot{g, made};
  for (const GraphicEntity& ge : g.entities) {
    std::vector<std::string> hosts;
    // A slice has its own text as first host, because no data record stands for it. The data it is
    // cut from follow.
    if (ge.kind == 3) hosts.push_back(ge.text);
    for (int k : ge.hosts)
      if (k >= 0 && size_t(k) < g.data.size()) hosts.push_back(g.data[size_t(k)].request);
    if (hosts.empty()) continue;
    const char* kind = ge.kind == 3 ? "slice" : ge.kind == 2 ? "volume" : "";
    std::string description = surfaces::descriptionFromRequest(ge.text, kind);
    if (!ge.label.empty()) description = surfaces::setDescriptionValue(description, "LABEL=", ge.label);
    surfaces::Entity* e = surfaces::addEntity(set, description, hosts);
    if (!e) continue;
    // The position of ge in the vector gives the slot, so entities skipped above leave a null and
    // the two lists stay parallel.
    made[size_t(&ge - g.entities.data())] = e;
    if (ge.displayMode > 0) {
      e->displayMode = ge.displayMode == 4 ? surfaces::kModeSeeThrough : ge.displayMode;
      surfaces::setEntityItem(*e, "DMODE=", std::to_string(e->displayMode));
    }
    if (ge.swapped) surfaces::setEntityItem(*e, "SWAP=", "1");
    if (ge.range) surfaces::setRangeItem(*e, float(ge.rangeMin), float(ge.rangeMax));
    // The mode and the isovalue also go to the host records themselves, not just to the entity's
    // description.
    if (ge.kind == 3 && e->hosts[0].slice) e->hosts[0].slice->displayMode = e->displayMode;
    if (ge.kind == 2 && e->firstSurface()) e->firstSurface()->isoValue = float(ge.isovalue);
    (void)surfaces::updateEntityStatus(*e);
    if (ge.shown && e->displayState == 0) {
      // Switching on reads the data. If that fails, the entity stays in the set and only its
      // property display is left out.
      if (ToggleSurfaceEntity(doc, *e) != 0) continue;
      if (ge.propertyDisplay >= 0 && e->mapState >= 0) {
        e->mapState = 1;
        surfaces::setEntityItem(*e, "PDISP=", "1");
      }
    }
  }
}
}  // namespace

// The records become surfaces only after a successful read; without a Graphics storage the
// document's surfaces are left as they are.
int PCStructuredStorageProcessGraphics(MolDoc& doc, CSSFile& file) {
  const int r = readGraphics(doc, file);
  if (r == 0) takeGraphics(doc);
  return r;
}

namespace {
int readGraphics(MolDoc& doc, CSSFile& file) {
  const std::string base = doc.storagePath + "/Graphics";
  std::vector<std::string> names;
  if (file.StreamList(base, names) < 0) return kCssNoGraphics;
  MolGraphics& g = doc.graphics;
  // Data streams first, so every description finds its volumes; descriptions by their number,
  // which counts the entities in their order.
  auto number = [](const std::string& n) {
    size_t i = n.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(n[i - 1]))) --i;
    // Up to eight digits are converted, which always fits a long. "MetaGraphic12" gives 12, and a
    // name without digits gives 0.
    return i < n.size() && n.size() - i < 9 ? std::stol(n.substr(i)) : 0L;
  };
  // Compares descriptions by number, so MetaGraphic2 comes before MetaGraphic10. Data streams
  // compare as equal, and the stable sort keeps their order in the storage.
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const bool ma = startsNoCase(a, "Meta"), mb = startsNoCase(b, "Meta");
    if (ma != mb) return mb;
    return ma && number(a) < number(b);
  });
  std::string bytes;
  for (const std::string& n : names) {
    // A Static stream is read together with the data stream it belongs to, further down.
    if (startsNoCase(n, "Static")) continue;
    if (ProcessStructuredStorageSection(file, base + "/" + n, bytes) != 0) continue;
    if (startsNoCase(n, "Meta")) {
      const EntityCard e = readDescription(bytes, 0, true);
      std::string d = lower(plainDescription(e.description));
      const size_t cut = d.find("dependent");
      // Only descriptions with this word build on other records; the text before it is the
      // request.
      if (cut == std::string::npos) continue;
      d = trim(d.substr(0, cut));
      GraphicEntity ent;
      applyCard(ent, e);
      ent.label = e.label;
      const std::string surface = itemValue(d, "surface"), property = itemValue(d, "property");
      std::string resolution = itemValue(d, "resolution");
      if (e.haveSlice) {
        if (property.empty()) continue;
        if (resolution.empty()) resolution = "med";
        ent.kind = 3;
        // The same form the export takes apart again: property "density" without a resolution
        // becomes "slice=density resolution=med".
        ent.text = "slice=" + property + " resolution=" + resolution;
        std::copy(std::begin(e.settings), std::end(e.settings), ent.sliceSettings);
        ent.sliceReal = e.real;
      } else {
        ent.kind = 2;
        ent.text = d;
        ent.isovalue = e.isovalue;
      }
      if (ent.kind == 2) {
        // The entity's own surface record, from its text, carries the isovalue.
        GraphicData own;
        own.request = d;
        own.isovalue = e.isovalue;
        g.data.push_back(own);
        // The own record has to be the first host, because the export takes the request and
        // isovalue from hosts[0]; the volumes come after it.
        ent.hosts.push_back(static_cast<int>(g.data.size() - 1));
      }
      for (size_t k = 0; k < g.data.size(); ++k) {
        const GraphicData& v = g.data[k];
        const std::string vol = lower(itemValue(v.request, "volume"));
        // A volume belongs to the entity if its name is the surface or the property and the
        // resolutions agree. The test for an empty name keeps a volume without one from matching
        // an entity that lacks one of the two.
        if (v.volume && (vol == lower(surface) || vol == lower(property)) && !vol.empty() &&
            lower(itemValue(v.request, "resolution")) == lower(resolution))
          ent.hosts.push_back(static_cast<int>(k));
      }
      // Shown when the data it is built from (its volumes) are there.
      bool complete = false;
      // One completed volume among the hosts is enough.
      for (int k : ent.hosts) complete = complete || (g.data[static_cast<size_t>(k)].volume && g.data[static_cast<size_t>(k)].status == 3);
      ent.shown = e.displayed && complete;
      g.entities.push_back(std::move(ent));
      continue;
    }
    if (bytes.size() < 30) continue;
    std::string text = bytes.substr(30, std::min<size_t>(bytes.size() - 30, kGraphicHeader - 30));
    // Ends the text at the zero byte that fills up the header.
    text.resize(std::strlen(text.c_str()));
    text.erase(std::remove(text.begin(), text.end(), '|'), text.end());
    GraphicData d;
    d.stream = base + "/" + n;
    const bool surface = lower(text).find("surface=") != std::string::npos;
    if (!surface && lower(text).find("volume=") == std::string::npos) continue;
    d.volume = !surface;
    // The status word is taken off the request and kept as a number, where 3 means that the data
    // are complete. A text without such a word keeps the default status.
    for (const auto& [word, status] : {std::pair<const char*, int>{" Completed", 3}, {" Pending", 2}, {" Failed", 1}}) {
      const size_t w = std::strlen(word);
      if (text.size() >= w && text.compare(text.size() - w, w, word) == 0) {
        d.status = status;
        text.resize(text.size() - w);
        break;
      }
    }
    d.request = text;
    d.length = d.status == 3 ? static_cast<int64_t>(bytes.size()) : 0;
    // A surface with a stream of its own has no isovalue. The export uses this NaN to tell it from
    // a record that only describes an isovalue surface and gets no stream.
    d.isovalue = std::numeric_limits<double>::quiet_NaN();
    g.data.push_back(d);
    if (!surface) continue;
    GraphicEntity ent;
    ent.kind = 1;
    ent.text = text;
    ent.hosts = {static_cast<int>(g.data.size() - 1)};
    std::string annex;
    // The names are paired: "Graphic3" has its description in "StaticGraphic3". Without one the
    // surface still becomes an entity, with default settings.
    if (ProcessStructuredStorageSection(file, base + "/Static" + n, annex) == 0) {
      const EntityCard e = readDescription(annex, sizeof kStaticAnnex, false);
      applyCard(ent, e);
      ent.label = e.label;
      ent.shown = e.displayed && d.status == 3;
      ent.isovalue = e.isovalue;
    }
    g.entities.push_back(std::move(ent));
  }
  return 0;
}
}  // namespace

namespace {
// The whole data of a record of a molecule file or a package, as the back end wrote them.
std::string recordData(const MolDoc& doc, const std::string& name, int64_t offset, int64_t length) {
  const MoleculeRecord* m = doc.molecule();
  if (!m || doc.path.empty()) return {};
  FILE* f = nullptr;
  if (std::memcmp(m->kind, kKindPackage, 4) == 0) {
    std::string info;
    // The path is used only for its folder, where the package keeps its data files.
    if (name.empty() || MakeQUORVELSectionFilename(doc.path, molfile::kSecIsoEntity, info) != 0) return {};
    f = surfaces::openPackageData(info.substr(0, info.find_last_of('/')), name);
  } else if (std::memcmp(m->kind, kKindQmol, 4) == 0) {
    FILE* mol = std::fopen(doc.path.c_str(), "rbe");
    int status = 0;
    // The decoded data come as a file of their own, so the molecule file can be closed before they
    // are read.
    if (mol) f = surfaces::decodeMolFileData(mol, offset, length, status);
    if (mol) std::fclose(mol);
  }
  std::string bytes;
  if (!f) return bytes;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  const bool bad = std::ferror(f);
  std::fclose(f);
  // A read error gives nothing at all, so a partial record cannot pass for a complete one.
  return bad ? std::string() : bytes;
}

// A request without its status word (nor the "unknown" of a record read without one).
std::string plainRequest(std::string request) {
  surfaces::cutStatusWord(request);
  const std::string unknown = " unknown";
  if (request.size() >= unknown.size() &&
      request.compare(request.size() - unknown.size(), unknown.size(), unknown) == 0)
    request.resize(request.size() - unknown.size());
  while (!request.empty() && request.back() == ' ') request.pop_back();
  return request;
}

// The document's surfaces as Graphics records, each with its data as the document holds them
// (its own file, its package's files, its compound file's streams).
void graphicsFromSurfaces(MolDoc& doc) {
  // The old records are moved aside, and the lists are built anew from the surfaces. What was read
  // serves only for comparison, so a deleted surface drops out by not being copied.
  const MolGraphics read = std::move(doc.graphics);
  doc.graphics = MolGraphics{};
  MolGraphics& g = doc.graphics;
  g.taken = read.taken;
  const surfaces::SurfaceSet& set = doc.surfaces;
  // Maps each surface or volume to its place in the new data list; the entities below turn their
  // hosts into numbers with it.
  std::map<const void*, int> index;
  const bool valid = !doc.compDataInvalid;
  // A compound document's records name the streams their data lie in.
  const bool compound = doc.molecule() && std::memcmp(doc.molecule()->kind, kKindCompound, 4) == 0;
  auto fromStream = [&](GraphicData& d, const std::string& stream, int64_t length) {
    if (compound && d.status == surfaces::kStatusCompleted) d.stream = stream, d.length = length;
  };
  // A record read with the document and still as it was read goes back unchanged.
  auto asRead = [&](std::uint64_t handle, int status, const std::string& stream) -> const GraphicData* {
    for (size_t k = 0; k < read.dataHandles.size() && k < read.data.size(); ++k)
      if (read.dataHandles[k] == handle)
        return read.data[k].status == status && read.data[k].stream == stream ? &read.data[k] : nullptr;
    return nullptr;
  };
  for (const auto& s : set.surfaces) {
    if (const GraphicData* r = asRead(s->handle, s->status, s->dataName)) {
      index[s.get()] = int(g.data.size());
      g.data.push_back(*r), g.dataHandles.push_back(s->handle);
      continue;
    }
    GraphicData d;
    d.request = plainRequest(s->request), d.status = s->status;
    fromStream(d, s->dataName, s->dataLength);
    d.isovalue =
        surfaces::isNoValue(s->isoValue) ? std::numeric_limits<double>::quiet_NaN() : double(s->isoValue);
    // Data are fetched only for surfaces without an isovalue; the others follow from their volumes
    // and get no stream. For a compound document the stream name set above serves instead.
    if (valid && s->status == surfaces::kStatusCompleted && std::isnan(d.isovalue))
      d.data = recordData(doc, s->dataName, s->dataOffset, s->dataLength);
    index[s.get()] = int(g.data.size());
    g.data.push_back(std::move(d)), g.dataHandles.push_back(s->handle);
  }
  for (const auto& v : set.volumes) {
    if (const GraphicData* r = asRead(v->handle, v->status, v->dataName)) {
      index[v.get()] = int(g.data.size());
      g.data.push_back(*r), g.dataHandles.push_back(v->handle);
      continue;
    }
    GraphicData d;
    d.request = plainRequest(v->request), d.status = v->status, d.volume = true;
    fromStream(d, v->dataName, v->dataLength);
    if (valid && v->status == surfaces::kStatusCompleted)
      d.data = recordData(doc, v->dataName, v->dataOffset, v->dataLength);
    index[v.get()] = int(g.data.size());
    g.data.push_back(std::move(d)), g.dataHandles.push_back(v->handle);
  }
  for (const auto& e : set.entities) {
    if (e->hosts.empty()) continue;
    // An entity as it was read: its record as read, with its hosts where they now are.
    const std::uint64_t handle = firstHostHandle(*e);
    const GraphicEntity* r = nullptr;
    // Both the handle and the description must agree. A changed label, mode or range changes the
    // description, and the entity is then written from its present state.
    for (size_t j = 0; handle && j < read.entityHandles.size() && j < read.entities.size(); ++j)
      if (read.entityHandles[j] == handle && j < read.entityDescriptions.size() &&
          read.entityDescriptions[j] == e->description)
        r = &read.entities[j];
    if (r) {
      GraphicEntity ge = *r;
      // The old numbers point into the old data list, whose order may differ, so the hosts are
      // looked up again. A host with neither surface nor volume, such as a slice, adds no number.
      ge.hosts.clear();
      for (const surfaces::Host& h : e->hosts) {
        const void* record =
            h.surface ? static_cast<const void*>(h.surface) : static_cast<const void*>(h.volume);
        if (auto it = index.find(record); record && it != index.end()) ge.hosts.push_back(it->second);
      }
      g.entities.push_back(std::move(ge)), g.entityHandles.push_back(handle),
          g.entityDescriptions.push_back(e->description);
      continue;
    }
    GraphicEntity ge;
    ge.kind = e->kind;
    ge.label = e->label;
    ge.text = plainRequest(e->hosts[0].request);
    for (const surfaces::Host& h : e->hosts) {
      const void* record =
          h.surface ? static_cast<const void*>(h.surface) : static_cast<const void*>(h.volume);
      if (auto it = index.find(record); record && it != index.end()) ge.hosts.push_back(it->second);
    }
    ge.displayMode = e->displayMode;
    ge.propertyDisplay = e->mapState;
    ge.swapped = surfaces::descriptionValue(e->description, "SWAP=").value_or("0") != "0";
    if (const auto r = surfaces::rangeItem(*e))
      ge.range = true, ge.rangeMin = r->first, ge.rangeMax = r->second;
    // An isovalue surface has its value in the description, and a missing one becomes NaN. For
    // other kinds the value of the first surface is used, or 0 if that has none.
    if (e->kind == surfaces::kIsovalueSurface) {
      const std::string iso = surfaces::descriptionValue(e->description, "ISOVAL=").value_or("");
      ge.isovalue =
          iso.empty() ? std::numeric_limits<double>::quiet_NaN() : std::strtod(iso.c_str(), nullptr);
    } else if (const surfaces::Surface* s = e->firstSurface()) {
      ge.isovalue = surfaces::isNoValue(s->isoValue) ? 0 : s->isoValue;
    }
    if (e->kind == surfaces::kSlice && e->hosts[0].slice) {
      std::copy(std::begin(e->hosts[0].slice->grid.placement->matrix),
                std::end(e->hosts[0].slice->grid.placement->matrix), std::begin(ge.sliceMatrix));
      // The settings another writer gave the slice go back as they came.
      for (const GraphicEntity& r : read.entities)
        if (r.kind == 3 && lower(r.text) == lower(ge.text)) {
          std::copy(std::begin(r.sliceSettings), std::end(r.sliceSettings), std::begin(ge.sliceSettings));
          ge.sliceReal = r.sliceReal;
          break;
        }
    }
    g.entities.push_back(std::move(ge)), g.entityHandles.push_back(handle),
        g.entityDescriptions.push_back(e->description);
  }
}
}  // namespace

int PCQuorvelExportGraphics(MolDoc& doc, CSSFile& file, const std::string& moleculePath) {
  const std::string base = moleculePath + "/Graphics";
  if (file.CreateStorage(base) < 0) return kCssFailed;
  // Once the surfaces stand for the records (read from them, or never read), they are what goes,
  // with whatever was added, changed or deleted since.
  if (doc.graphics.taken || (doc.graphics.entities.empty() && !doc.surfaces.entities.empty()))
    graphicsFromSurfaces(doc);
  MolGraphics& g = doc.graphics;
  const bool valid = !doc.compDataInvalid;
  // Data streams: surfaces with data of their own first, then volumes.
  std::vector<int> streamOf(g.data.size(), 0);
  // Kept apart from the stream numbers, since a stream may be written with a header alone. Such a
  // surface is then described as pending.
  std::vector<bool> completeData(g.data.size(), false);
  int n = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < g.data.size(); ++k) {
      const GraphicData& d = g.data[k];
      // The first pass takes surfaces and the second volumes. A surface with an isovalue gets no
      // stream, as its data follow from a volume.
      if (d.volume != (pass == 1) || (!d.volume && !std::isnan(d.isovalue))) continue;
      bool owned = false;
      for (const GraphicEntity& e : g.entities)
        owned = owned || std::find(e.hosts.begin(), e.hosts.end(), static_cast<int>(k)) != e.hosts.end();
      // Records that no entity uses are left out of the saved file.
      if (!owned) continue;
      std::string data, source = d.data;
      if (valid && source.empty() && !d.stream.empty() && d.status == 3 && std::memcmp(doc.molecule()->kind, kKindCompound, 4) == 0) {
        // The old file can still be read here even when the document is saved over itself, because
        // the new one is built under a temporary name.
        CSSFile from;
        if (from.Open(doc.path, "r") == 1) ProcessStructuredStorageSection(from, d.stream, source);
      }
      if (valid && source.size() > 60) {
        // Data that already carry a header of ours lose it, else the back end's 60 bytes go.
        data = source.size() >= kGraphicHeader && source.compare(8, 2, "PC") == 0 ? source.substr(kGraphicHeader) : source.substr(60);
      }
      const std::string bytes = graphicHeader(d, !data.empty()) + data;
      // Stream numbers start at 1, so 0 in streamOf means that nothing was written for the record.
      if (writeCards(file, base + "/Graphic" + std::to_string(++n), bytes) == kCssOk) streamOf[k] = n, completeData[k] = !data.empty();
    }
  // Counts entities of all kinds, so the number in a name gives the order: kinds 2, 1 and 3 in
  // turn give MetaGraphic1, a Static stream and MetaGraphic3. The reader sorts by number, so gaps
  // do no harm.
  int k = 0;
  // A Static entity without an isovalue repeats the last one given before it, or 0 if there was
  // none, so no NaN goes into its card.
  double lastIso = 0;
  CardHolder h;
  for (const GraphicEntity& e : g.entities) {
    std::string bytes, name;
    const GraphicData* host = e.hosts.empty() || static_cast<size_t>(e.hosts[0]) >= g.data.size() ? nullptr : &g.data[static_cast<size_t>(e.hosts[0])];
    if (e.kind == 2 && host) {
      name = "MetaGraphic" + std::to_string(++k);
      putDescription(h.c, bytes, e, host->request + " Dependent", host->isovalue);
    } else if (e.kind == 3) {
      name = "MetaGraphic" + std::to_string(++k);
      char desc[512];
      // For "slice=density resolution=med" this gives "slice=Slice property=density resolution=med
      // Dependent". The reader looks for the property, the resolution and the last word.
      std::snprintf(desc, sizeof desc, "%sSlice %s%s %s%s %s", "slice=", "property=", itemValue(e.text, "slice").c_str(), "resolution=",
                    itemValue(e.text, "resolution").c_str(), "Dependent");
      putDescription(h.c, bytes, e, desc, 0);
      CardStart(h.c, kTagSlice);
      for (short s : e.sliceSettings) CardPutShort(h.c, s);
      CardPutDouble(h.c, e.sliceReal);
      for (double v : e.sliceMatrix) CardPutDouble(h.c, v);
      CardPutShort(h.c, 0);
      finish(h.c, bytes);
    } else if (e.kind == 1 && host) {
      // Named after its data stream, so the reader pairs the two.
      const int own = streamOf[static_cast<size_t>(e.hosts[0])];
      ++k;
      // Without a data stream there is no name to pair the description with, so the entity is left
      // out.
      if (!own) continue;
      name = "StaticGraphic" + std::to_string(own);
      // The text goes in front of the cards together with its zero byte, and readGraphics skips
      // exactly that length.
      bytes.assign(kStaticAnnex, sizeof kStaticAnnex);
      const bool complete = valid && completeData[static_cast<size_t>(e.hosts[0])];
      if (!std::isnan(e.isovalue)) lastIso = e.isovalue;
      putDescription(h.c, bytes, e, host->request + (complete ? " Completed" : " Pending"), lastIso);
    } else {
      continue;
    }
    if (writeCards(file, base + "/" + name, bytes) != kCssOk) return kCssFailed;
  }
  return kCssOk;
}

int PCQuorvelExport(const std::string& path, ListDoc& list) {
  // The lock is held until the function returns, so it covers the writing and the final
  // replacement. Only a file locked elsewhere stops the save; other outcomes, such as no file to
  // open, go on.
  posix::ExclusiveOpen lock = posix::openExclusive(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (lock.status == posix::OpenStatus::locked) return kErrLocked;
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) ::close(fd);
    }
  } unlock{lock.fd};
  posix::FileReplacement rep;
  if (posix::beginReplace(path, rep) != 0) return kCssFailed;
  // The compound file makes its own file in the temporary's place, starting empty; it gets the
  // permissions the temporary was given.
  struct stat st {};
  // Read from the descriptor before it is closed, because the temporary file is removed next and
  // its permissions go with it.
  const mode_t mode = ::fstat(rep.fd, &st) == 0 ? st.st_mode & 07777 : 0644;
  ::close(rep.fd);
  // Marks the descriptor as closed, so that the closed number is not used again through rep.
  rep.fd = -1;
  ::unlink(rep.temporary.c_str());
  int r = kCssFailed;
  {
    CSSFile file;
    if (file.Open(rep.temporary, "w") == 1) r = writeDocument(list, file);
    // Closing can fail as well, and then a write that had succeeded counts as failed. An earlier
    // error keeps its own code.
    if (file.Close() != 0 && r == 0) r = kCssFailed;
  }
  // The permissions are set before the replacement, so the file does not appear under its final
  // name with other ones.
  if (r == 0 && ::chmod(rep.temporary.c_str(), mode) != 0) r = kCssFailed;
  if (r != 0) {
    ::unlink(rep.temporary.c_str());
    // Only the temporary file was touched up to here, so the document at the target path is still
    // as it was.
    return r;
  }
  if (posix::commitReplace(rep) != 0) return kCssFailed;
  return 0;
}

}  // namespace qv::documents

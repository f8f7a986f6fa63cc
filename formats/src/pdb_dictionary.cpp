// The residue bond dictionary of PDB files and the passes that give a read file its bonds: bonds
// inside and between residues by atom name, and provisional bond types settled from the angles
// around them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>
#include <string_view>
#include <vector>

#include "center_angle.h"
#include "qv/formats/pdb.h"

using qv::molecule::bondTypeGuess;
using qv::molecule::CenterRecord;
using qv::molecule::kLinkAromatic;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkQuadruple;
using qv::molecule::kLinkSingle;
using qv::molecule::kLinkTriple;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;

namespace qv::formats {
namespace {

// One bond of a residue. link is blank for an ordinary bond, '-' or '+' for a bond to the residue
// before or after, and '!' for a bond inside the residue whose first atom is also remembered for
// the terminus step in linkPDBResidues.
struct DictItem {
  char link, order;
  char name1[5], name2[5];
};
struct DictEntry {
  const char* residue;
  std::vector<DictItem> items;
};

// Residue connectivity of the standard amino acids and nucleotides (old-style atom names, with
// "*" for the sugar's primes). Items: optional link prefix, order character, blank, two names.
constexpr const char* kDictionary[][2] = {
    {"C", "1 C1*-N1;1 C1*-O4*;1 C1*-C2*;1 C1*-H1*;1 C2*-C3*;1 C2*-1H2*;1 C2*-2H2*;1 C2*-3H2*;1 C2*-O2*;1 O2*-2HO*;1 C3*-C4*;1 C3*-O3*;1 C3*-H3*;+1 O3*-P;1 C4*-O4*;1 C4*-C5*;1 C4*-H4*;1 C5*-O5*;1 C5*-O5T;1 C5*-1H5*;1 C5*-2H5*;1 C5*-3H5*;1 O5*-P;1 O5*-H5T;5 P-O1P;5 P-O2P;-1 P-O3*;1 N1-C2;1 N1-C6;2 C2-O2;1 C2-N3;2 N3-C4;1 C4-N4;1 N4-1H4;1 N4-2H4;1 C4-C5;2 C5-C6;1 C5-H5;1 C6-H6"},
    {"G", "1 C1*-N9;1 C1*-O4*;1 C1*-C2*;1 C1*-H1*;1 C2*-C3*;1 C2*-1H2*;1 C2*-2H2*;1 C2*-3H2*;1 C2*-O2*;1 O2*-2HO*;1 C3*-C4*;1 C3*-O3*;1 C3*-H3*;+1 O3*-P;1 C4*-O4*;1 C4*-C5*;1 C4*-H4*;1 C5*-O5*;1 C5*-O5T;1 C5*-1H5*;1 C5*-2H5*;1 C5*-3H5*;1 O5*-P;5 P-O1P;5 P-O2P;-1 P-O3*;1 N9-C4;1 N9-C8;2 C4-C5;1 C4-N3;2 N3-C2;1 C2-N2;1 C2-N1;1 N2-1H2;1 N2-2H2;1 N1-C6;1 N1-H1;2 C6-O6;1 C6-C5;1 C5-N7;2 N7-C8;1 C8-H8"},
    {"T", "1 C1*-N1;1 C1*-O4*;1 C1*-C2*;1 C1*-H1*;1 C2*-C3*;1 C2*-1H2*;1 C2*-2H2*;1 C2*-3H2*;1 C2*-O2*;1 O2*-2HO*;1 C3*-C4*;1 C3*-O3*;1 C3*-H3*;+1 O3*-P;1 C4*-O4*;1 C4*-C5*;1 C4*-H4*;1 C5*-O5*;1 C5*-O5T;1 C5*-1H5*;1 C5*-2H5*;1 C5*-3H5*;1 O5*-P;5 P-O1P;5 P-O2P;-1 P-O3*;1 N1-C2;1 N1-C6;2 C2-O2;1 C2-N3;1 N3-C4;1 N3-H3;2 C4-O4;1 C4-C5;1 C5-C5M;1 C5M-1H5M;1 C5M-2H5M;1 C5M-3H5M;2 C5-C6;1 C6-H6"},
    {"A", "1 C1*-N9;1 C1*-O4*;1 C1*-C2*;1 C1*-H1*;1 C2*-C3*;1 C2*-1H2*;1 C2*-2H2*;1 C2*-3H2*;1 C2*-O2*;1 O2*-2HO*;1 C3*-C4*;1 C3*-O3*;1 C3*-H3*;+1 O3*-P;1 C4*-O4*;1 C4*-C5*;1 C4*-H4*;1 C5*-O5*;1 C5*-O5T;1 C5*-1H5*;1 C5*-2H5*;1 C5*-3H5*;1 O5*-P;5 P-O1P;5 P-O2P;-1 P-O3*;1 N9-C4;1 N9-C8;2 C4-C5;1 C4-N3;2 N3-C2;1 C2-H2;1 C2-N1;2 N1-C6;1 C6-N6;1 C6-C5;1 N6-1H6;1 N6-2H6;1 C5-N7;2 N7-C8;1 C8-H8"},
    {"U", "1 C1*-N9;1 C1*-O4*;1 C1*-C2*;1 C1*-H1*;1 C1*-N1;1 C2*-C3*;1 C2*-1H2*;1 C2*-2H2*;1 C2*-3H2*;1 C2*-O2*;1 O2*-2HO*;1 C3*-C4*;1 C3*-O3*;1 C3*-H3*;+1 O3*-P;1 C4*-O4*;1 C4*-C5*;1 C4*-H4*;1 C5*-O5*;1 C5*-O5T;1 C5*-1H5*;1 C5*-2H5*;1 C5*-3H5*;1 O5*-P;5 P-O1P;5 P-O2P;-1 P-O3*;1 N9-C4;1 N9-C8;2 C4-C5;1 C4-N3;2 C4-O4;1 N3-C2;1 N3-H3;2 C2-N1;1 N1-C6;2 C6-O6;1 C6-C5;1 C6-H6;1 C5-N7;1 C5-H5;2 N7-C8;1 C8-H8;1 C2-H2;2 C2-O2;1 N1-H1"},
    {"UNK", "!* OXT-C;* C-O;* C-CA;* N-H;!* N-1H;!* N-2H;!* N-3H;* N-CA;* CA-HA;* CA-CB;!* CB-HB;!* CB-1HB;* CB-2HB;* CB-3HB;* C1*-N1;* C1*-O4*;* C1*-C2*;* C1*-H1*;* C2*-C3*;!* C2*-1H2*;* C2*-2H1*;* C2*-3H1*;* C3*-C4*;* C3*-O3*;* C3*-H1*;+1 O3*-P;* C4*-O4*;* C4*-C5*;* C4*-H4*;* C5*-O5*;!* C5*-O5T;!* C5*-1H5*;* C5*-2H5*;* C5*-3H5*;* O5*-P;* P-O1P;* P-O2P;-1 P-O3*"},
    {"ALA", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB"},
    {"ARG", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-1HG;1 CG-2HG;1 CG-3HG;1 CG-CD;1 CD-1HD;1 CD-2HD;1 CD-3HD;1 CD-NE;1 NE-HE;1 NE-1HE;1 NE-2HE;1 NE-CZ;? CZ-NH1;? CZ-NH2;1 NH1-1HH1;1 NH1-2HH1;1 NH1-HH1;1 NH2-1HH2;1 NH2-2HH2;1 NH2-HH2"},
    {"ASN", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;2 CG-OD1;1 CG-ND2;1 ND2-1HD2;1 ND2-2HD2"},
    {"ASP", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;? CG-OD1;? CG-OD2;1 OD1-HD1;1 OD2-HD2"},
    {"ASX", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;? CG-OD1;? CG-OD2;1 OD1-HD1;1 OD2-HD2;1 CG-ND2;1 ND2-1HD2;1 ND2-2HD2"},
    {"CYS", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-SG;1 SG-HG;1 SG-HSG"},
    {"GLU", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-1HG;1 CG-2HG;1 CG-3HG;1 CG-CD;? CD-OE1;? CD-OE2;1 OE1-HE;1 OE2-HE2"},
    {"GLN", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-1HG;1 CG-2HG;1 CG-3HG;1 CG-CD;? CD-OE1;1 CD-NE2;1 NE2-1HE2;1 NE2-2HE2;? CD-OE2;1 OE1-HE;1 OE2-HE2"},
    {"GLX", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-1HG;1 CG-2HG;1 CG-3HG;1 CG-CD;2 CD-OE1;1 CD-NE2;1 NE2-1HE2;1 NE2-2HE2"},
    {"GLY", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-1HA;1 CA-2HA;1 CA-3HA"},
    {"HIS", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-ND1;2 CG-CD2;2 ND1-CE1;1 CD2-NE2;1 NE2-CE1;1 NE2-HE2;1 CE1-HE1;1 ND1-HD1;1 CD2-HD2"},
    {"ILE", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-HB;1 CB-CG1;1 CB-CG2;1 CG1-1HG1;1 CG1-2HG1;1 CG1-CD;1 CG2-1HG2;1 CG2-2HG2;1 CG2-3HG2;1 CD-1HD;1 CD-2HD;1 CD-3HD;1 CG1-CD1;1 CD1-1HD1;1 CD1-2HD1;1 CD1-3HD1"},
    {"LEU", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-HG;1 CG-CD1;1 CG-CD2;1 CD1-1HD1;1 CD1-2HD1;1 CD1-3HD1;1 CD2-1HD2;1 CD2-2HD2;1 CD2-3HD2"},
    {"LYS", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-1HG;1 CG-2HG;1 CG-3HG;1 CG-CD;1 CD-1HD;1 CD-2HD;1 CD-3HD;1 CD-CE;1 CE-1HE;1 CE-2HE;1 CE-3HE;1 CE-NZ;1 NZ-1HZ;1 NZ-2HZ;1 NZ-3HZ"},
    {"MET", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-1HG;1 CG-2HG;1 CG-3HG;1 CG-SD;1 SD-CE;1 CE-1HE;1 CE-2HE;1 CE-3HE"},
    {"PHE", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;A CG-CD1;A CG-CD2;A CD1-CE1;A CD2-CE2;A CE1-CZ;A CE2-CZ;1 CZ-HZ;1 CE1-HE1;1 CE2-HE2;1 CD1-HD1;1 CD2-HD2"},
    {"PRO", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;1 CG-1HG;1 CG-2HG;1 CG-3HG;1 CG-CD;1 CD-1HD;1 CD-2HD;1 CD-3HD;1 CD-N"},
    {"SER", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-OG;1 OG-HG"},
    {"THR", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-HB;1 CB-OG1;1 CB-CG2;1 CG2-1HG2;1 CG2-2HG2;1 CG2-3HG2;1 OG1-HG1;1 CB-OG;1 OG-HG;1 CG-1HG;1 CG-2HG;1 CG-3HG"},
    {"TRP", "!? OXT-C;2 C-O;1 C-CA;1 C-HC;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;2 CG-CD1;1 CG-CD2;1 CD1-NE1;1 NE1-CE2;1 NE1-HE1;A CD2-CE2;A CE2-CZ2;A CD2-CE3;A CE3-CZ3;A CZ2-CH2;A CZ3-CH2;1 CD1-HD1;1 CE3-HE3;1 CZ3-HZ3;1 CH2-HH2;1 CZ2-HZ2"},
    {"TYR", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-1HB;1 CB-2HB;1 CB-3HB;1 CB-CG;A CG-CD1;A CG-CD2;A CD1-CE1;A CD2-CE2;A CE1-CZ;A CE2-CZ;1 CZ-OH;1 HH-OH;1 CE1-HE1;1 CE2-HE2;1 CD1-HD1;1 CD2-HD2"},
    {"VAL", "!? OXT-C;2 C-O;1 C-CA;1 N-H;-1 N-C;1 N-1H;1 N-2H;1 N-3H;1 N-CA;1 CA-HA;1 CA-CB;1 CB-HB;1 CB-CG1;1 CB-CG2;1 CG1-1HG1;1 CG1-2HG1;1 CG1-3HG1;1 CG2-1HG2;1 CG2-2HG2;1 CG2-3HG2"},
};

// Cuts a name to four characters so the terminator fits in the fifth byte. The view is a slice of
// a longer string and has no terminator of its own, so its length has to be used.
void copyName(char out[5], std::string_view name) {
  const size_t n = std::min<size_t>(name.size(), 4);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

// Parses kDictionary on the first call and keeps the result for the life of the program, so
// references to entries stay valid between calls.
const std::vector<DictEntry>& dictionary() {
  static const std::vector<DictEntry> entries = [] {
    std::vector<DictEntry> out;
    for (const auto& row : kDictionary) {
      DictEntry e{row[0], {}};
      std::string_view rest(row[1]);
      while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view item = rest.substr(0, semi);
        // The last item has no semicolon. Without the explicit empty view, npos + 1 would wrap to
        // 0 and the loop would start over on the same text.
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        const size_t blank = item.find(' ');
        const std::string_view head = item.substr(0, blank), names = item.substr(blank + 1);
        const size_t dash = names.find('-');
        DictItem d{};
        // A head of two characters carries a link prefix: "-1 P-O3*" gives link '-', order '1' and
        // the names P and O3*. In "? CZ-NH1" the head is the order alone, so link becomes a blank.
        d.link = head.size() == 2 ? head[0] : ' ';
        d.order = head.back();
        copyName(d.name1, names.substr(0, dash));
        copyName(d.name2, names.substr(dash + 1));
        e.items.push_back(d);
      }
      out.push_back(std::move(e));
    }
    return out;
  }();
  return entries;
}

double distance(const CenterRecord* a, const CenterRecord* b) { return GetCenterDistance(a, b); }

using detail::angleAt;

// The residue's atom of that name, case-insensitively; the last one wins.
CenterRecord* atomNamed(const ResidueRecord* r, const char* name) {
  CenterRecord* found = nullptr;
  for (int i = 0; i < r->atomCount; ++i) {
    const CenterRecord* a = r->atoms[i];
    // Atoms without a label never match.
    if (a->shortLabel && strcasecmp(a->shortLabel, name) == 0) found = r->atoms[i];
  }
  return found;
}

// Residues named UNK take dictionary bonds only when they look like an amino acid or nucleotide.
bool unknownResidueQualifies(const ResidueRecord* r) {
  bool c = false, n = false, o = false, ca = false;
  for (int i = 0; i < r->atomCount; ++i) {
    const CenterRecord* a = r->atoms[i];
    c = c || a->atomicNumber == 6;
    n = n || a->atomicNumber == 7;
    o = o || a->atomicNumber == 8;
    // The element is checked along with the label, so a calcium ion labelled CA does not pass for
    // an alpha carbon.
    ca = ca || (a->atomicNumber == 6 && a->shortLabel && strcasecmp(a->shortLabel, "CA") == 0);
  }
  return c && n && o && ca;
}

// Compares case-sensitively, unlike atomNamed. A null atom gives false, so the result of otherEnd
// can be passed straight in.
bool named(const CenterRecord* a, const char* name) {
  return a && a->shortLabel && std::strcmp(a->shortLabel, name) == 0;
}

}  // namespace

// Callers count index up from 0 until this returns 0. An unknown residue and an index past the
// last item both give 0, and the output arguments are then left untouched.
int GetPDBDictBondItem(const char* residueName, int index, char* orderChar, char* linkKind, char atomName1[5],
                       char atomName2[5]) {
  if (!residueName || index < 0) return 0;
  for (const DictEntry& e : dictionary()) {
    // Dictionary names have at most three letters, so comparing four characters takes in the
    // terminator and demands a full match: "C" does not match "CYS", nor "ALA" a longer name that
    // begins with it.
    if (strncasecmp(residueName, e.residue, 4) != 0) continue;
    if (index >= static_cast<int>(e.items.size())) return 0;
    const DictItem& d = e.items[static_cast<size_t>(index)];
    *orderChar = d.order;
    *linkKind = d.link;
    std::memcpy(atomName1, d.name1, 5);
    std::memcpy(atomName2, d.name2, 5);
    return 1;
  }
  return 0;
}

// Adds one bond, or returns null when an atom is missing, both are the same, they are already
// bonded, or the order character is unknown. Since bonded pairs are refused, a bond that exists
// already keeps its type and a repeated dictionary item does no harm.
LinkRecord* SetPDBLink(MoleculeRecord* m, CenterRecord* a, CenterRecord* b, char order) {
  if (!a || !b || a == b || isBonded(a, b)) return nullptr;
  int type;
  switch (order) {
    case '1': case 'H': case 'S': type = kLinkSingle; break;
    case '2': type = kLinkDouble; break;
    case '3': type = kLinkTriple; break;
    case '4': type = kLinkQuadruple; break;
    // The dictionary writes '5' for the two phosphate oxygens and 'A' for ring bonds; both become
    // the aromatic type.
    case '5': case 'A': type = kLinkAromatic; break;
    case ' ': case '*': case '?': {
      const double p[3] = {a->x, a->y, a->z}, q[3] = {b->x, b->y, b->z};
      // These order characters leave the type to the elements and the distance. The dictionary
      // already says the bond exists, so a guess of 0 becomes a single bond. A negative guess goes
      // on unchanged as a provisional type for CheckAromatics to settle.
      type = bondTypeGuess(a->atomicNumber, p, b->atomicNumber, q, 1);
      if (type == 0) type = kLinkSingle;
      break;
    }
    default: return nullptr;
  }
  return insertLink(m, a, b, type);
}

// Walks the dictionary items of each named residue and bonds the atoms that are present. The lists
// hold alternative hydrogen names side by side, so many items find no atom and are passed over. A
// '+' item is not acted on here; the next residue's '-' item makes the same bond from its side.
void linkPDBResidues(MoleculeRecord* m) {
  // Atoms set aside until all residues are linked. OXT-C stands first in its list, ahead of C-O,
  // so the link counts that the terminus test relies on are not final while a residue is being
  // walked.
  std::vector<CenterRecord*> remembered;
  for (int i = 0; i < m->residueCount; ++i) {
    ResidueRecord* r = m->residues[i];
    if (!r->name) continue;
    // A change of chain leaves no previous residue, so the first residue of a chain is not bonded
    // back to the chain before it.
    const ResidueRecord* previous =
        i > 0 && m->residues[i - 1]->chain == r->chain ? m->residues[i - 1] : nullptr;
    const bool unk = strncasecmp(r->name, "UNK", 4) == 0;
    if (unk && !unknownResidueQualifies(r)) continue;
    char order, link, n1[5], n2[5];
    for (int k = 0; GetPDBDictBondItem(r->name, k, &order, &link, n1, n2); ++k) {
      if (link == ' ' || link == '!') {
        CenterRecord* a = atomNamed(r, n1);
        CenterRecord* b = atomNamed(r, n2);
        if (a && b) SetPDBLink(m, a, b, order);
        // The atom is kept even when its partner is missing or the bond existed already. For UNK
        // this also collects atoms such as N, some more than once; the name test below drops them.
        if (link == '!' && a) remembered.push_back(a);
      } else if (link == '-' && previous) {
        CenterRecord* a = atomNamed(r, n1);
        CenterRecord* b = atomNamed(previous, n2);
        // A peptide bond is about 1.3 angstroms long, so the limit of 3.0 accepts poor geometry
        // but makes no bond across a gap where residues are absent from the chain.
        if (a && b && distance(a, b) <= 3.0) SetPDBLink(m, a, b, order);
      }
    }
  }
  // A carboxylate terminus: OXT and O share the charge, both bonds aromatic.
  for (CenterRecord* oxt : remembered) {
    // Only a bare carboxylate: a protonated one, or one whose file gave the charge, stays as read.
    if (!named(oxt, "OXT") || oxt->linkCount != 1 || CenterHasFormalCharge(oxt)) continue;
    // The link count was just checked to be 1, so the first link is the only one.
    LinkRecord* toC = oxt->links[0];
    CenterRecord* c = otherEnd(toC, oxt);
    if (!c) continue;
    // Looks among the carbon's other neighbours for an O that has no second bond and no charge of
    // its own. If there is none, both bonds keep the types they had.
    for (int k = 0; k < c->linkCount; ++k)
      if (const CenterRecord* o = otherEnd(c->links[k], c);
          named(o, "O") && o->linkCount == 1 && !CenterHasFormalCharge(o)) {
        // The dictionary entered C-O as double; it is changed together with the OXT bond so that
        // the two stay equal.
        c->links[k]->type = kLinkAromatic;
        toC->type = kLinkAromatic;
        break;
      }
  }
}

namespace {

// What CheckAromatics counts at one end X of the bond L.
struct EndCount {
  // bonds and hydrogens take in L itself, while aromatic, doubles and angleSum cover only the
  // other bonds at X.
  int bonds = 0, hydrogens = 0, aromatic = 0, doubles = 0;
  // With three bonds this is the sum of all three angles around X, in degrees: 360 when X is
  // planar, about 328 when it is tetrahedral.
  double angleSum = 0;
};

EndCount countAt(const LinkRecord* l, const CenterRecord* x, const CenterRecord* across) {
  EndCount e;
  const CenterRecord* firstTwo[2] = {nullptr, nullptr};
  int seen = 0;
  for (int k = 0; k < x->linkCount; ++k) {
    const LinkRecord* o = x->links[k];
    const CenterRecord* n = otherEnd(o, x);
    if (!n) continue;
    ++e.bonds;
    if (n->atomicNumber == 1) ++e.hydrogens;
    // L has been counted as a bond by now, but it forms no angle with itself.
    if (o == l) continue;
    const double angle = angleAt(across, x, n);
    // Provisional aromatic bonds count as well as settled ones, since a neighbour may not have had
    // its turn yet. The range admits the 108 degrees of a regular five-membered ring and the 120
    // of a six-membered one.
    if ((o->type == kLinkAromatic || o->type == -kLinkAromatic) && angle > 100 && angle < 130) ++e.aromatic;
    if (o->type == kLinkDouble) ++e.doubles;
    e.angleSum += angle;
    if (seen < 2) firstTwo[seen++] = n;
  }
  // The loop measures angles from the far end of L only. The angle between the other two
  // neighbours completes the circle, as in 120 + 120 + 120 = 360.
  if (firstTwo[1]) e.angleSum += angleAt(firstTwo[0], x, firstTwo[1]);
  return e;
}

}  // namespace

// Settles each bond whose type is negative and leaves the others alone. Types are rewritten in
// place in list order, so a bond settled early, for example to double, is seen with its final type
// when its neighbours are judged; changing the order can change the result.
void CheckAromatics(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  if (!s) return;
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    if (l->type >= 0 || !l->center1 || !l->center2) continue;
    CenterRecord* a = l->center1;
    CenterRecord* b = l->center2;
    int t = -l->type;
    const EndCount ea = countAt(l, a, b), eb = countAt(l, b, a);
    const bool doubles = ea.doubles + eb.doubles > 0;
    if (t == kLinkAromatic) {
      // Allows ten degrees either side of planar. An end with fewer than three bonds has no full
      // circle to add up and is never called bent.
      const auto bent = [](const EndCount& e) { return e.bonds == 3 && (e.angleSum < 350 || e.angleSum > 370); };
      // To stay aromatic, a bond needs another aromatic bond at a ring-like angle at both ends.
      // The min keeps two at one end from making up for none at the other: counts of 2 and 0 give
      // 1 + 0, which is below 2, and the bond falls to single.
      if (ea.bonds > 3 || eb.bonds > 3 || ea.hydrogens > 1 || eb.hydrogens > 1 || ea.aromatic == 0 ||
          std::min(ea.aromatic, 1) + eb.aromatic < 2 || bent(ea) || bent(eb) || doubles)
        t = kLinkSingle;
    }
    // Reached by provisional singles and by aromatics that just fell back. Only a guess of 1 or 2
    // is taken, and a double bond next door keeps this one single, so two doubles do not meet at
    // an atom.
    if (t == kLinkSingle && !doubles) {
      const double p[3] = {a->x, a->y, a->z}, q[3] = {b->x, b->y, b->z};
      const int g = bondTypeGuess(a->atomicNumber, p, b->atomicNumber, q, 0);
      if (g == 1 || g == 2) t = g;
    }
    // The stored type is positive from here on, so a second run skips this bond.
    l->type = t;
  }
}

}  // namespace qv::formats

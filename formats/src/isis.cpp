/*
 * Reads the first sketch of an ISIS file into a molecule list and writes a list out, as binary
 * records (SKC) or as keyword lines (TGF). Both readers switch on the same code numbers and gather
 * atoms and bonds in a Sketch; at the end record its finish() makes the bonds, scales the drawing
 * to real bond lengths and deduces the atom types. A read that fails takes its molecule off the
 * list again. Both writers number the atoms with choose(), place them with pagePosition() and put
 * them before the bonds, which refer to them by number.
 */
#include "qv/formats/isis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qv/formats/text.h"

using qv::molecule::CFraction;
using qv::molecule::CenterElementToAtomicNumber;
using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::elementSymbol;
using qv::molecule::findBondLength;

namespace qv::formats {
namespace {

// Ties a TGF keyword to the number of the binary record with the same content, so both readers use
// the same case numbers: $ATOM_CHG: is 27, the 0x1B record of WriteSKCList.
struct KeywordRow {
  int code;
  const char* keyword;
};
constexpr KeywordRow kKeywords[12] = {{1, "$VERSION:"},      {3, "$OBJ:"},         {19, "$BEGSKETCH:"},     {20, "$ENDSKETCH:"},
                                      {22, "$ATOM_COORDS:"}, {27, "$ATOM_CHG:"},   {29, "$ATOM_MSDIF:"},    {39, "$BOND_ATOMS:"},
                                      {40, "$BOND_TYPE:"},   {41, "$BOND_STEREO_TYPE:"}, {78, "$ATOM_ZCOORDS:"}, {232, "$ATOM_SYMBOL:"}};

// Shifts put the little-endian bytes together, so the host's byte order doesn't matter. NaN and
// infinity become 0, which keeps them out of the coordinates and the scaling.
float f32(const unsigned char* p) {
  std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                    static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  float f;
  std::memcpy(&f, &u, 4);
  return std::isfinite(f) ? f : 0.f;
}
int u16(const unsigned char* p) { return p[0] | p[1] << 8; }

void put16(std::string& o, int v) {
  o += static_cast<char>(v & 0xFF);
  o += static_cast<char>((v >> 8) & 0xFF);
}
void putf(std::string& o, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  for (int k = 0; k < 4; ++k) o += static_cast<char>((u >> (8 * k)) & 0xFF);
}
// The length counts its own two bytes and the payload but not the code byte. A charge of +1 is
// written 1B 03 00 11: code 27, length 3, payload 17.
void record(std::string& o, int code, const std::string& payload) {
  o += static_cast<char>(code);
  put16(o, static_cast<int>(payload.size()) + 2);
  o += payload;
}

// What a sketch holds while it is read: atoms by object number, bonds by object numbers.
struct Sketch {
  MoleculeRecord* m = nullptr;
  CenterRecord* atom = nullptr;
  // Number of the current object, from 0 within the sketch. Atoms and bonds share the one count,
  // so a bond object also uses up a number.
  int object = -1;
  struct Bond {
    int a, b, type = 1, stereo = 0;
  };
  // Kept by number until finish(), so a bond may come before the atoms it names.
  std::vector<Bond> bonds;
  std::vector<std::pair<int, CenterRecord*>> atoms;
  bool hasBond = false;

  void addAtom(double x, double y) {
    atom = insertAtom(m, nullptr, 0, 0, 0, x, y, 0);
    if (atom) atoms.emplace_back(object, atom);
  }
  CenterRecord* byObject(int k) const {
    for (const auto& [o, a] : atoms)
      if (o == k) return a;
    return nullptr;
  }
  // Bonds whose object numbers both name atoms are made; the rest are dropped.
  void finish() {
    for (const Bond& b : bonds) {
      CenterRecord* x = byObject(b.a);
      CenterRecord* y = byObject(b.b);
      // A bond from an atom to itself and a second bond between the same two atoms are dropped as
      // well; of duplicates the first one counts.
      if (!x || !y || x == y || GetLink(x, y)) continue;
      if (LinkRecord* l = insertLink(m, x, y, b.type)) l->stereo = static_cast<unsigned>(b.stereo);
    }
    bonds.clear();
    CMDLskc::AutoScale(m->mainStructure);
    StructureRecord* s = m->mainStructure;
    for (int i = 0; i < s->centerCount; ++i) s->centers[i]->hybrid = CenterDeduceType(s->centers[i]);
    FinishForeignMolecule(m);
  }
};

// The page position of an atom: centred, turned as the molecule is oriented, y and z flipped,
// 144 page units per angstrom, offset onto the page.
void pagePosition(const MoleculeRecord* m, const double centre[3], const CenterRecord* a, float out[3]) {
  const double p[3] = {a->x - centre[0], a->y - centre[1], a->z - centre[2]};
  const float* r = m->orientation;
  bool identity = true;
  // Entries 0, 5, 10 and 15 are the diagonal. An identity matrix and one of zeros both count as
  // not turned; multiplying by the latter would put each atom on the centre.
  for (int k = 0; k < 16; ++k) identity = identity && r[k] == ((k % 5 == 0) ? 1.f : 0.f);
  const bool zero = std::all_of(r, r + 16, [](float v) { return v == 0.f; });
  double q[3];
  for (int i = 0; i < 3; ++i)
    q[i] = identity || zero ? p[i] : r[4 * i] * p[0] + r[4 * i + 1] * p[1] + r[4 * i + 2] * p[2];
  // An atom 1.5 angstrom right of the centre and 1 above it lands at 2880 + 216 = 3096 and 3600 -
  // 144 = 3456. Flipping y and z together is a half turn about the x axis, so the structure keeps
  // its handedness.
  out[0] = static_cast<float>(q[0] * 144 + 2880);
  out[1] = static_cast<float>(-q[1] * 144 + 3600);
  out[2] = static_cast<float>(-q[2] * 144);
}

struct Written {
  std::vector<CenterRecord*> atoms;
  std::vector<const LinkRecord*> bonds;
};

// Numbers the written atoms from 0 in scratchIndex and marks the others -1, overwriting the field
// though the molecule is const. The writers use these numbers for the bond ends, so nothing may
// reuse the field until the molecule is written.
Written choose(const MoleculeRecord* m) {
  Written w;
  const StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    s->centers[i]->scratchIndex = -1;
    if (s->centers[i]->atomicNumber != 0) {
      s->centers[i]->scratchIndex = static_cast<int>(w.atoms.size());
      w.atoms.push_back(s->centers[i]);
    }
  }
  // Bonds to centres that are not written (element 0) are left out, and the count says so.
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    if (l->type != 0 && l->center1->scratchIndex >= 0 && l->center2->scratchIndex >= 0) w.bonds.push_back(l);
  }
  return w;
}

// The charge as a whole number: the division drops the fraction, so 1/2 gives 0 and 3/2 gives 1. A
// zero denominator counts as no charge.
int chargeOf(const CenterRecord* a) {
  if (!CenterHasFormalCharge(a) || a->formalCharge.denominator == 0) return 0;
  return a->formalCharge.numerator / a->formalCharge.denominator;
}

}  // namespace

int CMDLskc::GetCode(const std::string& keyword) {
  for (const KeywordRow& r : kKeywords)
    if (keyword == r.keyword) return r.code;
  return 0;
}

// Applies one factor to x, y and z, so angles and proportions stay. The factor is the standard
// length of one reference bond over its drawn length: 1.5 over 0.75 doubles each coordinate.
// Without a bond, or with either length not above 0, the coordinates stay as they are.
void CMDLskc::AutoScale(StructureRecord* s) {
  if (!s || s->linkCount == 0) return;
  orientLinks(s);
  const LinkRecord* ref = nullptr;
  for (int i = 0; i < s->linkCount && !ref; ++i) {
    const LinkRecord* l = s->links[i];
    if (l->center1->atomicNumber == 6 || l->center2->atomicNumber == 6 || l->type == 2) ref = l;
  }
  if (!ref) ref = s->links[0];
  const double drawn = GetCenterDistance(ref->center1, ref->center2);
  if (drawn <= 0) return;
  double standard = 0;
  findBondLength(ref->center1->atomicNumber, ref->center1->hybrid, ref->center2->atomicNumber, ref->center2->hybrid, ref->type, &standard);
  if (standard <= 0) return;
  const double f = standard / drawn;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->x *= f, s->centers[i]->y *= f, s->centers[i]->z *= f;
  orientLinks(s);
}

// Reads records until the sketch ends and returns true there, leaving the rest of the stream
// unread. A stream that ends early or holds a bad length gives false.
bool CMDLskc::ReadSKCfile(CStream& st, MolList& list) {
  Sketch k;
  // Points into k.bonds, which can move when it grows, so it is set afresh after each push_back.
  Sketch::Bond* bond = nullptr;
  unsigned char payload[65536];
  for (;;) {
    unsigned char head[3];
    if (st.ReadBinary(head, 3) != 3) break;
    const int code = head[0], length = u16(head + 1);
    // A length below 2 cannot hold itself: the data is refused from here on.
    if (length < 2) break;
    const size_t n = static_cast<size_t>(length - 2);
    if (st.ReadBinary(payload, n) != n) break;
    // Compares with the length as stored, its own two bytes included: fixed(10) means 8 payload
    // bytes, two floats. A record of another size is skipped.
    auto fixed = [&](size_t want) { return n + 2 == want; };
    switch (code) {
      case 3:
        ++k.object;
        // A new atom object (0x21) clears the current atom, so that records arriving before its
        // coordinates don't change the previous one; 0x20 does the same for bonds.
        if (n >= 1 && payload[0] == 0x21) k.atom = nullptr;
        if (n >= 1 && payload[0] == 0x20) bond = nullptr;
        break;
      case 19:
        if (k.m) break;  // only the first sketch is read
        k.m = list.Add();
        if (!k.m) return false;
        std::memcpy(k.m->kind, "skc ", 4);
        SetMoleculeName(k.m, ("M" + std::to_string(list.Count())).c_str());
        // An object record ahead of the sketch has been counted already; from -1 the first object
        // inside becomes 0, the number bonds use.
        k.object = -1;
        break;
      case 20:
        if (!k.m) break;
        k.finish();
        return true;
      case 22:
        if (k.m && fixed(10)) k.addAtom(f32(payload), f32(payload + 4));
        break;
      case 27:
        // The byte is the charge plus 16: 17 is +1 and 15 is -1.
        if (k.atom && fixed(3)) k.atom->formalCharge = CFraction{payload[0] - 16, 1};
        break;
      case 29:
        // 19 stands for the default mass and 20 for one unit more; 0 also means no difference.
        if (k.atom && fixed(3)) k.atom->massNumber = defaultMassNumber(k.atom->atomicNumber) + (payload[0] ? payload[0] - 19 : 0);
        break;
      case 39:
        if (k.m && fixed(6)) {
          k.bonds.push_back({u16(payload), u16(payload + 2)});
          bond = &k.bonds.back();
        }
        break;
      case 40:
        if (bond && fixed(3)) bond->type = payload[0] == 2 || payload[0] == 7 ? 2 : payload[0] == 3 ? 3 : payload[0] == 4 ? 5 : 1;
        break;
      case 41:
        if (bond && fixed(3)) bond->stereo = payload[0] == 1 ? 1 : payload[0] == 6 ? 2 : 0;
        break;
      case 78:
        dimension = 3;
        if (k.atom && fixed(6)) k.atom->z = f32(payload);
        break;
      case 232:
        if (k.atom && n >= 1) {
          const size_t len = std::min<size_t>(payload[0], n - 1);
          const std::string sym(reinterpret_cast<const char*>(payload + 1), len);
          k.atom->atomicNumber = CenterElementToAtomicNumber(sym.c_str());
          // Sets the mass anew for the element, so a mass difference counts only if it comes after
          // the symbol, the order in which the writers put them.
          k.atom->massNumber = defaultMassNumber(k.atom->atomicNumber);
        }
        break;
      default: break;
    }
  }
  if (k.m) list.DropLast();  // ended before its end record
  return false;
}

// The molecule is added before the first line is read, so each failing exit after that drops it.
// Unlike the binary reader, this one also refuses a sketch that ends without atoms.
bool CMDLskc::ReadTGFfile(CStream& st, MolList& list) {
  Sketch k;
  k.m = list.Add();
  if (!k.m) return false;
  std::memcpy(k.m->kind, "tgf ", 4);
  Sketch::Bond* bond = nullptr;
  std::string line;
  int r;
  while ((r = st.ReadString(line)) != 0) {
    if (r < 0) break;  // past the line limit: refused
    const std::string_view t = Trim(line);
    const size_t sp = t.find(' ');
    const std::string key = Upper(t.substr(0, sp));
    const std::string value(sp == std::string_view::npos ? std::string_view() : Trim(t.substr(sp)));
    switch (GetCode(key)) {
      case 3: ++k.object; break;
      case 19: k.object = -1; break;
      case 20:
        k.finish();
        if (k.m->mainStructure->centerCount > 0) return true;
        list.DropLast();
        return false;
      case 22: {
        const auto f = SpanExcluding(value);
        double x = 0, y = 0;
        if (f.size() >= 2 && ReadDouble(f[0], &x) && ReadDouble(f[1], &y)) k.addAtom(x, y);
        break;
      }
      case 27:
        if (k.atom) k.atom->formalCharge = CFraction{IntOr(value, 16) - 16, 1};
        break;
      case 29:
        if (k.atom) k.atom->massNumber = defaultMassNumber(k.atom->atomicNumber) + (value != "0" ? IntOr(value, 19) - 19 : 0);
        break;
      case 39: {
        const auto f = SpanExcluding(value);
        int a, b;
        if (f.size() >= 2 && ReadInt(f[0], &a) && ReadInt(f[1], &b)) {
          k.bonds.push_back({a, b});
          bond = &k.bonds.back();
        }
        break;
      }
      case 40:
        if (bond) {
          const std::string v = Upper(value);
          bond->type = v == "DOUBLE" || v == "DBL/ANY" ? 2 : v == "TRIPLE" ? 3 : v == "AROMATIC" ? 5 : 1;
        }
        break;
      case 41:
        if (bond) {
          const std::string v = Upper(value);
          bond->stereo = v == "UP" ? 1 : v == "DOWN" ? 2 : 0;
        }
        break;
      case 78:
        dimension = 3;
        if (k.atom) k.atom->z = DoubleOr(value, 0);
        break;
      case 232:
        if (k.atom) {
          const std::string sym(Trim(value, "\""));
          k.atom->atomicNumber = CenterElementToAtomicNumber(sym.c_str());
          k.atom->massNumber = defaultMassNumber(k.atom->atomicNumber);
        }
        break;
      default: break;
    }
  }
  list.DropLast();
  return false;
}

void CMDLskc::WriteSKCList(CStream& st, const MolList& list) {
  std::string o;
  record(o, 1, std::string(1, '\x04'));
  std::string count;
  put16(count, list.Count());
  record(o, 2, count);
  record(o, 0x61, std::string(1, '\0'));
  record(o, 0x58, std::string(3, '\0'));
  record(o, 0x59, std::string(3, '\0'));
  // The length byte and the name are joined in two steps because a hex escape would take the A of
  // Arial as a further digit.
  std::string font = "\x05";
  font += "Arial";
  put16(font, 120);
  font += '\0';
  record(o, 0x0B, font);
  for (int mi = 0; mi < list.Count(); ++mi) {
    const MoleculeRecord* m = list[mi];
    const Written w = choose(m);
    double centre[3];
    calcCentroid(w.atoms.data(), static_cast<int>(w.atoms.size()), centre);
    record(o, 3, std::string(1, '\x0C'));
    record(o, 0x30, std::string(4, '\xFF'));
    record(o, 0x13, "");
    std::string objs;
    put16(objs, static_cast<int>(w.atoms.size() + w.bonds.size()));
    record(o, 2, objs);
    record(o, 0x61, std::string(1, '\0'));
    for (size_t i = 0; i < w.atoms.size(); ++i) {
      const CenterRecord* a = w.atoms[i];
      float p[3];
      pagePosition(m, centre, a, p);
      record(o, 3, std::string(1, '\x21'));
      std::string xy;
      putf(xy, p[0]);
      putf(xy, p[1]);
      record(o, 0x16, xy);
      std::string z;
      putf(z, p[2]);
      record(o, 0x4E, z);
      const std::string sym = elementSymbol(a->atomicNumber);
      record(o, 0xE8, std::string(1, static_cast<char>(sym.size())) + sym);
      std::string num;
      put16(num, static_cast<int>(i) + 1);
      record(o, 0x1A, num);
      std::string flags;
      put16(flags, 4);
      record(o, 0x25, flags);
      std::string margin;
      put16(margin, 15);
      record(o, 0xD0, margin);
      // The clamp keeps the byte within 1 to 31: +20 is written as 31, which reads back as +15.
      if (CenterHasFormalCharge(a)) record(o, 0x1B, std::string(1, static_cast<char>(std::clamp(chargeOf(a), -15, 15) + 16)));
      // The byte is never 0, which the reader takes for no difference.
      if (a->massNumber != defaultMassNumber(a->atomicNumber))
        record(o, 0x1D, std::string(1, static_cast<char>(std::clamp(a->massNumber - defaultMassNumber(a->atomicNumber) + 19, 1, 255))));
    }
    for (const LinkRecord* l : w.bonds) {
      record(o, 3, std::string(1, '\x20'));
      record(o, 5, std::string(1, '\x07'));
      std::string ends;
      // Ends are object numbers from 0. They equal scratchIndex because the atoms are the first
      // objects of the sketch; the atom number in record 0x1A counts from 1 instead.
      put16(ends, static_cast<int>(l->center1->scratchIndex));
      put16(ends, static_cast<int>(l->center2->scratchIndex));
      record(o, 0x27, ends);
      // ISIS bond types: 2 double, 3 triple, 4 aromatic; a quadruple bond and the kinds ISIS has
      // no type for are written as single.
      const int t = l->type == 2 ? 2 : l->type == 3 ? 3 : l->type == 5 ? 4 : 1;
      if (t > 1) record(o, 0x28, std::string(1, static_cast<char>(t)));
    }
    record(o, 0x14, "");
  }
  // The length is given because the trailer holds zero bytes, at which a plain literal would be
  // cut off.
  o += std::string("\xFF\x04\x08\x00\x04\x00\x4C\x54\x50\x00\x14\x02\x00", 13);
  st.WriteBinary(o.data(), o.size());
}

void CMDLskc::WriteTGFList(CStream& st, const MolList& list) {
  std::string o = "$Version: 4\n$Totobjs: " + std::to_string(list.Count()) + "\n\n";
  o += "$Pen_RGB2Color: 0 0 0\n$Fill_RBG2Color: 0 0 0\n$Font: \"Arial\" 120 0\n\n";
  for (int mi = 0; mi < list.Count(); ++mi) {
    const MoleculeRecord* m = list[mi];
    const Written w = choose(m);
    double centre[3];
    calcCentroid(w.atoms.data(), static_cast<int>(w.atoms.size()), centre);
    o += "$Obj: mol\n\n$RxnAtch: -1 -1\n\n$Begsketch:\n\n$Totobjs: " + std::to_string(w.atoms.size() + w.bonds.size()) + "\n\n";
    for (size_t i = 0; i < w.atoms.size(); ++i) {
      const CenterRecord* a = w.atoms[i];
      float p[3];
      pagePosition(m, centre, a, p);
      o += "$Obj: atom\n$Atom_coords: ";
      AppendFixed(o, p[0], 0, 5);
      o += ' ';
      AppendFixed(o, p[1], 0, 5);
      o += "\n$Atom_zcoord: ";
      AppendFixed(o, p[2], 0, 5);
      o += "\n$Atom_symbol: \"" + std::string(elementSymbol(a->atomicNumber)) + "\"\n";
      o += "$Atom_number: " + std::to_string(i + 1) + "\n$Atom_dispflags: 0004\n$Atom_marginwidth: 15\n";
      if (CenterHasFormalCharge(a)) {
        const int q = chargeOf(a);
        // Same range as in the binary form: 1 to 31, with 16 for charge 0.
        o += "$Atom_chg: " + std::to_string(q > 15 ? 31 : q < -15 ? 1 : q + 16) + "\n";
      }
      if (a->massNumber != defaultMassNumber(a->atomicNumber))
        o += "$Atom_msdif " + std::to_string(a->massNumber - defaultMassNumber(a->atomicNumber) + 19) + "\n";
      o += "\n";
    }
    for (const LinkRecord* l : w.bonds) {
      o += "$Obj: bond\n$Pen_width 7\n$Bond_atoms: " + std::to_string(l->center1->scratchIndex) + " " +
           std::to_string(l->center2->scratchIndex) + "\n";
      if (l->type == 2) o += "$Bond_type: double\n";
      else if (l->type == 3) o += "$Bond_type: triple\n";
      else if (l->type == 5) o += "$Bond_type: aromatic\n";
      o += "\n";
    }
    o += "$Endsketch:\n";
  }
  st.WriteString(o);
}

}  // namespace qv::formats

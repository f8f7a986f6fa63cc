/*
 * Reads and writes molecules as XYZ text, either a bare list of atom lines or frames with a count
 * line and a comment line. Reading turns each atom line into a center, then derives bonds, types
 * and charges from the positions once a molecule's lines are all in. Writing builds the complete
 * text in a string before handing it to the stream in one call.
 */
#include "qv/formats/xyz.h"

#include <cctype>
#include <cmath>
#include <string>

#include "qv/formats/text.h"
#include "ion_charges.h"

using qv::molecule::CenterElementToAtomicNumber;
using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::elementSymbol;

namespace qv::formats {

// Returns 1 when an atom was added, 0 when none was, and -1 for a coordinate that is a number but
// not finite. Callers pass over 0 and stop on -1.
int ParseXYZLine(MoleculeRecord* m, std::string_view line) {
  const auto f = SpanExcluding(Trim(line));
  if (f.size() < 4) return 0;
  const std::string sym = Upper(f[0]);
  int z = CenterElementToAtomicNumber(sym.c_str());
  if (z <= 0) {
    int n;
    // An atomic number may replace the symbol, but only in its plain spelling: "6" is accepted,
    // "06" and "+6" are not.
    if (!ReadInt(f[0], &n) || std::to_string(n) != f[0] || n < 1 || n > 103) return 0;
    z = n;
  }
  double x, y, zz;
  // Must come before ReadDouble, which also fails on these values and would turn the error into a
  // skipped line.
  if (IsNonFiniteNumber(f[1]) || IsNonFiniteNumber(f[2]) || IsNonFiniteNumber(f[3])) return -1;
  if (!ReadDouble(f[1], &x) || !ReadDouble(f[2], &y) || !ReadDouble(f[3], &zz)) return 0;
  return insertAtom(m, nullptr, z, 0, 0, x, y, zz) ? 1 : 0;
}

void CompleteFromGeometry(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  int added = 0;
  linkSet2(s, &added);
  // Surplus bonds go before the charges are placed, because those depend on the bonds that remain.
  DropSurplusBonds(s);
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->hybrid = CenterDeduceType(s->centers[i]);
  // The file holds no charges: ions get theirs from the valences the bonds leave.
  PlaceIonCharges(s);
  FinishForeignMolecule(m);
}

int ReadXYZ(MolList& list, CStream& st) {
  std::string line;
  int r = st.ReadString(line);
  if (r < 0) return kErrRead;
  if (r == 0) return kErrEnd;
  char first = 0;
  for (char c : line)
    if (std::isalnum(static_cast<unsigned char>(c))) {
      first = c;
      break;
    }
  if (!first) return kErrEnd;
  st.Rewind();
  // The first letter or digit in the opening line picks the layout: "C 0 0 0" starts a bare atom
  // list, "12" starts counted frames. The rewind lets the chosen loop read that line again.
  if (!std::isdigit(static_cast<unsigned char>(first))) {
    MoleculeRecord* m = list.Add();
    if (!m) return kErrNoMemory;
    while ((r = st.ReadString(line)) != 0) {
      if (r < 0) return kErrRead;
      if (ParseXYZLine(m, line) < 0) {
        st.NoteBadLine();
        return kErrBadCoordinate;
      }
    }
    CompleteFromGeometry(m);
    return kStatusOk;
  }
  int frame = 0;
  while ((r = st.ReadString(line)) != 0) {
    if (r < 0) return kErrRead;
    int count;
    // A line that does not begin with an integer, such as a blank one, ends the reading and keeps
    // the frames already read.
    if (!ReadInt(line, &count)) break;
    std::string comment;
    if ((r = st.ReadString(comment)) < 0) return kErrRead;
    MoleculeRecord* m = list.Add();
    if (!m) return kErrNoMemory;
    ++frame;
    const std::string title(Trim(comment));
    // A first frame without a title gets no name here, while a later one is named by position,
    // such as "M2".
    if (frame > 1 || !title.empty()) SetMoleculeName(m, title.empty() ? ("M" + std::to_string(frame)).c_str() : title.c_str());
    // A frame that ends before the atoms its count line announces is refused: a cut file must
    // not pass for a smaller molecule.
    for (int i = 0; i < count; ++i) {
      if ((r = st.ReadString(line)) < 0) return kErrRead;
      if (r == 0) return kErrEnd;
      if (ParseXYZLine(m, line) < 0) {
        st.NoteBadLine();
        return kErrBadCoordinate;
      }
    }
    CompleteFromGeometry(m);
    // Runs after each completed frame; a nonzero status stops the reading and becomes the result.
    if (int status = list.Pass()) return status;
  }
  return frame ? kStatusOk : kErrEnd;
}

namespace {
void atomLine(std::string& out, const CenterRecord* a) {
  AppendPadded(out, elementSymbol(a->atomicNumber), -3);
  for (double v : {a->x, a->y, a->z}) {
    // The explicit space keeps fields apart even when a number fills or exceeds its 13 columns.
    out += ' ';
    AppendFixed(out, v, 13, 6);
  }
  out += '\n';
}

// Centers with atomic number 0 are left out, and the count line must agree with the atom lines, so
// both loops use the same test. Five centers with one such give a count of 4 and add 1 to dropped.
void frame(std::string& out, const MoleculeRecord* m, int* dropped) {
  const StructureRecord* s = m->mainStructure;
  const int n = s ? s->centerCount : 0;
  int k = 0;
  for (int i = 0; i < n; ++i) k += s->centers[i]->atomicNumber != 0;
  if (dropped) *dropped += n - k;
  AppendInt(out, k);
  out += '\n';
  // The format allows one comment line, so the name is cut at its first line break; otherwise the
  // rest would be read as atoms.
  if (m->name) out += std::string_view(m->name).substr(0, std::string_view(m->name).find_first_of("\r\n"));
  if (m->energies && std::isfinite(m->energies->energy)) {
    out += " HEAT OF FORMATION = ";
    AppendFixed(out, m->energies->energy * 627.51, 0, 5);
    out += " KCAL = ";
    AppendFixed(out, m->energies->energy * 2625.5, 0, 5);
    out += " KJ";
  }
  out += '\n';
  for (int i = 0; i < n; ++i)
    if (s->centers[i]->atomicNumber != 0) atomLine(out, s->centers[i]);
}
}  // namespace

void WriteXYZ(CStream& st, const MoleculeRecord* m, int* dropped) {
  std::string out;
  // frame adds to the counter, so it has to start at zero.
  if (dropped) *dropped = 0;
  frame(out, m, dropped);
  st.WriteString(out);
}

void WriteXYZFrame(CStream& st, const MoleculeRecord* m) {
  std::string out;
  frame(out, m, nullptr);
  st.WriteString(out);
}

void WriteXYZFrames(CStream& st, const MolList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) frame(out, list[i], nullptr);
  st.WriteString(out);
}

}  // namespace qv::formats

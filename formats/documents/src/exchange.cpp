/*
 * Turns a list of molecules into one string of big-endian bytes and reads such bytes back into a
 * list. The bytes are a type word, a version and then records of marker, id, length and payload; a
 * frame record encloses the atom, bond, charge, property and surface records of one molecule. Out
 * appends and patches lengths afterwards, while In is a single cursor that the file loop,
 * readFrame and the payload readers share and move forward. Order matters inside a frame: atoms
 * come before charges and labels, and a surface header before its meshes and values.
 */
#include "qv/documents/exchange.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "qv/formats/stream.h"
#include "qv/posix/posix.h"
#include "qv/surfaces/requests.h"

using qv::formats::CStream;
using qv::formats::kErrBadCoordinate;
using qv::formats::kErrNoMemory;
using qv::formats::kErrWrite;
using qv::formats::SetMoleculeName;
using qv::formats::StatusText;
using qv::molecule::CenterRecord;
using qv::molecule::DisplaySettings;
using qv::molecule::EnergyRecord;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterShowLabel;
using qv::molecule::kCenterVisible;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::documents {
namespace {

constexpr uint32_t kMarker = 0xFEEDFACEu;
// Taken as a float this pattern is a NaN (exponent all ones, mantissa not zero), so it cannot
// collide with a real charge.
constexpr uint32_t kMissingFloat = 0x7FF00000u;
// 12 is marker, id and length; 77 is three integers (12), the orientation (64) and the name's zero
// byte (1). readFrame divides the file size by it to bound frame numbers.
constexpr size_t kFrameMinimum = 12 + 77;  // a frame record with its fields and an empty name

// ---- writing -------------------------------------------------------------------------------

struct Out {
  std::string b;
  void u32(uint32_t v) {
    // Shifting instead of copying memory makes the order independent of the host: 0x01020304 is
    // stored as 01 02 03 04.
    for (int i = 3; i >= 0; --i) b += static_cast<char>(v >> (8 * i));
  }
  void i32(int v) { u32(static_cast<uint32_t>(v)); }
  void f32(float f) {
    // The bits are copied, not the value converted, so NaN patterns survive the trip.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void f64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    // High word first; In::f64 puts the halves together in the same order.
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
  }
  // The zero byte is the only end mark, as no length is stored, so a string must not hold a zero
  // itself.
  void str(const std::string& s) {
    b += s;
    b += '\0';
  }
  // Opens a record; close() back-patches its length.
  size_t open(int id) {
    u32(kMarker);
    i32(id);
    // The caller keeps this position of the length field, which is what lets records nest: a frame
    // stays open while its inner records are opened and closed.
    const size_t at = b.size();
    u32(0);
    return at;
  }
  void close(size_t at) {
    // The length counts the payload only, without marker, id and the length field. A record
    // holding one double gets 8.
    const uint32_t len = static_cast<uint32_t>(b.size() - at - 4);
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(len >> (8 * (3 - i)));
  }
};

// Takes the first value of the charge's property table. An invalid, absent, empty or infinite
// charge gives the missing pattern instead, so the record keeps three floats per atom whatever is
// known.
float chargeOf(const CenterRecord* a, int kind, bool invalid) {
  if (!invalid && a->charges[kind]) {
    const properties* p = static_cast<const properties*>(a->charges[kind]);
    if (p->values && p->rows > 0 && p->columns > 0 && std::isfinite(p->values[0])) return static_cast<float>(p->values[0]);
  }
  float f;
  // A cast would give the number 2146435072 here; the pattern itself is wanted.
  std::memcpy(&f, &kMissingFloat, 4);
  return f;
}

// The reader splits the energy text at blanks, so the family has to become a single word. An
// unlisted family gives an empty word and the text then starts with a blank, a case readFrame
// tests for.
std::string classWord(const std::string& family) {
  if (family == "Density-Functional") return "DensityFunctional";
  if (family == "Semi-Empirical") return "SemiEmpirical";
  if (family == "Molecular Mechanics") return "Mechanics";
  if (family == "Hartree-Fock") return "AbInitio";
  return "";
}

// The surface text of a shown entity: surface=, value=, property= (when coloured), resolution=,
// and the status word.
std::string surfaceText(const surfaces::Entity& e) {
  // A key that is not in the description gives an empty value, so the text keeps its shape.
  auto item = [&](const char* key) { return surfaces::descriptionValue(e.description, key).value_or(""); };
  const std::string iso = item("ISOVAL=");
  std::string t = "surface=" + item("TYPE=") + " ";
  // An adjustable surface has no number under ISOVAL=, so the one under PREFISO= is written.
  t += "value=" + (iso.find("adjustable") != std::string::npos ? item("PREFISO=") : iso) + " ";
  if (e.mapState == 1) t += "property=" + item("PROP=") + " ";
  t += "resolution=" + item("REZ=") + " ";
  return t + "completed";
}

// Writes the strip count, the strip lengths, the vertex count and six floats per vertex. readMesh
// insists that the lengths add up to the vertex count. An empty mesh is still a record, with two
// zero counts.
void writeMesh(Out& o, int id, const surfaces::Mesh& mesh) {
  const size_t r = o.open(id);
  o.i32(static_cast<int>(mesh.stripLengths.size()));
  for (int32_t n : mesh.stripLengths) o.i32(n);
  o.i32(static_cast<int>(mesh.vertices.size()));
  for (const surfaces::Point& p : mesh.vertices)
    for (float f : {p.x, p.y, p.z, p.nx, p.ny, p.nz}) o.f32(f);
  o.close(r);
}

// Header and data records of each shown surface (not slices); the number written.
int writeSurfaces(Out& o, const MolDoc& doc) {
  int written = 0;
  for (const auto& e : doc.surfaces.entities) {
    if (e->displayState <= 0 || e->kind == surfaces::kSlice) continue;
    const surfaces::Surface* s = e->firstSurface();
    // A surface without a mesh is left out whole and not counted, so a header is always followed
    // by its data records.
    if (!s || !s->hasMesh()) continue;
    size_t r = o.open(kXSurfaceHeader);
    o.i32(1);
    // 1023 is also the most that FrameSurfaces::header keeps of the text.
    o.str(surfaceText(*e).substr(0, 1023));
    // Modes with upper bits (see-through) are written as 4.
    o.i32((static_cast<uint32_t>(e->displayMode) >> 16) ? 4 : e->displayMode);
    // Only state 1 is marked as shown; an entity with a higher state is written but comes back
    // without the mark.
    o.i32(e->displayState == 1 ? 1 : 0);
    o.i32(e->mapState == 1 ? 1 : 0);
    o.i32(0);  // surface setting
    o.i32(0);  // reserved
    o.f32(s->rangeLow);
    o.f32(s->rangeHigh);
    o.close(r);
    writeMesh(o, kXSurfacePositive, s->mesh[0]);
    writeMesh(o, kXSurfaceNegative, s->mesh[1]);
    r = o.open(kXSurfaceValues);
    // Values belong to the vertices of the positive mesh one by one. If the numbers differ, a
    // count of 0 is written, since the reader refuses another mismatch.
    const bool values = e->mapState == 1 && s->values.size() == s->mesh[0].vertices.size();
    o.i32(values ? static_cast<int>(s->values.size()) : 0);
    if (values)
      for (float f : s->values) o.f32(f);
    o.close(r);
    ++written;
  }
  return written;
}

// Needs a molecule with a main structure, which ComposeExchangeFile checks. Atoms go first because
// the reader refuses charges and labels until it has them, and because the atom loop sets the
// indices that the bond loop writes.
void writeFrame(Out& o, const MolDoc& doc, int number) {
  MoleculeRecord* m = doc.molecule();
  StructureRecord* s = m->mainStructure;
  const size_t frame = o.open(kXFrame);
  o.i32(number);
  o.i32(s->centerCount);
  // The place of the count is remembered, since writeSurfaces may skip entities and the number is
  // known only at the end.
  const size_t surfaceCount = o.b.size();
  o.i32(0);  // surfaces with data, known once they are written
  for (float f : m->orientation) o.f32(f);
  o.str(m->name ? m->name : "");
  size_t r = o.open(kXAtoms);
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    o.i32(a->atomicNumber);
    o.i32(a->hybrid);
    o.f64(a->x);
    o.f64(a->y);
    o.f64(a->z);
    // Gives the centre its position counted from 0, by which bonds name their ends. It overwrites
    // the scratch value in the molecule, though the document is passed as const.
    s->centers[i]->scratchIndex = i;
  }
  o.close(r);
  r = o.open(kXBonds);
  o.i32(s->linkCount);
  for (int i = 0; i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    o.i32(static_cast<int>(l->center1->scratchIndex));
    o.i32(static_cast<int>(l->center2->scratchIndex));
    o.i32(l->type);
  }
  o.close(r);
  r = o.open(kXCharges);
  // Three floats per atom, 12 bytes; the reader checks the record's length against this.
  for (int i = 0; i < s->centerCount; ++i)
    for (int k = 0; k < 3; ++k) o.f32(chargeOf(s->centers[i], k, doc.propDataInvalid));
  o.close(r);
  r = o.open(kXLabels);
  for (int i = 0; i < s->centerCount; ++i) {
    const char* l = s->centers[i]->label;
    // A null label is written as an empty string, and the reader turns an empty string back into
    // null, so labels stay in step with the atoms.
    o.str(std::string(l ? l : "").substr(0, 1023));
  }
  o.close(r);
  if (m->energies && !doc.compDataInvalid) {
    r = o.open(kXEnergy);
    o.f64(m->energies->energy);
    // With a single energy the second place holds a NaN. The reader's test fabs(e2) > 1e-9 is
    // false for a NaN, so no second energy is made from it.
    o.f64(m->energies->next ? m->energies->next->energy : std::numeric_limits<double>::quiet_NaN());
    const std::string text = classWord(m->energies->family) + " " + m->energies->method + " " + m->energies->basis;
    o.str(text.substr(0, 200));
    o.close(r);
  }
  // Writes the first energy marked as user-defined and stops. This does not depend on
  // compDataInvalid, unlike the record above.
  for (const EnergyRecord* e = m->energies; e; e = e->next)
    if (std::strstr(e->family, "user-defined") || (e->display && std::strstr(e->display, "user-defined"))) {
      r = o.open(kXUserEnergy);
      o.f64(e->energy);
      o.close(r);
      break;
    }
  if (doc.results.dipole.present && !doc.propDataInvalid) {
    r = o.open(kXDipole);
    for (double v : doc.results.dipole.vector) o.f64(v);
    o.close(r);
  }
  const VibrationRec& v = doc.results.vibrations;
  if (v.present && v.modeCount > 0) {
    r = o.open(kXFrameVibrations);
    o.i32(v.modeCount);
    // Rows of the frequency table are counted from 1 in these calls, hence the loop from 1 to
    // modeCount.
    properties* p = *molProps(m);
    for (int i = 1; i <= v.modeCount; ++i) {
      const double* f = propGetValue(p, "FREQ_VAL", i, 1);
      const char* lab = propGetString(p, "FREQ_LAB", i, 1);
      std::string label = lab ? lab : "";
      // Trims blanks on both sides. A label of blanks only becomes empty here, and in the next
      // line npos + 1 wraps to 0, which is harmless on an empty string.
      label.erase(0, label.find_first_not_of(' '));
      label.erase(label.find_last_not_of(' ') + 1);
      char text[256];
      const double fr = f ? *f : 0.0;
      // The sign is carried by a third word, not by a minus: -512.3 with label A1 is written as
      // "512 A1 (imaginary)". The fraction is lost to rounding.
      if (fr < 0) std::snprintf(text, sizeof text, "%.0f %s (imaginary)", -fr, label.c_str());
      else std::snprintf(text, sizeof text, "%.0f %s", fr, label.c_str());
      o.str(text);
    }
    // One triple per mode and centre: 3 modes of 3 atoms give 9, which is followed by 27 floats.
    const size_t count = static_cast<size_t>(v.modeCount) * static_cast<size_t>(s->centerCount);
    o.i32(static_cast<int>(count));
    // Missing displacements are filled with zeros, so the record holds as many floats as its count
    // announces.
    for (size_t i = 0; i < count * 3; ++i) o.f32(i < v.displacements.size() ? v.displacements[i] : 0.0f);
    o.close(r);
  }
  // Overwrites the four bytes reserved at the start of the frame, in the same big-endian order as
  // u32. With no surfaces the zero written there stays.
  if (const int n = writeSurfaces(o, doc))
    for (int i = 0; i < 4; ++i) o.b[surfaceCount + static_cast<size_t>(i)] = static_cast<char>(uint32_t(n) >> (8 * (3 - i)));
  o.close(frame);
}

// ---- reading -------------------------------------------------------------------------------

struct In {
  // A reference, so the bytes must outlive the reader.
  const std::string& b;
  size_t pos = 0;
  // Gives 0 when the cursor stands at or past the end, so the subtraction cannot wrap.
  size_t left() const { return pos < b.size() ? b.size() - pos : 0; }
  bool u32(uint32_t& v) {
    // On failure neither the cursor nor the value is touched; callers rely on this to keep their
    // defaults.
    if (left() < 4) return false;
    v = 0;
    // Without the cast a byte such as 0xFE could be extended as a negative number and set all the
    // higher bits.
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[pos + static_cast<size_t>(i)]);
    pos += 4;
    return true;
  }
  bool i32(int& v) {
    uint32_t u;
    if (!u32(u)) return false;
    v = static_cast<int>(u);
    return true;
  }
  bool f32(float& f) {
    uint32_t u;
    if (!u32(u)) return false;
    std::memcpy(&f, &u, 4);
    return true;
  }
  bool f64(double& d) {
    uint32_t hi, lo;
    // Both halves are asked for at once, so a cut-off double does not use up its first four bytes.
    if (left() < 8 || !u32(hi) || !u32(lo)) return false;
    const uint64_t v = uint64_t{hi} << 32 | lo;
    std::memcpy(&d, &v, 8);
    return true;
  }
  // A string of at most most characters (the rest of a longer one is skipped); false at the end.
  bool str(std::string& s, size_t most, size_t limit) {
    s.clear();
    const size_t end = std::min(b.size(), limit);
    // The search may run beyond the limit, so the place found is checked against it. On failure
    // the string is empty and the cursor stays.
    const size_t z = b.find('\0', pos);
    if (z == std::string::npos || z >= end) return false;
    s = b.substr(pos, std::min(z - pos, most));
    // The cursor goes past the whole string, not just the kept part: 200 characters read with most
    // 126 keep 126 and move it by 201.
    pos = z + 1;
    return true;
  }
  // The next record's id, past any bytes that are not a marker; false at the end.
  bool nextId(int& id) {
    uint32_t w = 0;
    if (!u32(w)) {
      pos = b.size();
      return false;
    }
    if (w != kMarker) {
      // The bytes of kMarker in file order; the two have to change together.
      static const std::string marker("\xFE\xED\xFA\xCE", 4);
      // The search starts one byte after the word that failed: a word read at 100 leaves pos at
      // 104, and the search begins at 101. A marker that overlaps that word is therefore found.
      const size_t at = b.find(marker, pos - 3);
      if (at == std::string::npos) {
        pos = b.size();
        return false;
      }
      pos = at + 4;
    }
    return i32(id);
  }
};

// Numbers the molecules from 1 if no name looks chosen or if two or more all share one name. A
// chosen name starts with "Molecule " in either case, or with an ASCII character and holds no
// digit. So "benzene" in the list keeps the names, "C60" alone becomes "Molecule 1", and two
// molecules both named "benzene" are numbered.
void declareNamed(ListDoc& list) {
  bool renameAll = true;
  for (const auto& d : list.molecules) {
    const char* n = d->molecule()->name;
    if (n && ::strncasecmp(n, "Molecule ", 9) == 0) renameAll = false;
    if (n && *n && static_cast<unsigned char>(*n) < 128 && !std::strpbrk(n, "1234567890")) renameAll = false;
  }
  bool allSame = list.molecules.size() >= 2;
  for (const auto& d : list.molecules) {
    const char* a = d->molecule()->name ? d->molecule()->name : "";
    const char* f = list.molecules[0]->molecule()->name ? list.molecules[0]->molecule()->name : "";
    allSame = allSame && std::strcmp(a, f) == 0;
  }
  if (renameAll || allSame) {
    int k = 0;
    for (auto& d : list.molecules) {
      const std::string n = "Molecule " + std::to_string(++k);
      SetMoleculeName(d->molecule(), n.c_str());
    }
  }
}

// Reads a mode count, one text per mode, a displacement count and three floats for each. It serves
// both the record inside a frame and the one at file level, and end bounds every string and count.
int readVibrations(In& in, size_t end, MolDoc& doc) {
  MoleculeRecord* m = doc.molecule();
  int n = 0;
  if (!in.i32(n)) return kXShort;
  VibrationRec& v = doc.results.vibrations;
  int code = 0;
  // Each mode needs at least its text's zero byte.
  if (n > 0 && static_cast<size_t>(n) > end - std::min(end, in.pos)) return kXShort;
  if (n > 0) {
    v = VibrationRec{};
    // Cleared memory leaves null for the labels that a short record does not reach; their values
    // stay infinite by the loop below.
    auto* labels = static_cast<char**>(std::calloc(static_cast<size_t>(n), sizeof(char*)));
    auto* values = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    if (!labels || !values) {
      std::free(labels);
      std::free(values);
      return kErrNoMemory;
    }
    for (int i = 0; i < n; ++i) values[i] = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
      std::string t;
      if (!in.str(t, 198, end)) {
        code = kXShort;
        break;
      }
      double f = 0;
      char w1[200] = "", w2[200] = "";
      // Reverses the writer's text: "512 A1 (imaginary)" gives three items and -512, "512 A1"
      // gives two and 512. The width 199 leaves room for the zero byte in each buffer.
      const int got = std::sscanf(t.c_str(), "%lf %199s %199s", &f, w1, w2);
      values[i] = got == 3 ? -f : f;
      labels[i] = ::strdup((" " + std::string(w1) + " ").c_str());
    }
    propDeclareString(molProps(m), "FREQ_LAB", n, 1, labels);
    propDeclareValue(molProps(m), "FREQ_VAL", n, 1, values);
    v.modeCount = n;
  } else if (!v.present) {
    v.modeCount = 0;
  }
  int count = 0;
  if (!in.i32(count)) return kXShort;
  if (count > 0) {
    // Checked before the vector is made, so a damaged count cannot ask for huge memory. With 120
    // bytes left at most 10 triples pass.
    if (static_cast<size_t>(count) > (end - std::min(end, in.pos)) / 12) return kXShort;
    std::vector<float> d(static_cast<size_t>(count) * 3);
    for (float& f : d)
      if (!in.f32(f)) return kXShort;
    // Moved in only when every float was read; a short record leaves the earlier displacements.
    v.displacements = std::move(d);
  }
  v.present = code == 0 && n > 0;
  return code;
}

// A SurfacePositive or SurfaceNegative payload, every count checked against the record's bytes:
// strips of at least three vertices whose lengths add up to the vertex count.
int readMesh(In& in, size_t end, surfaces::Mesh& mesh) {
  mesh = {};
  int k = 0, v = 0;
  // The inner std::min makes the remainder 0 when the cursor is already past the end; a plain
  // subtraction would wrap to a huge number.
  if (!in.i32(k) || k < 0 || static_cast<size_t>(k) > (end - std::min(end, in.pos)) / 4) return kXShort;
  std::vector<int32_t> lengths(static_cast<size_t>(k));
  // 64 bits, since int lengths taken from a file could overflow an int sum before it is compared.
  int64_t sum = 0;
  for (int32_t& n : lengths) {
    if (!in.i32(n) || n < 3) return kXShort;
    sum += n;
  }
  // 24 bytes is six floats. Strips of 4 and 3 need a vertex count of 7 and 168 bytes.
  if (!in.i32(v) || v < 0 || sum != v || static_cast<size_t>(v) > (end - std::min(end, in.pos)) / 24) return kXShort;
  std::vector<surfaces::Point> points(static_cast<size_t>(v));
  for (surfaces::Point& p : points)
    for (float* f : {&p.x, &p.y, &p.z, &p.nx, &p.ny, &p.nz})
      if (!in.f32(*f)) return kXShort;
  // The mesh is filled only here, so a failure above leaves it empty rather than half read.
  mesh.stripLengths = std::move(lengths);
  mesh.vertices = std::move(points);
  return 0;
}

// The frame's surfaces as the records give them: the header makes the record and its entity, the
// data records that follow fill it.
struct FrameSurfaces {
  surfaces::Entity* entity = nullptr;  // of the last header
  // waiting is true from a header to the first data record after it; positiveSeen is kept for the
  // whole frame, not per surface.
  bool waiting = false, positiveSeen = false;
  // Borrowed pointers, used again by finish(), so the entities must live until then.
  std::vector<surfaces::Entity*> made;
  int header(In& in, size_t end, MolDoc& doc) {
    // Two headers without data between them are out of order.
    if (waiting) return kXOrder;
    int version = 0;
    std::string text;
    if (!in.i32(version)) return kXShort;
    if (!in.str(text, 1023, end)) return kXShort;
    // The cast keeps bytes above 127 from reaching tolower as negative numbers, which it does not
    // accept.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int mode = 0, shown = 0, mapped = 0, setting = 0, reserved = 0;
    float low = 0, high = 0;
    if (!in.i32(mode) || !in.i32(shown) || !in.i32(mapped) || !in.i32(setting) || !in.i32(reserved) || !in.f32(low) ||
        !in.f32(high))
      return kXShort;
    std::string request = text;
    surfaces::cutStatusWord(request);
    surfaces::Entity* e = surfaces::addEntity(doc.surfaces, surfaces::descriptionFromRequest(request, "surface"), {text});
    if (!e) return kXShort;
    // 4 is what writeSurfaces writes for see-through modes; 1 and 2 are kept, and other numbers
    // become solid.
    e->displayMode = mode == 4 ? surfaces::kModeSeeThrough : (mode <= 2 && mode > 0) ? mode : surfaces::kModeSolid;
    surfaces::setEntityItem(*e, "DMODE=", std::to_string(e->displayMode));
    if (shown) e->displayState = 1;
    // An unmapped surface gets state 0, except that a negative state is left as it was.
    e->mapState = mapped ? 1 : (e->mapState >= 0 ? 0 : e->mapState);
    surfaces::setRangeItem(*e, low, high);
    if (surfaces::Surface* s = e->firstSurface()) s->isoValue = surfaces::noValue(), s->rangeLow = low, s->rangeHigh = high;
    entity = e;
    waiting = true;
    made.push_back(e);
    return 0;
  }
  int data(In& in, size_t end, int id) {
    if (id == kXSurfacePositive) positiveSeen = true;
    surfaces::Surface* s = entity ? entity->firstSurface() : nullptr;
    // Data without a header is ignored and not an error; readFrame moves the cursor past the
    // record.
    if (!s) return 0;
    waiting = false;
    int code = 0;
    if (id == kXSurfaceValues) {
      entity->mapState = 1;  // coloured by property
      int c = 0;
      if (!in.i32(c) || c < 0 || static_cast<size_t>(c) > (end - std::min(end, in.pos)) / 4) return kXShort;
      std::vector<float> values(static_cast<size_t>(c));
      for (float& f : values)
        if (!in.f32(f)) return kXShort;
      // The positive mesh must already be read for this comparison, so the values record has to
      // follow it. A count of 0 passes and leaves the surface without values.
      if (c > 0 && values.size() != s->mesh[0].vertices.size()) code = kXShort;
      else s->values = std::move(values);
    } else {
      code = readMesh(in, end, s->mesh[id == kXSurfacePositive ? 0 : 1]);
    }
    // A surface whose data failed is hidden and its mesh released, so finish() does not set it up
    // with half its data.
    if (code) {
      surfaces::releaseMesh(*s, false);
      entity->displayState = 0;
    }
    return code;
  }
  // Shown surfaces with their meshes are set up for showing.
  void finish() {
    for (surfaces::Entity* e : made) {
      surfaces::Surface* s = e->firstSurface();
      if (!s || !s->hasMesh() || e->displayState != 1 || !positiveSeen) {
        if (e->displayState == 1) e->displayState = 0;
        continue;
      }
      surfaces::prepareShown(*e);
      surfaces::setEntityItem(*e, "DISP=", "1");
      if (e->mapState == 1) surfaces::setEntityItem(*e, "PDISP=", "1");
    }
  }
};

// Makes the frame's atoms first, then lets the inner records fill them in, and adds the bonds
// last. The geometry flag is only ever set here, so one good frame is enough for the whole file.
int readFrame(In& in, ListDoc& list, bool& geometry) {
  int length = 0, number = 0, atoms = 0, surfaces = 0;
  const size_t lengthAt = in.pos;
  if (!in.i32(length) || !in.i32(number)) return kXShort;
  // The length counts from behind its own four bytes. A negative one counts as 0, and one reaching
  // past the file is cut to the file's size.
  const size_t end = std::min(in.b.size(), lengthAt + 4 + static_cast<size_t>(std::max(length, 0)));
  // Frame numbers are bounded by the frames the rest of the file could hold.
  const size_t room = in.b.size() / kFrameMinimum + 1;
  if (number < 1 || static_cast<size_t>(number) > list.molecules.size() + room) {
    in.pos = end;
    return kXShort;
  }
  // Frames may come with gaps: number 3 in an empty list makes three molecules, and the first two
  // wait for their own frames.
  while (list.molecules.size() < static_cast<size_t>(number))
    if (!list.Add()) return kErrNoMemory;
  MolDoc& doc = *list.molecules[static_cast<size_t>(number - 1)];
  MoleculeRecord* m = doc.molecule();
  if (!in.i32(atoms)) return kXShort;
  if (!in.i32(surfaces)) return kXFailed;
  for (float& f : m->orientation)
    if (!in.f32(f)) return kXShort;
  std::string name;
  if (!in.str(name, 1023, end)) return kXShort;
  SetMoleculeName(m, name.c_str());
  // Atoms are bounded by what the frame's bytes could describe.
  if (atoms < 0 || static_cast<size_t>(atoms) > (end - std::min(end, in.pos)) / 32) {
    in.pos = end;
    return kXShort;
  }
  std::memcpy(m->kind, kKindExchange, 4);
  for (int i = 0; i < atoms; ++i)
    if (!insertAtom(m, nullptr, 0, 0, 0, 0, 0, 0)) return kErrNoMemory;
  StructureRecord* s = m->mainStructure;
  bool atomsRead = false, openList = false;
  int code = 0;
  FrameSurfaces frameSurfaces;
  // Kept until the loop is over, since an archive text can replace the centres that the bonds
  // would point to.
  std::vector<std::array<int, 3>> bonds;
  // The first code wins; later ones do not replace it.
  auto note = [&](int c) {
    if (!code) code = c;
  };
  while (in.pos < end) {
    const size_t at = in.pos;
    int id = -1;
    if (!in.nextId(id)) break;
    if (in.pos > end) {
      in.pos = at;
      break;
    }
    if (id >= 0 && id <= 3) {
      in.pos -= 8;
      break;
    }
    int len = 0;
    if (!in.i32(len) || len < 0) {
      note(kXShort);
      break;
    }
    // An inner record cannot reach past its frame, whatever length it states.
    const size_t recEnd = std::min(end, in.pos + static_cast<size_t>(len));
    switch (id) {
      case kXAtoms:
        if (static_cast<size_t>(len) != 32 * static_cast<size_t>(atoms)) {
          note(kXShort);
          break;
        }
        for (int i = 0; i < atoms; ++i) {
          CenterRecord* a = s->centers[i];
          // Into the atom only when whole: a record cut short leaves the atom as it was made.
          int element = 0, hybrid = 0;
          double x = 0, y = 0, z = 0;
          if (!in.i32(element) || !in.i32(hybrid) || !in.f64(x) || !in.f64(y) || !in.f64(z)) {
            note(kXShort);
            break;
          }
          // A coordinate that is not a number refuses the file: the frame would pass for a
          // molecule it is not.
          if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            alert(list.host,
                  "Frame " + std::to_string(number) + ", atom " + std::to_string(i + 1) + ": " +
                      StatusText(kErrBadCoordinate) + ".",
                  "", 2);
            return kErrBadCoordinate;
          }
          a->atomicNumber = element;
          // A hybridisation outside the model's 0..7 is none (the writers negate it).
          a->hybrid = hybrid < 0 || hybrid > 7 ? 0 : hybrid;
          a->x = x;
          a->y = y;
          a->z = z;
          a->scratchIndex = i;
          for (void*& c : a->charges) c = nullptr;
        }
        // A code noted earlier in the frame also keeps this false, not just a short atom record.
        atomsRead = code == 0;
        break;
      case kXBonds: {
        int count = 0;
        // Four bytes of count and 12 per bond: two bonds need a length of 28.
        if (len < 4 || !in.i32(count) || count < 0 || static_cast<size_t>(len - 4) != 12 * static_cast<size_t>(count)) {
          note(kXShort);
          break;
        }
        for (int i = 0; i < count; ++i) {
          std::array<int, 3> b{};
          if (!in.i32(b[0]) || !in.i32(b[1]) || !in.i32(b[2])) {
            note(kXShort);
            break;
          }
          bonds.push_back(b);
        }
        break;
      }
      case kXCharges:
        if (!atomsRead) {
          molecule::AlertsRef(list.alerts).alert("Must read Geometry before reading charges.", 2, 0);
          note(kXOrder);
          continue;  // the payload is passed over by the marker search
        }
        if (static_cast<size_t>(len) != 12 * static_cast<size_t>(atoms)) {
          note(kXShort);
          break;
        }
        for (int i = 0; i < atoms; ++i)
          for (int k = 0; k < 3; ++k) {
            float f;
            uint32_t bits;
            if (!in.f32(f)) break;
            std::memcpy(&bits, &f, 4);
            // The pattern is compared as bits because a NaN is unequal even to itself. Missing
            // charges add no property, and k is the same kind that chargeOf was given.
            if (bits != kMissingFloat && !std::isnan(f)) addChargeProperty(s->centers[i], f, k);
          }
        break;
      case kXLabels:
        if (!atomsRead) {
          molecule::AlertsRef(list.alerts).alert("Must read Geometry before reading labels.", 2, 0);
          note(kXOrder);
          continue;
        }
        for (int i = 0; i < atoms; ++i) {
          std::string l;
          if (!in.str(l, 1023, recEnd)) break;
          // The centre owns its label, so the old one is freed before it is replaced.
          std::free(s->centers[i]->label);
          s->centers[i]->label = l.empty() ? nullptr : ::strdup(l.c_str());
        }
        break;
      case kXEnergy: {
        if (len <= 15) {
          note(kXShort);
          break;
        }
        double e1 = 0, e2 = 0;
        std::string text;
        in.f64(e1);
        in.f64(e2);
        in.str(text, 1023, recEnd);
        freeEnergy(m);
        EnergyRecord* r1 = NewEnergy(m);
        if (!r1) {
          note(kXNoMemory);
          break;
        }
        r1->energy = e1;
        // Both a zero and the writer's NaN mean that there is no second energy.
        if (std::fabs(e2) > 1e-9) {
          if (EnergyRecord* r2 = NewEnergy(m)) r2->energy = e2;
        }
        std::string word, method, basis;
        {
          char w[3][256] = {"", "", ""};
          std::sscanf(text.c_str(), "%255s %255s %255s", w[0], w[1], w[2]);
          // sscanf skips leading blanks, so " HF 6-31G" would put HF in the place of the class
          // word. The second scan moves the two words to method and basis.
          if (text.rfind(' ', 0) == 0) {
            // No class word: the text starts with the blank.
            std::sscanf(text.c_str(), "%255s %255s", w[1], w[2]);
            w[0][0] = 0;
          }
          word = w[0], method = w[1], basis = w[2];
        }
        if (word.find("DensityFunctional") != std::string::npos) doc.setup.methodFamily = "Density-Functional";
        else if (word.find("Mechanics") != std::string::npos) doc.setup.methodFamily = "Molecular Mechanics";
        else if (word.find("AbInitio") != std::string::npos) doc.setup.methodFamily = "Hartree-Fock";
        else doc.setup.methodFamily = "Semi-Empirical";
        for (EnergyRecord* e = m->energies; e; e = e->next)
          SetupEnergyUnits(doc.setup.methodFamily.c_str(), method.c_str(), basis.c_str(), e);
        break;
      }
      case kXUserEnergy: {
        double e = 0;
        if (len <= 7 || !in.f64(e)) {
          note(kXShort);
          break;
        }
        if (EnergyRecord* r = NewEnergy(m)) {
          r->energy = e;
          SetupEnergyUnits("user-defined", "", "user-defined", r);
        }
        break;
      }
      case kXDipole:
        // A vector is 24 bytes. The dipole is marked present only after all three components were
        // read.
        if (len > 23) {
          DipoleRec& d = doc.results.dipole;
          if (!in.f64(d.vector[0]) || !in.f64(d.vector[1]) || !in.f64(d.vector[2])) {
            note(kXShort);
            break;
          }
          d.present = true;
          PropLoadDipoleOrientMatrix(doc.results);
        }
        break;
      case kXFrameVibrations:
        if (len > 3) readVibrations(in, recEnd, doc);
        break;
      case kXArchiveText:
        if (len > 0) {
          std::string t;
          if (in.str(t, static_cast<size_t>(len - 1), recEnd)) {
            std::string saved;
            readArchive(doc, t.c_str(), saved, 0);
            // An archive that disagrees with the atoms is discarded by rebuilding the molecule:
            // its centres are new ones, and a rebuild short of the frame's atoms ends the frame.
            s = m->mainStructure;
            if (!s || s->centerCount < atoms) {
              note(kXFailed);
              in.pos = end;
              frameSurfaces.finish();
              return code;
            }
          }
        }
        break;
      case kXOpenValences: {
        int count = 0;
        openList = true;
        if (len < 4 || !in.i32(count) || count < 0 || static_cast<size_t>(len - 4) != 4 * static_cast<size_t>(count)) break;
        for (int i = 0; i < count; ++i) {
          int n = 0;
          // Atoms are counted from 1 here, while bonds count from 0. The first number outside the
          // frame ends the list.
          if (!in.i32(n) || n < 1 || n > atoms) break;
          CenterRecord* a = s->centers[n - 1];
          if (a->atomicNumber <= 1) a->flags |= kCenterOpenValence;
        }
        break;
      }
      case kXFrameComment:
        break;
      case kXSurfaceHeader:
        note(frameSurfaces.header(in, recEnd, doc));
        break;
      case kXSurfacePositive:
      case kXSurfaceNegative:
      case kXSurfaceValues:
        note(frameSurfaces.data(in, recEnd, id));
        break;
      default:
        break;  // unknown ids are skipped by length
    }
    if (in.pos < recEnd && (id == kXAtoms || id == kXDipole)) note(kXLeftOver);
    // Goes on at the record's end even if the payload was refused or only partly read; std::max
    // keeps the cursor from moving backwards.
    in.pos = std::max(in.pos, recEnd);
  }
  in.pos = std::max(in.pos, std::min(end, in.b.size()));
  frameSurfaces.finish();
  // Without atoms the first noted code is returned. With them the frame returns 0 even if another
  // record was short, unless a bond cannot be inserted.
  if (!atomsRead) return code;
  geometry = true;
  // Bonds name atoms by position: one outside the frame's atoms is refused.
  for (const auto& b : bonds) {
    // With 3 atoms the ends must be 0 to 2; a bond from an atom to itself is left out too.
    if (b[0] < 0 || b[0] >= atoms || b[1] < 0 || b[1] >= atoms || b[0] == b[1]) {
      note(kXShort);
      continue;
    }
    if (!insertLink(m, s->centers[b[0]], s->centers[b[1]], b[2])) return -1;
  }
  (void)openList;
  orientLinks(s);
  fillLabels(s);
  return 0;
}

}  // namespace

// Builds everything in memory and hands it over only on success, so on kXNoData the caller's bytes
// are unchanged.
int ComposeExchangeFile(const ListDoc& list, std::string& bytes) {
  Out o;
  o.b = "Qani";
  o.i32(1);
  size_t r = o.open(kXListInfo);
  const StructureRecord* first = nullptr;
  for (const auto& d : list.molecules)
    if (d->molecule() && d->molecule()->mainStructure) {
      first = d->molecule()->mainStructure;
      break;
    }
  // The file has one set of display settings: those of the first molecule with a structure, or the
  // list's own if there is none.
  const DisplaySettings ds = first ? first->display : list.display;
  o.i32(ds.model);
  o.i32(ds.showHydrogens);
  o.i32(ds.showLabels);
  for (float f : list.rotation) o.f32(f);
  o.str(list.name);
  o.close(r);
  r = o.open(kXComment);
  o.str("");
  o.close(r);
  int frames = 0;
  for (const auto& d : list.molecules) {
    MoleculeRecord* m = d->molecule();
    // Empty molecules are passed over without using a number, so in a list of three with an empty
    // second one the third is written as frame 2.
    if (!m || !m->mainStructure || m->mainStructure->centerCount == 0) continue;
    writeFrame(o, *d, ++frames);
  }
  if (frames == 0) {
    alert(list.host, "Unable to find required molecule data to write a valid Quorvel Exchange file.", "", 2);
    return kXNoData;
  }
  bytes = std::move(o.b);
  return 0;
}

int SaveExchangeContainer(const ListDoc& list, const std::string& path) {
  std::string bytes;
  // The file is not touched until the bytes are complete.
  if (int r = ComposeExchangeFile(list, bytes)) return r;
  return posix::replaceFile(path, bytes) == 0 ? 0 : kErrWrite;
}

int ReadExchangeData(const std::string& bytes, ListDoc& list) {
  In in{bytes};
  uint32_t kind = 0;
  int version = 0;
  if (!in.u32(kind)) {
    alert(list.host, "Unable to read type information in Quorvel Exchange file", "", 2);
    return kXWriteFailed;
  }
  if (!in.i32(version)) {
    alert(list.host, "Unable to read version of Quorvel Exchange file", "", 2);
    return kXWriteFailed;
  }
  if (version != 1) {
    alert(list.host,
          "This version of Quorvel Kestrin Edition cannot read this version of the Quorvel Exchange file.",
          "", 2);
    return kXVersion;
  }
  // The display settings of this file only.
  DisplaySettings model{};
  int result = 0, last = 0;
  bool geometry = false;
  int id = 0;
  while (in.left() > 0 && in.nextId(id)) {
    int code = 0;
    if (id == kXListInfo) {
      int len = 0;
      if (!in.i32(len)) code = kXFailed;
      const size_t end = std::min(bytes.size(), in.pos + static_cast<size_t>(std::max(len, 0)));
      // len counts down the bytes left, so a record that ends early leaves the later settings at
      // zero.
      if (!code && len > 4) in.i32(model.model), len -= 4;
      if (!code && len > 4) in.i32(model.showHydrogens), len -= 4;
      if (!code && len > 4) in.i32(model.showLabels), len -= 4;
      if (!code && len > 0) {
        for (float& f : list.rotation)
          if (!in.f32(f)) code = kXFailed;
      }
      std::string name;
      if (!code && in.str(name, 126, end)) list.name = name;
      if (in.pos < end) code = kXLeftOver;
      in.pos = std::max(in.pos, end);
      if (code) alert(list.host, "Error while reading molecule info in Quorvel Exchange file.", "", 2);
    } else if (id == kXComment) {
      int len = 0;
      if (!in.i32(len) || len < 0) code = kXShort;
      else in.pos = std::min(bytes.size(), in.pos + static_cast<size_t>(len));
    } else if (id == kXVibrations) {
      int len = 0;
      if (!in.i32(len) || len <= 3) code = kXShort;
      else {
        // Vibrations at file level belong to the first molecule, which is made if no frame has
        // come yet.
        if (list.molecules.empty()) list.Add();
        const size_t end = std::min(bytes.size(), in.pos + static_cast<size_t>(len));
        code = readVibrations(in, end, *list.molecules[0]);
        in.pos = std::max(in.pos, end);
      }
      if (code)
        alert(list.host, "Error while reading vibration record info in Quorvel Exchange file.", "", 2);
    } else if (id == kXFrame) {
      code = readFrame(in, list, geometry);
      if (code) alert(list.host, "Error while reading frame record info in Quorvel Exchange file.", "", 2);
    } else {
      int len = 0;
      if (!in.i32(len) || len < 0) code = kXShort;
      else in.pos = std::min(bytes.size(), in.pos + static_cast<size_t>(len));
    }
    last = code;
    // The first error is kept for the caller and reading goes on with the next record; only
    // kXFailed stops it.
    if (code && !result) result = code;
    if (code == kXFailed) break;
  }
  if (in.left() == 0 && !geometry && !last && !result) last = kXShort;  // the end met while skipping
  // One frame with atoms makes the list usable, so it is completed even if other records failed,
  // and the first error is still returned.
  if (geometry) {
    list.display = model;
    for (auto& d : list.molecules) {
      StructureRecord* s = d->molecule()->mainStructure;
      if (!s) continue;
      s->display.model = model.model;
      s->display.showLabels = model.showLabels;
      s->display.showHydrogens = model.showHydrogens;
      s->display.modelOptions = 0;
      s->display.showHydrogenBonds = 0;
      for (int i = 0; i < s->centerCount; ++i) {
        CenterRecord* a = s->centers[i];
        a->model = -1;
        // Shows or hides the label as the file says and makes the atom visible; other bits, such
        // as kCenterOpenValence, are kept.
        a->flags = (a->flags & ~kCenterShowLabel) | (model.showLabels ? kCenterShowLabel : 0u) | kCenterVisible;
        a->fragment = s;
      }
      loadVDWRadius(s);
      s->needsRebuild = 1;
    }
    declareNamed(list);
    return result;
  }
  if (last && !result) result = last;
  // No geometry and no error still means that nothing was loaded, so 0 is never returned from
  // here.
  if (!result) {
    alert(list.host, "Unable to find required data in Quorvel Exchange file.", "", 2);
    result = kXFailed;
  }
  return result;
}

int ReadExchangeFile(const std::string& path, ListDoc& list) {
  CStream st;
  if (int r = st.OpenFile(path)) return r;
  return ReadExchangeData(st.Text(), list);
}

}  // namespace qv::documents

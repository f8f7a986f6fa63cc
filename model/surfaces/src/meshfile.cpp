/*
 * Turns stored mesh and grid data into the surfaces, adjustable surfaces and slices of a
 * SurfaceSet. The bytes come from base64 text inside a molecule file, decoded into a temporary
 * file first, or from a named data file; the wanted range is then read into memory and parsed
 * through a cursor. loadShownEntities drives the work: it calls loadEntityData for the entities on
 * display, which chooses mesh or grid loading by kind. A failed mesh parse leaves the surface with
 * its mesh released. A grid whose useCount is above zero is linked again without being read again.
 */
#include "qv/surfaces/meshfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "qv/graphfiles/graphfiles.h"
#include "qv/molecule/codes.h"
#include "qv/molfile/base64.h"
#include "qv/posix/posix.h"
#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

namespace qv::surfaces {
namespace {

// A big-endian cursor over bytes (the graph files' byte order); callers check has() first.
struct Cursor {
  // Borrowed, not owned: the buffer must outlive the cursor. As long as each read follows a has()
  // check, at stays within size and left() cannot wrap below zero.
  const unsigned char* data;
  size_t size, at = 0;
  size_t left() const { return size - at; }
  // Takes 64 bits so that callers can multiply a 32-bit count by a record size without wrapping,
  // and compares with what is left instead of adding to at.
  bool has(uint64_t bytes) const { return bytes <= left(); }
  int32_t i32() {
    const int32_t v = graphfiles::getInt32(data + at);
    at += 4;
    return v;
  }
  float f32() {
    const float v = graphfiles::getFloat32(data + at);
    at += 4;
    return v;
  }
};

// The pattern must hold exactly one %lld conversion. Text beyond 255 characters is cut off.
std::string fmt(const char* pattern, long long a) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, a);
  return buf;
}
// As fmt, but the pattern must hold exactly two %lld conversions.
std::string fmt2(const char* pattern, long long a, long long b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

// One mesh part of a block: the mesh field, the vertex count, positions and normals. The field is
// either the strip lengths, vertices following strip after strip (every length 3 or more, the
// lengths adding up to the vertex count), or the graphics back end's indexed strips (each strip
// its length and that many vertex numbers), which are laid out strip after strip here. map gets
// the vertex number of each laid-out vertex for indexed fields (empty otherwise), so values follow.
int readMeshPart(Cursor& c, Mesh& mesh, int32_t fieldLength, std::vector<int32_t>& map, int64_t& fileVertices, bool second,
                 std::string& message) {
  const char* pre = second ? "MO " : "";
  map.clear();
  if (fieldLength < 0) {
    message = fmt(second ? "MO triangle count %lld is negative" : "strip count %lld is negative", fieldLength);
    return kReadFormat;
  }
  // Checked before the vector is made, so a damaged count of 2000000000 with a few bytes left ends
  // as incomplete data instead of a request for 8 GB.
  if (!c.has(uint64_t(fieldLength) * 4)) return kReadIncomplete;
  std::vector<int32_t> field(static_cast<size_t>(fieldLength));
  for (int32_t& f : field) f = c.i32();
  if (!c.has(4)) return kReadIncomplete;
  const int32_t m = c.i32();
  // Counted as the file counts, which for indexed strips differs from the number of vertices laid
  // out. parseSurfaceFile needs this number to know how many values follow.
  fileVertices = m;
  if (m < 0) {
    message = std::string(pre) + fmt("vertex count %lld is negative", m);
    return kReadFormat;
  }
  // A field of lengths only (every entry 3 or more) is read flat; vertex numbers 0 to 2, which an
  // indexed field refers to, make it indexed.
  const bool flat = std::all_of(field.begin(), field.end(), [](int32_t v) { return v >= 3; });
  // Filled for indexed strips only; flat ones reuse the field itself. For example the field 4 0 1
  // 2 3 holds entries below 3, so it is indexed and gives one strip of length 4 and the map 0 1 2
  // 3.
  std::vector<int32_t> lengths;
  if (flat) {
    int64_t sum = 0;
    // The sum has 64 bits because many large 32-bit lengths could overflow a 32-bit one before the
    // comparison with m.
    for (int32_t len : field) sum += len;
    if (sum != m) {
      message = std::string(pre) + fmt2("strip lengths sum to %lld, not the %lld vertices of the block", sum, m);
      return kReadFormat;
    }
  } else {
    // Indexed strips: every number within the vertices, the field used up exactly.
    map.reserve(field.size());
    size_t i = 0;
    while (i < field.size()) {
      const int32_t len = field[i++];
      // The test for less than 3 comes first, so a negative length never reaches the unsigned
      // cast. With the field 4 0 1 2, i is 1 after the length is taken, 3 entries remain, and 4 >
      // 3 means the strip runs past the end.
      if (len < 3 || uint64_t(len) > field.size() - i) {
        message = std::string(pre) + fmt("strip length %lld is below 3", len);
        if (len >= 3) message = std::string(pre) + fmt("strip of %lld vertices runs past the mesh field", len);
        map.clear();
        return kReadFormat;
      }
      for (int32_t k = 0; k < len; ++k, ++i) {
        if (field[i] < 0 || field[i] >= m) {
          message = std::string(pre) + fmt2("vertex number %lld is outside the %lld vertices of the block", field[i], m);
          map.clear();
          return kReadFormat;
        }
        map.push_back(field[i]);
      }
      lengths.push_back(len);
    }
  }
  // A vertex takes 24 bytes: three floats of position and three of normal.
  if (!c.has(uint64_t(m) * 24)) return kReadIncomplete;
  std::vector<Point> points(static_cast<size_t>(m));
  // All positions come first in the file and all normals after them, so two passes are needed and
  // their order matters.
  for (Point& p : points) p.x = c.f32(), p.y = c.f32(), p.z = c.f32();
  for (Point& p : points) p.nx = c.f32(), p.ny = c.f32(), p.nz = c.f32();
  for (size_t k = 0; k < points.size(); ++k) {
    Point& p = points[k];
    // A vertex that is no point has no place on the screen, nor an area or volume to add.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      // Vertices are numbered from 1 in this message, while k counts from 0.
      message = std::string(pre) + fmt("vertex %lld is not a finite point", static_cast<long long>(k + 1));
      return kReadFormat;
    }
    // A damaged normal only shades: the zero vector, as the graphics back end writes a missing one.
    if (!std::isfinite(p.nx) || !std::isfinite(p.ny) || !std::isfinite(p.nz)) p.nx = p.ny = p.nz = 0;
  }
  // Blocks append to one mesh, so this block's vertices begin at base. Nothing before this point
  // has changed the mesh, so a block refused above adds nothing to it.
  const size_t base = mesh.vertices.size();
  if (mesh.firstSame.size() != base) mesh.firstSame.clear();  // only for meshes read whole from files
  // firstSame is extended only while it has one entry for each earlier vertex and the new indexes
  // fit in 32 bits. The larger of m and the map size covers both layouts.
  const bool same =
      mesh.firstSame.size() == base && base + std::max(size_t(m), map.size()) < size_t(INT32_MAX);
  if (flat) {
    mesh.stripLengths.insert(mesh.stripLengths.end(), field.begin(), field.end());
    mesh.vertices.insert(mesh.vertices.end(), points.begin(), points.end());
    if (same)
      for (size_t k = 0; k < points.size(); ++k) mesh.firstSame.push_back(int32_t(base + k));
  } else {
    mesh.stripLengths.insert(mesh.stripLengths.end(), lengths.begin(), lengths.end());
    mesh.vertices.reserve(base + map.size());
    // A vertex used by several strips is copied once for each use, so the laid-out strips need no
    // index any more.
    for (int32_t v : map) mesh.vertices.push_back(points[size_t(v)]);
    if (same) {
      // first holds, for each vertex number of the file, the laid-out index of its first use. With
      // base 10 and the map 0 1 2 2 1 3, firstSame gets 10 11 12 12 11 15.
      std::vector<int32_t> first(points.size(), -1);
      mesh.firstSame.reserve(base + map.size());
      for (size_t k = 0; k < map.size(); ++k) {
        int32_t& f = first[size_t(map[k])];
        if (f < 0) f = int32_t(base + k);
        mesh.firstSame.push_back(f);
      }
    }
  }
  // A table shorter than the vertex list would be misread as complete, so it is dropped whole.
  // Later blocks then find the sizes unequal and leave it empty too.
  if (!same) mesh.firstSame.clear();
  return kReadOk;
}

// Strips one after another repeat each shared vertex as exact copies: from base on, each vertex
// names the first of its block with the same bytes (position, normal and value, when given).
void findRepeats(Mesh& mesh, size_t base, const float* values) {
  const size_t n = mesh.vertices.size() - base;
  // The table must have an entry for each vertex, since entries are overwritten in place below.
  // Fewer than two vertices cannot repeat.
  if (mesh.firstSame.size() != mesh.vertices.size() || n < 2) return;
  struct Key {
    uint32_t w[7];
  };
  auto keyOf = [&](size_t k) {
    // Starts as zeros, so without values the last word is the same in each key and does not affect
    // the match.
    Key key{};
    // Bytes are compared, not numbers: 0.0 and -0.0 count as different, and only exact copies are
    // joined.
    std::memcpy(key.w, &mesh.vertices[base + k], sizeof(Point));
    // The value is part of the key, so two vertices at one point with different values stay apart.
    if (values) std::memcpy(&key.w[6], &values[base + k], sizeof(float));
    return key;
  };
  // The slot count is a power of two, so the mask below can replace a division, and at least twice
  // n, so an empty slot always exists and the probing ends. For n = 100 it grows from 16 to 256.
  size_t slots = 16;
  while (slots < 2 * n) slots *= 2;
  std::vector<int32_t> table(slots, -1);
  for (size_t k = 0; k < n; ++k) {
    const Key key = keyOf(k);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : key.w) h = (h ^ w) * 1099511628211ull;
    // Collisions move on to the next slot and wrap at the end of the table. An empty slot proves
    // that the key is new.
    for (size_t at = size_t(h ^ (h >> 29)) & (slots - 1);; at = (at + 1) & (slots - 1)) {
      if (table[at] < 0) {
        // The entry is relative to the block. firstSame is left alone here, because readMeshPart
        // already made each flat vertex name itself.
        table[at] = int32_t(k);
        break;
      }
      const Key other = keyOf(size_t(table[at]));
      if (std::memcmp(key.w, other.w, sizeof key.w) == 0) {
        // Vertices are visited in rising order, so the stored one is the earliest copy. With base
        // 10, if vertex 4 of the block repeats vertex 1, firstSame[14] becomes 11.
        mesh.firstSame[base + k] = int32_t(base) + table[at];
        break;
      }
    }
  }
}

// Joins the type and a non-empty property: "TYPE=density~PROP=potential~" gives "density
// potential". Without an entity the title is empty.
std::string titleOf(const Entity* e) {
  if (!e) return "";
  std::string name = descriptionValue(e->description, "TYPE=").value_or("");
  if (auto p = descriptionValue(e->description, "PROP="); p && !p->empty()) name += " " + *p;
  return name;
}

// Succeeds only if the whole range was read; a short read is a failure. A length of 0 succeeds
// with an empty buffer.
bool readAll(FILE* file, int64_t offset, int64_t length, std::vector<unsigned char>& out) {
  if (length < 0 || ::fseeko(file, offset, SEEK_SET) != 0) return false;
  out.resize(size_t(length));
  return length == 0 || std::fread(out.data(), 1, size_t(length), file) == size_t(length);
}

// The sink is optional: when none is set, the message is dropped.
void alert(const AlertSink& alerts, const std::string& message, const std::string& explanation) {
  if (alerts) alerts(message, explanation);
}

// Handles a failed mesh load in one place: it alerts, releases the mesh and, for bad data,
// invalidates the owning entity and sets *changed, which may be null.
void reportFailure(SurfaceSet& set, Surface& s, int code, const std::string& message, bool* changed) {
  const std::string name = surfaceName(s);
  const std::string head = "Surface \"" + name + "\" couldn't be displayed.";
  // Incomplete data gets a fixed text, because the parser often returns this code with an empty
  // message.
  if (code == kReadIncomplete)
    alert(set.alerts, head,
          "To regenerate this surface, Select Submit from the Setup menu.\n Error type:Incomplete data was "
          "found for surface " +
              name + ".");
  else
    alert(set.alerts, head,
          "To regenerate this surface, Select Submit from the Setup menu.\n Error type:" + message);
  releaseMesh(s, false);
  // Only a file that is wrong invalidates; a failure to get memory leaves data and document alone.
  if (code == kReadFormat || code == kReadIncomplete) {
    // The surface's own entity link comes first; ownerOf is the way to find the entity when that
    // link is null.
    if (Entity* e = s.entity ? s.entity : ownerOf(set, &s, kHostSurface)) invalidateEntity(*e);
    if (changed) *changed = true;
  }
}

}  // namespace

std::string surfaceName(const Surface& s) { return titleOf(s.entity); }

// Reads a 30-byte head, a title, an atom count with 16 bytes an atom, and then blocks up to the
// end. A block is a mesh part followed by its values for "su_march", or by a second mesh part for
// "mo_march". On any result but kReadOk the surface is left without its mesh.
int parseSurfaceFile(Surface& s, const unsigned char* data, size_t size, std::string& message) {
  // The blocks below append to the mesh and the values, so what an earlier load left must go
  // first.
  releaseMesh(s, false);
  Cursor c{data, size};
  message.clear();
  if (!c.has(30)) {
    message = fmt("moldat record incomplete: %lld out of 30 items were read", static_cast<long long>(size));
    return kReadIncomplete;
  }
  const std::string head(reinterpret_cast<const char*>(data), 30);
  const bool twoMeshes = head.compare(0, 8, "mo_march") == 0;
  if (!twoMeshes && head.compare(0, 8, "su_march") != 0) {
    // The name is cut at its first zero byte, so a head that starts with "ab" and zeros is
    // reported as "ab".
    message = "surface of unrecognized type \"" + std::string(head, 0, std::strlen(head.substr(0, 8).c_str())) + "\".";
    return kReadFormat;
  }
  c.at = 30;
  // The letters "PC" after the eight-letter type mean a title of 120 bytes instead of 30. Taking
  // the wrong size would shift everything that follows.
  const size_t title = head.compare(8, 2, "PC") == 0 ? 120 : 30;
  if (!c.has(title)) return kReadIncomplete;
  c.at += title;
  if (!c.has(4)) return kReadIncomplete;
  const int32_t atoms = c.i32();
  if (atoms < 0) {
    message = "number of atoms read error";
    return kReadFormat;
  }
  if (!c.has(uint64_t(atoms) * 16)) return kReadIncomplete;
  // The atom records are stepped over unread; only their number is needed to find the first block.
  c.at += size_t(atoms) * 16;
  // At least one block count must be present. A file that ends right after the atoms is
  // incomplete, not empty.
  if (!c.has(4)) return kReadIncomplete;
  int code = kReadOk;
  try {
    // Ends when fewer than 4 bytes are left, so a tail of 1 to 3 bytes after the last block is
    // ignored.
    while (code == kReadOk && c.has(4)) {
      const int32_t strips = c.i32();
      std::vector<int32_t> map;
      int64_t m = 0;
      const size_t base = s.mesh[0].vertices.size();
      // A count of 0 stands alone: no vertex count and no values follow it. In two-mesh data the
      // count of the second part is still read next.
      if (strips != 0) {
        code = readMeshPart(c, s.mesh[0], strips, map, m, false, message);
        // The block's values, one a vertex as the file counts them, laid out like the vertices.
        if (code == kReadOk && !twoMeshes && m != 0) {
          if (!c.has(uint64_t(m) * 4)) {
            code = kReadIncomplete;
          } else {
            std::vector<float> values(static_cast<size_t>(m));
            for (float& v : values) v = c.f32();
            // An empty map means flat strips, whose values are already in vertex order. Otherwise
            // each value is copied wherever its vertex was, so values and vertices stay in step.
            if (map.empty()) {
              s.values.insert(s.values.end(), values.begin(), values.end());
            } else {
              s.values.reserve(s.values.size() + map.size());
              for (int32_t k : map) s.values.push_back(values[size_t(k)]);
            }
          }
        }
        // Indexed parts already got firstSame from their vertex numbers; only flat ones need the
        // search by bytes. Values join the comparison only when there is one for each vertex so
        // far.
        if (code == kReadOk && map.empty())
          findRepeats(s.mesh[0], base,
                      s.values.size() == s.mesh[0].vertices.size() ? s.values.data() : nullptr);
      }
      if (code == kReadOk && twoMeshes) {
        if (!c.has(4)) code = kReadIncomplete;
        else if (const int32_t s2 = c.i32(); s2 != 0) {
          std::vector<int32_t> map2;
          int64_t m2 = 0;
          const size_t base2 = s.mesh[1].vertices.size();
          code = readMeshPart(c, s.mesh[1], s2, map2, m2, true, message);
          if (code == kReadOk && map2.empty()) findRepeats(s.mesh[1], base2, nullptr);
        }
      }
    }
    // One entry for each laid-out vertex, so it can be sized only after the last block. Two-mesh
    // data carries no values and gets none.
    if (code == kReadOk && !twoMeshes) s.colourIndex.assign(s.mesh[0].vertices.size(), 128);
  } catch (const std::bad_alloc&) {
    // Any of the vectors above can run out of memory; the partly filled mesh is released just
    // below.
    message = "mesh coordinate and normal reallocation failure";
    code = kReadNoMemory;
  }
  if (code != kReadOk) releaseMesh(s, false);
  return code;
}

// Shares the head, title and atom layout with the surface files; then come three divisions, three
// origin coordinates, the step and the values. A failure of any kind returns kReadIncomplete with
// its own message and empties the values.
int parseVolumeFile(Volume& v, const unsigned char* data, size_t size, std::string& message) {
  Cursor c{data, size};
  v.values = {};
  auto fail = [&](const std::string& text) {
    v.values = {};
    message = text;
    return kReadIncomplete;
  };
  if (!c.has(30)) return fail(fmt("Error reading the moldat record. %lld out of 30 items were read.", static_cast<long long>(size)));
  const std::string head(reinterpret_cast<const char*>(data), 30);
  if (head.compare(0, 6, "volume") != 0) return fail("Selected data not volume data.");
  c.at = 30;
  const size_t title = head.compare(8, 2, "PC") == 0 ? 120 : 30;
  if (!c.has(title)) return fail(fmt("Error reading the title record. %lld out of 30 items were read.", static_cast<long long>(c.left())));
  c.at += title;
  if (!c.has(4)) return fail("Error reading the number of atoms.");
  const int32_t atoms = c.i32();
  if (atoms < 0 || !c.has(uint64_t(atoms) * 16)) return fail("Error reading the number of atoms.");
  c.at += size_t(atoms) * 16;
  static const char* const kDivs[] = {"Error reading the divx.", "Error reading the divy.", "Error reading the divz."};
  for (int k = 0; k < 3; ++k) {
    if (!c.has(4)) return fail(kDivs[k]);
    v.divisions[k] = c.i32();
    // Each axis needs at least one sample; zero or less would make the far corner and the count
    // below meaningless.
    if (v.divisions[k] <= 0) return fail(kDivs[k]);
  }
  static const char* const kMins[] = {"Error reading the xmin.", "Error reading the ymin.", "Error reading the zmin."};
  for (int k = 0; k < 3; ++k) {
    if (!c.has(4)) return fail(kMins[k]);
    v.origin[k] = c.f32();
  }
  if (!c.has(4)) return fail("Error reading the resolution.");
  v.step = c.f32();
  // The far corner is the last sample, so there is one step fewer than samples: 5 divisions, a
  // step of 0.5 and an origin of -1 give 4 * 0.5 - 1 = 1.
  for (int k = 0; k < 3; ++k) v.farCorner[k] = std::fma(float(v.divisions[k] - 1), v.step, v.origin[k]);
  // The product grows one axis at a time, so it is checked before it could overflow.
  int64_t count = 1;
  for (int k = 0; k < 3; ++k) {
    count *= v.divisions[k];
    if (count > kMaxGridValues) return fail("Error allocating memory to store the volume data.");
  }
  // Checked before the resize, so memory is requested only for values that the data really holds.
  if (!c.has(uint64_t(count) * 4)) return fail("Error reading the volume value.");
  try {
    v.values.resize(size_t(count));
  } catch (const std::bad_alloc&) {
    return fail("Error allocating memory to store the volume data.");
  }
  for (int64_t i = 0; i < count; ++i) v.values[size_t(i)] = c.f32();
  return kReadOk;
}

// Mode 0 reads the part of the file given by the surface's dataOffset and dataLength; any other
// mode reads the whole file. The file stays open for the caller to close.
int loadSurfaceFile(SurfaceSet& set, Surface& s, FILE* file, int mode, bool* changed) {
  if (!file) return kReadNoFile;
  struct stat st {};
  // Without a file or its size nothing is known about the data, so these returns neither alert nor
  // invalidate.
  if (::fstat(::fileno(file), &st) != 0) return kReadNoFile;
  const int64_t start = mode == 0 ? s.dataOffset : 0;
  const int64_t length = mode == 0 ? s.dataLength : int64_t(st.st_size);
  std::vector<unsigned char> bytes;
  std::string message;
  int code = kReadOk;
  // 30 bytes is the size of the head, so anything shorter cannot be parsed.
  if (start < 0 || length < 30 || int64_t(st.st_size) < start + length) code = kReadIncomplete;
  // A read that fails on a file of the right size is not the data's fault: the alert, nothing more.
  else if (!readAll(file, start, length, bytes)) code = kReadFailed, message = "the data could not be read";
  if (code == kReadOk) code = parseSurfaceFile(s, bytes.data(), bytes.size(), message);
  if (code != kReadOk) {
    reportFailure(set, s, code, message, changed);
    return code;
  }
  computeBounds(s, set.centre);
  return kReadOk;
}

namespace {
// Decodes the record's base64 text into a temporary file.
FILE* decodeToTemp(FILE* molFile, int64_t offset, int64_t length, int& status) {
  // On a null result status says why. On success it is 0 and the caller must close the file, which
  // also removes it.
  status = 0;
  if (::fseeko(molFile, offset, SEEK_SET) != 0) {
    status = molecule::kErrEof;
    return nullptr;
  }
  FILE* tmp = std::tmpfile();
  if (!tmp) {
    status = kReadNoFile;
    return nullptr;
  }
  if (int r = molfile::SpoolB64DataPOSIX(molFile, length, tmp, false)) {
    std::fclose(tmp);
    status = r;
    return nullptr;
  }
  // loadSurfaceFile and loadVolumeFile take the size from fstat, which does not count bytes still
  // in the stdio buffer.
  std::fflush(tmp);
  std::rewind(tmp);
  return tmp;
}
}  // namespace

int loadSurfaceFromMolFile(SurfaceSet& set, Surface& s, FILE* molFile, bool* changed) {
  if (!molFile) return kReadNoFile;
  if (s.dataLength <= 0) return kReadNoData;
  int status = 0;
  FILE* tmp = decodeToTemp(molFile, s.dataOffset, s.dataLength, status);
  if (!tmp) return status;
  // Mode 1, because dataOffset and dataLength describe the base64 text in the molecule file, not
  // the decoded bytes.
  const int r = loadSurfaceFile(set, s, tmp, 1, changed);
  std::fclose(tmp);
  return r;
}

void volumeExtremes(Volume& v) {
  // The limits start crossed, so the first ordinary value replaces both. A grid with no usable
  // value keeps its minimum above its maximum.
  v.minValue = 1e8f, v.maxValue = -1e8f;
  for (float x : v.values) {
    if (isNoValue(x)) continue;
    v.minValue = std::min(v.minValue, x);
    v.maxValue = std::max(v.maxValue, x);
  }
}

// Turns any failure into kReadIncomplete with one alert and no values. The null test must stay
// first in the condition, as fileno needs a real file. The caller closes the file.
int loadVolumeFile(Volume& v, FILE* file, const AlertSink& alerts) {
  std::vector<unsigned char> bytes;
  struct stat st {};
  std::string message;
  int code = kReadOk;
  if (!file || ::fstat(::fileno(file), &st) != 0 || !readAll(file, 0, int64_t(st.st_size), bytes)) {
    code = kReadIncomplete;
    message = "Error reading the moldat record. 0 out of 30 items were read.";
  } else {
    code = parseVolumeFile(v, bytes.data(), bytes.size(), message);
  }
  if (code != kReadOk) {
    v.values = {};
    alert(alerts, message, "");
    return kReadIncomplete;
  }
  return kReadOk;
}

// Checks the arguments and then hands over to decodeToTemp; the caller owns the returned file.
FILE* decodeMolFileData(FILE* molFile, int64_t offset, int64_t length, int& status) {
  status = 0;
  if (!molFile || length <= 0) {
    status = kReadNoData;
    return nullptr;
  }
  return decodeToTemp(molFile, offset, length, status);
}

FILE* openPackageData(const std::string& folder, const std::string& name) {
  std::string path;
  if (posix::confinePath(folder, name, path) != 0) return nullptr;
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "rb");
  // When fdopen fails, the descriptor still belongs to this function. After success, fclose on the
  // stream closes it.
  if (!f) ::close(fd);
  return f;
}

namespace {
// Kind 2 asks the source's own callback, and without one there is no file. Callers deal with kind
// 0 before they get here.
FILE* openData(const DataSource& src, const std::string& name) {
  if (src.kind == 2) return src.open ? src.open(name) : nullptr;
  return openPackageData(src.folder, name);
}
}  // namespace

int loadVolume(SurfaceSet& set, Entity& e, Volume& v, const DataSource& src) {
  // Zero users means that the values have to be read. Otherwise the grid in memory is linked as it
  // is.
  if (v.useCount == 0) {
    int r = 0;
    if (src.kind == 0) {
      if (v.dataLength <= 0) return kReadNoData;
      if (!src.molFile) return kReadNoFile;
      int status = 0;
      FILE* tmp = decodeToTemp(src.molFile, v.dataOffset, v.dataLength, status);
      if (!tmp) return status;
      r = loadVolumeFile(v, tmp, set.alerts);
      std::fclose(tmp);
    } else {
      if (v.dataName.empty()) return kReadNotFound;
      FILE* f = openData(src, v.dataName);
      if (!f) return kReadNotFound;
      r = loadVolumeFile(v, f, set.alerts);
      std::fclose(f);
    }
    // Returns before the count goes up, so the next call tries to read the grid again.
    if (r) return r;
    volumeExtremes(v);
  }
  std::string name;
  findItemValue(v.request, "volume=", name);
  for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto up = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  };
  if (e.kind == kAdjustableSurface) {
    Surface* target = e.firstSurface();
    if (!target) return kReadOk;
    // The grid's name decides its role: with "TYPE=density~PROP=potential~", a request with
    // volume=Density gives the surface grid and volume=potential the property grid. Both sides are
    // in capitals, so case does not matter.
    if (up(descriptionValue(e.description, "TYPE=").value_or("")) == name) target->surfaceGrid = &v;
    else if (up(descriptionValue(e.description, "PROP=").value_or("")) == name) target->propertyGrid = &v;
    else {
      // A grid that fits neither role is not an error. It is released only if nothing else uses
      // it.
      if (v.useCount == 0) releaseVolume(v);
      return kReadOk;
    }
  } else if (e.kind == kSlice) {
    if (!e.hosts.empty() && e.hosts[0].slice) e.hosts[0].slice->volume = &v;
  }
  ++v.useCount;
  return kReadOk;
}

// Chooses by kind: adjustable surfaces keep their grids in the hosts from index 1 on, a slice
// keeps its one grid at index 1, and other kinds load a finished mesh. An entity without hosts
// counts as loaded.
int loadEntityData(SurfaceSet& set, Entity& e, const DataSource& src, bool* changed) {
  if (e.hosts.empty()) return 0;
  if (e.kind == kAdjustableSurface) {
    // The first grid that fails ends the loading, before any surface is cut; grids linked earlier
    // in the loop stay linked.
    for (size_t i = 1; i < e.hosts.size(); ++i)
      if (e.hosts[i].volume)
        if (int r = loadVolume(set, e, *e.hosts[i].volume, src)) return r;
    // The grids are here: cut the surface at its stored iso value.
    if (Surface* s = e.firstSurface(); s && s->surfaceGrid && !isNoValue(s->isoValue))
      makeIsoSurface(e, s->isoValue, set.centre);
    return 0;
  }
  if (e.kind == kSlice) {
    if (e.hosts.size() > 1 && e.hosts[1].volume) return loadVolume(set, e, *e.hosts[1].volume, src);
    return 0;
  }
  Surface* s = e.firstSurface();
  if (!s) return 0;
  int r = 0;
  if (src.kind == 0) {
    r = loadSurfaceFromMolFile(set, *s, src.molFile, changed);
  } else {
    if (s->dataName.empty()) return kReadNotFound;
    FILE* f = openData(src, s->dataName);
    if (!f) return kReadNotFound;
    r = loadSurfaceFile(set, *s, f, 1, changed);
    std::fclose(f);
  }
  // Runs only once the new mesh has been read.
  if (r == 0) applySwap(e);
  return r;
}

}  // namespace qv::surfaces

namespace qv::surfaces {
// One failure does not stop the rest: the entity is taken off display and the loop goes on. The
// result is the code of the first failure, or 0.
int loadShownEntities(SurfaceSet& set, const DataSource& source, bool* changed) {
  int first = 0;
  for (auto& e : set.entities) {
    if (e->displayState != 1) continue;
    int r = loadEntityData(set, *e, source, changed);
    if (r == 0 && e->kind == kSlice) {
      // A slice whose data loaded but which cannot be shown is treated as having no data.
      if (showSlice(*e)) continue;
      r = kReadNoData;
    } else if (r == 0) {
      prepareShown(*e);
      continue;
    }
    // Tested again because the entity was handed to code that can change it; only a state that is
    // still 1 is reset.
    if (e->displayState == 1) e->displayState = 0;
    if (!first) first = r;
  }
  return first;
}
}  // namespace qv::surfaces

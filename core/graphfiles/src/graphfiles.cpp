/*
 * Converts structures for surfaces, surface pairs, volumes, grids and point lists to bytes and
 * back. Each encoder returns an ordered list of pieces tagged with field and part, and join turns
 * that list into the file's content. The binary forms store four-byte numbers high byte first;
 * grids and point lists also have a text form. Each decoder resets its output, then moves through
 * the input in field order, testing counts against the limit and the remaining bytes before it
 * allocates arrays. It stops at the first failure and names the field, so output filled up to that
 * point is partial and belongs to a failed read.
 */
#include "qv/graphfiles/graphfiles.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv::graphfiles {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Field without a name. The final return serves values outside the enumeration. The strings
// are literals, so callers must not free them.
const char* fieldName(Field f) {
  switch (f) {
    case Field::None: return "none";
    case Field::Header: return "header";
    case Field::Title: return "title";
    case Field::AtomCount: return "atom count";
    case Field::AtomNumbers: return "atom numbers";
    case Field::AtomCoordinates: return "atom coordinates";
    case Field::IndexCount: return "index count";
    case Field::MeshList: return "mesh list";
    case Field::PointCount: return "point count";
    case Field::Points: return "points";
    case Field::Normals: return "normals";
    case Field::Values: return "values";
    case Field::CountX: return "x count";
    case Field::CountY: return "y count";
    case Field::CountZ: return "z count";
    case Field::MinimumX: return "x minimum";
    case Field::MinimumY: return "y minimum";
    case Field::MinimumZ: return "z minimum";
    case Field::Step: return "step";
    case Field::GridHeader: return "grid header";
    case Field::PointsX: return "x points";
    case Field::PointsY: return "y points";
    case Field::PointsZ: return "z points";
    case Field::ListPoints: return "list points";
  }
  return "?";
}

const char* errorName(ReadError e) {
  switch (e) {
    case ReadError::None: return "none";
    case ReadError::Short: return "file ends early";
    case ReadError::BadHeader: return "unknown header";
    case ReadError::BadCount: return "bad count";
    case ReadError::TooLarge: return "too many points";
    case ReadError::BadBox: return "minimum not below maximum";
    case ReadError::BadText: return "unreadable line";
    case ReadError::Trailing: return "bytes after the last field";
    case ReadError::BadValue: return "a value that is not a finite number";
  }
  return "?";
}

// The order of the pieces is the order in the file, since nothing but the bytes is written; field
// and part tags are dropped here.
std::string join(const Pieces& pieces) {
  std::string all;
  for (const auto& p : pieces) all += p.bytes;
  return all;
}

// Encoder and decoder both take the word from here, so changing a spelling also makes files with
// the old word unreadable. The two spaces in the PC form of the volume word are part of the
// comparison.
std::string headerWord(Kind kind, bool pcForm) {
  switch (kind) {
    case Kind::Surface: return pcForm ? "su_marchPC" : "su_march";
    case Kind::SurfacePair: return pcForm ? "mo_marchPC" : "mo_march";
    case Kind::Volume: return pcForm ? "volume  PC" : "volume";
  }
  return {};
}

// The 14 characters and 16 spaces make 30, exactly the plain title width, so no zero padding is
// added and the title comes back from a decode unchanged.
std::string plainTitle() { return std::string("This is a test") + std::string(16, ' '); }

int32_t swapInt32(int32_t v) {
  // Shifting happens on the unsigned value because a right shift of a negative int would bring in
  // copies of the sign bit. For example 0x01020304 becomes 0x04030201.
  uint32_t u = static_cast<uint32_t>(v);
  u = (u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24);
  return static_cast<int32_t>(u);
}

float swapFloat32(float v) {
  int32_t i;
  // The bits travel through memcpy because reading a float through an int pointer breaks the
  // aliasing rules. Swapping twice gives back the first value.
  std::memcpy(&i, &v, 4);
  i = swapInt32(i);
  float r;
  std::memcpy(&r, &i, 4);
  return r;
}

// Shifts pick the bytes from the high end down, so the result does not depend on the byte order of
// the host: 3 gives 00 00 00 03 and -2 gives FF FF FF FE.
void putInt32(std::string& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  out.push_back(static_cast<char>(u >> 24));
  out.push_back(static_cast<char>(u >> 16));
  out.push_back(static_cast<char>(u >> 8));
  out.push_back(static_cast<char>(u));
}

void putFloat32(std::string& out, float v) {
  int32_t i;
  // The bit pattern is stored, not a converted number, so 1.0 becomes 3F 80 00 00 and NaN or
  // infinity passes through as well.
  std::memcpy(&i, &v, 4);
  putInt32(out, i);
}

namespace {

// Longer text is cut and shorter text is filled with zero bytes, which keeps later fields at known
// offsets. In a 30-byte header "su_march" is followed by 22 zeros.
std::string fixedWidth(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, '\0');
  return r;
}

void add(Pieces& out, Field f, std::string bytes, int part = 0) {
  out.push_back({f, part, std::move(bytes)});
}

std::string ints(const std::vector<int32_t>& v) {
  std::string s;
  s.reserve(v.size() * 4);
  for (int32_t x : v) putInt32(s, x);
  return s;
}

std::string floats(const float* v, size_t n) {
  std::string s;
  s.reserve(n * 4);
  for (size_t i = 0; i < n; ++i) putFloat32(s, v[i]);
  return s;
}
std::string floats(const std::vector<float>& v) { return floats(v.data(), v.size()); }

std::string oneInt(int32_t v) {
  std::string s;
  putInt32(s, v);
  return s;
}
std::string oneFloat(float v) {
  std::string s;
  putFloat32(s, v);
  return s;
}

// Header, title and atom block shared by the three result files.
void encodeFront(Pieces& out, Kind kind, bool pc, const std::string& title, const AtomBlock& atoms) {
  add(out, Field::Header, fixedWidth(headerWord(kind, pc), kHeaderBytes));
  // The title width depends on the form, and decodeFront picks the same width from the header
  // word, so header and title must be written with the same pc flag.
  add(out, Field::Title, fixedWidth(title, pc ? kPcTitleBytes : kTitleBytes));
  add(out, Field::AtomCount, oneInt(static_cast<int32_t>(atoms.numbers.size())));
  add(out, Field::AtomNumbers, ints(atoms.numbers));
  // The length comes from the atom numbers, so the caller must supply at least three coordinates
  // for each atom number.
  add(out, Field::AtomCoordinates, floats(atoms.coordinates.data(), atoms.numbers.size() * 3));
}

// An incomplete last triple is dropped: 13 stored floats count as 4 points.
size_t pointCountOf(const Mesh& m) { return m.points.size() / 3; }

// Normals beyond those stored are written as zero vectors.
std::string normalsOf(const Mesh& m) {
  const size_t n = pointCountOf(m) * 3;
  std::string s;
  s.reserve(n * 4);
  for (size_t i = 0; i < n; ++i) putFloat32(s, i < m.normals.size() ? m.normals[i] : 0.0f);
  return s;
}

// The format must take three doubles and then an int, in that order, as the arguments are passed
// on unchecked.
std::string printf3(const char* fmt, double a, double b, double c, int n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, n);
  return buf;
}

}  // namespace

Pieces encodeSurface(const SurfaceFile& f) {
  Pieces out;
  encodeFront(out, Kind::Surface, f.pcForm, f.title, f.atoms);
  const Mesh& m = f.mesh;
  // The point count rules the three blocks after it: normals and values are cut or filled with
  // zeros to match n, because the file holds no separate count for them.
  const size_t n = pointCountOf(m);
  add(out, Field::IndexCount, oneInt(static_cast<int32_t>(m.indices.size())));
  add(out, Field::MeshList, ints(m.indices));
  add(out, Field::PointCount, oneInt(static_cast<int32_t>(n)));
  add(out, Field::Points, floats(m.points.data(), n * 3));
  add(out, Field::Normals, normalsOf(m));
  std::string vals;
  for (size_t i = 0; i < n; ++i) putFloat32(vals, i < m.values.size() ? m.values[i] : 0.0f);
  add(out, Field::Values, std::move(vals));
  return out;
}

Pieces encodeSurfacePair(const SurfacePairFile& f) {
  Pieces out;
  encodeFront(out, Kind::SurfacePair, f.pcForm, f.title, f.atoms);
  // The positive part must come first, since the file does not label the parts and the decoder
  // tells them apart by order alone.
  const Mesh* parts[2] = {&f.positive, &f.negative};
  for (int part = 0; part < 2; ++part) {
    const Mesh& m = *parts[part];
    add(out, Field::IndexCount, oneInt(static_cast<int32_t>(m.indices.size())), part);
    // A part without indices ends after its zero count, even if it has points. The decoder skips
    // the same fields, so both sides must keep this rule together.
    if (m.indices.empty()) continue;
    const size_t n = pointCountOf(m);
    add(out, Field::MeshList, ints(m.indices), part);
    add(out, Field::PointCount, oneInt(static_cast<int32_t>(n)), part);
    add(out, Field::Points, floats(m.points.data(), n * 3), part);
    add(out, Field::Normals, normalsOf(m), part);
  }
  return out;
}

Pieces encodeVolume(const VolumeFile& f) {
  Pieces out;
  encodeFront(out, Kind::Volume, f.pcForm, f.title, f.atoms);
  add(out, Field::CountX, oneInt(f.nx));
  add(out, Field::CountY, oneInt(f.ny));
  add(out, Field::CountZ, oneInt(f.nz));
  add(out, Field::MinimumX, oneFloat(f.origin[0]));
  add(out, Field::MinimumY, oneFloat(f.origin[1]));
  add(out, Field::MinimumZ, oneFloat(f.origin[2]));
  add(out, Field::Step, oneFloat(f.step));
  // Values are written as they stand, without filling or cutting. Their number must be nx * ny *
  // nz, or decodeVolume refuses the result as too short or as having trailing bytes.
  add(out, Field::Values, floats(f.values));
  return out;
}

Pieces encodeGrid(const GridFile& g, bool text) {
  Pieces out;
  // Negative counts are raised to zero before the cast, since a negative int turned into size_t
  // would become a huge loop bound.
  const size_t n =
      size_t(std::max(g.count[0], 0)) * size_t(std::max(g.count[1], 0)) * size_t(std::max(g.count[2], 0));
  // Text form: three lines, one for each axis, with minimum, maximum, step and count, then one
  // value to a line. A 2 x 2 x 2 grid gives 3 + 8 = 11 lines.
  if (text) {
    std::string head;
    for (int a = 0; a < 3; ++a)
      head += printf3("%13.7e %13.7e %13.7e %d\n", g.minimum[a], g.maximum[a], g.step[a], g.count[a]);
    add(out, Field::GridHeader, std::move(head));
    std::string vals;
    char buf[48];
    for (size_t i = 0; i < n; ++i) {
      const double v = g.integerValues ? double(i < g.intValues.size() ? g.intValues[i] : 0)
                                       : double(i < g.values.size() ? g.values[i] : 0.0f);
      std::snprintf(buf, sizeof buf, "%13.7e\n", v);
      vals += buf;
    }
    add(out, Field::Values, std::move(vals));
    return out;
  }
  std::string head;
  // Binary form: each axis takes four floats, 16 bytes, so the header is 48 bytes long. The count
  // is converted to a float too, which the decoder relies on.
  for (int a = 0; a < 3; ++a) {
    putFloat32(head, g.minimum[a]);
    putFloat32(head, g.maximum[a]);
    putFloat32(head, g.step[a]);
    putFloat32(head, static_cast<float>(g.count[a]));
  }
  add(out, Field::GridHeader, std::move(head));
  std::string vals;
  vals.reserve(n * 4);
  for (size_t i = 0; i < n; ++i) {
    // Integers fill the same four-byte slots as floats, and no mark in the output tells them
    // apart. decodeGrid reads these slots as floats, so a reader of integer values must know the
    // type from elsewhere.
    if (g.integerValues)
      putInt32(vals, i < g.intValues.size() ? g.intValues[i] : 0);
    else
      putFloat32(vals, i < g.values.size() ? g.values[i] : 0.0f);
  }
  add(out, Field::Values, std::move(vals));
  return out;
}

Pieces encodePointList(const PointListFile& p, bool text) {
  Pieces out;
  // The shortest coordinate array sets the number of points, so lengths 5, 4 and 5 give 4 points
  // and no array is read past its end.
  const size_t n = std::min(p.x.size(), std::min(p.y.size(), p.z.size()));
  // Points beyond the stored values get zero. The hasValues flag is not consulted, so a list
  // without values is written with zeros.
  auto valueAt = [&](size_t i) -> double {
    if (p.integerValues) return i < p.intValues.size() ? p.intValues[i] : 0;
    return i < p.values.size() ? p.values[i] : 0.0f;
  };
  // The text form keeps a point together on one line, while the binary form below writes all x,
  // then all y, all z and all values.
  if (text) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(n));
    add(out, Field::PointCount, buf);
    std::string lines;
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%13.7e %13.7e %13.7e %13.7e\n", double(p.x[i]), double(p.y[i]),
                    double(p.z[i]), valueAt(i));
      lines += buf;
    }
    add(out, Field::ListPoints, std::move(lines));
    return out;
  }
  add(out, Field::PointCount, oneInt(static_cast<int32_t>(n)));
  add(out, Field::PointsX, floats(p.x.data(), n));
  add(out, Field::PointsY, floats(p.y.data(), n));
  add(out, Field::PointsZ, floats(p.z.data(), n));
  std::string vals;
  vals.reserve(n * 4);
  for (size_t i = 0; i < n; ++i) {
    if (p.integerValues)
      putInt32(vals, i < p.intValues.size() ? p.intValues[i] : 0);
    else
      putFloat32(vals, i < p.values.size() ? p.values[i] : 0.0f);
  }
  add(out, Field::Values, std::move(vals));
  return out;
}

// ---- readers ----

namespace {

// A read position over bytes it does not own, so the caller's buffer must outlive it. Keep pos at
// or below the size: left() subtracts unsigned numbers and would wrap to a huge value otherwise.
// The readers keep to this by testing left() before they advance.
struct Cursor {
  std::string_view b;
  size_t pos = 0;
  size_t left() const { return b.size() - pos; }
  const unsigned char* at() const { return reinterpret_cast<const unsigned char*>(b.data()) + pos; }
};

ReadResult fail(ReadError e, Field f, int line = -1) { return ReadResult{e, f, line}; }

bool readInt(Cursor& c, int32_t& v) {
  if (c.left() < 4) return false;
  v = getInt32(c.at());
  c.pos += 4;
  return true;
}

bool readFloats(Cursor& c, size_t n, std::vector<float>& out) {
  // Dividing the bytes left, instead of multiplying n by 4, keeps a large n from overflowing the
  // test. It comes before the resize, so a false count allocates nothing: 10 bytes left hold 2
  // floats, and asking for 3 fails with cursor and output unchanged.
  if (c.left() / 4 < n) return false;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = getFloat32(c.at() + 4 * i);
  c.pos += 4 * n;
  return true;
}

bool readInts(Cursor& c, size_t n, std::vector<int32_t>& out) {
  if (c.left() / 4 < n) return false;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = getInt32(c.at() + 4 * i);
  c.pos += 4 * n;
  return true;
}

// A count read from the file: not negative, within the limit, and `perItem` bytes each must fit
// the bytes left.
ReadResult readCount(Cursor& c, Field f, size_t perItem, const ReadLimits& lim, int32_t& n) {
  if (!readInt(c, n)) return fail(ReadError::Short, f);
  // The sign is tested before the cast, because -1 as an unsigned number would be huge and would
  // be reported as TooLarge.
  if (n < 0) return fail(ReadError::BadCount, f);
  if (uint64_t(n) > lim.maxPoints) return fail(ReadError::TooLarge, f);
  if (perItem && c.left() / perItem < size_t(n)) return fail(ReadError::Short, f);
  return {};
}

// Takes off the padding that fixedWidth added. Zeros inside the text stay, and a field of nothing
// but zeros gives an empty string.
std::string stripZeros(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == '\0') --e;
  return std::string(s.substr(0, e));
}

ReadResult decodeFront(Cursor& c, Kind kind, bool& pc, std::string& title, AtomBlock& atoms,
                       const ReadLimits& lim) {
  if (c.left() < size_t(kHeaderBytes)) return fail(ReadError::Short, Field::Header);
  // The header is taken from the start of the data, not from pos, so this must be the first read
  // on the cursor.
  const std::string head = stripZeros(c.b.substr(0, kHeaderBytes));
  if (head == headerWord(kind, false))
    pc = false;
  else if (head == headerWord(kind, true))
    pc = true;
  else
    return fail(ReadError::BadHeader, Field::Header);
  c.pos += kHeaderBytes;
  // The form found in the header decides how wide the title is; choosing wrongly would shift every
  // field after it.
  const size_t tw = pc ? kPcTitleBytes : kTitleBytes;
  if (c.left() < tw) return fail(ReadError::Short, Field::Title);
  title = stripZeros(c.b.substr(c.pos, tw));
  c.pos += tw;
  int32_t n = 0;
  // An atom takes 16 bytes, 4 for its number and 12 for three coordinates. Testing both together
  // refuses a short file before either array is allocated.
  if (auto r = readCount(c, Field::AtomCount, 16, lim, n); !r) return r;
  if (!readInts(c, size_t(n), atoms.numbers)) return fail(ReadError::Short, Field::AtomNumbers);
  if (!readFloats(c, size_t(n) * 3, atoms.coordinates)) return fail(ReadError::Short, Field::AtomCoordinates);
  return {};
}

// Mesh list, point count, points, normals and (when `values`) values; the index count is read.
ReadResult decodeMeshBody(Cursor& c, int32_t indexCount, Mesh& m, bool values, const ReadLimits& lim,
                          int part) {
  (void)part;
  // The count is in integers, not in strips or triangles, and must already be known to be
  // non-negative because it is cast to size_t. Both callers get it from readCount.
  if (!readInts(c, size_t(indexCount), m.indices)) return fail(ReadError::Short, Field::MeshList);
  int32_t n = 0;
  // A point needs 12 bytes for its position and 12 for its normal, 24 in all, and 4 more when a
  // value follows.
  if (auto r = readCount(c, Field::PointCount, values ? 28 : 24, lim, n); !r) return r;
  if (!readFloats(c, size_t(n) * 3, m.points)) return fail(ReadError::Short, Field::Points);
  if (!readFloats(c, size_t(n) * 3, m.normals)) return fail(ReadError::Short, Field::Normals);
  if (values && !readFloats(c, size_t(n), m.values)) return fail(ReadError::Short, Field::Values);
  return {};
}

// One whitespace-separated number; false when the token is not entirely a finite number.
bool parseNumber(const std::string& tok, double& v) {
  if (tok.empty()) return false;
  // strtod sets errno on a range error but does not clear it on success, so a value left from an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  v = std::strtod(tok.c_str(), &end);
  // The end pointer must reach the terminating zero, which refuses "12x". "1e400" fails on ERANGE,
  // while "nan" and "inf" are accepted by strtod and refused by isfinite.
  return end && *end == '\0' && errno != ERANGE && std::isfinite(v);
}

// Runs of spaces, tabs and commas count as one separator, so "1,,2" gives two tokens and no empty
// one between them.
std::vector<std::string> tokens(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != ',') ++j;
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Splits text into lines at LF, CR, CR-LF and form feed.
std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] != '\n' && s[j] != '\r' && s[j] != '\f') ++j;
    out.push_back(s.substr(i, j - i));
    // CR-LF is taken as one break; without this step each such line would be followed by an empty
    // one, which the point list reader would take for a bad point.
    if (j < s.size() && s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return out;
}

// The numbers of a line: all of them, or false when a token is not a number.
bool lineNumbers(std::string_view line, std::vector<double>& nums) {
  // A blank line leaves nums empty and still succeeds. Grid values may therefore have blank lines
  // between them, while header and point lines are refused by the size tests of their callers.
  nums.clear();
  for (const auto& t : tokens(line)) {
    double v;
    if (!parseNumber(t, v)) return false;
    nums.push_back(v);
  }
  return true;
}

bool isCount(double v, int32_t& n) {
  // The range is tested before the cast, as converting a double outside the int32 range is
  // undefined. 2 passes; 0, -2 and 2.5 do not, and n then keeps its old value.
  if (!std::isfinite(v) || v < 1 || v > 2147483647.0 || v != std::floor(v)) return false;
  n = static_cast<int32_t>(v);
  return true;
}

ReadResult finiteValues(const std::vector<float>& v, Field field) {
  for (float x : v)
    if (!std::isfinite(x)) return fail(ReadError::BadValue, field);
  return {};
}

// Coordinates are tested before values, so the first field with a bad number is the one reported.
// An empty value array passes.
ReadResult finitePoints(const PointListFile& p) {
  if (auto r = finiteValues(p.x, Field::PointsX); !r) return r;
  if (auto r = finiteValues(p.y, Field::PointsY); !r) return r;
  if (auto r = finiteValues(p.z, Field::PointsZ); !r) return r;
  return finiteValues(p.values, Field::Values);
}

ReadResult checkGridCounts(GridFile& g, const ReadLimits& lim) {
  uint64_t total = 1;
  for (int a = 0; a < 3; ++a) {
    if (g.count[a] < 1) return fail(ReadError::BadCount, Field::GridHeader);
    // The limit is tested after each factor, so an oversized product is stopped before the next
    // count multiplies it. With a limit of 100000, a first count of 1000000 fails at once.
    total *= uint64_t(g.count[a]);
    if (total > lim.maxPoints) return fail(ReadError::TooLarge, Field::GridHeader);
  }
  for (int a = 0; a < 3; ++a) {
    // This must precede the comparison below: a NaN minimum compares false with everything and
    // would be reported as BadBox instead of BadCount.
    if (!std::isfinite(g.minimum[a]) || !std::isfinite(g.maximum[a]) || !std::isfinite(g.step[a]))
      return fail(ReadError::BadCount, Field::GridHeader);
    if (!(g.minimum[a] < g.maximum[a])) return fail(ReadError::BadBox, Field::GridHeader);
  }
  return {};
}

}  // namespace

ReadResult decodeSurface(std::string_view bytes, SurfaceFile& out, const ReadLimits& lim) {
  // The reset keeps arrays and flags from an earlier read out of the result when the caller reuses
  // the object.
  out = SurfaceFile{};
  Cursor c{bytes};
  if (auto r = decodeFront(c, Kind::Surface, out.pcForm, out.title, out.atoms, lim); !r) return r;
  int32_t ni = 0;
  if (auto r = readCount(c, Field::IndexCount, 4, lim, ni); !r) return r;
  if (auto r = decodeMeshBody(c, ni, out.mesh, true, lim, 0); !r) return r;
  // The value block is the last field, so the cursor must now stand exactly at the end.
  if (c.left()) return fail(ReadError::Trailing, Field::Values);
  return {};
}

ReadResult decodeSurfacePair(std::string_view bytes, SurfacePairFile& out, const ReadLimits& lim) {
  out = SurfacePairFile{};
  Cursor c{bytes};
  if (auto r = decodeFront(c, Kind::SurfacePair, out.pcForm, out.title, out.atoms, lim); !r) return r;
  Mesh* parts[2] = {&out.positive, &out.negative};
  for (int part = 0; part < 2; ++part) {
    int32_t ni = 0;
    if (auto r = readCount(c, Field::IndexCount, 4, lim, ni); !r) return r;
    // A zero index count is a complete part, so the next four bytes are the other part's count, or
    // the file ends here.
    if (ni == 0) continue;
    if (auto r = decodeMeshBody(c, ni, *parts[part], false, lim, part); !r) return r;
  }
  if (c.left()) return fail(ReadError::Trailing, Field::Normals);
  return {};
}

ReadResult decodeVolume(std::string_view bytes, VolumeFile& out, const ReadLimits& lim) {
  out = VolumeFile{};
  Cursor c{bytes};
  if (auto r = decodeFront(c, Kind::Volume, out.pcForm, out.title, out.atoms, lim); !r) return r;
  int32_t* counts[3] = {&out.nx, &out.ny, &out.nz};
  const Field cf[3] = {Field::CountX, Field::CountY, Field::CountZ};
  uint64_t total = 1;
  for (int a = 0; a < 3; ++a) {
    // readCount is not used because a single axis count says nothing about the bytes needed; the
    // product of all three does, and zero is refused too.
    if (!readInt(c, *counts[a])) return fail(ReadError::Short, cf[a]);
    if (*counts[a] < 1) return fail(ReadError::BadCount, cf[a]);
    total *= uint64_t(*counts[a]);
    if (total > lim.maxPoints) return fail(ReadError::TooLarge, cf[a]);
  }
  const Field mf[3] = {Field::MinimumX, Field::MinimumY, Field::MinimumZ};
  for (int a = 0; a < 3; ++a) {
    if (c.left() < 4) return fail(ReadError::Short, mf[a]);
    out.origin[a] = getFloat32(c.at());
    c.pos += 4;
  }
  if (c.left() < 4) return fail(ReadError::Short, Field::Step);
  out.step = getFloat32(c.at());
  c.pos += 4;
  if (c.left() / 4 < total) return fail(ReadError::Short, Field::Values);
  // The rest must be exactly four bytes a value. For 12 values 48 bytes pass, 52 give a quotient
  // of 13, and 50 give a remainder of 2; both of these are Trailing.
  if (c.left() / 4 > total || c.left() % 4) return fail(ReadError::Trailing, Field::Values);
  // The length is already proven, so the result needs no test. Values are not tested for being
  // finite, and a NaN in a volume is kept.
  readFloats(c, size_t(total), out.values);
  return {};
}

ReadResult decodeGrid(std::string_view bytes, bool text, GridFile& g, const ReadLimits& lim) {
  g = GridFile{};
  if (!text) {
    // 48 bytes are three axes of four floats; the fixed offsets below need this test first.
    if (bytes.size() < 48) return fail(ReadError::Short, Field::GridHeader);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (int a = 0; a < 3; ++a) {
      g.minimum[a] = getFloat32(p + 16 * a);
      g.maximum[a] = getFloat32(p + 16 * a + 4);
      g.step[a] = getFloat32(p + 16 * a + 8);
      // The upper bound 2147483520 is the largest float below 2^31, so the cast stays within
      // int32. A count of 2.9 becomes 2.
      const float cnt = getFloat32(p + 16 * a + 12);
      // Counts are stored as floats; a fractional count is truncated as the writers' readers always did.
      if (!std::isfinite(cnt) || cnt < 1.0f || cnt > 2147483520.0f)
        return fail(ReadError::BadCount, Field::GridHeader);
      g.count[a] = static_cast<int32_t>(cnt);
    }
    if (auto r = checkGridCounts(g, lim); !r) return r;
    const uint64_t n = uint64_t(g.count[0]) * uint64_t(g.count[1]) * uint64_t(g.count[2]);
    const uint64_t have = bytes.size() - 48;
    // The product has passed the limit test, so the bytes can be compared exactly, and this
    // happens before the array is allocated.
    if (have < 4 * n) return fail(ReadError::Short, Field::Values);
    if (have > 4 * n) return fail(ReadError::Trailing, Field::Values);
    g.values.resize(size_t(n));
    for (size_t i = 0; i < n; ++i) g.values[i] = getFloat32(p + 48 + 4 * i);
    return finiteValues(g.values, Field::Values);
  }
  const auto ls = lines(bytes);
  size_t li = 0;
  std::vector<double> nums;
  for (int a = 0; a < 3; ++a, ++li) {
    if (li >= ls.size()) return fail(ReadError::Short, Field::GridHeader, int(li));
    // A header line must hold exactly four numbers with a whole count of at least 1. The line
    // number in errors starts at zero.
    if (!lineNumbers(ls[li], nums) || nums.size() != 4 || !isCount(nums[3], g.count[a]))
      return fail(ReadError::BadText, Field::GridHeader, int(li));
    g.minimum[a] = float(nums[0]);
    g.maximum[a] = float(nums[1]);
    g.step[a] = float(nums[2]);
  }
  if (auto r = checkGridCounts(g, lim); !r) return r;
  const size_t n = size_t(g.count[0]) * size_t(g.count[1]) * size_t(g.count[2]);
  // Every value takes at least two bytes (a digit and a separator), so a short file is found
  // before the array is allocated.
  if ((bytes.size() + 1) / 2 < n) return fail(ReadError::Short, Field::Values);
  g.values.reserve(n);
  // Reading goes on at the line after the header, and values may be spread over lines in any way.
  // Lines after the last needed value are not parsed.
  for (; li < ls.size() && g.values.size() < n; ++li) {
    if (!lineNumbers(ls[li], nums)) return fail(ReadError::BadText, Field::Values, int(li));
    for (double v : nums) {
      // Surplus numbers on the last line used are ignored, though the whole line has already had
      // to parse.
      if (g.values.size() == n) break;
      g.values.push_back(float(v));
    }
  }
  if (g.values.size() < n) return fail(ReadError::Short, Field::Values, int(li));
  // A number beyond the float range reads as infinite.
  return finiteValues(g.values, Field::Values);
}

ReadResult decodePointList(std::string_view bytes, bool text, PointListFile& p, const ReadLimits& lim) {
  p = PointListFile{};
  if (!text) {
    Cursor c{bytes};
    int32_t n = 0;
    if (!readInt(c, n)) return fail(ReadError::Short, Field::PointCount);
    if (n < 1) return fail(ReadError::BadCount, Field::PointCount);
    if (uint64_t(n) > lim.maxPoints) return fail(ReadError::TooLarge, Field::PointCount);
    // Three coordinates take 12 bytes a point, so after this test the three reads below cannot
    // fail and their results are not looked at.
    if (c.left() / 12 < size_t(n)) return fail(ReadError::Short, Field::Points);
    readFloats(c, size_t(n), p.x);
    readFloats(c, size_t(n), p.y);
    readFloats(c, size_t(n), p.z);
    // The value block is optional. For 3 points, 4 + 36 = 40 bytes give coordinates alone and 52
    // bytes give values too.
    if (c.left() / 4 >= size_t(n)) {
      readFloats(c, size_t(n), p.values);
      p.hasValues = true;
    }
    return finitePoints(p);
  }
  const auto ls = lines(bytes);
  std::vector<double> nums;
  int32_t n = 0;
  if (ls.empty()) return fail(ReadError::Short, Field::PointCount, 0);
  if (!lineNumbers(ls[0], nums) || nums.size() != 1 || !isCount(nums[0], n))
    return fail(ReadError::BadText, Field::PointCount, 0);
  if (uint64_t(n) > lim.maxPoints) return fail(ReadError::TooLarge, Field::PointCount, 0);
  // Three numbers and their separators need at least six bytes a point.
  if (bytes.size() / 6 < size_t(n)) return fail(ReadError::Short, Field::ListPoints);
  p.x.reserve(size_t(n));
  p.y.reserve(size_t(n));
  p.z.reserve(size_t(n));
  p.values.reserve(size_t(n));
  bool allValues = true;
  size_t li = 1;
  // Each point has a line of its own, so a blank line among them is an error. The line reported is
  // the index of the point, not of the text line: for "2\n1 2 3\n4 5\n" it is 1.
  for (int32_t i = 0; i < n; ++i, ++li) {
    if (li >= ls.size()) return fail(ReadError::Short, Field::ListPoints, i);
    if (!lineNumbers(ls[li], nums) || nums.size() < 3) return fail(ReadError::BadText, Field::ListPoints, i);
    p.x.push_back(float(nums[0]));
    p.y.push_back(float(nums[1]));
    p.z.push_back(float(nums[2]));
    // A fourth number is the value; later numbers on the line are ignored.
    if (nums.size() >= 4)
      p.values.push_back(float(nums[3]));
    else
      allValues = false;
  }
  p.hasValues = allValues;
  // Values are kept for all points or for none, because a partly filled array would no longer line
  // up with the coordinates.
  if (!allValues) p.values.clear();
  return finitePoints(p);
}

}  // namespace qv::graphfiles

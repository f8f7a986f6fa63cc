// Codec of the graphics result files: surfaces, surface pairs, volumes, regular grids and point
// lists. Binary forms are big-endian on every processor (4-byte words); lengths are in Ångström, as
// stored in the file (callers convert from and to bohr). Writers return the file as a list of
// pieces, one per field, so a caller writing them one by one can name the field that failed.
// Readers check every count against the bytes present before allocating. Print-free, Qt-free.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qv::graphfiles {

// The fields of the files, in the order they are written.
enum class Field {
  None,
  Header,
  Title,
  AtomCount,
  AtomNumbers,
  AtomCoordinates,
  IndexCount,
  MeshList,
  PointCount,
  Points,
  Normals,
  Values,
  CountX,
  CountY,
  CountZ,
  MinimumX,
  MinimumY,
  MinimumZ,
  Step,
  GridHeader,
  PointsX,
  PointsY,
  PointsZ,
  ListPoints,  // the text lines of a point list
};
const char* fieldName(Field f);

struct Piece {
  Field field = Field::None;
  int part = 0;  // pair files: 0 positive, 1 negative
  std::string bytes;
};
using Pieces = std::vector<Piece>;
std::string join(const Pieces& pieces);

// Header words of the binary result files.
enum class Kind { Surface, SurfacePair, Volume };
// "su_march" / "su_marchPC", "mo_march" / "mo_marchPC", "volume" / "volume  PC".
std::string headerWord(Kind kind, bool pcForm);
constexpr int kHeaderBytes = 30;
constexpr int kTitleBytes = 30;
constexpr int kPcTitleBytes = 120;
// The title of a result that was not taken from a stored result file.
std::string plainTitle();  // "This is a test" and 16 blanks

// Byte order of one 4-byte word.
int32_t swapInt32(int32_t v);
float swapFloat32(float v);
void putInt32(std::string& out, int32_t v);  // big-endian
void putFloat32(std::string& out, float v);  // big-endian
// Inline: a mesh reader takes a few for every vertex.
inline int32_t getInt32(const unsigned char* p) {
  const uint32_t u = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  return static_cast<int32_t>(u);
}
inline float getFloat32(const unsigned char* p) {
  const int32_t i = getInt32(p);
  float f;
  std::memcpy(&f, &i, 4);
  return f;
}

// Atom block: atom numbers (core charges) and x, y, z per atom in Ångström.
struct AtomBlock {
  std::vector<int32_t> numbers;
  std::vector<float> coordinates;  // 3 per atom
};

// One surface: the mesh field as the surface builders fill it (the marching cubes write the
// triangle-strip lengths, the points following strip after strip), vertices and normals (3 floats
// each) and one value per vertex.
struct Mesh {
  std::vector<int32_t> indices;
  std::vector<float> points;
  std::vector<float> normals;
  std::vector<float> values;  // unused in pair files
};

struct SurfaceFile {
  bool pcForm = false;
  std::string title;  // padded with zeros (PC) or cut to its width on writing
  AtomBlock atoms;
  Mesh mesh;
};

struct SurfacePairFile {
  bool pcForm = false;
  std::string title;
  AtomBlock atoms;
  Mesh positive;  // an empty index list stands for no surface
  Mesh negative;
};

struct VolumeFile {
  bool pcForm = false;
  std::string title;
  AtomBlock atoms;
  int32_t nx = 0, ny = 0, nz = 0;
  float origin[3] = {0, 0, 0};
  float step = 0;             // one step for all three axes
  std::vector<float> values;  // x fastest
};

// A regular grid: minimum, maximum, step and count per axis, values x fastest.
struct GridFile {
  float minimum[3] = {0, 0, 0};
  float maximum[3] = {0, 0, 0};
  float step[3] = {0, 0, 0};
  int32_t count[3] = {0, 0, 0};
  bool integerValues = false;  // binary form writes intValues instead of values
  std::vector<float> values;
  std::vector<int32_t> intValues;
};

// A point list: x, y and z blocks and, when present, one value per point.
struct PointListFile {
  std::vector<float> x, y, z;
  bool integerValues = false;
  std::vector<float> values;
  std::vector<int32_t> intValues;
  bool hasValues = false;  // set by the readers
};

// Writers. Sizes are taken from the vectors; normals and points must hold 3 floats per point.
Pieces encodeSurface(const SurfaceFile& f);
Pieces encodeSurfacePair(const SurfacePairFile& f);
Pieces encodeVolume(const VolumeFile& f);
Pieces encodeGrid(const GridFile& g, bool text);
Pieces encodePointList(const PointListFile& p, bool text);

// Why a reader refused a file, and which field it was reading.
enum class ReadError {
  None,
  Short,      // the file ends inside the field
  BadHeader,  // unknown header word
  BadCount,   // a count that is not finite, not positive, or does not fit the file
  TooLarge,   // more points than the caller's limit
  BadBox,     // a minimum not below its maximum
  BadText,    // a text line that does not scan
  Trailing,   // bytes after the last field
  BadValue,   // a coordinate or value that is not a finite number
};
struct ReadResult {
  ReadError error = ReadError::None;
  Field field = Field::None;
  int line = -1;  // text forms: the 0-based line of the failure
  explicit operator bool() const { return error == ReadError::None; }
};
const char* errorName(ReadError e);

struct ReadLimits {
  uint64_t maxPoints = uint64_t(1) << 28;
};

ReadResult decodeSurface(std::string_view bytes, SurfaceFile& out, const ReadLimits& limits = {});
ReadResult decodeSurfacePair(std::string_view bytes, SurfacePairFile& out, const ReadLimits& limits = {});
ReadResult decodeVolume(std::string_view bytes, VolumeFile& out, const ReadLimits& limits = {});
// Grids: a binary grid is exactly 48 + 4·nx·ny·nz bytes; the text form is three header lines and
// the values, any number to a line. The box is checked (minimum below maximum on every axis), and
// every value must be a finite number in either form.
ReadResult decodeGrid(std::string_view bytes, bool text, GridFile& out, const ReadLimits& limits = {});
// Point lists: a binary list is at least 4 + 12·N bytes; values are read when all N are present.
// Coordinates and values must be finite numbers in either form.
ReadResult decodePointList(std::string_view bytes, bool text, PointListFile& out,
                           const ReadLimits& limits = {});

}  // namespace qv::graphfiles

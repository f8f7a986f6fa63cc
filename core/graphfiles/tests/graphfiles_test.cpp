/*
 * Checks the encoders and decoders against each other and against exact bytes. Small fixtures are
 * encoded, joined and decoded again, and the results are compared field by field. Other tests
 * damage the joined bytes or write faulty text by hand and expect a particular error. Many offsets
 * and sizes are worked out from the fixtures and the field widths, so a change to a fixture or a
 * width means recalculating them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "qv/graphfiles/graphfiles.h"

using namespace qv::graphfiles;

namespace {

// The loop variable is unsigned so that a byte such as FF prints as two digits instead of a
// sign-extended int. Two digits, a space and the terminating zero just fill the buffer, and the
// last space is removed at the end.
std::string hex(std::string_view s) {
  std::string h;
  char b[4];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X ", c);
    h += b;
  }
  if (!h.empty()) h.pop_back();
  return h;
}

// Three atoms make a block of 4 + 12 + 36 = 52 bytes, which the offsets in the tests below count
// on.
AtomBlock water() {
  AtomBlock a;
  a.numbers = {8, 1, 1};
  a.coordinates = {0.0f, 0.0f, 0.1173f, 0.0f, 0.7572f, -0.4692f, 0.0f, -0.7572f, -0.4692f};
  return a;
}

// Four points with four normals, and an index list of five integers because the strip length comes
// first. Values are optional since the surface pair format has no place for them.
Mesh strip(bool values) {
  Mesh m;
  m.indices = {4, 0, 1, 2, 3};  // one strip of four vertices
  m.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1};
  if (values) m.values = {0.5f, -1.25f, 3.0f, 1e-6f};
  return m;
}

GridFile grid2x3x2() {
  GridFile g;
  for (int a = 0; a < 3; ++a) {
    g.minimum[a] = -1.5f + a;
    g.step[a] = 0.25f;
  }
  g.count[0] = 2;
  g.count[1] = 3;
  g.count[2] = 2;
  // The maxima depend on the counts, so they are set after them. For x this gives -1.5 + 0.25 * 1
  // = -1.25, for y 0 and for z 0.75, each above its minimum as the decoder demands.
  for (int a = 0; a < 3; ++a) g.maximum[a] = g.minimum[a] + g.step[a] * float(g.count[a] - 1);
  // The values run from -0.5 to 0.875 in steps of 0.125, all exact in a float.
  for (int i = 0; i < 12; ++i) g.values.push_back(0.125f * float(i) - 0.5f);
  return g;
}

}  // namespace

TEST(GraphFilesBytes, BigEndianWordsAndHeaders) {
  std::string s;
  putInt32(s, 3);
  putFloat32(s, 1.0f);
  putInt32(s, -2);
  // The exact bytes are compared because a round trip alone would also pass if writer and reader
  // shared the wrong byte order.
  EXPECT_EQ(hex(s), "00 00 00 03 3F 80 00 00 FF FF FF FE");
  EXPECT_EQ(getInt32(reinterpret_cast<const unsigned char*>(s.data())), 3);
  EXPECT_EQ(getFloat32(reinterpret_cast<const unsigned char*>(s.data()) + 4), 1.0f);
  EXPECT_EQ(swapInt32(0x01020304), 0x04030201);
  EXPECT_EQ(swapFloat32(swapFloat32(-7.25f)), -7.25f);

  SurfaceFile f;
  f.title = plainTitle();
  f.atoms = water();
  f.mesh = strip(true);
  const std::string b = join(encodeSurface(f));
  EXPECT_EQ(b.substr(0, 30), std::string("su_march") + std::string(22, '\0'));
  EXPECT_EQ(b.substr(30, 30), "This is a test                ");
  EXPECT_EQ(hex(b.substr(60, 8)), "00 00 00 03 00 00 00 08");  // atom count, first atom number
  // In order: header and title, atom count, numbers, coordinates, index count, indices, point
  // count, points with normals, values. The sum is 252.
  const size_t size = 60 + 4 + 3 * 4 + 9 * 4 + 4 + 5 * 4 + 4 + 4 * 12 * 2 + 4 * 4;
  EXPECT_EQ(b.size(), size);

  const struct {
    Kind kind;
    bool pc;
    const char* word;
  } headers[] = {{Kind::Surface, true, "su_marchPC"},
                 {Kind::SurfacePair, false, "mo_march"},
                 {Kind::SurfacePair, true, "mo_marchPC"},
                 {Kind::Volume, false, "volume"},
                 {Kind::Volume, true, "volume  PC"}};
  for (const auto& h : headers) EXPECT_EQ(headerWord(h.kind, h.pc), h.word);
}

TEST(GraphFilesRoundTrip, SurfaceInBothHeaderForms) {
  for (bool pc : {false, true}) {
    SurfaceFile f;
    f.pcForm = pc;
    // The PC title has 40 characters, more than the 30 of the plain form, so it would come back
    // cut if the wrong width were used.
    f.title = pc ? "surface=density property=elpot completed" : plainTitle();
    f.atoms = water();
    f.mesh = strip(true);
    const std::string b = join(encodeSurface(f));
    if (pc) {
      EXPECT_EQ(b.substr(0, 10), "su_marchPC");
      // The PC form is 90 bytes longer than the plain one, all of it in the title, so the total is
      // 342.
      EXPECT_EQ(b.size(), 60u + 90u + 4 + 12 + 36 + 4 + 20 + 4 + 96 + 16);
    }
    SurfaceFile r;
    ASSERT_TRUE(decodeSurface(b, r));
    EXPECT_EQ(r.pcForm, pc);
    EXPECT_EQ(r.title, f.title);
    EXPECT_EQ(r.atoms.numbers, f.atoms.numbers);
    // Floats are compared exactly, since the binary form copies their bits without rounding.
    EXPECT_EQ(r.atoms.coordinates, f.atoms.coordinates);
    EXPECT_EQ(r.mesh.indices, f.mesh.indices);
    EXPECT_EQ(r.mesh.points, f.mesh.points);
    EXPECT_EQ(r.mesh.normals, f.mesh.normals);
    EXPECT_EQ(r.mesh.values, f.mesh.values);
  }
}

TEST(GraphFilesRoundTrip, PairWithAnEmptyNegativeLobe) {
  SurfacePairFile f;
  f.title = plainTitle();
  f.atoms = water();
  f.positive = strip(false);
  const Pieces pieces = encodeSurfacePair(f);
  // The negative part is its index count alone.
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.back().field, Field::IndexCount);
  EXPECT_EQ(pieces.back().part, 1);
  EXPECT_EQ(hex(pieces.back().bytes), "00 00 00 00");
  SurfacePairFile r;
  ASSERT_TRUE(decodeSurfacePair(join(pieces), r));
  EXPECT_EQ(r.positive.indices, f.positive.indices);
  EXPECT_EQ(r.positive.normals, f.positive.normals);
  EXPECT_TRUE(r.positive.values.empty());
  EXPECT_TRUE(r.negative.indices.empty());

  f.negative = strip(false);
  // One changed coordinate makes the negative part differ from the positive one, so a decoder that
  // mixed up the parts would be noticed. The result object is reused, which relies on the
  // decoder's reset.
  f.negative.points[0] = -9.0f;
  ASSERT_TRUE(decodeSurfacePair(join(encodeSurfacePair(f)), r));
  EXPECT_EQ(r.negative.points, f.negative.points);
}

TEST(GraphFilesRoundTrip, VolumeAndItsRefusals) {
  VolumeFile v;
  v.title = plainTitle();
  v.atoms = water();
  v.nx = 2;
  v.ny = 2;
  v.nz = 3;
  v.origin[0] = -2.0f;
  v.origin[1] = -1.0f;
  v.origin[2] = 0.5f;
  v.step = 0.3f;
  for (int i = 0; i < 12; ++i) v.values.push_back(float(i) * 0.5f);
  // A NaN in a volume must survive the round trip, unlike in grids and point lists, where it is
  // refused.
  v.values[3] = std::numeric_limits<float>::quiet_NaN();
  const std::string b = join(encodeVolume(v));
  VolumeFile r;
  ASSERT_TRUE(decodeVolume(b, r));
  EXPECT_EQ(r.nx, 2);
  EXPECT_EQ(r.nz, 3);
  EXPECT_EQ(r.step, 0.3f);
  EXPECT_EQ(r.origin[2], 0.5f);
  EXPECT_TRUE(std::isnan(r.values[3]));
  EXPECT_EQ(r.values[11], 5.5f);

  // Without the last four bytes 11 of the 12 values remain; with four extra bytes there is room
  // for 13.
  EXPECT_EQ(decodeVolume(b.substr(0, b.size() - 4), r).error, ReadError::Short);
  EXPECT_EQ(decodeVolume(b + "xxxx", r).error, ReadError::Trailing);
  std::string huge = b;
  // The x count follows 60 bytes of header and title and 52 of atoms, at offset 112. Its new
  // value, 2147483647, exceeds the limit by itself, so the error must name the x count before y
  // and z are read.
  huge.replace(60 + 4 + 12 + 36, 4, std::string("\x7f\xff\xff\xff", 4));  // nx
  const ReadResult h = decodeVolume(huge, r);
  EXPECT_EQ(h.error, ReadError::TooLarge);
  EXPECT_EQ(h.field, Field::CountX);
  std::string wrong = b;
  wrong[0] = 'V';
  EXPECT_EQ(decodeVolume(wrong, r).error, ReadError::BadHeader);
}

TEST(GraphFilesRoundTrip, GridBinaryAndText) {
  const GridFile g = grid2x3x2();
  for (bool text : {false, true}) {
    const std::string b = join(encodeGrid(g, text));
    if (!text) {
      EXPECT_EQ(b.size(), 48u + 4 * 12);
    }
    GridFile r;
    ASSERT_TRUE(decodeGrid(b, text, r)) << text;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(r.count[a], g.count[a]);
      // The text form prints eight significant digits, which does not always give back the same
      // float, so the comparison allows a few units in the last place.
      EXPECT_FLOAT_EQ(r.minimum[a], g.minimum[a]);
      EXPECT_FLOAT_EQ(r.maximum[a], g.maximum[a]);
      EXPECT_FLOAT_EQ(r.step[a], g.step[a]);
    }
    ASSERT_EQ(r.values.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(r.values[i], g.values[i]);
  }
  GridFile two;
  for (int a = 0; a < 3; ++a) {
    two.count[a] = 2;
    two.maximum[a] = 1;
    two.step[a] = 1;
  }
  two.values.assign(8, 1.0f);
  const std::string t = join(encodeGrid(two, true));
  // Three header lines and 2 * 2 * 2 = 8 value lines make 11.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 11);
  EXPECT_EQ(t.substr(0, t.find('\n')), "0.0000000e+00 1.0000000e+00 1.0000000e+00 2");
}

TEST(GraphFilesRefusal, DamagedGrids) {
  const std::string b = join(encodeGrid(grid2x3x2(), false));
  // Replaces one float of the 48-byte header in a copy. Axis a starts at word 4 * a with minimum,
  // maximum, step and count, so words 3, 7 and 11 are the counts and word 1 is the x maximum.
  auto withHeaderWord = [&](int word, float v) {
    std::string s = b;
    std::string w;
    putFloat32(w, v);
    s.replace(size_t(4 * word), 4, w);
    return s;
  };
  const struct {
    const char* what;
    std::string bytes;
    ReadError error;
  } cases[] = {
      {"cut value block", b.substr(0, b.size() - 4), ReadError::Short},
      {"no values", b.substr(0, 48), ReadError::Short},
      {"short header", b.substr(0, 40), ReadError::Short},
      {"trailing bytes", b + "ab", ReadError::Trailing},
      {"NaN count", withHeaderWord(3, std::numeric_limits<float>::quiet_NaN()), ReadError::BadCount},
      {"zero count", withHeaderWord(7, 0.0f), ReadError::BadCount},
      {"huge counts", withHeaderWord(11, 3e9f), ReadError::BadCount},
      {"over the limit", withHeaderWord(3, 1e6f), ReadError::TooLarge},
      {"minimum equals maximum", withHeaderWord(1, -1.5f), ReadError::BadBox},
      {"infinite step", withHeaderWord(2, std::numeric_limits<float>::infinity()), ReadError::BadCount},
  };
  ReadLimits lim;
  // The lowered limit lets a count of 1000000 fail as TooLarge. The count of 3e9 fails earlier, as
  // BadCount, because it does not fit an int32.
  lim.maxPoints = 100000;
  for (const auto& c : cases) {
    GridFile r;
    EXPECT_EQ(decodeGrid(c.bytes, false, r, lim).error, c.error) << c.what;
  }
}

TEST(GraphFilesRefusal, DamagedTextGridsAndTheirTolerances) {
  // The counts 2, 2 and 3 ask for 12 values.
  const std::string head = "0 1 1 2\n0 1 1 2\n0 1 1 3\n";
  GridFile r;
  // Any number of values to a line, extra values ignored, blank lines skipped.
  ASSERT_TRUE(decodeGrid(head + "\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n", true, r));
  ASSERT_EQ(r.values.size(), 12u);
  EXPECT_EQ(r.values[11], 12.0f);
  // Several rows hit different checks with the same error. With "too few values" the 30 bytes pass
  // the size estimate, as 31 / 2 = 15 is not below 12, and the shortage shows after reading. The
  // "huge count" row asks for 100000000 values and must fail on the estimate, before memory is
  // reserved. The word "nan" already fails as text, so it gives BadText.
  const struct {
    const char* what;
    std::string text;
    ReadError error;
  } cases[] = {
      {"too few values", head + "1 2 3\n", ReadError::Short},
      {"garbage value", head + "1 2 x3\n", ReadError::BadText},
      {"three-field header", "0 1 1\n0 1 1 2\n0 1 1 2\n1 2 3 4 5 6 7 8\n", ReadError::BadText},
      {"fractional count", "0 1 1 2.5\n0 1 1 2\n0 1 1 2\n1\n", ReadError::BadText},
      {"negative count", "0 1 1 -2\n0 1 1 2\n0 1 1 2\n1\n", ReadError::BadText},
      {"nan minimum", "nan 1 1 2\n0 1 1 2\n0 1 1 2\n1 2 3 4 5 6 7 8\n", ReadError::BadText},
      {"huge count, tiny file", "0 1 1 1000\n0 1 1 1000\n0 1 1 100\n1\n", ReadError::Short},
      {"inverted box", "1 0 1 2\n0 1 1 2\n0 1 1 2\n1 2 3 4 5 6 7 8\n", ReadError::BadBox},
      {"no header", "", ReadError::Short},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeGrid(c.text, true, r).error, c.error) << c.what;
}

TEST(GraphFilesRoundTrip, PointListsBothForms) {
  PointListFile p;
  p.x = {0.1f, -2.0f, 3.5f};
  p.y = {1.0f, 2.0f, 3.0f};
  p.z = {-0.25f, 0.0f, 7.0f};
  p.values = {10.0f, -20.0f, 0.001f};
  for (bool text : {false, true}) {
    const std::string b = join(encodePointList(p, text));
    if (!text) {
      EXPECT_EQ(hex(b.substr(0, 4)), "00 00 00 03");
    }
    PointListFile r;
    ASSERT_TRUE(decodePointList(b, text, r));
    EXPECT_TRUE(r.hasValues);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(r.x[i], p.x[i]);
      EXPECT_FLOAT_EQ(r.y[i], p.y[i]);
      EXPECT_FLOAT_EQ(r.z[i], p.z[i]);
      EXPECT_FLOAT_EQ(r.values[i], p.values[i]);
    }
    if (!text) {
      // Coordinates alone are a complete list; a cut coordinate block is not.
      ASSERT_TRUE(decodePointList(b.substr(0, 4 + 36), false, r));
      EXPECT_FALSE(r.hasValues);
      // With 35 bytes after the count, 35 / 12 = 2 is less than the 3 points announced.
      EXPECT_EQ(decodePointList(b.substr(0, 4 + 35), false, r).error, ReadError::Short);
    }
  }
  PointListFile r;
  ASSERT_TRUE(decodePointList("2\n1 2 3\n4 5 6\n", true, r));
  EXPECT_FALSE(r.hasValues);
  EXPECT_EQ(r.z[1], 6.0f);
  const ReadResult bad = decodePointList("2\n1 2 3\n4 5\n", true, r);
  EXPECT_EQ(bad.error, ReadError::BadText);
  EXPECT_EQ(bad.line, 1);
  EXPECT_EQ(decodePointList("2\n1 2 3\n", true, r).error, ReadError::Short);
  // The limit is tested before the bytes left, so this count gives TooLarge although the data is
  // short as well. The four FF bytes below are -1.
  EXPECT_EQ(decodePointList(std::string("\x7f\xff\xff\xff", 4) + "abc", false, r).error, ReadError::TooLarge);
  EXPECT_EQ(decodePointList(std::string("\xff\xff\xff\xff", 4), false, r).error, ReadError::BadCount);
}

TEST(GraphFilesRefusal, SurfaceCountsBeyondTheFile) {
  SurfaceFile f;
  f.title = plainTitle();
  f.atoms = water();
  f.mesh = strip(true);
  const std::string b = join(encodeSurface(f));
  SurfaceFile r;
  // The cuts fall in the header, in the title, among the atom numbers and in the last value. The
  // last one is caught at the point count: 111 bytes are left there, and 111 / 28 = 3 is below 4
  // points.
  for (size_t cut : {size_t(10), size_t(59), size_t(70), b.size() - 1}) {
    EXPECT_EQ(decodeSurface(b.substr(0, cut), r).error, ReadError::Short) << cut;
  }
  std::string bigAtoms = b;
  bigAtoms.replace(60, 4, std::string("\x10\x00\x00\x00", 4));
  // An atom count of 268435456 may break the limit or the size test, depending on the default
  // limit, so only the refusal is checked.
  EXPECT_FALSE(decodeSurface(bigAtoms, r));
}

TEST(GraphFilesRefusal, ValuesThatAreNoNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // A grid value, or a point's coordinate or value, that is no finite number: in the binary form
  // as in the text form, whose numbers beyond the float range read as infinite.
  for (float bad : {nan, inf, -inf}) {
    GridFile g = grid2x3x2();
    g.values[5] = bad;
    GridFile r;
    EXPECT_EQ(decodeGrid(join(encodeGrid(g, false)), false, r).error, ReadError::BadValue) << bad;
    // Each array is spoiled in turn at its second element, so a check that left out one field or
    // looked at first elements alone would be found.
    for (int field = 0; field < 4; ++field) {
      PointListFile p;
      p.x = p.y = p.z = p.values = {0.5f, 1.0f};
      std::vector<float>* fields[4] = {&p.x, &p.y, &p.z, &p.values};
      (*fields[field])[1] = bad;
      PointListFile q;
      EXPECT_EQ(decodePointList(join(encodePointList(p, false)), false, q).error, ReadError::BadValue)
          << bad << " in field " << field;
    }
  }
  GridFile r;
  // 1e39 is a finite double and passes as text, but it is above the largest float, about 3.4e38.
  // The error is therefore BadValue and not BadText.
  EXPECT_EQ(decodeGrid("0 1 1 2\n0 1 1 2\n0 1 1 2\n1 2 3 4 5 6 7 1e39\n", true, r).error, ReadError::BadValue);
  PointListFile q;
  EXPECT_EQ(decodePointList("1\n1e39 0 0\n", true, q).error, ReadError::BadValue);
  EXPECT_EQ(decodePointList("1\n0 0 0 -1e39\n", true, q).error, ReadError::BadValue);
}

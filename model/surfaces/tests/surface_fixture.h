// Small meshes and a test-only writer of surface files for the readers' tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qv/surfaces/entities.h"

namespace qv::surfaces::test {

// Appends one strip and its points, all with the normal (0, 0, 1). The strip lengths must add up
// to the number of vertices.
inline void addStrip(Mesh& m, const std::vector<std::array<float, 3>>& points) {
  m.stripLengths.push_back(static_cast<int32_t>(points.size()));
  for (const auto& p : points) m.vertices.push_back({p[0], p[1], p[2], 0, 0, 1});
}

// An octahedron of radius r about c, eight three-vertex strips with outward normals (inward).
inline void addOctahedron(Mesh& m, float r, std::array<float, 3> c, bool inward = false) {
  const float a[6][3] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
  // Corners run counterclockwise seen from outside; inward flips the normals but not this order.
  const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  for (const auto& f : faces) {
    m.stripLengths.push_back(3);
    for (int k : f) {
      // Corners lie at distance r from the centre, so dividing by r gives unit normals.
      const float s = inward ? -1.0f / r : 1.0f / r;
      m.vertices.push_back({a[k][0] + c[0], a[k][1] + c[1], a[k][2] + c[2], a[k][0] * s, a[k][1] * s, a[k][2] * s});
    }
  }
}

// Big-endian bytes.
struct Bytes {
  std::string data;
  Bytes& text(const std::string& t, size_t width) {
    std::string s = t;
    // Pads a short text with spaces and cuts a long one, so the field is exactly width bytes.
    s.resize(width, ' ');
    data += s;
    return *this;
  }
  Bytes& i32(int32_t v) {
    // Shifting the unsigned form gives the two's complement bytes: -2 is written FF FF FF FE.
    const uint32_t u = static_cast<uint32_t>(v);
    const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
    data.append(b, 4);
    return *this;
  }
  Bytes& f32(float f) {
    uint32_t u;
    // Copies the bit pattern, not the number: 1.0f is written 3F 80 00 00.
    std::memcpy(&u, &f, 4);
    return i32(static_cast<int32_t>(u));
  }
  Bytes& atoms(int n) {
    i32(n);
    for (int i = 0; i < n; ++i) i32(1);
    for (int i = 0; i < 3 * n; ++i) f32(0.5f * float(i));
    return *this;
  }
  Bytes& mesh(const Mesh& m) {
    i32(static_cast<int32_t>(m.stripLengths.size()));
    // A mesh without strips is just the zero count, with no vertex count after it.
    if (m.stripLengths.empty()) return *this;
    for (int32_t l : m.stripLengths) i32(l);
    i32(static_cast<int32_t>(m.vertices.size()));
    // Positions of all vertices come first, then all normals, unlike the interleaved order in
    // memory.
    for (const Point& p : m.vertices) f32(p.x), f32(p.y), f32(p.z);
    for (const Point& p : m.vertices) f32(p.nx), f32(p.ny), f32(p.nz);
    return *this;
  }
  // The pointer holds only until more data is appended.
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(data.data()); }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qv::surfaces::test

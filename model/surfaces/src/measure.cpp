// Area and enclosed volume of a surface's meshes.
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "qv/surfaces/entities.h"

namespace qv::surfaces {
namespace {

struct Triangle {
  int32_t v[3];        // welded vertex ids, in the strip's own turn
  double area;         // |n| / 2
  double volume;       // signed, in the strip's own turn: area * (unit n . P) / 3
  double normalAgree;  // +area when the vertex normals lie on n's side, -area against, 0 without
};

// Position key of a vertex: the bits of its coordinates, -0 taken as 0.
struct PositionKey {
  uint32_t x, y, z;
  bool operator==(const PositionKey&) const = default;
};
struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    uint64_t h = k.x;
    h = h * 0x9E3779B97F4A7C15ull ^ k.y;
    h = h * 0x9E3779B97F4A7C15ull ^ k.z;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
PositionKey keyOf(const Point& p) {
  return {std::bit_cast<uint32_t>(p.x + 0.0f), std::bit_cast<uint32_t>(p.y + 0.0f), std::bit_cast<uint32_t>(p.z + 0.0f)};
}

// The strips' triangles: (P(i), P(i+1), P(i+2)) for even i, (P(i+1), P(i), P(i+2)) for odd i.
std::vector<Triangle> trianglesOf(const Mesh& m, double& area) {
  std::unordered_map<PositionKey, int32_t, PositionHash> ids;
  std::vector<int32_t> idOf(m.vertices.size());
  for (size_t i = 0; i < m.vertices.size(); ++i)
    idOf[i] = ids.try_emplace(keyOf(m.vertices[i]), static_cast<int32_t>(ids.size())).first->second;
  std::vector<Triangle> out;
  size_t base = 0;
  for (int32_t len : m.stripLengths) {
    for (int32_t k = 0; k + 2 < len; ++k) {
      size_t a = base + size_t(k), b = a + 1;
      const size_t c = a + 2;
      if (c >= m.vertices.size()) break;
      if (k % 2) std::swap(a, b);
      const Point &P = m.vertices[a], &Q = m.vertices[b], &R = m.vertices[c];
      const double u[3] = {double(Q.x) - P.x, double(Q.y) - P.y, double(Q.z) - P.z};
      const double w[3] = {double(R.x) - P.x, double(R.y) - P.y, double(R.z) - P.z};
      double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (!(length > 0)) continue;
      for (double& x : n) x /= length;
      const double t = length / 2;
      area += t;
      const double ns[3] = {double(P.nx) + Q.nx + R.nx, double(P.ny) + Q.ny + R.ny, double(P.nz) + Q.nz + R.nz};
      const double agree = n[0] * ns[0] + n[1] * ns[1] + n[2] * ns[2];
      out.push_back({{idOf[a], idOf[b], idOf[c]},
                     t,
                     t * (n[0] * P.x + n[1] * P.y + n[2] * P.z) / 3,
                     agree > 0 ? t : agree < 0 ? -t : 0.0});
    }
    base += size_t(std::max(len, 0));
  }
  return out;
}

// Turns (+1 or -1) that wind every triangle of a closed, orientable mesh alike, and the component
// of each triangle; false when some edge is not shared by exactly two triangles or no consistent
// winding exists.
bool windAlike(const std::vector<Triangle>& tris, std::vector<int8_t>& turn, std::vector<int32_t>& component) {
  struct Use {
    int32_t first = -1, second = -1;
    int count = 0;
  };
  std::unordered_map<uint64_t, Use> edges;
  edges.reserve(tris.size() * 2);
  auto edgeKey = [](int32_t a, int32_t b) {
    return (uint64_t(uint32_t(std::min(a, b))) << 32) | uint32_t(std::max(a, b));
  };
  for (size_t t = 0; t < tris.size(); ++t)
    for (int e = 0; e < 3; ++e) {
      Use& u = edges[edgeKey(tris[t].v[e], tris[t].v[(e + 1) % 3])];
      (u.count == 0 ? u.first : u.second) = int32_t(t);
      ++u.count;
    }
  for (const auto& [key, u] : edges)
    if (u.count != 2 || u.first == u.second) return false;
  // Whether triangle t runs the edge a -> b.
  auto runs = [&](int32_t t, int32_t a, int32_t b) {
    for (int e = 0; e < 3; ++e)
      if (tris[t].v[e] == a && tris[t].v[(e + 1) % 3] == b) return true;
    return false;
  };
  turn.assign(tris.size(), 0);
  component.assign(tris.size(), -1);
  std::vector<int32_t> stack;
  int32_t components = 0;
  for (size_t seed = 0; seed < tris.size(); ++seed) {
    if (turn[seed]) continue;
    turn[seed] = 1;
    component[seed] = components;
    stack.push_back(int32_t(seed));
    while (!stack.empty()) {
      const int32_t t = stack.back();
      stack.pop_back();
      for (int e = 0; e < 3; ++e) {
        int32_t a = tris[t].v[e], b = tris[t].v[(e + 1) % 3];
        if (turn[t] < 0) std::swap(a, b);  // as t is wound now
        const Use& u = edges[edgeKey(a, b)];
        const int32_t other = u.first == t ? u.second : u.first;
        // Wound alike, the neighbour runs the shared edge b -> a.
        const int8_t want = runs(other, b, a) ? 1 : -1;
        if (turn[other] == 0) {
          turn[other] = want;
          component[other] = components;
          stack.push_back(other);
        } else if (turn[other] != want) {
          return false;
        }
      }
    }
    ++components;
  }
  return true;
}

// Volume a closed mesh encloses: each piece wound alike, outward by its vertex normals when they
// say so (a cavity's piece then counts negative), else by its own sign.
bool closedVolume(const std::vector<Triangle>& tris, double& volume) {
  std::vector<int8_t> turn;
  std::vector<int32_t> component;
  if (tris.empty() || !windAlike(tris, turn, component)) return false;
  std::vector<double> pieceVolume, pieceAgree;
  for (size_t t = 0; t < tris.size(); ++t) {
    if (size_t(component[t]) >= pieceVolume.size()) pieceVolume.resize(component[t] + 1), pieceAgree.resize(component[t] + 1);
    pieceVolume[component[t]] += turn[t] * tris[t].volume;
    pieceAgree[component[t]] += turn[t] * tris[t].normalAgree;
  }
  double sum = 0;
  for (size_t c = 0; c < pieceVolume.size(); ++c)
    sum += pieceAgree[c] > 0 ? pieceVolume[c] : pieceAgree[c] < 0 ? -pieceVolume[c] : std::fabs(pieceVolume[c]);
  volume = std::fabs(sum);
  return true;
}

}  // namespace

void areaAndVolume(const Surface& s, double& area, double& volume) {
  area = volume = 0;
  for (const Mesh& m : s.mesh) {
    const std::vector<Triangle> tris = trianglesOf(m, area);
    double enclosed = 0;
    if (!closedVolume(tris, enclosed)) {
      // An open mesh: each triangle turned toward its vertex normals.
      double signedVolume = 0;
      for (const Triangle& t : tris) signedVolume += t.normalAgree < 0 ? -t.volume : t.volume;
      enclosed = std::fabs(signedVolume);
    }
    volume += enclosed;
  }
}

}  // namespace qv::surfaces

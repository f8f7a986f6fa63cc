// Density-weighted quartet lists of a shell quartet with a d shell, in canonical order: the local
// frame of its atoms, the rotation of its density blocks into that frame (dgrotden) and the
// builders that enumerate the unique function quartets, weight their two-particle density and sort
// them by the parity of their powers along the axes that leave the frame (dgprim2 two atoms on z,
// dgprim three or four atoms in the xz plane, dgprim4 four atoms in general position).
// Positions and coefficient combinations are 0-based here: x m_x, y K + m_y, z 2K + m_z (K the
// direction stride), combination 8 a1 + 4 a2 + 2 a3 + a4.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qv::gradient {

// Function quartets of four d shells: the capacity of every list.
inline constexpr int kDgListCapacity = 6 * 6 * 6 * 6;

// Entries whose |value| does not exceed this are not stored, where a caller asks for the screen.
inline constexpr double kDgListScreen = 1e-6;

struct DgQuartetList {
  std::int32_t count = 0;
  std::vector<double> value;
  std::vector<std::int32_t> px, py, pz, cc;
  DgQuartetList()
      : value(kDgListCapacity),
        px(kDgListCapacity),
        py(kDgListCapacity),
        pz(kDgListCapacity),
        cc(kDgListCapacity) {}
  void add(double v, std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t c) {
    value[static_cast<std::size_t>(count)] = v;
    px[static_cast<std::size_t>(count)] = x;
    py[static_cast<std::size_t>(count)] = y;
    pz[static_cast<std::size_t>(count)] = z;
    cc[static_cast<std::size_t>(count)] = c;
    ++count;
  }
};

// One canonical position: shell index (sameness), type 0 S, 1 L (s and p), 2 D, the 0-based
// number of its first basis function, and pOnly for a p shell without its s function (three
// functions, index range of an L shell).
struct DgListShell {
  std::int32_t index = 0;
  std::int32_t type = 0;
  std::int32_t first = 0;
  bool pOnly = false;
};

// Frames of a group of atoms (X' = M X, M column-major 3 x 3). flag bit 0 set: rotate the density
// blocks. code: 3 two atoms (on z), 2 three atoms or four in one plane (in xz), 1 four atoms in
// general position (identity).
void dgframe2(const double* a1, const double* a2, double M[9], std::int32_t& flag, std::int32_t& code);
void dgframe3(const double* a1, const double* a2, const double* a3, double M[9], std::int32_t& flag,
              std::int32_t& code);
void dgframe4(const double* a1, const double* a2, const double* a3, const double* a4, double M[9],
              std::int32_t& flag, std::int32_t& code);

// Five 10 x 10 column-major matrices: identity, L-shell rotation, d-shell rotation (xy, xz, yz
// normalisation folded in), M alone, identity.
void dgrotset(const double M[9], double rot[500]);

// out = R_p in R_q^T for shell codes 1 S, 2 L, 3 D (any other code as S); blocks leading
// dimension 10, only the leading N_p x N_q part touched.
void dgrotden(std::int32_t codeP, std::int32_t codeQ, const double* in, double* out, const double* rot);

// What the builders need of the densities: n x n column-major, d2 (beta) read only with uhf.
struct DgDensities {
  std::int32_t n = 0;
  const double* d1 = nullptr;
  const double* d2 = nullptr;
  bool uhf = false;
  const std::int32_t* pairNumber = nullptr;  // n x n; equal entries mark the same function pair
  double exchange = 1.0;
};

// The list tables of dgprim, once per process: per visited function quartet of every class and
// sameness pattern a selector (1: odd sum of y powers) and one source entry of its list.
struct DgListTables {
  std::vector<std::int32_t> selector;
  std::vector<std::int32_t> src[2][4];  // per list: x, y, z position, combination
  std::vector<double> coef[2];
  std::int32_t start[3][8][22] = {};  // selector, list-1, list-2 cursors (0-based) by pattern, class
};
const DgListTables& dgltab();

// The builders. rot is read only with flag bit 0 set; screen is the smallest |value| kept (the
// lists keep values strictly above it); bound is the largest |value| over the lists.
void dgprim2(std::int32_t cls, std::int32_t flag, const double* rot, const DgListShell s[4],
             const DgDensities& dens, DgQuartetList& l1, DgQuartetList& l2, DgQuartetList& l3, double& bound,
             double screen);
void dgprim(std::int32_t cls, std::int32_t flag, const double* rot, const DgListShell s[4],
            const DgDensities& dens, DgQuartetList& l1, DgQuartetList& l2, double& bound,
            const DgListTables& tables, double screen);
void dgprim4(std::int32_t cls, const DgListShell s[4], const DgDensities& dens, DgQuartetList& l1,
             double& bound, double screen);

}  // namespace qv::gradient

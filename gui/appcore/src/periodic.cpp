/*
 * Lays out a clickable periodic table and finds the element under a point. One table, built at
 * compile time, holds each element's colours, weight and cell together with two grids that map a
 * square back to its atomic number. Drawing cells and hit testing share the same 20-unit pitch, so
 * the offsets in the constructor and in periodicMenuHit must change together.
 */
#include "qv/appcore/periodic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "qv/chem/elements.h"

using qv::chem::elementNames;
using qv::chem::elementSymbols;

namespace qv::appcore {

namespace {

constexpr float kWeights[kElementCount] = {
#include "atomic_weights.inc"
};

// Period and column (1..18) of elements in the main grid; 0 for the lanthanide and actinide rows.
constexpr void placeOf(int z, int& period, int& column) {
  // First atomic number of each period, with 119 as the end mark; z must stay below it or the
  // search runs off the array. Iron, 26, lies in period 4 with k = 7 and so column 8.
  constexpr int starts[] = {1, 3, 11, 19, 37, 55, 87, 119};
  period = 1;
  while (z >= starts[period]) ++period;
  const int k = z - starts[period - 1];  // position within the period
  if (period == 1) {
    column = z == 1 ? 1 : 18;
  } else if (period <= 3) {
    column = k < 2 ? k + 1 : k + 11;
  } else if (period <= 5) {
    column = k + 1;
  } else {
    // 6 and 7: s block, then La/Ac in column 3, the f rows apart, then Hf.. in 4..
    if (k < 2) column = k + 1;
    else if (k == 2) column = 3;
    else if (k <= 16) column = 0;  // Ce..Lu, Th..Lr
    else column = k - 13;
  }
}

constexpr void fillFor(int z, float rgb[3]) {
  auto set = [&](float r, float g, float b) { rgb[0] = r, rgb[1] = g, rgb[2] = b; };
  int period = 0, column = 0;
  placeOf(z, period, column);
  // Order matters: hydrogen is also in column 1 and would otherwise take that column's colour.
  if (z == 1) set(0.666f, 0.666f, 0.666f);
  else if (column == 18) set(1.0f, 0.6f, 0.0f);
  else if (column == 1 || column == 2) set(1.0f, 1.0f, 0.2f);
  else if (z >= 58 && z <= 71) set(0.8f, 0.0f, 1.0f);
  else if (z >= 90 && z <= 103) set(0.0f, 0.4f, 1.0f);
  else if (column >= 3 && column <= 12) set(0.0f, 0.733f, 0.0f);
  else set(0.666f, 0.666f, 0.666f);  // the non-noble p block
}

struct Table {
  ElementEntry e[kElementCount] = {};
  int mainGrid[7][18] = {};
  int auxGrid[2][18] = {};
  constexpr Table() {
    e[0].symbol[0] = '?';
    e[0].name = "Dummy";
    for (int z = 1; z < kElementCount; ++z) {
      ElementEntry& x = e[z];
      fillFor(z, x.fill);
      for (int k = 0; k < 3; ++k) x.second[k] = x.fill[k];
      for (int k = 0; k < 2 && elementSymbols[z][k]; ++k) x.symbol[k] = elementSymbols[z][k];
      x.name = elementNames[z];
      x.weight = kWeights[z];
      x.available = (z == 87 || z == 88 || z == 89) ? 0 : 1;
      int period = 0, column = 0;
      placeOf(z, period, column);
      int top = 0, left = 0;
      if (column > 0) {
        top = 12 + 20 * (period - 1);
        left = 12 + 20 * (column - 1);
        mainGrid[period - 1][column - 1] = z;
      } else {
        const int row = z <= 71 ? 0 : 1;
        // Cerium, 58, and thorium, 90, both get col 3, which puts their left edge at 72.
        const int col = 3 + (z - (row == 0 ? 58 : 90));  // columns 4..17, 0-based 3..16
        top = row == 0 ? 162 : 182;
        left = 12 + 20 * col;
        auxGrid[row][col] = z;
      }
      x.cell = {static_cast<std::int16_t>(top), static_cast<std::int16_t>(left),
                static_cast<std::int16_t>(top + 18), static_cast<std::int16_t>(left + 18)};
    }
  }
};

constexpr Table kTable;
const Table& table() { return kTable; }

}  // namespace

const ElementEntry* elementLUT() { return table().e; }

int periodicMenuHit(double xf, double yf) {
  const int x = static_cast<int>(xf), y = static_cast<int>(yf);
  // Squares start at 10 but cells at 12, so the gaps between cells count as hits. The point (155,
  // 75) gives column index 7 and row index 3, which is iron.
  const int xp = x - 10;
  if (xp < 0 || xp > 359) return 0;
  const int col = xp / 20;
  int z = 0;
  const int yp = y - 10;
  if (yp >= 0 && yp <= 139) {
    z = table().mainGrid[yp / 20][col];
  } else {
    // The strip from y = 150 to 159 between the two grids hits nothing.
    const int ypp = y - 160;
    if (ypp < 0 || ypp > 39) return 0;
    z = table().auxGrid[ypp / 20][col];
  }
  // Empty squares hold 0, and elements 87 to 89 are drawn from the table but not selectable, so
  // both report no hit.
  if (z <= 0 || !table().e[z].available) return 0;
  return z;
}

}  // namespace qv::appcore

// Writing a mechanics molecule as an input deck the reader takes back.
#include "qv/mm/mm_deck.h"

#include "qv/mm/mm_molecule.h"

#include <string>

namespace qv::mm {

namespace {

// Dropping atoms takes both a map and useMap equal to exactly 1; otherwise the map is ignored and
// every atom stays. A negative entry marks an atom as left out.
bool kept(const std::int32_t* map, std::int32_t useMap, std::int32_t i) { return useMap != 1 || !map || map[i] >= 0; }
// Turns a zero-based index into the one-based number used in the deck. Call it only for kept
// atoms, as an entry of -1 would come out as 0. Atoms are written in their original order, so the
// map has to number the kept ones upwards without gaps: with {0, -1, 1} the third atom is written
// second and gets number 2.
std::int32_t writtenNumber(const std::int32_t* map, std::int32_t useMap, std::int32_t i) {
  return (useMap == 1 && map) ? map[i] + 1 : i + 1;
}

// Quotes and backslashes escaped, so the reader's quoted-label rule gives the label back.
std::string escapedLabel(const char* label) {
  std::string out;
  for (const char* p = label; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out;
}

}  // namespace

std::int32_t writeMmInput(std::FILE* f, const MmMolecule* mol, const char* title, const char* keywordLine,
                          const std::int32_t* map, const double* coordinates, std::int32_t useMap) {
  const std::int32_t n = mol->atomCount;
  // Replacement coordinates are indexed by original atom, so they need three values for each atom
  // of the whole molecule, left-out ones included.
  const double* xyz = coordinates ? coordinates : mol->coords.data();
  std::fprintf(f, "%s\n", keywordLine ? keywordLine : " SOPT MMFF ");
  std::fprintf(f, "%s\n", title ? title : " ");
  std::fprintf(f, " %3d %3d\n", mol->charge, mol->multiplicity);
  for (std::int32_t i = 0; i < n; ++i)
    if (kept(map, useMap, i))
      std::fprintf(f, "%2d%14.9lf%14.9lf%14.9lf\n", mol->elements[i], xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  std::fprintf(f, "ENDCART\n");
  if (!mol->labels.empty()) {
    std::fprintf(f, "ATOMLABELS\n");
    for (std::int32_t i = 0; i < n; ++i)
      if (kept(map, useMap, i))
        std::fprintf(f, "  \"%s\"\n", escapedLabel(const_cast<MmMolecule*>(mol)->label(i)).c_str());
    std::fprintf(f, "ENDATOMLABELS\n");
  }
  std::fprintf(f, "HESSIAN\n");
  const BondTable* table = mol->bondTable.get();
  int written = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (!kept(map, useMap, i)) continue;
    std::int32_t list[kMaxConnected] = {}, count = 0;
    const std::int32_t atom = i + 1;
    connectedAtoms(table, &atom, &count, list);
    // The fallback code is the negated neighbour count, so an oxygen with two neighbours gives -2.
    // Neighbours the map leaves out still count here.
    std::int32_t code = -count;
    if (mol->elements[i] == 1 && count == 1) code = 13;
    if (mol->elements[i] == 6 && count == 4) code = 1;
    // Wraps after twelve codes, counting written atoms rather than i, so left-out atoms don't
    // shorten a row.
    if (written > 0 && written % 12 == 0) std::fprintf(f, "\n");
    std::fprintf(f, " %4d", code);
    ++written;
  }
  std::fprintf(f, "\n");
  for (std::int32_t i = 0; i < n; ++i) {
    if (!kept(map, useMap, i)) continue;
    std::int32_t list[kMaxConnected] = {}, count = 0;
    const std::int32_t a = i + 1;
    connectedAtoms(table, &a, &count, list);
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t b = list[k];
      // Each bond is listed from both ends, and taking only b > a writes it once. The range tests
      // come first because they guard the map lookup.
      if (b <= a || b > n || !kept(map, useMap, b - 1)) continue;
      std::int32_t order = bondOrderAt(table, &a, &b);
      if (order < 0) order = 0;
      std::fprintf(f, " %4d %4d %4d\n", writtenNumber(map, useMap, i), writtenNumber(map, useMap, b - 1), order);
    }
  }
  std::fprintf(f, "ENDHESSIAN\n");
  if (!mol->constraints.empty()) {
    std::fprintf(f, "BEGINCONSTRAINTS\n");
    for (std::int32_t k = 0; k < mol->consCount; ++k) {
      const MmConstraint& c = mol->constraints[k];
      // Through the map like the atoms; a constraint on a left-out atom is left out with it.
      std::int32_t at[4] = {c.a, c.b, c.c, c.d};
      bool keep = true;
      for (std::int32_t& a : at) {
        // Zero marks an unused slot and passes through unmapped.
        if (a == 0) continue;
        // With map {0, -1, 1}, a constraint on atoms 1 and 3 is written for 1 and 2, while one on
        // atoms 1 and 2 is dropped. Only the local copy is renumbered.
        if (a < 1 || a > n || !kept(map, useMap, a - 1)) keep = false;
        else a = writtenNumber(map, useMap, a - 1);
      }
      if (!keep) continue;
      switch (c.type) {
        case CONS_DISTANCE: std::fprintf(f, " DIST %3d %3d         %14.8f\n", at[0], at[1], c.value); break;
        case CONS_ANGLE: std::fprintf(f, " ANGL %3d %3d %3d     %14.8f\n", at[0], at[1], at[2], c.value); break;
        case CONS_DIHEDRAL: std::fprintf(f, " TORS %3d %3d %3d %3d %14.8f\n", at[0], at[1], at[2], at[3], c.value); break;
        case CONS_PLANE: std::fprintf(f, " PLAN %3d %3d %3d %3d %14.8f\n", at[0], at[1], at[2], at[3], c.value); break;
        case CONS_NOE: std::fprintf(f, " NOE1 %3d %3d         %14.8f\n", at[0], at[1], c.value); break;
        default: break;
      }
    }
    std::fprintf(f, "ENDCONSTRAINTS\n");
  }
  if (mol->runFlags & RUN_USEFROZEN) {
    std::fprintf(f, "FROZEN\n     ");
    int count = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      // A movable value of zero means frozen. The block's opening and closing lines appear even
      // when no kept atom qualifies.
      if (!kept(map, useMap, i) || mol->movable[i] != 0) continue;
      if (count > 0 && count % 10 == 0) std::fprintf(f, "\n     ");
      std::fprintf(f, " %4d", writtenNumber(map, useMap, i));
      ++count;
    }
    std::fprintf(f, "\nENDFROZEN\n");
  }
  return 0;
}

}  // namespace qv::mm

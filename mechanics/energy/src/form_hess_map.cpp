/*
 * Builds the sparse layout of the second-derivative matrix: which atom pairs get a block and where
 * its values start. Pairs are first gathered per lower-numbered atom from the bonded tables, the
 * restraints and the nonbonded lists, with duplicates allowed. They are then sorted, made unique
 * and flattened into row starts, partners and value starts, and the values are zeroed. The term
 * tables and pair lists must therefore be filled before the call, and a change in them calls for a
 * new map.
 */
#include "qv/energy/calceg.h"
#include "qv/nonbonded/hess_map.h"

#include <algorithm>
#include <new>
#include <vector>

using qv::mm::MmCalcData;
using qv::mm::PairList;

namespace qv::energy {

namespace {

// Both orders of each pair are tried and only a < b is kept, so a pair is stored once, under its
// lower atom. Atoms {7, 3} give partner 7 in row 3. Negative indices and those from n on are
// dropped.
void addPairs(std::vector<std::vector<std::int32_t>>& nbr, std::int32_t n, const std::int32_t* atoms, int count) {
  for (int p = 0; p < count; ++p)
    for (int q = 0; q < count; ++q) {
      const std::int32_t a = atoms[p], b = atoms[q];
      if (a >= 0 && b >= 0 && a < b && b < n) nbr[a].push_back(b);
    }
}

// Atoms of an angle or centroid end: an atom, or the members of centroid row -e-1.
void endAtoms(const MmCalcData& cd, std::int32_t e, std::vector<std::int32_t>& out) {
  if (e >= 0) {
    out.push_back(e);
    return;
  }
  // A centroid row has 32 entries: its own atom, the member count, then up to 30 members. End -3
  // means row 2, which starts at element 64. A row outside the table adds no atoms.
  const std::size_t row = static_cast<std::size_t>(-e - 1) * 32;
  if (row + 32 > cd.ligandMembers.size()) return;
  const std::int32_t m = cd.ligandMembers[row + 1];
  for (std::int32_t k = 0; k < m && k < 30; ++k) out.push_back(cd.ligandMembers[row + 2 + k]);
}

// A key packs both atoms as a * stride + b: with stride 100, key 305 is the pair 3 and 5. The
// stride test prevents a division by zero.
void addListPairs(std::vector<std::vector<std::int32_t>>& nbr, std::int32_t n, const PairList& l) {
  if (l.stride < 1) return;
  for (std::int64_t k = 0; k < l.count; ++k) {
    const std::int64_t a = l.keys[k] / l.stride, b = l.keys[k] % l.stride;
    if (a < b && b < n) nbr[a].push_back(static_cast<std::int32_t>(b));
  }
}

}  // namespace

std::int32_t formHessMap(MmCalcData* cd) {
  const std::int32_t n = cd->nAtoms;
  try {
    std::vector<std::vector<std::int32_t>> nbr(static_cast<std::size_t>(std::max(n, 0)));
    // The three kinds of stretch rows lie one after another, so one loop covers them; the size
    // test stops it at the end of the table.
    const std::int32_t nStretchRows = cd->nStretch + cd->nStretch2 + cd->nConsStretch;
    for (std::int32_t r = 0; r < nStretchRows && 2 * r + 1 < static_cast<std::int32_t>(cd->stretchAtoms.size()); ++r)
      addPairs(nbr, n, &cd->stretchAtoms[2 * r], 2);
    std::vector<std::int32_t> atoms;
    for (std::int32_t r = 0; r < cd->nLigandPoints + cd->nCentroidRestr; ++r) {
      atoms.clear();
      // The row's own atom is coupled to all the members, and the members to each other. The value
      // -r - 1 is the code that endAtoms turns back into row r.
      atoms.push_back(cd->ligandMembers[32 * r]);
      endAtoms(*cd, -r - 1, atoms);
      addPairs(nbr, n, atoms.data(), static_cast<int>(atoms.size()));
    }
    // Entries 2 to 4 of an angle row are end, vertex and end. Either end may be a centroid, in
    // which case all of its members are coupled to the rest.
    auto angleRow = [&](const std::vector<std::int32_t>& rows, std::int32_t r) {
      atoms.clear();
      endAtoms(*cd, rows[5 * r + 2], atoms);
      atoms.push_back(rows[5 * r + 3]);
      endAtoms(*cd, rows[5 * r + 4], atoms);
      addPairs(nbr, n, atoms.data(), static_cast<int>(atoms.size()));
    };
    // Ordinary bends fill the slots from the front and linear ones from the back, and the gap is
    // skipped. With 10 slots, 4 bends and 2 linear angles, rows 0 to 3 and 8 to 9 count.
    for (std::int32_t r = 0; r < cd->bendSlots && 5 * r + 4 < static_cast<std::int32_t>(cd->bendAtoms.size()); ++r)
      if (r < cd->nBend || r >= cd->bendSlots - cd->nLinear) angleRow(cd->bendAtoms, r);
    for (std::int32_t r = 0; 5 * r + 4 < static_cast<std::int32_t>(cd->harmBendAtoms.size()) && r < cd->nHarmBend + cd->nAngleCons; ++r)
      angleRow(cd->harmBendAtoms, r);
    // Live rows can form two separate blocks, the ordinary angles and the restraints from
    // cosAngleConsStart on, so the loop scans the whole table.
    for (std::int32_t r = 0; 5 * r + 4 < static_cast<std::int32_t>(cd->cosAngleAtoms.size()); ++r)
      if (r < std::abs(cd->nCosAngle) || (r >= cd->cosAngleConsStart && r < cd->cosAngleConsStart + cd->nAngleCons))
        angleRow(cd->cosAngleAtoms, r);
    for (std::int32_t r = 0; r < cd->nOop && 8 * r + 3 < static_cast<std::int32_t>(cd->oopAtoms.size()); ++r)
      addPairs(nbr, n, &cd->oopAtoms[8 * r], 4);
    for (std::int32_t r = 0; r < cd->nTorsion && 8 * r + 3 < static_cast<std::int32_t>(cd->torsionAtoms.size()); ++r)
      addPairs(nbr, n, &cd->torsionAtoms[8 * r], 4);
    for (std::int32_t r = 0; r < cd->nTorsionCons && 8 * r + 3 < static_cast<std::int32_t>(cd->torsionConsAtoms.size()); ++r)
      addPairs(nbr, n, &cd->torsionConsAtoms[8 * r], 4);
    addListPairs(nbr, n, cd->nbLists[0]);
    addListPairs(nbr, n, cd->nbLists[1]);
    // The grid sums the pairs within a charge group apart from its cells, with their blocks.
    if (cd->pairs15x.count > 0) addListPairs(nbr, n, cd->pairs15x);
    // The two outer lists join only at higher levels: the third from 6, the fourth from 7.
    if (cd->hessLevel >= 6) addListPairs(nbr, n, cd->nbLists[2]);
    if (cd->hessLevel >= 7) addListPairs(nbr, n, cd->nbLists[3]);

    // One extra entry closes the last row, so row i always spans start[i] to start[i + 1].
    cd->hessRowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    cd->hessValueStart.assign(static_cast<std::size_t>(n) + 1, 0);
    cd->hessPartner.clear();
    std::int64_t pairs = 0, values = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      auto& v = nbr[i];
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      cd->hessRowStart[i] = static_cast<std::int32_t>(cd->hessPartner.size());
      cd->hessValueStart[i] = static_cast<std::int32_t>(values);
      // Each row begins with the atom itself, followed by its higher partners in ascending order.
      // For three atoms with pairs 0-1 and 0-2 the partners are 0 1 2 1 2, the row starts 0 3 4 5
      // and the value starts 0 24 30 36.
      cd->hessPartner.push_back(i);
      cd->hessPartner.insert(cd->hessPartner.end(), v.begin(), v.end());
      pairs += static_cast<std::int64_t>(v.size());
      // The diagonal block is symmetric and needs 6 values; a block between two atoms needs all 9.
      values += 6 + 9 * static_cast<std::int64_t>(v.size());
    }
    // Offsets are stored in 32 bits, so a larger total is refused. By then the index arrays have
    // been overwritten, so after status 12 the map must not be used.
    if (values > INT32_MAX) return 12;
    cd->hessRowStart[n] = static_cast<std::int32_t>(cd->hessPartner.size());
    cd->hessValueStart[n] = static_cast<std::int32_t>(values);
    cd->hessValues.assign(static_cast<std::size_t>(values), 0.0);
    cd->nHessPairs = static_cast<std::int32_t>(pairs);
  } catch (const std::bad_alloc&) {
    return 12;
  }
  return 0;
}

}  // namespace qv::energy

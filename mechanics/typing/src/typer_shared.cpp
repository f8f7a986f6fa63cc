#include "typer_shared.h"

#include "qv/common/messages.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"

#include <algorithm>

namespace qv::inline typing {

bool commonBridge(const AtomSignature*, const AtomSignature& a) {
  return ((a.element() == 1 || isHalogen(a.element())) && a.counted() == 2) ||
         (a.element() == 6 && a.counted() == 3 && a.nTriple() == 1);
}

void joinBridgePartners(std::int32_t nAtoms, const std::int32_t* z, BondTable* table, AtomSignature* sig, MmCalcData* calc,
                        BridgeTest isBridge) {
  bool added = false;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    const AtomSignature& a = sig[i];
    if (a.nSingle() != 2 || !isBridge(sig, a)) continue;
    const std::int32_t p = a.single(0), q = a.single(1);
    if (!isConn_(table, &p, &q)) {
      const std::int32_t one = 1;
      add_bondType_(table, &p, &q, &one);
      added = true;
    }
  }
  if (added) setMapSignatures(nAtoms, z, table, sig, 0, calc);
}

std::int32_t addLigandCentroids(MmCalcData* calc, const AtomSignature* sig, std::int32_t nAtoms, BondTable* table) {
  if (!calc || calc->nLigandPoints <= 0) return 0;
  const std::int32_t cap = calc->nLigandPoints;
  calc->ligandK.assign(static_cast<std::size_t>(cap), 0.0);
  calc->ligandAux.assign(static_cast<std::size_t>(cap), 0);
  calc->ligandMembers.assign(static_cast<std::size_t>(cap) * 32, 0);
  calc->nCentroidRestr = 0;
  std::int32_t row = 0;
  for (std::int32_t i = 0; i < nAtoms && row < cap; ++i) {
    const AtomSignature& a = sig[i];
    if (a.element() != 0 || a.nSingle() < 1) continue;
    std::int32_t* w = calc->ligandMembers.data() + 32 * row;
    w[0] = i;
    std::int32_t m = 0;
    for (const BondEntry& e : bondEntries(table, i + 1)) {
      if (e.order != 0) continue;
      if (m == 30) {
        OV_printf("WARNING: too many bonds to ligand point %s\n", atomLabel(calc, i));
        continue;
      }
      w[2 + m++] = e.neighbour - 1;
    }
    w[1] = m;
    const std::int32_t order = -m;
    for (std::int32_t k = 0; k < a.nSingle(); ++k)
      for (std::int32_t j = 0; j < m; ++j) {
        const std::int32_t metal = a.single(k), member = w[2 + j] + 1;
        const std::int32_t rc = add_bondType_(table, &metal, &member, &order);
        if (rc) {
          OV_printf("Error adding ligand/eta bonds (ran out of space?)\n");
          return rc;
        }
      }
    ++row;
  }
  return 0;
}

std::int32_t findTypingRings(std::int32_t nAtoms, std::uint32_t flags, const BondTable* table, const std::int32_t* z,
                             MmCalcData* calc, TypingRings* out) {
  const std::size_t slots = static_cast<std::size_t>(kRingsPerAtom) * static_cast<std::size_t>(nAtoms);
  std::vector<std::int32_t>& index = calc ? calc->atomRings : out->localIndex;
  index.assign(slots, -1);
  out->atomRings = index.data();
  return buildRingDS(nAtoms, flags, table, z, &out->rings, out->atomRings, &out->nRings, &out->nFragments, calc);
}

const TypeRule* matchingXType(const AtomSignature* sig, const AtomSignature& atom, const TypeRule* xTypes,
                              std::int32_t count) {
  const TypeRule* r = nullptr;
  for (std::int32_t k = 0; k < std::min(count, kMaxXTypes); ++k)
    if (matchApat(sig, atom, xTypes[k].pattern)) r = &xTypes[k];
  return r;
}

}  // namespace qv::inline typing

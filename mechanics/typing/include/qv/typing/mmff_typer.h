// The MMFF94 atom typer: types, type names and formal charges of every atom of a calculation.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/typing/param_file.h"
#include "qv/typing/type_rules.h"

#include <cstdint>
#include <vector>

namespace qv::mm {
struct BondTable;
}

namespace qv::typing {

inline constexpr std::uint32_t kKeySmirc = 0x40000000u;
inline constexpr std::uint32_t kKeyExtend = 0x800000u;
inline constexpr int kRingsPerAtom = 6;

// 0 every atom typed by a rule, -n n atoms took X types, 6 AROM section error or no X type left to
// make, 12 memory, other
// positive values from the ring finder. atomTypeName: 8 characters per atom. The AROM sections
// are read from types' file while its text is kept and its load unfinished; X types go into it.
std::int32_t assignMmffTypes(MmffTypeTable& types, const std::int32_t* nAtoms, const std::int32_t* atomNumber,
                             mm::BondTable* table, const std::uint32_t* keyFlags, const double* coords,
                             const double* aromOopSum, std::int32_t* atomType, char* atomTypeName,
                             double* atomChargeFF, mm::MmCalcData* calc);

// Rings of up to eight atoms (0-based members) and the per-atom ring index (6 slots per atom, -1
// free); 0 or the ring finder's code. With the SMIRC bit in flags each fragment is also laid out:
// fragmentTable holds {start, backbone length} per fragment and then the end, fragmentAtoms the
// 0-based atoms fragment after fragment, backbone first (both left empty without the bit).
std::int32_t buildRingDS(std::int32_t nAtoms, std::uint32_t flags, const mm::BondTable* table,
                         const std::int32_t* atomicNumbers, std::vector<mm::MmRing>* rings,
                         std::int32_t* atomRings, std::int32_t* nRings, std::int32_t* nFragments,
                         const mm::MmCalcData* calc, std::vector<std::int32_t>* fragmentTable = nullptr,
                         std::vector<std::int32_t>* fragmentAtoms = nullptr);

// Reads the AROM sections of the open parameter file into the aromatic descriptors of rules; 0 or 6.
std::int32_t readAromSections(MmffRuleTables& rules, ParamFile* paramFile);
// The same with the aromatic type names looked up in typeRules from row first (400 rows).
std::int32_t readAromSections(MmffRuleTables& rules, ParamFile* paramFile, const TypeRule* typeRules,
                              std::int32_t first);

// Formal charges from the final rules, the net-charge rule and the hypervalent bonds.
void assignFormalCharges(std::int32_t nAtoms, const AtomSignature* sig, mm::BondTable* table,
                         const std::int32_t* atomRings, const std::vector<mm::MmRing>& rings,
                         const std::vector<TypeProps>& props, const double* coords, std::uint32_t solvMethod,
                         bool quiet, double* charges, const mm::MmCalcData* calc);

}  // namespace qv::typing

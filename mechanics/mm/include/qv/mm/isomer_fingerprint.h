// A small per-atom stereo code (planar arrangement of double bonds and amides, handedness of
// four-coordinate centres) to notice when a minimisation turns one isomer into another.
#pragma once

#include <cstdint>

namespace qv::mm {

struct BondTable;

// Codes: 0 none or >= 5 neighbours, 1 one, 6 two, 15 three without a multiple bond, 14 multiple
// bond to a partner without three neighbours, 10/11 planar trans/cis, 12/13 amide trans/cis,
// 20/21/22 square planar by opposite pairs, 30/31 handedness, 32 two or more hydrogens.
std::int32_t fingerPrintIsomer(std::int32_t n, const BondTable* table, const std::int32_t* elements,
                               const double* coords, std::int32_t* codes);
// Neighbours with order > 0 (0-based, ascending, the preferred multiple-bond partner last).
void fingerAtom(std::int32_t atom, const BondTable* table, std::int32_t* count, std::int32_t* list,
                std::int32_t* highestOrder, std::int32_t* partner);
double angle3(const double* a, const double* b, const double* c);
double fingerTorsion(const double* a, const double* b, const double* c, const double* d);

// How a changed code is reported after a run.
enum class IsomerChange { None, Flip, Chirality, Type };
IsomerChange classifyIsomerChange(std::int32_t before, std::int32_t after);

}  // namespace qv::mm

// Generic (X force field) bond and van der Waals defaults from the elements alone, and the byte
// counter of the mechanics allocations.
#pragma once

#include <cstdint>
#include <cstddef>

namespace qv::mm {

inline constexpr int kXTableSide = 86;  // element numbers 1..86 on both axes, by columns

void initGenericStretchTable(double* table);
void genericStretch(const std::int32_t* atomI, const std::int32_t* atomJ, const std::int32_t* elements,
                    const std::int32_t* classI, const std::int32_t* classJ, const std::int32_t* order,
                    const double* coords, double* r0Out, double* kOut, const double* table);
void genericVdw(const std::int32_t* elementI, const std::int32_t* elementJ, const std::int32_t* classI,
                const std::int32_t* classJ, double* distanceOut, double* depthOut);

// Bytes asked for by the mechanics code; only grows. 64-bit: large runs pass 2 GB.
extern std::int64_t gMechanicsBytesAllocated;
std::size_t addAllocR(std::size_t size);
void fprintMallocRSize(char* buffer);

}  // namespace qv::mm

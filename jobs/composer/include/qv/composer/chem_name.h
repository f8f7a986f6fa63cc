// Molecule names in the order a chemist reads them: locant prefixes such as "1,4-" or "(S)-"
// decide only after the root word, and a trailing number sorts by value ("ethyl3" before
// "ethyl299", "ver1" before "ver1.1").
#pragma once

namespace qv::composer {

// Parts of a name as positions (-1 when absent). prefix1End is always -1.
void partName(const char* name, int* prefixEnd, int* prefix1End, int* rootStart, int* rootEnd,
              char* separator, int* postStart, int* zeros);
// -1 when a sorts before b, 1 after, 0 equal in every part compared.
int chemNameCmp(const char* a, const char* b);
// The same over an array of name pointers (for qsort).
int chemNameCmpQsort(const void* pa, const void* pb);

}  // namespace qv::composer

// Unique-label pools: a label is a stem and a positive index; a pool hands out the lowest free
// index of a stem, reserves labels that files or the user give, and takes indices back so they
// are reused from the bottom. A molecule's pool has a range list per element (atom labels such
// as C3); a list's pool has none (molecule names such as M5).
#pragma once

namespace qv::molecule {

struct FreeRange {
  int first;
  int last;
  FreeRange* next;
};

struct LabelStem {
  char* text;
  int length;
  int inUse;
  FreeRange* ranges;
  LabelStem* next;
};

inline constexpr int kLabelBuckets = 64;
inline constexpr int kMoleculeElementSlots = 110;

struct LabelPool {
  int elementSlotCount;
  FreeRange** elementRanges;  // made as elements are first labelled: elementRangeCount heads
  int elementRangeCount;
  LabelStem** stems;  // kLabelBuckets chains
};

// 1; 0 when memory runs out (the pool is then empty).
int addFreeLabelList(LabelPool* pool, int elementSlots);
void freeFreeLabelList(LabelPool* pool);
FreeRange* newFreeLabel();
LabelStem* newFreeString();
// The label's index (-1 when it has none, 0 when memory runs out); the element number (0 on the
// stem path), the address of the range-list head the label belongs to and its stem record (null
// on the element path) go to the outputs.
int parseLabel(LabelPool* pool, const char* label, int* element, FreeRange*** ranges, LabelStem** stem);
// Takes the lowest free index of the list and writes "<stem><index>" into out (room for 64).
void nextFreeRec(char* out, FreeRange** ranges, const char* stem);
// The next free label of a stem (always the stem path) into out (room for 64); 0 when out of memory.
int nextFreeString(LabelPool* pool, const char* stem, char* out);
// The same as an owned text (free()), or null.
char* LabelGetNextFreeString(LabelPool* pool, const char* stem);
// The label itself when it could be reserved, else its stem with the next free index; owned.
char* QVLabelNextFreeIndexedString(LabelPool* pool, const char* label);
// 1 when the label was free and is now taken; 0 when taken (or out of memory).
int reserveLabel(LabelPool* pool, const char* label);
void releaseLabel(LabelPool* pool, const char* label);
// The next free label of an element's range list ("C4"), into out (room for 64).
void nextElementLabel(LabelPool* pool, int atomicNumber, char* out);

}  // namespace qv::molecule

/*
 * Hands out, reserves and takes back numbered labels such as C12 or Bond3. parseLabel splits a
 * label into stem and index and finds the free index ranges of its element or hashed stem,
 * creating them on first use. Reserving cuts an index out of that list, releasing puts it back,
 * and a request for a new name takes the lowest free index. Ranges stay in ascending order, and
 * the last one is open-ended: its first equals its last and stands for that index and those above.
 * A pool must go through addFreeLabelList before use.
 */
#include "qv/molecule/labels.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/chem/elements.h"

using qv::chem::atomName2Num;
using qv::chem::getAtomLabel;

namespace qv::molecule {

namespace {

void freeRanges(FreeRange* r) {
  while (r) {
    FreeRange* n = r->next;
    std::free(r);
    r = n;
  }
}

int bucketOf(const char* stem, int length) {
  unsigned s = 0;
  // Folded to one case first, so that stems found without regard to case share a bucket.
  for (int i = 0; i < length; ++i)
    s += static_cast<unsigned>(std::toupper(static_cast<unsigned char>(stem[i]))) & 63u;
  // For "Bond" the folded letters give 2 + 15 + 14 + 4 = 35, so h is 245 and the bucket is (245 +
  // 7) modulo kLabelBuckets.
  const unsigned h = 7 * s;
  return static_cast<int>((h + (h >> 5)) % kLabelBuckets);
}

// Stem length and index of a label: the stem runs to the last non-digit and any zeros right
// after it; the index is the value of the remaining digits when positive and within int.
void splitLabel(const char* label, int* stemLength, int* index) {
  // C10 gives stem C and index 10, C007 gives stem C00 and index 7, and C0 is all stem with index
  // -1.
  const int n = static_cast<int>(std::strlen(label));
  int end = 0;  // one past the last non-digit
  for (int i = 0; i < n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(label[i]))) end = i + 1;
  while (end < n && label[end] == '0') ++end;
  *stemLength = end;
  *index = -1;
  if (end == n) return;
  long long v = 0;
  for (int i = end; i < n; ++i) {
    v = v * 10 + (label[i] - '0');
    if (v > INT_MAX) return;  // digits past the int range give no index
  }
  if (v > 0) *index = static_cast<int>(v);
}

// The stem keeps the spelling it was first created with, and names generated from it later use
// that spelling. Returns null when the stem is absent and create is false, or when memory runs
// out.
LabelStem* findStem(LabelPool* pool, const char* stem, int length, bool create) {
  if (!pool->stems) return nullptr;
  const int b = bucketOf(stem, length);
  for (LabelStem* s = pool->stems[b]; s; s = s->next)
    if (s->length == length && strncasecmp(s->text, stem, static_cast<size_t>(length)) == 0) return s;
  if (!create) return nullptr;
  LabelStem* s = newFreeString();
  if (!s) return nullptr;
  s->text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (!s->text) {
    freeRanges(s->ranges);
    std::free(s);
    return nullptr;
  }
  std::memcpy(s->text, stem, static_cast<size_t>(length));
  s->text[length] = '\0';
  s->length = length;
  s->next = pool->stems[b];
  pool->stems[b] = s;
  return s;
}

// The element a label belongs to in a pool with element slots, or 0.
int elementOf(const LabelPool* pool, const char* label, int stemLength, int index) {
  if (pool->elementSlotCount <= 0 || stemLength > 2 || index <= 0) return 0;
  char symbol[3] = {0, 0, 0};
  int k = 0;
  // Digits in the stem are passed over, so C01 (stem C0, index 1) yields the symbol C and shares
  // index 1 with C1.
  for (int i = 0; i < stemLength && k < 2; ++i)
    if (!std::isdigit(static_cast<unsigned char>(label[i]))) symbol[k++] = label[i];
  if (k == 0) return 0;
  const int z = atomName2Num(symbol);
  return z > 0 && z < pool->elementSlotCount ? z : 0;
}

// The range-list head of element z, made (all indices free) on first use; null when memory runs out.
FreeRange** elementHead(LabelPool* pool, int z) {
  if (z <= 0 || z >= pool->elementSlotCount) return nullptr;
  if (z >= pool->elementRangeCount) {
    // The array grows just far enough to hold z, and growing may move it, so a head returned
    // earlier must not be used after a call for a higher element.
    auto* grown = static_cast<FreeRange**>(std::realloc(pool->elementRanges, sizeof(FreeRange*) * (z + 1)));
    if (!grown) return nullptr;
    std::memset(grown + pool->elementRangeCount, 0, sizeof(FreeRange*) * (z + 1 - pool->elementRangeCount));
    pool->elementRanges = grown;
    pool->elementRangeCount = z + 1;
  }
  if (!pool->elementRanges[z] && !(pool->elementRanges[z] = newFreeLabel())) return nullptr;
  return &pool->elementRanges[z];
}

}  // namespace

// A fresh list is one open range starting at 1, which means that no index is taken yet.
FreeRange* newFreeLabel() {
  auto* r = static_cast<FreeRange*>(std::calloc(1, sizeof(FreeRange)));
  if (r) r->first = r->last = 1;
  return r;
}

LabelStem* newFreeString() {
  auto* s = static_cast<LabelStem*>(std::calloc(1, sizeof(LabelStem)));
  if (!s) return nullptr;
  s->ranges = newFreeLabel();
  if (!s->ranges) {
    std::free(s);
    return nullptr;
  }
  return s;
}

int addFreeLabelList(LabelPool* pool, int elementSlots) {
  *pool = LabelPool{};
  pool->stems = static_cast<LabelStem**>(std::calloc(kLabelBuckets, sizeof(LabelStem*)));
  if (!pool->stems) return 0;
  // The per-element range lists are made when an element is first labelled: a small molecule
  // should not pay for a hundred elements it never holds.
  if (elementSlots > 0) pool->elementSlotCount = elementSlots;
  return 1;
}

void freeFreeLabelList(LabelPool* pool) {
  if (pool->elementRanges)
    for (int i = 0; i < pool->elementRangeCount; ++i) freeRanges(pool->elementRanges[i]);
  std::free(pool->elementRanges);
  if (pool->stems)
    for (int b = 0; b < kLabelBuckets; ++b)
      for (LabelStem* s = pool->stems[b]; s;) {
        LabelStem* n = s->next;
        freeRanges(s->ranges);
        std::free(s->text);
        std::free(s);
        s = n;
      }
  std::free(pool->stems);
  *pool = LabelPool{};
}

// Returns the index, -1 for a label without one, or 0 with *ranges null when memory runs out. An
// element label leaves *stem null; other labels create their stem here, even when the caller is
// releasing.
int parseLabel(LabelPool* pool, const char* label, int* element, FreeRange*** ranges, LabelStem** stem) {
  int stemLength = 0, index = -1;
  splitLabel(label, &stemLength, &index);
  *element = 0;
  *ranges = nullptr;
  *stem = nullptr;
  if (const int z = elementOf(pool, label, stemLength, index)) {
    *ranges = elementHead(pool, z);
    if (!*ranges) return 0;
    *element = z;
    return index;
  }
  LabelStem* s = findStem(pool, label, stemLength, true);
  if (!s) return 0;
  *stem = s;
  *ranges = &s->ranges;
  return index;
}

// Takes the lowest free index and writes stem and index to out, which must hold 64 bytes.
void nextFreeRec(char* out, FreeRange** ranges, const char* stem) {
  FreeRange* r = *ranges;
  int index = r->first;
  if (r->next == nullptr) {
    r->first = r->last = index + 1;
  } else if (r->first == r->last) {
    // The successor is copied into the head node and freed in its place, so the head pointer stays
    // as it was.
    FreeRange* n = r->next;
    *r = *n;
    std::free(n);
  } else {
    ++r->first;
  }
  std::snprintf(out, 64, "%s%d", stem, index);
}

int nextFreeString(LabelPool* pool, const char* stem, char* out) {
  LabelStem* s = findStem(pool, stem, static_cast<int>(std::strlen(stem)), true);
  if (!s) return 0;
  nextFreeRec(out, &s->ranges, s->text);
  return 1;
}

// The caller frees the returned string; null means that memory ran out.
char* LabelGetNextFreeString(LabelPool* pool, const char* stem) {
  char text[64];
  return nextFreeString(pool, stem, text) ? strdup(text) : nullptr;
}

void nextElementLabel(LabelPool* pool, int atomicNumber, char* out) {
  const int z = atomicNumber > 0 && atomicNumber < pool->elementSlotCount ? atomicNumber : 1;
  const char* symbol = getAtomLabel(z, nullptr);
  FreeRange** head = elementHead(pool, z);
  if (!head) {
    out[0] = '\0';
    return;
  }
  nextFreeRec(out, head, symbol ? symbol : "X");
}

int reserveLabel(LabelPool* pool, const char* label) {
  int element = 0;
  FreeRange** head = nullptr;
  LabelStem* stem = nullptr;
  const int n = parseLabel(pool, label, &element, &head, &stem);
  if (!head) return 0;
  // A label without an index has no range to cut, so the stem's inUse flag records whether the
  // bare name is taken.
  if (n < 0) {
    if (!stem || stem->inUse) return 0;
    stem->inUse = 1;
    return 1;
  }
  if (n == 0) return 0;
  // link trails the walk as the pointer that leads to r, so a used-up range can be unlinked at the
  // head as well as further on.
  FreeRange** link = head;
  for (FreeRange* r = *head; r; link = &r->next, r = r->next) {
    if (r->next != nullptr) {
      if (n == r->first && n == r->last) {
        *link = r->next;
        std::free(r);
        return 1;
      }
      if (n == r->first) return ++r->first, 1;
      if (n == r->last) return --r->last, 1;
      if (n > r->first && n < r->last) {
        // Taking 5 from 3-9 leaves 3-4 and 6-9. The new node is made before the old one changes,
        // so a failed allocation leaves the list intact.
        FreeRange* upper = newFreeLabel();
        if (!upper) return 0;
        upper->first = n + 1;
        upper->last = r->last;
        upper->next = r->next;
        r->last = n - 1;
        r->next = upper;
        return 1;
      }
      if (n < r->first) return 0;
      continue;
    }
    if (n == r->first) {
      r->first = r->last = n + 1;
      return 1;
    }
    if (n < r->first) return 0;
    // Taking 5 from an open range at 1 leaves 1-4 closed and a new open range at 6.
    FreeRange* open = newFreeLabel();
    if (!open) return 0;
    open->first = open->last = n + 1;
    r->last = n - 1;
    r->next = open;
    return 1;
  }
  return 0;
}

void releaseLabel(LabelPool* pool, const char* label) {
  if (!label || !*label) return;
  int element = 0;
  FreeRange** head = nullptr;
  LabelStem* stem = nullptr;
  const int n = parseLabel(pool, label, &element, &head, &stem);
  if (!head) return;
  if (n < 0) {
    if (stem) stem->inUse = 0;
    return;
  }
  if (n == 0) return;
  for (FreeRange* r = *head; r; r = r->next) {
    const bool last = r->next == nullptr;
    if (n == r->first - 1) {
      r->first = n;
      if (last) r->last = n;
      return;
    }
    // Neighbouring ranges are not merged: releasing 4 from 1-3 and an open 5 gives 1-4 and 5,
    // which still describes the same free indices.
    if (!last && n == r->last + 1) {
      r->last = n;
      return;
    }
    if (n < r->first) {
      // The old range moves to a new node and r becomes the single index n before it, which
      // inserts without needing the previous link.
      FreeRange* moved = newFreeLabel();
      if (!moved) return;
      *moved = *r;
      r->first = r->last = n;
      r->next = moved;
      return;
    }
    if (n <= r->last || last) return;  // already free
  }
}

// Returns a copy of the label itself if it could be reserved, else its stem with the lowest free
// index, so a taken M becomes M1 when 1 is free. The caller frees the result.
char* QVLabelNextFreeIndexedString(LabelPool* pool, const char* label) {
  if (reserveLabel(pool, label)) return strdup(label);
  int element = 0;
  FreeRange** head = nullptr;
  LabelStem* stem = nullptr;
  parseLabel(pool, label, &element, &head, &stem);
  if (!head) return nullptr;
  int stemLength = 0, index = 0;
  splitLabel(label, &stemLength, &index);
  const std::string stemText(label, static_cast<size_t>(stemLength));
  char text[64];
  nextFreeRec(text, head, stemText.c_str());
  return strdup(text);
}

}  // namespace qv::molecule

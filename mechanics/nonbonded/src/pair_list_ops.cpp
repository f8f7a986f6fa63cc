/*
 * Keeps atom pairs as a sorted array of 64-bit keys, first atom times stride plus second, so that
 * lookups are binary searches and whole lists merge or subtract in one pass. Only the first count
 * keys are valid; the vector behind them is longer, with capacity + 3 slots. Lists that are
 * combined or compared must share a stride, because the raw keys are compared. A separate function
 * at the end chains PairNode records.
 */
#include "qv/nonbonded/pair_list_ops.h"

#include "qv/common/messages.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::PairList;
using qv::mm::PairNode;

namespace qv::nonbonded {

namespace {

std::int32_t growFailed() {
  jobPrintf("Unable to expand list of atoms pairs\n");
  return 12;
}

// Makes room for capacity + 3 keys.
bool reserveKeys(PairList* l, std::int64_t capacity) {
  try {
    // If the allocation throws, the vector keeps its old keys and capacity is not touched, so the
    // list remains usable.
    l->keys.resize(static_cast<std::size_t>(capacity + 3));
  } catch (const std::bad_alloc&) {
    return false;
  }
  l->capacity = capacity;
  return true;
}

const std::int64_t* begin(const PairList* l) { return l->keys.data(); }
const std::int64_t* end(const PairList* l) { return l->keys.data() + l->count; }

}  // namespace

// Returns 1 on success and 0 on failure, the reverse of addPair and mergePairLists, which return 0
// or 12. The stride must exceed every atom index, or two pairs could share a key; zero or less
// selects 32768.
std::int32_t initPairList(PairList* l, std::int32_t stride, std::int64_t capacity) {
  freePairList(l);
  l->stride = stride > 0 ? stride : 32768;
  capacity = std::max<std::int64_t>(capacity, 0);
  try {
    l->keys.assign(static_cast<std::size_t>(capacity + 3), 0);
    l->perAtom.assign(static_cast<std::size_t>(l->stride) + 2, 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate room for pair list\n");
    return 0;
  }
  l->capacity = capacity;
  l->reserved0 = 0;
  l->reserved1 = -1;
  l->reserved2 = 0;
  return 1;
}

// Swapping with an empty vector gives the memory back, which clear() would not do. The stride is
// kept.
void freePairList(PairList* l) {
  std::vector<std::int64_t>().swap(l->keys);
  std::vector<std::int64_t>().swap(l->extra);
  std::vector<std::int64_t>().swap(l->perAtom);
  std::vector<std::int32_t>().swap(l->scratch);
  l->count = 0;
  l->capacity = 0;
  l->reserved0 = 0;
  l->reserved1 = -1;
}

// Adding a pair that is already there succeeds and changes nothing, so keys stay unique.
std::int32_t addPair(PairList* l, std::int32_t a, std::int32_t b) {
  if (l->stride < 1) l->stride = 32768;
  const std::int64_t k = pairKey(*l, a, b);
  // Keys usually arrive in increasing order: try the end first.
  std::int64_t at;
  if (l->count == 0 || l->keys[l->count - 1] < k) {
    at = l->count;
  } else {
    const std::int64_t* p = std::lower_bound(begin(l), end(l), k);
    if (p != end(l) && *p == k) return 0;
    at = p - begin(l);
  }
  if (l->count + 1 > l->capacity) {
    // Growing by a fifth keeps repeated appends cheap, and the 10 gets an empty list going:
    // capacity 0 becomes 10, then 22, and 100 becomes 130.
    const std::int64_t grown = static_cast<std::int64_t>(1.2 * static_cast<double>(l->capacity)) + 10;
    if (!reserveKeys(l, grown)) return growFailed();
  }
  // Opens a gap at the insertion point. The ranges overlap and move to the right, so the copy has
  // to run from the back; for an append it moves nothing.
  std::copy_backward(l->keys.begin() + at, l->keys.begin() + l->count, l->keys.begin() + l->count + 1);
  l->keys[at] = k;
  ++l->count;
  return 0;
}

void delPair(PairList* l, std::int32_t a, std::int32_t b) {
  if (l->count == 0) return;
  const std::int64_t k = pairKey(*l, a, b);
  const std::int64_t* p = std::lower_bound(begin(l), end(l), k);
  if (p == end(l) || *p != k) return;
  const std::int64_t at = p - begin(l);
  std::copy(l->keys.begin() + at + 1, l->keys.begin() + l->count, l->keys.begin() + at);
  --l->count;
}

std::int32_t isPair(const PairList* l, std::int32_t a, std::int32_t b) {
  if (l->count == 0) return 0;
  const std::int64_t k = pairKey(*l, a, b);
  return std::binary_search(begin(l), end(l), k) ? 1 : 0;
}

// The union is built in a new vector and swapped in last, so running out of memory leaves the list
// as it was. Keys found in both appear once: {3, 8} and {8, 9} give {3, 8, 9}.
std::int32_t mergePairLists(PairList* l, const PairList* other) {
  if (other->count == 0) return 0;
  try {
    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(l->count + other->count));
    std::set_union(begin(l), end(l), begin(other), end(other), std::back_inserter(out));
    const auto merged = static_cast<std::int64_t>(out.size());
    const std::int64_t need = l->count + other->count + 2;
    std::int64_t capacity = l->capacity;
    // Reallocates with slack before the list is full: 60 + 40 keys make need 102, and a capacity
    // of 100 becomes 117.
    if (need + 3 >= capacity) capacity = static_cast<std::int64_t>(1.05 * static_cast<double>(need)) + 10;
    out.resize(static_cast<std::size_t>(capacity + 3));
    l->count = merged;
    l->keys.swap(out);
    l->capacity = capacity;
  } catch (const std::bad_alloc&) {
    return growFailed();
  }
  return 0;
}

// Walks both sorted lists together and closes the gaps in place; w never passes k, so no key is
// overwritten before it is read. {3, 5, 8} less {5, 6} leaves {3, 8}; keys not in the list are
// ignored.
void delPairs(PairList* l, const PairList* other) {
  if (l->count == 0 || other->count == 0) return;
  std::int64_t w = 0;
  const std::int64_t* o = begin(other);
  for (std::int64_t k = 0; k < l->count; ++k) {
    const std::int64_t key = l->keys[k];
    while (o != end(other) && *o < key) ++o;
    if (o != end(other) && *o == key) continue;
    l->keys[w++] = key;
  }
  l->count = w;
}

// Removals go first, so a pair named in both lists ends up present.
std::int32_t modifyPairLists(PairList* l, const PairList* additions, const PairList* removals) {
  if (additions->count == 0 && removals->count == 0) return 0;
  delPairs(l, removals);
  return mergePairLists(l, additions);
}

// Orders by length first, so the shorter list is the smaller. Lists of equal length are decided by
// the first key that differs, and 0 means identical.
std::int32_t cmp2PairLists(const PairList* a, const PairList* b) {
  if (a->count == 0) return b->count == 0 ? 0 : -1;
  if (b->count == 0 || b->count < a->count) return 1;
  if (b->count > a->count) return -1;
  for (std::int64_t k = 0; k < a->count; ++k) {
    if (b->keys[k] < a->keys[k]) return 1;
    if (a->keys[k] < b->keys[k]) return -1;
  }
  return 0;
}

std::int32_t pairings(const PairList* l, std::int32_t i, std::int32_t* out) {
  if (l->count == 0) return 0;
  // The keys of first atom i fill one stretch: with stride 100 and i = 3 they run from 300 to 399,
  // and key 317 yields partner 17. Pairs that have i as second atom are not found here, and out
  // must have room for the whole row.
  const std::int64_t lo = static_cast<std::int64_t>(i) * l->stride, hi = lo + l->stride;
  std::int32_t n = 0;
  for (const std::int64_t* p = std::lower_bound(begin(l), end(l), lo); p != end(l) && *p < hi; ++p)
    if (*p != lo) out[n++] = static_cast<std::int32_t>(*p - lo);
  return n;
}

void dumpPairList(const char* title, const PairList* l) {
  jobPrintf(" %s: (%lld)", title, static_cast<long long>(l->count));
  for (std::int64_t k = 0; k < l->count; ++k) {
    if (k % 10 == 0) jobPrintf(" \n ...%3lld ) ", static_cast<long long>(k + 1));
    jobPrintf(" [ %3lld %3lld ]", static_cast<long long>(l->keys[k] / l->stride),
              static_cast<long long>(l->keys[k] % l->stride));
  }
  jobPrintf("\n");
}

// Puts the new node in front of the chain: next leads to older nodes, prev to newer ones, and
// index rises by one with each node added. Returns null and leaves the chain alone if memory runs
// out.
PairNode* addPairNode(PairNode** head, std::int32_t keyA, std::int32_t keyB, std::int32_t atomA,
                      std::int32_t atomB, std::int32_t sx, std::int32_t sy, std::int32_t sz, double value) {
  std::unique_ptr<PairNode> owned;
  try {
    owned = std::make_unique<PairNode>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  PairNode* node = owned.release();  // the chain owns it from here; freePairNodes releases it
  node->keyA = keyA;
  node->keyB = keyB;
  node->atomA = atomA;
  node->atomB = atomB;
  node->value = value;
  // Two bits per axis hold the image shift: sx = 1 with sz = -1 gives 32 + 1 = 33. A shift other
  // than 1 or -1 counts as none.
  node->image = (sx == 1 ? 32 : sx == -1 ? 16 : 0) + (sy == 1 ? 8 : sy == -1 ? 4 : 0) + (sz == 1 ? 2 : sz == -1 ? 1 : 0);
  node->next = *head;
  if (*head) {
    (*head)->prev = node;
    node->index = (*head)->index + 1;
  }
  *head = node;
  return node;
}

}  // namespace qv::nonbonded

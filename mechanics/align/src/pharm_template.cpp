// The pharmacophore matcher's template side: slots, sets, paired empties, excluded volumes,
// the hydrophobe gap and the distance windows between slots.
#include "qv/align/pharmacophore.h"
#include "qv/common/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using qv::common::jobPrintf;

namespace qv::align {

namespace {

// Other priority values are accepted too: such a centre gets a slot but is counted neither as
// MUST_FIT nor as one that may be missed.
constexpr std::int32_t kMustFit = 1, kOkToMiss = 4, kIgnored = 5;

bool isIgnored(const CfdCentre& c) { return c.priority == kIgnored || c.code == 0 || c.code == CFD_UNUSED; }

// Returns the code it was given, so a caller can set the text and leave in one statement. Long
// messages are cut to kPharmErrTextSize with the terminator included. The attribute has the
// compiler check the arguments against the format.
__attribute__((format(printf, 3, 4))) std::int32_t failWith(char* errText, std::int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(errText, kPharmErrTextSize, format, args);
  va_end(args);
  return code;
}

// The template's sets: one per type code of a main centre, with its size and MUST_FIT count.
struct TemplateSets {
  // Parallel arrays: index s means the same set in all three, so any reordering has to move all
  // three together.
  std::vector<std::uint32_t> code;
  std::vector<std::int32_t> size, mustFit;
};

// Main centres by type code into sets, excluded volumes into their list; second parts wait for
// their slots. The centres ignored.
std::int32_t collectSets(Pharmacophore& p, std::int32_t n, const CfdCentre* centres, TemplateSets& sets) {
  std::int32_t ignored = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const CfdCentre& c = centres[i];
    // Tested before the code's kind, so an ignored excluded volume or second part also counts as
    // ignored and reaches no list.
    if (isIgnored(c)) {
      ++ignored;
      continue;
    }
    // Not counted here; attachEmpties comes back for them once the slots exist. A template made
    // only of second parts therefore yields no set, and initPharm refuses it.
    if (isCfdSecondPart(c.code)) continue;
    if (c.code == CFD_EXCLUDED) {
      // Flat list with three coordinates per volume: volume i starts at 3 * i, and its radius is
      // at i in exclRadius.
      p.exclXyz.insert(p.exclXyz.end(), {c.x, c.y, c.z});
      p.exclRadius.push_back(c.radius);
      ++p.numExcluded;
      continue;
    }
    ++p.numSlots;
    const auto at = std::find(sets.code.begin(), sets.code.end(), c.code);
    // For a new code this is the old length, which is the index the push_backs below create. With
    // two sets known, a third code gives s = 2, valid by the time the size is raised.
    std::size_t s = static_cast<std::size_t>(at - sets.code.begin());
    if (at == sets.code.end()) {
      sets.code.push_back(c.code);
      sets.size.push_back(0);
      sets.mustFit.push_back(0);
    }
    ++sets.size[s];
    if (c.priority == kOkToMiss) ++p.numOkToMiss;
    if (c.priority == kMustFit) {
      ++p.numMustFit;
      ++sets.mustFit[s];
    }
  }
  return ignored;
}

// Sets with more MUST_FIT centres first; a set of nothing else before all.
void orderSets(TemplateSets& sets) {
  const std::size_t ns = sets.code.size();
  std::vector<std::int32_t> key(ns);
  // 999 stands above any ordinary count. Sets with 2 of 5, 1 of 1 and 3 of 4 MUST_FIT centres get
  // the keys 2, 999 and 3, and end up as 1 of 1, 3 of 4, 2 of 5. Sets with equal keys need not
  // keep their input order.
  for (std::size_t s = 0; s < ns; ++s) key[s] = sets.mustFit[s] == sets.size[s] ? 999 : sets.mustFit[s];
  // Written as i + 1 < ns because ns - 1 would wrap around for an unsigned zero.
  for (std::size_t i = 0; i + 1 < ns; ++i)
    for (std::size_t j = i + 1; j < ns; ++j)
      if (key[i] < key[j]) {
        std::swap(key[i], key[j]);
        std::swap(sets.code[i], sets.code[j]);
        std::swap(sets.size[i], sets.size[j]);
        std::swap(sets.mustFit[i], sets.mustFit[j]);
      }
}

// Each set's slots in one run, in the sets' order.
void layOutSets(Pharmacophore& p, const TemplateSets& sets) {
  const std::size_t ns = sets.code.size();
  p.numSets = static_cast<std::int32_t>(ns);
  // fillSlots takes a slot with group -1 as free, so it relies on a default PharmSlot carrying
  // that value.
  p.slots.assign(static_cast<std::size_t>(p.numSlots), PharmSlot{});
  p.setFirst.resize(ns);
  p.setLast.resize(ns);
  for (std::size_t s = 0, next = 0; s < ns; ++s) {
    // Both ends are inclusive. Sets of sizes 2 and 3 get the first slots 0 and 2 and the last
    // slots 1 and 4.
    p.setFirst[s] = static_cast<std::int32_t>(next);
    next += static_cast<std::size_t>(sets.size[s]);
    p.setLast[s] = static_cast<std::int32_t>(next) - 1;
  }
}

PharmSlot& slotAt(Pharmacophore& p, std::int32_t k) { return p.slots[static_cast<std::size_t>(k)]; }

// Each main centre into the first free slot of its set.
std::int32_t fillSlots(Pharmacophore& p, std::int32_t n, const CfdCentre* centres, const TemplateSets& sets,
                       char* errText) {
  char text[kCfdTextSize];
  for (std::int32_t i = 0; i < n; ++i) {
    const CfdCentre& c = centres[i];
    // Has to pass exactly the centres that collectSets counted, since the set sizes come from that
    // count. A looser test here would overfill a set and end in error 5.
    if (isIgnored(c) || isCfdSecondPart(c.code) || c.code == CFD_EXCLUDED) continue;
    // Looked up again by code because orderSets has moved the sets since they were collected.
    const auto at = std::find(sets.code.begin(), sets.code.end(), c.code);
    if (at == sets.code.end())
      return failWith(errText, 4, "Illogical condition: cannot find group-set for center %d (%s)", i + 1,
                      cfdCodeText(c.code, text));
    const std::size_t s = static_cast<std::size_t>(at - sets.code.begin());
    PharmSlot* free = nullptr;
    for (std::int32_t k = p.setFirst[s]; k <= p.setLast[s] && !free; ++k)
      if (slotAt(p, k).group == -1) free = &slotAt(p, k);
    if (!free)
      return failWith(errText, 5, "Illogical condition: too many centers for group %s, center %d",
                      cfdCodeText(c.code, text), i + 1);
    free->code = c.code;
    free->group = c.group;
    // Zero-based position in the input; messages and the printed template show it plus one.
    free->inputIndex = i;
    free->x = c.x, free->y = c.y, free->z = c.z;
    free->radius = c.radius;
    // A zero or negative weight becomes 1.0. The weights of paired empties are stored as given.
    free->weight = c.weight > 0 ? c.weight : 1.0;
    free->numEmpties = 0;
    free->priority = c.priority;
  }
  return 0;
}

// In sets of three or more, MUST_FIT slots towards the front (a slot that is not MUST_FIT trades
// places with every later one that is).
void mustFitForwardInLargeSets(Pharmacophore& p) {
  // The inner loop goes on trading after the first swap, which fixes the order among the MUST_FIT
  // slots. With A not MUST_FIT and B and C both MUST_FIT, A B C becomes B A C, then C A B, and the
  // next L gives C B A. mustFitFirst alone would give B C A.
  for (std::size_t s = 0; s < static_cast<std::size_t>(p.numSets); ++s) {
    if (p.setLast[s] - p.setFirst[s] + 1 < 3) continue;
    for (std::int32_t L = p.setFirst[s]; L < p.setLast[s]; ++L) {
      if (slotAt(p, L).priority == kMustFit) continue;
      for (std::int32_t R = L + 1; R <= p.setLast[s]; ++R)
        if (slotAt(p, R).priority == kMustFit) std::swap(slotAt(p, L), slotAt(p, R));
    }
  }
}

// In sets of two or more, MUST_FIT slots before the others.
void mustFitFirst(Pharmacophore& p) {
  // Sets of three or more arrive already partitioned by mustFitForwardInLargeSets, so in practice
  // this reorders sets of two. Whole slots are swapped, and the empties already attached travel
  // with their owner.
  for (std::size_t s = 0; s < static_cast<std::size_t>(p.numSets); ++s) {
    if (p.setLast[s] - p.setFirst[s] + 1 < 2) continue;
    for (std::int32_t L = p.setFirst[s]; L < p.setLast[s]; ++L)
      for (std::int32_t R = L + 1; R <= p.setLast[s]; ++R)
        if (slotAt(p, R).priority == kMustFit && slotAt(p, L).priority != kMustFit)
          std::swap(slotAt(p, L), slotAt(p, R));
  }
}

// Second parts onto the slot of their group, as its paired empties.
std::int32_t attachEmpties(Pharmacophore& p, std::int32_t n, const CfdCentre* centres, char* errText) {
  char text[kCfdTextSize];
  for (std::int32_t i = 0; i < n; ++i) {
    const CfdCentre& c = centres[i];
    if (c.priority == kIgnored || !isCfdSecondPart(c.code)) continue;
    PharmSlot* owner = nullptr;
    // The search runs over the slots of all sets and stops at the first match, so if two slots
    // share a group number the earlier slot gets the empties.
    for (PharmSlot& sl : p.slots)
      if (sl.group == c.group) {
        owner = &sl;
        break;
      }
    if (!owner)
      return failWith(errText, 5, "Part 1 of 2 part %s group not found. center #%d group %d",
                      cfdCodeText(c.code, text), i + 1, c.group);
    // Checked before anything is written, since the empties live in arrays of kPharmMaxEmpties
    // entries inside the slot.
    if (owner->numEmpties >= kPharmMaxEmpties) return failWith(errText, 6, "Too many parts for group %d, with center %d", c.group, i + 1);
    const std::int32_t e = owner->numEmpties;
    if (e == 0) ++p.numPairedSlots;
    owner->emptyXyz[e][0] = c.x, owner->emptyXyz[e][1] = c.y, owner->emptyXyz[e][2] = c.z;
    owner->emptyRadius[e] = c.radius;
    owner->emptyCenter[e] = i;
    owner->emptyWeight[e] = c.weight;
    // The first empty sets the priority and later ones must match it.
    if (e > 0 && c.priority != owner->emptyPriority)
      return failWith(
          errText, 4,
          " All empties in a group must have the same priority.  Group %d (center=%d), %s does not", c.group,
          i + 1, cfdCodeText(c.code, text));
    owner->emptyPriority = c.priority;
    ++owner->numEmpties;
  }
  return 0;
}

// The paired slots with the offsets of their empties' digits.
std::int32_t indexEmpties(Pharmacophore& p, char* errText) {
  // Slots with 2, 0 and 3 empties give the paired slots 0 and 2, the offsets 0, 2, 5 and a total
  // of 5. Slot positions are recorded here, so no slot may move afterwards.
  p.totalEmpties = 0;
  std::int32_t counted = 0;
  for (std::int32_t k = 0; k < p.numSlots; ++k) {
    const std::int32_t empties = slotAt(p, k).numEmpties;
    if (empties == 0) continue;
    p.pairedSlot.push_back(k);
    p.emptyOffset.push_back(p.totalEmpties);
    p.emptyNeeded.push_back(empties);
    p.totalEmpties += empties;
    ++counted;
  }
  // The closing offset lets the digits of paired slot i run from emptyOffset[i] up to
  // emptyOffset[i + 1], the last one included.
  p.emptyOffset.push_back(p.totalEmpties);
  if (counted != p.numPairedSlots)
    return failWith(errText, 5, "Illogical condition: miscounted multicenter groups. %d vs. %d", counted,
                    p.numPairedSlots);
  p.emptyDigits.assign(static_cast<std::size_t>(p.totalEmpties), 0);
  p.emptyAvail.assign(static_cast<std::size_t>(p.numPairedSlots), 0);
  return 0;
}

// Only the first row of a set names its type. The pair after it is the group and the one-based
// input centre, followed by radius and weight.
void printTemplate(Pharmacophore& p, std::int32_t ignored) {
  char text[kCfdTextSize], prio[kCfdTextSize];
  jobPrintf("\n Pharmacaphore parsed:\n");
  jobPrintf("         %12sGroup  Rad xxx %11s\n", "", "Priority");
  for (std::size_t s = 0; s < static_cast<std::size_t>(p.numSets); ++s) {
    for (std::int32_t k = p.setFirst[s]; k <= p.setLast[s]; ++k) {
      const PharmSlot& sl = slotAt(p, k);
      if (k == p.setFirst[s])
        jobPrintf(" Set %2d %12s %2d/%-2d", static_cast<int>(s) + 1, cfdCodeText(sl.code, text), sl.group,
                  sl.inputIndex + 1);
      else
        jobPrintf("     %2s %12s %2d/%-2d", "", "", sl.group, sl.inputIndex + 1);
      jobPrintf(" %3.2f %3.2f", sl.radius, sl.weight);
      jobPrintf(" %11s", getCFDpriorityString(sl.priority, prio));
      if (sl.numEmpties > 0)
        jobPrintf(" %1d paired Empties %11s", sl.numEmpties, getCFDpriorityString(sl.emptyPriority, prio));
      jobPrintf("\n");
    }
  }
  if (p.numExcluded > 0) jobPrintf(" Excluded Volumes : %d centers\n", p.numExcluded);
  if (ignored > 0) jobPrintf(" Ignoring %d centers\n", ignored);
  jobPrintf("\n");
}

double distance(const PharmSlot& a, const PharmSlot& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The first hydrophobe set, when it has two slots or more, and the smallest squared gap between
// its slots' spheres (widened by a fifth).
void findHydrophobeGap(Pharmacophore& p, const TemplateSets& sets) {
  // A set of -1 means there are not two hydrophobe slots to compare. A gap of 0 with a valid set
  // means that no pair was clear of each other.
  p.hphobeSet = -1;
  p.hphobeMinGap2 = 0;
  for (std::size_t s = 0; s < sets.code.size(); ++s) {
    if (sets.code[s] != CFD_HPHOBE) continue;
    if (p.setLast[s] > p.setFirst[s]) {
      p.hphobeSet = static_cast<std::int32_t>(s);
      for (std::int32_t a = p.setFirst[s]; a <= p.setLast[s]; ++a)
        for (std::int32_t b = a + 1; b <= p.setLast[s]; ++b) {
          // Two spheres of radius 1 at distance 6 leave 6 - 2.4 = 3.6, stored as 12.96. At
          // distance 2 the result is -0.4, and the pair is passed over.
          const double gap =
              distance(slotAt(p, a), slotAt(p, b)) - 1.2 * (slotAt(p, a).radius + slotAt(p, b).radius);
          if (gap > 0 && (p.hphobeMinGap2 == 0 || gap * gap < p.hphobeMinGap2)) p.hphobeMinGap2 = gap * gap;
        }
    }
    // Each code has one set, so there is no second hydrophobe set to look for.
    break;
  }
}

// The distance window of each slot pair (upper triangle the distances, lower their squares) and
// the pairs of two MUST_FIT slots.
void buildDistanceWindows(Pharmacophore& p) {
  const std::size_t m = static_cast<std::size_t>(p.numSlots);
  const std::vector<PharmSlot>& slots = p.slots;
  p.distLo.assign(m * m, 0);
  p.distHi.assign(m * m, 0);
  p.mustFitPair.assign(m * m, 0);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j) {
      const double d = distance(slots[i], slots[j]);
      const double t = 1.05 * (slots[i].radius + slots[j].radius);
      // The lower bound stops at zero before it is squared; squaring a negative bound would turn
      // overlapping spheres into a false minimum distance. For d = 5 and two radii of 1, t is 2.1,
      // the window 2.9 to 7.1 and its squares 8.41 to 50.41.
      const double lo = d - t > 0 ? d - t : 0.0, hi = d + t;
      p.distLo[i * m + j] = lo, p.distHi[i * m + j] = hi;
      p.distLo[j * m + i] = lo * lo, p.distHi[j * m + i] = hi * hi;
      const unsigned char both = slots[i].priority == kMustFit && slots[j].priority == kMustFit;
      p.mustFitPair[i * m + j] = p.mustFitPair[j * m + i] = both;
    }
}

// The match run's work arrays.
void allocateMatchWork(Pharmacophore& p, std::int32_t n) {
  const std::size_t m = static_cast<std::size_t>(p.numSlots), ns = static_cast<std::size_t>(p.numSets);
  p.slotCandidate.assign(static_cast<std::size_t>(n), 0);
  p.slotGroup.assign(static_cast<std::size_t>(n), -1);
  p.setDigits.resize(ns);
  // These pointers reach into slotCandidate's own storage, each at its set's first slot. Resizing
  // or reassigning slotCandidate later would leave them dangling.
  for (std::size_t s = 0; s < ns; ++s) p.setDigits[s] = p.slotCandidate.data() + p.setFirst[s];
  p.results.assign(2 * static_cast<std::size_t>(n) + 1, {});
  p.slotChanged.assign(m, 0);
  p.badPair.assign(m * m, 0);
  p.badPairWork.assign(m * m, 0);
  p.badCount.assign(m, 0);
}

}  // namespace

// Tests for these exact codes, not for the high bit they share: 0x80000001 is not a second part.
bool isCfdSecondPart(std::uint32_t code) {
  return code == 0x80000002u || code == 0x80000040u || code == 0x80000042u || code == 0x80000080u ||
         code == 0x80020000u || code == 0x80020042u;
}

// Returns 0, or a non-zero code with errText filled. Needs a freshly built object, because the
// counters and lists are added to and not cleared. The order matters: sets are sorted before slots
// are laid out, empties attach once slots are filled, and everything indexed by slot position
// (paired slots, distance windows) follows the last reordering.
std::int32_t Pharmacophore::initPharm(std::int32_t n, const CfdCentre* centres, std::int32_t level,
                                      char* errText) {
  printLevel = level;
  errText[0] = 0;
  TemplateSets sets;
  try {
    // There can be at most one set per centre, so the set lists do not grow again. The max keeps a
    // negative n from becoming a huge size. Allocation failures further down pass through to the
    // caller, and getPharm catches them.
    sets.code.reserve(static_cast<std::size_t>(std::max(n, 1)));
    sets.size.reserve(static_cast<std::size_t>(std::max(n, 1)));
    sets.mustFit.reserve(static_cast<std::size_t>(std::max(n, 1)));
  } catch (const std::bad_alloc&) {
    return failWith(errText, 1, "memory error (1)");
  }
  const std::int32_t ignored = collectSets(*this, n, centres, sets);
  if (sets.code.empty()) return failWith(errText, 2, "No legal pharmacaphore centers found.");
  orderSets(sets);
  numCenters = n;
  layOutSets(*this, sets);
  if (const std::int32_t r = fillSlots(*this, n, centres, sets, errText); r != 0) return r;
  mustFitForwardInLargeSets(*this);
  if (const std::int32_t r = attachEmpties(*this, n, centres, errText); r != 0) return r;
  mustFitFirst(*this);
  if (const std::int32_t r = indexEmpties(*this, errText); r != 0) return r;
  if (printLevel != 0) printTemplate(*this, ignored);
  findHydrophobeGap(*this, sets);
  buildDistanceWindows(*this);
  allocateMatchWork(*this, n);
  return 0;
}

Pharmacophore* getPharm(std::int32_t n, const CfdCentre* centres, std::int32_t printLevel, char* errText) {
  errText[0] = 0;
  try {
    // Holds the object until initPharm succeeds, so both an error code and an exception free it.
    // After release the caller owns it and gives it back through freePharm.
    auto p = std::make_unique<Pharmacophore>();
    if (p->initPharm(n, centres, printLevel, errText) != 0) return nullptr;
    return p.release();
  } catch (...) {
    // A message already written is kept; only an exception that left no text gets this one.
    if (errText[0] == 0) std::snprintf(errText, kPharmErrTextSize, "Unexpected exception in init");
    return nullptr;
  }
}

// The temporary owner deletes the matcher as it goes out of scope; null is accepted.
void freePharm(Pharmacophore* matcher) { std::unique_ptr<Pharmacophore> owned(matcher); }

// Scales in place, so calls compound: 2 followed by 0.5 restores the radii. The set ranges cover
// each slot once. A null matcher returns 0, just as success does.
std::int32_t multiplyPharmRadii(Pharmacophore* matcher, double factor) {
  if (!matcher) return 0;
  for (std::int32_t s = 0; s < matcher->numSets; ++s)
    for (std::int32_t k = matcher->setFirst[static_cast<std::size_t>(s)]; k <= matcher->setLast[static_cast<std::size_t>(s)]; ++k) {
      PharmSlot& sl = matcher->slots[static_cast<std::size_t>(k)];
      sl.radius *= factor;
      for (std::int32_t e = 0; e < sl.numEmpties; ++e) sl.emptyRadius[e] *= factor;
    }
  return 0;
}

}  // namespace qv::align

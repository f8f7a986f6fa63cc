// The pharmacophore matcher's template side: slots, sets, paired empties, excluded volumes,
// the hydrophobe gap and the distance windows between slots.
#include "qv/align/pharmacophore.h"
#include "qv/common/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

using qv::common::jobPrintf;

namespace qv::align {

namespace {

constexpr std::int32_t kMustFit = 1, kOkToMiss = 4, kIgnored = 5;

bool isIgnored(const CfdCentre& c) { return c.priority == kIgnored || c.code == 0 || c.code == CFD_UNUSED; }

__attribute__((format(printf, 3, 4))) std::int32_t failWith(char* errText, std::int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(errText, kPharmErrTextSize, format, args);
  va_end(args);
  return code;
}

}  // namespace

bool isCfdSecondPart(std::uint32_t code) {
  return code == 0x80000002u || code == 0x80000040u || code == 0x80000042u || code == 0x80000080u ||
         code == 0x80020000u || code == 0x80020042u;
}

std::int32_t Pharmacophore::initPharm(std::int32_t n, const CfdCentre* centres, std::int32_t level,
                                      char* errText) {
  printLevel = level;
  errText[0] = 0;
  std::vector<std::uint32_t> setCode;
  std::vector<std::int32_t> setSize, setMustFit;
  try {
    setCode.reserve(static_cast<std::size_t>(std::max(n, 1)));
    setSize.reserve(static_cast<std::size_t>(std::max(n, 1)));
    setMustFit.reserve(static_cast<std::size_t>(std::max(n, 1)));
  } catch (const std::bad_alloc&) {
    return failWith(errText, 1, "memory error (1)");
  }
  char text[kCfdTextSize];

  // Main centres by type code; excluded volumes; second parts wait for their slots.
  std::int32_t ignored = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const CfdCentre& c = centres[i];
    if (isIgnored(c)) {
      ++ignored;
      continue;
    }
    if (isCfdSecondPart(c.code)) continue;
    if (c.code == CFD_EXCLUDED) {
      exclXyz.insert(exclXyz.end(), {c.x, c.y, c.z});
      exclRadius.push_back(c.radius);
      ++numExcluded;
      continue;
    }
    ++numSlots;
    const auto at = std::find(setCode.begin(), setCode.end(), c.code);
    std::size_t s = static_cast<std::size_t>(at - setCode.begin());
    if (at == setCode.end()) {
      setCode.push_back(c.code);
      setSize.push_back(0);
      setMustFit.push_back(0);
    }
    ++setSize[s];
    if (c.priority == kOkToMiss) ++numOkToMiss;
    if (c.priority == kMustFit) {
      ++numMustFit;
      ++setMustFit[s];
    }
  }
  if (setCode.empty()) return failWith(errText, 2, "No legal pharmacaphore centers found.");

  // Sets with more MUST_FIT centres first; a set of nothing else before all.
  const std::size_t ns = setCode.size();
  std::vector<std::int32_t> key(ns);
  for (std::size_t s = 0; s < ns; ++s) key[s] = setMustFit[s] == setSize[s] ? 999 : setMustFit[s];
  for (std::size_t i = 0; i + 1 < ns; ++i)
    for (std::size_t j = i + 1; j < ns; ++j)
      if (key[i] < key[j]) {
        std::swap(key[i], key[j]);
        std::swap(setCode[i], setCode[j]);
        std::swap(setSize[i], setSize[j]);
        std::swap(setMustFit[i], setMustFit[j]);
      }

  numCenters = n;
  numSets = static_cast<std::int32_t>(ns);
  slots.assign(static_cast<std::size_t>(numSlots), PharmSlot{});
  setFirst.resize(ns);
  setLast.resize(ns);
  for (std::size_t s = 0, next = 0; s < ns; ++s) {
    setFirst[s] = static_cast<std::int32_t>(next);
    next += static_cast<std::size_t>(setSize[s]);
    setLast[s] = static_cast<std::int32_t>(next) - 1;
  }

  for (std::int32_t i = 0; i < n; ++i) {
    const CfdCentre& c = centres[i];
    if (isIgnored(c) || isCfdSecondPart(c.code) || c.code == CFD_EXCLUDED) continue;
    const auto at = std::find(setCode.begin(), setCode.end(), c.code);
    if (at == setCode.end())
      return failWith(errText, 4, "Illogical condition: cannot find group-set for center %d (%s)", i + 1,
                      cfdCodeText(c.code, text));
    const std::size_t s = static_cast<std::size_t>(at - setCode.begin());
    PharmSlot* free = nullptr;
    for (std::int32_t k = setFirst[s]; k <= setLast[s] && !free; ++k)
      if (slots[static_cast<std::size_t>(k)].group == -1) free = &slots[static_cast<std::size_t>(k)];
    if (!free)
      return failWith(errText, 5, "Illogical condition: too many centers for group %s, center %d",
                      cfdCodeText(c.code, text), i + 1);
    free->code = c.code;
    free->group = c.group;
    free->inputIndex = i;
    free->x = c.x, free->y = c.y, free->z = c.z;
    free->radius = c.radius;
    free->weight = c.weight > 0 ? c.weight : 1.0;
    free->numEmpties = 0;
    free->priority = c.priority;
  }

  auto slotAt = [&](std::int32_t k) -> PharmSlot& { return slots[static_cast<std::size_t>(k)]; };
  for (std::size_t s = 0; s < ns; ++s) {
    if (setLast[s] - setFirst[s] + 1 < 3) continue;
    for (std::int32_t L = setFirst[s]; L < setLast[s]; ++L) {
      if (slotAt(L).priority == kMustFit) continue;
      for (std::int32_t R = L + 1; R <= setLast[s]; ++R)
        if (slotAt(R).priority == kMustFit) std::swap(slotAt(L), slotAt(R));
    }
  }

  for (std::int32_t i = 0; i < n; ++i) {
    const CfdCentre& c = centres[i];
    if (c.priority == kIgnored || !isCfdSecondPart(c.code)) continue;
    PharmSlot* owner = nullptr;
    for (PharmSlot& sl : slots)
      if (sl.group == c.group) {
        owner = &sl;
        break;
      }
    if (!owner)
      return failWith(errText, 5, "Part 1 of 2 part %s group not found. center #%d group %d",
                      cfdCodeText(c.code, text), i + 1, c.group);
    if (owner->numEmpties >= kPharmMaxEmpties) return failWith(errText, 6, "Too many parts for group %d, with center %d", c.group, i + 1);
    const std::int32_t e = owner->numEmpties;
    if (e == 0) ++numPairedSlots;
    owner->emptyXyz[e][0] = c.x, owner->emptyXyz[e][1] = c.y, owner->emptyXyz[e][2] = c.z;
    owner->emptyRadius[e] = c.radius;
    owner->emptyCenter[e] = i;
    owner->emptyWeight[e] = c.weight;
    if (e > 0 && c.priority != owner->emptyPriority)
      return failWith(
          errText, 4,
          " All empties in a group must have the same priority.  Group %d (center=%d), %s does not", c.group,
          i + 1, cfdCodeText(c.code, text));
    owner->emptyPriority = c.priority;
    ++owner->numEmpties;
  }

  for (std::size_t s = 0; s < ns; ++s) {
    if (setLast[s] - setFirst[s] + 1 < 2) continue;
    for (std::int32_t L = setFirst[s]; L < setLast[s]; ++L)
      for (std::int32_t R = L + 1; R <= setLast[s]; ++R)
        if (slotAt(R).priority == kMustFit && slotAt(L).priority != kMustFit) std::swap(slotAt(L), slotAt(R));
  }

  totalEmpties = 0;
  std::int32_t counted = 0;
  for (std::int32_t k = 0; k < numSlots; ++k) {
    if (slotAt(k).numEmpties == 0) continue;
    pairedSlot.push_back(k);
    emptyOffset.push_back(totalEmpties);
    emptyNeeded.push_back(slotAt(k).numEmpties);
    totalEmpties += slotAt(k).numEmpties;
    ++counted;
  }
  emptyOffset.push_back(totalEmpties);
  if (counted != numPairedSlots)
    return failWith(errText, 5, "Illogical condition: miscounted multicenter groups. %d vs. %d", counted, numPairedSlots);
  emptyDigits.assign(static_cast<std::size_t>(totalEmpties), 0);
  emptyAvail.assign(static_cast<std::size_t>(numPairedSlots), 0);

  if (printLevel != 0) {
    char prio[kCfdTextSize];
    jobPrintf("\n Pharmacaphore parsed:\n");
    jobPrintf("         %12sGroup  Rad xxx %11s\n", "", "Priority");
    for (std::size_t s = 0; s < ns; ++s) {
      for (std::int32_t k = setFirst[s]; k <= setLast[s]; ++k) {
        const PharmSlot& sl = slotAt(k);
        if (k == setFirst[s])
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
    if (numExcluded > 0) jobPrintf(" Excluded Volumes : %d centers\n", numExcluded);
    if (ignored > 0) jobPrintf(" Ignoring %d centers\n", ignored);
    jobPrintf("\n");
  }

  auto distance = [&](const PharmSlot& a, const PharmSlot& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  };
  hphobeSet = -1;
  hphobeMinGap2 = 0;
  for (std::size_t s = 0; s < ns; ++s) {
    if (setCode[s] != CFD_HPHOBE) continue;
    if (setLast[s] > setFirst[s]) {
      hphobeSet = static_cast<std::int32_t>(s);
      for (std::int32_t a = setFirst[s]; a <= setLast[s]; ++a)
        for (std::int32_t b = a + 1; b <= setLast[s]; ++b) {
          const double gap = distance(slotAt(a), slotAt(b)) - 1.2 * (slotAt(a).radius + slotAt(b).radius);
          if (gap > 0 && (hphobeMinGap2 == 0 || gap * gap < hphobeMinGap2)) hphobeMinGap2 = gap * gap;
        }
    }
    break;
  }

  const std::size_t m = static_cast<std::size_t>(numSlots);
  distLo.assign(m * m, 0);
  distHi.assign(m * m, 0);
  mustFitPair.assign(m * m, 0);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j) {
      const double d = distance(slots[i], slots[j]);
      const double t = 1.05 * (slots[i].radius + slots[j].radius);
      const double lo = d - t > 0 ? d - t : 0.0, hi = d + t;
      distLo[i * m + j] = lo, distHi[i * m + j] = hi;
      distLo[j * m + i] = lo * lo, distHi[j * m + i] = hi * hi;
      const unsigned char both = slots[i].priority == kMustFit && slots[j].priority == kMustFit;
      mustFitPair[i * m + j] = mustFitPair[j * m + i] = both;
    }

  slotCandidate.assign(static_cast<std::size_t>(n), 0);
  slotGroup.assign(static_cast<std::size_t>(n), -1);
  setDigits.resize(ns);
  for (std::size_t s = 0; s < ns; ++s) setDigits[s] = slotCandidate.data() + setFirst[s];
  results.assign(2 * static_cast<std::size_t>(n) + 1, {});
  slotChanged.assign(m, 0);
  badPair.assign(m * m, 0);
  badPairWork.assign(m * m, 0);
  badCount.assign(m, 0);
  return 0;
}

Pharmacophore* getPharm(std::int32_t n, const CfdCentre* centres, std::int32_t printLevel, char* errText) {
  errText[0] = 0;
  try {
    auto p = std::make_unique<Pharmacophore>();
    if (p->initPharm(n, centres, printLevel, errText) != 0) return nullptr;
    return p.release();
  } catch (...) {
    if (errText[0] == 0) std::snprintf(errText, kPharmErrTextSize, "Unexpected exception in init");
    return nullptr;
  }
}

void freePharm(Pharmacophore* matcher) { std::unique_ptr<Pharmacophore> owned(matcher); }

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

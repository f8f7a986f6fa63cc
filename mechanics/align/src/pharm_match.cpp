// Match enumeration: assignments of molecule groups to template slots, pruned by placeholder,
// group-use, hydrophobe and distance rules, fitted, scored and kept by level.
#include "qv/align/align_fit.h"
#include "qv/align/pharmacophore.h"
#include "qv/common/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using qv::common::jobPrintf;

namespace qv::align {

namespace {

constexpr std::int32_t kMustFit = 1, kOkToMiss = 4;

std::string format(const char* fmt, auto... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

std::int32_t nextInjectiveTuple(std::int32_t m, std::int32_t n, std::int32_t* digits,
                                unsigned char* changed) {
  if (m < n) return -1;
  if (digits[0] < 0) {
    for (std::int32_t i = 0; i < n; ++i) {
      digits[i] = i;
      if (changed) changed[i] = 1;
    }
    return 0;
  }
  for (;;) {
    std::int32_t k = n - 1;
    ++digits[k];
    if (changed) changed[k] = 1;
    while (digits[k] >= m) {
      digits[k] = 0;
      if (k == 0) return 1;
      --k;
      ++digits[k];
      if (changed) changed[k] = 1;
    }
    bool distinct = true;
    for (std::int32_t i = 0; i < n && distinct; ++i)
      for (std::int32_t j = i + 1; j < n && distinct; ++j) distinct = digits[i] != digits[j];
    if (distinct) return 0;
  }
}

std::int32_t Pharmacophore::keptCount() const {
  std::int32_t kept = 0;
  for (std::int32_t L = bestLevel; L >= 2 && L > bestLevel - keepWindow; --L)
    kept += static_cast<std::int32_t>(results[static_cast<std::size_t>(L)].size());
  if (numCenters == 1 && bestLevel == 1 && kept == 0 && results.size() > 1)
    kept = static_cast<std::int32_t>(results[1].size());
  return kept;
}

std::int32_t Pharmacophore::getAlignNum(std::int32_t index, double* score, double* dist2,
                                        std::int32_t* numFitted, double* transform,
                                        std::int32_t* groupMap) const {
  if (index < 0 || index >= keptCount()) return 1;
  for (std::int32_t L = bestLevel; L >= 0; --L) {
    const auto& list = results[static_cast<std::size_t>(L)];
    if (index >= static_cast<std::int32_t>(list.size())) {
      index -= static_cast<std::int32_t>(list.size());
      continue;
    }
    const cfdAlignment& a = list[static_cast<std::size_t>(index)];
    *score = a.score;
    *dist2 = a.dist2;
    *numFitted = a.numFitted;
    std::copy(a.transform, a.transform + 16, transform);
    if (groupMap) std::copy(a.groupMap.begin(), a.groupMap.end(), groupMap);
    return 0;
  }
  return 1;
}

namespace {

// The points handed to the fitter (template and molecule positions, radii, weights, must-fit
// flags) and the fitter's scratch, sized for the largest fit.
struct FitPoints {
  std::vector<double> tXyz, mXyz, rad, wt, molWork, templWork;
  std::vector<std::int32_t> must;
  std::vector<unsigned char> status;
  explicit FitPoints(std::size_t maxPoints)
      : tXyz(3 * maxPoints),
        mXyz(3 * maxPoints),
        rad(maxPoints),
        wt(maxPoints),
        molWork(3 * maxPoints),
        templWork(3 * maxPoints),
        must(maxPoints),
        status(maxPoints) {}
};

// One fit's point count, its must-fit count, the template weight it stands for and the weight
// of the slots and empties it misses.
struct FitSet {
  std::int32_t n = 0, mustCount = 0;
  double W = 0, missing = 0;
};

// The controls of a match run.
struct MatchControls {
  std::int32_t preFit, hphobeTest, fitType, minGood, verbosity;
};

// The counts of a match run for its summary, and the distance rules' good counts.
struct MatchTally {
  std::int32_t nonunique = 0, possible = 0, attempted = 0, scored = 0, lastGood = -1, bestGood = 0;
  bool headerDone = false;
};

std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

std::int32_t setOf(const Pharmacophore& p, std::int32_t slot) {
  for (std::int32_t s = 0; s < p.numSets; ++s)
    if (slot >= p.setFirst[at(s)] && slot <= p.setLast[at(s)]) return s;
  return 0;
}

const PharmMolGroup* candidateOf(const Pharmacophore& p, std::int32_t slot) {
  return p.candidates[at(setOf(p, slot))][at(p.slotCandidate[at(slot)])];
}

std::int32_t setSize(const Pharmacophore& p, std::int32_t s) {
  return p.setLast[at(s)] - p.setFirst[at(s)] + 1;
}

// Each set's odometer on its first tuple; 8 when a set has fewer candidates than slots.
std::int32_t startSetTuples(Pharmacophore& p, char* errText) {
  char text[kCfdTextSize];
  for (std::int32_t s = 0; s < p.numSets; ++s) {
    const std::int32_t have = p.numCandidates[at(s)], need = setSize(p, s);
    if (have < need) {
      std::snprintf(errText, kPharmErrTextSize,
                    "Not enough centers for type %s. Template needs %d but only have %d",
                    cfdCodeText(p.slots[at(p.setFirst[at(s)])].code, text), need, have);
      return 8;
    }
    p.setDigits[at(s)][0] = -1;
    nextInjectiveTuple(have, need, p.setDigits[at(s)], p.slotChanged.data() + p.setFirst[at(s)]);
  }
  return 0;
}

// The next assignment, turning set `from` first (the sets before it restart with it); false
// when every assignment has been seen.
bool nextAssignment(Pharmacophore& p, std::int32_t from) {
  for (std::int32_t s = from;;) {
    std::int32_t* digits = p.setDigits[at(s)];
    unsigned char* changed = p.slotChanged.data() + p.setFirst[at(s)];
    const std::int32_t have = p.numCandidates[at(s)], need = setSize(p, s);
    if (nextInjectiveTuple(have, need, digits, changed) == 0) return true;
    digits[0] = -1;
    nextInjectiveTuple(have, need, digits, changed);
    if (++s >= p.numSets) return false;
  }
}

// The slots' groups under the current assignment; true when it is redundant (a set uses a later
// placeholder without the first).
bool assignSlotGroups(Pharmacophore& p) {
  bool redundant = false;
  for (std::int32_t s = 0; s < p.numSets; ++s) {
    std::int32_t smallest = 0;
    for (std::int32_t k = p.setFirst[at(s)]; k <= p.setLast[at(s)]; ++k) {
      const PharmMolGroup* g = candidateOf(p, k);
      p.slotGroup[at(k)] = g->group;
      if (g->code == CFD_UNUSED && g->inputIndex < 0) {
        const std::int32_t number = -g->inputIndex;
        smallest = smallest == 0 ? number : std::min(smallest, number);
      }
    }
    if (smallest > 1) redundant = true;
  }
  return redundant;
}

// The start of an assignment's trace lines: its number and the slots' groups.
std::string assignmentLine(const Pharmacophore& p, std::int32_t number) {
  std::string start = format("%5d)", number);
  for (std::int32_t k = 0; k < p.numSlots; ++k) {
    const std::int32_t g = p.slotGroup[at(k)];
    if (g == -1)
      start += format(" %2s", "*");
    else if (g < -1 || g > p.maxGroup + 1 + p.numOkToMiss)
      start += format(" %2s", "?");
    else
      start += format(" %2d", g);
  }
  return start + " > ";
}

// A placeholder at a slot that may not be missed, or a group at two slots: the set to turn next
// (that of the first slot with the offending group), or -1 when the assignment is sound.
std::int32_t brokenAssignment(const Pharmacophore& p, const std::string& start,
                              std::vector<std::int32_t>& useCount) {
  std::fill(useCount.begin(), useCount.end(), 0);
  bool skip = false;
  std::int32_t offending = 0;
  for (std::int32_t k = 0; k < p.numSlots && !skip; ++k) {
    const std::int32_t g = p.slotGroup[at(k)];
    const std::int32_t prio = p.slots[at(k)].priority;
    if (g < 0) {
      // A placeholder stands only for a slot that may be missed.
      if (prio != kOkToMiss) {
        if (p.printLevel > 2 && prio == kMustFit)
          jobPrintf("%s skipped, empty found at a 'must-fit' site %d\n", start.c_str(), k + 1);
        else if (p.printLevel > 2)
          jobPrintf("%s skipped, empty found at a required site %d\n", start.c_str(), k + 1);
        skip = true;
        offending = g;
      }
    } else if (useCount[at(g)]++ > 0) {
      if (p.printLevel > 2) jobPrintf("%s skipped, group %d used multiple times\n", start.c_str(), g);
      skip = true;
      offending = g;
    }
  }
  if (!skip) return -1;
  for (std::int32_t k = 0; k < p.numSlots; ++k)
    if (p.slotGroup[at(k)] == offending) return setOf(p, k);
  return 0;
}

// Two hydrophobe slots on molecule hydrophobes too close to each other.
bool hydrophobesClash(const Pharmacophore& p) {
  const std::size_t hs = at(p.hphobeSet);
  const std::size_t c = at(p.numCandidates[hs]);
  for (std::int32_t i = p.setFirst[hs]; i <= p.setLast[hs]; ++i)
    for (std::int32_t j = i + 1; j <= p.setLast[hs]; ++j)
      if (p.hphobeClash[at(p.slotCandidate[at(i)]) * c + at(p.slotCandidate[at(j)])] != 0) return true;
  return false;
}

// The slot pairs whose groups lie outside their distance window (rows of the changed slots
// redone), and the slots left once the worst are dropped in turn; false when a must-fit pair
// breaks its window or too few slots are left.
bool passesDistanceRules(Pharmacophore& p, const std::string& start, std::int32_t minGood,
                         MatchTally& tally) {
  const std::size_t m = at(p.numSlots);
  for (std::size_t k = 0; k < m; ++k) {
    if (!p.slotChanged[k]) continue;
    const PharmMolGroup* a = candidateOf(p, static_cast<std::int32_t>(k));
    for (std::size_t u = 0; u < m; ++u) {
      if (u == k) continue;
      const PharmMolGroup* b = candidateOf(p, static_cast<std::int32_t>(u));
      unsigned char bad = 0;
      // Placeholders have no position: their pairs break no window.
      if (a->group >= 0 && b->group >= 0) {
        const double d2 =
            (a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) + (a->z - b->z) * (a->z - b->z);
        const std::size_t row = std::max(k, u), col = std::min(k, u);
        bad = d2 < p.distLo[row * m + col] || d2 > p.distHi[row * m + col];
      }
      p.badPair[k * m + u] = p.badPair[u * m + k] = bad;
    }
  }
  p.badPairWork = p.badPair;
  std::int32_t mustFitBad = 0;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = i + 1; j < m; ++j)
      mustFitBad += p.badPairWork[i * m + j] && p.mustFitPair[i * m + j];
  std::int32_t removals = 0;
  for (;;) {
    std::int32_t worst = -1, worstCount = 0;
    for (std::size_t k = 0; k < m; ++k) {
      std::int32_t c = 0;
      for (std::size_t u = 0; u < m; ++u) c += p.badPairWork[k * m + u] != 0;
      p.badCount[k] = c;
      if (c > worstCount) worst = static_cast<std::int32_t>(k), worstCount = c;
    }
    if (worstCount == 0) break;
    for (std::size_t u = 0; u < m; ++u)
      p.badPairWork[at(worst) * m + u] = p.badPairWork[u * m + at(worst)] = 0;
    ++removals;
  }
  const std::int32_t good = p.numSlots - removals;
  tally.lastGood = good;
  tally.bestGood = std::max(tally.bestGood, good);
  if (p.numMustFit > 0 && mustFitBad > 0) {
    if (p.printLevel > 2) jobPrintf("%s Excluded because of must-fit distance rules\n", start.c_str());
    return false;
  }
  if (!(good >= minGood || good >= tally.bestGood)) {
    if (p.printLevel > 2) jobPrintf("%s Excluded because of distance rules\n", start.c_str());
    return false;
  }
  return true;
}

// Base points: every slot but a missed optional one, the molecule's x mirrored by sx.
FitSet fillBasePoints(const Pharmacophore& p, double sx, FitPoints& pts) {
  FitSet set;
  for (std::int32_t k = 0; k < p.numSlots; ++k) {
    const PharmSlot& sl = p.slots[at(k)];
    const PharmMolGroup* g = candidateOf(p, k);
    set.W += sl.weight;
    if (g->group < 0) {
      set.missing += sl.weight;
      continue;
    }
    const std::size_t b = at(set.n);
    pts.tXyz[3 * b] = sl.x, pts.tXyz[3 * b + 1] = sl.y, pts.tXyz[3 * b + 2] = sl.z;
    pts.mXyz[3 * b] = sx * g->x, pts.mXyz[3 * b + 1] = g->y, pts.mXyz[3 * b + 2] = g->z;
    pts.rad[b] = sl.radius;
    pts.wt[b] = sl.weight;
    pts.must[b] = sl.priority == kMustFit;
    set.mustCount += pts.must[b];
    ++set.n;
  }
  return set;
}

// The search type of a fit with mustCount must-fit points.
std::int32_t adjustedFitType(std::int32_t fitType, std::int32_t mustCount) {
  if (fitType == 3 && mustCount > 0) return 4;
  if (fitType == 5 && mustCount == 0) return 3;
  return fitType;
}

// The base points alone fitted at unit weights: false when the fit fails or cannot reach the
// kept levels even with every empty.
bool basePassesPreFit(const Pharmacophore& p, const MatchControls& controls, const FitSet& base,
                      FitPoints& pts, const std::string& start) {
  std::vector<double> pm(pts.mXyz.begin(), pts.mXyz.begin() + 3 * base.n), ones(at(base.n), 1.0);
  const AlignCoordsJob job{.n = base.n,
                           .type = adjustedFitType(controls.fitType, base.mustCount),
                           .numRequired = base.mustCount,
                           .templXyz = pts.tXyz.data(),
                           .molXyz = pm.data(),
                           .radius = pts.rad.data(),
                           .weight = ones.data(),
                           .required = pts.must.data(),
                           .molWork = pts.molWork.data(),
                           .templWork = pts.templWork.data(),
                           .status = pts.status.data()};
  AlignCoordsResult fit;
  const std::int32_t r = alignCoordsC(job, fit, controls.verbosity);
  const std::int32_t fitted = fit.numInside;
  if (r != 0 || fitted + p.totalEmpties < p.bestLevel - p.keepWindow) {
    if (p.printLevel > 2)
      jobPrintf("%s Base centers did not pass: %d of %d \n", start.c_str(), fitted, base.n);
    return false;
  }
  return true;
}

// One odometer over the paired slots' empties, each on its first tuple (a slot that may miss its
// empties gets placeholders for them); MUST_FIT empties join mustCount. 0; 1 when a slot's group
// has too few second parts; 11 with the reason in errText.
std::int32_t startEmpties(Pharmacophore& p, const std::string& start, std::int32_t& mustCount,
                          char* errText) {
  for (std::int32_t q = 0; q < p.numPairedSlots; ++q) {
    const std::int32_t ps = p.pairedSlot[at(q)];
    const PharmSlot& sl = p.slots[at(ps)];
    const PharmMolGroup* g = candidateOf(p, ps);
    std::int32_t avail = g->group >= 0 ? g->numSecondParts : 0;
    const std::int32_t need = p.emptyNeeded[at(q)];
    if (sl.emptyPriority == kOkToMiss) {
      avail += need;
    } else {
      if (avail < need) {
        if (p.printLevel > 2)
          jobPrintf("%s : not enough empties for %d template group\n", start.c_str(), ps + 1);
        return 1;
      }
      if (sl.emptyPriority == kMustFit) ++mustCount;
    }
    p.emptyAvail[at(q)] = avail;
    std::int32_t* digits = p.emptyDigits.data() + p.emptyOffset[at(q)];
    digits[0] = -1;
    const std::int32_t r = nextInjectiveTuple(avail, need, digits, nullptr);
    if (r != 0) {
      std::snprintf(errText, kPharmErrTextSize,
                    "Error initializing loop for empties.  digit %d, err=%d (%d,%d)", q, r, avail, need);
      return 11;
    }
  }
  return 0;
}

// The next combination of empties, paired slot 0 turning fastest; false after the last.
bool nextEmpties(Pharmacophore& p) {
  for (std::int32_t q = 0; q < p.numPairedSlots; ++q) {
    std::int32_t* digits = p.emptyDigits.data() + p.emptyOffset[at(q)];
    const std::int32_t avail = p.emptyAvail[at(q)], need = p.emptyNeeded[at(q)];
    if (nextInjectiveTuple(avail, need, digits, nullptr) == 0) return true;
    digits[0] = -1;
    nextInjectiveTuple(avail, need, digits, nullptr);
  }
  return false;
}

// The current combination's empties after the base points: a second part where the digit names
// one, else a miss of its weight; the trace line gets the combination.
void addEmptyPoints(const Pharmacophore& p, double sx, FitPoints& pts, FitSet& set, std::string& working) {
  for (std::int32_t q = 0; q < p.numPairedSlots; ++q) {
    const std::int32_t ps = p.pairedSlot[at(q)];
    const PharmSlot& sl = p.slots[at(ps)];
    const PharmMolGroup* g = candidateOf(p, ps);
    const std::int32_t parts = g->group >= 0 ? g->numSecondParts : 0;
    if (p.printLevel != 0) working += " {";
    for (std::int32_t i = 0; i < sl.numEmpties; ++i) {
      const std::int32_t d = p.emptyDigits[at(p.emptyOffset[at(q)]) + at(i)];
      set.W += sl.emptyWeight[i];
      if (d < parts) {
        const std::size_t b = at(set.n++);
        for (int c = 0; c < 3; ++c) pts.tXyz[3 * b + c] = sl.emptyXyz[i][c];
        pts.mXyz[3 * b] = sx * g->secondXyz[d][0];
        pts.mXyz[3 * b + 1] = g->secondXyz[d][1];
        pts.mXyz[3 * b + 2] = g->secondXyz[d][2];
        pts.rad[b] = sl.emptyRadius[i];
        pts.wt[b] = sl.emptyWeight[i];
        pts.must[b] = sl.emptyPriority == kMustFit;
        if (p.printLevel != 0) working += format(" %c", 'a' + d);
      } else {
        set.missing += sl.emptyWeight[i];
        if (p.printLevel != 0) working += " *";
      }
    }
    if (p.printLevel != 0) working += " }";
  }
}

// Molecule bulk points within 3 A of a second part and on its side of the group's centre.
std::int32_t collisionCount(const Pharmacophore& p) {
  std::int32_t collisions = 0;
  for (std::int32_t k = 0; k < p.numSlots; ++k) {
    const PharmMolGroup* g = candidateOf(p, k);
    if (g->group < 0) continue;
    for (std::int32_t sp = 0; sp < g->numSecondParts; ++sp) {
      const double* q = g->secondXyz[sp];
      for (std::int32_t b = 0; b < p.numBulk; ++b) {
        const double* bx = &p.bulkXyz[3 * at(b)];
        const double e2 = (bx[0] - q[0]) * (bx[0] - q[0]) + (bx[1] - q[1]) * (bx[1] - q[1]) +
                          (bx[2] - q[2]) * (bx[2] - q[2]);
        if (!(e2 < 9.0)) continue;
        const double a[3] = {q[0] - g->x, q[1] - g->y, q[2] - g->z};
        const double c[3] = {bx[0] - g->x, bx[1] - g->y, bx[2] - g->z};
        const double ab = a[0] * c[0] + a[1] * c[1] + a[2] * c[2];
        const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        const double lb = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (ab > 0 && ab / (la * lb + 1e-16) > 0.5) ++collisions;
      }
    }
  }
  return collisions;
}

// The excluded-volume energy of the molecule's bulk moved by the column-major transform T:
// (x, y, z) -> (t0 x + t4 y + t8 z + t12, ...), x mirrored by sx first.
double exclusionVolume(Pharmacophore& p, const double* T, double sx) {
  for (std::int32_t b = 0; b < p.numBulk; ++b) {
    const double* q = &p.bulkXyz[3 * at(b)];
    const double x = sx * q[0], y = q[1], z = q[2];
    double* o = &p.bulkMoved[3 * at(b)];
    for (int k = 0; k < 3; ++k) o[k] = T[k] * x + T[4 + k] * y + T[8 + k] * z + T[12 + k];
  }
  double exclusion = 0;
  calcExclE(p.numBulk, p.bulkMoved.data(), nullptr, p.numExcluded, p.exclXyz.data(), p.exclRadius.data(),
            &exclusion);
  return exclusion;
}

void printScoreLine(Pharmacophore& p, const std::string& working, const FitSet& set, const double* values,
                    std::int32_t M, std::int32_t collisions, const unsigned char* status, MatchTally& tally) {
  const double deviation = values[0], score = values[1], dist2 = values[2], rms = values[3],
               exclusion = values[4];
  if (!tally.headerDone) {
    std::string header = working;
    for (std::size_t c = 0; c < header.size() && c < 64; ++c)
      if (header[c] != ' ') header[c] = '-';
    jobPrintf("%s %6s %5s %10s %6s %3s", header.c_str(), "Score", "S1 ", "Dist^2", "RMS ", "M");
    if (p.numExcluded > 0) jobPrintf(" %12s", "Excl Vol.");
    jobPrintf("\n");
    tally.headerDone = true;
  }
  jobPrintf("%s %6.2f %5.3f %10.1f %6.2f %3d", working.c_str(), deviation, score, dist2, rms, M);
  if (p.numExcluded > 0) jobPrintf(" %12.4f", exclusion);
  if (p.checkCollisions) jobPrintf(" <%d>", collisions);
  jobPrintf(" [");
  for (std::int32_t j = 0; j < set.n; ++j)
    jobPrintf("%s", status[at(j)] == 0 ? "X" : status[at(j)] == 1 ? "x" : " ");
  jobPrintf("] \n");
}

// The fitted assignment's score (one less the missed and misfitted weight, a quarter off for
// collisions), kept at its level when that is within the window below the best.
void scoreFit(Pharmacophore& p, std::int32_t fitType, const FitSet& set, const AlignCoordsResult& fit,
              const FitPoints& pts, const std::string& working, std::int32_t pass, MatchTally& tally) {
  const std::int32_t n = set.n, fitted = fit.numInside;
  const std::int32_t collisions = p.checkCollisions ? collisionCount(p) : 0;
  double exclusion = p.numExcluded > 0 ? exclusionVolume(p, fit.transform, pass == 1 ? -1.0 : 1.0) : 0;
  double v1 = fit.value1, v2 = fit.value2;
  if (fitType == 1) std::swap(v1, v2);
  double deviation = v1 + set.missing;
  if (deviation < 0 && fitted >= n) deviation = 0;
  double score = 1 - deviation / set.W;
  if (collisions > 0) {
    score -= 0.25;
    if (!(exclusion > 0)) exclusion += collisions;
  }
  score = std::clamp(score, 0.0, 1.0);
  const double dist2 = v2, rms = std::sqrt(v2 / set.W);
  const std::int32_t M = std::min(n, fitted);
  p.bestLevel = std::max(p.bestLevel, M);
  if (M > p.bestLevel - p.keepWindow && at(M) < p.results.size()) {
    cfdAlignment a;
    a.score = score, a.dist2 = dist2, a.numFitted = M, a.goodCount = tally.lastGood;
    std::copy(fit.transform, fit.transform + 16, a.transform);
    a.groupMap.assign(p.slotGroup.begin(), p.slotGroup.end());
    a.exclusion = exclusion;
    a.pass = pass;
    p.results[at(M)].push_back(std::move(a));
  }
  ++tally.scored;
  if (p.printLevel > 1) {
    const double values[5] = {deviation, score, dist2, rms, exclusion};
    printScoreLine(p, working, set, values, M, collisions, pts.status.data(), tally);
  }
}

// One combination's fit, scored unless a search type finds no match; 0, or 10 with the reason.
std::int32_t fitAndScore(Pharmacophore& p, const MatchControls& controls, const FitSet& set, FitPoints& pts,
                         const std::string& working, std::int32_t pass, MatchTally& tally, char* errText) {
  const std::int32_t ft = adjustedFitType(controls.fitType, set.mustCount);
  std::vector<double> pm(pts.mXyz.begin(), pts.mXyz.begin() + 3 * set.n);
  const AlignCoordsJob job{.n = set.n,
                           .type = ft,
                           .numRequired = p.numMustFit,
                           .templXyz = pts.tXyz.data(),
                           .molXyz = pm.data(),
                           .radius = pts.rad.data(),
                           .weight = pts.wt.data(),
                           .required = pts.must.data(),
                           .molWork = pts.molWork.data(),
                           .templWork = pts.templWork.data(),
                           .status = pts.status.data()};
  AlignCoordsResult fit;
  const std::int32_t r = alignCoordsC(job, fit, controls.verbosity);
  if (r == -1 && (ft == 4 || ft == 5)) {
    if (p.printLevel > 2) jobPrintf("%s (no matches)\n", working.c_str());
    return 0;
  }
  if (r != 0) {
    std::snprintf(errText, kPharmErrTextSize, "Internal error in alignCoords %d", r);
    return 10;
  }
  scoreFit(p, controls.fitType, set, fit, pts, working, pass, tally);
  return 0;
}

// The assignment fitted, and its mirror image too when asked, with every combination of its
// paired empties; 0, or 10 or 11 with the reason in errText.
std::int32_t fitAssignment(Pharmacophore& p, const MatchControls& controls, std::string& start,
                           FitPoints& pts, MatchTally& tally, char* errText) {
  const std::int32_t passes = p.tryMirror ? 2 : 1;
  for (std::int32_t pass = 0; pass < passes; ++pass) {
    if (pass == 1 && p.printLevel != 0) {
      const std::size_t mark = start.find(" >");
      if (mark != std::string::npos) start[mark] = 'r';
    }
    const double sx = pass == 1 ? -1.0 : 1.0;
    FitSet base = fillBasePoints(p, sx, pts);
    if (base.n < (p.numCenters > 2 ? 3 : p.numCenters == 2 ? 2 : 1)) {
      if (p.printLevel > 2) jobPrintf("%s Not enough centers to try fit\n", start.c_str());
      break;
    }
    if (p.numPairedSlots > 0 && p.checkCollisions)
      jobPrintf("DEBUG: Pharmacaphore cannot have empties while CFD is checking for internal Collisions\n");
    if (controls.preFit && p.numPairedSlots > 0 && !basePassesPreFit(p, controls, base, pts, start)) continue;
    const std::int32_t ready = startEmpties(p, start, base.mustCount, errText);
    if (ready == 11) return ready;
    if (ready != 0) continue;
    for (bool more = true; more; more = nextEmpties(p)) {
      if (p.numPairedSlots > 0) ++tally.nonunique;
      FitSet set = base;
      std::string working = start;
      addEmptyPoints(p, sx, pts, set, working);
      ++tally.attempted;
      if (const std::int32_t r = fitAndScore(p, controls, set, pts, working, pass, tally, errText); r != 0)
        return r;
    }
  }
  return 0;
}

}  // namespace

std::int32_t Pharmacophore::getMatches(std::int32_t* keptOut, std::int32_t preFit, std::int32_t hphobeTest,
                                       std::int32_t fitType, std::int32_t minGood, char* errText) {
  MatchTally tally;
  bestLevel = 0;
  const MatchControls controls{preFit, hphobeTest, fitType, minGood, printLevel >= 4 ? printLevel - 3 : 0};
  FitPoints points(static_cast<std::size_t>(std::max(numMolCenters, numSlots + totalEmpties) + 1));
  std::vector<std::int32_t> useCount(static_cast<std::size_t>(maxGroup) + 1);
  for (auto& r : results) r.clear();
  if (const std::int32_t r = startSetTuples(*this, errText); r != 0) return r;
  if (minGood != 0) {
    std::fill(badPair.begin(), badPair.end(), 0);
    std::fill(slotChanged.begin(), slotChanged.end(), 1);
    tally.bestGood = -1;
  }
  // An assignment that fails a rule leaves slotChanged as it is: the next one's distance rows
  // are redone for every slot turned since the last fitted one.
  for (std::int32_t t = 0, first = 1;; first = 0) {
    if (!first && !nextAssignment(*this, t)) break;
    t = 0;
    const bool redundant = assignSlotGroups(*this);
    std::string start = printLevel != 0 ? assignmentLine(*this, tally.nonunique) : std::string();
    ++tally.nonunique;
    if (redundant) {
      if (printLevel > 2) jobPrintf("%s skipped, redudent skip pattern\n", start.c_str());
      continue;
    }
    if (const std::int32_t broken = brokenAssignment(*this, start, useCount); broken >= 0) {
      t = broken;
      continue;
    }
    ++tally.possible;
    if (hphobeTest && hphobeSet >= 0 && !hphobeClash.empty() && hydrophobesClash(*this)) {
      if (printLevel > 2) jobPrintf("%s Hydrophobe exclusion problem\n", start.c_str());
      continue;
    }
    if (minGood != 0 && !passesDistanceRules(*this, start, minGood, tally)) continue;
    if (const std::int32_t r = fitAssignment(*this, controls, start, points, tally, errText); r != 0)
      return r;
    std::fill(slotChanged.begin(), slotChanged.end(), 0);
  }
  const std::int32_t kept = keptCount();
  if (printLevel > 0) {
    jobPrintf("\n");
    jobPrintf("  Attempted %d of %d possible matches. (%d nonunique)\n", tally.attempted, tally.possible,
              tally.nonunique);
    jobPrintf("  Kept %d of %d matches.\n", kept, tally.scored);
  }
  if (keptOut) *keptOut = kept;
  return 0;
}

}  // namespace qv::align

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

std::int32_t Pharmacophore::getMatches(std::int32_t* keptOut, std::int32_t preFit, std::int32_t hphobeTest,
                                       std::int32_t fitType, std::int32_t minGood, char* errText) {
  std::int32_t nonunique = 0, possible = 0, attempted = 0, scored = 0, lastGood = -1, bestGood = 0;
  bestLevel = 0;
  const std::int32_t verbosity = printLevel >= 4 ? printLevel - 3 : 0;
  const std::size_t maxPoints = static_cast<std::size_t>(std::max(numMolCenters, numSlots + totalEmpties) + 1);
  std::vector<double> tXyz(3 * maxPoints), mXyz(3 * maxPoints), rad(maxPoints), wt(maxPoints), molWork(3 * maxPoints),
      templWork(3 * maxPoints);
  std::vector<std::int32_t> must(maxPoints);
  std::vector<unsigned char> status(maxPoints);
  std::vector<std::int32_t> useCount(static_cast<std::size_t>(maxGroup) + 1);
  for (auto& r : results) r.clear();
  char text[kCfdTextSize];
  const std::size_t m = static_cast<std::size_t>(numSlots);

  auto setOf = [&](std::int32_t slot) {
    for (std::int32_t s = 0; s < numSets; ++s)
      if (slot >= setFirst[static_cast<std::size_t>(s)] && slot <= setLast[static_cast<std::size_t>(s)]) return s;
    return 0;
  };
  auto candidateOf = [&](std::int32_t slot) -> const PharmMolGroup* {
    const std::int32_t s = setOf(slot);
    return candidates[static_cast<std::size_t>(s)][static_cast<std::size_t>(slotCandidate[static_cast<std::size_t>(slot)])];
  };
  auto setSize = [&](std::int32_t s) { return setLast[static_cast<std::size_t>(s)] - setFirst[static_cast<std::size_t>(s)] + 1; };

  for (std::int32_t s = 0; s < numSets; ++s) {
    const std::int32_t have = numCandidates[static_cast<std::size_t>(s)], need = setSize(s);
    if (have < need) {
      std::snprintf(
          errText, kPharmErrTextSize, "Not enough centers for type %s. Template needs %d but only have %d",
          cfdCodeText(slots[static_cast<std::size_t>(setFirst[static_cast<std::size_t>(s)])].code, text),
          need, have);
      return 8;
    }
    setDigits[static_cast<std::size_t>(s)][0] = -1;
    nextInjectiveTuple(have, need, setDigits[static_cast<std::size_t>(s)],
                       slotChanged.data() + setFirst[static_cast<std::size_t>(s)]);
  }
  if (minGood != 0) {
    std::fill(badPair.begin(), badPair.end(), 0);
    std::fill(slotChanged.begin(), slotChanged.end(), 1);
    bestGood = -1;
  }

  bool first = true;
  std::int32_t t = 0;
  bool headerDone = false;
  for (;;) {
    if (!first) {
      std::int32_t s = t;
      for (;;) {
        std::int32_t* digits = setDigits[static_cast<std::size_t>(s)];
        unsigned char* changed = slotChanged.data() + setFirst[static_cast<std::size_t>(s)];
        const std::int32_t have = numCandidates[static_cast<std::size_t>(s)], need = setSize(s);
        if (nextInjectiveTuple(have, need, digits, changed) == 0) break;
        digits[0] = -1;
        nextInjectiveTuple(have, need, digits, changed);
        if (++s >= numSets) goto finished;
      }
    }
    first = false;
    t = 0;
    {
      // The assignment and its start line.
      bool redundant = false;
      for (std::int32_t s = 0; s < numSets; ++s) {
        std::int32_t smallest = 0;
        for (std::int32_t k = setFirst[static_cast<std::size_t>(s)]; k <= setLast[static_cast<std::size_t>(s)]; ++k) {
          const PharmMolGroup* g = candidateOf(k);
          slotGroup[static_cast<std::size_t>(k)] = g->group;
          if (g->code == CFD_UNUSED && g->inputIndex < 0) {
            const std::int32_t number = -g->inputIndex;
            smallest = smallest == 0 ? number : std::min(smallest, number);
          }
        }
        if (smallest > 1) redundant = true;
      }
      std::string start;
      if (printLevel != 0) {
        start = format("%5d)", nonunique);
        for (std::int32_t k = 0; k < numSlots; ++k) {
          const std::int32_t g = slotGroup[static_cast<std::size_t>(k)];
          if (g == -1) start += format(" %2s", "*");
          else if (g < -1 || g > maxGroup + 1 + numOkToMiss) start += format(" %2s", "?");
          else start += format(" %2d", g);
        }
        start += " > ";
      }
      ++nonunique;
      if (redundant) {
        if (printLevel > 2) jobPrintf("%s skipped, redudent skip pattern\n", start.c_str());
        continue;
      }

      std::fill(useCount.begin(), useCount.end(), 0);
      bool skip = false;
      std::int32_t offending = 0;
      for (std::int32_t k = 0; k < numSlots && !skip; ++k) {
        const std::int32_t g = slotGroup[static_cast<std::size_t>(k)];
        const std::int32_t prio = slots[static_cast<std::size_t>(k)].priority;
        if (g < 0) {
          // A placeholder stands only for a slot that may be missed.
          if (prio != kOkToMiss) {
            if (printLevel > 2 && prio == kMustFit)
              jobPrintf("%s skipped, empty found at a 'must-fit' site %d\n", start.c_str(), k + 1);
            else if (printLevel > 2)
              jobPrintf("%s skipped, empty found at a required site %d\n", start.c_str(), k + 1);
            skip = true;
            offending = g;
          }
        } else if (useCount[static_cast<std::size_t>(g)]++ > 0) {
          if (printLevel > 2) jobPrintf("%s skipped, group %d used multiple times\n", start.c_str(), g);
          skip = true;
          offending = g;
        }
      }
      if (skip) {
        for (std::int32_t k = 0; k < numSlots; ++k)
          if (slotGroup[static_cast<std::size_t>(k)] == offending) {
            t = setOf(k);
            break;
          }
        continue;
      }
      ++possible;

      if (hphobeTest && hphobeSet >= 0 && !hphobeClash.empty()) {
        const std::int32_t c = numCandidates[static_cast<std::size_t>(hphobeSet)];
        bool clash = false;
        for (std::int32_t i = setFirst[static_cast<std::size_t>(hphobeSet)]; i <= setLast[static_cast<std::size_t>(hphobeSet)] && !clash; ++i)
          for (std::int32_t j = i + 1; j <= setLast[static_cast<std::size_t>(hphobeSet)] && !clash; ++j)
            clash = hphobeClash[static_cast<std::size_t>(slotCandidate[static_cast<std::size_t>(i)]) * static_cast<std::size_t>(c) +
                                static_cast<std::size_t>(slotCandidate[static_cast<std::size_t>(j)])] != 0;
        if (clash) {
          if (printLevel > 2) jobPrintf("%s Hydrophobe exclusion problem\n", start.c_str());
          continue;
        }
      }

      if (minGood != 0) {
        for (std::size_t k = 0; k < m; ++k) {
          if (!slotChanged[k]) continue;
          const PharmMolGroup* a = candidateOf(static_cast<std::int32_t>(k));
          for (std::size_t u = 0; u < m; ++u) {
            if (u == k) continue;
            const PharmMolGroup* b = candidateOf(static_cast<std::int32_t>(u));
            unsigned char bad = 0;
            // Placeholders have no position: their pairs break no window.
            if (a->group >= 0 && b->group >= 0) {
              const double d2 = (a->x - b->x) * (a->x - b->x) + (a->y - b->y) * (a->y - b->y) + (a->z - b->z) * (a->z - b->z);
              const std::size_t row = std::max(k, u), col = std::min(k, u);
              bad = d2 < distLo[row * m + col] || d2 > distHi[row * m + col];
            }
            badPair[k * m + u] = badPair[u * m + k] = bad;
          }
        }
        badPairWork = badPair;
        std::int32_t mustFitBad = 0;
        for (std::size_t i = 0; i < m; ++i)
          for (std::size_t j = i + 1; j < m; ++j) mustFitBad += badPairWork[i * m + j] && mustFitPair[i * m + j];
        std::int32_t removals = 0;
        for (;;) {
          std::int32_t worst = -1, worstCount = 0;
          for (std::size_t k = 0; k < m; ++k) {
            std::int32_t c = 0;
            for (std::size_t u = 0; u < m; ++u) c += badPairWork[k * m + u] != 0;
            badCount[k] = c;
            if (c > worstCount) worst = static_cast<std::int32_t>(k), worstCount = c;
          }
          if (worstCount == 0) break;
          for (std::size_t u = 0; u < m; ++u)
            badPairWork[static_cast<std::size_t>(worst) * m + u] = badPairWork[u * m + static_cast<std::size_t>(worst)] = 0;
          ++removals;
        }
        const std::int32_t good = numSlots - removals;
        lastGood = good;
        bestGood = std::max(bestGood, good);
        if (numMustFit > 0 && mustFitBad > 0) {
          if (printLevel > 2) jobPrintf("%s Excluded because of must-fit distance rules\n", start.c_str());
          continue;
        }
        if (!(good >= minGood || good >= bestGood)) {
          if (printLevel > 2) jobPrintf("%s Excluded because of distance rules\n", start.c_str());
          continue;
        }
      }

      const std::int32_t passes = tryMirror ? 2 : 1;
      for (std::int32_t pass = 0; pass < passes; ++pass) {
        if (pass == 1 && printLevel != 0) {
          const std::size_t at = start.find(" >");
          if (at != std::string::npos) start[at] = 'r';
        }
        const double sx = pass == 1 ? -1.0 : 1.0;
        // Base points: every slot but a missed optional one.
        std::int32_t nBase = 0, mustCount = 0;
        double W = 0, missing = 0;
        std::vector<std::int32_t> paired;
        for (std::int32_t k = 0; k < numSlots; ++k) {
          const PharmSlot& sl = slots[static_cast<std::size_t>(k)];
          const PharmMolGroup* g = candidateOf(k);
          W += sl.weight;
          if (g->group < 0) {
            missing += sl.weight;
            continue;
          }
          const std::size_t b = static_cast<std::size_t>(nBase);
          tXyz[3 * b] = sl.x, tXyz[3 * b + 1] = sl.y, tXyz[3 * b + 2] = sl.z;
          mXyz[3 * b] = sx * g->x, mXyz[3 * b + 1] = g->y, mXyz[3 * b + 2] = g->z;
          rad[b] = sl.radius;
          wt[b] = sl.weight;
          must[b] = sl.priority == kMustFit;
          mustCount += must[b];
          ++nBase;
        }
        for (std::int32_t p = 0; p < numPairedSlots; ++p) paired.push_back(p);
        if (nBase < (numCenters > 2 ? 3 : numCenters == 2 ? 2 : 1)) {
          if (printLevel > 2) jobPrintf("%s Not enough centers to try fit\n", start.c_str());
          break;
        }
        if (numPairedSlots > 0 && checkCollisions)
          jobPrintf("DEBUG: Pharmacaphore cannot have empties while CFD is checking for internal Collisions\n");
        auto adjusted = [&](std::int32_t mc) {
          std::int32_t ft = fitType;
          if (ft == 3 && mc > 0) ft = 4;
          else if (ft == 5 && mc == 0) ft = 3;
          return ft;
        };
        if (preFit && numPairedSlots > 0) {
          std::vector<double> pm(mXyz.begin(), mXyz.begin() + 3 * nBase), ones(static_cast<std::size_t>(nBase), 1.0);
          const AlignCoordsJob job{.n = nBase,
                                   .type = adjusted(mustCount),
                                   .numRequired = mustCount,
                                   .templXyz = tXyz.data(),
                                   .molXyz = pm.data(),
                                   .radius = rad.data(),
                                   .weight = ones.data(),
                                   .required = must.data(),
                                   .molWork = molWork.data(),
                                   .templWork = templWork.data(),
                                   .status = status.data()};
          AlignCoordsResult fit;
          const std::int32_t r = alignCoordsC(job, fit, verbosity);
          const std::int32_t fitted = fit.numInside;
          if (r != 0 || fitted + totalEmpties < bestLevel - keepWindow) {
            if (printLevel > 2) jobPrintf("%s Base centers did not pass: %d of %d \n", start.c_str(), fitted, nBase);
            continue;
          }
        }
        // Empties: one odometer over the paired slots.
        bool emptiesReady = true;
        for (std::int32_t p = 0; p < numPairedSlots && emptiesReady; ++p) {
          const std::int32_t ps = pairedSlot[static_cast<std::size_t>(p)];
          const PharmSlot& sl = slots[static_cast<std::size_t>(ps)];
          const PharmMolGroup* g = candidateOf(ps);
          std::int32_t avail = g->group >= 0 ? g->numSecondParts : 0;
          const std::int32_t need = emptyNeeded[static_cast<std::size_t>(p)];
          if (sl.emptyPriority == kOkToMiss) {
            avail += need;
          } else {
            if (avail < need) {
              if (printLevel > 2) jobPrintf("%s : not enough empties for %d template group\n", start.c_str(), ps + 1);
              emptiesReady = false;
              break;
            }
            if (sl.emptyPriority == kMustFit) ++mustCount;
          }
          emptyAvail[static_cast<std::size_t>(p)] = avail;
          std::int32_t* digits = emptyDigits.data() + emptyOffset[static_cast<std::size_t>(p)];
          digits[0] = -1;
          const std::int32_t r = nextInjectiveTuple(avail, need, digits, nullptr);
          if (r != 0) {
            std::snprintf(errText, kPharmErrTextSize, "Error initializing loop for empties.  digit %d, err=%d (%d,%d)", p,
                          r, avail, need);
            return 11;
          }
        }
        if (!emptiesReady) continue;
        for (bool more = true; more;) {
          if (numPairedSlots > 0) ++nonunique;
          double Wc = W, missingC = missing;
          std::int32_t n = nBase;
          std::string working = start;
          for (std::int32_t p = 0; p < numPairedSlots; ++p) {
            const std::int32_t ps = pairedSlot[static_cast<std::size_t>(p)];
            const PharmSlot& sl = slots[static_cast<std::size_t>(ps)];
            const PharmMolGroup* g = candidateOf(ps);
            const std::int32_t parts = g->group >= 0 ? g->numSecondParts : 0;
            if (printLevel != 0) working += " {";
            for (std::int32_t i = 0; i < sl.numEmpties; ++i) {
              const std::int32_t d =
                  emptyDigits[static_cast<std::size_t>(emptyOffset[static_cast<std::size_t>(p)]) + static_cast<std::size_t>(i)];
              Wc += sl.emptyWeight[i];
              if (d < parts) {
                const std::size_t b = static_cast<std::size_t>(n++);
                tXyz[3 * b] = sl.emptyXyz[i][0], tXyz[3 * b + 1] = sl.emptyXyz[i][1], tXyz[3 * b + 2] = sl.emptyXyz[i][2];
                mXyz[3 * b] = sx * g->secondXyz[d][0], mXyz[3 * b + 1] = g->secondXyz[d][1], mXyz[3 * b + 2] = g->secondXyz[d][2];
                rad[b] = sl.emptyRadius[i];
                wt[b] = sl.emptyWeight[i];
                must[b] = sl.emptyPriority == kMustFit;
                if (printLevel != 0) working += format(" %c", 'a' + d);
              } else {
                missingC += sl.emptyWeight[i];
                if (printLevel != 0) working += " *";
              }
            }
            if (printLevel != 0) working += " }";
          }

          ++attempted;
          std::int32_t ft = adjusted(mustCount);
          std::vector<double> pm(mXyz.begin(), mXyz.begin() + 3 * n);
          const AlignCoordsJob job{.n = n,
                                   .type = ft,
                                   .numRequired = numMustFit,
                                   .templXyz = tXyz.data(),
                                   .molXyz = pm.data(),
                                   .radius = rad.data(),
                                   .weight = wt.data(),
                                   .required = must.data(),
                                   .molWork = molWork.data(),
                                   .templWork = templWork.data(),
                                   .status = status.data()};
          AlignCoordsResult fit;
          const std::int32_t r = alignCoordsC(job, fit, verbosity);
          double v1 = fit.value1, v2 = fit.value2;
          const double* T = fit.transform;
          const std::int32_t fitted = fit.numInside;
          bool scoreIt = true;
          if (r == -1 && (ft == 4 || ft == 5)) {
            if (printLevel > 2) jobPrintf("%s (no matches)\n", working.c_str());
            scoreIt = false;
          } else if (r != 0) {
            std::snprintf(errText, kPharmErrTextSize, "Internal error in alignCoords %d", r);
            return 10;
          }
          if (scoreIt) {
            std::int32_t collisions = 0;
            if (checkCollisions) {
              for (std::int32_t k = 0; k < numSlots; ++k) {
                const PharmMolGroup* g = candidateOf(k);
                if (g->group < 0) continue;
                for (std::int32_t sp = 0; sp < g->numSecondParts; ++sp) {
                  const double* q = g->secondXyz[sp];
                  for (std::int32_t b = 0; b < numBulk; ++b) {
                    const double* bx = &bulkXyz[3 * static_cast<std::size_t>(b)];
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
            }
            double exclusion = 0;
            if (numExcluded > 0) {
              // The transform is column-major: (x, y, z) -> (t0 x + t4 y + t8 z + t12, ...).
              for (std::int32_t b = 0; b < numBulk; ++b) {
                const double* p = &bulkXyz[3 * static_cast<std::size_t>(b)];
                const double x = sx * p[0], y = p[1], z = p[2];
                double* o = &bulkMoved[3 * static_cast<std::size_t>(b)];
                for (int k = 0; k < 3; ++k) o[k] = T[k] * x + T[4 + k] * y + T[8 + k] * z + T[12 + k];
              }
              calcExclE(numBulk, bulkMoved.data(), nullptr, numExcluded, exclXyz.data(), exclRadius.data(), &exclusion);
            }
            if (fitType == 1) std::swap(v1, v2);
            double deviation = v1 + missingC;
            if (deviation < 0 && fitted >= n) deviation = 0;
            double score = 1 - deviation / Wc;
            if (collisions > 0) {
              score -= 0.25;
              if (!(exclusion > 0)) exclusion += collisions;
            }
            score = std::clamp(score, 0.0, 1.0);
            const double dist2 = v2, rms = std::sqrt(v2 / Wc);
            const std::int32_t M = std::min(n, fitted);
            bestLevel = std::max(bestLevel, M);
            if (M > bestLevel - keepWindow && static_cast<std::size_t>(M) < results.size()) {
              cfdAlignment a;
              a.score = score, a.dist2 = dist2, a.numFitted = M, a.goodCount = lastGood;
              std::copy(T, T + 16, a.transform);
              a.groupMap.assign(slotGroup.begin(), slotGroup.end());
              a.exclusion = exclusion;
              a.pass = pass;
              results[static_cast<std::size_t>(M)].push_back(std::move(a));
            }
            ++scored;
            if (printLevel > 1) {
              if (!headerDone) {
                std::string header = working;
                for (std::size_t c = 0; c < header.size() && c < 64; ++c)
                  if (header[c] != ' ') header[c] = '-';
                jobPrintf("%s %6s %5s %10s %6s %3s", header.c_str(), "Score", "S1 ", "Dist^2", "RMS ", "M");
                if (numExcluded > 0) jobPrintf(" %12s", "Excl Vol.");
                jobPrintf("\n");
                headerDone = true;
              }
              jobPrintf("%s %6.2f %5.3f %10.1f %6.2f %3d", working.c_str(), deviation, score, dist2, rms, M);
              if (numExcluded > 0) jobPrintf(" %12.4f", exclusion);
              if (checkCollisions) jobPrintf(" <%d>", collisions);
              jobPrintf(" [");
              for (std::int32_t j = 0; j < n; ++j)
                jobPrintf("%s", status[static_cast<std::size_t>(j)] == 0 ? "X" : status[static_cast<std::size_t>(j)] == 1 ? "x" : " ");
              jobPrintf("] \n");
            }
          }
          // Next empties combination: paired slot 0 turns fastest.
          more = false;
          for (std::int32_t p = 0; p < numPairedSlots; ++p) {
            std::int32_t* digits = emptyDigits.data() + emptyOffset[static_cast<std::size_t>(p)];
            const std::int32_t avail = emptyAvail[static_cast<std::size_t>(p)], need = emptyNeeded[static_cast<std::size_t>(p)];
            if (nextInjectiveTuple(avail, need, digits, nullptr) == 0) {
              more = true;
              break;
            }
            digits[0] = -1;
            nextInjectiveTuple(avail, need, digits, nullptr);
          }
        }
      }
      std::fill(slotChanged.begin(), slotChanged.end(), 0);
    }
  }
finished:
  const std::int32_t kept = keptCount();
  if (printLevel > 0) {
    jobPrintf("\n");
    jobPrintf("  Attempted %d of %d possible matches. (%d nonunique)\n", attempted, possible, nonunique);
    jobPrintf("  Kept %d of %d matches.\n", kept, scored);
  }
  if (keptOut) *keptOut = kept;
  return 0;
}

}  // namespace qv::align

// Loading a molecule's centres into the matcher, running the match, and the mechanics entry that
// moves a molecule onto its pharmacophore template.
#include "qv/align/pharmacophore.h"
#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"

#include <algorithm>
#include <cstdio>
#include <exception>

using qv::common::jobPrintf;
using qv::mm::MmMolecule;

namespace qv::align {

namespace {

// Sorts a molecule's typed centres into candidate lists for the template's sets, runs the match
// search over them and moves the atoms by the best-scoring match. The mechanics entry keeps both
// centres and matcher on the molecule, so later calls reuse them. A load, done when the match mode
// changes, decides which group, second part or bulk point each centre stands for; each matching
// call then copies positions in by following those roles. Candidate lists point into the group
// table, so the table must keep its size between loads.
constexpr std::int32_t kOkToMiss = 4, kGroupSlack = 1000;

// Flag codes match when they share a flag below the top bit: 0x80000001 fits a set of 0x80000011.
// Other codes, such as atomic numbers, must be equal.
bool matchesSet(std::uint32_t code, std::uint32_t setCode) {
  if (code & 0x80000000u) return (code & setCode & 0x7FFFFFFFu) != 0;
  return code == setCode;
}

// keepWindow is how many levels, counted down from the best, may stay in the results; a minGood of
// 0 turns the distance rules off in getMatches.
struct ModeArgs {
  std::int32_t keepWindow, preFit, hphobeTest, fitType, minGood;
};

ModeArgs modeArgs(std::int32_t mode, const Pharmacophore& p) {
  switch (mode) {
    case 1: return {2, 1, 1, 3, 0};
    case 2: return {2, 0, 1, 1, 0};
    case 3: return {2, 0, 0, 3, 0};
    case 4: {
      const std::int32_t ft = p.numMustFit == 0 ? 3 : p.numMustFit <= 2 ? 5 : 4;
      // Seven slots ask for 4 good ones, three ask for 2, and a single slot gives 0, so no
      // distance rules.
      return {2, 1, 1, ft, std::min(p.numSlots, 5) - 1};
    }
    default: return {99, 0, 0, 3, 0};
  }
}

// Sets that may go unmatched get placeholder groups after the molecule's own, one per slot of
// that priority, as extra candidates.
void addMissablePlaceholders(Pharmacophore* p) {
  const std::size_t ns = static_cast<std::size_t>(p->numSets);
  // molGroups was sized for these records: with maxGroup 12 and three missable slots they take 13
  // to 15 of 16.
  std::int32_t next = p->maxGroup + 1;
  for (std::size_t s = 0; s < ns; ++s) {
    std::int32_t k = 0;
    for (std::int32_t slot = p->setFirst[s]; slot <= p->setLast[s]; ++slot) {
      if (p->slots[static_cast<std::size_t>(slot)].priority != kOkToMiss) continue;
      PharmMolGroup& rec = p->molGroups[static_cast<std::size_t>(next)];
      rec.code = CFD_UNUSED;
      // The matcher reads -1 as having no position and leaves the record out of distances and
      // fits.
      rec.group = -1;
      rec.numSecondParts = 0;
      // Numbered -1, -2 and so on within the set. Placeholders are interchangeable, so the matcher
      // skips an assignment that uses a later one without the first.
      rec.inputIndex = -(k + 1);
      p->candidates[s].push_back(&rec);
      ++p->numCandidates[s];
      ++k;
      ++next;
    }
  }
}

void printCandidateSets(const Pharmacophore* p, std::int32_t groupsUsed, std::int32_t groupsSeen,
                        std::int32_t numCenters) {
  char text[kCfdTextSize];
  const std::size_t ns = static_cast<std::size_t>(p->numSets);
  jobPrintf("\n CFD parsed.  Used %d of %d groups (%d centers) : \n", groupsUsed, groupsSeen, numCenters);
  for (std::size_t s = 0; s < ns; ++s) {
    jobPrintf(" Set %2d %12s ", static_cast<int>(s) + 1,
              cfdCodeText(p->slots[static_cast<std::size_t>(p->setFirst[s])].code, text));
    jobPrintf(" %2d Groups:", p->numCandidates[s]);
    for (const PharmMolGroup* g : p->candidates[s]) {
      if (g->group < 0) {
        jobPrintf(" %5s", " *** ");
      } else {
        jobPrintf(" %2d", g->group);
        if (g->numSecondParts > 0)
          jobPrintf("+%d", g->numSecondParts);
        else
          jobPrintf("  ");
      }
    }
    jobPrintf("\n");
  }
  if (p->numExcluded > 0 || p->numBulk > 0)
    jobPrintf(" Using %d centers for bulk, %d excluded volumes\n", p->numBulk, p->numExcluded);
  jobPrintf("\n");
}

// Returns 0, or 7, 8 or 9 with the reason in errText. Second parts wait for a second pass, since
// one may stand before its centre in the input. Positions are not stored here.
std::int32_t loadCentres(Pharmacophore* p, std::int32_t numCenters, const CfdCentre* centers,
                         std::int32_t checkCollisions, bool checkOnly, char* errText) {
  char text[kCfdTextSize], text2[kCfdTextSize];
  p->candidates.clear();
  p->numCandidates.clear();
  p->molGroups.clear();
  p->centerRole.clear();
  p->bulkXyz.clear();
  p->bulkMoved.clear();
  p->hphobeClash.clear();
  p->numBulk = 0;
  p->numMolCenters = numCenters;
  if (p->numSets == 0) {
    std::snprintf(errText, kPharmErrTextSize, "No valid pharmacaphore centers\n");
    return 7;
  }
  const std::size_t ns = static_cast<std::size_t>(p->numSets);
  p->numCandidates.assign(ns, 0);
  p->candidates.assign(ns, {});
  for (auto& c : p->candidates)
    c.reserve(static_cast<std::size_t>(numCenters) + static_cast<std::size_t>(p->numOkToMiss) + 1);
  // Three values per centre: bulk index, group number and part number, where part 0 is the group's
  // own centre. -1 means no such role.
  p->centerRole.assign(3 * static_cast<std::size_t>(numCenters), -1.0);
  // Group records are indexed by group number: a number far above the centre count would make
  // the table huge (or overflow its size), so it is refused like a negative one.
  for (std::int32_t i = 0; i < numCenters; ++i)
    if (centers[i].group > numCenters + kGroupSlack) {
      // With 20 centres, group 1020 still passes and 1021 is refused.
      std::snprintf(errText, kPharmErrTextSize, "Bad group number (%d) for center #%d", centers[i].group, i);
      return 8;
    }
  p->maxGroup = numCenters;
  for (std::int32_t i = 0; i < numCenters; ++i) p->maxGroup = std::max(p->maxGroup, centers[i].group);
  p->molGroups.assign(static_cast<std::size_t>(p->maxGroup) + static_cast<std::size_t>(p->numOkToMiss) + 1,
                      PharmMolGroup{});
  if (p->numExcluded > 0 || checkCollisions) {
    p->bulkXyz.assign(3 * static_cast<std::size_t>(numCenters), 0.0);
    p->bulkMoved.assign(3 * static_cast<std::size_t>(numCenters), 0.0);
  }
  auto role = [&](std::int32_t i) { return &p->centerRole[3 * static_cast<std::size_t>(i)]; };
  std::int32_t groupsSeen = 0, groupsUsed = 0;
  for (std::int32_t i = 0; i < numCenters; ++i) {
    const CfdCentre& c = centers[i];
    if (c.code == 0 || c.code == CFD_UNUSED || isCfdSecondPart(c.code)) continue;
    ++groupsSeen;
    if (c.code == CFD_EXCLUDED) continue;
    // A centre counts as bulk even when it matches no set.
    if (!p->bulkXyz.empty()) role(i)[0] = p->numBulk++;
    const std::int32_t g = c.group;
    if (g < 0) {
      std::snprintf(errText, kPharmErrTextSize, "Bad group number (%d) for center #%d", g, i);
      return 8;
    }
    bool matched = false;
    for (std::size_t s = 0; s < ns; ++s) {
      const std::uint32_t setCode = p->slots[static_cast<std::size_t>(p->setFirst[s])].code;
      if (!matchesSet(c.code, setCode)) continue;
      // One centre may be a candidate in several sets; the matcher rejects an assignment that uses
      // its group twice. The record itself is filled in below.
      p->candidates[s].push_back(&p->molGroups[static_cast<std::size_t>(g)]);
      ++p->numCandidates[s];
      matched = true;
      if (p->printLevel > 2)
        jobPrintf(" Center %2d (group %2d) %8s matches type %d (%s)\n", i, g, cfdCodeText(c.code, text),
                  static_cast<int>(s), cfdCodeText(setCode, text2));
    }
    if (matched) {
      PharmMolGroup& rec = p->molGroups[static_cast<std::size_t>(g)];
      // Two used centres may not share a record, as the second would overwrite the first. A
      // repeated number on a centre that matches no set is let through.
      if (rec.group != -1) {
        std::snprintf(errText, kPharmErrTextSize, "Group number %d used multiple times in CFD. (center #%d)", g, i);
        return 9;
      }
      ++groupsUsed;
      rec.code = c.code;
      rec.group = g;
      rec.numSecondParts = 0;
      rec.inputIndex = i;
      role(i)[1] = g;
      role(i)[2] = 0;
    } else if (p->printLevel > 2) {
      jobPrintf(" Center %2d (group %2d) %8s is not used\n", i, g, cfdCodeText(c.code, text));
    }
  }
  for (std::int32_t j = 0; j < numCenters; ++j) {
    const CfdCentre& c = centers[j];
    if (!isCfdSecondPart(c.code)) continue;
    const std::int32_t g = c.group;
    // Unlike a centre, a second part with a group number out of range is skipped without an error.
    if (g < 0 || g >= static_cast<std::int32_t>(p->molGroups.size())) continue;
    PharmMolGroup& rec = p->molGroups[static_cast<std::size_t>(g)];
    if (rec.code == 0 || rec.code == CFD_UNUSED) continue;
    if (rec.numSecondParts >= kPharmMaxEmpties) {
      std::snprintf(errText, kPharmErrTextSize, "Too many 2nd parts for group %d with center #%d", g, j + 1);
      return 7;
    }
    ++rec.numSecondParts;
    role(j)[1] = g;
    role(j)[2] = rec.numSecondParts;
  }
  // Placeholders go after the real groups, so the first tuple 0, 1, 2 takes real groups where
  // there are enough.
  if (p->numOkToMiss > 0) addMissablePlaceholders(p);
  if (p->printLevel > 0) printCandidateSets(p, groupsUsed, groupsSeen, numCenters);
  if (checkOnly) {
    for (std::size_t s = 0; s < ns; ++s) {
      // Placeholders count as candidates, so a set falls short only when the slots that may not be
      // missed lack groups.
      const std::int32_t need = p->setLast[s] - p->setFirst[s] + 1, have = p->numCandidates[s];
      if (have < need) {
        std::snprintf(errText, kPharmErrTextSize,
                      "Not enough centers for type %s. Template needs %d but only have %d!",
                      cfdCodeText(p->slots[static_cast<std::size_t>(p->setFirst[s])].code, text), need, have);
        return 8;
      }
      for (std::int32_t k = 0; k < need; ++k) p->setDigits[s][k] = k;
    }
  }
  return 0;
}

}  // namespace

// Returns 0, or an error code with the reason in errText, which needs kPharmErrTextSize bytes.
// Mode 0 means 4, and adding 100 asks for a check: 104 becomes mode 4 with checkOnly set.
std::int32_t getCfdMatches(Pharmacophore* pharm, std::int32_t numCenters, const CfdCentre* centers,
                           std::int32_t mode, std::int32_t checkCollisions, std::int32_t tryMirror,
                           std::int32_t* numMatches, char* errText) {
  pharm->checkCollisions = checkCollisions != 0;
  errText[0] = 0;
  *numMatches = 0;
  bool checkOnly = false;
  if (mode >= 100) {
    checkOnly = true;
    mode -= 100;
  }
  if (mode == 0) mode = 4;
  // With an unchanged mode the earlier load is kept, so the caller must pass the same centres in
  // the same order, with the same codes and group numbers; only positions may differ.
  const bool reload = mode != pharm->loadedMode;
  pharm->loadedMode = mode;
  ModeArgs args = modeArgs(mode, *pharm);
  pharm->keepWindow = args.keepWindow;
  try {
    if (reload) {
      const std::int32_t r = loadCentres(pharm, numCenters, centers, checkCollisions, checkOnly, errText);
      if (r != 0) {
        pharm->loadedMode = -1;  // the next call loads again instead of matching a half-built load
        return r;
      }
      if (checkOnly) return 0;
    }
    // Roles are indexed by centre, so a larger count would read past them. Having no centres at
    // all also ends here.
    if (pharm->centerRole.empty() || numCenters != pharm->numMolCenters) {
      std::snprintf(errText, kPharmErrTextSize, "Internal init error %x %d %d\n",
                    pharm->centerRole.empty() ? 0u : static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pharm->centerRole.data())),
                    numCenters, pharm->numMolCenters);
      return 12;
    }
    for (std::int32_t i = 0; i < numCenters; ++i) {
      const double* r = &pharm->centerRole[3 * static_cast<std::size_t>(i)];
      const CfdCentre& c = centers[i];
      if (r[0] >= 0) {
        double* b = &pharm->bulkXyz[3 * static_cast<std::size_t>(r[0])];
        b[0] = c.x, b[1] = c.y, b[2] = c.z;
      }
      if (r[1] >= 0) {
        PharmMolGroup& g = pharm->molGroups[static_cast<std::size_t>(r[1])];
        const std::int32_t part = static_cast<std::int32_t>(r[2]);
        if (part == 0) g.x = c.x, g.y = c.y, g.z = c.z;
        else g.secondXyz[part - 1][0] = c.x, g.secondXyz[part - 1][1] = c.y, g.secondXyz[part - 1][2] = c.z;
      }
    }
    pharm->hphobeClash.clear();
    if (pharm->hphobeSet >= 0) {
      const std::size_t hs = static_cast<std::size_t>(pharm->hphobeSet);
      const std::int32_t c = pharm->numCandidates[hs];
      // With no candidates to spare, a close pair could not be avoided and the test would reject
      // assignments that have no alternative.
      if (c > pharm->setLast[hs] - pharm->setFirst[hs] + 1) {
        std::vector<unsigned char> table(static_cast<std::size_t>(c) * static_cast<std::size_t>(c), 0);
        bool any = false;
        for (std::int32_t a = 0; a < c; ++a)
          for (std::int32_t b = a + 1; b < c; ++b) {
            const PharmMolGroup* ga = pharm->candidates[hs][static_cast<std::size_t>(a)];
            const PharmMolGroup* gb = pharm->candidates[hs][static_cast<std::size_t>(b)];
            const double d2 = (ga->x - gb->x) * (ga->x - gb->x) + (ga->y - gb->y) * (ga->y - gb->y) +
                              (ga->z - gb->z) * (ga->z - gb->z);
            if (d2 < pharm->hphobeMinGap2) {
              const std::size_t w = static_cast<std::size_t>(c);
              table[static_cast<std::size_t>(a) * w + static_cast<std::size_t>(b)] =
                  table[static_cast<std::size_t>(b) * w + static_cast<std::size_t>(a)] = 'x';
              any = true;
            }
          }
        // An empty table tells the code below that there is nothing to test.
        if (any) pharm->hphobeClash = std::move(table);
      }
    }
    if (pharm->hphobeClash.empty()) args.hphobeTest = 0;
    pharm->tryMirror = tryMirror != 0;
    const std::int32_t r = pharm->getMatches(numMatches, args.preFit, args.hphobeTest, args.fitType, args.minGood, errText);
    if (pharm->printLevel > 0) jobPrintf("\n");
    return r;
  } catch (const std::exception&) {
    if (errText[0] == 0) std::snprintf(errText, kPharmErrTextSize, "Unexpected exception [A]");
    return -1;
  }
}

// Returns the number of matches kept, or a negative value on failure. Atoms move only when a match
// scores above 0; bestScore may be null.
std::int32_t alignMolPharm(MmMolecule* mol, double radiusFactor, double* bestScore, std::int32_t printLevel) {
  if (!mol->centres) {
    CfdHolder* h = nullptr;
    generateMolCFD(mol, &h, 1, mol->opts.pharmCfdParam);
    mol->centres = h;
    attachAlignmentRelease(mol);
  }
  generateCfdXyz(mol, mol->centres, nullptr);
  double best = 0;
  if (bestScore) *bestScore = 0;
  // A factor of 0 counts as none, which also keeps 1 / radiusFactor finite.
  const bool factor = radiusFactor != 0 && radiusFactor != 1;
  if (!mol->pharmMatcher) {
    if (!mol->templateCentres) {
      jobPrintf(" ERROR: No phamacaphore template read in\n");
      return -2;
    }
    CfdHolder* t = mol->templateCentres;
    if (factor)
      for (std::int32_t k = 0; k < t->count; ++k) t->centers[static_cast<std::size_t>(k)].radius *= radiusFactor;
    char err[kPharmErrTextSize] = "";
    // The matcher is built from scaled radii. The template's own are scaled back before the result
    // is tested, so a failed build restores them too.
    Pharmacophore* p = getPharm(t->count, t->centers.data(), printLevel, err);
    if (factor)
      for (std::int32_t k = 0; k < t->count; ++k) t->centers[static_cast<std::size_t>(k)].radius *= 1 / radiusFactor;
    if (!p || err[0]) {
      jobPrintf(" Internal error in pharmacaphroe generation: %s\n", err);
      freePharm(p);
      return -1;
    }
    mol->pharmMatcher = p;
    attachAlignmentRelease(mol);
  } else if (factor) {
    multiplyPharmRadii(mol->pharmMatcher, radiusFactor);
  }
  Pharmacophore* p = mol->pharmMatcher;
  std::int32_t kept = 0;
  char err[kPharmErrTextSize] = "";
  const std::int32_t r = getCfdMatches(p, mol->centres->count, mol->centres->centers.data(), mol->opts.pharmMatchParam,
                                       0, 0, &kept, err);
  // Puts the kept matcher back to unscaled radii, ahead of the error return so that a failed match
  // does not leave it scaled. With a factor of 1.5 the first call builds at 1.5 times the radius
  // and multiplies by 1 / 1.5 here.
  if (factor) multiplyPharmRadii(p, 1 / radiusFactor);
  if (r != 0 || err[0]) {
    jobPrintf(" Internal error in pharmacaphroe matching: %s (%d)\n", err, r);
    // Errors are made negative to stay apart from a match count: 8 is returned as -8, and text
    // without a code as -1.
    return r != 0 ? -std::abs(r) : -1;
  }
  if (printLevel > 0) jobPrintf("\n Found %d matches:\n", kept);
  double chosen[16] = {};
  bool haveChosen = false;
  std::vector<std::int32_t> map(static_cast<std::size_t>(std::max(p->numCenters, 1)));
  for (std::int32_t i = 0; i < kept; ++i) {
    double score = 0, dist2 = 0, T[16];
    std::int32_t level = 0;
    if (p->getAlignNum(i, &score, &dist2, &level, T, map.data()) != 0) break;
    // Matches arrive from the best level down, so on equal scores the one with more fitted points
    // wins, and within a level the earlier one.
    if (score > best) {
      best = score;
      std::copy(T, T + 16, chosen);
      haveChosen = true;
    }
    if (printLevel > 1) {
      jobPrintf("    %4d : %9.3f %10.3g %4d {", i + 1, score, dist2, level);
      for (std::int32_t k = 0; k < p->numSlots; ++k) {
        if (map[static_cast<std::size_t>(k)] == -1) jobPrintf(" %2s ", "**");
        else jobPrintf(" %2d ", map[static_cast<std::size_t>(k)] + 1);
      }
      jobPrintf("}\n");
    }
  }
  // Only a match with a positive score has a transform worth applying.
  if (haveChosen && mol->atomCount > 0) {
    for (std::int32_t a = 0; a < mol->atomCount; ++a) {
      double* q = &mol->coords[3 * static_cast<std::size_t>(a)];
      // All three are copied first because q is overwritten one component at a time.
      const double x = q[0], y = q[1], z = q[2];
      // Column-major 4x4 with the shift at 12 to 14. No mirroring of x is needed, as the search
      // ran with tryMirror 0.
      for (int k = 0; k < 3; ++k) q[k] = chosen[k] * x + chosen[4 + k] * y + chosen[8 + k] * z + chosen[12 + k];
    }
  }
  if (bestScore) *bestScore = best;
  return kept;
}

}  // namespace qv::align

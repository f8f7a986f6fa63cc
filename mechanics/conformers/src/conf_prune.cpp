/*
 * Thins a conformer list by restraints, energy window, duplicates, clustering and binning, in that
 * order, as the flags of pruneConformers ask. A step removes an entry by setting its energy to 0,
 * and the list is compacted between steps, so a live entry is one with nonzero energy. Similarity
 * rests mainly on BondTorsions, which compares one torsion per bond and treats mirror images as
 * equal; clustering can use superposition distances instead. Binning needs the descriptors
 * computed just before it, and those need masses and charges from the caller.
 */
#include "conf_prune.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <numbers>
#include <set>

#include "conf_align.h"
#include "conf_proparc.h"
#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/numeric/ssqeig.h"

using qv::chem::elementSymbols;
using qv::common::jobPrintf;
using qv::numeric::ssqeig_ab;

namespace qv::conformers {
namespace {

// Applied to positions in principalMoments. The first descriptor is a ratio of moments, so this
// factor cancels there.
constexpr double kBohrScale = 0.529177249;
constexpr double kSameEnergy = 1e-6;      // kcal/mol: the same conformer whatever the shape
constexpr double kDistinctEnergy = 0.25;  // kcal/mol: never the same conformer
constexpr double kSameTorsions = 0.087;   // radians, about 5 degrees

struct Neighbours {
  std::vector<std::vector<int>> of;
  explicit Neighbours(const ConfJob& job) : of(job.atoms.size()) {
    for (const ConfBond& b : job.bonds) {
      // A bond from an atom to itself would make the atom its own neighbour and falsify the degree
      // counts.
      if (b.a == b.b) continue;
      of[b.a].push_back(b.b);
      of[b.b].push_back(b.a);
    }
  }
};

// The heaviest neighbour of atom other than `partner`, the first in list order on a tie.
int referenceNeighbour(const ConfJob& job, const Neighbours& adj, int atom, int partner) {
  // Stays -1 when the partner is the only neighbour; BondTorsions then has no torsion for that
  // bond.
  int best = -1;
  for (int y : adj.of[atom]) {
    if (y == partner) continue;
    if (best < 0 || job.atoms[y].element > job.atoms[best].element) best = y;
  }
  return best;
}

// Takes the shorter way round the circle, so the result lies between 0 and pi for angles less than
// a turn apart. 3.1 and -3.1 differ by 6.2 directly but by about 0.083 across the seam.
double foldedDifference(double a, double b) {
  const double d = std::fabs(a - b);
  return std::min(d, 2 * std::numbers::pi - d);
}

// Entries sorted ascending by a key; equal keys by position, so the order is repeatable.
void sortByKey(std::vector<int>& members, const std::vector<Conformer>& list, int descriptor) {
  // Stability matters across levels: entries equal in the second descriptor stay in the order the
  // first one gave them.
  std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
    return list[a].descriptors[descriptor] < list[b].descriptors[descriptor];
  });
}

// Cuts the members into five consecutive runs without reordering. The input must already be sorted
// by the descriptor in use, as printBin takes the first and last entry of a bin as its range.
std::vector<std::vector<int>> split(const std::vector<int>& members) {
  const std::vector<int> sizes = binSizes(static_cast<int>(members.size()));
  std::vector<std::vector<int>> bins(5);
  std::size_t at = 0;
  for (int b = 0; b < 5; ++b)
    for (int k = 0; k < sizes[b]; ++k) bins[b].push_back(members[at++]);
  return bins;
}

void printBin(const char* prefix, const std::vector<int>& bin, const std::vector<Conformer>& list,
              int descriptor) {
  if (bin.empty()) {
    jobPrintf("%s : %s\n", prefix, "-empty-");
  } else {
    jobPrintf("%s : %3d  %f -> %f\n", prefix, static_cast<int>(bin.size()),
              list[bin.front()].descriptors[descriptor], list[bin.back()].descriptors[descriptor]);
  }
}

}  // namespace

std::vector<int> equivalentAtoms(const ConfJob& job, int atom) {
  const Neighbours adj(job);
  // Only an atom with a single bond can be swapped with others by a rotation or flip about its
  // neighbour.
  if (adj.of[atom].size() != 1) return {};
  const int s = adj.of[atom][0];
  std::vector<int> same;
  for (int v : adj.of[s])
    if (v != atom && job.atoms[v].element == job.atoms[atom].element && adj.of[v].size() == 1)
      same.push_back(v);
  const std::size_t degree = adj.of[s].size();
  // Accepts a methyl-like centre (four bonds, at least two other like atoms) or a flat pair such
  // as an amide NH2 (three bonds, exactly one other). The two hydrogens of a chain CH2 have four
  // bonds but only one like partner, so they stay distinct. The atom itself is not in the result.
  if ((degree == 4 && same.size() >= 2) || (degree == 3 && same.size() == 1)) return same;
  return {};
}

// Must run before countSatisfiedNoes, which reads the groups but does not build them; with empty
// groups only the two named atoms are compared.
void setupNoeGroups(ConfJob& job) {
  for (NoeRestraint& r : job.noes) {
    r.groupA = equivalentAtoms(job, r.a);
    r.groupB = equivalentAtoms(job, r.b);
  }
}

int countSatisfiedNoes(const ConfJob& job, const std::vector<double>& xyz) {
  int met = 0;
  for (const NoeRestraint& r : job.noes) {
    std::vector<int> a{r.a}, b{r.b};
    a.insert(a.end(), r.groupA.begin(), r.groupA.end());
    b.insert(b.end(), r.groupB.begin(), r.groupB.end());
    bool close = false;
    // One pair closer than the limit satisfies the restraint. A methyl hydrogen against a lone
    // hydrogen gives three pairs, and the shortest decides.
    for (int i : a)
      for (int j : b) {
        const double dx = xyz[3 * i] - xyz[3 * j], dy = xyz[3 * i + 1] - xyz[3 * j + 1],
                     dz = xyz[3 * i + 2] - xyz[3 * j + 2];
        close = close || std::sqrt(dx * dx + dy * dy + dz * dz) < r.upper;
      }
    met += close;
  }
  return met;
}

// Returns 0 on success, 1 when an element has too many isotopes requested, and 6 when the file
// cannot be opened or holds a bad atomic number. The requests are gathered first, so that one pass
// over the file can pick out just the masses needed. On failure the masses are left untouched.
int readIsotopeMasses(const std::string& path, const std::vector<int>& elements,
                      const std::vector<int>* isotopes, std::vector<double>& masses) {
  constexpr int kElements = 104;
  const std::size_t n = elements.size();
  // Requested isotopes per element, at most four.
  std::vector<std::vector<int>> wanted(kElements);
  if (isotopes) {
    for (std::size_t i = 0; i < n; ++i) {
      const int z = elements[i], iso = (*isotopes)[i];
      if (z < 1 || z >= kElements || iso <= 0) continue;
      auto& w = wanted[z];
      // Repeats do not use up a slot; the limit of four is on distinct isotopes of one element.
      if (std::find(w.begin(), w.end(), iso) != w.end()) continue;
      if (w.size() == 4) {
        jobPrintf("Too many isotopes values for atom %s (%d)\n", elementSymbols[z], z);
        return 1;
      }
      w.push_back(iso);
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    jobPrintf("Unable to find mass file\n");
    return 6;
  }
  std::vector<double> average(kElements, 0), entry0(kElements, 0);
  std::vector<std::vector<double>> isotopeMass(kElements);
  for (int z = 0; z < kElements; ++z) isotopeMass[z].assign(wanted[z].size(), 0);
  int element = -1;
  char line[1024];
  int status = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '#' || line[0] == '!') continue;
    int kind = 0, used = 0;
    // The %n count tells where the row code ended, so the rest of the row can be parsed from
    // there. Rows without a leading number are skipped.
    if (std::sscanf(line, "%d%n", &kind, &used) != 1) continue;
    const char* rest = line + used;
    if (kind == 0) {
      int z = -1;
      double m = 0;
      char symbol[16];
      // A row of code 0 opens an element: "0 6 C 12.011" makes 6 current with average mass 12.011.
      // Only the atomic number is required; a missing mass stays 0.
      if (std::sscanf(rest, "%d %15s %lf", &z, symbol, &m) < 1) continue;
      if (z < 0 || z >= kElements) {
        jobPrintf("Bad atomic number %d in mass file\n", z);
        status = 6;
        break;
      }
      element = z;
      average[z] = m;
    } else if (kind == 1 && element >= 0) {
      const char* p = rest;
      // Each pair is a mass number and its mass, at most eight to a row. The len from %n moves p
      // past a pair, and the first incomplete pair ends the row.
      for (int pair = 0; pair < 8; ++pair) {
        int a = 0, len = 0;
        double m = 0;
        if (std::sscanf(p, "%d %lf%n", &a, &m, &len) != 2) break;
        p += len;
        // Mass number 0 is a special entry, the one an atom with isotope -1 receives.
        if (a == 0) entry0[element] = m;
        const auto& w = wanted[element];
        for (std::size_t k = 0; k < w.size(); ++k)
          if (w[k] == a) isotopeMass[element][k] = m;
      }
    }
  }
  std::fclose(f);
  // Tested only after fclose, so a bad row does not leave the file open.
  if (status) return status;
  masses.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const int z = elements[i];
    if (z < 1 || z >= kElements) {
      // An element outside the table gets a small mass instead of 0, which keeps the total mass
      // above zero even if all atoms are of this kind.
      masses[i] = 0.01;
      continue;
    }
    const int iso = isotopes ? (*isotopes)[i] : 0;
    // 0 asks for the average mass, -1 for the entry filed under mass number 0, and a positive
    // value for that isotope.
    if (iso == 0)
      masses[i] = average[z];
    else if (iso == -1)
      masses[i] = entry0[z];
    else if (iso > 0) {
      const auto& w = wanted[z];
      // The search cannot fail: the first loop put every positive isotope of a valid element into
      // wanted, and isotopeMass has the same slots.
      masses[i] = isotopeMass[z][static_cast<std::size_t>(std::find(w.begin(), w.end(), iso) - w.begin())];
    }
  }
  return 0;
}

// Builds the inertia tensor about the centre of mass and leaves its eigenvalues in moments. Two
// passes are needed, since the centre must be known before the tensor is summed.
void principalMoments(int n, const double* positions, const double* masses, double& totalMass,
                      double moments[3]) {
  // The centre of mass is taken from the scaled positions, so the moments do not change when the
  // molecule is moved.
  double c[3] = {0, 0, 0};
  totalMass = 0;
  for (int i = 0; i < n; ++i) {
    totalMass += masses[i];
    for (int k = 0; k < 3; ++k) c[k] += masses[i] * kBohrScale * positions[3 * i + k];
  }
  // Without mass the centre stays at the origin, which avoids dividing by 0.
  if (totalMass > 0)
    for (double& v : c) v /= totalMass;
  double t[9] = {};  // column by column, lower triangle read
  for (int i = 0; i < n; ++i) {
    const double x = kBohrScale * positions[3 * i] - c[0], y = kBohrScale * positions[3 * i + 1] - c[1],
                 z = kBohrScale * positions[3 * i + 2] - c[2];
    const double m = masses[i];
    // Diagonal terms sum the squared distance from each axis; the products below enter with a
    // minus sign.
    t[0] += m * (y * y + z * z);
    t[4] += m * (z * z + x * x);
    t[8] += m * (x * x + y * y);
    t[1] -= m * x * y;
    t[2] -= m * x * z;
    t[5] -= m * y * z;
  }
  t[3] = t[1];
  t[6] = t[2];
  t[7] = t[5];
  ssqeig_ab(3, t, moments);
}

// Picks one torsion for each bond whose two ends both have a further neighbour; bonds to terminal
// atoms give none. The choice depends on elements and bonds alone, never on coordinates, so the
// vectors from of() can be compared position by position across conformers.
BondTorsions::BondTorsions(const ConfJob& job) {
  const Neighbours adj(job);
  for (const ConfBond& bond : job.bonds) {
    const int ri = referenceNeighbour(job, adj, bond.a, bond.b);
    const int rj = referenceNeighbour(job, adj, bond.b, bond.a);
    if (ri >= 0 && rj >= 0) torsions_.push_back({ri, bond.a, bond.b, rj});
  }
}

std::vector<double> BondTorsions::of(const std::vector<double>& xyz) const {
  std::vector<double> out;
  out.reserve(torsions_.size());
  for (const auto& t : torsions_) out.push_back(dihedral(xyz, t[0], t[1], t[2], t[3]));
  return out;
}

// Returns the largest single deviation, not a sum, so one rotated bond is enough to tell two
// shapes apart. Without torsions the result is 0.
double BondTorsions::maxDifference(const std::vector<double>& a, const std::vector<double>& b, bool mirrorA) {
  // A mirror image has every torsion negated.
  const double sign = mirrorA ? -1.0 : 1.0;
  double worst = 0;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k)
    worst = std::max(worst, foldedDifference(sign * a[k], b[k]));
  return worst;
}

// The smaller of the direct and mirrored comparison. Torsions {1, -1} and {-1, 1} differ by 2
// directly, but by 0 once the first set is negated, so the two count as the same shape.
double BondTorsions::distance(const std::vector<double>& a, const std::vector<double>& b) {
  return std::min(maxDifference(a, b, false), maxDifference(a, b, true));
}

// Mirror images stay different here, unlike in conformerTorsionDistance. The torsion list is
// rebuilt on each call; loops over many pairs do better with one BondTorsions object, as in
// binConformers.
double maxTorsionDifference(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b) {
  const BondTorsions torsions(job);
  return BondTorsions::maxDifference(torsions.of(a), torsions.of(b), false);
}

double conformerTorsionDistance(const ConfJob& job, const std::vector<double>& a,
                                const std::vector<double>& b) {
  const BondTorsions torsions(job);
  return BondTorsions::distance(torsions.of(a), torsions.of(b));
}

int isDuplicateConformer(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b,
                         double energyA, double energyB) {
  // An entry without an energy is never a duplicate; two such entries would otherwise differ by 0
  // and match at once.
  if (energyA == kNoEnergy || energyB == kNoEnergy) return 0;
  const double dE = std::fabs(energyA - energyB);
  if (dE < kSameEnergy) return 1;
  if (dE >= kDistinctEnergy) return 0;
  // Torsions are consulted only when the energies leave the question open. With a gap of 0.1, a
  // largest deviation of 0.05 makes a duplicate and 0.1 does not; a gap of 0.3 has already been
  // rejected.
  return conformerTorsionDistance(job, a, b) < kSameTorsions ? 1 : 0;
}

// Fills the three sort keys of binConformers: an inertia ratio, the polar area and the length of
// the charge-weighted position sum. The masses must cover all atoms.
void computeConformerDescriptors(const ConfJob& job, std::vector<Conformer>& list,
                                 const std::vector<double>& masses, const std::vector<double>& charges) {
  const int n = static_cast<int>(job.atoms.size());
  for (Conformer& c : list) {
    double total = 0, m[3] = {0, 0, 0};
    principalMoments(n, c.xyz.data(), masses.data(), total, m);
    const double sum = m[0] + m[1] + m[2];
    // Equal moments give 1, and moments 1, 2, 3 give 0.5, stored squared as 0.25. A single atom
    // has no moments, so the guard yields 0.
    const double e = sum > 0 ? 3 * m[0] / sum : 0;
    c.descriptors[0] = e * e;
    double volume = 0, area = 0, polar = 0;
    conformerShape(job, c.xyz, volume, area, polar);
    c.descriptors[1] = polar;
    double d[3] = {0, 0, 0};
    // Charges may be fewer than atoms or absent; atoms beyond them contribute nothing.
    for (int i = 0; i < n && i < static_cast<int>(charges.size()); ++i)
      for (int k = 0; k < 3; ++k) d[k] += charges[i] * c.xyz[3 * i + k];
    c.descriptors[2] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
}

// Shares m entries among five bins, with the remainder going to the middle bins first. For m = 7,
// p = 1 and r = 2 give 1, 2, 2, 1, 1; for m = 3 the result is 1, 1, 1, 0, 0.
std::vector<int> binSizes(int m) {
  const int p = m / 5, r = m % 5;
  static const int extra[5][4] = {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 1}, {1, 1, 1, 1}};
  std::vector<int> sizes(5, 0);
  int left = m;
  for (int b = 0; b < 4; ++b) {
    // A bin closes only after it got one entry, so with p = 0 the first m bins take one each.
    const int want = std::max(p + extra[r][b], 1);
    // Capped by what is left, so the sizes add up to m and the last bin takes the rest.
    sizes[b] = std::min(want, left);
    left -= sizes[b];
  }
  sizes[4] = left;
  return sizes;
}

// Sorts and splits by the three descriptors in turn, giving up to 125 bins, and keeps at most
// `keep` entries in each. A method outside 1 to 4 keeps three. The others get energy 0, and the
// caller must compact the list afterwards.
int binConformers(const ConfJob& job, std::vector<Conformer>& list, int method) {
  const int keep = method >= 1 && method <= 4 ? method : 3;
  const BondTorsions bondTorsions(job);
  std::vector<std::vector<double>> torsions(list.size());
  // Torsions are computed on first use, so bins with a single entry cost nothing. The returned
  // references stay valid because the outer vector is never resized.
  auto torsionsOf = [&](int i) -> const std::vector<double>& {
    if (torsions[i].empty()) torsions[i] = bondTorsions.of(list[i].xyz);
    return torsions[i];
  };
  std::vector<int> all(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) all[i] = static_cast<int>(i);
  sortByKey(all, list, 0);
  const auto level1 = split(all);
  char prefix[64];
  for (int b = 0; b < 5; ++b) {
    std::snprintf(prefix, sizeof prefix, "DEBUG:  Bin %2d -- --", b + 1);
    printBin(prefix, level1[b], list, 0);
  }
  jobPrintf("\n\n\n");
  std::vector<std::vector<std::vector<int>>> level2(5);
  for (int b = 0; b < 5; ++b) {
    if (level1[b].empty()) {
      level2[b].assign(5, {});
      continue;
    }
    std::vector<int> members = level1[b];
    sortByKey(members, list, 1);
    level2[b] = split(members);
    jobPrintf("\n");
    for (int c = 0; c < 5; ++c) {
      std::snprintf(prefix, sizeof prefix, "DEBUG:  Bin %2d %2d --", b + 1, c + 1);
      printBin(prefix, level2[b][c], list, 1);
    }
  }
  jobPrintf("\n\n");
  std::vector<std::vector<std::vector<std::vector<int>>>> level3(
      5, std::vector<std::vector<std::vector<int>>>(5));
  for (int b = 0; b < 5; ++b) {
    if (level1[b].empty()) continue;
    jobPrintf("\n");
    for (int c = 0; c < 5; ++c) {
      if (level2[b][c].empty()) {
        level3[b][c].assign(5, {});
        continue;
      }
      std::vector<int> members = level2[b][c];
      sortByKey(members, list, 2);
      level3[b][c] = split(members);
      jobPrintf("\n");
      for (int d = 0; d < 5; ++d) {
        std::snprintf(prefix, sizeof prefix, "DEBUG:  Bin %2d %2d %2d", b + 1, c + 1, d + 1);
        printBin(prefix, level3[b][c][d], list, 2);
      }
    }
  }
  // level3[b][c] has no inner bins when its first-level bin was empty, because the loop above
  // skipped it; the emptiness test in the innermost loop prevents indexing into it.
  for (int b = 0; b < 5; ++b)
    for (int c = 0; c < 5; ++c)
      for (int d = 0; d < 5 && !level3[b][c].empty(); ++d) {
        const std::vector<int>& bin = level3[b][c][d];
        if (bin.empty()) continue;
        const std::size_t count = bin.size();
        std::size_t low = 0;
        // The lowest energy is always kept; on a tie the entry with the smaller third descriptor,
        // being first in the bin, wins.
        for (std::size_t k = 1; k < count; ++k)
          if (list[bin[k]].energy < list[bin[low]].energy) low = k;
        jobPrintf("\nDEBUG: Bin %2d %2d %2d : lowE=%f (%d) of %d\n", b + 1, c + 1, d + 1,
                  list[bin[low]].energy, static_cast<int>(low + 1), static_cast<int>(count));
        std::vector<char> selected(count, 0);
        selected[low] = 1;
        std::size_t last = low, chosen = 1;
        std::vector<double> sum(count, 0);
        while (static_cast<int>(chosen) < keep && chosen < count) {
          std::size_t best = count;
          for (std::size_t k = 0; k < count; ++k) {
            if (selected[k]) continue;
            // Adds only the distance to the latest pick, so sum[k] holds the total over all picks
            // so far without measuring any pair twice.
            sum[k] += BondTorsions::distance(torsionsOf(bin[k]), torsionsOf(bin[last]));
            jobPrintf(".. %3d: dist2 = %f\n", static_cast<int>(k + 1), sum[k]);
            if (best == count || sum[k] < sum[best]) best = k;
          }
          selected[best] = 1;
          last = best;
          ++chosen;
        }
        for (std::size_t k = 0; k < count; ++k) {
          if (selected[k]) {
            jobPrintf(".. Keeping %3d : %5d %f\n", static_cast<int>(k + 1), bin[k], list[bin[k]].energy);
          } else {
            list[bin[k]].energy = 0;
          }
        }
      }
  return 0;
}

namespace {

// Distances between the entries of a conformer list. A superposition costs a search, so its
// distances are kept (A the earlier entry, B the later) while the table of pairs stays small; the
// torsion distance is cheap to compute again from each entry's torsions, taken once.
class ConformerDistances {
 public:
  ConformerDistances(const ConfJob& job, const std::vector<Conformer>& list) : job_(job), list_(list) {
    // 2^24 floats take 64 MiB, which covers lists of up to 5793 entries; longer ones are measured
    // afresh on each request.
    constexpr std::size_t kKeptPairs = std::size_t{1} << 24;
    const std::size_t n = list.size();
    if (job.distanceMeasure == 0) {
      const BondTorsions bondTorsions(job);
      // Removed entries get an empty placeholder so that the indices match the list. Entries live
      // now are the only ones measured later, since clustering removes but never revives.
      for (const Conformer& c : list)
        torsions_.push_back(c.energy != 0 ? bondTorsions.of(c.xyz) : std::vector<double>{});
    }
    // The inner test stops n - 1 from wrapping round for an empty list, as n is unsigned.
    const std::size_t pairs = n * (n > 0 ? n - 1 : 0) / 2;
    if (job.distanceMeasure != 0 && pairs <= kKeptPairs) {
      try {
        // NaN marks a pair not measured yet; 0 would not do, being a possible distance.
        known_.assign(pairs, std::numeric_limits<float>::quiet_NaN());
      } catch (const std::bad_alloc&) {
        // An empty table means measuring each time, which is slower but gives the same values.
        known_.clear();
      }
    }
  }

  float operator()(int i, int j) {
    if (i > j) std::swap(i, j);
    // Rounded to float here as well, so comparisons and ties do not depend on whether the table
    // exists.
    if (known_.empty()) return static_cast<float>(measured(i, j));
    // Triangular index with i < j: (0,1) is 0, (0,2) is 1, (1,2) is 2, (0,3) is 3. The two entries
    // must differ.
    float& d = known_[static_cast<std::size_t>(j) * static_cast<std::size_t>(j - 1) / 2 +
                      static_cast<std::size_t>(i)];
    if (std::isnan(d)) d = static_cast<float>(measured(i, j));
    return d;
  }

 private:
  double measured(int i, int j) {
    if (job_.distanceMeasure == 0) return BondTorsions::distance(torsions_[i], torsions_[j]);
    // Measures up to 10 go to atom alignment; above that, 10 is subtracted for centre alignment,
    // so 12 becomes centre measure 2.
    if (job_.distanceMeasure <= 10)
      return atomAlignDistance(job_, list_[i].xyz, list_[j].xyz, align_, job_.distanceMeasure);
    return centreAlignDistance(job_, list_[i].xyz, list_[j].xyz, align_, job_.distanceMeasure - 10);
  }

  const ConfJob& job_;
  // Held by reference, so the list must outlive this object and keep its order; clustering changes
  // energies only.
  const std::vector<Conformer>& list_;
  AlignWork align_;
  std::vector<float> known_;
  std::vector<std::vector<double>> torsions_;  // per entry, for the torsion distance
};

}  // namespace

// Repeatedly takes the closest live pair and removes one of its members. Methods below 10 stop
// once the list is down to maxConfs; methods from 10 on run until the tolerance is exceeded or no
// pair is left. Returns 0, or kPruneOutOfMemory before anything has been removed.
int clusterConformers(const ConfJob& job, std::vector<Conformer>& list) {
  const int method = job.pruneMethod;
  const int n = static_cast<int>(list.size());
  int live = 0;
  for (const Conformer& c : list) live += c.energy != 0;
  if (method < 10 && (live <= job.maxConfs || (job.optionBits & kBitKeepAll))) return 0;
  // With 120 live entries and maxConfs 100, methods below 10 remove at most 20. For the others the
  // live count is just a bound that the loop does not reach.
  long long wanted = method < 10 ? live - job.maxConfs : live;
  if (job.distanceMeasure != 0) {
    jobPrintf("  Filtering via clustering measure %d.\n", job.distanceMeasure);
  } else {
    jobPrintf("  Filtering using default clustering measure.\n");
  }
  if (method == 10 || method == 11) {
    jobPrintf("  With tolerance of %g\n", job.pruneTol);
    jobPrintf("  Using clustering algorithm #%d\n", method);
    jobPrintf("  Starting with %d molecules\n", live);
  }
  jobPrintf("\n");
  // In place of the table of all pairs: every live entry keeps its nearest live partner (the
  // distance in single precision, as a stored pair would hold it; ties go to the pair stored
  // first), so memory stays linear in the list and the removals are those of the sorted walk.
  constexpr float kFar = std::numeric_limits<float>::max();
  std::vector<float> nearest;
  std::vector<int> partner;
  std::vector<double> polar;
  try {
    nearest.assign(n, kFar);
    partner.assign(n, -1);
    // -1 means not computed yet; polarArea fills an entry when it is first asked for.
    if (method == 12) polar.assign(n, -1);
  } catch (const std::bad_alloc&) {
    jobPrintf("\n !!Warning:  Running out of memory\n");
    jobPrintf("     Requested %.2f Mb\n", 12.0 * n / 1048576.0);
    jobPrintf("     Most likely too many intermediate results are being saved.\n");
    jobPrintf("     Rerun with lower MAXITR and/or MAXCONFS\n");
    jobPrintf("     [%d from a base of %d ]\n", n, n);
    return kPruneOutOfMemory;
  }
  ConformerDistances distance(job, list);
  // Pair (i, j), i < j, is stored before (k, l) when i < k, or i == k and j < l.
  auto before = [](int i, int j, int k, int l) { return i != k ? i < k : j < l; };
  // Nearest partner of i among the live entries after it (each pair is held by its first member).
  auto refresh = [&](int i) {
    nearest[i] = kFar;
    partner[i] = -1;
    for (int j = i + 1; j < n; ++j) {
      if (list[j].energy == 0) continue;
      const float d = distance(i, j);
      // The strict comparison keeps the earlier j on equal distances, in line with the order of
      // before().
      if (partner[i] < 0 || d < nearest[i]) {
        nearest[i] = d;
        partner[i] = j;
      }
    }
  };
  for (int i = 0; i < n; ++i)
    if (list[i].energy != 0) refresh(i);
  auto polarArea = [&](int i) {
    if (polar[i] < 0) {
      double volume = 0, area = 0, p = 0;
      conformerShape(job, list[i].xyz, volume, area, p);
      polar[i] = p;
    }
    return polar[i];
  };
  auto closeNeighbours = [&](int i, int other) {
    int count = 0;
    // Counts live entries within the tolerance, leaving out the pair under decision, whose mutual
    // distance says nothing about which member to prefer.
    for (int k = 0; k < n; ++k)
      if (k != i && k != other && list[k].energy != 0 && distance(i, k) < job.pruneTol) ++count;
    return count;
  };
  while (wanted > 0) {
    int i = -1;
    for (int k = 0; k < n; ++k) {
      if (list[k].energy == 0 || partner[k] < 0) continue;
      if (i < 0 || nearest[k] < nearest[i] ||
          (nearest[k] == nearest[i] && before(k, partner[k], i, partner[i])))
        i = k;
    }
    if (i < 0) break;  // no live pair left
    const int j = partner[i];
    const float d = nearest[i];
    // This is the smallest distance left, so once it exceeds the tolerance all other pairs do too.
    // A tolerance of 0 or less switches the test off.
    if (job.pruneTol > 0 && d > job.pruneTol) break;
    // The removal candidate is the higher-energy member (the second on equal energies).
    const int candidate = list[i].energy > list[j].energy ? i : j;
    const int other = candidate == i ? j : i;
    int remove = candidate;
    if (method == 11 || method == 12) {
      // Under methods 11 and 12 the first entry of the list always survives, whichever member of
      // the pair it is.
      if (candidate == 0) {
        remove = other;
      } else if (other != 0) {
        if (method == 11) {
          // With 5 close neighbours for the candidate and 2 for the other, the other goes even
          // though its energy is not higher. Equal counts remove the candidate.
          const int b = closeNeighbours(candidate, other), a = closeNeighbours(other, candidate);
          remove = a < b ? other : candidate;  // the member with more close neighbours stays
        } else {
          remove =
              polarArea(other) < polarArea(candidate) ? other : candidate;  // the larger polar area stays
        }
      }
    } else if (method > 12) {
      jobPrintf(" Illegal prune modification mode %d\n", method);
    }
    list[remove].energy = 0;
    --wanted;
    // Removing an entry cannot bring any pair closer, so only entries that had it as their nearest
    // partner need a new search.
    for (int k = 0; k < n; ++k)
      if (list[k].energy != 0 && (partner[k] == remove || k == remove)) refresh(k);
    partner[remove] = -1;
  }
  return 0;
}

// Returns 1, or kPruneOutOfMemory when clustering could not get its tables; the steps after
// clustering are then skipped.
int pruneConformers(const ConfJob& job, ConformerList& conformers, int flags,
                    const std::vector<double>& masses, const std::vector<double>& charges) {
  std::vector<Conformer>& list = conformers.prunable();
  int present = 0;
  for (const Conformer& c : list) present += c.energy != 0;
  if (job.printLevel > 1)
    jobPrintf("  Pruning list starting with %d molecules out of %d\n", present,
              static_cast<int>(list.size()));
  int noeRemoved = 0;
  if (flags & kPruneNoe) {
    // Taken before the removal, so the message below appears only when the lowest conformer itself
    // was lost.
    const double before = conformers.lowest();
    for (Conformer& c : list)
      if (c.energy != 0 && c.noeCount != static_cast<int>(job.noes.size())) {
        c.energy = 0;
        ++noeRemoved;
      }
    if (noeRemoved) {
      jobPrintf("  Removed %d molecules due to NOE constraint\n", noeRemoved);
      const double after = conformers.lowest();
      if (after < kNoEnergy && after > before) jobPrintf("  ...Using new low energy %12.4f\n", after);
    }
  }
  if (flags & (kPruneWindow | kPruneZeroWindow)) {
    const double w = (flags & kPruneZeroWindow) ? 0 : job.window;
    // Read after the restraint step, so the window is measured from the lowest conformer still
    // present.
    const double low = conformers.lowest();
    int removed = 0;
    for (Conformer& c : list) {
      if (c.energy == 0 || c.energy == kNoEnergy) continue;
      // The relative margin keeps rounding from removing the lowest entry and its equals even with
      // a zero window; at -50 it is 0.0005. The count test leaves at least one entry: with 3
      // present and 1 lost to restraints, just one more may go.
      if (c.energy > low + w + 0.00001 * std::fabs(low) && removed + 1 + noeRemoved < present) {
        c.energy = 0;
        ++removed;
      }
    }
    if (removed && (!job.equilibrium || job.printLevel > 1 || (flags & kPruneBinning)))
      jobPrintf("  Removed %d molecules outside of energy window.\n", removed);
  }
  conformers.compact();
  if (flags & kPruneDuplicates) {
    int removed = 0;
    // The earlier entry of a duplicate pair stays. Removed entries are not compared further: with
    // equal torsions and energies 1.0, 1.2 and 1.4, the second falls to the first, while the third
    // is 0.4 away and stays.
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t j = i + 1; j < list.size() && list[i].energy != 0; ++j) {
        if (list[j].energy == 0) continue;
        if (isDuplicateConformer(job, list[i].xyz, list[j].xyz, list[i].energy, list[j].energy)) {
          list[j].energy = 0;
          ++removed;
        }
      }
    if (removed) jobPrintf("  Removed %d duplicate molecules.\n", removed);
  }
  if (flags & kPruneCluster) {
    if (clusterConformers(job, list) == kPruneOutOfMemory) return kPruneOutOfMemory;
  }
  conformers.compact();
  if (flags & kPruneBinning) {
    const int before = static_cast<int>(list.size());
    // Runs on the compacted list, so that removed entries neither cost a surface calculation nor
    // take up places in the bins.
    computeConformerDescriptors(job, list, masses, charges);
    binConformers(job, list, job.pruneMethod);
    conformers.compact();
    jobPrintf(" Keeping %d conformations of %d\n", static_cast<int>(list.size()), before);
  }
  if (!job.equilibrium || job.saveInPropArc != 0)
    jobPrintf("  Keeping %d conformations.  (%d original)\n", static_cast<int>(list.size()), present);
  return 1;
}

}  // namespace qv::conformers

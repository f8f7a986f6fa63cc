// Superposition distances: the entries of two conformers, the must-fit screen and the call of
// the pharmacophore alignment search, and the molecule's alignment centres.
#include "conf_align.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "qv/align/align_fit.h"
#include "qv/chem/elements.h"
#include "qv/common/messages.h"

using qv::align::alignCoordsC;
using qv::align::AlignCoordsJob;
using qv::align::AlignCoordsResult;
using qv::common::jobPrintf;

namespace qv::conformers {

namespace {

bool isHeavy(int element) { return element > 1; }

double squaredDistance(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// The atom list must not be empty, or the division gives NaN. Centres from findAlignmentCentres
// hold at least one atom.
void mean(const std::vector<double>& xyz, const std::vector<int>& atoms, double* out) {
  out[0] = out[1] = out[2] = 0;
  for (int a : atoms)
    for (int k = 0; k < 3; ++k) out[k] += xyz[3 * static_cast<std::size_t>(a) + k];
  for (int k = 0; k < 3; ++k) out[k] /= static_cast<double>(atoms.size());
}

// Without a label, the symbol is joined to the atom's number counted from 1: element 6 at index 0
// gives "C1".
std::string atomText(const ConfJob& job, int atom) {
  const ConfAtom& a = job.atoms[atom];
  if (!a.label.empty()) return a.label;
  const char* symbol = a.element >= 0 && a.element < 115 ? chem::elementSymbols[a.element] : "?";
  return std::string(symbol) + std::to_string(atom + 1);
}

// Per-entry radius and weight after the defaults, with the must-fit flags.
struct Prepared {
  std::vector<double> templ, mol, radius, weight;
  std::vector<std::int32_t> required;
  // lastMustFit is an index, -1 when there is none; the pair screen uses it to stop early.
  int mustFit = 0, lastMustFit = -1;
};

Prepared prepare(const std::vector<AlignEntry>& entries, int mode) {
  Prepared p;
  const std::size_t n = entries.size();
  p.templ.resize(3 * n);
  p.mol.resize(3 * n);
  p.radius.resize(n);
  p.weight.resize(n);
  p.required.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const AlignEntry& e = entries[j];
    for (int k = 0; k < 3; ++k) {
      p.templ[3 * j + k] = e.a[k];
      p.mol[3 * j + k] = e.b[k];
    }
    p.radius[j] = e.radius > 0 ? e.radius : alignTypeRadius(e.type);
    // A positive weight given by the entry wins. Otherwise hydrogen counts half, and in mode 4 a
    // type above 200 counts 1, or 0 if it must fit. Polar centres have atomic numbers as types, so
    // they keep weight 1 although they must fit.
    if (e.weight > 0)
      p.weight[j] = e.weight;
    else if (e.type == 1)
      p.weight[j] = 0.5;
    else if (mode == 4 && e.type > 200)
      p.weight[j] = e.mustFit ? 0 : 1;
    else
      p.weight[j] = 1;
    p.required[j] = e.mustFit ? 1 : 0;
    if (e.mustFit) {
      ++p.mustFit;
      p.lastMustFit = static_cast<int>(j);
    }
  }
  return p;
}

// Two must-fit entries whose separations in A and B differ by more than their summed radii
// (with 1 % slack) can never both be matched.
bool mustFitDistancesIncompatible(const std::vector<AlignEntry>& entries, const Prepared& p) {
  for (int j = 0; j <= p.lastMustFit; ++j) {
    if (!entries[j].mustFit) continue;
    for (int k = j + 1; k <= p.lastMustFit; ++k) {
      if (!entries[k].mustFit) continue;
      const double dA = std::sqrt(squaredDistance(entries[j].a, entries[k].a));
      const double dB = std::sqrt(squaredDistance(entries[j].b, entries[k].b));
      // Each entry may miss its partner by its radius at most. With radii 1.6 and 1.6, t is 3.232,
      // so a separation of 8 in A can match only 4.768 to 11.232 in B.
      const double t = 1.01 * (p.radius[j] + p.radius[k]);
      if (dA - t > dB || dA + t < dB) return true;
    }
  }
  return false;
}

// The value of a measure from the search's outcome.
double measureValue(int measure, bool centres, int mode, int status, int n, const AlignOutcome& out) {
  // A skipped search reports -1 fitted, so five entries give 6 unfitted, one worse than a search
  // that fits nothing.
  const double unfitted = n - out.fitted;
  switch (measure) {
    case 1: return out.score;
    case 2: return out.deviation;
    case 3: return n * out.score;
    // The whole part counts misses and the score refines it: 3 of 5 fitted with score 0.2 gives
    // 2.2. A skipped mode 4 centre search over 5 entries gives 6 + 1 + 0 = 7.
    case 4: return unfitted + (centres && mode == 4 && status != 0 ? 1 : 0) + out.score;
    case 5: return centres ? unfitted + (mode == 4 && status != 0 ? 1 : 0) + out.score : unfitted;
    case 6: return centres ? unfitted : out.score;
    default: return out.score;
  }
}

double elapsedSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

double alignTypeRadius(int type) {
  if (type >= 1 && type <= 103) return chem::builtinVdwRadius(type);
  return 1.6;
}

// Turns the entries into flat arrays, screens out hopeless must-fit pairs, and otherwise runs the
// search and scales its score. The outcome is reset first, so nothing from an earlier pair
// remains. work may be null; then no counts or times are kept.
int alignCentreSets(std::vector<AlignEntry>& entries, int mode, AlignOutcome& out, int printLevel,
                    AlignWork* work) {
  const auto start = std::chrono::steady_clock::now();
  out = AlignOutcome{};
  const int n = static_cast<int>(entries.size());
  if (n == 0) {
    // With no entries the deviation is 0 instead of the default -1, so two conformers without
    // anything to align are at distance 0.
    out.deviation = 0;
    return 0;
  }
  Prepared p = prepare(entries, mode);
  int status = 0;
  if ((mode == 4 || mode == 5) && p.mustFit >= 2 && p.lastMustFit >= 2 &&
      mustFitDistancesIncompatible(entries, p)) {
    // The transform stays the identity here; callers recognise a skipped search by status and
    // fitted, both -1.
    out.score = 0;
    out.deviation = -1.0;
    out.fitted = -1;
    status = -1;
    if (work) ++work->skips;
    if (printLevel >= 4) jobPrintf(" Skiping search do to incompatible must-fit distances\n");
  } else {
    if (work) ++work->searches;
    if (printLevel >= 4) jobPrintf("\n Searching for match\n");
    std::vector<double> molWork(3 * static_cast<std::size_t>(n)), templWork(3 * static_cast<std::size_t>(n));
    std::vector<unsigned char> pairStatus(static_cast<std::size_t>(n));
    // The job holds bare pointers into p and the work vectors, so these must stay alive and
    // unresized until alignCoordsC returns.
    const AlignCoordsJob fit{.n = n,
                             .type = mode,
                             .numRequired = p.mustFit,
                             .templXyz = p.templ.data(),
                             .molXyz = p.mol.data(),
                             .radius = p.radius.data(),
                             .weight = p.weight.data(),
                             .required = p.required.data(),
                             .molWork = molWork.data(),
                             .templWork = templWork.data(),
                             .status = pairStatus.data()};
    AlignCoordsResult found;
    status = alignCoordsC(fit, found, printLevel);
    out.score = found.value1;
    out.deviation = found.value2;
    std::copy(found.transform, found.transform + 16, out.transform);
    out.fitted = found.numInside;
    // Dividing by the total weight makes scores comparable between entry lists: a score of 6 with
    // weights summing to 4 becomes 1.5. A zero sum leaves the score unchanged. Mode 1 keeps the
    // raw score.
    if (mode >= 2) {
      double sum = 0;
      for (double w : p.weight) sum += w;
      out.score *= sum > 0 ? 1 / sum : 1;
    }
  }
  const double seconds = elapsedSince(start);
  // Skipped pairs add their time too, since the clock started before the screen.
  if (work) work->seconds += seconds;
  if (printLevel >= 5)
    jobPrintf("DEBUG: TIME: alignCent= %f %f <%f,%f> [%d skips %d searches] (%d/%d)\n", seconds,
              work ? work->seconds : seconds, out.score, out.deviation, work ? work->skips : 0,
              work ? work->searches : 0, out.fitted, n);
  return status;
}

double atomAlignDistance(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b,
                         AlignWork& work, int measure) {
  // Clearing keeps the vector's storage, so later pairs of the pass can refill it without
  // allocating again.
  work.entries.clear();
  for (std::size_t i = 0; i < job.atoms.size(); ++i) {
    if (!isHeavy(job.atoms[i].element)) continue;
    AlignEntry e;
    e.type = job.atoms[i].element;
    for (int k = 0; k < 3; ++k) {
      e.a[k] = a[3 * i + k];
      e.b[k] = b[3 * i + k];
    }
    work.entries.push_back(e);
  }
  // No entry here is marked must-fit, so modes 1 and 3 suffice and the distance screen is never
  // run.
  const int mode = measure == 1 || measure == 5 ? 1 : 3;
  AlignOutcome out;
  const int status = alignCentreSets(work.entries, mode, out, 1, &work);
  return measureValue(measure, false, mode, status, static_cast<int>(work.entries.size()), out);
}

double centreAlignDistance(const ConfJob& job, const std::vector<double>& a, const std::vector<double>& b,
                           AlignWork& work, int measure) {
  // The centres are found on the first pair and reused, so the table is printed once. One
  // AlignWork must therefore serve one molecule only: centres of an earlier job would be kept.
  if (!work.centresBuilt) {
    work.centres = findAlignmentCentres(job, true);
    work.centresBuilt = true;
  }
  work.entries.clear();
  bool mustFit = false;
  for (const AlignCentre& c : work.centres) {
    AlignEntry e;
    e.type = c.type;
    e.mustFit = c.mustFit;
    e.radius = c.radius;
    e.weight = c.weight;
    // The same atoms are averaged in both conformers, so entry i stands for the same centre on
    // both sides.
    mean(a, c.atoms, e.a);
    mean(b, c.atoms, e.b);
    mustFit = mustFit || c.mustFit;
    work.entries.push_back(e);
  }
  int mode = measure == 1 || measure == 6 ? 1 : 3;
  // Mode 4 is chosen only when some centre must fit. Measures 1 and 6 stay in mode 1 and ignore
  // the flags.
  if (mode == 3 && mustFit) mode = 4;
  AlignOutcome out;
  const int status = alignCentreSets(work.entries, mode, out, 0, &work);
  return measureValue(measure, true, mode, status, static_cast<int>(work.entries.size()), out);
}

// Assigns atoms to centres in passes of falling priority: polar atoms, rings, branch points,
// single end atoms, then chain segments. An atom claimed by one pass is not offered to the next,
// so changing the order changes the centres.
std::vector<AlignCentre> findAlignmentCentres(const ConfJob& given, bool print) {
  ConfJob ringed;
  const ConfJob* jobp = &given;
  // The given job is const, so missing rings are perceived on a copy; a job that already has them
  // is used without copying.
  if (!given.ringsBuilt) {
    ringed = given;
    perceiveRings(ringed);
    jobp = &ringed;
  }
  const ConfJob& job = *jobp;
  const int n = static_cast<int>(job.atoms.size());
  const auto adj = bondNeighbours(job);
  // kEnd marks a free atom with a single relevant neighbour until a branch or a centre of its own
  // takes it. kTaken also covers atoms that were dropped without joining any centre.
  enum : int { kFree = 0, kExcluded = -1, kTaken = 1, kEnd = 2 };
  std::vector<int> state(n, kFree);
  std::vector<AlignCentre> centres;
  auto add = [&](std::vector<int> atoms, int type, int mustFit, double radius) {
    for (int a : atoms) state[a] = kTaken;
    AlignCentre c;
    c.atoms = std::move(atoms);
    c.type = type;
    c.mustFit = mustFit;
    c.radius = radius;
    centres.push_back(std::move(c));
  };
  // Polar atoms; terminal hydrogens take part in nothing.
  for (int i = 0; i < n; ++i) {
    const int z = job.atoms[i].element;
    if (z == 1) {
      // A hydrogen with two or more neighbours stays free and can still join a later centre.
      if (adj[i].size() <= 1) state[i] = kExcluded;
    } else if (z != 6 && z != 9 && z != 17 && z != 35 && z != 53) {
      // Carbon and the halogens 9, 17, 35 and 53 are left for the later passes. Radius 0 makes
      // prepare use the element's radius.
      add({i}, z, 1, 0);
    }
  }
  // Rings of at most eight atoms: the members not yet taken make one centre.
  for (int i = 0; i < n; ++i) {
    if (state[i] != kFree) continue;
    const int e = ringStartingAt(job, i);
    if (e < 0 || job.ringEntries[e].atoms.size() > 8) continue;
    std::vector<int> members;
    for (int a : job.ringEntries[e].atoms) {
      if (state[a] != kFree) continue;
      // Members are marked even if fewer than three remain, in which case they end up in no
      // centre. In a six-ring with one nitrogen, the nitrogen is already taken and the five
      // carbons form a centre of radius 2.5; four members would get 2.0.
      state[a] = kTaken;
      members.push_back(a);
    }
    if (members.size() > 2) add(members, kCentreRing, 0, members.size() > 4 ? 2.5 : 2.0);
  }
  // Counts neighbours of any state except terminal hydrogens, so marking end atoms in the loop
  // below does not alter the counts of later atoms.
  auto countOthers = [&](int i) {
    int count = 0;
    for (int j : adj[i]) count += state[j] != kExcluded;
    return count;
  };
  for (int i = 0; i < n; ++i)
    if (state[i] == kFree && countOthers(i) == 1) state[i] = kEnd;
  // Branch points with their end atoms.
  for (int i = 0; i < n; ++i) {
    if (state[i] != kFree) continue;
    // One end atom is enough: in butane each inner carbon forms a centre with its methyl carbon.
    // In isobutane the middle carbon takes all three methyls.
    std::vector<int> members{i};
    for (int j : adj[i])
      if (state[j] == kEnd) members.push_back(j);
    if (members.size() > 1) add(members, kCentreBranch, 0, 2.2);
  }
  // End atoms no branch point claimed, such as a methyl or halogen on a ring, become centres of
  // their own that need not fit.
  for (int i = 0; i < n; ++i)
    if (state[i] == kEnd) add({i}, job.atoms[i].element, 0, 0);
  for (int i = 0; i < n; ++i) {
    if (state[i] != kFree) continue;
    // Starts true, so an atom with no neighbours is dropped as well. Methane therefore yields no
    // centre at all.
    bool covered = true;
    for (int j : adj[i]) covered = covered && (state[j] == kTaken || state[j] == kExcluded);
    if (covered) state[i] = kTaken;
  }
  // Chain segments: the most connected free atom with its free neighbours, again and again.
  std::vector<int> value(n);
  for (;;) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      value[i] = 0;
      if (state[i] != kFree) continue;
      // The value is one plus the number of free neighbours, the size of the segment this atom
      // could form. Once the best is below 2, remaining lone atoms get no centre.
      value[i] = 1;
      for (int j : adj[i]) value[i] += state[j] == kFree;
    }
    for (int i = 0; i < n; ++i) m = std::max(m, value[i]);
    if (m < 2) break;
    for (int i = 0; i < n; ++i) {
      if (value[i] != m) continue;
      int count = 0;
      // Among the best atoms, those next to other best atoms are preferred. Values already raised
      // to 10 * m + count still pass the test, so updating in place is sound. Four free atoms in a
      // row have values 2, 3, 3, 2, and both middle ones become 31.
      for (int j : adj[i]) count += value[j] >= m;
      if (count > 0) value[i] = 10 * m + count;
    }
    int h = 0;
    for (int i = 0; i < n; ++i) h = std::max(h, value[i]);
    bool made = false;
    for (int i = 0; i < n; ++i) {
      if (value[i] != h) continue;
      std::vector<int> members{i};
      for (int j : adj[i])
        if (value[j] > 0) members.push_back(j);
      // A neighbour taken by a segment made earlier in this round has value 0, so the segment
      // would be incomplete. The atom waits for the next round, where values are counted anew.
      if (static_cast<int>(members.size()) - 1 != m - 1) continue;
      // Neighbours cut off here stay free and may join a segment in a later round.
      if (members.size() > 10) members.resize(10);
      // Clearing the values keeps these atoms out of further segments in this round. In the row of
      // four, the first segment takes three atoms including the second middle one, and the last
      // atom is left without a centre.
      for (int a : members) value[a] = 0;
      add(members, kCentreChain, 0, members.size() == 2 ? 2.5 : 3.0);
      made = true;
    }
    if (!made) break;  // cannot happen: the first atom of the top value always forms one
  }
  if (print) {
    jobPrintf("\n Alignment Centers used for similarities:\n\n");
    for (std::size_t c = 0; c < centres.size(); ++c) {
      jobPrintf(" Center %2d : type= %3d,%d  { ", static_cast<int>(c + 1), centres[c].type,
                centres[c].mustFit);
      for (int a : centres[c].atoms) jobPrintf("%5s ", atomText(job, a).c_str());
      jobPrintf("} %g \n", centres[c].radius);
    }
    jobPrintf("\n");
  }
  return centres;
}

}  // namespace qv::conformers

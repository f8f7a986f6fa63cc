#include "conf_search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <numbers>
#include <numeric>
#include <set>

#include "conf_stereo.h"
#include "conf_subjob.h"
#include "qv/common/step_progress.h"
#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/posix/posix.h"

using qv::chem::elementSymbols;
using qv::common::jobPrintf;
using qv::common::reportStepProgress;

namespace qv::conformers {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kGasConstant = 0.0019872041;  // kcal/(mol K)
constexpr double kSameEnergy = 0.01;           // kcal/mol
constexpr double kSameShape = 0.1;             // RMS difference of sorted distances, Angstrom
constexpr int kReachedAgain = 8;               // a walk's lowest minimum found again: it may end

std::vector<double> shapeSignature(const ConfJob& job, const std::vector<double>& xyz) {
  std::vector<int> heavy;
  for (int i = 0; i < static_cast<int>(job.atoms.size()); ++i)
    if (job.atoms[i].element > 1) heavy.push_back(i);
  std::vector<double> d;
  for (std::size_t i = 0; i < heavy.size(); ++i)
    for (std::size_t j = i + 1; j < heavy.size(); ++j) {
      const double* p = &xyz[3 * heavy[i]];
      const double* q = &xyz[3 * heavy[j]];
      d.push_back(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                            (p[2] - q[2]) * (p[2] - q[2])));
    }
  std::sort(d.begin(), d.end());
  return d;
}

bool sameShape(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(s / a.size()) < kSameShape;
}

}  // namespace

double ConformerList::lowest() const {
  double e = kNoEnergy;
  for (const Conformer& c : list_)
    if (c.energy != 0) e = std::min(e, c.energy);
  return e;
}

int ConformerList::offer(const std::vector<double>& xyz, double energy, double solvation) {
  const double low = lowest();
  if (low < kNoEnergy && energy > low + job_.window) return -2;
  Conformer c{xyz, energy, shapeSignature(job_, xyz)};
  c.solvation = solvation;
  if (!job_.noes.empty()) c.noeCount = countSatisfiedNoes(job_, xyz);
  for (std::size_t i = 0; i < list_.size(); ++i) {
    if (std::fabs(list_[i].energy - energy) < kSameEnergy && sameShape(list_[i].signature, c.signature)) {
      if (energy < list_[i].energy) list_[i] = std::move(c);
      return -3;
    }
  }
  list_.push_back(std::move(c));
  found_.push_back(arrivals_++);
  // Grown to the prune limit, the list is clustered down to the kept maximum.
  const long long limit = pruneLimit();
  if (static_cast<long long>(list_.size()) + 1 >= limit) {
    clusterConformers(job_, list_);
    compact();
  }
  checkpoint();
  return static_cast<int>(std::min<long long>(limit, 1073741823));
}

void ConformerList::enableCheckpoints(bool prefixGiven) {
  checkpoints_ = true;
  checkpointPrefix_ = prefixGiven ? job_.namePrefix : "tempMol";
}

void ConformerList::checkpoint() {
  if (!checkpoints_) return;
  const double cpu = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  if (job_.saveTemp != 0 && lastCheckpoint_ >= 0 && cpu - lastCheckpoint_ <= job_.saveTemp) return;
  writeDirectories(list_.size());
  lastCheckpoint_ = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void ConformerList::writeDirectories(std::size_t count) {
  std::size_t done = 0;
  for (const Conformer& c : list_) {
    if (done == count) break;
    if (c.energy == 0) continue;  // removed, its slot not yet closed
    ++done;
    std::vector<double> xyz = c.xyz;
    // A checkpoint that cannot be written leaves the search going; the next one tries again.
    writeConfInput(job_, jobSubdirectory(checkpointPrefix_ + std::to_string(done)), job_.keywordText, &xyz,
                   static_cast<int>(done), nullptr, nullptr, nullptr, c.energy);
  }
  for (std::size_t i = done + 1; i <= written_; ++i)
    qv::posix::removeTree(jobSubdirectory(checkpointPrefix_ + std::to_string(i)));
  written_ = done;
}

void ConformerList::removeCheckpoints() {
  if (checkpoints_ && written_ > 0) writeDirectories(0);
}

long long ConformerList::pruneLimit() const {
  const long long maxIter = job_.maxIter, maxConfs = job_.maxConfs;
  long long limit = (job_.optionBits & kBitKeepAll) ? maxConfs + maxIter + 2 : maxIter / 4 + 4 * maxConfs + 2;
  if (limit < 0 || limit > 1073741823) limit = 1073741823;
  return limit;
}

void ConformerList::compact() {
  while (found_.size() < list_.size()) found_.push_back(arrivals_++);  // entries put in directly
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i].energy != 0) {
      if (kept != i) {
        list_[kept] = std::move(list_[i]);
        found_[kept] = found_[i];
      }
      ++kept;
    }
  list_.resize(kept);
  found_.resize(kept);
}

void ConformerList::finish() {
  while (found_.size() < list_.size()) found_.push_back(arrivals_++);
  const double low = lowest();
  std::vector<std::size_t> order(list_.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return list_[a].energy != list_[b].energy ? list_[a].energy < list_[b].energy : found_[a] < found_[b];
  });
  std::vector<Conformer> kept;
  std::vector<long long> keptFound;
  for (std::size_t i : order)
    if (list_[i].energy != 0 && list_[i].energy <= low + job_.window) {
      kept.push_back(list_[i]);
      keptFound.push_back(found_[i]);
    }
  list_.swap(kept);
  found_.swap(keptFound);
}

double dihedral(const std::vector<double>& x, int a, int b, int c, int d) {
  auto v = [&](int i, int j, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = x[3 * j + k] - x[3 * i + k];
  };
  double b1[3], b2[3], b3[3];
  v(a, b, b1);
  v(b, c, b2);
  v(c, d, b3);
  auto cross = [](const double* p, const double* q, double* r) {
    r[0] = p[1] * q[2] - p[2] * q[1];
    r[1] = p[2] * q[0] - p[0] * q[2];
    r[2] = p[0] * q[1] - p[1] * q[0];
  };
  double n1[3], n2[3], m[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  cross(n1, n2, m);
  const double lb2 = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  const double y = (m[0] * b2[0] + m[1] * b2[1] + m[2] * b2[2]) / lb2;
  const double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  return std::atan2(y, xx);
}

std::vector<int> bondMovers(const ConfJob& job, int a, int b) {
  std::vector<std::vector<int>> adj(job.atoms.size());
  for (const ConfBond& bond : job.bonds) {
    adj[bond.a].push_back(bond.b);
    adj[bond.b].push_back(bond.a);
  }
  std::vector<char> seen(job.atoms.size(), 0);
  seen[a] = seen[b] = 1;
  std::vector<int> out, stack{b};
  while (!stack.empty()) {
    const int x = stack.back();
    stack.pop_back();
    for (int y : adj[x])
      if (!seen[y]) {
        seen[y] = 1;
        out.push_back(y);
        stack.push_back(y);
      }
  }
  return out;
}

void rotateAtoms(std::vector<double>& xyz, int a, int b, const std::vector<int>& movers, double angle) {
  double k[3] = {xyz[3 * b] - xyz[3 * a], xyz[3 * b + 1] - xyz[3 * a + 1], xyz[3 * b + 2] - xyz[3 * a + 2]};
  const double l = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  for (double& c : k) c /= l;
  const double c = std::cos(angle), s = std::sin(angle);
  for (int m : movers) {
    double v[3] = {xyz[3 * m] - xyz[3 * b], xyz[3 * m + 1] - xyz[3 * b + 1], xyz[3 * m + 2] - xyz[3 * b + 2]};
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double kx[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; ++i) xyz[3 * m + i] = xyz[3 * b + i] + v[i] * c + kx[i] * s + k[i] * kv * (1 - c);
  }
}

int findTorsionNeighbour(const ConfJob& job, int end, int partner) {
  int best = -1;
  for (const ConfBond& b : job.bonds) {
    int y = -1;
    if (b.a == end && b.b != partner) y = b.b;
    if (b.b == end && b.a != partner) y = b.a;
    if (y < 0) continue;
    if (best < 0 || job.atoms[y].element > job.atoms[best].element ||
        (job.atoms[y].element == job.atoms[best].element && y < best))
      best = y;
  }
  return best;
}

std::vector<int> chiralityMarks(const ConfJob& job, const std::vector<double>& xyz) {
  const int n = static_cast<int>(job.atoms.size());
  std::vector<std::vector<int>> adj(n);
  for (const ConfBond& b : job.bonds) {
    adj[b.a].push_back(b.b);
    adj[b.b].push_back(b.a);
  }
  std::vector<int> marks(n, 0);
  for (int c = 0; c < n; ++c) {
    if (adj[c].size() != 4) continue;
    std::vector<int> nb = adj[c];
    std::sort(nb.begin(), nb.end());
    double v[3][3];
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) v[k][d] = xyz[3 * nb[k] + d] - xyz[3 * c + d];
    const double triple = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                          v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                          v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
    marks[c] = triple > 0 ? 1 : -1;
  }
  return marks;
}

int checkTrialGeometry(const ConfJob& job, const std::vector<double>& xyz, TrialReference& reference) {
  const std::size_t n = job.atoms.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = xyz[3 * i] - xyz[3 * j], dy = xyz[3 * i + 1] - xyz[3 * j + 1],
                   dz = xyz[3 * i + 2] - xyz[3 * j + 2];
      if (dx * dx + dy * dy + dz * dz < 0.01) return -4;
    }
  auto length = [&](const ConfBond& b) {
    const double dx = xyz[3 * b.a] - xyz[3 * b.b], dy = xyz[3 * b.a + 1] - xyz[3 * b.b + 1],
                 dz = xyz[3 * b.a + 2] - xyz[3 * b.b + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  const bool first = !reference.set;
  if (first) {
    reference.set = true;
    reference.lengths.clear();
    for (const ConfBond& b : job.bonds) reference.lengths.push_back(length(b));
    if (reference.marks.size() != n) reference.marks = chiralityMarks(job, xyz);
  } else {
    for (std::size_t k = 0; k < job.bonds.size() && k < reference.lengths.size(); ++k)
      if (reference.lengths[k] > 0 && length(job.bonds[k]) > 1.25 * reference.lengths[k]) return -5;
  }
  std::vector<std::vector<int>> neighbours(n);
  for (const ConfBond& b : job.bonds) {
    neighbours[b.a].push_back(b.b);
    neighbours[b.b].push_back(b.a);
  }
  const std::vector<int> now = chiralityMarks(job, xyz);
  bool changed = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (reference.marks[i] == 0 || now[i] == reference.marks[i]) continue;
    int hydrogens = 0;
    for (std::size_t k = 0; k < neighbours[i].size() && k < 4; ++k)
      hydrogens += job.atoms[neighbours[i][k]].element == 1;
    if (neighbours[i].size() >= 4 && hydrogens >= 2) continue;  // a CH2 or CH3 centre is no stereocentre
    if (!first) return -4;
    reference.marks[i] = now[i];
    changed = true;
  }
  if (changed) jobPrintf(" Chirality changed on first cycle.  Bad initial geometry?\n");
  return 0;
}

namespace {

struct Rotor {
  int a, b, outerA, outerB, folds;
  std::vector<int> movers;
};

std::vector<Rotor> rotorsOf(const ConfJob& job) {
  std::vector<Rotor> out;
  for (int r : job.rotors) {
    const ConfBond& bond = job.bonds[r];
    Rotor rot{bond.a,
              bond.b,
              findTorsionNeighbour(job, bond.a, bond.b),
              findTorsionNeighbour(job, bond.b, bond.a),
              std::max(bond.folds, 1),
              {}};
    rot.movers = bondMovers(job, bond.a, bond.b);
    out.push_back(std::move(rot));
  }
  return out;
}

// States of a flip beyond "as found": the corner flipped, and for a paired six-ring also the
// opposite corner alone and both (a chair inverts by both; a twist form reaches the chair by one).
int flipStates(const ConfJob& job, int entry) { return job.ringEntries[entry].paired >= 0 ? 4 : 2; }

void applyFlip(const ConfJob& job, std::vector<double>& xyz, int entry, int state) {
  const ConfRingFlip& ring = job.ringEntries[entry];
  if (state & 1) flipRingCorner(job, xyz, ring);
  if ((state & 2) && ring.paired >= 0) flipRingCorner(job, xyz, job.ringEntries[ring.paired]);
}

std::vector<double> jobCoordinates(const ConfJob& job) {
  std::vector<double> xyz;
  for (const ConfAtom& a : job.atoms) xyz.insert(xyz.end(), {a.x, a.y, a.z});
  return xyz;
}

// One entry of the bond list: a torsion (outer, bond atom, bond atom, outer) with its group flags
// (1 first of a ring-flip group, 2 later, 3 last; 0x10.. position marks) and fold count.
struct TorsionEntry {
  int flags = 0;
  int atoms[4] = {-1, -1, -1, -1};
  int folds = 0;
};

}  // namespace

std::vector<std::string> atomLabels(const ConfJob& job) {
  std::vector<std::string> out;
  std::vector<int> perElement(115, 0);
  for (const ConfAtom& a : job.atoms) {
    const int z = a.element >= 0 && a.element < 115 ? a.element : 0;
    ++perElement[z];
    out.push_back(a.label.empty() ? std::string(elementSymbols[z]) + std::to_string(perElement[z]) : a.label);
  }
  return out;
}

namespace {

std::vector<TorsionEntry> torsionEntries(const ConfJob& job, const std::vector<Rotor>& rotors) {
  std::vector<TorsionEntry> out;
  for (int f : job.flips) {
    const std::vector<int>& m = job.ringEntries[f].atoms;
    const int c = static_cast<int>(m.size());
    for (int p = 0; p < c; ++p) {
      TorsionEntry e;
      e.atoms[0] = m[(p + c - 1) % c];
      e.atoms[1] = m[p];
      e.atoms[2] = m[(p + 1) % c];
      e.atoms[3] = m[(p + 2) % c];
      e.flags = p == 0 ? 1 : 2;
      if (p == c - 1) e.flags |= 3;
      const int marks[7][2] = {{0, 0x10},      {1, 0x20},      {2, 0x40},     {3, 0x80},
                               {c - 1, 0x100}, {c - 2, 0x200}, {c - 3, 0x400}};
      for (const auto& mark : marks)
        if (p == mark[0]) e.flags |= mark[1];
      e.folds = job.ringEntries[f].folds;
      out.push_back(e);
    }
  }
  for (const Rotor& r : rotors) {
    TorsionEntry e;
    e.atoms[0] = r.outerA;
    e.atoms[1] = r.a;
    e.atoms[2] = r.b;
    e.atoms[3] = r.outerB;
    e.folds = r.folds;
    out.push_back(e);
  }
  return out;
}

// The search's printing: the source of the rotors and the bond list, the table of examined
// conformers (a header every 100 rows) and the percentage lines.
class SearchReport {
 public:
  SearchReport(const ConfJob& job, std::vector<TorsionEntry> entries, long long expected, bool monteCarlo)
      : job_(job),
        entries_(std::move(entries)),
        labels_(atomLabels(job)),
        expected_(expected),
        mc_(monteCarlo) {
    getEnergyUnits(&job, &factor_, &unit_);
  }

  void setup(const std::vector<std::array<int, 4>>& trigonal) const {
    if (job_.optionBits & kBitRotorsFromFile)
      jobPrintf("Using rotatable bonds from user input\n");
    else if (job_.selectionRule == 0)
      jobPrintf("Using rotatable bonds from default rule set.\n");
    else if (job_.selectionRule == 2)
      jobPrintf("Using rotatable bonds from rule normal set. \n");
    else if (job_.selectionRule == 3)
      jobPrintf("Using rotatable bonds from rule trimmed set.\n");
    else
      jobPrintf("Using rotatable bonds from rule set %d\n", job_.selectionRule);
    if (job_.printLevel < 2) return;
    jobPrintf("\n Bonds:\n");
    static const char* kPositions[7] = {"  C", "  N", " N2", " N3", "  P", " P1", " P2"};
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const TorsionEntry& e = entries_[i];
      const int group = e.flags & 3;
      jobPrintf("%s", group == 1 ? "  [   " : group == 2 ? "  ... " : group == 3 ? "    ] " : "      ");
      jobPrintf("%3d : ", static_cast<int>(i + 1));
      jobPrintf(" %4s - %4s ", labels_[e.atoms[1]].c_str(), labels_[e.atoms[2]].c_str());
      if (e.folds >= 1)
        jobPrintf(" %2d ", e.folds);
      else
        jobPrintf(" %2s ", "");
      for (int b = 0; b < 7; ++b)
        if (e.flags & (0x10 << b)) jobPrintf("%s", kPositions[b]);
      jobPrintf("\n");
    }
    if (!trigonal.empty()) {
      jobPrintf("  Trigonal Centers:\n");
      for (const auto& t : trigonal)
        jobPrintf(" %4s ( %4s %4s %4s )\n", labels_[t[2]].c_str(), labels_[t[0]].c_str(),
                  labels_[t[1]].c_str(), labels_[t[3]].c_str());
    }
    jobPrintf("\n\n");
  }

  // remark: 1 admitted, -2 window, -3 duplicate, -4 chirality, -5 strained, -6 skipped, -33 no
  // minimum; a temperature above 0 adds the Monte Carlo columns.
  void row(long long row, const std::vector<double>& xyz, double energy, int remark, double lowest,
           double temperature, double localPercent, bool star) {
    reportStepProgress("Conformer", row + 1, expected_);
    if (row % 100 == 0) header(row, lowest, temperature);
    if (remark == -6 && job_.printLevel <= 1) return;
    if (row + 1 < 99999)
      jobPrintf("%5lld ", row + 1);
    else
      jobPrintf("%6lld", row + 1);
    if (remark == -4 || remark == -5 || remark == -33 || energy == kNoEnergy) {
      jobPrintf(" %10s  ", "Rejected");
    } else {
      const double e = energy * factor_;
      if (e >= 999999.999 || e <= -99999.999)
        jobPrintf("%12.3f ", e);
      else
        jobPrintf(" %10.3f  ", e);
    }
    if (temperature > 0) jobPrintf("%6.0f  %6.2f%c ", temperature, localPercent, star ? '*' : ' ');
    switch (remark) {
      case -3: jobPrintf("%-10s ", "Duplicate"); break;
      case -5: jobPrintf("%-10s ", "Strained"); break;
      case -6: jobPrintf("%-10s ", "Skipped"); break;
      case -33: jobPrintf("%-10s ", "No Minima"); break;
      case -34: jobPrintf("%-10s ", "Same Min."); break;
      case -4:
        if (job_.printLevel >= 2)
          jobPrintf("%-10s ", "Chiral Err");
        else
          jobPrintf("%s", "Chirality Different");
        break;
      default:
        if (remark >= 0 && energy <= lowest)
          jobPrintf("%-10s ", "!New Best!");
        else if (remark == -2)
          jobPrintf("%-10s ", "Window");
        else
          jobPrintf("%10s ", "");
    }
    if (job_.printLevel > 1) {
      jobPrintf(" %4s", "");
      for (const TorsionEntry& e : entries_) {
        char label[8] = "??";
        if (e.atoms[0] >= 0 && e.atoms[3] >= 0)
          torsionLabel(label, dihedral(xyz, e.atoms[0], e.atoms[1], e.atoms[2], e.atoms[3]));
        jobPrintf("%3s ", label);
      }
    }
    jobPrintf("\n");
  }

  void progress(long long steps, long long examined, long long accepted) {
    if (expected_ < 20) return;
    const int tenth = static_cast<int>(10 * steps / expected_);
    if (tenth <= lastTenth_) return;
    lastTenth_ = tenth;
    jobPrintf(" %5.1f%% completed. %lld of %lld conformers accepted",
              100.0 * static_cast<double>(steps) / expected_, accepted, examined);
    auto width = [](long long v) { return v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : 6; };
    for (int pad = 10 - width(accepted) - width(examined); pad > 0; --pad) jobPrintf(" ");
    jobPrintf("\n");
  }

 private:
  void header(long long row, double lowest, double temperature) const {
    std::string l1 = " Conf     Energy   ", l2, l3 = "-------------------";
    char buffer[64];
    if (expected_ < 9999)
      std::snprintf(buffer, sizeof buffer, "(%4lld)  ", expected_);
    else if (expected_ < 99999)
      std::snprintf(buffer, sizeof buffer, "%5lld)  ", expected_);
    else
      std::snprintf(buffer, sizeof buffer, "%6lld  ", expected_);
    l2 = buffer;
    const double e = lowest * factor_;
    if (row < 6 || lowest == kNoEnergy)
      std::snprintf(buffer, sizeof buffer, "%10s ", unit_);
    else if (std::fabs(e) < 999)
      std::snprintf(buffer, sizeof buffer, "(%8.3f) ", e);
    else if (std::fabs(e) < 9999)
      std::snprintf(buffer, sizeof buffer, "(%8.2f) ", e);
    else if (std::fabs(e) < 99999)
      std::snprintf(buffer, sizeof buffer, "(%9.2f)", e);
    else
      std::snprintf(buffer, sizeof buffer, "%11.1f ", e);
    l2 += buffer;
    if (temperature > 0 || mc_) {
      l1 += "  Temp.         ";
      l2 += "   (K)  Local%  ";
      l3 += "----------------";
    }
    l1 += "           ";
    l2 += " Remark    ";
    l3 += "-----------";
    if (job_.printLevel > 1) {
      l1 += "       Conformation";
      l2 += "    ";
      l3 += "----";
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (l1.size() > 170) {
          l1 += "...";
          l2 += "...";
          l3 += "...";
          break;
        }
        const int group = entries_[i].flags & 3;
        std::snprintf(buffer, sizeof buffer,
                      group == 1   ? "[%2d "
                      : group == 3 ? "%3d]"
                                   : "%3d ",
                      static_cast<int>(i + 1));
        l1 += "    ";
        l2 += buffer;
        l3 += "----";
      }
    }
    jobPrintf("\n%s\n%s\n%s\n", l1.c_str(), l2.c_str(), l3.c_str());
  }

  const ConfJob& job_;
  std::vector<TorsionEntry> entries_;
  std::vector<std::string> labels_;
  long long expected_;
  bool mc_;
  double factor_ = 1;
  const char* unit_ = "";
  int lastTenth_ = 0;
};

// Shows the output a failed sub-job left, line by line.
void printSubJobOutput(const std::string& directory) {
  std::FILE* f = std::fopen((directory + "/output").c_str(), "re");
  if (!f) {
    jobPrintf("  ...No error text returned\n\n");
    return;
  }
  jobPrintf("Contents of sub-job output are as follows:\n");
  jobPrintf("---- Begin Subjob output ----\n");
  char line[1024];
  while (std::fgets(line, sizeof line, f)) jobPrintf(">>> %s", line);
  jobPrintf("---- End Subjob output ----\n");
  std::fclose(f);
}

// The torsions a trial holds while the rest relaxes: every rotor at its trial value (through the
// heaviest neighbours of its ends) and two ring torsions from each flippable corner.
std::vector<HeldTorsion> heldTorsions(const ConfJob& job, const std::vector<Rotor>& rotors,
                                      const std::vector<std::array<int, 4>>& pyramidal,
                                      const std::vector<double>& xyz) {
  std::vector<HeldTorsion> out;
  auto hold = [&](int a, int b, int c, int d) {
    out.push_back({a, b, c, d, dihedral(xyz, a, b, c, d) * 57.29577951308238});
  };
  // A rotor whose bond a torsion of the file constrains is left to that constraint: two targets
  // on one bond would fight.
  auto constrained = [&](int a, int b) {
    for (const ConfConstraint& c : job.constraints)
      if (c.l >= 0 && ((c.j == a && c.k == b) || (c.j == b && c.k == a))) return true;
    return false;
  };
  for (const Rotor& r : rotors)
    if (r.outerA >= 0 && r.outerB >= 0 && !constrained(r.a, r.b)) hold(r.outerA, r.a, r.b, r.outerB);
  for (int f : job.flips) {
    const std::vector<int>& a = job.ringEntries[f].atoms;
    const std::size_t n = a.size();
    if (n < 4) continue;
    hold(a[0], a[1], a[2], a[3]);
    hold(a[0], a[n - 1], a[n - 2], a[n - 3]);
  }
  // A pyramidal centre keeps its side while the trial's clashes relax.
  for (const auto& p : pyramidal) hold(p[0], p[1], p[2], p[3]);
  return out;
}

// The text a sub-job's minimisation left in its output file, shown at high print levels.
void printMainMinimisation(const std::string& directory) {
  jobPrintf("   Main minimzation\n");
  jobPrintf("   ++++++++++++++++\n");
  std::FILE* f = std::fopen((directory + "/output").c_str(), "re");
  bool any = false;
  if (f) {
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
      jobPrintf("%s", line);
      any = true;
    }
    std::fclose(f);
  }
  if (!any) jobPrintf("  ...No text returned from minimization\n\n");
  jobPrintf("   ++++++++++++++++\n");
}

int trial(ConfJob& job, ConfMechanics& mech, ConformerList& list, const std::vector<Rotor>& rotors,
          std::vector<double>& xyz, long long row, double& energy, TrialReference& reference) {
  double solvation = 0;
  if (job.subJobMode != -1) {
    TrialHolds holds;
    holds.torsions = heldTorsions(job, rotors, reference.pyramidal, xyz);
    // A trial that cannot come within the window even before its torsions are thawed stops
    // early; a systematic grid keeps every point.
    if (job.method != 1 && !list.entries().empty() && list.lowest() != kNoEnergy)
      holds.initialEnergy = list.lowest() + job.window + 3;
    // Before a sub-job the holds stay to the end: the back end relaxes the torsions itself.
    holds.thaw = job.subJobMode == 0;
    const int m = mech.minimize(xyz, energy, job.noOpt == 0, &holds);
    // Off the template the trial is no conformer, the first one included.
    if (m == kConfNoTemplateMatch) return -33;
    if (m == -33 && row == 0) {
      jobPrintf(" Problem suspected on first cycle.  Minima possibly approximate.\n");
    } else if (m == -33) {
      return -33;
    } else if (m == kConfFailed) {
      if (row == 0 || job.printLevel == 2) {
        jobPrintf("!!! Error inside mechanics run (%d):\n", m);
        printCapturedMechanicsText();
      }
      if (row == 0) return kConfFailed;
      return -6;  // a later failed run leaves no minimum: the trial is skipped
    }
    if (mech.addsSolvation()) solvation = mech.lastSolvation();
  }
  if (job.subJobMode != 0) {
    solvation = 0;
    // The method runs in a back end: the trial goes to a sub-job and comes back minimised.
    const std::string scratch = scratchDirectory();
    int s = runSubJobForEnergy(job, scratch, 0, subJobKeywords(job), xyz, energy);
    if (s == 0 && energy == kNoEnergy) s = kConfFailed;  // a run that left no energy
    if (s == kConfFailed && row == 0) {
      jobPrintf("!!! Error inside backend run:\n");
      printSubJobOutput(scratch);
      return kConfFailed;
    }
    if (job.printLevel > 2) printMainMinimisation(scratch);
    if (s < 0) return s == kConfFailed ? -6 : s;  // a later failed trial is skipped
  }
  int r = checkTrialGeometry(job, xyz, reference);
  if (r == -4) energy = kNoEnergy;
  if (r == 0) r = list.offer(xyz, energy, solvation);
  if (r > 0) r = 1;  // added (the offer answers with the prune limit)
  return r;
}

// Odometer over the fold positions (and both sides of each invertible nitrogen); a sparse search takes a seeded sample without repeats.
int walkFoldGrid(ConfJob& job, ConfMechanics& mech, ConformerList& list, const std::vector<Rotor>& rotors,
                 const std::vector<double>& start, TrialReference& checks, SearchReport& report) {
  const std::vector<NitrogenInversion> inversions = invertibleNitrogens(job);
  long long total = 1;
  for (int f : job.flips) total = std::min<long long>(total * flipStates(job, f), 2147483647LL);
  for (std::size_t i = 0; i < inversions.size(); ++i) total = std::min<long long>(total * 2, 2147483647LL);
  for (const Rotor& r : rotors) total = std::min<long long>(total * r.folds, 2147483647LL);
  // Without a given count or sparse fraction the whole grid is walked (a paired flip has more
  // states than its weight in the planned count).
  const bool sampled = (job.optionBits & kBitMaxIter) || job.sparse > 0;
  long long want = sampled && job.maxIter > 0 ? std::min<long long>(job.maxIter, total) : total;
  std::vector<long long> picks;
  if (want < total) {
    std::set<long long> chosen;
    for (long long j = total - want; j < total; ++j) {  // Floyd's sample
      const long long t = static_cast<long long>(confRandom() * static_cast<double>(j + 1));
      chosen.insert(chosen.count(t) ? j : t);
    }
    picks.assign(chosen.begin(), chosen.end());
  } else {
    picks.resize(static_cast<std::size_t>(total));
    std::iota(picks.begin(), picks.end(), 0);
  }
  long long row = 0;
  for (long long index : picks) {
    std::vector<double> xyz = start;
    long long rest = index;
    for (int f : job.flips) {
      applyFlip(job, xyz, f, static_cast<int>(rest % flipStates(job, f)));
      rest /= flipStates(job, f);
    }
    for (const NitrogenInversion& inv : inversions) {
      if (rest % 2) invertNitrogen(xyz, inv);
      rest /= 2;
    }
    for (const Rotor& r : rotors) {
      const int k = static_cast<int>(rest % r.folds);
      rest /= r.folds;
      if (k) rotateAtoms(xyz, r.a, r.b, r.movers, k * kTwoPi / r.folds);
    }
    double e = 0;
    const int r = trial(job, mech, list, rotors, xyz, row, e, checks);
    if (confStopRequested()) return kConfStopped;
    if (r == kConfFailed) return kConfFailed;
    report.row(row, xyz, e, r, list.lowest(), 0, 0, false);
    ++row;
    report.progress(row, row, static_cast<long long>(list.entries().size()));
  }
  return 1;
}

// Where a walk's geometry stands among the states it can move between: the 30-degree sector of
// each rotor's torsion (counted from its start value, so the fold positions a step turns to lie
// at the sectors' middles), of each flip's ring torsions, and the side of each pyramidal centre. A
// walk comes back to the states near its minimum again and again; a trial that starts where an
// earlier one started or ended would find that minimum again. Sectors, not fold positions: a bond
// whose minima lie between its fold positions would put two minima in one state.
std::vector<int> walkState(const ConfJob& job, const std::vector<Rotor>& rotors,
                           const std::vector<double>& reference,
                           const std::vector<std::array<int, 4>>& pyramidal, const std::vector<double>& xyz) {
  const double sector = std::numbers::pi / 6;
  auto sectorOf = [&](double angle) {
    const long k = std::lround(angle / sector) % 12;
    return static_cast<int>(k < 0 ? k + 12 : k);
  };
  std::vector<int> key;
  key.reserve(rotors.size() + 2 * job.flips.size() + pyramidal.size());
  for (std::size_t i = 0; i < rotors.size(); ++i) {
    const Rotor& r = rotors[i];
    key.push_back(r.outerA < 0 || r.outerB < 0
                      ? 0
                      : sectorOf(dihedral(xyz, r.outerA, r.a, r.b, r.outerB) - reference[i]));
  }
  for (int f : job.flips) {
    const std::vector<int>& a = job.ringEntries[f].atoms;
    const std::size_t n = a.size();
    if (n < 4) continue;
    key.push_back(sectorOf(dihedral(xyz, a[0], a[1], a[2], a[3])));
    key.push_back(sectorOf(dihedral(xyz, a[0], a[n - 1], a[n - 2], a[n - 3])));
  }
  for (const auto& p : pyramidal) key.push_back(dihedral(xyz, p[0], p[1], p[2], p[3]) > 0 ? 1 : -1);
  return key;
}

// The minima a walk found, by the state its trial started from and the state it ended in.
class VisitedStates {
 public:
  struct Minimum {
    std::vector<double> xyz;
    double energy = 0;
    double solvation = 0;
    int result = 0;  // the trial's code: a refused geometry stays refused
  };
  const Minimum* find(const std::vector<int>& key) const {
    const auto it = byState_.find(key);
    return it == byState_.end() ? nullptr : &minima_[it->second];
  }
  void add(const std::vector<int>& start, const std::vector<int>& end, Minimum m) {
    // Memory stays bounded on long walks of large molecules: past the cap nothing new is kept.
    if (stored_ + m.xyz.size() > kMaxStored) return;
    stored_ += m.xyz.size();
    minima_.push_back(std::move(m));
    byState_.emplace(start, minima_.size() - 1);
    if (!end.empty()) byState_.emplace(end, minima_.size() - 1);
  }

 private:
  static constexpr std::size_t kMaxStored = std::size_t{1} << 22;  // coordinates, 32 MB
  std::map<std::vector<int>, std::size_t> byState_;
  std::vector<Minimum> minima_;
  std::size_t stored_ = 0;
};

// The solvation part of the last trial's energy: only runs in this program have one.
double trialSolvation(const ConfJob& job, const ConfMechanics& mech) {
  return job.subJobMode == 0 && mech.addsSolvation() ? mech.lastSolvation() : 0.0;
}

// A trial code that leaves no minimum to walk to: an inverted centre, a strained geometry, a failed
// or unfinished run.
bool noMinimum(int r) { return r == -4 || r == -5 || r == -6 || r == -33; }

// Monte Carlo: a Metropolis walk from the minimised start; each step sets one to three random
// rotors to random fold positions (or flips a ring, or inverts a nitrogen), the temperature tuned
// per window toward 30 % acceptance. A step
// into a state already minimised takes that minimum again (offered to the list as before) without
// a new minimisation.
int walkMonteCarlo(ConfJob& job, ConfMechanics& mech, ConformerList& list, const std::vector<Rotor>& rotors,
                   const std::vector<double>& start, TrialReference& checks, SearchReport& report) {
  std::vector<double> current = start;
  double eCurrent = 0;
  long long row = 0;
  double temperature = job.startTemp > 0 ? job.startTemp : 5000.0;
  {
    const int r = trial(job, mech, list, rotors, current, row, eCurrent, checks);
    if (confStopRequested()) return kConfStopped;
    if (r == kConfFailed) return kConfFailed;
    report.row(row++, current, eCurrent, r, list.lowest(), temperature, 0, true);
    // A start that is no conformer (off the template, say) gives the walk no energy to beat.
    if (noMinimum(r)) eCurrent = kNoEnergy;
  }
  std::vector<double> reference(rotors.size());
  for (std::size_t i = 0; i < rotors.size(); ++i)
    reference[i] = rotors[i].outerA >= 0 && rotors[i].outerB >= 0
                       ? dihedral(current, rotors[i].outerA, rotors[i].a, rotors[i].b, rotors[i].outerB)
                       : 0;
  VisitedStates visited;
  if (eCurrent != kNoEnergy) {
    const std::vector<int> here = walkState(job, rotors, reference, checks.pyramidal, current);
    visited.add(here, {}, {current, eCurrent, trialSolvation(job, mech), 1});
  }
  const long long steps =
      job.maxIter > 0 ? job.maxIter : static_cast<long long>(expectedConformerCount(job, 2));
  int accepted = 0, inWindow = 0;
  // Without a given count the walk ends once minimisations from kReachedAgain other starting
  // states have ended at its lowest minimum again and half of the planned steps are done: by
  // then the walk keeps coming back to it, and a user who wants every step gives the count.
  const bool mayEndEarly = !(job.optionBits & kBitMaxIter);
  double lowestReached = eCurrent;
  int reachedAgain = 0;
  const std::vector<NitrogenInversion> inversions = invertibleNitrogens(job);
  const std::size_t turns = rotors.size() + job.flips.size();
  const std::size_t freedoms = turns + inversions.size();
  for (long long step = 1; step < steps && freedoms > 0; ++step) {
    std::vector<double> xyz = current;
    const int moves = std::min<int>(1 + static_cast<int>(confRandom() * 3), static_cast<int>(freedoms));
    std::vector<int> pool(freedoms);
    std::iota(pool.begin(), pool.end(), 0);
    for (int m = 0; m < moves; ++m) {
      const int pick = m + static_cast<int>(confRandom() * static_cast<double>(pool.size() - m));
      std::swap(pool[m], pool[pick]);
      if (pool[m] >= static_cast<int>(turns)) {
        invertNitrogen(xyz, inversions[pool[m] - turns]);
        continue;
      }
      if (pool[m] >= static_cast<int>(rotors.size())) {  // a ring flip, taken half the time
        const int f = job.flips[pool[m] - rotors.size()];
        if (confRandom() < 0.5)
          applyFlip(job, xyz, f, 1 + static_cast<int>(confRandom() * (flipStates(job, f) - 1)));
        continue;
      }
      const Rotor& r = rotors[pool[m]];
      const int k = static_cast<int>(confRandom() * r.folds);
      double now = 0;
      if (r.outerA >= 0 && r.outerB >= 0) now = dihedral(xyz, r.outerA, r.a, r.b, r.outerB);
      rotateAtoms(xyz, r.a, r.b, r.movers, reference[pool[m]] + k * kTwoPi / r.folds - now);
    }
    double e = 0;
    int r = 0;
    const std::vector<int> from = walkState(job, rotors, reference, checks.pyramidal, xyz);
    if (const VisitedStates::Minimum* seen = visited.find(from)) {
      xyz = seen->xyz;
      e = seen->energy;
      r = seen->result;
      if (!noMinimum(r)) {
        const int offered = list.offer(xyz, e, seen->solvation);
        r = offered > 0 ? 1 : offered;
      }
    } else {
      r = trial(job, mech, list, rotors, xyz, row, e, checks);
      if (r != kConfFailed)
        visited.add(
            from,
            noMinimum(r) ? std::vector<int>{} : walkState(job, rotors, reference, checks.pyramidal, xyz),
            {xyz, e, trialSolvation(job, mech), r});
      if (!noMinimum(r) && r != kConfFailed) {
        if (lowestReached == kNoEnergy || e < lowestReached - kSameEnergy) {
          lowestReached = e;
          reachedAgain = 0;
        } else if (e < lowestReached + kSameEnergy) {
          lowestReached = std::min(lowestReached, e);
          ++reachedAgain;
        }
      }
    }
    if (confStopRequested()) return kConfStopped;
    if (r == kConfFailed) return kConfFailed;
    // An inverted centre, a strained geometry or a failed run is never walked to.
    const bool walkable = !noMinimum(r);
    const double rt = kGasConstant * temperature;
    const bool take = walkable && (e <= eCurrent || confRandom() < std::exp(-(e - eCurrent) / rt));
    if (take) {
      current = xyz;
      eCurrent = e;
      ++accepted;
    }
    report.row(row, xyz, e, r, list.lowest(), temperature, 100.0 * accepted / (inWindow + 1), take);
    ++row;
    report.progress(step + 1, row, static_cast<long long>(list.entries().size()));
    if (mayEndEarly && reachedAgain >= kReachedAgain && 2 * (step + 1) >= steps) {
      jobPrintf(" Search ended after %lld of %lld steps: the lowest conformer was found again %d times\n",
                step + 1, steps, reachedAgain);
      break;
    }
    if (!walkable) continue;
    if (++inWindow == kMonteCarloWindow) {
      temperature *= accepted < 3 ? 1.25 : 0.8;
      accepted = 0;
      inWindow = 0;
    }
  }
  return 1;
}

}  // namespace

int runSearch(ConfJob& job, ConfMechanics& mech, ConformerList& list) {
  const std::vector<Rotor> rotors = rotorsOf(job);
  const std::vector<double> start = jobCoordinates(job);
  TrialReference checks;
  checks.marks = chiralityMarks(job, start);
  for (const PyramidalCentre& p : findPyramidalCentres(job))
    checks.pyramidal.push_back({p.a, p.b, p.centre, p.c});
  const long long expected =
      job.maxIter > 0 ? job.maxIter : static_cast<long long>(expectedConformerCount(job, job.method));
  SearchReport report(job, torsionEntries(job, rotors), expected, job.method == 2);
  report.setup(checks.pyramidal);
  if (job.method == 1) return walkFoldGrid(job, mech, list, rotors, start, checks, report);
  return walkMonteCarlo(job, mech, list, rotors, start, checks, report);
}

}  // namespace qv::conformers

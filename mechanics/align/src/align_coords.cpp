// Superposition of n molecule centres onto their paired template slots: a fit in the frame of
// the first three pairs, then, for the search types, fits on other reference triples, pruned by
// the inside/outside patterns already reached.
#include "qv/align/align_fit.h"
#include "qv/common/messages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

using qv::common::jobPrintf;

namespace qv::align {

namespace {

std::int32_t alignCallCount = 0;  // feeds the trace line only

struct M4 {
  double a[4][4];
};

M4 identity() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m.a[i][i] = 1;
  return m;
}
M4 operator*(const M4& x, const M4& y) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r.a[i][j] += x.a[i][k] * y.a[k][j];
  return r;
}
M4 translate(const double* t, double s) {
  M4 m = identity();
  for (int i = 0; i < 3; ++i) m.a[i][3] = s * t[i];
  return m;
}
M4 axisRotation(int k, double angle) {
  M4 m = identity();
  const double c = std::cos(angle), s = std::sin(angle);
  const int p = (k + 1) % 3, q = (k + 2) % 3;
  m.a[p][p] = c, m.a[p][q] = -s, m.a[q][p] = s, m.a[q][q] = c;
  return m;
}
M4 rotationXYZ(const double* r) { return axisRotation(0, r[0]) * axisRotation(1, r[1]) * axisRotation(2, r[2]); }

void copy3n(double* to, const double* from, std::int32_t n) { std::memcpy(to, from, sizeof(double) * 3 * static_cast<std::size_t>(n)); }

std::int32_t optimiserPrint(std::int32_t verbosity) { return verbosity > 1 ? verbosity - 1 : 0; }

AlignProblem fitProblem(const AlignCoordsJob& job) {
  AlignProblem problem;
  problem.numPairs = job.n;
  problem.targetXyz = job.orientTemplate ? job.templWork : job.templXyz;
  problem.movingXyz = job.molXyz;
  problem.pairStatus = job.status;
  problem.pairRequired = job.numRequired > 2 ? job.required : nullptr;
  problem.objMode = job.type == 1 ? 1 : 2;
  problem.pairRadius = job.radius;
  problem.pairWeight = job.weight;
  return problem;
}

// The pairs inside after a fit, and of those the required ones.
std::int32_t countInside(const AlignCoordsJob& job, std::int32_t* requiredInside) {
  std::int32_t in = 0, rin = 0;
  for (std::int32_t j = 0; j < job.n; ++j) {
    if (job.status[j] != 0) continue;
    ++in;
    if (job.numRequired >= 1 && job.required && job.required[j] == 1) ++rin;
  }
  if (requiredInside) *requiredInside = rin;
  return in;
}

// The best fit so far: its frames and reference triple.
struct BestFit {
  AlignFrame FA, FB;
  std::int32_t triple[3] = {0, 1, 2};
};

// The fit in the canonical frames of the reference triple t, template and molecule taken from
// their inputs again.
void fitOnTriple(const AlignCoordsJob& job, const AlignProblem& problem, const std::int32_t* t,
                 AlignFrame& FA, AlignFrame& FB, std::int32_t verbosity) {
  copy3n(job.molXyz, job.molWork, job.n);
  copy3n(job.templWork, job.templXyz, job.n);
  orientMol(job.templWork, job.n, t[0], t[1], t[2], &FA);
  orientMol(job.molXyz, job.n, t[0], t[1], t[2], &FB);
  doSuperR(&problem, &FB, optimiserPrint(verbosity));
  if (verbosity > 0) printResults(t[0], t[1], t[2], job.n, job.status, &FB);
}

// The inside/outside patterns the fits reached, one row of n flags each, at most `capacity`.
class PatternStore {
 public:
  bool open(std::int32_t capacity, std::int32_t n) {
    try {
      rows_.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      return false;
    }
    capacity_ = capacity;
    n_ = static_cast<std::size_t>(n);
    return true;
  }
  std::int32_t count() const { return count_; }
  bool full() const { return count_ >= capacity_; }
  // Whether a stored pattern has a, b and (unless below 0) c inside together.
  bool anyInside(std::int32_t a, std::int32_t b, std::int32_t c) const {
    for (std::int32_t r = 0; r < count_; ++r) {
      const unsigned char* s = row(r);
      if (s[a] == 0 && s[b] == 0 && (c < 0 || s[c] == 0)) return true;
    }
    return false;
  }
  // Keeps a pattern not seen before while there is room.
  void add(const unsigned char* status) {
    bool known = false;
    for (std::int32_t p = 0; p < count_ && !known; ++p) known = std::memcmp(row(p), status, n_) == 0;
    if (!known && count_ < capacity_)
      std::memcpy(rows_.data() + static_cast<std::size_t>(count_++) * n_, status, n_);
  }

 private:
  const unsigned char* row(std::int32_t r) const { return rows_.data() + static_cast<std::size_t>(r) * n_; }
  std::vector<unsigned char> rows_;
  std::size_t n_ = 0;
  std::int32_t capacity_ = 0, count_ = 0;
};

// How far the search goes: first and second points below firstEnd, the third below thirdEnd, at
// most `patterns` patterns kept. Type 5 takes its triples from the leading required pairs.
struct TripleLimits {
  std::int32_t firstEnd, thirdEnd, patterns;
};

TripleLimits tripleLimits(const AlignCoordsJob& job) {
  const std::int32_t n = job.n;
  if (job.type != 5) return {n, n, 2 * n + 2};
  std::int32_t q = 0;
  while (q < n && job.required && job.required[q] == 1) ++q;
  if (q >= 3) return {q, q, q >= 6 ? 18 * q : (3 * q - 3) * q * (q - 2)};
  return {3, n, 18};
}

enum class TripleOutcome { next, searchOver, allInside };

// Fits on the triple (i, j, k), retried with an outside reference point moved to the front.
TripleOutcome fitTripleAndRetries(const AlignCoordsJob& job, const AlignProblem& problem,
                                  const std::int32_t* ijk, PatternStore& store, BestFit& best,
                                  std::int32_t verbosity) {
  const std::int32_t i = ijk[0], j = ijk[1], k = ijk[2];
  std::int32_t t[3] = {i, j, k};
  for (int attempt = 0; attempt < 3; ++attempt) {
    AlignFrame FA, FB;
    fitOnTriple(job, problem, t, FA, FB, verbosity);
    if (FB.fval < best.FB.fval) {
      best.FA = FA, best.FB = FB;
      std::copy(t, t + 3, best.triple);
    }
    std::int32_t r = 0;
    if (countInside(job, &r) == job.n) return TripleOutcome::allInside;
    if (job.type == 4 && job.numRequired > 0 && r != job.numRequired) return TripleOutcome::searchOver;
    store.add(job.status);
    if (job.type == 4 || store.full()) return TripleOutcome::next;
    if (attempt == 0 && job.status[j] != 0) {
      t[0] = j, t[1] = i, t[2] = k;
    } else if (attempt <= 1 && job.status[k] != 0) {
      t[0] = k, t[1] = i, t[2] = j;
      attempt = 1;
    } else {
      return TripleOutcome::next;
    }
  }
  return TripleOutcome::next;
}

// The search over reference triples (types 3 to 5), pruned by the patterns reached: a triple
// already inside together in one is not fitted again. The patterns found, or -1 out of memory;
// inside becomes n when a fit takes every pair inside.
std::int32_t searchReferenceTriples(const AlignCoordsJob& job, const AlignProblem& problem,
                                    std::int32_t verbosity, BestFit& best, std::int32_t& inside) {
  const TripleLimits limits = tripleLimits(job);
  PatternStore store;
  if (!store.open(limits.patterns, job.n)) return -1;
  store.add(job.status);
  auto isRequired = [&](std::int32_t j) { return job.required && job.required[j] == 1; };
  const bool type4 = job.type == 4;
  for (std::int32_t i = 0; i <= limits.firstEnd - 3; ++i) {
    for (std::int32_t j = i + 1; j <= limits.firstEnd - 2; ++j) {
      if (type4 && j > 1 && job.numRequired == 1 && store.anyInside(i, j, -1)) continue;
      for (std::int32_t k = j + 1; k <= limits.thirdEnd - 1; ++k) {
        if (store.full()) return store.count();
        if (type4 && job.numRequired > 0 && isRequired(i) + isRequired(j) + isRequired(k) < job.numRequired)
          return store.count();
        if (store.anyInside(i, j, k)) continue;
        const std::int32_t ijk[3] = {i, j, k};
        const TripleOutcome outcome = fitTripleAndRetries(job, problem, ijk, store, best, verbosity);
        if (outcome == TripleOutcome::allInside) inside = job.n;
        if (outcome != TripleOutcome::next) return store.count();
      }
    }
  }
  return store.count();
}

// Molecule input -> template input frame, built from the identity by post-multiplication.
void composeTransform(const BestFit& best, bool orientTemplate, double* transform) {
  const AlignFrame &FA = best.FA, &FB = best.FB;
  M4 T = identity();
  if (orientTemplate) {
    T = T * translate(FA.tran1, -1) * axisRotation(2, -FA.rot1[2]) * axisRotation(1, -FA.rot1[1]) *
        axisRotation(0, -FA.rot1[0]);
  }
  T = T * translate(FB.tran2, 1) * rotationXYZ(FB.rot2) * rotationXYZ(FB.rot1) * translate(FB.tran1, 1);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) transform[4 * c + r] = T.a[r][c];
}

// The other objective mode's value at the fitted motion, in the frames of the best triple.
double otherModeValue(const AlignCoordsJob& job, AlignProblem problem, const BestFit& best) {
  problem.objMode = job.type == 1 ? 2 : 1;
  copy3n(job.molXyz, job.molWork, job.n);
  copy3n(job.templWork, job.templXyz, job.n);
  AlignFrame scratchA, scratchB;
  orientMol(job.templWork, job.n, best.triple[0], best.triple[1], best.triple[2], &scratchA);
  orientMol(job.molXyz, job.n, best.triple[0], best.triple[1], best.triple[2], &scratchB);
  const AlignFrame& FB = best.FB;
  const double x[6] = {FB.rot2[0], FB.rot2[1], FB.rot2[2], FB.tran2[0], FB.tran2[1], FB.tran2[2]};
  double f[2];
  alignObjective(6, x, f, nullptr, nullptr, 0, &problem);
  return f[0];
}

}  // namespace

void printResults(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t n, const unsigned char* status,
                  const AlignFrame* frame) {
  jobPrintf("       ... %2d %2d %2d {", a, b, c);
  for (std::int32_t j = 0; j < n; ++j) jobPrintf("%s", status[j] == 0 ? "x" : " ");
  jobPrintf("}   %13.5f", frame->fval);
  jobPrintf("\n");
}

std::int32_t alignCoordsC(const AlignCoordsJob& job, AlignCoordsResult& out, std::int32_t verbosity) {
  const auto start = std::chrono::steady_clock::now();
  ++alignCallCount;
  const std::int32_t n = job.n, type = job.type;
  BestFit best;
  if (job.orientTemplate) {
    copy3n(job.templWork, job.templXyz, n);
    orientMol(job.templWork, n, 0, 1, 2, &best.FA);
  }
  copy3n(job.molWork, job.molXyz, n);
  orientMol(job.molXyz, n, 0, 1, 2, &best.FB);
  const AlignProblem problem = fitProblem(job);
  doSuperR(&problem, &best.FB, optimiserPrint(verbosity));
  if (verbosity > 0) printResults(0, 1, 2, n, job.status, &best.FB);

  std::int32_t rin = 0;
  std::int32_t in0 = countInside(job, &rin);
  std::int32_t result = 0;
  if (type == 4 && job.numRequired > 0 && rin != job.numRequired) result = -1;
  std::int32_t numPatterns = 1;
  if (type >= 3 && type <= 5 && n >= 4 && in0 < n && result == 0) {
    numPatterns = searchReferenceTriples(job, problem, verbosity, best, in0);
    if (numPatterns < 0) return 3;
  }

  composeTransform(best, job.orientTemplate != 0, out.transform);
  out.value1 = best.FB.fval;
  if (job.wantValue2) out.value2 = otherModeValue(job, problem, best);
  std::int32_t r = 0;
  out.numInside = countInside(job, &r);
  if (type == 5 && result == 0 && job.numRequired > 0 && r < job.numRequired) result = -1;
  if (verbosity != 0) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    jobPrintf("       *** %2d-%d : found %2d, best={%9.5f %2d %9.5f} (%2d) time %8.3f  (%5d)\n", n, type,
              numPatterns, best.FB.fval, in0, job.wantValue2 ? out.value2 : -1.0, result, seconds,
              alignCallCount);
  }
  return result;
}

}  // namespace qv::align

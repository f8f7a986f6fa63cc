// Work-memory estimate of the ab initio stages. The formula is the program's own fixed budget;
// every constant is part of it. Terms are 64-bit, so large molecules do not overflow; each "/ w"
// truncates toward zero as the 32-bit form did.
#include "qv/common/memest.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "qv/common/electron_counts.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"

namespace qv::common {

namespace {

// Core orbitals per element, by the last atomic number of each row.
int coreOrbitals(std::int32_t z) {
  if (z <= 2) return 0;
  if (z <= 10) return 1;
  if (z <= 18) return 5;
  if (z <= 30) return 9;
  if (z <= 36) return 14;
  if (z <= 48) return 18;
  if (z <= 54) return 23;
  return 0;
}

}  // namespace

std::int32_t intsPerWord() { return 2; }

void checkWorkMemory(const std::int32_t* needed, const std::int32_t* available) {
  if (*available >= *needed) return;
  char text[512];
  std::snprintf(text, sizeof text,
                "\n  ***ERROR*** Insufficient scratch space to satisfy extension\n"
                "      to %10d words. Current limit is %10d words.\n"
                "            See EXTRAMEM keyword for more help\n\n",
                *needed, *available);
  fortbuf(text);
  jobStop(9);
}

std::int32_t nbfsum(const std::int32_t* n, const std::int32_t* Z) {
  std::int32_t c = 0;
  for (std::int32_t i = 0; i < *n; ++i) c += coreOrbitals(Z[i]);
  return c;
}

namespace {

using I = std::int64_t;

// Sizes the basis gives: m = B^2, o = B(B+1)/2, f Cartesian functions (by shell type), u
// primitives, F primitive components and J0 = f(f+1)/2.
struct BasisTerms {
  I m = 0, o = 0, f = 0, u = 0, F = 0, J0 = 0;
  bool dShells = false;
};

BasisTerms basisTerms(I B, I S, const std::int32_t* shells) {
  BasisTerms b;
  b.m = B * B;
  b.o = (B + B * B) / 2;
  for (I s = 0; s < S; ++s) {
    const std::int32_t* rec = shells + 5 * s;  // type, primitives, first, atom, reduced
    const std::int32_t type = rec[0], nprim = rec[1], reduced = rec[4];
    b.f += type == 0 ? 1 : type == 1 ? 4 : type == 2 ? 6 : 0;
    b.u += nprim;
    b.F += (type == 1 && reduced == 0) ? 2 * nprim : nprim;
    b.dShells = b.dShells || type == 2;
  }
  b.J0 = (b.f + b.f * b.f) / 2;
  return b;
}

// Words of the MP2 stage at the given level (0 none, 1 energy, 2 density, above: gradient).
I mp2Words(const WorkMemoryJob& job, const BasisTerms& b, I level, bool open, I w) {
  const ElectronCounts ec = electronCounts(job.natoms, job.Z, job.charge, job.multiplicity, open ? 1 : 0);
  const I na = ec.nalpha, nb = ec.nbeta;
  const I B = job.nbf, o = b.o, m = b.m, f = b.f, J0 = b.J0;
  const I c = nbfsum(&job.natoms, job.Z);
  if (level <= 0) return 0;
  if (level == 1 && open) {
    const I a = na - c, bb = nb - c;
    return 3 * B + 3 * o + a * bb * (B - a) * (B - bb) + o * B;
  }
  if (level == 1) {
    const I x = (na - c) * (B - na + c);
    return (B + 4) * o + 3 * B + (x + x * x) / 2;
  }
  if (level == 2) return (B + o + 3) * o + 3 * B;
  const I V = B - na, X = V * na;
  const I T1 = (na * na + na) / 2, T3 = (V * V + V) / 2;
  const I Pp = T1 + T3 + X, Q = (T1 + X) * o;
  const I R = 3 * J0 + 3 * f * f + X * X + (3 * (o + m + B) + 3) / w;
  return 100 + std::max({203 * X + R + Q + Pp + 20210, J0 * (na + X) + R + f * B + B + 10, R + 2 * o + Q + Pp + 10,
                         3 * X + R + Q + Pp + 10, m + R + Q + Pp + 10, 3 * m + o + R + Q + o * B + B});
}

}  // namespace

std::int64_t directMp2Words(std::int64_t f, bool dShells, bool open) {
  const I pairs = (f + f * f) / 2, tables = dShells ? 19179 : 1077;
  const I energyScratch = pairs + 3 * f * f + (open ? 3 : 2) * f;
  return tables + std::max<I>(20000, energyScratch) + (open ? 2 : 1) * f * pairs;
}

std::int64_t mp2StepWords(std::int64_t ncart, std::int64_t nbf, std::int64_t nprim, std::int64_t nshell,
                          bool open) {
  return (open ? 2 : 1) * ncart * nbf + ncart * ncart + nprim * nprim + ncart * (ncart + 1) +
         3 * nshell * nshell;
}

std::int64_t rowMp2Words(std::int64_t f, bool dShells, std::int64_t nvirt, std::int64_t ncorr) {
  const I pairs = (f + f * f) / 2, tables = dShells ? 19179 : 1077;
  const I scratch = 2 * f * ncorr + ncorr + nvirt * nvirt;
  return tables + std::max<I>(20000, scratch) + f * nvirt + pairs;
}

std::int32_t estimateWorkMemory(const WorkMemoryJob& job, std::int32_t mode) {
  const I w = intsPerWord();
  const I A = job.inputAtoms, N = job.natoms, B = job.nbf, S = job.nshell, P = job.nprim, G = job.nops,
          mult = job.multiplicity;
  const I mp2Level = job.mp2Level;

  const BasisTerms b = basisTerms(B, S, job.shells);
  const I m = b.m, o = b.o, f = b.f, u = b.u, F = b.F;
  const I t = (5 * S + 4 * o + 2 * m + N + 1) / w + 4 * P + u * u;
  const I v = (job.symmetry & 1) ? m + 54 * G + (48 * S + 144 * N + 2 * G) / w : 0;
  const I Y = (job.abelian || mp2Level > 0) ? 9751 * G : 0;
  const I Iw = m + 2 * o;
  I D;
  if (job.memoryModel != 0)
    D = (3 * N * N - 3 * N) / w + 250000;
  else if (job.smallMemory)
    D = (3 * N * N + o - 3 * N + 1) / w;
  else D = (3 * N * N - 3 * N) / w;
  const bool open = mult > 1 || job.unrestricted;
  I H = 18114 / w + 246632 / w + Y + 7 * F * F + 16965;
  const I Gm = open ? 50 * o + 6 * m : 30 * o + 6 * m;

  // Direct MP2 keeps its own budget; otherwise the MP2 stage's words from the electron counts.
  I J = 0;
  if (job.memoryModel != 0) {
    H += Gm;
    // The direct MP2 runs in the job's scratch: at least one orbital's half-transformed arrays
    // beside its tables (the bare 5 f + J0 + 2 f^2 of its energy pass holds no array, and the
    // byte limit of MEMORY= holds none for a drug-sized molecule in 6-31G*).
    // A closed shell whose arrays outgrow that runs their rows in parts (rowMp2Words).
    I least = directMp2Words(f, b.dShells, open);
    if (!open) {
      const ElectronCounts ec = electronCounts(job.natoms, job.Z, job.charge, job.multiplicity, 0);
      const I ncorr = ec.nalpha - nbfsum(&job.natoms, job.Z), nvirt = B - ec.nalpha;
      if (ncorr > 0 && nvirt > 0) least = std::min(least, rowMp2Words(f, b.dShells, nvirt, ncorr));
    }
    J = mp2Level > 0 ? std::max(5 * f + b.J0 + 2 * f * f, least) : mp2Words(job, b, mp2Level, open, w);
  } else {
    H = std::max(H, Gm);
    J = mp2Words(job, b, mp2Level, open, w);
  }

  H = std::max(H, J);
  const I V1 = v + t + Iw;
  const I Nn = D + V1;
  const I O = N + (Iw + S + 1) / w + 3 * N * N * (N - 1) + (open ? 7 * o : 4 * o);

  auto gradientWords = [&] {
    return mp2Level > 2 ? Nn + std::max(H, O) + 1000 : V1 + std::max(O, D + H) + 1000;
  };
  I E;
  switch (mode) {
    case 1:
      E = H + Nn + 5000;
      break;
    case 2:
      E = gradientWords();
      break;
    default: {
      const I k = 3 * A, x = std::max<I>(k - 6, 1);
      E = gradientWords() + 9 * (N + x + A) + N * (N + 48) / w + k * k + k + 2 * x * x + 3 * x / w +
          A / w + 460;
      if (job.gdiis) E += 3 * x * (x / 2 + 1) + (x / 2 + 2) * (x / 2 + 2);
      break;
    }
  }
  E += static_cast<I>(job.extraWords) + 1;
  return static_cast<std::int32_t>(std::clamp<I>(E, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace qv::common

// Random numbers, energy units, dihedral sector labels, Boltzmann populations and error lines.
#include "conf_job.h"

#include <ctime>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "qv/common/messages.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::text::sprintEng;

namespace qv::conformers {
namespace {
std::uint64_t gRandomState = 0x9E3779B97F4A7C15ull;  // process-wide: one search per process
constexpr double kRT = 0.59613;                      // kcal/mol at 298.1 K
}  // namespace

double confRandom() {
  // splitmix64: fixed arithmetic, the same sequence on every build.
  gRandomState += 0x9E3779B97F4A7C15ull;
  // The state moves by a fixed odd step before it is mixed, so it runs through 2^64 values before
  // repeating. The mixing works on the copy z and leaves the state alone.
  std::uint64_t z = gRandomState;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits times 2^-53 fill a double exactly, so the result lies in [0, 1) and 1 itself
  // cannot occur.
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

// The 64-bit addition of 1 keeps seed 0 from giving state 0 and the largest seed from wrapping
// round.
void seedConfRandom(std::uint32_t seed) { gRandomState = 0x5DEECE66Dull * (seed + 1ull); }

std::int32_t clockSeed(std::int64_t seconds) {
  // Unsigned arithmetic lets the sum wrap. Seconds 1 gives 0x80100001, which is -2146435071 as a
  // signed number, so 2146435071 is returned.
  const std::uint32_t t = static_cast<std::uint32_t>(seconds);
  const std::uint32_t sum = t + ((t & 255u) << 20) + (t << 31);
  const std::int32_t s = static_cast<std::int32_t>(sum);
  // INT32_MIN has no positive counterpart, so negating it would overflow.
  if (s == INT32_MIN) return INT32_MAX;
  return s < 0 ? -s : s;
}

// A null job or an unknown unit code means kcal/mol, and either output pointer may be null.
void getEnergyUnits(const ConfJob* job, double* factor, const char** label) {
  const int unit = job ? job->energyUnits : 0;
  double f = 1.0;
  const char* l = " (kcal/mol)";
  if (unit == 1) {
    f = 4.184;
    l = " (kJ/mol) ";
  } else if (unit == 2) {
    f = 1.0 / kHartreeKcal;
    l = " (au/mol) ";
  }
  if (factor) *factor = f;
  if (label) *label = l;
}

void torsionLabel(char* text, double angle) {
  struct Sector {
    double upper;
    const char* label;
  };
  static constexpr Sector sectors[] = {{-180.5, "t?"}, {-165, "t "},  {-135, "t-"}, {-105, "l-"},
                                       {-75, "p-"},    {-45, "g-"},   {-15, "c-"},  {15, "c "},
                                       {45, "c+"},     {75, "g+"},    {105, "p+"},  {135, "l+"},
                                       {165, "t+"},    {180.5, "t "}, {9000, "t?"}};
  double deg = angle * 180.0 / std::numbers::pi;
  if (deg < -180) deg += 360;
  if (deg > 180) deg = 360 - deg;
  std::snprintf(text, 3, "??");
  for (const Sector& s : sectors)
    if (s.upper > deg) {
      std::snprintf(text, 3, "%s", s.label);
      return;
    }
}

// An energy of exactly 0 marks an entry taken out of the list, and it is skipped throughout.
// Returns the Boltzmann mean above the minimum, in kcal/mol whatever unit is printed: energies 10
// and 11 have weights 1 and 0.187, so 0.157 comes back.
double analyzePopulation(const ConfJob& job, const std::vector<double>& energies) {
  double factor = 1;
  getEnergyUnits(&job, &factor, nullptr);
  if (job.printLevel >= 2) jobPrintf("\n Analyzing population at %.2f K\n", 298.1);
  double emin = kNoEnergy;
  for (double e : energies)
    if (e != 0) emin = std::min(emin, e);
  double total = 0;
  for (double e : energies)
    if (e != 0) total += std::exp(-(e - emin) / kRT);
  double pmax = 0, eavg = 0;
  int k = 0;
  for (double e : energies) {
    if (e == 0) continue;
    const double p = std::exp(-(e - emin) / kRT) / total;
    pmax = std::max(pmax, p);
    eavg += p * e;
    ++k;
    if (job.printLevel >= 2) {
      char eng[40];
      sprintEng(eng, 6, e * factor);
      jobPrintf("%4d %7.3f %%  %s\n", k, 100 * p, eng);
    }
  }
  double c = k > 0 ? std::max(eavg - emin, 0.0) : 0.0;
  // A difference this small against the energies themselves is rounding noise.
  if (k > 0 && c < 1e-6 * std::fabs(emin)) c = 0;
  jobPrintf("\n Partition function correction to the energy\n");
  if (job.energyUnits == 0)
    jobPrintf(" %f kcal \n", c);
  else if (job.energyUnits == 1)
    jobPrintf(" %f kJ/mol \n", 4.184 * c);
  else
    jobPrintf(" %f au \n", c * factor);
  jobPrintf(" %5.3f%% not in most favorable conformer.\n\n", 100 * (1 - pmax));
  return c;
}

void confError(const char* message) { jobPrintf("ERROR\n%s\n", message); }

void confWarning(const char* message) { jobPrintf("WARNING\n%s\n", message); }

void printSubmittedTime() {
  const std::time_t now = std::time(nullptr);
  char text[64] = {};
  std::tm local{};
  // If the conversion fails, text stays empty and the label is printed alone.
  if (::localtime_r(&now, &local)) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
  jobPrintf("Submitted to computational module(s):\t%s", text);
}

}  // namespace qv::conformers

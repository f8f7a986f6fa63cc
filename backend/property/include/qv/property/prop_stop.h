// The options of the properties back end: 100 integer and 100 real slots, counted from 1 and
// named by the property keyword that sets them, as the keyword reader fills them (the stages read
// the records that prop_settings.h builds from them), and the stop that ends a run with a status.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv::property {

// Integer slots.
namespace popt {
inline constexpr int NOSYMTRY = 1, WAVEFN = 2, ABEL = 3, MOMENTS = 7, PRINTS = 8, ORBE = 9, PSEUDO = 10,
                     POSTHF = 11, DEFUNITS = 13, PRUNEARCHIVE = 14, KEEPVERBOSE = 15, PRINTMO = 30, POP = 31,
                     NBO = 32, MULPOP = 33, BONDORDER = 34, PRINTNBO = 36, EXCHANGE = 37, DEORTHOG = 38,
                     DIPOLE = 39, NEAREST = 40, BTABLE = 41, CHELPPRINT = 42, CHELPWEIGHTS = 43,
                     CHELPXTRA = 44, CHELPPOINTS = 45, ELCHARGE = 46, ELP = 47, SVD = 48, USEQCPOT = 49,
                     PRINTLEV = 50, TIDYSYM = 54, PRINTVIBCOOR = 56, SOLVENT = 60, PRINTCOORDS = 65,
                     MAXVOLSIZE = 66, IGNORE_WARN = 67, GXTHERMO = 70, NOMOVE = 75, QSAR = 77, VPTS = 78,
                     AARCS = 79, APTS = 80, PROPRERUN = 81, PARCFORMAT = 82, DROPVIBS = 92, AVGMASS = 93,
                     APPROXFREQ = 94, FREQ = 95, TEMPERATURE = 96, PRESSURE = 97, LOGP = 98, TESTPROPS = 99;
}  // namespace popt
// Real slots.
namespace ropt {
inline constexpr int NEAREST = 40, WITHIN = 45, SVDTHRESH = 48, SHELL = 49, FSCALE = 55, MAXPROPWEIGHT = 66,
                     SOLVRAD = 77, DROPVIBS = 92, CLAMPTHERMO = 93, TEMPERATURE = 96, PRESSURE = 97;
}  // namespace ropt

struct PropOptions {
  std::array<std::int32_t, 100> iopt{};
  std::array<double, 100> ropt{};
  std::int32_t& I(int slot) { return iopt.at(static_cast<std::size_t>(slot - 1)); }
  std::int32_t I(int slot) const { return iopt.at(static_cast<std::size_t>(slot - 1)); }
  double& R(int slot) { return ropt.at(static_cast<std::size_t>(slot - 1)); }
  double R(int slot) const { return ropt.at(static_cast<std::size_t>(slot - 1)); }
};

// A fatal condition of the run: the driver ends the program with the status and the reason
// (empty: the text of the status table).
struct PropStop : std::runtime_error {
  std::int32_t status;
  explicit PropStop(std::int32_t s, const std::string& reason = {}) : std::runtime_error(reason), status(s) {}
};
[[noreturn]] inline void propstop(std::int32_t status) { throw PropStop(status); }
[[noreturn]] inline void propexit(std::int32_t status, const std::string& reason) { throw PropStop(status, reason); }
// The reason the exit prints for a status without one of its own.
const char* propStopReason(std::int32_t status);
// The path of a logical job file (INPUT, ARCHIVE, MASS, VOUT, ...).
std::string logicalPath(const char* name);

}  // namespace qv::property

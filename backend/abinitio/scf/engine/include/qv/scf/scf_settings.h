// What the SCF reads of the job's options, typed: the job driver fills one record from the
// keyword words and hands it down; the engine never reads the option words themselves.
#pragma once

#include <cstdint>
#include <optional>

#include "qv/io/keyword_registry.h"

namespace qv::scf {

// CONVERGE= is an RMS density change, ENERGY= an energy change (hartree).
enum class ScfConvergenceKind : std::int32_t { rmsDensity = 1, energy = 2 };
struct ScfConvergence {
  ScfConvergenceKind kind = ScfConvergenceKind::rmsDensity;
  double value = 0.0;
};

enum class ScfGuess : std::int32_t { core = 1, huckel = 2, read = 4 };

struct ScfSettings {
  // The user's CONVERGE= or ENERGY=; none: the driver's default of the job kind.
  std::optional<ScfConvergence> converge;
  std::int32_t maxCycles = 0;       // MAXCYCLE: above 0 as given, 0 gives 50, negative 2 max(50, nocc)
  bool damping = true;              // NODAMP switches it off
  double dampingFactor = 0.0;       // DAMP=; 0 gives 0.5
  bool diis = true;                 // NODIIS switches it off
  std::optional<double> diisStart;  // DIIS=: RMS density change at which DIIS starts; none: 1.0
  std::int32_t printLevel = 1;
  ScfGuess guess = ScfGuess::read;  // a failed read falls back to the core guess, remembered here
  bool readFailed = false;          // that fallback happened: open shells start from the GWH matrix
  bool keepOrbitals = false;        // start from the caller's orbitals, no guess routine
  bool guessAll = false;            // GUESS=ALL: every SCF of the job makes its own guess
  std::int32_t scfKind = 2;         // 0 restricted, 1 unrestricted, 2 by multiplicity
  bool abelian = false;             // ABEL: symmetrise the one-electron matrices only
  std::int32_t huckelParameters = 0;  // STO-3G* parameters of the Hueckel guess when 1
  std::int32_t orbitalMix = 0;      // EXCHANGE= / MIX=: orbitals swapped or mixed after the guess
  bool correlated = false;          // an MP2 step follows: its energy needs the tighter default
  // The RMS density threshold without CONVERGE=: an energy's and a gradient's, as the keyword
  // registry declares them.
  double energyDefault = io::keywordDefault("CONVERGE");
  double gradientDefault = io::keywordDefault("CONVERGE", io::KeywordStage::gradient);
  // Words the job memory leaves beside the SCF's work for the Fock build's further threads (their
  // own lists and buffers); negative: not bounded (FockBuildBuffers::teamWords).
  std::int64_t fockTeamWords = -1;
};

// The default convergence: RMS density energyDefault for an energy, gradientDefault for a
// gradient or when an MP2 step follows (an MP2 energy's tighter default comes in s.converge).
inline ScfConvergence scfConvergence(const ScfSettings& s, std::int32_t gradRequest) {
  if (s.converge && s.converge->value > 0.0) return *s.converge;
  return {ScfConvergenceKind::rmsDensity,
          gradRequest == 1 && !s.correlated ? s.energyDefault : s.gradientDefault};
}

}  // namespace qv::scf

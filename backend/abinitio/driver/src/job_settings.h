// What the job's words ask of each stage, typed once when set-up has read the deck: the stages of
// the job read these records, never the words themselves.
#pragma once

#include <cstdint>

#include "qv/frequencies/frequency_settings.h"
#include "qv/io/archive_file.h"
#include "qv/io/deck_settings.h"
#include "qv/io/molecule_input.h"
#include "qv/optimiser/optimiser_settings.h"
#include "scf_request.h"

namespace qv::driver {

// The run as a whole: printing, units, the frame and symmetry, and which steps follow the SCF.
struct RunSettings {
  std::int32_t printLevel = 1;     // PRINTLEV
  std::int32_t units = 0;          // 0 angstrom, 1 bohr (UNITS=AU, or coordinates from the archive)
  bool deckInBohr = false;         // UNITS=AU: the coordinate tables print bohr under an a.u. heading
  bool printCoordinates = false;   // PRINTCOORDS
  bool partial = false;            // PARTIAL: only the atoms left free move
  bool fixedFrame = false;         // NOMOVE, or a molecule without symmetry
  bool tidySymmetry = false;       // TIDYSYM
  bool printOrbitals = false;      // PRINTMO
  bool checkOnly = false;          // CHECK
  bool noSymmetry = false;         // NOSYMTRY (NOMOVE and PARTIAL set it too)
  double symmetryTolerance = 0.0;  // SYMTHRSH as given, 0 when not
  bool pureD = false;              // PURED
  bool sOnly = false;              // SONLY
  bool roomForMore = false;        // MEMOVERRIDE
  std::int32_t extraWords = 0;     // EXTRAMEM: words added to the work-memory estimate
  bool frequencies = false;        // FREQ, VIB or RESTART
  bool archive = true;             // not NOARC
  bool preoptimisedStart = false;  // HESS= of no known form: the archive's geometry after a pre-optimisation
  std::int32_t gradientFiles = 0;  // GRADIENT=n: the gradient files (n > 0), from the archive's orbitals (2)
  bool transitionState = false;    // TSOPT
  std::int32_t mp2Level = 0;       // 0 none; an MP2 step follows the SCF otherwise
  bool allElectrons = false;       // CORE=THAWED, FU, THAW
  std::int32_t constrain = 0;      // CONSTRAIN: 0 none, 1 LAGRANGE, 2 PENALTY, 3 another value
  bool numericalGradient = false;  // gradients from energy differences
  bool interpolatedPath = false;   // LST or QST
  std::int32_t hessianStart = 0;   // HESS, or 5: the archive's Hessian if it has one (DeckFacts)
  bool unrestricted = false;       // UHF asked for or settled by the multiplicity check
  bool restricted = false;         // RHF as the multiplicity check settled it (not UHF, not open)
  bool guessAll = false;           // GUESS=ALL
};

// Every stage's record: the SCF settings before a stage's override, its MP2 step, memory and
// QM/MM mode, the frequencies, the optimiser and the run.
struct JobSettings {
  scf::ScfSettings scf;
  mp2::Mp2Request mp2;
  ScfResources resources;
  qmmm::QmmmRecord qmmm;
  frequencies::FrequencySettings frequencies;
  optimiser::OptimiserSettings optimiser;
  RunSettings run;
  io::ArchiveRun archive;
};

RunSettings runSettings(const io::DeckSettings& settings);
// The words' records with what the molecule reader and the multiplicity check settled laid over
// them (the SCF kind, the archive's coordinates and Hessian, the open-shell MP2's gradient).
JobSettings jobSettings(const io::DeckSettings& settings, common::BackendRun& run, const io::DeckFacts& facts = {});

}  // namespace qv::driver

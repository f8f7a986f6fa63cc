// Force-field selection: the one entry that types a calculation and fills its term tables, with
// the fallback chain AMBER -> MMFF94 -> SYBYL -> X and CHARMM -> SYBYL -> X when EXTEND allows it.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/params/amber_params.h"
#include "qv/params/charmm_params.h"
#include "qv/params/mmff_params.h"
#include "qv/params/sybyl_params.h"
#include "qv/typing/param_file.h"

#include <cstdint>
#include <string>

namespace qv::params {

// Default SYBYL type of an element (32: none; the same above 86).
std::int32_t defaultSybylType(std::int32_t z);
// When any of the n hint types is 0, every 0 entry becomes the element's default SYBYL type
// (useSybyl non-zero) or -1. Returns useSybyl.
std::int32_t check_free_standing(std::int32_t useSybyl, std::int32_t n, std::int32_t* hintType,
                                 const std::int32_t* atomNumber);

// The parameter tables of the force fields, read on first use and kept by their owner for every
// molecule it fills (a run's X types keep their numbers from one molecule to the next).
struct ForceFieldTables {
  typing::MmffTypeTable mmff;
  MmffTermTables mmffTerms;
  AmberParameters amber;
  CharmmParameters charmm;
  SybylParameters sybyl;
};

// Why a fill failed, for the job's exit line.
struct FillFailure {
  std::string reason;
  mm::ForceField forceField = mm::ForceField::none;  // the fill entry that failed last
  std::string folder;           // a parameter file was not found: the line naming the folder looked in
};

// Runs the fill entry of the molecule's force field and, on a typing or parameter failure with
// EXTEND set, the next one of the chain (the molecule's code follows it). 0, 6 (typing or
// parameters failed: outside the builder an MMFF94 failure never falls back, nor does any failure
// when the parameter folder does not exist), 12 memory, 1 for the
// MM4 codes. extended (may be null): the extension notice, 1 when the X field was reached
// through SYBYL (XONLY, which asks for it, gives 0). The tables are read on their first fill and
// grow with the X types made; runs one call at a time per process, as one owner's tables may be
// filled from two threads.
std::int32_t fillFF(ForceFieldTables& tables, mm::MmMolecule* mol, mm::MmCalcData* calc, const double* coords,
                    std::int32_t* extended, FillFailure* failure = nullptr);

}  // namespace qv::params

// The order of a force-field fill and the set-up and listings every field shares.
#include "fill_stages.h"

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/typing/type_rules.h"

#include <cstdio>
#include <new>

using qv::common::jobPrintf;
using qv::typing::atomLabel;

namespace qv::params::detail {

// Stage two of the fill: sizes the record's arrays to the atom count before the typer writes into
// them through raw pointers.
std::int32_t FieldFill::prepareRecords() {
  const mm::MmMolecule* mol = calc_->mol;
  if (setUp_.setsOneFour && mol) {
    // A negative factor in the molecule stands for none given, so an explicit 0 is kept and only a
    // value below zero falls back to the field's default.
    calc_->elec14FactorUsed = mol->elec14Factor < 0 ? setUp_.elec14 : mol->elec14Factor;
    calc_->vdw14FactorUsed = mol->vdw14Factor < 0 ? setUp_.vdw14 : mol->vdw14Factor;
  }
  const std::size_t n = static_cast<std::size_t>(nAtoms_);
  try {
    // Eight zeroed bytes per atom: the name of atom i starts at byte 8 * i.
    calc_->typeNames.assign(8 * n, 0);
    calc_->formalCharges.assign(n, 0.0);
    if (setUp_.zeroPartialCharges) calc_->partialCharges.assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    if (setUp_.memoryLine) jobPrintf("%s\n", setUp_.memoryLine);
    return setUp_.memoryCode;
  }
  return 0;
}

std::int32_t runFill(FieldFill& field) {
  using Stage = std::int32_t (FieldFill::*)();
  // The order carries dependencies: typing needs the loaded tables and the sized arrays, and the
  // term builders read the types it leaves in the record.
  static constexpr Stage kStages[] = {&FieldFill::loadTables,    &FieldFill::prepareRecords,
                                      &FieldFill::typeAtoms,     &FieldFill::buildStretches,
                                      &FieldFill::buildBends,    &FieldFill::buildTorsions,
                                      &FieldFill::assignCharges, &FieldFill::finish};
  std::int32_t rc = 0;
  for (const Stage stage : kStages) {
    rc = (field.*stage)();
    if (rc != 0) break;
  }
  // Close runs whichever stage ended the loop. An early success is turned into 0 first, so a close
  // that keeps or discards tables by the code does not take it for a failure.
  return field.close(rc == kFillComplete ? 0 : rc);
}

bool parameterFileReadable(const char* logicalName) {
  char path[2048] = {};
  std::int32_t length = 0;
  common::logicalFilePath(logicalName, path, &length, 0, 0);
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void noteUntypedAtoms(const mm::MmCalcData* calc, std::int32_t untyped) {
  if (calc->verbosity > 1) jobPrintf("Notice: %d atoms are not found in current parameter set\n", untyped);
}

void printOneFourPairs(const mm::MmCalcData* calc, const mm::PairList& pairs) {
  jobPrintf("\n1-4 Charge Interactions:\n");
  // A key is first atom * stride + second atom, both counted from 0: with stride 10, key 27 gives
  // atoms 2 and 7.
  for (std::int64_t q = 0; q < pairs.count; ++q) {
    const std::int64_t key = pairs.keys[static_cast<std::size_t>(q)];
    jobPrintf("%5d: %5s - %5s     ", static_cast<int>(q + 1),
              atomLabel(calc, static_cast<std::int32_t>(key / pairs.stride)),
              atomLabel(calc, static_cast<std::int32_t>(key % pairs.stride)));
    if (q % 3 == 2) jobPrintf("\n");
  }
  // Ends a last row of one or two pairs; a full row has already ended itself.
  if (pairs.count % 3 != 0) jobPrintf("\n");
}

}  // namespace qv::params::detail

// The one order every force-field fill runs in. A field supplies its stages (its table load, its
// typer, its term builders); the record set-up, the order and the ending are written here once.
#pragma once

#include "qv/common/messages.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/pair_list.h"
#include "qv/typing/param_file.h"

#include <cstdint>

namespace qv::params::detail {

// A stage's code that ends the fill early with success (MMFF94's typing-only runs).
inline constexpr std::int32_t kFillComplete = -1;

// What the record set-up of a field does before its typer runs.
struct RecordSetUp {
  bool setsOneFour = true;  // the 1-4 factors: the molecule's, else the field's defaults
  double elec14 = 1.0, vdw14 = 1.0;
  bool zeroPartialCharges = false;   // a field without charges still leaves zeros to read
  const char* memoryLine = nullptr;  // said when the type arrays cannot be made
  std::int32_t memoryCode = 12;
};

// What a typed fill reads and writes of the molecule: the atoms' count and atomic numbers, the
// types it writes, the coordinates and the key flags.
struct FillAtoms {
  std::int32_t count;
  const std::int32_t* atomNumber;
  std::int32_t* atomType;
  const double* coords;
  std::uint32_t* keyFlags;
};

// One field's fill. Every stage returns 0 to go on, kFillComplete to stop with success, or the
// fill's code; close sees the code the stages ended with (0 on success) and gives the fill's.
class FieldFill {
 public:
  FieldFill(mm::MmCalcData* calc, std::int32_t nAtoms, std::int32_t* notice, const RecordSetUp& setUp)
      : calc_(calc), nAtoms_(nAtoms), notice_(notice), setUp_(setUp) {
    *notice_ = 0;
  }
  virtual ~FieldFill() = default;

  virtual std::int32_t loadTables() { return 0; }
  std::int32_t prepareRecords();
  virtual std::int32_t typeAtoms() = 0;
  virtual std::int32_t buildStretches() { return 0; }  // with the van der Waals set-up
  virtual std::int32_t buildBends() { return 0; }      // with stretch-bends and out-of-plane rows
  virtual std::int32_t buildTorsions() { return 0; }   // with the 1-4 pairs
  virtual std::int32_t assignCharges() { return 0; }
  virtual std::int32_t finish() { return 0; }
  virtual std::int32_t close(std::int32_t rc) { return rc; }

 protected:
  mm::MmCalcData* calc_;
  std::int32_t nAtoms_;
  std::int32_t* notice_;

 private:
  RecordSetUp setUp_;
};

// "Notice: n atoms are not found in current parameter set", said above print level 1.
void noteUntypedAtoms(const mm::MmCalcData* calc, std::int32_t untyped);

// A fill of a field with tables of its own whose typer also reads MMFF94's: the one constructor
// and the one typing stage of the AMBER and CHARMM fills.
template <class Tables>
class TypedFill : public FieldFill {
 public:
  TypedFill(typing::MmffTypeTable& mmff, Tables& tables, const FillAtoms& atoms, std::int32_t* notice,
            mm::MmCalcData* calc, const RecordSetUp& setUp)
      : FieldFill(calc, atoms.count, notice, setUp), mmff_(mmff), tables_(tables), atoms_(atoms) {}

 protected:
  // Runs the field's typer over the fill's atoms. Atoms left to X types set the notice (and, with
  // sayUntyped, are counted in a line); a typer's failure ends the fill with 6 or 12.
  template <class Typer>
  std::int32_t typeWith(Typer typer, bool sayUntyped) {
    const std::int32_t typed =
        typer(mmff_, tables_.types, &nAtoms_, atoms_.atomNumber, calc_->bondTable, atoms_.keyFlags, atoms_.coords,
              atoms_.atomType, calc_->typeNames.data(), calc_->formalCharges.data(), calc_);
    if (typed > 0) {
      common::jobPrintf("Error in assigning types\n");
      return typed == 12 ? 12 : 6;
    }
    if (typed < 0) {
      if (sayUntyped) noteUntypedAtoms(calc_, -typed);
      *notice_ = 1;
    }
    return 0;
  }

  typing::MmffTypeTable& mmff_;
  Tables& tables_;
  FillAtoms atoms_;
};

// Runs the stages in order and closes the fill.
std::int32_t runFill(FieldFill& field);

// A typed field's fill of the molecule's atoms, made with the field's record set-up and run.
template <class Fill, class Tables>
std::int32_t runTypedFill(const RecordSetUp& setUp, typing::MmffTypeTable& mmff, Tables& tables,
                          const std::int32_t* nAtoms, const std::int32_t* atomNumber, std::int32_t* atomType,
                          const double* coords, std::uint32_t* keyFlags, std::int32_t* notice,
                          mm::MmCalcData* calc) {
  Fill fill(mmff, tables, FillAtoms{*nAtoms, atomNumber, atomType, coords, keyFlags}, notice, calc, setUp);
  return runFill(fill);
}

// Whether the parameter file of a logical name opens.
bool parameterFileReadable(const char* logicalName);

// The "1-4 Charge Interactions" listing: the pairs by atom label, three to a line.
void printOneFourPairs(const mm::MmCalcData* calc, const mm::PairList& pairs);

}  // namespace qv::params::detail

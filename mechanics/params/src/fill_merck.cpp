// The MMFF94 fill entry: loads the caller's tables on its first fill, types the atoms and builds the terms.
#include "fill_stages.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/params/mmff_params.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_rules.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::RUN_BUILDER;
using qv::typing::assignMmffTypes;
using qv::typing::atomLabel;
using qv::typing::MmffRuleTables;
using qv::typing::MmffTypeTable;
using qv::typing::ParamFile;
using qv::typing::readMmffTypeSections;
using qv::typing::resetMerckTypes;

namespace qv::params {

namespace {

// The file's text is dropped once its tables are built.
void closeFile(ParamFile* file) { file->text.reset(); }

// Iron and copper ions have two MMFF94 types each; the rules give an unbonded one the +2 type.
struct IonType {
  std::int32_t element, charge, type;
  const char* name;
};
constexpr IonType kIonTypes[] = {{26, 2, 87, "FE+2"}, {26, 3, 88, "FE+3"}, {29, 1, 97, "CU+1"}, {29, 2, 98, "CU+2"}};

bool unbonded(const BondTable* table, std::int32_t atom) {
  for (const BondEntry& e : bondEntries(table, atom + 1))
    if (e.order != 0) return false;
  return true;
}

// The molecule's charge decides the type of its one free iron or copper ion: the ion takes the
// charge the rest of the molecule leaves. A charge no such type gives is said and left to the caller.
void matchIonToCharge(const MmMolecule* mol, std::int32_t n, const std::int32_t* z, std::int32_t* atomType,
                      const BondTable* table, MmCalcData* calc) {
  double sum = 0;
  std::int32_t ion = -1, ions = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    sum += calc->formalCharges[static_cast<std::size_t>(i)];
    if ((z[i] == 26 || z[i] == 29) && (atomType[i] == 87 || atomType[i] == 88 || atomType[i] == 97 || atomType[i] == 98) &&
        unbonded(table, i)) {
      ion = i;
      ++ions;
    }
  }
  const long have = std::lround(sum);
  if (ions != 1 || have == mol->charge) return;
  const long wanted = std::lround(calc->formalCharges[static_cast<std::size_t>(ion)]) + (mol->charge - have);
  for (const IonType& t : kIonTypes) {
    if (t.element != z[ion] || t.charge != wanted) continue;
    atomType[ion] = t.type;
    calc->formalCharges[static_cast<std::size_t>(ion)] = t.charge;
    char* name = calc->typeNames.data() + 8 * static_cast<std::size_t>(ion);
    std::memset(name, 0, 8);
    std::memcpy(name, t.name, std::strlen(t.name));
    return;
  }
  // The builder's molecules carry no charge of their own to hold against the structure.
  if (!(mol->runFlags & RUN_BUILDER))
    jobPrintf("The charge %d of the molecule needs a %s ion of charge %+ld, which MMFF94 has no type for\n",
              mol->charge, z[ion] == 26 ? "Fe" : "Cu", wanted);
}

}  // namespace

void freeMmffSections(MmffTypeTable& types, MmffTermTables& terms) {
  freeMmffAngleSections(terms.angleTorsion);
  freeMmffTorsionSections(terms.angleTorsion);
  freeMmffStretchSections(terms);
  types.file.loadState = 0;
}

namespace {

// MMFF94's stages: the file's tables on the first fill, the typer with the ion charges and its
// notices, then the stretch (with charges, van der Waals and solvation), angle and torsion sections.
class MmffFill final : public detail::FieldFill {
 public:
  MmffFill(MmffTypeTable& types, MmffTermTables& terms, std::int32_t nAtoms, const std::int32_t* atomNumber,
           std::int32_t* atomType, BondTable* table, const double* coords, double aromOopSum,
           std::uint32_t* keyFlags, std::int32_t* notice, MmCalcData* calc)
      : FieldFill(calc, nAtoms, notice,
                  {true, 0.75, 1.0, false, "Unable to create memory for Merck Charges", 12}),
        types_(types),
        terms_(terms),
        file_(&types.file),
        atomNumber_(atomNumber),
        atomType_(atomType),
        table_(table),
        coords_(coords),
        aromOopSum_(aromOopSum),
        keyFlags_(keyFlags) {}

  std::int32_t loadTables() override {
    if (file_->loadState == 1 && !file_->text) {
      // An earlier load failed part way: start again from the built-in state rather than read a dropped text.
      resetMerckTypes(types_);
      file_->loadState = 0;
    }
    if (file_->loadState != 0) return 0;
    file_->loadState = 1;
    MmffRuleTables& rules = types_.rules;
    const std::int32_t post = calc_->mol ? calc_->mol->opts.postSolvation : 0;
    if (readMmffTypeSections(types_, rules.genTypeMap.data(), rules.hTypeMap.data(), *keyFlags_,
                             calc_->modelFlags, post, types_.builtTables ? types_.builtTables() : nullptr) != 0 ||
        types_.lastTypeInFile == 0) {
      // A file that defines no atom type (empty, or cut before its type sections) cannot type
      // anything: every atom would get an extension type and no term, and the job an energy of 0.
      jobPrintf("Error finding parameters\n");
      *notice_ = 1;
      return 6;
    }
    return 0;
  }

  std::int32_t typeAtoms() override {
    const std::int32_t typed =
        assignMmffTypes(types_, &nAtoms_, atomNumber_, table_, keyFlags_, coords_, &aromOopSum_, atomType_,
                        calc_->typeNames.data(), calc_->formalCharges.data(), calc_);
    if (typed > 0) {
      jobPrintf("Error in assigning types\n");
      return 6;
    }
    if (calc_->mol) matchIonToCharge(calc_->mol, nAtoms_, atomNumber_, atomType_, table_, calc_);
    // The term builders read the record: it carries the types, atoms and table typed here.
    if (calc_->atomTypes.data() != atomType_) calc_->atomTypes.assign(atomType_, atomType_ + nAtoms_);
    calc_->nAtoms = nAtoms_;
    calc_->bondTable = table_;
    noteTypes(-typed);
    // Typing only: the term sections are not read.
    return calc_->modelFlags & 0x4000000u ? detail::kFillComplete : 0;
  }

  // The stretch step's own code is returned (1 for a refused solvent model); the angle and
  // torsion steps fail with 6.
  std::int32_t buildStretches() override {
    return failed(readMmffStretchSections(file_, types_.props, terms_, keyFlags_, calc_), false);
  }
  std::int32_t buildBends() override {
    return failed(readMmffAngleSections(file_, types_.props, terms_.angleTorsion, coords_, keyFlags_, calc_),
                  true);
  }
  std::int32_t buildTorsions() override {
    std::uint32_t opt = calc_->modelFlags;
    return failed(readMmffTorsionSections(file_, types_.props, terms_.angleTorsion, keyFlags_, &opt, calc_),
                  true);
  }

  std::int32_t close(std::int32_t rc) override {
    closeFile(file_);
    if (file_->loadState == 1) file_->loadState = rc == 0 ? 2 : 0;
    return rc;
  }

 private:
  static std::int32_t failed(std::int32_t rc, bool asSix) {
    if (rc == 0) return 0;
    jobPrintf("Error finding parameters\n");
    return asSix ? 6 : rc;
  }

  // The notices of the typing: atoms without a type, extension types, types past MMFF94's own.
  void noteTypes(std::int32_t untyped) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < nAtoms_; ++i) count += atomType_[i] > 100;
    if (untyped > 0) {
      detail::noteUntypedAtoms(calc_, untyped);
      *notice_ = 1;
    }
    if ((*keyFlags_ & 7u) != 0) {
      // The method line says only "(with extensions)": name the atoms whose types MMFF94 lacks
      // (those made past the file's types).
      std::string atoms;
      for (std::int32_t i = 0; i < nAtoms_; ++i)
        if (atomType_[i] > types_.lastTypeInFile) (atoms += ' ') += atomLabel(calc_, i);
      if (!atoms.empty()) jobPrintf("WARNING: no MMFF94 type for%s; extension types used\n", atoms.c_str());
    }
    count -= untyped;
    if (count > 0) {
      if (calc_->verbosity > 1)
        jobPrintf("Notice: %d atoms are not in the orignal MMFF94 set\n\n", untyped + count);
    } else if ((count < 0 || untyped > 0) && calc_->verbosity > 1) {
      jobPrintf("\n");
    }
  }

  MmffTypeTable& types_;
  MmffTermTables& terms_;
  ParamFile* file_;
  const std::int32_t* atomNumber_;
  std::int32_t* atomType_;
  BondTable* table_;
  const double* coords_;
  double aromOopSum_;
  std::uint32_t* keyFlags_;
};

}  // namespace

std::int32_t fillMerck(MmffTypeTable& types, MmffTermTables& terms, const std::int32_t* nAtoms,
                       const std::int32_t* atomNumber, std::int32_t* atomType, BondTable* table,
                       const double* coords, double aromOopSum, std::uint32_t* keyFlags, std::int32_t* notice,
                       MmCalcData* calc) {
  MmffFill fill(types, terms, *nAtoms, atomNumber, atomType, table, coords, aromOopSum, keyFlags, notice,
                calc);
  return detail::runFill(fill);
}

}  // namespace qv::params

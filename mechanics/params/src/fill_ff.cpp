// Force-field selection and the fallback chain. Every attempt starts from the calculation record
// and connection table as they came in, so a fallback never sees what a failed typer changed.
#include "qv/params/fill_ff.h"

#include "fill_stages.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/x_defaults.h"
#include "qv/params/amber_params.h"
#include "qv/params/charmm_params.h"
#include "qv/params/generic_terms.h"
#include "qv/params/mmff_params.h"
#include "qv/params/sybyl_params.h"
#include "qv/typing/amber_typer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using qv::common::fileNames;
using qv::common::jobPrintf;
using qv::common::LogicalFileEntry;
using qv::common::parameterFolder;
using qv::mm::BondTable;
using qv::mm::ForceField;
using qv::mm::initGenericStretchTable;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_FFVARIANT;
using qv::mm::printLevel;
using qv::mm::RUN_BUILDER;
using qv::mm::RUN_EXTENDTYPES;
using qv::mm::traitsOf;

namespace qv::params {

namespace {

constexpr std::int32_t kNoSybylType = 32;

// Why a parameter file cannot be found, naming the folder it was looked for in; "" when it can.
// gone: the folder itself does not exist.
std::string missingFileLine(const char* logicalName, bool* gone) {
  *gone = false;
  if (detail::parameterFileReadable(logicalName)) return std::string();
  const char* file = logicalName;
  for (const LogicalFileEntry* e = fileNames; e->logicalName[0] != '\0'; ++e)
    if (std::strcmp(e->logicalName, logicalName) == 0) file = e->altName;
  const std::string folder = parameterFolder();
  struct stat st{};
  *gone = ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  return "The parameter folder " + folder + (*gone ? " does not exist." : std::string(" has no ") + file + ".");
}

// The default bond-length table of the SYBYL and X fields (room for 110 x 110, 86 x 86 used).
bool makeXBondTable(std::vector<double>& table) {
  try {
    table.assign(110 * 110, 0.0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate memory for X bond table\n");
    return false;
  }
  initGenericStretchTable(table.data());
  return true;
}

}  // namespace

std::int32_t defaultSybylType(std::int32_t z) {
  switch (z) {
    case 0: return 0;
    case 1: return 13;
    case 3: return 24;
    case 6: return 1;
    case 7: return 5;
    case 8: return 8;
    case 9: return 16;
    case 11: return 21;
    case 13: return 25;
    case 14: return 27;
    case 15: return 12;
    case 16: return 10;
    case 17: return 15;
    case 19: return 22;
    case 20: return 23;
    case 35: return 14;
    case 53: return 17;
    default: return kNoSybylType;
  }
}

std::int32_t check_free_standing(std::int32_t useSybyl, std::int32_t n, std::int32_t* hint, const std::int32_t* z) {
  bool anyZero = false;
  for (std::int32_t i = 0; i < n && !anyZero; ++i) anyZero = hint[i] == 0;
  if (!anyZero) return useSybyl;
  for (std::int32_t i = 0; i < n; ++i)
    if (hint[i] == 0) hint[i] = useSybyl ? defaultSybylType(z[i]) : -1;
  return useSybyl;
}

namespace {

// The force fields of the fallback chain and the codes that select them.
enum class Field { amber, mmff, charmm, sybyl, generic, mm4, none };

Field fieldOf(ForceField code) {
  if (traitsOf(code).amber) return Field::amber;
  if (traitsOf(code).mmff) return Field::mmff;
  if (code == ForceField::charmm) return Field::charmm;
  if (traitsOf(code).mm4) return Field::mm4;
  if (code == ForceField::sybyl) return Field::sybyl;
  if (code == ForceField::xOnly) return Field::generic;
  return Field::none;
}

// A step of the chain: where a field's typing or parameter failure goes on to when EXTEND allows.
struct ChainLink {
  Field field;
  const char* name;      // the field in the failure's reason, and its parameter file's logical name
  const char* nextLine;  // said when the chain goes on
  Field next;
  ForceField nextCode;    // the molecule's field from there on (a restarting link)
  bool restart;           // the next fill starts from the record as it came in
  bool builderOnly;       // outside the builder the failure ends the job whatever EXTEND says
};

constexpr ChainLink kChain[] = {
    {Field::amber, "AMBER", "Fatal Error in determining Merck Atom types. Trying MMFF94\n", Field::mmff,
     ForceField::mmff94, true, false},
    {Field::mmff, "MMFF94", "Fatal Error in determining Merck Atom types. Trying Sybyl\n", Field::sybyl,
     ForceField::sybyl, true, true},
    {Field::charmm, "CHARMM", "Fatal Error in determining Charmm Atom types. Trying Sybyl\n", Field::sybyl,
     ForceField::sybyl, true, false},
    {Field::sybyl, "SYBYL", "Fatal Error in determining Sybyl Atom types. Trying X\n", Field::generic,
     ForceField::sybyl, false, false},
};

const ChainLink& linkOf(Field field) {
  for (const ChainLink& link : kChain)
    if (link.field == field) return link;
  return kChain[0];  // not reached: every field but the generic one has a link
}

// One call of fillFF: the record as it came in, for a fallback to start from, and the failure.
class FallbackChain {
 public:
  FallbackChain(ForceFieldTables& tables, MmMolecule* mol, MmCalcData* calc, const double* coords,
                FillFailure* failure)
      : tables_(tables),
        mol_(mol),
        calc_(calc),
        coords_(coords),
        failure_(failure),
        pristine_(*calc),
        bonds_(calc->bondTable),
        pristineBonds_(bonds_ ? bonds_->words : std::vector<std::int32_t>{}),
        extend_((mol->runFlags & RUN_EXTENDTYPES) != 0) {}

  std::int32_t run(std::int32_t* extended) {
    const ForceField& code = mol_->opts.forceField;
    Field field = fieldOf(code);
    if (field == Field::mm4) {
      jobPrintf("\n\n ERROR: MM4 not implmented in this build\n");
      return 1;
    }
    for (;;) {
      if (field == Field::none) return done(extended, 0);
      std::int32_t notice = 0;
      std::string reason;
      const std::int32_t rc = fill(field, &notice, &reason);
      if (rc == 0) {
        // XONLY asked for the generic field itself: nothing was borrowed.
        if (!fellBackFrom_)
          return done(extended, field != Field::generic ? notice : code == ForceField::xOnly ? 0 : 1);
        // Another field's types stand in for the one asked for: said here and, through the
        // extension notice, on the method line, as for the atoms EXTEND types.
        if (printLevel(mol_->runFlags) != 0)
          jobPrintf("WARNING: %s failed for this molecule; %s types used\n", fellBackFrom_,
                    field == Field::generic ? "X" : linkOf(field).name);
        return done(extended, 1);
      }
      if (field == Field::generic) {
        if (rc == 12) return 12;
        reason_ = "The generic force field could not parameterize this molecule.";
        return fail(6);
      }
      if (rc != 6) return rc;
      const ChainLink& link = linkOf(field);
      // An installation without its parameter folder is broken, not a molecule the field cannot
      // take: the chain stops there rather than end in the generic field as if the run had its
      // parameters.
      bool folderGone = false;
      folder_ = missingFileLine(link.name, &folderGone);
      const std::string name = link.name;
      reason_ = !folder_.empty()  ? "Unable to find " + name + " parameter file."
                : !reason.empty() ? reason
                                  : name + " could not type or parameterize this molecule.";
      if (!extend_ || folderGone || (link.builderOnly && !(mol_->runFlags & RUN_BUILDER))) return fail(6);
      folder_.clear();
      if (!fellBackFrom_) fellBackFrom_ = link.name;
      jobPrintf("%s", link.nextLine);
      if (link.restart) restart(link.nextCode);
      if (field == Field::amber) {
        // The AMBER99 keyword set the variant bit, which the MMFF94 fill reads as MMFF94s: the line
        // above promises MMFF94.
        mol_->modelFlags &= ~MOD_FFVARIANT;
        calc_->modelFlags &= ~MOD_FFVARIANT;
      }
      field = link.next;
    }
  }

 private:
  // The fill entry of a field: 0, 6 (with the field's own reason when it has one), 12.
  std::int32_t fill(Field field, std::int32_t* notice, std::string* reason) {
    const std::int32_t n = mol_->atomCount;
    std::int32_t* types = calc_->atomTypes.data();
    switch (field) {
      case Field::amber: {
        const std::int32_t rc = fillAmber(tables_.mmff, tables_.amber, &n, calc_->elements, types, coords_,
                                          &mol_->runFlags, notice, calc_);
        if (tables_.amber.types.missingFile)
          *reason = "Unable to find AMBER parameter file.";
        else if (tables_.amber.types.badFile)
          *reason = "Bad paramater file, check installation.";
        return rc;
      }
      case Field::mmff:
        return fillMerck(tables_.mmff, tables_.mmffTerms, &n, calc_->elements, types, bonds_, coords_,
                         mol_->opts.aromOopSum, &mol_->runFlags, notice, calc_);
      case Field::charmm:
        return fillCharmm(tables_.mmff, tables_.charmm, &n, calc_->elements, types, coords_, &mol_->runFlags,
                          notice, calc_);
      case Field::sybyl:
        if (!xBondTable()) return 12;
        return fillSybyl(tables_.mmff, tables_.sybyl, xTable_.data(), &mol_->runFlags, coords_, notice, calc_,
                         reason);
      case Field::generic:
        if (!xBondTable()) return 12;
        return fillX(xTable_.data(), &mol_->runFlags, coords_, calc_,
                     mol_->opts.forceField == ForceField::xOnly ? &tables_.mmff : nullptr);
      default: return 0;
    }
  }

  // The default bond-length table of the SYBYL and X fields, made once.
  bool xBondTable() { return !xTable_.empty() || makeXBondTable(xTable_); }

  // Every attempt starts from the record and connection table as they came in.
  void restart(ForceField nextCode) {
    mol_->runFlags |= RUN_EXTENDTYPES;
    *calc_ = pristine_;
    calc_->runFlags |= RUN_EXTENDTYPES;
    if (bonds_) bonds_->words = pristineBonds_;
    mol_->opts.forceField = nextCode;
  }

  static std::int32_t done(std::int32_t* extended, std::int32_t value) {
    if (extended) *extended = value;
    return 0;
  }

  std::int32_t fail(std::int32_t rc) {
    if (!folder_.empty()) jobPrintf(" %s\n", folder_.c_str());
    if (failure_) {
      failure_->reason = reason_;
      failure_->forceField = mol_->opts.forceField;
      failure_->folder = folder_;
    }
    return rc;
  }

  ForceFieldTables& tables_;
  MmMolecule* mol_;
  MmCalcData* calc_;
  const double* coords_;
  FillFailure* failure_;
  const MmCalcData pristine_;
  BondTable* bonds_;
  const std::vector<std::int32_t> pristineBonds_;
  const bool extend_;
  std::vector<double> xTable_;
  std::string reason_, folder_;
  const char* fellBackFrom_ = nullptr;  // the field asked for, once the chain went past it
};

}  // namespace

std::int32_t fillFF(ForceFieldTables& tables, MmMolecule* mol, MmCalcData* calc, const double* coords,
                    std::int32_t* extended, FillFailure* failure) {
  // One owner's tables may be shared: the application types on a worker thread while a back end
  // may type on another.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  if (extended) *extended = 0;
  calc->nAtoms = mol->atomCount;
  try {
    calc->atomTypes.assign(static_cast<std::size_t>(mol->atomCount), 0);
  } catch (const std::bad_alloc&) {
    return 12;
  }
  FallbackChain chain(tables, mol, calc, coords, failure);
  return chain.run(extended);
}

}  // namespace qv::params

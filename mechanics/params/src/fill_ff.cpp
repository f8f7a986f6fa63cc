// Force-field selection and the fallback chain. Every attempt starts from the calculation record
// and connection table as they came in, so a fallback never sees what a failed typer changed.
#include "qv/params/fill_ff.h"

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
#include "qv/typing/sybyl_typer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using qv::common::fileNames;
using qv::common::jobPrintf;
using qv::common::LogicalFileEntry;
using qv::common::logicalFilePath;
using qv::common::parameterFolder;
using qv::mm::BondTable;
using qv::mm::FF_AMBER98;
using qv::mm::FF_CHARMM;
using qv::mm::FF_MM4EXT;
using qv::mm::FF_MMFF94;
using qv::mm::FF_MMFFUB;
using qv::mm::FF_NONE;
using qv::mm::FF_SYBYL;
using qv::mm::FF_XONLY;
using qv::mm::initGenericStretchTable;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;
using qv::mm::MOD_FFVARIANT;
using qv::mm::RUN_BUILDER;
using qv::mm::RUN_EXTENDTYPES;
using qv::typing::assignSybylTypes;

namespace qv::params {

namespace {

constexpr std::int32_t kNoSybylType = 32;

bool parameterFileReadable(const char* logicalName) {
  char path[2048] = {};
  std::int32_t length = 0;
  logicalFilePath(logicalName, path, &length, 0, 0);
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Why a parameter file cannot be found, naming the folder it was looked for in; "" when it can.
// gone: the folder itself does not exist.
std::string missingFileLine(const char* logicalName, bool* gone) {
  *gone = false;
  if (parameterFileReadable(logicalName)) return std::string();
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

std::int32_t fillSybyl(typing::MmffTypeTable& mmff, const double* xBondTable, std::uint32_t* keyFlags,
                       const double* coords, std::int32_t* notice, MmCalcData* calc, std::string* reason) {
  *notice = 0;
  const std::int32_t n = calc->nAtoms;
  try {
    calc->typeNames.assign(8 * static_cast<std::size_t>(n), 0);
    calc->partialCharges.assign(static_cast<std::size_t>(n), 0.0);  // SYBYL carries no charges
    calc->formalCharges.assign(static_cast<std::size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    return 12;
  }
  // An atom the typer leaves untyped still reaches the builders; only they can fail the fill.
  assignSybylTypes(mmff, &n, calc->elements, calc->bondTable, keyFlags, calc->atomTypes.data(),
                   calc->typeNames.data(), calc);
  if (calc->mol) {
    calc->elec14FactorUsed = calc->mol->elec14Factor < 0 ? 1.0 : calc->mol->elec14Factor;
    calc->vdw14FactorUsed = calc->mol->vdw14Factor < 0 ? 1.0 : calc->mol->vdw14Factor;
  }
  SybylFile file;
  std::int32_t rc = fSyb2(file, keyFlags, xBondTable, coords, notice, calc);
  if (rc != 0) {
    closeSybylFile(file);
    if (rc == 12) return 12;
    jobPrintf("Error in Determining Sybyl Bond terms\n");
    *reason = parameterFileReadable("SYBYL") ? "Bad SYBYL parameter file." : "Unable to find SYBYL parameter file.";
    return 6;
  }
  calc->nStretch = 0;
  std::int32_t angleNotice = 0, torsionNotice = 0;
  rc = fSyb3(file, keyFlags, coords, &angleNotice, calc);
  calc->nBend = calc->nLinear = calc->bendSlots = 0;
  if (rc == 0) rc = fSyb4(file, keyFlags, &torsionNotice, calc);
  closeSybylFile(file);
  if (rc == 12) return 12;
  if (rc != 0) {
    jobPrintf("Error finding parameters\n");
    *reason = "Bad SYBYL parameter file.";
    return 6;
  }
  *notice = *notice || angleNotice || torsionNotice ? 1 : 0;
  return 0;
}

std::int32_t fillFF(ForceFieldTables& tables, MmMolecule* mol, MmCalcData* calc, const double* coords,
                    std::int32_t* extended, FillFailure* failure) {
  // One owner's tables may be shared: the application types on a worker thread while a back end
  // may type on another.
  static std::mutex lock;
  const std::lock_guard<std::mutex> guard(lock);
  std::string reasonText;
  std::string* reason = &reasonText;
  std::int32_t& code = mol->opts.forceField;
  std::string folderText;
  auto fail = [&](std::int32_t rc) {
    if (!folderText.empty()) jobPrintf(" %s\n", folderText.c_str());
    if (failure) {
      failure->reason = reasonText;
      failure->forceField = code;
      failure->folder = folderText;
    }
    return rc;
  };
  // Whether the entry's parameter file cannot be found (the line for the failure is kept), and
  // whether that is because the parameter folder is gone: an installation without its folder
  // is broken, not a molecule the field cannot take, so the chain stops there rather than end in
  // the generic field as if the run had its parameters.
  bool folderGone = false;
  auto fileMissing = [&](const char* logicalName) {
    folderText = missingFileLine(logicalName, &folderGone);
    return !folderText.empty();
  };
  auto toNext = [&] { folderText.clear(); };
  if (extended) *extended = 0;
  std::int32_t notice = 0;
  const std::int32_t n = mol->atomCount;
  calc->nAtoms = n;
  try {
    calc->atomTypes.assign(static_cast<std::size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return 12;
  }
  const MmCalcData pristine = *calc;
  BondTable* bonds = calc->bondTable;
  const std::vector<std::int32_t> pristineBonds = bonds ? bonds->words : std::vector<std::int32_t>{};
  const bool extend = (mol->runFlags & RUN_EXTENDTYPES) != 0;
  auto fallBack = [&](const char* line, std::int32_t next) {
    jobPrintf("%s", line);
    mol->runFlags |= RUN_EXTENDTYPES;
    *calc = pristine;
    calc->runFlags |= RUN_EXTENDTYPES;
    if (bonds) bonds->words = pristineBonds;
    code = next;
  };
  auto done = [&](std::int32_t value) {
    if (extended) *extended = value;
    return 0;
  };

  if (code >= FF_AMBER98 && code <= 55) {
    const std::int32_t rc = fillAmber(tables.mmff, tables.amber, &n, calc->elements, calc->atomTypes.data(),
                                      coords, &mol->runFlags, &notice, calc);
    if (rc == 0) return done(notice);
    if (rc != 6) return rc;
    const bool missing = fileMissing("AMBER");
    reasonText = missing || tables.amber.types.missingFile ? "Unable to find AMBER parameter file."
                 : tables.amber.types.badFile              ? "Bad paramater file, check installation."
                                              : "AMBER could not type or parameterize this molecule.";
    if (!extend || folderGone) return fail(6);
    toNext();
    fallBack("Fatal Error in determining Merck Atom types. Trying MMFF94\n", FF_MMFF94);
    // The AMBER99 keyword set the variant bit, which the MMFF94 fill reads as MMFF94s: the line
    // above promises MMFF94.
    mol->modelFlags &= ~MOD_FFVARIANT;
    calc->modelFlags &= ~MOD_FFVARIANT;
  }
  if (code == FF_NONE || code == FF_MMFF94 || code == FF_MMFFUB) {
    const std::int32_t rc =
        fillMerck(tables.mmff, tables.mmffTerms, &n, calc->elements, calc->atomTypes.data(), bonds, coords,
                  mol->opts.aromOopSum, &mol->runFlags, &notice, calc);
    if (rc == 0) return done(notice);
    if (rc != 6) return rc;
    const bool missing = fileMissing("MMFF94");
    reasonText = missing ? "Unable to find MMFF94 parameter file." : "MMFF94 could not type or parameterize this molecule.";
    // Outside the builder a failed MMFF94 typing ends the job whatever EXTEND says.
    if (!(mol->runFlags & RUN_BUILDER) || !extend || folderGone) return fail(6);
    toNext();
    fallBack("Fatal Error in determining Merck Atom types. Trying Sybyl\n", FF_SYBYL);
  } else if (code == FF_CHARMM) {
    const std::int32_t rc = fillCharmm(tables.mmff, tables.charmm, &n, calc->elements, calc->atomTypes.data(),
                                       coords, &mol->runFlags, &notice, calc);
    if (rc == 0) return done(notice);
    if (rc != 6) return rc;
    const bool missing = fileMissing("CHARMM");
    reasonText = missing ? "Unable to find CHARMM parameter file." : "CHARMM could not type or parameterize this molecule.";
    if (!extend || folderGone) return fail(6);
    toNext();
    fallBack("Fatal Error in determining Charmm Atom types. Trying Sybyl\n", FF_SYBYL);
  } else if (code >= FF_MM4EXT && code <= 138) {
    jobPrintf("\n\n ERROR: MM4 not implmented in this build\n");
    return 1;
  }
  if (code != FF_SYBYL && code != FF_XONLY) return done(notice);

  std::vector<double> xTable;
  if (!makeXBondTable(xTable)) return 12;
  // The hints are the deck's: the defaults go into a copy, so a rebuild sees them unchanged.
  std::vector<std::int32_t> hints(static_cast<std::size_t>(n), 0);
  for (std::int32_t i = 0; i < n && calc->typeHints; ++i) hints[static_cast<std::size_t>(i)] = calc->typeHints[i];
  if (code == FF_SYBYL) {
    check_free_standing(1, n, hints.data(), calc->elements);
    const std::int32_t rc =
        fillSybyl(tables.mmff, xTable.data(), &mol->runFlags, coords, &notice, calc, reason);
    if (rc == 0) return done(notice);
    if (rc == 6) fileMissing("SYBYL");
    if (rc != 6 || !extend || folderGone) return fail(rc);
    toNext();
    jobPrintf("Fatal Error in determining Sybyl Atom types. Trying X\n");
  } else {
    // XONLY: the geometry codes come from the SYBYL types.
    calc->typeNames.assign(8 * static_cast<std::size_t>(n), 0);
    if (assignSybylTypes(tables.mmff, &n, calc->elements, bonds, &mol->runFlags, calc->atomTypes.data(),
                         calc->typeNames.data(), calc) == 12)
      return 12;
  }
  check_free_standing(0, n, hints.data(), calc->elements);
  if (fillX(xTable.data(), &mol->runFlags, coords, calc) != 0) {
    reasonText = "The generic force field could not parameterize this molecule.";
    return fail(6);
  }
  // XONLY asked for the generic field itself: nothing was borrowed.
  return done(code == FF_XONLY ? 0 : 1);
}

}  // namespace qv::params

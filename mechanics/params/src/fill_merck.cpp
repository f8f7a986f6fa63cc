// The MMFF94 fill entry: loads the caller's tables on its first fill, types the atoms and builds the terms.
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

std::int32_t fillMerck(MmffTypeTable& types, MmffTermTables& terms, const std::int32_t* nAtoms,
                       const std::int32_t* atomNumber, std::int32_t* atomType, BondTable* table,
                       const double* coords, double aromOopSum, std::uint32_t* keyFlags, std::int32_t* notice,
                       MmCalcData* calc) {
  ParamFile* file = &types.file;
  *notice = 0;
  MmMolecule* mol = calc->mol;
  if (file->loadState == 1 && !file->text) {
    // An earlier load failed part way: start again from the built-in state rather than read a dropped text.
    resetMerckTypes(types);
    file->loadState = 0;
  }
  if (file->loadState == 0) {
    file->loadState = 1;
    MmffRuleTables& rules = types.rules;
    const std::int32_t post = mol ? mol->opts.postSolvation : 0;
    if (readMmffTypeSections(types, rules.genTypeMap.data(), rules.hTypeMap.data(), *keyFlags,
                             calc->modelFlags, post) != 0) {
      jobPrintf("Error finding parameters\n");
      *notice = 1;
      closeFile(file);
      file->loadState = 0;
      return 6;
    }
  }
  if (mol) {
    calc->elec14FactorUsed = mol->elec14Factor < 0 ? 0.75 : mol->elec14Factor;
    calc->vdw14FactorUsed = mol->vdw14Factor < 0 ? 1.0 : mol->vdw14Factor;
  }
  try {
    calc->formalCharges.assign(static_cast<std::size_t>(*nAtoms), 0.0);
    calc->typeNames.assign(static_cast<std::size_t>(*nAtoms) * 8, 0);
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to create memory for Merck Charges\n");
    return 12;
  }
  const std::int32_t typed =
      assignMmffTypes(types, nAtoms, atomNumber, table, keyFlags, coords, &aromOopSum, atomType,
                      calc->typeNames.data(), calc->formalCharges.data(), calc);
  if (typed > 0) {
    jobPrintf("Error in assigning types\n");
    closeFile(file);
    if (file->loadState == 1) file->loadState = 0;
    return 6;
  }
  if (mol) matchIonToCharge(mol, *nAtoms, atomNumber, atomType, table, calc);
  // The term builders read the record: it carries the types, atoms and table typed here.
  if (calc->atomTypes.data() != atomType) calc->atomTypes.assign(atomType, atomType + *nAtoms);
  calc->nAtoms = *nAtoms;
  calc->bondTable = table;
  std::int32_t count = 0;
  for (std::int32_t i = 0; i < *nAtoms; ++i) count += atomType[i] > 100;
  const std::int32_t untyped = -typed;
  if (untyped > 0) {
    if (calc->verbosity > 1) jobPrintf("Notice: %d atoms are not found in current parameter set\n", untyped);
    *notice = 1;
  }
  if ((*keyFlags & 7u) != 0) {
    // The method line says only "(with extensions)": name the atoms whose types MMFF94 lacks
    // (those made past the file's types).
    std::string atoms;
    for (std::int32_t i = 0; i < *nAtoms; ++i)
      if (atomType[i] > types.lastTypeInFile) (atoms += ' ') += atomLabel(calc, i);
    if (!atoms.empty()) jobPrintf("WARNING: no MMFF94 type for%s; extension types used\n", atoms.c_str());
  }
  count -= untyped;
  if (count > 0) {
    if (calc->verbosity > 1) jobPrintf("Notice: %d atoms are not in the orignal MMFF94 set\n\n", untyped + count);
  } else if ((count < 0 || untyped > 0) && calc->verbosity > 1) {
    jobPrintf("\n");
  }
  if (calc->modelFlags & 0x4000000u) {
    closeFile(file);
    if (file->loadState == 1) file->loadState = 2;
    return 0;
  }
  // The stretch step's own code is returned (1 for a refused solvent model); the angle and
  // torsion steps fail with 6.
  std::int32_t rc = readMmffStretchSections(file, types.props, terms, keyFlags, calc);
  std::int32_t failure = rc;
  if (rc == 0) {
    rc = readMmffAngleSections(file, types.props, terms.angleTorsion, coords, keyFlags, calc);
    std::uint32_t opt = calc->modelFlags;
    if (rc == 0) rc = readMmffTorsionSections(file, types.props, terms.angleTorsion, keyFlags, &opt, calc);
    failure = 6;
  }
  if (rc != 0) {
    jobPrintf("Error finding parameters\n");
    closeFile(file);
    if (file->loadState == 1) file->loadState = 0;
    return failure;
  }
  closeFile(file);
  if (file->loadState == 1) file->loadState = 2;
  return 0;
}

}  // namespace qv::params

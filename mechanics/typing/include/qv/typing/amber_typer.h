// The AMBER force field's types: the parameter file params.AMBER99 (logical name AMBER) with its
// optional variant file, the type-name table, the per-type rows (charge, radius, well depth,
// polarisability), the built-in and file rules and the typer.
#pragma once

#include "qv/io/prop_dict.h"
#include "qv/typing/field_tables.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::typing {

// Section kinds of the AMBER file: those of SectionKind up to SEC_VDWALIAS.
inline constexpr int kAmberSectionKinds = SEC_VDWALIAS + 1;

// The main and variant files, each read whole and closed at once, with their section index; the
// texts are dropped when a fill ends.
struct AmberParamFile {
  std::shared_ptr<const std::string> texts[2];
  long positions[kAmberSectionKinds][kSectionsPerKind] = {};
  std::int32_t fileOf[kAmberSectionKinds][kSectionsPerKind] = {};  // 0 main file, 1 variant file
  std::int32_t sectionCount[kAmberSectionKinds] = {};
  std::int32_t lineCount[kAmberSectionKinds] = {};  // [0]: lines outside any section
  std::int32_t loadState = 0;             // 0 not loaded, 1 loading, 2 loaded
};

inline constexpr int kAmberRuleRows = 400, kAmberHRows = 50, kAmberTypeRows = 303;
inline constexpr std::int32_t kAmberWildcard = -999, kAmberLonePair = 10;

struct AmberTables : FieldTypeTables<AmberParamFile> {
  std::vector<TypeProps>
      aPropsA;  // per type: formalCharge = charge, A = R*, G = epsilon, work = polarisability
  std::int32_t finalBlockStart = 0;
  std::int32_t lastType = 0;  // highest type number the file's names were given
  bool badFile = false;      // the last fill failed on the files themselves, not on the molecule
  bool missingFile = false;  // ... because one would not open (the variant file, say)
};

// The tables with the built-in rules alone, before any file is read.
AmberTables builtInAmberTables();

// Opens the main (and variant) file, indexes their sections, registers the type names, appends
// the SYMB and HDEF rules and fills the per-type rows; then applies ADJUST_FF of propDict. 0, 6
// (file, path or line rejected), 12 (memory). The files' texts stay in tables' file.
std::int32_t readAmberTypeSections(AmberTables& tables, std::uint32_t keyFlags, std::uint32_t optFlags,
                                   const io::PropEntry* propDict, const char* amberKeyText);
// Up to four type names from the start of text ('-' or blanks between them) looked up in dict;
// t2..t4 may be null. Returns how many were stored; *pos is the index behind the last one read.
std::int32_t parseAmberTypes(const char* text, const TypeNameTable* dict, std::int32_t* t1, std::int32_t* t2,
                             std::int32_t* t3, std::int32_t* t4, std::int32_t* pos);
// Forgets the type names (the next load registers them again).
void freeAmberb0(AmberTables& tables);
// Drops the texts of the record.
void closeAmberFiles(AmberParamFile* file);
// Whether a variant name may stand for part of a file name: 1 to 8 letters or digits.
bool amberVariantNameOk(const char* text);

// Types every atom: 0 every atom by a rule, -n n atoms took X types (type 0, the X rule's name),
// 12 memory or a failed eta bond, other positive values from the ring finder. New X types go
// into mmff.
std::int32_t assignAmberTypes(MmffTypeTable& mmff, AmberTables& tables, const std::int32_t* nAtoms,
                              const std::int32_t* atomNumber, mm::BondTable* table,
                              const std::uint32_t* keyFlags, const double* coords, std::int32_t* atomType,
                              char* atomTypeName, double* atomChargeFF, mm::MmCalcData* calc);

}  // namespace qv::typing

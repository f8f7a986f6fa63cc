// The property dictionary: named results of a back end (numbers, texts, per-atom arrays, matrices,
// tagged tables, sparse atom-pair tables, vibrational modes) collected before they are written to
// the property archive. A dictionary is a singly linked list of PropEntry records owned through
// its first entry; names are looked up without regard to case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::io {

struct PropEntry {
  char name[80] = {};      // at most 79 characters
  std::int32_t count = 0;  // rows
  std::int32_t columns = 1;
  std::int32_t cls = 0;    // class, table below
  std::int32_t atoms = 0;  // sparse classes: number of atoms
  double value = 0.0;      // class 1
  std::vector<double> values;       // rows x columns, row by row
  std::string text;                 // classes 5 and 6
  std::vector<std::string> labels;  // 7, 8, 9, 11: rows x columns; 10, 21: one per row
  std::vector<std::int32_t> rowStart;  // sparse: first pair of each atom (0-based), then the pair count
  std::vector<std::int32_t> partner;   // sparse: 0-based partner atom of each pair
  std::unique_ptr<PropEntry> next;
  std::int32_t byAtom = 0;  // 1 when the rows are the atoms
  std::int32_t flags = 0;   // kPropSparse, kPropTagged
  char qualifier[8] = {};

  PropEntry() = default;
  PropEntry(const PropEntry&) = delete;
  PropEntry& operator=(const PropEntry&) = delete;
  ~PropEntry();  // unlinks the rest of the list without recursion
};

// Classes: 1 one number, 2 numbers by atom, 3 numbers of atom pairs (sparse), 4 array of numbers,
// 5 one text of a numeric kind, 6 one text, 7 texts by atom, 8 array of texts, 9 texts of atom
// pairs (sparse, reader only), 10 tagged numbers, 11 tagged texts, 20 plain block of numbers (older
// records), 21 vibrational modes. Adders also take 77 and 78: texts of `columns` characters in one
// block, stored as class 7 or 8 with one column.
inline constexpr std::int32_t kPropSparse = 1;
inline constexpr std::int32_t kPropTagged = 2;

using PropDict = std::unique_ptr<PropEntry>;  // first entry of a dictionary (empty: null)

// The back end's property archive as the job holds it: the dictionary with what the archive's
// reading and writing keep beside it.
struct PropertyArchive {
  PropDict entries;
  std::int32_t adds = 0;         // adds since start; the archive is rewritten only when not 0
  std::string firstLine;         // first line of the archive as loaded (with its newline), or empty
  std::int32_t byAtomRows = -1;  // rows of by-atom records; -1 until the reader learns it
  double originalAtomCount = 0.0;  // what a look-up of ORIGINAL_ATOM_COUNT points at when no entry has it
};
extern PropertyArchive globalProperties;  // the back end's

// ---- adding (labelSource: fixed-width block of labelWidth characters when labelWidth > 0; for
// classes 77/78 a block of `columns`-character texts; for 3, 7, 8, 11 an array of const char*;
// else one NUL-terminated text)
void addFixedPropertyTo(PropDict* dict, const char* name, const std::int32_t* count,
                        const std::int32_t* columns, const std::int32_t* cls, const double* values,
                        const void* labelSource, std::int32_t nameWidth, std::int32_t labelWidth);
void addFixedProperty(const char* name, const std::int32_t* count, const std::int32_t* columns,
                      const std::int32_t* cls, const double* values, const void* labelSource,
                      std::int32_t nameWidth, std::int32_t labelWidth);
void addProperty(const char* name, std::int32_t count, std::int32_t columns, std::int32_t cls,
                 const double* values, const void* labelSource);
void addPropertyTo(const char* name, std::int32_t count, std::int32_t columns, std::int32_t cls,
                   const double* values, const void* labelSource, PropDict* dict);
void addToPropArc(PropDict* dict, const char* name, std::int32_t count, std::int32_t columns,
                  std::int32_t cls, const double* values, const void* labelSource);
void addVibrationProperty(const char* name, const std::int32_t* modes,
                          const std::int32_t* displacementsPerMode, const double* displacements,
                          const double* frequencies, const char* labels, std::int32_t nameWidth,
                          std::int32_t labelWidth);
// The off-diagonal elements of an atoms x atoms matrix (column by column) above threshold.
void addAtomPairProperty(const char* name, const double* matrix, const std::int32_t* atoms,
                         const double* threshold, const std::int32_t* format, std::int32_t nameWidth);
void appendPropArray(const char* name, double number, const PropEntry* first);
// 1 when an entry of that name has another class or column count (left unchanged), else 0.
int appendPropRow(const char* name, std::int32_t columns, const double* numbers, PropDict* dict);

// ---- getting (first == nullptr: the global dictionary; rows, columns, sub 1-based)
const PropEntry* globalPropDict();
const PropEntry* findProp(const char* name, const PropEntry* first);
std::int32_t propGetCount(const char* name, std::int32_t* isText, std::int32_t* columns,
                          std::int32_t* cls, const PropEntry* first);
// A const double* or, with isText set to 1, a const char*; null when missing or out of range.
const void* propDGetValue(const char* name, std::int32_t* isText, std::int32_t row, std::int32_t column,
                          std::int32_t sub, const PropEntry* first);
double propDGetDouble(const char* name, std::int32_t row, std::int32_t column, std::int32_t sub,
                      const PropEntry* first);
double fixedPropertyReal(const char* name, const std::int32_t* row, const std::int32_t* column,
                         const std::int32_t* sub, std::int32_t nameWidth);
void fixedPropertyText(const char* name, const std::int32_t* row, const std::int32_t* column,
                       const std::int32_t* sub, char* buffer, std::int32_t* outLength, std::int32_t nameWidth,
                       std::int32_t bufferWidth);
int propDGetTaggedVal(const char* name, const char* tag, std::int32_t column, double* number,
                      std::string* text, const PropEntry* first);

// ---- removing
void freePropertyEntry(std::unique_ptr<PropEntry> entry);
void deleteProp(const PropEntry* entry, PropDict* dict);
void deleteDprop(const char* name, PropDict* dict);
void deletePropDict(PropDict* dict);

}  // namespace qv::io

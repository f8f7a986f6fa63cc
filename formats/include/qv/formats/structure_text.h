// The structure text: atoms with their coordinates, then keyword sections for the model state
// (open valences, frozen atoms, labels, isotopes, display models, residues, types and bonds,
// ligand points, constraints, folds, reaction arrows, object groups, planes and points,
// fractional charges) and the property input; the molecule part of every INPUT section.
#pragma once

#include <functional>
#include <string>

#include "qv/molecule/molecule.h"
#include "qv/textbuf/stringbuf.h"

namespace qv::formats {

// Reader status codes.
inline constexpr int kTextEnded = 404, kTextLineTooLong = 411, kTextBadAtomLine = 412;
// An atom line whose coordinate reads as a number that is not finite ("nan", "inf"): the text is
// refused (the same code and words as the file readers' kErrBadCoordinate).
inline constexpr int kTextBadCoordinate = 416;

// What the structure text carries for layers above the model: the property input (composed
// from the calculation set-up) and the conformer-search word of the folds section.
struct StructureTextHooks {
  std::function<int(molecule::MoleculeRecord*, std::string& propin)> composePropin;       // 0 or an error
  std::function<void(molecule::MoleculeRecord*, const std::string& lines)>
      readPropin;  // the lines and "ENDPROPIN"
  std::function<std::string(const molecule::MoleculeRecord*)> conformerWord;
  std::function<void(molecule::MoleculeRecord*, const std::string&)> setConformerWord;
};
StructureTextHooks& structureTextHooks();

// Appends the structure text of the structure (of its molecule); full adds LABELTYPE and ALIGN.
// 0 or the text buffer's error.
int SaveStructure(textbuf::QVStringBuf** out, molecule::StructureRecord* structure, int full);
// Appends the text's atoms to the structure: 0, 404 (no line, or the text ends inside a section),
// 411 (a line longer than 1023 characters), 412 (an atoms line that does not scan), 416 (an atoms
// line with a coordinate that is not finite; badLine, when given, gets its number in the text).
int ReadRawStructure(const char* text, molecule::StructureRecord* structure, int* bondsRead, int* badLine = nullptr);
// ReadRawStructure, then unique labels and radii.
int ReadStructure(const char* text, molecule::StructureRecord* structure, int* bondsRead, int* badLine = nullptr);
int ReadStructureNoUniqueLabels(const char* text, molecule::StructureRecord* structure);

}  // namespace qv::formats

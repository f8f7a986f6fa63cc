// The deck of a step of an engine over an outside program, read with the ab initio back end's deck
// routines: option words, title, charge and multiplicity, the atoms (the previous archive's
// geometry when there is one), the frozen atoms and the solvent of the property input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/io/deck_words.h"

namespace qv::engines::common {

struct EngineDeck {
  std::vector<io::OptionWord> words;
  int wordCount = 0;
  std::string title;
  int charge = 0, multiplicity = 1;
  int natoms = 0;
  std::vector<std::int32_t> z;
  std::vector<double> angstrom;  // 3 per atom
  std::vector<bool> free;        // false for a frozen atom
  // The deck's atom lines (dummies included) and each one's atom (from 1; -1 for a dummy).
  int inputAtoms = 0;
  std::vector<std::int32_t> inputMap;
  bool fromArchive = false;
  std::string propertySolvent;   // SOLVENT= of the property input, empty without one
  std::string symbol(int atom) const;
};

// Reads the deck at path; false with the reason when the file cannot be read. Bad deck lines stop
// the job through jobStop with their message, as in the ab initio back end.
bool readEngineDeck(const std::string& path, EngineDeck& deck, std::string& problem);

// Why the charge and multiplicity cannot be, or empty.
std::string multiplicityProblem(const EngineDeck& deck);

// SOLVENT= among the words of property-input lines ("SOLVENT=X", "SOLVENT= X", "SOLVENT =X",
// with an optional PROP: or P: in front), empty without one.
std::string solventOf(const std::vector<std::string>& lines);

}  // namespace qv::engines::common

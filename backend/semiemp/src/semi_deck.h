// The deck of a semi-empirical step (the engines' shared deck reader) and the exponents the guess
// reads for a method.
#pragma once

#include <string>

#include "qv/engines/common/engine_deck.h"
#include "semi_results.h"

namespace qv::semiemp {

using SemiDeck = engines::common::EngineDeck;
using engines::common::multiplicityProblem;
using engines::common::solventOf;
inline bool readSemiDeck(const std::string& path, SemiDeck& deck, std::string& problem) {
  return engines::common::readEngineDeck(path, deck, problem);
}

// The exponents the guess reads for an archive of this method (MNDO, PM3, AM1, MNDOD: the
// parameter files, MNDOD after MNDO); false for another method or an unreadable file.
bool installedExponents(const std::string& method, ValenceExponents& out);

}  // namespace qv::semiemp

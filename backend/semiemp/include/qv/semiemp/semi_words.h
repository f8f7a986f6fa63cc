// Why a job's line would be refused for the words its semi-empirical step reads, for the check
// before a molecule's first step.
#pragma once

#include <string>
#include <vector>

#include "qv/io/deck_words.h"

namespace qv::semiemp {

// The step's own refusal (a method or request this installation does not run) or
// "Unrecognizable keyword: X" for a word that no step knows; "" when the line runs.
std::string semiWordRefusal(const std::vector<io::OptionWord>& words);

}  // namespace qv::semiemp

// The keyword-word tests the set-up and the property input use: the suite's one copy, shared
// with the back ends.
#pragma once

#include "qv/keywords/keyword_words.h"

namespace qv::molecule {

using qv::keywords::IsProp;
using qv::keywords::IsWordGraph;
using qv::keywords::ListProp;

}  // namespace qv::molecule

// The property lines of a job: keyword/value pairs collected from the deck's property section
// and turned into the stage records, with the isotope mass number of every atom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/property/prop_settings.h"
#include "qv/property/prop_stop.h"

namespace qv::property {

struct PropKeyword {
  std::string key;    // upper case, at most 30 characters
  std::string value;  // empty when the keyword had no value
};

// Collects the keywords of the lines (at most 100 entries; a 101st, or a keyword whose value is
// missing, prints why and stops with status 1).
std::vector<PropKeyword> readpropline(const std::vector<std::string>& lines);

// What propkeywords writes beside the records: isotope mass numbers by atom (0 the default
// isotope) and the symmetry threshold of the run (left as it is unless SYMTHRESH > 0).
struct PropKeywordTargets {
  std::vector<std::int32_t> isotopes;   // sized to the maximum atom count
  std::vector<std::int32_t> atomMap;    // input atom line (from 1) -> atom (from 1), 0 for a dummy line
  double symThreshold = 0.0;
  std::int32_t maxAtoms = 0;
  std::int32_t natoms = -1;  // the molecule's atoms, for the charge fit's default (-1: maxAtoms)
};

// The records' defaults, then the keywords in order, each through its registry row; a bad value
// prints its message and stops with status 1.
PropSettings propkeywords(const std::vector<PropKeyword>& list, PropKeywordTargets& targets);

// The value conversions of the keyword table (a failure prints and stops with status 1).
double getrealpar(const std::string& value);
std::int32_t getintpar(const std::string& value);

// The list as KEY=VALUE strings (WT values closed by "~"), as stored in PROP_KEYWORDS.
std::vector<std::string> keywordStrings(const std::vector<PropKeyword>& list);

}  // namespace qv::property

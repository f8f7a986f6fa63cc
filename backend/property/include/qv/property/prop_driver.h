// The properties back end's run: the input deck's keywords and property section, the archive,
// and the analyses in their fixed order; results go to the global property dictionary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/property/job_archive.h"
#include "qv/property/prop_keywords.h"
#include "qv/property/prop_options.h"

namespace qv::property {

// What the input deck gives: its keyword line's settings, atom labels by input line, the map from
// input line to atom (0 for a dummy), and the property section (upper-cased, without its end line).
struct PropDeck {
  std::vector<std::string> lines;  // the deck as read
  std::string keywords;            // the keyword lines, continuation lines joined
  std::vector<std::string> labels;
  std::vector<std::int32_t> atomMap;
  std::int32_t atoms = 0;
  bool hasPropSection = false;
  std::vector<std::string> propLines;
};
PropDeck readPropDeck(const std::vector<std::string>& lines);

// The whole run on deck and archive text already read; stops through PropStop.
void propdriver(const PropDeck& deck, JobArchive& archive);

}  // namespace qv::property

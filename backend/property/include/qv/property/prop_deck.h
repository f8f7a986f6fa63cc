// The properties back end's input deck: keyword lines, atom labels and the property section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace qv::property

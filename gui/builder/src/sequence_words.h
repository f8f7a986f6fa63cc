// The typed sequences of the residue adders: words between blanks, dashes, commas and line ends.
#pragma once

#include <string>

namespace qv::builder {

// Reads text into word character by character and calls take() at every separator and at the
// end (word may then be empty; take clears what it used). False as soon as take refuses.
template <class Take>
bool takeSequenceWords(const std::string& text, std::string& word, Take take) {
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '\n' || c == '\t' || c == ',' || c == '\r') {
      if (!take()) return false;
    } else {
      word += c;
    }
  }
  return take();
}

}  // namespace qv::builder

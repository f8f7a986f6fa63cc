// The input deck of the properties back end: keyword lines (continuation lines joined), the atom
// labels, the input-line-to-atom map and the property section.
#include "qv/property/prop_deck.h"

#include <cctype>
#include <sstream>

namespace qv::property {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string firstWord(const std::string& s) {
  std::istringstream in(s);
  std::string w;
  in >> w;
  return w;
}
bool isDummy(const std::string& symbol) {
  const std::string s = upper(symbol);
  return s == "X" || s == "XX" || s == "DU" || s == "0" || s == "BQ" || s == "-1";
}

}  // namespace

PropDeck readPropDeck(const std::vector<std::string>& lines) {
  PropDeck d;
  d.lines = lines;
  // Keyword lines: one beginning "C " (or "c ") is followed by another, as the conformer program
  // writes a long keyword text into its sub-jobs' decks. Then the title and the charge line.
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const bool continued = l.size() >= 2 && (l[0] == 'C' || l[0] == 'c') && l[1] == ' ';
    d.keywords += (d.keywords.empty() ? "" : " ") + upper(continued ? l.substr(2) : l);
    if (!continued) break;
  }
  i += 3;
  for (; i < lines.size(); ++i) {
    const std::string w = upper(firstWord(lines[i]));
    if (w.empty()) continue;
    if (w == "ENDCART" || w == "ENDJOB" || w.rfind("BEGINPRO", 0) == 0) break;
    d.labels.push_back(firstWord(lines[i]).substr(0, 8));
    d.atomMap.push_back(isDummy(w) ? 0 : ++d.atoms);
  }
  for (; i < lines.size(); ++i)
    if (lines[i].rfind("BEGINPRO", 0) == 0 || upper(lines[i]).rfind("BEGINPRO", 0) == 0) {
      d.hasPropSection = true;
      for (++i; i < lines.size(); ++i) {
        std::string l = upper(lines[i]).substr(0, 80);
        const std::string w = firstWord(l);
        if (w.size() > 5 && (w.rfind("ENDJOB", 0) == 0 || w.rfind("ENDPROP", 0) == 0)) break;
        d.propLines.push_back(l);
      }
      break;
    }
  return d;
}

}  // namespace qv::property

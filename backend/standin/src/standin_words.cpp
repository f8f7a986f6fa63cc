/*
 * Reduces the keyword lines of a deck to a short phrase naming the method and the job. The lines
 * are first split into upper-case words; a table then picks the job kind, and the first word that
 * is neither a kind nor an assignment such as PRINTLEV=1 is the method. Without a method the
 * engine's description takes its place.
 */
#include "qv/standin/standin_words.h"

#include <cctype>

namespace qv::standin {

namespace {

// Reading stops after the first line unless that line begins with a lone C, which is dropped and
// lets the next line in. This keeps title and atom lines out of the words.
std::vector<std::string> keywordWords(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string u = lines[n];
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t i = 0;
    bool first = true, continues = false;
    while (i < u.size()) {
      while (i < u.size() && (u[i] == ' ' || u[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < u.size() && u[j] != ' ' && u[j] != '\t') ++j;
      if (j > i) {
        const std::string w = u.substr(i, j - i);
        if (first && w == "C") continues = true;
        else words.push_back(w);
        first = false;
      }
      i = j;
    }
    if (!continues) break;
  }
  return words;
}

}  // namespace

std::string standinRequest(const std::string& engine, const std::vector<std::string>& lines) {
  const std::vector<std::string> words = keywordWords(lines);
  // Job kinds in the order a user names them; the first method-like word names the method.
  static const char* const kinds[][2] = {{"FREQ", "frequencies"}, {"NMR", "NMR shifts"},
                                         {"UVVIS", "UV/visible spectra"}, {"IRC", "reaction paths"},
                                         {"TSOPT", "transition-state searches"}, {"OPT", "optimisations"},
                                         {"SOPT", "single points"}};
  std::string kind;
  for (const auto& k : kinds) {
    for (const std::string& w : words)
      if (w == k[0]) kind = k[1];
    // Table order decides, not word order: SOPT HF 3-21G FREQ is frequencies because FREQ is tried
    // before SOPT.
    if (!kind.empty()) break;
  }
  std::string method;
  for (const std::string& w : words) {
    bool kindWord = w.find('=') != std::string::npos;
    for (const auto& k : kinds) kindWord = kindWord || w == k[0];
    if (kindWord) continue;
    method = w;
    break;
  }
  if (method.empty()) return kind.empty() ? engine : engine + ": " + kind;
  std::string text = method + " " + (kind.empty() ? std::string("calculations") : kind);
  return text;
}

}  // namespace qv::standin

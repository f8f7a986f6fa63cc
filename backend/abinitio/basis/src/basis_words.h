// Words and numbers of a text line, as the deck reader splits and converts them: words are runs of
// characters bounded by blanks and commas (a carriage return ends a word), within 80 columns.
#pragma once

#include <string>
#include <string_view>

namespace qv::basis {

// Next word from column col (1-based, updated); false when the line has no more words.
bool nextWord(std::string_view line, int& col, std::string& word);
// Integer and real values of a word; a word that is not a number ends the job (status 1) with the
// deck reader's message.
int wordToInt(const std::string& word);
double wordToReal(const std::string& word);

}  // namespace qv::basis

// The deck words of the back ends, each declared once: its stage, its type, what it writes into the
// deck's settings, its default, its other spellings and a one-line description. The option parser
// finds a spelling here and applies its row; the keyword reference of the README is printed from
// this table (qv_keyword_reference).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::io {

struct DeckSettings;
namespace keyopts {
struct Parser;
}

// The stage that reads a word; job: the run as a whole (run type, units, printing, checks);
// gradient: no word of its own, the SCF of a gradient run gives CONVERGE its default.
enum class KeywordStage : std::uint8_t {
  scf,
  gradient,
  optimiser,
  frequencies,
  mp2,
  qmmm,
  memory,
  archive,
  symmetry,
  basis,
  job
};
enum class KeywordType : std::uint8_t {
  flag,     // no value
  integer,  // a whole number
  real,     // a number, or a symbolic value of the deck
  choice,   // one of the named values of its description
};

// What a word changes when the option parser meets it.
enum class KeywordEffect : std::uint8_t {
  option,       // members of DeckSettings
  runType,      // the run type (energy, gradient, optimisation)
  basisName,    // the basis name
  memoryBytes,  // DeckSettings::memoryBytes
  keepFiles,    // the job's work files are kept
  none,         // accepted and left without effect (a stage before this reader may take it)
};

struct Keyword {
  std::string_view name;  // as the option table spells it
  KeywordStage stage;
  KeywordType type;
  KeywordEffect effect;
  // Writes the word's value where it goes (the settings' members, the run type, the basis name),
  // after checking it; null when the word has no effect.
  void (*apply)(keyopts::Parser&);
  std::string_view defaultValue;  // what runs when the deck does not say; "" when nothing does
  std::array<std::string_view, 3> aliases;  // other spellings with the same effect, "" unused
  std::string_view doc;
};

// Every spelling of the option table, each declared once: grouped by stage in the order of
// KeywordStage, each stage in the order of the option table.
std::span<const Keyword> keywordRegistry();
// The word one spelling (a name or an alias, as the option table spells it) belongs to, or null
// when the option table does not have it.
const Keyword* findKeyword(std::string_view spelling);

std::string_view stageName(KeywordStage stage);
std::string_view typeName(KeywordType type);
// A declared word's default as a number (its defaultValue read as one; 0 when it is not a number).
double keywordDefault(std::string_view name);
// The default a stage gives a word in place of its own (CONVERGE for a gradient and before an MP2
// energy), or the word's own where the stage gives none.
double keywordDefault(std::string_view name, KeywordStage stage);

// The settings of a deck without keywords: zeros, but where a word's 0 is a setting of its own the
// declared default (scfKind 2, by the multiplicity; scfAlgorithm -1, the dispatcher's choice;
// PRINTLEV 1, NORMAL; archiveMode 1, an archive without the cycle log).
DeckSettings declaredDefaults();

// The registry as the README's keyword reference: one Markdown table row per word.
std::string keywordReference();

}  // namespace qv::io

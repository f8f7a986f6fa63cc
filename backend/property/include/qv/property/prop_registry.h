// The words of the property section, each declared once: the stage that reads it, its type, what
// it writes into the stage records, its default, its other spellings and a one-line description.
// The keyword reader (propkeywords) resolves a spelling here and applies its row; the property
// README's keyword table is printed from this table (qv_prop_keyword_reference, scripts/keywords).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qv/io/keyword_registry.h"

namespace qv::property {

// What a row's apply works on: the records, the reader's targets and the word's value
// (prop_apply.h).
struct PropApply;

// The record of the run's settings a word ends up in (prop_settings.h); run: the step as a whole.
enum class PropStage : std::uint8_t {
  run,
  symmetry,
  orbitals,
  geometry,
  masses,
  populations,
  chargeFit,
  descriptors,
  frequencies,
  thermo,
  solvation,
};

struct PropWord {
  // As the deck spells it; the reader compares its first 12 characters.
  std::string_view name;
  PropStage stage;
  io::KeywordType type;
  // Checks the word's value and writes it where it goes in the stage records (or the reader's
  // targets: WT, SYMTHRESH); null for a word accepted without effect.
  void (*apply)(PropApply&);
  std::string_view defaultValue;            // what runs without the word; "" when nothing does
  std::array<std::string_view, 3> aliases;  // other spellings with the same effect, "" unused
  std::string_view doc;
};

// Every word of the property section, grouped by stage in the order of PropStage.
std::span<const PropWord> propRegistry();
// The word a spelling (name or alias, compared on its first 12 characters) belongs to, or null.
const PropWord* findPropWord(std::string_view spelling);
std::string_view propStageName(PropStage stage);
// A declared word's default as a number (0 when it has none or a named one).
double propKeywordDefault(std::string_view name);

// The charge fit runs by default on molecules of up to this many atoms (ELCHARGE -999 above).
inline constexpr std::int32_t kChargeFitAtomLimit = 100;

// The registry as the property README's keyword table: one Markdown row per word.
std::string propKeywordReference();

}  // namespace qv::property

// The words of the property section, each declared once: the stage that reads it, its type, the
// option slots it writes, its default, its other spellings and a one-line description. The keyword
// reader (propkeywords) resolves a spelling here before it applies the word and takes the slot
// defaults from here; the property README's keyword table is printed from this table
// (qv_prop_keyword_reference, scripts/keywords).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qv/io/keyword_registry.h"

namespace qv::property {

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
  // The integer and real option slots it writes (popt::, ropt::), 0 for none; a word may set
  // further slots as its description says.
  std::int32_t slot;
  std::int32_t realSlot;
  std::string_view defaultValue;            // what runs without the word; "" when nothing does
  std::array<std::string_view, 3> aliases;  // other spellings with the same effect, "" unused
  std::string_view doc;
};

// Every word of the property section, grouped by stage in the order of PropStage.
std::span<const PropWord> propRegistry();
// The word a spelling (name or alias, compared on its first 12 characters) belongs to, or null.
const PropWord* findPropWord(std::string_view spelling);
std::string_view propStageName(PropStage stage);

// The values the reader stores in the option slots before it applies the words (every other real
// slot 0; every other integer slot stays as the caller gave it). ELCHARGE has its own rule: 1, or
// -999 above 100 atoms.
struct PropIntegerDefault {
  std::int32_t slot;
  std::int32_t value;
};
struct PropRealDefault {
  std::int32_t slot;
  double value;
};
std::span<const PropIntegerDefault> propIntegerDefaults();
std::span<const PropRealDefault> propRealDefaults();
inline constexpr std::int32_t kChargeFitAtomLimit = 100;

// The registry as the property README's keyword table: one Markdown row per word.
std::string propKeywordReference();

}  // namespace qv::property

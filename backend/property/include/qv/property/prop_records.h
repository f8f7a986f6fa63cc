// Reuse of a previous property archive: entries whose inputs are unchanged are kept and their
// computations switched off; the others are dropped so that this run writes them anew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/property/prop_settings.h"

namespace qv::property {

// The computation a kept entry switches off (codes 1 and 2).
enum class ReuseSwitch : std::uint8_t { none, printCoordinates, mulliken, natural, qsar };
struct ReuseRow {
  const char* name;
  std::int32_t mask;
  // 0 keep; -1 keep when its group was found; -10.. special; 1 a switch at 1 goes off (its group
  // found), one at 2 keeps the entry only after its group; 2 the switch goes off
  std::int32_t code;
  ReuseSwitch target = ReuseSwitch::none;
};
// The table, in its order.
const std::vector<ReuseRow>& propReuseTable();

// Walks the global dictionary (already loaded), keeping or deleting the entries of the table and
// switching off the computations they make unnecessary. isotopes: mass number by atom (0 default).
void chkisotopes(PropSettings& settings, const std::vector<std::int32_t>& isotopes,
                 bool dftWavefunction = false);
// PROP_ISOTOPES: one row (atom, mass number) per atom with an isotope.
void saveisotopes(const std::vector<std::int32_t>& isotopes);
// chkisotopes, PROP_KEYWORDS (the keyword strings, or the value 0 without any), saveisotopes.
void chkproparc(PropSettings& settings, const std::vector<std::string>& keywords,
                const std::vector<std::int32_t>& isotopes);
// ESPCHARGES from MM_CHARGE when a job without a wave function has only the latter.
void mmcharges2esp(std::int32_t natoms);

}  // namespace qv::property

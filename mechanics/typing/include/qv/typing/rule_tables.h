// The MMFF94 typing rule tables: built in, extended by the parameter file (general and hydrogen
// rules, aromatic descriptors) and by the X types made during typing. Each owner of a type table
// has its own (builtInMmffRules gives the built-in state); typing runs one molecule at a time.
#pragma once

#include "qv/typing/type_rules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::typing {

struct AromDescriptor {
  char pattern[12] = {};
  TypeRule rule;
  std::int32_t element = 0, ringSize = -1, position = 0, cation = 0, anion = 0, extra = 0;
};

inline constexpr int kHydrogenRuleRows = 50, kXTypeRows = 112, kMaxXTypes = 110, kAromRows = 100;

struct MmffRuleTables {
  std::vector<TypeRule> genTypeMap, hTypeMap, hoTypeMap, stCrings, st1, st2, st3, st4, st5, st6, st7, st8, st9,
      CGDp, NGDp, CNNp, NCNp, NNeN, O2CM, LigMap, xTypeMap;
  std::vector<AromDescriptor> aromD;
  std::int32_t numXtypes = 0;
  std::int32_t finalBlockStart = 0;  // first row after the stage-2 end of genTypeMap
  std::int32_t firstFileRule = -1, firstFileHRule = -1;  // where the file's rules start, once read
  std::vector<std::string> typeNames;                    // names by type number, gathered on first use
};

// The tables as built in (read from their notation at compile time; each call gives a copy).
MmffRuleTables builtInMmffRules();

// Parses rows in the table notation ("12 CB2 37 pr1: C x3 a3(C,C,C); 13 [stop]") into rows rows
// (a table-end row follows the last one parsed). Throws std::invalid_argument on a malformed row.
std::vector<TypeRule> parseRuleTable(const char* text, std::size_t rows);
// The element code of a symbol in the notation ("any" is 0); -1 when unknown.
std::int32_t notationElement(const std::string& symbol);

}  // namespace qv::typing

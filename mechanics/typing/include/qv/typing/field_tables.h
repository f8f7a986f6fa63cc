// What a force field typed by rule tables of its own (AMBER, CHARMM) keeps between fills: its
// parameter file's index, its general and hydrogen rules and its type-name dictionary. The tables
// belong to their caller; a field's typer also reads MMFF94's.
#pragma once

#include "qv/typing/param_file.h"
#include "qv/typing/type_rules.h"
#include "qv/typing/type_templates.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::typing {

template <class File>
struct FieldTypeTables {
  File file;
  std::vector<TypeRule> generalRules, hydrogenRules;  // the built-in rules, then the file's
  // Rows of the built-in rules (the file's start there on every load); -1 until a load counted them.
  std::int32_t builtInGeneral = -1, builtInHydrogen = -1;
  std::unique_ptr<TypeNameTable> dict;
};

// A field's tables with its built-in rules alone, before any file is read.
template <class Tables>
Tables withBuiltInRules(const std::vector<TypeRule>& general, const std::vector<TypeRule>& hydrogen) {
  Tables t;
  t.generalRules = general;
  t.hydrogenRules = hydrogen;
  return t;
}

}  // namespace qv::typing

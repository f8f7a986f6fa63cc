// The model host most builder tests install: alerts go nowhere, each geometry change's undo text
// is kept.
#pragma once

#include <string>
#include <vector>

#include "qv/molecule/molecule.h"

namespace buildertest {

class UndoHost : public qv::molecule::ModelHost {
 public:
  std::vector<std::string> undo;
  void alert(const char*, int, int) override {}
  void geometryChange(qv::molecule::MoleculeRecord*, const char* text) override { undo.emplace_back(text); }
};

}  // namespace buildertest

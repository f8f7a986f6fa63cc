// The services most builder tests give their molecules: alerts go nowhere, each geometry
// change's undo text is kept.
#pragma once

#include <string>
#include <vector>

#include "../../../model/molecule/tests/fake_services.h"
#include "qv/molecule/molecule.h"

namespace buildertest {

class UndoHost : public qvtest::FakeServices {
 public:
  std::vector<std::string> undo;
  void geometryChange(qv::molecule::MoleculeRecord*, const char* text) override { undo.emplace_back(text); }
};

}  // namespace buildertest

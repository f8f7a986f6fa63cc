// What the model's tests share: an empty molecule that is released with the test, and services
// that record the alerts the model shows (given to the molecules under test).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_services.h"
#include "qv/molecule/molecule.h"

struct EmptyMolecule {
  qv::molecule::MoleculeRecord m{};
  EmptyMolecule() { EXPECT_EQ(qv::molecule::initMolecule(&m, 1), 0); }
  ~EmptyMolecule() { qv::molecule::freeMoleculeData(&m); }
  EmptyMolecule(const EmptyMolecule&) = delete;
  EmptyMolecule& operator=(const EmptyMolecule&) = delete;
};

class RecordingHost final : public qvtest::FakeServices {
 public:
  std::vector<std::string> alerts;
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
};

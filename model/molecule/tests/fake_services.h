// A test's stand-in for the application's services: silent until a test overrides what it looks
// at, and given to the molecules (and readers) under test explicitly.
#pragma once

#include "qv/molecule/molecule.h"

namespace qvtest {

class FakeServices : public qv::molecule::Alerts,
                     public qv::molecule::StatusEntry,
                     public qv::molecule::EditLog,
                     public qv::molecule::PickLog {
 public:
  void alert(const char*, int, int) override {}
  bool numericEntry(char* text, int size) override {
    if (size > 0) text[0] = '\0';
    return false;
  }
  void saveUndoGeometry(qv::molecule::MoleculeRecord*) override {}
  void clearPickStack(qv::molecule::MoleculeRecord*) override {}
  // The set a molecule under test holds: m->services = fake.services().
  const qv::molecule::ModelServices* services() const { return &bundle_; }

 private:
  qv::molecule::ModelServices bundle_{this, this, this, this};
};

}  // namespace qvtest

// Molecules for the viewer tests: the stored benzene and protein fragment, read through our
// readers, in a chosen model style.
#pragma once

#include <memory>
#include <string>

#include "qv/formats/molset.h"
#include "qv/viewer/glx.h"

namespace viewertest {

struct Loaded {
  std::unique_ptr<qv::formats::MolList> list;
  qv::molecule::MoleculeRecord* molecule = nullptr;
};
// tests/data/<name>.sdf with every atom in the style (the structure's style; atoms follow it).
Loaded loadFixture(const std::string& name, int style);
void setStyle(qv::molecule::MoleculeRecord* m, int style);

}  // namespace viewertest

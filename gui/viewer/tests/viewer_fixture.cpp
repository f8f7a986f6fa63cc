/*
 * Loads a stored SDF molecule for the viewer tests and readies its radii, links and style for
 * drawing.
 */
#include "viewer_fixture.h"

#include <stdexcept>

#include "qv/formats/convert.h"

using qv::formats::MolList;
using qv::molecule::MoleculeRecord;

using namespace qv;
using namespace qv::viewer;

namespace viewertest {

void setStyle(MoleculeRecord* m, int style) {
  m->mainStructure->display.model = style;
  // -1 makes an atom follow the structure's style set above.
  for (int i = 0; i < m->mainStructure->centerCount; ++i) m->mainStructure->centers[i]->model = -1;
}

Loaded loadFixture(const std::string& name, int style) {
  Loaded out;
  out.list = std::make_unique<MolList>();
  std::string message;
  const std::string path = std::string(QV_VIEWER_DATA) + "/" + name + ".sdf";
  if (ReadMoleculeFile(path, 0, *out.list, message) != 0 || out.list->Count() < 1)
    throw std::runtime_error("cannot read " + path + ": " + message);
  // Points into the list, so the returned Loaded must outlive every use of the molecule.
  out.molecule = (*out.list)[0];
  loadVDWRadius(out.molecule->mainStructure);
  orientLinks(out.molecule->mainStructure);
  setStyle(out.molecule, style);
  return out;
}

}  // namespace viewertest

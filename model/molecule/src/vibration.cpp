// The frames of a normal-mode animation.
#include "qv/molecule/vibration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/molecule/codes.h"
#include "qv/molecule/docinfo.h"

namespace qv::molecule {

// Stores normal-mode vectors on a molecule, places the frames of their animation and looks after
// the list document that holds those frames. VibrationSetModes has to come first, and
// VibrationCanAnimate tells whether a mode can be used with the present structure. The frame
// document belongs to the molecule until it is disposed of or VibrationDetachFrames hands its list
// over.
std::string VibrationFrameListName(MoleculeRecord* m, int mode) {
  const MoleculeList* own = moleculeList(m);
  const std::string base = own && own->name ? own->name : "";
  std::vector<double> values;
  std::vector<std::string> labels;
  char text[64];
  // A frequency of 1594.7 gives the suffix [1595]. Without frequencies, or with a mode outside
  // them, it is [freq].
  if (servicesOf(m).setup->frequencies(m, values, labels) && mode >= 0 && static_cast<size_t>(mode) < values.size())
    std::snprintf(text, sizeof text, "[%.0f]", values[static_cast<size_t>(mode)]);
  else
    std::snprintf(text, sizeof text, "[freq]");
  return base + text;
}

void VibrationPlaceFrame(MoleculeRecord* frame, const MoleculeRecord* m, int mode, float c) {
  const int centres = m->modeVectorCentres;
  // Vectors lie mode after mode with three floats per centre, so with 3 centres mode 2 starts at
  // float 18.
  const float* vectors = m->modeVectors + 3 * static_cast<size_t>(mode) * static_cast<size_t>(centres);
  StructureRecord* s = frame->mainStructure;
  const int n = s->centerCount < centres ? s->centerCount : centres;
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->atomicNumber <= 0) continue;  // ligand points and dummies keep their place
    const float* v = vectors + 3 * static_cast<size_t>(i);
    // The shift is added to where the atom is now, so the frame must come in with unmoved
    // coordinates. With c = 1 and a component of 0.4 the coordinate drops by 0.2.
    const double h = static_cast<double>(c) * 0.5;
    a->x -= h * v[0];
    a->y -= h * v[1];
    a->z -= h * v[2];
  }
  UpdateLigandCoords(s);
  orientLinks(s);
  SetMainMoleculeProperties(frame);
  SetScaleForMolecule(frame, 0);
  // Every frame is placed about the molecule's own centre, so the frames swing in its place.
  for (int k = 0; k < 3; ++k) s->sphereCenter[k] = m->mainStructure->sphereCenter[k];
  s->sphereRadius = m->mainStructure->sphereRadius;
}

int VibrationSetModes(MoleculeRecord* m, int count, const double* vectors) {
  if (!m || !m->mainStructure || count < 0 || (count > 0 && !vectors)) return kErrParam;
  // Comes after the parameter check, so a refused call keeps the old modes. A count of 0 just
  // clears them.
  freeVibration(m);
  const size_t n = static_cast<size_t>(count) * 3 * static_cast<size_t>(m->mainStructure->centerCount);
  if (n > 0) {
    m->modeVectors = static_cast<float*>(std::malloc(n * sizeof(float)));
    if (!m->modeVectors) return kErrMemory;
    for (size_t i = 0; i < n; ++i) m->modeVectors[i] = static_cast<float>(vectors[i]);
  }
  m->vibrationModeCount = n > 0 ? count : 0;
  // Kept so that VibrationCanAnimate notices when the number of centres has changed since.
  m->modeVectorCentres = m->mainStructure->centerCount;
  return 0;
}

bool VibrationCanAnimate(const MoleculeRecord* m, int mode) {
  // Vectors of another structure would be read past their end.
  return validMolecule(m) && m->mainStructure && m->vibrationModeCount > 0 && m->modeVectors && mode >= 0 &&
         mode < m->vibrationModeCount && m->modeVectorCentres == m->mainStructure->centerCount;
}

void VibrationClearFrames(MoleculeRecord* m) {
  if (!m) return;
  freeVibrationList(m);
  SetMolDocDirty(moleculeDocument(m));
  m->vibrationMode = -1;
  m->vibrationShown = 0;
}

MoleculeList* VibrationDetachFrames(MoleculeRecord* m) {
  if (!m || !m->frameList) return nullptr;
  MoleculeList* list = m->frameList;
  DocInfo* d = m->frameDocument;
  // Both pointers are cleared first, so the freeVibrationList call inside VibrationClearFrames
  // finds no document and the list survives.
  m->frameList = nullptr;
  m->frameDocument = nullptr;
  VibrationClearFrames(m);
  list->vibrationMolecule = nullptr;
  for (int i = 0; i < list->moleculeCount; ++i)
    if (MoleculeViewRecord* v = moleculeView(list->molecules[i])) MoleculeViewUnshareGLXView(v);
  list->currentIndex = 0;
  SetListDocDirtyAll(d);
  return list;
}

void freeVibration(MoleculeRecord* m) {
  if (!m) return;
  m->vibrationShown = 0;
  m->vibrationModeCount = 0;
  std::free(m->modeVectors);
  m->modeVectors = nullptr;
  m->modeVectorCentres = 0;
  freeVibrationList(m);
}

void freeVibrationList(MoleculeRecord* m) {
  if (!m || !m->frameDocument) return;
  DocInfo* d = m->frameDocument;
  // The services are reached through the frame list, so they are fetched before its pointer is
  // cleared. Clearing both pointers before the disposal means a nested call would find nothing to
  // free twice.
  const ListServices& services = servicesOf(m->frameList);
  m->frameList = nullptr;
  m->frameDocument = nullptr;
  services.documents->disposeDocument(d);
}

}  // namespace qv::molecule

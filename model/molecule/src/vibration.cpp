// The frames of a normal-mode animation.
#include "qv/molecule/vibration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/molecule/docinfo.h"

namespace qv::molecule {

namespace {

ViewerGLX* glxOf(const MoleculeRecord* m) {
  const MoleculeViewRecord* v = moleculeView(m);
  return v && v->glx ? v->glx : GetMainGLX();
}

void redraw(const MoleculeRecord* m) {
  if (ViewerGLX* g = glxOf(m)) servicesOf(m).views->invalidate(g);
}

// The frame list's name: the molecule's list and the mode's wavenumber.
std::string frameListName(MoleculeRecord* m, int mode) {
  const MoleculeList* own = moleculeList(m);
  const std::string base = own && own->name ? own->name : "";
  std::vector<double> values;
  std::vector<std::string> labels;
  char text[64];
  if (servicesOf(m).setup->frequencies(m, values, labels) && mode >= 0 && static_cast<size_t>(mode) < values.size())
    std::snprintf(text, sizeof text, "[%.0f]", values[static_cast<size_t>(mode)]);
  else
    std::snprintf(text, sizeof text, "[freq]");
  return base + text;
}

// Frame j of n: every atom moved by -(c / 2) v, c running from -A in steps of A / (n / 2).
void displace(MoleculeRecord* frame, const float* vectors, int centres, float c) {
  StructureRecord* s = frame->mainStructure;
  const int n = s->centerCount < centres ? s->centerCount : centres;
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->atomicNumber <= 0) continue;  // ligand points and dummies keep their place
    const float* v = vectors + 3 * static_cast<size_t>(i);
    const double h = static_cast<double>(c) * 0.5;
    a->x -= h * v[0];
    a->y -= h * v[1];
    a->z -= h * v[2];
  }
  UpdateLigandCoords(s);
  orientLinks(s);
  SetMainMoleculeProperties(frame);
  SetScaleForMolecule(frame, 0);
}

}  // namespace

int VibrationSetModes(MoleculeRecord* m, int count, const double* vectors) {
  if (!m || !m->mainStructure || count < 0 || (count > 0 && !vectors)) return -50;
  freeVibration(m);
  const size_t n = static_cast<size_t>(count) * 3 * static_cast<size_t>(m->mainStructure->centerCount);
  if (n > 0) {
    m->modeVectors = static_cast<float*>(std::malloc(n * sizeof(float)));
    if (!m->modeVectors) return -108;
    for (size_t i = 0; i < n; ++i) m->modeVectors[i] = static_cast<float>(vectors[i]);
  }
  m->vibrationModeCount = n > 0 ? count : 0;
  m->modeVectorCentres = m->mainStructure->centerCount;
  return 0;
}

int NewVibrationList(MoleculeRecord* m, int mode) {
  freeVibrationList(m);
  ViewerGLX* glx = glxOf(m);
  if (!glx || !glx->pools) return -1;
  DocumentStore* io = servicesOf(glx).documents;
  DocInfo* d = nullptr;
  if (int st = NewListDocument(&d, glx->pools)) {
    if (d) servicesOf(glx).documents->disposeDocument(d);
    return st;
  }
  auto* list = static_cast<MoleculeList*>(d->content);
  const std::string name = frameListName(m, mode);
  MoleculeListCopyName(list, name.c_str());
  auto fail = [&](int st) {
    servicesOf(glx).documents->disposeDocument(d);
    return st;
  };
  std::string text;
  if (int st = io->saveStructure(m->mainStructure, text)) return fail(st);
  const MoleculeViewRecord* source = moleculeView(m);
  const std::string stem = name + ".";
  const int frames = m->vibrationFrames;
  const int centres = m->modeVectorCentres;
  const float* vectors = m->modeVectors + 3 * static_cast<size_t>(mode) * static_cast<size_t>(centres);
  const float amplitude = m->vibrationAmplitude;
  const int half = frames / 2;
  float c = -amplitude;
  for (int j = 0; j < frames; ++j) {
    MoleculeRecord* f = CreateMoleculeForList(list, glx);
    if (!f) return fail(-108);
    if (int st = io->readStructure(text, f->mainStructure)) return fail(st);
    std::memcpy(f->kind, "Qmol", 4);
    MoleculeSetName(f, LabelGetNextFreeString(&list->labels, stem.c_str()));
    servicesOf(list).windows->popupAdd(list, f->nameString ? f->nameString : "");
    if (MoleculeViewRecord* fv = moleculeView(f); fv && source && source->glxView)
      MoleculeViewShareGLXView(fv, source->glxView);
    servicesOf(list).setup->prepareFrameSetup(m, f);
    servicesOf(list).setup->copyFrameCharges(m, f);
    f->computedInvalid = 1;  // a frame's results never count
    displace(f, vectors, centres, c);
    // Every frame is placed about the molecule's own centre, so the frames swing in its place.
    for (int k = 0; k < 3; ++k) f->mainStructure->sphereCenter[k] = m->mainStructure->sphereCenter[k];
    f->mainStructure->sphereRadius = m->mainStructure->sphereRadius;
    if (half > 0) c += amplitude / static_cast<float>(half);
  }
  list->currentIndex = 0;
  list->vibrationMolecule = m;
  m->frameList = list;
  m->frameDocument = d;
  servicesOf(glx).views->setNearAndFar(glx);
  redraw(m);
  return 0;
}

int VibrationTurnMolAnimationOn(MoleculeRecord* m, int mode) {
  if (!validMolecule(m) || !m->mainStructure || m->vibrationModeCount <= 0 || !m->modeVectors ||
      mode < 0 || mode >= m->vibrationModeCount)
    return 0;
  // Vectors of another structure would be read past their end.
  if (m->modeVectorCentres != m->mainStructure->centerCount) return 0;
  if (m->vibrationMode >= 0) freeVibrationList(m);
  m->vibrationMode = mode;
  const int r = NewVibrationList(m, mode);
  if (r == 0) {
    SetMolDocDirty(moleculeDocument(m));
    m->vibrationShown = 1;
  }
  redraw(m);
  return r;
}

void VibrationTurnMolAnimationOff(MoleculeRecord* m) {
  if (!m) return;
  freeVibrationList(m);
  SetMolDocDirty(moleculeDocument(m));
  m->vibrationMode = -1;
  m->vibrationShown = 0;
  redraw(m);
}

MoleculeList* VibrationMakeStandaloneMoleculeList(MoleculeRecord* m) {
  if (!m || !m->frameList) return nullptr;
  MoleculeList* list = m->frameList;
  DocInfo* d = m->frameDocument;
  m->frameList = nullptr;
  m->frameDocument = nullptr;
  VibrationTurnMolAnimationOff(m);
  list->vibrationMolecule = nullptr;
  for (int i = 0; i < list->moleculeCount; ++i)
    if (MoleculeViewRecord* v = moleculeView(list->molecules[i])) MoleculeViewUnshareGLXView(v);
  list->currentIndex = 0;
  SetListDocDirtyAll(d);
  if (list->moleculeCount > 0) {
    MoleculeRecord* first = list->molecules[0];
    if (MoleculeViewRecord* v = moleculeView(first)) {
      v->selected = 1;
      setCurrentMoleculeView(v);
    }
    CalcMoleculeListMaxLegendWidth(list);
    servicesOf(list).windows->resizeStatus(list);
    setCurMoleculeControls(first);
  }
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
  const ListServices& services = servicesOf(m->frameList);
  m->frameList = nullptr;
  m->frameDocument = nullptr;
  services.documents->disposeDocument(d);
}

}  // namespace qv::molecule

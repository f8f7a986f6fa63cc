// Time of one tautomer Next and Prev step with 16 donors and 16 acceptors (601,080,390 candidates
// of equal size, none buildable): the step gives up after its budget and shows the base structure.
// Goal: under 1 s a step.
#include <chrono>
#include <cstdio>

#include "qv/formats/model_text.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/tautomers.h"

using qv::formats::StructureTextDocuments;
using qv::molecule::ListServices;
using qv::molecule::CenterRecord;
using qv::molecule::DocInfo;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::openGLX;
using qv::molecule::ViewerGLX;

int main() {
  StructureTextDocuments documents;
  ListServices services;
  services.documents = &documents;
  ViewerGLX* glx = openGLX(&services);
  DocInfo* d = nullptr;
  NewListDocument(&d, glx->pools);
  auto* list = static_cast<MoleculeList*>(d->content);
  MoleculeRecord* m = NewPlainListMolecule(list, glx, nullptr);
  for (int i = 0; i < 16; ++i) {
    CenterRecord* o = insertAtom(m, nullptr, 8, 4, 0, 5.0 * i, 0, 0);
    insertLink(m, o, insertAtom(m, nullptr, 1, 1, 0, 5.0 * i + 0.96, 0, 0), 1);
    insertLink(m, o, insertAtom(m, nullptr, 1, 1, 0, 5.0 * i - 0.24, 0.93, 0), 1);
    CenterRecord* c = insertAtom(m, nullptr, 6, 3, 0, 5.0 * i, 5, 0);
    insertLink(m, c, insertAtom(m, nullptr, 8, 1, 0, 5.0 * i + 1.13, 5, 0), 2);
  }
  IsTautomer(m);
  for (int k = 0; k < 3; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    TautomerNext(m);
    auto t1 = std::chrono::steady_clock::now();
    TautomerPrev(m);
    auto t2 = std::chrono::steady_clock::now();
    std::printf("Next %.3f s, Prev %.3f s (goal < 1 s each)\n", std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count());
  }
  freeTautomerState(m);
  documents.disposeDocument(d);
  closeGLX(glx);
  return 0;
}

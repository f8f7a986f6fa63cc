// The application's lists, documents and views above the model: the workspace answers what the
// model's collections ask of their owner (documents, structure copies, symmetry settings) and
// passes the window-side requests (status bar, pop-ups, sheet, views) to the answers the
// application plugs in. Owned by the application object; tests make their own. Main thread only.
#pragma once

#include <vector>

#include "qv/appcore/app_prefs.h"
#include "qv/formats/model_text.h"
#include "qv/molecule/lists.h"

namespace qv::appcore {

class Workspace {
 public:
  // Without answers of the application the workspace shows nothing; its documents are plain
  // records whose structures copy through the structure text.
  Workspace();
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The application's answers, for the views open and those to come; a null member keeps the
  // workspace's own (documents) or the model's defaults.
  void setServices(const molecule::ListServices& services);
  // Every member set.
  const molecule::ListServices& services() const { return services_; }

  // The main view with its collection, opened with the services on first use (null when the
  // view table is full); closed with the workspace when it opened it.
  molecule::ViewerGLX* mainView();
  // Another view with a collection of its own, answered by the same services; the caller
  // closes it (closeGLX) before the workspace goes.
  molecule::ViewerGLX* openView();

  // Copies the molecule into the list as a new molecule (its file when unchanged, else its
  // structure), named after it (or "M<n>" with defaultName): 0 and the copy, or a status.
  int cloneMolecule(molecule::MoleculeRecord* source, molecule::MoleculeList* list,
                    molecule::MoleculeRecord** out, int defaultName);
  // A list of the molecule's tautomer candidates (at most kMaxTautomerListMolecules), shown in
  // View mode; 0 or a status, the list document in out.
  int makeTautomerCandidateList(molecule::MoleculeRecord* molecule, molecule::DocInfo** out = nullptr);

  // The document kinds the application opens and saves.
  molecule::DocumentKinds& kinds() { return kinds_; }
  // The settings every window reads (the preferences palette edits them).
  Settings& settings() { return settings_; }

 private:
  molecule::DocumentKinds kinds_;
  Settings settings_;
  formats::StructureTextDocuments documents_;
  molecule::ListServices services_;
  molecule::ViewerGLX* main_ = nullptr;
  std::vector<molecule::ViewerGLX*> opened_;  // every view it opened, the main one too
};

}  // namespace qv::appcore

// The application's lists, documents and views above the model: the workspace answers what the
// model's collections ask of their owner (documents, structure copies, symmetry settings) and
// passes the window-side requests (status bar, pop-ups, sheet, views) to the answers the
// application plugs in. Owned by the application object; tests make their own. Main thread only.
#pragma once

#include <functional>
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

  // The New List command: an "untitled n" list document in the view's collection (the main
  // view's when null) with one empty molecule, shown as the current one; 0 or a status, the
  // document in out.
  int newListDocument(molecule::DocInfo** out, molecule::ViewerGLX* glx);
  // The Add Molecule command: a new molecule at the end of the list, current and undoable; null
  // (with a beep, no undo state) when the current molecule is empty.
  molecule::MoleculeRecord* addNewListMolecule(molecule::MoleculeList* list);
  // A new molecule of the list named from its free labels (stem, else "M"). When the list had a
  // current molecule before it, the new one takes over that one's calculation set-up, label font
  // and surfaces as the list's global flags say; the list's sheet is redrawn.
  molecule::MoleculeRecord* newListMolecule(molecule::MoleculeList* list, molecule::ViewerGLX* glx,
                                            const char* stem);

  // The molecule's normal-mode animation: its frames built into a new list document and the
  // animation switched on; 0 (also when refused: see VibrationCanAnimate) or the build's status.
  int startVibrationFrames(molecule::MoleculeRecord* molecule, int mode);
  // The frames discarded and the animation switched off.
  void stopVibrationFrames(molecule::MoleculeRecord* molecule);
  // The frames as a list of their own, its first molecule current (null without frames).
  molecule::MoleculeList* makeStandaloneFrameList(molecule::MoleculeRecord* molecule);

  // The molecule the windows show. The application says what is current (showCurrent, whenever
  // it may have changed); another document or another molecule than before tells every follower,
  // in the order they came, once per switch. A document that goes is forgotten first
  // (forgetCurrent), so one opened later at the same address is a switch all the same.
  using CurrentFollower = std::function<void(molecule::MoleculeRecord*)>;
  void followCurrent(CurrentFollower follower);
  void showCurrent(const void* document, molecule::MoleculeRecord* molecule);
  void forgetCurrent();
  molecule::MoleculeRecord* currentMolecule() const { return currentMolecule_; }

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
  std::vector<CurrentFollower> followers_;
  const void* currentDocument_ = nullptr;
  molecule::MoleculeRecord* currentMolecule_ = nullptr;
  bool currentKnown_ = false;
};

}  // namespace qv::appcore

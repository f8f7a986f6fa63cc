// The reaction command of the application: the molecule's arrows become a transition-state guess
// through the toolkit's template search and two constrained minimisations (the caller's minimiser).
#pragma once

#include <string>

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::reactions {

// <root>/Resources/ts.db, the root being the folder above the running executable's folder.
std::string tsDatabasePath();
// What the search asks of the application.
class ReactionSink {
 public:
  virtual ~ReactionSink() = default;
  // One minimisation of the molecule, run to its end before it returns.
  virtual void minimise(molecule::MoleculeRecord* molecule) = 0;
  // The minimiser's mark in the status bar: 0 while a minimisation runs, 1 after.
  virtual void setMinimizeState(int state) { (void)state; }
  // The task of the molecule's calculation set-up ("Transition State Geometry").
  virtual void setCalculationTask(molecule::MoleculeRecord*, const char* task) { (void)task; }
  // The template the search ended with ("No Match").
  virtual void statusBarText(const char* text) { (void)text; }
};
// 1 when the search ran; 0 when the database cannot be read or the molecule cannot be converted.
int reactionSearch(molecule::MoleculeRecord* molecule, ReactionSink& sink, const char* databasePath = nullptr);

}  // namespace qv::reactions

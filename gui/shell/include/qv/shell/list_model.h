// The molecules of a list of the main view: each one a model molecule with its own molecule
// document (read and written through the document layer), all of them entered in a model list
// record of the main collection, so the list, the view and the builder work on one model and
// what it holds (bond orders, frozen marks, isotopes, labels) stays with the molecule.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace qv::molecule {
struct MoleculeRecord;
struct MoleculeList;
struct DocInfo;
}
namespace qv::documents {
struct MolDoc;
struct ListDoc;
}

namespace qv::shell {

class ListMolecules {
 public:
  ListMolecules();
  ~ListMolecules();
  ListMolecules(const ListMolecules&) = delete;
  ListMolecules& operator=(const ListMolecules&) = delete;

  int count() const;
  bool empty() const { return count() == 0; }
  // Null out of range.
  molecule::MoleculeRecord* molecule(int i) const;
  documents::MolDoc* document(int i) const;
  // The model's record of the list (null when the collection was short of memory).
  molecule::MoleculeList* record() const { return record_; }
  documents::ListDoc& docs() { return *docs_; }

  // The current molecule's index, within the list (0 for an empty one).
  int current() const;
  void setCurrent(int index);
  bool multiple() const;
  void setMultiple(bool on);
  bool animating = false;
  int direction = 0;  // 0 forwards, 1 backwards

  // The package the list was read from or saved to ("" for a new list).
  // The list's name (its package's, or its lone molecule file's).
  const std::string& name() const;
  void setName(const std::string& name);
  const std::string& packagePath() const;
  void setPackagePath(const std::string& path);

  bool hasAtoms() const;
  // A molecule's document changed, or molecules were added or removed.
  bool anyChanged() const;
  bool changed(int i) const;
  void markChanged(int i);
  void markListChanged();
  void clearChanged();

  // Enters the document's molecule into the list at index at (the end when out of range). 0 or -108.
  int add(std::unique_ptr<documents::MolDoc> doc, int at = -1);
  // A new empty molecule with the name and the keyword line, at the end.
  int addEmpty(const char* name, const char* keywords);
  void remove(int i);
  // Reads molecule i again with reader, which may put another document in its slot: the model and
  // the view let go of the molecule first and take the slot's molecule afterwards. The reader's status.
  int reread(int i, const std::function<int(std::unique_ptr<documents::MolDoc>&)>& reader);
  // Drops every molecule, also those set aside.
  void clear();

  // A molecule's identity in the sheet's texts (its undo state, copied rows): a number of this
  // run, kept while the molecule is in the list or set aside, never an address. 0 out of range.
  unsigned handle(int i) const;
  // The list's molecules in a new order: order[k] is the present index of the molecule that goes
  // to k. The current molecule stays current. false, nothing changed, for no permutation.
  bool reorder(const std::vector<int>& order);
  // Molecule i leaves the list but is kept aside (with its document and handle) for an undo.
  void setAside(int i);
  // The molecule set aside with the handle back into the list at index at (the end when out of
  // range); false when none has it.
  bool recover(unsigned handle, int at = -1);
  int asideCount() const { return static_cast<int>(aside_.size()); }
  documents::MolDoc* asideDocument(int k) const;
  unsigned asideHandle(int k) const;
  // Counts additions, removals and replacements, so a view sees that its molecules changed.
  unsigned long long revision() const { return revision_; }
  // The dipole switch of molecule i as the user left it, kept over a reread (off out of range).
  bool dipoleSwitchedOn(int i) const;
  void switchDipole(int i, bool on);

 private:
  void enter(documents::MolDoc* doc, int at);
  void leave(molecule::MoleculeRecord* m);
  unsigned handleOf(const documents::MolDoc* doc) const;
  std::unique_ptr<documents::ListDoc> docs_;
  std::vector<std::unique_ptr<documents::MolDoc>> aside_;
  mutable std::map<const documents::MolDoc*, unsigned> handles_;
  std::set<unsigned> dipolesOn_;  // handles of the molecules whose dipole the user switched on
  molecule::MoleculeList* record_ = nullptr;
  unsigned long long revision_ = 0;
};

// The molecule the main view shows becomes the model's current molecule view (null: none).
void setShownMolecule(molecule::MoleculeRecord* m);

// The name a molecule shows (its name string, else its name), "" without one.
std::string moleculeName(const molecule::MoleculeRecord* m);
int atomCount(const molecule::MoleculeRecord* m);

// One molecule file into a list: 0 or the reader's status.
int readMoleculeInto(ListMolecules& list, const std::string& path);
// Any molecule file the application reads (a molecule file, a molecule folder, a foreign file)
// into a list: every record of a multi-record SD file as a molecule of its own. 0 or a status.
int readMoleculeFileInto(ListMolecules& list, const std::string& path);
// What a file given to open is, by its kind (extension, name, content).
enum class OpenedFileKind { none, molecule, compound, exchange };
OpenedFileKind openedFileKind(const std::string& path);
// A molecule folder: a package with the molecule marker, or a folder holding an input deck.
bool isMoleculeFolder(const std::string& dir);
// Every molecule of a compound document or an exchange file into a list, named after the file.
int readMoleculeListFileInto(ListMolecules& list, const std::string& path);
// Every molecule of a list package, in its sheet's order, and the sheet's flags.
int readPackageInto(ListMolecules& list, const std::string& dir);

// The molecules of a list the model made (record), copied into list as molecule documents of
// their own, changed, each with source's calculation set-up (when source has a document); the
// list takes the record's name. 0 or the first failing copy's status.
int copyModelList(ListMolecules& list, molecule::MoleculeList* record, molecule::MoleculeRecord* source);
// The model's list of the molecule's tautomer candidates (its document in out, also after a failure).
int makeTautomerCandidateList(molecule::MoleculeRecord* m, molecule::DocInfo** out);
// The current index of a model list (0 without one).
int modelListCurrent(const molecule::MoleculeList* record);
// Disposes of a list document the model made, with its molecules.
void DisposeModelList(molecule::DocInfo* document);

// Writes the list as a package at target, each molecule through its document. Refused with -49
// while another process holds a lock on any file of the old package (a queued or running job),
// before anything is written. The new package is made whole beside the old one and exchanged with
// it in one rename, so a failure of any write leaves the old package untouched and returns the
// status (-34 disk full or file too large, -61 write refused, ...). On success the molecules'
// documents name their files in the package.
int writeListPackage(ListMolecules& list, const std::string& target);

// The list file of a package folder: "<stem>" for "<stem>.qlst".
std::string listFileOfPackage(const std::string& dir);

// The structure text of a molecule (atoms, bonds with their orders, frozen marks, isotopes,
// labels) and a molecule made again from one, keeping its name, document and display. false /
// a status without the structure text.
bool saveStructureText(molecule::MoleculeRecord* m, std::string& text);
int restoreStructureText(molecule::MoleculeRecord* m, const std::string& text);

// The document layer's part of writing a molecule document: the file named after the molecule,
// then the molecule written through its molecule document. 0 or a status.
int writeMoleculeFile(molecule::DocInfo* document);

}  // namespace qv::shell

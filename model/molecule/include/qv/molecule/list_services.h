// What the lists of a collection ask of the one who owns the collection: its documents, the
// windows that show the lists, the views, the status bar and the calculation set-ups. Each is a
// narrow interface whose defaults keep the model usable without windows: documents are plain
// records, the list's undo state is its rows as text, and nothing is shown. The owner hands its
// bundle to the collection when it makes it (openGLX, initMolEntityPools); a collection without
// one answers with the defaults.
#pragma once

#include <string>
#include <vector>

#include "qv/molecule/docinfo.h"
#include "qv/molecule/molecule.h"
#include "qv/textbuf/stringbuf.h"

namespace qv::molecule {

struct MolEntityPools;
struct MoleculeList;
struct MoleculeViewRecord;
struct ViewerGLX;

// The documents behind lists and list molecules, and the structure text that copies a structure.
class DocumentStore {
 public:
  virtual ~DocumentStore() = default;
  // A new zeroed document of the kind (and its window, in the application); null when short.
  virtual DocInfo* newDocument(const char kind[4]);
  // Runs the document's Free procedure and releases it.
  virtual void disposeDocument(DocInfo* document);
  // Opens a molecule file into the list (the document layer's reader): 0 and the molecule.
  virtual int openMoleculeFileInList(MoleculeList*, const char* path, MoleculeRecord** out) {
    (void)path, *out = nullptr;
    return kErrFileNotFound;
  }
  // Writes a molecule document whose kind MoleculeWriteDocument checked: 0 or the failing step's code.
  virtual int writeMoleculeFile(DocInfo* document) { return (void)document, -1; }
  // The structure as its text and back (a copy of a structure); -1 where there is none.
  virtual int saveStructure(StructureRecord* structure, std::string& text) { return (void)structure, (void)text, -1; }
  virtual int readStructure(const std::string& text, StructureRecord* structure) {
    return (void)text, (void)structure, -1;
  }
};

// The list's pop-up in the status bar, its animation slider and the Edit menu's undo item.
class ListWindows {
 public:
  virtual ~ListWindows() = default;
  virtual void popupAdd(MoleculeList* list, const char* text);
  virtual void popupDelete(MoleculeList* list, int item);
  virtual void popupSetText(MoleculeList*, int item, const char* text) { (void)item, (void)text; }
  // The pixel width of the list's pop-up at its best size.
  virtual int legendWidth(const MoleculeList*) { return 0; }
  virtual void setAnimationMaximum(MoleculeList*, int maximum) { (void)maximum; }
  virtual void resizeStatus(MoleculeList*) {}
  virtual void changeUndoMenu(const char* text, void* target, int kind) { (void)text, (void)target, (void)kind; }
};

// The list's spreadsheet.
class SheetSink {
 public:
  virtual ~SheetSink() = default;
  // The spreadsheet as text (the list's undo state) and back.
  virtual int saveSpreadsheet(MoleculeList* list, textbuf::QVStringBuf** out);
  virtual int readSpreadsheet(MoleculeList* list, const char* text);
  virtual void redrawSpreadsheet(MoleculeList*) {}
  // A renamed molecule: its name cells and the formulas that name it (rewriteFormulaName).
  virtual void spreadsheetRename(MoleculeList*, MoleculeRecord*, const char* from, const char* to) {
    (void)from, (void)to;
  }
};

// The OpenGL views and the main window's mode.
class ViewSink {
 public:
  virtual ~ViewSink() = default;
  virtual void invalidate(ViewerGLX*) {}
  virtual void setNearAndFar(ViewerGLX* glx);
  virtual void palettesFor(MoleculeRecord*) {}
  virtual void statusBarSetMoleculeView(MoleculeViewRecord*) {}
  // The bounding radius of a structure (the viewer's bounds).
  virtual double boundingRadius(MoleculeRecord* molecule);
  virtual bool modeCanInvalidateArchive() { return false; }
  virtual void switchMainMode(const char mode[4]) { (void)mode; }
};

// The status bar, the bell and the list's progress window.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void beep() {}
  virtual void statusMessage(const char* text) { (void)text; }
  virtual void statusBarText(const char* text) { (void)text; }
  // The list's progress window (made once a read takes long): the message and the bar's position
  // of its maximum. The list may be null (a read for no list).
  virtual void listProgress(MoleculeList* list, const char* message, int done, int maximum) {
    (void)list, (void)message, (void)done, (void)maximum;
  }
  virtual void setMinimizeState(int running) { (void)running; }
};

// What a molecule's calculation set-up and results hold that the model does not: copied to new
// molecules and frames, and the frequencies a vibration shows.
class SetupSink {
 public:
  virtual ~SetupSink() = default;
  // Copies the calculation set-up a new molecule takes over.
  virtual void copyCalcSetup(const MoleculeRecord* from, MoleculeRecord* to) { (void)from, (void)to; }
  // A vibration frame's set-up: the source's, for an energy, without the frequency option or any
  // of the source's results (the frame is a geometry of its own).
  virtual void prepareFrameSetup(const MoleculeRecord* source, MoleculeRecord* frame) {
    copyCalcSetup(source, frame);
    setCalculationTask(frame, "Energy");
  }
  // A vibration frame, while it animates, shows the atom charges of the molecule it swings.
  virtual void copyFrameCharges(const MoleculeRecord* source, MoleculeRecord* frame) { (void)source, (void)frame; }
  virtual void copyIsoEntities(const MoleculeRecord* from, MoleculeRecord* to) { (void)from, (void)to; }
  virtual void copyLabelFont(const MoleculeRecord* from, MoleculeRecord* to) { (void)from, (void)to; }
  // The task of the molecule's calculation set-up ("Transition State Geometry").
  virtual void setCalculationTask(MoleculeRecord*, const char* task) { (void)task; }
  // The molecule's frequencies ("FREQ_VAL", negative: imaginary) and their labels ("FREQ_LAB").
  virtual bool frequencies(const MoleculeRecord*, std::vector<double>& values, std::vector<std::string>& labels) {
    (void)values, (void)labels;
    return false;
  }
  // Starts the animation of a normal mode (the vibration display's event).
  virtual void showVibration(MoleculeRecord*, int mode) { (void)mode; }
};

// The name database behind a molecule's name.
class NameLookup {
 public:
  virtual ~NameLookup() = default;
  virtual std::string smilesOf(MoleculeRecord*) { return {}; }
  virtual bool nameDatabase(const char* smiles, std::string& name, void** cluster) {
    (void)smiles, (void)name, (void)cluster;
    return false;
  }
  // Expert mode shows the SMILES beside the name.
  virtual bool expertMode() { return false; }
};

// The owner's answers; a null member answers with the defaults.
struct ListServices {
  DocumentStore* documents = nullptr;
  ListWindows* windows = nullptr;
  SheetSink* sheet = nullptr;
  ViewSink* views = nullptr;
  StatusSink* status = nullptr;
  SetupSink* setup = nullptr;
  NameLookup* names = nullptr;
};

// The services with the defaults in place of the null members.
ListServices completed(const ListServices& services);

// The services of a collection, or of the collection a list, a molecule (through its list or
// view) or an OpenGL view belongs to, every member set: the owner's, else the defaults.
const ListServices& servicesOf(const MolEntityPools* pools);
const ListServices& servicesOf(const MoleculeList* list);
const ListServices& servicesOf(const MoleculeRecord* molecule);
const ListServices& servicesOf(const ViewerGLX* glx);

}  // namespace qv::molecule

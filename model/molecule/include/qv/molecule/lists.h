// Where molecules live in the application: each OpenGL view keeps an entity collection of
// molecule lists, molecule views, viewing states and molecules; a molecule is the content of a
// document, belongs to one list and is shown through one view. The model keeps the records and
// their rules; windows, pop-ups, the spreadsheet and the status bar are the host's (AppHost).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/molecule/docinfo.h"
#include "qv/molecule/molecule.h"
#include "qv/textbuf/stringbuf.h"

namespace qv::plot {
struct NPlot;  // the spreadsheet's plots, owned by their list
}

namespace qv::molecule {

struct MoleculeList;
struct MoleculeViewRecord;
struct GLXView;
struct MolEntityPools;


// An OpenGL view of the viewer: its collection, its current molecule view and its scale.
struct ViewerGLX {
  MolEntityPools* pools;
  MoleculeViewRecord* currentView;
  float scale;
  int nearFarSets;  // how often the near and far planes were set (the viewer's business)
  int pickResets;
};
inline constexpr int kMaxGLXViews = 10;
inline constexpr float kInitScale = 14.0f;
// The viewer's view table: open views from slot 0 on, the first null ends it; slot 0 is the main.
ViewerGLX** glxViewTable();
ViewerGLX* GetMainGLX();
// A view with a new collection, entered in the first free slot of the table; null when full.
ViewerGLX* openGLX();
// Frees the view's collection and takes it out of the table.
void closeGLX(ViewerGLX* glx);

struct GLXView {
  void* next;
  float extent;
  float scale;
  float translation[3];
  float rotation[16];
  int shareCount;
  int visitMark;
};

struct MoleculeViewRecord {
  void* next;
  GLXView* glxView;
  GLXView* ownGlxView;
  ViewerGLX* glx;
  MoleculeRecord* molecule;
  MoleculeList* list;
  int pickedKind;
  void* pickedObject;
  CenterRecord* pickedCenter;
  void* pickedNext;
  unsigned char selected;
  void* propPane;    // the property palette showing this view's panes (the host's)
  int visiblePane;   // the pane code shown; 0x20000 the plot pane, 0 none
  plot::NPlot* plot;       // the plot the plot pane shows
};

// List global flags: what a new molecule copies from the current one.
inline constexpr unsigned kListGlobalCalc = 0x1, kListGlobalSurf = 0x2, kListGlobalModel = 0x4;
inline constexpr unsigned kTextEncodingUTF8 = 0x08000100;
inline constexpr int kUndoTextSize = 84;

struct MoleculeList {
  void* next;
  char* name;
  char* nameString;
  int currentIndex;
  int moleculeCount, moleculeCapacity;
  MoleculeRecord** molecules;
  int deletedCount, deletedCapacity;
  MoleculeRecord** deleted;
  MoleculeRecord* vibrationMolecule;
  int animate;
  int animationStep;
  int coupled;
  int showMultiple;
  unsigned globalFlags;
  unsigned spreadsheetChanges;
  LabelPool labels;
  unsigned textEncoding;
  void* spreadsheet;  // the host's
  void* outputWindow;
  DocInfo* document;
  char* listDir;      // the list package folder, or null
  char* tempListDir;  // stands in for listDir while it exists
  int legendWidth;
  int popupItems;     // items of the status-bar pop-up (kept by the host's calls)
  char undoText[kUndoTextSize];
  textbuf::QVStringBuf* undoBuffer;
  textbuf::QVStringBuf* pendingBuffer;
  unsigned flags;  // 0x2000000: the plots changed
  plot::NPlot** plots;
  int plotCount, plotCapacity;
  LabelPool plotNames;  // "Plot1", "Plot2", ...; made with the first plot
};

// Frees a list's plots when the list goes; the plots' owner registers it with the first plot.
using ListPlotsDisposer = void (*)(MoleculeList* list);
void setListPlotsDisposer(ListPlotsDisposer disposer);
ListPlotsDisposer listPlotsDisposer();

struct MolEntityPools {
  RecordPool listPool;
  MoleculeList** lists;
  int listCount, listCapacity;
  RecordPool viewPool;
  MoleculeViewRecord** views;
  int viewCount, viewCapacity;
  MoleculeViewRecord** viewStack;
  RecordPool glxViewPool;
  GLXView** glxViews;
  int glxViewCount, glxViewCapacity;
  RecordPool moleculePool;
  MoleculeRecord** molecules;
  int moleculeCount, moleculeCapacity;
};

// What the lists ask of the application. The defaults keep the model usable without windows:
// documents are plain records, the list's undo state is its rows as text, and files are
// looked up in the list folder.
class AppHost {
 public:
  virtual ~AppHost() = default;
  // A new zeroed document of the kind (and its window, in the application); null when short.
  virtual DocInfo* newDocument(const char kind[4]);
  // Runs the document's Free procedure and releases it.
  virtual void disposeDocument(DocInfo* document);
  virtual void popupAdd(MoleculeList* list, const char* text) { (void)text, ++list->popupItems; }
  virtual void popupDelete(MoleculeList* list, int item) { (void)item, --list->popupItems; }
  virtual void popupSetText(MoleculeList*, int item, const char* text) { (void)item, (void)text; }
  // The pixel width of the list's pop-up at its best size.
  virtual int legendWidth(const MoleculeList*) { return 0; }
  virtual void setAnimationMaximum(MoleculeList*, int maximum) { (void)maximum; }
  virtual void resizeStatus(MoleculeList*) {}
  virtual void statusBarSetMoleculeView(MoleculeViewRecord*) {}
  // The spreadsheet as text (the list's undo state) and back.
  virtual int saveSpreadsheet(MoleculeList* list, textbuf::QVStringBuf** out);
  virtual int readSpreadsheet(MoleculeList* list, const char* text);
  virtual void redrawSpreadsheet(MoleculeList*) {}
  // A renamed molecule: its name cells and the formulas that name it (rewriteFormulaName).
  virtual void spreadsheetRename(MoleculeList*, MoleculeRecord*, const char* from, const char* to) {
    (void)from, (void)to;
  }
  virtual void changeUndoMenu(const char* text, void* target, int kind) {
    (void)text, (void)target, (void)kind;
  }
  virtual void beep() {}
  virtual void statusMessage(const char* text) { (void)text; }
  virtual bool modeCanInvalidateArchive() { return false; }
  virtual void switchMainMode(const char mode[4]) { (void)mode; }
  virtual void invalidate(ViewerGLX*) {}
  virtual void setNearAndFar(ViewerGLX* glx) { ++glx->nearFarSets; }
  virtual void palettesFor(MoleculeRecord*) {}
  virtual bool nameDatabase(const char* smiles, std::string& name, void** cluster) {
    (void)smiles, (void)name, (void)cluster;
    return false;
  }
  virtual bool expertMode() { return false; }
  // The interactive minimiser (its worker thread): 0 when a minimisation started.
  virtual int startMinimize(MoleculeRecord*) { return -1; }
  // The list's progress window (made by the host once a read takes long): the message and the
  // bar's position of its maximum. The list may be null (a read for no list).
  virtual void listProgress(MoleculeList* list, const char* message, int done, int maximum) {
    (void)list, (void)message, (void)done, (void)maximum;
  }
  virtual void waitForMinimizer() {}
  virtual void setMinimizeState(int running) { (void)running; }
  virtual void statusBarText(const char* text) { (void)text; }
  // The task of the molecule's calculation set-up ("Transition State Geometry").
  virtual void setCalculationTask(MoleculeRecord*, const char* task) { (void)task; }
  // The symmetry check's preferences "stolerance" and "maxsymatoms".
  virtual double symmetryTolerance() { return 0.08; }
  virtual int maxSymmetryAtoms() { return 100; }
  // The conformer search method of the calculation set-up: "SYSTEMATIC" or "MONTECARLO".
  virtual void setConformerMethod(MoleculeRecord*, const char* method) { (void)method; }
  virtual std::string smilesOf(MoleculeRecord*) { return {}; }
  // Opens a molecule file into the list (the document layer's reader): 0 and the molecule.
  virtual int openMoleculeFileInList(MoleculeList*, const char* path, MoleculeRecord** out) {
    (void)path, *out = nullptr;
    return -43;
  }
  // The molecule's frequencies ("FREQ_VAL", negative: imaginary) and their labels ("FREQ_LAB").
  virtual bool frequencies(const MoleculeRecord*, std::vector<double>& values,
                           std::vector<std::string>& labels) {
    (void)values, (void)labels;
    return false;
  }
  // Starts the animation of a normal mode (the vibration display's event).
  virtual void showVibration(MoleculeRecord*, int mode) { (void)mode; }
  // The bounding radius of a structure (the viewer's bounds).
  virtual double boundingRadius(MoleculeRecord* molecule);
  // Copies the calculation set-up, surfaces and label settings a new molecule takes over.
  virtual void copyCalcSetup(const MoleculeRecord* from, MoleculeRecord* to) { (void)from, (void)to; }
  // A vibration frame's set-up: the source's, for an energy, without the frequency option or
  // any of the source's results (the frame is a geometry of its own).
  virtual void prepareFrameSetup(const MoleculeRecord* source, MoleculeRecord* frame) {
    copyCalcSetup(source, frame);
    setCalculationTask(frame, "Energy");
  }
  // A vibration frame, while it animates, shows the atom charges of the molecule it swings.
  virtual void copyFrameCharges(const MoleculeRecord* source, MoleculeRecord* frame) { (void)source, (void)frame; }
  virtual void copyIsoEntities(const MoleculeRecord* from, MoleculeRecord* to) { (void)from, (void)to; }
  virtual void copyLabelFont(const MoleculeRecord* from, MoleculeRecord* to) { (void)from, (void)to; }
};
AppHost& appHost();
void setAppHost(AppHost* host);

// The structure text lives above the model; whoever has it registers the save and read.
class StructureTextIO {
 public:
  virtual ~StructureTextIO() = default;
  virtual int save(StructureRecord* structure, std::string& text) = 0;
  virtual int read(const std::string& text, StructureRecord* structure) = 0;
};
// Null until registered; cloneMolecule and the tautomers then report -1.
StructureTextIO* structureTextIO();
void setStructureTextIO(StructureTextIO* io);

// Writing a molecule to its file lives above the model too: whoever has the document layer
// registers the writer. MoleculeWriteDocument checks the document and sets its kind, then hands
// it to the writer: 0 or the failing step's code. Without a writer the write gives -1.
using MoleculeFileWriter = int (*)(DocInfo* document);
MoleculeFileWriter moleculeFileWriter();
void setMoleculeFileWriter(MoleculeFileWriter writer);

// Application-side fields of a molecule that this layer owns.
MoleculeViewRecord* moleculeView(const MoleculeRecord* molecule);
DocInfo* moleculeDocument(const MoleculeRecord* molecule);
MoleculeList* moleculeList(const MoleculeRecord* molecule);

// ---- entity collection --------------------------------------------------------------------
MolEntityPools* initMolEntityPools();
void freeMolEntityPools(MolEntityPools* pools);
MolEntityPools* GetMainMEPPtr();
void SwapMolEntityGLXs(MolEntityPools* pools, ViewerGLX* glx);
int addMolecule(MoleculeRecord** out, MolEntityPools* pools);
int validMolecule(const void* pointer);
// Removes the molecule from its collection, empties it and returns the record to the pool.
void freeMolecule(MoleculeRecord* molecule, MolEntityPools* owner);
// Frees the texts a molecule record owns (names, titles, SMILES, structures, tautomer state).
void freeMoleculeTexts(MoleculeRecord* molecule);
void freeMoleculeCachedDBData(textbuf::QVStringBuf* buffers[12]);

// ---- molecule documents --------------------------------------------------------------------
int MoleculeInitDocument(DocInfo* document);
// The Write procedure of a molecule document: -1 when its content is no molecule of an open
// view's collection (or no writer is registered), else the writer's status.
int MoleculeWriteDocument(DocInfo* document);
int MoleculeFreeDocument(DocInfo* document);
int IsMolAlreadyOpen(const MoleculeRecord* molecule, const char* file);
void SetMolDocDirty(DocInfo* document);
void SetMoleculeWindowName(MoleculeRecord* molecule);
void SetMoleculeProperties(MoleculeRecord* molecule);
void SetMainMoleculeProperties(MoleculeRecord* molecule);
void SetScaleForMolecule(MoleculeRecord* molecule, int force);
int CurrentMoleculeIsEmpty();
void setCurMoleculeControls(MoleculeRecord* molecule);

// ---- viewing states and molecule views ------------------------------------------------------
void initGLXView(GLXView* view);
void copyGLXView(const GLXView* from, GLXView* to);
int addGLXView(GLXView** out, MolEntityPools* pools);
void freeGLXView(GLXView** view, MolEntityPools* pools);
int initMoleculeView(MoleculeViewRecord* view, MolEntityPools* pools);
int addMoleculeView(MoleculeViewRecord** out, MolEntityPools* pools);
void freeMoleculeView(MoleculeViewRecord** view, MolEntityPools* pools);
void MoleculeViewShareGLXView(MoleculeViewRecord* view, GLXView* state);
void MoleculeViewUnshareGLXView(MoleculeViewRecord* view);
int validMoleculeView(const void* pointer);
MoleculeViewRecord* GetCurrentMoleculeView();
void MoleculeViewCenterModel(MoleculeViewRecord* view);
void sortMVStackListItems(MoleculeViewRecord* view);
void setCurrentMoleculeView(MoleculeViewRecord* view);
void ViewLosingFocus(MoleculeViewRecord* view);
void ViewGainingFocus(MoleculeViewRecord* view);
void SetToLastView(ViewerGLX* glx);

// ---- molecule lists --------------------------------------------------------------------------
int addMoleculeList(MoleculeList** out, DocInfo* document, MolEntityPools* pools);
int addMoleculeToList(MoleculeRecord* molecule, MoleculeList* list);
MoleculeRecord* CreateMoleculeForList(MoleculeList* list, ViewerGLX* glx);
MoleculeRecord* NewListMolecule(MoleculeList* list, ViewerGLX* glx, const char* stem);
void MoleculeListSetName(MoleculeList* list, char* name);
void MoleculeListCopyName(MoleculeList* list, const char* name);
void SetListDocDirty(DocInfo* document);
void SetListDocDirtyAll(DocInfo* document);
int IsAnyListObjectDirty(const DocInfo* document);
int AllListObjectsReadOnly(const DocInfo* document);
int ListHasNoStructure(const DocInfo* document);
int AnyStructurePotentiallyVisible();
int ImplicitSaveAllListObjectPermissionsOK(const DocInfo* document);
int ListMoveMoleculetoDeletedArea(MoleculeRecord* molecule, MoleculeList* list);
int DeleteListMolecule(MoleculeRecord* molecule, MoleculeList* list, int dispose);
void ListRecoverMolecule(MoleculeList* list, MoleculeRecord* molecule);
void MoleculeListDiscardEmptyMolecule(MoleculeRecord* molecule, MoleculeList* list);
int GetListIndexForMolecule(const MoleculeList* list, const MoleculeRecord* molecule);
int CalcMoleculeListMaxLegendWidth(MoleculeList* list);
MoleculeViewRecord* HideListMolecule(MoleculeList* list, MoleculeRecord* molecule);
MoleculeList* GetGLXNextMoleculeList(ViewerGLX* glx, MoleculeList* list, int direction);
int ToggleMultiple(MoleculeViewRecord* view, MoleculeList* list);
void ToggleCoupled(MoleculeList* list);
void saveUndoList(MoleculeList* list);
void ListChange(MoleculeList* list, const char* text);
int UndoList(MoleculeList* list);
// The pop-up, the animation slider and the status width after the molecule count changed.
void refreshListPopup(MoleculeList* list);

// ---- list documents --------------------------------------------------------------------------
int MoleculeListInitDocument(DocInfo* document);
int NewListDocument(DocInfo** out, MolEntityPools* pools);
int MoleculeListFreeDocument(DocInfo* document);
int IsListAlreadyOpen(const MoleculeList* list, const char* file);
int MenuNewListDocument(DocInfo** out, ViewerGLX* glx);
// The Read procedure of a molecule document: its file opens as a new, dirty list of one named
// after the file (the new list document in out when asked); 0 or the failing step's code.
int MoleculeNewListWithSingleMol(DocInfo* moleculeDocument, DocInfo** out = nullptr);
MoleculeRecord* MenuAddNewListMolecule(MoleculeList* list);
// A list of the molecule's tautomer candidates (at most kMaxTautomerListMolecules).
int MakeListFromAllTautomerCandidates(MoleculeRecord* molecule, DocInfo** out = nullptr);

// ---- molecule and vibration state sections ------------------------------------------------------
int SaveMolState(MoleculeRecord* molecule, textbuf::QVStringBuf** out);
int SaveVibState(MoleculeRecord* molecule, textbuf::QVStringBuf** out);
// The texts begin after the begin marker; 0, 415 without a text, 404 when it ends early.
int RestoreState(MoleculeRecord* molecule, const char* text);
int RestoreVibration(MoleculeRecord* molecule, const char* text);
// "%.0f %s", with " (imaginary)" for a negative frequency.
std::string vibrationLegend(double frequency, const std::string& label);

// ---- names --------------------------------------------------------------------------------------
// A name's file in a list package is the name and ".qmol", at most 255 bytes.
inline constexpr int kMaxFileNameBytes = 255;
void MoleculeCopyName(MoleculeRecord* molecule, const char* text);
void MoleculeSetName(MoleculeRecord* molecule, char* text);
void MoleculeUpdateNameAliases(MoleculeRecord* molecule);
// 1 when the name may be used; 0, with the reason in message (and an alert when asked).
int MoleculeValidateNameChange(MoleculeList* list, MoleculeRecord* molecule, const char* name, int alert,
                               std::string* message = nullptr);
int MoleculeGetUniqueSignificantMolName(MoleculeList* list, std::string& name);
int getDerivMolName(MoleculeList* list, std::string& name);
void MoleculeUpdateName(MoleculeRecord* molecule, const char* name);
void MoleculeReplaceDefaultName(MoleculeRecord* molecule, MoleculeList* list, const char* stem,
                                const char* replacement);
void LookupMoleculeInNameDatabase(MoleculeRecord* molecule);
// The formula with each whole-word occurrence of from replaced by to.
std::string rewriteFormulaName(const std::string& formula, const std::string& from, const std::string& to);
// The longest prefix of at most maxBytes bytes that ends on a whole UTF-8 character.
std::size_t utf8Cut(const char* text, std::size_t maxBytes);
// The molecule's file name in a list package: the name (cut to whole characters) and ".qmol".
std::string moleculeFileName(const char* name);

// ---- life cycle ---------------------------------------------------------------------------------
int cloneMolecule(MoleculeRecord* source, MoleculeList* list, MoleculeRecord** out, int defaultName);

}  // namespace qv::molecule

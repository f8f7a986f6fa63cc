// Where molecules live in the application: each OpenGL view keeps an entity collection of
// molecule lists, molecule views, viewing states and molecules; a molecule is the content of a
// document, belongs to one list and is shown through one view. The model keeps the records and
// their rules; windows, pop-ups, the spreadsheet and the status bar are the collection owner's
// (ListServices).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/molecule/docinfo.h"
#include "qv/molecule/list_services.h"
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
// A view with a new collection answered by the services (the defaults where null), entered in the
// first free slot of the table; null when full.
ViewerGLX* openGLX(const ListServices* services = nullptr);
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
  void (*freePlots)(MoleculeList* list);  // set with the first plot by the plots' owner
  MolEntityPools* pools;  // the collection the list belongs to
};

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
  ListServices services;  // its owner's, the defaults filled in
  int untitledLists;      // the last "untitled %d" the New command named in it
};

// Application-side fields of a molecule that this layer owns.
MoleculeViewRecord* moleculeView(const MoleculeRecord* molecule);
DocInfo* moleculeDocument(const MoleculeRecord* molecule);
MoleculeList* moleculeList(const MoleculeRecord* molecule);

// ---- entity collection --------------------------------------------------------------------
MolEntityPools* initMolEntityPools(const ListServices* services = nullptr);
// The collection answers with the services from now on (the defaults where null).
void answerCollectionWith(MolEntityPools* pools, const ListServices* services);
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
// view's collection (or its documents write none), else the document store's status.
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
// Names a molecule just added to the list from the list's free labels (stem, else "M") and sets
// its properties and scale.
void NameNewListMolecule(MoleculeList* list, MoleculeRecord* molecule, const char* stem);
// A new molecule of the list named so; it takes over nothing of the current molecule and redraws
// nothing (the application's list commands do, in its workspace). Null when short of memory.
MoleculeRecord* NewPlainListMolecule(MoleculeList* list, ViewerGLX* glx, const char* stem);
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
// The Read procedure of a molecule document: its file opens as a new, dirty list of one named
// after the file (the new list document in out when asked); 0 or the failing step's code.
int MoleculeNewListWithSingleMol(DocInfo* moleculeDocument, DocInfo** out = nullptr);
// The view a new molecule of the list opens in: its first molecule's, else the source's, else the main.
ViewerGLX* glxForList(const MoleculeList* list, const MoleculeRecord* source);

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


}  // namespace qv::molecule

// The property palette: one floating window that shows the properties of what is picked in the
// current molecule's view, one pane per kind of object, exactly one pane shown. The viewer asks
// for the pane of a pick through the application's own event 'SPrp'; the shown pane refills when
// the data behind it change.
#pragma once

#include "qv/sheet/molecule_pane.h"

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qv/molecule/codes.h"
#include "qv/molecule/molecule.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;

namespace qv::colorwell {
class ColorCubeView;
}

namespace qv::spreadsheet {

inline constexpr int kPropNotHandled = -9874;
inline constexpr int kPropParamErr = -50;

// The application's own event that asks for a pane, and its parameters.
inline constexpr std::uint32_t kEvSwapPropPane = 0x53507270;  // 'SPrp'
inline constexpr std::uint32_t kParEntityType = 0x656E5479;   // 'enTy'
inline constexpr std::uint32_t kParMolecule = 0x4D6F6C70;     // 'Molp'

// The selected-items pane is chosen by no picked kind; the application asks for it with this
// code (above every kind the viewer stores).
inline constexpr int kSelectedItemsPaneKind = 0x1000000;

// Controls of the palette, found by their identifiers.
inline constexpr int kPropLabelField = 451, kPropLabelBackdrop = 452, kPropFixedLabel = 453,
                     kPropColorWell = 460;
inline constexpr int kSelectedItemsGroup = 410, kSelectedItemsModelPopup = 800, kSelectedItemsReset = 801;

// The palette's width and height whenever the pane changes.
inline constexpr int kPropPaletteWidth = 465, kPropPaletteHeight = 290;

// One pane of the palette. The fill procedure shows the molecule's current pick or clears the
// pane; the command procedure answers kPropNotHandled for commands it leaves to the application.
struct PropertyPaneRec {
  std::uint32_t kindMask = 0;
  QWidget* paneControl = nullptr;
  std::function<void(molecule::MoleculeRecord*)> fillProc;
  std::function<void(int regionId)> regionProc;
  std::function<void()> disposeProc;
  std::function<int(molecule::OSType command, QWidget* source)> commandProc;
  // Return or Enter in the shared label field while the pane is shown; may be absent.
  std::function<void()> labelProc;
};

// Panes in table order; the index is the pane's identity.
enum PropPaneIndex {
  kMoleculePane,
  kAtomPane,
  kPointPane,
  kBondPane,
  kConstraintPane,
  kPlanePane,
  kSurfacePane,
  kPlotPane,
  kCurvePane,
  kResiduePane,
  kSelectedItemsPane,
  kPropPaneCount
};

// What the palette needs of the application: the current view's molecule, the pick of a
// molecule's view, the molecule's document, and the handler of commands the panes pass on.
struct PropPaletteHooks {
  std::function<molecule::MoleculeRecord*()> currentMolecule;
  std::function<int(molecule::MoleculeRecord*)> pickedKind;
  std::function<std::vector<molecule::CenterRecord*>(molecule::MoleculeRecord*)> pickedAtoms;  // the picked atoms, first picked first
  std::function<std::string(molecule::MoleculeRecord*)> pickLabels;             // the labels of the pick stack
  std::function<const molecule::DocInfo*(molecule::MoleculeRecord*)> documentOf;
  std::function<void(molecule::OSType)> passCommand;
  std::function<void()> clearMainFocus;  // a click in the palette takes the keyboard from the main window
  // The window position kept for the palette's kind between runs.
  std::function<bool(QPoint*)> readPosition;
  std::function<void(QRect)> writePosition;
  // Where 'SPrp' is posted (the application's event target); unset: handled at once.
  std::function<QObject*()> eventTarget;
  // What the molecule pane shows beyond the record (dipole, charge, formula, lock); unset: none.
  std::function<sheet::MoleculePaneFacts(molecule::MoleculeRecord*)> moleculeFacts;
  // Builds a pane of the application's own into its placeholder group (the pane's index, the
  // group, the record to fill); 0 or an error. Unset: the placeholder stays.
  std::function<int(int paneIndex, QWidget* group, PropertyPaneRec* pane)> addPane;
  // The object of the molecule's current pick (atom, bond, constraint, point, plane, residue);
  // null without one.
  std::function<void*(molecule::MoleculeRecord*)> pickedObject;
  // The periodic-table menu popped up with its top-left corner at a global point: the chosen
  // atomic number, 0 for none. Unset: nothing is chosen.
  std::function<int(QPoint topLeft)> chooseElement;
  // A constraint's value as it is typed; the application mirrors it in the status bar while a
  // measuring mode's numeric entry is active.
  std::function<void(double value)> constraintValueTyped;
  // After a pane's undoable edit of a molecule: the application marks its document changed.
  std::function<void(molecule::MoleculeRecord*)> moleculeEdited;
  // Toggles the molecule's show-dipole switch, which the application keeps, and redraws its
  // arrow. Unset: nothing changes.
  std::function<void(molecule::MoleculeRecord*)> switchDipole;
  // Locks (true) or unlocks the molecule's file, telling the user when it cannot; the palette
  // refills afterwards. Unset: nothing changes.
  std::function<void(molecule::MoleculeRecord*, bool lock)> lockMolecule;
  // A pane built by another library (the plot and curve panes) in place of the placeholder of
  // its index; unset: the placeholder.
  std::function<int(QWidget* window, PropertyPaneRec* pane)> paneAdders[kPropPaneCount];
};
// The palette's hooks; null while no palette exists.
const PropPaletteHooks* propPaletteHooks();

// The palette's record.
struct PPC {
  QWidget* window = nullptr;
  int paneIndex = 0;
  QWidget* paneControl = nullptr;
  QLineEdit* labelField = nullptr;
  QFrame* labelBackdrop = nullptr;
  QLabel* fixedLabel = nullptr;
  colorwell::ColorCubeView* colorWell = nullptr;
  QWidget* spare[3] = {nullptr, nullptr, nullptr};
};
// The records of the panes this library builds.
struct PaneRecords;

// The palette window with its record, its panes and what they hold.
class PropPalette : public QWidget {
 public:
  explicit PropPalette(PropPaletteHooks hooks, QWidget* parent = nullptr);
  ~PropPalette() override;
  PropPaletteHooks hooks;  // what it asks of the application
  PPC record;
  PropertyPaneRec panes[kPropPaneCount];
  const std::unique_ptr<PaneRecords> paneRecords;
  // Where 'SPrp' goes when the application names no target: never the palette itself, which the
  // event may dispose of.
  QObject* eventSink() const { return eventSink_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  QObject* eventSink_;
};

// The palette's record; all zero while no palette exists.
const PPC& propPaletteRecord();
PropertyPaneRec* sEntityPaneArray();  // kPropPaneCount entries; null while no palette exists

// Makes the palette with the hooks when there is none (which fills it), else shows the pane of
// the current view's molecule and pick; then shows it in front. There is one palette at most.
PropPalette* ShowPropPalette(const PropPaletteHooks& hooks, QWidget* parent = nullptr);
// The palette while it exists and its window is shown (or only hidden with its parent), else null.
QWidget* IsPropPaletteVisible();
// Asks for a pane change by posting 'SPrp'; nothing while no palette exists.
void setVisiblePropPane(molecule::MoleculeRecord* molecule, int pickedKind);
// Carries a pane change out: nothing without a palette; no molecule closes the palette.
void HandleSwapPropPaneEvent(molecule::MoleculeRecord* molecule, int pickedKind);
// The 'SPrp' event: 0, -50 without its parameters, kPropNotHandled for any other event.
int HandleSwapPropPaneQvEvent(const QEvent& event);
void setPropPane(molecule::MoleculeRecord* molecule, int pickedKind);
void updatePropPalette();
int CurrentPropPaneID();
// Disposes of the palette window (the close box only hides it).
void DisposePropPalette();

void PropPaletteEditableLabel(bool editable);
void SetControlStateByDocState(QWidget* control, const molecule::DocInfo* document);
// Builds the palette's controls and panes into the window; 0 or the first pane's failure.
int PropPaletteInitContent(PropPalette* window);
// The palette's commands: the shown pane's handler, else passed to the application.
int PropPaletteCommand(molecule::OSType command, QWidget* source);

// ---- the selected-items pane: picked atoms get a model of their own ---------------------------
int AddSelectedItemsPane(QWidget* window, PropertyPaneRec* pane);
void FillSelectedItemsPane(molecule::MoleculeRecord* molecule);
int SelectedItemsCmdHandler(molecule::OSType command, QWidget* source);
void DisposeSelectedItemsPane();

// ---- the molecule pane: energies, dipole, formula, weight, CPK area and volume, lock ----------
int AddMolPane(QWidget* window, PropertyPaneRec* pane);
void FillMolPane(molecule::MoleculeRecord* molecule);
// 'SDip' toggles the molecule's show-dipole switch (no undo step, no change mark); 'Rdwr' locks
// or unlocks its file by the box's state. Both go on to the application (kPropNotHandled).
int MolPropCmdHandler(molecule::OSType command, QWidget* source);

// ---- the atom, bond and residue panes ----------------------------------------------------------
// Controls, found inside their pane's group (the atom and residue panes share some numbers).
inline constexpr int kAtomElementCaption = 551, kAtomElement = 552, kAtomIsotope = 553, kAtomChirality = 556,
                     kAtomFreeze = 557, kAtomChargeGroup = 560, kAtomEspCaption = 561, kAtomEspValue = 563,
                     kAtomMullikenCaption = 564, kAtomMullikenValue = 566, kAtomNaturalCaption = 567,
                     kAtomNaturalValue = 569, kAtomModel = 570, kAtomFormalCharge = 575, kAtomShift = 578;
inline constexpr int kBondLengthCaption = 600, kBondLength = 602, kBondType = 603, kBondAtoms = 606;
inline constexpr int kResidueKind = 577, kResidueStructure = 578, kResidueModel = 579, kResidueReset = 580;
// Bond types of the type popup's entries 1 to 6.
inline constexpr int kPaneBondTypes[6] = {0, 1, 5, 2, 3, 4};

int AddAtomPane(QWidget* window, PropertyPaneRec* pane);
void FillAtomPane(molecule::MoleculeRecord* molecule);
void ClearAtomPane();
int AtomPropCmdHandler(molecule::OSType command, QWidget* source);
// A click on the element caption or text: the periodic-table menu changes the atom's element.
void AtomPropChangeElement();
// Return or Enter in the label field or in the formal-charge field.
void AtomPropLabelKeyHandler(QWidget* field);
int AddBondPane(QWidget* window, PropertyPaneRec* pane);
void FillBondPane(molecule::MoleculeRecord* molecule);
void ClearBondPane();
int BondPropCmdHandler(molecule::OSType command, QWidget* source);
// Undoable, also when the type does not change (the viewer's bond menu uses it too).
void ChangeBondType(molecule::MoleculeRecord* molecule, molecule::LinkRecord* bond, int type);
int AddResPane(QWidget* window, PropertyPaneRec* pane);
void FillResPane(molecule::MoleculeRecord* molecule);
int ResPropCmdHandler(molecule::OSType command, QWidget* source);
// Every atom of the residue (with its hydrogens and open valences) gets the model, then one commit.
void ResPropChangeResidueModel(molecule::ResidueRecord* residue, int model);
void ResPropLabelKeyHandler();

// ---- the constraint, point and plane panes ---------------------------------------------------
inline constexpr int kConstCaption = 650, kConstValue = 651, kConstEnd = 653, kConstSteps = 655,
                     kConstPlainGroup = 656, kConstNoeGroup = 657, kConstNoeCaption = 658,
                     kConstNoeValue = 659, kConstNoeBox = 660;
int AddConstPane(QWidget* window, PropertyPaneRec* pane);
void FillConstPane(molecule::MoleculeRecord* molecule);
int ConstPropCmdHandler(molecule::OSType command, QWidget* source);
int AddPointPane(QWidget* window, PropertyPaneRec* pane);
void FillPointPane(molecule::MoleculeRecord* molecule);
int AddPlanePane(QWidget* window, PropertyPaneRec* pane);
void FillPlanePane(molecule::MoleculeRecord* molecule);
// The leading part of the field's text that reads as a decimal number, 0 when none.
double SetConstraintFloatValueFromControl(QLineEdit* field, double* target);

// ---- dragging a value out of a control ---------------------------------------------------------
// A drag source: while enabled, a press that moves before the release starts its drag procedure
// under the closed hand; a click without movement is consumed.
struct DraggableDataRec {
  std::uint8_t enabled = 0;
  QWidget* control = nullptr;
  std::function<void(QWidget* control)> dragProc;
};
// Installs the handler on the record's control; the record must outlive the control's events.
int InstallDraggableData(DraggableDataRec* record, QWidget* control, std::function<void(QWidget*)> dragProc);
// The column definition a pane's drag source carries: the template with every $ replaced by the
// palette's label (the fixed text when shown, else the field); empty without a shown label.
std::string PropDragText(const std::string& dragTemplate);
// The data of that drag: the text with its terminating NUL as a column definition; null when
// there is no label.
QMimeData* PropDragData(const std::string& dragTemplate);
// Builds the drag source of a pane's caption with its template; its cursor stays the arrow
// until its pane's fill turns its region on.
int BuildPropDragSource(DraggableDataRec* record, QWidget* control, std::string dragTemplate);
// Cursor regions: every drag source and edit field of the palette gives the arrow again, the
// label field the I-beam while it shows, and each of the first count records' sources the open
// hand while the record is enabled (the arrow otherwise). Each pane calls it when it fills.
void PropPaletteCalculateCursorRegions(const DraggableDataRec* records, int count);
// An edit field's region: the I-beam while on and the field is active, else the arrow.
void PropPaletteFieldCursor(QWidget* field, bool on);
// The press-move-release filter behind every drag source.
class DraggableDataControlEventHandler : public QObject {
 public:
  explicit DraggableDataControlEventHandler(DraggableDataRec* record, QObject* parent);
  int drags = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  DraggableDataRec* record_;
  bool pressed_ = false;
  QPoint pressAt_;
};

}  // namespace qv::spreadsheet

// The list's spreadsheet window (a grid of its molecules: the name cells and the rule cells of
// the sheet's columns) and the spectra window of the current molecule (its infrared and
// UV/visible tables) with the normal-mode animation the infrared table switches.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QWidget>
class QComboBox;
class QLineEdit;
class QListWidget;
class QMimeData;
class QMenu;
class QPushButton;

namespace qv::molecule {
struct MoleculeRecord;
struct MoleculeList;
}

namespace qv::grid {
class LWHIView;
}
namespace qv::sheet {
class Sheet;
}
namespace qv::find {
struct FindContextRec;
}
namespace qv::spreadsheet {
class RegressionPalette;
}
namespace qv::plot {
struct NPlot;
struct PlotCurve;
}
namespace qv::spectra {
class SpectraIRTable;
class SpectraUVTable;
}

namespace qv::shell {

struct ListEntry;

// One window per list, made on first use; its rows follow the list's molecules, then the sheet's
// custom rows. Row 0 holds the column titles; column 0 the molecules' names (editing one renames
// the molecule) and the custom rows' legends; the other cells the values of their rules (the
// molecule's own rule for that title, else the column's), or the rules while formulas are shown.
// A typed text goes to the sheet ("Undo Typing"); a click right of the last title adds a column,
// one below the last row in the name column a custom row.
class SheetWindow : public QWidget {
 public:
  explicit SheetWindow(molecule::MoleculeList* list);
  ~SheetWindow() override;
  molecule::MoleculeList* list() const { return list_; }
  grid::LWHIView* view() const { return view_; }
  // Find in its cells (names and rules), from where the context says; 0 when found.
  int search(find::FindContextRec& context);
  // Makes the rows again from the list (deferred rebuilds come here at the next loop turn).
  void rebuild();
  void rebuildLater();
  // The text shown in a cell (row 0: titles), "" out of range.
  std::string cellText(int row, int col) const;
  int rows() const;
  int columns() const;
  // A name cell's edit: true when the molecule took the name.
  bool renameRow(int row, const std::string& name);
  // A typed text for a cell: true when the sheet took it (the list's undo then says "Undo Typing").
  bool commitCell(int row, int col, const std::string& text);
  // What editing a cell starts from.
  std::string editText(int row, int col) const;
  // Values or formula texts (the display button's "f(x)" and "=?").
  void toggleDisplayMode();
  QPushButton* displayButton() const { return display_; }
  // The cell's contextual menu (its own, deleted when closed): "Delete column", "Delete row" for a
  // custom row, "Show Values" or "Show Formulas"; null for no cell.
  QMenu* contextMenu(int row, int col);
  sheet::Sheet* model() const;
  void refreshLater();

  // The edit field of the selected cell ('Scmt' commits it, 'Scnc' cancels it), the add and sort
  // buttons ('SAFn', 'SSrt'; sorting needs a selected column title).
  QLineEdit* editField() const { return editField_; }
  QPushButton* commitButton() const { return commit_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* sortButton() const { return sort_; }
  // The field's text into its cell; false when the sheet refused it (the field keeps it).
  bool commitEditField();
  // The field shows its cell's text again.
  void cancelEditField();
  // Sorts the molecule rows, and so the list, by what a column shows (1 ascending, -1
  // descending), "Undo Sort"; false when nothing was sorted.
  bool sortByColumn(int col, int direction);
  // A ready-made column or custom row, relative energies to referenceRow's molecule ("Undo Add
  // Column", "Undo Add Row"); its column or row, or -1.
  int addReadyItem(int index, int referenceRow);
  // A click in a molecule's show box: shown or hidden while the list shows several molecules (the
  // last one shown stays, with a beep), else the molecule becomes current. false when refused.
  bool clickShowBox(int row);
  // The icon of a molecule row's name cell: 206 writable, 207 read-only; 0 for no molecule row.
  int nameCellIcon(int row) const;

  // The selected row (molecule rows) or column headers, ascending.
  std::vector<int> selectedHeaders(bool rows) const;
  // The selected headers as application-private data: molecules by handle, columns with their
  // rules (the caller owns it).
  QMimeData* selectionData() const;
  // 'sall' and a click on the corner: every cell under the titles, which copies as the whole sheet.
  void selectAllCells();
  // 'copy': the selection and the edit field's text onto the clipboard; false when nothing went.
  bool copySelection();
  // 'past': rows copied (clones of the named molecules that still live) and columns added
  // ("Undo Paste"); else a text goes into the edit field. How many rows and columns came.
  int pasteClipboard();
  // 'cut ' (cut: copied first) and 'clea': selected cells lose their own rules, selected custom
  // rows and columns go, selected molecules leave the list (never a read-only one, never every
  // writable one), "Undo Cut"; false when nothing changed.
  bool cutClear(bool cut);
  // 'Dmol' applies: the selected writable molecules, when fewer than all writable ones; else 0.
  int deletableRows() const;
  // 'Dmol': the selected writable molecules leave the list (kept for the undo, "Undo Delete
  // Molecule(s)"); false when the command does not apply.
  bool deleteSelectedMolecules();
  // A drop at a point of the grid: from another sheet (or with copyRows) the data are copied,
  // within this sheet rows and columns move ("Undo Drag"). true when anything changed.
  bool dropData(const QMimeData* data, QPoint at, bool fromHere, bool copyRows);
  // Whether a drag entering the grid can drop: one of this sheet's own always; one from
  // elsewhere when its first item would add something (sheet::dropAcceptable).
  bool acceptsDrag(const QMimeData* data, bool fromHere) const;
  // The frame shown round the grid while an acceptable drag from elsewhere is over it.
  bool dropHighlighted() const;
  // A press on a header that may start a drag (the grid's drag hook).
  void armDrag(int row, int col);

 protected:
  // Closed by the user: the list's sheet remembers it is hidden.
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // An empty column (or custom row) whose title (legend) is open for editing, marked edited.
  void addForEditing(bool row);
  void deletePlotsOf(const std::string& title);
  // A column, or a custom row, deleted by the contextual menu ("Undo Delete Column", "... Row").
  void deleteLine(bool row, int index);
  void fillAddMenu(QMenu* menu, int row, bool columns);
  int takeData(const QMimeData* data, const char* undoText);
  std::vector<bool> writableRows() const;
  // The field shows the selected cell; the sort button follows. follow: after a rebuild (an edit
  // under way and an emptied field stay); reselect: a click or key chose a cell; force: also over
  // an edit under way.
  enum class FieldSync { follow, reselect, force };
  void syncEditField(FieldSync how);
  bool readOnlyRow(int row) const;
  struct Cells;
  molecule::MoleculeList* list_;
  grid::LWHIView* view_ = nullptr;
  QPushButton* display_ = nullptr;
  QLineEdit* editField_ = nullptr;
  QPushButton *commit_ = nullptr, *cancel_ = nullptr, *add_ = nullptr, *sort_ = nullptr;
  std::pair<int, int> fieldCell_{-1, -1};
  bool fieldEdited_ = false, fieldCommitted_ = false;
  int gridIndex_ = 1;
  std::pair<int, int> dragStart_{-1, -1};  // the cell a drag from this sheet started on
  QPoint pressAt_;
  void showDropHighlight(bool on);
  bool dragArmed_ = false;
  bool dragAccepted_ = false;         // the drag over the grid, as it entered
  QWidget* dropHighlight_ = nullptr;  // the frame round the grid while a drag from elsewhere is over it
  Cells* cells_;
  bool pending_ = false;
};

// The add-items dialog: the ready-made entries, dragged onto a sheet, and the unit choices
// (the application's, not saved).
class ReadyItemsDialog : public QWidget {
 public:
  ReadyItemsDialog();
  QListWidget* items() const { return items_; }
  QComboBox* energyUnits() const { return energy_; }
  QComboBox* lengthUnits() const { return length_; }

 private:
  QListWidget* items_;
  QComboBox *energy_, *length_;
};
// 'SAFn', the sheet's add button: the dialog, made beside the current list's sheet or raised.
int ShowReadyItems();
ReadyItemsDialog* readyItemsDialog();

// 'Rgrs': the regression palette over the current list's sheet (its window opened); it follows
// the sheet as the window remakes it. 0 or a status.
int ShowRegression();
void followRegressionPalette(SheetWindow* w);
spreadsheet::RegressionPalette* regressionPaletteWindow();

// 'Sprd': the current list's spreadsheet window, shown and raised; the list's sheet remembers it
// is shown, so the window opens again with the list. 0 or a status.
int ShowSpreadsheet();
// The add-plot dialog on the current list (in the view mode); the list's sheet columns are its choices.
int ShowAddPlot();
// The list's sheet columns besides its names.
int SpreadsheetCountDataColumns(const molecule::MoleculeList* list);
// The list's window, or null while none is open.
SheetWindow* spreadsheetOf(const molecule::MoleculeList* list);
// Closes the window of a list that goes away.
void CloseSpreadsheet(molecule::MoleculeList* list);
// 'Stab': the list's spreadsheet as text at folder/fileName, one line per row (the titles
// first), the cells as shown, a tab before every column but the first. 0 or a status.
int ExportSpreadsheetData(const molecule::MoleculeList* list, const std::string& fileName, const std::string& folder);

// The list's undo state: its whole sheet as text, molecules named by the list's handles.
std::string SheetUndoText(ListEntry* e);
// An undo text back into the list: its columns, custom rows and own rules, its molecules in the
// text's order (those it does not name set aside, those set aside it names back); false, nothing
// changed, for a damaged text.
bool ReadSheetUndoText(ListEntry* e, const std::string& text);

// The spectra window: the current molecule's tables, kept up to date while it is open.
class SpectraWindow : public QWidget {
 public:
  SpectraWindow();
  spectra::SpectraIRTable* infrared() const { return ir_; }
  spectra::SpectraUVTable* ultraviolet() const { return uv_; }
  QLineEdit* amplitudeField() const { return amplitude_; }
  QLineEdit* frameCountField() const { return frames_; }
  QPushButton* framesListButton() const { return framesList_; }
  // Active only while the molecule shown animates a mode; a click stops the animation.
  QPushButton* stopAnimationButton() const { return stopAnimation_; }
  // Spectrum plots of the molecule shown: IR, UV/visible, carbon and proton NMR.
  QPushButton* irPlotButton() const { return irPlot_; }
  QPushButton* uvPlotButton() const { return uvPlot_; }
  QPushButton* carbonPlotButton() const { return carbonPlot_; }
  QPushButton* protonPlotButton() const { return protonPlot_; }
  molecule::MoleculeRecord* molecule() const { return molecule_; }
  // Shows the current molecule's rows (again when the molecule or its properties changed).
  void follow(bool force = false);
  // The amplitude and frame count of the molecule's animation (its vibration data present),
  // else empty fields.
  void SpectraPaletteSetIRControlStates(molecule::MoleculeRecord* m);
  // The fields' texts become the molecule's amplitude ("%.2f") and frame count ("%i"), as shown.
  void SpectraPaletteEvaluateTextFields(molecule::MoleculeRecord* m);
  // The stop button follows the animation (started or stopped from anywhere).
  void setAnimationControlState();

 private:
  // Return or Enter in a field: its value is the molecule's, and a running animation restarts.
  void fieldEntered(QLineEdit* field);
  // The frames of the animated mode become a list of their own (a beep without an animation).
  void makeFramesList();
  // 'SIRp', 'SUVp', 'SCpp', 'SHpp': a spectrum plot in the view mode; its button goes inactive.
  void addSpectrumPlot(QPushButton* button);
  void setSpectrumButtonStates(molecule::MoleculeRecord* m);
  spectra::SpectraIRTable* ir_;
  spectra::SpectraUVTable* uv_;
  QLineEdit* amplitude_;
  QLineEdit* frames_;
  QPushButton* framesList_;
  QPushButton* stopAnimation_;
  QPushButton* irPlot_;
  QPushButton* uvPlot_;
  QPushButton* carbonPlot_;
  QPushButton* protonPlot_;
  molecule::MoleculeRecord* molecule_ = nullptr;
};

// The plot a pick names: the plot itself, or the one holding a picked curve (then in curve).
plot::NPlot* PickedPlot(int kind, void* object, plot::PlotCurve** curve);
// Whether the main view's pick is a plot or curve of a list that is open.
bool ViewPicksPlot();
// Deletes the picked plot (with curveOnly, only a picked curve while the plot has others) from
// its list, which is marked changed; the picks and panes let go of it. False for a pick that
// names no plot or a plot of a locked list.
bool DeletePickedPlot(int kind, void* object, bool curveOnly);

// 'Spct' and 'Vibr': the spectra window, shown and raised. 0 or a status.
int ShowSpectra();
SpectraWindow* spectraWindow();
// The open windows follow the lists and the current molecule, and a list whose sheet was shown
// when it was saved gets its window (called when the main window refreshes).
void RefreshSheetWindows();

// The molecule's frequencies and mode labels from its property list; false without FREQ_VAL or
// FREQ_LAB. The number of modes is the shortest of the arrays a mode needs.
bool MoleculeFrequencies(const molecule::MoleculeRecord* m, std::vector<double>& values, std::vector<std::string>& labels);

// The normal-mode animation in the main view: the molecule's frames displaced along the mode
// (the archive's displacements, else FREQ_MODES) are shown in its place, back and forth; the
// molecule's own atoms stay where they are.
void StartVibration(molecule::MoleculeRecord* m, int mode);
void StopVibration();
// The frames of the molecule's running animation (none when it has none).
std::vector<molecule::MoleculeRecord*> vibrationFramesOf(molecule::MoleculeRecord* m);
// The molecule being animated (null when none) and the frame shown (-1 when none).
molecule::MoleculeRecord* vibratingMolecule();
int vibrationFrame();
// Steps the animation one frame (the timer's step; tests call it directly).
void StepVibration();

}  // namespace qv::shell

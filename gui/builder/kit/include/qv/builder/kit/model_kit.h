// The model kit window: the entry, expert and peptide panes that choose what the builder adds
// next. Every choice goes into the builder's build-mode record; the top area names the current unit.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "qv/builder/build_mode.h"
#include "qv/builder/kit/term_dialog.h"
#include "qv/molecule/molecule.h"

class QAbstractButton;
class QGroupBox;
class QStackedWidget;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace qv::builder {
struct KitLibrary;  // qv/builder/library.h
}

namespace qv::builder::kit {

class KitView;
class UnitPicture;
class CustomSmilesDialog;

// What the top area shows.
inline constexpr int kTopPicture = 2000, kTopKitView = 2001, kTopSequence = 3770;

// The Sybyl unit of each entry-pane atom button, in button order.
inline constexpr int kSimpleFragmentIDs[20] = {1, 2, 4, 3, 27, 5, 6, 7, 11, 19, 12, 8, 9, 10, 18, 13, 16, 15, 14, 17};

// A group, ring or ligand menu item: its sites' unit numbers (none for a separator).
struct MultiSite {
  const char* name;
  int sites;
  int units[5];
};

// The kit of a builder: while it is open, the builder's clicks ask it (library, typed fields, chains).
class ModelKit : public QWidget, public KitChoice {
  Q_OBJECT
 public:
  explicit ModelKit(BuildContext& builder, QWidget* parent = nullptr);
  ~ModelKit() override;
  BuildContext& builder() const { return builder_; }
  // Asked to switch the main mode (the kit never switches it itself).
  std::function<void(const char mode[4])> switchMainMode;
  // The termination dialog's OK: TerminateFragment on the current molecule.
  std::function<void(int cTerminus, int nTerminus)> terminate;

  QTabWidget* tabs() const { return tabs_; }
  QAbstractButton* atomButton(int i) const;
  QComboBox* groupMenu() const { return groupMenu_; }
  QComboBox* ringMenu() const { return ringMenu_; }
  QAbstractButton* nextSiteButton() const { return nextSite_; }
  QSpinBox* elementBox() const { return element_; }
  QAbstractButton* hybridButton(int unit) const;
  QAbstractButton* bondButton(int type) const;
  QComboBox* ligandMenu() const { return ligandMenu_; }
  QAbstractButton* residueButton(int aminoAcid) const;
  QCheckBox* sequenceBox() const { return sequenceBox_; }
  QLineEdit* sequenceText() const { return sequenceText_; }
  QLineEdit* psiField() const { return psi_; }
  QLineEdit* phiField() const { return phi_; }
  QAbstractButton* helixButton() const { return helix_; }
  QAbstractButton* sheetButton() const { return sheet_; }
  QAbstractButton* terminateButton() const { return terminate_; }
  QAbstractButton* sequenceClearButton() const { return sequenceClear_; }
  QAbstractButton* lButton() const { return lForm_; }
  QAbstractButton* dButton() const { return dForm_; }
  QAbstractButton* otherButton() const { return other_; }
  QGroupBox* angleGroup() const { return angles_; }
  QComboBox* chainMenu() const { return chain_; }
  // The nucleotide pane: base buttons 1..5 (A G T C U), forms, rise and twist, strand menu.
  QAbstractButton* baseButton(int base) const;
  QCheckBox* nucleotideSequenceBox() const { return nucSequenceBox_; }
  QAbstractButton* nucleotideClearButton() const { return nucClear_; }
  QAbstractButton* formButton(int form) const;  // 1 A, 2 B, 3 other
  QLineEdit* riseField() const { return rise_; }
  QLineEdit* twistField() const { return twist_; }
  QGroupBox* helixGroup() const { return helixGroup_; }
  QComboBox* strandMenu() const { return strand_; }
  // Reads the typed rise and twist into the record while "other" is chosen (no number gives 0).
  void readNucleotideAngles();
  // The open termination dialog, or null.
  TermPepDialog* terminationDialog() const { return termDialog_.data(); }
  // What the top area shows for the current choice.
  QString sceneText() const;
  // Reads the typed backbone angles into the record (text that is no number gives 0), as the
  // builder asks before each addition.
  void readPeptideAngles();
  // The chain that receives new residues (the chain menu follows).
  void ModelKitSetStrandID(int chain);
  // The Terminate button is active in the peptide pane only while the molecule has atoms.
  void setMoleculeHasAtoms(bool has);

  // Turns the current level's pane off (off != 0) or on (0): the build choices stand only in the
  // add mode. Other levels do nothing.
  void HiliteModelKitBuildButtons(int off);

  // The row of modal buttons (break bond, make bond, minimise, delete) below the panes.
  void ShowModelKitModalButtons(bool show);
  QAbstractButton* modalButton(const char mode[4]) const;
  // Marks the button of a main mode as current (none for other modes); clears the mark.
  void SetModelKitModalButtons(const char mode[4]);
  void ClearModelKitModalButtons();
  // The buttons work while the current molecule has atoms; a running minimisation freezes them.
  void EnableModelKitModalButtons(bool moleculeHasAtoms, bool minimizerRunning);

  // The top area: kTopPicture, kTopKitView or kTopSequence.
  void SetModelKitTopMode(int mode);
  int topMode() const;
  KitView* kitView() const { return kitView_; }
  UnitPicture* unitPicture() const { return picture_; }

  // The library the kit's library menus choose from (the caller keeps it); null: none.
  void setLibrary(KitLibrary* library);
  KitLibrary* library() const { return library_; }
  QAbstractButton* libraryButton(int pane) const { return pane == 2 ? expertLibraryButton_ : libraryButton_; }
  QComboBox* libraryMenu(int pane) const { return pane == 2 ? expertLibraryMenu_ : libraryMenu_; }
  QAbstractButton* smilesButton(int pane) const { return pane == 2 ? expertSmiles_ : smiles_; }
  // Opens the custom SMILES dialog over the library (none without a library); its success makes
  // the new molecule the current fragment.
  void ModelKitMakeFromSmilesString();
  CustomSmilesDialog* smilesDialog() const;
  // A library menu's value (1..c a clipboard, c + 4 + k a custom-SMILES entry): the slot becomes
  // the current fragment, shown in the kit view; both menus show the value.
  void ModelKitHandleCustomButton(int value);
  // Enables the menu items of the clipboard slots that hold atoms (the menus and buttons are
  // active while one is).
  void AdjustLibraryMenu();
  // After a copy to the clipboard: the menus are refreshed and show the newest copy, which the
  // kit view shows when it is up.
  void afterClipboardCopy();
  // The newest custom-SMILES molecule becomes the current fragment.
  void SetModelKitSceneFromSmiles();
  int lastPickedClip() const { return lastPickedClip_; }
  // The kit view shows the library in the entry or expert pane: a click adds that fragment.
  bool libraryShown() const override;
  // The current library fragment joined at the free valence through the kit view's site.
  qv::molecule::CenterRecord* addCurrentLibraryFragment(qv::molecule::MoleculeRecord* molecule, qv::molecule::CenterRecord* openValence,
                                                const double* point);
  qv::molecule::CenterRecord* addLibraryFragment(qv::molecule::MoleculeRecord* molecule,
                                                 qv::molecule::CenterRecord* openValence,
                                                 const double* point) override {
    return addCurrentLibraryFragment(molecule, openValence, point);
  }
  void readTypedFields() override {
    readPeptideAngles();
    readNucleotideAngles();
  }
  void strandTaken(int chain) override { ModelKitSetStrandID(chain); }

 private:
  void choosePane(int pane);
  void chooseAtom(int index);
  void chooseFamily(int which, int item);  // 0 group, 1 ring, 2 ligand
  void nextSite();
  void showScene();
  void choosePeptide(int aminoAcid);
  void setPepSequenceControls();
  void otherPeptideTextFields(bool other);
  void openTermination();
  void chooseLibraryButton(int pane);
  QWidget* makeLibraryRow(int pane);
  QWidget* makeEntryPane();
  QWidget* makeExpertPane();
  QWidget* makePeptidePane();
  QWidget* makeNucleotidePane();
  void chooseBase(int base);
  void setNucSequenceControls();
  void otherNucTextFields(bool other);
  void chooseStrand(int item);
  void closeEvent(QCloseEvent* e) override;

  BuildContext& builder_;
  int currentSite_[3][12] = {};  // each group, ring and ligand item's site the next add takes
  QTabWidget* tabs_ = nullptr;
  QStackedWidget* top_ = nullptr;
  QLabel* scene_ = nullptr;
  KitView* kitView_ = nullptr;
  UnitPicture* picture_ = nullptr;
  KitLibrary* library_ = nullptr;
  QAbstractButton* libraryButton_ = nullptr;
  QComboBox* libraryMenu_ = nullptr;
  QAbstractButton* expertLibraryButton_ = nullptr;
  QComboBox* expertLibraryMenu_ = nullptr;
  QAbstractButton* smiles_ = nullptr;
  QAbstractButton* expertSmiles_ = nullptr;
  QPointer<QWidget> smilesDialog_;
  int lastPickedClip_ = 1;
  QAbstractButton* sequenceClear_ = nullptr;
  QAbstractButton* lForm_ = nullptr;
  QAbstractButton* dForm_ = nullptr;
  QAbstractButton* other_ = nullptr;
  QButtonGroup* conformations_ = nullptr;
  QGroupBox* angles_ = nullptr;
  QComboBox* chain_ = nullptr;
  QPointer<TermPepDialog> termDialog_;
  QButtonGroup* bases_ = nullptr;
  QCheckBox* nucSequenceBox_ = nullptr;
  QAbstractButton* nucClear_ = nullptr;
  QButtonGroup* forms_ = nullptr;
  QLineEdit* rise_ = nullptr;
  QLineEdit* twist_ = nullptr;
  QGroupBox* helixGroup_ = nullptr;
  QComboBox* strand_ = nullptr;
  int strandItem_ = 1;
  QString peptideSequence_, nucleotideSequence_;  // each pane's text while the other is shown
  int sequencePane_ = 0;                          // the pane whose text the field shows
  QWidget* modalBox_ = nullptr;
  QAbstractButton* modal_[4] = {nullptr, nullptr, nullptr, nullptr};  // Bbnd, Mbnd, Mnmz, Dele
  QAbstractButton* lastModal_ = nullptr;
  bool hasAtoms_ = true;
  QButtonGroup* atoms_ = nullptr;
  QComboBox* groupMenu_ = nullptr;
  QComboBox* ringMenu_ = nullptr;
  QComboBox* expertGroupMenu_ = nullptr;
  QComboBox* expertRingMenu_ = nullptr;
  QComboBox* ligandMenu_ = nullptr;
  QAbstractButton* nextSite_ = nullptr;
  QSpinBox* element_ = nullptr;
  QButtonGroup* hybrids_ = nullptr;
  QButtonGroup* bonds_ = nullptr;
  QButtonGroup* residues_ = nullptr;
  QCheckBox* sequenceBox_ = nullptr;
  QLineEdit* sequenceText_ = nullptr;
  QLineEdit* psi_ = nullptr;
  QLineEdit* phi_ = nullptr;
  QAbstractButton* helix_ = nullptr;
  QAbstractButton* sheet_ = nullptr;
  QAbstractButton* terminate_ = nullptr;
  int family_ = -1;  // the family of the last menu choice, for the next-site button
};

}  // namespace qv::builder::kit

// The model kit window: the entry, expert and peptide panes that choose what the builder adds
// next. Every choice goes into the build-mode record BM; the top area names the current unit.
#pragma once

#include <QWidget>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace qv::builder::kit {

// The Sybyl unit of each entry-pane atom button, in button order.
inline constexpr int kSimpleFragmentIDs[20] = {1, 2, 4, 3, 27, 5, 6, 7, 11, 19, 12, 8, 9, 10, 18, 13, 16, 15, 14, 17};

// A group, ring or ligand menu item: its sites' unit numbers (none for a separator).
struct MultiSite {
  const char* name;
  int sites;
  int units[5];
  int current = 0;
};

class ModelKit : public QWidget {
  Q_OBJECT
 public:
  explicit ModelKit(QWidget* parent = nullptr);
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
  QComboBox* nTerminusMenu() const { return nTerminus_; }
  QComboBox* cTerminusMenu() const { return cTerminus_; }
  QAbstractButton* terminateButton() const { return terminate_; }
  // What the top area shows for the current choice.
  QString sceneText() const;
  // Reads the typed backbone angles into BM (as the builder does before each add).
  void readPeptideAngles();

 private:
  void choosePane(int pane);
  void chooseAtom(int index);
  void chooseFamily(int which, int item);  // 0 group, 1 ring, 2 ligand
  void nextSite();
  void showScene();
  QWidget* makeEntryPane();
  QWidget* makeExpertPane();
  QWidget* makePeptidePane();

  QTabWidget* tabs_ = nullptr;
  QLabel* scene_ = nullptr;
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
  QComboBox* nTerminus_ = nullptr;
  QComboBox* cTerminus_ = nullptr;
  QAbstractButton* terminate_ = nullptr;
  int family_ = -1;  // the family of the last menu choice, for the next-site button
};

}  // namespace qv::builder::kit

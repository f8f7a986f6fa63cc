// The model kit's panes write the builder's choice; a click in the main view then adds it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/builder/build_mode.h"
#include "qv/builder/kit/kit_view.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/builder/kit/term_dialog.h"
#include "qv/builder/nucleotides.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"

using namespace qv::builder;
using qv::builder::kit::ModelKit;
using qv::builder::kit::TermPepDialog;

namespace {

// Clicks through the model kit's panes as a user would and checks what lands in the BuildContext,
// the picture's caption and the callbacks. Each test makes its own Kit, whose builder is declared
// before the ModelKit that is constructed on it. Mode switches and peptide terminations are only
// recorded, not carried out, so a test that needs the host's answer gives it itself. Pane index n
// on the tabs shows up as kitLevel n + 1, and changing pane or kind of unit clears the earlier
// choice.
struct Kit {
  BuildContext builder;  // fresh records before the kit sets its own start values
  std::vector<std::string> modes;
  std::vector<std::pair<int, int>> terminations;
  ModelKit kit{builder};
  Kit() {
    std::memcpy(builder.mode.mainMode, "View", 4);  // the kit's start-up choice switched it
    // Set after the kit is constructed, so its start-up choice is not recorded and modes begins
    // empty. A mode is four characters without a terminator, hence the explicit length.
    kit.switchMainMode = [this](const char m[4]) { modes.emplace_back(m, 4); };
    kit.terminate = [this](int c, int n) { terminations.emplace_back(c, n); };
    kit.show();
    QApplication::processEvents();
  }
};

// Qt sends activated only for a user's choice, not for setCurrentIndex, so the helper emits it by
// hand; without it a slot on that signal would not run.
void choose(QComboBox* menu, int item) {
  menu->setCurrentIndex(item);
  emit menu->activated(item);
}

TEST(ModelKit, EntryPaneAtomsGroupsAndSites) {
  Kit k;
  EXPECT_EQ(k.builder.mode.kitLevel, 1);
  EXPECT_EQ(k.builder.mode.sybylUnit, 1);  // C.3 to start
  struct Case {
    int button, unit;
    const char* scene;
  };
  // Button numbers and unit numbers are separate series: button 11 chooses unit 8, and button 4
  // chooses unit 27.
  for (const Case& c : {Case{11, 8, "O.3"}, Case{3, 3, "C.ar"}, Case{19, 17, "I"}, Case{4, 27, "Si"}}) {
    QTest::mouseClick(k.kit.atomButton(c.button), Qt::LeftButton);
    EXPECT_EQ(k.builder.mode.sybylUnit, c.unit);
    EXPECT_EQ(k.kit.sceneText().toStdString(), c.scene);
  }
  choose(k.kit.groupMenu(), 3);  // amide: three sites
  // The atom unit has to go to 0, because addSybylAtom looks at the group only when sybyl is 0.
  EXPECT_EQ(k.builder.mode.sybylUnit, 0);
  EXPECT_EQ(k.builder.mode.groupUnit, 3);
  // Sites are consecutive group units: amide holds 3, 4 and 5, so three steps from 3 run 4, 5 and
  // back to 3.
  QTest::mouseClick(k.kit.nextSiteButton(), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.groupUnit, 4);
  EXPECT_EQ(k.kit.sceneText().toStdString(), "amide (site 2 of 3)");
  QTest::mouseClick(k.kit.nextSiteButton(), Qt::LeftButton);
  QTest::mouseClick(k.kit.nextSiteButton(), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.groupUnit, 3);  // wraps to the first site
  choose(k.kit.ringMenu(), 5);   // phenyl, after the separator
  EXPECT_EQ(k.builder.mode.ringUnit, 7);
  // Cleared for the same reason as the atom unit: addSybylAtom takes a ring only when both sybyl
  // and group are 0.
  EXPECT_EQ(k.builder.mode.groupUnit, 0);
  // One switch for the whole series: the first choice leaves View and the later ones ask for
  // nothing more.
  EXPECT_EQ(k.modes, std::vector<std::string>{"Addf"});
}

TEST(ModelKit, ExpertAndPeptidePanes) {
  Kit k;
  k.kit.tabs()->setCurrentIndex(1);
  EXPECT_EQ(k.builder.mode.kitLevel, 2);
  EXPECT_EQ(k.builder.mode.sybylUnit, 0);
  // Element and shape are chosen separately and both are needed: addHybridAtom uses a shape only
  // with an atomic number above 0.
  k.kit.elementBox()->setValue(26);
  QTest::mouseClick(k.kit.hybridButton(12), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.elementNumber, 26);
  EXPECT_EQ(k.builder.mode.hybridUnit, 12);
  EXPECT_EQ(k.kit.sceneText().toStdString(), "Fe octahedral");
  QTest::mouseClick(k.kit.bondButton(2), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.bondType, 2);
  choose(k.kit.ligandMenu(), 5);  // benzene
  EXPECT_EQ(k.builder.mode.ligandUnit, 6);

  // Leaving the expert pane drops its ligand, so a choice made there cannot be added from the
  // peptide pane.
  k.kit.tabs()->setCurrentIndex(2);
  EXPECT_EQ(k.builder.mode.kitLevel, 3);
  EXPECT_EQ(k.builder.mode.ligandUnit, 0);
  k.kit.sequenceBox()->click();  // off: a residue button is the choice
  QTest::mouseClick(k.kit.residueButton(2), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.aminoAcid, 2);
  EXPECT_EQ(k.kit.sceneText().toStdString(), "ALA");
  QTest::mouseClick(k.kit.sheetButton(), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.psi, 135.0);
  EXPECT_EQ(k.builder.mode.phi, -140.0);
  QTest::mouseClick(k.kit.otherButton(), Qt::LeftButton);
  // Setting the text only changes the field; readPeptideAngles is the step that carries the number
  // into the mode.
  k.kit.psiField()->setText("-60.5");
  k.kit.readPeptideAngles();
  EXPECT_EQ(k.builder.mode.psi, -60.5);
  QTest::mouseClick(k.kit.terminateButton(), Qt::LeftButton);
  TermPepDialog* d = k.kit.terminationDialog();
  ASSERT_TRUE(d);
  // The codes handed to terminate are the menu indexes plus one, C-terminus first: C left at 0
  // gives 1, N at 1 gives 2.
  d->nTerminusChoice()->setCurrentIndex(1);
  QTest::mouseClick(d->okButton(), Qt::LeftButton);
  ASSERT_EQ(k.terminations.size(), 1u);
  EXPECT_EQ(k.terminations[0], (std::pair<int, int>{1, 2}));  // CO2-, NH2
}

TEST(ModelKit, ThePeptidePaneTypesResiduesAndLocksThePresetAngles) {
  Kit k;
  k.kit.tabs()->setCurrentIndex(2);
  EXPECT_EQ(k.kit.topMode(), qv::builder::kit::kTopSequence);  // the sequence box starts on
  EXPECT_TRUE(k.kit.sequenceBox()->isChecked());
  // With the sequence box on, a residue button works as a key: it appends its name, with a hyphen
  // after an earlier one, and does not stay pressed.
  QTest::mouseClick(k.kit.residueButton(2), Qt::LeftButton);
  QTest::mouseClick(k.kit.residueButton(1), Qt::LeftButton);
  EXPECT_EQ(k.kit.sequenceText()->text().toStdString(), "ala-gly");
  EXPECT_FALSE(k.kit.residueButton(1)->isChecked());
  EXPECT_FALSE(k.kit.residueButton(2)->isChecked());
  // Typed capitals become small letters; a space or digit is not taken.
  QTest::keyClicks(k.kit.sequenceText(), "-SER 1");
  EXPECT_EQ(k.kit.sequenceText()->text().toStdString(), "ala-gly-ser");
  QTest::mouseClick(k.kit.sequenceClearButton(), Qt::LeftButton);
  EXPECT_TRUE(k.kit.sequenceText()->text().isEmpty());
  // Off again, the same buttons choose a single residue, the picture returns and the clear button
  // has nothing to act on.
  k.kit.sequenceBox()->click();
  EXPECT_EQ(k.kit.topMode(), qv::builder::kit::kTopPicture);
  EXPECT_FALSE(k.kit.sequenceClearButton()->isEnabled());
  QTest::mouseClick(k.kit.residueButton(20), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.aminoAcid, 20);
  EXPECT_EQ(k.kit.sceneText().toStdString(), "PRO");
  QTest::mouseClick(k.kit.dButton(), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.isomer, 0);

  // The presets fill and lock the fields; "other" leaves them to the user, read at each addition.
  struct Case {
    QAbstractButton* button;
    const char *psi, *phi;
    bool editable;
  };
  // The order matters: "other" has no angles of its own, so its row expects the helix values left
  // by the row before it.
  for (const Case& c : {Case{k.kit.sheetButton(), "135.00", "-140.00", false},
                        Case{k.kit.helixButton(), "-57.00", "-48.00", false}, Case{k.kit.otherButton(), "-57.00", "-48.00", true}}) {
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_EQ(k.kit.psiField()->text().toStdString(), c.psi);
    EXPECT_EQ(k.kit.phiField()->text().toStdString(), c.phi);
    EXPECT_EQ(k.kit.angleGroup()->isEnabled(), c.editable);
  }
  // An empty field reads as 0 and does not keep the earlier psi.
  k.kit.psiField()->setText("");
  k.kit.phiField()->setText("-65");
  k.kit.readPeptideAngles();
  EXPECT_EQ(k.builder.mode.psi, 0.0);  // no number
  EXPECT_EQ(k.builder.mode.phi, -65.0);
  // Menu item n (from 1) is chain n - 1; the kit starts on chain 1.
  EXPECT_EQ(k.kit.chainMenu()->currentIndex(), 1);
  k.kit.chainMenu()->setCurrentIndex(3);
  emit k.kit.chainMenu()->activated(3);
  EXPECT_EQ(k.builder.mode.chainID, 3);
  // The opposite direction: a strand set from outside the kit has to move the menu too.
  k.kit.ModelKitSetStrandID(5);
  EXPECT_EQ(k.kit.chainMenu()->currentIndex(), 5);
}

TEST(ModelKit, TheNucleotidePaneTypesBasesAndKeepsItsOwnSequence) {
  Kit k;
  k.kit.tabs()->setCurrentIndex(2);
  QTest::mouseClick(k.kit.residueButton(2), Qt::LeftButton);
  EXPECT_EQ(k.kit.sequenceText()->text().toStdString(), "ala");
  k.kit.tabs()->setCurrentIndex(3);
  EXPECT_EQ(k.builder.mode.kitLevel, 4);
  EXPECT_EQ(k.builder.mode.aminoAcid, 0);
  EXPECT_TRUE(k.kit.sequenceText()->text().isEmpty());  // its own text
  // Bases 1, 2 and 4 give A, G and C; 3 is T and 5 is U, which share a place according to the
  // strand type.
  for (int b : {1, 2, 4}) QTest::mouseClick(k.kit.baseButton(b), Qt::LeftButton);
  EXPECT_EQ(k.kit.sequenceText()->text().toStdString(), "A-G-C");
  EXPECT_EQ(k.builder.nucleotides.sequenceText, "A-G-C");
  EXPECT_FALSE(k.kit.baseButton(4)->isChecked());
  // sequenceText() returns the field of the pane in front, so going back and forth shows that
  // neither pane overwrites the other's text or its record in the builder.
  k.kit.tabs()->setCurrentIndex(2);
  EXPECT_EQ(k.kit.sequenceText()->text().toStdString(), "ala");
  EXPECT_EQ(k.builder.peptides.sequenceText, "ala");
  k.kit.tabs()->setCurrentIndex(3);
  EXPECT_EQ(k.kit.sequenceText()->text().toStdString(), "A-G-C");

  // Forms: the presets exact in BM though the fields show them rounded.
  struct Case {
    int form;
    const char *rise, *twist;
    double riseValue;
    bool editable;
  };
  for (const Case& c : {Case{2, "3.38", "36.00", 3.375, false}, Case{1, "2.55", "32.70", 2.548, false}}) {
    QTest::mouseClick(k.kit.formButton(c.form), Qt::LeftButton);
    // Reading the fields after a preset must not replace the exact value by the rounded one: form
    // 2 shows 3.38 but rise has to stay 3.375.
    k.kit.readNucleotideAngles();
    EXPECT_EQ(k.kit.riseField()->text().toStdString(), c.rise);
    EXPECT_EQ(k.kit.twistField()->text().toStdString(), c.twist);
    EXPECT_EQ(k.builder.mode.rise, c.riseValue);
    EXPECT_EQ(k.builder.mode.nucleicForm, c.form);
    EXPECT_EQ(k.kit.helixGroup()->isEnabled(), c.editable);
  }
  // Form 3 is the one that unlocks the fields, so here the typed numbers do count; text that is no
  // number gives 0.
  QTest::mouseClick(k.kit.formButton(3), Qt::LeftButton);
  EXPECT_TRUE(k.kit.helixGroup()->isEnabled());
  k.kit.riseField()->setText("3.1");
  k.kit.twistField()->setText("x");
  k.kit.readNucleotideAngles();
  EXPECT_EQ(k.builder.mode.rise, 3.1);
  EXPECT_EQ(k.builder.mode.twist, 0.0);
  // RNA strand types show U instead of T; a second RNA type changes nothing more.
  EXPECT_TRUE(k.kit.baseButton(5)->isHidden());
  struct Strand {
    int item;
    bool uShown;
  };
  // Items count from 1 and the menu from 0, hence the - 1 below. Going from 4 to 5 stays within
  // RNA and must leave U shown; item 1 brings T back.
  for (const Strand& st : {Strand{4, true}, Strand{5, true}, Strand{1, false}}) {
    k.kit.strandMenu()->setCurrentIndex(st.item - 1);
    emit k.kit.strandMenu()->activated(st.item - 1);
    // isHidden tells whether the button itself was hidden, whatever its parents' state, so the
    // check does not depend on the window being on screen.
    EXPECT_EQ(!k.kit.baseButton(5)->isHidden(), st.uShown) << st.item;
    EXPECT_EQ(!k.kit.baseButton(3)->isHidden(), !st.uShown) << st.item;
  }
  // Sequence typing is switched off so that a base button sets nucleotideBase. The last strand row
  // showed T again, so button 3 can be clicked.
  k.kit.nucleotideSequenceBox()->click();
  QTest::mouseClick(k.kit.baseButton(3), Qt::LeftButton);
  EXPECT_EQ(k.builder.mode.nucleotideBase, 3);
  EXPECT_EQ(k.kit.sceneText().toStdString(), "Thymine");
}

TEST(ModelKit, TheTerminationDialogAppliesOnReturnAndNothingOnCancel) {
  struct Case {
    int how;  // 0 Return, 1 Enter, 2 Ctrl+period, 3 Cancel
    bool applied;
  };
  // A fresh Kit for each row, so terminations starts empty and no dialog is left over from the row
  // before.
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}}) {
    Kit k;
    k.kit.tabs()->setCurrentIndex(2);
    QTest::mouseClick(k.kit.terminateButton(), Qt::LeftButton);
    TermPepDialog* d = k.kit.terminationDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle().toStdString(), "Terminate");
    EXPECT_TRUE(k.kit.terminateButton()->isChecked());  // pressed while the dialog is open
    d->cTerminusChoice()->setCurrentIndex(1);
    // The keys go to the dialog itself, not to a button, so this tests the dialog's own key
    // handling.
    if (c.how == 0) QTest::keyClick(d, Qt::Key_Return);
    if (c.how == 1) QTest::keyClick(d, Qt::Key_Enter);
    if (c.how == 2) QTest::keyClick(d, Qt::Key_Period, Qt::ControlModifier);
    if (c.how == 3) QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(k.terminations.size(), c.applied ? 1u : 0u) << c.how;
    if (c.applied) {
      // C moved to index 1 gives 2; N was left at index 0 and gives 1.
      EXPECT_EQ(k.terminations[0], (std::pair<int, int>{2, 1})) << c.how;  // CO2H, NH3+
    }
    EXPECT_FALSE(k.kit.terminateButton()->isChecked()) << c.how;
    // The dialog may be gone or merely hidden after closing; either passes.
    EXPECT_FALSE(k.kit.terminationDialog() && k.kit.terminationDialog()->isVisible()) << c.how;
  }
}

TEST(ModelKit, ModalButtonsSwitchModesOnceAndTheCloseBoxLeavesBuilding) {
  Kit k;
  k.kit.ShowModelKitModalButtons(true);
  // Buttons are found by their four-character mode name; a mode without a button, such as Addf
  // below, gives null.
  QAbstractButton* make = k.kit.modalButton("Mbnd");
  ASSERT_TRUE(make);
  EXPECT_TRUE(make->isVisible());
  EXPECT_FALSE(make->isEnabled());  // no atoms yet
  k.kit.EnableModelKitModalButtons(true, false);
  EXPECT_TRUE(make->isEnabled());
  k.kit.EnableModelKitModalButtons(false, true);  // a running minimisation changes nothing
  EXPECT_TRUE(make->isEnabled());
  QTest::mouseClick(make, Qt::LeftButton);
  // switchMainMode only records here, so the test marks the button in the host's place. The kit
  // relies on that mark to ignore the next click.
  k.kit.SetModelKitModalButtons("Mbnd");  // the mode switch marks it
  QTest::mouseClick(make, Qt::LeftButton);  // marked: no second switch
  EXPECT_TRUE(make->isChecked());
  QTest::mouseClick(k.kit.modalButton("Dele"), Qt::LeftButton);
  // Three clicks but two switches: the second click on the marked button is not counted.
  EXPECT_EQ(k.modes, (std::vector<std::string>{"Mbnd", "Dele"}));
  k.kit.ClearModelKitModalButtons();
  EXPECT_FALSE(make->isChecked());
  EXPECT_EQ(k.kit.modalButton("Addf"), nullptr);
  k.kit.ShowModelKitModalButtons(false);
  EXPECT_FALSE(make->isVisible());
  k.kit.close();
  QApplication::processEvents();
  EXPECT_FALSE(k.kit.isVisible());
  // Closing the window also asks for View, so the program is not left in a building mode without
  // its kit.
  EXPECT_EQ(k.modes.back(), "View");
}

TEST(ModelKit, ThePictureIsTheChosenUnitBuiltAlone) {
  Kit k;
  // A button of -1 stands for the expert pane's hybrid button 6, since that pane is not driven by
  // the atom buttons.
  struct Case {
    int pane, button, atoms, heaviest;
  };
  // C.3 with four free valences, O.3 with two, then the expert pane's tetrahedral carbon.
  for (const Case& c : {Case{0, 0, 5, 6}, Case{0, 11, 3, 8}, Case{1, -1, 5, 6}}) {
    k.kit.tabs()->setCurrentIndex(c.pane);
    if (c.button >= 0) QTest::mouseClick(k.kit.atomButton(c.button), Qt::LeftButton);
    else QTest::mouseClick(k.kit.hybridButton(6), Qt::LeftButton);
    const qv::molecule::MoleculeRecord* unit = k.kit.unitPicture()->unit();
    // Free valences are centres too: C.3 counts 1 + 4 = 5 and O.3 counts 1 + 2 = 3.
    ASSERT_EQ(unit->mainStructure->centerCount, c.atoms) << c.pane << " " << c.button;
    // A free valence does not outweigh the unit's own atom, so the largest atomic number
    // identifies the element: 6 for carbon, 8 for oxygen.
    int heaviest = 0;
    for (int i = 0; i < unit->mainStructure->centerCount; ++i)
      heaviest = std::max(heaviest, unit->mainStructure->centers[i]->atomicNumber);
    EXPECT_EQ(heaviest, c.heaviest);
  }
  EXPECT_EQ(k.kit.topMode(), qv::builder::kit::kTopPicture);
}

TEST(ModelKit, TheKitsChoiceIsWhatAClickAdds) {
  Kit k;
  qv::molecule::MoleculeRecord m{};
  ASSERT_EQ(qv::molecule::initMolecule(&m, 1), 0);
  QTest::mouseClick(k.kit.atomButton(5), Qt::LeftButton);  // N.3
  // An empty pick and no point on an empty molecule: the unit is not joined to anything, and all
  // the atoms counted below come from it.
  ASSERT_EQ(BuilderAdd(k.builder, &m, BuildPick{}, nullptr, 0), 1);
  EXPECT_EQ(m.mainStructure->centers[1]->atomicNumber, 7);
  // The nitrogen and its three free valences.
  EXPECT_EQ(m.mainStructure->centerCount, 4);
  qv::molecule::freeMoleculeData(&m);
}

TEST(ModelKit, PanePicturesOnRequest) {
  const char* dir = std::getenv("QV_KIT_SHOTS");  // pictures of each pane for a review by eye
  Kit k;
  for (int pane = 0; pane < 4; ++pane) {
    k.kit.tabs()->setCurrentIndex(pane);
    QApplication::processEvents();
    // Each pane is drawn and checked on each run; the environment variable only decides whether
    // the picture is also saved, as kit-pane-1.png to kit-pane-4.png.
    const QPixmap shot = k.kit.grab();
    EXPECT_FALSE(shot.isNull());
    if (dir) shot.save(QString("%1/kit-pane-%2.png").arg(dir).arg(pane + 1));
  }
}

}  // namespace

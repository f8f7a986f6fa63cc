// The custom SMILES dialog: reader errors keep it open with the unread text selected, a good
// text builds into the slot, optimised while the dialog stays open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>
#include <optional>
#include <string>

#include "qv/builder/kit/smiles_dialog.h"
#include "qv/formats/smiles.h"
#include "qv/molecule/lists.h"
#include "qv/molecule/molecule.h"
#include "qv/prefs/prefs.h"
#include "qv/testing/temp_dir.h"

using qv::builder::kit::CustomSmilesDialog;

namespace {

struct Slot {
  qv::molecule::MoleculeRecord m{};
  Slot() { EXPECT_EQ(qv::molecule::initMolecule(&m, 1), 0); }
  ~Slot() {
    qv::molecule::freeMoleculeData(&m);
    qv::molecule::freeMoleculeTexts(&m);  // the SMILES text a build stored
  }
};

struct Prefs {
  qvtest::TempDir dir{"qv-smiles-prefs"};
  Prefs() {
    setenv("QUORVEL_PREFS_DIR", dir.path().c_str(), 1);
    setenv("QUOR_EXEC", QV_KIT_SUPPORT, 1);
    qv::prefs::resetCache();
  }
};

TEST(CustomSmiles, AnUnclosedBranchShowsTheReadersMessage) {
  Prefs prefs;
  Slot slot;
  qv::formats::CSmilesReader reader;
  std::string error, expected;
  int position = 0, expectedPosition = 0;
  ASSERT_EQ(reader.GetFromSmiles(&slot.m, "CO", error, &position), 0);  // what the slot held
  qv::builder::Minimizer minimizer;
  CustomSmilesDialog d(minimizer, &slot.m);
  d.show();
  d.optimiseBox()->setChecked(false);
  EXPECT_EQ(d.commandOK(), 0);  // empty: nothing happens
  EXPECT_TRUE(d.isVisible());
  d.smilesBox()->setText("C(C");
  EXPECT_EQ(d.commandOK(), 1);
  EXPECT_TRUE(d.isVisible());
  {
    Slot scratch;
    qv::formats::CSmilesReader r2;
    EXPECT_NE(r2.GetFromSmiles(&scratch.m, "C(C", expected, &expectedPosition), 0);
  }
  EXPECT_EQ(d.messageText()->text().toStdString(), expected);
  // The reader stops at the end of this text: the selection is empty, the cursor there.
  EXPECT_EQ(d.smilesBox()->cursorPosition(), expectedPosition);
  EXPECT_EQ(d.smilesBox()->selectedText().toStdString(), std::string("C(C").substr(static_cast<size_t>(expectedPosition)));
  EXPECT_EQ(slot.m.mainStructure->centerCount > 0, true);  // the slot keeps what it had
  int oxygens = 0;
  for (int i = 0; i < slot.m.mainStructure->centerCount; ++i) oxygens += slot.m.mainStructure->centers[i]->atomicNumber == 8;
  EXPECT_EQ(oxygens, 1);
  d.smilesBox()->setText("CCO");
  EXPECT_EQ(d.commandOK(), 0);
  EXPECT_STREQ(d.result(), "ok  ");
  EXPECT_FALSE(d.isVisible());
  // The optimise box's choice is kept for the next dialog.
  EXPECT_EQ(qv::prefs::getString(qv::prefs::kAppDomain, "OptimizeSmilesStrings"), std::optional<std::string>("no"));
}

TEST(CustomSmiles, OptimisedWhileTheDialogStaysOpen) {
  Prefs prefs;
  Slot slot;
  qv::builder::Minimizer minimizer;
  CustomSmilesDialog d(minimizer, &slot.m);
  d.show();
  d.optimiseBox()->setChecked(true);
  d.smilesBox()->setText("CCCC");
  ASSERT_EQ(d.commandOK(), 0);
  EXPECT_TRUE(d.progress()->isVisible());
  EXPECT_FALSE(d.okButton()->isEnabled());
  QElapsedTimer t;
  t.start();
  while (d.isVisible() && t.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_STREQ(d.result(), "ok  ");
  ASSERT_NE(slot.m.energies, nullptr);
}

}  // namespace

// The label palette: what it shows for a molecule, and what its choices change in the list.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_fixture.h"
#include "qv/display/model_display.h"
#include "qv/labelpalette/label_palette.h"

using qv::appcore::LabelPaletteHooks;
using qv::appcore::LabelPaletteRibbonItem;
using qv::appcore::LabelPaletteSizeItem;
using qv::appcore::kLabelsPane;
using qv::appcore::kRibbonsPane;
using qv::appcore::labelPaletteHooks;
using qv::appcore::ribbonStyle;
using qv::appcore::ribbonsShown;
using qv::molecule::LabelFontDefault;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::defaultLabelFont;
using qv::molecule::kListGlobalModel;

namespace qv::labelpalette {
namespace {

// One list of three molecules with an open palette, plus records of what the palette reports.
// Hooks, default font and pane are process-wide, so they are set on entry, and the destructor
// resets the hooks and the font for the next test.
struct Palette {
  AppWorld w;
  MoleculeList* list = nullptr;
  std::vector<MoleculeRecord*> commits;
  std::vector<std::string> commands, stored;
  LabelPalette* p = nullptr;
  // The storeDefaultFont lambda captures nothing and finds the fixture through this pointer, so
  // only one Palette may be in use at a time.
  static Palette* sCurrent;
  Palette() {
    sCurrent = this;
    defaultLabelFont() = LabelFontDefault{};
    list = w.newList("L", 3);
    // With this bit clear, a font or size choice changes the current molecule alone; one test sets
    // it again to check the other case.
    list->globalFlags &= ~kListGlobalModel;
    for (int i = 0; i < 3; ++i) {
      addAtom(list->molecules[i], 8, 0, 0, 0);
      addAtom(list->molecules[i], 1, 0.96, 0, 0);
    }
    display::DisplayHooks h;
    h.commit = [this](MoleculeRecord* m) { commits.push_back(m); };
    display::SetDisplayHooks(h);
    labelPaletteHooks().storeDefaultFont = [](const char* name, int size) {
      sCurrent->stored.push_back(std::string(name) + "/" + std::to_string(size));
    };
    // The pane survives from earlier tests, so it is set before the palette is opened.
    LabelPalette::SetLabelPaletteNibDefaultPane(kLabelsPane);
    p = LabelPalette::ShowLabelPaletteNib();
    // The length is given explicitly because a command is four characters, not a string to be
    // measured.
    p->commandSent = [this](const char c[4]) { commands.emplace_back(c, 4); };
  }
  ~Palette() {
    // Asks open() instead of using p, since a test may have closed or replaced that palette. It
    // goes before the members are destroyed, because it holds raw pointers into the list.
    if (LabelPalette* open = LabelPalette::open()) delete open;
    display::SetDisplayHooks({});
    labelPaletteHooks() = LabelPaletteHooks{};
    defaultLabelFont() = LabelFontDefault{};
  }
  MoleculeRecord* m(int i) const { return list->molecules[i]; }
  bool labels(int i) const { return m(i)->mainStructure->display.showLabels != 0; }
  unsigned word(int i) const { return static_cast<unsigned>(m(i)->mainStructure->display.modelOptions); }
};
Palette* Palette::sCurrent = nullptr;

// setCurrentIndex alone does not emit activated, so the signal is sent by hand to stand for a
// user's choice.
void choose(QComboBox* menu, int item) {
  menu->setCurrentIndex(item);
  emit menu->activated(item);
}

TEST(LabelSettings, SizeAndRibbonItems) {
  const std::vector<int> sizes = {9, 10, 12, 14};
  struct Case {
    int size, item;
  };
  // The item is the first size not below the wanted one: 11 gives 12 at index 2. A size above them
  // all, such as 30, gives the last item.
  for (const Case& c : {Case{11, 2}, Case{12, 2}, Case{8, 0}, Case{9, 0}, Case{14, 3}, Case{30, 3}})
    EXPECT_EQ(LabelPaletteSizeItem(sizes, c.size), c.item) << c.size;
  EXPECT_EQ(LabelPaletteSizeItem({}, 12), -1);
  struct Ribbon {
    unsigned word;
    int item;
  };
  // A single style bit from 0x00010000 to 0x00080000 gives items 1 to 4, whether or not the low
  // bit is set. Two style bits together, as in 0x00030001, give 0.
  for (const Ribbon& r : {Ribbon{0x00010001u, 1}, Ribbon{0x00020000u, 2}, Ribbon{0x00040001u, 3}, Ribbon{0x00080001u, 4},
                          Ribbon{0x00030001u, 0}, Ribbon{0u, 0}})
    EXPECT_EQ(LabelPaletteRibbonItem(r.word), r.item) << std::hex << r.word;
}

TEST(LabelPalette, ShowsTheMoleculesKindFontAndSize) {
  Palette t;
  MoleculeRecord* mol = t.m(1);
  mol->labelKind = 3;
  mol->labelSize = 11;
  const QStringList fonts = QFontDatabase::families();
  ASSERT_FALSE(fonts.isEmpty());
  // A family in other case and with accents is the installed one.
  QString accented = fonts.first().toUpper();
  // É and À take two bytes each in UTF-8, so this also covers the fromUtf8 conversion of the
  // stored name.
  accented.replace('E', QChar(0x00C9)).replace('A', QChar(0x00C0));
  std::snprintf(mol->labelFontName, sizeof mol->labelFontName, "%s", accented.toUtf8().constData());
  t.p->setTarget(t.list, mol);
  EXPECT_EQ(t.p->fontPopup()->currentText(), fonts.first());
  EXPECT_EQ(t.p->sizePopup()->currentText().toStdString(), "12");  // the first size of at least 11
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.p->kindButton(i)->isChecked(), i == 3) << i;  // chirality only
  if (const char* dir = std::getenv("QV_LABEL_SHOTS")) t.p->grab().save(QString("%1/label-palette.png").arg(dir));
  // A font that is not installed shows as the system font; a kind without button marks none.
  std::strcpy(mol->labelFontName, "No Such Font Family");
  mol->labelKind = 5;
  t.p->SwapLabelPaletteNib(mol);
  const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  // The expected index comes from the same lookup, so the check also holds where the system family
  // is not in the list and both sides are -1.
  EXPECT_EQ(t.p->fontPopup()->currentIndex(), LabelPaletteFontItem(fonts, system, system));
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(t.p->kindButton(i)->isChecked()) << i;
  // Without a molecule the palette closes.
  t.p->SwapLabelPaletteNib(nullptr);
  // The palette is destroyed by a posted event, not inside close(), so pending events run before
  // open() is asked.
  QApplication::processEvents();
  EXPECT_EQ(LabelPalette::open(), nullptr);
}

TEST(LabelPalette, KindButtonsReachTheListAndSwitchLabelsOn) {
  Palette t;
  t.p->setTarget(t.list, t.m(0));
  EXPECT_TRUE(t.labels(2));  // opening the labels pane switches labels on for the list
  // setTarget has already switched labels on; clearing them and the commits shows that the click
  // does it by itself.
  for (int i = 0; i < 3; ++i) t.m(i)->mainStructure->display.showLabels = 0;
  t.commits.clear();
  QTest::mouseClick(t.p->kindButton(2), Qt::LeftButton);  // isotope masses
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.m(i)->labelKind, 2) << i;
    EXPECT_TRUE(t.labels(i)) << i;
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.p->kindButton(i)->isChecked(), i == 2) << i;
  // Looks for each molecule among the commits without fixing how often or in which order they
  // came.
  for (int i = 0; i < 3; ++i) EXPECT_NE(std::find(t.commits.begin(), t.commits.end(), t.m(i)), t.commits.end()) << i;
  EXPECT_EQ(t.commands.back(), "CMss");
}

TEST(LabelPalette, FontAndSizeReachTheCurrentMoleculeOrTheWholeListAndBecomeDefaults) {
  Palette t;
  t.p->setTarget(t.list, t.m(1));
  for (int i = 0; i < 3; ++i) t.m(i)->mainStructure->display.showLabels = 0;
  // The last installed family, taken from the popup so that the test depends on no particular
  // font.
  const int last = t.p->fontPopup()->count() - 1;
  const std::string family = t.p->fontPopup()->itemText(last).toStdString();
  choose(t.p->fontPopup(), last);
  EXPECT_EQ(std::string(t.m(1)->labelFontName), family);
  EXPECT_EQ(std::string(t.m(0)->labelFontName), "Helvetica");  // global-model mode off
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(t.labels(i)) << i;    // but labels for the whole list
  choose(t.p->sizePopup(), 4);                                   // 18
  EXPECT_EQ(t.m(1)->labelSize, 18);
  EXPECT_EQ(t.m(2)->labelSize, 12);
  // One store for each choice; the second carries the font chosen before together with the new
  // size.
  ASSERT_EQ(t.stored.size(), 2u);
  EXPECT_EQ(t.stored.back(), family + "/18");
  // A new molecule starts with the chosen font and size.
  MoleculeRecord fresh{};
  ASSERT_EQ(initMolecule(&fresh, 1), 0);
  EXPECT_EQ(std::string(fresh.labelFontName), family);
  EXPECT_EQ(fresh.labelSize, 18);
  freeMoleculeData(&fresh);

  // The same kind of choice now reaches all three molecules, not just the current one.
  t.list->globalFlags |= kListGlobalModel;
  choose(t.p->sizePopup(), 0);  // 9
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.m(i)->labelSize, 9) << i;
  // The exact list also shows that setTarget sends no command.
  EXPECT_EQ(t.commands, (std::vector<std::string>{"CfFt", "CfFs", "CfFs"}));
}

TEST(LabelPalette, TheRibbonsTabShowsRibbonsForTheListInItsStyle) {
  Palette t;
  t.p->setTarget(t.list, t.m(0));
  // The upper half holds the style, here 4, and the clear low bit means the ribbons are hidden.
  t.m(1)->mainStructure->display.modelOptions = 0x00040000;  // strand style, not shown
  // The model menu choosing the pane selects the tab and leaves the display to the menu.
  t.commits.clear();
  LabelPalette::SetLabelPaletteNibDefaultPane(kRibbonsPane);
  EXPECT_EQ(t.p->tabs()->currentIndex(), kRibbonsPane);
  LabelPalette::SetLabelPaletteNibDefaultPane(kLabelsPane);
  EXPECT_EQ(t.p->tabs()->currentIndex(), kLabelsPane);
  EXPECT_TRUE(t.commits.empty());
  EXPECT_FALSE(ribbonsShown(t.word(1)));
  // Unlike a combo box's activated, currentChanged is also emitted for a change made in code, so
  // this runs the handler a user's click would.
  t.p->tabs()->setCurrentIndex(kRibbonsPane);
  EXPECT_EQ(LabelPalette::defaultPane(), kRibbonsPane);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ribbonsShown(t.word(i))) << i;
  EXPECT_EQ(ribbonStyle(t.word(1)), 4u);  // its style kept
  EXPECT_EQ(ribbonStyle(t.word(0)), 8u);  // a new molecule's: by residue
  choose(t.p->ribbonPopup(), 3);                                   // residue colouring
  // Item 3 is passed on as style 4, whose bit is 0x00080000; with the low bit for shown, every
  // word becomes 0x00080001, and molecule 1 loses its strand style.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.word(i), 0x00080001u) << i;
  t.p->SwapLabelPaletteNib(t.m(2));
  EXPECT_EQ(t.p->ribbonPopup()->currentIndex(), 3);
  // The pane is kept for the next palette.
  delete LabelPalette::open();
  LabelPalette* again = LabelPalette::ShowLabelPaletteNib();
  EXPECT_EQ(again->tabs()->currentIndex(), kRibbonsPane);
}

}  // namespace
}  // namespace qv::labelpalette

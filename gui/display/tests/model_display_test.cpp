// The model menu's display changes on a list of molecules.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "qv/display/model_display.h"

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kCenterShowLabel;

namespace qv::display {
namespace {

struct Display {
  Display() {
    list = w.newList("L", 3);
    list->globalFlags &= ~kGlobalModelFlag;  // a new list starts in global-model mode
    for (int i = 0; i < 3; ++i) {
      MoleculeRecord* m = list->molecules[i];
      addAtom(m, 8, 0, 0, 0);
      addAtom(m, 1, 0.96, 0, 0);
    }
    DisplayHooks h;
    h.commit = [this](MoleculeRecord* m) { commits.push_back(m); };
    h.vibrationFrames = [this](MoleculeRecord*) { return frames; };
    h.setLabelPane = [this](int pane) { panes.push_back(pane); };
    SetDisplayHooks(h);
  }
  ~Display() { SetDisplayHooks({}); }
  int model(int i) const { return list->molecules[i]->mainStructure->display.model; }
  AppWorld w;
  MoleculeList* list = nullptr;
  std::vector<MoleculeRecord*> commits, frames;
  std::vector<int> panes;
};

TEST(ModelDisplay, TubeReachesTheListOnlyInGlobalModelMode) {
  Display d;
  MoleculeRecord* cur = d.list->molecules[1];
  for (int i = 0; i < 3; ++i) d.list->molecules[i]->mainStructure->display.model = kBallSpoke;
  ChangeMolModel(d.list, cur, modelOfCommand(fourCC("Tube")));
  EXPECT_EQ(d.model(0), kBallSpoke);
  EXPECT_EQ(d.model(1), kTube);
  EXPECT_EQ(d.commits, std::vector<MoleculeRecord*>{cur});
  ChangeMolModelCheckCmd(d.list, cur, fourCC("Gmod"), false);  // unchecked: turns it on
  EXPECT_TRUE(d.list->globalFlags & kGlobalModelFlag);
  ChangeMolModel(d.list, cur, modelOfCommand(fourCC("Spfl")));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d.model(i), kSpaceFill);
  ChangeMolModelCheckCmd(d.list, cur, fourCC("Gmod"), true);
  EXPECT_FALSE(d.list->globalFlags & kGlobalModelFlag);
  // The frames of a running vibration follow the current molecule.
  d.frames = {d.list->molecules[2]};
  ChangeMolModel(d.list, cur, kWire);
  EXPECT_EQ(d.model(0), kSpaceFill);
  EXPECT_EQ(d.model(2), kWire);
  EXPECT_EQ(modelOfCommand(fourCC("Hide")), kHidden);
  EXPECT_EQ(modelOfCommand(fourCC("Gmod")), -1);
}

TEST(ModelDisplay, LabelsGoOnForTheWholeListAndHydrogensFollowTheMode) {
  Display d;
  MoleculeRecord* cur = d.list->molecules[0];
  ChangeMolModelCheckCmd(d.list, cur, fourCC("sLab"), false);
  EXPECT_EQ(d.panes, std::vector<int>{0});
  for (int i = 0; i < 3; ++i) {
    StructureRecord* s = d.list->molecules[i]->mainStructure;
    EXPECT_TRUE(s->display.showLabels) << i;
    for (int a = 0; a < s->centerCount; ++a) EXPECT_TRUE(s->centers[a]->flags & kCenterShowLabel);
  }
  ChangeMolModelCheckCmd(d.list, cur, fourCC("sLab"), true);
  EXPECT_FALSE(d.list->molecules[2]->mainStructure->display.showLabels);
  EXPECT_FALSE(d.list->molecules[2]->mainStructure->centers[0]->flags & kCenterShowLabel);

  for (int i = 0; i < 3; ++i) d.list->molecules[i]->mainStructure->display.showHydrogens = 1;
  ChangeMolModelCheckCmd(d.list, cur, fourCC("Hydr"), true);
  EXPECT_FALSE(d.list->molecules[0]->mainStructure->display.showHydrogens);
  EXPECT_TRUE(d.list->molecules[1]->mainStructure->display.showHydrogens);
  DisplayListHydrogens(d.list, false);
  EXPECT_FALSE(d.list->molecules[1]->mainStructure->display.showHydrogens);
}

// 'Ribn' asks for the palette's ribbons pane and turns the structure's ribbon word on or off,
// keeping its colouring; the list follows only in global-model mode, the frames always.
TEST(ModelDisplay, RibbonsKeepTheColouringAndReachTheListInGlobalModelMode) {
  Display d;
  MoleculeRecord* cur = d.list->molecules[1];
  auto word = [&](int i) { return ribbonWordOf(d.list->molecules[i]); };
  d.list->molecules[1]->mainStructure->display.modelOptions = 0x40000;  // by strand, hidden
  struct Case {
    bool global, checked;
    unsigned w0, w1, w2;
  } cases[] = {
      {false, false, 0x80000u, 0x40001u, 0x80000u},  // a new molecule's word is 0x80000
      {false, true, 0x80000u, 0x40000u, 0x80000u},
      {true, false, 0x80001u, 0x40001u, 0x80001u},
      {true, true, 0x80000u, 0x40000u, 0x80000u},
  };
  for (const Case& c : cases) {
    d.panes.clear();
    if (c.global) d.list->globalFlags |= kGlobalModelFlag;
    else d.list->globalFlags &= ~kGlobalModelFlag;
    ChangeMolModelCheckCmd(d.list, cur, fourCC("Ribn"), c.checked);
    EXPECT_EQ(d.panes, std::vector<int>{1});
    EXPECT_EQ(word(0), c.w0) << c.global << c.checked;
    EXPECT_EQ(word(1), c.w1) << c.global << c.checked;
    EXPECT_EQ(word(2), c.w2) << c.global << c.checked;
    EXPECT_EQ(showsRibbons(cur), !c.checked);
  }
  d.list->globalFlags &= ~kGlobalModelFlag;
  d.frames = {d.list->molecules[2]};
  d.commits.clear();
  ChangeListRibbons(d.list, cur, 2, true);
  EXPECT_EQ(word(1), 0x20001u);
  EXPECT_EQ(word(2), 0x20001u);  // a frame of the running vibration
  EXPECT_EQ(word(0), 0x80000u);
  EXPECT_EQ(d.commits, (std::vector<MoleculeRecord*>{cur, d.list->molecules[2]}));
}

// A structure shown only by its ribbons (hidden atoms, as a protein with hetero groups opens)
// keeps being seen when the ribbons go off: its atoms come back as wires. A hidden structure
// whose ribbons were off stays hidden; one drawn in another model keeps it.
TEST(ModelDisplay, RibbonsOffNeverLeaveAStructureInvisible) {
  struct Case {
    int model;
    unsigned word;
    int after;
  } cases[] = {{kHidden, 0x20001u, kWire}, {kHidden, 0x20000u, kHidden}, {kTube, 0x20001u, kTube}};
  for (const Case& c : cases) {
    Display d;
    MoleculeRecord* cur = d.list->molecules[0];
    cur->mainStructure->display.model = c.model;
    cur->mainStructure->display.modelOptions = static_cast<int>(c.word);
    ChangeListRibbons(d.list, cur, 0, false);
    EXPECT_EQ(d.model(0), c.after) << c.model << " " << c.word;
    EXPECT_FALSE(showsRibbons(cur));
    EXPECT_EQ(ribbonWordOf(cur), c.word & ~1u);  // the colouring is kept
  }
}

TEST(ModelDisplay, PickedAtomsTakeTheirOwnModel) {
  Display d;
  MoleculeRecord* m = d.list->molecules[0];
  m->mainStructure->display.model = kBallSpoke;
  CenterRecord* o = m->mainStructure->centers[0];
  CenterRecord* h = m->mainStructure->centers[1];
  ModelChangeSelectedItems(m, {o, h}, kWire);  // popup item 2
  EXPECT_EQ(o->model, kWire);
  EXPECT_EQ(SelectedItemsModelMarks({o, h}), std::vector<int>{2});
  h->model = kTube;
  EXPECT_EQ(SelectedItemsModelMarks({o, h}), (std::vector<int>{2, 4}));
  ModelChangeSelectedItems(m, {o, h}, -1);  // reset: as the molecule
  EXPECT_EQ(o->model, -1);
  EXPECT_EQ(GetCenterModel(o), kBallSpoke);
  EXPECT_EQ(SelectedItemsModelMarks({o}), std::vector<int>{5});
}

}  // namespace
}  // namespace qv::display

// The surface palette and the add-surface dialog on the stored water package.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <filesystem>
#include <memory>

#include "qv/documents/surfaces_doc.h"
#include "qv/qtgui/alerts.h"
#include "qv/qtgui/controls.h"
#include "qv/surfacegui/surface_add_dialog.h"
#include "qv/surfacegui/surface_palette.h"
#include "qv/surfacegui/surface_pane_widget.h"
#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/sections.h"
#include "qv/surfaces/slices.h"
#include "qv/testing/temp_dir.h"

namespace qv::surfacegui {
namespace {

// The tests count on the order of the package's three entities: 0 is the density surface with a
// potential map, 1 the HOMO and 2 the LUMO.
const std::string kPackage = std::string(QV_SURFACE_REFERENCE) + "/water_package";

// Holds the opened molecules, a target pointing at them and the alerts raised meanwhile. The
// target keeps plain pointers, so each document sits in its own unique_ptr and keeps its address
// when the vector grows.
struct World {
  std::vector<std::unique_ptr<documents::MolDoc>> docs;
  SurfaceTarget t;
  std::vector<std::string> alerts;
  // With n = 0 no package is opened but alerts are still recorded; tests that need extra files in
  // the package start this way and add their own documents.
  explicit World(int n) {
    for (int i = 0; i < n; ++i) {
      docs.push_back(std::make_unique<documents::MolDoc>());
      EXPECT_EQ(documents::OpenMolDoc(*docs.back(), kPackage), 0);
      t.molecules.push_back(docs.back().get());
    }
    // Records each alert's message and answers with 1, so a test can go on without a user at the
    // screen.
    qtgui::setAlertScript([this](const qtgui::AlertRequest& r) {
      alerts.push_back(r.message);
      return 1;
    });
  }
  // The script captures this, so it has to be removed before the World goes away.
  ~World() { qtgui::setAlertScript(nullptr); }
};

// Returns the first row in the current sort order whose type matches, or null. Where several rows
// share a type, search by entity instead.
QTreeWidgetItem* rowOf(SurfacePalette& p, const char* type) {
  for (int i = 0; i < p.table()->topLevelItemCount(); ++i)
    if (p.table()->topLevelItem(i)->text(SurfacePalette::kType) == type) return p.table()->topLevelItem(i);
  return nullptr;
}

TEST(SurfacePalette, RowsSortByIsoValueAsNumbers) {
  World w(1);
  documents::AddSurfaceRequest(*w.docs[0], "surface=density value=0.08 resolution=Medium");
  documents::AddSurfaceRequest(*w.docs[0], "surface=potential value=10 resolution=Medium");
  documents::AddSurfaceRequest(*w.docs[0], "surface=ionization value=2 resolution=Medium");
  SurfacePalette p(true);
  p.setTarget(w.t);
  // Three surfaces come with the package and three were requested above.
  ASSERT_EQ(p.table()->topLevelItemCount(), 6);
  // The table starts sorted by status, which puts "completed" ahead of "pending".
  EXPECT_EQ(p.table()->sortColumn(), int(SurfacePalette::kStatus));
  EXPECT_EQ(p.table()->topLevelItem(0)->text(SurfacePalette::kStatus), "completed");
  EXPECT_EQ(p.table()->topLevelItem(5)->text(SurfacePalette::kStatus), "pending");
  p.table()->sortByColumn(SurfacePalette::kIsoValue, Qt::AscendingOrder);
  QStringList order;
  for (int i = 0; i < 6; ++i) order << p.table()->topLevelItem(i)->text(SurfacePalette::kIsoValue);
  // Runs of digits compare as numbers: 0.002 before 0.032, 2 before 10 (and the run 08 before 032).
  EXPECT_EQ(order, (QStringList{"0.002", "0.08", "0.032", "0.032", "2", "10"}));
  EXPECT_EQ(rowOf(p, "HOMO")->text(SurfacePalette::kResolution), "Medium");
  EXPECT_EQ(rowOf(p, "density")->text(SurfacePalette::kProperty), "potential");
}

TEST(SurfacePalette, ReturnTogglesTheSelectedRowsAndUnavailableOnesBeep) {
  World w(1);
  SurfacePalette p;
  p.setTarget(w.t);
  p.show();
  int changes = 0;
  // Counts signals, not documents: two rows toggled by one key press are expected to give two.
  QObject::connect(&p, &SurfacePalette::surfacesChanged, [&](const auto&) { ++changes; });
  rowOf(p, "density")->setSelected(true);
  rowOf(p, "HOMO")->setSelected(true);
  p.table()->setFocus();
  QTest::keyClick(p.table(), Qt::Key_Return);
  // displayState is 1 while shown, 0 while hidden and -1 while the entity has no data to show.
  EXPECT_EQ(w.docs[0]->surfaces.entities[0]->displayState, 1);
  EXPECT_EQ(w.docs[0]->surfaces.entities[1]->displayState, 1);
  EXPECT_EQ(rowOf(p, "HOMO")->checkState(SurfacePalette::kShown), Qt::Checked);
  EXPECT_EQ(changes, 2);
  QTest::keyClick(p.table(), Qt::Key_Return);
  EXPECT_EQ(w.docs[0]->surfaces.entities[0]->displayState, 0);
  // A pending surface cannot be ticked.
  documents::AddSurfaceRequest(*w.docs[0], "surface=spin value=0.002 resolution=Medium");
  // The request went straight to the document, behind the palette's back, so its row appears after
  // a reload.
  p.reload();
  QTreeWidgetItem* spin = rowOf(p, "spin");
  // Setting the state in code stands for a user's tick. The palette has to take the tick back, and
  // the entity must stay at -1 instead of becoming 0 or 1.
  spin->setCheckState(SurfacePalette::kShown, Qt::Checked);
  EXPECT_EQ(spin->checkState(SurfacePalette::kShown), Qt::Unchecked);
  EXPECT_EQ(w.docs[0]->surfaces.entities[3]->displayState, -1);
}

// A copy of the water package with the stored density grid as a volume file: ticking an adjustable
// density surface cuts it from the grid, ticking a slice samples the grid; unticking frees both.
TEST(SurfacePalette, AdjustableSurfacesAndSlicesShowFromTheirGrid) {
  // The grid file is added to a temporary copy, so the stored reference package stays unchanged
  // for the other tests.
  qvtest::TempDir dir("qv-palette");
  const std::filesystem::path package = dir.path() / "water_package";
  std::filesystem::copy(kPackage, package, std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::string(QV_SURFACE_REFERENCE) + "/water_density.vol", package / "gr_volume.1");
  World w(0);
  w.docs.push_back(std::make_unique<documents::MolDoc>());
  ASSERT_EQ(documents::OpenMolDoc(*w.docs[0], package.string()), 0);
  w.t.molecules.push_back(w.docs[0].get());
  w.t.current = 0;
  documents::MolDoc& d = *w.docs[0];
  surfaces::Entity* adjustable = surfaces::addEntity(
      d.surfaces, "TYPE=density~ISOVAL=adjustable~PREFISO=0.002~REZ=Medium~",
      {"surface=density value=0.002 resolution=Medium", "volume=density resolution=Medium completed"});
  // Its volume request has the same text as the one above, which is why both entities end up with
  // one record. The use counts checked below depend on that.
  surfaces::Entity* slice = surfaces::addEntity(d.surfaces, "TYPE=slice~PROP=density~",
                                                {"slice=density", "volume=density resolution=Medium completed"});
  ASSERT_TRUE(adjustable && slice);
  ASSERT_EQ(adjustable->kind, surfaces::kAdjustableSurface);
  surfaces::Volume* grid = adjustable->hosts[1].volume;
  ASSERT_EQ(grid, slice->hosts[1].volume);  // one volume record serves both
  // Points the shared record at the file copied in above; both the surface and the slice get their
  // data from it.
  grid->dataName = "gr_volume.1";
  adjustable->firstSurface()->isoValue = 0.002f;
  SurfacePalette p;
  p.setTarget(w.t);
  QString said;
  QObject::connect(&p, &SurfacePalette::statusMessage, [&](const QString& m) { said = m; });
  // Looks rows up by entity, since the type text "density" also fits the package's own surface,
  // and does so afresh at each call because rows may move or be rebuilt after a change.
  auto rowFor = [&](const surfaces::Entity* e) -> QTreeWidgetItem* {
    for (int i = 0; i < p.table()->topLevelItemCount(); ++i)
      if (p.entityOf(p.table()->topLevelItem(i)) == e) return p.table()->topLevelItem(i);
    return nullptr;
  };
  ASSERT_TRUE(rowFor(adjustable) && rowFor(slice));
  rowFor(adjustable)->setCheckState(SurfacePalette::kShown, Qt::Checked);
  rowFor(slice)->setCheckState(SurfacePalette::kShown, Qt::Checked);
  // A failed show could be reported in the status line or as an alert, so both have to be empty.
  EXPECT_TRUE(said.isEmpty()) << said.toStdString();
  EXPECT_TRUE(w.alerts.empty());
  EXPECT_EQ(adjustable->displayState, 1);
  EXPECT_EQ(slice->displayState, 1);
  EXPECT_FALSE(adjustable->firstSurface()->mesh[0].empty());
  const surfaces::SliceGrid& g = slice->hosts[0].slice->grid;
  ASSERT_TRUE(g.complete());
  // The slice takes its colour range from the lowest and highest value of the whole grid, not just
  // from the values on its plane.
  EXPECT_EQ(g.rangeLow, grid->minValue);
  EXPECT_EQ(g.rangeHigh, grid->maxValue);
  // Each shown entity holds the grid once. Hiding the slice brings the count to 1 and keeps the
  // values for the surface; hiding the surface brings it to 0 and frees them.
  EXPECT_EQ(grid->useCount, 2);
  EXPECT_EQ(rowFor(slice)->checkState(SurfacePalette::kShown), Qt::Checked);
  rowFor(slice)->setCheckState(SurfacePalette::kShown, Qt::Unchecked);
  rowFor(adjustable)->setCheckState(SurfacePalette::kShown, Qt::Unchecked);
  EXPECT_EQ(slice->displayState, 0);
  // g still refers to the slice's own grid member: hiding empties the grid but leaves the slice
  // record in place.
  EXPECT_FALSE(g.complete());
  EXPECT_TRUE(adjustable->firstSurface()->mesh[0].empty());
  EXPECT_EQ(grid->useCount, 0);  // the last holder freed the grid
  EXPECT_TRUE(grid->values.empty());
}

// The all-molecules box ties the other molecules' slices to the current one's placement, and
// untying leaves each where it lies.
TEST(SurfacePalette, TheAllMoleculesBoxTiesAndUntiesSlices) {
  qvtest::TempDir dir("qv-palette");
  const std::filesystem::path package = dir.path() / "water_package";
  std::filesystem::copy(kPackage, package, std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::string(QV_SURFACE_REFERENCE) + "/water_density.vol",
                             package / "gr_volume.1");
  World w(0);
  std::vector<surfaces::Slice*> slices;
  for (int i = 0; i < 2; ++i) {
    w.docs.push_back(std::make_unique<documents::MolDoc>());
    ASSERT_EQ(documents::OpenMolDoc(*w.docs.back(), package.string()), 0);
    w.t.molecules.push_back(w.docs.back().get());
    surfaces::Entity* e = surfaces::addEntity(w.docs.back()->surfaces, "TYPE=slice~PROP=density~",
                                              {"slice=density", "volume=density completed"});
    ASSERT_TRUE(e);
    e->hosts[1].volume->dataName = "gr_volume.1";
    // Shown through the document one at a time, before any palette exists, so each slice starts
    // with a placement of its own.
    ASSERT_EQ(documents::ToggleSurfaceEntity(*w.docs.back(), *e), 0);
    slices.push_back(e->hosts[0].slice);
  }
  w.t.current = 0;
  // The first slice has 0 here, so after tying, this 0.25 shows whose placement won.
  slices[1]->grid.placement->matrix[13] = 0.25f;  // the second lies elsewhere
  SurfacePalette p;
  p.setTarget(w.t);
  int said = 0;
  QObject::connect(&p, &SurfacePalette::allMoleculesChanged, [&](bool) { ++said; });
  p.allMoleculesBox()->setChecked(true);
  EXPECT_EQ(said, 1);
  // Compares the placement pointers: the slices must share one object, not merely hold equal
  // numbers. The equal values on the next line show that the second slice was sampled again at its
  // new place.
  EXPECT_EQ(slices[1]->grid.placement, slices[0]->grid.placement);
  EXPECT_EQ(slices[1]->grid.values, slices[0]->grid.values);
  // Written through the first slice while the two are tied, so it moves the second as well.
  slices[0]->grid.placement->matrix[12] = 0.5f;
  p.allMoleculesBox()->setChecked(false);
  // Untying gives the second slice its own placement with the shared position in it: 0.5 from the
  // move made while tied, and 0 where it had 0.25 before. Its earlier place does not come back.
  EXPECT_NE(slices[1]->grid.placement, slices[0]->grid.placement);
  EXPECT_EQ(slices[1]->grid.placement->matrix[12], 0.5f);
  EXPECT_EQ(slices[1]->grid.placement->matrix[13], 0.0f);
}

TEST(SurfacePalette, DeleteHidesFirstThenRemovesOverAllMolecules) {
  World w(3);
  // The rows now stand for the third molecule's entities, so changes seen in documents 0 and 1
  // must have come through the all-molecules box.
  w.t.current = 2;
  SurfacePalette p;
  p.setTarget(w.t);
  // Nothing is selected yet, and the button follows the selection.
  EXPECT_FALSE(p.deleteButton()->isEnabled());
  p.allMoleculesBox()->setChecked(true);
  EXPECT_TRUE(p.target().allMolecules);
  QTreeWidgetItem* density = rowOf(p, "density");
  density->setCheckState(SurfacePalette::kShown, Qt::Checked);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(w.docs[size_t(d)]->surfaces.entities[0]->displayState, 1) << d;
  // Taken from the first document, not the current one. The surface record outlasts its entity in
  // the document, so this pointer can still be read after the delete.
  surfaces::Surface* mesh = w.docs[0]->surfaces.entities[0]->firstSurface();
  // Fetched again because showing the surface may have rebuilt the rows.
  density = rowOf(p, "density");
  p.table()->clearSelection();
  density->setSelected(true);
  EXPECT_TRUE(p.deleteButton()->isEnabled());
  QTest::mouseClick(p.deleteButton(), Qt::LeftButton);
  EXPECT_EQ(p.table()->topLevelItemCount(), 2);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(w.docs[size_t(d)]->surfaces.entities.size(), 2u) << d;
  EXPECT_TRUE(mesh->mesh[0].vertices.empty());
}

TEST(SurfaceAddDialog, OffsetsIsoChoicesAndOpenShellItems) {
  World w(1);
  SurfaceAddDialog dlg(w.t, false);
  EXPECT_FALSE(dlg.resolution->isVisible());
  dlg.kind->setCurrentText("LUMO+");
  // The dialog is not on screen, so isVisible would give false here; isHidden tells whether the
  // group itself was hidden.
  EXPECT_FALSE(dlg.kindOffsetGroup->isHidden());
  // Orbital surfaces such as LUMO+ take no mapped property, so the property box is disabled for
  // them.
  EXPECT_FALSE(dlg.property->isEnabled());
  EXPECT_EQ(dlg.isoValue->text(), "0.032");
  // 0 lies just below the allowed range of 1 to 999. The refusal has its own result, -11000,
  // raises one alert and puts the last good offset back in the field.
  dlg.kindOffset->setText("0");
  EXPECT_EQ(dlg.accept(false), -11000);
  ASSERT_EQ(w.alerts.size(), 1u);
  EXPECT_EQ(w.alerts[0], "You may only enter values in the range |1-999|.");
  EXPECT_EQ(dlg.kindOffset->text(), "1");  // the previous value back
  dlg.kindOffset->setText("3");
  // Arrows stop at 10 and 1.
  for (int i = 0; i < 12; ++i) dlg.kindUp->click();
  // Twelve clicks up from 3 would give 15, so the stop at 10 is really reached.
  EXPECT_EQ(dlg.kindOffset->text(), "10");
  // Twelve clicks down from 10 would give -2; the arrow stops at 1, the lowest offset allowed.
  for (int i = 0; i < 12; ++i) dlg.kindDown->click();
  EXPECT_EQ(dlg.kindOffset->text(), "1");
  dlg.kindOffset->setText("3");
  EXPECT_EQ(buildRequest(dlg.choice()), "surface=LUMO+3 value=0.032 resolution=Medium");

  // The kind sets both iso controls. The bond density's 0.08 is written with three decimals, the
  // same form that buildRequest uses.
  dlg.kind->setCurrentText("density (bond)");
  EXPECT_EQ(dlg.isoValue->text(), "0.080");
  EXPECT_EQ(dlg.isoChoice->currentText(), "bond");
  dlg.kind->setCurrentText("potential");
  // The second choice for a potential is -10, a negative value that the checks accept for this
  // kind but refuse for a density.
  dlg.isoChoice->setCurrentIndex(1);
  EXPECT_EQ(dlg.isoValue->text(), "-10.000");
  EXPECT_EQ(dlg.accept(true), 0);  // negative is fine for a potential; Alt keeps the dialog
  EXPECT_EQ(dlg.added().size(), 1u);
  dlg.kind->setCurrentText("density");
  dlg.isoValue->setText("-0.5");
  // A different result from the -11000 of a bad offset, so a caller can tell which check failed.
  EXPECT_EQ(dlg.accept(false), -10999);
  EXPECT_EQ(w.alerts.back(), "Isovalues for this surface must be positive.");

  // Closed shell: SOMO and spin are not offered.
  auto* model = qobject_cast<QStandardItemModel*>(dlg.kind->model());
  // Single entries can be disabled because the combo box holds a QStandardItemModel, the kind Qt
  // gives it by default.
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->item(dlg.kind->findText("spin"))->isEnabled());
  EXPECT_FALSE(model->item(dlg.kind->findText("SOMO"))->isEnabled());
  // Multiplicity 2 makes the molecule open shell. A second dialog built after the change has to
  // offer the spin entries.
  w.docs[0]->setup.multiplicity = 2;
  SurfaceAddDialog open(w.t, true);
  model = qobject_cast<QStandardItemModel*>(open.kind->model());
  EXPECT_TRUE(model->item(open.kind->findText("spin"))->isEnabled());
  EXPECT_FALSE(open.resolution->isHidden());
  open.kind->setCurrentText("HOMO-");
  EXPECT_FALSE(open.spinGroup->isHidden());
  open.beta->setChecked(true);
  open.kindOffset->setText("2");
  // The beta choice puts a "b" in front of the orbital, and the offset follows the minus sign:
  // HOMO- with 2 becomes bHOMO-2.
  EXPECT_EQ(buildRequest(open.choice()), "surface=bHOMO-2 value=0.032 resolution=Medium");
}

TEST(SurfaceAddDialog, AllMoleculesSkipsAMoleculeWithAnEqualSurface) {
  World w(3);
  const std::string r = "surface=density property=potential value=0.002 resolution=Low";
  documents::AddSurfaceRequest(*w.docs[1], r);
  SurfaceAddDialog dlg(w.t, true);
  dlg.property->setCurrentIndex(6);  // potential
  dlg.resolution->setCurrentText("Low");
  dlg.allMolecules->setChecked(true);
  // The skip depends on the dialog building the very request the second molecule already has, so
  // that is made sure of first.
  ASSERT_EQ(buildRequest(dlg.choice()), r);
  EXPECT_EQ(dlg.accept(false), 0);
  // Three molecules less the one that already had the surface. Each ends up with four entities:
  // the package's three and this one.
  EXPECT_EQ(dlg.added().size(), 2u);
  // The dialog writes its box back to the caller's target, so the choice outlives the dialog.
  EXPECT_TRUE(w.t.allMolecules);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(w.docs[size_t(d)]->surfaces.entities.size(), 4u);
}


// An adjustable density from the dialog: the job is asked for its grid only (the surface depends
// on it); once the grid is there the surface is cut at the chosen value, and a value typed in the
// surface pane cuts it again from the same grid, with no new surface and no new job.
TEST(SurfaceAddDialog, AnAdjustableSurfaceIsCutAgainAtATypedValueWithoutANewJob) {
  qvtest::TempDir dir("qv-adjustable");
  const std::filesystem::path package = dir.path() / "water_package";
  std::filesystem::copy(kPackage, package, std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::string(QV_SURFACE_REFERENCE) + "/water_density.vol", package / "gr_volume.1");
  World w(0);
  w.docs.push_back(std::make_unique<documents::MolDoc>());
  ASSERT_EQ(documents::OpenMolDoc(*w.docs[0], package.string()), 0);
  w.t.molecules.push_back(w.docs[0].get());
  documents::MolDoc& d = *w.docs[0];
  const size_t before = d.surfaces.entities.size();

  SurfaceAddDialog dlg(w.t, false);
  ASSERT_NE(dlg.adjustable, nullptr);
  EXPECT_FALSE(dlg.adjustable->isChecked());  // an ordinary surface unless asked
  dlg.adjustable->setChecked(true);
  dlg.isoValue->setText("0.050");
  EXPECT_EQ(dlg.accept(true), 0);
  ASSERT_EQ(dlg.added().size(), 1u);
  surfaces::Entity& e = *dlg.added()[0];
  EXPECT_EQ(d.surfaces.entities.size(), before + 1);
  EXPECT_EQ(e.kind, surfaces::kAdjustableSurface);
  EXPECT_EQ(surfaces::descriptionValue(e.description, "ISOVAL="), "adjustable");
  // The typed value goes into the description as the preferred one. The two requests below carry
  // no value, so a later change of it leaves them as they are.
  EXPECT_EQ(surfaces::descriptionValue(e.description, "PREFISO="), "0.050");
  ASSERT_EQ(e.hosts.size(), 2u);
  EXPECT_EQ(e.hosts[0].request, "surface=density resolution=Medium");
  EXPECT_EQ(e.hosts[1].request, "volume=density resolution=Medium");
  EXPECT_EQ(e.displayState, -1);  // pending until the job brings the grid
  // The same choice again adds nothing; the same kind as an ordinary surface is another surface.
  EXPECT_EQ(dlg.accept(true), 0);
  EXPECT_EQ(dlg.added().size(), 1u);
  // The job's request list: the grid is computed, the surface is the application's own.
  const std::string list = surfaces::composeRequestList(d.surfaces, true);
  EXPECT_NE(list.find("volume=density resolution=Medium  pending\n"), std::string::npos) << list;
  EXPECT_NE(list.find("surface=density resolution=Medium  dependent\n"), std::string::npos) << list;

  // The job done: the grid is complete (the stored water density grid).
  surfaces::Volume* grid = e.hosts[1].volume;
  ASSERT_NE(grid, nullptr);
  // Does by hand what a finished job would leave behind. The volume record and the entity's host
  // each keep a status, and updateEntityStatus then brings the entity into line with them, which
  // the palette row shows as "completed".
  grid->status = surfaces::kStatusCompleted;
  grid->dataName = "gr_volume.1";
  e.hosts[1].status = surfaces::kStatusCompleted;
  surfaces::updateEntityStatus(e);
  SurfacePalette p;
  p.setTarget(w.t);
  QTreeWidgetItem* row = nullptr;
  // Searched by entity, because the package's own density surface has the same type text and rowOf
  // might return that one.
  for (int i = 0; i < p.table()->topLevelItemCount(); ++i)
    if (p.entityOf(p.table()->topLevelItem(i)) == &e) row = p.table()->topLevelItem(i);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(SurfacePalette::kStatus), "completed");
  row->setCheckState(SurfacePalette::kShown, Qt::Checked);
  ASSERT_EQ(e.displayState, 1);
  surfaces::Surface& cut = *e.firstSurface();
  // Ticking the row has loaded the grid and linked it to the surface, which later cuts rely on.
  ASSERT_EQ(cut.surfaceGrid, grid);
  // Cuts a fresh surface from the same grid at iso and compares the vertex count and strip lengths
  // with the pane's surface. The check for vertices keeps two empty meshes from passing as equal.
  auto sameAsDirect = [&](float iso) {
    surfaces::Surface direct;
    EXPECT_TRUE(surfaces::buildLobe(direct, 0, grid, iso));
    EXPECT_FALSE(direct.mesh[0].vertices.empty());
    EXPECT_EQ(cut.mesh[0].vertices.size(), direct.mesh[0].vertices.size()) << iso;
    EXPECT_EQ(cut.mesh[0].stripLengths, direct.mesh[0].stripLengths) << iso;
  };
  sameAsDirect(0.05f);
  double area05 = 0, area01 = 0, volume = 0;
  surfaces::areaAndVolume(cut, area05, volume);

  // Another iso value typed in the surface pane: cut again from the same grid.
  SurfacePaneWidget pane;
  pane.setEntity(w.t, &e);
  auto* iso = qtgui::controlById<QLineEdit>(&pane, 726);
  // The pane is not shown on screen, so the test asks whether the field would be visible if the
  // pane were. A surface that is not adjustable would have it hidden.
  ASSERT_TRUE(iso && iso->isVisibleTo(&pane));
  EXPECT_EQ(iso->text(), " 0.050");
  iso->setText("0.01");
  // Return runs isoEntered, which reads 0.01 and has the linked grid cut again.
  QTest::keyClick(iso, Qt::Key_Return);
  sameAsDirect(0.01f);
  surfaces::areaAndVolume(cut, area01, volume);
  // The factor 1.2 asks for a clear growth in area, so a surface left at 0.05, or one changed by
  // mere rounding, would fail.
  EXPECT_GT(area01, area05 * 1.2);  // a lower density encloses more
  EXPECT_EQ(d.surfaces.entities.size(), before + 1);
  EXPECT_EQ(grid->status, surfaces::kStatusCompleted);
}

// The pane's legend box: on for a shown potential map, which then draws without its legend when
// unticked; a slice's legend, off at first, comes with a tick; a surface without a map has none.
TEST(SurfacePaneWidget, TheLegendBoxShowsAndHidesTheColourLegend) {
  qvtest::TempDir dir("qv-legend");
  const std::filesystem::path package = dir.path() / "water_package";
  std::filesystem::copy(kPackage, package, std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::string(QV_SURFACE_REFERENCE) + "/water_density.vol", package / "gr_volume.1");
  World w(0);
  w.docs.push_back(std::make_unique<documents::MolDoc>());
  ASSERT_EQ(documents::OpenMolDoc(*w.docs[0], package.string()), 0);
  w.t.molecules.push_back(w.docs[0].get());
  documents::MolDoc& d = *w.docs[0];
  surfaces::Entity& mapped = *d.surfaces.entities[0];
  surfaces::Entity& homo = *d.surfaces.entities[1];
  // Both are shown first, since a legend is offered for a shown map. The HOMO is shown too, so its
  // disabled box must come from its having no map.
  ASSERT_EQ(documents::ToggleSurfaceEntity(d, mapped), 0);
  ASSERT_EQ(documents::ToggleSurfaceEntity(d, homo), 0);
  ASSERT_EQ(mapped.mapState, 1);
  surfaces::Entity* slice = surfaces::addEntity(d.surfaces, "TYPE=slice~PROP=density~",
                                                {"slice=density", "volume=density resolution=Medium completed"});
  ASSERT_TRUE(slice);
  slice->hosts[1].volume->dataName = "gr_volume.1";
  ASSERT_EQ(documents::ToggleSurfaceEntity(d, *slice), 0);

  SurfacePaneWidget pane;
  int changes = 0;
  QObject::connect(&pane, &SurfacePaneWidget::surfacesChanged, [&](const auto&) { ++changes; });
  auto* legend = qtgui::controlById<QCheckBox>(&pane, 757);
  ASSERT_NE(legend, nullptr);
  struct Case {
    // before and after give the box's state around one click. The HOMO's box is disabled, so its
    // after value is not used.
    surfaces::Entity* entity;
    bool enabled, before, after;
  } cases[] = {{&mapped, true, true, false}, {slice, true, false, true}, {&homo, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entity->label);
    pane.setEntity(w.t, c.entity);
    EXPECT_EQ(legend->isEnabled(), c.enabled);
    EXPECT_EQ(legend->isChecked(), c.before);
    if (!c.enabled) continue;
    // One click has to give exactly one signal: the refill that follows finds the box already in
    // the stored state, so setChecked causes no second toggle.
    const int before = changes;
    legend->click();
    EXPECT_EQ(legend->isChecked(), c.after);
    EXPECT_EQ(legendShown(*c.entity), c.after);
    EXPECT_EQ(changes, before + 1);
  }
  // Surfaces and slices keep the setting in different places: a surface in its own record, a slice
  // in the legend of its grid.
  EXPECT_FALSE(mapped.firstSurface()->legendShown);
  EXPECT_EQ(slice->hosts[0].slice->grid.legend.shown, 1);
  // Hiding the map takes its legend away; the box follows.
  pane.setEntity(w.t, &mapped);
  // Clicks the pane's map box, which switches the map off; the refill that follows then disables
  // the legend box.
  qtgui::controlById<QCheckBox>(&pane, 699)->click();
  EXPECT_FALSE(legend->isEnabled());
}

// The surface pane on the water package: a typed iso value cuts the adjustable surface from the
// stored grid as a direct build does, a typed range reaches every molecule with the box on, the
// style popups and the swap button change what they should.
TEST(SurfacePaneWidget, TypedValuesStylesAndSwaps) {
  World w(3);
  w.t.current = 0;
  documents::MolDoc& d = *w.docs[0];
  surfaces::Entity* adjustable = surfaces::addEntity(d.surfaces, "TYPE=density~ISOVAL=adjustable~PREFISO=0.002~",
                                                     {"surface=density value=0.002", "volume=density completed"});
  ASSERT_TRUE(adjustable);
  surfaces::Volume* grid = adjustable->hosts[1].volume;
  FILE* f = std::fopen((std::string(QV_SURFACE_REFERENCE) + "/water_density.vol").c_str(), "rb");
  ASSERT_TRUE(f);
  ASSERT_EQ(surfaces::loadVolumeFile(*grid, f, {}), 0);
  std::fclose(f);
  // This surface is not shown through the document, so the steps that would do are made by hand:
  // load the grid, count one user, link it to the surface and cut the first mesh. Without the link
  // there would be no grid to cut from when a new value is typed.
  grid->useCount = 1;
  adjustable->hosts[0].surface->surfaceGrid = grid;
  surfaces::makeIsoSurface(*adjustable, 0.002f, d.surfaces.centre);

  SurfacePaneWidget pane;
  std::vector<documents::MolDoc*> said;
  // Keeps the list from the latest signal, so its size tells how many documents the last edit
  // reached.
  QObject::connect(&pane, &SurfacePaneWidget::surfacesChanged, [&](const auto& docs) { said = docs; });
  pane.setEntity(w.t, adjustable);
  auto* iso = qtgui::controlById<QLineEdit>(&pane, 726);
  ASSERT_TRUE(iso && iso->isVisibleTo(&pane));
  EXPECT_EQ(iso->text(), " 0.002");
  iso->setText("0.02");
  QTest::keyClick(iso, Qt::Key_Return);
  surfaces::Surface direct;
  ASSERT_TRUE(surfaces::buildLobe(direct, 0, grid, 0.02f));
  EXPECT_EQ(adjustable->firstSurface()->mesh[0].stripLengths, direct.mesh[0].stripLengths);
  EXPECT_EQ(adjustable->firstSurface()->mesh[0].vertices.size(), direct.mesh[0].vertices.size());
  EXPECT_EQ(said.size(), 1u);
  // The refill rewrites the typed "0.02" in the pane's own form, with three decimals and a leading
  // space.
  EXPECT_EQ(iso->text(), " 0.020");

  // The label field: a typed label and Return name the surface; a locked document's is read-only.
  auto* label = qtgui::controlById<QLineEdit>(&pane, 451);
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text().toStdString(), adjustable->label);
  label->setText("Density 0.02");
  QTest::keyClick(label, Qt::Key_Return);
  EXPECT_EQ(adjustable->label, "Density 0.02");
  // The label is kept twice, in the entity and in its description text, and both have to change
  // together.
  EXPECT_EQ(surfaces::descriptionValue(adjustable->description, "LABEL="), "Density 0.02");
  EXPECT_EQ(pane.labelText(), "Density 0.02");
  d.readOnly = true;
  // The lock is looked up when the pane is filled, so the entity is set again for the field to
  // become read-only.
  pane.setEntity(w.t, adjustable);
  EXPECT_TRUE(label->isReadOnly());
  d.readOnly = false;

  // The density surface with its potential map, shown in all three; the box on.
  for (auto& doc : w.docs) ASSERT_EQ(documents::ToggleSurfaceEntity(*doc, *doc->surfaces.entities[0]), 0);
  pane.setEntity(w.t, d.surfaces.entities[0].get());
  auto* all = qtgui::controlById<QCheckBox>(&pane, 760);
  // Ticks the box in the pane's own target; w.t keeps allMolecules off, so the next setEntity with
  // it goes back to the current molecule alone.
  all->setChecked(true);
  auto* low = qtgui::controlById<QLineEdit>(&pane, 702);
  auto* high = qtgui::controlById<QLineEdit>(&pane, 704);
  ASSERT_TRUE(low && high && low->isEnabled());
  low->setText("-25"), high->setText("35");
  QTest::keyClick(high, Qt::Key_Return);
  for (auto& doc : w.docs)
    EXPECT_EQ(surfaces::descriptionValue(doc->surfaces.entities[0]->description, "PVAL="), "-25.0000@35.0000");
  EXPECT_EQ(low->text(), "-25.0000");
  EXPECT_EQ(said.size(), 3u);
  auto* style = qtgui::controlById<QComboBox>(&pane, 710);
  ASSERT_TRUE(style->isVisibleTo(&pane));
  style->setCurrentIndex(3);
  // setCurrentIndex does not emit activated, so the test emits it as a user's choice would. Index
  // 3, "Transparent", becomes style 4 and has to reach all three molecules.
  emit style->activated(3);
  for (auto& doc : w.docs) EXPECT_EQ(doc->surfaces.entities[0]->displayMode, surfaces::kModeSeeThrough);
  EXPECT_FALSE(qtgui::controlById<QPushButton>(&pane, 754)->isEnabled());  // one mesh

  // The HOMO's lobes: swapped twice, as they were.
  surfaces::Entity& homo = *d.surfaces.entities[1];
  ASSERT_EQ(documents::ToggleSurfaceEntity(d, homo), 0);
  pane.setEntity(w.t, &homo);
  auto* swap = qtgui::controlById<QPushButton>(&pane, 754);
  ASSERT_TRUE(swap->isEnabled());
  // One vertex coordinate of the first lobe serves as its mark: it must differ after one swap and
  // be exactly the same again after two.
  const float x = homo.firstSurface()->mesh[0].vertices[0].x;
  swap->click();
  EXPECT_NE(homo.firstSurface()->mesh[0].vertices[0].x, x);
  swap->click();
  EXPECT_EQ(homo.firstSurface()->mesh[0].vertices[0].x, x);
  // The description records the swap too; after an even number of swaps it is back to "0".
  EXPECT_EQ(surfaces::descriptionValue(homo.description, "SWAP="), "0");
  pane.showEvaluation(-12.34567f);
  // Evaluated values are shown with four decimals, so -12.34567 rounds to -12.3457.
  EXPECT_EQ(pane.evaluationText(), "-12.3457");
  // Setting an entity, even a null one, drops the evaluated value, which is then shown as a single
  // space.
  pane.setEntity(w.t, nullptr);
  EXPECT_EQ(pane.evaluationText(), " ");
}

}  // namespace
}  // namespace qv::surfacegui

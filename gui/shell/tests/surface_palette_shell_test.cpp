// A package folder with surfaces opens in the application; the Surfaces command lists them and
// showing one puts it in the main view.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "qv/qtgui/controls.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/list_model.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/surfacegui/surface_add_dialog.h"
#include "qv/surfacegui/surface_palette.h"
#include "qv/viewer/widget.h"
#include "shell_fixture.h"

namespace guitest {
namespace {

using qv::surfacegui::SurfacePalette;

class SurfaceShell : public ViewShell {};

TEST_F(SurfaceShell, APackageOpensWithItsSurfacesAndThePaletteShowsThem) {
  const std::filesystem::path package = dir.path() / "water";
  std::filesystem::copy(std::string(QV_SURFACE_REFERENCE) + "/water_package", package);
  ASSERT_EQ(DoAEOpenDocuments({package.string()}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(molecule::fourCC("Surf")), 0);
  processEvents(20);
  const auto palettes = app().mainWindow->findChildren<SurfacePalette*>();
  ASSERT_EQ(palettes.size(), 1);
  SurfacePalette* p = palettes[0];
  ASSERT_EQ(p->table()->topLevelItemCount(), 3);
  QTreeWidgetItem* density = nullptr;
  for (int i = 0; i < 3; ++i)
    if (p->table()->topLevelItem(i)->text(SurfacePalette::kType) == "density") density = p->table()->topLevelItem(i);
  ASSERT_NE(density, nullptr);
  EXPECT_EQ(density->text(SurfacePalette::kStatus), "completed");
  const QImage before = viewer()->grabFramebuffer();
  density->setCheckState(SurfacePalette::kShown, Qt::Checked);
  processEvents(20);
  viewer::ViewerGLX* v = viewer()->view();
  ASSERT_TRUE(v->molecules && !v->molecules->views.empty());
  const auto& mv = v->molecules->views.front();
  ASSERT_EQ(mv->surfaces.size(), 1u);
  EXPECT_TRUE(v->displayFlags & viewer::kDisplaySurfaces);
  EXPECT_TRUE(currentChanged());
  // The view is drawn with it: the surface covers much more than the molecule did.
  const QImage after = viewer()->grabFramebuffer();
  ASSERT_EQ(before.size(), after.size());
  long differ = 0;
  for (int y = 0; y < after.height(); y += 2)
    for (int x = 0; x < after.width(); x += 2) differ += before.pixel(x, y) != after.pixel(x, y);
  EXPECT_GT(differ, long(after.width()) * after.height() / 4 / 20);
  // The clipping planes leave the whole surface, which reaches beyond the atoms, in front of the
  // near plane and before the far one (a near plane through it showed its inside as a black hole),
  // and the view zoomed out until the whole surface fits across its shorter side.
  const float E = v->eyeDistance, G = v->globalScale, z = mv->state.trans[2] + v->globalTransZ;
  const float reach = mv->surfaces[0]->radius * mv->state.scale;
  ASSERT_GT(reach, float(mv->molecule->mainStructure->sphereRadius) * mv->state.scale);
  EXPECT_LE(v->zNear, E - G * (z + reach));
  EXPECT_GE(v->zFar, E - G * (z - reach));
  const float half = 0.5f * (v->aspect < 1 ? viewer::initScale : viewer::initScale * v->aspect);
  EXPECT_LE(G * reach, half * 1.0001f);
  density->setCheckState(SurfacePalette::kShown, Qt::Unchecked);
  processEvents(20);
  EXPECT_TRUE(mv->surfaces.empty());
  alerts().answers = {"Don't Save"};
}


// The palette's Add button: each surface the dialog adds is a row of the palette at once, also
// while Alt+OK keeps the dialog open for another; the molecule is marked changed.
TEST_F(SurfaceShell, TheAddDialogsSurfacesAreRowsOfThePaletteAtOnce) {
  const std::filesystem::path package = dir.path() / "water";
  std::filesystem::copy(std::string(QV_SURFACE_REFERENCE) + "/water_package", package);
  ASSERT_EQ(DoAEOpenDocuments({package.string()}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(molecule::fourCC("Surf")), 0);
  processEvents(20);
  const auto palettes = app().mainWindow->findChildren<SurfacePalette*>();
  ASSERT_EQ(palettes.size(), 1);
  SurfacePalette* p = palettes[0];
  ASSERT_EQ(p->table()->topLevelItemCount(), 3);
  EXPECT_FALSE(currentChanged());
  QStringList whileOpen;
  bool answered = false;
  QTimer::singleShot(50, [&] {
    auto* d = qobject_cast<qv::surfacegui::SurfaceAddDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    answered = true;
    d->adjustable->setChecked(true);
    EXPECT_EQ(d->accept(true), 0);  // Alt+OK: the dialog stays
    d->kind->setCurrentText("potential");
    d->adjustable->setChecked(false);
    EXPECT_EQ(d->accept(true), 0);
    EXPECT_TRUE(d->isVisible());
    for (int i = 0; i < p->table()->topLevelItemCount(); ++i)
      whileOpen << p->table()->topLevelItem(i)->text(SurfacePalette::kType) + " " +
                       p->table()->topLevelItem(i)->text(SurfacePalette::kIsoValue) + " " +
                       p->table()->topLevelItem(i)->text(SurfacePalette::kStatus);
    d->reject();
  });
  p->addButton()->click();
  processEvents(20);
  ASSERT_TRUE(answered);
  EXPECT_EQ(whileOpen.size(), 5) << whileOpen.join(", ").toStdString();
  EXPECT_TRUE(whileOpen.contains("density adjustable pending")) << whileOpen.join(", ").toStdString();
  EXPECT_TRUE(whileOpen.contains("potential -20.000 pending")) << whileOpen.join(", ").toStdString();
  EXPECT_EQ(p->table()->topLevelItemCount(), 5);
  EXPECT_TRUE(currentChanged());
  alerts().answers = {"Don't Save"};
}

// An edit right after the job: the energy goes and the surface leaves the view, its row pending;
// the undo puts the atom back with its flags and reads the energy and the surface's data back.
TEST_F(SurfaceShell, AnEditDiscardsTheResultsAndItsUndoReadsThemBack) {
  const std::filesystem::path package = dir.path() / "water";
  std::filesystem::copy(std::string(QV_SURFACE_REFERENCE) + "/water_package", package);
  {
    // RHF/6-31G* water's archive: its geometry (bohr) and energy.
    FILE* f = std::fopen((package / "archive").c_str(), "w");
    std::fputs("water\nRHF/6-31G*\n   3  13   9  12   0   1   5   0 RHF      6-31G*          NOOPT         C2V\n"
               "GEOMETRY\n  8     0.0000000     0.0000000     0.2216688\n  1     0.0000000     1.4309090    -0.8866522\n"
               "  1     0.0000000    -1.4309090    -0.8866522\nENERGY  \n  -7.6010746E+01  0.0E+00\n",
               f);
    std::fclose(f);
  }
  ASSERT_EQ(DoAEOpenDocuments({package.string()}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(molecule::fourCC("Surf")), 0);
  processEvents(20);
  SurfacePalette* p = app().mainWindow->findChildren<SurfacePalette*>().value(0);
  ASSERT_NE(p, nullptr);
  QTreeWidgetItem* density = nullptr;
  for (int i = 0; i < p->table()->topLevelItemCount(); ++i)
    if (p->table()->topLevelItem(i)->text(SurfacePalette::kType) == "density") density = p->table()->topLevelItem(i);
  ASSERT_NE(density, nullptr);
  density->setCheckState(SurfacePalette::kShown, Qt::Checked);
  processEvents(20);
  molecule::MoleculeRecord* m = currentMolecule();
  ASSERT_NE(m->energies, nullptr);
  const double energy = m->energies->energy;
  const auto& mv = viewer()->view()->molecules->views.front();
  ASSERT_EQ(mv->surfaces.size(), 1u);

  molecule::editsOf(m).saveUndoGeometry(m);
  m->mainStructure->centers[1]->y += 0.2;
  m->changeFlags |= 0x1;
  molecule::editsOf(m).geometryChange(m, "Undo Drag");
  processEvents(20);
  EXPECT_EQ(m->energies, nullptr);
  EXPECT_TRUE(mv->surfaces.empty());
  density = nullptr;
  for (int i = 0; i < p->table()->topLevelItemCount(); ++i)
    if (p->table()->topLevelItem(i)->text(SurfacePalette::kType) == "density") density = p->table()->topLevelItem(i);
  ASSERT_NE(density, nullptr);
  EXPECT_EQ(density->text(SurfacePalette::kStatus), "pending");
  std::string title;
  ASSERT_TRUE(undoRecorded(&title));
  EXPECT_EQ(title, "Undo Drag");

  ASSERT_EQ(UndoBuilderStep(), 0);
  processEvents(20);
  m = currentMolecule();
  EXPECT_NEAR(m->mainStructure->centers[1]->y, 0.757199, 1e-5);
  EXPECT_EQ(m->changeFlags & 0x1, 0u);
  ASSERT_NE(m->energies, nullptr);
  EXPECT_DOUBLE_EQ(m->energies->energy, energy);
  density = nullptr;
  for (int i = 0; i < p->table()->topLevelItemCount(); ++i)
    if (p->table()->topLevelItem(i)->text(SurfacePalette::kType) == "density") density = p->table()->topLevelItem(i);
  ASSERT_NE(density, nullptr);
  EXPECT_EQ(density->text(SurfacePalette::kStatus), "completed");
  density->setCheckState(SurfacePalette::kShown, Qt::Checked);
  processEvents(20);
  EXPECT_EQ(viewer()->view()->molecules->views.front()->surfaces.size(), 1u);
  alerts().answers = {"Don't Save"};
}


// A click on the density surface with the potential mapped: the property palette's surface pane
// shows the surface and "%.4f" of the potential interpolated where the click's ray meets the
// picked triangle; a click beside the surface clears it.
TEST_F(SurfaceShell, AClickOnAMappedSurfaceShowsItsValueInTheSurfacePane) {
  const std::filesystem::path package = dir.path() / "water";
  std::filesystem::copy(std::string(QV_SURFACE_REFERENCE) + "/water_package", package);
  ASSERT_EQ(DoAEOpenDocuments({package.string()}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(molecule::fourCC("Surf")), 0);
  processEvents(20);
  SurfacePalette* p = app().mainWindow->findChildren<SurfacePalette*>().value(0);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < p->table()->topLevelItemCount(); ++i)
    if (p->table()->topLevelItem(i)->text(SurfacePalette::kType) == "density")
      p->table()->topLevelItem(i)->setCheckState(SurfacePalette::kShown, Qt::Checked);
  processEvents(20);
  ASSERT_EQ(ShowProperties(), 0);
  processEvents(20);
  QPoint at;
  ASSERT_TRUE(pointWhere([](const viewer::PickResult& r) { return r.kind == viewer::kPickSurface; }, &at, 12));
  click(at);
  processEvents(30);
  auto* pane = qtgui::controlById<QLabel>(spreadsheet::propPaletteRecord().window, 713);
  ASSERT_NE(pane, nullptr);
  const QString shown = pane->text();
  bool ok = false;
  const double value = shown.toDouble(&ok);
  ASSERT_TRUE(ok) << shown.toStdString();
  EXPECT_EQ(shown.size() - shown.indexOf('.'), 5);  // four decimals
  // Within the potential's range on the surface (kcal/mol).
  EXPECT_GT(value, -47.0);
  EXPECT_LT(value, 60.0);
  EXPECT_EQ(spreadsheet::propPaletteRecord().window->windowTitle(), "Surface Properties");
  EXPECT_EQ(viewer()->view()->evalPoint.have, 1);
  // A click on the background clears the value.
  click(QPoint(3, 3));
  processEvents(20);
  EXPECT_EQ(viewer()->view()->evalPoint.have, 0);
  alerts().answers = {"Don't Save"};
}

}  // namespace
}  // namespace guitest

namespace guitest {
namespace {

// The name the property palette shows above its pane.
QString propLabel() {
  const spreadsheet::PPC& ppc = spreadsheet::propPaletteRecord();
  return ppc.labelField ? ppc.labelField->text() : QString();
}
QString propTitle() {
  QWidget* w = spreadsheet::propPaletteRecord().window;
  return w ? w->windowTitle() : QString();
}

}  // namespace

// The palettes show the current molecule after every switch: another document opened, the
// next molecule of a list after a measurement, a document chosen from the Window menu, and a
// document opened where a closed one was. The Surfaces palette lists that molecule's surfaces
// and the property palette shows its molecule pane under its name.
TEST_F(SurfaceShell, ThePalettesFollowEverySwitchOfDocumentOrMolecule) {
  const std::filesystem::path package = dir.path() / "water";
  std::filesystem::copy(std::string(QV_SURFACE_REFERENCE) + "/water_package", package);
  ASSERT_EQ(DoAEOpenDocuments({package.string()}), 0);
  processEvents(30);
  ListEntry* withSurfaces = app().current;
  ASSERT_TRUE(chooseFromMenu("Surf"));
  ASSERT_TRUE(chooseFromMenu("Prop"));
  QPointer<SurfacePalette> p = app().mainWindow->findChildren<SurfacePalette*>().value(0);
  ASSERT_FALSE(p.isNull());
  ASSERT_EQ(p->table()->topLevelItemCount(), 3);
  // The density shown and picked: the surface pane.
  QTreeWidgetItem* density = nullptr;
  for (int i = 0; i < 3; ++i)
    if (p->table()->topLevelItem(i)->text(SurfacePalette::kType) == "density") density = p->table()->topLevelItem(i);
  ASSERT_NE(density, nullptr);
  density->setCheckState(SurfacePalette::kShown, Qt::Checked);
  processEvents(20);
  QPoint onSurface;
  ASSERT_TRUE(pointWhere([](const viewer::PickResult& r) { return (r.kind & viewer::kPickSurface) != 0; }, &onSurface));
  click(onSurface);
  EXPECT_EQ(propTitle(), "Surface Properties");

  struct Step {
    const char* what;
    std::function<void()> act;
    int surfaces;
  };
  const Step steps[] = {
      {"another document opened", [&] { ASSERT_EQ(DoAEOpenDocuments({three}), 0); }, 0},
      {"the next molecule after a dihedral measured on this one",
       [&] {
         ASSERT_TRUE(chooseFromMenu("Fwd "));
         ASSERT_TRUE(chooseFromMenu("Dihd"));
         for (int i = 0; i < 4; ++i) {
           QPoint at;
           ASSERT_TRUE(pointWhere(
               [i](const viewer::PickResult& r) {
                 return r.kind == viewer::kPickAtom && r.object == currentMolecule()->mainStructure->centers[i];
               },
               &at, 3));
           click(at);
         }
         ASSERT_TRUE(chooseFromMenu("Fwd "));
       },
       0},
      {"the document with surfaces from the Window menu", [&] { SwitchToList(withSurfaces); }, 3},
      {"the document closed and opened again",
       [&] {
         alerts().answers = {"Don't Save", "Don't Save"};
         ASSERT_TRUE(chooseFromMenu("clos"));
         ASSERT_EQ(DoAEOpenDocuments({package.string()}), 0);
       },
       3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    if (HasFatalFailure()) return;
    processEvents(20);
    molecule::MoleculeRecord* m = currentMolecule();
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p->table()->topLevelItemCount(), s.surfaces);
    EXPECT_EQ(propTitle(), "Molecule Properties");
    EXPECT_EQ(propLabel(), QString::fromStdString(moleculeName(m)));
  }
  alerts().answers = {"Don't Save", "Don't Save", "Don't Save"};
}

}  // namespace guitest

// A package folder with surfaces opens in the application; the Surfaces command lists them and
// showing one puts it in the main view.
#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>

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
  viewer::_glx* v = viewer()->view();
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
  density->setCheckState(SurfacePalette::kShown, Qt::Unchecked);
  processEvents(20);
  EXPECT_TRUE(mv->surfaces.empty());
  alerts().answers = {"Don't Save"};
}

}  // namespace
}  // namespace guitest

// What the palette and the dialog do to the molecules of a list, on the stored water package.
#include "qv/surfacegui/surface_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "qv/documents/surfaces_doc.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

namespace qv::surfacegui {
namespace {

const std::string kPackage = std::string(QV_SURFACE_REFERENCE) + "/water_package";

struct List {
  std::vector<std::unique_ptr<documents::MolDoc>> docs;
  SurfaceTarget t;
  explicit List(int n, const std::string& package = kPackage) {
    for (int i = 0; i < n; ++i) {
      docs.push_back(std::make_unique<documents::MolDoc>());
      EXPECT_EQ(documents::OpenMolDoc(*docs.back(), package), 0);
      t.molecules.push_back(docs.back().get());
    }
  }
  surfaces::Entity& entity(int doc, int i) { return *docs[size_t(doc)]->surfaces.entities[size_t(i)]; }
};

TEST(AddSurface, RequestsTheDialogBuilds) {
  struct Case {
    AddSurfaceChoice c;
    const char* request;
  };
  AddSurfaceChoice homo;
  homo.kind = "HOMO-", homo.kindOffset = 2, homo.openShell = true, homo.alpha = false, homo.isoValue = 0.032;
  homo.propertyActive = false;
  AddSurfaceChoice density;
  density.property = "potential", density.resolution = "Low";
  AddSurfaceChoice lumo;
  lumo.kind = "LUMO+", lumo.kindOffset = 3, lumo.propertyActive = false, lumo.isoValue = 0.032;
  AddSurfaceChoice bond;
  bond.kind = "density (bond)", bond.property = "HOMO", bond.openShell = true, bond.isoValue = 0.08;
  AddSurfaceChoice pot;
  pot.kind = "potential", pot.property = "none", pot.isoValue = -10;
  const Case cases[] = {{homo, "surface=bHOMO-2 value=0.032 resolution=Medium"},
                        {density, "surface=density property=potential value=0.002 resolution=Low"},
                        {lumo, "surface=LUMO+3 value=0.032 resolution=Medium"},
                        {bond, "surface=density property=aHOMO value=0.080 resolution=Medium"},
                        {pot, "surface=potential property=none value=-10.000 resolution=Medium"}};
  for (const Case& c : cases) EXPECT_EQ(buildRequest(c.c), c.request);

  AddSurfaceChoice bad = lumo;
  bad.kindOffset = 0;
  EXPECT_EQ(checkChoice(bad), "You may only enter values in the range |1-999|.");
  bad = density;
  bad.isoValue = -0.002;
  EXPECT_EQ(checkChoice(bad), "Isovalues for this surface must be positive.");
  EXPECT_EQ(checkChoice(pot), "");  // a potential surface may be negative
}

TEST(AddSurface, ChoicesByKind) {
  double v = 0;
  EXPECT_TRUE(isoValueFor("density (bond)", "size", v));
  EXPECT_DOUBLE_EQ(v, 0.08);
  EXPECT_TRUE(isoValueFor("density", "size", v));
  EXPECT_DOUBLE_EQ(v, 0.002);
  EXPECT_TRUE(isoValueFor("potential", " -10", v));
  EXPECT_DOUBLE_EQ(v, -10);
  EXPECT_TRUE(isoValueFor("LUMO+", "default", v));
  EXPECT_DOUBLE_EQ(v, 0.032);
  EXPECT_FALSE(isoValueFor("ionization", "default", v));
  EXPECT_FALSE(isoValueFor("density", "custom", v));
  EXPECT_FALSE(propertyActiveFor("HOMO"));
  EXPECT_TRUE(propertyActiveFor("potential"));
  EXPECT_EQ(propertyItemsFor("potential").back(), "spin");
  EXPECT_EQ(propertyItemsFor("spin").back(), "ionization");
  EXPECT_EQ(isoChoicesFor("potential").size(), 4u);
  EXPECT_TRUE(itemNeedsOpenShell("SOMO"));
  documents::MolDoc doc;
  EXPECT_FALSE(isOpenShell(doc));
  doc.setup.keywords = "HF 3-21G scf=unrestricted";
  EXPECT_TRUE(isOpenShell(doc));
}

TEST(Palette, NumericIsoOrder) {
  EXPECT_LT(compareNumericText("0.002", "0.032"), 0);
  EXPECT_LT(compareNumericText("2", "10"), 0);
  EXPECT_GT(compareNumericText("-20.0", "-5"), 0);  // runs of digits, not signed numbers
  EXPECT_EQ(compareNumericText("0.08", "0.080"), -1);
  EXPECT_EQ(compareNumericText("adjustable", "ADJUSTABLE"), 0);
}

TEST(Palette, ShowingAppliesToTheChangeRange) {
  List list(3);
  list.t.current = 1;
  surfaces::Entity& own = list.entity(1, 0);
  ASSERT_EQ(own.displayState, 0);
  std::vector<documents::MolDoc*> changed;
  EXPECT_EQ(toggleSurface(list.t, own, &changed), 0);
  EXPECT_EQ(own.displayState, 1);
  EXPECT_EQ(list.entity(0, 0).displayState, 0);  // only the current molecule
  EXPECT_EQ(changed.size(), 1u);
  EXPECT_EQ(surfaces::descriptionValue(own.description, "DISP=").value_or(""), "1");
  EXPECT_EQ(own.mapState, 1);

  list.t.allMolecules = true;
  toggleSurface(list.t, own);  // hides it everywhere
  EXPECT_EQ(own.displayState, 0);
  EXPECT_EQ(toggleSurface(list.t, own, &changed), 0);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(list.entity(d, 0).displayState, 1) << d;
  EXPECT_FALSE(list.entity(2, 0).firstSurface()->mesh[0].vertices.empty());
  // A surface whose file is not there stays hidden and not shown anywhere.
  surfaces::Entity& lumo = list.entity(1, 2);
  EXPECT_EQ(toggleSurface(list.t, lumo), surfaces::kReadNotFound);
  EXPECT_EQ(lumo.displayState, 0);
}

TEST(Palette, DeletingHidesFirstAndRemovesFromEveryMolecule) {
  List list(3);
  list.t.allMolecules = true;
  surfaces::Entity& own = list.entity(0, 1);
  toggleSurface(list.t, own);
  surfaces::Surface* record = own.firstSurface();
  ASSERT_FALSE(record->mesh[0].vertices.empty());
  deleteSurfaces(list.t, {&own});
  for (int d = 0; d < 3; ++d) {
    ASSERT_EQ(list.docs[size_t(d)]->surfaces.entities.size(), 2u);
    EXPECT_EQ(surfaces::descriptionValue(list.entity(d, 1).description, "TYPE=").value_or(""), "LUMO");
  }
  EXPECT_TRUE(record->mesh[0].vertices.empty());  // hidden: its mesh freed; the record stays
  EXPECT_EQ(list.docs[0]->surfaces.surfaces.size(), 3u);
}

TEST(Palette, AddingToAllMoleculesSkipsOnesWithAnEqualSurface) {
  List list(3);
  list.t.allMolecules = true;
  const std::string r = "surface=density property=potential value=0.002 resolution=Low";
  documents::AddSurfaceRequest(*list.docs[1], r);
  const auto made = addSurface(list.t, r);
  EXPECT_EQ(made.size(), 2u);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(list.docs[size_t(d)]->surfaces.entities.size(), 4u);
  EXPECT_EQ(made[0]->displayState, -1);  // pending until a job
  EXPECT_EQ(rowTexts(*made[0]).status, "pending");
  EXPECT_EQ(rowTexts(*made[0]).property, "potential");
  EXPECT_EQ(rowTexts(list.entity(0, 1)).type, "HOMO");
}

// With all molecules, a slice switched on in every molecule lies where the current molecule's
// lies and moves with it, with room for the list's largest molecule; turning the box off leaves
// each where it was, moving alone, with room for its own molecule; turning it on again ties them
// back. A molecule without the slice is left alone.
TEST(Palette, SlicesShareTheCurrentMoleculesPlacementWithAllMolecules) {
  // The package with the stored density grid as one of its own files.
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "slice_package";
  std::filesystem::remove_all(folder);
  std::filesystem::copy(kPackage, folder, std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(std::string(QV_SURFACE_REFERENCE) + "/water_density.vol",
                             folder / "gr_request.3");
  List list(3, folder.string());
  list.t.current = 1;
  list.t.allMolecules = true;
  const double radii[] = {2.5, 1.75, 4.0};  // the largest is the molecule without a slice
  for (int d = 0; d < 3; ++d) list.docs[size_t(d)]->molecule()->mainStructure->sphereRadius = radii[d];
  std::vector<surfaces::Slice*> slices;
  for (int d = 0; d < 2; ++d) {  // the third molecule has no slice
    surfaces::Entity* e = surfaces::addEntity(list.docs[size_t(d)]->surfaces, "TYPE=slice~PROP=density~",
                                              {"slice=density", "volume=density completed"});
    ASSERT_TRUE(e && e->kind == surfaces::kSlice);
    e->hosts[1].volume->dataName = "gr_request.3";
    slices.push_back(e->hosts[0].slice);
  }
  surfaces::Entity& own = *surfaces::sliceOwner(list.docs[1]->surfaces, slices[1]);
  ASSERT_EQ(toggleSurface(list.t, own), 0);
  ASSERT_TRUE(slices[0]->grid.complete() && slices[1]->grid.complete());
  EXPECT_EQ(slices[0]->grid.placement, slices[1]->grid.placement);
  EXPECT_TRUE(surfaces::placementShared(*slices[0]));
  EXPECT_EQ(slices[1]->grid.placement->size, 4.0f);

  // A move of the current slice (as the viewer makes it) moves the other molecule's too.
  auto moveBy = [](surfaces::Slice& s, float dx) {
    s.grid.placement->matrix[12] += dx;
    surfaces::resampleSlice(s);
  };
  moveBy(*slices[1], 0.3f);
  surfaces::resampleSlice(*slices[0]);
  EXPECT_EQ(slices[0]->grid.values, slices[1]->grid.values);
  const float tiedAt = slices[1]->grid.placement->matrix[12];

  list.t.allMolecules = false;
  std::vector<documents::MolDoc*> changed;
  retieSlices(list.t, &changed);
  EXPECT_EQ(changed, std::vector<documents::MolDoc*>{list.docs[0].get()});
  EXPECT_FALSE(surfaces::placementShared(*slices[0]));
  EXPECT_FALSE(surfaces::placementShared(*slices[1]));
  EXPECT_EQ(slices[0]->grid.placement->matrix[12], tiedAt);  // stays where it was
  EXPECT_EQ(slices[0]->grid.placement->size, 2.5f);
  EXPECT_EQ(slices[1]->grid.placement->size, 1.75f);
  const std::vector<float> before = slices[0]->grid.values;
  moveBy(*slices[1], 0.4f);
  EXPECT_EQ(slices[0]->grid.placement->matrix[12], tiedAt);  // and no longer follows
  EXPECT_EQ(slices[0]->grid.values, before);
  EXPECT_NE(slices[1]->grid.values, before);

  list.t.allMolecules = true;
  retieSlices(list.t);
  EXPECT_EQ(slices[0]->grid.placement, slices[1]->grid.placement);
  EXPECT_EQ(slices[0]->grid.values, slices[1]->grid.values);  // sampled where it now lies
  EXPECT_EQ(slices[0]->grid.placement->size, 4.0f);
  EXPECT_EQ(list.docs[2]->surfaces.slices.size(), 0u);
}

}  // namespace
}  // namespace qv::surfacegui

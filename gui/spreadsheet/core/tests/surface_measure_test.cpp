// SAREA and SVOLUME over a molecule's surfaces: water's density surface (psi4 cube, marching cubes
// of scikit-image, stored with its area and volume in tests/reference/surfaces) measured through
// the rules of a list's sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "qv/documents/list_doc.h"
#include "qv/molecule/molecule.h"
#include "qv/sheet/list_sheet.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"

namespace qv::sheet {
namespace {

const std::string kSurfaces = QV_SURFACE_REFERENCE;

double storedValue(const std::string& key) {
  std::ifstream in(kSurfaces + "/reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name;
    double v = 0;
    if (ls >> name >> v && name == key) return v;
  }
  ADD_FAILURE() << key;
  return 0;
}

// Water with its density surface labelled "Density1" and its mesh read; an HOMO entity without data.
struct WaterList {
  documents::ListDoc list;
  documents::MolDoc* doc = list.Add();
  surfaces::Entity* density = nullptr;
  WaterList() {
    molecule::MoleculeRecord* m = doc->list.Add();
    EXPECT_NE(m, nullptr);
    molecule::insertAtom(m, "O1", 8, 4, 0, 0, 0, 0.1173);
    molecule::insertAtom(m, "H1", 1, 4, 0, 0, 0.7572, -0.4692);
    molecule::insertAtom(m, "H2", 1, 4, 0, 0, -0.7572, -0.4692);
    const std::string request = "surface=density property=none value=0.002 resolution=Medium";
    density = surfaces::addEntity(doc->surfaces, surfaces::descriptionFromRequest(request, "surface"),
                                  {request + " completed"});
    density->label = "Density1";
    FILE* f = std::fopen((kSurfaces + "/water_density.su").c_str(), "rb");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(surfaces::loadSurfaceFile(doc->surfaces, *density->firstSurface(), f, 1, nullptr), 0);
    if (f) std::fclose(f);
    density->displayState = 1;
    const std::string homo = "surface=HOMO value=0.032 resolution=Medium";
    surfaces::Entity* lobes = surfaces::addEntity(doc->surfaces, surfaces::descriptionFromRequest(homo, "surface"),
                                                  {homo + " pending"});
    lobes->label = "Orbital1";
    lobes->displayState = -1;
  }
};

TEST(SurfaceRules, AreaAndVolumeOfANamedSurface) {
  WaterList w;
  w.list.sheet.columnTitles = {{"Area", "=@SAREA(density1)"},
                               {"Volume", "=@SVOLUME(Density1)"},
                               {"Orbital", "=@SAREA(Orbital1)"},
                               {"Other", "=@SVOLUME(Potential1)"}};
  std::unique_ptr<Sheet> sheet = sheetForList(w.list);
  ASSERT_EQ(sheet->moleculeCount(), 1);
  char* end = nullptr;
  EXPECT_NEAR(readNumber(sheet->cell(1, 1).value.c_str(), &end) / storedValue("density_area"), 1.0, 1e-4);
  EXPECT_NEAR(readNumber(sheet->cell(1, 2).value.c_str(), &end) / storedValue("density_volume"), 1.0, 1e-4);
  EXPECT_EQ(sheet->cell(1, 3).value, "Pending");  // its data are not read
  EXPECT_EQ(sheet->cell(1, 4).value, "Label?");

  // A hidden surface is not measured.
  w.density->displayState = 0;
  EXPECT_EQ(sheetForList(w.list)->cell(1, 1).value, "Not Displayed");
  double area = 0, volume = 0;
  EXPECT_EQ(measureDocumentSurface(*w.doc, "Density1", &area, &volume), kNotDisplayed);
  w.density->displayState = 1;
  EXPECT_EQ(measureDocumentSurface(*w.doc, "DENSITY1", &area, &volume), kOk);
  EXPECT_GT(area, volume);
}

}  // namespace
}  // namespace qv::sheet

// The surface pane's facts and edits on the stored water package: its density surface with the
// potential mapped, its HOMO lobes, and surfaces and a slice cut from the stored density grid.
#include "qv/surfacegui/surface_pane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "qv/documents/surfaces_doc.h"
#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/sections.h"
#include "qv/surfaces/slices.h"

namespace qv::surfacegui {
namespace {

using surfaces::Entity;

const std::string kReference = QV_SURFACE_REFERENCE;
const std::string kPackage = kReference + "/water_package";

// n copies of the water package; the first entity (density with potential) shown in each.
struct Waters {
  std::vector<std::unique_ptr<documents::MolDoc>> docs;
  SurfaceTarget t;
  explicit Waters(int n) {
    for (int i = 0; i < n; ++i) {
      docs.push_back(std::make_unique<documents::MolDoc>());
      EXPECT_EQ(documents::OpenMolDoc(*docs.back(), kPackage), 0);
      EXPECT_EQ(documents::ToggleSurfaceEntity(*docs.back(), *docs.back()->surfaces.entities[0]), 0);
      t.molecules.push_back(docs.back().get());
    }
  }
  Entity& entity(int doc, int index) { return *docs[size_t(doc)]->surfaces.entities[size_t(index)]; }
};

// The stored density grid as a loaded volume of the document, with the entity's hosts on it.
surfaces::Volume* loadGrid(documents::MolDoc& doc, Entity& e) {
  surfaces::Volume* v = e.hosts.back().volume;
  FILE* f = std::fopen((kReference + "/water_density.vol").c_str(), "rb");
  EXPECT_TRUE(f);
  EXPECT_EQ(surfaces::loadVolumeFile(*v, f, {}), 0);
  std::fclose(f);
  surfaces::volumeExtremes(*v);
  v->useCount = 1;
  (void)doc;
  return v;
}

double referenceValue(const std::string& key) {
  FILE* f = std::fopen((kReference + "/reference.txt").c_str(), "r");
  char line[256];
  double v = NAN;
  while (f && std::fgets(line, sizeof line, f))
    if (std::string(line).rfind(key + " ", 0) == 0) v = std::atof(line + key.size());
  if (f) std::fclose(f);
  return v;
}

TEST(SurfacePane, WhatThePaneShowsOfEachKind) {
  Waters w(1);
  documents::MolDoc& d = *w.docs[0];
  Entity* slice = surfaces::addEntity(d.surfaces, "TYPE=slice~PROP=density~", {"slice=density", "volume=density"});
  Entity* adjustable = surfaces::addEntity(d.surfaces, "TYPE=density~ISOVAL=adjustable~PREFISO=0.002~",
                                           {"surface=density value=0.002", "volume=density completed"});
  ASSERT_TRUE(slice && adjustable);
  adjustable->hosts[0].surface->surfaceGrid = loadGrid(d, *adjustable);
  surfaces::makeIsoSurface(*adjustable, 0.05f, d.surfaces.centre);
  ASSERT_EQ(documents::ToggleSurfaceEntity(d, w.entity(0, 1)), 0);  // the HOMO's lobes
  struct Case {
    Entity* entity;
    const char* description;
    const char* iso;
    int style;
    bool swap;
  } cases[] = {
      {&w.entity(0, 0), "Fixed (0.002) density [with potential map]", "0.002", 3, false},
      {&w.entity(0, 1), "Fixed (0.032) HOMO", "0.032", 3, true},
      {slice, "slice : density", " ", 1, false},  // filled: mode 3 is the slice popup's first entry
      {adjustable, "Adjustable density", " 0.050", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(paneDescription(*c.entity), c.description);
    const PaneFacts f = paneFacts(*c.entity);
    EXPECT_EQ(f.isoText, c.iso);
    EXPECT_EQ(f.styleEntry, c.style);
    EXPECT_EQ(f.canSwap, c.swap);
  }
  // Area and volume as scikit-image measured the stored mesh.
  const PaneFacts density = paneFacts(w.entity(0, 0));
  EXPECT_NEAR(std::stod(density.area), referenceValue("density_area"), 0.006);
  EXPECT_NEAR(std::stod(density.volume), referenceValue("density_volume"), 0.006);
  EXPECT_EQ(density.mapTitle, " Property: potential");
  EXPECT_EQ(paneFacts(*slice).area, " ");
}

// A typed iso value cuts the adjustable surface again, the same mesh as a direct build; a negative
// value is refused for density, made positive for an orbital, kept for spin.
// A typed label: the text when it is free in the molecule, else the next free one of its stem;
// separators and line breaks left out; empty leaves none. It is written with the entity and
// reaches every molecule of the change range.
TEST(SurfacePane, TypedLabels) {
  struct Case {
    const char* typed;
    const char* label;
  };
  const Case cases[] = {{"ESP map", "ESP map"},
                        {"Surface2", "Surface1"},  // another entity's: the stem's first free one
                        {"a~b\ncd\r", "abcd"},
                        {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Waters w(1);
    Entity& e = w.entity(0, 0);
    std::vector<documents::MolDoc*> changed;
    setLabel(w.t, e, c.typed, &changed);
    EXPECT_EQ(e.label, c.label);
    EXPECT_EQ(surfaces::descriptionValue(e.description, "LABEL=").value_or(""), c.label);
    EXPECT_EQ(changed.size(), 1u);
    EXPECT_EQ(w.entity(0, 1).label, "Surface2");
    if (!*c.label) continue;
    surfaces::SurfaceSet back;
    const std::string text = surfaces::writeEntitySection(w.docs[0]->surfaces);
    ASSERT_EQ(surfaces::readEntitySection(back, text.substr(text.find('\n') + 1)), 0);
    ASSERT_EQ(back.entities.size(), 3u);
    EXPECT_EQ(back.entities[0]->label, c.label);
  }
  Waters all(3);
  all.t.allMolecules = true;
  std::vector<documents::MolDoc*> changed;
  setLabel(all.t, all.entity(1, 0), "ESP map", &changed);
  EXPECT_EQ(changed.size(), 3u);
  for (int d = 0; d < 3; ++d) EXPECT_EQ(all.entity(d, 0).label, "ESP map") << d;
}

TEST(SurfacePane, TypedIsoValues) {
  struct Case {
    const char* type;
    float typed;
    bool accepted;
    const char* prefiso;
  } cases[] = {
      {"density", 0.02f, true, " 0.020"},
      {"density", -0.02f, false, "0.002"},
      {"HOMO", -0.032f, true, " 0.032"},
      {"spin", -0.032f, true, "-0.032"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.typed));
    Waters w(1);
    documents::MolDoc& d = *w.docs[0];
    const std::string type = c.type;
    Entity* e = surfaces::addEntity(d.surfaces, "TYPE=" + type + "~ISOVAL=adjustable~PREFISO=0.002~",
                                    {"surface=" + type + " value=0.002", "volume=" + type + " completed"});
    ASSERT_TRUE(e);
    surfaces::Volume* grid = loadGrid(d, *e);
    e->hosts[0].surface->surfaceGrid = grid;
    e->hosts[0].surface->isoValue = 0.002f;
    w.t.current = 0;
    std::string alert;
    std::vector<documents::MolDoc*> changed;
    EXPECT_EQ(setIsoValue(w.t, *e, c.typed, &alert, &changed), c.accepted);
    EXPECT_EQ(surfaces::descriptionValue(e->description, "PREFISO=").value_or(""), c.prefiso);
    if (!c.accepted) {
      EXPECT_EQ(alert, "Only positive isovalues are allowed.");
      EXPECT_TRUE(changed.empty());
      continue;
    }
    EXPECT_EQ(e->firstSurface()->isoValue, type == "spin" ? c.typed : std::fabs(c.typed));
    if (type == "spin") continue;  // a negative spin level: nothing of the density grid lies below it
    surfaces::Surface direct;
    ASSERT_TRUE(surfaces::buildLobe(direct, 0, grid, std::fabs(c.typed)));
    const surfaces::Mesh& built = e->firstSurface()->mesh[0];
    ASSERT_EQ(built.vertices.size(), direct.mesh[0].vertices.size());
    EXPECT_EQ(built.stripLengths, direct.mesh[0].stripLengths);
    EXPECT_EQ(built.vertices.back().x, direct.mesh[0].vertices.back().x);
    EXPECT_EQ(changed.size(), 1u);
  }
}

// A typed colour range reaches every molecule with the all-molecules box on, else only the current
// one; the shown range of all-negative surfaces keeps its true top.
TEST(SurfacePane, ColourRangesOverTheChangeRange) {
  for (bool all : {true, false}) {
    SCOPED_TRACE(all);
    Waters w(3);
    w.t.current = 1;
    w.t.allMolecules = all;
    std::vector<documents::MolDoc*> changed;
    setColourRange(w.t, w.entity(1, 0), -20, 30, &changed);
    EXPECT_EQ(changed.size(), all ? 3u : 1u);
    for (int i = 0; i < 3; ++i) {
      const bool reached = all || i == 1;
      const Entity& e = w.entity(i, 0);
      EXPECT_EQ(surfaces::descriptionValue(e.description, "PVAL=").has_value(), reached) << i;
      const surfaces::Surface& s = *e.firstSurface();
      EXPECT_EQ(s.rangeLow == -20 && s.rangeHigh == 30, reached) << i;
      if (reached) {
        // The most negative potential is below -20: the first colour.
        const size_t lowest = size_t(std::min_element(s.values.begin(), s.values.end()) - s.values.begin());
        EXPECT_EQ(s.colourIndex[lowest], 0);
      }
    }
    const PaneRange r = paneRange(w.t, w.entity(1, 0));
    EXPECT_EQ(r.lowText, "-20.0000");
    EXPECT_EQ(r.highText, "30.0000");
    EXPECT_TRUE(r.active && r.ticked);
  }
  Waters w(2);
  w.t.allMolecules = true;
  for (int i = 0; i < 2; ++i) {
    Entity& e = w.entity(i, 0);
    e.description = surfaces::setDescriptionValue(e.description, "PVAL=", "");
    e.description.erase(e.description.find("PVAL=~"), 6);
    e.firstSurface()->rangeLow = i ? -0.2f : -0.15f;
    e.firstSurface()->rangeHigh = i ? -0.05f : -0.1f;
  }
  const PaneRange r = paneRange(w.t, w.entity(0, 0));
  EXPECT_EQ(r.lowText, "-0.20000");
  EXPECT_EQ(r.highText, "-0.05000");
  // Reset: the range of the values again.
  resetColourRange(w.t, w.entity(0, 0));
  EXPECT_NEAR(w.entity(1, 0).firstSurface()->rangeLow, referenceValue("density_value_low"), 0.01);
}

TEST(SurfacePane, StylesSwapsAndTheMapToggle) {
  Waters w(2);
  w.t.allMolecules = true;
  for (auto& d : w.docs) surfaces::addEntity(d->surfaces, "TYPE=slice~PROP=density~", {"slice=density", "volume=density"});
  setSliceStyle(w.t, w.entity(0, 3), 3);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(surfaces::descriptionValue(w.entity(i, 3).description, "DMODE="), "1073741826");
    EXPECT_EQ(w.entity(i, 3).hosts[0].slice->displayMode, surfaces::kModeSliceDefault);
  }
  setSliceStyle(w.t, w.entity(0, 3), 1);
  EXPECT_EQ(w.entity(1, 3).displayMode, surfaces::kModeSolid);
  setSurfaceStyle(w.t, w.entity(0, 0), 4);
  EXPECT_EQ(w.entity(1, 0).displayMode, surfaces::kModeSeeThrough);
  EXPECT_EQ(surfaces::descriptionValue(w.entity(1, 0).description, "DMODE="), "1073741827");
  setSurfaceStyle(w.t, w.entity(0, 0), 2);
  EXPECT_EQ(w.entity(0, 0).displayMode, 2);

  // Swapping the HOMO's lobes twice restores them and SWAP=0; one mesh cannot swap.
  documents::MolDoc& d = *w.docs[0];
  Entity& homo = w.entity(0, 1);
  ASSERT_EQ(documents::ToggleSurfaceEntity(d, homo), 0);
  const size_t first = homo.firstSurface()->mesh[0].vertices.size();
  const float x = homo.firstSurface()->mesh[0].vertices[0].x;
  ASSERT_TRUE(swapPhases(d, homo));
  EXPECT_EQ(surfaces::descriptionValue(homo.description, "SWAP="), "1");
  ASSERT_TRUE(swapPhases(d, homo));
  EXPECT_EQ(surfaces::descriptionValue(homo.description, "SWAP="), "0");
  EXPECT_EQ(homo.firstSurface()->mesh[0].vertices.size(), first);
  EXPECT_EQ(homo.firstSurface()->mesh[0].vertices[0].x, x);
  EXPECT_FALSE(swapPhases(d, w.entity(0, 0)));

  toggleMap(w.t, w.entity(0, 0));
  EXPECT_EQ(w.entity(1, 0).mapState, 0);
  EXPECT_EQ(paneRange(w.t, w.entity(0, 0)).ticked, false);
  toggleMap(w.t, w.entity(0, 0));
  EXPECT_EQ(w.entity(1, 0).mapState, 1);
}

// A ray through a picked triangle of the mapped density surface reads the potential interpolated
// there, within its corners' values; not without a shown map, nor on an orbital's second lobe.
TEST(SurfacePane, AClickOnAMappedSurface) {
  Waters w(1);
  Entity& e = w.entity(0, 0);
  const surfaces::Surface& s = *e.firstSurface();
  const long i = 600;
  const auto& v = s.mesh[0].vertices;
  float c[3];
  for (int a = 0; a < 3; ++a) c[a] = ((&v[i].x)[a] + (&v[i + 1].x)[a] + (&v[i + 2].x)[a]) / 3;
  // Along the first corner's normal through the triangle's centroid.
  const float n[3] = {v[i].nx, v[i].ny, v[i].nz};
  const float nearPoint[3] = {c[0] + 5 * n[0], c[1] + 5 * n[1], c[2] + 5 * n[2]};
  const float farPoint[3] = {c[0] - 5 * n[0], c[1] - 5 * n[1], c[2] - 5 * n[2]};
  float point[3], tip[3], value = 0;
  ASSERT_TRUE(evaluateSurfacePick(e, 0, i, nearPoint, farPoint, point, tip, value));
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(point[a], c[a], 1e-4);
  const float lo = std::min({s.values[i], s.values[i + 1], s.values[i + 2]});
  const float hi = std::max({s.values[i], s.values[i + 1], s.values[i + 2]});
  EXPECT_GE(value, lo);
  EXPECT_LE(value, hi);
  EXPECT_NEAR(value, (s.values[i] + s.values[i + 1] + s.values[i + 2]) / 3, 1e-3 * (1 + std::fabs(value)));
  EXPECT_EQ(surfaces::evaluationText(value).size(), surfaces::evaluationText(value).find('.') + 5);
  EXPECT_FALSE(evaluateSurfacePick(e, 1, i, nearPoint, farPoint, point, tip, value));
  e.mapState = 0;
  EXPECT_FALSE(evaluateSurfacePick(e, 0, i, nearPoint, farPoint, point, tip, value));
}

}  // namespace
}  // namespace qv::surfacegui

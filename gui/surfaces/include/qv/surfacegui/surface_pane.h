// What the property palette's surface pane shows of a picked surface or slice and what its edits
// do, Qt-free: the description, area and volume, the iso value of an adjustable surface, the
// colour range over the molecules a change applies to, styles, the lobe exchange, the value under
// a click. Edits apply to the corresponding entity of every molecule of the change range.
#pragma once

#include <string>
#include <vector>

#include "qv/surfacegui/surface_actions.h"

namespace qv::surfacegui {

// The pane's fixed description of an entity without a label.
std::string paneDescription(const surfaces::Entity& entity);

struct PaneFacts {
  std::string area, volume;  // "%.2f", or a blank for a slice
  std::string isoText;       // the ISOVAL= text, or "%6.3f" of an adjustable surface's iso value
  bool adjustable = false;
  int styleEntry = 0;        // the style popup's entry (surface 1-4, slice 1-3), 0 none
  bool canSwap = false;      // an orbital with both lobes
  std::string mapTitle;      // " Property", with ": " and the property when one is mapped
};
PaneFacts paneFacts(const surfaces::Entity& entity);

// The colour range the pane shows: PVAL= when there is one, else the smallest low and largest
// high of the corresponding surfaces or slices of the change range (numbers only); trimmed.
struct PaneRange {
  float low = 0, high = 0;
  std::string lowText, highText;
  bool active = false;  // a property is mapped
  bool ticked = false;  // and shown
};
PaneRange paneRange(const SurfaceTarget& target, const surfaces::Entity& entity);

// The changes, over the change range; changed lists the documents changed.
void setColourRange(SurfaceTarget& target, const surfaces::Entity& entity, float low, float high,
                    std::vector<documents::MolDoc*>* changed = nullptr);
void resetColourRange(SurfaceTarget& target, const surfaces::Entity& entity,
                      std::vector<documents::MolDoc*>* changed = nullptr);
// A typed iso value: refused (false, with the alert text) for a negative density; made positive
// for an orbital, kept for spin and potential. The corresponding adjustable surfaces are cut again.
bool setIsoValue(SurfaceTarget& target, const surfaces::Entity& entity, float value, std::string* alertText,
                 std::vector<documents::MolDoc*>* changed = nullptr);
// Style popup entries: surfaces 1-3 (dots, mesh, solid) and 4 (see-through); slices 1 (filled),
// 2 (filled, see-through), 3 (contour lines).
void setSurfaceStyle(SurfaceTarget& target, const surfaces::Entity& entity, int entry,
                     std::vector<documents::MolDoc*>* changed = nullptr);
void setSliceStyle(SurfaceTarget& target, const surfaces::Entity& entity, int entry,
                   std::vector<documents::MolDoc*>* changed = nullptr);
// Exchanges an orbital surface's lobes and flips SWAP=; false without both lobes.
bool swapPhases(documents::MolDoc& doc, surfaces::Entity& entity);
// A typed label for the corresponding entities of the change range (each molecule's own label
// pool decides: the text when it is free there, else the next free one of its stem); an empty
// text leaves none. A '~', the description's separator, and line breaks are left out.
void setLabel(SurfaceTarget& target, const surfaces::Entity& entity, const std::string& text,
              std::vector<documents::MolDoc*>* changed = nullptr);
// The property map of a surface on or off over the change range.
void toggleMap(SurfaceTarget& target, const surfaces::Entity& entity, std::vector<documents::MolDoc*>* changed = nullptr);

// The colour legend: a slice's, or a surface's while its property map is shown. legendAvailable
// says whether the entity has one to show; toggleLegend shows or hides it over the change range.
bool legendAvailable(const surfaces::Entity& entity);
bool legendShown(const surfaces::Entity& entity);
void toggleLegend(SurfaceTarget& target, const surfaces::Entity& entity,
                  std::vector<documents::MolDoc*>* changed = nullptr);

// The value of mesh 0's property at a point of a picked triangle (the pick's element i: vertices
// i, i + 1, i + 2 of the mesh) where the ray from near to far meets it; false without a shown map,
// on mesh 1, for a ray along the triangle or where there is no value.
bool evaluateSurfacePick(const surfaces::Entity& entity, int mesh, long element, const float nearPoint[3],
                         const float farPoint[3], float point[3], float normalPoint[3], float& value);

}  // namespace qv::surfacegui

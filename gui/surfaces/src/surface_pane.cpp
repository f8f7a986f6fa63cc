/*
 * Supplies the texts, ranges and edits for a pane about one surface or slice entity. Reading
 * functions such as paneFacts() and paneRange() combine the entity's live state with the "KEY="
 * items of its description. Edits such as setIsoValue() and toggleMap() run through
 * forEachCorresponding(), which finds the matching entity in each document of the change range.
 * They update the live object and its description item together, and the two must stay in step.
 * Touched documents are collected in changed, which may be null.
 */
#include "qv/surfacegui/surface_pane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <locale>
#include <sstream>

#include "qv/surfaces/isobuild.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

namespace qv::surfacegui {
namespace {

using surfaces::Entity;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string fixed(double v, int width, int decimals) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(decimals);
  // Pads on the left up to width: 0.02 with width 6 and three decimals gives " 0.020", while width
  // 0 adds nothing.
  out.width(width);
  out << v;
  return out.str();
}

bool mapsProperty(const Entity& e) {
  const auto prop = surfaces::descriptionValue(e.description, "PROP=");
  return prop && !prop->empty() && lower(*prop) != "none";
}

// Every corresponding entity of the change range, with its document.
template <class Visit>
void forEachCorresponding(SurfaceTarget& t, const Entity& entity, Visit visit) {
  // The range is half open. Empty slots and documents without a match are passed over silently.
  // The visited entity can be the one passed in, so a caller that flips a state has to work out
  // the new one before the loop.
  int first = 0, end = 0;
  changeRange(t, first, end);
  for (int i = first; i < end; ++i) {
    documents::MolDoc* d = t.molecules[size_t(i)];
    if (!d) continue;
    if (Entity* e = surfaces::similarEntity(entity, d->surfaces)) visit(*d, *e);
  }
}

void note(std::vector<documents::MolDoc*>* changed, documents::MolDoc* d) {
  if (changed && std::find(changed->begin(), changed->end(), d) == changed->end()) changed->push_back(d);
}

surfaces::SliceGrid* sliceGrid(Entity& e) {
  return e.kind == surfaces::kSlice && !e.hosts.empty() && e.hosts[0].slice ? &e.hosts[0].slice->grid : nullptr;
}

// The range an entity's surface or slice has now.
bool rangeOf(Entity& e, float& low, float& high) {
  if (surfaces::SliceGrid* g = sliceGrid(e)) {
    low = g->rangeLow, high = g->rangeHigh;
    return true;
  }
  if (surfaces::Surface* s = e.firstSurface()) {
    low = s->rangeLow, high = s->rangeHigh;
    return true;
  }
  return false;
}

void applyRange(Entity& e, float low, float high) {
  // The description item is written even if there is nothing to colour. The range must be set
  // before the colouring call, which is handed only the grid or the surface.
  surfaces::setRangeItem(e, low, high);
  if (surfaces::SliceGrid* g = sliceGrid(e)) {
    g->rangeLow = low, g->rangeHigh = high;
    surfaces::colourSlice(*g);
  } else if (surfaces::Surface* s = e.firstSurface()) {
    s->rangeLow = low, s->rangeHigh = high;
    surfaces::assignColours(*s);
  }
}

}  // namespace

// A slice with instance 2 gives "type[2] : property", and instance 0 drops the brackets. For a
// surface, an isovalue item of 0.002 gives "Fixed (0.002) type", and a missing item gives plain
// "Fixed type".
std::string paneDescription(const Entity& e) {
  const std::string type = surfaces::descriptionValue(e.description, "TYPE=").value_or("");
  const std::string prop = surfaces::descriptionValue(e.description, "PROP=").value_or("");
  if (e.kind == surfaces::kSlice)
    return (e.instance ? type + "[" + std::to_string(e.instance) + "] : " : type + " : ") + prop;
  std::string out;
  const auto iso = surfaces::descriptionValue(e.description, "ISOVAL=");
  if (!iso) out = "Fixed ";
  else if (*iso == "adjustable") out = "Adjustable ";
  else out = "Fixed (" + *iso + ") ";
  out += type;
  if (mapsProperty(e)) out += " [with " + surfaces::propertyDisplayForm(prop) + " map]";
  return out;
}

PaneFacts paneFacts(const Entity& e) {
  PaneFacts f;
  const std::string prop = surfaces::descriptionValue(e.description, "PROP=").value_or("");
  f.mapTitle = " Property";
  if (e.mapState >= 0 && mapsProperty(e))
    f.mapTitle += ": " + (e.kind == surfaces::kSlice ? prop : surfaces::propertyDisplayForm(prop));
  if (e.kind == surfaces::kSlice) {
    f.area = f.volume = f.isoText = " ";
    // The reverse of the table in setSliceStyle(); modes outside it give 0.
    f.styleEntry = e.displayMode == surfaces::kModeSolid         ? 1
                   : e.displayMode == surfaces::kModeSeeThrough  ? 2
                   : e.displayMode == surfaces::kModeSliceDefault ? 3
                                                                  : 0;
    return f;
  }
  // See-through is entry 4 here but entry 2 for a slice. Modes 1 to 3 are their own entry, and
  // others give 0; setSurfaceStyle() maps the other way.
  f.styleEntry = e.displayMode == surfaces::kModeSeeThrough ? 4 : (e.displayMode >= 1 && e.displayMode <= 3) ? e.displayMode : 0;
  const surfaces::Surface* s = e.firstSurface();
  if (s) {
    double area = 0, volume = 0;
    surfaces::areaAndVolume(*s, area, volume);
    f.area = fixed(area, 0, 2), f.volume = fixed(volume, 0, 2);
    f.canSwap = !s->mesh[0].empty() && !s->mesh[1].empty();
  }
  const std::string iso = surfaces::descriptionValue(e.description, "ISOVAL=").value_or("");
  f.adjustable = iso == "adjustable";
  // An adjustable entity shows the live isovalue of its surface, or the word "adjustable" while it
  // has none. A fixed one shows the text from the description.
  f.isoText = f.adjustable && s ? fixed(s->isoValue, 6, 3) : iso;
  return f;
}

PaneRange paneRange(const SurfaceTarget& target, const Entity& entity) {
  PaneRange r;
  // A range stored in the description wins. Otherwise the ranges of the matching entities are
  // merged, so -0.05 to 0.01 and -0.02 to 0.03 give -0.05 to 0.03.
  if (auto pval = surfaces::rangeItem(entity)) {
    r.low = pval->first, r.high = pval->second;
  } else {
    // Both ends start at the extremes of float, so an all-negative range keeps its true top.
    float low = FLT_MAX, high = -FLT_MAX;
    SurfaceTarget t = target;
    forEachCorresponding(t, entity, [&](documents::MolDoc&, Entity& e) {
      float a = 0, b = 0;
      if (!rangeOf(e, a, b)) return;
      if (!std::isnan(a)) low = std::min(low, a);
      if (!std::isnan(b)) high = std::max(high, b);
    });
    r.low = low, r.high = high;
  }
  r.active = entity.mapState >= 0 && mapsProperty(entity);
  if (entity.mapState >= 0) {
    surfaces::trimRange(r.low, r.high, &r.lowText, &r.highText);
    r.ticked = entity.mapState == 1;
  }
  if (!r.active) r.lowText = r.highText = " ";
  return r;
}

void setColourRange(SurfaceTarget& t, const Entity& entity, float low, float high, std::vector<documents::MolDoc*>* changed) {
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    applyRange(e, low, high);
    note(changed, &d);
  });
}

void resetColourRange(SurfaceTarget& t, const Entity& entity, std::vector<documents::MolDoc*>* changed) {
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    // A slice takes its range from the whole volume it refers to, a surface from its own values.
    // An entity with neither returns early, so its document isn't reported as changed.
    if (sliceGrid(e)) {
      const surfaces::Volume* v = e.hosts[0].slice->volume;
      if (!v) return;
      applyRange(e, v->minValue, v->maxValue);
    } else if (surfaces::Surface* s = e.firstSurface()) {
      surfaces::rangeFromValues(*s);
      applyRange(e, s->rangeLow, s->rangeHigh);
    } else {
      return;
    }
    note(changed, &d);
  });
}

void setLabel(SurfaceTarget& t, const Entity& entity, const std::string& text,
              std::vector<documents::MolDoc*>* changed) {
  std::string clean;
  for (char c : text)
    if (c != '~' && c != '\n' && c != '\r') clean += c;
  // The pool of a molecule is its own; the entity's current label goes back to it first.
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    surfaces::setEntityLabel(d.surfaces, e, clean, false);
    surfaces::setEntityItem(e, "LABEL=", e.label);
    note(changed, &d);
  });
}

bool setIsoValue(SurfaceTarget& t, const Entity& entity, float value, std::string* alertText,
                 std::vector<documents::MolDoc*>* changed) {
  const std::string type = lower(surfaces::descriptionValue(entity.description, "TYPE=").value_or(""));
  // Negative values depend on the type: density refuses them with an alert text, types containing
  // "mo" take the magnitude, so -0.03 becomes 0.03, and others keep the sign.
  if (value < 0) {
    if (type == "density") {
      if (alertText) *alertText = "Only positive isovalues are allowed.";
      return false;
    }
    if (type.find("mo") != std::string::npos) value = -value;
  }
  const std::string text = fixed(value, 6, 3);
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    surfaces::Surface* s = e.firstSurface();
    // Fixed surfaces are skipped. The result is still true, since false is kept for a refused
    // value.
    if (!s || e.kind != surfaces::kAdjustableSurface) return;
    s->isoValue = value;
    surfaces::makeIsoSurface(e, value, d.surfaces.centre);
    surfaces::setEntityItem(e, "PREFISO=", text);
    // The range is taken anew from the values, which also replaces a colour range set earlier.
    if (e.mapState >= 0 && !s->values.empty()) {
      surfaces::rangeFromValues(*s);
      applyRange(e, s->rangeLow, s->rangeHigh);
    }
    note(changed, &d);
  });
  return true;
}

void setSurfaceStyle(SurfaceTarget& t, const Entity& entity, int entry, std::vector<documents::MolDoc*>* changed) {
  if (entry < 1 || entry > 4) return;
  const int mode = entry == 4 ? surfaces::kModeSeeThrough : entry;
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    if (e.displayState < 0 || e.kind == surfaces::kSlice) return;
    e.displayMode = mode;
    surfaces::setEntityItem(e, "DMODE=", std::to_string(mode));
    note(changed, &d);
  });
}

void setSliceStyle(SurfaceTarget& t, const Entity& entity, int entry, std::vector<documents::MolDoc*>* changed) {
  static constexpr int kModes[3] = {surfaces::kModeSolid, surfaces::kModeSeeThrough, surfaces::kModeSliceDefault};
  if (entry < 1 || entry > 3) return;
  const int mode = kModes[entry - 1];
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    if (e.kind != surfaces::kSlice) return;
    e.displayMode = mode;
    if (!e.hosts.empty() && e.hosts[0].slice) e.hosts[0].slice->displayMode = mode;
    surfaces::setEntityItem(e, "DMODE=", std::to_string(mode));
    note(changed, &d);
  });
}

bool swapPhases(documents::MolDoc& doc, Entity& e) {
  (void)doc;
  surfaces::Surface* s = e.firstSurface();
  if (!s || s->mesh[0].empty() || s->mesh[1].empty()) return false;
  surfaces::swapLobes(*s);
  const auto swap = surfaces::descriptionValue(e.description, "SWAP=");
  // Flips the item: a missing one or "0" becomes "1", and other values become "0".
  surfaces::setEntityItem(e, "SWAP=", swap && *swap != "0" ? "0" : "1");
  return true;
}

void toggleMap(SurfaceTarget& t, const Entity& entity, std::vector<documents::MolDoc*>* changed) {
  if (entity.kind == surfaces::kSlice || entity.mapState < 0) return;
  // Fixed before the loop, which may change entity itself, so the matches end in one common state
  // even if they differed.
  const int state = entity.mapState == 0 ? 1 : 0;
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    e.mapState = state;
    surfaces::setEntityItem(e, "PDISP=", std::to_string(state));
    if (state == 1) surfaces::prepareShown(e);
    note(changed, &d);
  });
}

bool legendAvailable(const Entity& e) {
  if (e.kind == surfaces::kSlice) return !e.hosts.empty() && e.hosts[0].slice;
  return e.mapState == 1 && e.firstSurface();
}

bool legendShown(const Entity& e) {
  // This test is what makes the later access to hosts[0] and firstSurface() valid.
  if (!legendAvailable(e)) return false;
  if (e.kind == surfaces::kSlice) return e.hosts[0].slice->grid.legend.shown != 0;
  return e.firstSurface()->legendShown;
}

void toggleLegend(SurfaceTarget& t, const Entity& entity, std::vector<documents::MolDoc*>* changed) {
  if (!legendAvailable(entity)) return;
  const bool on = !legendShown(entity);
  forEachCorresponding(t, entity, [&](documents::MolDoc& d, Entity& e) {
    if (e.kind == surfaces::kSlice) {
      if (e.hosts.empty() || !e.hosts[0].slice) return;
      e.hosts[0].slice->grid.legend.shown = on ? 1 : 0;
    } else if (surfaces::Surface* s = e.firstSurface()) {
      s->legendShown = on;
    }
    note(changed, &d);
  });
}

// False doesn't always mean a miss: once the line meets the triangle's plane, point and
// normalPoint are filled, even if there is no value to read. value is written only in the last
// step.
bool evaluateSurfacePick(const Entity& e, int mesh, long element, const float nearPoint[3], const float farPoint[3],
                         float point[3], float normalPoint[3], float& value) {
  const surfaces::Surface* s = e.firstSurface();
  if (!s || mesh < 0 || mesh > 1 || element < 0) return false;
  const auto& v = s->mesh[mesh].vertices;
  if (size_t(element) + 2 >= v.size()) return false;
  // element is the index of the triangle's first vertex, and the other two follow it. Reading
  // through &x relies on x, y and z lying next to each other in a vertex.
  const float* p[3] = {&v[size_t(element)].x, &v[size_t(element) + 1].x, &v[size_t(element) + 2].x};
  float e1[3], e2[3], n[3];
  for (int a = 0; a < 3; ++a) e1[a] = p[1][a] - p[0][a], e2[a] = p[2][a] - p[0][a];
  n[0] = e1[1] * e2[2] - e1[2] * e2[1], n[1] = e1[2] * e2[0] - e1[0] * e2[2], n[2] = e1[0] * e2[1] - e1[1] * e2[0];
  if (surfaces::normaliseVector(n) == 0) return false;
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const float den = dot(farPoint, n) - dot(nearPoint, n);
  if (den == 0) return false;
  // t is 0 at nearPoint and 1 at farPoint. For a plane at z = 0 with normal (0, 0, 1), near z 5
  // and far z -5, den is -10 and t is -5 / -10 = 0.5. A zero den, ruled out above, means a line
  // parallel to the plane.
  const float t = (dot(p[0], n) - dot(nearPoint, n)) / den;
  float toNear[3];
  for (int a = 0; a < 3; ++a) point[a] = t * farPoint[a] + (1 - t) * nearPoint[a], toNear[a] = nearPoint[a] - point[a];
  // Turns the normal towards nearPoint, so normalPoint lies on that side whatever the order of the
  // corners.
  const float side = dot(toNear, n) >= 0 ? 1.0f : -1.0f;
  for (int a = 0; a < 3; ++a) normalPoint[a] = point[a] + side * n[a];
  // The values belong to mesh 0, and only a shown map is read.
  if (e.mapState <= 0 || mesh != 0 || s->values.size() < v.size()) return false;
  const size_t i = size_t(element);
  value = surfaces::triangleValue(point, p[0], p[1], p[2], s->values[i], s->values[i + 1], s->values[i + 2]);
  return !surfaces::isNoValue(value);
}

}  // namespace qv::surfacegui

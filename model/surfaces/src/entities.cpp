/*
 * Keeps a set of drawable entities with the surface, volume and slice records behind them, and
 * readies meshes for showing. The set owns entities and records through unique_ptr, while hosts,
 * grids and back pointers are raw, so removing an entity also means unhooking what points to it.
 * addEntity reads a description, finds or adds a record for the requests and settles the status;
 * once a surface has a mesh, prepareShown fixes its value range and colours. Display states are
 * read from the description text again by updateEntityStatus. invalidateEntity puts an entity and
 * its records back to pending, while removeEntity leaves the records in the set.
 */
#include "qv/surfaces/entities.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

#include "qv/molecule/labels.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

namespace qv::surfaces {
namespace {

// An empty prefix matches any text, so the record lookups below return the first candidate for an
// empty request.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}
bool equalsNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && startsWithNoCase(a, b); }

// The fallback covers only a missing or empty item. Text without a leading number gives 0 from
// strtol, and "12x" gives 12.
int toInt(const std::optional<std::string>& v, int fallback) {
  if (!v || v->empty()) return fallback;
  return static_cast<int>(std::strtol(v->c_str(), nullptr, 10));
}

// Number parsing and formatting in the "C" numeric locale whatever the process's locale.
double parseNumber(const std::string& s, size_t* used = nullptr) {
  std::istringstream in(s);
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  // A failed read reports 0 characters used, which is how rangeItem tells "no number" from a real
  // 0.
  if (in.fail()) {
    if (used) *used = 0;
    return 0;
  }
  // After the stream has hit its end tellg returns -1, so a number that runs to the last character
  // takes the string's size instead.
  if (used) *used = in.eof() ? s.size() : static_cast<size_t>(in.tellg());
  return v;
}

// Takes the lowest free number, so gaps are filled: with Surface1 and Surface3 present the result
// is Surface2. The comparison is case sensitive.
std::string nextLocalLabel(const SurfaceSet& set, const std::string& stem) {
  for (int n = 1;; ++n) {
    const std::string label = stem + std::to_string(n);
    const bool taken = std::any_of(set.entities.begin(), set.entities.end(),
                                   [&](const std::unique_ptr<Entity>& e) { return e->label == label; });
    if (!taken) return label;
  }
}
// Cuts trailing digits only: "Surface12" gives "Surface", and a label made up of digits gives an
// empty stem.
std::string stemOf(const std::string& label) {
  size_t end = label.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(label[end - 1]))) --end;
  return label.substr(0, end);
}

// Takes ownership of text, which must come from malloc or be null. It is copied before it is
// freed, and null gives an empty string.
std::string takeOwned(char* text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

}  // namespace

// Counting starts at 1, so 0 is free to mean no handle. Relaxed order is enough because callers
// need distinct numbers, not ordering with other memory.
std::uint64_t newRecordHandle() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The bit pattern has a full exponent and a nonzero fraction, which makes it a NaN. It compares
// unequal even to itself, so test for it with isNoValue and not with ==.
float noValue() {
  const uint32_t bits = 0x7FF00000u;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Entities go first because their hosts point into the three record lists. Pointers obtained
// earlier from the set are dangling afterwards.
void SurfaceSet::clear() {
  entities.clear();
  surfaces.clear();
  volumes.clear();
  slices.clear();
  detached = false;
}

// cutStatusWord edits request in place, so it has to run before the move; the stored request then
// has no status word and can be matched by the find functions. The returned pointer survives
// growth of the list, since the vector moves unique_ptrs and not records.
Surface* addSurfaceRecord(SurfaceSet& set, std::string request) {
  auto s = std::make_unique<Surface>();
  s->status = cutStatusWord(request);
  s->request = std::move(request);
  set.surfaces.push_back(std::move(s));
  return set.surfaces.back().get();
}

Volume* addVolumeRecord(SurfaceSet& set, std::string request) {
  auto v = std::make_unique<Volume>();
  v->status = cutStatusWord(request);
  v->typeName = volumeKindWord(request);
  v->request = std::move(request);
  set.volumes.push_back(std::move(v));
  return set.volumes.back().get();
}

Slice* addSliceRecord(SurfaceSet& set, std::string request) {
  auto s = std::make_unique<Slice>();
  s->status = cutStatusWord(request);
  s->request = std::move(request);
  set.slices.push_back(std::move(s));
  return set.slices.back().get();
}

// The stored request may be longer than the one asked for: a match needs only the same beginning,
// without regard to case. The oldest match wins.
Surface* findSurfaceRecord(const SurfaceSet& set, const std::string& request) {
  for (const auto& s : set.surfaces)
    if (startsWithNoCase(s->request, request)) return s.get();
  return nullptr;
}
// Passes over records whose entity is of another kind, so an isovalue and an adjustable surface
// with the same request do not share one mesh and range. A record without an entity is open to
// either.
Surface* findSurfaceRecordFor(const SurfaceSet& set, const std::string& request, int entityKind) {
  for (const auto& s : set.surfaces)
    if ((!s->entity || s->entity->kind == entityKind) && startsWithNoCase(s->request, request)) return s.get();
  return nullptr;
}
Volume* findVolumeRecord(const SurfaceSet& set, const std::string& request) {
  for (const auto& v : set.volumes)
    if (startsWithNoCase(v->request, request)) return v.get();
  return nullptr;
}

// Returns null without touching the set when there are no requests. Empty strings among the
// requests are skipped, so an entity can end up with fewer hosts than requests.
Entity* addEntity(SurfaceSet& set, const std::string& description, const std::vector<std::string>& requests) {
  if (requests.empty()) return nullptr;
  auto owned = std::make_unique<Entity>();
  Entity* e = owned.get();
  // Counts the entities already present for the same surface. This must come before the new entity
  // joins the list, or it would count itself.
  for (const auto& other : set.entities)
    if (sameSurface(other->description, description)) ++e->instance;
  e->description = description;
  e->displayMode = toInt(descriptionValue(description, "DMODE="), kModeSolid);
  if (e->displayMode == 0) e->displayMode = kModeSolid;
  e->displayState = toInt(descriptionValue(description, "DISP="), 0);
  e->mapState = toInt(descriptionValue(description, "PDISP="), -1);
  const std::string type = descriptionValue(description, "TYPE=").value_or("");
  const std::string iso = descriptionValue(description, "ISOVAL=").value_or("");
  // A slice type outranks the iso text, and whatever is neither slice nor adjustable becomes an
  // isovalue surface. Both searches are case sensitive.
  e->kind = type.find("slice") != std::string::npos ? kSlice
            : iso.find("adjustable") != std::string::npos ? kAdjustableSurface
                                                          : kIsovalueSurface;
  // The pointer e stays valid after this move, because only the unique_ptr changes hands and the
  // Entity stays where it is.
  set.entities.push_back(std::move(owned));
  if (auto label = descriptionValue(description, "LABEL="); label && !label->empty()) {
    setEntityLabel(set, *e, *label, false);
  } else {
    setEntityLabel(set, *e, e->kind == kSlice ? "Slice" : "Surface", true);
    // A generated label is written back into the description, so the text names the entity too.
    e->description = setDescriptionValue(e->description, "LABEL=", e->label);
  }
  for (const std::string& given : requests) {
    if (given.empty()) continue;
    // The host keeps the request without its status word; a new record takes the status.
    std::string request = given;
    cutStatusWord(request);
    Host h;
    h.request = request;
    std::string probe;
    if (findItemValue(request, "surface=", probe) >= 0) {
      // Looks up the request without its status word, the form in which records store it. When a
      // record is found its own status is used below, and the status word in given has no effect.
      Surface* s = findSurfaceRecordFor(set, request, e->kind);
      if (!s) s = addSurfaceRecord(set, given);
      h.kind = kHostSurface;
      h.surface = s;
      // A record has a single back pointer, so a reused record now belongs to the newest entity,
      // although an older entity's host may still point to it.
      s->entity = e;
      h.status = s->status;
    } else if (findItemValue(request, "volume=", probe) >= 0) {
      // Volumes carry no back pointer and are matched without regard to kind, so several entities
      // can share one grid.
      Volume* v = findVolumeRecord(set, request);
      if (!v) v = addVolumeRecord(set, given);
      h.kind = kHostVolume;
      h.volume = v;
      h.status = v->status;
    } else if (findItemValue(request, "slice=", probe) >= 0) {
      Slice* sl = nullptr;
      // There is no early exit here: the last matching slice wins, unlike the surface and volume
      // lookups.
      for (const auto& x : set.slices)
        if (startsWithNoCase(x->request, request)) sl = x.get();
      if (!sl) sl = addSliceRecord(set, given);
      sl->displayMode = e->displayMode;
      sl->entity = e;
      h.kind = kHostSlice;
      h.slice = sl;
      h.status = sl->status;
    }
    e->hosts.push_back(std::move(h));
  }
  updateEntityStatus(*e);
  return e;
}

// Rereads the display states from the description, then folds the hosts' statuses into the first
// host. The return value is the PDISP= number as written, even when mapState was forced to -1.
int updateEntityStatus(Entity& e) {
  if (auto d = descriptionValue(e.description, "DISP=")) e.displayState = toInt(d, 0);
  const auto prop = descriptionValue(e.description, "PROP=");
  const int pdisp = toInt(descriptionValue(e.description, "PDISP="), 0);
  // Without a property there is nothing to map, so mapState is -1 whatever PDISP= says. With a
  // property but no PDISP= it becomes 0, which prepareShown treats as mapped.
  if (!prop || prop->empty() || equalsNoCase(*prop, "none")) e.mapState = -1;
  else e.mapState = pdisp;
  // With two or more hosts the first one's own status is replaced by a summary of the rest:
  // completed, unless a later host is pending or lower, in which case the last such host decides.
  if (e.hosts.size() >= 2) {
    e.hosts[0].status = kStatusCompleted;
    for (size_t i = 1; i < e.hosts.size(); ++i)
      if (e.hosts[i].status <= kStatusPending) e.hosts[0].status = e.hosts[i].status;
  }
  // Must follow the summary above, and overrides what DISP= and PDISP= asked for: an entity whose
  // data is not ready is neither shown nor mapped.
  if (e.status() <= kStatusPending) e.displayState = e.mapState = -1;
  return pdisp;
}

// Changes the text only. A new DISP=, PDISP= or PROP= reaches the fields at the next
// updateEntityStatus.
void setEntityItem(Entity& e, const std::string& key, const std::string& value) {
  e.description = setDescriptionValue(e.description, key, value);
}

// Walks the list and stops at the entity itself or at an equal surface with the same instance
// number, whichever comes first. Failing both, it settles for the first equal surface, or null.
Entity* similarEntity(const Entity& entity, const SurfaceSet& set) {
  Entity* first = nullptr;
  for (const auto& e : set.entities) {
    if (e.get() == &entity) return e.get();
    if (!sameSurface(e->description, entity.description)) continue;
    if (e->instance == entity.instance) return e.get();
    if (!first) first = e.get();
  }
  return first;
}

// The old label is released and cleared before the search, so an entity can get its own former
// label back. For the same reason text must not refer to e.label, which is emptied before text is
// read.
void setEntityLabel(SurfaceSet& set, Entity& e, const std::string& text, bool fromStem) {
  if (!e.label.empty() && set.labels) molecule::releaseLabel(set.labels, e.label.c_str());
  e.label.clear();
  if (text.empty()) return;
  if (set.labels) {
    e.label = takeOwned(fromStem ? molecule::LabelGetNextFreeString(set.labels, text.c_str())
                                 : molecule::QVLabelNextFreeIndexedString(set.labels, text.c_str()));
    return;
  }
  if (fromStem) {
    e.label = nextLocalLabel(set, text);
    return;
  }
  // Without a label table a free text is used as it stands. If only Surface2 exists and Surface2
  // is asked for again, the digits are cut and the new entity becomes Surface1.
  const bool taken = std::any_of(set.entities.begin(), set.entities.end(),
                                 [&](const std::unique_ptr<Entity>& x) { return x.get() != &e && x->label == text; });
  e.label = taken ? nextLocalLabel(set, stemOf(text)) : text;
}

// Drops the mesh or slice of a shown entity, then marks its hosts and their records pending with
// no data range. Shared records are changed for other entities too, but those entities' own host
// statuses are not.
void invalidateEntity(Entity& e) {
  if (e.displayState > 0) {
    if (Surface* s = e.firstSurface()) releaseMesh(*s, e.kind == kAdjustableSurface);
    if (e.kind == kSlice && !e.hosts.empty() && e.hosts[0].slice) releaseSlice(*e.hosts[0].slice);
    e.displayState = 0;
  }
  for (Host& h : e.hosts) {
    h.status = kStatusPending;
    if (h.surface) h.surface->status = kStatusPending, h.surface->dataOffset = 0, h.surface->dataLength = 0;
    if (h.volume) h.volume->status = kStatusPending, h.volume->dataOffset = 0, h.volume->dataLength = 0;
    if (h.slice) h.slice->status = kStatusPending;
  }
  e.mapState = e.displayState = -1;
}

void invalidateAll(SurfaceSet& set) {
  for (auto& e : set.entities) invalidateEntity(*e);
}

// The pointer is looked up before it is used, so one that is not in the set does nothing. On
// success the entity is destroyed and the caller's pointer is dead.
void removeEntity(SurfaceSet& set, Entity* entity) {
  auto it = std::find_if(set.entities.begin(), set.entities.end(),
                         [&](const std::unique_ptr<Entity>& e) { return e.get() == entity; });
  if (it == set.entities.end()) return;
  if (!entity->label.empty() && set.labels) molecule::releaseLabel(set.labels, entity->label.c_str());
  // The records outlive the entity and can be reused by a later addEntity, so their back pointers
  // must be cleared before the erase.
  for (auto& s : set.surfaces)
    if (s->entity == entity) s->entity = nullptr;
  for (auto& s : set.slices)
    if (s->entity == entity) s->entity = nullptr;
  set.entities.erase(it);
}

// The kind has to agree as well as the address. For a volume shared by several entities the
// earliest one in the list is returned.
Entity* ownerOf(const SurfaceSet& set, const void* record, int hostKind) {
  for (const auto& e : set.entities)
    for (const Host& h : e->hosts) {
      const void* r = h.kind == kHostSurface ? static_cast<const void*>(h.surface)
                      : h.kind == kHostVolume ? static_cast<const void*>(h.volume)
                                              : static_cast<const void*>(h.slice);
      if (h.kind == hostKind && r == record) return e.get();
    }
  return nullptr;
}

void releaseVolume(Volume& v) {
  // With zero divisions locate refuses any point, so sampling an emptied grid gives noValue, and
  // buildLobe makes an empty mesh from it.
  v.divisions[0] = v.divisions[1] = v.divisions[2] = 0;
  std::fill(v.origin, v.origin + 3, 0.0f);
  std::fill(v.farCorner, v.farCorner + 3, 0.0f);
  v.step = v.minValue = v.maxValue = 0;
  v.useCount = 0;
  v.values = {};
}

// Empties both lobes and their values, and gives up the surface's hold on its grids. The record
// itself stays in the set.
void releaseMesh(Surface& s, bool resetRange) {
  s.radius = 0;
  s.boundsKey.known = false;
  s.mesh[0] = {};
  s.mesh[1] = {};
  s.values = {};
  s.colourIndex = {};
  if (resetRange) s.rangeLow = -100.0f, s.rangeHigh = 100.0f;
  for (Volume** g : {&s.surfaceGrid, &s.propertyGrid}) {
    if (!*g) continue;
    // One use is given back per pointer. If both pointers name the same volume with a count of 2,
    // the first pass lowers it to 1 and the second empties it; a count of 0 leaves the volume as
    // it is.
    if ((*g)->useCount > 1) --(*g)->useCount;
    else if ((*g)->useCount == 1) releaseVolume(**g);
    *g = nullptr;
  }
}

void swapLobes(Surface& s) {
  if (s.mesh[0].empty() || s.mesh[1].empty()) return;
  std::swap(s.mesh[0], s.mesh[1]);
  s.boundsKey.known = false;  // the centre sums the lobes in their order
}

// This is a toggle, so call it once per build: a second call on the same meshes puts the lobes
// back.
void applySwap(Entity& e) {
  Surface* s = e.firstSurface();
  if (s && descriptionValue(e.description, "SWAP=").value_or("") == "1") swapLobes(*s);
}

namespace {
// Calls fn for each vertex of the meshes that is the first of its equal vertices: the others
// repeat it exactly, so maxima and extents need only the first.
template <class Fn>
void eachFirst(const Surface& s, int meshes, Fn fn) {
  for (int m = 0; m < meshes; ++m) {
    const Mesh& mesh = s.mesh[m];
    const size_t n = mesh.vertices.size();
    const Point* v = mesh.vertices.data();
    // A firstSame list of another length does not describe these vertices, so it is ignored and
    // each vertex is visited.
    if (mesh.firstSame.size() != n) {
      for (size_t k = 0; k < n; ++k) fn(v[k]);
      continue;
    }
    const int32_t* first = mesh.firstSame.data();
    for (size_t k = 0; k < n; ++k)
      if (size_t(first[k]) == k) fn(v[k]);
  }
}
}  // namespace

// radius is the farthest distance from c, while boundRadius is measured from the mesh's own mean
// and widened by a tenth. For vertices (0,0,0) and (2,0,0) with c at the origin, radius is 2, the
// centre (1,0,0) and the returned boundRadius 1.1.
float computeBounds(Surface& s, const double c[3]) {
  // Kept in locals: stores into the record could alias the vertices and be redone each vertex.
  double far2 = 0, sum[3] = {0, 0, 0};
  // An empty mesh keeps these starting values, so its box is inverted, with the minimum above the
  // maximum.
  float low[3] = {10000.0f, 10000.0f, 10000.0f}, high[3] = {-10000.0f, -10000.0f, -10000.0f};
  size_t count = 0;
  const int meshes = s.mesh[1].empty() ? 1 : 2;
  // The centre is the mean over every vertex as the strips list them, repeats included.
  for (int m = 0; m < meshes; ++m) {
    for (const Point& p : s.mesh[m].vertices) sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
    count += s.mesh[m].vertices.size();
  }
  eachFirst(s, meshes, [&](const Point& p) {
    const double d[3] = {p.x - c[0], p.y - c[1], p.z - c[2]};
    far2 = std::max(far2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float xyz[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], xyz[k]), high[k] = std::max(high[k], xyz[k]);
  });
  s.radius = static_cast<float>(std::sqrt(far2));
  for (int k = 0; k < 3; ++k) {
    s.centre[k] = count ? static_cast<float>(sum[k] / double(count)) : 0.0f;
    s.boxMin[k] = low[k], s.boxMax[k] = high[k];
  }
  const double centre[3] = {s.centre[0], s.centre[1], s.centre[2]};
  double bound2 = 0;
  eachFirst(s, meshes, [&](const Point& p) {
    const double d[3] = {double(p.x) - centre[0], double(p.y) - centre[1], double(p.z) - centre[2]};
    bound2 = std::max(bound2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  });
  s.boundRadius = static_cast<float>(1.1 * std::sqrt(bound2));
  Surface::BoundsKey& key = s.boundsKey;
  std::copy(c, c + 3, key.centre);
  for (int m = 0; m < 2; ++m)
    key.vertices[m] = s.mesh[m].vertices.data(), key.sizes[m] = s.mesh[m].vertices.size();
  key.known = true;
  return s.boundRadius;
}

// Reuses the last result while c and the vertex arrays' addresses and sizes are unchanged.
// Contents are not compared, so code that edits vertices in place must set boundsKey.known to
// false.
float boundsAbout(Surface& s, const double c[3]) {
  const Surface::BoundsKey& key = s.boundsKey;
  bool same = key.known && std::equal(c, c + 3, key.centre);
  for (int m = 0; m < 2; ++m)
    same = same && key.vertices[m] == s.mesh[m].vertices.data() && key.sizes[m] == s.mesh[m].vertices.size();
  return same ? s.boundRadius : computeBounds(s, c);
}

// Gives vertices an index from 0 to 255, with 256 for no value and 128 when the range has no
// width. A surface with a second lobe is left alone.
void assignColours(Surface& s) {
  if (!s.mesh[1].empty()) return;
  const size_t n = s.mesh[0].vertices.size();
  s.colourIndex.assign(n, 128);
  const float low = s.rangeLow, high = s.rangeHigh;
  const double span = std::fabs(double(high) - double(low));
  const Mesh& mesh = s.mesh[0];
  const bool shared = mesh.firstSame.size() == n;
  for (size_t i = 0; i < n; ++i) {
    // A repeated vertex repeats its value too.
    if (shared && size_t(mesh.firstSame[i]) < i && i < s.values.size()) {
      s.colourIndex[i] = s.colourIndex[size_t(mesh.firstSame[i])];
      continue;
    }
    const float v = i < s.values.size() ? s.values[i] : noValue();
    int32_t index = 128;
    if (isNoValue(v)) {
      index = 256;
    } else if (low < high || low > high) {
      // A reversed range reverses the scale. With low 0 and high 10 a value of 2.5 gives 64; with
      // low 10 and high 0 it gives 192.
      const double x = (low < high ? double(v) - low : double(low) - v) * 256.0 / span;
      // A value at the top of the range works out as 256, which would read as "no value", hence
      // the cap at 255.
      index = x <= 0 ? 0 : x >= 255 ? 255 : static_cast<int32_t>(x);
    }
    s.colourIndex[i] = index;
  }
}

// The range stays 0 to 0 when the request names no property, when there is a second lobe, or when
// no vertex has a value.
void rangeFromValues(Surface& s) {
  s.rangeLow = s.rangeHigh = 0;
  const auto prop = itemValue(s.request, "property=");
  if (!prop || equalsNoCase(*prop, "none") || !s.mesh[1].empty()) return;
  bool first = true;
  const Mesh& mesh = s.mesh[0];
  const bool shared = mesh.firstSame.size() == s.values.size();
  for (size_t i = 0; i < s.values.size(); ++i) {
    if (shared && size_t(mesh.firstSame[i]) != i) continue;  // a repeat of a value already seen
    const float v = s.values[i];
    if (isNoValue(v)) continue;
    if (first) s.rangeLow = s.rangeHigh = v, first = false;
    s.rangeLow = std::min(s.rangeLow, v);
    s.rangeHigh = std::max(s.rangeHigh, v);
  }
}

namespace {
std::string trimOne(float& x) {
  // A bound that is no number (a damaged file's range) reads as 0: clamp keeps a NaN.
  if (std::isnan(x)) x = 0;
  x = std::clamp(x, -9999.99f, 9999.99f);
  const double ax = std::fabs(double(x));
  // Keeps about six significant digits: 12.34567 has floor(log10) 1, so 4 decimals and "12.3457".
  // Below 1 the count stays at 5, which also keeps log10 away from 0.
  const int digits = ax < 1 ? 5 : 5 - static_cast<int>(std::floor(std::log10(ax)));
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(std::max(digits, 0));
  out << double(x);
  std::string text = out.str();
  // Reading the text back makes the number equal to what was written, so a range stored in PVAL=
  // and the one used for colouring agree.
  x = static_cast<float>(parseNumber(text));
  return text;
}
}  // namespace

void trimRange(float& low, float& high, std::string* lowText, std::string* highText) {
  const std::string h = trimOne(high);
  const std::string l = trimOne(low);
  if (lowText) *lowText = l;
  if (highText) *highText = h;
}

void setRangeItem(Entity& e, float low, float high) {
  std::string l, h;
  trimRange(low, high, &l, &h);
  setEntityItem(e, "PVAL=", l + "@" + h);
}

std::optional<std::pair<float, float>> rangeItem(const Entity& e) {
  const auto pval = descriptionValue(e.description, "PVAL=");
  if (!pval || pval->empty()) return std::nullopt;
  size_t used = 0;
  const double low = parseNumber(*pval, &used);
  if (used == 0 || used + 1 > pval->size()) return std::nullopt;
  const double high = parseNumber(pval->substr(used + 1));
  return std::make_pair(static_cast<float>(low), static_cast<float>(high));
}

void prepareShown(Entity& e) {
  Surface* s = e.firstSurface();
  e.displayState = 1;
  if (!s || (e.kind != kIsovalueSurface && e.kind != kAdjustableSurface)) return;
  if (e.mapState >= 0) {
    // A range set in the description wins over the one found from the values. Trimming comes
    // before assignColours so that the colours follow the rounded limits.
    if (auto r = rangeItem(e)) s->rangeLow = r->first, s->rangeHigh = r->second;
    else rangeFromValues(*s);
    trimRange(s->rangeLow, s->rangeHigh, nullptr, nullptr);
    assignColours(*s);
  } else if (!s->values.empty()) {
    trimRange(s->rangeLow, s->rangeHigh, nullptr, nullptr);
  }
}

}  // namespace qv::surfaces

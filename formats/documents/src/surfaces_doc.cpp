/*
 * Reads the surface entities of a molecule document, shows and hides them, and adds new requests
 * for the back end to compute. The readers fill doc.surfaces, and ToggleSurfaceEntity then calls
 * LoadSurfaceEntity before it shows an entity. The loader picks its source by the molecule's kind:
 * streams of a compound document, files in a package folder, or the molecule's own file. The
 * document's path and kind must therefore be set before anything is shown. The two request
 * functions register records as pending together with an entity that names them, and return null
 * when nothing was added.
 */
#include "qv/documents/surfaces_doc.h"

#include <cstring>
#include <locale>
#include <sstream>

#include "qv/documents/compound_doc.h"
#include "qv/documents/package.h"
#include "qv/molfile/molfile.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/sections.h"
#include "qv/surfaces/slices.h"

namespace qv::documents {
namespace {

using surfaces::Entity;

// The folder is found by cutting the file name from the path of one of the package's section
// files. An empty result means that path could not be made.
std::string packageFolder(const MolDoc& doc) {
  std::string info;
  if (MakeQUORVELSectionFilename(doc.path, molfile::kSecIsoEntity, info) != 0) return {};
  return info.substr(0, info.find_last_of('/'));
}

bool isCompound(const MolDoc& doc) {
  const molecule::MoleculeRecord* m = doc.molecule();
  return m && std::memcmp(m->kind, kKindCompound, 4) == 0;
}

bool isPackage(const MolDoc& doc) {
  const molecule::MoleculeRecord* m = doc.molecule();
  return m && std::memcmp(m->kind, kKindPackage, 4) == 0;
}

}  // namespace

void ReadSurfaceSections(MolDoc& doc, FILE* file) {
  doc.surfaces.clear();
  const molfile::MolSectionRec& data = doc.sectionTable[molfile::kSecIsoData];
  // Graphics kept beside the molecule are tried only when the file has no data section. The flag
  // is set only if they were read, and LoadSurfaceEntity uses it later to choose that source.
  if (data.length > 0) (void)surfaces::readDataSection(doc.surfaces, file, data.offset);
  else if (!doc.path.empty() && surfaces::readDetachedGraphics(doc.surfaces, doc.path) == 0)
    doc.detachedGraphics = 1;
  std::string entities;
  if (molfile::MakeSectionBufPOSIX(file, doc.sectionTable, molfile::kSecIsoEntity, entities) == 0 && !entities.empty())
    (void)surfaces::readEntitySection(doc.surfaces, entities);
  for (auto& e : doc.surfaces.entities) {
    if (e->displayState != 1) continue;
    // The toggle flips the state it finds. Left at 1, the entity would be released and hidden;
    // from 0 it is loaded and shown, and if loading fails it stays hidden.
    e->displayState = 0;
    (void)ToggleSurfaceEntity(doc, *e);
  }
}

void ReadPackageSurfaces(MolDoc& doc, const std::string& info) {
  doc.surfaces.clear();
  (void)surfaces::readRequestList(doc.surfaces, info);
  doc.surfaces.detached = true;
}

namespace {
// A compound document's data streams hold the back end's files in their PC form.
FILE* openCompoundStream(const std::string& path, const std::string& stream) {
  std::string bytes;
  if (path.empty() || stream.empty() || ReadCompoundStream(path, stream, bytes) != 0) return nullptr;
  FILE* f = std::tmpfile();
  if (!f) return nullptr;
  // Flushing and rewinding let the caller read from the first byte. The temporary file vanishes
  // when the caller closes it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fflush(f) != 0 ||
      std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}
}  // namespace

// The caller owns the returned stream and must close it. Null covers an empty name, data that
// cannot be opened and any molecule kind other than compound and package.
FILE* OpenNamedSurfaceData(const MolDoc& doc, const std::string& dataName) {
  if (dataName.empty()) return nullptr;
  if (isCompound(doc)) return openCompoundStream(doc.path, dataName);
  if (isPackage(doc)) {
    const std::string folder = packageFolder(doc);
    return folder.empty() ? nullptr : surfaces::openPackageData(folder, dataName);
  }
  return nullptr;
}

int LoadSurfaceEntity(MolDoc& doc, Entity& e, bool* changed) {
  surfaces::DataSource src;
  if (isCompound(doc)) {
    src.kind = 2;
    const std::string path = doc.path;
    // The path is captured as a copy, so the function held by the source does not refer back to
    // the document.
    src.open = [path](const std::string& stream) { return openCompoundStream(path, stream); };
    return surfaces::loadEntityData(doc.surfaces, e, src, changed);
  }
  if (isPackage(doc)) {
    src.kind = 1;
    src.folder = packageFolder(doc);
    return surfaces::loadEntityData(doc.surfaces, e, src, changed);
  }
  if (doc.path.empty()) return surfaces::kReadNoFile;
  if (doc.surfaces.detached && doc.detachedGraphics) {
    surfaces::Surface* s = e.firstSurface();
    // Detached graphics serve only isovalue surfaces. Other kinds, and a graphics file that will
    // not open, return 0 with nothing loaded, so the caller goes on with what the entity already
    // has. For "/d/water" the file is "/d/water graphics".
    if (!s || e.kind != surfaces::kIsovalueSurface) return 0;
    FILE* f = std::fopen((doc.path + " graphics").c_str(), "rbe");
    if (!f) return 0;
    const int r = surfaces::loadSurfaceFile(doc.surfaces, *s, f, 0, changed);
    std::fclose(f);
    return r;
  }
  FILE* f = std::fopen(doc.path.c_str(), "rbe");
  if (!f) return surfaces::kReadNoFile;
  // The stream is only lent to the source: it must stay open until loadEntityData returns and is
  // closed right after.
  src.molFile = f;
  const int r = surfaces::loadEntityData(doc.surfaces, e, src, changed);
  std::fclose(f);
  return r;
}

// An entity without hosts is left alone and counts as success, and a negative display state
// refuses the change with -1. Both the fields and the "DISP=" and "PDISP=" items have to follow a
// change, or the entity's text would disagree with what is shown.
int ToggleSurfaceEntity(MolDoc& doc, Entity& e) {
  if (e.hosts.empty()) return 0;
  if (e.displayState < 0) return -1;
  if (e.displayState > 0) {
    e.displayState = 0;
    if (surfaces::Surface* s = e.firstSurface()) surfaces::releaseMesh(*s, e.kind == surfaces::kAdjustableSurface);
    if (e.kind == surfaces::kSlice && e.hosts[0].slice) surfaces::releaseSlice(*e.hosts[0].slice);
    surfaces::setEntityItem(e, "DISP=", "0");
    // A negative mapState is not touched here or when showing, so such an entity gets no "PDISP="
    // item from either branch, slices apart.
    if (e.mapState > 0) {
      e.mapState = 0;
      surfaces::setEntityItem(e, "PDISP=", "0");
    }
    return 0;
  }
  bool changed = false;
  const int r = LoadSurfaceEntity(doc, e, &changed);
  // Loading comes before any change of state, so a failure leaves the entity hidden and its items
  // as they were.
  if (r != 0) return r;
  if (e.kind == surfaces::kSlice) {
    // A slice is always shown with its values mapped.
    if (!surfaces::showSlice(e)) return surfaces::kReadNoData;
    surfaces::setEntityItem(e, "DISP=", "1");
    surfaces::setEntityItem(e, "PDISP=", "1");
    return 0;
  }
  surfaces::prepareShown(e);
  surfaces::setEntityItem(e, "DISP=", "1");
  if (e.mapState >= 0) {
    e.mapState = 1;
    surfaces::setEntityItem(e, "PDISP=", "1");
    // The first call ran with the old mapState, so the entity is prepared again now that mapping
    // is on.
    surfaces::prepareShown(e);
  }
  return 0;
}

Entity* AddSurfaceRequest(MolDoc& doc, const std::string& request) {
  std::string req = request;
  surfaces::cutStatusWord(req);
  if (req.empty()) return nullptr;
  const std::string description = surfaces::descriptionFromRequest(req, "surface");
  for (const auto& e : doc.surfaces.entities)
    if (surfaces::sameSurface(e->description, description)) return nullptr;
  // Entities are compared by description, but the record is looked up by request and may already
  // exist. A found record keeps its status and iso value; only a new one is set to pending.
  surfaces::Surface* s = surfaces::findSurfaceRecordFor(doc.surfaces, req, surfaces::kIsovalueSurface);
  if (!s) {
    s = surfaces::addSurfaceRecord(doc.surfaces, req);
    s->status = surfaces::kStatusPending;
    const auto pref = surfaces::descriptionValue(description, "PREFISO=");
    s->isoValue = surfaces::noValue();
    if (pref) {
      std::istringstream in(*pref);
      // The classic locale makes the decimal point a point whatever the user's locale, so "0.05"
      // is read in full.
      in.imbue(std::locale::classic());
      in >> s->isoValue;
    }
  }
  return surfaces::addEntity(doc.surfaces, description, {req});
}

Entity* AddAdjustableSurfaceRequest(MolDoc& doc, const std::string& surfaceRequest,
                                    const std::vector<std::string>& volumeRequests, float iso) {
  std::string req = surfaceRequest;
  surfaces::cutStatusWord(req);
  if (req.empty() || volumeRequests.empty()) return nullptr;
  std::ostringstream value;
  value.imbue(std::locale::classic());
  value.setf(std::ios::fixed);
  value.precision(3);
  value << iso;
  // The description holds the iso value with three decimals, 0.05 as "0.050", while the record
  // below keeps the number unrounded.
  const std::string description =
      surfaces::setDescriptionValue(surfaces::descriptionFromRequest(req, "volume"), "PREFISO=", value.str());
  for (const auto& e : doc.surfaces.entities)
    if (surfaces::sameSurface(e->description, description)) return nullptr;
  // The surface request comes first and the volumes follow in the caller's order.
  std::vector<std::string> requests{req};
  for (std::string v : volumeRequests) {
    surfaces::cutStatusWord(v);
    if (v.empty()) return nullptr;
    if (!surfaces::findVolumeRecord(doc.surfaces, v)) surfaces::addVolumeRecord(doc.surfaces, v)->status = surfaces::kStatusPending;
    requests.push_back(v);
  }
  surfaces::Surface* s = surfaces::findSurfaceRecordFor(doc.surfaces, req, surfaces::kAdjustableSurface);
  if (!s) s = surfaces::addSurfaceRecord(doc.surfaces, req);
  // The surface is the application's own: never computed by the back end, cut at its iso value.
  s->status = surfaces::kStatusPending;
  // Unlike in AddSurfaceRequest, a record that already exists takes the new iso value too.
  s->isoValue = iso;
  return surfaces::addEntity(doc.surfaces, description, requests);
}

}  // namespace qv::documents

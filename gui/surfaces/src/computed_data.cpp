/*
 * Tells from a molecule's change flags which stored results still hold, then clears the ones that
 * do not or loads them again. Two tests steer both directions: after an edit
 * invalidateComputedData discards what they reject, and after an undo reloadComputedData reads
 * back what they accept. The property test includes the result test, so properties are never kept
 * or reloaded when the results are invalid. The two invalid marks on the document follow each
 * discard or reload.
 */
#include "qv/surfacegui/computed_data.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "qv/documents/package.h"
#include "qv/documents/properties.h"
#include "qv/molecule/vibration.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/sections.h"

namespace qv::surfacegui {
namespace {

using documents::MolDoc;

// Looks for a whole word in the keywords without regard to case; word itself must be given in
// capitals. With "PARTIAL", the text "opt(partial)" matches because brackets are no letters or
// digits, while "partially" does not.
bool hasOption(const MolDoc& doc, const char* word) {
  std::string k = doc.setup.keywords;
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t n = std::strlen(word);
  // A rejected hit does not end the search: it resumes one character further on, so a longer word
  // containing the option cannot hide the option itself later in the text.
  for (size_t at = k.find(word); at != std::string::npos; at = k.find(word, at + 1)) {
    const bool starts = at == 0 || !std::isalnum(static_cast<unsigned char>(k[at - 1]));
    const bool ends = at + n == k.size() || !std::isalnum(static_cast<unsigned char>(k[at + n]));
    if (starts && ends) return true;
  }
  return false;
}

// The kind is compared as four raw bytes, so it needs no terminating zero.
bool ownKind(const molecule::MoleculeRecord* m) {
  for (const char* kind : {documents::kKindQmol, documents::kKindPackage, documents::kKindCompound})
    if (std::memcmp(m->kind, kind, 4) == 0) return true;
  return false;
}

// Puts the data positions and statuses of fresh (as the document holds them) onto the records of
// the same request, and the entities' statuses after them.
void takePositions(surfaces::SurfaceSet& set, const surfaces::SurfaceSet& fresh) {
  // Records are paired by request text. One without a counterpart in fresh keeps its present
  // position and status.
  for (auto& s : set.surfaces)
    if (const surfaces::Surface* f = surfaces::findSurfaceRecord(fresh, s->request)) {
      s->dataName = f->dataName, s->status = f->status;
      s->dataOffset = f->dataOffset, s->dataLength = f->dataLength;
    }
  for (auto& v : set.volumes)
    if (const surfaces::Volume* f = surfaces::findVolumeRecord(fresh, v->request)) {
      v->dataName = f->dataName, v->status = f->status;
      v->dataOffset = f->dataOffset, v->dataLength = f->dataLength;
    }
  for (auto& e : set.entities) {
    // Hosts take their status from the record they point at, the surface before the volume; a host
    // with neither keeps its own. This has to come before the entity's status is updated below.
    for (surfaces::Host& h : e->hosts)
      h.status = h.surface ? h.surface->status : h.volume ? h.volume->status : h.status;
    surfaces::setEntityItem(*e, "DISP=", "0");
    (void)surfaces::updateEntityStatus(*e);
  }
}

}  // namespace

// A document without a molecule counts as invalid. The constraint and frozen-atom flags matter
// only together with their keyword: flag 0x2 alone keeps the results, 0x2 with CONSTRAIN in the
// keywords rejects them.
bool computedDataInvalid(const MolDoc& doc) {
  const molecule::MoleculeRecord* m = doc.molecule();
  if (!m || !ownKind(m)) return true;
  const unsigned f = m->changeFlags;
  if ((f & kGeometryChanged) || (f & kCalculationStale) || m->computedInvalid) return true;
  if ((f & kConstraintsChanged) && hasOption(doc, "CONSTRAIN")) return true;
  if ((f & kFrozenChanged) && hasOption(doc, "PARTIAL")) return true;
  return false;
}

// The flag 0x80 makes the properties stale while the results may stay valid; the reverse cannot
// happen, since every reason against the results also counts here.
bool propertyDataInvalid(const MolDoc& doc) {
  const molecule::MoleculeRecord* m = doc.molecule();
  if (m && (m->changeFlags & kPropertiesStale)) return true;
  return computedDataInvalid(doc);
}

// Works without a molecule too: the cached sections, archive state and invalid mark belong to the
// document, and only the energy needs the record.
void discardResults(MolDoc& doc) {
  surfaces::invalidateAll(doc.surfaces);
  doc.cachedSections[molfile::kSecArchive].reset();
  doc.cachedSections[molfile::kSecOutput].reset();
  doc.archiveState = -99;
  doc.archiveContents = 0;
  if (molecule::MoleculeRecord* m = doc.molecule()) molecule::freeEnergy(m);
  doc.compDataInvalid = true;
}

void discardVibrations(MolDoc& doc) {
  if (molecule::MoleculeRecord* m = doc.molecule()) {
    // Only a molecule with animation frames needs them cleared and a redraw. The redraw goes to
    // the molecule's own viewer, else to the main one, and is left out when there is neither.
    if (m->frameList || m->frameDocument) {
      molecule::VibrationClearFrames(m);
      const molecule::MoleculeViewRecord* v = molecule::moleculeView(m);
      if (molecule::ViewerGLX* g = v && v->glx ? v->glx : molecule::GetMainGLX())
        molecule::servicesOf(m).views->invalidate(g);
    }
    molecule::freeVibration(m);
  }
  doc.results.vibrations = {};
}

void discardProperties(MolDoc& doc) {
  if (molecule::MoleculeRecord* m = doc.molecule()) {
    documents::propDeleteAll(documents::molProps(m));
    if (molecule::StructureRecord* s = m->mainStructure)
      for (int i = 0; i < s->centerCount; ++i) {
        molecule::CenterRecord* a = s->centers[i];
        documents::propDeleteAll(documents::atomProps(a));
        // Clears the pointers only; nothing is freed through them here.
        for (void*& c : a->charges) c = nullptr;
      }
  }
  doc.results.dipole.present = false;
  doc.cachedSections[molfile::kSecPropArc].reset();
  // The output section is dropped by discardResults as well. Clearing it twice does no harm, and
  // here it must also go when the properties alone are stale.
  doc.cachedSections[molfile::kSecOutput].reset();
  discardVibrations(doc);
  doc.results.uvvis = doc.results.nmr = false;
  doc.propDataInvalid = true;
}

// With only flag 0x80 set, the results stay and the answer is {false, true}; a geometry change,
// flag 0x1, discards both.
Discarded invalidateComputedData(MolDoc& doc) {
  Discarded d;
  if (computedDataInvalid(doc)) {
    discardResults(doc);
    d.results = true;
  }
  if (propertyDataInvalid(doc)) {
    discardProperties(doc);
    d.properties = true;
  }
  return d;
}

int reloadComputedData(MolDoc& doc) {
  molecule::MoleculeRecord* m = doc.molecule();
  if (!m) return 0;
  const bool results = !computedDataInvalid(doc), properties = !propertyDataInvalid(doc);
  if (!results && !properties) return 0;
  int r = 0;
  const bool molFile = std::memcmp(m->kind, documents::kKindQmol, 4) == 0 && !doc.path.empty();
  // A package keeps each section in a file of its folder.
  const bool package = std::memcmp(m->kind, documents::kKindPackage, 4) == 0 && !doc.path.empty();
  std::string text;
  // For both archive and properties the cached section comes first, then this open file, then the
  // package folder. If the file cannot be opened, cached sections can still be read.
  FILE* f = molFile ? std::fopen(doc.path.c_str(), "rbe") : nullptr;
  if (molFile && !f) r = surfaces::kReadNoFile;
  if (results) {
    std::string saved;
    if (doc.cachedSections[molfile::kSecArchive]) {
      r = documents::readArchive(doc, doc.cachedSections[molfile::kSecArchive]->c_str(), saved, 0);
    } else if (f) {
      r = documents::loadArchive(doc, f);
    } else if (package && documents::MakeQUORVELSectionBuffer(doc.path, molfile::kSecArchive, text) == 0) {
      r = documents::readArchive(doc, text.c_str(), saved, 0);
    }
    if (r == documents::kErrEmptySection) r = 0;
    // The surfaces' data as the document holds them.
    surfaces::SurfaceSet fresh;
    if (f && doc.sectionTable[molfile::kSecIsoData].length > 0)
      (void)surfaces::readDataSection(fresh, f, doc.sectionTable[molfile::kSecIsoData].offset);
    else if (!doc.packageInfo.empty())
      (void)surfaces::readRequestList(fresh, doc.packageInfo);
    // When neither source above applies, fresh is empty: positions stay as they are, but the
    // entities' statuses are still refreshed.
    takePositions(doc.surfaces, fresh);
    doc.compDataInvalid = false;
  }
  // Read errors of the properties are ignored, so the returned code never speaks of them.
  if (properties) {
    if (doc.cachedSections[molfile::kSecPropArc]) {
      (void)documents::loadProparcText(doc, *doc.cachedSections[molfile::kSecPropArc]);
    } else if (f) {
      (void)documents::loadPropin(doc, f);
      (void)documents::loadProparc(doc, f);
    } else if (package && documents::MakeQUORVELSectionBuffer(doc.path, molfile::kSecPropArc, text) == 0) {
      (void)documents::loadProparcText(doc, text);
    }
    doc.propDataInvalid = false;
  }
  // Nothing returns between opening the file and this line; a new early exit would have to close
  // it.
  if (f) std::fclose(f);
  return r;
}

// Text shorter than four characters comes back unchanged. Otherwise the first four are replaced
// without checking for "undo", so the text must begin with the verb: "redo Move" gives "Undo
// Move".
std::string turnUndoText(const std::string& text) {
  std::string out = text;
  if (out.size() < 4) return out;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const bool redo = lower(out[0]) == 'r' && lower(out[1]) == 'e' && lower(out[2]) == 'd' && lower(out[3]) == 'o';
  out.replace(0, 4, redo ? "Undo" : "Redo");
  return out;
}

}  // namespace qv::surfacegui

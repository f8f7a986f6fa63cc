/*
 * Applies one choice of the user to a list of molecules and turns the add dialog's settings into
 * request text. For showing, hiding and deleting, changeRange gives the molecules, similarEntity
 * finds each one's counterpart of the given entity, and noteChanged collects the documents to
 * report. Slices need more care, because with all molecules on they share one placement with the
 * current molecule's slice. In the dialog part, checkChoice has to run before the request
 * builders, which do not test their input.
 */
#include "qv/surfacegui/surface_actions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <locale>
#include <sstream>

#include "qv/documents/surfaces_doc.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/slices.h"

namespace qv::surfacegui {
namespace {

using surfaces::Entity;

bool contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// The list may be null when the caller does not need it. A document is entered once, however many
// of its entities change.
void noteChanged(std::vector<documents::MolDoc*>* changed, documents::MolDoc* d) {
  if (changed && std::find(changed->begin(), changed->end(), d) == changed->end()) changed->push_back(d);
}

}  // namespace

// With molecule 2 of five current, the range is [2, 3), or [0, 5) for all. current is not checked
// here, so without allMolecules it must be a valid index: the callers use the range to index the
// list directly.
void changeRange(const SurfaceTarget& t, int& first, int& end) {
  if (t.allMolecules) {
    first = 0;
    end = int(t.molecules.size());
  } else {
    first = t.current;
    end = t.current + 1;
  }
}

void hideSurface(SurfaceTarget& t, Entity& entity, std::vector<documents::MolDoc*>* changed) {
  int first = 0, end = 0;
  changeRange(t, first, end);
  for (int i = first; i < end; ++i) {
    documents::MolDoc* d = t.molecules[size_t(i)];
    Entity* e = d ? surfaces::similarEntity(entity, d->surfaces) : nullptr;
    // The call below flips the state, so an entity that is already hidden must be skipped or it
    // would be shown.
    if (!e || e->displayState <= 0) continue;
    documents::ToggleSurfaceEntity(*d, *e);
    noteChanged(changed, d);
  }
}

namespace {
// Takes null and gives null for it, for other kinds and for an entity without hosts, so a failed
// similarEntity search can be passed straight in.
surfaces::Slice* sliceOf(const Entity* e) {
  return e && e->kind == surfaces::kSlice && !e->hosts.empty() ? e->hosts[0].slice : nullptr;
}

// With all molecules, a slice switched on in another molecule lies where the current molecule's
// corresponding slice lies, and moves with it.
void shareWithCurrent(const SurfaceTarget& t, documents::MolDoc* d, Entity& e) {
  documents::MolDoc* current = t.currentDoc();
  surfaces::Slice* slice = sliceOf(&e);
  // The current molecule's slice is the leader itself and has nothing to follow.
  if (!t.allMolecules || !current || current == d || !slice) return;
  if (surfaces::Slice* leader = sliceOf(surfaces::similarEntity(e, current->surfaces))) {
    surfaces::sharePlacement(*slice, *leader);
    // The slice now lies elsewhere, so its values must be sampled again.
    surfaces::resampleSlice(*slice);
  }
}

// A missing molecule or structure counts as radius 0, which leaves the maximum in sliceRoom
// unaffected.
float moleculeRadius(const documents::MolDoc* d) {
  const molecule::MoleculeRecord* m = d ? d->molecule() : nullptr;
  return m && m->mainStructure ? float(m->mainStructure->sphereRadius) : 0.0f;
}
}  // namespace

// For radii 3, 5.5 and 4, each slice gets 5.5 with all molecules on, so a shared placement has
// room for the largest; with it off, each gets its own molecule's radius.
float sliceRoom(const SurfaceTarget& t, const documents::MolDoc* d) {
  if (!t.allMolecules) return moleculeRadius(d);
  float r = 0;
  for (const documents::MolDoc* m : t.molecules) r = std::max(r, moleculeRadius(m));
  return r;
}

void retieSlices(const SurfaceTarget& t, std::vector<documents::MolDoc*>* changed) {
  documents::MolDoc* current = t.currentDoc();
  // The current molecule's shown slices keep their placement and get only a new size. They are not
  // entered in changed.
  if (current)
    for (auto& e : current->surfaces.entities)
      if (surfaces::Slice* slice = sliceOf(e.get()); slice && e->displayState == 1)
        slice->grid.placement->size = sliceRoom(t, current);
  for (documents::MolDoc* d : t.molecules) {
    if (!d || d == current) continue;
    for (auto& e : d->surfaces.entities) {
      surfaces::Slice* slice = sliceOf(e.get());
      if (!slice) continue;
      if (t.allMolecules) {
        surfaces::Slice* leader = current ? sliceOf(surfaces::similarEntity(*e, current->surfaces)) : nullptr;
        // A slice without a counterpart in the current molecule has nothing to share and stays as
        // it was.
        if (!leader) continue;
        surfaces::sharePlacement(*slice, *leader);
      } else {
        surfaces::ownPlacement(*slice);
      }
      // The size is written through the placement pointer, so the tie above must be settled first.
      // Written earlier with the box just turned off, it would land in the placement still shared
      // with the other slices.
      if (e->displayState == 1) slice->grid.placement->size = sliceRoom(t, d);
      surfaces::resampleSlice(*slice);
      noteChanged(changed, d);
    }
  }
}

// The state of the given entity sets the direction for the whole range: below 0 it has no data, 0
// is hidden, above 0 shown. Counterparts that already are in the wanted state are left alone, so
// molecules that differed before agree afterwards as far as their data allow.
int toggleSurface(SurfaceTarget& t, Entity& entity, std::vector<documents::MolDoc*>* changed) {
  if (entity.hosts.empty()) return 0;
  if (entity.displayState < 0) return kNotAvailable;
  if (entity.displayState > 0) {
    hideSurface(t, entity, changed);
    return 0;
  }
  int own = 0;
  int first = 0, end = 0;
  changeRange(t, first, end);
  for (int i = first; i < end; ++i) {
    documents::MolDoc* d = t.molecules[size_t(i)];
    Entity* e = d ? surfaces::similarEntity(entity, d->surfaces) : nullptr;
    // Toggling a counterpart that is already shown would hide it.
    if (!e || e->displayState < 0 || e->displayState == 1) continue;
    const int r = documents::ToggleSurfaceEntity(*d, *e);
    if (r == 0) {
      // Sharing comes before the size, which has to go into the placement the slice ends up with.
      shareWithCurrent(t, d, *e);
      if (surfaces::Slice* slice = sliceOf(e)) slice->grid.placement->size = sliceRoom(t, d);
      noteChanged(changed, d);
    }
    // Only the given entity's result is returned. A failure in another molecule shows just by its
    // document not being added to changed.
    if (e == &entity) own = r;
  }
  return own;
}

void deleteSurfaces(SurfaceTarget& t, const std::vector<Entity*>& entities, std::vector<documents::MolDoc*>* changed) {
  int first = 0, end = 0;
  changeRange(t, first, end);
  for (Entity* entity : entities) {
    // Hiding has to come before removal, as it looks up the counterparts through this entity and
    // changes their shown state.
    if (entity->displayState > 0) hideSurface(t, *entity, changed);
    // The counterparts first: the entity itself is what they are found by.
    std::vector<std::pair<documents::MolDoc*, Entity*>> doomed;
    for (int i = first; i < end; ++i) {
      documents::MolDoc* d = t.molecules[size_t(i)];
      if (Entity* e = d ? surfaces::similarEntity(*entity, d->surfaces) : nullptr) doomed.emplace_back(d, e);
    }
    // Set when the search returned the entity itself. It is passed over in the loop and removed
    // last.
    bool own = false;
    for (auto& [d, e] : doomed) {
      if (e == entity) {
        own = true;
        continue;
      }
      surfaces::removeEntity(d->surfaces, e);
      noteChanged(changed, d);
    }
    // With a single molecule the entity is removed even if the search did not return it; with all
    // molecules only if it did. The entity is not touched after this.
    if (documents::MolDoc* d = t.currentDoc(); d && (own || !t.allMolecules)) {
      surfaces::removeEntity(d->surfaces, entity);
      noteChanged(changed, d);
    }
  }
}

// A key missing from the description gives an empty cell. A slice's property is shown as stored,
// other kinds' in display form.
RowTexts rowTexts(const Entity& e) {
  RowTexts r;
  r.type = surfaces::descriptionValue(e.description, "TYPE=").value_or("");
  r.property = surfaces::descriptionValue(e.description, "PROP=").value_or("");
  if (e.kind != surfaces::kSlice && !r.property.empty()) r.property = surfaces::propertyDisplayForm(r.property);
  r.status = surfaces::statusWord(e.status());
  r.isoValue = surfaces::descriptionValue(e.description, "ISOVAL=").value_or("");
  r.resolution = surfaces::descriptionValue(e.description, "REZ=").value_or("");
  return r;
}

int compareNumericText(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text, so no run is too long for an integer type. For 0.002 and 0.032 the last
      // runs become "2" and "32", and the shorter sorts first. A run of zeros becomes empty.
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
      i = ie, j = je;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i, ++j;
  }
  // One text is the beginning of the other here, or they are equal; the longer sorts later.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// ---- the add-surface dialog ----

std::vector<std::string> propertyItemsFor(const std::string& kind) {
  // The last part of the test also catches kinds that name neither spin nor potential, such as
  // "ionization", so only those two reach the lines below. Their lists leave out the kind itself.
  if (contains(kind, "MO") || contains(kind, "density") || !(contains(kind, "spin") || contains(kind, "potential")))
    return {"none", "HOMO-", "HOMO", "LUMO", "LUMO+", "SOMO", "potential", "ionization", "spin"};
  if (contains(kind, "spin")) return {"none", "HOMO-", "HOMO", "LUMO", "LUMO+", "SOMO", "potential", "ionization"};
  return {"none", "HOMO-", "HOMO", "LUMO", "LUMO+", "SOMO", "ionization", "spin"};
}

// "MO" is found in HOMO, LUMO and SOMO alike, so this switches the property off for every orbital.
bool propertyActiveFor(const std::string& kind) { return !contains(kind, "MO"); }

std::vector<std::string> isoChoicesFor(const std::string& kind) {
  if (contains(kind, "MO") || contains(kind, "spin")) return {"default", "custom"};
  if (contains(kind, "potential")) return {" -20", " -10", " -5", "custom"};
  if (contains(kind, "density")) return {"size", "bond", "custom"};
  return {"default", "custom"};
}

// value is written only when the answer is true, so the caller's number survives "custom".
// Ionization matches no branch and gives false for any choice.
bool isoValueFor(const std::string& kind, const std::string& choice, double& value) {
  if (contains(choice, "custom")) return false;
  if (contains(kind, "density")) {
    // The bond density gives 0.08 even when the choice reads "size"; plain density gives it only
    // for "bond".
    if (kind == "density (bond)" || choice == "bond") value = 0.08;
    else value = 0.002;
    return true;
  }
  if (contains(kind, "spin")) {
    if (choice != "default") return false;
    value = 0.002;
    return true;
  }
  if (contains(kind, "potential")) {
    std::istringstream in(choice);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // Text without a number leaves or sets v to 0, which therefore stands for no value. The blank
    // in front of " -10" is skipped by the stream.
    if (v == 0) return false;
    value = v;
    return true;
  }
  if (contains(kind, "MO") && choice == "default") {
    value = 0.032;
    return true;
  }
  return false;
}

bool itemNeedsOpenShell(const std::string& item) { return item == "SOMO" || item == "spin"; }
bool itemNeedsOffset(const std::string& item) { return contains(item, "+") || contains(item, "-"); }

// Either sign is enough: multiplicity 1 with the unrestricted keyword still counts as open-shell.
bool isOpenShell(const documents::MolDoc& doc) {
  std::string k = doc.setup.keywords;
  for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return contains(k, "SCF=UNRESTRICTED") || doc.setup.multiplicity > 1;
}

namespace {
// Item "HOMO-" with offset 2 and spin "b" becomes "bHOMO-2". SOMO gets no spin letter, and
// "density (bond)" is written as plain "density", so only the iso value tells the two apart.
std::string itemText(const std::string& item, int offset, const std::string& spin) {
  std::string out;
  if (contains(item, "HOMO") || contains(item, "LUMO")) out += spin;
  out += contains(item, "density") ? "density" : item;
  if (itemNeedsOffset(item)) out += std::to_string(offset);
  return out;
}
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  // Without this return, substr would throw for a text that is empty or all blanks.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
}  // namespace

std::string buildRequest(const AddSurfaceChoice& c) {
  const std::string spin = c.openShell ? (c.alpha ? "a" : "b") : "";
  std::string r = "surface=" + itemText(c.kind, c.kindOffset, spin);
  if (c.propertyActive) r += " property=" + itemText(c.property, c.propertyOffset, spin);
  std::ostringstream v;
  // The classic locale keeps the decimal point whatever the program's locale is; a comma would
  // change the request text.
  v.imbue(std::locale::classic());
  v.setf(std::ios::fixed);
  v.precision(3);
  v << c.isoValue;
  r += " value=" + trimmed(v.str());
  r = trimmed(r);
  return r + " resolution=" + c.resolution;
}

// Density with the potential mapped gives "surface=density property=potential resolution=Medium"
// and one volume request each for density and potential. A property of "none" adds neither text
// nor grid, whereas buildRequest writes "property=none".
AdjustableRequests buildAdjustableRequests(const AddSurfaceChoice& c) {
  const std::string spin = c.openShell ? (c.alpha ? "a" : "b") : "";
  const std::string rez = " resolution=" + c.resolution;
  const std::string kind = itemText(c.kind, c.kindOffset, spin);
  AdjustableRequests r;
  r.surface = "surface=" + kind;
  r.volumes.push_back("volume=" + kind + rez);
  if (c.propertyActive && c.property != "none") {
    const std::string property = itemText(c.property, c.propertyOffset, spin);
    r.surface += " property=" + property;
    r.volumes.push_back("volume=" + property + rez);
  }
  r.surface += rez;
  return r;
}

// Offsets 0 and 1000 are refused, but only for items that use one, and a property's only while it
// is active. Negative iso values pass for spin and potential.
std::string checkChoice(const AddSurfaceChoice& c) {
  auto offsetOk = [](int v) { return v >= 1 && v <= 999; };
  if (itemNeedsOffset(c.kind) && !offsetOk(c.kindOffset)) return "You may only enter values in the range |1-999|.";
  if (c.propertyActive && itemNeedsOffset(c.property) && !offsetOk(c.propertyOffset))
    return "You may only enter values in the range |1-999|.";
  if ((contains(c.kind, "density") || contains(c.kind, "MO")) && c.isoValue < 0)
    return "Isovalues for this surface must be positive.";
  return {};
}

// Null list entries are skipped and molecules that got no entity leave no gap, so the result can
// be shorter than the range and its positions do not match molecule indexes.
std::vector<Entity*> addSurface(SurfaceTarget& t, const std::string& request) {
  std::vector<Entity*> made;
  int first = 0, end = 0;
  changeRange(t, first, end);
  for (int i = first; i < end; ++i)
    if (documents::MolDoc* d = t.molecules[size_t(i)])
      if (Entity* e = documents::AddSurfaceRequest(*d, request)) made.push_back(e);
  return made;
}

// The iso value travels beside the requests, since their text carries none.
std::vector<Entity*> addAdjustableSurface(SurfaceTarget& t, const AdjustableRequests& requests, float iso) {
  std::vector<Entity*> made;
  int first = 0, end = 0;
  changeRange(t, first, end);
  for (int i = first; i < end; ++i)
    if (documents::MolDoc* d = t.molecules[size_t(i)])
      if (Entity* e = documents::AddAdjustableSurfaceRequest(*d, requests.surface, requests.volumes, iso)) made.push_back(e);
  return made;
}

std::vector<Entity*> addChosenSurface(SurfaceTarget& t, const AddSurfaceChoice& c) {
  if (c.adjustable) return addAdjustableSurface(t, buildAdjustableRequests(c), float(c.isoValue));
  return addSurface(t, buildRequest(c));
}

}  // namespace qv::surfacegui

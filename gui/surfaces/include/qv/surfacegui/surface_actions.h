// What the surface palette and the add-surface dialog do to the molecules of a list, Qt-free:
// the molecules a change applies to, showing, hiding and deleting a surface in each of them,
// the palette's iso-value order, and the request the dialog's choices make.
#pragma once

#include <string>
#include <vector>

#include "qv/documents/moldoc.h"
#include "qv/surfaces/entities.h"

namespace qv::surfacegui {

// The molecules of a list with the current one; allMolecules makes changes apply to all.
struct SurfaceTarget {
  std::vector<documents::MolDoc*> molecules;
  int current = 0;
  bool allMolecules = false;
  documents::MolDoc* currentDoc() const {
    return current >= 0 && size_t(current) < molecules.size() ? molecules[size_t(current)] : nullptr;
  }
};

// Indexes [first, end) of the molecules a change applies to.
void changeRange(const SurfaceTarget& t, int& first, int& end);

// Results of showing a surface.
inline constexpr int kNotAvailable = -1;
// Shows a hidden entity of the current molecule, or hides a shown one, in every molecule of the
// change range. The entity's own load result (0, kNotAvailable for a surface without data, or
// the loader's error). changed lists the documents whose surfaces changed.
int toggleSurface(SurfaceTarget& t, surfaces::Entity& entity, std::vector<documents::MolDoc*>* changed = nullptr);
// After the all-molecules box changed: with it on, every other molecule's slices share the
// placement of the current molecule's corresponding slice; with it off, each takes its own copy
// of where it is, so it stays there and moves alone from then on. changed lists the documents
// whose slices were re-tied.
void retieSlices(const SurfaceTarget& t, std::vector<documents::MolDoc*>* changed = nullptr);
// The radius a slice of d is shown for: with all molecules the largest radius of the list's
// molecules, else d's own.
float sliceRoom(const SurfaceTarget& t, const documents::MolDoc* d);
// Hides the entity in every molecule of the change range.
void hideSurface(SurfaceTarget& t, surfaces::Entity& entity, std::vector<documents::MolDoc*>* changed = nullptr);
// Deletes entities of the current molecule (hidden first) and their counterparts in the range.
void deleteSurfaces(SurfaceTarget& t, const std::vector<surfaces::Entity*>& entities,
                    std::vector<documents::MolDoc*>* changed = nullptr);

// The palette's row texts.
struct RowTexts {
  std::string type, property, status, isoValue, resolution;
};
RowTexts rowTexts(const surfaces::Entity& e);
// Text order with runs of digits compared as numbers (0.002 before 0.032, 2 before 10); <0, 0, >0.
int compareNumericText(const std::string& a, const std::string& b);

// ---- the add-surface dialog ----
inline constexpr const char* kSurfaceItems[] = {"density", "density (bond)", "HOMO-",     "HOMO",       "LUMO",
                                                "LUMO+",   "SOMO",           "potential", "ionization", "spin"};
// Property items for a kind (by the first test on its text that holds) and whether the property
// popup is active; the iso-value choices.
std::vector<std::string> propertyItemsFor(const std::string& kind);
bool propertyActiveFor(const std::string& kind);
std::vector<std::string> isoChoicesFor(const std::string& kind);
// The iso value a choice gives, or none (custom, ionization).
bool isoValueFor(const std::string& kind, const std::string& choice, double& value);
// Items an open-shell molecule alone offers (SOMO and spin).
bool itemNeedsOpenShell(const std::string& item);
bool itemNeedsOffset(const std::string& item);
// Whether the molecule is open-shell (SCF=UNRESTRICTED or multiplicity above 1).
bool isOpenShell(const documents::MolDoc& doc);

struct AddSurfaceChoice {
  std::string kind = "density", property = "none";
  bool propertyActive = true;
  int kindOffset = 1, propertyOffset = 1;
  bool openShell = false, alpha = true;
  double isoValue = 0.002;
  std::string resolution = "Medium";
  // Cut by the application from grids the job computes, so the iso value can be changed later.
  bool adjustable = false;
};
// "surface=bHOMO-2 value=0.032 resolution=Medium"; %6.3f under the "C" numeric locale.
std::string buildRequest(const AddSurfaceChoice& c);
// An adjustable surface's requests: the surface, which depends on the grids (no iso value: the
// application cuts it), and the grids of its kind and of the property mapped onto it.
struct AdjustableRequests {
  std::string surface;
  std::vector<std::string> volumes;
};
AdjustableRequests buildAdjustableRequests(const AddSurfaceChoice& c);
// Checks before the request is built: 0, or the alert text of the refusal.
std::string checkChoice(const AddSurfaceChoice& c);
// Adds the request to the current molecule, or to all with allMolecules; molecules that have an
// equal surface get none. The entities made.
std::vector<surfaces::Entity*> addSurface(SurfaceTarget& t, const std::string& request);
// The same for an adjustable surface, first cut at iso.
std::vector<surfaces::Entity*> addAdjustableSurface(SurfaceTarget& t, const AdjustableRequests& requests, float iso);
// What the dialog's choice adds: an adjustable or an isovalue surface.
std::vector<surfaces::Entity*> addChosenSurface(SurfaceTarget& t, const AddSurfaceChoice& c);

}  // namespace qv::surfacegui

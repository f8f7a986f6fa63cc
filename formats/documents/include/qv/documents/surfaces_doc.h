// A molecule document's surfaces: reading them with the document, loading an entity's data from
// wherever the document keeps it, and adding a requested surface.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "qv/documents/moldoc.h"

namespace qv::documents {

// The molecule file's data and entity sections (or the detached graphics file beside the
// document); entities marked shown are loaded. A damaged section loses only its surfaces.
void ReadSurfaceSections(MolDoc& doc, FILE* file);
// A package's "info": its surfaces and volumes, their data files named in it.
void ReadPackageSurfaces(MolDoc& doc, const std::string& info);
// Loads what an entity about to be shown needs, from the document's molecule file, package folder
// or detached graphics file. 0 or the loader's error; *changed when the entity was invalidated.
int LoadSurfaceEntity(MolDoc& doc, surfaces::Entity& entity, bool* changed);
// The data a record of the document names, as a file of the graphics back end's layout: a
// package's data file, a compound document's stream. Null for other documents or when it cannot
// be had; the caller closes it.
FILE* OpenNamedSurfaceData(const MolDoc& doc, const std::string& dataName);
// Switches an entity on (loading its data) or off (freeing it), writing DISP= and PDISP=. 0, or
// the load error (the entity stays hidden); -1 for an entity that is not available.
int ToggleSurfaceEntity(MolDoc& doc, surfaces::Entity& entity);
// Adds a requested surface as the add-surface dialog does: pending, not available until a job
// computes it. None when the molecule already has an equal surface or the request is empty.
surfaces::Entity* AddSurfaceRequest(MolDoc& doc, const std::string& request);
// Adds an adjustable surface: the job computes the grids the volume requests name (the surface's
// kind, and the property mapped onto it), and the application cuts the surface out of them at iso,
// a value the user can change afterwards without another job. surfaceRequest names the surface
// ("surface=density property=potential resolution=Medium"); it depends on the volumes. None when
// the molecule already has an equal surface or a request is empty.
surfaces::Entity* AddAdjustableSurfaceRequest(MolDoc& doc, const std::string& surfaceRequest,
                                              const std::vector<std::string>& volumeRequests, float iso);

}  // namespace qv::documents

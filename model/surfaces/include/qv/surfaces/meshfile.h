// Reading the graphics back end's surface and grid files into surface and volume records. Every
// count a file gives is checked against the bytes that are left before it is used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "qv/molecule/codes.h"
#include "qv/surfaces/entities.h"

namespace qv::surfaces {

// Results of the readers.
inline constexpr int kReadOk = 0, kReadFormat = 1, kReadIncomplete = 2, kReadNoMemory = molecule::kErrMemory,
                     kReadNoFile = molecule::kErrNotOpen, kReadNotFound = molecule::kErrFileNotFound, kReadNoData = -1,
                     kReadFailed = molecule::kErrIo;
// Largest grid the application loads (values).
inline constexpr int64_t kMaxGridValues = int64_t(1) << 28;

// Parses a whole surface file held in memory into the record's meshes (old data released first).
// kReadFormat or kReadIncomplete with the failing field in message; the record is left without
// mesh then.
int parseSurfaceFile(Surface& surface, const unsigned char* data, size_t size, std::string& message);
// Parses a grid file held in memory; 2 with the alert text in message.
int parseVolumeFile(Volume& volume, const unsigned char* data, size_t size, std::string& message);

// The surface's name for alerts: its entity's TYPE= value, a blank and PROP= when there is one.
std::string surfaceName(const Surface& surface);

// Reads a surface file into the record: mode 0 the stretch dataOffset, dataLength of file (a
// detached graphics file), mode 1 the whole file. Alerts the failure; a format or incomplete
// file invalidates the owning entity and sets *changed (the document must be saved so).
int loadSurfaceFile(SurfaceSet& set, Surface& surface, FILE* file, int mode, bool* changed);
// The record's base64 data in the molecule file, decoded and read.
int loadSurfaceFromMolFile(SurfaceSet& set, Surface& surface, FILE* molFile, bool* changed);
// Reads a grid file from its start into the volume (alerts its failure to alerts; 2).
int loadVolumeFile(Volume& volume, FILE* file, const AlertSink& alerts);
// Recomputes and returns the grid's extremes (NaNs skipped; 1e8 and -1e8 when none).
void volumeExtremes(Volume& volume);

// Where a molecule's data live.
struct DataSource {
  int kind = 0;            // 0 molecule file, 1 package folder, 2 a document's own streams
  FILE* molFile = nullptr; // the molecule file (kind 0)
  std::string folder;      // the package folder (kind 1)
  // Kind 2: opens the data a record names (a compound document's stream) as a file of the
  // graphics back end's layout, or gives null; the caller closes it.
  std::function<FILE*(const std::string& dataName)> open;
};
// A record's data in a molecule file (base64 from offset, length bytes) decoded into a temporary
// file, positioned at its start; null with status set when it cannot be.
FILE* decodeMolFileData(FILE* molFile, int64_t offset, int64_t length, int& status);
// A package's data file: confined to the folder, links not followed, opened read-only. Null
// when it cannot be opened.
FILE* openPackageData(const std::string& folder, const std::string& name);
// Loads a volume's grid (once) and attaches it to the entity's first surface or slice.
int loadVolume(SurfaceSet& set, Entity& entity, Volume& volume, const DataSource& source);
// Loads what a shown entity needs: an isovalue surface's mesh (then SWAP=), an adjustable
// surface's grids. 0, or the error (a package surface without its file gives -43).
int loadEntityData(SurfaceSet& set, Entity& entity, const DataSource& source, bool* changed);

}  // namespace qv::surfaces

namespace qv::surfaces {
// After a file was read: loads and prepares each entity marked shown; one that cannot be loaded
// is left hidden. The first error is returned.
int loadShownEntities(SurfaceSet& set, const DataSource& source, bool* changed);
}  // namespace qv::surfaces

// Result files of the graphics back end (surfaces, pairs, volumes, grids, point lists; Ångström in
// every file, bohr in memory) and the readers of stored grids and point lists. Results are written
// beside their final name and renamed over it, so a failed write keeps the earlier result.
#pragma once

#include <cstdint>
#include <string>

#include "qv/graphics/run.h"

namespace qv::graphics {

constexpr double kBohrToAngstrom = 0.529177249;
constexpr double kAngstromToBohr = 1.8897259885789233;

// A name a request may read or write: a plain name in the working directory (no "/", no leading
// ".", no control characters, not empty).
bool isPlainFileName(const std::string& name);
// A result name from the request list: "gr_request.N" or a name beginning with "Graphic".
bool isResultFileName(const std::string& name);
// A name a request must not write its grid or point list to: a file the job keeps (archive,
// input, info, output ... in any of the back ends' naming modes), a request's result or the
// request list's temporary file.
bool isJobFileName(const std::string& name);

int writeSurface(GraphicsRun& run, const GraphRequest& request, int term, const GraphObject& surface);
int writeSurfacePair(GraphicsRun& run, const GraphRequest& request, int term, const GraphObject* positive,
                     const GraphObject* negative);
int writeVolume(GraphicsRun& run, const GraphRequest& request, int term);
int writeGrid(GraphicsRun& run, const GraphRequest& request, const GraphObject& grid);
int writePointList(GraphicsRun& run, const GraphRequest& request, const GraphObject& points);

// Reads a regular grid named by the option text ("readvolume=name" or "readvolume=name_ascii")
// into a new object labelled `label`.
int readVolumeFile(GraphicsRun& run, const std::string& label, const std::string& option);
// Reads a point list named by the option text into a new unlabelled object.
int readGridFile(GraphicsRun& run, const std::string& option, GraphObject*& out);

// Writes `bytes` to `path` inside the job directory through a temporary file beside it and a
// rename; never follows a link at the final name. 0, or 11 with errno kept.
int replaceFile(const std::string& path, const std::string& bytes);
// Reads a whole file without following a link; false when it cannot be opened or exceeds maxBytes.
bool readWholeFile(const std::string& path, std::string& out, uint64_t maxBytes, bool* tooLarge = nullptr);

}  // namespace qv::graphics

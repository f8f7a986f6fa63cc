// The graphics input: request lines and result names from `info` (or from stored "Graphic..."
// result files), and the graphics keywords of the input deck (settings, macros, renames,
// appended keywords, reruns).
#pragma once

#include <string>

#include "qv/graphics/run.h"

namespace qv::graphics {

constexpr int kMaxRequests = 65;

// Fills run.lines and run.settings. infoPath / deckPath: the job's `info` and input deck; an empty
// deck path skips the deck. 0, or 17 when the request list cannot be built.
int readGraphicsInput(GraphicsRun& run, const std::string& infoPath, const std::string& deckPath);
// The request text stored in a "Graphic..." result file (PC form), or " ".
std::string readGraphicTitle(const std::string& path);
// The graphics-section keyword line handling (macros, tokens, settings, renames, appends).
void applyGraphicsLine(GraphicsRun& run, const std::string& line, bool& rerun);

}  // namespace qv::graphics

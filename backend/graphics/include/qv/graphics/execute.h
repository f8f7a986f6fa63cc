// Running created requests: the grid expression, isosurfaces and normals, the property map and
// the result files.
#pragma once

#include "qv/graphics/run.h"

namespace qv::graphics {

// 0 done; 2 memory or bookkeeping; 3 nothing to make; 7 evaluation; 8 isosurface; 9 normals;
// 11 writing; 17 undefined label.
int runRequest(GraphicsRun& run, GraphRequest& request);
int runGridRequest(GraphicsRun& run, GraphRequest& request, GraphObject*& result, int& flip, int& leadingCode);
// Frees the request's unlabelled result and point lists.
int releaseRequestObjects(GraphicsRun& run, GraphRequest* request);
// The once-per-run notes for molecules without a wave function (kind 2 or 3).
void noteGraphicUnavailable(GraphicsRun& run, int kind);

}  // namespace qv::graphics

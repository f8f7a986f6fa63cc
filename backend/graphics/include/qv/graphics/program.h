// The graphics program's run: start-up, loading, the creation and execution passes, the request
// table, the rewrite of `info` and the exit (program code 165).
#pragma once

#include "qv/common/backend_run.h"

#include <memory>
#include <string>
#include <vector>

#include "qv/graphics/run.h"

namespace qv::graphics {

constexpr int kProgramCode = 165;
constexpr const char* kProgramTitle = "Graphics Program";

// The program's entry; ends the process.
[[noreturn]] void graphicsMain(qv::common::BackendRun& backendRun, int argc, char** argv, const Engines& engines);

// The table line of one request (nothing for requests that made no grid).
void printRequestLine(GraphicsRun& run, int index, const std::vector<std::unique_ptr<GraphRequest>>& requests,
                      double seconds, bool& headerShown);
// The rewritten line pair of request `index`.
std::string infoRequestLine(const RequestLine& line, const GraphRequest* request);
// Rewrites `info` through temp.graph in `directory`; 0, or 11.
int writeInfoFile(const GraphicsRun& run, const std::vector<std::unique_ptr<GraphRequest>>& requests,
                  const std::string& directory, const std::string& infoPath);

// Creation and execution passes over run.lines; the failure count.
int runRequests(GraphicsRun& run, std::vector<std::unique_ptr<GraphRequest>>& requests);

}  // namespace qv::graphics

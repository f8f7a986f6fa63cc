// One-line notices from the platform layer to the user (a settings folder not used, a runtime folder
// taken by someone else). They never go to a job's output: by default they go to standard error, and
// a program that keeps its own log installs a sink.
#pragma once

#include <string_view>

namespace qv::posix {

using NoticeSink = void (*)(std::string_view line);

// Installs sink (null: back to standard error) and returns the one it replaces.
NoticeSink setNoticeSink(NoticeSink sink);
// Writes "quorvel: <line>" with a line end through the installed sink.
void notice(std::string_view line);

}  // namespace qv::posix

// Where core code sends the lines it reports (symmetry warnings, tables, orbital labels). The core
// never writes to a unit or a stream itself: the back-end run time installs a sink that does, and
// with none installed the lines are dropped.
#pragma once

#include <string_view>

namespace qv::text {

enum class LineChannel {
  Message,  // a message line (no newline): the run time's message printer adds the line end
  Record,   // a formatted output record on the job output, written as it stands
};

using LineSink = void (*)(LineChannel channel, std::string_view line);

// Installs sink (null: drop lines) and returns the one it replaces.
LineSink setLineSink(LineSink sink);
LineSink lineSink();
void emitLine(LineChannel channel, std::string_view line);

}  // namespace qv::text

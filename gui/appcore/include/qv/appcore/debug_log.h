// The application's debug log: the file the preference FEXactionDebug names, lines
// "[FE <pid>]<time>: <text>". Nothing is written while no log is open.
#pragma once

#include <string>

namespace qv::appcore {

// Opens (appending, creating with mode 0600, never through a link) the log and writes the start
// lines: "---QuorvelFE started---" and the effective user. 0 or an errno value.
int openDebugLog(const std::string& path);
void closeDebugLog();
bool debugLogOpen();
// One line; the text's own line end, if any, is kept as the line's end.
void log_msg(const std::string& text);

}  // namespace qv::appcore

// The print-instructions button's console file and the message-port transport, which this
// platform does not have. Qt-free.
#pragma once

#include <string>

namespace qv::calc {

// Appends "<date>: molecule <name>\n" and the command list to QuorvelConsole.txt in the
// per-user runtime directory: created 0600, a link there is refused, and a file that is not a
// regular file of ours is not written. path (may be null) gets the file's path. 0 or an errno.
int AppendToConsole(const std::string& date, const std::string& moleculeName, const std::string& commandList,
                    std::string* path = nullptr);

// Transactions to a named message port: no such ports exist here, so nothing is sent and the
// answer is 610 (no port by that name). The waiting form clears the reply.
int SendXactionToPortNoWait(const char* portName, const char* verb, const void* payload, int length);
int SendXactionToPortWait(const char* portName, const char* verb, const void* payload, int length,
                          std::string* reply);

}  // namespace qv::calc

// Job monitor records: the 62-character record key, the NAME="value" fields that follow it, the
// escaping every writer of a value uses, and the routines that locate, read and list the monitor
// database (one record per line). Shared by the monitor, the runners and the application.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::jobs {

inline constexpr size_t kMonitorKeyLength = 62;
// Longest record line, its "\n" not counted.
inline constexpr size_t kMonitorMaxLine = 16383;
// Length of the run prefix (user, host, list runner, list field and ":") that DELBLK takes.
inline constexpr size_t kMonitorRunPrefixLength = 43;
// Position of the list runner's process id (8 hexadecimal digits) in a key.
inline constexpr size_t kMonitorRunnerField = 30;

// "%-15.15s%-15.15s%08x0001:%04d:%04d:%04d:%04d": user, host "127.0.0.1", list runner and the
// molecule, step, sub-job and level numbers (0 to 9999).
std::string MakeMonitorRecordKey(std::string_view user, pid_t listRunner, int molecule, int step,
                                 int subJob, int level = 0);
// A key of that shape: hexadecimal runner field, decimal number fields, colons in place.
bool IsMonitorRecordKey(std::string_view key);

// Escapes a value for the inside of a quoted field: a double quote becomes \" ; a backslash that
// already pairs with a backslash or a double quote is copied with it; any other backslash is
// doubled. Escaping an escaped text changes nothing.
std::string MakeEscapedQuotedString(std::string_view text);

// Reads a field name from pos up to "=" (or the end): a double quote first gives an empty name, a
// later one "_"; \" gives a double quote; trailing blanks, tabs and newlines are cut. Returns the
// position of the "=" (or the end).
size_t ReadMonitorNameToken(std::string_view text, size_t pos, std::string& name);
// Reads a value at pos (just after "="): a quoted value to the next unescaped double quote (\"
// gives a double quote, \\ stays as the pair, other backslashes are kept), or a bare word of
// letters, digits and "_" starting with a letter. false for anything else or an unclosed quote,
// with pos left on the offending character; else pos moves past the value.
bool ReadMonitorValueToken(std::string_view text, size_t& pos, std::string& value);

struct MonitorField {
  std::string name;
  std::string value;  // as read: unescaped quotes, backslash pairs kept
};
// Reads every field of text (a record line after its key, without the "\n"). false when a name is
// empty or unterminated or a value is malformed; fields then holds those read before it.
bool ParseMonitorFields(std::string_view text, std::vector<MonitorField>& fields);
// NAME="escaped value".
std::string ComposeMonitorField(std::string_view name, std::string_view value);
// A time value "<seconds>~<microseconds>" (or "<seconds>"), digits only; the microseconds may
// exceed a second and are carried. false when malformed.
bool ParseMonitorTime(std::string_view value, int64_t& seconds, int64_t& micros);
std::string FormatMonitorTime(int64_t seconds, int64_t micros);

// The database path: the per-user runtime directory followed by "/QUORVEL_Monitor_DB". 0, or the
// runtime directory's status with "err <status> getting mondb path\n" in path.
int get_mon_db(std::string& path);
// The whole content of an open database (read from its start). 0; the fstat errno; 605 no memory;
// 603 fewer bytes than its size (text then empty).
int inhale_mon_db(int fd, std::string& text);
// The next record at cursor (a NUL-terminated text) without its "\n", cursor moved past the
// newline: its length, or -1 when the text ended before a newline (line then holds the rest).
int next_monbuf_rec(const char*& cursor, std::string& line);
// "dumping current db...\n", the database and "<<END>>\n" on standard output, or
// "couldn't dump- inhale_mondb returned %d\n". The caller holds the lock.
void dump_db_to_stdout(int fd);

}  // namespace qv::jobs

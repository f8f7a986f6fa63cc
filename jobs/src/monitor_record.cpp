/*
 * Builds and reads the text forms of monitor records: fixed-width keys, quoted fields, and times
 * as seconds~microseconds. It also locates the database file, loads it whole and splits text into
 * lines. ComposeMonitorField and ParseMonitorFields depend on the same escaping rules, so a change
 * on one side must be matched on the other.
 */
#include "qv/jobs/monitor_record.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>

#include "qv/jobs/list_package.h"

namespace qv::jobs {

namespace {

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// The columns are fixed: 15 for the user, 15 for the address, 8 hex digits, "0001", then four
// groups of a colon and 4 digits, 62 characters in total. Process 4660 gives "00001234". The
// remainder keeps a group at four digits: molecule 12345 becomes 2345. IsMonitorRecordKey tests
// these same positions.
std::string MakeMonitorRecordKey(std::string_view user, pid_t listRunner, int molecule, int step,
                                 int subJob, int level) {
  char buf[80];
  const std::string u(user.substr(0, 15));
  std::snprintf(buf, sizeof buf, "%-15.15s%-15.15s%08x0001:%04d:%04d:%04d:%04d", u.c_str(),
                "127.0.0.1", static_cast<unsigned>(listRunner), molecule % 10000, step % 10000,
                subJob % 10000, level % 10000);
  return buf;
}

bool IsMonitorRecordKey(std::string_view key) {
  // Longer text passes if it starts with a key; what follows the key isn't looked at.
  if (key.size() < kMonitorKeyLength) return false;
  for (size_t i = 0; i < 30; ++i)
    if (static_cast<unsigned char>(key[i]) < 0x20 || key[i] == 0x7f) return false;
  for (size_t i = 30; i < 38; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(key[i]))) return false;
  if (!isDigits(key.substr(38, 4))) return false;
  for (size_t p = 42; p < kMonitorKeyLength; p += 5)
    if (key[p] != ':' || !isDigits(key.substr(p + 1, 4))) return false;
  return true;
}

std::string MakeEscapedQuotedString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      // A pair that is already escaped is copied as it stands, so escaping twice changes nothing:
      // C:\dir becomes C:\\dir and stays so.
      if (i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
        out += c;
        out += text[++i];
      } else {
        out += "\\\\";
      }
    } else {
      out += c;
    }
  }
  return out;
}

// Returns the position of the "=" or the end of the text. A quote at the start yields an empty
// name, which ParseMonitorFields refuses; an unescaped quote further on becomes an underscore, so
// a"b is read as a_b.
size_t ReadMonitorNameToken(std::string_view text, size_t pos, std::string& name) {
  name.clear();
  if (pos < text.size() && text[pos] == '"') return pos;
  while (pos < text.size() && text[pos] != '=') {
    const char c = text[pos];
    if (c == '\\' && pos + 1 < text.size() && text[pos + 1] == '"') {
      name += '"';
      pos += 2;
      continue;
    }
    name += c == '"' ? '_' : c;
    ++pos;
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n'))
    name.pop_back();
  return pos;
}

// pos moves past the value on success and is left alone on failure. An unquoted value must begin
// with a letter, so x=5 is refused while x="5" is read.
bool ReadMonitorValueToken(std::string_view text, size_t& pos, std::string& value) {
  value.clear();
  if (pos >= text.size()) return false;
  const char first = text[pos];
  if (first == '"') {
    size_t p = pos + 1;
    while (p < text.size()) {
      const char c = text[p];
      if (c == '"') {
        pos = p + 1;
        return true;
      }
      if (c == '\\' && p + 1 < text.size() && (text[p + 1] == '"' || text[p + 1] == '\\')) {
        // \" is a quote; \\ stays a pair, so a value ending in a backslash still closes.
        if (text[p + 1] == '"') {
          value += '"';
        } else {
          value += "\\\\";
        }
        p += 2;
        continue;
      }
      value += c;
      ++p;
    }
    value.clear();
    return false;
  }
  if (std::isalpha(static_cast<unsigned char>(first))) {
    size_t p = pos;
    while (p < text.size() && (std::isalnum(static_cast<unsigned char>(text[p])) || text[p] == '_'))
      value += text[p++];
    pos = p;
    return true;
  }
  return false;
}

// The next name starts right after the previous value: A="1"B=x gives A as 1 and B as x. On false,
// fields still contains the ones read so far.
bool ParseMonitorFields(std::string_view text, std::vector<MonitorField>& fields) {
  fields.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    MonitorField f;
    pos = ReadMonitorNameToken(text, pos, f.name);
    if (f.name.empty() || pos >= text.size()) return false;
    ++pos;  // the "="
    if (!ReadMonitorValueToken(text, pos, f.value)) return false;
    fields.push_back(std::move(f));
  }
  return true;
}

std::string ComposeMonitorField(std::string_view name, std::string_view value) {
  std::string out(name);
  out += "=\"";
  out += MakeEscapedQuotedString(value);
  out += '"';
  return out;
}

bool ParseMonitorTime(std::string_view value, int64_t& seconds, int64_t& micros) {
  const size_t tilde = value.find('~');
  const std::string_view s = value.substr(0, tilde);
  const std::string_view u = tilde == std::string_view::npos ? std::string_view("0") : value.substr(tilde + 1);
  // The limit of 12 digits keeps both numbers within the range of stoll, which would throw
  // otherwise.
  if (!isDigits(s) || !isDigits(u) || s.size() > 12 || u.size() > 12) return false;
  seconds = std::stoll(std::string(s));
  micros = std::stoll(std::string(u));
  // Whole seconds in the second part are carried over: "5~2500000" gives 7 and 500000.
  seconds += micros / 1000000;
  micros %= 1000000;
  return true;
}

std::string FormatMonitorTime(int64_t seconds, int64_t micros) {
  return std::to_string(seconds) + "~" + std::to_string(micros);
}

int get_mon_db(std::string& path) {
  std::string dir;
  const int rc = GetHostParamsPath(dir);
  if (rc != 0) {
    // On failure path contains an error text, so the result must be tested before path is used.
    path = "err " + std::to_string(rc) + " getting mondb path\n";
    return rc;
  }
  path = dir + "/QUORVEL_Monitor_DB";
  return 0;
}

int inhale_mon_db(int fd, std::string& text) {
  text.clear();
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  try {
    text.resize(static_cast<size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return 605;
  }
  size_t got = 0;
  while (got < text.size()) {
    // pread leaves the file offset of fd unchanged. A file that shrinks after fstat ends in 603
    // with empty text.
    const ssize_t r = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (got < text.size()) {
    text.clear();
    return 603;
  }
  return 0;
}

// The cursor must point into zero-terminated text. 0 means an empty line and -1 the end, where
// line may still contain an unfinished last line: "ab\ncd" gives 2 with ab, then -1 with cd.
int next_monbuf_rec(const char*& cursor, std::string& line) {
  line.clear();
  const char* p = cursor;
  while (*p && *p != '\n') ++p;
  line.assign(cursor, static_cast<size_t>(p - cursor));
  if (*p != '\n') {
    cursor = p;
    return -1;
  }
  cursor = p + 1;
  return static_cast<int>(line.size());
}

void dump_db_to_stdout(int fd) {
  std::string text;
  const int rc = inhale_mon_db(fd, text);
  if (rc != 0) {
    std::printf("couldn't dump- inhale_mondb returned %d\n", rc);
    return;
  }
  std::printf("dumping current db...\n");
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::printf("<<END>>\n");
  std::fflush(stdout);
}

}  // namespace qv::jobs

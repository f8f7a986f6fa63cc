/*
 * Holds the job records as text lines in memory and mirrors them in one file that is replaced as a
 * whole. Each changing operation checks its payload, edits lines_, sets dirty_ and returns a reply
 * with the flags changed and notify; the file stays as it was until the caller runs commit(). If
 * that fails, rollback() rebuilds the lines from committed_, the records last read or written.
 * open() has to run first, as it sets the path and loads the records. A file that does not exist
 * is a valid state: exists_ is then false, and addBlock is the one operation that leaves it.
 */
#include "qv/monitor/monitor_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <set>
#include <unordered_set>

#include "qv/jobs/monitor_record.h"
#include "qv/posix/posix.h"
#include "qv/posix/process.h"

using qv::jobs::FormatMonitorTime;
using qv::jobs::IsMonitorRecordKey;
using qv::jobs::MakeEscapedQuotedString;
using qv::jobs::MonitorField;
using qv::jobs::ParseMonitorFields;
using qv::jobs::ParseMonitorTime;
using qv::jobs::inhale_mon_db;
using qv::jobs::kMonitorKeyLength;
using qv::jobs::kMonitorMaxLine;
using qv::jobs::kMonitorRunPrefixLength;
using qv::jobs::kMonitorRunnerField;
using qv::jobs::ComposeMonitorField;

namespace qv::monitor {

namespace {

// Too many fields refuse the whole payload, while longer names, values and closing states are cut
// to these lengths without an error.
constexpr size_t kMaxFields = 10;
constexpr size_t kMaxNameLength = 10;
constexpr size_t kMaxValueLength = 132;
constexpr size_t kMaxStateLength = 15;
// CPU totals are kept to the 12 digits a time field may have: they stop there, never wrap.
constexpr int64_t kMaxCpuSeconds = 999999999999;
// The runner program whose records CHK_DB keeps.
constexpr const char* kListRunnerProgram = "Batchwell";

// %BAD_HDSZ answers a key or prefix part of the wrong length and %BAD_TOK content that was
// refused; an empty delete payload counts as the latter.
const char kSuccess[] = "%SUCCESS\n";
const char kBadHeaderSize[] = "%BAD_HDSZ\n";
const char kBadToken[] = "%BAD_TOK\n";
const char kRecordNotFound[] = "%REC_NFND\n";
const char kPidNotFound[] = "%PID_NFND\n";

// xactErr(602) gives "%XACT_ERR|602\n". Here 602 answers a change and 601 a read while exists_ is
// false.
std::string xactErr(int code) { return "%XACT_ERR|" + std::to_string(code) + "\n"; }

DbResult reply(std::string text) {
  DbResult r;
  r.reply = std::move(text);
  return r;
}

// Success after the records were changed: the file is to be written and the watchers told.
DbResult changedReply() {
  DbResult r = reply(kSuccess);
  r.changed = r.notify = true;
  return r;
}

// A record line split into its key and fields; false when it is not a whole record.
bool splitRecord(std::string_view line, std::string& key, std::vector<MonitorField>& fields) {
  if (line.size() < kMonitorKeyLength || line.size() > kMonitorMaxLine) return false;
  if (!IsMonitorRecordKey(line.substr(0, kMonitorKeyLength))) return false;
  for (char c : line)
    if (c == '\n' || c == '\0') return false;
  key.assign(line.substr(0, kMonitorKeyLength));
  return ParseMonitorFields(line.substr(kMonitorKeyLength), fields);
}

// Key and fields, dropping fields from the end that would pass the longest line.
std::string composeRecord(const std::string& key, const std::vector<MonitorField>& fields) {
  // The loop stops at the first field that does not fit instead of trying shorter ones behind it,
  // so a record keeps an unbroken run of its leading fields and never half a field.
  std::string line = key;
  for (const MonitorField& f : fields) {
    const std::string text = ComposeMonitorField(f.name, f.value);
    if (line.size() + text.size() > kMonitorMaxLine) break;
    line += text;
  }
  return line;
}

// The fields of a record-addressed payload: key, fields, and the final "\n". Empty key and false
// when the fields do not parse or the key is malformed.
bool payloadFields(std::string_view payload, std::string& key, std::vector<MonitorField>& fields) {
  // back() needs at least one byte, so each caller first checks that the payload is longer than a
  // key.
  if (payload.back() != '\n') return false;
  key.assign(payload.substr(0, kMonitorKeyLength));
  if (!IsMonitorRecordKey(key)) return false;
  return ParseMonitorFields(payload.substr(kMonitorKeyLength, payload.size() - kMonitorKeyLength - 1),
                            fields);
}

// The key itself and its ancestors: trailing number fields set to "0000", list record first.
std::vector<std::string> keyAndAncestors(const std::string& key) {
  // These are the offsets of the four number fields at the end of a key. For "0002:0001:0000:0000"
  // last becomes 2, and the result is the key with all four zeroed, then "0002:0000:0000:0000",
  // then the key itself. A zero between two set fields yields the same ancestor twice, which
  // addCpu removes by putting the keys in a set.
  static const size_t fieldPos[] = {43, 48, 53, 58};
  int last = 0;
  for (int k = 0; k < 4; ++k)
    if (key.compare(fieldPos[k], 4, "0000") != 0) last = k + 1;
  std::vector<std::string> keys;
  for (int k = 0; k <= last; ++k) {
    std::string a = key;
    for (int j = k; j < 4; ++j) a.replace(fieldPos[j], 4, "0000");
    keys.push_back(a);
  }
  return keys;
}

// A field written back into a record line must not end that line early.
bool fitsOneLine(const MonitorField& f) {
  for (const std::string* t : {&f.name, &f.value})
    for (char c : *t)
      if (c == '\n' || c == '\r' || c == '\0') return false;
  return true;
}

// The used mark belongs to one pass over one record; applyEntries works on its own copy of the
// entries, so the next record starts with fresh marks.
struct Entry {
  std::string name;
  std::string value;
  bool used = false;
};

// UPDFLD and AMFCPU fields: 1 to 10, names cut to 10 characters, values to 132 once escaped. A
// field named PID must name a process that exists (0 names none). Empty reply when accepted.
std::string readEntries(std::string_view payload, std::vector<Entry>& entries, std::string* pid) {
  std::string key;
  std::vector<MonitorField> fields;
  if (!payloadFields(payload, key, fields) || fields.empty() || fields.size() > kMaxFields)
    return kBadToken;
  for (MonitorField& f : fields) {
    if (!fitsOneLine(f)) return kBadToken;
    Entry e;
    e.name = f.name.substr(0, kMaxNameLength);
    e.value = MakeEscapedQuotedString(f.value).substr(0, kMaxValueLength);
    if (e.name == "PID") {
      // Digits and length are checked before std::stoll, so it can neither fail to parse nor
      // overflow. "12a" is a bad token, while "4294967296" passes here and is then answered with
      // %PID_NFND, being above the largest pid.
      if (e.value.empty() || e.value.find_first_not_of("0123456789") != std::string::npos ||
          e.value.size() > 10)
        return kBadToken;
      const long long p = std::stoll(e.value);
      if (p != 0 && (p > 0x7fffffffLL || !qv::posix::processAlive(static_cast<pid_t>(p))))
        return kPidNotFound;
      if (pid) *pid = e.value;
    }
    entries.push_back(std::move(e));
  }
  return {};
}

// A record's fields with the entries applied: an entry replaces the value of the first field of
// exactly its name; entries left over are appended in their order.
std::vector<MonitorField> applyEntries(const std::vector<MonitorField>& fields,
                                       std::vector<Entry> entries, const std::string* dropParent) {
  // With fields A=1, B=2 and entries B=5, C=7 the result is A=1, B=5, C=7. Of two entries with the
  // same name, the first takes the first such field and the second takes the next one, or is
  // appended.
  std::vector<MonitorField> out;
  for (const MonitorField& f : fields) {
    // Drops a parent field that names the very process the entries report as PID; amendCpu is the
    // caller that asks for this.
    if (dropParent && f.name == "PARPID" && f.value == *dropParent) continue;
    MonitorField g = f;
    for (Entry& e : entries)
      if (!e.used && e.name == f.name) {
        g.value = e.value;
        e.used = true;
        break;
      }
    out.push_back(std::move(g));
  }
  for (const Entry& e : entries)
    if (!e.used) out.push_back({e.name, e.value});
  return out;
}

// Every whole record of the key rewritten with the fields rewrite makes of its own; false when no
// record has the key.
template <class Rewrite>
bool rewriteRecords(std::vector<std::string>& lines, const std::string& key, Rewrite rewrite) {
  bool found = false;
  std::string k;
  std::vector<MonitorField> old;
  for (std::string& line : lines) {
    // A line with the right key that does not split into a whole record is left untouched and does
    // not count as found.
    if (line.compare(0, kMonitorKeyLength, key) != 0 || !splitRecord(line, k, old)) continue;
    line = composeRecord(k, rewrite(old));
    found = true;
  }
  return found;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) break;  // a line without its newline is not whole
    lines.emplace_back(text, start, nl - start);
    start = nl + 1;
  }
  return lines;
}

}  // namespace

// Returns 0, an errno value or kNotARegularFile. The leftover temporary of an interrupted commit()
// is removed first, since it never became the database.
int MonitorDb::open(const std::string& path) {
  path_ = path;
  ::unlink((path + ".new").c_str());
  // Opened without waiting for a writer; only a regular file is read.
  const int fd = qv::posix::openNoFollow(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    // A missing file is no error: the database starts as not existing, and the first addBlock
    // brings it into being.
    if (errno != ENOENT) return errno;
    exists_ = committedExists_ = false;
    return 0;
  }
  struct stat st {};
  // O_NONBLOCK was needed just for the open, which would otherwise hang on a pipe without a
  // writer; the flags are cleared again before reading.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    const int e = errno;
    const bool regular = S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? e : kNotARegularFile;
  }
  std::string text;
  const int rc = inhale_mon_db(fd, text);
  ::close(fd);
  // The reader has codes of its own beside errno values. They are mapped to errno here because the
  // server turns the result into text with strerror.
  if (rc != 0) return rc == 603 ? EIO : rc == 605 ? ENOMEM : rc;
  lines_.clear();
  std::string key;
  std::vector<MonitorField> fields;
  for (std::string& line : splitLines(text))
    if (splitRecord(line, key, fields)) lines_.push_back(std::move(line));
  exists_ = committedExists_ = true;
  committed_ = content();
  // The kept lines differ from the file's text when broken lines were dropped or the last newline
  // was missing. Being dirty then makes the next commit() write the cleaned form.
  dirty_ = committed_ != text;
  return 0;
}

// This is the exact text of the file, so commit() writes it and getBlock() sends it unchanged.
// Every line gets its newline, the last one included, because splitLines ignores a line without
// one.
std::string MonitorDb::content() const {
  std::string text;
  size_t n = 0;
  for (const auto& l : lines_) n += l.size() + 1;
  text.reserve(n);
  for (const auto& l : lines_) {
    text += l;
    text += '\n';
  }
  return text;
}

// Writes a temporary beside the file and renames it over the old one, so a reader sees either the
// old records or the new ones, never a part. On failure it returns the errno value and leaves
// dirty_ and committed_ alone, so the caller can still choose rollback().
int MonitorDb::commit() {
  if (!dirty_) return 0;
  const std::string text = content();
  const std::string tmp = path_ + ".new";
  ::unlink(tmp.c_str());
  const int fd = qv::posix::openNoFollow(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno;
  size_t off = 0;
  int rc = 0;
  // A write may take only part of the text, so the offset moves on by what was taken. A write of 0
  // bytes is treated as EIO, as it would otherwise loop forever.
  while (off < text.size()) {
    const ssize_t w = ::write(fd, text.data() + off, text.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      rc = w < 0 ? errno : EIO;
      break;
    }
    off += static_cast<size_t>(w);
  }
  // Some file systems report a failed write only at close, so that error also stops the rename; an
  // earlier error is kept as the one to return.
  if (::close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && ::rename(tmp.c_str(), path_.c_str()) != 0) rc = errno;
  if (rc != 0) {
    ::unlink(tmp.c_str());
    return rc;
  }
  committed_ = text;
  committedExists_ = true;
  dirty_ = false;
  return 0;
}

// Undoes every change since the last successful commit(), not just the latest one. exists_ goes
// back as well, so a database that a failed first addBlock created is gone again.
void MonitorDb::rollback() {
  lines_ = splitLines(committed_);
  exists_ = committedExists_;
  dirty_ = false;
}

// Adds all records of the block or none: lines_ is not touched until each line has been parsed and
// each key checked.
DbResult MonitorDb::addBlock(std::string_view payload) {
  if (payload.empty()) return reply(kSuccess);
  if (payload.back() != '\n') return reply(kBadToken);
  std::vector<std::string> add;
  std::string key;
  std::vector<MonitorField> fields;
  size_t start = 0;
  while (start < payload.size()) {
    // The final newline was checked above, so find() always succeeds here. An empty line in the
    // block is refused by splitRecord as shorter than a key.
    const size_t nl = payload.find('\n', start);
    const std::string_view line = payload.substr(start, nl - start);
    if (!splitRecord(line, key, fields)) return reply(kBadToken);
    add.emplace_back(line);
    start = nl + 1;
  }
  // Every record has a key of its own. A block the records already hold line for line is a sender's
  // retry and changes nothing; any other repeated key is refused.
  std::unordered_set<std::string_view> have;
  // The set of keys holds views into lines_, so it must not be used once records are appended
  // below.
  std::unordered_set<std::string> whole;
  for (const std::string& l : lines_) have.insert(std::string_view(l).substr(0, kMonitorKeyLength)), whole.insert(l);
  bool retry = true;
  std::unordered_set<std::string_view> adding;
  for (const std::string& l : add) {
    const std::string_view k = std::string_view(l).substr(0, kMonitorKeyLength);
    // retry stays true only while each line is already held in full. If a block repeats record A
    // and brings a new B, retry ends false and A's key is then found taken, so the block is
    // refused and B is not added either.
    retry = retry && whole.count(l) != 0;
    if (!adding.insert(k).second) return reply(kBadToken);
  }
  if (retry) return reply(kSuccess);
  for (const std::string& l : add)
    if (have.count(std::string_view(l).substr(0, kMonitorKeyLength))) return reply(kBadToken);
  for (auto& l : add) lines_.push_back(std::move(l));
  exists_ = true;
  dirty_ = true;
  return changedReply();
}

// Removes the records whose text, from the start or from the runner field, begins with the payload
// less its last byte. A prefix longer than the run prefix narrows the delete to fewer records of
// that run.
DbResult MonitorDb::deleteBlock(std::string_view payload, bool fromRunnerField) {
  if (payload.empty()) return reply(kBadToken);
  const std::string_view prefix = payload.substr(0, payload.size() - 1);
  // A delete names one run (its whole run prefix) or one list runner (its 8 hexadecimal digits):
  // a shorter prefix would take the records of every run with it.
  if (fromRunnerField) {
    if (prefix.size() != 8) return reply(kBadHeaderSize);
    for (char c : prefix)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return reply(kBadToken);
  } else {
    // The run prefix is tested by completing it with four zero number fields and asking whether
    // that makes a valid key.
    if (prefix.size() < kMonitorRunPrefixLength) return reply(kBadHeaderSize);
    std::string probe(prefix.substr(0, kMonitorRunPrefixLength));
    probe += "0000:0000:0000:0000";
    if (!IsMonitorRecordKey(probe)) return reply(kBadToken);
  }
  if (!exists_) return reply(xactErr(602));
  const size_t before = lines_.size();
  std::erase_if(lines_, [&](const std::string& l) {
    const std::string_view s =
        fromRunnerField ? std::string_view(l).substr(std::min(l.size(), kMonitorRunnerField)) : std::string_view(l);
    return s.substr(0, prefix.size()) == prefix;
  });
  DbResult r = reply(kSuccess);
  // Success is answered even when nothing matched. In that case watchers are still notified, but
  // the file needs no write and the reply need not wait for one.
  r.changed = lines_.size() != before;
  r.notify = true;
  dirty_ = dirty_ || r.changed;
  return r;
}

// Adds the time to the CPU field of the record and of each ancestor present; absent ancestors are
// skipped. The field is taken out and appended again, so it ends up last in the record. A CPU
// value that does not parse counts as zero.
void MonitorDb::addCpu(const std::string& key, int64_t seconds, int64_t micros) {
  const std::vector<std::string> keys = keyAndAncestors(key);
  const std::set<std::string> wanted(keys.begin(), keys.end());
  std::string k;
  std::vector<MonitorField> fields;
  for (std::string& line : lines_) {
    if (line.size() < kMonitorKeyLength || !wanted.count(line.substr(0, kMonitorKeyLength))) continue;
    if (!splitRecord(line, k, fields)) continue;
    int64_t s = 0, u = 0;
    std::vector<MonitorField> kept;
    for (auto& f : fields) {
      if (f.name == "CPU") {
        int64_t fs = 0, fu = 0;
        if (ParseMonitorTime(f.value, fs, fu)) s = fs, u = fu;
      } else {
        kept.push_back(std::move(f));
      }
    }
    // Carries whole seconds out of the microseconds: 5 s 700000 plus 2 s 600000 gives u = 1300000,
    // so s becomes 8 and u 300000.
    u += micros;
    s += seconds + u / 1000000;
    u %= 1000000;
    if (s > kMaxCpuSeconds) s = kMaxCpuSeconds, u = 999999;
    kept.push_back({"CPU", FormatMonitorTime(s, u)});
    line = composeRecord(k, kept);
    dirty_ = true;
  }
}

DbResult MonitorDb::accumulateCpu(std::string_view payload) {
  if (payload.size() < kMonitorKeyLength + 1) return reply(kBadHeaderSize);
  std::string key;
  std::vector<MonitorField> fields;
  int64_t s = 0, u = 0;
  if (!payloadFields(payload, key, fields) || fields.size() != 1 || fields[0].name != "CPU" ||
      !ParseMonitorTime(fields[0].value, s, u))
    return reply(kBadToken);
  if (!exists_) return reply(xactErr(602));
  // addCpu reports a match only through dirty_, so the flag is cleared to see whether this call
  // changed a record, then merged with its old value so that an earlier uncommitted change is not
  // forgotten.
  const bool wasDirty = dirty_;
  dirty_ = false;
  addCpu(key, s, u);
  DbResult r = reply(kSuccess);
  r.changed = r.notify = dirty_;
  dirty_ = dirty_ || wasDirty;
  return r;
}

// Accepts JSTAT, which is required, and WEND; any other field refuses the payload. All checks come
// before the records are touched.
DbResult MonitorDb::closeJob(std::string_view payload) {
  if (payload.size() < kMonitorKeyLength + 1) return reply(kBadHeaderSize);
  std::string key;
  std::vector<MonitorField> fields;
  if (!payloadFields(payload, key, fields)) return reply(kBadToken);
  std::string state;
  bool haveState = false;
  int64_t s = 0, u = 0;
  for (const auto& f : fields) {
    if (!fitsOneLine(f)) return reply(kBadToken);
    if (f.name == "JSTAT") {
      state = MakeEscapedQuotedString(f.value).substr(0, kMaxStateLength);
      haveState = true;
    } else if (f.name == "WEND") {
      if (!ParseMonitorTime(f.value, s, u)) return reply(kBadToken);
    } else {
      return reply(kBadToken);
    }
  }
  if (!haveState) return reply(kBadToken);
  if (!exists_) return reply(xactErr(602));
  // A missing or zero end time means now.
  if (s == 0 && u == 0) {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    s = tv.tv_sec;
    u = tv.tv_usec;
  }
  const bool found = rewriteRecords(lines_, key, [&](std::vector<MonitorField>& old) {
    std::vector<MonitorField> kept;
    // The old PID goes as well and is not replaced, so a closed record names no process any more.
    for (auto& f : old)
      if (f.name != "PID" && f.name != "JSTAT" && f.name != "WEND") kept.push_back(std::move(f));
    kept.push_back({"JSTAT", state});
    kept.push_back({"WEND", FormatMonitorTime(s, u)});
    return kept;
  });
  if (!found) return reply(kRecordNotFound);
  dirty_ = true;
  return changedReply();
}

// An unknown key answers %REC_NFND and leaves the records clean; otherwise every record with the
// key gets the same entries.
DbResult MonitorDb::updateFields(std::string_view payload) {
  if (payload.size() < kMonitorKeyLength + 1) return reply(kBadHeaderSize);
  std::vector<Entry> entries;
  if (std::string bad = readEntries(payload, entries, nullptr); !bad.empty()) return reply(bad);
  if (!exists_) return reply(xactErr(602));
  const std::string key(payload.substr(0, kMonitorKeyLength));
  const bool found = rewriteRecords(lines_, key, [&](const std::vector<MonitorField>& old) {
    return applyEntries(old, entries, nullptr);
  });
  if (!found) return reply(kRecordNotFound);
  dirty_ = true;
  return changedReply();
}

// Updates the fields of the first record with the key and books the growth of its SUBCPU total as
// CPU time on that record and its ancestors. The sender reports running totals, not increments, so
// the old total must be read before the record is rewritten.
DbResult MonitorDb::amendCpu(std::string_view payload) {
  if (payload.size() < kMonitorKeyLength + 1) return reply(kBadHeaderSize);
  std::vector<Entry> entries;
  std::string pid;
  if (std::string bad = readEntries(payload, entries, &pid); !bad.empty()) return reply(bad);
  if (!exists_) return reply(xactErr(602));
  const std::string key(payload.substr(0, kMonitorKeyLength));
  std::string* line = nullptr;
  for (std::string& l : lines_)
    if (l.compare(0, kMonitorKeyLength, key) == 0) {
      line = &l;
      break;
    }
  if (!line) return reply(kRecordNotFound);
  // The reported total is checked before anything is rewritten.
  int64_t newS = 0, newU = 0;
  bool haveTotal = false;
  for (const Entry& e : entries)
    if (e.name == "SUBCPU") haveTotal = ParseMonitorTime(e.value, newS, newU);
  if (!haveTotal || (newS < 1 && newU < 1)) return reply(kBadToken);
  std::string k;
  std::vector<MonitorField> old;
  if (!splitRecord(*line, k, old)) return reply(kBadToken);
  int64_t oldS = 0, oldU = 0;
  // A record without a readable SUBCPU counts as zero, so the first report is booked in full.
  for (const auto& f : old)
    if (f.name == "SUBCPU") {
      if (!ParseMonitorTime(f.value, oldS, oldU)) oldS = oldU = 0;
      break;
    }
  *line = composeRecord(k, applyEntries(old, entries, pid.empty() ? nullptr : &pid));
  dirty_ = true;
  // From 3 s 800000 to 5 s 200000 the differences are ds = 2 and du = -600000; borrowing a second
  // gives 1 s 400000. A total lower than the old one leaves ds negative: the new SUBCPU is stored,
  // but no CPU time is taken back.
  int64_t ds = newS - oldS, du = newU - oldU;
  if (du < 0) {
    du += 1000000;
    ds -= 1;
  }
  if (ds >= 0) addCpu(key, ds, du);
  return changedReply();
}

// Drops the records whose runner is no longer a live process of the expected program. Without the
// process file system every runner would look dead, so that case is refused before anything is
// removed.
DbResult MonitorDb::checkRunners() {
  if (!qv::posix::procAvailable()) return reply(xactErr(608));
  if (!exists_) return reply(xactErr(602));
  const size_t before = lines_.size();
  // Neighbouring records often share a runner, so the last answer is reused until the field
  // changes. No field equals the empty start value, so the first record is always looked up.
  std::string lastField;
  bool lastAlive = true;
  std::erase_if(lines_, [&](const std::string& l) {
    const std::string field = l.substr(kMonitorRunnerField, 8);
    if (field != lastField) {
      lastField = field;
      // The field holds the pid as 8 hexadecimal digits: "00001a2b" is 6699. Zero and values
      // beyond the largest pid count as dead without a lookup.
      const unsigned long pid = std::stoul(field, nullptr, 16);
      lastAlive = pid > 0 && pid <= 0x7fffffffUL &&
                  qv::posix::isUsersProgram(static_cast<pid_t>(pid), kListRunnerProgram);
    }
    return !lastAlive;
  });
  DbResult r = reply(kSuccess);
  r.changed = r.notify = lines_.size() != before;
  dirty_ = dirty_ || r.changed;
  return r;
}

// A database that exists but holds no records gives an empty string, for which the server closes
// the connection without sending anything.
std::string MonitorDb::getBlock() const {
  if (!exists_) return xactErr(601);
  return content();
}

// When several records begin with the prefix, the one added last is returned. A payload of just
// its final byte leaves an empty prefix, which matches every record and so yields the last one.
std::string MonitorDb::getRecord(std::string_view payload) const {
  if (!exists_) return xactErr(601);
  if (payload.empty()) return kBadToken;
  const std::string_view prefix = payload.substr(0, payload.size() - 1);
  const std::string* last = nullptr;
  for (const auto& l : lines_)
    if (std::string_view(l).substr(0, prefix.size()) == prefix) last = &l;
  return last ? *last + "\n" : xactErr(606);
}

}  // namespace qv::monitor

// The per-process view of the domains: the file content as last read, plus the changes this
// process made since its last synchronize().
#include <mutex>
#include <unordered_map>

#include "domain_file.h"
#include "plist_xml.h"
#include "qv/prefs/prefs.h"

namespace qv::prefs {

bool Value::operator==(const Value& o) const { return v == o.v; }

namespace {

// `pending` wins over `file` in lookups. An empty optional in it marks a key to be removed, which
// is not the same as a key with no entry.
struct DomainState {
  bool loaded = false;
  Dict file;
  detail::Changes pending;
};

// Guards gDomains and the states in it. It is not recursive, so the typed getters leave the
// locking to copyValue and take none themselves.
std::mutex gMutex;
// Keyed by file path, so a changed QUORVEL_PREFS_DIR gives a fresh view.
std::unordered_map<std::string, DomainState> gDomains;

// The caller must hold gMutex for as long as it uses the pointer: adding other domains does not
// move a state, but resetCache() destroys it. Null means the domain name cannot be a file name.
DomainState* stateFor(std::string_view domain) {
  std::string path = domainPath(domain);
  if (path.empty()) return nullptr;
  DomainState& s = gDomains[path];
  if (!s.loaded) {
    if (detail::guardDirectory(prefsDirectory())) s.file = detail::readDomainFile(path).values;
    // Set even when the directory was refused or nothing could be read, so later lookups stay off
    // the disk until synchronize() or resetCache().
    s.loaded = true;
  }
  return &s;
}

}  // namespace

std::optional<Value> copyValue(std::string_view domain, std::string_view key) {
  std::lock_guard lock(gMutex);
  DomainState* s = stateFor(domain);
  if (!s) return std::nullopt;
  std::string k(key);
  // A pending removal returns its empty optional here, which hides the value the file still has.
  if (auto p = s->pending.find(k); p != s->pending.end()) return p->second;
  if (auto f = s->file.find(k); f != s->file.end()) return f->second;
  return std::nullopt;
}

bool setValue(std::string_view domain, std::string_view key, std::optional<Value> value) {
  // Checked here, where the caller can still be told (false): at synchronize() it would be too late.
  if (value && !detail::fitsNesting(*value, 1)) return false;
  std::lock_guard lock(gMutex);
  DomainState* s = stateFor(domain);
  if (!s) return false;
  // Only memory changes; a later set of the same key replaces this one before anything is written.
  s->pending.insert_or_assign(std::string(key), std::move(value));
  return true;
}

bool synchronize(std::string_view domain) {
  std::lock_guard lock(gMutex);
  DomainState* s = stateFor(domain);
  if (!s) return false;
  std::string path = domainPath(domain);
  // With nothing to write, this is a plain reload. A damaged file still counts as success; only an
  // unreadable one or a refused directory gives false.
  if (s->pending.empty()) {
    if (!detail::guardDirectory(prefsDirectory())) return false;
    detail::FileContent c = detail::readDomainFile(path);
    s->file = std::move(c.values);
    return c.state != detail::FileState::Unreadable;
  }
  auto merged = detail::mergeIntoFile(prefsDirectory(), path, s->pending);
  if (!merged) return false;  // the changes stay pending for the next attempt
  s->file = std::move(*merged);
  s->pending.clear();
  return true;
}

std::vector<std::string> keys(std::string_view domain) {
  std::lock_guard lock(gMutex);
  std::vector<std::string> out;
  DomainState* s = stateFor(domain);
  if (!s) return out;
  // Works on a copy so the cached file content stays as read. With a and b in the file, b removed
  // and c set, the result is a and c.
  Dict all = s->file;
  for (const auto& [key, value] : s->pending) {
    if (value)
      all.insert_or_assign(key, *value);
    else
      all.erase(key);
  }
  for (const auto& entry : all) out.push_back(entry.first);
  return out;
}

std::optional<std::int64_t> getInteger(std::string_view domain, std::string_view key) {
  auto v = copyValue(domain, key);
  if (!v) return std::nullopt;
  if (auto* i = std::get_if<std::int32_t>(&v->v)) return *i;
  if (auto* i = std::get_if<std::int64_t>(&v->v)) return *i;
  return std::nullopt;
}

std::optional<double> getReal(std::string_view domain, std::string_view key) {
  auto v = copyValue(domain, key);
  if (!v) return std::nullopt;
  if (auto* d = std::get_if<double>(&v->v)) return *d;
  if (auto* i = std::get_if<std::int32_t>(&v->v)) return double(*i);
  if (auto* i = std::get_if<std::int64_t>(&v->v)) {
    // Only integers a double holds exactly.
    constexpr std::int64_t kExact = std::int64_t(1) << 53;
    // 2^53 itself is returned, while 2^53 + 1 has no exact double and gives nullopt.
    if (*i >= -kExact && *i <= kExact) return double(*i);
  }
  return std::nullopt;
}

std::optional<bool> getBool(std::string_view domain, std::string_view key) {
  auto v = copyValue(domain, key);
  if (!v) return std::nullopt;
  if (auto* b = std::get_if<bool>(&v->v)) return *b;
  return std::nullopt;
}

std::optional<std::string> getString(std::string_view domain, std::string_view key) {
  auto v = copyValue(domain, key);
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&v->v)) return std::move(*s);
  return std::nullopt;
}

// Drops changes that were not synchronized along with the cached content.
void resetCache() {
  std::lock_guard lock(gMutex);
  gDomains.clear();
}

}  // namespace qv::prefs

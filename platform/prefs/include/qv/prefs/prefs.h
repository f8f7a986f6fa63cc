// Preference domains: typed key/value stores shared by every program of the suite, one
// property-list file per domain under $XDG_CONFIG_HOME/quorvel/ (default ~/.config/quorvel/;
// QUORVEL_PREFS_DIR overrides it). Values set in a process are held until synchronize(), which
// merges them into the file under a lock and replaces the file atomically, so two programs writing
// the same domain at once never leave a broken file and the last writer wins per key.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::prefs {

inline constexpr std::string_view kSuiteDomain = "com.orvanta.Quorvel";
inline constexpr std::string_view kAppDomain = "com.orvanta.QuorvelFE";
inline constexpr std::string_view kVdwRadiiDomain = "com.orvanta.VdwRadii";

struct Value;
using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;

// One typed value. "Absent" is not a Value: lookups return std::nullopt.
struct Value {
  std::variant<std::int32_t, std::int64_t, double, bool, std::string, Data, Array, Dict> v;

  Value() : v(std::int32_t{0}) {}
  template <class T>
  Value(T x) : v(std::move(x)) {}
  bool operator==(const Value& o) const;
};

// The directory holding the domain files (created on first write).
std::string prefsDirectory();
// The file of one domain.
std::string domainPath(std::string_view domain);

// Reads the value of a key: this process's pending value if any, else the file's.
std::optional<Value> copyValue(std::string_view domain, std::string_view key);
// Sets (or, with std::nullopt, removes) a key; takes effect in the file at synchronize(). false,
// with the domain unchanged, for a value nested more than 199 levels
// deep (the file could not be read back) or a domain without a file.
bool setValue(std::string_view domain, std::string_view key, std::optional<Value> value);
// Merges pending changes into the file and rereads it. false when the file could not be written.
bool synchronize(std::string_view domain);
// All keys the domain holds now.
std::vector<std::string> keys(std::string_view domain);

// Typed lookups: std::nullopt when the key is absent or holds another type (integers of either
// width convert to each other and to real when they fit).
std::optional<std::int64_t> getInteger(std::string_view domain, std::string_view key);
std::optional<double> getReal(std::string_view domain, std::string_view key);
std::optional<bool> getBool(std::string_view domain, std::string_view key);
std::optional<std::string> getString(std::string_view domain, std::string_view key);

// The job memory of every program when the suite's JobMaxMemoryMB preference is not set: a
// quarter of the machine's physical memory, at least kLeastJobMemoryMB (and at most 16383 MB, the
// most a 32-bit count of 8-byte words holds).
inline constexpr std::int32_t kLeastJobMemoryMB = 96;
std::int32_t defaultJobMemoryMB(std::int64_t physicalBytes);
std::int32_t defaultJobMemoryMB();
// The machine's physical memory in bytes (0 when the system does not say).
std::int64_t physicalMemoryBytes();

// Forgets everything cached in this process (tests, and after another program wrote).
void resetCache();

}  // namespace qv::prefs

// Where the domain files live.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "qv/prefs/prefs.h"

namespace qv::prefs {

namespace {

std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeDirectory() {
  std::string home = envValue("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// A domain becomes a file name: it must not reach outside the directory or hide as a dot file.
bool usableDomain(std::string_view domain) {
  return !domain.empty() && domain.front() != '.' &&
         domain.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::string prefsDirectory() {
  std::string dir = envValue("QUORVEL_PREFS_DIR");
  if (!dir.empty()) return dir;
  // Relative values of XDG_CONFIG_HOME are to be ignored.
  std::string config = envValue("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = homeDirectory() + "/.config";
  return config + "/quorvel";
}

std::string domainPath(std::string_view domain) {
  if (!usableDomain(domain)) return std::string();
  return prefsDirectory() + "/" + std::string(domain) + ".plist";
}

}  // namespace qv::prefs

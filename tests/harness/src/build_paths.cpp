// Locating the build and source trees and the programs in them.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "qv/e2e/e2e.h"

namespace qv::e2e {

namespace {

fs::path fromEnv(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return fs::path(v && *v ? v : fallback);
}

bool isExecutableFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

fs::path buildRoot() { return fromEnv("QV_BUILD_ROOT", QV_E2E_DEFAULT_BUILD_ROOT); }

fs::path sourceRoot() { return fromEnv("QV_SOURCE_ROOT", QV_E2E_DEFAULT_SOURCE_ROOT); }

fs::path programPath(std::string_view name) { return buildRoot() / "bin" / fs::path(name); }

fs::path backendPath(std::string_view name) {
  const fs::path support = buildRoot() / "SharedSupport";
  std::vector<fs::path> dirs;
  // The build's own back-end folder first: a folder left by an older configure may remain.
  dirs.push_back(support / QV_E2E_BACKEND_ARCH);
  utsname u{};
  if (::uname(&u) == 0) dirs.push_back(support / u.machine);
  std::vector<fs::path> others;
  std::error_code ec;
  for (fs::directory_iterator it(support, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) others.push_back(it->path());
  std::sort(others.begin(), others.end());
  dirs.insert(dirs.end(), others.begin(), others.end());
  for (const fs::path& d : dirs)
    if (fs::path p = d / fs::path(name); isExecutableFile(p)) return p;
  return {};
}

}  // namespace qv::e2e

// The parameter-file scan behind the periodic-table palette and the calculation set-up's element check.
#include "qv/builder/levels.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qv::builder {

namespace {

std::string executableDirectory() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (slash) *slash = '\0';
  return path;
}

std::unique_ptr<LevelTable> newTable() {
  std::unique_ptr<LevelTable> t(new (std::nothrow) LevelTable);
  if (t) t->fill(0);
  return t;
}

}  // namespace

std::string paramsDirectory() { return executableDirectory() + "/../SharedSupport/params"; }

int fillSETable(const std::string& directory, const char* level, int table[104]) {
  // Level names are ours (menu values and the set-up's list); nothing outside names a path here.
  const std::string path = directory + "/params." + level;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return 0;
  char line[132];
  while (std::fgets(line, sizeof line, f)) {
    const size_t len = std::strlen(line);
    if (len == sizeof line - 1 && line[len - 1] != '\n') {
      // A longer line: the rest is skipped.
      int c;
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
    }
    char word[16];
    int n = 0;
    if (std::sscanf(line, "%15s %d", word, &n) == 2 && std::strcmp(word, "atnum") == 0 && n >= 1 && n <= 102)
      table[n] = 1;
  }
  return std::fclose(f);
}

void LoadLevelElements(LevelTables& tables, const std::string& directory) {
  for (auto& t : tables.level) t.reset();
  if ((tables.level[3] = newTable())) {
    fillSETable(directory, "PM3", tables.level[3]->data());
    fillSETable(directory, "PM3D", tables.level[3]->data());
  }
  if ((tables.level[5] = newTable()))
    for (int z = 1; z <= 54; ++z) (*tables.level[5])[z] = 1;
  if ((tables.level[6] = newTable()))
    for (int z = 1; z <= 36; ++z) (*tables.level[6])[z] = 1;
}

}  // namespace qv::builder

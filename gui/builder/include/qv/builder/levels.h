// The elements a level of theory treats: the "atnum" lines of its parameter file, and the level
// tables of the periodic-table palette's menu values.
#pragma once

#include <array>
#include <memory>
#include <string>

namespace qv::builder {

using LevelTable = std::array<int, 104>;  // non-zero: the element of that atomic number is available

// Where the installation's parameter files are: the executable's ../SharedSupport/params.
std::string paramsDirectory();

// Marks in table the elements named by "atnum n" lines (1 <= n <= 102) of directory's
// params.<level>; 0 when the file cannot be opened, else the status of closing it.
int fillSETable(const std::string& directory, const char* level, int table[104]);

// The tables of menu values 0 to 6: 3 PM3 and PM3D, 5 hydrogen to xenon, 6 hydrogen to krypton;
// the others none (the element table's own marks).
struct LevelTables {
  std::unique_ptr<LevelTable> level[7];
};
// The PM3 tables from directory's parameter files.
void LoadLevelElements(LevelTables& tables, const std::string& directory);

}  // namespace qv::builder

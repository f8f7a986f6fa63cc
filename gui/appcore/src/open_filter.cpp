/*
 * Decides which files and folders an open dialog offers for the type the user has chosen. Folders
 * are split first: ordinary ones pass so that the user can enter them, while document folders are
 * judged by their contents or name. Plain files are then judged by name or extension, except for
 * Qlst, where the first line is read.
 */
#include "qv/appcore/open_filter.h"

#include "qv/appcore/file_access.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::appcore {

namespace {
// The part after the last dot; none without a dot or with only a leading one.
std::string extensionOf(const std::string& name) {
  const auto d = name.rfind('.');
  // "a.qmol" gives "qmol", while ".qmol" and "a." both give an empty string.
  return d == std::string::npos || d == 0 ? "" : name.substr(d + 1);
}
bool isFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool isDir(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
bool hasSheet(const std::string& dir) {
  // For "x/foo.qlst" this tries "x/foo.qlst/foo.qlst" first, then "x/foo.qlst/sheet".
  return fileLooksLikeSheetFile(dir + "/" + pathLastComponent(dir)) || fileLooksLikeSheetFile(dir + "/sheet");
}
bool hasMarker(const std::string& dir) { return isFile(dir + "/_quorveldir"); }

constexpr OpenType kOpenTypes[] = {
    {fourCC("Qlst"), "Quorvel for Linux"}, {fourCC("PCss"), "Quorvel for Windows"},
    {fourCC("Qmol"), "Quorvel Molecule"},  {fourCC("Qani"), "QUORVEL Exchange"},
    {fourCC("Qstp"), "QUORVEL Collection"}, {fourCC("?  ?"), "-"},
    {fourCC("QINP"), "QUORVEL Input"},     {fourCC("QLST"), "QUORVEL List"},
    {fourCC("TEXT"), "All TEXT files"}};
}  // namespace

std::span<const OpenType> openTypes() { return kOpenTypes; }

bool fileLooksLikeSheetFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char line[1024] = {};
  // Only the start of the first line counts, in either case, so "Multiple=2" passes. An empty file
  // fails because fgets returns null.
  const bool ok = std::fgets(line, sizeof line, f) && lower(std::string(line)).rfind("multiple=", 0) == 0;
  std::fclose(f);
  return ok;
}

bool isDocumentFolder(const std::string& dir) {
  return isFile(dir + "/input") || hasMarker(dir) || lower(extensionOf(pathLastComponent(dir))) == "qlst" ||
         hasSheet(dir);
}

bool openFilterAccepts(OSType chosen, const std::string& path) {
  const std::string name = pathLastComponent(path);
  if (isDir(path)) {
    if (!isDocumentFolder(path)) return true;  // an ordinary folder, to go into
    // Qlst and QLST differ only in case but are separate types: this one needs the marker file,
    // the next a qlst extension or a sheet.
    if (chosen == fourCC("QLST")) return hasMarker(path);
    if (chosen == fourCC("Qlst")) return lower(extensionOf(name)) == "qlst" || hasSheet(path);
    if (chosen == fourCC("QINP")) return isFile(path + "/input") || hasMarker(path);
    // Other types, TEXT included, refuse document folders.
    return false;
  }
  const std::string ext = extensionOf(name);
  if (chosen == fourCC("Qlst")) return fileLooksLikeSheetFile(path);
  if (chosen == fourCC("PCss")) return ext == "quorvel";
  if (chosen == fourCC("Qmol")) return ext == "qmol";
  if (chosen == fourCC("Qani")) return ext == "qxf";
  if (chosen == fourCC("Qstp")) return ext == "qcol";
  if (chosen == fourCC("QINP")) return name == "input";
  if (chosen == fourCC("QLST")) return name == "_quorveldir";
  if (chosen == fourCC("TEXT")) return true;
  return false;
}

}  // namespace qv::appcore

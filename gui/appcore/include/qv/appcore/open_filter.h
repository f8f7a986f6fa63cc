// Which files and folders the open dialog lists for the chosen kind, and which folders are
// documents (chosen, never entered). GUI-free.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "qv/appcore/codes.h"

namespace qv::appcore {

struct OpenType {
  qv::molecule::OSType type;
  const char* menuText;
};
std::span<const OpenType> openTypes();

// A folder with a file "input", the marker "_quorveldir", the extension "qlst" (any case), or a
// sheet (a file named like the folder, or "sheet", whose first line begins "MULTIPLE=").
bool isDocumentFolder(const std::string& dir);
// Whether the open dialog lists the item for the chosen kind.
bool openFilterAccepts(qv::molecule::OSType chosen, const std::string& path);
bool fileLooksLikeSheetFile(const std::string& path);

}  // namespace qv::appcore

// The four-character kind of a file, from its extension, its name and last its text.
#pragma once

#include <cstdint>
#include <string>

#include "qv/formats/stream.h"

namespace qv::formats {

constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}
std::string FourCCText(std::uint32_t kind);

// 0 when nothing matches. The file is read only when the extension does not decide.
std::uint32_t DetermineFileType(const std::string& path);
// From the text alone (lines of at most kMaxLine characters are tested).
std::uint32_t DetermineTypeByContent(CStream& stream);

}  // namespace qv::formats

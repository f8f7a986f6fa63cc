// Small text helpers of the graphics back end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qv/common/messages.h"

namespace qv::graphics {

bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);
std::string trimRight(std::string_view s);  // trailing blanks, tabs and line ends
std::string trim(std::string_view s);
std::vector<std::string> splitBlanks(std::string_view s);
bool containsIgnoreCase(std::string_view text, std::string_view word);

}  // namespace qv::graphics

namespace qv::graphics {
using qv::common::jobPrintf;
using qv::common::genericStdout;
}  // namespace qv::graphics

namespace qv::graphics {
// Lines of a text (LF, CR, CR-LF, form feed), without their ends.
std::vector<std::string> splitLinesKeep(std::string_view s);
}  // namespace qv::graphics

// Tilde-separated choice strings ("256 MB~384 MB~"): every choice ends with "~"; text after the
// last "~" is not a choice for menus. Fields are numbered from 1. GUI-free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::appcore {

int countTildeStringItems(std::string_view choices);
// The menu's choices (only fields ended by "~").
std::vector<std::string> tildeChoices(std::string_view choices);
// The number of the first field equal to text; -1 when none (an unended last field is not looked at).
int findStringChoice(std::string_view choices, std::string_view text);
// Field n, an unended last field included; false when out of range.
bool getStringChoice(std::string_view choices, int n, std::string& out);
// The field at the cursor; the cursor moves past its "~".
std::string nextTildeString(std::string_view& cursor);

// The item a rebuilt menu selects: the remembered text's new position, or 1.
int reselectAfterRebuild(std::string_view newChoices, std::string_view selectedText);

// The leading whole number of a menu text ("512 MB" -> 512); -1 when there is none.
long leadingNumber(std::string_view text);

// A numeric popup: items, and which one is selected (1-based), after selecting value with unit:
// an existing item with that leading number, or "<value> <unit>" inserted in numeric order.
struct NumericMenu {
  std::vector<std::string> items;  // "-" is a separator line
  int selected = 0;
};
void SelectNumericPopupMenuChoice(NumericMenu& menu, long value, const std::string& unit);
// The job-memory menu: 256, 384, 512, 768 MB with the recommendation r marked
// "(max recommended)", then the current value selected.
NumericMenu PrefPaletteBuildMaxMemoryMenu(long recommended, long current);

}  // namespace qv::appcore

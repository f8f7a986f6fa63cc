/*
 * Reads menu texts whose items each end in '~' and keeps numeric menus in ascending order.
 * nextTildeString() does the splitting by moving a cursor, and the lookups are built on it. Item
 * numbers are 1-based throughout, while the vectors behind them count from 0.
 */
#include "qv/appcore/tilde.h"

#include <cctype>

namespace qv::appcore {

int countTildeStringItems(std::string_view choices) {
  int n = 0;
  for (char ch : choices) n += ch == '~';
  return n;
}

std::vector<std::string> tildeChoices(std::string_view choices) {
  std::vector<std::string> out;
  std::string_view cur = choices;
  for (int i = countTildeStringItems(choices); i > 0; --i) out.push_back(nextTildeString(cur));
  return out;
}

int findStringChoice(std::string_view choices, std::string_view text) {
  const auto items = tildeChoices(choices);
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i) + 1;
  return -1;
}

// Walks until the cursor is empty rather than counting tildes, so a last field without a closing
// '~' can be fetched here although tildeChoices() leaves it out: "a~b" has b as choice 2.
bool getStringChoice(std::string_view choices, int n, std::string& out) {
  if (n < 1) return false;
  std::string_view cur = choices;
  for (int i = 1; i <= n; ++i) {
    if (cur.empty()) return false;
    std::string field = nextTildeString(cur);
    if (i == n) {
      out = field;
      return true;
    }
  }
  return false;
}

std::string nextTildeString(std::string_view& cursor) {
  const auto t = cursor.find('~');
  std::string field(cursor.substr(0, t));
  cursor = t == std::string_view::npos ? std::string_view{} : cursor.substr(t + 1);
  return field;
}

int reselectAfterRebuild(std::string_view newChoices, std::string_view selectedText) {
  const int at = findStringChoice(newChoices, selectedText);
  return at > 0 ? at : 1;
}

// Returns -1 when no digit follows the leading spaces, so a "-" separator neither equals nor
// exceeds a value of zero or more.
long leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
  long v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    v = v * 10 + (text[i] - '0');
  return v;
}

void SelectNumericPopupMenuChoice(NumericMenu& menu, long value, const std::string& unit) {
  for (size_t i = 0; i < menu.items.size(); ++i)
    if (leadingNumber(menu.items[i]) == value) {
      menu.selected = static_cast<int>(i) + 1;
      return;
    }
  // Without a larger item the new one goes at the end; otherwise it goes before the first larger
  // one, which keeps the order.
  size_t at = menu.items.size();
  for (size_t i = 0; i < menu.items.size(); ++i)
    if (leadingNumber(menu.items[i]) > value) {
      at = i;
      break;
    }
  menu.items.insert(menu.items.begin() + static_cast<long>(at), std::to_string(value) + " " + unit);
  menu.selected = static_cast<int>(at) + 1;
}

NumericMenu PrefPaletteBuildMaxMemoryMenu(long r, long current) {
  NumericMenu m;
  m.items = tildeChoices("256 MB~384 MB~512 MB~768 MB~");
  bool present = false, larger = false;
  size_t at = m.items.size();
  for (size_t i = 0; i < m.items.size(); ++i) {
    const long v = leadingNumber(m.items[i]);
    if (v == r) present = true;
    if (v > r && !larger) at = i, larger = true;
  }
  const std::string rec = std::to_string(r) + " MB (max recommended)";
  if (!present) {
    if (larger) {
      m.items.insert(m.items.begin() + static_cast<long>(at), rec);
    } else {
      m.items.push_back("-");
      m.items.push_back(rec);
    }
  }
  // Runs after the recommended entry is in, so current can match it. With r = 600 that entry lands
  // before 768 MB, and current = 600 selects item 4 instead of adding a second 600.
  SelectNumericPopupMenuChoice(m, current, "MB");
  return m;
}

}  // namespace qv::appcore

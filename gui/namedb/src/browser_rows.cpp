// Rows of the database browsers and the browser's options.
#include "qv/namedb/browser_rows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "qv/namedb/database.h"

namespace qv::namedb {

namespace {
// Turns clusters into browser rows and keeps the theory filter that decides which entries are
// listed. The filter is read from "name~flag~" text by Parse(), changed by Set() and written back
// by Text(); BrowserRowForHit() asks its Matches() for each entry of a cluster. Rows point at
// entries the cluster owns and must not outlive it.
bool equalNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// The sign is positive when the child lies higher in energy than the parent.
std::string RelativeEnergyCaption(const NameEntry& child, const NameEntry& parent) {
  char text[64];
  std::snprintf(text, sizeof text, "rel.Energy:%f", (child.energy - parent.energy) * kKJPerHartree);
  return text;
}

std::vector<BrowserRow> MiniBrowserRows(const NameCluster& cluster) {
  std::vector<const NameEntry*> sorted;
  for (const auto& e : cluster.entries) sorted.push_back(e.get());
  // Sorting by theory first puts equal theories side by side, so comparing with the last row is
  // enough to group them. The lowest energy comes first and becomes the row: energies -1 and -3
  // under one theory give the row -3 with the child -1.
  std::stable_sort(sorted.begin(), sorted.end(), SortEntriesByTheoryAndEnergy);
  std::vector<BrowserRow> rows;
  for (const NameEntry* e : sorted) {
    if (rows.empty() || rows.back().entry->theory != e->theory) {
      BrowserRow r;
      r.entry = e;
      r.caption = e->theory;
      r.theory = e->theory;
      rows.push_back(r);
    } else {
      rows.back().children.push_back(e);
    }
  }
  return rows;
}

// "3-21G~1~Other~0~" splits into four items and gives two options. A last name without a flag is
// dropped, and a flag that is no number counts as 0.
TheoryOptions TheoryOptions::Parse(const std::string& text, const std::string& destination) {
  TheoryOptions o;
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, '~')) items.push_back(item);
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    Option op{items[i], std::atoi(items[i + 1].c_str())};
    if (equalNoCase(op.name, "Other")) o.other = op.enabled;
    o.options.push_back(op);
  }
  o.destination = equalNoCase(destination, "CurrDocument") ? 1 : 0;
  return o;
}

// Holds the options only; the destination is a separate text in Parse() and is not written here.
std::string TheoryOptions::Text() const {
  std::string out;
  for (const Option& op : options) out += op.name + "~" + std::to_string(op.enabled) + "~";
  return out;
}

// The first option of that name decides, even if it is off; other applies only to theories that
// are not listed.
bool TheoryOptions::Matches(const std::string& theory) const {
  for (const Option& op : options)
    if (equalNoCase(op.name, theory)) return op.enabled != 0;
  return other != 0;
}

int TheoryOptions::Enabled(const std::string& name, bool* found) const {
  for (const Option& op : options)
    if (equalNoCase(op.name, name)) {
      if (found) *found = true;
      return op.enabled;
    }
  if (found) *found = false;
  return 0;
}

// A new name goes to the end of the list. The value of "Other" is kept twice, as an option and in
// other, and both must change together because Matches() reads the second.
void TheoryOptions::Set(const std::string& name, int enabled) {
  bool set = false;
  for (Option& op : options)
    if (equalNoCase(op.name, name)) op.enabled = enabled, set = true;
  if (!set) options.push_back({name, enabled});
  if (equalNoCase(name, "Other")) other = enabled;
}

// The first enabled option in list order, or an empty string if none is on.
std::string TheoryOptions::PrimaryTheory() const {
  for (const Option& op : options)
    if (op.enabled) return op.name;
  return {};
}

// The first accepted entry in the cluster's own order becomes the row, and later ones its
// children. False means that the filter left nothing, and the row is then empty.
bool BrowserRowForHit(const NameCluster& cluster, const TheoryOptions& filter, BrowserRow* row) {
  *row = BrowserRow{};
  for (const auto& e : cluster.entries) {
    if (!filter.Matches(e->theory)) continue;
    if (!row->entry) {
      row->entry = e.get();
      char w[32];
      // The fixed width pads on the left, so 78.11 becomes "  78.110" and the decimal points can
      // line up.
      std::snprintf(w, sizeof w, "%8.3f", e->weight());
      row->weight = w;
      row->theory = e->theory;
      row->caption = e->compoundName();
    } else {
      row->children.push_back(e.get());
    }
  }
  return row->entry != nullptr;
}

// Spare width goes to the name until it reaches 250, then to the weight until 110, then to the
// name again. Above the minimum the visible columns add up to e: without the theory column, d =
// 300 gives e = 270, a name of 190 and a weight of 80. The limits are the points where one formula
// meets the next, so change them together.
ColumnWidths BrowserColumnWidths(int tableWidth, int scrollBarWidth, bool theoryColumn) {
  const int d = tableWidth - scrollBarWidth, e = d - 30;
  ColumnWidths w{150, 80, 70};
  if (!theoryColumn) {
    if (e <= 230) return w;
    if (e <= 330) return w.name = d - 110, w;
    if (e <= 360) return w.name = 250, w.weight = d - 280, w;
    return w.name = d - 140, w.weight = 110, w;
  }
  if (e <= 300) return w;
  if (e <= 400) return w.name = d - 180, w;
  if (e <= 430) return w.name = 250, w.weight = d - 350, w;
  return w.name = d - 210, w.weight = 110, w;
}

}  // namespace qv::namedb

// Reuse of a previous property archive: which entries stay, which go, and which computations the
// kept ones switch off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture.h"
#include "qv/io/prop_dict.h"
#include "qv/property/prop_keywords.h"
#include "qv/property/prop_records.h"

using qv::property::PropSettings;

using namespace qv;

namespace {

PropSettings settings(const std::vector<std::string>& lines = {}) { return settingsOf(lines, 3); }

// A loaded archive: the named entries in this order (THERMO_INFO of frequency level 2 at 298.15 K
// and 1 atm), and PROP_ISOTOPES recording a deuterium on atom 2.
void load(const std::vector<const char*>& names) {
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  for (const char* n : names) {
    const double v = std::string(n) == "THERMO_INFO" ? 21298.15 : 1.0;
    qv::io::addProperty(n, 1, 1, 1, &v, "X");
  }
  const double iso[2] = {2, 2};
  qv::io::addProperty("PROP_ISOTOPES", 1, 2, 4, iso, "X");
}

std::vector<std::string> names() {
  std::vector<std::string> n;
  for (const qv::io::PropEntry* e = qv::io::globalPropDict(); e; e = e->next.get()) n.push_back(e->name);
  return n;
}

}  // namespace

TEST(PropReuse, KeptAndDroppedEntriesByTheTable) {
  const std::vector<std::int32_t> deuterium = {0, 2, 0}, none = {0, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<const char*> loaded;
    const std::vector<std::int32_t>* isotopes;
    std::vector<std::string> kept;
    int freqLevel;
    const char* printed;
  };
  const std::vector<Case> cases = {
      {"unchanged thermochemistry is kept and not recomputed", {"THERMO"},
       {"THERMO_INFO", "THERMO", "ZEROPOINT", "H_TOT"}, &deuterium,
       {"THERMO_INFO", "THERMO", "ZEROPOINT", "H_TOT", "PROP_ISOTOPES"}, 0, ""},
      {"an isotope change recomputes", {"THERMO"}, {"THERMO_INFO", "THERMO", "ZEROPOINT"}, &none,
       {"PROP_ISOTOPES"}, 2, "New isotopes found.  Recalculating frequencies."},
      {"another temperature recomputes", {"THERMO TEMPERATURE=300"}, {"THERMO_INFO", "THERMO"}, &deuterium,
       {"PROP_ISOTOPES"}, 2, ""},
      {"an entry before its group's signature goes", {"THERMO"}, {"THERMO", "THERMO_INFO", "ZEROPOINT"}, &deuterium,
       {"THERMO_INFO", "ZEROPOINT", "PROP_ISOTOPES"}, 0, ""},
      {"PROPRERUN drops every entry of the table", {"THERMO PROPRERUN"}, {"THERMO_INFO", "THERMO", "MO_ENERGY", "H_TOT"},
       &deuterium, {"H_TOT", "PROP_ISOTOPES"}, 2, ""},
      {"the keywords are always written anew", {"THERMO"}, {"PROP_KEYWORDS", "VIBFREQ"}, &deuterium,
       {"VIBFREQ", "PROP_ISOTOPES"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PropSettings s = settings(c.lines);
    load(c.loaded);
    OutputCapture cap;
    chkisotopes(s, *c.isotopes);
    EXPECT_EQ(names(), c.kept);
    EXPECT_EQ(s.frequencies.level, c.freqLevel);
    if (*c.printed) {
      EXPECT_NE(cap.text().find(c.printed), std::string::npos) << cap.text();
    }
  }
}

TEST(PropReuse, KeptResultsSwitchOffTheirComputations) {
  PropSettings s = settings({});
  load({"MULLIKEN", "LogP_GC", "DO_QSAR", "WEIGHT"});
  chkisotopes(s, {0, 0, 0});
  EXPECT_EQ(s.populations.mulliken, 0);
  EXPECT_EQ(s.descriptors.logp & 0x4, 0);
  EXPECT_EQ(s.descriptors.qsar, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"MULLIKEN", "LogP_GC", "DO_QSAR", "WEIGHT", "PROP_ISOTOPES"}));
  // QSAR asked for again (2): the descriptors stay only when their group was found before them,
  // which nothing here records, so all are computed again.
  PropSettings again = settings({"QSAR"});
  load({"WEIGHT", "DO_QSAR"});
  chkisotopes(again, {0, 0, 0});
  EXPECT_EQ(names(), (std::vector<std::string>{"PROP_ISOTOPES"}));
  EXPECT_EQ(again.descriptors.qsar, 2);
  // The record of the isotopes and of the keywords.
  qv::io::deletePropDict(&qv::io::globalProperties.entries);
  PropSettings p = settings({});
  chkproparc(p, {}, {0, 2, 13});
  EXPECT_EQ(qv::io::propDGetDouble("PROP_KEYWORDS", 1, 1, 1, nullptr), 0.0);
  std::int32_t isText = 0, cols = 0, cls = 0;
  EXPECT_EQ(qv::io::propGetCount("PROP_ISOTOPES", &isText, &cols, &cls, nullptr), 2);
  EXPECT_EQ(qv::io::propDGetDouble("PROP_ISOTOPES", 2, 1, 1, nullptr), 3.0);
  EXPECT_EQ(qv::io::propDGetDouble("PROP_ISOTOPES", 2, 2, 1, nullptr), 13.0);
}

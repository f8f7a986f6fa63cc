// Typed values through a real file: round trip, absence, typed lookups, keys, merging.
#include <cmath>
#include <limits>

#include "prefs_test_dir.h"

namespace qv::prefs {
namespace {

using testing::PrefsDirTest;
constexpr std::string_view D = kSuiteDomain;

// Holds each byte value from 0 to 255 once, so zero bytes and bytes above 127 are covered as well.
Data allBytes() {
  Data d;
  for (int i = 0; i < 256; ++i) d.push_back(std::uint8_t(i));
  return d;
}

// One table row; its name doubles as the preference key, so names must be unique within the table.
struct RoundTrip {
  const char* name;
  Value stored;
  Value readBack;  // what a program reading the file gets
};

// int32 and int64 share plist's <integer>: a value that fits 32 bits reads back as int32.
const RoundTrip kRoundTrips[] = {
    {"int32", std::int32_t{512}, std::int32_t{512}},
    {"int32 min", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()},
    {"int64 small reads as int32", std::int64_t{7}, std::int32_t{7}},
    {"int64 past 32 bits", std::int64_t{1} << 40, std::int64_t{1} << 40},
    {"int64 max", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
    {"int64 min", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
    {"real", 0.1, 0.1},
    {"real whole", 2.0, 2.0},
    {"real tiny", 4.9e-324, 4.9e-324},
    {"real large", -1.7976931348623157e308, -1.7976931348623157e308},
    {"real infinity", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
    {"true", true, true},
    {"false", false, false},
    {"string markup", std::string("a<b>&\"c\" 'd' </string>"), std::string("a<b>&\"c\" 'd' </string>")},
    {"string spaces and lines", std::string("  x\r\n\ty \r z  "), std::string("  x\r\n\ty \r z  ")},
    {"string control", std::string("\x01\x1f", 2), std::string("\x01\x1f", 2)},
    {"string utf8", std::string("Å – 水"), std::string("Å – 水")},
    {"string empty", std::string(), std::string()},
    {"data", allBytes(), allBytes()},
    {"data empty", Data{}, Data{}},
    {"array mixed", Array{std::int32_t{1}, std::string("two"), 3.5, false, Array{}},
     Array{std::int32_t{1}, std::string("two"), 3.5, false, Array{}}},
    {"dict nested", Dict{{"a&b", Dict{{"<k>", Data{1, 2, 3}}}}, {"", std::int64_t{1} << 33}},
     Dict{{"a&b", Dict{{"<k>", Data{1, 2, 3}}}}, {"", std::int64_t{1} << 33}}},
    {"dict empty", Dict{}, Dict{}},
};

// Stores all rows in one domain and checks them twice: first as pending values, which still have
// the stored type, then as parsed from the file. The int64 7 is therefore expected as int64 before
// synchronize and as int32 after the reset.
TEST_F(PrefsDirTest, EveryTypeRoundTripsThroughTheFile) {
  for (const RoundTrip& c : kRoundTrips) setValue(D, c.name, c.stored);
  for (const RoundTrip& c : kRoundTrips)
    EXPECT_EQ(copyValue(D, c.name), c.stored) << c.name << " (pending value)";
  ASSERT_TRUE(synchronize(D));
  // Drops what this process remembers, so the lookups below have to come from the file.
  resetCache();
  for (const RoundTrip& c : kRoundTrips) {
    auto v = copyValue(D, c.name);
    ASSERT_TRUE(v) << c.name;
    // Compares the variant alternative separately, so a 7 that came back as int64 is reported as a
    // type mismatch and not just as an unequal value.
    EXPECT_EQ(v->v.index(), c.readBack.v.index()) << c.name;
    EXPECT_EQ(*v, c.readBack) << c.name;
  }
}

// NaN compares unequal to itself, so it can't be a row of kRoundTrips, where EXPECT_EQ decides;
// isnan is the test that works.
TEST_F(PrefsDirTest, NaNRoundTrips) {
  setValue(D, "n", std::numeric_limits<double>::quiet_NaN());
  ASSERT_TRUE(synchronize(D));
  resetCache();
  auto r = getReal(D, "n");
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::isnan(*r));
}

// The key holds the characters XML reserves and ends in a carriage return, which an XML parser
// turns into a line feed unless it is written as a character reference.
TEST_F(PrefsDirTest, KeysWithMarkupRoundTrip) {
  const std::string key = "<key>&\"'\r";
  setValue(D, key, std::int32_t{1});
  ASSERT_TRUE(synchronize(D));
  resetCache();
  EXPECT_EQ(keys(D), std::vector<std::string>{key});
  EXPECT_EQ(getInteger(D, key), 1);
}

TEST_F(PrefsDirTest, AbsentIsNoValue) {
  // Values that look empty are still present.
  setValue(D, "zero", std::int32_t{0});
  setValue(D, "false", false);
  setValue(D, "empty", std::string());
  // This key has to be in the file first; otherwise the removal below would have no stored value
  // to hide.
  setValue(D, "gone", std::int32_t{5});
  ASSERT_TRUE(synchronize(D));
  // Setting std::nullopt is a removal. It stays pending until the next synchronize takes the key
  // out of the file.
  setValue(D, "gone", std::nullopt);
  EXPECT_EQ(copyValue(D, "gone"), std::nullopt) << "a pending removal hides the file's value";
  ASSERT_TRUE(synchronize(D));
  resetCache();
  EXPECT_EQ(getInteger(D, "zero"), 0);
  EXPECT_EQ(getBool(D, "false"), false);
  EXPECT_EQ(getString(D, "empty"), "");
  // One key was removed and the other never set; each getter must answer both in the same way.
  for (const char* k : {"gone", "never"}) {
    EXPECT_EQ(copyValue(D, k), std::nullopt) << k;
    EXPECT_EQ(getInteger(D, k), std::nullopt) << k;
    EXPECT_EQ(getReal(D, k), std::nullopt) << k;
    EXPECT_EQ(getBool(D, k), std::nullopt) << k;
    EXPECT_EQ(getString(D, k), std::nullopt) << k;
  }
  // The keys were set as zero, false, empty but are expected in alphabetical order.
  EXPECT_EQ(keys(D), (std::vector<std::string>{"empty", "false", "zero"}));
  EXPECT_EQ(copyValue(kAppDomain, "zero"), std::nullopt) << "domains are separate";
}

// One stored value with the answer expected from each typed getter; an empty optional means that
// getter must report no value.
struct Lookup {
  const char* name;
  Value stored;
  std::optional<std::int64_t> integer;
  std::optional<double> real;
  std::optional<bool> boolean;
  std::optional<std::string> text;
};

// Integers convert to real only when the double is exact: 2^40 becomes 1099511627776.0, but 2^53 +
// 1 has no exact double, so getReal gives nothing while getInteger still answers. In the other
// direction even 2.0 is not an integer, and text such as "5" is not parsed.
const Lookup kLookups[] = {
    {"int32", std::int32_t{-3}, -3, -3.0, {}, {}},
    {"int64", std::int64_t{1} << 40, std::int64_t{1} << 40, 1099511627776.0, {}, {}},
    {"int64 beyond double", (std::int64_t{1} << 53) + 1, (std::int64_t{1} << 53) + 1, {}, {}, {}},
    {"real", 1.5, {}, 1.5, {}, {}},
    {"whole real is no integer", 2.0, {}, 2.0, {}, {}},
    {"bool", true, {}, {}, true, {}},
    {"numeric text", std::string("5"), {}, {}, {}, "5"},
    {"data", Data{1}, {}, {}, {}, {}},
    {"array", Array{std::int32_t{1}}, {}, {}, {}, {}},
};

TEST_F(PrefsDirTest, TypedLookupsConvertOnlyBetweenNumbers) {
  for (const Lookup& c : kLookups) setValue(D, c.name, c.stored);
  ASSERT_TRUE(synchronize(D));
  resetCache();
  for (const Lookup& c : kLookups) {
    EXPECT_EQ(getInteger(D, c.name), c.integer) << c.name;
    EXPECT_EQ(getReal(D, c.name), c.real) << c.name;
    EXPECT_EQ(getBool(D, c.name), c.boolean) << c.name;
    EXPECT_EQ(getString(D, c.name), c.text) << c.name;
  }
}

// A change lives in memory until synchronize, so resetting the cache before that loses it and
// leaves no file behind.
TEST_F(PrefsDirTest, NothingReachesTheFileBeforeSynchronize) {
  setValue(D, "JobMaxMemoryMB", std::int32_t{512});
  EXPECT_FALSE(std::filesystem::exists(domainPath(D)));
  resetCache();
  EXPECT_EQ(getInteger(D, "JobMaxMemoryMB"), std::nullopt) << "unsynchronised changes are dropped";
}

// Merging goes key by key. "mine" was written by the first synchronize and is no longer pending,
// so the other program's 9 stays; "shared" was set again afterwards, so the pending text replaces
// "theirs"; the unknown key "theirs" survives with 2.
TEST_F(PrefsDirTest, SynchronizeMergesIntoWhatAnotherProgramWrote) {
  setValue(D, "mine", std::int32_t{1});
  setValue(D, "shared", std::string("mine"));
  ASSERT_TRUE(synchronize(D));
  // Another program replaces the file after our last read.
  spit(domainPath(D),
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
       "<key>theirs</key><integer>2</integer><key>shared</key><string>theirs</string>"
       "<key>mine</key><integer>9</integer></dict></plist>");
  EXPECT_EQ(getInteger(D, "theirs"), std::nullopt) << "the cache holds the last read";
  setValue(D, "shared", std::string("mine again"));
  ASSERT_TRUE(synchronize(D));
  resetCache();
  EXPECT_EQ(getInteger(D, "theirs"), 2);
  EXPECT_EQ(getInteger(D, "mine"), 9) << "keys this process did not change keep the file's value";
  EXPECT_EQ(getString(D, "shared"), "mine again");
}

// With nothing pending, synchronize still refreshes the cache: k stays 1 after the file changes
// and becomes 2 without any resetCache.
TEST_F(PrefsDirTest, SynchronizeWithoutChangesRereads) {
  setValue(D, "k", std::int32_t{1});
  ASSERT_TRUE(synchronize(D));
  spit(domainPath(D),
       "<plist version=\"1.0\"><dict><key>k</key><integer>2</integer></dict></plist>");
  EXPECT_EQ(getInteger(D, "k"), 1);
  EXPECT_TRUE(synchronize(D));
  EXPECT_EQ(getInteger(D, "k"), 2);
}

// b comes from the file, a is a pending addition, and c is in the file but hidden by its pending
// removal, which leaves a and b.
TEST_F(PrefsDirTest, KeysJoinFileAndPendingChanges) {
  setValue(D, "b", std::int32_t{1});
  setValue(D, "c", std::int32_t{1});
  ASSERT_TRUE(synchronize(D));
  setValue(D, "a", std::int32_t{1});
  setValue(D, "c", std::nullopt);
  EXPECT_EQ(keys(D), (std::vector<std::string>{"a", "b"}));
}

// The preference path runs through a regular file, so the directory can't be created whatever the
// user's permissions are, even for root. The failed synchronize must keep the value readable.
TEST_F(PrefsDirTest, UnwritableDirectoryKeepsChangesPending) {
  spit(root_ / "plain-file", "x");
  ::setenv("QUORVEL_PREFS_DIR", (root_ / "plain-file" / "prefs").c_str(), 1);
  setValue(D, "k", std::int32_t{4});
  EXPECT_FALSE(synchronize(D));
  EXPECT_EQ(getInteger(D, "k"), 4);
  ::setenv("QUORVEL_PREFS_DIR", dir_.c_str(), 1);
}

// For such a name domainPath is empty, a set value is not even kept as pending, and synchronize
// reports failure.
TEST_F(PrefsDirTest, UnusableDomainNamesReachNoFile) {
  for (std::string_view bad : {"", "..", "../escape", "a/b", ".hidden"}) {
    EXPECT_EQ(domainPath(bad), "") << bad;
    setValue(bad, "k", std::int32_t{1});
    EXPECT_EQ(copyValue(bad, "k"), std::nullopt) << bad;
    EXPECT_FALSE(synchronize(bad)) << bad;
  }
  // SetUp leaves this directory uncreated, so its absence shows that none of the names above
  // caused a write into it.
  EXPECT_FALSE(std::filesystem::exists(dir_));
}

}  // namespace
}  // namespace qv::prefs

namespace qv::prefs {
namespace {

// The expected value is physical bytes / 4 in whole megabytes, held between 96 and 16383. For 24
// GiB that is 24576 / 4 = 6144; 25148620800 bytes give about 5995.9, cut to 5995; 1 TiB would give
// 262144 and is capped.
TEST(JobMemoryDefault, AQuarterOfThePhysicalMemoryWithinItsBounds) {
  struct Case {
    std::int64_t physicalBytes;
    std::int32_t mb;
  } cases[] = {
      {0, 96},                      // the system did not say
      {256LL << 20, 96},            // a quarter is 64 MB
      {8LL << 30, 2048},
      {24LL << 30, 6144},
      {25148620800LL, 5995},        // 23.4 GiB: whole megabytes, rounded down
      {1LL << 40, 16383},           // a terabyte: the word count stays within 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(defaultJobMemoryMB(c.physicalBytes), c.mb) << c.physicalBytes;
  // The call without an argument has to use this machine's own memory size. The check for a size
  // above 0 rules out that both sides merely agree on the fallback of 96.
  EXPECT_EQ(defaultJobMemoryMB(), defaultJobMemoryMB(physicalMemoryBytes()));
  EXPECT_GT(physicalMemoryBytes(), 0);
}

}  // namespace
}  // namespace qv::prefs

// The application's settings in a private preference folder: the first run's complete file,
// choice texts, numbers stored as text, the job-memory default and its copy for the back ends,
// shortest decimals, and the same under a comma locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "qv/prefs/prefs.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/colors.h"
#include "qv/testing/temp_dir.h"

using namespace qv;
using namespace qv::appcore;

namespace {

// The tests read and write this domain directly, while the functions under test get a bare key, so
// a value that agrees through both shows that they share one store.
constexpr std::string_view kApp = qv::prefs::kAppDomain;

// GoogleTest builds a new fixture for each test, so folder and record start fresh. The environment
// variable and the cache belong to the process and have to be reset by hand on both sides of a
// test.
class AppPrefs : public ::testing::Test {
 protected:
  qvtest::TempDir dir{"qv-appprefs"};
  Settings settings;
  void SetUp() override {
    ::setenv("QUORVEL_PREFS_DIR", dir.path().c_str(), 1);
    // Must follow the change of the variable: values cached for an earlier folder would otherwise
    // answer for this one.
    qv::prefs::resetCache();
  }
  void TearDown() override {
    ::unsetenv("QUORVEL_PREFS_DIR");
    // Runs before the folder member is destroyed, so neither the variable nor the cache refers to
    // the folder by then.
    qv::prefs::resetCache();
  }
  // Forgets this process's cache, as a second run of the application would start.
  void restart() { qv::prefs::resetCache(); }
};

// The folder starts empty, so reading the settings has to create the keys. The restart makes the
// checks see what was stored, not what was cached.
TEST_F(AppPrefs, FirstRunWritesEveryKeyWithItsDefault) {
  ASSERT_TRUE(getMainPreferences(settings));
  restart();
  struct Int {
    const char* key;
    std::int64_t value;
  } ints[] = {{"depthcue", 1},        {"wirewidth", 2},        {"meshwidth", 1},      {"maxcycles", 250},
              {"extracycles", 50},    {"clipresolution", 4},   {"maxsymatoms", 100},  {"openGL", 1},
              {"ShowConstraints", 1}, {"ShowBondOrder", 1},    {"JobMaxDiskGB", 5},   {"AnimSpeedMillsecs", 250},
              {"AlertNagFlags", 0},   {"pickmovementtolerance", 2}, {"DefMolSizeFont", 12}, {"ModelModalButtons", 0}};
  // The getter returns an optional, and an empty one never equals a number. The expected 0 of
  // AlertNagFlags therefore also proves that the key exists.
  for (const Int& i : ints) EXPECT_EQ(qv::prefs::getInteger(kApp, i.key), i.value) << i.key;
  struct Text {
    const char* key;
    const char* value;
  } texts[] = {{"projection", "perspective"}, {"globalRotate", "screen"}, {"toolpalette", "large"},
               {"MainPaletteDirection", "horiz"}, {"ExpertMode", "off"}, {"energydisplayformat", "kHartreeUnits"},
               {"showmonitorstartalert", "always"}, {"DefMolLabelFont", "Helvetica"}};
  for (const Text& t : texts) EXPECT_EQ(qv::prefs::getString(kApp, t.key), std::string(t.value)) << t.key;
  // Reals are stored as the shortest decimal of the float.
  struct Real {
    const char* key;
    double value;
  } reals[] = {{"fieldviewy", 21.8}, {"fdistance", 36.0}, {"linkcutoff", 1.3}, {"tuberadius", 0.1},
               {"etolerance", 0.00001}, {"gtolerance", 0.0003}, {"stolerance", 0.08}};
  for (const Real& r : reals) {
    // Tested before std::get, which would throw on another kind of value.
    const auto v = qv::prefs::copyValue(kApp, r.key);
    ASSERT_TRUE(v && std::holds_alternative<double>(v->v)) << r.key;
    // Exact on purpose: 21.8f widened to double is about 21.7999992 and would fail here. Only a
    // value stored as the decimal 21.8 compares equal.
    EXPECT_EQ(std::get<double>(v->v), r.value) << r.key;
  }
  EXPECT_FALSE(qv::prefs::copyValue(kApp, "StdNamesDatabasePath"));
  // A missing key becomes 0, which is below the bound and fails too.
  EXPECT_GE(qv::prefs::getInteger(kApp, "concListQuota").value_or(0), 1);
  // The job memory's default is the suite's: a quarter of the machine's memory.
  EXPECT_EQ(qv::prefs::getInteger(kApp, "JobMaxMemoryMB"), qv::prefs::defaultJobMemoryMB());
}

TEST_F(AppPrefs, ChoiceTextsAndNumbersStoredAsText) {
  // Another spelling of a choice: it reads as 1 and is written back as "kHartreeUnits".
  qv::prefs::setValue(kApp, "energydisplayformat", qv::prefs::Value(std::string("hartrees")));
  // A text that names no known choice still yields a number, here 2, and does not make the read
  // fail.
  qv::prefs::setValue(kApp, "toolpalette", qv::prefs::Value(std::string("enormous")));
  // A number where a choice text belongs is not taken as the choice's index: projection becomes 0,
  // although 1 is a valid choice, and the key then reads as the text "1".
  qv::prefs::setValue(kApp, "projection", qv::prefs::Value(std::int32_t(1)));
  qv::prefs::setValue(kApp, "wirewidth", qv::prefs::Value(std::string("7")));
  // Case does not matter on reading. The choice 0 goes back as the lower-case "vert".
  qv::prefs::setValue(kApp, "MainPaletteDirection", qv::prefs::Value(std::string("VERT")));
  // Stores the five values before the restart drops the cache that holds them.
  ASSERT_TRUE(qv::prefs::synchronize(kApp));
  restart();
  ASSERT_TRUE(getMainPreferences(settings));
  EXPECT_EQ(settings.mainPreferences.energydisplayformat, 1);
  EXPECT_EQ(settings.mainPreferences.toolpalette, 2);
  EXPECT_EQ(settings.preferences.projection, 0);
  EXPECT_EQ(qv::prefs::getString(kApp, "projection"), std::string("1"));
  EXPECT_EQ(settings.preferences.wirewidth, 7);
  EXPECT_EQ(qv::prefs::getInteger(kApp, "wirewidth"), 7);  // stored back as a number
  EXPECT_EQ(settings.mainPreferences.mainPaletteDirection, 0);
  ASSERT_TRUE(WriteMainPreferences(settings));
  restart();
  EXPECT_EQ(qv::prefs::getString(kApp, "energydisplayformat"), std::string("kHartreeUnits"));
  EXPECT_EQ(qv::prefs::getString(kApp, "MainPaletteDirection"), std::string("vert"));
}

TEST_F(AppPrefs, JobMemory) {
  // 1073741824 bytes are 1024 MB; a quarter is 256, and 48 less gives 208. With a divisor of 1 the
  // same steps give 976.
  EXPECT_EQ(CalcJobMaxMemory(1073741824LL, 4), 208);
  // A divisor below 1 counts as 1, so zero cannot cause a division by zero and -3 gives 976 as
  // well.
  EXPECT_EQ(CalcJobMaxMemory(1073741824LL, 0), CalcJobMaxMemory(1073741824LL, 1));
  EXPECT_EQ(CalcJobMaxMemory(1073741824LL, -3), 976);
  // 64 GB are 65536 MB, less 48. The byte count needs 64-bit arithmetic all the way.
  EXPECT_EQ(CalcJobMaxMemory(64LL << 30, 1), 65488);  // beyond 32 bits
  qv::prefs::setValue(kApp, "JobMaxMemoryMB", qv::prefs::Value(std::int32_t(2000)));
  qv::prefs::setValue(kApp, "concListQuota", qv::prefs::Value(std::int32_t(0)));
  ASSERT_TRUE(qv::prefs::synchronize(kApp));
  restart();
  ASSERT_TRUE(getMainPreferences(settings));
  EXPECT_EQ(settings.mainPreferences.jobMaxMemoryMB, 2000);
  // The stored quota of 0 is raised to 1, the smallest value the record accepts.
  EXPECT_EQ(settings.mainPreferences.concListQuota, 1);
  // Confirming the settings hands the memory to the back ends' domain.
  settings.mainPreferences.jobMaxMemoryMB = 384;
  ASSERT_TRUE(WriteMainPreferences(settings));
  restart();
  EXPECT_EQ(qv::prefs::getInteger(qv::prefs::kSuiteDomain, "JobMaxMemoryMB"), 384);
  // Without a preference the record holds the suite's default.
  qv::prefs::setValue(kApp, "JobMaxMemoryMB", std::nullopt);
  // The nullopt removed the key. The removal has to reach the folder before the restart, or the
  // old number could be read again.
  ASSERT_TRUE(qv::prefs::synchronize(kApp));
  restart();
  ASSERT_TRUE(getMainPreferences(settings));
  EXPECT_EQ(settings.mainPreferences.jobMaxMemoryMB, qv::prefs::defaultJobMemoryMB());
}

TEST_F(AppPrefs, WrittenValuesReadBackAfterARestartUnderACommaLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string it returned.
  const std::string saved = old ? old : "C";
  // On failure setlocale returns null and leaves the locale as it was, so the checks below still
  // run, under the old one.
  const bool haveComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  ASSERT_TRUE(getMainPreferences(settings));
  settings.preferences.projection = 1;
  // Comes to 400, unlike the first run's 250, so a write that did nothing would be noticed.
  settings.mainPreferences.animSpeedMillsecs = 1500 - 1100;
  settings.preferences.tuberadius = 0.15f;
  settings.preferences.fieldviewy = 30.5;
  ASSERT_TRUE(WriteMainPreferences(settings));
  restart();
  ASSERT_TRUE(getMainPreferences(settings));
  EXPECT_EQ(settings.preferences.projection, 1);
  EXPECT_EQ(qv::prefs::getString(kApp, "projection"), std::string("orthogonal"));
  EXPECT_EQ(settings.mainPreferences.animSpeedMillsecs, 400);
  EXPECT_EQ(qv::prefs::getInteger(kApp, "AnimSpeedMillsecs"), 400);
  // 0.15f widened is about 0.150000006; equality holds because the shortest decimal was stored.
  EXPECT_EQ(qv::prefs::getReal(kApp, "tuberadius"), 0.15);
  EXPECT_EQ(settings.preferences.fieldviewy, 30.5);
  // A real stored as text is parsed without the locale's comma.
  qv::prefs::setValue(kApp, "fdistance", qv::prefs::Value(std::string("12.5")));
  // Refreshes this one field. A parser that followed a comma locale would stop at the point and
  // give 12.
  GetMainPrefNum(settings.preferences.fdistance, "fdistance");
  EXPECT_EQ(settings.preferences.fdistance, 12.5f);
  // A real fetched as text has six decimals and a point, even where the locale writes a comma.
  EXPECT_EQ(GetMainPrefString(nullptr, "fieldviewy"), "30.500000");
  std::setlocale(LC_NUMERIC, saved.c_str());
  // Stands last because GTEST_SKIP returns from the test; the checks and the restored locale come
  // first.
  if (!haveComma) GTEST_SKIP() << "de_DE.UTF-8 is not generated here; checked under C only";
}

TEST_F(AppPrefs, TextsAreReadWhole) {
  // Long enough to reveal a cut at a 256 or 512 character buffer.
  const std::string longText(600, 'x');
  SetMainPrefString(longText, "DBTheoryFilterOptions");
  EXPECT_EQ(GetMainPrefString("d", "DBTheoryFilterOptions"), longText);
  // With a null default an unknown key reads as empty and is not created, whereas the default
  // "yes" below is stored under its key.
  EXPECT_EQ(GetMainPrefString(nullptr, "NoSuchKey"), "");
  EXPECT_FALSE(qv::prefs::copyValue(kApp, "NoSuchKey"));
  EXPECT_EQ(GetMainPrefString("yes", "IgnoreCaseForFind"), "yes");
  EXPECT_EQ(qv::prefs::getString(kApp, "IgnoreCaseForFind"), std::string("yes"));
}

TEST_F(AppPrefs, WindowPositionsAreFourIntegers) {
  WriteWindowPosPrefs("GEOM", 10, 20, 610, 820);
  // The order is top, left, bottom, right: top and bottom are both 5, so the height is 0.
  WriteWindowPosPrefs("mplt", 5, 5, 5, 90);  // empty: not stored
  // No synchronize call comes before this, so the writer itself must have stored the position.
  restart();
  int t, l, b, r;
  ASSERT_TRUE(ReadWindowPosPrefs("GEOM", t, l, b, r));
  EXPECT_EQ(t, 10);
  EXPECT_EQ(r, 820);
  EXPECT_FALSE(ReadWindowPosPrefs("mplt", t, l, b, r));
}

TEST_F(AppPrefs, ColoursAreOneHexKeyEach) {
  // On an empty folder this stores the default colours, which the texts below read back after the
  // restart.
  getColors();
  restart();
  EXPECT_EQ(qv::prefs::getString(kApp, "Main"), std::string("ff424200"));
  EXPECT_EQ(qv::prefs::getString(kApp, "Hydrogen"), std::string("ffffffff"));
  EXPECT_EQ(qv::prefs::getString(kApp, "Aluminum"), std::string("fffc00ff"));
  EXPECT_EQ(qv::prefs::getString(kApp, "Z Chain"), std::string("ff222266"));
  EXPECT_EQ(qv::prefs::getString(kApp, "Valence"), std::string("ff00ffff"));
  // "ff424200" ends in the red pair 00; the green pair 42 is 66 in decimal.
  EXPECT_EQ(redOf(colorSettings.array[kBackgroundBase].color), 0);
  EXPECT_EQ(greenOf(colorSettings.array[kBackgroundBase].color), 66);
  EXPECT_EQ(atomLUT[82].defaultColor, 0xffff000fu);
  // A stored colour wins; a text that is not hexadecimal reads as 0 from its first bad digit.
  qv::prefs::setValue(kApp, "Carbon", qv::prefs::Value(std::string("ff0000ff")));
  qv::prefs::setValue(kApp, "Spoke", qv::prefs::Value(std::string("zz")));
  // Picks up the two changed keys without a restart. "zz" fails at its first digit, so nothing is
  // gathered before it and the colour is 0.
  getColors();
  EXPECT_EQ(atomLUT[6].color, 0xff0000ffu);
  EXPECT_EQ(colorSettings.view[1].color, 0u);
}

}  // namespace

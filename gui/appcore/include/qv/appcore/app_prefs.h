// The application's settings: the two records, their defaults, and their storage in the
// application's preference domain (com.orvanta.QuorvelFE) through four accessors. Numbers are
// read and written without regard to the locale; floats are stored as their shortest decimal.
#pragma once

#include <cstdint>
#include <string>

namespace qv::appcore {

struct Preferences {
  std::int32_t projection = 0;   // 0 perspective, 1 orthogonal
  std::int32_t depthcue = 1;
  std::int32_t tumble = 0;
  std::int32_t wirewidth = 2;
  std::int32_t meshwidth = 1;
  double fieldviewy = 21.8;
  float fdistance = 36.0f;
  float linkcutoff = 1.3f;
  float metalcutoff = 0.8f;
  float tuberadius = 0.1f;
  float ballspokeratio = 0.25f;
  std::int32_t maxcycles = 250;
  std::int32_t extracycles = 50;
  float dtolerance = 0.001f;
  float etolerance = 0.00001f;
  float gtolerance = 0.0003f;
  float stolerance = 0.08f;
  std::int32_t boxSides = 0;
  std::int32_t globalRotate = 0;  // 0 screen, 1 molecule
  std::int32_t expert = 0;
  std::int32_t maxsymatoms = 100;
  std::int32_t newStyleValue1 = 1;
  std::int32_t newModel = 3;
  std::int32_t newStyleValue2 = 0;
};

struct MPreferences {
  std::int32_t toolpalette = 2;        // 0 off, 1 small, 2 large
  std::int32_t clipresolution = 4;     // image magnification
  std::int32_t showmonitorstartalert = 1;
  std::int32_t pickmovementtolerance = 2;
  std::int32_t energydisplayformat = 1;
  std::int32_t clipboardSlots = 4;
  std::int32_t smilesSlots = 3;
  std::int32_t openGL = 1;
  std::int32_t modelModalButtons = 0;
  std::int32_t mainPaletteDirection = 1;  // 0 vertical, 1 horizontal
  std::int32_t concListQuota = 1;
  std::int32_t jobMaxMemoryMB = 0;  // set by getMainPreferences: the suite's default or the preference
  std::int32_t jobMaxDiskGB = 5;
  double animSpeedMillsecs = 250;
  std::int32_t showConstraints = 1, showFrozens = 1, showPoints = 1, showPlanes = 1, showBondOrder = 1;
  std::int32_t expertMode = 0;
  std::string stdNamesDatabasePath;
  std::int32_t alertNagFlags = 0;
};

struct LabelFont {
  std::string name = "Helvetica";
  std::int32_t size = 12;
  std::int32_t style = 0;
};

// The application's settings, held by its workspace; filled by getMainPreferences at start-up.
struct Settings {
  Preferences preferences;
  MPreferences mainPreferences;
  LabelFont moleculeLabelFont;  // new molecules' label font
  LabelFont plotLabelFont;
};

// A text value (whole, however long). A stored number is formatted ("%d", "%lld", "%f") and
// stored back as that text. Missing: the default is stored and returned; without one, "".
std::string GetMainPrefString(const char* defaultText, const char* key);
void SetMainPrefString(const std::string& value, const char* key);
// A number into the field: a stored number is converted, a stored text parsed and stored back as
// a number; anything else, or a missing key, stores the field's value.
void GetMainPrefNum(std::int32_t& field, const char* key);
void GetMainPrefNum(float& field, const char* key);
void GetMainPrefNum(double& field, const char* key);
void SetMainPrefNum(std::int32_t field, const char* key);
void SetMainPrefNum(float field, const char* key);
void SetMainPrefNum(double field, const char* key);
// The stored whole number under the key, or fallback; stores nothing.
std::int32_t StoredMainPrefNum(const char* key, std::int32_t fallback);

// The database browsers' tumble switch: its own key, read and written by the browsers.
inline constexpr const char* kBrowserTumbleKey = "DatabaseBrowserTumble";

// Physical memory (64-bit) / quota - 48 MB, in whole MB; a quota below 1 counts as 1.
std::int64_t CalcJobMaxMemory(std::int64_t physicalBytes, std::int32_t quota);
std::int64_t physicalMemoryBytes();
int processorCount();

// Loads the records (defaults first, missing keys written back) and synchronises; the names
// database's path survives when none is stored.
bool getMainPreferences(Settings& settings);
// Stores the records in the application's domain and the job memory in the suite's domain,
// which the back ends read; synchronises both.
bool WriteMainPreferences(const Settings& settings);

// Window positions: four integers (top, left, bottom, right) under the kind's code.
void WriteWindowPosPrefs(const std::string& kind, int top, int left, int bottom, int right);
bool ReadWindowPosPrefs(const std::string& kind, int& top, int& left, int& bottom, int& right);

}  // namespace qv::appcore

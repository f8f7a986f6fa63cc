/*
 * Moves the application's settings between the Settings structure and the preference store, one
 * key at a time. Reading starts from defaults and writes back what is missing or was kept as text,
 * so a first read also fills the store. Choices are stored as words and held as small integers,
 * translated through the tables below. The single-key helpers only set values; the functions that
 * load or save a whole group synchronize the domain once at the end. Window rectangles are kept
 * apart from Settings, each under its own key.
 */
#include "qv/appcore/app_prefs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string_view>

#include "qv/prefs/prefs.h"

namespace qv::appcore {

namespace {

constexpr std::string_view kDomain = qv::prefs::kAppDomain;

// Uses to_chars, so the decimal point does not depend on the locale. The largest double needs 309
// digits, a sign, a point and six decimals, 317 characters, which fits the buffer.
std::string formatFixed(double v) {
  char buf[400];  // any finite double at six decimals; a shorter buffer leaves its bytes unset
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// The shortest decimal that reads back as the float, as the double the store keeps.
double shortestReal(float f) {
  // Going through text avoids the float's binary tail: 0.1f is written as "0.1" and read back as
  // the double 0.1, where a plain cast would give 0.10000000149.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return d;
}

// Leading blanks and a plus sign are removed by hand because from_chars accepts neither. Text
// after the number is ignored, so " +12 MB" gives 12. False, with v unchanged, when no number
// starts there or it is out of range.
bool parseLong(std::string_view s, long long& v) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr != s.data();
}

// The same rules as parseLong for real numbers; the decimal separator is a point in every locale.
bool parseReal(std::string_view s, double& v) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr != s.data();
}

void store(const char* key, qv::prefs::Value v) { qv::prefs::setValue(kDomain, key, std::move(v)); }

// Reads a number of whatever type the store holds into the field. The field must hold its default
// on entry, because that is what remains, and is stored, when no number can be had. A value stored
// as a number is cast and left as it is in the store.
template <class T>
void getNum(T& field, const char* key, bool integral) {
  const auto v = qv::prefs::copyValue(kDomain, key);
  if (v) {
    if (auto i = std::get_if<std::int32_t>(&v->v)) return void(field = static_cast<T>(*i));
    if (auto i = std::get_if<std::int64_t>(&v->v)) return void(field = static_cast<T>(*i));
    if (auto d = std::get_if<double>(&v->v)) return void(field = static_cast<T>(*d));
    if (auto s = std::get_if<std::string>(&v->v)) {
      long long i = 0;
      double d = 0;
      // Numeric text is accepted once and then replaced by a real number, so the next read takes
      // one of the typed branches above. For an integral field "12.7" gives 12.
      if (integral && parseLong(*s, i)) {
        field = static_cast<T>(i);
        SetMainPrefNum(field, key);
        return;
      }
      if (!integral && parseReal(*s, d)) {
        field = static_cast<T>(d);
        SetMainPrefNum(field, key);
        return;
      }
    }
  }
  // Reached for a missing key, text that doesn't parse and any other kind of value: the field's
  // present value goes into the store.
  SetMainPrefNum(field, key);
}

struct Choice {
  const char* text;
  std::int32_t value;
};

// The lengths must be compared first, since std::equal reads as many characters of b as a has.
bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A missing key is stored with the default text. A text that matches no choice changes neither the
// field nor the store, so the field must already hold a usable value.
void readChoice(std::int32_t& field, const char* key, std::initializer_list<Choice> choices, const char* def) {
  const std::string text = GetMainPrefString(def, key);
  for (const Choice& c : choices)
    if (equalNoCase(text, c.text)) {
      field = c.value;
      return;
    }
}

// Stores the first text with the field's value. A value outside the list writes nothing, and the
// text stored earlier stays.
void writeChoice(std::int32_t field, const char* key, std::initializer_list<Choice> choices) {
  for (const Choice& c : choices)
    if (c.value == field) return SetMainPrefString(c.text, key);
}

// The arrays behind these lists live as long as the lists themselves, so passing the lists by
// value is fine.
const std::initializer_list<Choice> kProjection = {{"perspective", 0}, {"orthogonal", 1}};
const std::initializer_list<Choice> kRotate = {{"screen", 0}, {"molecule", 1}};
const std::initializer_list<Choice> kTool = {{"off", 0}, {"small", 1}, {"large", 2}};
const std::initializer_list<Choice> kDirection = {{"vert", 0}, {"horiz", 1}};
const std::initializer_list<Choice> kMonitorAlert = {{"always", 1}, {"errors", 2}};
// Two words read as 1, so either spelling is understood. Saving does not go through this table.
const std::initializer_list<Choice> kEnergyRead = {{"kHartreeUnits", 1}, {"hartrees", 1}, {"HeatFinKcals", 2},
                                                   {"HeatFinKJoules", 3}};
const std::initializer_list<Choice> kExpert = {{"off", 0}, {"on", 1}};

// The font must be set to its defaults before the call, as both reads use the present members as
// fallbacks.
void readFont(LabelFont& f, const char* nameKey, const char* sizeKey) {
  f.name = GetMainPrefString(f.name.c_str(), nameKey);
  GetMainPrefNum(f.size, sizeKey);
}

}  // namespace

// A number under the key is turned into text and stored back as text: the double 2.5 becomes
// "2.500000". A stored empty string is returned as it is, not replaced by the default.
std::string GetMainPrefString(const char* def, const char* key) {
  const auto v = qv::prefs::copyValue(kDomain, key);
  if (v) {
    if (auto s = std::get_if<std::string>(&v->v)) return *s;
    std::string text;
    if (auto i = std::get_if<std::int32_t>(&v->v)) text = std::to_string(*i);
    else if (auto l = std::get_if<std::int64_t>(&v->v)) text = std::to_string(*l);
    else if (auto d = std::get_if<double>(&v->v)) text = formatFixed(*d);
    if (!text.empty()) {
      SetMainPrefString(text, key);
      return text;
    }
  }
  // With a null default a missing key stays missing and the result is empty, which lets a caller
  // tell that nothing is stored.
  if (def) {
    SetMainPrefString(def, key);
    return def;
  }
  return "";
}

void SetMainPrefString(const std::string& value, const char* key) { store(key, qv::prefs::Value(value)); }

// The flag only decides how stored text is parsed. A stored double is cast, so 2.9 read into an
// integer field gives 2.
void GetMainPrefNum(std::int32_t& field, const char* key) { getNum(field, key, true); }
void GetMainPrefNum(float& field, const char* key) { getNum(field, key, false); }
void GetMainPrefNum(double& field, const char* key) { getNum(field, key, false); }
void SetMainPrefNum(std::int32_t field, const char* key) { store(key, qv::prefs::Value(field)); }
void SetMainPrefNum(float field, const char* key) { store(key, qv::prefs::Value(shortestReal(field))); }
void SetMainPrefNum(double field, const char* key) { store(key, qv::prefs::Value(field)); }

// Unlike GetMainPrefNum this never writes: the fallback is returned without being stored.
std::int32_t StoredMainPrefNum(const char* key, std::int32_t fallback) {
  const auto v = qv::prefs::getInteger(kDomain, key);
  return v ? static_cast<std::int32_t>(*v) : fallback;
}

// Each job's share of the memory in units of 1048576 bytes, less 48 of them (50331648 bytes). With
// 8589934592 bytes and a quota of 4 the share is 2048 and the result 2000. A quota below 1 counts
// as 1, and a share too small for the deduction gives 1.
std::int64_t CalcJobMaxMemory(std::int64_t physicalBytes, std::int32_t quota) {
  const std::int64_t q = std::max<std::int32_t>(quota, 1);
  const std::int64_t mb = (physicalBytes / q - 50331648) / 1048576;
  return std::max<std::int64_t>(mb, 1);
}

std::int64_t physicalMemoryBytes() { return qv::prefs::physicalMemoryBytes(); }

// Counts the processors online now; a failing sysconf returns -1, which becomes 1.
int processorCount() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// Replaces both preference blocks and the two label fonts, so unsaved changes in them are lost,
// the database path excepted. The defaults must be in place before the first read, because every
// missing key is stored with the field's present value.
bool getMainPreferences(Settings& settings) {
  Preferences& p = settings.preferences;
  MPreferences& m = settings.mainPreferences;
  p = Preferences{};
  // The path is carried over the reset, as its read below supplies no default.
  const std::string keptPath = m.stdNamesDatabasePath;
  m = MPreferences{};
  m.stdNamesDatabasePath = keptPath;
  // These two defaults depend on the machine and so are computed here; set after the reads they
  // would overwrite the stored values.
  m.concListQuota = processorCount();
  m.jobMaxMemoryMB = qv::prefs::defaultJobMemoryMB();

  settings.moleculeLabelFont = LabelFont{};
  readFont(settings.moleculeLabelFont, "DefMolLabelFont", "DefMolSizeFont");
  settings.plotLabelFont = LabelFont{};
  readFont(settings.plotLabelFont, "DefPlotLabelFont", "DefPlotSizeFont");

  readChoice(p.projection, "projection", kProjection, "perspective");
  readChoice(p.globalRotate, "globalRotate", kRotate, "screen");
  GetMainPrefNum(p.expert, "expert");
  GetMainPrefNum(p.boxSides, "boxSides");
  GetMainPrefNum(p.tumble, "tumble");
  GetMainPrefNum(p.depthcue, "depthcue");
  GetMainPrefNum(m.openGL, "openGL");
  GetMainPrefNum(m.showConstraints, "ShowConstraints");
  GetMainPrefNum(m.showFrozens, "ShowFrozens");
  GetMainPrefNum(m.showPoints, "ShowPoints");
  GetMainPrefNum(m.showPlanes, "ShowPlanes");
  GetMainPrefNum(m.showBondOrder, "ShowBondOrder");
  std::int32_t tumble = 1;
  GetMainPrefNum(tumble, kBrowserTumbleKey);  // kept by the browsers; a missing one is stored
  readChoice(m.toolpalette, "toolpalette", kTool, "large");
  readChoice(m.mainPaletteDirection, "MainPaletteDirection", kDirection, "horiz");
  GetMainPrefNum(m.clipresolution, "clipresolution");
  GetMainPrefNum(m.modelModalButtons, "ModelModalButtons");
  readChoice(m.showmonitorstartalert, "showmonitorstartalert", kMonitorAlert, "always");
  GetMainPrefNum(m.pickmovementtolerance, "pickmovementtolerance");
  GetMainPrefNum(p.maxsymatoms, "maxsymatoms");
  readChoice(m.energydisplayformat, "energydisplayformat", kEnergyRead, "kHartreeUnits");
  readChoice(m.expertMode, "ExpertMode", kExpert, "off");
  GetMainPrefNum(p.wirewidth, "wirewidth");
  GetMainPrefNum(p.meshwidth, "meshwidth");
  GetMainPrefNum(p.fieldviewy, "fieldviewy");
  GetMainPrefNum(p.fdistance, "fdistance");
  GetMainPrefNum(p.linkcutoff, "linkcutoff");
  GetMainPrefNum(p.metalcutoff, "metalcutoff");
  GetMainPrefNum(p.tuberadius, "tuberadius");
  GetMainPrefNum(p.ballspokeratio, "ballspokeratio");
  GetMainPrefNum(p.maxcycles, "maxcycles");
  GetMainPrefNum(p.extracycles, "extracycles");
  GetMainPrefNum(p.dtolerance, "dtolerance");
  GetMainPrefNum(p.etolerance, "etolerance");
  GetMainPrefNum(p.gtolerance, "gtolerance");
  GetMainPrefNum(p.stolerance, "stolerance");
  GetMainPrefNum(m.concListQuota, "concListQuota");
  // The limit applies to the setting in memory; a smaller stored number stays in the store until
  // the preferences are written.
  if (m.concListQuota < 1) m.concListQuota = 1;
  GetMainPrefNum(m.jobMaxMemoryMB, "JobMaxMemoryMB");
  GetMainPrefNum(m.jobMaxDiskGB, "JobMaxDiskGB");
  // Read through a 32-bit copy because the getters take their field by reference and have no
  // overload for this member's type.
  std::int32_t anim = static_cast<std::int32_t>(m.animSpeedMillsecs);
  GetMainPrefNum(anim, "AnimSpeedMillsecs");
  m.animSpeedMillsecs = anim;
  GetMainPrefNum(m.alertNagFlags, "AlertNagFlags");
  // The null default keeps an absent path out of the store, and an empty one leaves the
  // carried-over path in force.
  const std::string path = GetMainPrefString(nullptr, "StdNamesDatabasePath");
  if (!path.empty()) m.stdNamesDatabasePath = path;
  return qv::prefs::synchronize(kDomain);
}

// Stores the settings key by key, using the same keys and choice tables as getMainPreferences; a
// key or word changed in one must change in the other. The label fonts, the browsers' tumble key,
// ModelModalButtons and the database path are not written here.
bool WriteMainPreferences(const Settings& settings) {
  const Preferences& p = settings.preferences;
  const MPreferences& m = settings.mainPreferences;
  writeChoice(p.projection, "projection", kProjection);
  writeChoice(p.globalRotate, "globalRotate", kRotate);
  SetMainPrefNum(p.expert, "expert");
  SetMainPrefNum(p.boxSides, "boxSides");
  SetMainPrefNum(p.tumble, "tumble");
  SetMainPrefNum(p.depthcue, "depthcue");
  SetMainPrefNum(m.openGL, "openGL");
  writeChoice(m.toolpalette, "toolpalette", kTool);
  writeChoice(m.mainPaletteDirection, "MainPaletteDirection", kDirection);
  writeChoice(m.expertMode, "ExpertMode", kExpert);
  SetMainPrefNum(m.clipresolution, "clipresolution");
  writeChoice(m.showmonitorstartalert, "showmonitorstartalert", kMonitorAlert);
  SetMainPrefNum(m.pickmovementtolerance, "pickmovementtolerance");
  SetMainPrefNum(p.maxsymatoms, "maxsymatoms");
  // Unlike writeChoice this stores a word for every value: all but 2 and 3 become "kHartreeUnits".
  SetMainPrefString(m.energydisplayformat == 2   ? "HeatFinKcals"
                    : m.energydisplayformat == 3 ? "HeatFinKJoules"
                                                 : "kHartreeUnits",
                    "energydisplayformat");
  SetMainPrefNum(p.wirewidth, "wirewidth");
  SetMainPrefNum(p.meshwidth, "meshwidth");
  SetMainPrefNum(p.fieldviewy, "fieldviewy");
  SetMainPrefNum(p.fdistance, "fdistance");
  SetMainPrefNum(p.linkcutoff, "linkcutoff");
  SetMainPrefNum(p.metalcutoff, "metalcutoff");
  SetMainPrefNum(p.tuberadius, "tuberadius");
  SetMainPrefNum(p.ballspokeratio, "ballspokeratio");
  SetMainPrefNum(p.maxcycles, "maxcycles");
  SetMainPrefNum(p.extracycles, "extracycles");
  SetMainPrefNum(p.dtolerance, "dtolerance");
  SetMainPrefNum(p.etolerance, "etolerance");
  SetMainPrefNum(p.gtolerance, "gtolerance");
  SetMainPrefNum(p.stolerance, "stolerance");
  SetMainPrefNum(m.concListQuota, "concListQuota");
  SetMainPrefNum(m.jobMaxMemoryMB, "JobMaxMemoryMB");
  SetMainPrefNum(m.jobMaxDiskGB, "JobMaxDiskGB");
  SetMainPrefNum(static_cast<std::int32_t>(m.animSpeedMillsecs), "AnimSpeedMillsecs");
  SetMainPrefNum(m.showConstraints, "ShowConstraints");
  SetMainPrefNum(m.showFrozens, "ShowFrozens");
  SetMainPrefNum(m.showPoints, "ShowPoints");
  SetMainPrefNum(m.showPlanes, "ShowPlanes");
  SetMainPrefNum(m.showBondOrder, "ShowBondOrder");
  SetMainPrefNum(m.alertNagFlags, "AlertNagFlags");
  // The back ends take their memory limit from the suite's domain.
  qv::prefs::setValue(qv::prefs::kSuiteDomain, "JobMaxMemoryMB", qv::prefs::Value(m.jobMaxMemoryMB));
  // The result is kept in a variable so that both domains are synchronized even when the first one
  // fails; a single && over the two calls could skip the second.
  const bool suite = qv::prefs::synchronize(qv::prefs::kSuiteDomain);
  return qv::prefs::synchronize(kDomain) && suite;
}

// Ignores an empty or inverted rectangle, such as top 100 with bottom 100, so the last usable one
// stays stored.
void WriteWindowPosPrefs(const std::string& kind, int top, int left, int bottom, int right) {
  if (bottom <= top || right <= left) return;
  int t, l, b, r;
  // An unchanged rectangle costs no write and no synchronization. The four locals are compared
  // only after a successful read, as they are unset otherwise.
  if (ReadWindowPosPrefs(kind, t, l, b, r) && t == top && l == left && b == bottom && r == right) return;
  // The order top, left, bottom, right is the stored format and must match the order in
  // ReadWindowPosPrefs.
  qv::prefs::Array a = {qv::prefs::Value(std::int32_t(top)), qv::prefs::Value(std::int32_t(left)),
                        qv::prefs::Value(std::int32_t(bottom)), qv::prefs::Value(std::int32_t(right))};
  qv::prefs::setValue(kDomain, kind, qv::prefs::Value(std::move(a)));
  qv::prefs::synchronize(kDomain);
}

// True only for an array of exactly four integers. On failure the caller's variables keep their
// values.
bool ReadWindowPosPrefs(const std::string& kind, int& top, int& left, int& bottom, int& right) {
  const auto v = qv::prefs::copyValue(kDomain, kind);
  if (!v) return false;
  const auto* a = std::get_if<qv::prefs::Array>(&v->v);
  if (!a || a->size() != 4) return false;
  // The numbers are gathered here first, so a bad third element can't leave the outputs half
  // changed.
  int out[4];
  for (int i = 0; i < 4; ++i) {
    const auto& e = (*a)[static_cast<size_t>(i)].v;
    // Either integer width is accepted; a real number or text rejects the whole rectangle.
    if (auto x = std::get_if<std::int32_t>(&e)) out[i] = *x;
    else if (auto y = std::get_if<std::int64_t>(&e)) out[i] = static_cast<int>(*y);
    else return false;
  }
  top = out[0], left = out[1], bottom = out[2], right = out[3];
  return true;
}

}  // namespace qv::appcore

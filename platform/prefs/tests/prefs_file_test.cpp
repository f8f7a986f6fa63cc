// The domain file itself: its XML, damaged files, and where it lives.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "domain_file.h"
#include "plist_xml.h"
#include "prefs_test_dir.h"

namespace qv::prefs {
namespace {

using testing::PrefsDirTest;
constexpr std::string_view D = kVdwRadiiDomain;

// Compares the file byte for byte, so any change to indentation, escaping, key order or number
// format fails here.
TEST_F(PrefsDirTest, FileIsPlainPropertyListXml) {
  setValue(D, "Carbon", 1.92);
  setValue(D, "note", std::string("a<b&c>\"d'"));
  setValue(D, "on", true);
  setValue(D, "raw", Data{'M', 'a', 'n'});
  ASSERT_TRUE(synchronize(D));
  EXPECT_EQ(domainPath(D), (dir_ / "com.orvanta.VdwRadii.plist").string());
  EXPECT_EQ(slurp(domainPath(D)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>Carbon</key>\n"
            "\t<real>1.92</real>\n"
            "\t<key>note</key>\n"
            "\t<string>a&lt;b&amp;c&gt;&quot;d&apos;</string>\n"
            "\t<key>on</key>\n"
            "\t<true/>\n"
            "\t<key>raw</key>\n"
            "\t<data>TWFu</data>\n"
            "</dict>\n"
            "</plist>\n");
}

// One file with what an editor or another tool may produce: a byte order mark, CRLF line ends, a
// DOCTYPE, a comment, blanks around numbers and inside base64, and empty elements written both
// ways.
TEST_F(PrefsDirTest, ReadsHandWrittenFiles) {
  spit(domainPath(D),
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
       "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" \"http://example.org/p.dtd\">\r\n"
       "<!-- written by hand -->\r\n"
       "<plist version=\"1.0\">\r\n<dict>\r\n"
       "  <key>Hydrogen</key> <real> +1.1e0 </real>\r\n"
       "  <key>text</key><string>x&#65;&#x3B1;<![CDATA[<&>]]>\r\ny</string>\r\n"
       "  <key>big</key><integer>-9000000000</integer>\r\n"
       "  <key>blob</key><data>\r\n  AAEC\r\n  Aw==\r\n</data>\r\n"
       "  <key>off</key><false></false>\r\n"
       "  <key>list</key><array><string/><dict/></array>\r\n"
       "</dict>\r\n</plist>\r\n");
  EXPECT_EQ(getReal(D, "Hydrogen"), 1.1);
  // The two character references give A and the UTF-8 bytes CE B1, CDATA is taken literally, and
  // the CRLF inside the string reads as one LF.
  EXPECT_EQ(getString(D, "text"), "xA\xCE\xB1<&>\ny");
  // Below the 32-bit minimum of -2147483648, so it must come back as int64; Value equality
  // compares the type as well as the number.
  EXPECT_EQ(copyValue(D, "big"), Value(std::int64_t{-9000000000}));
  // AAEC decodes to 0, 1, 2 and the padded Aw== to the single byte 3.
  EXPECT_EQ(copyValue(D, "blob"), Value(Data{0, 1, 2, 3}));
  EXPECT_EQ(getBool(D, "off"), false);
  EXPECT_EQ(copyValue(D, "list"), Value(Array{std::string(), Dict{}}));
}

const char* const kGood =
    "<plist version=\"1.0\"><dict><key>k</key><integer>1</integer></dict></plist>";

// Settings steer what programs write where (a debug log, say): only the user's own folder and files
// that no one else can write are read. A folder of ours open to others is closed first.
TEST_F(PrefsDirTest, OnlyFilesNoOneElseCanChangeAreRead) {
  std::filesystem::create_directories(dir_);
  // An explicit chmod, because the umask would take bits away from a mode given at creation.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  spit(domainPath(D), kGood);
  // This first read is also what closes the folder to others, so the mode is checked only after
  // it.
  EXPECT_EQ(getInteger(D, "k"), 1);
  struct stat st;
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    // Giving a file to another user takes root, so that case is skipped in an ordinary run.
    bool needsRoot;
  } cases[] = {
      {"writable by others", [](const std::string& p) { ::chmod(p.c_str(), 0666); }, false},
      {"writable by its group", [](const std::string& p) { ::chmod(p.c_str(), 0664); }, false},
      {"owned by another user", [](const std::string& p) { (void)!::chown(p.c_str(), 65534, 65534); }, true},
      {"a pipe", [](const std::string& p) { ::unlink(p.c_str()); ::mkfifo(p.c_str(), 0600); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    // Drops the cached view and the unsaved "other" of the previous case, so the lookup goes to
    // the disk. The file is unlinked and made anew because overwriting it would keep the mode or
    // owner that case gave it.
    resetCache();
    ::unlink(domainPath(D).c_str());
    spit(domainPath(D), kGood);
    c.make(domainPath(D));
    // For the pipe this also shows that the reader does not wait: a plain blocking open would hang
    // here, as nobody writes to it.
    EXPECT_EQ(getInteger(D, "k"), std::nullopt);
    // Nor is it replaced by a write, which would take its keys over.
    setValue(D, "other", std::int32_t{2});
    EXPECT_FALSE(synchronize(D));
  }
}

// Root could read and write in this folder regardless of its owner, so the refusals below come
// from the ownership check and not from the system's permissions.
TEST_F(PrefsDirTest, AFolderOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second uid needs root";
  spit(domainPath(D), kGood);
  ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(getInteger(D, "k"), std::nullopt);
  setValue(D, "other", std::int32_t{2});
  EXPECT_FALSE(synchronize(D));
  // The file was neither read nor touched, although its own content is well formed.
  EXPECT_EQ(slurp(domainPath(D)), kGood);
}

struct Damage {
  const char* name;
  std::string text;
};

// The arrays are left open. With n far above kMaxNesting, what matters is that the reader gives up
// at the limit instead of recursing until the stack is gone.
std::string deepArrays(int n) {
  std::string s = "<plist version=\"1.0\"><dict><key>k</key>";
  for (int i = 0; i < n; ++i) s += "<array>";
  return s;
}

// Each text departs from a valid file in one main way. The truncated one stops just inside the
// closing tag of the integer, and the overflowing integer is 2^63, one more than int64 can hold.
// The names appear in the trace of a failing case.
const Damage kDamaged[] = {
    {"empty file", ""},
    {"not XML", "JobMaxMemoryMB=512\n"},
    {"truncated", std::string(kGood).substr(0, 50)},
    {"root is an array", "<plist version=\"1.0\"><array/></plist>"},
    {"no root", "<plist version=\"1.0\"></plist>"},
    {"two roots", "<plist version=\"1.0\"><dict/><dict/></plist>"},
    {"text after the end", std::string(kGood) + "x"},
    {"value without key", "<plist version=\"1.0\"><dict><integer>1</integer></dict></plist>"},
    {"key without value", "<plist version=\"1.0\"><dict><key>k</key></dict></plist>"},
    {"mismatched end tag", "<plist version=\"1.0\"><dict><key>k</key><string>a</real></dict></plist>"},
    {"element in a string", "<plist version=\"1.0\"><dict><key>k</key><string>a<b/></string></dict></plist>"},
    {"unknown type", "<plist version=\"1.0\"><dict><key>k</key><date>2001-01-01T00:00:00Z</date></dict></plist>"},
    {"integer overflow", "<plist version=\"1.0\"><dict><key>k</key><integer>9223372036854775808</integer></dict></plist>"},
    {"integer with text", "<plist version=\"1.0\"><dict><key>k</key><integer>12ab</integer></dict></plist>"},
    {"empty integer", "<plist version=\"1.0\"><dict><key>k</key><integer/></dict></plist>"},
    {"bad real", "<plist version=\"1.0\"><dict><key>k</key><real>1.2.3</real></dict></plist>"},
    {"bad base64", "<plist version=\"1.0\"><dict><key>k</key><data>AB$=</data></dict></plist>"},
    {"short base64", "<plist version=\"1.0\"><dict><key>k</key><data>ABC</data></dict></plist>"},
    {"unknown entity", "<plist version=\"1.0\"><dict><key>k</key><string>&nbsp;</string></dict></plist>"},
    {"surrogate reference", "<plist version=\"1.0\"><dict><key>k</key><string>&#xD800;</string></dict></plist>"},
    {"unclosed comment", "<plist version=\"1.0\"><!-- <dict/></plist>"},
    {"nested too deep", deepArrays(100000)},
};

// Runs each damaged text through the same steps: it reads as an empty domain, survives a
// synchronize() with no changes and one with a removal only, and is replaced once a real value is
// set.
TEST_F(PrefsDirTest, DamagedFileReadsEmptyAndStaysUntilAValueIsSet) {
  const std::string path = domainPath(D);
  for (const Damage& c : kDamaged) {
    SCOPED_TRACE(c.name);
    spit(path, c.text);
    // The path is the same for all cases, so without this the view left by the previous one would
    // answer.
    resetCache();
    EXPECT_EQ(keys(D), std::vector<std::string>{});
    EXPECT_EQ(copyValue(D, "k"), std::nullopt);
    // Nothing is pending, so this only reloads; damage is reported as success, unlike a file that
    // may not be read.
    EXPECT_TRUE(synchronize(D));
    setValue(D, "k", std::nullopt);  // removing from an empty view changes nothing
    // Now a removal is pending, so this goes through the merge instead of the reload, and the
    // merge too must leave the file alone.
    EXPECT_TRUE(synchronize(D));
    EXPECT_EQ(slurp(path), c.text) << "a damaged file is left as it is";

    setValue(D, "new", std::string("value"));
    EXPECT_TRUE(synchronize(D));
    // Forces the next lookup to read the new file rather than the view synchronize() left in
    // memory.
    resetCache();
    EXPECT_EQ(keys(D), std::vector<std::string>{"new"});
    EXPECT_TRUE(detail::readPlist(slurp(path))) << "setting a value replaced the file";
  }
}

// Arrays nested n deep around one integer; the integer sits n + 1 levels below the root.
Value nested(int n) {
  Value v = std::int32_t{7};
  for (int i = 0; i < n; ++i) v = Value(Array{std::move(v)});
  return v;
}

TEST_F(PrefsDirTest, ValueNestedDeeperThanTheFileHoldsIsRefusedAndTheDomainKept) {
  setValue(D, "keep", std::string("me"));
  ASSERT_TRUE(synchronize(D));
  const std::string before = slurp(domainPath(D));

  // The outermost array is at level 1 and the innermost at level 200, which puts the integer at
  // 201, one past kMaxNesting. With 199 arrays it sits at exactly 200 and is accepted.
  EXPECT_FALSE(setValue(D, "deep", nested(200)));
  // The refused value never became a pending change, so the synchronize() below has nothing to
  // write and the file keeps its bytes.
  EXPECT_EQ(copyValue(D, "deep"), std::nullopt);
  EXPECT_TRUE(synchronize(D));
  EXPECT_EQ(slurp(domainPath(D)), before);
  resetCache();
  EXPECT_EQ(keys(D), std::vector<std::string>{"keep"});

  // The deepest value the file can hold goes through and reads back.
  EXPECT_TRUE(setValue(D, "deep", nested(199)));
  ASSERT_TRUE(synchronize(D));
  resetCache();
  // Reading back at the limit shows that the check in setValue and the one in the reader agree on
  // how levels are counted.
  EXPECT_EQ(copyValue(D, "deep"), nested(199));
  EXPECT_EQ(getString(D, "keep"), "me");
}

// Calls mergeIntoFile directly, past the check in setValue, to show that the merge itself refuses
// a value the reader would reject.
TEST_F(PrefsDirTest, MergeNeverReplacesTheFileWithOneItCannotReadBack) {
  setValue(D, "keep", std::string("me"));
  ASSERT_TRUE(synchronize(D));
  const std::string before = slurp(domainPath(D));
  const detail::Changes changes{{"deep", nested(5000)}};
  EXPECT_EQ(detail::mergeIntoFile(dir_.string(), domainPath(D), changes), std::nullopt);
  EXPECT_EQ(slurp(domainPath(D)), before);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
  // The two entries are the domain file and its lock, both there since the first synchronize().
  EXPECT_EQ(names.size(), 2u) << "no temporary left behind";
}

// Writes several times, since a leftover of one write could otherwise be taken for part of the
// normal set. The lock file is expected to stay.
TEST_F(PrefsDirTest, WritesLeaveOnlyTheFileAndItsLock) {
  for (int i = 0; i < 3; ++i) {
    setValue(D, "k", std::int32_t{i});
    ASSERT_TRUE(synchronize(D));
  }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename());
  // directory_iterator gives no particular order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"com.orvanta.VdwRadii.plist", "com.orvanta.VdwRadii.plist.lock"}));
}

// Under the domain's lock no writer of it is at work: temporaries of its file are a killed
// writer's. Another domain's may be live, and links are not ours to follow.
TEST_F(PrefsDirTest, WriteRemovesTheStaleTemporariesOfItsOwnDomainOnly) {
  // All three names are a domain file's name plus a dot and six characters. Only this one is both
  // a regular file and of the domain being written.
  const std::filesystem::path stale = dir_ / "com.orvanta.VdwRadii.plist.Xy12Ab";
  const std::filesystem::path other = dir_ / "com.orvanta.Quorvel.plist.Xy12Ab";
  const std::filesystem::path link = dir_ / "com.orvanta.VdwRadii.plist.LiNk12";
  spit(stale, std::string(311 * 1024, 'x'));
  spit(other, "live\n");
  spit(root_ / "outside", "kept\n");
  // The link's name matches the pattern of this domain, so only its being a link can save it. The
  // file it points to lies outside the folder and must survive as well.
  std::filesystem::create_symlink(root_ / "outside", link);
  setValue(D, "k", std::int32_t{1});
  // The cleanup is part of writing, so it takes a pending change to set it off.
  ASSERT_TRUE(synchronize(D));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_EQ(slurp(other), "live\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(slurp(root_ / "outside"), "kept\n");
}

// Where the files go, with and without the test override.
class PrefsLocationTest : public PrefsDirTest {
 protected:
  // The base class runs first, so the saved QUORVEL_PREFS_DIR is the test folder it has just set,
  // not the value from outside the test.
  void SetUp() override {
    PrefsDirTest::SetUp();
    for (const char* v : {"QUORVEL_PREFS_DIR", "XDG_CONFIG_HOME", "HOME"})
      if (const char* s = std::getenv(v)) saved_.emplace_back(v, s);
  }
  // XDG_CONFIG_HOME may have been unset before the test, in which case saved_ has no entry to
  // overwrite the test's value; hence it is cleared first. The base class goes last and finds the
  // environment as its own SetUp left it.
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    PrefsDirTest::TearDown();
  }
  // Holds only the variables that were set. They are copied into strings because a later setenv
  // may invalidate what getenv returned.
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Takes the sources away one by one, from the strongest to the weakest, and checks the directory
// after each step.
TEST_F(PrefsLocationTest, OverrideThenXdgConfigHomeThenHome) {
  const std::string home = (root_ / "home").string();
  const std::string xdg = (root_ / "xdg").string();
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);

  EXPECT_EQ(prefsDirectory(), dir_.string());
  ::unsetenv("QUORVEL_PREFS_DIR");
  EXPECT_EQ(prefsDirectory(), xdg + "/quorvel");
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  EXPECT_EQ(prefsDirectory(), home + "/.config/quorvel") << "a relative XDG_CONFIG_HOME is ignored";
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(prefsDirectory(), home + "/.config/quorvel");
  EXPECT_EQ(domainPath(kAppDomain), home + "/.config/quorvel/com.orvanta.QuorvelFE.plist");

  // The directory, and the parents it needs, appear on the first write.
  setValue(kAppDomain, "expert", std::int32_t{1});
  // None of these folders exists yet under the test's home, so this covers creating the whole
  // chain.
  ASSERT_TRUE(synchronize(kAppDomain));
  EXPECT_TRUE(std::filesystem::exists(home + "/.config/quorvel/com.orvanta.QuorvelFE.plist"));
  // Masking with perms::all leaves out the set-id and sticky bits and compares the nine access
  // bits alone: full access for the owner, none for others.
  EXPECT_EQ(std::filesystem::status(home + "/.config/quorvel").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // Switching the override switches the files read.
  ::setenv("QUORVEL_PREFS_DIR", dir_.c_str(), 1);
  // No resetCache() is needed, because the views are keyed by file path. The new folder has its
  // own, empty view, and the earlier one answers again as soon as the override is gone.
  EXPECT_EQ(getInteger(kAppDomain, "expert"), std::nullopt);
  ::unsetenv("QUORVEL_PREFS_DIR");
  EXPECT_EQ(getInteger(kAppDomain, "expert"), 1);
}

}  // namespace
}  // namespace qv::prefs

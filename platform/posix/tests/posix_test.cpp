/*
 * Runs the platform's file helpers against the real file system: exclusive opens, the runtime
 * directory, tree removal and copying, path confinement and whole-file replacement. Tests that
 * need files make a TempDir, which removes itself through removeTree, and take an EnvGuard for a
 * variable before changing it in the test process. Many plant a link, pipe or foreign folder in
 * the way, then check both the error returned and what is left on disk. A few cases depend on the
 * user: those with a second owner need root, while the unreadable file needs anyone else.
 */
#include "qv/posix/posix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "qv/testing/env_guard.h"

using namespace qv::posix;
using qvtest::EnvGuard;

namespace {

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/qv_posix_test_XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  // removeTree does not follow links, so one planted here cannot take another TempDir's files with
  // it.
  ~TempDir() { removeTree(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& n) const { return path_ + "/" + n; }

 private:
  std::string path_;
};

void writeFile(const std::string& p, const std::string& text) { std::ofstream(p) << text; }
// lstat makes a dangling link count as existing, which the link tests rely on.
bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

TEST(OpenExclusive, SecondOpenIsLockedUntilTheFirstCloses) {
  TempDir t;
  const std::string f = t / "mol.qmol";
  writeFile(f, "INPUT=\n");
  ExclusiveOpen a = openExclusive(f, O_RDWR);
  ASSERT_EQ(a.status, OpenStatus::ok);
  // Both opens come from one process, so the lock must belong to the open file; classic fcntl
  // record locks would not conflict here.
  ExclusiveOpen b = openExclusive(f, O_RDWR);
  EXPECT_EQ(b.status, OpenStatus::locked);
  EXPECT_EQ(b.fd, -1);
  OpenStatus st;
  EXPECT_EQ(fopenExclusive(f, "r+", &st), nullptr);
  EXPECT_EQ(st, OpenStatus::locked);
  // A refused "w" open must not have truncated the file held by someone else.
  EXPECT_EQ(fopenExclusive(f, "w", &st), nullptr);
  struct stat s;
  ASSERT_EQ(::stat(f.c_str(), &s), 0);
  // "INPUT=\n" is 7 bytes, so the content is still whole.
  EXPECT_EQ(s.st_size, 7);
  ::close(a.fd);
  FILE* c = fopenExclusive(f, "r+", &st);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(st, OpenStatus::ok);
  // Without this flag a program started meanwhile would inherit the descriptor and keep the open
  // file alive.
  EXPECT_NE(::fcntl(fileno(c), F_GETFD) & FD_CLOEXEC, 0);
  std::fclose(c);
}

TEST(OpenExclusive, MissingFileFailsWithoutLockedStatus) {
  TempDir t;
  ExclusiveOpen a = openExclusive(t / "none", O_RDWR);
  // Callers can tell a file in use from one that cannot be opened, and error then holds the
  // reason.
  EXPECT_EQ(a.status, OpenStatus::failed);
  EXPECT_EQ(a.error, ENOENT);
}

TEST(RuntimeDirectory, OverrideIsCreatedPrivateAndReopenedMadePrivate) {
  TempDir t;
  EnvGuard g("QUORVEL_RUNTIME_DIR");
  const std::string want = t / "rt";
  ::setenv("QUORVEL_RUNTIME_DIR", want.c_str(), 1);
  std::string got;
  ASSERT_EQ(runtimeDirectory(got), 0);
  EXPECT_EQ(got, want);
  struct stat st;
  ASSERT_EQ(::lstat(want.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::chmod(want.c_str(), 0777);
  // The folder exists now, so mkdir gives EEXIST, and the group and other bits of 0777 lead
  // prepare to narrow it to 0700.
  ASSERT_EQ(runtimeDirectory(got), 0);
  ASSERT_EQ(::lstat(want.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RuntimeDirectory, RefusesLinksFilesAndForeignOwners) {
  TempDir t;
  EnvGuard g("QUORVEL_RUNTIME_DIR");
  ::mkdir((t / "real").c_str(), 0700);
  ::symlink((t / "real").c_str(), (t / "link").c_str());
  writeFile(t / "file", "x");
  std::string got;
  ::setenv("QUORVEL_RUNTIME_DIR", (t / "link").c_str(), 1);
  // An override that fails is an error, with no move to another folder: only the /tmp choice has a
  // substitute. Opening a link with O_DIRECTORY and O_NOFOLLOW may give ENOTDIR, which prepare
  // turns into ELOOP after an lstat.
  EXPECT_EQ(runtimeDirectory(got), ELOOP);
  EXPECT_TRUE(got.empty());
  ::setenv("QUORVEL_RUNTIME_DIR", (t / "file").c_str(), 1);
  EXPECT_EQ(runtimeDirectory(got), ENOTDIR);
  if (::geteuid() == 0) {
    ::mkdir((t / "foreign").c_str(), 0700);
    // Giving a directory away takes root. Root could open it regardless, so it is the owner
    // comparison in prepare that refuses it.
    ASSERT_EQ(::chown((t / "foreign").c_str(), 12345, 12345), 0);
    ::setenv("QUORVEL_RUNTIME_DIR", (t / "foreign").c_str(), 1);
    EXPECT_EQ(runtimeDirectory(got), EACCES);
  }
}

TEST(RuntimeDirectory, FallsBackToXdgThenTmp) {
  TempDir t;
  EnvGuard g1("QUORVEL_RUNTIME_DIR"), g2("XDG_RUNTIME_DIR");
  ::unsetenv("QUORVEL_RUNTIME_DIR");
  ::setenv("XDG_RUNTIME_DIR", t.path().c_str(), 1);
  std::string got;
  ASSERT_EQ(runtimeDirectory(got), 0);
  // Unlike the override, which is used as it stands, the XDG folder gets a subfolder of its own.
  EXPECT_EQ(got, t / "quorvel");
  ::setenv("XDG_RUNTIME_DIR", (t / "missing").c_str(), 1);
  // An XDG folder that does not exist is passed over, not created. This step uses the real name in
  // /tmp, so it expects that name to be free or already this user's.
  ASSERT_EQ(runtimeDirectory(got), 0);
  EXPECT_EQ(got, "/tmp/quorvel-" + std::to_string(::geteuid()));
}

// Anyone can make /tmp/quorvel-<uid> first: a user whose name is taken gets a private folder in
// the home directory's cache instead (told once on standard error), and the taken one is left
// alone. Run as a second uid in a child, which needs root.
TEST(RuntimeDirectory, ATmpFolderTakenByAnotherUserGivesWayToAPrivateOne) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second uid needs root";
  constexpr uid_t kUser = 54321;
  TempDir t;
  // The home belongs to the second user, and the TempDir around it is opened to 0755 because
  // mkdtemp makes it 0700, which would shut the child out.
  const std::string home = t / "home";
  ::chmod(t.path().c_str(), 0755);
  ::mkdir(home.c_str(), 0700);
  ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
  const std::string taken = "/tmp/quorvel-" + std::to_string(kUser);
  const std::string planted[] = {"dir", "link", "file"};
  for (const std::string& how : planted) {
    SCOPED_TRACE(how);
    // removeTree clears a directory left by an earlier round but refuses a link or a plain file;
    // the unlink after it takes those.
    qv::posix::removeTree(taken);
    ::unlink(taken.c_str());
    if (how == "dir") {
      ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
    }
    if (how == "link") {
      ASSERT_EQ(::symlink(t.path().c_str(), taken.c_str()), 0);
    }
    if (how == "file") writeFile(taken, "x");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(out[0]);
      // The group goes first: once the uid is given up, the process may no longer change its
      // group.
      if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) _exit(3);
      ::unsetenv("QUORVEL_RUNTIME_DIR");
      ::unsetenv("XDG_RUNTIME_DIR");
      ::unsetenv("XDG_CACHE_HOME");
      ::setenv("HOME", home.c_str(), 1);
      std::string got;
      const int rc = runtimeDirectory(got);
      const std::string said = std::to_string(rc) + " " + got;
      if (::write(out[1], said.data(), said.size()) < 0) _exit(4);
      // _exit skips exit handlers and the inherited stdio buffers. Returning instead would run
      // TempDir's destructor and carry on with the tests in the child.
      _exit(0);
    }
    ::close(out[1]);
    std::string said;
    char buf[512];
    // The loop ends at end of file, which comes only because the parent has closed its own copy of
    // the write end.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // In the first round neither .cache nor the folder in it exists, so runtimeDirectory has to
    // make both; later rounds reuse them.
    const std::string expected = home + "/.cache/quorvel-runtime-" + host;
    EXPECT_EQ(said, "0 " + expected);
    struct stat st;
    ASSERT_EQ(::stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(taken.c_str(), &st), 0);
    // lstat looks at the planted entry itself, which must still be root's even when it is a link.
    EXPECT_EQ(st.st_uid, 0u);
  }
  qv::posix::removeTree(taken);
  ::unlink(taken.c_str());
}

TEST(RemoveTree, RemovesLinksNeverTheirTargets) {
  TempDir outside, t;
  // Everything in outside is reached from the tree only through links, so any loss here means that
  // a link was followed.
  writeFile(outside / "keep.txt", "keep");
  ::mkdir((outside / "keepdir").c_str(), 0755);
  writeFile(outside / "keepdir/inner", "keep");
  const std::string tree = t / "job.qmol_Fld";
  ::mkdir(tree.c_str(), 0755);
  ::mkdir((tree + "/sub").c_str(), 0755);
  ::mkdir((tree + "/sub/deeper").c_str(), 0755);
  writeFile(tree + "/output", "x");
  writeFile(tree + "/sub/deeper/f", "x");
  ::symlink((outside / "keepdir").c_str(), (tree + "/dirlink").c_str());
  ::symlink((outside / "keep.txt").c_str(), (tree + "/sub/filelink").c_str());
  ::symlink("/nonexistent/target", (tree + "/dangling").c_str());
  ::mkfifo((tree + "/fifo").c_str(), 0600);
  // The walk must not depend on the current directory, even one inside the tree.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir((tree + "/sub").c_str()), 0);
  int rc = removeTree(tree);
  // Go back before checking anything: the current directory has just been deleted.
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(exists(tree));
  EXPECT_TRUE(exists(outside / "keep.txt"));
  EXPECT_TRUE(exists(outside / "keepdir/inner"));
}

TEST(RemoveTree, TopLevelLinkOrFileIsRefused) {
  TempDir outside, t;
  writeFile(outside / "keep.txt", "keep");
  ::symlink(outside.path().c_str(), (t / "link").c_str());
  std::string where;
  const char* op = nullptr;
  // The refusal comes from the first open, before anything is deleted, so the path and step
  // reported are those of the top level.
  EXPECT_EQ(removeTree(t / "link", &where, &op), ELOOP);
  EXPECT_EQ(where, t / "link");
  EXPECT_STREQ(op, "open");
  EXPECT_TRUE(exists(outside / "keep.txt"));
  writeFile(t / "plain", "x");
  EXPECT_EQ(removeTree(t / "plain"), ENOTDIR);
  EXPECT_TRUE(exists(t / "plain"));
  EXPECT_EQ(removeTree(t / "missing"), ENOENT);
}

std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CopyTree, CopiesFilesAndLinksAsTheyAreAndNeverFollowsThem) {
  TempDir outside, t;
  writeFile(outside / "secret", "not to be copied");
  const std::string src = t / "list.qlst";
  ::mkdir(src.c_str(), 0750);
  ::mkdir((src + "/Contents").c_str(), 0755);
  writeFile(src + "/Contents/Info.plist", "<plist/>");
  // That is 3 * 1048575 + 17 = 3145742 bytes, so copying in steps of 0xFFFFF would end with a
  // short one of 17.
  writeFile(src + "/water.qmol", std::string(3 * 0xFFFFF + 17, 'w'));  // several copy blocks
  ::chmod((src + "/water.qmol").c_str(), 0640);
  ::symlink((outside / "secret").c_str(), (src + "/out").c_str());
  ::symlink(outside.path().c_str(), (src + "/outdir").c_str());
  ::mkfifo((src + "/fifo").c_str(), 0600);
  const std::string dst = t / "copy";
  ASSERT_EQ(copyTree(src, dst), 0);
  EXPECT_EQ(readAll(dst + "/Contents/Info.plist"), "<plist/>");
  EXPECT_EQ(readAll(dst + "/water.qmol"), readAll(src + "/water.qmol"));
  struct stat st;
  ASSERT_EQ(::stat((dst + "/water.qmol").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // The links are links in the copy, pointing where they pointed; nothing behind them came along.
  char target[4096] = {};
  // readlink adds no terminator; the zeroed buffer, passed as one byte shorter, supplies it.
  ASSERT_GT(::readlink((dst + "/out").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), outside / "secret");
  ASSERT_EQ(::lstat((dst + "/outdir").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The pipe is left out without making the copy fail.
  EXPECT_FALSE(exists(dst + "/fifo"));

  // A source that is a link, a destination that exists, a missing source: refused.
  ::symlink(src.c_str(), (t / "srclink").c_str());
  std::string where;
  EXPECT_EQ(copyTree(t / "srclink", t / "copy2", &where), ELOOP);
  EXPECT_EQ(where, t / "srclink");
  // A refused source must not leave even an empty destination behind.
  EXPECT_FALSE(exists(t / "copy2"));
  EXPECT_EQ(copyTree(src, dst), EEXIST);
  EXPECT_EQ(copyTree(t / "missing", t / "copy3"), ENOENT);
  // An unreadable file stops the copy and says where (root reads everything: skip that case).
  if (::geteuid() != 0) {
    writeFile(src + "/locked", "x");
    ::chmod((src + "/locked").c_str(), 0);
    EXPECT_EQ(copyTree(src, t / "copy4", &where), EACCES);
    EXPECT_EQ(where, src + "/locked");
  }
}

TEST(ConfinePath, NamesStayInsideTheirBase) {
  TempDir outside, t;
  writeFile(outside / "secret", "s");
  ::mkdir((t / "sub").c_str(), 0755);
  writeFile(t / "a.dat", "a");
  writeFile(t / "sub/b.dat", "b");
  ::symlink((outside / "secret").c_str(), (t / "out").c_str());
  ::symlink(outside.path().c_str(), (t / "outdir").c_str());
  ::symlink("a.dat", (t / "in").c_str());
  ::symlink("/nonexistent", (t / "dangling").c_str());
  // The results are resolved paths, so the expected ones start from the resolved base too, in case
  // /tmp is itself a link.
  std::string realBase;
  {
    char* r = ::realpath(t.path().c_str(), nullptr);
    realBase = r;
    std::free(r);
  }
  // A link is judged by where it leads: "in" resolves to a.dat, while "out" is refused. ".." is
  // refused even where it would stay inside, as in "sub/../a.dat". A missing last part is fine,
  // but a missing folder before it gives ENOENT.
  struct Case {
    const char* name;
    int rc;
    const char* resolved;  // relative to the real base
  } cases[] = {
      {"a.dat", 0, "a.dat"},        {"sub/b.dat", 0, "sub/b.dat"},  {"in", 0, "a.dat"},
      {"new.dat", 0, "new.dat"},    {"sub/new", 0, "sub/new"},      {"../x", EACCES, ""},
      {"sub/../a.dat", EACCES, ""}, {"..", EACCES, ""},             {"/etc/passwd", EACCES, ""},
      {"", EACCES, ""},             {"out", EACCES, ""},            {"outdir/secret", EACCES, ""},
      {"outdir/new", EACCES, ""},   {"dangling", EACCES, ""},       {"nodir/x", ENOENT, ""},
  };
  for (const Case& c : cases) {
    std::string r;
    EXPECT_EQ(confinePath(t.path(), c.name, r), c.rc) << c.name;
    // On refusal the result must be empty, so a caller that overlooks the code has no path to use.
    EXPECT_EQ(r, c.rc == 0 ? realBase + "/" + c.resolved : "") << c.name;
  }
}

TEST(UserName, ComesFromThePasswordDatabase) {
  struct passwd* pw = ::getpwuid(::geteuid());
  // Needs an entry for the running user; without one userName would return the uid as digits.
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(userName(), pw->pw_name);
}

TEST(OpenNoFollow, RefusesALinkInTheLastComponent) {
  TempDir outside, t;
  writeFile(outside / "target", "t");
  ::symlink((outside / "target").c_str(), (t / "l").c_str());
  // With O_CREAT alone the open would go through the link to the target.
  EXPECT_LT(openNoFollow(t / "l", O_RDWR | O_CREAT), 0);
  EXPECT_EQ(errno, ELOOP);
  int fd = openNoFollow(t / "new", O_RDWR | O_CREAT | O_EXCL);
  ASSERT_GE(fd, 0);
  struct stat st;
  ::fstat(fd, &st);
  // No mode is passed, so this checks that the default gives group and others nothing.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  ::close(fd);
}

TEST(ReplaceFile, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir t;
  // 0444 has to come last: a later round's writeFile could not reopen a read-only file unless run
  // as root. Replacing it still works, since a rename needs write permission on the folder, not on
  // the file.
  for (mode_t mode : {0600u, 0640u, 0444u}) {
    const std::string f = t / "kept";
    writeFile(f, "old");
    ::chmod(f.c_str(), mode);
    ASSERT_EQ(replaceFile(f, "new"), 0);
    struct stat st;
    ASSERT_EQ(::lstat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    std::ifstream in(f);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
  }
  // A new file gets what a plain create would give: 0666 & ~027 = 0640. mkostemp makes the
  // temporary 0600, so this also shows that beginReplace widens it.
  const mode_t mask = ::umask(027);
  ASSERT_EQ(replaceFile(t / "fresh", "x"), 0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::lstat((t / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplaceFile, RefusesALinkAndLeavesNoTemporary) {
  TempDir outside, t;
  writeFile(outside / "target", "secret");
  ::chmod((outside / "target").c_str(), 0600);
  ::symlink((outside / "target").c_str(), (t / "l").c_str());
  EXPECT_EQ(replaceFile(t / "l", "new"), ELOOP);
  // A link that takes the file's place after the temporary was made is refused at the rename.
  FileReplacement r;
  ASSERT_EQ(beginReplace(t / "m", r), 0);
  ::symlink((outside / "target").c_str(), (t / "m").c_str());
  // beginReplace saw no file at this name; commitReplace checks the target again just before the
  // rename and removes the temporary when it refuses.
  EXPECT_EQ(commitReplace(r), ELOOP);
  struct stat st;
  ASSERT_EQ(::lstat((t / "l").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat((outside / "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ifstream in(outside / "target");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "secret");
  // The call returns how many temporaries it deleted, so 0 means the refused replaces left none.
  EXPECT_EQ(removeReplaceTemporaries(t.path(), {"l", "m"}), 0);
  int entries = 0;
  for (const char* n : {"l", "m"}) entries += exists(t / n) ? 1 : 0;
  EXPECT_EQ(entries, 2);
}

// A pipe (like a device such as /dev/null) where the file belongs is written neither through nor
// over: the replace is refused and the pipe stays.
TEST(ReplaceFile, RefusesAPipeOrDeviceAndLeavesItInPlace) {
  TempDir t;
  ASSERT_EQ(::mkfifo((t / "pipe").c_str(), 0600), 0);
  // checkTarget refuses the pipe before any temporary is made, and the pipe is never opened, which
  // could block.
  EXPECT_EQ(replaceFile(t / "pipe", "new"), EINVAL);
  FileReplacement r;
  ASSERT_EQ(beginReplace(t / "later", r), 0);
  ASSERT_EQ(::mkfifo((t / "later").c_str(), 0600), 0);
  EXPECT_EQ(commitReplace(r), EINVAL);
  for (const char* n : {"pipe", "later"}) {
    struct stat st;
    ASSERT_EQ(::lstat((t / n).c_str(), &st), 0) << n;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << n;
  }
  EXPECT_EQ(removeReplaceTemporaries(t.path(), {"pipe", "later"}), 0);
}

TEST(ReplaceFile, TemporaryNamesAreTheBaseADotAndSixLettersOrDigits) {
  // Length, prefix, dot and suffix are checked separately. "xarchive.aB3xY" has the right length,
  // 8 + 1 + 5 = 14 = 7 + 7, so only the prefix rules it out.
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {{"archive.aB3xY9", true}, {"archive.aB3xY", false}, {"archive.aB3xY90", false},
               {"archive.aB-xY9", false}, {"archive_aB3xY9", false}, {"Archive.aB3xY9", false},
               {"xarchive.aB3xY", false}, {"archive", false}};
  for (const Case& c : cases) EXPECT_EQ(isReplaceTemporary(c.name, "archive"), c.temporary) << c.name;
  // With an empty base, any dot file with six letters or digits would match, and
  // removeReplaceTemporaries would delete it.
  EXPECT_FALSE(isReplaceTemporary(".aB3xY9", ""));
}

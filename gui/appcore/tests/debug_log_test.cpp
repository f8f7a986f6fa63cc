// The application's debug log: private file, start lines, one stamped line per message.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "qv/appcore/debug_log.h"
#include "qv/testing/temp_dir.h"

using namespace qv;
using namespace qv::appcore;
namespace fs = std::filesystem;

// Opens a log in a temporary folder, writes messages, closes it and reads the file back as text.
// The file is split into lines, and each is checked for the process stamp and date before its own
// ending. The second test checks that a symbolic link at the log's path makes opening fail.
TEST(DebugLog, OpeningWritesTheStartLinesThenEachMessageOnItsOwnStampedLine) {
  qvtest::TempDir dir;
  const std::string path = dir / "fe.log";
  ASSERT_EQ(openDebugLog(path), 0);
  log_msg("SubmitJob: runner start status 0\n");
  log_msg("no line end");
  closeDebugLog();
  // The count of 4 lines below, two at the start and two messages, would fail if this one were
  // written.
  log_msg("after closing\n");  // nothing: the log is closed

  const std::string text = qvtest::readFile(path);
  const std::string stamp = "[FE " + std::to_string(::getpid()) + "]";
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    // Each line must be terminated, including the message passed without a newline, so the log has
    // to add the missing one.
    ASSERT_NE(nl, std::string::npos) << text;
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << text;
  // The null entry is the line naming the effective user; it depends on the account running the
  // test and is checked separately below.
  const char* ends[] = {": ---QuorvelFE started---", nullptr, ": SubmitJob: runner start status 0", ": no line end"};
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(lines[i].rfind(stamp, 0), 0u);
    // The date as asctime writes it: "Sun Dec  7 09:05:01 2026".
    EXPECT_TRUE(std::regex_search(lines[i], std::regex(R"(^\[FE \d+\][A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}: )")));
    if (ends[i]) {
      EXPECT_TRUE(lines[i].ends_with(ends[i]));
    }
  }
  const passwd* pw = ::getpwuid(::geteuid());
  // getpwuid returns null when the user has no entry, and the name is read next.
  ASSERT_NE(pw, nullptr);
  EXPECT_NE(lines[1].find(": Effective UID is " + std::string(pw->pw_name) + " \""), std::string::npos);
  EXPECT_TRUE(lines[1].ends_with("\"(" + std::to_string(::geteuid()) + ")"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read and write, whatever the umask of the test run.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DebugLog, ALinkInThePlaceOfTheLogIsNotFollowed) {
  qvtest::TempDir dir;
  const std::string target = dir / "elsewhere", link = dir / "fe.log";
  qvtest::writeFile(target, "kept\n");
  fs::create_symlink(target, link);
  EXPECT_NE(openDebugLog(link), 0);
  EXPECT_FALSE(debugLogOpen());
  // Unchanged content shows that the refused open neither truncated the link's target nor added
  // start lines to it.
  EXPECT_EQ(qvtest::readFile(target), "kept\n");
}

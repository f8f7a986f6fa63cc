/*
 * Follows a job's output file as it grows and checks what is added to the shown text. An
 * OutputFollower keeps its position between reads, so each read appends just the new bytes to the
 * caller's string, with CR and CR-LF turned into LF. Paths that are not plain files are refused
 * without touching that string. The last test covers the helpers that find the output file's name
 * in a section and convert line ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qv/testing/temp_dir.h"
#include "qv/calc/output_follow.h"

using namespace qv;
using namespace qv::calc;

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CRs as given. The temporary stream closes at the end of the statement, so
// the text is in the file before the next read.
void append(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::app | std::ios::binary) << text; }

}  // namespace

TEST(OutputFollower, GrowthIsReadOnceAndLineEndsBecomeLineFeeds) {
  qvtest::TempDir t;
  const fs::path out = t.path() / "output";
  append(out, "line 1\r\nline 2\r");
  OutputFollower f(out.string());
  std::string shown;
  EXPECT_EQ(f.read(shown), OutputFollower::Result::added);
  EXPECT_EQ(shown, "line 1\nline 2\n");
  // The LF that completes a CR-LF split across two reads adds no empty line.
  append(out, "\nline 3\rline 4\n");
  EXPECT_EQ(f.read(shown), OutputFollower::Result::added);
  EXPECT_EQ(shown, "line 1\nline 2\nline 3\nline 4\n");
  EXPECT_EQ(f.read(shown), OutputFollower::Result::nothing);
  // Counts bytes of the file, not of the shown text: 30 were read here, while 28 characters are
  // shown after two CR-LF pairs shrank to LF.
  EXPECT_EQ(f.bytesRead(), static_cast<std::int64_t>(fs::file_size(out)));
  // A file that shrinks below what is shown adds nothing and keeps the text.
  fs::resize_file(out, 5);
  EXPECT_EQ(f.read(shown), OutputFollower::Result::nothing);
  EXPECT_EQ(shown, "line 1\nline 2\nline 3\nline 4\n");
}

TEST(OutputFollower, OnlyRegularFilesAndNoLinks) {
  qvtest::TempDir t;
  const fs::path fifo = t.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string shown;
  // A FIFO with no writer would block an ordinary open; here it is refused at once.
  EXPECT_EQ(OutputFollower(fifo.string()).read(shown), OutputFollower::Result::unavailable);
  EXPECT_EQ(OutputFollower(t.path().string()).read(shown), OutputFollower::Result::unavailable);
  EXPECT_EQ(OutputFollower((t.path() / "missing").string()).read(shown), OutputFollower::Result::unavailable);
  append(t.path() / "real", "secret\n");
  fs::create_symlink(t.path() / "real", t.path() / "link");
  // The target is a regular file with text in it, so the refusal is due to the link alone.
  EXPECT_EQ(OutputFollower((t.path() / "link").string()).read(shown), OutputFollower::Result::unavailable);
  EXPECT_EQ(OutputFollower("").read(shown), OutputFollower::Result::unavailable);
  EXPECT_EQ(shown, "");
}

TEST(OutputFollower, AGrowingLargeOutputIsReadOnce) {
  qvtest::TempDir t;
  const fs::path out = t.path() / "output";
  const std::string block(1 << 20, 'x');
  OutputFollower f(out.string());
  std::string shown;
  std::int64_t written = 0;
  for (int tick = 0; tick < 50; ++tick) {
    append(out, block);
    written += static_cast<std::int64_t>(block.size());
    ASSERT_EQ(f.read(shown), OutputFollower::Result::added);
  }
  // Starting over at each tick would have read 1 + 2 + ... + 50 = 1275 blocks instead of 50.
  EXPECT_EQ(f.bytesRead(), written);
  EXPECT_EQ(static_cast<std::int64_t>(shown.size()), written);
}

TEST(OutputSections, TheFileAnOutputSectionNames) {
  // The "@" must be the first character; the path runs to the line end, and blanks inside it are
  // kept.
  EXPECT_EQ(OutputFileOfSection("@/w/job/output\n"), "/w/job/output");
  EXPECT_EQ(OutputFileOfSection("@/w/a b\r\n"), "/w/a b");
  EXPECT_EQ(OutputFileOfSection(" @/w/x\n"), "");
  EXPECT_EQ(OutputFileOfSection(""), "");
  bool carry = false;
  // The first CR is a line end by itself and the second pairs with the LF, giving two line feeds.
  // carry stays false because the text does not end in a CR.
  EXPECT_EQ(NormaliseLineEnds("a\r\r\nb", carry), "a\n\nb");
  EXPECT_FALSE(carry);
}

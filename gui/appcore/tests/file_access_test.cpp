// Opening documents: locks held elsewhere, protected files, change detection; free names,
// display names and the read-only question.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "qv/appcore/file_access.h"
#include "qv/testing/temp_dir.h"

using qv::molecule::DocInfo;
using qv::molecule::FSRef;
using qv::molecule::kErrBadFileRef;
using qv::molecule::kErrBadName;
using qv::molecule::kErrDuplicate;
using qv::molecule::kErrFileBusy;
using qv::molecule::kErrFileNotFound;
using qv::molecule::kErrPermission;
using qv::molecule::kErrWritePermission;

using namespace qv;
using namespace qv::appcore;

namespace {

// Holds a document record and closes its file when the scope ends, even if an assertion leaves the
// test early. The tests open real files in temporary folders through such records and check the
// status, the change flag and what the record keeps. A record is closed before it is opened again,
// and its remembered file time survives the close, which is what change detection compares with.
// The other tests cover file modes, free names, display names, question texts and file creation,
// without a record.
struct Doc {
  DocInfo d;
  ~Doc() { CloseDocInfoPtrFile(&d); }
};

TEST(FileAccess, AFileLockedElsewhereOpensAsInUse) {
  qvtest::TempDir dir;
  const std::string p = dir / "a.qmol";
  qvtest::writeFile(p, "x");
  // A second open file description conflicts like another process.
  const int holder = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  Doc doc;
  int changed = -1;
  EXPECT_EQ(OpenDocFile(&doc.d, &p, &changed), kErrFileBusy);
  // A refused open must leave neither a file nor a writable reference in the record.
  EXPECT_EQ(doc.d.file, nullptr);
  EXPECT_EQ(doc.d.writableFileRef, nullptr);
  EXPECT_TRUE(ErrIsPermissionRelated(kErrFileBusy));
  // Read-only still works while the lock is held.
  EXPECT_EQ(OpenDocFileReadOnly(&doc.d, &p, &changed), 0);
  CloseDocInfoPtrFile(&doc.d);
  ::close(holder);
  // Closing the holder's only descriptor released its lock, so the same record now opens for
  // writing.
  EXPECT_EQ(OpenDocFile(&doc.d, &p, &changed), 0);
  ASSERT_NE(doc.d.writableFileRef, nullptr);
  EXPECT_EQ(*doc.d.writableFileRef, p);
}

// A file that can be read but not written gets its own status, while 0200 denies reading even to
// the owner. The statuses assume a user bound by mode bits; root may open all three.
TEST(FileAccess, OpenStatusesByFileState) {
  qvtest::TempDir dir;
  struct Case {
    const char* name;
    mode_t mode;
    int status;
  } cases[] = {{"writable", 0644, 0}, {"protected", 0444, kErrWritePermission}, {"unreadable", 0200, kErrPermission}};
  for (const Case& c : cases) {
    const std::string p = dir / c.name;
    qvtest::writeFile(p, "x");
    ::chmod(p.c_str(), c.mode);
    // A new record for each case, so nothing from the previous open can affect the status. Its
    // destructor also runs after a failed open, so closing must accept a record without a file.
    Doc doc;
    int changed = 0;
    EXPECT_EQ(OpenDocFile(&doc.d, &p, &changed), c.status) << c.name;
  }
  Doc doc;
  const std::string missing = dir / "missing";
  int changed = 0;
  EXPECT_EQ(OpenDocFile(&doc.d, &missing, &changed), kErrFileNotFound);
  EXPECT_EQ(OpenDocFile(&doc.d, nullptr, &changed), kErrBadFileRef);
  EXPECT_EQ(OpenDocFileReadOnly(&doc.d, nullptr, &changed), kErrBadFileRef);
  EXPECT_EQ(NewFSRefPtr(nullptr, &doc.d.fileRef), kErrBadFileRef);
}

TEST(FileAccess, ChangeIsReportedOnlyForAChangeSinceTheLastOpenOrClose) {
  qvtest::TempDir dir;
  const std::string p = dir / "a.qmol";
  qvtest::writeFile(p, "one");
  Doc doc;
  int changed = 0;
  ASSERT_EQ(OpenDocFileReadOnly(&doc.d, &p, &changed), 0);
  EXPECT_EQ(changed, 1);  // the record knew no time yet
  CloseDocInfoPtrFile(&doc.d);
  ASSERT_EQ(OpenDocFileReadOnly(&doc.d, &p, &changed), 0);
  EXPECT_EQ(changed, 0);
  CloseDocInfoPtrFile(&doc.d);
  // The first entry is the access time and the second the modification time, so only the second is
  // expected in the record. The content is untouched: the size stays 3 and the time alone makes
  // the file count as changed.
  struct timespec t[2] = {{1000, 0}, {1000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
  ASSERT_EQ(OpenDocFileReadOnly(&doc.d, &p, &changed), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(doc.d.fileModSeconds, 1000);
  EXPECT_EQ(doc.d.fileModNanoseconds, 5);
  EXPECT_EQ(doc.d.fileSize, 3);
}

TEST(FileAccess, ReadOnlyAndWritableModes) {
  qvtest::TempDir dir;
  const std::string p = dir / "f";
  qvtest::writeFile(p, "x");
  ::chmod(p.c_str(), 06775);
  // Removes the write bits for everyone and the set-user and set-group bits as well: 06775 becomes
  // 0555.
  ASSERT_EQ(SetFileReadOnly(&p, true), 0);
  struct stat st;
  ::stat(p.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0555u);
  // Under this mask write permission returns to the owner only: 0555 plus 0200 is 0755. The read
  // and execute bits of others stay, although the mask covers them. The umask belongs to the whole
  // process, so it is put back right after the call.
  const mode_t mask = ::umask(027);
  ASSERT_EQ(SetFileReadOnly(&p, false), 0);
  ::umask(mask);
  ::stat(p.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(HaveChmodAccess(&p), 0);
  EXPECT_EQ(SetFileReadOnly(nullptr, true), kErrBadFileRef);
}

TEST(FileAccess, FreeNames) {
  qvtest::TempDir dir;
  std::string out;
  // "Not found" is the good result here: it says that the composed name is still free.
  EXPECT_EQ(AlterDupLongName(dir.path().string(), "list", ".qlst", out), kErrFileNotFound);
  EXPECT_EQ(out, "list.qlst");
  qvtest::writeFile(dir / "list.qlst", "");
  qvtest::writeFile(dir / "list_0.qlst", "");
  EXPECT_EQ(AlterDupLongName(dir.path().string(), "list", ".qlst", out), kErrFileNotFound);
  // The plain name and suffix 0 are taken, so the search stops at suffix 1.
  EXPECT_EQ(out, "list_1.qlst");
  qvtest::writeFile(dir / "b", "");
  // Occupies the suffixes 0 to 999 besides the plain name; the search then gives up and reports a
  // duplicate.
  for (int i = 0; i < 1000; ++i) qvtest::writeFile(dir / ("b_" + std::to_string(i)), "");
  EXPECT_EQ(AlterDupLongName(dir.path().string(), "b", "", out), kErrDuplicate);
}

// Only a known extension is removed, in any letter case, and only the last one: "a.b.xyz" gives
// "a.b", while "a.txt" stays whole. A trailing slash is ignored, and ".qmol" is kept because
// nothing would remain without it.
TEST(FileAccess, DisplayNames) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/x/a.QMOL", "a"},       {"/x/a.txt", "a.txt"},   {"/x/three.qlst/", "three"},
               {"/x/w.mol2", "w"},       {"/x/a.b.xyz", "a.b"},   {"/x/.qmol", ".qmol"},
               {"/x/noext", "noext"},    {"/x/s.SMILES", "s"},    {"/x/phenytoin.sdf", "phenytoin"},
               {"/x/set.SD", "set"}};
  for (const Case& c : cases) {
    std::string out;
    const std::string p = c.path;
    EXPECT_EQ(ComposeDisplayNameFromFSRef(&p, out), 0) << c.path;
    EXPECT_EQ(out, c.name) << c.path;
  }
  std::string kept = "kept";
  EXPECT_EQ(ComposeDisplayNameFromFSRef(nullptr, kept), kErrBadFileRef);
  // On failure the output string keeps its previous content.
  EXPECT_EQ(kept, "kept");
}

// Two of the statuses share the "in use" texts. A status without a text of its own, such as -54,
// gets the general message with its number in it.
TEST(FileAccess, ReadOnlyQuestionTexts) {
  struct Case {
    int status;
    const char* message;
    const char* explanation;
  } cases[] = {
      {-49, "The document \"w\" is currently in use.", "Would you like to open it read-only?"},
      {-48, "The document \"w\" is currently in use.", "Would you like to open it read-only?"},
      {-61, "\"w\" is read-only.", "Would you like to open it anyway?"},
      {-54, "Quorvel KN encountered an error [-54] while trying to access \"w\".",
       "Would you like to try to open it anyway?"},
  };
  for (const Case& c : cases) {
    const AlertTexts t = ReadOnlyDialogTexts(c.status, "w");
    EXPECT_EQ(t.message, c.message);
    EXPECT_EQ(t.explanation, c.explanation);
  }
}

TEST(FileAccess, CreatingNeverReplacesAnExistingFile) {
  qvtest::TempDir dir;
  qvtest::writeFile(dir / "old", "keep");
  FSRef out;
  EXPECT_EQ(CreateFileFSRef(dir.path().string(), "old", &out), kErrDuplicate);
  EXPECT_EQ(qvtest::readFile(dir / "old"), "keep");
  // A name that leads out of the given folder is refused as a bad name.
  EXPECT_EQ(CreateFileFSRef(dir.path().string(), "../escape", &out), kErrBadName);
  EXPECT_EQ(CreateFileFSRef(dir.path().string(), "new", &out), 0);
  // On success the result is the full path, not just the name passed in.
  EXPECT_EQ(out, dir / "new");
}

}  // namespace

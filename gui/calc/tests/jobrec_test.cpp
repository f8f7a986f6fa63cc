/*
 * Exercises the records kept for running job lists and the texts shown when a list starts, ends or
 * cannot be submitted. A record enters a JobRecList with a pid, a list file, a name and a document
 * pointer, and can be looked up again by three of these. When a list ends, ListEndRecord picks or
 * makes the record and sets the status; JobStatusMessage then turns the record into text, sound
 * and a delete flag. The tests work on real files in a temporary directory, because the lookup by
 * file depends on file identity and not on the spelling of a path. The remaining tests are tables
 * of input and expected result for functions that need no record.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qv/testing/temp_dir.h"
#include "qv/calc/jobrec.h"

using namespace qv;
using namespace qv::calc;

namespace fs = std::filesystem;

TEST(JobRecList, RecordsAreFoundByFileIdentityPidAndDocument) {
  qvtest::TempDir dir;
  const fs::path list = dir.path() / "L.qvls";
  std::ofstream(list) << "x";
  const fs::path link = dir.path() / "other";
  // The hard link gives one inode two names, so a lookup through "other" can succeed by file
  // identity but not by comparing paths. The list file must exist before it can be linked.
  fs::create_hard_link(list, link);
  JobRecList jobs;
  int doc = 0;
  JobRec* a = jobs.NewJobRec(-42, list.string(), "L", &doc);
  // This file is never created, so the record has no inode to compare. The null name is replaced
  // by "<unknown>", and pid 0 is accepted as a value that can be looked up.
  JobRec* b = jobs.NewJobRec(0, (dir.path() / "gone").string(), nullptr, nullptr);
  // Fatal on failure, since both pointers are dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(jobs.head(), a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->name, "<unknown>");
  // The same file under another name is the same list; a missing file is matched by its path.
  EXPECT_EQ(jobs.findJobRecForFile(link.string()), a);
  EXPECT_EQ(jobs.findJobRecForFile((dir.path() / "gone").string()), b);
  EXPECT_EQ(jobs.findJobRecForFile((dir.path() / "nothing").string()), nullptr);
  EXPECT_EQ(jobs.findJobRecForPID(-42), a);
  EXPECT_EQ(jobs.findJobRecForPID(0), b);
  EXPECT_EQ(jobs.findJobRecForListDocPtr(&doc), a);
  // A list file replaced by another file (a new inode) is not the recorded list.
  std::ofstream(dir.path() / "new") << "y";
  // The rename puts a new inode under the recorded path while "other" still holds the old one. The
  // recorded path therefore finds nothing, although its text is equal to the one in the record,
  // and the link still finds the record.
  fs::rename(dir.path() / "new", list);
  EXPECT_EQ(jobs.findJobRecForFile(list.string()), nullptr);
  EXPECT_EQ(jobs.findJobRecForFile(link.string()), a);
  // From here on a must not be dereferenced; the list closes up and b becomes the head.
  jobs.deleteJobRec(a);
  EXPECT_EQ(jobs.head(), b);
  EXPECT_EQ(jobs.findJobRecForListDocPtr(&doc), nullptr);
  // With a null argument the call still removes something: b was the one record left, and the head
  // is null afterwards.
  jobs.deleteJobRec(nullptr);
  EXPECT_EQ(jobs.head(), nullptr);
}

TEST(GetJobRetCode, CodeAndReasonFromTheSection) {
  struct Case {
    const char* text;
    int code;
    const char* reason;
  };
  // The first line holds the code and the second the reason, and each is taken on its own. "x
  // y\nwhy\n" has no number, so the code stays 7 while the reason becomes "why"; "5 1\n\n" gives
  // code 5 but keeps "old" because its reason line is empty. Line ends may be LF or CR-LF.
  const Case cases[] = {
      {"3 0\nSCF failed to converge\n", 3, "SCF failed to converge"},
      {"-1\r\nbad\r\n", -1, "bad"},
      {"\nreason only\n", 7, "reason only"},
      {"", 7, "old"},
      {"5 1\n\n", 5, "old"},
      {"x y\nwhy\n", 7, "why"},
  };
  for (const Case& c : cases) {
    NewSetup s = DefaultNewSetup();
    // The 7 and "old" set beforehand tell a value that was kept from one that was written.
    s.jobReturnCode = 7;
    SetSetupText(s.jobReturnReason, "old");
    // An empty or unreadable section is no error: the result is 0 and the earlier values stay.
    // Null text gives 415 below.
    EXPECT_EQ(GetJobRetCode(&s, c.text), 0);
    EXPECT_EQ(s.jobReturnCode, c.code) << c.text;
    EXPECT_STREQ(s.jobReturnReason, c.reason) << c.text;
  }
  NewSetup s = DefaultNewSetup();
  EXPECT_EQ(GetJobRetCode(&s, nullptr), 415);
  const std::string longReason(200, 'r');
  GetJobRetCode(&s, ("1\n" + longReason + "\n").c_str());
  // Of the 200 characters 131 are kept, and the field is still a terminated string.
  EXPECT_EQ(std::string(s.jobReturnReason), longReason.substr(0, 131));
}

TEST(ListEndMessages, TheStatusWindowsTable) {
  using M = FinishedMolecule;
  struct Case {
    // Each molecule is given by its name, its return code and its reason.
    std::vector<M> molecules;
    int status;
    const char* message;
    bool detail;
    int sound;
  };
  // Status 109 wins over whatever the molecules say. With status 0 the molecules with a non-zero
  // code are counted: one is named with its reason, several are given as a number. Saddle points
  // are told if no molecule failed, so "a" at a saddle point and "b" with code 2 yields the text
  // about "b". Sound 5 goes with failures and 4 with the other endings; a saddle point keeps sound
  // 4 but asks for the detail line.
  const Case cases[] = {
      {{{"a", 0, ""}, {"b", 2, "SCF failed"}}, 0, "Job \"b\" terminated with \"SCF failed\".", true, 5},
      {{{"a", 1, "x"}, {"b", 2, "y"}, {"c", 3, "z"}}, 0, "3 molecules in list \"L\" terminated with error conditions.",
       true, 5},
      {{{"a", 0, ""}}, 0, "Analysis for job \"L\" has completed.", false, 4},
      {{{"a", 0, ""}}, 109, "There were no new tasks to perform for job \"L\".", false, 4},
      {{}, 3, "List \"L\" failed with error code [3].", true, 5},
      // Nothing ran: an earlier job's failure is not told again.
      {{{"a", 4, "why"}}, 109, "There were no new tasks to perform for job \"L\".", false, 4},
      {{{"a", 4, "why"}, {"b", 1, "x"}}, 109, "There were no new tasks to perform for job \"L\".", false, 4},
      // A molecule that completed at a saddle point where a minimum was asked for says so.
      {{{"a", 0, "Successful completion"}, {"b", 0, "saddle point: 1 imaginary frequencies"}}, 0,
       "Job \"b\" completed with \"saddle point: 1 imaginary frequencies\".", true, 4},
      {{{"a", 0, "saddle point: 2 imaginary frequencies"}, {"b", 0, "saddle point: 1 imaginary frequencies"}}, 0,
       "2 molecules in list \"L\" completed at a saddle point.", true, 4},
      {{{"a", 0, "saddle point: 1 imaginary frequencies"}, {"b", 2, "SCF failed"}}, 0,
       "Job \"b\" terminated with \"SCF failed\".", true, 5},
  };
  for (const Case& c : cases) {
    const ListEndMessage m = ComposeListEndMessage("L", c.status, c.molecules);
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.detail, c.detail ? "Display the output window for details." : "") << c.message;
    EXPECT_EQ(m.sound, c.sound) << c.message;
  }
  EXPECT_EQ(ListReopenFailedMessage("L", -54), "List \"L\" completed, but returned OS error code [-54] while reopening.");
  EXPECT_EQ(ListCompletedMessage("L"), "List \"L\" has completed");
  // The leading blank is part of the text, and JobStatusMessage is held to the same wording for a
  // started list.
  EXPECT_EQ(ListStartedMessage("L"), " List \"L\" has started.");
  EXPECT_EQ(SubmitErrorMessage(-1), "Error -1 occurred during the submittal request.");
}

TEST(Submission, UnknownArchitecturesAndTheRunnersArguments) {
  // The word must stand at the very start, in any case, and more text may follow it. "Unknow" is
  // one letter short and " Unknown" begins with a blank, so neither counts; an empty name does not
  // count either.
  for (const char* a : {"Unknown", "UNKNOWN", "unknownX86", "Unknown processor"}) EXPECT_TRUE(ArchitectureUnknown(a)) << a;
  for (const char* a : {"", "Unknow", "x86_64", " Unknown"}) EXPECT_FALSE(ArchitectureUnknown(a)) << a;
  EXPECT_EQ(UnknownArchitectureAlert().first.find("Mac"), std::string::npos);

  using V = std::vector<std::string>;
  EXPECT_EQ(BatchwellArgv("/r/Batchwell", "/l/L.qvls", 123, "x86_64", 4567),
            (V{"/r/Batchwell", "/l/L.qvls", "-g", "123", "-r", "x86_64", "-m", "4567"}));
  // Each argument is one element of the vector, so blanks, ";" and "$(x)" in a path stay as they
  // are, without quoting or splitting. An empty architecture drops the "-r" flag together with its
  // value.
  EXPECT_EQ(BatchwellArgv("/r/Batchwell", "/l/a b;$(x).qvls", 9, "", 1),
            (V{"/r/Batchwell", "/l/a b;$(x).qvls", "-g", "9", "-m", "1"}));
}

TEST(ListEnd, RecordsForStartedOpenAndForeignLists) {
  qvtest::TempDir dir;
  const fs::path started = dir.path() / "A.qlst";
  fs::create_directories(started);
  std::ofstream(started / "list") << "x";
  JobRecList jobs;
  int docA = 0, docB = 0;
  // The minus sign marks a list whose start has not been announced yet; JobStatusMessage changes
  // -10 to 10 in the record itself.
  JobRec* a = jobs.NewJobRec(-10, (started / "list").string(), "A", &docA);

  // The start is announced once: the pid turns positive and the record stays.
  const JobStatusText start = JobStatusMessage(*a);
  EXPECT_EQ(start.text.message, " List \"A\" has started.");
  EXPECT_EQ(start.text.sound, 3);
  EXPECT_FALSE(start.deleteRecord);
  EXPECT_EQ(a->pid, 10);

  struct Open {
    std::string path;
    void* doc;
  } open{(dir.path() / "B.qlst" / "list").string(), &docB};
  // The lambda captures nothing and gets its state through ctx. It fills in name only when the
  // path matches, and a null result means that no open document has this list.
  auto finder = [](const std::string& path, std::string& name, void* ctx) -> void* {
    auto* o = static_cast<Open*>(ctx);
    if (path != o->path) return nullptr;
    name = "B";
    return o->doc;
  };
  std::vector<std::string> log;
  auto logTo = [&](const std::string& line) { log.push_back(line); };
  // The started list: its record gets the status.
  EXPECT_EQ(ListEndRecord(jobs, (started / "list").string(), 109, 0x99, finder, &open, logTo), a);
  EXPECT_EQ(a->status, 109);
  // A list open here but started elsewhere: a record with the runner's pid and the document.
  JobRec* b = ListEndRecord(jobs, open.path, 0, 0x99, finder, &open, logTo);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pid, 0x99);
  EXPECT_EQ(b->listDoc, &docB);
  EXPECT_EQ(b->name, "B");
  // Neither: pid 0, named after its folder without extension; announced, then deleted.
  JobRec* c = ListEndRecord(jobs, "/w/jobs/My Run.qlst/list", 3, 0x99, finder, &open, logTo);
  ASSERT_NE(c, nullptr);
  // Each call logs one line, so the three lines in call order show which way each list was
  // matched.
  EXPECT_EQ(log, (std::vector<std::string>{"BGListEnd: matched open JobRec for " + (started / "list").string() + "\n",
                                           "BGListEnd: matched [reopened] list " + open.path + "\n",
                                           "BGListEnd: no matches found for /w/jobs/My Run.qlst/list\n"}));
  EXPECT_EQ(c->pid, 0);
  EXPECT_EQ(c->name, "My Run");
  // JobStatusMessage reports that the record is to be deleted but does not delete it, which is why
  // c can be given other statuses and asked again below.
  const JobStatusText end = JobStatusMessage(*c);
  EXPECT_EQ(end.text.message, "Job \"My Run\" terminated with errors.");
  EXPECT_EQ(end.text.detail, "For more information, please reopen \"My Run\" and choose Output from the Display menu.");
  EXPECT_EQ(end.text.sound, 5);
  EXPECT_TRUE(end.deleteRecord);
  c->status = 109;
  EXPECT_EQ(JobStatusMessage(*c).text.message, "There were no new tasks to perform for job \"My Run\".");
  c->status = 0;
  EXPECT_EQ(JobStatusMessage(*c).text.message, "Job \"My Run\" has completed.");
  // An open list's end is composed by the list clean-up.
  EXPECT_FALSE(JobStatusMessage(*b).shown);

  // The name is that of the folder holding the file, less its last extension: "a.b.qlst" gives
  // "a.b". A leading dot does not start an extension, so ".hidden" stays whole, and a path without
  // a named folder gives an empty name.
  const struct {
    const char* path;
    const char* name;
  } names[] = {{"/w/L.qlst/list", "L"}, {"/w/L/list", "L"}, {"/w/a.b.qlst/list", "a.b"}, {"list", ""},
               {"/list", ""}, {"/w/.hidden/list", ".hidden"}};
  for (const auto& n : names) EXPECT_EQ(ListNameOfListFile(n.path), n.name) << n.path;
}

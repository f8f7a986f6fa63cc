// The job monitor program end to end: raw transactions and their replies, what each does to the
// database file, front ends, detaching, one monitor per runtime directory, discovery, bursts of
// concurrent clients with and without the monitor being killed, and connections of another account.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "monitor_harness.h"
#include "qv/testing/loopback.h"
#include "qv/jobs/monitor_client.h"
#include "qv/posix/process.h"
#include "qv/prefs/prefs.h"

using namespace qv;

using namespace montest;
using namespace qv::jobs;

namespace {

const std::string kSupportDir = std::string(QV_MONITOR_PROGRAM).substr(
    0, std::string(QV_MONITOR_PROGRAM).rfind('/'));

// A front end stand-in: a process to register (a sleeping child) and a listening socket of ours.
class FakeFrontEnd {
 public:
  FakeFrontEnd() {
    pid_ = spawn({"/bin/sleep", "120"});
  }
  ~FakeFrontEnd() { kill(); }
  pid_t pid() const { return pid_; }
  int port() const { return listener_.port(); }
  std::string registration() const { return std::to_string(pid_) + "|" + std::to_string(port()) + "\n"; }
  void kill() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -pid_;
    }
  }
  // The next message sent to us, or "<nothing>" after ms.
  std::string next(int ms = 10000) {
    std::string in;
    return listener_.acceptMessage(ms, in) ? in : "<nothing>";
  }

 private:
  pid_t pid_ = -1;
  qvtest::LoopbackListener listener_;
};

std::string line(const std::string& key, const std::string& fields) { return key + fields + "\n"; }

void useDebugLog(const Monitor& m, const std::string& path) {
  qv::prefs::resetCache();
  qv::prefs::setValue(qv::prefs::kSuiteDomain, "MonitorDebug", qv::prefs::Value(path));
  ASSERT_TRUE(qv::prefs::synchronize(qv::prefs::kSuiteDomain));
  (void)m;
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

// Malformed and odd transactions: each reply byte for byte, and the file untouched.
TEST(JobMonitor, RawTransactionsGetTheirReplyAndChangeNothingWhenRefused) {
  Monitor m;
  ASSERT_TRUE(m.start());
  const std::string k = key(0x1234, 1, 2);
  const std::string base = line(key(0x1234, 0), "DESC=\"list\"") + line(k, "DESC=\"step\"JSTAT=\"Pending\"");
  ASSERT_EQ(m.send("ADDBLK", base), "%SUCCESS\n");
  pid_t dead = spawn({"/bin/true"});
  waitExit(dead);
  const std::string me = std::to_string(::getpid());
  struct Case {
    const char* what;
    std::string bytes;
    std::string reply;
  } cases[] = {
      {"7 bytes", "ADDBLK|", "%BAD_XACT"},
      {"unknown verb", "FOOBAR|0\n", "%UNK_XACT"},
      {"CLSJOB of the key alone", framed("CLSJOB", k), "%BAD_HDSZ\n"},
      {"CLSJOB of key and newline", framed("CLSJOB", k + "\n"), "%BAD_TOK\n"},
      {"CLSJOB with another field", framed("CLSJOB", k + "JSTAT=\"Failed\"CPU=\"1~0\"\n"), "%BAD_TOK\n"},
      {"ACCCPU with WEND first", framed("ACCCPU", k + "WEND=\"1~0\"\n"), "%BAD_TOK\n"},
      {"ACCCPU with a CPU prefix", framed("ACCCPU", k + "CPUX=\"1~0\"\n"), "%BAD_TOK\n"},
      {"GUIPID pid 0", framed("GUIPID", "0|4000\n"), "%BAD_VAL\n"},
      {"GUIPID blank for bar", framed("GUIPID", me + " 4000\n"), "%BAD_TOK\n"},
      {"GUIPID port 0", framed("GUIPID", me + "|0\n"), "%BAD_VAL\n"},
      {"GUIPID of an ended process", framed("GUIPID", std::to_string(dead) + "|4000\n"), "%BAD_VAL\n"},
      {"GTVERS with a payload", framed("GTVERS", "anything"), "%SUCCESS|010400\n"},
      {"empty ADDBLK", framed("ADDBLK", ""), "%SUCCESS\n"},
      {"ADDBLK without newline", framed("ADDBLK", key(0x1234, 3) + "DESC=\"x\""), "%BAD_TOK\n"},
      {"ADDBLK short key", framed("ADDBLK", "tester 127.0.0.1 00001234\n"), "%BAD_TOK\n"},
      {"ADDBLK bad field", framed("ADDBLK", line(key(0x1234, 3), "DESC=x y")), "%BAD_TOK\n"},
      {"ADDBLK good then overlong", framed("ADDBLK", line(key(0x1234, 4), "") +
                                                         line(key(0x1234, 5), "DESC=\"" + std::string(16400, 'a') + "\"")),
       "%BAD_TOK\n"},
      {"UPDFLD of a missing process", framed("UPDFLD", k + "PID=\"" + std::to_string(dead) + "\"\n"), "%PID_NFND\n"},
      {"UPDFLD of 11 fields", framed("UPDFLD", k + [] {
         std::string f;
         for (int i = 0; i < 11; ++i) f += "F" + std::to_string(i) + "=\"v\"";
         return f + "\n";
       }()), "%BAD_TOK\n"},
      {"CLSJOB of a missing record", framed("CLSJOB", key(0x1234, 9) + "JSTAT=\"Failed\"\n"), "%REC_NFND\n"},
      {"AMFCPU of a zero total", framed("AMFCPU", k + "SUBCPU=\"0~0\"\n"), "%BAD_TOK\n"},
      {"GETREC of no record", framed("GETREC", key(0x9999, 0) + "\n"), "%XACT_ERR|606\n"},
      {"payload cut short", "UPDFLD|500\n" + k + "DESC=\"x\"\n", ""},
      // A length field that is no number is refused, never read as an empty payload.
      {"length of no digits", "ADDBLK|\n" + line(key(0x1234, 6), ""), "%BAD_XACT"},
      {"length of letters", "ADDBLK|abc\n" + line(key(0x1234, 6), ""), "%BAD_XACT"},
      {"length not ended by its newline", "ADDBLK|63x\n" + line(key(0x1234, 6), ""), "%BAD_XACT"},
      {"length with a sign", "ADDBLK|-63\n" + line(key(0x1234, 6), ""), "%BAD_XACT"},
      // Deletes name a whole run, or one list runner by its 8 digits.
      {"DELBLK of nothing", framed("DELBLK", "\n"), "%BAD_HDSZ\n"},
      {"DELBLK of the user field", framed("DELBLK", k.substr(0, 15) + "\n"), "%BAD_HDSZ\n"},
      {"DELBLK one short of a run", framed("DELBLK", k.substr(0, 42) + "\n"), "%BAD_HDSZ\n"},
      {"DELBLK of no run prefix", framed("DELBLK", std::string(43, 'x') + "\n"), "%BAD_TOK\n"},
      {"DELPID of a short id", framed("DELPID", "1234\n"), "%BAD_HDSZ\n"},
      {"DELPID of no id", framed("DELPID", "\n"), "%BAD_HDSZ\n"},
      {"DELPID of no hexadecimal", framed("DELPID", "0000123g\n"), "%BAD_TOK\n"},
      // One record per key.
      {"ADDBLK of a held key", framed("ADDBLK", line(k, "DESC=\"again\"")), "%BAD_TOK\n"},
      {"ADDBLK of a key twice", framed("ADDBLK", line(key(0x1234, 7), "") + line(key(0x1234, 7), "")), "%BAD_TOK\n"},
      {"ADDBLK again of what is held", framed("ADDBLK", base), "%SUCCESS\n"},
      // A value is written back inside its record's line: one holding a line end is refused.
      {"UPDFLD of a value holding a line end", framed("UPDFLD", k + "DESC=\"a\n" + key(0x1234, 9) + "\"\n"), "%BAD_TOK\n"},
      {"CLSJOB of a state holding a line end", framed("CLSJOB", k + "JSTAT=\"Done\nX\"\n"), "%BAD_TOK\n"},
      {"announcement with nobody registered", framed("UNLMOL", "0000abcd|/l/m.qmol\n"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.raw(c.bytes), c.reply) << c.what;
    EXPECT_EQ(m.contents(), base) << c.what;
  }
  EXPECT_EQ(readFile(m.db()), base);
  struct stat st;
  ASSERT_EQ(::stat(m.db().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(m.portFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(m.send("GETREC", k.substr(0, 48) + "\n"), line(k, "DESC=\"step\"JSTAT=\"Pending\""));

  // DOEXIT: no reply, the monitor ends, its port file goes, the database stays.
  const std::string portFile = m.portFile();
  bool refused = true;
  EXPECT_EQ(m.raw("DOEXIT|0\n", &refused), "");
  EXPECT_FALSE(refused);
  EXPECT_EQ(m.waitEnd(), 0);
  EXPECT_FALSE(exists(portFile));
  EXPECT_EQ(readFile(m.db()), base);
}

// What the database transactions do to the records.
TEST(JobMonitor, DatabaseTransactionsRewriteTheRightRecords) {
  Monitor m;
  ASSERT_TRUE(m.start());
  const std::string list = key(0x1234, 0), mol = key(0x1234, 3), step = key(0x1234, 3, 2);
  const std::string other = key(0x5678, 0, 0, 0, "someone");
  ASSERT_EQ(m.send("ADDBLK", line(list, "DESC=\"L\"") + line(mol, "DESC=\"M\"CPU=\"1~0\"") +
                                 line(step, "DESC2=\"kind\"CPU=\"5~600000\"DESC=\"S\"PID=\"42\"JSTAT=\"In Progress\"") +
                                 line(other, "DESC=\"O\"")),
            "%SUCCESS\n");

  // CPU added to the step and its molecule and list, its field moved to the end.
  EXPECT_EQ(m.send("ACCCPU", step + "CPU=\"1~700000\"\n"), "%SUCCESS\n");
  EXPECT_EQ(m.send("GETREC", step + "\n"),
            line(step, "DESC2=\"kind\"DESC=\"S\"PID=\"42\"JSTAT=\"In Progress\"CPU=\"7~300000\""));
  EXPECT_EQ(m.send("GETREC", mol + "\n"), line(mol, "DESC=\"M\"CPU=\"2~700000\""));
  EXPECT_EQ(m.send("GETREC", list + "\n"), line(list, "DESC=\"L\"CPU=\"1~700000\""));
  // On a list key only the list record.
  EXPECT_EQ(m.send("ACCCPU", list + "CPU=\"0~300000\"\n"), "%SUCCESS\n");
  EXPECT_EQ(m.send("GETREC", list + "\n"), line(list, "DESC=\"L\"CPU=\"2~0\""));
  EXPECT_EQ(m.send("GETREC", mol + "\n"), line(mol, "DESC=\"M\"CPU=\"2~700000\""));

  // UPDFLD matches names exactly: DESC changes DESC, not the DESC2 before it.
  EXPECT_EQ(m.send("UPDFLD", step + "DESC=\"S2\"NEW=\"n\"\n"), "%SUCCESS\n");
  EXPECT_EQ(m.send("GETREC", step + "\n"),
            line(step, "DESC2=\"kind\"DESC=\"S2\"PID=\"42\"JSTAT=\"In Progress\"CPU=\"7~300000\"NEW=\"n\""));

  // CLSJOB drops PID, keeps the order of the rest, ends with state and time.
  EXPECT_EQ(m.send("CLSJOB", step + "JSTAT=\"Completed\"WEND=\"1700000000~5\"\n"), "%SUCCESS\n");
  EXPECT_EQ(m.send("GETREC", step + "\n"),
            line(step, "DESC2=\"kind\"DESC=\"S2\"CPU=\"7~300000\"NEW=\"n\"JSTAT=\"Completed\"WEND=\"1700000000~5\""));

  // AMFCPU: a new total adds its increase; a parent field equal to the reported PID goes.
  const std::string sub = key(0x1234, 3, 2, 1);
  ASSERT_EQ(m.send("ADDBLK", line(sub, "PARPID=\"" + std::to_string(::getpid()) + "\"SUBCPU=\"1~0\"")), "%SUCCESS\n");
  EXPECT_EQ(m.send("AMFCPU", sub + "PID=\"" + std::to_string(::getpid()) + "\"SUBCPU=\"3~500000\"\n"), "%SUCCESS\n");
  EXPECT_EQ(m.send("GETREC", sub + "\n"),
            line(sub, "SUBCPU=\"3~500000\"PID=\"" + std::to_string(::getpid()) + "\"CPU=\"2~500000\""));
  EXPECT_EQ(m.send("GETREC", mol + "\n"), line(mol, "DESC=\"M\"CPU=\"5~200000\""));

  // CPU totals stop at the 12 digits a time field holds instead of starting again from nothing.
  const std::string busy = key(0x1234, 8);
  ASSERT_EQ(m.send("ADDBLK", line(busy, "CPU=\"999999999998~500000\"")), "%SUCCESS\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.send("ACCCPU", busy + "CPU=\"1~600000\"\n"), "%SUCCESS\n");
  EXPECT_EQ(m.send("GETREC", busy + "\n"), line(busy, "CPU=\"999999999999~999999\""));

  // DELPID removes one runner's records whatever user and host they name.
  EXPECT_EQ(m.send("DELPID", "00005678\n"), "%SUCCESS\n");
  EXPECT_EQ(m.send("GETREC", other + "\n"), "%XACT_ERR|606\n");
  EXPECT_EQ(countOf(m.contents(), "\n"), 5u);
  EXPECT_EQ(readFile(m.db()), m.contents());

  // A run's prefix removes its records (a shorter one is refused, see above); with no front end the
  // monitor then ends.
  EXPECT_EQ(m.send("DELBLK", list.substr(0, kMonitorRunPrefixLength) + "\n"), "%SUCCESS\n");
  EXPECT_EQ(m.waitEnd(), 0);
  EXPECT_TRUE(exists(m.db()));
  EXPECT_EQ(readFile(m.db()), "");
  EXPECT_FALSE(exists(m.endedPortFile()));
}

TEST(JobMonitor, QuotedValuesSurviveManyRewrites) {
  Monitor m;
  ASSERT_TRUE(m.start());
  const std::string k = key(0x42, 1);
  const std::string tricky = "DESC=\"say \\\"hi\\\" to C:\\\\dir\\\\\"";
  ASSERT_EQ(m.send("ADDBLK", line(k, tricky + "DESC2=\"a\\qb\"")), "%SUCCESS\n");
  const std::string first = m.send("GETREC", k + "\n");
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(m.send("ACCCPU", k + "CPU=\"0~1\"\n"), "%SUCCESS\n");
    ASSERT_EQ(m.send("UPDFLD", k + "JSTAT=\"In Progress\"\n"), "%SUCCESS\n");
  }
  const std::string after = m.send("GETREC", k + "\n");
  EXPECT_EQ(after, line(k, tricky + "DESC2=\"a\\\\qb\"JSTAT=\"In Progress\"CPU=\"0~40\""));
  EXPECT_TRUE(fileParses(readFile(m.db())));
  EXPECT_EQ(first.substr(0, 62 + tricky.size()), k + tricky);
}

// CHK_DB keeps the records of the user's live list runners and drops the rest; on an empty file it
// changes nothing and tells nobody.
TEST(JobMonitor, RunnerCheckKeepsOnlyLiveListRunners) {
  Monitor m;
  const std::string runner = m.dir() + "/Batchwell";  // a live program named like the list runner
  std::filesystem::copy_file("/bin/sleep", runner);
  ::chmod(runner.c_str(), 0700);
  const pid_t live = spawn({runner, "120"});
  ASSERT_GT(live, 0);
  ASSERT_TRUE(waitUntil([&] { return qv::posix::processProgramName(live) == "Batchwell"; }));
  const pid_t dead = spawn({"/bin/true"});
  waitExit(dead);
  ASSERT_TRUE(m.start());

  FakeFrontEnd fe;
  EXPECT_EQ(m.send("GUIPID", fe.registration()), "");
  ASSERT_EQ(m.send("ADDBLK", line(key(1, 0), "")), "%SUCCESS\n");
  EXPECT_EQ(fe.next(), "GETBLK|0\n");
  ASSERT_EQ(m.send("DELBLK", key(1, 0).substr(0, kMonitorRunPrefixLength) + "\n"), "%SUCCESS\n");
  EXPECT_EQ(fe.next(), "GETBLK|0\n");
  ASSERT_EQ(readFile(m.db()), "");
  EXPECT_EQ(m.send("CHK_DB", ""), "%SUCCESS\n");
  const std::string note = framed("UNLMOL", "0000abcd|/l/m.qmol\n");
  EXPECT_EQ(m.raw(note), "");
  EXPECT_EQ(fe.next(), note);  // the first message after CHK_DB: it told nobody

  const std::string keep = line(key(static_cast<unsigned>(live), 0), "") + line(key(static_cast<unsigned>(live), 1), "");
  ASSERT_EQ(m.send("ADDBLK", line(key(static_cast<unsigned>(dead), 0), "") + keep +
                                 line(key(static_cast<unsigned>(::getpid()), 0), "") +
                                 line(key(0xfffffff0u, 0), "")),
            "%SUCCESS\n");
  EXPECT_EQ(fe.next(), "GETBLK|0\n");
  EXPECT_EQ(m.send("CHK_DB", ""), "%SUCCESS\n");
  EXPECT_EQ(m.contents(), keep);
  EXPECT_EQ(fe.next(), "GETBLK|0\n");
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

// Announcements reach every registered front end, newest first; a front end that ends is dropped;
// when the last one ends with no records left, the monitor ends.
TEST(JobMonitor, FrontEndsHearAnnouncementsNewestFirstUntilTheyEnd) {
  Monitor m;
  const std::string logPath = m.dir() + "/monitor.log";
  useDebugLog(m, logPath);
  ASSERT_TRUE(m.start());
  FakeFrontEnd older, newer;
  EXPECT_EQ(m.send("GUIPID", older.registration()), "");
  EXPECT_EQ(m.send("GUIPID", newer.registration()), "");
  // A second registration keeps the first port.
  EXPECT_EQ(m.send("GUIPID", std::to_string(newer.pid()) + "|" + std::to_string(older.port()) + "\n"), "");

  const std::string note = framed("UNLMOL", "0000abcd|/lists/a.qlst/m1.qmol\n");
  EXPECT_EQ(m.raw(note), "");
  EXPECT_EQ(newer.next(), note);
  EXPECT_EQ(older.next(), note);
  const std::string log = readFile(logPath);
  const size_t n = log.find("sent to FE pid " + std::to_string(newer.pid()));
  const size_t o = log.find("sent to FE pid " + std::to_string(older.pid()));
  ASSERT_NE(n, std::string::npos);
  ASSERT_NE(o, std::string::npos);
  EXPECT_LT(n, o);

  const pid_t gone = newer.pid();
  newer.kill();
  ASSERT_TRUE(waitUntil([&] { return readFile(logPath).find("FE pid " + std::to_string(gone) + " terminated") != std::string::npos; }, 5000));
  const std::string second = framed("UNLLST", "0|0000abcd|00001234|/lists/a.qlst/a\n");
  EXPECT_EQ(m.raw(second), "");
  EXPECT_EQ(older.next(), second);
  EXPECT_EQ(newer.next(0), "<nothing>");  // it would have come first

  older.kill();
  EXPECT_EQ(m.waitEnd(), 0);
  EXPECT_FALSE(exists(m.endedPortFile()));
  qv::prefs::resetCache();
}

// Started without -d it returns once its detached copy serves, whose arguments end with -d. One
// monitor per runtime directory; discovery finds it and never another directory's.
TEST(JobMonitor, DetachesServesAloneAndIsFoundOnlyInItsDirectory) {
  Monitor m;
  const pid_t starter = spawn({QV_MONITOR_PROGRAM, "-a", "x"});
  ASSERT_EQ(waitExit(starter), 0);
  pid_t found = 0;
  findMonitorPID(found);
  ASSERT_GT(found, 0);
  EXPECT_NE(found, starter);
  std::string cmdline = readFile("/proc/" + std::to_string(found) + "/cmdline");
  std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
  EXPECT_EQ(cmdline, std::string(QV_MONITOR_PROGRAM) + " -a x -d ");
  int port = 0;
  EXPECT_EQ(EstablishMonitorConnection(kSupportDir, port), 0);
  int filePort = 0;
  ASSERT_EQ(ReadMonitorPortFile(found, filePort), 0);
  EXPECT_EQ(port, filePort);

  // A second monitor on the same directory says so and ends; the first still serves.
  int err[2];
  ASSERT_EQ(::pipe(err), 0);
  const pid_t second = spawn({QV_MONITOR_PROGRAM, "-d"}, err[1]);
  ::close(err[1]);
  EXPECT_EQ(waitExit(second), 1);
  char buf[512] = {};
  EXPECT_GT(::read(err[0], buf, sizeof buf - 1), 0);
  ::close(err[0]);
  EXPECT_NE(std::string(buf).find("already serves"), std::string::npos) << buf;
  pid_t again = 0;
  findMonitorPID(again);
  EXPECT_EQ(again, found);

  // Another runtime directory: nothing found there until discovery starts its own monitor.
  Monitor elsewhere;
  pid_t none = 1;
  findMonitorPID(none);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(EstablishMonitorConnection(m.dir(), port), -43);  // no program in that folder
  EXPECT_EQ(port, 0);
  EXPECT_EQ(EstablishMonitorConnection(kSupportDir, port), 0);
  EXPECT_NE(port, filePort);
  pid_t other = 0;
  findMonitorPID(other);
  EXPECT_GT(other, 0);
  EXPECT_NE(other, found);
  EXPECT_EQ(xact(port, "DOEXIT|0\n"), "");
  EXPECT_EQ(xact(filePort, "DOEXIT|0\n"), "");
  EXPECT_TRUE(waitUntil([&] { return !qv::posix::processAlive(other) && !qv::posix::processAlive(found); }));
  setEnv(m.runtime(), m.dir() + "/prefs");
}

TEST(JobMonitor, BadCommandLinesAndATakenPortEndWithStatus1) {
  Monitor m;
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(taken, 1);
  socklen_t len = sizeof a;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-d", "-p"}, "no following value"},
      {{"-d", "stray"}, "unrecognized literal stray"},
      {{"-d", "-p", port}, "cannot listen"},
      {{"-p", port}, "cannot listen"},  // detaching: the starter reports the detached copy's failure
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {QV_MONITOR_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = spawn(args, err[1]);
    ::close(err[1]);
    EXPECT_EQ(waitExit(pid), 1) << c.message;
    std::string text;
    char buf[512];
    for (ssize_t r; (r = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(r));
    ::close(err[0]);
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  ::close(taken);
  pid_t none = 1;
  findMonitorPID(none);
  EXPECT_EQ(none, 0);
}

// What is not a regular file at the database's place is refused at once with its reason: a FIFO
// would hold the monitor waiting for a writer for ever.
TEST(JobMonitor, ADatabaseThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Monitor m;
    c.make(m.db());
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = spawn({QV_MONITOR_PROGRAM, "-d"}, err[1]);
    ::close(err[1]);
    EXPECT_EQ(waitExit(pid, 5000), 1);
    std::string text;
    char buf[512];
    for (ssize_t r; (r = ::read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(r));
    ::close(err[0]);
    EXPECT_NE(text.find(m.db() + " is not a regular file"), std::string::npos) << text;
  }
}

// The port files of killed monitors are taken away when the next monitor starts; other files of
// the runtime directory stay.
TEST(JobMonitor, PortFilesOfKilledMonitorsGoAtTheNextStart) {
  Monitor m;
  ASSERT_TRUE(m.start());
  m.kill9();
  const std::string killed = m.endedPortFile();
  ASSERT_TRUE(exists(killed));
  const std::string dir = m.runtime() + "/";
  const std::vector<std::string> stale = {killed, dir + "QuorvelJobMonitor_999999",
                                          dir + "QuorvelJobMonitor_4242.new"};
  const std::vector<std::string> kept = {dir + "QuorvelJobMonitor_notes", dir + "QuorvelJobMonitor_12x",
                                         dir + "other_1234"};
  for (const auto& p : stale) { std::ofstream(p) << "4711\n"; }
  for (const auto& p : kept) { std::ofstream(p) << "4711\n"; }
  ASSERT_EQ(::mkdir((dir + "QuorvelJobMonitor_77").c_str(), 0700), 0);  // not a file of ours
  ASSERT_TRUE(m.start());
  for (const auto& p : stale) EXPECT_FALSE(exists(p)) << p;
  for (const auto& p : kept) EXPECT_TRUE(exists(p)) << p;
  EXPECT_TRUE(exists(dir + "QuorvelJobMonitor_77"));
  EXPECT_TRUE(exists(m.portFile()));
  EXPECT_EQ(m.raw("DOEXIT|0\n"), "");
  EXPECT_EQ(m.waitEnd(), 0);
}

namespace {

constexpr int kClients = 8;
constexpr int kMolecules = 20;

// One client's share of a burst: its list and molecule records, then updates in a fixed order.
// Reports on out: "ok <count>" or the first failure.
void burstClient(int index, int port, int transactions, int out) {
  const std::string portText = std::to_string(port);
  const unsigned runner = 0x7000u + static_cast<unsigned>(index);
  std::string block = line(key(runner, 0), "DESC=\"list\"");
  for (int mol = 1; mol <= kMolecules; ++mol) block += line(key(runner, mol), "JSTAT=\"Pending\"");
  std::string reply, failure;
  auto call = [&](const char* verb, const std::string& payload) {
    if (SendXactionToSocketWait("127.0.0.1", portText.c_str(), verb, payload.data(),
                                static_cast<int64_t>(payload.size()), &reply) != 0 ||
        reply != "%SUCCESS\n")
      failure = std::string(verb) + " got " + reply;
    return failure.empty();
  };
  bool ok = call("ADDBLK", block);
  for (int t = 1; ok && t < transactions; ++t) {
    const int mol = 1 + t % kMolecules;
    const std::string k = key(runner, mol);
    switch (t % 3) {
      case 0:
        ok = call("UPDFLD", k + "DESC2=\"update " + std::to_string(t) + "\"\n");
        break;
      case 1:
        ok = call("ACCCPU", k + "CPU=\"0~" + std::to_string(1000 + index) + "\"\n");
        break;
      default:
        ok = call("CLSJOB", k + "JSTAT=\"Step " + std::to_string(t) + "\"WEND=\"" + std::to_string(t) + "~0\"\n");
        break;
    }
  }
  const std::string text = ok ? "ok\n" : failure + "\n";
  if (::write(out, text.data(), text.size()) < 0) _exit(2);
}

// The last value of a field in a record line.
std::string fieldOf(const std::string& recordLine, const std::string& name) {
  std::vector<MonitorField> fields;
  ParseMonitorFields(recordLine.substr(kMonitorKeyLength), fields);
  std::string v;
  for (const auto& f : fields)
    if (f.name == name) v = f.value;
  return v;
}

}  // namespace

// Connections that send nothing cannot shut the others out: a thousand of them open at once still
// leave room for a transaction, and each is closed when it stays silent.
TEST(JobMonitor, IdleConnectionsNeitherBlockOthersNorStay) {
  Monitor m;
  ASSERT_TRUE(m.start());
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(m.port()));
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    idle.push_back(fd);
  }
  // Until the monitor has taken them all in, a new one may still queue behind them.
  const int64_t begin = now();
  std::string reply;
  EXPECT_TRUE(waitUntil([&] { return (reply = m.send("GTVERS", "")) == "%SUCCESS|010400\n"; }, 5000)) << reply;
  EXPECT_EQ(m.send("ADDBLK", line(key(0x77, 0), "")), "%SUCCESS\n");
  // The silent ones are closed well before the 10 s a transaction may take.
  size_t closed = 0;
  for (int fd : idle) {
    pollfd p = {fd, POLLIN, 0};
    char c;
    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, begin + 8000 - now()))) > 0 && ::recv(fd, &c, 1, 0) <= 0) ++closed;
    ::close(fd);
  }
  EXPECT_EQ(closed, idle.size());
  EXPECT_EQ(m.contents(), line(key(0x77, 0), ""));
}

// 8 processes, 10,000 transactions at once: every record once, CPU sums exact, each client's
// updates applied in the order it sent them.
TEST(JobMonitor, ConcurrentClientsLoseAndReorderNothing) {
  Monitor m;
  ASSERT_TRUE(m.start());
  constexpr int kPerClient = 1250;
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < kClients; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipefd[0]);
      burstClient(i, m.port(), kPerClient, pipefd[1]);
      _exit(0);
    }
    kids.push_back(pid);
  }
  ::close(pipefd[1]);
  for (pid_t k : kids) EXPECT_EQ(waitExit(k, 120000), 0);
  std::string said;
  char buf[4096];
  for (ssize_t r; (r = ::read(pipefd[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(r));
  ::close(pipefd[0]);
  EXPECT_EQ(countOf(said, "ok\n"), static_cast<size_t>(kClients)) << said;

  const std::string text = readFile(m.db());
  EXPECT_EQ(text, m.contents());
  ASSERT_TRUE(fileParses(text));
  std::map<std::string, std::string> records;
  size_t lines = 0;
  for (size_t s = 0, nl; (nl = text.find('\n', s)) != std::string::npos; s = nl + 1, ++lines) {
    const std::string l = text.substr(s, nl - s);
    EXPECT_TRUE(records.emplace(l.substr(0, kMonitorKeyLength), l).second) << "twice: " << l;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kClients * (kMolecules + 1)));
  for (int i = 0; i < kClients; ++i) {
    const unsigned runner = 0x7000u + static_cast<unsigned>(i);
    int64_t listMicros = 0;
    for (int mol = 1; mol <= kMolecules; ++mol) {
      // What the client sent last to this molecule, by kind.
      int lastUpd = 0, lastCls = 0, cpuCount = 0;
      for (int t = 1; t < kPerClient; ++t) {
        if (1 + t % kMolecules != mol) continue;
        if (t % 3 == 0) lastUpd = t;
        if (t % 3 == 1) ++cpuCount;
        if (t % 3 == 2) lastCls = t;
      }
      const std::string& rec = records[key(runner, mol)];
      ASSERT_FALSE(rec.empty());
      EXPECT_EQ(fieldOf(rec, "DESC2"), "update " + std::to_string(lastUpd));
      EXPECT_EQ(fieldOf(rec, "JSTAT"), "Step " + std::to_string(lastCls));
      EXPECT_EQ(fieldOf(rec, "WEND"), std::to_string(lastCls) + "~0");
      const int64_t micros = static_cast<int64_t>(cpuCount) * (1000 + i);
      EXPECT_EQ(fieldOf(rec, "CPU"), FormatMonitorTime(micros / 1000000, micros % 1000000));
      listMicros += micros;
    }
    EXPECT_EQ(fieldOf(records[key(runner, 0)], "CPU"),
              FormatMonitorTime(listMicros / 1000000, listMicros % 1000000));
  }
  EXPECT_EQ(m.raw("DOEXIT|0\n"), "");
  EXPECT_EQ(m.waitEnd(), 0);
}

// The same kind of burst while the monitor is killed and restarted: the file always parses, holds
// every record whose ADDBLK was answered "%SUCCESS", and no temporary outlives a restart.
TEST(JobMonitor, KilledMonitorLeavesAWholeFileWithEveryAcknowledgedRecord) {
  Monitor m;
  ASSERT_TRUE(m.start());
  constexpr int kPerClient = 150;
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < kClients; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipefd[0]);
      SetMonitorClientTimeouts(2000, 5000);
      const unsigned runner = 0x9000u + static_cast<unsigned>(i);
      std::string acknowledged;
      const int64_t until = now() + 60000;
      for (int t = 1; t <= kPerClient && now() < until;) {
        pid_t mon = 0;
        int port = 0;
        findMonitorPID(mon);
        if (mon <= 0 || ReadMonitorPortFile(mon, port) != 0) {
          ::poll(nullptr, 0, 5);  // the harness is restarting it
          continue;
        }
        const std::string k = key(runner, t);
        const std::string payload = t % 2 ? line(k, "DESC=\"m " + std::to_string(t) + "\"")
                                          : k + "CPU=\"0~7\"\n";
        std::string reply;
        SendXactionToSocketWait("127.0.0.1", std::to_string(port).c_str(), t % 2 ? "ADDBLK" : "ACCCPU",
                                payload.data(), static_cast<int64_t>(payload.size()), &reply);
        if (t % 2 && reply == "%SUCCESS\n") acknowledged += k + "\n";
        ++t;
      }
      if (::write(pipefd[1], acknowledged.data(), acknowledged.size()) < 0) _exit(2);
      _exit(0);
    }
    kids.push_back(pid);
  }
  ::close(pipefd[1]);
  // Kill at records counts drawn from a fixed seed; check the file at every kill.
  std::mt19937 rng(20240607);
  std::uniform_int_distribution<int> gap(20, 120);
  int threshold = 0, kills = 0;
  const auto lineCount = [&] { return static_cast<int>(countOf(readFile(m.db()), "\n")); };
  while (kills < 5) {
    threshold += gap(rng);
    if (!waitUntil([&] { return lineCount() >= threshold; }, 20000)) break;
    m.kill9();
    ++kills;
    EXPECT_TRUE(fileParses(readFile(m.db()))) << "after kill " << kills;
    // A temporary the killed monitor may have left, marked so that the new monitor's own
    // temporaries (it serves the clients at once) are not mistaken for it.
    const std::string stale = m.db() + ".new";
    { std::ofstream(stale) << "stale temporary of a killed monitor\n"; }
    ASSERT_TRUE(m.start());
    EXPECT_EQ(readFile(stale).find("stale temporary"), std::string::npos) << "after kill " << kills;
  }
  EXPECT_GE(kills, 3);
  for (pid_t k : kids) EXPECT_EQ(waitExit(k, 120000), 0);
  std::string acknowledged;
  char buf[65536];
  for (ssize_t r; (r = ::read(pipefd[0], buf, sizeof buf)) > 0;) acknowledged.append(buf, static_cast<size_t>(r));
  ::close(pipefd[0]);
  const std::string text = readFile(m.db());
  ASSERT_TRUE(fileParses(text));
  std::set<std::string> present;
  for (size_t s = 0, nl; (nl = text.find('\n', s)) != std::string::npos; s = nl + 1)
    present.insert(text.substr(s, kMonitorKeyLength));
  size_t checked = 0;
  for (size_t s = 0, nl; (nl = acknowledged.find('\n', s)) != std::string::npos; s = nl + 1, ++checked)
    EXPECT_TRUE(present.count(acknowledged.substr(s, nl - s))) << acknowledged.substr(s, nl - s);
  EXPECT_GT(checked, 0u);
  EXPECT_EQ(m.raw("DOEXIT|0\n"), "");
  EXPECT_EQ(m.waitEnd(), 0);
  EXPECT_FALSE(exists(m.db() + ".new"));
}

// Connections from another account are closed unread: nothing they send is applied.
TEST(JobMonitor, AnotherAccountIsClosedUnanswered) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second uid needs root";
  Monitor m;
  ASSERT_TRUE(m.start());
  const std::string base = line(key(0x1234, 0), "DESC=\"mine\"");
  ASSERT_EQ(m.send("ADDBLK", base), "%SUCCESS\n");
  const int port = m.port();
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipefd[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    const std::string tries[] = {
        "DOEXIT|0\n", "DELBLK|1\n\n", framed("ADDBLK", line(key(0x6666, 0), "DESC=\"theirs\"")),
        framed("GUIPID", std::to_string(::getpid()) + "|4000\n"), "GTVERS|0\n"};
    std::string said;
    for (const auto& t : tries) {
      bool refused = false;
      const std::string r = xact(port, t, &refused);
      said += (r.empty() ? std::string("closed") : "reply:" + r) + "\n";
    }
    if (::write(pipefd[1], said.data(), said.size()) < 0) _exit(2);
    _exit(0);
  }
  ::close(pipefd[1]);
  EXPECT_EQ(waitExit(child), 0);
  std::string said;
  char buf[1024];
  for (ssize_t r; (r = ::read(pipefd[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(r));
  ::close(pipefd[0]);
  EXPECT_EQ(said, "closed\nclosed\nclosed\nclosed\nclosed\n");
  EXPECT_EQ(m.contents(), base);
  EXPECT_TRUE(qv::posix::processAlive(m.pid()));
  // Nobody got registered: removing the last record ends the monitor.
  EXPECT_EQ(m.send("DELBLK", key(0x1234, 0).substr(0, kMonitorRunPrefixLength) + "\n"), "%SUCCESS\n");
  EXPECT_EQ(m.waitEnd(), 0);
}

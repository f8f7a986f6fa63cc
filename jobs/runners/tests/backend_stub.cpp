// A stand-in back end for the runner tests. What it does is named by the environment variable
// QV_STUB_<program>: "exit N", "ignore-term", "kill-parent" (its
// runner), "wait-file <path>" (writes "started", then waits for the file), "ignore-term" (writes
// "started" in its job directory, then waits to be killed), "progress <path>" (a progress line and
// 1.5 s of CPU, then waits for the file), "make-molecules" (leaves two created
// molecule directories and one plain directory, then succeeds), "big-results N" (an archive and a
// property archive of N bytes each, then success) or nothing (success: an archive and
// a return file). Every run is noted in "ran". Also: "retcode N" (ends 0 but writes status N in its
// return file), "warn TEXT" (ends 0 with TEXT as its return file's reason), "no-retcode" and "empty-retcode" (end 0 leaving no return file, or an empty
// one), "finish-on-term N" (writes "started", and at SIGTERM its archive and return file with
// status N, then ends with N), "hold" (writes a checkpoint archive and a line of output, starts a child,
// writes both pids to "pid" and "started", ignores SIGTERM, waits to be killed), and modes that succeed
// leaving links to path: "link-proparc <path>"
// ("proparc"), "link-input <path>" ("input"), "link-molecule <path>" (a created molecule's file
// and "output").
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

int main(int, char** argv) {
  std::string self = argv[0];
  self = self.substr(self.rfind('/') + 1);
  const char* configured = std::getenv(("QV_STUB_" + self).c_str());
  const std::string mode = configured ? configured : "";
  {
    std::ofstream ran("ran", std::ios::app);
    ran << self << " " << (argv[1] ? argv[1] : "") << "\n";
  }
  if (mode.rfind("retcode ", 0) == 0) {
    std::ofstream("archive") << " archive of " << self << "\n";
    std::ofstream("ret_code") << "    " << mode.substr(8) << " 0   0 " << self << "\nError Occurred, see output for details\n";
    return 0;
  }
  if (mode.rfind("warn ", 0) == 0) {
    // Succeeds with a warning on its result as its reason.
    std::ofstream("archive") << " archive of " << self << "\n";
    std::ofstream("ret_code") << "    0 0 163 " << self << "\n" << mode.substr(5) << "\n";
    return 0;
  }
  if (mode == "hold") {
    signal(SIGTERM, SIG_IGN);
    // A checkpoint and a line of output, as a long step has when it is cut off.
    std::ofstream("archive") << " checkpoint of " << self << "\n";
    std::ofstream("output", std::ios::app) << " cycle 7 of the held step\n";
    const pid_t helper = fork();  // a child of the back end's own, in its group
    if (helper == 0) {
      for (;;) pause();
    }
    std::ofstream("pid") << getpid() << " " << helper << "\n";
    std::ofstream("started") << "1\n";
    for (;;) pause();
  }
  if (mode.rfind("link-molecule ", 0) == 0) {
    // A created molecule whose file, and an output, are links to path.
    mkdir("conf1", 0700);
    std::ofstream("conf1/_quorvel") << "Quorvel molecule directory\n";
    unlink("output");
    if (symlink(mode.c_str() + 14, "conf1/tempMol") != 0 || symlink(mode.c_str() + 14, "output") != 0) return 3;
  }
  if (mode.rfind("link-input ", 0) == 0) {
    unlink("input");
    if (symlink(mode.c_str() + 11, "input") != 0) return 3;
  }
  if (mode.rfind("link-proparc ", 0) == 0) {
    unlink("proparc");
    if (symlink(mode.c_str() + 13, "proparc") != 0) return 3;
  }
  if (mode.rfind("exit-unended ", 0) == 0) {
    // A return-code file whose message has no line end.
    std::ofstream("ret_code") << mode.substr(13) << " 0 stub\nstub failed";
    return std::atoi(mode.c_str() + 13);
  }
  if (mode.rfind("exit ", 0) == 0) {
    std::ofstream("ret_code") << mode.substr(5) << " 0 stub\nstub failed\n";
    return std::atoi(mode.c_str() + 5);
  }
  if (mode == "no-retcode" || mode == "empty-retcode") {
    // Ends 0 with its archive but without recording its status.
    std::ofstream("archive") << " archive of " << self << "\n";
    if (mode == "empty-retcode") std::ofstream("ret_code").flush();
    return 0;
  }
  if (mode == "kill-parent") {
    kill(getppid(), SIGKILL);
    return 0;
  }
  if (mode.rfind("progress ", 0) == 0) {
    // A long step: its progress line, a second and a half of CPU, then the test's release file.
    std::ofstream("progress.new") << "Frequency displacement 3 of 72\n";
    std::rename("progress.new", "progress");
    // User time: the clock is read only now and then (reading it is a system call).
    const clock_t start = clock();
    volatile double x = 0;
    while (clock() - start < CLOCKS_PER_SEC * 3 / 2)
      for (int i = 0; i < 10000000; ++i) x = x + 1;
    while (access(mode.c_str() + 9, F_OK) != 0) usleep(10000);
  }
  if (mode.rfind("wait-file ", 0) == 0) {
    // Holds its step until the test lets it go.
    std::ofstream("started") << "1\n";
    while (access(mode.c_str() + 10, F_OK) != 0) usleep(10000);
  }
  if (mode.rfind("finish-on-term ", 0) == 0) {
    // Asked to stop, it finishes its archive and ends with the status given (0: its step is done).
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    std::ofstream("started") << "1\n";
    int sig = 0;
    sigwait(&term, &sig);
    const int status = std::atoi(mode.c_str() + 15);
    std::ofstream("archive") << " archive of " << self << "\n";
    std::ofstream("ret_code") << "    " << status << " 0   0 " << self << "\n"
                              << (status ? "Error Occurred, see output for details" : "Successful completion")
                              << "\n";
    return status;
  }
  if (mode.rfind("big-results ", 0) == 0) {
    // An archive and a property archive of N bytes each, and success.
    const std::string block(static_cast<size_t>(std::atol(mode.c_str() + 12)) - 1, 'a');
    std::ofstream("archive") << block << "\n";
    std::ofstream("proparc") << block << "\n";
    std::ofstream("ret_code") << "    0 0   0 " << self << "\nSuccessful completion\n";
    return 0;
  }
  if (mode == "ignore-term") {
    signal(SIGTERM, SIG_IGN);
    std::ofstream("started") << "1\n";
    for (;;) pause();
  }
  if (mode == "make-molecules") {
    for (const char* name : {"conf1", "conf2"}) {
      mkdir(name, 0700);
      std::ofstream(std::string(name) + "/_quorvel") << "Quorvel molecule directory\n";
      std::ofstream(std::string(name) + "/tempMol") << "molecule file of " << name << "\n";
    }
    mkdir("bef_qv_conf", 0700);  // a debug backup: no tag file
    std::ofstream("output") << "conformer search output\n";
  }
  std::ofstream("archive") << " archive of " << self << "\n \n   3   0   0   0   0   1   0   0\n";
  std::ofstream("ret_code") << "    0 0   0 " << self << "\nSuccessful completion\n";
  return 0;
}

// A child held open while the test reads its output.
#include "qv/testing/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qvtest {

Child::Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    // rfind from position 0 tests for the prefix. An inherited QV_CHILD_ variable is dropped, but
    // one passed in env is still added below.
    if (env.count(key) == 0 && key.rfind("QV_CHILD_", 0) != 0) envText.push_back(entry);
  }
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The pointers are taken only once envText is complete, since growing it could move the strings.
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on descriptor 1
  // stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, the reader would never see end of file.
  close(fds[1]);
  fd_ = fds[0];
}

Child::~Child() {
  if (fd_ >= 0) close(fd_);
  if (pid_ > 0 && !reaped_) wait();
}

bool Child::readUntil(const std::string& text) {
  // Searches everything read so far, so text that has already arrived is found without another
  // read.
  while (out_.find(text) == std::string::npos)
    if (!readSome()) return false;
  return true;
}

int Child::wait() {
  // Drained first, because a child blocked on a full pipe would never exit and waitpid would hang.
  while (readSome()) {
  }
  int status = 0;
  while (pid_ > 0 && waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

bool Child::readSome() {
  if (fd_ < 0) return false;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd_, buf, sizeof buf)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return false;
  out_.append(buf, static_cast<std::size_t>(n));
  return true;
}

}  // namespace qvtest

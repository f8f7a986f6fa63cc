// Calls a function when a child process ends, watched through a pidfd on the main run loop.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace qv::jobwin {

class ChildExitWatch : public QObject {
  Q_OBJECT
 public:
  explicit ChildExitWatch(QObject* parent = nullptr) : QObject(parent) {}
  ~ChildExitWatch() override;
  // 0; -1 for a pid of 0 or less, -2 without a function, -4 when the process cannot be watched
  // (its errno in *error).
  int install(int pid, std::function<int(int)> function, int* error = nullptr);

 private:
  int pid_ = 0;
  int fd_ = -1;
  std::function<int(int)> function_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qv::jobwin

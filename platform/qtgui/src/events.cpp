/*
 * Carries typed events between threads through Qt's queue and maps number handles to records. One
 * mutex guards the table and the counter, so handles may be registered, resolved and released from
 * different threads.
 */
#include "qv/qtgui/events.h"

#include <QCoreApplication>
#include <mutex>
#include <unordered_map>

namespace qv::qtgui {

namespace {
struct Entry {
  void* record;
  std::uint32_t type;
};
// process-wide: the handle registry, shared by every posting thread.
std::mutex gHandleMutex;
std::unordered_map<std::uint64_t, Entry>& handles() {
  static std::unordered_map<std::uint64_t, Entry> h;
  return h;
}
std::uint64_t gNextHandle = 1;
}  // namespace

QEvent::Type QvEvent::eventType() {
  // Registered once, on first use; each later call returns the same type.
  static const QEvent::Type t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}

std::optional<std::int64_t> QvEvent::param(std::uint32_t name) const {
  auto it = params_.find(name);
  if (it == params_.end()) return std::nullopt;
  return it->second;
}

void postQvEvent(QObject* receiver, QvEvent* event) {
  QCoreApplication::postEvent(receiver, event, Qt::NormalEventPriority);
}

std::uint64_t registerHandle(void* record, std::uint32_t typeTag) {
  std::lock_guard lock(gHandleMutex);
  // The counter starts at 1 and only grows, so 0 can mean "no handle".
  const std::uint64_t h = gNextHandle++;
  handles()[h] = {record, typeTag};
  return h;
}

void* resolveHandle(std::uint64_t handle, std::uint32_t typeTag) {
  std::lock_guard lock(gHandleMutex);
  auto it = handles().find(handle);
  // The lock covers the lookup, not the caller's later use of the record.
  return it != handles().end() && it->second.type == typeTag ? it->second.record : nullptr;
}

void releaseHandle(std::uint64_t handle) {
  std::lock_guard lock(gHandleMutex);
  handles().erase(handle);
}

}  // namespace qv::qtgui

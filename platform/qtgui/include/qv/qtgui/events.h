// The application's own event class: typed QEvents with a four-character kind and named
// parameters, posted from any thread to an object of the main thread and delivered there in
// queue order. Records travel as 64-bit handles from a registry, so an event whose record has
// gone since it was posted finds nothing instead of a dangling pointer.
#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <map>
#include <optional>

namespace qv::qtgui {

class QvEvent : public QEvent {
 public:
  static QEvent::Type eventType();
  explicit QvEvent(std::uint32_t kind) : QEvent(eventType()), kind_(kind) {}
  std::uint32_t kind() const { return kind_; }
  void setParam(std::uint32_t name, std::int64_t value) { params_[name] = value; }
  // std::nullopt when the event does not carry the parameter.
  std::optional<std::int64_t> param(std::uint32_t name) const;

 private:
  std::uint32_t kind_;
  std::map<std::uint32_t, std::int64_t> params_;
};

// Thread-safe; the receiver owns nothing until delivery (Qt deletes the event after it).
void postQvEvent(QObject* receiver, QvEvent* event);

// Handles for records: never 0, never reused within a run. typeTag says what the record is.
std::uint64_t registerHandle(void* record, std::uint32_t typeTag);
// The record, or null when the handle was released or names another type.
void* resolveHandle(std::uint64_t handle, std::uint32_t typeTag);
void releaseHandle(std::uint64_t handle);

}  // namespace qv::qtgui

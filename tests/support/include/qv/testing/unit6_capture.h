// The job output (channel 6) of a test on a scratch file, read back as text or lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// Points channel 6 at a scratch file for the object's lifetime; closes and removes it after.
class Unit6Capture {
 public:
  Unit6Capture();
  ~Unit6Capture();
  Unit6Capture(const Unit6Capture&) = delete;
  Unit6Capture& operator=(const Unit6Capture&) = delete;
  std::string text() const;                // what was written so far
  std::vector<std::string> lines() const;  // the same, line by line

 private:
  std::string path_;
};

// The lines that print writes on channel 6.
std::vector<std::string> unit6Lines(const std::function<void()>& print);

}  // namespace qvtest

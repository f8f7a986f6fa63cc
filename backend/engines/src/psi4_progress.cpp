#include "psi4_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace qv::engines {

namespace {

// psi4's lines are short; a longer run of text without an end of line is not one of them.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

Psi4Progress::Psi4Progress(std::string outputPath, std::function<void(int, int)> sink)
    : path_(std::move(outputPath)), sink_(std::move(sink)) {}

void Psi4Progress::poll() {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset_);
    if (n <= 0) break;
    offset_ += n;
    take(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
}

void Psi4Progress::take(const char* data, std::size_t size) {
  const int before = scf_, cycleBefore = cycle_;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      line(partial_);
      partial_.clear();
    } else if (partial_.size() < kLongestLine) {
      partial_ += data[i];
    }
  }
  if (sink_ && scf_ > 0 && (scf_ != before || cycle_ != cycleBefore)) sink_(scf_, cycle_);
}

void Psi4Progress::line(const std::string& text) {
  // "   @<method> iter <n>:" with <n> a number or SAD (the start guess).
  const std::size_t at = text.find('@');
  if (at == std::string::npos) return;
  const std::size_t iter = text.find(" iter ", at);
  if (iter == std::string::npos || iter == at + 1 || text.find_first_of(" \t", at) != iter) return;
  std::size_t p = iter + 6;
  while (p < text.size() && text[p] == ' ') ++p;
  const std::size_t colon = text.find(':', p);
  if (colon == std::string::npos || colon == p) return;
  const std::string word = text.substr(p, colon - p);
  int cycle = 0;
  if (word != "SAD") {
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || v < 0 || v > 1000000) return;
    cycle = static_cast<int>(v);
  }
  // A cycle count that does not go up is the start of the next SCF.
  if (cycle <= cycle_ || scf_ == 0) ++scf_;
  cycle_ = cycle;
}

}  // namespace qv::engines

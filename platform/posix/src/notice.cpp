// The platform's notice channel: the one place below the run time that writes to standard error.
#include "qv/posix/notice.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace qv::posix {
namespace {
std::atomic<NoticeSink> gSink{nullptr};
}

NoticeSink setNoticeSink(NoticeSink sink) { return gSink.exchange(sink); }

void notice(std::string_view line) {
  if (const NoticeSink sink = gSink.load()) {
    sink(line);
    return;
  }
  const std::string text = "quorvel: " + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace qv::posix

#include "qv/jobs/xaction_frame.h"

namespace qv::jobs {

XactionFrame SplitXaction(const std::string& in, bool atEnd, std::string& verb, std::string_view& payload,
                          std::string_view& whole) {
  if (in.size() < 8) return XactionFrame::incomplete;
  size_t p = 7;
  while (p < in.size() && in[p] >= '0' && in[p] <= '9') ++p;
  if (p - 7 > kMaxXactionLengthDigits) return XactionFrame::tooLarge;
  if (p == in.size() && !atEnd) return XactionFrame::incomplete;
  // A length of no digits, or digits not ended by the line end, is no length at all: such a frame
  // is refused rather than read as an empty payload.
  if (p == 7 || (p < in.size() && in[p] != '\n')) return XactionFrame::malformed;
  const size_t length = std::stoull(in.substr(7, p - 7));
  if (length > kMaxXaction) return XactionFrame::tooLarge;
  const size_t start = p < in.size() ? p + 1 : p;
  if (in.size() < start + length) return XactionFrame::incomplete;
  verb = in.substr(0, 6);
  payload = std::string_view(in).substr(start, length);
  whole = std::string_view(in).substr(0, start + length);
  return XactionFrame::complete;
}

}  // namespace qv::jobs

// The framing of one monitor transaction, "VERB|<length>\n<payload>", as both the monitor and
// the application read it from a connection, with the limits both keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::jobs {

// A transaction must arrive whole within this time and size.
inline constexpr int64_t kXactionDeadlineMs = 10000;
inline constexpr size_t kMaxXaction = 64u << 20;
inline constexpr size_t kMaxXactionLengthDigits = 12;

enum class XactionFrame { incomplete, complete, tooLarge, malformed };

// Splits received bytes: verb (bytes 0-5), length (digits from byte 7), payload after the "\n"
// that ends the digits. atEnd: no more bytes will come, so the digits may end the text. A length
// field without digits, or ended by anything but "\n", is malformed.
XactionFrame SplitXaction(const std::string& in, bool atEnd, std::string& verb, std::string_view& payload,
                          std::string_view& whole);

}  // namespace qv::jobs

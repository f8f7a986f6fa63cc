// Message output of the back ends: one printf-style entry, one replaceable sink. A plain program
// prints to standard output; the ab initio back end installs the channel-6 sink so that runtime
// messages and the formatted output of the numeric code land in one file, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/common/backend_run.h"

namespace qv::common {

// Formats into a 2046-byte buffer (longer results are cut to 2045 characters) and hands the text
// to genericStdout. Returns the length of the complete formatted text, even when it was cut.
int jobPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Passes the text to the active run's sink (its output.sink); nothing when that is null.
void genericStdout(const char* text);
// Later code's spelling: the same sink, returning the text it was given.
inline const char* WFGenericStdout(const char* text) { genericStdout(text); return text; }
int isQVOutputSet();
// Default sink: standard output as is; flushes after a single non-blank character (progress dots).
void printToStdout(const char* text);

// The message lines the active run printed last (the non-blank lines since the last blank one,
// trimmed and joined by one blank, at most 255 characters), from the messages and the records of
// channel 6: a step that stops without a reason of its own leaves this text in its return-code file.
std::string lastMessageBlock();
void clearLastMessageBlock();

// Fixed-width texts (blank-padded, with lengths): trimmed, "\n" and "\\" translated, then printed.
void printFixedLine(const char* text, std::int32_t length);  // adds a newline
void printFixedText(const char* text, std::int32_t length);
// The text is a printf format with one conversion for the number.
void printFixedDouble(const char* format, const double* x, std::int32_t length);
void printFixedInt(const char* format, const std::int32_t* i, std::int32_t length);

// Channel-6 sink: collects text into lines of at most 1024 characters, one record per line.
void useFortOutput(BackendRun& run);
void fortOutputCB(const char* text);
void fortbuf(const char* text);
void fortputs(const char* text);  // the text and a newline unless it ends in one
void fortline(const char* chars, std::int32_t count);  // one record on channel 6, then flush

// Channel 6 only, and not while the active run's unit-6 file is "-" (standard output).
void flushout(const std::int32_t* channel);
void flushunit(const std::int32_t* channel);  // any numbered output channel
void lineBufStdout();
void lineBuf(std::FILE* stream);

}  // namespace qv::common

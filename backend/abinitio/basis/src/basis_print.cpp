/*
 * Formats message text and writes it as records to unit 6, a framed message being its lines
 * between two empty records.
 */
#include "qv/basis/basis_print.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "qv/fortio/fortio.h"

namespace qv::basis {

std::string formatString(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  // Text beyond 1023 characters is cut to fit buf.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

void printLine(std::string_view line) { fortio::writeRecord(6, line); }

void printFramed(std::initializer_list<std::string_view> lines) {
  printLine("");
  for (std::string_view l : lines) printLine(l);
  printLine("");
}

}  // namespace qv::basis

// Record-oriented I/O on numbered units, with the field formats and free-format reads that the
// back ends were written against. One unit table per process; units 5 and 6 start connected to
// standard input and output and are re-pointed at the deck and the output file when opened.
// Every line a back end prints goes through the FILE* of its unit, so lines written here and
// lines written by C-style message sinks on the same stream come out in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::fortio {

// Result of a read: records that are not there (end of file) and records that cannot be
// converted (read error) are told apart, since callers print different messages for each.
enum class IoStat : int { Ok = 0, End = -1, Error = 1 };

enum class Status { Old, New, Unknown, Replace, Scratch };
enum class Access { Sequential, Direct };
enum class Form { Formatted, Unformatted };
enum class CloseMode { Keep, Delete };

struct OpenSpec {
  Status status = Status::Unknown;
  Access access = Access::Sequential;
  Form form = Form::Formatted;
  std::int64_t recl = 0;   // bytes per record for direct access (no record markers)
  bool append = false;     // position at end of file
  bool readOnly = false;
  bool noFollow = false;      // a link in the last component is refused (ELOOP): job files
  bool requireWrite = false;  // no read-only fallback: a file we may not write fails (EACCES)
};

// Connects a unit to a file. Path "-" means the standard stream (stdin for unit 5 or a read-only
// unit, stdout otherwise). Returns 0 or an errno value; an open unit is closed first. Old needs
// the file, New must not find it, Replace empties it, Scratch ignores the path; an existing
// file we may only read opens read-only (unless requireWrite). A sequential write makes its record the last one of
// the file (what followed is cut off when the unit moves on or closes).
int open(int unit, const std::string& path, const OpenSpec& spec = {});
int close(int unit, CloseMode mode = CloseMode::Keep);
int rewind(int unit);
int backspace(int unit);  // back one record (formatted or unformatted sequential)
int flush(int unit);
bool isOpen(int unit);
std::string nameOf(int unit);  // path the unit is connected to ("" when closed)
// The C stream of a unit (units 5 and 6 are never closed to nothing: closing them restores the
// standard stream). nullptr when the unit is not open.
std::FILE* stream(int unit);
// Closes every unit except the standard ones and reconnects 5 and 6 to stdin/stdout (tests).
void resetAll();

// ---- formatted sequential records -------------------------------------------------------------
// One record without its line end; a CR before the LF is part of the line end. A record past
// kMaxRecord characters (a device, or a file that is no text) is an error, its rest unread.
inline constexpr std::size_t kMaxRecord = std::size_t(16) << 20;
IoStat readRecord(int unit, std::string& record);
// Polled while a record is read, every few kilobytes, and every few thousand records (one poll
// per process; nullptr removes it):
// true makes the read an error. The back ends end the job from it on a termination request, so
// that a record without end cannot hold them.
using ReadInterrupt = bool (*)();
void setReadInterrupt(ReadInterrupt poll);
// Writes one record and its line end. Returns 0 or an errno value.
int writeRecord(int unit, std::string_view record);
// Called with every formatted record written to the unit (one observer per process; nullptr
// removes it): the back ends' exit names the message a failing step printed last.
using RecordObserver = void (*)(int unit, std::string_view record);
void setRecordObserver(RecordObserver observer);

// ---- unformatted sequential records (4-byte length markers before and after) ------------------
IoStat readUnformatted(int unit, std::vector<unsigned char>& record);
int writeUnformatted(int unit, const void* data, std::size_t bytes);

// ---- direct access (fixed-length records, numbered from 1, no markers) ------------------------
IoStat readDirect(int unit, std::int64_t rec, void* data);   // reads recl bytes
int writeDirect(int unit, std::int64_t rec, const void* data);

// ---- single-field formatters (Fortran output semantics) ---------------------------------------
// A value that does not fit its field prints as w asterisks.
std::string fmtI(std::int64_t v, int w, int m = 0);
std::string fmtF(double v, int w, int d, int scale = 0);
// Ew.d / Ew.dEe; scale is the kP factor (1PE19.10 gives one digit before the point).
std::string fmtE(double v, int w, int d, int scale = 0, int e = 0, char letter = 'E');
std::string fmtD(double v, int w, int d, int scale = 0);
std::string fmtG(double v, int w, int d, int scale = 0, int e = 0);
std::string fmtL(bool v, int w);
// A shorter text is right-justified, a longer one cut to its first w characters.
std::string fmtA(std::string_view s, int w);

// ---- format-string output ---------------------------------------------------------------------
// Items matched against a format such as "(1X,A8,3F12.6)" or "(1P,4E19.10)". Spans supply one item
// per element; when items remain after the last descriptor the format reverts as in Fortran and
// a new record begins. Descriptors: Iw[.m] Fw.d Ew.d[Ee] ESw.d Dw.d Gw.d[Ee] G0 Lw A[w] nX Tc TLn
// TRn / : kP SP SS S BN BZ 'text' "text" nHtext. An integer under F/E/D/G prints as a real; any
// other value of the wrong kind fills its field with asterisks. A malformed format, or output
// beyond 16 MiB, gives no records (and write() returns EINVAL).
// const char* lets string literals pick an alternative (they would be ambiguous between
// string_view and string otherwise).
using Item = std::variant<std::int64_t, int, double, bool, std::string_view, std::string, const char*,
                          std::span<const double>, std::span<const int>, std::span<const std::int64_t>>;
std::vector<std::string> format(std::string_view fmt, std::initializer_list<Item> items);
std::vector<std::string> format(std::string_view fmt, std::span<const Item> items);
// format() and writeRecord() for each resulting record.
int write(int unit, std::string_view fmt, std::initializer_list<Item> items);
// List-directed output: one record, beginning with one blank, values in gfortran's free form.
std::string listDirected(std::initializer_list<Item> items);

// ---- formatted input --------------------------------------------------------------------------
// Targets of a read. Spans are filled element by element and may continue over records.
using Target = std::variant<int*, std::int64_t*, double*, float*, std::string*, bool*,
                            std::span<double>, std::span<int>, std::span<std::int64_t>>;

// Reads under an explicit format from one record string (Iw blank = 0, embedded blanks ignored;
// Fw.d/Ew.d/Dw.d accept E or D exponents and an implied decimal point; Aw; nX; Tc). Short
// records are padded with blanks. Error when a field is not a number, when a target does not
// suit its descriptor (I needs an integer, F/E/D a real, A a string, L a bool; G takes any) or
// when the format is malformed; End when the format needs a record beyond the given one.
// Aw stores exactly w characters; A without a width takes the rest of the record.
IoStat readFields(std::string_view record, std::string_view fmt, std::initializer_list<Target> targets);
// Reads as many records from the unit as the format and targets need.
IoStat read(int unit, std::string_view fmt, std::initializer_list<Target> targets);

// List-directed (free-format) input: values separated by blanks or commas, D exponents,
// r*value repeats, a slash ends the read leaving the rest unchanged; continues over records.
IoStat readList(int unit, std::initializer_list<Target> targets);
IoStat readList(std::string_view text, std::initializer_list<Target> targets);

}  // namespace qv::fortio

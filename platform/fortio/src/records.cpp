// Record transfer: formatted lines, unformatted records with gfortran's 4-byte length markers
// before and after the data, and fixed-length direct-access records without markers.
#include "unit_table.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace qv::fortio {

using detail::Unit;

namespace {
// Moves whole records between a unit's C stream and memory as text lines, length-marked binary
// records or fixed-length direct-access records. Each transfer looks up the unit, checks that its
// access suits the call, and runs prepareRead or prepareWrite before touching the stream. Reads
// answer with an IoStat, writes with 0 or an errno value. The interrupt poll, record counter and
// record observer are shared by all units, and a null hook is simply not called.
ReadInterrupt gReadInterrupt = nullptr;  // process-wide
unsigned gRecordsRead = 0;
}

void setReadInterrupt(ReadInterrupt poll) { gReadInterrupt = poll; }

IoStat readRecord(int unit, std::string& record) {
  record.clear();
  Unit* u = detail::findUnit(unit);
  if (!u || u->spec.form != Form::Formatted || u->spec.access != Access::Sequential) return IoStat::Error;
  detail::prepareRead(*u);
  // A file of many short records is polled every few thousand of them.
  if ((++gRecordsRead & 4095) == 0 && gReadInterrupt != nullptr && gReadInterrupt()) return IoStat::Error;
  std::FILE* fp = u->fp;
  bool any = false;
  for (;;) {
    int c = std::getc(fp);
    if (c == EOF) {
      if (std::ferror(fp)) {
        std::clearerr(fp);
        return IoStat::Error;
      }
      std::clearerr(fp);  // so that a growing file or a terminal can be read on
      // A last line without a newline still counts as a record; End comes only when no character
      // was read, thus on the following call.
      if (!any) {
        u->atEnd = true;
        return IoStat::End;
      }
      break;
    }
    // Set before the newline test, so that an empty line is a record and not the end of the file.
    any = true;
    if (c == '\n') break;
    record.push_back(static_cast<char>(c));
    // The length limit and the poll are looked at once per 4096 characters, to keep the loop
    // cheap. After either error the rest of the line is still unread.
    if ((record.size() & 4095) == 0) {
      if (record.size() > kMaxRecord) return IoStat::Error;
      if (gReadInterrupt != nullptr && gReadInterrupt()) return IoStat::Error;
    }
  }
  // Lines ending in CR LF give the same record as those ending in LF alone.
  if (!record.empty() && record.back() == '\r') record.pop_back();
  return IoStat::Ok;
}

namespace {
RecordObserver gRecordObserver = nullptr;  // process-wide
}

void setRecordObserver(RecordObserver observer) { gRecordObserver = observer; }

int writeRecord(int unit, std::string_view record) {
  Unit* u = detail::findUnit(unit);
  if (!u) return EBADF;
  if (u->spec.form != Form::Formatted || u->spec.access != Access::Sequential || u->fp == stdin) return EBADF;
  detail::prepareWrite(*u);
  // The observer sees the record before it is written, so also when the write then fails.
  if (gRecordObserver != nullptr) gRecordObserver(unit, record);
  // A short write need not set errno, and 0 would mean success to the caller, hence EIO as a
  // fallback.
  if (!record.empty() && std::fwrite(record.data(), 1, record.size(), u->fp) != record.size()) return errno ? errno : EIO;
  if (std::fputc('\n', u->fp) == EOF) return errno ? errno : EIO;
  return 0;
}

IoStat readUnformatted(int unit, std::vector<unsigned char>& record) {
  record.clear();
  Unit* u = detail::findUnit(unit);
  if (!u || u->spec.form != Form::Unformatted || u->spec.access != Access::Sequential) return IoStat::Error;
  detail::prepareRead(*u);
  std::int32_t head = 0, tail = 0;
  // Counted in bytes: none at the end of the file is a regular end, while one to three are a torn
  // marker and an error.
  std::size_t got = std::fread(&head, 1, 4, u->fp);
  if (got == 0 && std::feof(u->fp)) {
    std::clearerr(u->fp);
    u->atEnd = true;
    return IoStat::End;
  }
  if (got != 4 || head < 0) return IoStat::Error;
  // A damaged marker must not make us allocate more than the file holds.
  struct stat st {};
  off_t here = ftello(u->fp);
  // The data and the 4-byte closing marker must both fit in what is left: a length of 100 with 80
  // bytes to go is refused. Pipes and devices have no useful size and skip the test.
  if (fstat(fileno(u->fp), &st) == 0 && S_ISREG(st.st_mode) && here >= 0 &&
      static_cast<off_t>(head) + 4 > st.st_size - here)
    return IoStat::Error;
  record.resize(static_cast<std::size_t>(head));
  if (head > 0 && std::fread(record.data(), 1, record.size(), u->fp) != record.size()) return IoStat::Error;
  // The closing marker must repeat the opening one; a difference means the record's bounds are not
  // as claimed.
  if (std::fread(&tail, 1, 4, u->fp) != 4 || tail != head) return IoStat::Error;
  return IoStat::Ok;
}

int writeUnformatted(int unit, const void* data, std::size_t bytes) {
  Unit* u = detail::findUnit(unit);
  if (!u) return EBADF;
  if (u->spec.form != Form::Unformatted || u->spec.access != Access::Sequential) return EBADF;
  // The marker is a signed 32-bit number, so a record can hold at most 2^31 - 1 bytes.
  if (bytes > static_cast<std::size_t>(INT32_MAX)) return EFBIG;
  detail::prepareWrite(*u);
  std::int32_t marker = static_cast<std::int32_t>(bytes);
  if (std::fwrite(&marker, 4, 1, u->fp) != 1) return errno ? errno : EIO;
  if (bytes > 0 && std::fwrite(data, 1, bytes, u->fp) != bytes) return errno ? errno : EIO;
  if (std::fwrite(&marker, 4, 1, u->fp) != 1) return errno ? errno : EIO;
  return 0;
}

// The buffer must have room for the unit's full record length. Records count from 1: record 3 with
// length 80 starts at byte 160.
IoStat readDirect(int unit, std::int64_t rec, void* data) {
  Unit* u = detail::findUnit(unit);
  if (!u || u->spec.access != Access::Direct || rec < 1) return IoStat::Error;
  detail::prepareRead(*u);
  std::int64_t recl = u->spec.recl;
  // Keeps the offset product below within 64 bits; it needs a record length above zero.
  if (rec > INT64_MAX / recl) return IoStat::Error;
  if (fseeko(u->fp, static_cast<off_t>((rec - 1) * recl), SEEK_SET) != 0) return IoStat::Error;
  std::size_t got = std::fread(data, 1, static_cast<std::size_t>(recl), u->fp);
  if (got == static_cast<std::size_t>(recl)) return IoStat::Ok;
  // Saved first, because clearerr resets the end-of-file flag. Nothing read at the end gives End;
  // a partly present record is an error.
  bool eof = std::feof(u->fp);
  std::clearerr(u->fp);
  return got == 0 && eof ? IoStat::End : IoStat::Error;
}

int writeDirect(int unit, std::int64_t rec, const void* data) {
  Unit* u = detail::findUnit(unit);
  if (!u) return EBADF;
  if (u->spec.access != Access::Direct || rec < 1) return EINVAL;
  detail::prepareWrite(*u);
  std::int64_t recl = u->spec.recl;
  if (rec > INT64_MAX / recl) return EINVAL;
  // The seek may go past the end of the file, so records can be written in any order.
  if (fseeko(u->fp, static_cast<off_t>((rec - 1) * recl), SEEK_SET) != 0) return errno;
  if (std::fwrite(data, 1, static_cast<std::size_t>(recl), u->fp) != static_cast<std::size_t>(recl))
    return errno ? errno : EIO;
  return 0;
}

}  // namespace qv::fortio

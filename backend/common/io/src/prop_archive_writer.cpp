// Writer of the property archive.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/io/archive_file.h"
#include "qv/io/prop_archive.h"
#include "qv/posix/posix.h"
#include "qv/text/text_helpers.h"

using qv::common::jobPrintf;
using qv::common::logicalFilePath;

namespace qv::io {

// Process-wide (prop_archive.h).

namespace {

// Written as it stands when globalProperties.firstLine is empty, so it carries both the leading
// blank and the newline that writePropArc adds to a loaded line lacking them.
constexpr char kHeader[] = " Quorvel Properties Archive 117\n";
constexpr std::size_t kTextMax = 200;

// The text of one number, reused: an archive writes thousands.
std::string& numberText() {
  // The buffer belongs to the thread and is refilled by each call, so the returned reference
  // serves one number: write the text out before calling again, since the next call on the same
  // thread empties it.
  thread_local std::string text;
  text.clear();
  return text;
}

void number(std::FILE* f, double x) {
  const double a = std::fabs(x);
  std::string& t = numberText();
  // The size of x picks the form: 12.5 goes to appendFixed, while 0.05 and 2000000 go to
  // appendAltG. Zero fails the lower bound and so takes appendAltG as well.
  if (a > 0.09 && a < 999000.0) qv::text::appendFixed(t, x, 15, 7, true);
  else qv::text::appendAltG(t, x, 15, 8);
  t += ' ';
  std::fwrite(t.data(), 1, t.size(), f);
}

std::string quoted(const std::string& t) {
  std::string q = "\"";
  // The limit counts characters of t, not of the result. Escapes and the enclosing quotes come on
  // top, so 200 quote marks give 402 characters.
  for (std::size_t i = 0; i < t.size() && i < kTextMax; ++i) {
    if (t[i] == '"') q += '\\';
    q += t[i];
  }
  return q + "\"";
}

// Adds one storage suffix at most, and the order of the tests decides which: by-atom wins over
// sparse, sparse over tagged. A plain class 3 entry gives VALUE:SPARSE_ATOMPAIR and class 11 gives
// STRING:TAGGED. The result points into kind, so the caller's string must outlive its use.
const char* kindOf(const PropEntry& e, std::string& kind) {
  const bool value = (e.cls >= 1 && e.cls <= 5) || e.cls == 10;
  kind = value ? "VALUE" : "STRING";
  if (e.byAtom != 0 || e.cls == 2 || e.cls == 7) kind += ":BYATOM";
  else if ((e.flags & kPropSparse) != 0 || e.cls == 3 || e.cls == 9) kind += ":SPARSE_ATOMPAIR";
  else if (e.cls == 10 || e.cls == 11 || (e.flags & kPropTagged) != 0) kind += ":TAGGED";
  if (e.qualifier[0] != '\0') kind += std::string(":") + std::string(e.qualifier, strnlen(e.qualifier, 7));
  return kind.c_str();
}

// Numbers six to a line, each line led by two blanks.
struct NumberLines {
  std::FILE* f;
  int onLine = 0;
  void put(double x) {
    // The break comes before the seventh number rather than after the sixth, so a block of exactly
    // six numbers leaves no empty line when endLine closes it.
    if (onLine == 6) {
      std::fputc('\n', f);
      onLine = 0;
    }
    if (onLine == 0) std::fputs("  ", f);
    number(f, x);
    ++onLine;
  }
  void endLine() {
    if (onLine > 0) std::fputc('\n', f);
    onLine = 0;
  }
};

void blockRows(std::FILE* f, const PropEntry& e) {
  const std::int32_t cols = std::max<std::int32_t>(e.columns, 1);
  // Entries may hold fewer values or labels than count times columns. The gaps are written as 0.0
  // or an empty label, so the block keeps the size announced before BEGIN.
  auto val = [&](std::size_t i) { return i < e.values.size() ? e.values[i] : 0.0; };
  auto lab = [&](std::size_t i) { return i < e.labels.size() ? e.labels[i] : std::string(); };
  NumberLines nl{f};
  switch (e.cls) {
    case 2:
    case 4:
      for (std::int32_t r = 0; r < e.count; ++r) {
        // Rows of more than three columns each start a new line. Narrower rows run on: four rows
        // of three columns make two full lines of six numbers.
        if (cols > 3) nl.endLine();
        for (std::int32_t c = 0; c < cols; ++c) nl.put(val(static_cast<std::size_t>(r) * cols + c));
      }
      nl.endLine();
      break;
    case 3: {
      // Two of the columns stand for the atom indices, the rest are values per pair. The pairs of
      // atom a are those from rowStart[a] up to, but not including, rowStart[a + 1].
      const std::int32_t per = std::max<std::int32_t>(cols - 2, 1);
      for (std::int32_t a = 0; a + 1 < static_cast<std::int32_t>(e.rowStart.size()); ++a) {
        for (std::int32_t k = e.rowStart[static_cast<std::size_t>(a)];
             k < e.rowStart[static_cast<std::size_t>(a) + 1] && static_cast<std::size_t>(k) < e.partner.size(); ++k) {
          // Atoms are numbered from 0 in memory and from 1 in the archive.
          std::fprintf(f, "  %3d %3d ", a + 1, e.partner[static_cast<std::size_t>(k)] + 1);
          for (std::int32_t s = 0; s < per; ++s) {
            if (s > 0 && s % 6 == 0) std::fputs("\n          ", f);
            number(f, val(static_cast<std::size_t>(k) * per + s));
          }
          std::fputc('\n', f);
        }
      }
      break;
    }
    case 10:
      for (std::int32_t r = 0; r < e.count; ++r) {
        std::fprintf(f, " %15s  ", quoted(lab(static_cast<std::size_t>(r))).c_str());
        for (std::int32_t c = 0; c < cols; ++c) {
          if (c > 0 && c % 6 == 0) std::fputs("\n  ", f);
          number(f, val(static_cast<std::size_t>(r) * cols + c));
        }
        std::fputc('\n', f);
      }
      break;
    case 7:
    case 8:
      for (std::int32_t r = 0; r < e.count; ++r) {
        for (std::int32_t c = 0; c < cols; ++c)
          std::fprintf(f, "%s%s\n", c == 0 ? "   " : "     ",
                       quoted(lab(static_cast<std::size_t>(r) * cols + c)).c_str());
        if (cols > 3) std::fputc('\n', f);
      }
      break;
    case 11:
      for (std::int32_t r = 0; r < e.count; ++r) {
        std::fputs(quoted(lab(static_cast<std::size_t>(r) * cols)).c_str(), f);
        // The first label of a row shares its line with the second. With a single column there is
        // no second label to end the line, so the newline is written here.
        if (cols == 1) std::fputc('\n', f);
        for (std::int32_t c = 1; c < cols; ++c)
          std::fprintf(f, "     %s\n", quoted(lab(static_cast<std::size_t>(r) * cols + c)).c_str());
        if (cols > 3) std::fputc('\n', f);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void writeprop2file(std::FILE* f, const PropEntry* entry) {
  if (f == nullptr || entry == nullptr) return;
  const PropEntry& e = *entry;
  if (e.cls == 20) {
    std::fprintf(f, "%s\n   ", e.name);
    // The clamps matter because a negative count turned into size_t would make the loop run almost
    // without end.
    const std::size_t n = static_cast<std::size_t>(std::max(e.count, 0)) * std::max(e.columns, 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && i % 6 == 0) std::fputs("\n   ", f);
      std::string& t = numberText();
      t += ' ';
      qv::text::appendAltG(t, i < e.values.size() ? e.values[i] : 0.0, 15, 8);
      std::fwrite(t.data(), 1, t.size(), f);
    }
    std::fputc('\n', f);
    return;
  }
  if (e.cls == 21) {
    std::fprintf(f, "%s\n%4d\n", e.name, e.count);
    const std::int32_t cols = std::max(e.columns, 1);
    auto val = [&](std::size_t i) { return i < e.values.size() ? e.values[i] : 0.0; };
    for (std::int32_t m = 0; m < e.count; ++m)
      std::fprintf(f, "%10.2f     %-3s\n", val(static_cast<std::size_t>(m) * cols),
                   static_cast<std::size_t>(m) < e.labels.size() ? e.labels[static_cast<std::size_t>(m)].c_str() : "");
    for (std::int32_t m = 0; m < e.count; ++m) {
      int onLine = 0;
      for (std::int32_t c = 1; c < cols; ++c) {
        std::fprintf(f, "%8.4f", val(static_cast<std::size_t>(m) * cols + c));
        // The line is closed as soon as it holds nine numbers, so the newline after the loop is
        // needed only for a partial one: twelve values give lines of nine and three.
        if (++onLine == 9) {
          std::fputc('\n', f);
          onLine = 0;
        }
      }
      if (onLine > 0) std::fputc('\n', f);
    }
    return;
  }
  std::string kind;
  std::fprintf(f, "PROP %s %s ", kindOf(e, kind), e.name);
  switch (e.cls) {
    case 1:
    {
      std::string& t = numberText();
      t += "= ";
      qv::text::appendAltG(t, e.value, 17, 10);
      t += " \n";
      std::fwrite(t.data(), 1, t.size(), f);
    }
      return;
    case 5:
    case 6:
      std::fprintf(f, "= \"%s\"\n", e.text.c_str());
      return;
    case 2:
    case 4:
    case 7:
    case 8:
    case 10:
    case 11:
    case 3: {
      std::int64_t count = e.count;
      std::int32_t cols = e.columns;
      if (e.cls == 3) {
        // For pairs the count in the file is the number of values, not of pairs: 5 pairs with
        // columns 5 are announced as 15 values in 3 columns. With columns 3 the column figure is 1
        // and is left out.
        cols = std::max(e.columns - 2, 1);
        count = static_cast<std::int64_t>(e.count) * cols;
      }
      std::fprintf(f, "%lld ", static_cast<long long>(count));
      if (cols > 1) std::fprintf(f, " %d ", cols);
      std::fputs("BEGIN\n", f);
      blockRows(f, e);
      std::fputs("END\n", f);
      return;
    }
    default:
      // The PROP line has already been started, so this ends it before the warning goes out.
      std::fputs(" ??? \n", f);
      jobPrintf(" Warning: class %d not implemented in writeprop2file\n", e.cls);
      return;
  }
}

// A given stream is written to and left open for its owner; with null the archive file itself is
// replaced. count receives the number of entries written, without the skipped ones, or -2 when the
// file could not be opened or completed.
void writePropArc(const PropEntry* dict, std::FILE* stream, std::int32_t* count) {
  std::int32_t n = 0;
  std::FILE* f = stream;
  std::string path;
  qv::posix::FileReplacement replacement;
  if (f == nullptr) {
    char p[2048] = "";
    logicalFilePath("PROPARC", p, nullptr, -1, -1);
    path = p;
    // Written beside the old archive, with its permissions, and renamed over it once complete.
    if (!path.empty() && path != "-" && qv::posix::beginReplace(path, replacement) == 0) {
      f = fdopen(replacement.fd, "w");
      if (f == nullptr) qv::posix::abandonReplace(replacement);
    }
    if (f == nullptr) {
      jobPrintf("Error opening property-archive '%s' file,\n", path.c_str());
      jobPrintf("   property not saved. (b)\n");
      if (count != nullptr) *count = -2;
      return;
    }
  }
  // A loaded first line already begins with the blank the header gets.
  if (globalProperties.firstLine.empty()) {
    std::fputs(kHeader, f);
  } else {
    if (globalProperties.firstLine[0] != ' ') std::fputc(' ', f);
    std::fputs(globalProperties.firstLine.c_str(), f);
    if (globalProperties.firstLine.back() != '\n') std::fputc('\n', f);
  }
  std::fputs("    \n", f);
  for (const PropEntry* e = dict; e != nullptr; e = e->next.get()) {
    // A property that is no number is not stored: no reader could take it back.
    if (!std::isfinite(e->value) || !allFinite(e->values)) {
      jobPrintf(" Property %s is not a finite number and is not saved\n", e->name);
      continue;
    }
    writeprop2file(f, e);
    ++n;
  }
  if (stream == nullptr) {
    // The error state has to be read before fclose, after which the stream can no longer be asked.
    bool ok = std::ferror(f) == 0;
    // fclose has closed the temporary's descriptor.
    replacement.fd = -1;
    // fclose flushes what is still buffered and can fail even if the earlier writes succeeded. It
    // stands left of the && so that it runs whatever ok holds.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) qv::posix::abandonReplace(replacement);
    // After a failed write the replacement has been abandoned, and the short circuit keeps it from
    // being committed.
    if (!ok || qv::posix::commitReplace(replacement) != 0) {
      jobPrintf("Error opening property-archive '%s' file,\n", path.c_str());
      jobPrintf("   property not saved. (b)\n");
      n = -2;
    }
  }
  if (count != nullptr) *count = n;
}

void finishPropertyArchive(std::int32_t* count) {
  // An archive to which nothing was added is left untouched on disk. The adders raise adds; the
  // delete functions do not.
  if (!globalProperties.entries || globalProperties.adds == 0) {
    if (count != nullptr) *count = 0;
    return;
  }
  writePropArc(globalProperties.entries.get(), nullptr, count);
}

}  // namespace qv::io

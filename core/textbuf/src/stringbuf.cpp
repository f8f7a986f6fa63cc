// Growable text buffer. Plain malloc/realloc storage: growth keeps the bytes in place when it can,
// and the record is shared with code that frees it through DisposeQVString only.
#include "qv/textbuf/stringbuf.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv::textbuf {

namespace {

constexpr int32_t kStep = 4096;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Any buffer already in *h is freed before the new one is allocated, so -108 leaves *h null. A
// size below 1 is refused earlier, with the old buffer intact.
int NewQVStringWithSize(QVStringHandle h, int32_t size) {
  if (!h || size < 1) return -50;
  DisposeQVString(h);
  auto* s = static_cast<QVStringBuf*>(std::malloc(sizeof(QVStringBuf)));
  if (!s) return -108;
  // calloc establishes the rule that every byte past the text is zero; the other operations only
  // have to maintain it.
  s->text = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
  if (!s->text) {
    std::free(s);
    return -108;
  }
  s->length = 0;
  s->capacity = size;
  *h = s;
  return 0;
}

int NewQVString(QVStringHandle h) { return NewQVStringWithSize(h, kStep); }

void DisposeQVString(QVStringHandle h) {
  if (!h || !*h) return;
  std::free((*h)->text);
  (*h)->text = nullptr;
  std::free(*h);
  *h = nullptr;
}

int32_t GetQVStringLen(const QVStringBuf* s) { return s ? s->length : 0; }

char* GetQVStringBuffer(const QVStringBuf* s) { return s ? s->text : nullptr; }

// Wipes the full capacity, not just the text, and keeps the allocation for reuse.
void ClearQVString(QVStringBuf* s) {
  if (!s || !s->text) return;
  std::memset(s->text, 0, static_cast<size_t>(s->capacity));
  s->length = 0;
}

int32_t TrimQVString(QVStringBuf* s) {
  if (!s || !s->text) return 0;
  // Stops at index 1, so a text made up of blanks keeps its first one: three blanks become one.
  // Tabs are not trimmed.
  for (int32_t i = s->length - 1; i > 0 && s->text[i] == ' '; --i) s->text[i] = '\0';
  s->length = static_cast<int32_t>(std::strlen(s->text));
  return s->length;
}

// The search ends at the first NUL in the text. In "abcENDxyz" with token "END" the match is at
// offset 3, so six bytes are zeroed and the length becomes 3. An empty token matches at offset 0
// and empties the text.
void TruncateQVStringBeforeToken(QVStringBuf* s, const char* token) {
  if (!s || !s->text || !token) return;
  if (char* p = std::strstr(s->text, token)) {
    const int32_t at = static_cast<int32_t>(p - s->text);
    // Zero the cut-off tail as well, so every byte past the text stays zero.
    if (s->length > at) std::memset(p, 0, static_cast<size_t>(s->length - at));
    *p = '\0';
    s->length = at;
  }
}

int AddBytesToQVString(QVStringHandle h, const char* bytes, int32_t count, int append) {
  if (!h || !*h || !(*h)->text || count < 0 || (count > 0 && !bytes)) return -50;
  QVStringBuf* s = *h;
  // Source inside our own buffer: copy it first, growth may move the buffer.
  std::string alias;
  // An insert also needs this copy, because shifting the old text right would overwrite the
  // source.
  if (count > 0 && bytes >= s->text && bytes < s->text + s->capacity) {
    alias.assign(bytes, static_cast<size_t>(count));
    bytes = alias.data();
  }
  // The sum is done in 64 bits so a large count cannot overflow. The 1 reserves the terminator,
  // and growth starts at need == 0, which leaves one byte spare: in a new buffer 4094 bytes give
  // -1 and fit, while 4095 give 0 and grow it to 8192.
  const int64_t need = int64_t{s->length} + count + 1 - s->capacity;
  if (need >= 0) {
    // Rounds up to whole steps: 10000 bytes in a new buffer need 5905 more, which becomes 8192 and
    // a capacity of 12288. For need == 0 the rounding yields 0, hence the minimum below.
    int64_t step = (need + kStep - 1) / kStep * kStep;
    if (step < kStep) step = kStep;
    const int64_t newCap = int64_t{s->capacity} + step;
    if (newCap > INT32_MAX) return -108;
    // The result goes to a separate pointer because a failed realloc leaves the old block valid;
    // on -108 the record still describes it unchanged.
    char* grown = static_cast<char*>(std::realloc(s->text, static_cast<size_t>(newCap)));
    if (!grown) return -108;
    // realloc leaves the added bytes undefined, so they are zeroed to keep the rule about bytes
    // past the text.
    std::memset(grown + s->capacity, 0, static_cast<size_t>(step));
    s->text = grown;
    s->capacity = static_cast<int32_t>(newCap);
  }
  if (count > 0) {
    if (append) {
      std::memcpy(s->text + s->length, bytes, static_cast<size_t>(count));
    } else {
      // The regions overlap whenever the old text is longer than count, so this must be memmove.
      // The old terminator is not moved; it is written again below.
      std::memmove(s->text + count, s->text, static_cast<size_t>(s->length));
      std::memcpy(s->text, bytes, static_cast<size_t>(count));
    }
  }
  s->length += count;
  s->text[s->length] = '\0';
  return 0;
}

namespace {

int addChars(QVStringHandle h, const char* bytes, int32_t count, int append) {
  if (!h || count < 0) return -50;
  // Tested before the buffer is created, so adding nothing leaves a null variable null. A source
  // that starts with NUL counts as empty whatever count says, but a NUL further on is copied.
  if (!bytes || bytes[0] == '\0' || count == 0) return 0;
  if (!*h) {
    if (int st = NewQVString(h)) return st;
  }
  return AddBytesToQVString(h, bytes, count, append);
}

}  // namespace

int AddCharsToQVString(QVStringHandle h, const char* bytes, int32_t count) {
  return addChars(h, bytes, count, 1);
}

int AddCharsToBeginningOfQVString(QVStringHandle h, const char* bytes, int32_t count) {
  return addChars(h, bytes, count, 0);
}

int AddToQVString(QVStringHandle h, const char* str) {
  if (!h) return -50;
  if (!str || !str[0]) return 0;
  const size_t n = std::strlen(str);
  if (n > INT32_MAX) return -108;
  return addChars(h, str, static_cast<int32_t>(n), 1);
}

int AddLineToQVString(QVStringHandle h, const char* str) {
  // The text and its line feed are two separate appends, so a failure of the second leaves the
  // text in place without its line end.
  int st = AddToQVString(h, str);
  return st == 0 ? AddToQVString(h, "\n") : st;
}

int SetQVString(QVStringHandle h, const char* str) {
  if (!h) return -50;
  if (!str || !str[0]) {
    // An existing buffer is emptied but stays allocated; a null variable stays null.
    ClearQVString(*h);
    return 0;
  }
  if (!*h) {
    if (int st = NewQVString(h)) return st;
  }
  // The old text is wiped before str is read, so str must not point into this buffer.
  ClearQVString(*h);
  return AddToQVString(h, str);
}

int QVStringGetFileBuffer(QVStringHandle h, FILE* stream) {
  if (!h) return -50;
  if (!stream) return -38;
  // Pushes pending writes out to the file, since fstat does not see bytes still held in the
  // stream.
  std::fflush(stream);
  struct stat st;
  if (::fstat(fileno(stream), &st) != 0) return errno & 0xFFFF;
  // INT32_MAX itself is refused too, because size + 1 must still fit in an int32_t.
  if (st.st_size < 0 || st.st_size >= INT32_MAX) return -108;
  const int32_t size = static_cast<int32_t>(st.st_size);
  if (int rc = NewQVStringWithSize(h, size + 1)) return rc;
  // The caller may be in the middle of the file, so the position is saved here, and put back after
  // the full read.
  const off_t pos = ::ftello(stream);
  std::rewind(stream);
  const size_t got = std::fread((*h)->text, 1, static_cast<size_t>(size), stream);
  if (got < static_cast<size_t>(size)) return std::ferror(stream) & 0xFFFF;
  ::fseeko(stream, pos, SEEK_SET);
  (*h)->text[size] = '\0';
  (*h)->length = size + 1;
  return 0;
}

namespace {

// Rewrites the text in place, keeping what keep() lets through; stops at the first NUL.
template <class Rewrite>
int rewriteInPlace(QVStringHandle h, Rewrite rewrite) {
  if (!h || !*h || !(*h)->text) return -50;
  QVStringBuf* s = *h;
  int32_t out = 0;
  // The callback takes i and out by reference: it may skip input by advancing i, and must not let
  // out pass i, or it would overwrite bytes not yet read.
  for (int32_t i = 0; i < s->length && s->text[i] != '\0'; ++i) rewrite(s->text, i, out, s->length);
  const int32_t oldLen = s->length;
  if (oldLen > out) std::memset(s->text + out, 0, static_cast<size_t>(oldLen - out));
  s->text[out] = '\0';
  s->length = out;
  return 0;
}

}  // namespace

int QVStringConvertLineTerminators(QVStringHandle h) {
  return rewriteInPlace(h, [](char* t, int32_t& i, int32_t& out, int32_t len) {
    if (t[i] == '\r') {
      // Advancing i here makes the caller's loop pass over the LF of the pair, so CR LF yields one
      // LF.
      if (i + 1 < len && t[i + 1] == '\n') ++i;
      t[out++] = '\n';
    } else {
      t[out++] = t[i];
    }
  });
}

int QVStringRemoveLineTerminators(QVStringHandle h) {
  return rewriteInPlace(h, [](char* t, int32_t& i, int32_t& out, int32_t) {
    if (!isLineEnd(t[i])) t[out++] = t[i];
  });
}

int QVStringConvertTerminatorsToNewString(const char* str, QVStringHandle h, int kind) {
  if (!str || !h) return -50;
  // This frees whatever *h held, so str must not point into that buffer. Empty input still leaves
  // a new, empty buffer.
  if (int st = NewQVString(h)) return st;
  const char* term = kind == 1 ? "\r\n" : kind == 2 ? "\r" : "\n";
  std::string out;
  for (const char* p = str; *p; ++p) {
    if (*p == '\r') {
      if (p[1] == '\n') ++p;
      out += term;
    } else if (*p == '\n') {
      out += term;
    } else {
      out += *p;
    }
  }
  if (out.empty()) return 0;
  if (out.size() > INT32_MAX) return -108;
  return AddBytesToQVString(h, out.data(), static_cast<int32_t>(out.size()), 1);
}

int BuftoContinuatedQVString(const char* str, int width, QVStringHandle h) {
  if (width < 4 || !h) return -50;
  if (!str || !str[0]) return AddLineToQVString(h, "");
  auto isGap = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  std::string line = "  ";
  // Writes the pending line and starts the next with two blanks. The mark replaces the first
  // blank, so text begins in column 3 either way.
  auto emit = [&](bool continued) {
    if (continued) line[0] = 'C';
    int st = AddLineToQVString(h, line.c_str());
    line = "  ";
    return st;
  };
  const char* p = str;
  while (*p) {
    if (isGap(*p)) {
      ++p;
      continue;
    }
    const char* w = p;
    while (*p && !isGap(*p)) ++p;
    const size_t wlen = static_cast<size_t>(p - w);
    bool wrapped = false;
    // A line holding only its two leading blanks takes any word, however long: a word wider
    // than the line stands alone on it rather than producing empty continuation lines.
    if (line.size() > 2 && line.size() + wlen + 1 > static_cast<size_t>(width)) {
      if (int st = emit(true)) return st;
      wrapped = true;
    }
    line.append(w, wlen);
    line += ' ';
    if (*p == '\n' && !wrapped) {
      ++p;
      // Looks ahead for another word to decide on the mark: "OPT HF\n" has none left, so its line
      // goes out unmarked.
      const char* q = p;
      while (*q && isGap(*q)) ++q;
      if (int st = emit(*q != '\0')) return st;
    }
  }
  if (line.size() > 2) return emit(false);
  return 0;
}

}  // namespace qv::textbuf

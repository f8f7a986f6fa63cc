/*
 * Reads and writes tagged binary records, each an 8-byte header (tag, then total length including
 * the header) followed by a payload. A read call takes the byte order from the tag, loads the
 * payload and rewinds the position, after which the getters consume fields in sequence. Writing
 * runs the other way: CardStart reserves the header, the put calls append, and a write call fills
 * in the length and rewinds. Both directions share one buffer and position, so a card serves one
 * record at a time. The text converters translate between code page 1252 and UTF-8.
 */
#include "qv/documents/card.h"

#include "qv/documents/css_stream.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

using qv::textbuf::ClearQVString;
using qv::textbuf::QVStringBuf;
using qv::textbuf::SetQVString;

namespace qv::documents {
namespace {

// Serves both as the first buffer size and as the slack added when a put outgrows the buffer.
constexpr int kInitial = 8192;

bool isMark(unsigned char b) { return b == 0xBD || b == 0xDB; }

// Assembles n bytes by value, independent of the host's own order. The bytes 00 00 01 02 give 258
// as big-endian and 0x02010000 as little-endian.
std::uint64_t decode(const unsigned char* p, int n, int order) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{p[order == kCardLittle ? i : n - 1 - i]} << (8 * i);
  return v;
}

void encode(unsigned char* p, std::uint64_t v, int n, int order) {
  for (int i = 0; i < n; ++i) p[order == kCardLittle ? i : n - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
}

// Growth leaves slack so that small puts do not reallocate each time: a need of 8193 with the
// usual extra gives a capacity of 16385. The limit exists because capacity is an int. On failure
// the old buffer and its contents remain usable.
bool grow(card* c, size_t need, size_t extra) {
  if (static_cast<size_t>(c->capacity) >= need) return true;
  if (need + extra > 0x7FFFFFFF) return false;
  auto* b = static_cast<unsigned char*>(std::realloc(c->buffer, need + extra));
  if (!b) return false;
  c->buffer = b;
  c->capacity = static_cast<int>(need + extra);
  return true;
}

// The header: false with kCardBad.
bool header(card* c, const unsigned char* h, unsigned* tag, std::uint32_t* total) {
  // The tag's most significant byte is a mark, so the end at which it appears reveals the byte
  // order. If both ends hold one, little-endian wins.
  if (isMark(h[3])) c->byteOrder = kCardLittle;
  else if (isMark(h[0])) c->byteOrder = kCardBig;
  else return false;
  *tag = static_cast<unsigned>(decode(h, 4, c->byteOrder));
  *total = static_cast<std::uint32_t>(decode(h + 4, 4, c->byteOrder));
  // The length counts the header itself, so anything below 8 is impossible, and 8 means an empty
  // payload. The upper bound keeps the payload size within an int.
  return *total >= 8 && *total - 8 <= 0x7FFFFFF7u;
}

bool fail(card* c, unsigned* tag) {
  *tag = kCardBad;
  // With no payload left, the field getters that follow report failure instead of returning bytes
  // of an earlier record.
  c->payloadLength = 0;
  return false;
}

// A buffer of at least n bytes for a payload read; capacity 0 when it cannot be had.
bool fitPayload(card* c, size_t n) {
  if (static_cast<size_t>(c->capacity) >= n) return true;
  auto* b = static_cast<unsigned char*>(std::realloc(c->buffer, n));
  if (!b) {
    // The old block still belongs to the card and is freed with it. Capacity 0 makes the next
    // non-empty read allocate anew.
    c->capacity = 0;
    return false;
  }
  c->buffer = b;
  c->capacity = static_cast<int>(n);
  return true;
}

bool room(card* c, int n) {
  if (c->position + n <= c->payloadLength) return true;
  // A field that does not fit uses up the card, so later fields fail too instead of being decoded
  // from the leftover bytes at the wrong offset.
  c->position = c->payloadLength;
  return false;
}

template <typename T>
int getFixed(card* c, T* v, int n) {
  if (!room(c, n)) {
    *v = T{};
    return 1;
  }
  const std::uint64_t raw = decode(c->buffer + c->position, n, c->byteOrder);
  c->position += n;
  // A double travels as its bit pattern and must be copied, not converted: 0x3FF0000000000000 is
  // 1.0, while a cast would give about 4.6e18.
  if constexpr (sizeof(T) == 8 && std::is_floating_point_v<T>) std::memcpy(v, &raw, 8);
  else *v = static_cast<T>(raw);
  return 0;
}

card* putFixed(card* c, std::uint64_t raw, int n) {
  if (!grow(c, static_cast<size_t>(c->position) + static_cast<size_t>(n), kInitial)) return c;
  encode(c->buffer + c->position, raw, n, c->byteOrder);
  c->position += n;
  return c;
}

// The text at the position: its length without the zero byte, or -1 when the zero byte is not
// in the payload (the card is then exhausted).
int textLength(card* c) {
  if (c->position >= c->payloadLength) {
    c->position = c->payloadLength;
    return -1;
  }
  // The search is bounded by the payload, not the buffer, because stale bytes of a longer earlier
  // record may lie behind it.
  const void* z = std::memchr(c->buffer + c->position, 0, static_cast<size_t>(c->payloadLength - c->position));
  if (!z) {
    c->position = c->payloadLength;
    return -1;
  }
  return static_cast<int>(static_cast<const unsigned char*>(z) - (c->buffer + c->position));
}

// Code page 1252's 0x80..0x9F.
constexpr char16_t kWin[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
                               0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Handles code points up to 0xFFFF, which covers the whole table above. 0x20AC becomes E2 82 AC.
void putUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
  else out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
       out += static_cast<char>(0x80 | (cp & 0x3F));
}

}  // namespace

std::string WinToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char b : s) {
    // Only this range differs from Unicode; the other bytes equal their code points. The table's
    // zeros mark the bytes 81, 8D, 8F, 90 and 9D, which have no character and become a question
    // mark.
    if (b >= 0x80 && b < 0xA0) {
      const unsigned cp = kWin[b - 0x80];
      putUtf8(out, cp ? cp : '?');
    } else {
      putUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToWin(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    unsigned cp = b;
    size_t n = 1;
    // The lead byte gives the sequence length and the first bits of the code point. E2 82 AC is
    // three bytes and yields 0x20AC, which the table turns into byte 0x80. A stray continuation
    // byte becomes a question mark.
    if (b >= 0xF0) n = 4, cp = b & 0x07;
    else if (b >= 0xE0) n = 3, cp = b & 0x0F;
    else if (b >= 0xC0) n = 2, cp = b & 0x1F;
    else if (b >= 0x80) n = 1, cp = '?';
    // A sequence cut off by the end of the text uses the bytes that are there, and the advance by
    // n then ends the outer loop.
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char c = '?';
    for (int k = 0; k < 32; ++k)
      if (kWin[k] && kWin[k] == cp) c = static_cast<char>(0x80 + k);
    out += c;
  }
  return out;
}

card* NewCard() {
  // Zeroed memory gives a position and payload length of 0. The big-endian order set below applies
  // to writing until a header read changes it.
  auto* c = static_cast<card*>(std::calloc(1, sizeof(card)));
  if (!c) return nullptr;
  c->buffer = static_cast<unsigned char*>(std::malloc(kInitial));
  if (!c->buffer) {
    std::free(c);
    return nullptr;
  }
  c->capacity = kInitial;
  c->byteOrder = kCardBig;
  return c;
}

void DisposeCard(card** c) {
  if (!c || !*c) return;
  std::free((*c)->buffer);
  std::free(*c);
  *c = nullptr;
}

bool CardRead(card* c, FILE* file, unsigned* tag) {
  c->position = 0;
  unsigned char h[8];
  const size_t got = file ? std::fread(h, 1, 8, file) : 0;
  // Nothing left to read is a regular end and returns true with kCardEnd, so callers must look at
  // the tag as well as the result. One to seven bytes are a broken header and fail.
  if (got == 0) {
    *tag = kCardEnd;
    c->payloadLength = 0;
    return true;
  }
  std::uint32_t total = 0;
  if (got < 8 || !header(c, h, tag, &total)) return fail(c, tag);
  const size_t n = total - 8;
  // A length past the end of a file is refused before anything is allocated for it.
  const long at = std::ftell(file);
  // The check is skipped for streams that cannot seek, where ftell gives -1; there a short fread
  // reveals the missing bytes. Otherwise the position is put back before the payload is read.
  if (at >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    if (end >= at && n > static_cast<size_t>(end - at)) {
      // Leaves the file at its end, so a further CardRead reports kCardEnd instead of taking
      // payload bytes for a header.
      std::fseek(file, 0, SEEK_END);
      return fail(c, tag);
    }
  }
  if (!fitPayload(c, n)) return fail(c, tag);
  if (std::fread(c->buffer, 1, n, file) != n) return fail(c, tag);
  c->payloadLength = static_cast<int>(n);
  return true;
}

bool CardReadMemFile(card* c, MemFile* m, unsigned* tag) {
  c->position = 0;
  // Unlike CardRead, a remainder of one to seven bytes counts as a regular end here.
  if (!m || !m->current || m->end - m->current < 8) {
    *tag = kCardEnd;
    c->payloadLength = 0;
    return true;
  }
  std::uint32_t total = 0;
  const unsigned char* h = m->current;
  // The header is consumed before it is checked, so after a bad one the next read starts eight
  // bytes further on.
  m->current += 8;
  if (!header(c, h, tag, &total)) return fail(c, tag);
  const size_t n = total - 8;
  const size_t left = static_cast<size_t>(m->end - m->current);
  if (n > left) {
    // Past the image: nothing is allocated for bytes that are not there.
    m->current = m->end;
    return fail(c, tag);
  }
  if (!fitPayload(c, n)) return fail(c, tag);
  if (n) std::memcpy(c->buffer, m->current, n);
  m->current += n;
  c->payloadLength = static_cast<int>(n);
  return true;
}

int CardGetDouble(card* c, double* v) { return getFixed(c, v, 8); }
// Read as unsigned and then cast, so FF FF FF FF comes back as -1. Like the other fixed-size
// getters it returns 0, or 1 with a zero value when the payload is too short.
int CardGetInteger(card* c, int* v) {
  std::uint32_t raw = 0;
  const int r = getFixed(c, &raw, 4);
  *v = static_cast<int>(raw);
  return r;
}
int CardGetUInteger64(card* c, std::uint64_t* v) { return getFixed(c, v, 8); }
int CardGetShort(card* c, short* v) {
  std::uint16_t raw = 0;
  const int r = getFixed(c, &raw, 2);
  *v = static_cast<short>(raw);
  return r;
}
int CardGetCharacter(card* c, char* v) {
  std::uint8_t raw = 0;
  const int r = getFixed(c, &raw, 1);
  *v = static_cast<char>(raw);
  return r;
}
// A boolean takes two bytes in the record, and any non-zero value is true.
int CardGetBoolean(card* c, bool* v) {
  std::uint16_t raw = 0;
  const int r = getFixed(c, &raw, 2);
  *v = raw != 0;
  return r;
}

int CardGetStdString(card* c, std::string& s) {
  s.clear();
  const int n = textLength(c);
  if (n < 0) return 1;
  s.assign(reinterpret_cast<const char*>(c->buffer + c->position), static_cast<size_t>(n));
  // Steps over the zero byte too, so the next field starts right behind the text.
  c->position += n + 1;
  return 0;
}

int CardGetString(card* c, char** s) {
  std::string t;
  // The copy comes from strdup and is the caller's to free; it is null on failure.
  const int r = CardGetStdString(c, t);
  *s = r ? nullptr : ::strdup(t.c_str());
  return r;
}

int CardGetWinStringAsMacString(card* c, char** s) {
  std::string t;
  const int r = CardGetStdString(c, t);
  if (r) {
    *s = nullptr;
    return r;
  }
  const std::string u = WinToUtf8(t);
  *s = ::strdup(u.empty() ? t.c_str() : u.c_str());
  return 0;
}

int CardGetQVString(card* c, QVStringBuf** s) {
  std::string t;
  const int r = CardGetStdString(c, t);
  if (r) {
    if (*s) ClearQVString(*s);
    return r;
  }
  SetQVString(s, t.c_str());
  return 0;
}

int CardGetBinary(card* c, void* dst, unsigned n) {
  if (n > 0x7FFFFFFFu || !room(c, static_cast<int>(n))) return 1;
  std::memcpy(dst, c->buffer + c->position, n);
  c->position += static_cast<int>(n);
  return 0;
}

int CardGetReference(card* c, char* kind, int* value) {
  // Both parts, one byte of kind and four of value, are checked together, so a kind is never
  // returned without its value. Failure is -1 here, not the 1 of the other getters.
  if (!room(c, 5)) {
    *kind = 0;
    *value = 0;
    return -1;
  }
  CardGetCharacter(c, kind);
  CardGetInteger(c, value);
  return 0;
}

// Begins a record by overwriting whatever the buffer held. The length is written as 0 to hold its
// place and is filled in once the size is known.
card* CardStart(card* c, unsigned tag) {
  c->position = 0;
  putFixed(c, tag, 4);
  putFixed(c, 0, 4);
  return c;
}
card* CardPutDouble(card* c, double v) {
  std::uint64_t raw;
  std::memcpy(&raw, &v, 8);
  return putFixed(c, raw, 8);
}
card* CardPutInteger(card* c, int v) { return putFixed(c, static_cast<std::uint32_t>(v), 4); }
card* CardPutUInteger64(card* c, std::uint64_t v) { return putFixed(c, v, 8); }
card* CardPutShort(card* c, short v) { return putFixed(c, static_cast<std::uint16_t>(v), 2); }
card* CardPutCharacter(card* c, char v) { return putFixed(c, static_cast<std::uint8_t>(v), 1); }
card* CardPutBoolean(card* c, short v) { return putFixed(c, static_cast<std::uint16_t>(v), 2); }
card* CardPutReference(card* c, char kind, int value) { return CardPutInteger(CardPutCharacter(c, kind), value); }
card* CardPutPCReference(card* c, unsigned char kind, int index) {
  // Accepts the kinds 0x01, 0x11, 0x21 and so on up to 0x71. Any other kind is stored as a null
  // reference, kind 0 and index 0, which keeps the field at five bytes.
  const bool known = (kind & 0x0F) == 0x01 && kind <= 0x71;
  return CardPutReference(c, known ? static_cast<char>(kind) : 0, known ? index : 0);
}

int CardWriteStream(card* c, CSSStream& stream) {
  std::string bytes;
  CardWriteTo(c, bytes);
  // An unstarted card produces no bytes, and this counts as success.
  return bytes.empty() ? 0 : stream.WriteBinary(bytes.data(), bytes.size());
}

char* CardPutText(card* c, const char* s) {
  const size_t n = std::strlen(s ? s : "");
  if (!grow(c, static_cast<size_t>(c->position) + n + 1, kInitial)) return nullptr;
  char* at = reinterpret_cast<char*>(c->buffer + c->position);
  std::memcpy(at, s ? s : "", n + 1);
  c->position += static_cast<int>(n + 1);
  // The pointer leads into the card's own buffer and may dangle after the next put, which can move
  // that buffer.
  return at;
}
char* CardPutString(card* c, const char* s) { return CardPutText(c, s); }

void* CardPutBinary(card* c, const void* data, unsigned n) {
  if (!grow(c, static_cast<size_t>(c->position) + n, kInitial)) return nullptr;
  void* at = c->buffer + c->position;
  if (n) std::memcpy(at, data, n);
  c->position += static_cast<int>(n);
  return at;
}

size_t CardWriteTo(card* c, std::string& out) {
  if (c->position < 8) return 0;
  // The position now equals the full record size, header included: a tag, a length and one integer
  // make 12.
  encode(c->buffer + 4, static_cast<std::uint32_t>(c->position), 4, c->byteOrder);
  out.append(reinterpret_cast<const char*>(c->buffer), static_cast<size_t>(c->position));
  const size_t n = static_cast<size_t>(c->position);
  // Rewinding makes a second write without a new CardStart produce nothing instead of repeating
  // the record.
  c->position = 0;
  return n;
}

size_t CardWrite(card* c, FILE* file) {
  if (c->position < 8) return 0;
  encode(c->buffer + 4, static_cast<std::uint32_t>(c->position), 4, c->byteOrder);
  // A short write shows only as a count below the record size. The card is rewound even then, so
  // the record would have to be built again.
  const size_t n = std::fwrite(c->buffer, 1, static_cast<size_t>(c->position), file);
  c->position = 0;
  return n;
}

}  // namespace qv::documents

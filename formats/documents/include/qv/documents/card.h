// Cards: tagged binary records (a 4-byte tag whose top byte is 0xBD or 0xDB, a 4-byte total
// length, then fields), each in its own byte order, as the compound documents of the other
// edition and the name database's index files store their data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qv/textbuf/stringbuf.h"

namespace qv::documents {

inline constexpr unsigned kCardEnd = 0xBDFFFFFFu, kCardBad = 0xBD000000u;
// Stored as the last card of a sequence in a document stream; readers stop there.
inline constexpr unsigned kCardSequenceEnd = 0xBD0002A0u;
inline constexpr int kCardLittle = 1, kCardBig = 2;

struct card {
  int position = 0;       // reading: next field in the payload; writing: bytes composed
  int payloadLength = 0;  // reading
  int capacity = 0;
  unsigned char* buffer = nullptr;
  int byteOrder = kCardBig;
};

// A file image in memory: the next byte and the end.
struct MemFile {
  const unsigned char* current;
  const unsigned char* end;
};

card* NewCard();
void DisposeCard(card** c);

// Both start at position 0. True with the card, or with kCardEnd at the end of the data; false
// with kCardBad for a header that is short, has no byte-order mark or a length below 8, or a
// payload that is short or past the image.
bool CardRead(card* c, FILE* file, unsigned* tag);
bool CardReadMemFile(card* c, MemFile* m, unsigned* tag);

// 0, or 1 when the card is exhausted (output cleared, position at the end).
int CardGetDouble(card* c, double* v);
int CardGetInteger(card* c, int* v);
int CardGetUInteger64(card* c, std::uint64_t* v);
int CardGetShort(card* c, short* v);
int CardGetCharacter(card* c, char* v);
int CardGetBoolean(card* c, bool* v);
// A text counts only when its zero byte lies in the payload. *s newly allocated (free()).
int CardGetString(card* c, char** s);
// Windows Latin-1 to UTF-8.
int CardGetWinStringAsMacString(card* c, char** s);
int CardGetStdString(card* c, std::string& s);
int CardGetQVString(card* c, textbuf::QVStringBuf** s);
int CardGetBinary(card* c, void* dst, unsigned n);
// -1 when exhausted (both cleared).
int CardGetReference(card* c, char* kind, int* value);

card* CardStart(card* c, unsigned tag);
card* CardPutDouble(card* c, double v);
card* CardPutInteger(card* c, int v);
card* CardPutUInteger64(card* c, std::uint64_t v);
card* CardPutShort(card* c, short v);
card* CardPutCharacter(card* c, char v);
card* CardPutBoolean(card* c, short v);
card* CardPutReference(card* c, char kind, int value);
// The references document cards carry (0x01 atom, 0x21 bond, 0x31 plot curve, and 0x11, 0x41,
// 0x51, 0x61, 0x71); any other kind is written as the null reference, kind 0 and index 0.
card* CardPutPCReference(card* c, unsigned char kind, int index);
char* CardPutText(card* c, const char* s);
char* CardPutString(card* c, const char* s);
void* CardPutBinary(card* c, const void* data, unsigned n);
// Stores the total length, writes the card and starts over. The bytes written.
size_t CardWrite(card* c, FILE* file);
// The same into a byte string.
size_t CardWriteTo(card* c, std::string& out);
class CSSStream;
// The same into a stream of a compound file: 1, or 0 when the write failed.
int CardWriteStream(card* c, CSSStream& stream);

// Windows Latin-1 (code page 1252) to UTF-8 and back; characters without a form become '?'.
std::string WinToUtf8(const std::string& s);
std::string Utf8ToWin(const std::string& s);

}  // namespace qv::documents

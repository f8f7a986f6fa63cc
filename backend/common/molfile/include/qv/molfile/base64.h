// Base64 (RFC 4648 alphabet, "=" padding) that carries binary graphics data inside molecule-file
// text: lines of 80 characters, each ended by a newline.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qv::molfile {

// Encodes *count bytes. When last is false, the one or two bytes that do not make a whole group
// are left and their number returned in *count (else *count is 0). true when every write
// succeeded.
bool encodeB64POSIX(const unsigned char* data, int64_t* count, FILE* stream, bool last);

// Decodes *count characters, skipping those outside the alphabet; "=" ends the data. When the text
// ends inside a group, *count returns the characters read since the last whole group, to be given
// again with the next block (else 0). true when every write succeeded.
bool decodeB64POSIX(const char* text, int64_t* count, FILE* stream);

// Moves size bytes from source's current position through the encoder (encode) or decoder to
// destination, in blocks. 0, or -108 without a block buffer; a source that ends early ends the
// spooling with 0. Encoder blocks are a whole number of 80-character lines, so the output is one
// unbroken run of full lines whatever the size.
int SpoolB64DataPOSIX(FILE* source, int64_t size, FILE* destination, bool encode);

}  // namespace qv::molfile

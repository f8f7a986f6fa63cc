// Typed binary reads and writes on stdio streams (native byte order), a NUL-terminated string
// reader and a forward byte search. Every routine returns -1 when the stream is none.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qv::jobs {

int PfreadInt(FILE* stream, int32_t* value);
int PfreadUInt(FILE* stream, uint32_t* value);
int PfreadIntCount(FILE* stream, int32_t* values, int n);
int PfreadDouble(FILE* stream, double* value);
int PfreadDoubleCount(FILE* stream, double* values, int n);
int PfreadFloat(FILE* stream, float* value);
int PfreadFloatCount(FILE* stream, float* values, int n);
int PfreadByteCount(FILE* stream, void* bytes, int n);
int PfwriteInt(FILE* stream, int32_t value);
int PfwriteIntCount(FILE* stream, const int32_t* values, int n);
int PfwriteDouble(FILE* stream, double value);
int PfwriteDoubleCount(FILE* stream, const double* values, int n);
int PfwriteFloat(FILE* stream, float value);
int PfwriteFloatCount(FILE* stream, const float* values, int n);
int PfwriteByteCount(FILE* stream, const void* bytes, int n);
int PfseekFromCurrent(FILE* stream, int64_t offset);

// Reads up to a NUL (stored), size - 1 characters, or the end of the stream (-1); 0 otherwise.
int PfgetNullTermString(FILE* stream, char* buffer, int size);

// Searches forward for the bytes of text (which may cross 4096-byte blocks); on success the
// stream stands just after it. 0 found, 418 not found, 416 no memory, 417 text over 4096 bytes.
int PstrfileFromCurrent(FILE* stream, const char* text);

}  // namespace qv::jobs

// QVStringBuf: the growable, NUL-terminated byte-text buffer shared by the job programs and the
// application (composed command lists, section texts, keyword lines, labels).
//
// A caller owns a buffer through a variable `QVStringBuf* s = nullptr;`. Operations that may create,
// grow, replace or free it take &s (a QVStringHandle); those that only read or change it in place
// take s. Capacity starts at 4096 bytes (or the size asked for) and grows in whole 4096-byte steps;
// every byte past the text is zero. Not thread-safe: a buffer belongs to one thread.
// Status codes: 0 success, -50 bad parameter, -108 out of memory, -38 no open file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qv::textbuf {

struct QVStringBuf {
  char* text;        // owned; null only while being disposed
  int32_t length;    // bytes before the terminating NUL (QVStringGetFileBuffer counts the NUL)
  int32_t capacity;  // bytes in text
};
using QVStringHandle = QVStringBuf**;

int NewQVString(QVStringHandle h);
int NewQVStringWithSize(QVStringHandle h, int32_t size);
void DisposeQVString(QVStringHandle h);

int32_t GetQVStringLen(const QVStringBuf* s);
char* GetQVStringBuffer(const QVStringBuf* s);
void ClearQVString(QVStringBuf* s);
int32_t TrimQVString(QVStringBuf* s);
void TruncateQVStringBeforeToken(QVStringBuf* s, const char* token);

// The one growing operation: append (append != 0) or insert at the start. The handle must hold a
// buffer; the public wrappers below create one.
int AddBytesToQVString(QVStringHandle h, const char* bytes, int32_t count, int append);
int AddCharsToQVString(QVStringHandle h, const char* bytes, int32_t count);
int AddCharsToBeginningOfQVString(QVStringHandle h, const char* bytes, int32_t count);
int AddToQVString(QVStringHandle h, const char* str);
int AddLineToQVString(QVStringHandle h, const char* str);
int SetQVString(QVStringHandle h, const char* str);

// Reads the whole open file into a new buffer; its length then counts the terminating NUL.
int QVStringGetFileBuffer(QVStringHandle h, FILE* stream);

int QVStringConvertLineTerminators(QVStringHandle h);
int QVStringRemoveLineTerminators(QVStringHandle h);
// kind 1: CR LF, kind 2: CR, anything else: LF. Each line end of the text (a CR LF pair, or any
// other single CR or LF) becomes one terminator, so empty lines are kept.
int QVStringConvertTerminatorsToNewString(const char* str, QVStringHandle h, int kind);
// Appends str as lines of at most width characters: "C" in column 1 marks a line that continues.
int BuftoContinuatedQVString(const char* str, int width, QVStringHandle h);

}  // namespace qv::textbuf

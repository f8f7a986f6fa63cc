// A block-allocated file: a chain of blocks from offset 0, each a 4-byte little-endian payload
// length, an in-use byte and the payload; allocated first fit, freed by flag, never compacted.
// A block is addressed by its payload's offset (0: none). Fields inside payloads are
// little-endian. Failures print one "Error: (ZovTransition/fmem,<point>) <text>" line through the
// toolkit's message output.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qv::reactions {

struct BlockHeader {
  std::uint32_t len;
  unsigned char inUse;
};

int ReadHeader(BlockHeader* header, std::FILE* file);
int WriteHeader(const BlockHeader* header, std::FILE* file);
long Fmalloc(std::uint32_t size, std::FILE* file);
int Ffree(long offset, std::FILE* file);
long Frealloc(long offset, std::uint32_t size, std::FILE* file);
int Fread(void* buffer, std::size_t size, std::size_t count, long offset, std::FILE* file);
int Fwrite(const void* data, std::size_t size, std::size_t count, long offset, std::FILE* file);

int Fwrite2cF(unsigned value, std::FILE* file);
int Fwrite4cF(std::int32_t value, std::FILE* file);
int Fwrite4fF(double value, std::FILE* file);
int Fwrite1cBuf(const void* bytes, std::size_t n, std::FILE* file);
unsigned Fread2cF(std::FILE* file);
std::int32_t Fread4cF(std::FILE* file);
double Fread4fF(std::FILE* file);
int Fread1cBuf(void* bytes, std::size_t n, std::FILE* file);
unsigned Bread2cF(const unsigned char** cursor);
std::int32_t Bread4cF(const unsigned char** cursor);
double Bread4fF(const unsigned char** cursor);
void Bread1cBuf(void* bytes, std::size_t n, const unsigned char** cursor);

}  // namespace qv::reactions

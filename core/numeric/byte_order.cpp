// Byte-order reversal of 4- and 8-byte values, for files written on hosts of the other order.
#include "qv/numeric/vecmat.h"

#include <cstring>

namespace qv::numeric {
namespace {

template <class T>
void fromReversed(const unsigned char* in, T* out) {
  // The local copy lets in and out overlap, and copying bytes puts no alignment demand on either
  // pointer.
  unsigned char b[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = in[sizeof(T) - 1 - i];
  std::memcpy(out, b, sizeof(T));
}

// The reversed pattern exists only as bytes, never as a T: loaded as a floating-point value it
// could be a NaN whose bits change on the way.
template <class T>
void toReversed(T value, unsigned char* out) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &value, sizeof(T));
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = b[sizeof(T) - 1 - i];
}

}  // namespace

// The reversal is unconditional, so callers must know that the data has the other order. Bytes 01
// 02 03 04 are stored as 04 03 02 01.
void swapCharToInt(const unsigned char* in, std::int32_t* out) { fromReversed(in, out); }
void swapCharToFloat(const unsigned char* in, float* out) { fromReversed(in, out); }
void swapCharToDouble(const unsigned char* in, double* out) { fromReversed(in, out); }
void swapIntToChar(std::int32_t value, unsigned char* out) { toReversed(value, out); }
void swapFloatToChar(float value, unsigned char* out) { toReversed(value, out); }
void swapDoubleToChar(double value, unsigned char* out) { toReversed(value, out); }

}  // namespace qv::numeric

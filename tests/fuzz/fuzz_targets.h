// Read targets of fuzz-chosen kinds: the first bytes of an input pick what each target is, so
// one input exercises conversions into integers, reals, texts and logicals alike.
#pragma once

#include "qv/fortio/fortio.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzTargets {
  static constexpr int kSlots = 4;
  int i32[kSlots] = {};
  std::int64_t i64[kSlots] = {};
  double f64[kSlots] = {};
  float f32[kSlots] = {};
  std::string text[kSlots];
  bool logical[kSlots] = {};
  double vec[6] = {};
  qv::fortio::Target pick(int slot, unsigned char kind) {
    switch (kind % 7) {
      case 0: return &i32[slot];
      case 1: return &i64[slot];
      case 2: return &f64[slot];
      case 3: return &f32[slot];
      case 4: return &text[slot];
      case 5: return &logical[slot];
      default: return std::span<double>(vec);
    }
  }
};

// PICT files of view images: read back by a decoder that follows the picture format's own rules
// (row byte counts are words when a row holds more than 250 bytes; rows under 8 bytes are not
// packed), the declared resolution, and the images one opcode cannot hold.
#include "qv/appcore/pict.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qv/molecule/codes.h"

using namespace qv::appcore;

namespace {

// Decodes the picture files the writer produces and compares them with the source pixels. The
// reader walks big-endian values by a moving position, the decoder uses it to step through the
// opcodes and unpack rows, and a generated pattern supplies images that reach the different row
// forms. Reads past the end throw through at(), so a truncated file fails the test instead of
// yielding stray values.
struct Reader {
  const std::string& b;
  size_t pos;
  int u8() { return static_cast<unsigned char>(b.at(pos++)); }
  int u16() {
    // The high byte is read in its own statement because C++ does not fix the order of two calls
    // within one | expression.
    const int hi = u8();
    return (hi << 8) | u8();
  }
  int s16() {
    const int v = u16();
    return v >= 0x8000 ? v - 0x10000 : v;
  }
  std::uint32_t u32() {
    const std::uint32_t hi = static_cast<std::uint32_t>(u16());
    return (hi << 16) | static_cast<std::uint32_t>(u16());
  }
};

struct Decoded {
  int width = 0, height = 0, dpi = 0, pixmapDpi = 0;
  std::vector<std::uint32_t> pixels;
  bool ended = false;
};

// Reads the picture: frame, version, header, clip, the one direct-bits opcode and the end.
Decoded decode(const std::string& file) {
  Decoded d;
  for (size_t i = 0; i < 512; ++i) EXPECT_EQ(file.at(i), '\0');
  Reader r{file, 512};
  // The size field has 16 bits, so a longer picture stores just the low part of its length,
  // counted without the 512-byte preamble.
  EXPECT_EQ(static_cast<size_t>(r.u16()), (file.size() - 512) & 0xFFFF);
  const int top = r.s16(), left = r.s16(), bottom = r.s16(), right = r.s16();
  EXPECT_EQ(top, 0);
  EXPECT_EQ(left, 0);
  d.height = bottom, d.width = right;
  EXPECT_EQ(r.u16(), 0x0011);
  EXPECT_EQ(r.u16(), 0x02FF);
  EXPECT_EQ(r.u16(), 0x0C00);
  EXPECT_EQ(r.s16(), -2);
  r.u16();
  // Resolutions are 16.16 fixed point; the shift keeps the whole dots per inch. The vertical value
  // must equal the horizontal one.
  d.dpi = static_cast<int>(r.u32() >> 16);
  EXPECT_EQ(static_cast<int>(r.u32() >> 16), d.dpi);
  r.pos += 8 + 4;
  for (;;) {
    // Opcodes start at even offsets from the start of the picture, so packed data of odd length is
    // followed by a pad byte.
    if ((r.pos - 512) % 2) ++r.pos;
    const int op = r.u16();
    if (op == 0x00FF) {
      // Nothing may follow the end opcode.
      d.ended = r.pos == file.size();
      break;
    }
    if (op == 0x001E) continue;
    if (op == 0x0001) {
      // The region's length word counts its own two bytes, which have already been read.
      r.pos += static_cast<size_t>(r.u16() - 2);
      continue;
    }
    EXPECT_EQ(op, 0x009A);
    // EXPECT does not leave the function, so the loop has to stop here; going on would take
    // unknown data for opcodes. The ended flag then stays false.
    if (op != 0x009A) break;
    EXPECT_EQ(r.u32(), 0x000000FFu);
    // The top two bits are flags and not part of the length.
    const int rowBytes = r.u16() & 0x3FFF;
    r.pos += 8 + 2;
    const int packType = r.u16();
    r.pos += 4;
    d.pixmapDpi = static_cast<int>(r.u32() >> 16);
    r.u32();
    EXPECT_EQ(r.u16(), 16);  // direct
    EXPECT_EQ(r.u16(), 32);
    const int components = r.u16();
    EXPECT_EQ(r.u16(), 8);
    r.pos += 12 + 8 + 8 + 2;
    EXPECT_EQ(packType, 4);
    // The row length describes unpacked pixels of four bytes, even though packed rows carry three
    // components.
    EXPECT_EQ(rowBytes, 4 * d.width);
    for (int y = 0; y < d.height; ++y) {
      // Of the widths tested, only 1 comes here, with 4 bytes a row; width 2 has exactly 8 and is
      // packed.
      if (rowBytes < 8) {
        for (int x = 0; x < d.width; ++x) d.pixels.push_back(r.u32() | 0xFF000000u);
        continue;
      }
      // Width 62 gives 248 bytes and a one-byte count; width 63 gives 252 and a two-byte count.
      const size_t count = static_cast<size_t>(rowBytes > 250 ? r.u16() : r.u8());
      const size_t end = r.pos + count;
      std::vector<int> row;
      while (r.pos < end) {
        const int n = r.u8();
        // From 129 up, the next byte is repeated 257 - n times: 255 means 2 copies and 129 means
        // 128. Below 128, n + 1 literal bytes follow.
        if (n >= 128) {
          const int v = r.u8();
          row.insert(row.end(), static_cast<size_t>(257 - n), v);
        } else {
          for (int k = 0; k <= n; ++k) row.push_back(r.u8());
        }
      }
      EXPECT_EQ(r.pos, end);
      EXPECT_EQ(row.size(), static_cast<size_t>(components) * static_cast<size_t>(d.width));
      // A packed row holds all its reds, then all greens, then all blues, so pixel x is at x,
      // width + x and 2 * width + x. A short row must return before those indexes are used.
      if (row.size() != 3 * static_cast<size_t>(d.width)) return d;
      for (int x = 0; x < d.width; ++x)
        d.pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(row[static_cast<size_t>(x)]) << 16 |
                           static_cast<std::uint32_t>(row[static_cast<size_t>(d.width) + static_cast<size_t>(x)]) << 8 |
                           static_cast<std::uint32_t>(row[2 * static_cast<size_t>(d.width) + static_cast<size_t>(x)]));
    }
  }
  return d;
}

// Runs, literals, runs longer than one PackBits group, and a left half of one colour.
std::vector<std::uint32_t> pattern(int w, int h) {
  std::vector<std::uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t r = static_cast<std::uint32_t>(x * 7) & 0xFF, g = static_cast<std::uint32_t>(y * 13) & 0xFF;
      const std::uint32_t b = x < w / 2 ? 0x40 : static_cast<std::uint32_t>(x * y) & 0xFF;
      // The alpha of 0x7F is deliberately not opaque: the file carries no alpha, and the
      // comparison sets it to 0xFF.
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 0x7F000000u | r << 16 | g << 8 | b;
    }
  return px;
}

}  // namespace

// ImageMagick 6.9.11 (convert-im6.q16) reads the files of widths 3, 40, 62, 129 and 300 as
// exactly these pixels (tests/reference/pict/imagemagick_reads_ours.sh); it sizes rows by three
// bytes a pixel, so it misreads widths 1, 2 and 63 to 66, where this decoder keeps to the format.
TEST(Pict, PixelsReadBackAtEveryRowForm) {
  // When this variable names a folder, each picture is also written there beside a PPM of the same
  // pixels, for checking with other programs.
  const char* dump = std::getenv("QV_PICT_DUMP_DIR");
  for (const int w : {1, 2, 3, 40, 62, 63, 129, 300}) {
    SCOPED_TRACE(w);
    const int h = 5;
    const std::vector<std::uint32_t> px = pattern(w, h);
    std::string file;
    ASSERT_EQ(PictFileData(px.data(), w, h, w, 18, file), 0);
    const Decoded d = decode(file);
    EXPECT_TRUE(d.ended);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.dpi, 18);
    EXPECT_EQ(d.pixmapDpi, 18);
    ASSERT_EQ(d.pixels.size(), px.size());
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(d.pixels[i], px[i] | 0xFF000000u) << i;
    if (dump) {
      std::ofstream(std::string(dump) + "/w" + std::to_string(w) + ".pict", std::ios::binary) << file;
      std::ofstream ppm(std::string(dump) + "/w" + std::to_string(w) + ".ppm", std::ios::binary);
      ppm << "P6\n" << w << " " << h << "\n255\n";
      // The cast to char keeps the low eight bits, which drops the alpha and the higher
      // components.
      for (const std::uint32_t p : px) ppm << char(p >> 16) << char(p >> 8) << char(p);
    }
  }
  // A stride wider than the image: only the image's own pixels are written.
  std::vector<std::uint32_t> wide(8 * 3, 0xFF0000FFu);
  // Green marks the start of each stored row and blue fills the rest. Two pixels from each row of
  // eight give green, blue three times; stepping by the width would find blue where the second row
  // should start.
  for (int y = 0; y < 3; ++y) wide[8 * static_cast<size_t>(y)] = 0xFF00FF00u;
  std::string file;
  ASSERT_EQ(PictFileData(wide.data(), 2, 3, 8, 72, file), 0);
  const Decoded d = decode(file);
  ASSERT_EQ(d.pixels.size(), 6u);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(d.pixels[static_cast<size_t>(2 * y)], 0xFF00FF00u);
    EXPECT_EQ(d.pixels[static_cast<size_t>(2 * y + 1)], 0xFF0000FFu);
  }
}

TEST(Pict, ResolutionIsSeventyTwoOverTheMagnificationAndOversizeIsRefused) {
  const struct {
    int m, dpi;
  } cases[] = {{0, 72}, {1, 72}, {2, 36}, {3, 24}, {4, 18}, {5, 14}, {72, 1}, {100, 1}};
  for (const auto& c : cases) EXPECT_EQ(pictFileDPI(c.m), c.dpi) << c.m;
  std::vector<std::uint32_t> px(static_cast<size_t>(kPictMaxWidth + 1), 0);
  // Old content shows that a refused image empties the output string.
  std::string file = "old";
  EXPECT_EQ(PictFileData(px.data(), kPictMaxWidth + 1, 1, kPictMaxWidth + 1, 18, file), qv::molecule::kErrParam);
  EXPECT_TRUE(file.empty());
  // The widest allowed row still succeeds, which fixes the limit at exactly kPictMaxWidth.
  EXPECT_EQ(PictFileData(px.data(), kPictMaxWidth, 1, kPictMaxWidth, 18, file), 0);
  EXPECT_EQ(PictFileData(px.data(), 0, 1, 1, 18, file), qv::molecule::kErrParam);
  EXPECT_EQ(PictFileData(px.data(), 1, 1, 1, 0, file), qv::molecule::kErrParam);
  EXPECT_EQ(PictFileData(nullptr, 1, 1, 1, 18, file), qv::molecule::kErrParam);
  EXPECT_EQ(PictFileData(px.data(), 4, 1, 2, 18, file), qv::molecule::kErrParam) << "stride under the width";
}

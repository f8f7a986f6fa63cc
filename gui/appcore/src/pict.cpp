#include "qv/appcore/pict.h"

#include <vector>

#include "qv/molecule/codes.h"

using qv::molecule::kErrParam;

namespace qv::appcore {

namespace {

void put16(std::string& o, int v) {
  o.push_back(static_cast<char>((v >> 8) & 0xFF));
  o.push_back(static_cast<char>(v & 0xFF));
}
void put32(std::string& o, std::uint32_t v) {
  put16(o, static_cast<int>(v >> 16));
  put16(o, static_cast<int>(v & 0xFFFF));
}
void putRect(std::string& o, int top, int left, int bottom, int right) {
  put16(o, top), put16(o, left), put16(o, bottom), put16(o, right);
}
std::uint32_t fixed(int v) { return static_cast<std::uint32_t>(v) << 16; }

// PackBits: runs of 2..128 equal bytes as (1 - n, byte), everything else as literal groups of
// at most 128 bytes (n - 1, bytes...).
void packBits(const std::vector<unsigned char>& in, std::string& o) {
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 2) {
      o.push_back(static_cast<char>(1 - static_cast<int>(run)));
      o.push_back(static_cast<char>(in[i]));
      i += run;
      continue;
    }
    // A literal stretch ends where a run of two begins.
    size_t lit = 1;
    while (i + lit < n && lit < 128 && !(i + lit + 1 < n && in[i + lit] == in[i + lit + 1])) ++lit;
    o.push_back(static_cast<char>(lit - 1));
    for (size_t k = 0; k < lit; ++k) o.push_back(static_cast<char>(in[i + k]));
    i += lit;
  }
}

}  // namespace

int pictFileDPI(int m) {
  if (m < 1) m = 1;
  return 72 / m > 0 ? 72 / m : 1;
}

int PictFileData(const std::uint32_t* pixels, int width, int height, int stride, int dpi, std::string& out) {
  out.clear();
  if (!pixels || width < 1 || height < 1 || width > kPictMaxWidth || height > kPictMaxHeight || stride < width || dpi < 1)
    return kErrParam;
  std::string o(512, '\0');  // the file header readers skip
  put16(o, 0);                // picture size: the low 16 bits, filled in below
  putRect(o, 0, 0, height, width);
  put16(o, 0x0011), put16(o, 0x02FF);  // version 2
  // Extended version 2 header: the resolution and the source rectangle at it.
  put16(o, 0x0C00);
  put16(o, -2), put16(o, 0);
  put32(o, fixed(dpi)), put32(o, fixed(dpi));
  putRect(o, 0, 0, height, width);
  put32(o, 0);
  put16(o, 0x001E);  // default highlight
  put16(o, 0x0001), put16(o, 10), putRect(o, 0, 0, height, width);  // clip region: the frame
  // DirectBitsRect: a pixel map without a colour table, 32 bits a pixel, three 8-bit components.
  const int rowBytes = 4 * width;
  put16(o, 0x009A);
  put32(o, 0x000000FF);  // base address placeholder of direct pixel maps
  put16(o, rowBytes | 0x8000);
  putRect(o, 0, 0, height, width);
  put16(o, 0);                                   // pixel map version
  put16(o, 4);                                   // pack type: run-length by component
  put32(o, 0);                                   // pack size
  put32(o, fixed(dpi)), put32(o, fixed(dpi));    // resolution
  put16(o, 16);                                  // pixel type: direct RGB
  put16(o, 32), put16(o, 3), put16(o, 8);        // pixel size, components, component size
  put32(o, 0), put32(o, 0), put32(o, 0);         // plane bytes, colour table, reserved
  putRect(o, 0, 0, height, width);               // source
  putRect(o, 0, 0, height, width);               // destination
  put16(o, 0);                                   // transfer mode: copy
  // Each row: its red bytes, then green, then blue, packed, after the packed length. Rows under
  // 8 bytes are never packed: they hold the pixels as they are.
  std::vector<unsigned char> row(3 * static_cast<size_t>(width));
  std::string packed;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    if (rowBytes < 8) {
      for (int x = 0; x < width; ++x) put32(o, p[x] & 0xFFFFFFu);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      row[static_cast<size_t>(x)] = static_cast<unsigned char>((p[x] >> 16) & 0xFF);
      row[static_cast<size_t>(width) + static_cast<size_t>(x)] = static_cast<unsigned char>((p[x] >> 8) & 0xFF);
      row[2 * static_cast<size_t>(width) + static_cast<size_t>(x)] = static_cast<unsigned char>(p[x] & 0xFF);
    }
    packed.clear();
    packBits(row, packed);
    if (rowBytes > 250)
      put16(o, static_cast<int>(packed.size()));
    else
      o.push_back(static_cast<char>(packed.size()));
    o += packed;
  }
  if ((o.size() - 512) % 2) o.push_back('\0');  // opcodes start on even offsets
  put16(o, 0x00FF);                              // end of picture
  const size_t size = o.size() - 512;
  o[512] = static_cast<char>((size >> 8) & 0xFF);
  o[513] = static_cast<char>(size & 0xFF);
  out = std::move(o);
  return 0;
}

}  // namespace qv::appcore

// PICT files of view images: a version 2 picture holding the image as one direct-bits opcode
// (32-bit pixels, component run-length rows), behind the 512-byte file header. GUI-free.
#pragma once

#include <cstdint>
#include <string>

namespace qv::appcore {

// The resolution a PICT export of magnification m declares: 72 / m dots per inch (integer
// division), at least 1.
int pictFileDPI(int m);

// The widest and tallest image one direct-bits opcode can carry (its row length is a 14-bit byte
// count of four bytes a pixel).
inline constexpr int kPictMaxWidth = 4095;
inline constexpr int kPictMaxHeight = 32767;

// The file for a width x height image of 0xAARRGGBB pixels (alpha ignored), rows top first,
// stride pixels apart, declaring dpi in both directions. 0, or kErrParam for an empty image, one
// larger than the limits above or a dpi below 1.
int PictFileData(const std::uint32_t* pixels, int width, int height, int stride, int dpi, std::string& out);

}  // namespace qv::appcore

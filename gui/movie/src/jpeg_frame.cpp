// JPEG frames through the JPEG library directly: it reads the frame's own pixel layout and row
// order, so a frame needs no conversion or copy before compression.
#include "qv/movie/jpeg_frame.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace qv::movie {

namespace {

struct Failure {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
};

[[noreturn]] void failed(j_common_ptr c) { std::longjmp(reinterpret_cast<Failure*>(c->err)->back, 1); }
void quiet(j_common_ptr, int) {}

// Output into a QByteArray that grows by doubling.
struct Sink {
  jpeg_destination_mgr mgr;
  QByteArray* out;
};

void sinkStart(j_compress_ptr c) {
  Sink* s = reinterpret_cast<Sink*>(c->dest);
  s->mgr.next_output_byte = reinterpret_cast<JOCTET*>(s->out->data());
  s->mgr.free_in_buffer = static_cast<size_t>(s->out->size());
}

boolean sinkGrow(j_compress_ptr c) {
  Sink* s = reinterpret_cast<Sink*>(c->dest);
  const qsizetype used = s->out->size();
  s->out->resize(used * 2);
  s->mgr.next_output_byte = reinterpret_cast<JOCTET*>(s->out->data()) + used;
  s->mgr.free_in_buffer = static_cast<size_t>(s->out->size() - used);
  return TRUE;
}

void sinkEnd(j_compress_ptr c) {
  Sink* s = reinterpret_cast<Sink*>(c->dest);
  s->out->resize(s->out->size() - static_cast<qsizetype>(s->mgr.free_in_buffer));
}

J_COLOR_SPACE colorSpace(PixelOrder o) {
  switch (o) {
    case PixelOrder::BGRX: return JCS_EXT_BGRX;
    case PixelOrder::XRGB: return JCS_EXT_XRGB;
    case PixelOrder::RGBX: break;
  }
  return JCS_EXT_RGBX;
}

// Kept apart from anything with a destructor: the library's errors come back by longjmp.
bool compress(jpeg_compress_struct& c, Failure& err, const JSAMPROW* rows) {
  if (setjmp(err.back)) return false;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height)
    jpeg_write_scanlines(&c, const_cast<JSAMPARRAY>(rows + c.next_scanline), c.image_height - c.next_scanline);
  jpeg_finish_compress(&c);
  return true;
}

bool setUp(jpeg_compress_struct& c, Failure& err, Sink& sink, const FramePixels& f, int quality) {
  if (setjmp(err.back)) return false;
  jpeg_create_compress(&c);
  c.dest = &sink.mgr;
  c.image_width = static_cast<JDIMENSION>(f.width);
  c.image_height = static_cast<JDIMENSION>(f.height);
  c.input_components = 4;
  c.in_color_space = colorSpace(f.order);
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.density_unit = 1;  // 72 dots an inch, as image files are written elsewhere
  c.X_density = c.Y_density = 72;
  return true;
}

}  // namespace

bool compressFrame(const FramePixels& f, int quality, QByteArray& out) {
  if (!f.bits || f.width <= 0 || f.height <= 0) return false;
  // A frame of a turning molecule changes little in size from the one before.
  const qsizetype guess = out.size() > 0 ? out.size() + out.size() / 4 : qsizetype(f.width) * f.height / 4 + 4096;
  out.resize(guess);
  std::vector<JSAMPROW> rows(static_cast<size_t>(f.height));
  for (int y = 0; y < f.height; ++y)
    rows[static_cast<size_t>(y)] = const_cast<JSAMPROW>(f.bits + (f.bottomUp ? f.height - 1 - y : y) * f.stride);
  jpeg_compress_struct c{};
  Failure err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = failed;
  err.mgr.emit_message = quiet;
  Sink sink{};
  sink.out = &out;
  sink.mgr.init_destination = sinkStart;
  sink.mgr.empty_output_buffer = sinkGrow;
  sink.mgr.term_destination = sinkEnd;
  const bool ok = setUp(c, err, sink, f, quality) && compress(c, err, rows.data());
  jpeg_destroy_compress(&c);
  if (!ok) out.clear();
  return ok;
}

}  // namespace qv::movie

// Text drawn into textures (the plots' tick labels, titles and point labels): each label is
// painted into a shared 512 x 64 image in the view's font, 24 pixels bold, on the view's
// background, and copied into a texture of its own; drawing maps the painted part onto a quad.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

#include "qv/gl/gl_api.h"

namespace qv::viewer {

struct ViewerGLX;

inline constexpr int kTextImageWidth = 512, kTextImageHeight = 64;

struct GLXTextureText {
  unsigned texture = 0;
  std::string text;
  float heightPixels = 0, widthPixels = 0;
  float aspect = 0;  // width / height: the label's width in line heights
  float extentV = 0, extentU = 0;  // the painted part of the image in texture units
};

// The image a label is painted into: background, then the text in a colour that stands out
// from it (colour and background packed 0xAABBGGRR). Width and height of the text in pixels,
// the width capped at the image's.
QImage paintTextImage(const std::string& family, const char* utf8, std::uint32_t colour, std::uint32_t background,
                      float* widthPixels, float* heightPixels);
// A label of UTF-8 text in the view's font and background; null without functions or text.
GLXTextureText* GLXTextureTextGenTexture(ViewerGLX* view, const char* utf8, std::uint32_t colour);
// One textured quad from (0, 0) to (width, height), texturing and blending off afterwards.
void GLXTextureTextDraw(gl::GlApi* gl, const GLXTextureText* label, float height, float width);
// The same for several labels in a row: the texture state set once around their quads.
void GLXTextureTextBegin(gl::GlApi* gl);
void GLXTextureTextQuad(gl::GlApi* gl, const GLXTextureText* label, float height, float width);
void GLXTextureTextEnd(gl::GlApi* gl);
// Deletes the texture (through gl when given) and the record; the pointer is cleared.
void GLXTextureTextDispose(gl::GlApi* gl, GLXTextureText** label);

}  // namespace qv::viewer

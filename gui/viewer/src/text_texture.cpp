/*
 * Paints a string into a fixed-size image with Qt, uploads it as a texture and draws it as a
 * blended quad. GLXTextureTextGenTexture makes a label, which is drawn either by
 * GLXTextureTextDraw or, for several labels, by one Begin, a Quad for each and one End.
 * GLXTextureTextDispose frees it. The label records which part of the texture the text covers, so
 * the quad leaves out the empty rest.
 */
#include "qv/viewer/text_texture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "qv/viewer/glx.h"

namespace qv::viewer {

namespace {

QColor packed(std::uint32_t c) {
  int r, g, b, a;
  unpackColor(c, &r, &g, &b, &a);
  return QColor(r, g, b);
}

}  // namespace

QImage paintTextImage(const std::string& family, const char* utf8, std::uint32_t colour, std::uint32_t background,
                      float* widthPixels, float* heightPixels) {
  QImage image(kTextImageWidth, kTextImageHeight, QImage::Format_ARGB32);
  if (image.isNull()) return image;
  // The background's colour with no cover: the text blends into whatever lies behind it.
  QColor clear = packed(background);
  clear.setAlpha(0);
  image.fill(clear);
  int r, g, b, a;
  unpackNearColor(colour, background, &r, &g, &b, &a);
  QFont font(QString::fromStdString(family));
  // A size in pixels keeps the text the same size in the texture whatever the screen's resolution.
  font.setPixelSize(24);
  font.setBold(true);
  const QString text = QString::fromUtf8(utf8 ? utf8 : "");
  const QFontMetrics metrics(font);
  *heightPixels = float(metrics.height());
  *widthPixels = float(std::min(metrics.horizontalAdvance(text), kTextImageWidth));
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor(r, g, b));
  p.drawText(QRect(0, 0, kTextImageWidth, kTextImageHeight), Qt::AlignLeft | Qt::AlignTop, text);
  return image;
}

// The caller owns the label and must dispose of it. Null is returned before any texture is
// created.
GLXTextureText* GLXTextureTextGenTexture(ViewerGLX* view, const char* utf8, std::uint32_t colour) {
  if (!view || !view->gl || !utf8) return nullptr;
  const std::string family = view->curFont ? view->curFont->name : std::string("DejaVu Sans");
  float w = 0, h = 0;
  const QImage image = paintTextImage(family, utf8, colour, view->background.color, &w, &h);
  if (image.isNull() || h <= 0) return nullptr;
  auto* label = new GLXTextureText;
  label->text = utf8;
  gl::GlApi* gl = view->gl;
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  label->texture = gl->GenTexture();
  gl->BindTexture2D(label->texture);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Row 0 of the image (its top) is texture row t = 0.
  gl->TexImage2D(kTextImageWidth, kTextImageHeight, image.constBits());
  gl->BindTexture2D(0);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  label->heightPixels = h;
  label->widthPixels = w;
  // h was checked above zero, so the division holds. A text 120 wide and 30 high has aspect 4; in
  // an image 480 wide its extentU would be 0.25.
  label->aspect = w / h;
  label->extentV = h / float(kTextImageHeight);
  label->extentU = w / float(kTextImageWidth);
  return label;
}

void GLXTextureTextBegin(gl::GlApi* gl) {
  if (!gl) return;
  gl->Enable(GL_TEXTURE_2D);
  // Colour and alpha come from the texture alone; the current GL colour has no effect on the text.
  gl->TexEnvi(GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl->Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void GLXTextureTextQuad(gl::GlApi* gl, const GLXTextureText* t, float height, float width) {
  if (!gl || !t) return;
  gl->BindTexture2D(t->texture);
  gl->Begin(GL_QUADS);
  // The lower corners take extentV because the image's top row is at t = 0. The label's lower left
  // corner sits at the current origin.
  gl->TexCoord2f(0, t->extentV);
  gl->Vertex3f(0, 0, 0);
  gl->TexCoord2f(0, 0);
  gl->Vertex3f(0, height, 0);
  gl->TexCoord2f(t->extentU, 0);
  gl->Vertex3f(width, height, 0);
  gl->TexCoord2f(t->extentU, t->extentV);
  gl->Vertex3f(width, 0, 0);
  gl->End();
}

// Blending is switched off even if it was on before Begin.
void GLXTextureTextEnd(gl::GlApi* gl) {
  if (!gl) return;
  gl->BindTexture2D(0);
  gl->Disable(GL_TEXTURE_2D);
  gl->Disable(GL_BLEND);
}

void GLXTextureTextDraw(gl::GlApi* gl, const GLXTextureText* t, float height, float width) {
  if (!gl || !t) return;
  GLXTextureTextBegin(gl);
  GLXTextureTextQuad(gl, t, height, width);
  GLXTextureTextEnd(gl);
}

void GLXTextureTextDispose(gl::GlApi* gl, GLXTextureText** label) {
  if (!label || !*label) return;
  // With a null gl the label is still freed, but its texture is not deleted.
  if (gl && (*label)->texture) gl->DeleteTexture((*label)->texture);
  delete *label;
  *label = nullptr;
}

}  // namespace qv::viewer

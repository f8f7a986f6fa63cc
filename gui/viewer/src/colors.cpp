// Packed colours, GL material lists of a view, and the property colour tables.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "qv/viewer/glx.h"

using qv::appcore::Material;
using qv::appcore::colorSettings;

namespace qv::viewer {

using appcore::colorSettings;
using appcore::Material;

// Red sits in the lowest byte and alpha in the highest, the order unpackColor and fromPacked read
// back: 255, 128, 0, 255 gives 0xFF0080FF. The components are added without masking, so each must
// lie in 0 to 255; 256 in red would carry into green.
std::uint32_t packColor(int r, int g, int b, int a) {
  return std::uint32_t(r) + 256u * std::uint32_t(g) + 65536u * std::uint32_t(b) + 16777216u * std::uint32_t(a);
}

void unpackColor(std::uint32_t c, int* r, int* g, int* b, int* a) {
  *r = int(c & 0xFF), *g = int((c >> 8) & 0xFF), *b = int((c >> 16) & 0xFF), *a = int((c >> 24) & 0xFF);
}

// Gives back the colour itself unless it lies too close to the background, and then the background
// with 32 added to each channel. The alpha of both inputs is dropped and 255 is returned in its
// place.
void unpackNearColor(std::uint32_t colour, std::uint32_t background, int* r, int* g, int* b, int* a) {
  int cr, cg, cb, ca, br, bg, bb, ba;
  unpackColor(colour, &cr, &cg, &cb, &ca);
  unpackColor(background, &br, &bg, &bb, &ba);
  *a = 255;
  // Closeness is the sum of the three channel differences. On black, the colour 20, 20, 20 sums to
  // 60 and becomes 32, 32, 32. A background channel of 240 wraps round to 16, which keeps the
  // result within a byte.
  if (std::abs(cr - br) + std::abs(cg - bg) + std::abs(cb - bb) >= 64) {
    *r = cr, *g = cg, *b = cb;
  } else {
    *r = (br + 32) % 256, *g = (bg + 32) % 256, *b = (bb + 32) % 256;
  }
}

// Hue is in degrees, saturation and value run from 0 to 1, and input outside those ranges is
// clamped rather than wrapped, so a hue of 400 counts as 360.
void hsv2rgb(float h, float s, float v, float* r, float* g, float* b) {
  h = std::clamp(h, 0.0f, 360.0f);
  s = std::clamp(s, 0.0f, 1.0f);
  v = std::clamp(v, 0.0f, 1.0f);
  float rr, gg, bb;
  if (s == 0) {
    rr = gg = bb = v;
  } else {
    // 360 degrees is red again.
    const float hh = h >= 360 ? 0 : h / 60;
    // The whole part picks one of six 60 degree sectors and the fraction is the place inside it.
    // With s and v at 1, hue 90 gives hh 1.5, i 1, f 0.5 and q 0.5, so the result is 0.5, 1, 0.
    // The default case is sector 5, since hh stays below 6.
    const int i = int(hh);
    const float f = hh - float(i), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
      case 0: rr = v, gg = t, bb = p; break;
      case 1: rr = q, gg = v, bb = p; break;
      case 2: rr = p, gg = v, bb = t; break;
      case 3: rr = p, gg = q, bb = v; break;
      case 4: rr = t, gg = p, bb = v; break;
      default: rr = v, gg = p, bb = q; break;
    }
  }
  *r = std::clamp(rr, 0.0f, 1.0f), *g = std::clamp(gg, 0.0f, 1.0f), *b = std::clamp(bb, 0.0f, 1.0f);
}

// Compiles a material into a new display list and stores its number through list. The slot must
// hold 0 or a live list on entry, because a nonzero number is deleted first. GL_COMPILE records
// the calls without running them, so the current material does not change here.
void LoadOGLMaterial(ViewerGLX* v, unsigned* list, const Material& m, float r, float g, float b) {
  if (*list) v->gl->DeleteLists(*list, 1);
  *list = v->gl->GenLists(1);
  v->gl->NewList(*list, GL_COMPILE);
  const float amb[4] = {m.ambient * r, m.ambient * g, m.ambient * b, m.alpha};
  const float dif[4] = {m.diffuse * r, m.diffuse * g, m.diffuse * b, m.alpha};
  // The highlight is left untinted: r, g and b scale the ambient, diffuse and emission terms but
  // not the specular one.
  const float spe[4] = {m.specular, m.specular, m.specular, m.alpha};
  const float emi[4] = {m.emission * r, m.emission * g, m.emission * b, m.alpha};
  v->gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
  v->gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dif);
  v->gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spe);
  v->gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emi);
  v->gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, m.shininess);
  v->gl->EndList();
}

namespace {
void fromPacked(std::uint32_t c, float* r, float* g, float* b) {
  *r = float(c & 0xFF) / 255, *g = float((c >> 8) & 0xFF) / 255, *b = float((c >> 16) & 0xFF) / 255;
}
void loadNamed(ViewerGLX* v, unsigned* list, const Material& m, std::uint32_t colour) {
  float r, g, b;
  fromPacked(colour, &r, &g, &b);
  LoadOGLMaterial(v, list, m, r, g, b);
}
// The parameter sets of the colour settings.
const Material& elementParams() { return colorSettings.materials[0]; }
const Material& positiveParams() { return colorSettings.materials[1]; }
const Material& negativeParams() { return colorSettings.materials[2]; }
const Material& surfaceParams() { return colorSettings.materials[3]; }
const Material& transitionParams() { return colorSettings.materials[4]; }
const Material& ribbonParams() { return colorSettings.materials[5]; }
const Material& searchParams() { return colorSettings.materials[6]; }
}  // namespace

// Builds every material list of the view and needs the view's GL context to be current. The lists
// keep the numbers they were compiled with, so a change in colorSettings or atomLUT shows up after
// this has run again. Old lists are deleted on the way, which makes repeated calls fine.
void loadOpenGLMaterialLUT(ViewerGLX* v) {
  gl::GlApi* gl = v->gl;
  if (v->highlightMaterial) gl->DeleteLists(v->highlightMaterial, 1);
  v->highlightMaterial = gl->GenLists(1);
  gl->NewList(v->highlightMaterial, GL_COMPILE);
  {
    const float amb[4] = {0.05f, 0.05f, 0, 1}, dif[4] = {0.6f, 0.6f, 0, 1}, spe[4] = {0.3f, 0.3f, 0.3f, 1};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dif);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spe);
    gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 60);
  }
  gl->EndList();
  if (v->spokeMaterial) gl->DeleteLists(v->spokeMaterial, 1);
  v->spokeMaterial = gl->GenLists(1);
  gl->NewList(v->spokeMaterial, GL_COMPILE);
  {
    float r, g, b;
    fromPacked(colorSettings.view[1].color, &r, &g, &b);
    // The colour goes into the ambient term and diffuse is black, so a spoke has the same tone
    // whichever way it faces the light, apart from the specular highlight.
    const float amb[4] = {r, g, b, 1}, dif[4] = {0, 0, 0, 1}, spe[4] = {0.94f, 0.94f, 0.94f, 1};
    gl->Materialfv(GL_FRONT, GL_AMBIENT, amb);
    gl->Materialfv(GL_FRONT, GL_DIFFUSE, dif);
    gl->Materialfv(GL_FRONT, GL_SPECULAR, spe);
    gl->Materialf(GL_FRONT, GL_SHININESS, 10);
  }
  gl->EndList();
  loadNamed(v, &v->surfaceMaterial, surfaceParams(), colorSettings.view[4].color);
  loadNamed(v, &v->negativeMOMaterial, negativeParams(), colorSettings.view[3].color);
  loadNamed(v, &v->positiveMOMaterial, positiveParams(), colorSettings.view[2].color);
  loadNamed(v, &v->transitionMaterial, transitionParams(), colorSettings.view[5].color);
  if (v->elementMaterialBase) gl->DeleteLists(v->elementMaterialBase, 104);
  // One block of 104 consecutive lists, so that drawing code can reach an element's material as
  // the base plus its index, 0 to 103.
  v->elementMaterialBase = gl->GenLists(104);
  Material element = elementParams();
  // Works on a copy, so the shared settings keep their alpha while element materials, and
  // redMaterial further down, come out opaque.
  element.alpha = 1;
  for (int z = 0; z < 104; ++z) {
    unsigned list = v->elementMaterialBase + unsigned(z);
    float r, g, b;
    fromPacked(appcore::atomLUT[z].color, &r, &g, &b);
    gl->NewList(list, GL_COMPILE);
    const float amb[4] = {element.ambient * r, element.ambient * g, element.ambient * b, 1};
    const float dif[4] = {element.diffuse * r, element.diffuse * g, element.diffuse * b, 1};
    const float spe[4] = {element.specular, element.specular, element.specular, 1};
    const float emi[4] = {element.emission * r, element.emission * g, element.emission * b, 1};
    gl->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, dif);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spe);
    gl->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, emi);
    gl->Materialf(GL_FRONT_AND_BACK, GL_SHININESS, element.shininess);
    gl->EndList();
  }
  LoadOGLMaterial(v, &v->yellowMaterial, negativeParams(), 1, 1, 0);
  LoadOGLMaterial(v, &v->darkYellowMaterial, positiveParams(), 0.4f, 0.4f, 0);
  LoadOGLMaterial(v, &v->redMaterial, element, 1, 0, 0);
  loadNamed(v, &v->valenceMaterial, ribbonParams(), colorSettings.view[7].color);
  loadNamed(v, &v->ribbonMaterial, ribbonParams(), colorSettings.view[6].color);
  loadNamed(v, &v->searchMaterial, searchParams(), colorSettings.view[8].color);
  // The array colours are laid end to end: nucleotides at 0 to 5, peptides at 6 to 26, secondary
  // structure at 27 to 30 and chains at 31 to 57. Changing one count means moving the offsets of
  // the groups after it.
  for (int k = 0; k < 6; ++k) loadNamed(v, &v->nucleotideMaterials[k], ribbonParams(), colorSettings.array[k].color);
  for (int k = 0; k < 21; ++k) loadNamed(v, &v->peptideMaterials[k], ribbonParams(), colorSettings.array[6 + k].color);
  for (int k = 0; k < 4; ++k) loadNamed(v, &v->secStructMaterials[k], ribbonParams(), colorSettings.array[27 + k].color);
  for (int k = 0; k < 27; ++k) loadNamed(v, &v->chainMaterials[k], ribbonParams(), colorSettings.array[31 + k].color);
}

// Must run while the view's GL context is current. Each slot is set back to 0 after its list is
// deleted, so a second call does nothing and a later load does not delete a stale number.
void DeleteOpenGLMaterialLUT(ViewerGLX* v) {
  gl::GlApi* gl = v->gl;
  auto del = [&](unsigned& l) {
    if (l) gl->DeleteLists(l, 1);
    l = 0;
  };
  for (unsigned* l : {&v->highlightMaterial, &v->spokeMaterial, &v->surfaceMaterial, &v->negativeMOMaterial,
                      &v->positiveMOMaterial, &v->transitionMaterial, &v->yellowMaterial, &v->darkYellowMaterial,
                      &v->redMaterial, &v->valenceMaterial, &v->ribbonMaterial, &v->searchMaterial})
    del(*l);
  if (v->elementMaterialBase) gl->DeleteLists(v->elementMaterialBase, 104);
  v->elementMaterialBase = 0;
  for (unsigned& l : v->nucleotideMaterials) del(l);
  for (unsigned& l : v->peptideMaterials) del(l);
  for (unsigned& l : v->secStructMaterials) del(l);
  for (unsigned& l : v->chainMaterials) del(l);
}

namespace {
void setEntry(PropertyLUTEntry& e, float r, float g, float b, float a, int pr, int pg, int pb, int pa) {
  e.rgba[0] = e.rgba2[0] = r;
  e.rgba[1] = e.rgba2[1] = g;
  e.rgba[2] = e.rgba2[2] = b;
  e.rgba[3] = e.rgba2[3] = a;
  // The bytes are stored in reverse, alpha first and red last, unlike the float arrays above.
  e.packed[0] = static_cast<unsigned char>(pa);
  e.packed[1] = static_cast<unsigned char>(pb);
  e.packed[2] = static_cast<unsigned char>(pg);
  e.packed[3] = static_cast<unsigned char>(pr);
}
// Writes entry i in both tables, with the surface material's diffuse factor already multiplied in.
void fillEntry(PropertyLUT& lut, int i, float r, float g, float b) {
  const float d = surfaceParams().diffuse, alpha = surfaceParams().alpha;
  const int R = int(r * 255 * d), G = int(g * 255 * d), B = int(b * 255 * d), A = int(alpha * 255);
  setEntry(lut.normal[i], r * d, g * d, b * d, alpha, R, G, B, A);
  // The selected version keeps the brightness but drops the hue: the weighted grey goes into red
  // and green with blue at 0, a shade of yellow. Pure red at diffuse 1 gives L 0.3 and P 76.
  const float L = 0.3f * r * d + 0.59f * g * d + 0.11f * b * d;
  const int P = int(0.3 * R + 0.59 * G + 0.11 * B);
  setEntry(lut.selected[i], L, L, 0, alpha, P, P, 0, A);
}
}  // namespace

PropertyLUT makePropertyLUT() {
  PropertyLUT lut{};
  for (int i = 0; i < 256; ++i) {
    float r, g, b;
    // The factor is 240 / 255, so the index runs from red at 0 through green near 128 to blue at
    // 255 and stops short of the purples that lead back to red.
    hsv2rgb(float(i) * 0.9411765f, 1, 1, &r, &g, &b);
    fillEntry(lut, i, r, g, b);
  }
  float r, g, b;
  fromPacked(colorSettings.view[0].color, &r, &g, &b);
  // Entry 256 lies past the ramp and holds a plain colour from the settings, so the tables need at
  // least 257 entries.
  fillEntry(lut, 256, r, g, b);
  return lut;
}

void loadPropertyLUT(ViewerGLX* v) { v->propertyLUT = makePropertyLUT(); }

namespace {
// Our own 50 % checker: alternate bits, shifted on every row.
constexpr std::array<unsigned char, 128> kChecker = [] {
  // GL reads a polygon stipple as 32 rows of 32 bits, which makes 4 bytes a row and 128 in all.
  std::array<unsigned char, 128> pattern{};
  for (int row = 0; row < 32; ++row)
    for (int k = 0; k < 4; ++k) pattern[std::size_t(row * 4 + k)] = row % 2 ? 0xAA : 0x55;
  return pattern;
}();
}  // namespace

// The argument is ignored and each pattern number gets the same checker. The pointer refers to
// static storage, so the caller must not free it.
const unsigned char* tpat(int) { return kChecker.data(); }

}  // namespace qv::viewer

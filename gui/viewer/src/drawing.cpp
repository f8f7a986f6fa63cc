// Atom and bond drawing and picking procedures: spheres drawn in eye space, cylinders and wire
// lines in the bond's frame, labels, dashed and hydrogen bonds, the picked-bond shell.
#include <cmath>

#include "qv/appcore/colors.h"
#include "qv/viewer/glx.h"

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::kCenterOpenValence;
using qv::molecule::kCenterShowLabel;

namespace qv::viewer {

namespace {
// Sideways scale of the frame for wire bonds. The split tables below are in units of it, so the
// rows of a double bond at 0.5 and -0.5 lie 0.05 either side of the axis.
constexpr float bondOffset = 0.1f;
constexpr unsigned short SolidLine = 0xFFFF, DottedLine = 0x8888;

const float singleSplitPnts[1] = {0};
const float doubleSplitPnts[2] = {0.5f, -0.5f};
const float tripleSplitPnts[3] = {1, 0, -1};
const float quadrupleSplitPnts[4] = {1.5f, 0.5f, -0.5f, -1.5f};
const float aromaticSplitPnts[2] = {0, 1};

bool highlighted(const CenterRecord* a) { return a->pickMark != nullptr; }

// Length of the first row of the rotation part, which is stored by columns. It equals the zoom as
// long as the matrix holds rotation and one uniform scale; a different scale per axis would make
// it depend on the direction.
float matrixScale(const float m[16]) { return std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]); }

// Applies the column-major modelview matrix to the atom's position. There is no division by w, so
// the matrix must be affine.
void eyePoint(const float m[16], const CenterRecord* a, float out[3]) {
  const float x = float(a->x), y = float(a->y), z = float(a->z);
  for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

// Some drivers' selection counts only primitives with a vertex inside the pick box, so a click
// on the middle of a large triangle would miss: a picked ball also gets a point where the line
// of sight through the pick point meets it, and a bond points along its axis.
void pickPoint(ViewerGLX* v, float x, float y, float z) {
  v->gl->Begin(GL_POINTS);
  v->gl->Vertex3f(x, y, z);
  v->gl->End();
}

// Where the line of sight through the pick point meets a ball (eye-space centre e, radius s):
// in the ball's unit frame, false when it passes by.
bool frontUnderCursor(const ViewerGLX* v, const float e[3], float s, float out[3]) {
  // An empty ball or window would lead to a division by zero further down.
  if (s <= 0 || v->width <= 0 || v->height <= 0) return false;
  // The centre of the picked pixel in the range -1 to 1. The vertical axis is turned over because
  // window rows count downwards: in a window 200 wide, column 99 gives -0.005.
  const double xn = 2.0 * (v->pickH + 0.5) / v->width - 1, yn = 1 - 2.0 * (v->pickV + 0.5) / v->height;
  double o[3], d[3];
  if (v->orthographic) {
    o[0] = v->orthoLeft + (xn + 1) / 2 * (v->orthoRight - v->orthoLeft);
    o[1] = v->orthoBottom + (yn + 1) / 2 * (v->orthoTop - v->orthoBottom);
    // In an orthographic view the lines of sight are parallel, so the pick point moves the origin
    // and the direction stays straight ahead. In perspective it is the other way round: they all
    // start at the eye and the direction varies.
    o[2] = 0, d[0] = 0, d[1] = 0, d[2] = -1;
  } else {
    // Dividing by 360 instead of 180 turns the full viewing angle into half of it in radians.
    const double t = std::tan(v->fieldOfViewY * M_PI / 360);
    o[0] = o[1] = o[2] = 0;
    d[0] = xn * t / v->aspect, d[1] = yn * t, d[2] = -1;
  }
  // |o + t d - e|^2 = s^2, nearest t.
  const double oc[3] = {o[0] - e[0], o[1] - e[1], o[2] - e[2]};
  // b is half the usual linear coefficient, hence b * b - a * c without the 4. For a ball of
  // radius 2 at 0, 0, -10 seen straight ahead: a 1, b -10, c 96, disc 4, t 8. The hit is at z -8,
  // which is 0, 0, 1 in the unit frame.
  const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2], b = oc[0] * d[0] + oc[1] * d[1] + oc[2] * d[2];
  const double c = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - double(s) * s, disc = b * b - a * c;
  if (disc < 0) return false;
  const double t = (-b - std::sqrt(disc)) / a;
  for (int k = 0; k < 3; ++k) out[k] = float((o[k] + t * d[k] - e[k]) / s);
  return true;
}

// Draws a unit sphere list at the atom with the rotation taken out of the matrix, so the sphere
// shows the same side to the viewer however the molecule is turned. The modelview matrix has to be
// read before the identity replaces it, and the zoom, lost with it, is put back through
// matrixScale.
void sphereAt(ViewerGLX* v, const CenterRecord* a, float radius, unsigned list) {
  float m[16], e[3];
  v->gl->GetFloatv(GL_MODELVIEW_MATRIX, m);
  eyePoint(m, a, e);
  v->glProcs.PushMatrix(v);
  v->glProcs.LoadIdentityMatrix(v);
  v->glProcs.Translate(v, e[0], e[1], e[2]);
  const float s = radius * matrixScale(m);
  v->glProcs.Scale(v, s, s, s);
  v->gl->CallList(list);
  if (v->picking) {
    float local[3];
    // This must come before PopMatrix, because the point is given in the frame of the scaled ball.
    if (frontUnderCursor(v, e, s, local)) pickPoint(v, local[0], local[1], local[2]);
  }
  v->glProcs.PopMatrix(v);
}

// Picks the sphere mesh from the detail level. Space filling has its own mapping, 3 to list 4, 2
// to list 3 and the rest to list 1; other styles use the detail as index, clamped to 0 to 4.
unsigned sphereList(const ViewerGLX* v, int style) {
  if (style == kStyleSpaceFill) return v->detail == 3 ? v->sphereLists[4] : v->detail == 2 ? v->sphereLists[3] : v->sphereLists[1];
  const int d = v->detail < 0 ? 0 : v->detail > 4 ? 4 : v->detail;
  return v->sphereLists[d];
}

// In state 3 both this and stippleOff leave GL alone, so stippleState must not change between the
// two calls. The pair does not nest: an inner stippleOff also ends the stipple of an outer caller.
void stippleOn(ViewerGLX* v) {
  if (v->stippleState == 3) return;
  v->gl->PolygonStipple(tpat(v->stipplePattern));
  v->gl->Enable(GL_POLYGON_STIPPLE);
}
void stippleOff(ViewerGLX* v) {
  if (v->stippleState != 3) v->gl->Disable(GL_POLYGON_STIPPLE);
}

// Common path of the atom styles: body in the element material, then a larger stippled shell if
// the atom is highlighted, then the label. The body comes first because the shell replaces the
// current material.
void atomBody(ViewerGLX* v, CenterRecord* a, int style, int colourIndex) {
  GLXLights(v, 1);
  v->gl->CallList(v->elementMaterialBase + unsigned(colourIndex < 0 || colourIndex > 103 ? 0 : colourIndex));
  sphereAt(v, a, OGLGetCenterDrawnRadius(v, a, style, 0), sphereList(v, style));
  if (highlighted(a)) {
    v->gl->CallList(v->highlightMaterial);
    stippleOn(v);
    sphereAt(v, a, OGLGetCenterDrawnRadius(v, a, style, 1), sphereList(v, style));
    stippleOff(v);
  }
  // Space filling atoms get no label here, and index 0 is labelled in the ball and spoke style
  // alone. An open valence in the build tube style, which buildIndex maps to 0, therefore stays
  // without text.
  if (style != kStyleSpaceFill && (a->flags & kCenterShowLabel) && a->displayText &&
      (style == kStyleBallSpoke || colourIndex != 0))
    OGLDrawLabelCenter(v, a, style, colourIndex);
}

// Brings atomic numbers outside 0 to 103 to 0, so the result is a valid index for both the element
// lists and atomLUT.
int elementIndex(const CenterRecord* a) { return a->atomicNumber < 0 || a->atomicNumber > 103 ? 0 : a->atomicNumber; }
int buildIndex(const CenterRecord* a) { return (a->flags & kCenterOpenValence) ? 0 : elementIndex(a); }

// Pushes a matrix in which the bond runs along z from center1 at 0 to center2 at 1, while x and y
// are in units of w. The caller must call PopMatrix when done. The scale has to come last, so that
// it acts along the bond and not along the molecule's axes.
void bondFrame(ViewerGLX* v, const LinkRecord* l, float w) {
  v->glProcs.PushMatrix(v);
  v->glProcs.Translate(v, float(l->center1->x), float(l->center1->y), float(l->center1->z));
  v->glProcs.MultMatrixf(v, l->frame);
  v->glProcs.Scale(v, w, w, l->length);
}

void elementMaterial(ViewerGLX* v, int index) { v->gl->CallList(v->elementMaterialBase + unsigned(index)); }

void pickedShellAndArrow(ViewerGLX* v, LinkRecord* l, bool arrow) {
  if (!l->picked) return;
  // The shell is 0.05 wider than the tube so that it lies outside the surface it marks.
  OGLDrawPickedLink(v, l, v->tubeRadius + 0.05f);
  if (arrow && (v->displayFlags & kDisplayRotArrow)) OGLDrawBondRotArrow(v, l);
}

// A whole cylinder bond in one material: type's list (or the single one), dashes for type 0.
void cylinderBond(ViewerGLX* v, LinkRecord* l, bool byType) {
  GLXLights(v, 1);
  bondFrame(v, l, v->tubeRadius);
  if (l->type == 0) {
    DrawTextureDashedCylinder(v, l->length, 0.25, 0.25, 0, 0);
  } else {
    // Types above 5 fall back to the single bond list, as does everything when byType is false.
    // Type 5 adds a dashed, flattened tube beside the solid one, shifted by half a tube radius.
    v->gl->CallList(v->cylinderLists[byType ? (l->type > 5 ? 1 : l->type) : 1]);
    if (byType && l->type == 5) DrawTextureDashedCylinder(v, l->length, 0.33, 0.8, 0.5, 0);
  }
  v->glProcs.PopMatrix(v);
}

// Draws the bond as two halves, each in the material of its own end atom. Half 0 belongs to
// center1 and the lower lists, half 1 to center2 and the upper ones. With search set, a half that
// ends in an open valence is stippled.
void splitCylinderBond(ViewerGLX* v, LinkRecord* l, bool byType, bool build, bool search) {
  GLXLights(v, 1);
  bondFrame(v, l, v->tubeRadius);
  const CenterRecord* ends[2] = {l->center1, l->center2};
  for (int half = 0; half < 2; ++half) {
    const CenterRecord* a = ends[half];
    elementMaterial(v, build ? buildIndex(a) : elementIndex(a));
    const bool stip = search && (a->flags & kCenterOpenValence);
    if (stip) stippleOn(v);
    if (l->type == 0) {
      // DrawTextureDashedCylinder counts 0 as the whole bond, 1 as the lower half and 2 as the
      // upper, hence half + 1.
      DrawTextureDashedCylinder(v, l->length, 0.25, 0.25, 0, half + 1);
    } else {
      const int t = byType ? (l->type > 5 ? 1 : l->type) : 1;
      v->gl->CallList(half == 0 ? v->lowerCylinderLists[t] : v->upperCylinderLists[t]);
      if (byType && l->type == 5) DrawTextureDashedCylinder(v, l->length, 0.33, 0.8, 0.5, half + 1);
    }
    if (stip) stippleOff(v);
  }
  v->glProcs.PopMatrix(v);
}

// Draws the parallel lines of a bond type between z0 and z1 of the current bondFrame. Type 0 is
// one dotted line and type 5 a solid line with a dotted one beside it; a type outside 0 to 5 draws
// nothing.
void wireRows(ViewerGLX* v, int type, float z0, float z1) {
  const float* rows = nullptr;
  int n = 0;
  switch (type) {
    case 0:
    case 1: rows = singleSplitPnts, n = 1; break;
    case 2: rows = doubleSplitPnts, n = 2; break;
    case 3: rows = tripleSplitPnts, n = 3; break;
    case 4: rows = quadrupleSplitPnts, n = 4; break;
    case 5: rows = aromaticSplitPnts, n = 2; break;
    default: return;
  }
  for (int i = 0; i < n; ++i) {
    const bool dotted = type == 0 || (type == 5 && i == 1);
    if (dotted) {
      v->gl->Enable(GL_LINE_STIPPLE);
      v->gl->LineStipple(1, DottedLine);
    }
    v->glProcs.Begin(v, GL_LINE_STRIP);
    v->glProcs.V3f(v, rows[i], 0, z0);
    // The middle vertex leaves the line looking the same but gives selection by vertices another
    // point to hit.
    v->glProcs.V3f(v, rows[i], 0, (z0 + z1) / 2);
    v->glProcs.V3f(v, rows[i], 0, z1);
    v->glProcs.End(v);
    if (dotted) {
      // The solid pattern is put back so that the dots do not carry over to later code that turns
      // stippling on.
      v->gl->LineStipple(1, SolidLine);
      v->gl->Disable(GL_LINE_STIPPLE);
    }
  }
}

void wireColour(ViewerGLX* v, int element) {
  int r, g, b, a;
  unpackColor(appcore::atomLUT[element].color, &r, &g, &b, &a);
  v->glProcs.C3ub(v, static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b));
}

// A negative half draws the whole length in one colour, 0 the part up to the middle and other
// values the rest. Lighting is off because the colour comes from C3ub and not from a material.
void wireBond(ViewerGLX* v, LinkRecord* l, int half, int element, bool build) {
  v->glProcs.LineWidth(v, float(v->wireWidth * v->lineScale));
  GLXLights(v, 0);
  bondFrame(v, l, bondOffset);
  wireColour(v, element);
  if (half < 0)
    wireRows(v, l->type, 0, 1);
  else
    wireRows(v, l->type, half == 0 ? 0 : 0.5f, half == 0 ? 0.5f : 1);
  v->glProcs.PopMatrix(v);
  if (l->picked) {
    // This comes after PopMatrix because the shell sets up its own bondFrame, which has to start
    // from the molecule's matrix.
    OGLDrawPickedLink(v, l, 0.05f);
    if (build && (v->displayFlags & kDisplayRotArrow)) OGLDrawBondRotArrow(v, l);
  }
}
}  // namespace

// ---- atoms ------------------------------------------------------------------------------------------
void OGLDrawBallSpokeCenter(ViewerGLX* v, CenterRecord* a) {
  atomBody(v, a, kStyleBallSpoke, elementIndex(a));
}
void OGLDrawViewBallWireCenter(ViewerGLX* v, CenterRecord* a) {
  atomBody(v, a, kStyleBallWire, elementIndex(a));
}
void OGLDrawBuildBallWireCenter(ViewerGLX* v, CenterRecord* a) {
  // Open valences are left out altogether in this style, highlight and label included.
  if (!(a->flags & kCenterOpenValence)) atomBody(v, a, kStyleBallWire, elementIndex(a));
}
void OGLDrawViewTubeCenter(ViewerGLX* v, CenterRecord* a) { atomBody(v, a, kStyleTube, elementIndex(a)); }
void OGLDrawBuildTubeCenter(ViewerGLX* v, CenterRecord* a) { atomBody(v, a, kStyleTube, buildIndex(a)); }
void OGLDrawViewSpaceFillCenter(ViewerGLX* v, CenterRecord* a) {
  atomBody(v, a, kStyleSpaceFill, elementIndex(a));
}
void OGLDrawBuildSpaceFillCenter(ViewerGLX* v, CenterRecord* a) {
  atomBody(v, a, kStyleSpaceFill, buildIndex(a));
}
void OGLDrawViewWireCenter(ViewerGLX* v, CenterRecord* a) {
  // Wire atoms have no body of their own. A highlighted one is drawn as a ball and wire atom so
  // that there is something to see; the rest show at most a label.
  if (highlighted(a))
    atomBody(v, a, kStyleBallWire, elementIndex(a));
  else if ((a->flags & kCenterShowLabel) && a->displayText)
    OGLDrawLabelCenter(v, a, kStyleWire, elementIndex(a));
}
void OGLDrawBuildWireCenter(ViewerGLX* v, CenterRecord* a) {
  if (highlighted(a))
    atomBody(v, a, kStyleBallWire, buildIndex(a));
  else if (!(a->flags & kCenterOpenValence) && (a->flags & kCenterShowLabel) && a->displayText)
    OGLDrawLabelCenter(v, a, kStyleWire, elementIndex(a));
}
void OGLDrawSearchBallWireCenter(ViewerGLX* v, CenterRecord* a) {
  // The stipple covers the body. If the atom is highlighted, the shell inside atomBody switches
  // the stipple off earlier, which does no harm because the body is finished by then.
  stippleOn(v);
  OGLDrawViewBallWireCenter(v, a);
  stippleOff(v);
}
void OGLDrawSearchTubeCenter(ViewerGLX* v, CenterRecord* a) {
  stippleOn(v);
  OGLDrawViewTubeCenter(v, a);
  stippleOff(v);
}
void OGLDrawSearchBallSpokeCenter(ViewerGLX* v, CenterRecord* a) {
  stippleOn(v);
  OGLDrawBallSpokeCenter(v, a);
  stippleOff(v);
}

// Draws a search atom as a cone 1.3 long that widens away from the first neighbour. Without a
// bond, or with both atoms at one place, the axis stays zero and the cone stands on the atom along
// z.
void OGLDrawSearchConeCenter(ViewerGLX* v, CenterRecord* a) {
  GLXLights(v, 1);
  v->glProcs.PushName(v, pickName(v, kPickAtom, a));
  v->glProcs.PushName(v, 0);
  v->gl->CallList(v->searchMaterial);
  double apex[3] = {a->x, a->y, a->z}, axis[3] = {0, 0, 0};
  if (a->linkCount > 0) {
    const CenterRecord* q = otherEnd(a->links[0], a);
    const double d[3] = {q->x - a->x, q->y - a->y, q->z - a->z};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 0)
      for (int i = 0; i < 3; ++i) apex[i] += std::min(len, 1.3) * d[i] / len, axis[i] = -d[i] / len;
  }
  v->glProcs.PushMatrix(v);
  v->glProcs.Translate(v, float(apex[0]), float(apex[1]), float(apex[2]));
  // The rotation axis below is the cross product of z and the cone axis, which shrinks to nothing
  // when the two are opposite. That case is a half turn about x instead.
  if (axis[2] < -0.999999)
    v->gl->Rotatef(180, 1, 0, 0);
  else if (axis[0] != 0 || axis[1] != 0)
    v->gl->Rotatef(float(std::acos(axis[2]) * 180 / M_PI), float(-axis[1]), float(axis[0]), 0);
  const int style = GetCenterModel(a);
  const bool big = style == kStyleTube || style == kStyleBallSpoke;
  // One more point than there are steps, so the last falls on 360 degrees and closes the ring: 18
  // times 20 or 12 times 30.
  const int n = big ? 19 : 13;
  const float step = big ? 20.0f : 30.0f, b = big ? 0.125f : 0, c = big ? 0.2657f : 0.1407f;
  v->gl->Begin(GL_TRIANGLE_FAN);
  v->gl->Normal3f(0, 0, 1);
  v->gl->Vertex3f(0, 0, 1.3f);
  for (int i = 0; i < n; ++i) {
    const double t = i * step * M_PI / 180;
    v->gl->Vertex3f(c * float(std::cos(t)), c * float(std::sin(t)), 1.3f);
  }
  v->gl->End();
  v->gl->Begin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < n; ++i) {
    const double t = i * step * M_PI / 180;
    const float co = float(std::cos(t)), si = float(std::sin(t));
    v->gl->Normal3f(co, si, 0);
    v->gl->Vertex3f(b * co, b * si, 0);
    v->gl->Vertex3f(c * co, c * si, 1.3f);
  }
  v->gl->End();
  v->glProcs.PopMatrix(v);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}

// Writes the atom's text up and to the right of its drawn sphere. The callers here check
// displayText first, and colourIndex must be a valid atomLUT index, as elementIndex and buildIndex
// give.
void OGLDrawLabelCenter(ViewerGLX* v, CenterRecord* a, int style, int colourIndex) {
  GLXLights(v, 0);
  int r, g, b, al;
  const std::uint32_t colour = a->molecule && a->molecule->labelKind == 3 ? 0xFF00FFFFu : appcore::atomLUT[colourIndex].color;
  // Element colours can be close to the background, so the text takes the shifted colour in that
  // case.
  unpackNearColor(colour, v->background.color, &r, &g, &b, &al);
  v->glProcs.C3ub(v, static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b));
  float m[16], e[3];
  v->gl->GetFloatv(GL_MODELVIEW_MATRIX, m);
  eyePoint(m, a, e);
  const float s = matrixScale(m);
  const float rad = OGLGetCenterDrawnRadius(v, a, style, highlighted(a) ? 1 : 0);
  v->glProcs.PushMatrix(v);
  v->glProcs.LoadIdentityMatrix(v);
  v->glProcs.Translate(v, e[0], e[1], e[2]);
  v->glProcs.Scale(v, 0.3f * s, 0.3f * s, 0.3f * s);
  // The offset is divided by 0.3 because the scale before it multiplies it again. A radius of 0.6
  // gives 1.414 here and 0.424 in molecule units along x and y, a distance of one radius at 45
  // degrees.
  v->glProcs.Translate(v, 0.707f * rad / 0.3f, 0.707f * rad / 0.3f, 0);
  // GL stores the current colour with the raster position, so C3ub has to come before this call.
  v->glProcs.RasterPos3f(v, 0, 0, 0);
  drawGLString(v, a->displayText);
  v->glProcs.PopMatrix(v);
}

// ---- bonds --------------------------------------------------------------------------------------------
void DrawTextureDashedCylinder(ViewerGLX* v, double L, double rx, double ry, double dx, int part) {
  v->gl->Enable(GL_TEXTURE_1D);
  v->gl->Begin(GL_TRIANGLE_STRIP);
  const double e = std::sqrt(rx * rx + ry * ry);
  const double z0 = part == 2 ? 0.5 : 0, z1 = part == 1 ? 0.5 : 1;
  // The texture coordinate is measured in length units from the middle of the bond, so dashes are
  // equally long on short and long bonds and two halves meet in step. For L 1.5 the whole runs
  // from -0.75 to 0.75 and the upper half from 0 to 0.75.
  const double t0 = part == 2 ? 0 : -L / 2, t1 = part == 1 ? 0 : L / 2;
  for (int a = 0; a <= 360; a += 15) {
    const double t = a * M_PI / 180, c = std::cos(t), s = std::sin(t);
    v->gl->Normal3f(float(ry * c / e), float(rx * s / e), 0);
    v->gl->TexCoord1f(float(t0));
    v->gl->Vertex3f(float(rx * c + dx), float(ry * s), float(z0));
    v->gl->TexCoord1f(float(t1));
    v->gl->Vertex3f(float(rx * c + dx), float(ry * s), float(z1));
  }
  v->gl->End();
  v->gl->Disable(GL_TEXTURE_1D);
}

// The view version passes byType as false, so bonds look single whatever their type, except that
// type 0 is still dashed. The build version below shows the types.
void OGLDrawViewSpokeLink(ViewerGLX* v, LinkRecord* l, int) {
  v->gl->CallList(v->spokeMaterial);
  cylinderBond(v, l, false);
  pickedShellAndArrow(v, l, true);
}
void OGLDrawBuildSpokeLink(ViewerGLX* v, LinkRecord* l, int) {
  v->gl->CallList(v->spokeMaterial);
  cylinderBond(v, l, true);
  pickedShellAndArrow(v, l, true);
}
void OGLDrawSearchSpokeLink(ViewerGLX* v, LinkRecord* l, int h) {
  stippleOn(v);
  OGLDrawBuildSpokeLink(v, l, h);
  stippleOff(v);
}
void OGLDrawViewTubeLink(ViewerGLX* v, LinkRecord* l, int) {
  // A tube in one piece takes the colour of center1 for its whole length; the split versions
  // colour each end.
  elementMaterial(v, elementIndex(l->center1));
  cylinderBond(v, l, false);
  pickedShellAndArrow(v, l, false);
}
void OGLDrawBuildTubeLink(ViewerGLX* v, LinkRecord* l, int) {
  elementMaterial(v, elementIndex(l->center1));
  cylinderBond(v, l, true);
  pickedShellAndArrow(v, l, true);
}
void OGLDrawViewSplitTubeLink(ViewerGLX* v, LinkRecord* l, int) {
  splitCylinderBond(v, l, false, false, false);
  pickedShellAndArrow(v, l, false);
}
void OGLDrawBuildSplitTubeLink(ViewerGLX* v, LinkRecord* l, int) {
  splitCylinderBond(v, l, true, true, false);
  pickedShellAndArrow(v, l, true);
}
// Shows bond types like the build version but colours open valences by their element, and leaves
// out the rotation arrow.
void OGLDrawTSSplitTubeLink(ViewerGLX* v, LinkRecord* l, int) {
  splitCylinderBond(v, l, true, false, false);
  pickedShellAndArrow(v, l, false);
}
void OGLDrawSearchSplitTubeLink(ViewerGLX* v, LinkRecord* l, int) {
  splitCylinderBond(v, l, true, false, true);
  pickedShellAndArrow(v, l, false);
}
void OGLDrawViewWireLink(ViewerGLX* v, LinkRecord* l, int) {
  wireBond(v, l, -1, elementIndex(l->center1), false);
}
void OGLDrawBuildWireLink(ViewerGLX* v, LinkRecord* l, int) {
  wireBond(v, l, -1, buildIndex(l->center1), true);
}
void OGLDrawViewSplitWireLink(ViewerGLX* v, LinkRecord* l, int half) {
  wireBond(v, l, half, elementIndex(half == 0 ? l->center1 : l->center2), false);
}
void OGLDrawBuildSplitWireLink(ViewerGLX* v, LinkRecord* l, int half) {
  wireBond(v, l, half, buildIndex(half == 0 ? l->center1 : l->center2), true);
}

namespace {
// Draws in molecule coordinates without a bondFrame, as a and b need not be the ends of l. The
// names pushed for picking still refer to the link itself and its center1.
void dottedLineBetween(ViewerGLX* v, const LinkRecord* l, const CenterRecord* a, const CenterRecord* b) {
  v->glProcs.PushName(v, pickName(v, kPickHBond, const_cast<LinkRecord*>(l)));
  v->glProcs.PushName(v, pickName(v, kPickAtom, const_cast<CenterRecord*>(l->center1)));
  v->glProcs.LineWidth(v, float(4 * v->lineScale));
  GLXLights(v, 0);
  int r, g, bl, al;
  unpackColor(appcore::colorSettings.view[9].color, &r, &g, &bl, &al);
  v->glProcs.C3ub(v, static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(bl));
  v->gl->Enable(GL_LINE_STIPPLE);
  v->gl->LineStipple(2, DottedLine);
  v->glProcs.Begin(v, GL_LINE_STRIP);
  v->glProcs.V3d(v, a->x, a->y, a->z);
  v->glProcs.V3d(v, (a->x + b->x) / 2, (a->y + b->y) / 2, (a->z + b->z) / 2);
  v->glProcs.V3d(v, b->x, b->y, b->z);
  v->glProcs.End(v);
  v->gl->LineStipple(1, SolidLine);
  v->gl->Disable(GL_LINE_STIPPLE);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}
}  // namespace

void OGLDrawHLink(ViewerGLX* v, LinkRecord* l, int) {
  dottedLineBetween(v, l, l->center1, l->center2);
  if (l->picked) OGLDrawPickedLink(v, l, 0.05f);
}

void OGLDrawDonorReceptorHLink(ViewerGLX* v, LinkRecord* l, int) {
  // Replaces a hydrogen by the atom at the other end of its first link, so the dotted line joins
  // the heavy atoms: for O-H to N it runs from O to N. A hydrogen without links gives null and no
  // line is drawn.
  auto heavy = [](const CenterRecord* a) -> const CenterRecord* {
    if (a->atomicNumber != 1) return a;
    return a->linkCount > 0 ? otherEnd(a->links[0], a) : nullptr;
  };
  const CenterRecord* a = heavy(l->center1);
  const CenterRecord* b = heavy(l->center2);
  if (a && b) dottedLineBetween(v, l, a, b);
  if (l->picked) OGLDrawPickedLink(v, l, 0.05f);
}

// Sets its own lights, material and frame, so it must be called with the molecule's matrix in
// place. It leaves the highlight material current.
void OGLDrawPickedLink(ViewerGLX* v, LinkRecord* l, float radius) {
  GLXLights(v, 1);
  v->gl->CallList(v->highlightMaterial);
  stippleOn(v);
  bondFrame(v, l, radius);
  v->gl->CallList(v->cylinderLists[1]);
  stippleOff(v);
  v->glProcs.PopMatrix(v);
}

void OGLDrawBondRotArrow(ViewerGLX* v, LinkRecord* l) {
  GLXLights(v, 1);
  bondFrame(v, l, v->tubeRadius + 0.09f);
  v->glProcs.Translate(v, 0, 0, 0.5f);
  // Cancels the stretch of bondFrame along z so that the arrow keeps its size on long and short
  // bonds, while the moves by 0.5 hold it at the middle. At length 1.5, list height 0.7 ends up
  // 0.95 along the bond, 0.2 past the middle. A zero length must not be divided by.
  v->glProcs.Scale(v, 1, 1, l->length > 0 ? 1 / l->length : 1);
  v->glProcs.Translate(v, 0, 0, -0.5f);
  v->gl->CallList(v->redMaterial);
  v->gl->CallList(v->bondRotArrowList);
  v->glProcs.PopMatrix(v);
}

namespace {
// A circle (or two) about the atom in eye space, facing the viewer.
void atomRings(ViewerGLX* v, CenterRecord* a, unsigned char r, unsigned char g, unsigned char b, int rings) {
  GLXLights(v, 0);
  float m[16];
  v->gl->GetFloatv(GL_MODELVIEW_MATRIX, m);
  float e[3];
  eyePoint(m, a, e);
  const float s = matrixScale(m);
  // The gap of 0.075, or 0.175 for the second ring, is added in molecule units, so the rings grow
  // with the zoom and stay just outside the sphere.
  const float radius = OGLGetCenterDrawnRadius(v, a, GetCenterModel(a), 0);
  v->glProcs.PushMatrix(v);
  v->glProcs.LoadIdentityMatrix(v);
  v->glProcs.C3ub(v, r, g, b);
  v->glProcs.LineWidth(v, float(2 * v->lineScale));
  v->glProcs.Translate(v, e[0], e[1], e[2]);
  v->glProcs.Scale(v, s, s, s);
  drawCircle(v, radius + 0.075f);
  if (rings == 2) drawCircle(v, radius + 0.175f);
  v->glProcs.LineWidth(v, float(v->lineScale));
  v->glProcs.PopMatrix(v);
}
}  // namespace

void OGLDrawAlign(ViewerGLX* v, CenterRecord* a) { atomRings(v, a, 255, 0, 0, a->alignMark == 2 ? 2 : 1); }
void OGLDrawCenterFolds(ViewerGLX* v, CenterRecord* a) { atomRings(v, a, 255, 255, 0, 1); }

void OGLDrawLinkFold(ViewerGLX* v, LinkRecord* l) {
  GLXLights(v, 1);
  v->gl->CallList(v->highlightMaterial);
  const int style = GetCenterModel(l->center1);
  // The mark has to enclose the tube in the styles that draw one; for the others a thin cylinder
  // is enough. The style is read from center1 alone.
  const float x = (style == kStyleTube || style == kStyleBallSpoke) ? v->tubeRadius + 0.05f : 0.05f;
  bondFrame(v, l, x);
  v->gl->CallList(v->foldCylinderList);
  v->glProcs.PopMatrix(v);
}

// ---- picking ---------------------------------------------------------------------------------------------
namespace {
// Runs a drawing procedure under two names, the atom and a 0, so that an atom hit has the same
// depth as a bond hit, which carries the bond and an atom.
void pickAs(ViewerGLX* v, CenterRecord* a, CenterProc draw) {
  v->glProcs.PushName(v, pickName(v, kPickAtom, a));
  v->glProcs.PushName(v, 0);
  draw(v, a);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}
}  // namespace

void OGLPickBallSpokeCenter(ViewerGLX* v, CenterRecord* a) { pickAs(v, a, OGLDrawBallSpokeCenter); }
void OGLPickBallWireCenter(ViewerGLX* v, CenterRecord* a) { pickAs(v, a, OGLDrawViewBallWireCenter); }
void OGLPickSpaceFillCenter(ViewerGLX* v, CenterRecord* a) { pickAs(v, a, OGLDrawViewSpaceFillCenter); }

void OGLPickTubeCenter(ViewerGLX* v, CenterRecord* a) {
  v->glProcs.PushName(v, pickName(v, kPickAtom, a));
  v->glProcs.PushName(v, 0);
  // Draws the bare sphere, without material, highlight shell or label, since a pick needs the
  // shape alone.
  sphereAt(v, a, OGLGetCenterDrawnRadius(v, a, kStyleTube, 2), v->sphereLists[v->detail < 0 ? 0 : v->detail > 4 ? 4 : v->detail]);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}

// Reports the bond together with an atom. For atomIndex 1 the upper half gives center2; for other
// values both halves give center1.
void OGLPickSpokeLink(ViewerGLX* v, LinkRecord* l, int atomIndex) {
  v->glProcs.PushName(v, pickName(v, kPickBond, l));
  bondFrame(v, l, v->tubeRadius);
  v->glProcs.PushName(v, pickName(v, kPickAtom, l->center1));
  v->gl->CallList(v->lowerPrismList);
  // Points at every sixteenth of the axis, up to 0.5 here and from 0.5625 to 0.9375 in the upper
  // half. The ends at 0 and 1 are left out, as the atoms sit there.
  for (int k = 1; k <= 8; ++k) pickPoint(v, 0, 0, float(k) / 16);
  v->glProcs.PopName(v);
  v->glProcs.PushName(v, pickName(v, kPickAtom, atomIndex == 1 ? l->center2 : l->center1));
  v->gl->CallList(v->upperPrismList);
  for (int k = 9; k < 16; ++k) pickPoint(v, 0, 0, float(k) / 16);
  v->glProcs.PopName(v);
  v->glProcs.PopMatrix(v);
  v->glProcs.PopName(v);
}

void OGLPickWireLink(ViewerGLX* v, LinkRecord* l, int) {
  v->glProcs.PushName(v, pickName(v, kPickBond, l));
  v->glProcs.PushName(v, pickName(v, kPickAtom, l->center1));
  v->glProcs.LineWidth(v, float(v->lineScale * v->wireWidth));
  bondFrame(v, l, bondOffset);
  wireRows(v, l->type, 0, 0.5f);
  // LoadName replaces the top name instead of adding one, so both halves are recorded at the same
  // depth, each with its own end atom.
  v->glProcs.LoadName(v, pickName(v, kPickAtom, l->center2));
  wireRows(v, l->type, 0.5f, 1);
  v->glProcs.PopMatrix(v);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}

}  // namespace qv::viewer

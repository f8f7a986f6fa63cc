// The 3D viewer: one view state (ViewerGLX) per window that shows molecules, the molecules it holds
// with their viewing states, and the drawing, picking and motion of the scene. Every GL call goes
// through the view's GlApi, so the drawing is tested with a recorder as well as on a context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <span>
#include <vector>

#include "qv/appcore/colors.h"
#include "qv/gl/gl_api.h"
#include "qv/molecule/molecule.h"
#include "qv/surfaces/entities.h"

namespace qv::molecule {
struct MoleculeList;
}

namespace qv::viewer {

struct ViewerGLX;
struct TiledImage;

inline constexpr float initScale = 14.0f;
inline constexpr float kPixelSizeConstant = 0.38513929464638713f;  // 2 tan(10.9 degrees)

// Display flags of a view.
inline constexpr int kDisplayBuild = 0x1, kDisplayBondOrders = 0x2, kDisplayConstraints = 0x4,
                     kDisplayFrozen = 0x8, kDisplayPoints = 0x10, kDisplayPlanes = 0x20,
                     kDisplayRotArrow = 0x40, kDisplayNoEmpty = 0x80, kDisplayAlign = 0x100,
                     kDisplayFolds = 0x200, kDisplaySlices = 0x400, kDisplaySurfaces = 0x800,
                     kDisplayPlots = 0x1000, kDisplayDipole = 0x2000, kDisplaySearch = 0x4000;

// Entity kinds, also the kind names of a selection pass.
inline constexpr int kPickAtom = 1, kPickPoint = 2, kPickCorner = 4, kPickBond = 8, kPickDistance = 16,
                     kPickAngle = 32, kPickDihedral = 64, kPickPlane = 128, kPickSurface = 0x1000,
                     kPickSurfaceFirst = 0x2000, kPickSurfaceSecond = 0x4000, kPickSlice = 0x8000,
                     kPickLegend = 0x10000, kPickPlot = 0x20000,
                     kPickCurve = 0x40000, kPickCurvePoint = 0x80000, kPickTransition = 0x100000, kPickGroup = 0x200000,
                     kPickResidue = 0x400000, kPickHBond = 0x800000;
// The picks the surface pane shows.
inline constexpr int kSurfacePaneKinds = kPickSurface | kPickSurfaceFirst | kPickSurfaceSecond | kPickSlice;
inline constexpr unsigned kSliceOutlineName = 0xFFFFFFFFu;

// Model styles.
inline constexpr int kStyleWire = 0, kStyleBallWire = 1, kStyleTube = 2, kStyleBallSpoke = 3,
                     kStyleSpaceFill = 4, kStyleHidden = 5;

// The viewing state of one molecule: enclosing radius, scale, translation, rotation (column-major).
struct GLXView {
  float radius = 0, scale = 1, trans[3] = {0, 0, 0};
  float rotation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int shareCount = 1;
  int visited = 0;
};
void initGLXView(GLXView* v);
void copyGLXView(const GLXView* from, GLXView* to);
// Turns the state about a global centre by the incremental rotation delta.
void orientGlobal(const float centre[3], GLXView* v, const float delta[16]);

// A pick element; equal when kind, object and detail are.
struct element {
  int kind = 0;
  void* object = nullptr;
  std::intptr_t detail = 0;
  element* next = nullptr;
};
inline bool sameElement(const element& a, const element& b) {
  return a.kind == b.kind && a.object == b.object && a.detail == b.detail;
}

using CenterProc = void (*)(ViewerGLX*, molecule::CenterRecord*);
using LinkProc = void (*)(ViewerGLX*, molecule::LinkRecord*, int half);
using ConstraintProc = void (*)(ViewerGLX*, molecule::ConstraintRecord*, const unsigned char colour[3]);
struct CenterProcs {
  CenterProc draw = nullptr, pick = nullptr;
};
struct LinkProcs {
  LinkProc draw[2] = {nullptr, nullptr};
  LinkProc pick = nullptr;
  void* further = nullptr;
};
struct ConstraintProcs {
  ConstraintProc draw = nullptr, pick = nullptr;
};

// A triangle-strip surface (its first set, and an optional second one) or a slice grid as the
// viewer needs them; the records themselves belong to the surface code.
struct ViewerStrips {
  std::vector<int> lengths;    // strip lengths
  std::vector<float> vertices;  // 6 floats a vertex: position, normal
  // A surface record's own arrays, drawn instead of the two above when set: no copy of a mesh.
  std::span<const int> borrowedLengths;
  std::span<const float> borrowedVertices;
  // With a borrowed mesh read from a file: for each vertex the first that is the same vertex.
  std::span<const int> borrowedSame;
  bool borrowed() const { return !borrowedLengths.empty() || !borrowedVertices.empty(); }
  std::span<const int> strips() const { return borrowed() ? borrowedLengths : std::span<const int>(lengths); }
  std::span<const float> points() const { return borrowed() ? borrowedVertices : std::span<const float>(vertices); }
};
// Display modes of surfaces and slices: the low bits 1 dots, 2 mesh, 3 solid; see-through bit.
inline constexpr int kSurfaceDots = 1, kSurfaceMesh = 2, kSurfaceSolid = 3, kSeeThrough = 0x40000000,
                     kSliceContourLines = 0x40000002;
// Where a colour legend sits: fractions of the visible frustum's width and height.
struct ViewerLegend {
  int on = 0;
  float x = 0.45f, y = 0, size = 0.5f;
  std::string title;  // the values' unit, above the ramp; none when empty
};
// A surface's legend: right of the molecule, room left for its labels; six labels on its ramp.
inline constexpr float kSurfaceLegendX = 0.40f, kSurfaceLegendSize = 0.5f;
inline constexpr int kSurfaceLegendLabels = 6;  // 51 entries apart: both ends labelled
struct ViewerSurface {
  int shown = 1;
  int kind = 1;  // 1 isovalue, 2 adjustable surface
  float radius = 0;
  ViewerStrips first, second;  // a second set makes a two-lobe orbital (its negative lobe)
  bool hasSecond = false;
  unsigned colour = 0x80FF8000u;
  int displayMode = kSurfaceSolid;
  int coloured = 0;             // coloured by a property: colourIndex holds a LUT entry a vertex
  std::vector<int> colourIndex;
  std::span<const int> borrowedColours;  // the record's colour indexes, when the strips are borrowed
  std::span<const int> colours() const { return borrowedColours.empty() ? std::span<const int>(colourIndex) : borrowedColours; }
  // The property map's colour legend (continuous, from low to high) while it is coloured.
  ViewerLegend legend;
  float low = 0, high = 0;
  const void* record = nullptr;  // the surface record shown
  // What picks name it by: the record's handle, so that a pick kept across a rebuild of the
  // view's surfaces finds the new copy, and one whose record went finds nothing.
  std::uint64_t handle = surfaces::newRecordHandle();
  int twoSided = 1;
};
struct ViewerSlice {
  std::uint64_t handle = surfaces::newRecordHandle();  // as a surface's
  int shown = 1;
  int displayMode = 1;  // 1 a colour-mapped sheet (continuous legend), else levels
  ViewerLegend legend;
  int nx = 0, ny = 0, nz = 1;
  std::vector<float> grid;    // 3 floats a vertex, row after row
  std::vector<float> values;  // one per vertex; NaN where undefined
  float low = 0, high = 1;
  int contours = 0;           // contour lines between low and high
  GLXView state;              // the slice's own placement
  std::vector<float> outline;
  std::vector<int> outlineStrips;  // zero-terminated strip lengths
  std::vector<float> normals;      // one normal a grid point (3 floats); (0, 0, 1) when absent
  std::vector<int> colourIndex;    // one LUT entry a grid point; from the values when absent
  int shape = 1;                   // 1 plane, 2 sphere, 3 cylinder
  float spacing = 0;               // between layers
  // The frame mesh: vertices and normals (3 floats each), zero-terminated strip lengths.
  std::vector<float> frameVertices, frameNormals;
  std::vector<int> frameStrips;
  // Called after the slice was turned, moved or scaled, so its values can be reloaded.
  void (*moved)(ViewerSlice*) = nullptr;
  void* record = nullptr;  // the slice record shown, for its values after a move and for picks
};

// A volume box of a molecule: two corners and whether it is shown.
struct VolumeBound {
  float x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  int enabled = 0;
  int edgeMarked[3] = {0, 0, 0};  // x, y, z edges drawn red
  int cornerMarked[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // corners 1 to 8 (1 + 4 ix + 2 iy + iz)
};
// Pick names inside a box: corners 1 to 8, x edges 9 to 12, y edges 13 to 16, z edges 17 to 20,
// the sides 21.
inline constexpr int kBoxCornerLast = 8, kBoxSides = 21;

// The evaluation point of the property palette: the point and a second point along the
// surface normal there; drawn only while the palette is visible.
struct ViewerEvalPoint {
  int have = 0;
  int paletteVisible = 0;
  float point[3] = {0, 0, 0}, normalPoint[3] = {0, 0, 0};
};

// A group's viewer side: whether it is shown, and its optional draw and pick procedures (a pick
// procedure names the group and a detail itself).
struct ViewerGLX;
struct GroupProcs {
  int shown = 1;
  void (*draw)(ViewerGLX*, molecule::GroupRecord*) = nullptr;
  void (*pick)(ViewerGLX*, molecule::GroupRecord*) = nullptr;
};

// A molecule's dipole moment as the viewer shows it: the vector and the matrix that turns and
// scales the unit arrow (tail at z = 1, tip at z = -1) onto it.
struct ViewerDipole {
  int on = 0;  // the molecule's dipole switch
  double vector[3] = {0, 0, 0};
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// Sets the vector and a matrix whose arrow runs along it, one model unit per unit of the vector.
void setViewerDipole(ViewerDipole* dipole, const double vector[3]);
// Whether the arrow is drawn at all (a component beyond 0.01).
bool dipoleDrawn(const ViewerDipole& dipole);

// One molecule shown in a view, with its viewing state and the procedures of its objects (by
// their index in the main structure, the molecule's bonds and hydrogen-bond links).
struct ViewedMolecule {
  molecule::MoleculeRecord* molecule = nullptr;
  ViewerGLX* owner = nullptr;
  GLXView state;
  int shown = 1;
  int paneKind = 0;
  void* paneObject = nullptr;
  element currentPick;
  int needsProcedures = 1;
  int ribbons = 0;
  float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<CenterProcs> centerProcs;
  std::vector<LinkProcs> linkProcs, hbondProcs;
  std::vector<ConstraintProcs> constraintProcs;
  std::vector<std::unique_ptr<ViewerSurface>> surfaces;
  std::vector<std::unique_ptr<ViewerSlice>> slices;
  ViewerDipole dipole;
  VolumeBound volumes[2];
  std::vector<GroupProcs> groupProcs;  // by group index; groups beyond it are shown, without procedures
  ~ViewedMolecule();
};

// The molecules of a view: a list whose molecules are shown together (coupled: they move as one).
struct MolEntityPools {
  std::vector<std::unique_ptr<ViewedMolecule>> views;
  int coupled = 0;
  int showSeveral = 1;
  // The list's plots (drawn in the current molecule's frame; while picking they name themselves).
  void (*drawPlots)(ViewerGLX*, MolEntityPools*) = nullptr;
  void* plots = nullptr;
  // Motion in a plot pane (the molecule view's pane object): a move in tenths of a pixel, a zoom.
  void (*plotTranslate)(ViewedMolecule*, float dx, float dy) = nullptr;
  void (*plotScale)(ViewedMolecule*, double factor) = nullptr;
};
MolEntityPools* initMolEntityPools();
void freeMolEntityPools(MolEntityPools** pools);
// Adds a molecule (the caller keeps ownership of it); its view state starts fitted to the view.
ViewedMolecule* addMoleculeView(ViewerGLX* view, molecule::MoleculeRecord* molecule);
int CountViewAtoms(const ViewerGLX* view);

// The 26 drawing procedures of a view.
struct GLProcs {
  void (*Begin)(ViewerGLX*, GLenum);
  void (*Scale)(ViewerGLX*, float, float, float);
  void (*Scaled)(ViewerGLX*, double, double, double);
  void (*Translate)(ViewerGLX*, float, float, float);
  void (*Translated)(ViewerGLX*, double, double, double);
  void (*MultMatrixf)(ViewerGLX*, const float*);
  void (*LoadIdentityMatrix)(ViewerGLX*);
  void (*LoadMatrix)(ViewerGLX*, const float*);
  void (*PushMatrix)(ViewerGLX*);
  void (*PopMatrix)(ViewerGLX*);
  void (*InitNames)(ViewerGLX*);
  void (*LoadName)(ViewerGLX*, unsigned);
  void (*PushName)(ViewerGLX*, unsigned);
  void (*PopName)(ViewerGLX*);
  void (*V3fv)(ViewerGLX*, const float*);
  void (*V3dv)(ViewerGLX*, const double*);
  void (*V3d)(ViewerGLX*, double, double, double);
  void (*V3f)(ViewerGLX*, float, float, float);
  void (*N3fv)(ViewerGLX*, const float*);
  void (*C4fv)(ViewerGLX*, const float*);
  void (*C3ub)(ViewerGLX*, unsigned char, unsigned char, unsigned char);
  void (*C3ubv)(ViewerGLX*, const unsigned char*);
  void (*LineWidth)(ViewerGLX*, float);
  void (*RasterPos3f)(ViewerGLX*, float, float, float);
  void (*FlushBuffer)(ViewerGLX*);
  void (*End)(ViewerGLX*);
};
void fillGLProcs(GLProcs* procs);

struct GLXFont {
  unsigned listBase = 0;
  std::string name;
  int number = 0;
  int size = 0;
  int style = 0;
  std::vector<float> advances;
  GLXFont* next = nullptr;
};
struct FontDescRec {
  std::string name = "DejaVu Sans";
  int number = 1;
  int size = 12;
  int style = 1;  // bold
};

struct Rect {
  short top = 0, left = 0, bottom = 0, right = 0;
};
struct Point {
  short v = 0, h = 0;
};

// Services a view asks of its window (redraw at once or later, alerts); the widget installs them.
struct GLXHost {
  virtual ~GLXHost() = default;
  virtual bool visible() const { return true; }
  virtual void markForDisplay() {}
  virtual void drawNow() {}
};

// Viewing preferences of a view, kept when it is cleared; its projection and sizes are copied
// into the view's own fields then.
struct ViewerPrefs {
  int orthographic = 0;
  float fieldOfViewY = 21.8f, focalDistance = 36.0f, ballSpokeRatio = 0.25f, tubeRadius = 0.1f;
  int wireWidth = 2, meshWidth = 1;
  int globalRotateMolecule = 0;  // "globalRotate": 0 screen, 1 molecule
  int tumble = 1;
  int expertMode = 0;
  int boxSides = 0;  // the sides of volume boxes drawn
};

// The property colour tables: red to blue in 256 steps and the background colour, each also
// greyed for a selected surface.
struct PropertyLUTEntry {
  unsigned char packed[4];  // alpha, blue, green, red
  float rgba[4];
  float rgba2[4];
};
struct PropertyLUT {
  PropertyLUTEntry normal[257];
  PropertyLUTEntry selected[257];
  bool empty() const { return normal[0].rgba[3] == 0 && normal[255].rgba[3] == 0; }
};

struct PickResult {
  int status = -1;  // 5 hit, -1 miss
  ViewedMolecule* molecule = nullptr;
  int kind = 0;
  void* object = nullptr;
  std::intptr_t detail = 0;
};

struct ViewerGLX {
  int offscreen = 0;
  int lightsOn = 0;
  gl::GlApi* gl = nullptr;  // the functions of the view's context while it is current
  GLXHost* host = nullptr;
  int drawOnInval = 0;

  GLXFont* fontList = nullptr;
  GLXFont* curFont = nullptr;

  unsigned cylinderLists[6] = {}, lowerCylinderLists[6] = {}, upperCylinderLists[6] = {};
  unsigned foldCylinderList = 0, lowerPrismList = 0, upperPrismList = 0;
  unsigned sphereLists[5] = {};
  unsigned markerSphereList = 0, bondRotArrowList = 0, bondTextureList = 0;
  unsigned bondTexture = 0;  // the dashes of aromatic bonds, a texture name of this view's own
  unsigned circleList = 0, filledCircleList = 0;

  unsigned highlightMaterial = 0, spokeMaterial = 0, surfaceMaterial = 0, negativeMOMaterial = 0,
           positiveMOMaterial = 0, transitionMaterial = 0, elementMaterialBase = 0, yellowMaterial = 0,
           darkYellowMaterial = 0, redMaterial = 0, valenceMaterial = 0, ribbonMaterial = 0,
           searchMaterial = 0;
  unsigned nucleotideMaterials[6] = {}, peptideMaterials[21] = {}, secStructMaterials[4] = {},
           chainMaterials[27] = {};

  void (*renderProcsProc)(ViewerGLX*, ViewedMolecule*) = nullptr;
  Rect bounds;
  short viewTop = 0, viewLeft = 0;
  appcore::QVRGBColor background{};
  float backgroundRGB[3] = {0, 0, 0};

  element* pickStackHead = nullptr;
  ViewedMolecule* curView = nullptr;
  MolEntityPools* molecules = nullptr;

  unsigned char antsShown = 0;
  Rect antsRect;
  Point antsAnchor;
  int antsTimer = 0;

  int width = 0, height = 0;
  float aspect = 1, pixelSize = 0;
  float orthoLeft = 0, orthoRight = 0, orthoTop = 0, orthoBottom = 0;
  float zNear = 0, zFar = 0;
  int eye = 2;
  float globalScale = 1, globalTransX = 0, globalTransY = 0, globalTransZ = 0;
  float eyeDistance = 0;
  int stereo = 0, swapBuffers = 1;
  TiledImage* tile = nullptr;

  int orthographic = 0;
  float fieldOfViewY = 21.8f, focalDistance = 36.0f, ballSpokeRatio = 0.25f, tubeRadius = 0.1f;
  int wireWidth = 2, meshWidth = 1;

  int detail = 2;
  short lastMouseV = -1, lastMouseH = -1;
  unsigned char currentListOnly = 0;
  Rect pickRect;
  short pickV = 0, pickH = 0;
  int pickWidth = 3, pickHeight = 3;  // the box a point pick looks in, pixels
  int picking = 0, hitCount = 0, pickKinds = 0;
  PickResult lastPick;                  // what the last point pick found
  std::vector<unsigned> selectBuffer;   // the selection passes' hit records, grown as needed
  std::vector<unsigned> antsBuffer;
  unsigned char movingGlobally = 0;     // a drag moves every molecule: the others drawn coarse
  int displayFlags = 0;
  int lightFace = 0;
  int stippleState = 0, stipplePattern = 8;
  int tumble = 0;
  float spinMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int lineScale = 1;

  void (*drawProc)(ViewerGLX*) = nullptr;
  GLProcs glProcs{};
  ViewerPrefs prefs;
  PropertyLUT propertyLUT{};  // filled on first use; kept when the view is cleared

  // Selection names of the pass under way: name k (from 1) stands for pickTable[k - 1]; one name
  // per record, so a bond's detail is its atom's name.
  std::vector<std::pair<int, void*>> pickTable;
  std::unordered_map<const void*, unsigned> pickNames;
  FontDescRec labelFont;
  ViewerEvalPoint evalPoint;
};

// ---- view state ------------------------------------------------------------------------------------
ViewerGLX* newGLX();
void FreeGLX(ViewerGLX** ref);
void clearGLX(ViewerGLX* view);
void initGLX(ViewerGLX* view);
// Size-dependent fields from bounds; sets the viewport when the view has functions.
int AdjustGLX(ViewerGLX* view);
void setGLXSize(ViewerGLX* view, int width, int height);
std::uint32_t SetGLXBackgroundColor(ViewerGLX* view, const appcore::QVRGBColor* colour);
int InvalGLXView(ViewerGLX* view);
void SketchAntsRect(ViewerGLX* view);
int ScheduleAnts(ViewerGLX* view);
void KillAnts(ViewerGLX* view);
// The line of sight through window point (x, y from the bottom): far and near points in model
// space. False (and no point) when the transform is singular.
bool QVmap(ViewerGLX* view, float x, float y, int width, int height, float far[3], float nearPt[3]);

// ---- GL resources of a view (made with the view's functions current) ----------------------------
// Fonts, lights, materials, procedures, shapes and GL state; -1 without functions.
int SetupOpenGL(ViewerGLX* view, gl::GlApi* api);
void TeardownOpenGL(ViewerGLX* view);

// ---- colours -------------------------------------------------------------------------------------
std::uint32_t packColor(int r, int g, int b, int a);
void unpackColor(std::uint32_t c, int* r, int* g, int* b, int* a);
void unpackNearColor(std::uint32_t colour, std::uint32_t background, int* r, int* g, int* b, int* a);
void hsv2rgb(float h, float s, float v, float* r, float* g, float* b);
void LoadOGLMaterial(ViewerGLX* view, unsigned* list, const appcore::Material& m, float r, float g, float b);
void loadOpenGLMaterialLUT(ViewerGLX* view);
void DeleteOpenGLMaterialLUT(ViewerGLX* view);
// The view's property colour tables, filled from the colour settings.
PropertyLUT makePropertyLUT();
void loadPropertyLUT(ViewerGLX* view);
// The polygon stipple patterns by index (8 upward: our 50 % checker).
const unsigned char* tpat(int index);

// ---- primitives and text -------------------------------------------------------------------------
void genVertPair(ViewerGLX* view, float angle, float cx, float rx, float ry, float z0, float z1);
void makeCylinderObjects(ViewerGLX* view);
void DeleteCylinderObjects(ViewerGLX* view);
unsigned generateCylinder(ViewerGLX* view, int n, float z0, float z1, bool caps, bool noNormals);
void makeBondRotArrow(ViewerGLX* view);
unsigned makeBondTexture(ViewerGLX* view);
void makeSpheres(ViewerGLX* view);
void DeleteSpheres(ViewerGLX* view);
// One hemisphere of subdivision n (4 n^2 triangles) as GL calls.
void emitHemisphere(ViewerGLX* view, int n, bool normals);
void initCircles(ViewerGLX* view);
void drawCircle(ViewerGLX* view, float r);
void drawFilledCircle(ViewerGLX* view, float r);
void star(ViewerGLX* view, float x, float y, float z);
void drawBoundingSphere(ViewerGLX* view, float x, float y, float z, float r);
GLXFont* newGLXFont(ViewerGLX* view, const FontDescRec& desc);
void initGLXFonts(ViewerGLX* view, const FontDescRec& desc);
GLXFont* SetGLXCurFont(ViewerGLX* view, const FontDescRec& desc);
void DeleteGLXFontList(ViewerGLX* view);
void drawGLString(ViewerGLX* view, const char* text);
float strwidth(ViewerGLX* view, const char* text);

// ---- projection, lights, selection framing --------------------------------------------------------
void resetProjection(ViewerGLX* view);
void resetPickProjection(ViewerGLX* view);
void resetPickAntsProjection(ViewerGLX* view);
void initOpenGLLights(ViewerGLX* view);
int GLXLights(ViewerGLX* view, int on);
void oneSideLights(ViewerGLX* view);
void twoSideLights(ViewerGLX* view);
void picksize(ViewerGLX* view, int xs, int ys);
void startPick(ViewerGLX* view, Point where);
void pickBox(ViewerGLX* view, const Rect& box);
struct PickHit {
  std::uint32_t count, minDepth, maxDepth, molecule, kind, object, detail;
};
// Orders the view's hitCount hits nearest first (a bond after its own atom); a negative count is
// a miss. Returns the number of hits.
int OGLEndpick(ViewerGLX* view, PickHit* hits);
int CompareOGLZVals(const PickHit* a, const PickHit* b);
// The projection math of the fixed pipeline (column-major, degrees).
void perspectiveMatrix(double fovy, double aspect, double zNear, double zFar, double out[16]);
void pickMatrix(double x, double y, double w, double h, const int viewport[4], double out[16]);
bool projectPoint(const double obj[3], const double mv[16], const double pr[16], const int vp[4], double win[3]);
bool unprojectPoint(const double win[3], const double mv[16], const double pr[16], const int vp[4], double obj[3]);
bool invertMatrixd(const double m[16], double out[16]);

// ---- render procedures by style ----------------------------------------------------------------
void OpenGLStandardRenderProcs(ViewerGLX* view, ViewedMolecule* mv);
int LinkGetModelType(const int styles[2]);
float OGLGetCenterDrawnRadius(const ViewerGLX* view, const molecule::CenterRecord* atom, int style, int kind);
// The label text of an atom for a label kind (empty optional: no text).
bool labelTextFor(const molecule::CenterRecord* atom, int labelKind, std::string& out);
CenterProcs centerProcsFor(const ViewerGLX* view, const molecule::CenterRecord* atom, int style);
LinkProcs linkProcsFor(const ViewerGLX* view, const molecule::LinkRecord* bond, const int styles[2]);

// Atom and bond drawing procedures.
void OGLDrawBallSpokeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawViewBallWireCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawBuildBallWireCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawViewTubeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawBuildTubeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawViewSpaceFillCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawBuildSpaceFillCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawViewWireCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawBuildWireCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawSearchBallWireCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawSearchTubeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawSearchBallSpokeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawSearchConeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawLabelCenter(ViewerGLX*, molecule::CenterRecord*, int style, int colourIndex);
void OGLDrawViewSpokeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawBuildSpokeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawSearchSpokeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawViewTubeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawBuildTubeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawViewSplitTubeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawBuildSplitTubeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawTSSplitTubeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawSearchSplitTubeLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawViewWireLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawBuildWireLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawViewSplitWireLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawBuildSplitWireLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawHLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawDonorReceptorHLink(ViewerGLX*, molecule::LinkRecord*, int);
void OGLDrawPickedLink(ViewerGLX*, molecule::LinkRecord*, float radius);
void OGLDrawBondRotArrow(ViewerGLX*, molecule::LinkRecord*);
// Alignment marks (red, a second ring for mark 2) and rotatable-bond folds (yellow) about an
// atom, and a bond's fold shell.
void OGLDrawAlign(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawCenterFolds(ViewerGLX*, molecule::CenterRecord*);
void OGLDrawLinkFold(ViewerGLX*, molecule::LinkRecord*);
void DrawTextureDashedCylinder(ViewerGLX*, double length, double rx, double ry, double dx, int part);
// Pick procedures.
void OGLPickBallSpokeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLPickBallWireCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLPickSpaceFillCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLPickTubeCenter(ViewerGLX*, molecule::CenterRecord*);
void OGLPickSpokeLink(ViewerGLX*, molecule::LinkRecord*, int atomIndex);
void OGLPickWireLink(ViewerGLX*, molecule::LinkRecord*, int);
// Constraints and markers.
void OGLDrawDistanceConstraint(ViewerGLX*, molecule::ConstraintRecord*, const unsigned char colour[3]);
void OGLDrawNOE1Constraint(ViewerGLX*, molecule::ConstraintRecord*, const unsigned char colour[3]);
void OGLDrawAngleConstraint(ViewerGLX*, molecule::ConstraintRecord*, const unsigned char colour[3]);
void OGLDrawDihedralConstraint(ViewerGLX*, molecule::ConstraintRecord*, const unsigned char colour[3]);
void OGLPickConstraint(ViewerGLX*, molecule::ConstraintRecord*, const unsigned char colour[3]);
// The NOE spring of coil radius c in its own frame (axis along x): normal then vertex, 6 floats
// a strip vertex, two vertices a step.
std::vector<float> noeSpringStrip(float c);
void OGLDrawFrozens(ViewerGLX*, molecule::MoleculeRecord*);
// The molecule's points as stars and its planes as discs on their centroids, lines to the anchors.
void GLXDrawPoints(ViewerGLX*, molecule::MoleculeRecord*);
void GLXDrawPlanes(ViewerGLX*, molecule::MoleculeRecord*);
// Angle and dihedral arcs: line strips of kArcSlices segments from the x axis towards y.
inline constexpr int kArcSlices = 32;
std::vector<float> markerArc(float radius, double sweepRadians);
// Reaction arrows of the molecule (its complete ones) and one cone-shaped head with its tip at
// end, pointing along direction.
void OGLDrawTransitions(ViewerGLX*, ViewedMolecule*);
void OGLDrawTransitionArrowHead(ViewerGLX*, const double end[3], const double direction[3]);
void OGLDrawDipole(ViewerGLX*, ViewedMolecule*);
// The evaluation pointer: drawn only when the surface faces the viewer there.
void OGLDrawPointer(ViewerGLX*, const ViewerEvalPoint&);
// A molecule's volume box: its twelve edges, and each corner named by its index 1 to 8 for
// picking.
void drawBoundVolume(ViewerGLX*, const VolumeBound&);
void drawCornerVolume(ViewerGLX*, int marked);
void drawSidesVolume(ViewerGLX*, const VolumeBound&);
// The first volume box becomes the structure's centre plus and minus its bounding radius.
void MakeBoundaryBox(ViewedMolecule*);
// Widens zNear and zFar to hold the box; returns the distance of its centre from the molecule's.
float AdjustGLXForBoxBounds(const VolumeBound*, ViewerGLX*, ViewedMolecule*);
// The centre of the main structure weighted by atomic numbers; false without such atoms.
bool chargeWeightedCenter(const molecule::MoleculeRecord* molecule, double out[3]);
// The mean of the atoms and points of the view's molecules in placed coordinates, each molecule
// weighted by their number; 0 without any.
void findMoleculeListCenter(const ViewerGLX* view, double out[3]);
// Every molecule of the view is drawn about the list's common centre, the current one keeping its
// picture: atoms with equal coordinates coincide.
void centerListMolecule(ViewerGLX* view);
// Ribbon cross-section widths of a residue: helix/sheet width and coil width.
inline constexpr float kRibbonCoilWidth = 0.8f, kRibbonWideWidth = 3.0f;
// Ribbons: one bicubic patch a residue (15 steps across it), named by its residue; a chain end
// with an open valence shows (and names) it over the patch's first or last 3 steps. Both return
// the result of switching the lights off.
// Ribbons are drawn when the view asks for them or the molecule's structure shows them.
bool ribbonsShown(const ViewedMolecule* mv);
// The font the molecule's labels are drawn in: its own name and size, the view's style.
FontDescRec moleculeLabelFont(const ViewerGLX* view, const molecule::MoleculeRecord* molecule);
int OGLDrawPeptideRibbons(ViewerGLX*, ViewedMolecule*);
int OGLDrawNucleotideRibbons(ViewerGLX*, ViewedMolecule*);
void DrawRibbonPatch(ViewerGLX*, const double corners[4][3], const double tangents[4][3], int first,
                     int last);
// The phosphorus position (else the alternate backbone atom's): 1, or 0 without either.
int NucleotideGetRibbonCenter(const molecule::NucleotideRecord* record, double out[3]);
// Surfaces and slices.
void OGLdrsurface(ViewerGLX*, ViewedMolecule*);
void OGLdrmcsurface(ViewerGLX*, const ViewerSurface*, int selected, int mode, int coloured);
void OGLdrmcmo(ViewerGLX*, const ViewerSurface*, int selected, int mode);
void OGLDrawSlice(ViewerGLX*, const ViewerSlice*);
void OGLDrawSlice(ViewerGLX*, const ViewerSlice*, int selected);
void OGLPickSurface(ViewerGLX*, ViewedMolecule*);
void OGLPickSlice(ViewerGLX*, const ViewerSlice*);
// The colour legend of a slice, drawn at the near plane; levels is the number of contour levels.
void GLXDrawLegend(ViewerGLX*, const ViewerLegend&, int mode, int levels, float max, float min, int selected);
// The legend's labels with their colour-table entries (continuous: n - 1 steps from min; levels:
// the middle of each level).
struct LegendLabel {
  int entry;
  std::string text;
};
std::vector<LegendLabel> legendLabels(int mode, int levels, float max, float min);
// Contour segments of one level over a slice's cells (x0 y0 z0 x1 y1 z1 each); NaN cells give none.
std::vector<float> sliceContourSegments(const ViewerSlice& slice, float level);

// ---- scene ---------------------------------------------------------------------------------------
void OGLDrawModel(ViewerGLX* view);
void OGLDrawModelTiled(ViewerGLX* view);
// The model kit's preview: the current molecule view alone.
void OGLDrawModelKitModel(ViewerGLX* view);
void OGLStereoMainScene(ViewerGLX* view);
void switchStereoMode(ViewerGLX* view);
void OGLDrawMolecule(ViewerGLX* view, ViewedMolecule* mv, int isCurrent);
void GLXApplyTransforms(ViewerGLX* view, const ViewedMolecule* mv);
// The model-view matrix GLXApplyTransforms builds, computed on the side (without the eye's
// distance and turn when asked).
void moleculeTransform(const ViewerGLX* view, const ViewedMolecule* mv, float out[16], bool withEye = true);
void OGLDrawAnts(ViewerGLX* view);
// Loads the matrix that places a slice in the molecule's frame (without its placement matrix).
void GLXTransformSlice(ViewerGLX* view, const ViewerSlice* slice, const ViewedMolecule* mv);
// The model-view matrix GLXTransformSlice loads: slice coordinates to eye coordinates.
void sliceTransform(const ViewerGLX* view, const ViewerSlice* slice, const ViewedMolecule* mv, float out[16]);
// Transforms in by the current projection times model-view (no division by w).
void GLXTransform(ViewerGLX* view, const float in[3], float out[3]);
// Steps a list animation back and forth and returns the new index; in the view (when given) the
// new molecule's view becomes the shown and current one. 0 for a null list.
int GetNextAnimFrame(molecule::MoleculeList* list, ViewerGLX* view = nullptr);
// Steps a frame list back and forth (0, 1, ..., n - 1, n - 2, ..., 0, 1, ...) and returns the new
// index; 0 for a null list or one of fewer than two frames.
int GetNextVibFrame(molecule::MoleculeList* list);

// ---- bounds, centring and clipping ----------------------------------------------------------------
void setNearAndFar(ViewedMolecule* mv, ViewerGLX* view);
void SetBoundsForScene(ViewerGLX* view);
// The molecule's enclosing radius in its view: 1.02 x its bounding radius (surfaces and a shown
// dipole arrow included, so hiding atoms never leaves the arrow outside the view's room).
void encompassingSphere(ViewedMolecule* mv);
// How far a shown dipole arrow reaches from the structure's centre; 0 when none is drawn.
float dipoleReach(const ViewedMolecule* mv);
// Window point (h, v from the top) to molecule coordinates at the depth of the rotation centre;
// false (no point) for a singular transform.
bool Set2Dto3DPoint(ViewerGLX* view, const ViewedMolecule* mv, short h, short v, double out[3]);
void RecalcBoundingSphere(ViewedMolecule* mv);
// Re-centring that keeps the molecule's picture in place: after atoms were added or removed (the
// centre recomputed), back to a given centre (the stored one unchanged), and to a new centre c.
void updateCenterMolecule(ViewedMolecule* mv);
void CenterUndoMolecule(ViewedMolecule* mv, const double c[3]);
void adjustMoleculeCenter(ViewedMolecule* mv, const double c[3]);

// ---- motion ----------------------------------------------------------------------------------------
void startMotion(ViewerGLX* view, Point p);
void stopMotion(ViewerGLX* view, int twice);
// The trackball increment for a mouse step (dh right, dv up); false when there was none.
bool trackballDelta(int dh, int dv, float delta[16], float* angle, float axis[3]);
void MainRotate(ViewerGLX* view, Point p);
void MainRotateObject(ViewerGLX* view, Point p);
void MainZSpin(ViewerGLX* view, Point p);
void MainGlobalTranslate(ViewerGLX* view, Point p);
void MainTranslate(ViewerGLX* view, Point p);
void MainScaleScene(ViewerGLX* view, double factor);
void MainScaleObject(ViewerGLX* view, ViewedMolecule* mv, double factor);
void MainScaleMainMouse(ViewerGLX* view, Point p);
void MainScaleMainWheel(ViewerGLX* view, long notches);
void GetDeltaFactors(float* dx, float* dy, ViewerGLX* view, float z);
// Zoom factors are kept within [0.5, 2] a step.
double clampZoomFactor(double f);
// Spins the object MainRotateObject turns about the screen normal.
void MainSpinObject(ViewerGLX* view, Point p);
// One step of tumbling after a flick: reapplies spinMatrix as the last scene turn did (tumble 2:
// each molecule about its own centre; 4: about the mean of the shown molecules). False, changing
// nothing, when the view is not tumbling.
bool TumbleStep(ViewerGLX* view);
// The fragments that move in a molecule: null or the main structure moves the whole molecule
// (every fragment solid); else the fragment joins the moving ones, drawn solid, and the rest is
// drawn see-through.
void setMovingFragment(molecule::MoleculeRecord* molecule, molecule::StructureRecord* fragment);
int isMovingFragment(const molecule::MoleculeRecord* molecule, const molecule::StructureRecord* fragment);
// The display mode of a fragment drawn see-through.
inline constexpr int kFragmentSeeThrough = 3;

// ---- picking and marks ------------------------------------------------------------------------------
int pushPickStack(ViewerGLX* view, const element* e);
int popPickStack(ViewerGLX* view, element* out);
void removeStackElement(ViewerGLX* view, const element* e);
int findOnStack(ViewerGLX* view, const element* e);
int findTypeOnStack(ViewerGLX* view, int kind);
int sizePickStack(ViewerGLX* view);
void swapPickStack(ViewerGLX* view);
void clearPickStack(ViewerGLX* view);
void doStackAction(ViewerGLX* view, ViewedMolecule* mv, const element* e);
void getStackLabels(ViewerGLX* view, std::string& text);
// Shift-click on an atom: the atoms on a shortest bond path from the newest stacked atom are
// toggled (from the clicked side), then the clicked atom.
void PickGetBackbone(ViewerGLX* view, ViewedMolecule* mv, const element* clicked);
// Mode change: marks, stack and rectangle cleared, then a redraw.
void ResetGLXPickState(ViewerGLX* view);
void clearMVPick(ViewedMolecule* mv);
// Marks (1) or unmarks (0) the entity's record; returns the molecule view it lies in, if known.
ViewedMolecule* markEntity(ViewerGLX* view, const element* e, int on);
void clearAllMarked(ViewedMolecule* mv);

// The selection name of a record for this pass (one per record), and back.
unsigned pickName(ViewerGLX* view, int kind, void* record);
void* pickRecord(ViewerGLX* view, unsigned name, int kind);

// Picks of surfaces, slices and legends carry as their object the handle of what they picked,
// never its address; these find it among the molecule's shown ones (none when it is gone).
inline void* handleObject(std::uint64_t handle) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}
ViewerSlice* pickedSlice(const ViewedMolecule* mv, const void* object);
ViewerSurface* pickedSurface(const ViewedMolecule* mv, const void* object);
// One selection pass at view point p (v from the top); the functions of the view must be current.
const PickResult* pickMolecule(ViewedMolecule* mv, Point p, int acrossMolecules);
int pickOneMolecule(ViewerGLX* view, ViewedMolecule* mv);
void pickFromAntBox(ViewerGLX* view);
void pickAntMolecule(ViewerGLX* view, ViewedMolecule* mv);
// Mouse-down in a mode that picks across molecules: a hit in another molecule of the view makes
// it current (1); else 0.
int PickMolFocus(ViewerGLX* view, Point p);
// The click of a non-build mode. In the view mode (index 1) a click without command or shift
// starts a new selection; in a pick mode the marks of the last pick go only when a new one starts
// (the stack is empty), so that a finished measurement stays marked until then.
inline constexpr int kViewModeIndex = 1, kTransitionModeIndex = 17;
int pickEntity(ViewerGLX* view, Point p, int modifiers, element* out, int modeIndex = kViewModeIndex);
void ProcessPickedEntity(ViewerGLX* view, Point p, int modifiers, element* picked, int doubleClick);

}  // namespace qv::viewer

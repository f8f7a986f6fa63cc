// Plots in a real view (Mesa on a private X server): label textures, stored pictures of spectra
// and of a sheet plot, band maxima against our own projection, and the plot pane's motion.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qv/testing/screen_match.h"
#include "plot_fixture.h"
#include "qv/documents/properties.h"
#include "qv/formats/convert.h"
#include "qv/formats/molset.h"
#include "qv/plot/band_plots.h"
#include "qv/plot/plot_draw.h"
#include "qv/viewer/text_texture.h"
#include "qv/viewer/widget.h"

using namespace qv;
using namespace qv::plot;
using qv::viewer::GLXTextureText;
using qv::viewer::ViewedMolecule;
using qv::viewer::ViewerGLX;
using qv::viewer::ViewerWidget;

namespace {

constexpr int kWidth = 960, kHeight = 600;

void processEvents(int ms = 30) {
  QElapsedTimer t;
  t.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 10);
  while (t.elapsed() < ms);
}

std::string dataPath(const std::string& name) { return std::string(QV_PLOT_DATA) + "/" + name; }

// Rows of numbers of a stored table (lines starting with '#' name the program).
std::vector<std::vector<double>> readTable(const std::string& name) {
  std::ifstream in(dataPath(name));
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<double> row;
    for (double v; words >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

void declare(molecule::MoleculeRecord* m, const char* name, const std::vector<double>& values) {
  auto* v = static_cast<double*>(std::malloc(values.size() * sizeof(double)));
  std::memcpy(v, values.data(), values.size() * sizeof(double));
  ASSERT_EQ(documents::propDeclareValue(documents::molProps(m), name, static_cast<int>(values.size()), 1, v), 0);
}

// Within 8 in every channel on at least 99.5 % of the pixels of the stored image (the viewer's rule).
::testing::AssertionResult matchesShot(const QImage& shot, const std::string& name) {
  return qvtest::matchesStoredPicture(shot, {std::string(QV_PLOT_SHOTS), "QV_UPDATE_PLOT_SHOTS", qvtest::MissingScreen::fail, "tests/reference/plots/update_shots"}, name);
}

// A window showing the first molecule of a list of stored or built molecules, with the list's plots.
struct PlotScene {
  std::vector<std::unique_ptr<formats::MolList>> files;
  std::vector<molecule::MoleculeRecord*> records;
  qvtest::PlotList list;
  std::unique_ptr<ViewerWidget> w;
  ViewedMolecule* mv = nullptr;
  ViewerGLX* v() const { return w->view(); }

  explicit PlotScene(const std::vector<std::string>& sdfNames, const std::vector<std::string>& names = {},
                     int width = kWidth, int height = kHeight) {
    documents::InstallPropertyReleaseHooks();
    for (size_t i = 0; i < sdfNames.size(); ++i) {
      auto f = std::make_unique<formats::MolList>();
      std::string message;
      EXPECT_EQ(formats::ReadMoleculeFile(dataPath(sdfNames[i]), 0, *f, message), 0) << message;
      molecule::MoleculeRecord* m = (*f)[0];
      molecule::loadVDWRadius(m->mainStructure);
      molecule::orientLinks(m->mainStructure);
      if (i < names.size()) {
        std::free(m->nameString);
        m->nameString = strdup(names[i].c_str());
      }
      records.push_back(m);
      files.push_back(std::move(f));
    }
    list->molecules = records.data();
    list->moleculeCount = static_cast<int>(records.size());
    list->currentIndex = 0;
    w = std::make_unique<ViewerWidget>();
    w->resize(width, height);
    w->show();
    processEvents();
    ViewerGLX* view = v();
    view->eyeDistance = view->focalDistance;
    mv = viewer::addMoleculeView(view, records[0]);
    view->curView = mv;
    view->molecules->plots = list.get();
    view->molecules->drawPlots = PlotDrawForView;
    view->molecules->plotTranslate = PlotTranslateForView;
    view->molecules->plotScale = PlotScaleForView;
    view->displayFlags |= viewer::kDisplayPlots;
    view->globalScale = 0.5f * viewer::initScale / (2 * mv->state.radius);
    viewer::setNearAndFar(nullptr, view);
  }
  ~PlotScene() {
    PlotDisposeListPlots(list.get());
    list->molecules = nullptr;
    list->moleculeCount = 0;
    w.reset();
  }
  QImage grab() {
    w->update();
    processEvents();
    return w->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
  // Where a point of the plot frame lands: pixels from the top left.
  QPointF project(const NPlot* p, double x, double y) const {
    const double* m = p->placement;
    return projectPlane(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], m[2] * x + m[6] * y + m[14]);
  }
  // The same for a point of the plots' plane (view units about the centre).
  QPointF projectPlane(double x, double y, double z = 0) const {
    const double e[3] = {x, y, z - v()->eyeDistance};
    const double depth = -e[2];
    const double f = 1 / std::tan(v()->fieldOfViewY * M_PI / 360), aspect = double(v()->width) / v()->height;
    return {(1 + f / aspect * e[0] / depth) * v()->width / 2, (1 - f * e[1] / depth) * v()->height / 2};
  }
};

// The formaldehyde list with its stored frequency job's results (intensities times a factor).
void addFormaldehydeBands(PlotScene& s, double intensityFactor = 1) {
  std::vector<double> freq, intens;
  for (const auto& row : readTable("formaldehyde_ir.txt")) freq.push_back(row[0]), intens.push_back(intensityFactor * row[1]);
  ASSERT_EQ(freq.size(), 6u);
  declare(s.records[0], "FREQ_VAL", freq);
  declare(s.records[0], "IR_INTENS", intens);
}

}  // namespace

// ---- text textures ---------------------------------------------------------------------------------
TEST(TextTextures, LabelsArePaintedInAColourThatStandsOut) {
  struct Case {
    uint32_t colour, background;
    int r, g, b;  // the text's colour
  };
  const Case cases[] = {
      {0xff0000ffu, 0xff000000u, 255, 0, 0},      // red on black stays red
      {0xff101010u, 0xff000000u, 32, 32, 32},     // near black on black: the background lifted by 32
      {0xffa0a000u, 0xffffffffu, 0, 160, 160},    // teal on white
  };
  for (const auto& c : cases) {
    float w = 0, h = 0;
    const QImage img = viewer::paintTextImage("DejaVu Sans", "1690", c.colour, c.background, &w, &h);
    ASSERT_EQ(img.width(), viewer::kTextImageWidth);
    ASSERT_EQ(img.height(), viewer::kTextImageHeight);
    EXPECT_GT(w, 30);
    EXPECT_GE(h, 24);
    EXPECT_LT(h, 40);
    const QRgb bg = img.pixel(500, 60);
    int inked = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        if (p == bg) continue;
        if (x >= w + 1 || y >= h + 1) ++outside;
        if (qRed(p) == c.r && qGreen(p) == c.g && qBlue(p) == c.b) ++inked;
      }
    EXPECT_GT(inked, 40) << std::hex << c.colour;
    EXPECT_EQ(outside, 0) << "ink beyond the measured text";
  }
  // A text wider than the image is cut at its edge, never repeated.
  float w = 0, h = 0;
  viewer::paintTextImage("DejaVu Sans", std::string(80, 'W').c_str(), 0xff0000ffu, 0xff000000u, &w, &h);
  EXPECT_EQ(w, float(viewer::kTextImageWidth));
}

TEST(TextTextures, PlotLabelsAreMadeOnReloadDrawnAtTheirPlacesAndFreed) {
  qv::gl::RecordingGl gl;
  ViewerGLX view;
  view.gl = &gl;
  view.background.color = 0xff000000u;
  qvtest::PlotList list;
  NPlot* p = PlotAdd(list.get());
  for (int i = 0; i < 16; ++i) p->placement[i] = i % 5 == 0 ? 1.0 : 0.0;
  qvtest::name(&p->xAxis->data.name, "Dipole");
  PlotCurve* c = qvtest::addCurve(p, "E (kcal/mol)");
  c->pointLabels = 1;
  PlotDrawContext ctx;
  ctx.gl = &gl;
  ctx.view = &view;
  // Numbers come from the list's molecules: none, so the axes read their defaults; set them here.
  p->dirty = 0;
  PlotVectorDataNew(&p->xAxis->data, 4);
  PlotVectorDataNew(&c->axis->data, 4);
  const double xs[4] = {0.5, 20, 120, 200}, ys[4] = {3.2, 3.5, 3.9, 3.6};
  for (int i = 0; i < 4; ++i) p->xAxis->data.values[i] = xs[i], c->axis->data.values[i] = ys[i];
  PlotAxisSetLimits(p->xAxis);
  PlotAxisSetLimits(c->axis);
  PlotLoadLabels(ctx, p);
  ASSERT_NE(p->xAxis->labels, nullptr);
  const PlotAxisLabelTexts xt = PlotAxisLabelTextsFor(p->xAxis, list.get());
  EXPECT_EQ(xt.ticks, (std::vector<std::string>{"0", "50", "100", "150", "200"}));
  EXPECT_EQ(xt.title, "Dipole");
  const PlotAxisLabelTexts yt = PlotAxisLabelTextsFor(c->axis, list.get());
  EXPECT_EQ(yt.points, (std::vector<std::string>{"3.2", "3.5", "3.9", "3.6"}));
  // Five round tick labels and a title per axis (y 3.2 to 4), and the curve's four point labels.
  EXPECT_EQ(gl.count("glTexImage2D 512 64"), 5 + 1 + 5 + 4 + 1);

  // A clean plot draws its labels without making new textures: one quad per label.
  gl.clear();
  PlotDraw(ctx, p);
  EXPECT_EQ(gl.count("glTexImage2D"), 0);
  EXPECT_EQ(gl.count("glBegin 7"), 16);  // GL_QUADS

  // A dirty plot remakes them and deletes the old textures at once.
  p->dirty = 1;
  gl.clear();
  PlotDraw(ctx, p);
  EXPECT_EQ(gl.count("glDeleteTextures"), 16);
  // Deleting the plot while no context is current keeps the names for the next drawing: the
  // reload found no numbers in the empty list, so no point labels; 0 to 1 in steps of 0.2 and a
  // title: seven labels an axis.
  gl.clear();
  PlotDelete(p);
  EXPECT_EQ(gl.count("glDeleteTextures"), 0);
  PlotDrawAll(ctx, list.get());
  EXPECT_EQ(gl.count("glDeleteTextures"), 14);
}

TEST(PlotLines, AKeptSpectrumLineIsCompiledOnceAndItsListFreedWhenRemade) {
  qv::gl::RecordingGl gl;
  qvtest::PlotList list;
  NPlot* p = PlotAdd(list.get());
  PlotCurve* c = qvtest::addCurve(p, "IR_INTENS");
  c->fitKind = kFitLorentzian;
  c->fullWidthHalfHeight = 20;
  p->dirty = 0;
  PlotVectorDataNew(&p->xAxis->data, 3);
  PlotVectorDataNew(&c->axis->data, 3);
  const double xs[3] = {1210, 1750, 3020}, ys[3] = {40, 100, 25};
  for (int i = 0; i < 3; ++i) p->xAxis->data.values[i] = xs[i], c->axis->data.values[i] = ys[i];
  PlotAxisSetLimits(p->xAxis);
  PlotAxisSetLimits(c->axis);
  PlotDrawContext ctx;
  ctx.gl = &gl;
  ctx.compileLines = true;
  PlotDrawAll(ctx, list.get());
  EXPECT_EQ(gl.count("glNewList"), 1);
  const int compiled = gl.count("glVertex");
  EXPECT_GE(compiled, kSpectrumSamples);
  // Later frames call the list: the 4000 vertices are not sent again.
  gl.clear();
  PlotDrawAll(ctx, list.get());
  EXPECT_EQ(gl.count("glNewList"), 0);
  EXPECT_EQ(gl.count("glCallList 1"), 1);
  EXPECT_LT(gl.count("glVertex"), compiled - kSpectrumSamples + 1);
  // A new width remakes the line into a new list; the old one goes at the next drawing.
  c->fullWidthHalfHeight = 60;
  gl.clear();
  PlotDrawAll(ctx, list.get());
  EXPECT_EQ(gl.count("glNewList 2"), 1);
  gl.clear();
  PlotDrawAll(ctx, list.get());
  EXPECT_EQ(gl.count("glDeleteLists 1 1"), 1);
}

// ---- pictures ----------------------------------------------------------------------------------------
// Where two plots share a picture they are zoomed and moved apart as a user would in the plot pane.
TEST(PlotPictures, InfraredSpectrumOfFormaldehyde) {
  PlotScene s({"formaldehyde.sdf"});
  addFormaldehydeBands(s);
  NPlot* p = AddIRPlot(s.list.get());
  ASSERT_NE(p, nullptr);
  const QImage img = s.grab();
  EXPECT_TRUE(matchesShot(img, "formaldehyde_ir"));
}

// A new spectrum is fitted to the window it is first drawn in: everything it draws, the y axis
// title at its left edge too, lies inside a 4:3, a narrow and a wide window; wider tick labels
// (four digits, as a drug's strong bands give) take their room.
TEST(PlotPictures, AnInfraredSpectrumFitsTheWindowItIsFirstDrawnIn) {
  struct Case {
    int width, height;
    double intensityFactor;
  } cases[] = {{960, 720, 1}, {960, 720, 10}, {520, 760, 1}, {1500, 560, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " x" + std::to_string(c.intensityFactor));
    PlotScene s({"formaldehyde.sdf"}, {}, c.width, c.height);
    addFormaldehydeBands(s, c.intensityFactor);
    NPlot* p = AddIRPlot(s.list.get());
    ASSERT_NE(p, nullptr);
    (void)s.grab();
    ASSERT_EQ(s.v()->width, c.width);
    const PlotDrawnBoxes boxes = PlotMeasure(p);
    const PlotBox* yTitle = PlotTitleBox(boxes, p->curves[0]->axis);
    const PlotBox* xTitle = PlotTitleBox(boxes, p->xAxis);
    ASSERT_NE(yTitle, nullptr);
    ASSERT_NE(xTitle, nullptr);
    for (const PlotBox* b : {yTitle, xTitle, &boxes.all})
      for (const double x : {b->left, b->right})
        for (const double y : {b->bottom, b->top}) {
          const QPointF at = s.projectPlane(x, y);
          EXPECT_GE(at.x(), 0);
          EXPECT_LE(at.x(), c.width);
          EXPECT_GE(at.y(), 0);
          EXPECT_LE(at.y(), c.height);
        }
    // The one at the left edge is the y axis's.
    EXPECT_LT(yTitle->right, p->placement[12]);
  }
}

TEST(PlotPictures, ConformerEnergiesWithErrorBarsAndALine) {
  const auto rows = readTable("butane_energies.txt");
  ASSERT_EQ(rows.size(), 6u);
  std::vector<std::string> files, names;
  for (const auto& r : rows) files.push_back("butane.sdf"), names.push_back("butane " + std::to_string(int(r[0])));
  PlotScene s(files, names);
  static std::vector<double> energies, errors;
  energies.clear(), errors.clear();
  for (const auto& r : rows) energies.push_back(r[1]), errors.push_back(0.4 + 0.1 * r[1]);
  SetPlotColumnValues([](molecule::MoleculeList*, const char* title, std::vector<double>& out) {
    if (std::strcmp(title, "E (kcal/mol)") == 0) return out = energies, true;
    if (std::strcmp(title, "Err") == 0) return out = errors, true;
    return false;
  });
  NPlot* p = PlotAdd(s.list.get());
  ASSERT_NE(p, nullptr);
  PlotCurve* c = qvtest::addCurve(p, "E (kcal/mol)");
  qvtest::name(&c->axis->error.name, "Err");
  c->fitKind = kFitLinear;
  c->markerType = 1;
  c->pointLabels = 1;
  PlotScale(p, 0.8);
  const QImage img = s.grab();
  SetPlotColumnValues(nullptr);
  EXPECT_TRUE(matchesShot(img, "butane_energies"));
}

TEST(PlotPictures, LogarithmicUltravioletAndCarbonSticks) {
  // Stored property fixtures: no engine here writes these properties.
  PlotScene s({"formaldehyde.sdf"});
  declare(s.records[0], "UVVIS_WAVELENGTH", {175.2, 232.8, 281.5, 352.0});
  declare(s.records[0], "UVVIS_INTENSITY", {0.62, 0.018, 0.15, 0.0004});
  declare(s.records[0], "NMR_SHIFTS_6", {14.1, 22.7, 22.71, 31.9, 128.3, 128.31, 128.32, 171.0});
  NPlot* uv = AddUVPlot(s.list.get());
  NPlot* nmr = AddNMRPlot(s.list.get(), "NMR_SHIFTS_6");
  ASSERT_NE(uv, nullptr);
  ASSERT_NE(nmr, nullptr);
  PlotScale(uv, 0.6);
  PlotScale(nmr, 0.6);
  // Both made low in the view: one goes up to the top half.
  PlotDeltaTranslate(uv, 0, 6.4);
  const QImage img = s.grab();
  EXPECT_TRUE(matchesShot(img, "uv_nmr"));
}

namespace {

bool near(QRgb p, uint32_t packed, int tolerance) {
  return std::abs(qRed(p) - int(packed & 0xff)) <= tolerance && std::abs(qGreen(p) - int((packed >> 8) & 0xff)) <= tolerance &&
         std::abs(qBlue(p) - int((packed >> 16) & 0xff)) <= tolerance;
}

// The column near `column` where the curve's line reaches farthest from the row `baseline`
// (the mean of the columns that tie), or -1 when no pixel of the colour is there.
double extremeColumn(const QImage& img, double column, double baseline, uint32_t colour) {
  double best = -1, sum = 0;
  int ties = 0;
  for (int x = int(column) - 4; x <= int(column) + 4; ++x) {
    if (x < 0 || x >= img.width()) continue;
    for (int y = 0; y < img.height(); ++y) {
      if (!near(img.pixel(x, y), colour, 40)) continue;
      const double reach = std::fabs(y - baseline);
      if (reach > best + 0.5) best = reach, sum = x, ties = 1;
      else if (std::fabs(reach - best) <= 0.5) sum += x, ++ties;
    }
  }
  return ties ? sum / ties : -1;
}

// Centre of the pixels that differ between two pictures.
QPointF changedCentre(const QImage& a, const QImage& b) {
  int x0 = a.width(), x1 = -1, y0 = a.height(), y1 = -1;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  return x1 < 0 ? QPointF(-1, -1) : QPointF((x0 + x1 + 1) / 2.0, (y0 + y1 + 1) / 2.0);
}

}  // namespace

TEST(PlotPictures, BandMaximaAndTheModeSphereLandWhereTheProjectionPutsThem) {
  PlotScene s({"formaldehyde.sdf"});
  addFormaldehydeBands(s);
  NPlot* p = AddIRPlot(s.list.get());
  ASSERT_NE(p, nullptr);
  // Centred, so that the drags below keep every band on screen.
  PlotDeltaTranslate(p, 0, -p->placement[13]);
  s.records[0]->vibrationMode = -1;
  PlotCurve* c = p->curves[0];
  c->sphere = 1;
  const auto rows = readTable("formaldehyde_ir.txt");
  // Its first drawing fits it to the window's width (it moves sideways only: it fits there).
  (void)s.grab();
  const double x0 = p->placement[12];
  EXPECT_NEAR(p->placement[0], -2.5, 1e-9);
  // The plot pane's gestures move and zoom the plot; every band follows.
  s.mv->paneKind = viewer::kPickPlot;
  s.mv->paneObject = p;
  for (int step = 0; step < 2; ++step) {
    const QImage img = s.grab();
    ASSERT_EQ(p->dirty, 0);
    const PlotAxis* xa = p->xAxis;
    const PlotAxis* ya = c->axis;
    const double baseline = s.project(p, 0, PlotAxisMapValue(ya, 0)).y();
    for (const auto& row : rows) {
      const double X = PlotAxisMapValue(xa, row[0]);
      const QPointF at = s.project(p, X, PlotAxisMapValue(ya, row[1]));
      const double found = extremeColumn(img, at.x(), baseline, ya->color);
      EXPECT_NEAR(found + 0.5, at.x(), 1.0) << row[0] << " cm-1, step " << step;
    }
    // The sphere of the animated mode (the strongest band) sits on its point.
    s.records[0]->vibrationMode = 5;
    const QImage marked = s.grab();
    s.records[0]->vibrationMode = -1;
    const QPointF centre = changedCentre(img, marked);
    const QPointF at = s.project(p, PlotAxisMapValue(xa, rows[5][0]), PlotAxisMapValue(ya, rows[5][1]));
    EXPECT_NEAR(centre.x(), at.x(), 1.0) << "step " << step;
    EXPECT_NEAR(centre.y(), at.y(), 1.0) << "step " << step;
    // Drag right and down by 20 pixels, then zoom out by a tenth.
    s.list->flags = 0;
    viewer::startMotion(s.v(), viewer::Point{100, 100});
    viewer::MainTranslate(s.v(), viewer::Point{120, 120});
    viewer::MainScaleObject(s.v(), s.mv, 0.9);
    EXPECT_TRUE(s.list->flags & kListPlotsChanged);
  }
  // Two moves of 20 pixels a tenth of a unit each; the zooms keep the origin.
  EXPECT_NEAR(p->placement[12], x0 + 4, 1e-9);
  EXPECT_NEAR(p->placement[13], -4, 1e-9);
  EXPECT_NEAR(p->placement[0], -2.5 * 0.81, 1e-9);
}

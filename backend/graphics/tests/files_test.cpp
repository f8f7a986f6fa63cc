/*
 * Writes surfaces, surface pairs, volumes, grids and point lists into a scratch job folder and
 * reads them back, through the graphfiles decoders or the back end's own readers. Fixture supplies
 * the folder, a run with one molecule and a request whose resultName picks the output file. strip
 * and grid supply small data whose numbers can be followed by hand. The later tests feed in
 * damaged files, odd names and symbolic links, and compare statuses, messages and what is left in
 * the run or on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "graphics_test_support.h"
#include "qv/graphfiles/graphfiles.h"
#include "qv/graphics/files.h"

using namespace qv::graphics;
namespace gf = qv::graphfiles;
using gtest_graphics::Capture;
using gtest_graphics::ScratchDir;

namespace {

// The folder is declared first and so is removed last, after the run and the request are gone. The
// molecule must be in the run before firstMolecule is asked for it.
struct Fixture {
  ScratchDir dir;
  GraphicsRun run;
  GraphRequest request;
  Fixture() {
    run.jobDirectory = dir.path.string();
    run.molecules.push_back(gtest_graphics::identityMolecule(4, 1, 0, false));
    request.resultName = "gr_request.1";
    RequestTerm t;
    t.molecule = run.firstMolecule();
    t.propertyCode = kPropDensity;
    request.terms.push_back(t);
  }
};

// The unit square in the plane z = 0. The index list holds a count and then that many vertex
// numbers from 0, so four vertices take five entries. The last normal has a NaN component to stand
// for a missing one.
GraphObject strip() {
  GraphObject s;
  s.form = kPointSet;
  s.valueType = kFloatValues;
  s.pointCount = 4;
  s.x = {0, 1, 0, 1};
  s.y = {0, 0, 1, 1};
  s.z = {0, 0, 0, 0};
  s.normalX = {0, 0, 0, 0};
  s.normalY = {0, 0, 0, 0};
  s.normalZ = {1, 1, 1, std::numeric_limits<float>::quiet_NaN()};
  s.values = {1, 2, 3, 4};
  s.indices = {4, 0, 1, 2, 3};
  return s;
}

// 2 x 3 x 2 = 12 values from -1 to 1.75 in steps of 0.25. The upper limits must agree with start,
// step and count: along y, -2 + 0.5 * 2 = -1. x, y and z stay empty, as the writers used here work
// from the limits and steps.
GraphObject grid() {
  GraphObject g;
  g.form = kRegularGrid;
  g.valueType = kFloatValues;
  g.nx = 2;
  g.ny = 3;
  g.nz = 2;
  g.pointCount = 12;
  g.xMin = -1.0f;
  g.yMin = -2.0f;
  g.zMin = 0.5f;
  g.xStep = g.yStep = g.zStep = 0.5f;
  g.xMax = -0.5f;
  g.yMax = -1.0f;
  g.zMax = 1.0f;
  for (int i = 0; i < 12; ++i) g.values.push_back(0.25f * float(i) - 1.0f);
  return g;
}

}  // namespace

TEST(ResultFiles, SurfaceLayoutUnitsAndNormals) {
  Fixture f;
  GraphObject s = strip();
  ASSERT_EQ(writeSurface(f.run, f.request, 0, s), 0);
  gf::SurfaceFile out;
  ASSERT_TRUE(gf::decodeSurface(f.dir.read("gr_request.1"), out));
  EXPECT_FALSE(out.pcForm);
  EXPECT_EQ(out.title, gf::plainTitle());
  EXPECT_EQ(out.atoms.numbers, (std::vector<int32_t>{8, 1, 1}));
  // Lengths are stored in angstrom, so bohr values are multiplied by 0.529177249. The product is
  // formed in double and then narrowed, and the expected value does the same. Element 2 is the z
  // of the first atom.
  EXPECT_FLOAT_EQ(out.atoms.coordinates[2], static_cast<float>(double(0.2217f) * 0.529177249));
  EXPECT_FLOAT_EQ(out.mesh.points[3], static_cast<float>(0.529177249));
  EXPECT_EQ(out.mesh.normals[2], -1.0f);  // an isosurface's normals are written negated
  EXPECT_EQ(out.mesh.normals[11], 0.0f);  // a missing normal is the zero vector
  EXPECT_FALSE(std::signbit(out.mesh.normals[11]) && std::isnan(out.mesh.normals[11]));
  EXPECT_EQ(out.mesh.values, (std::vector<float>{1, 2, 3, 4}));
  // The sign of the normals depends on the property of the request's term, not on the surface, so
  // the same strip is written again.
  f.request.terms[0].propertyCode = kPropVdw;
  ASSERT_EQ(writeSurface(f.run, f.request, 0, s), 0);
  ASSERT_TRUE(gf::decodeSurface(f.dir.read("gr_request.1"), out));
  EXPECT_EQ(out.mesh.normals[2], 1.0f);  // a van der Waals surface keeps them

  // A result taken from a stored file writes the PC form with the request text as title.
  f.run.lines.push_back(RequestLine{"Surface=Density PENDING value=3   ", "Graphic1", 1});
  f.request.resultName = "Graphic1";
  ASSERT_EQ(writeSurface(f.run, f.request, 0, s), 0);
  const std::string bytes = f.dir.read("Graphic1");
  EXPECT_EQ(bytes.substr(0, 10), "su_marchPC");
  ASSERT_TRUE(gf::decodeSurface(bytes, out));
  // The title is the request line in lower case, with its status word turned to completed and what
  // follows that word dropped: value=3 and the trailing blanks are gone.
  EXPECT_EQ(out.title, "surface=density completed");
}

TEST(ResultFiles, PairAndVolume) {
  Fixture f;
  GraphObject s = strip();
  // A null second surface is allowed and is written as an empty negative mesh.
  ASSERT_EQ(writeSurfacePair(f.run, f.request, 0, &s, nullptr), 0);
  gf::SurfacePairFile pair;
  ASSERT_TRUE(gf::decodeSurfacePair(f.dir.read("gr_request.1"), pair));
  EXPECT_EQ(pair.positive.normals[2], -1.0f);
  EXPECT_TRUE(pair.negative.indices.empty());

  GraphObject g = grid();
  g.values[3] = 9.0f;
  g.values[4] = -9.0f;
  g.values[5] = std::numeric_limits<float>::quiet_NaN();
  f.request.result = &g;
  // The cutoff limits from above only: 9 becomes 3.2, while -9 and the missing value pass through
  // unchanged.
  f.request.cutoff = 3.2f;
  ASSERT_EQ(writeVolume(f.run, f.request, 0), 0);
  gf::VolumeFile v;
  ASSERT_TRUE(gf::decodeVolume(f.dir.read("gr_request.1"), v));
  EXPECT_EQ(v.nx, 2);
  EXPECT_EQ(v.ny, 3);
  EXPECT_FLOAT_EQ(v.step, static_cast<float>(0.5 * 0.529177249));
  EXPECT_EQ(v.values[3], 3.2f);
  EXPECT_EQ(v.values[4], -9.0f);
  EXPECT_TRUE(std::isnan(v.values[5]));
  // One step for three axes: unequal steps are refused and the earlier result stays.
  g.zStep = 0.25f;
  Capture c;
  EXPECT_EQ(writeVolume(f.run, f.request, 0), 11);
  ASSERT_TRUE(gf::decodeVolume(f.dir.read("gr_request.1"), v));
}

TEST(ResultFiles, GridsAndPointListsReadBackInBothForms) {
  // The fixture is made inside the loop, so each form gets an empty folder and an empty object
  // list.
  for (bool ascii : {false, true}) {
    Fixture f;
    GraphObject g = grid();
    f.request.gridFileName = "g.grd";
    f.request.flags = ascii ? REQ_ASCII : 0;
    ASSERT_EQ(writeGrid(f.run, f.request, g), 0);
    // The word after the underscore picks the form and is not part of the file name: g.grd_ascii
    // opens g.grd. The object is stored as G and found as g.
    ASSERT_EQ(readVolumeFile(f.run, "G", ascii ? "readvolume=g.grd_ascii" : "readvolume=g.grd"), 0);
    GraphObject* r = f.run.objects.find("g");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->nx, 2);
    EXPECT_EQ(r->nz, 2);
    EXPECT_NEAR(r->xMin, g.xMin, 1e-6);
    EXPECT_NEAR(r->yStep, g.yStep, 1e-6);
    ASSERT_EQ(r->values.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(r->values[i], g.values[i], 1e-6);
    // The point coordinates were empty in the written grid; the reader builds them from the limits
    // and steps.
    EXPECT_EQ(r->x.size(), 12u);

    GraphObject s = strip();
    f.request.surfaceFileName = "pts";
    ASSERT_EQ(writePointList(f.run, f.request, s), 0);
    GraphObject* p = nullptr;
    // Point lists take the form word in brackets or after an underscore, in any mix of case.
    ASSERT_EQ(readGridFile(f.run, ascii ? "readsurface=pts(ASCII)" : "readsurface=pts_Binary", p), 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pointCount, 4);
    EXPECT_NEAR(p->x[1], 1.0f, 1e-6);
    // A point list carries coordinates only, so the strip's values 1 to 4 come back as zeros.
    EXPECT_EQ(p->values, std::vector<float>(4, 0.0f));
  }
  Fixture f;
  GraphObject g = grid();
  f.request.gridFileName = "g.grd";
  ASSERT_EQ(writeGrid(f.run, f.request, g), 0);
  EXPECT_EQ(readVolumeFile(f.run, "G", "readvolume=g.grd_ASCII"), 17);  // form words of grids are exact
}

TEST(ResultFiles, DamagedOrUnsafeInputIsRefused) {
  Fixture f;
  GraphObject g = grid();
  f.request.gridFileName = "g.grd";
  ASSERT_EQ(writeGrid(f.run, f.request, g), 0);
  const std::string good = f.dir.read("g.grd");
  // The binary header is three axes of four 4-byte numbers, 48 bytes, with the values behind it.
  // These three files lose the last value, lose all the values, and end inside the header.
  f.dir.write("cut.grd", good.substr(0, good.size() - 4));
  f.dir.write("empty.grd", good.substr(0, 48));
  f.dir.write("head.grd", good.substr(0, 20));
  std::string nan = good;
  // Bytes 12 to 15 hold the count along x, the fourth number of the header.
  nan.replace(12, 4, std::string("\x7f\xc0\x00\x00", 4));
  f.dir.write("nan.grd", nan);
  std::string huge = good;
  huge.replace(12, 4, std::string("\x4e\x6e\x6b\x28", 4));  // 1e9 points along x
  f.dir.write("huge.grd", huge);
  // The x axis claims two points but starts and ends at 0, so it has no extent.
  f.dir.write("flat.grd", "0 0 1 2\n0 1 1 2\n0 1 1 2\n1 2 3 4 5 6 7 8\n");
  // Leaves room for the good grid of 12 points, so the huge case is refused for its count.
  f.run.maxGridPoints = 1000;
  // The link leads to a good file in the same folder, so its refusal can only come from its being
  // a link.
  symlink((f.dir.path / "g.grd").c_str(), (f.dir.path / "link.grd").c_str());
  const struct {
    const char* option;
    int status;
  } cases[] = {
      {"readvolume=cut.grd", 7},     {"readvolume=empty.grd", 7},   {"readvolume=head.grd", 6},
      {"readvolume=nan.grd", 17},    {"readvolume=huge.grd", 2},    {"readvolume=flat.grd_ascii", 7},
      {"readvolume=../g.grd", 17},   {"readvolume=/etc/passwd", 17}, {"readvolume=.hidden", 17},
      {"readvolume=link.grd", 17},   {"readvolume=missing", 17},    {"readvolume", 17},
  };
  for (const auto& c : cases) {
    Capture cap;
    EXPECT_EQ(readVolumeFile(f.run, "X", c.option), c.status) << c.option;
    // The cases share one run, so an object left behind by a refused file would show here.
    EXPECT_EQ(f.run.objects.size(), 0) << c.option;
  }
  const struct {
    const char* option;
    const char* text;
    int status;
    const char* message;
  } lists[] = {
      {"readsurface=a_ascii", "x\n", 17, "   Unable to read number of points.\n"},
      {"readsurface=b_ascii", "2\n1 2 3\n4 5\n", 7, "   Unable to read x,y,z from line 1 '4 5'\n"},
      {"readsurface=c_text", "1\n1 2 3\n", 17, "   Unknown file format 'text'\n"},
      {"readsurface", "", 17, "   Exepected '=' in command line 'readsurface'\n"},
      {"readsurface=nothere", nullptr, 17, "   Unable to open file 'nothere'\n"},
  };
  for (const auto& l : lists) {
    // Without an '=', find gives npos, and npos + 1 wraps to 0, so the whole option is used as the
    // name. With one, "a_ascii" is left, and the file written is "a".
    const std::string name = std::string(l.option).substr(std::min(std::string(l.option).find('=') + 1,
                                                                    std::string(l.option).size()));
    // A null text means no file is made, which sets up the unable-to-open case.
    if (l.text) f.dir.write(name.substr(0, name.find('_')), l.text);
    Capture cap;
    GraphObject* p = nullptr;
    EXPECT_EQ(readGridFile(f.run, l.option, p), l.status) << l.option;
    EXPECT_EQ(cap.text(), l.message) << l.option;
  }
}

TEST(ResultFiles, ResultsReplaceLinksInsteadOfFollowingThem) {
  Fixture f;
  ScratchDir outside;
  outside.write("victim", "keep me");
  // The link sits where the result will go. Writing through it would overwrite a file outside the
  // job folder.
  symlink(outside.file("victim").c_str(), f.dir.file("gr_request.1").c_str());
  GraphObject s = strip();
  ASSERT_EQ(writeSurface(f.run, f.request, 0, s), 0);
  EXPECT_EQ(outside.read("victim"), "keep me");
  struct stat st;
  // lstat describes the entry itself; stat would follow a link and report a regular file either
  // way.
  ASSERT_EQ(lstat(f.dir.file("gr_request.1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // A result name is gr_request. or Graphic followed by digits to the end, so no digits or a
  // trailing x fails. A plain name may not be empty, start with a dot, hold a control character
  // such as a tab, or lead out of the folder.
  const struct {
    const char* name;
    bool plain, result;
  } names[] = {{"gr_request.12", true, true}, {"Graphic7", true, true}, {"gr_request.", true, false},
               {"gr_request.1x", true, false}, {"out.grd", true, false}, {"../x", false, false},
               {"/abs", false, false},          {".x", false, false},    {"a\tb", false, false}, {"", false, false}};
  for (const auto& n : names) {
    EXPECT_EQ(isPlainFileName(n.name), n.plain) << n.name;
    EXPECT_EQ(isResultFileName(n.name), n.result) << n.name;
  }
}

TEST(ResultFiles, DumpsWhenAsked) {
  Fixture f;
  f.run.settings.dumpVolume = 1;
  GraphObject g = grid();
  f.request.result = &g;
  // Above the grid's largest value, 1.75, so nothing is clipped before the dump.
  f.request.cutoff = 100.0f;
  GraphObject s = strip();
  Capture c;
  ASSERT_EQ(writeVolume(f.run, f.request, 0), 0);
  ASSERT_EQ(writeSurface(f.run, f.request, 0, s), 0);
  EXPECT_NE(c.text().find("---- Begin Graphics Dump\nheader: "), std::string::npos);
  EXPECT_NE(c.text().find("size  : 2 x 3 x 2 = 12\n"), std::string::npos);
  // Grid points are numbered from 1 in the dump.
  EXPECT_NE(c.text().find("\n [    1    1    1 ]"), std::string::npos) << c.text();
  EXPECT_NE(c.text().find("---- Begin Graphics Surface Dump\n"), std::string::npos);
  EXPECT_NE(c.text().find("nmesh :    5\npoints:    4\n"), std::string::npos);
  EXPECT_NE(c.text().find("range : [            4 ..            1 ]\n"), std::string::npos) << c.text();
}

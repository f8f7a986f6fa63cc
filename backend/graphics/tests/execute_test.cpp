/*
 * Runs request lines through runRequests with simple functions in place of the numerical engines,
 * then checks what comes out: result files, captured messages, the summary table and the rewritten
 * info lines. Doubles supplies the engines and counts surface calls; Job holds a scratch
 * directory, one molecule and the run. A test queues lines with add, calls go once, and then reads
 * failures, messages and files. Because the fields are linear in x, expected normals and mapped
 * values can be worked out by hand. Requests stay index-aligned with their lines, also when a line
 * made no request.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "graphics_test_support.h"
#include "language.h"
#include "qv/graphfiles/graphfiles.h"
#include "qv/graphics/execute.h"
#include "qv/graphics/files.h"
#include "qv/graphics/program.h"

using namespace qv::graphics;
namespace gf = qv::graphfiles;
using gtest_graphics::Capture;
using gtest_graphics::ScratchDir;

namespace {

// Test doubles of the engines: a linear "density" and orbital, and a fixed strip of four
// vertices near the box centre as every isosurface.
struct Doubles {
  // The surface engines capture this object to count their calls, so it must outlive the Engines
  // it hands out.
  int isoCalls = 0, pairCalls = 0;
  Engines engines() {
    Engines e;
    auto linear = [](GraphObject& g, float a, float b, float c) {
      // A surface arrives with its points set and keeps them; an empty grid gets its points here.
      if (g.x.empty()) makeGridPoints(g, false);
      g.values.resize(size_t(g.pointCount));
      // Adds to what is there instead of overwriting it; entries that resize creates start at
      // zero.
      for (size_t i = 0; i < g.values.size(); ++i) g.values[i] += a * g.x[i] + b * g.y[i] + c * g.z[i];
      return 0;
    };
    e.gridDensity = [linear](GraphicsRun&, GraphRequest&, int, GraphObject& g, bool) {
      return linear(g, 2, 0, 0);
    };
    e.gridMO = [linear](GraphicsRun&, GraphRequest&, int, GraphObject& g) { return linear(g, -1, 0, 0); };
    auto strip = [](GraphicsRun& run, GraphRequest& r) {
      // The object list of the run makes the strip, and the caller receives a plain pointer into
      // it.
      GraphObject* s = run.objects.create();
      s->form = kPointSet;
      s->valueType = kFloatValues;
      s->pointCount = s->madeCount = 4;
      // The strip is placed from the request's box, so its vertices lie within 0.1 of the centre,
      // where the grid has values around them.
      const float cx = 0.5f * (r.xMin + r.xMax), cy = 0.5f * (r.yMin + r.yMax), cz = 0.5f * (r.zMin + r.zMax);
      s->x = {cx, cx + 0.1f, cx, cx + 0.1f};
      s->y = {cy, cy, cy + 0.1f, cy + 0.1f};
      s->z = {cz, cz, cz, cz};
      s->normalX.assign(4, 0.0f);
      s->normalY.assign(4, 0.0f);
      s->normalZ.assign(4, 0.0f);
      s->values.assign(4, 0.0f);
      // A strip is stored as its length followed by its vertex numbers, so four vertices take five
      // entries.
      s->indices = {4, 0, 1, 2, 3};
      return s;
    };
    e.isoSurface = [this, strip](GraphicsRun& run, GraphRequest& r, GraphObject*& one) {
      ++isoCalls;
      one = strip(run, r);
      return 0;
    };
    e.isoSurfacePair = [this, strip](GraphicsRun& run, GraphRequest& r, GraphObject*& one,
                                     GraphObject*& two) {
      ++pairCalls;
      one = strip(run, r);
      // A pair may lack one of its surfaces; the null second pointer exercises that case.
      two = nullptr;
      return 0;
    };
    return e;
  }
};

struct Job {
  ScratchDir dir;
  GraphicsRun run;
  std::vector<std::unique_ptr<GraphRequest>> requests;
  std::string messages;
  int failures = 0;
  explicit Job(const Engines& e,
               std::unique_ptr<GraphMolecule> m = gtest_graphics::identityMolecule(12, 5, 0, false)) {
    // The molecule moves into the run, which holds it from here on.
    run.engines = e;
    run.jobDirectory = dir.path.string();
    run.molecules.push_back(std::move(m));
  }
  void add(const std::string& line) {
    // The name is formed before the line is appended, so the first line gets gr_request.1 and
    // names match the 1-based request numbers in the messages.
    run.lines.push_back(RequestLine{line, "gr_request." + std::to_string(run.lines.size() + 1), 0});
  }
  void go() {
    Capture c;
    // Messages are captured around the run alone; what a test prints or calls afterwards does not
    // enter them.
    failures = runRequests(run, requests);
    messages = c.text();
  }
};

}  // namespace

TEST(RequestExecution, DensitySurfaceWithEstimatedNormals) {
  Doubles d;
  Job job(d.engines());
  job.add("surface=density pending");
  job.go();
  ASSERT_EQ(job.failures, 0) << job.messages;
  EXPECT_EQ(d.isoCalls, 1);
  gf::SurfaceFile f;
  ASSERT_TRUE(gf::decodeSurface(job.dir.read("gr_request.1"), f));
  // Length 4 and the vertices 0 to 3 arrive in the file just as the strip had them.
  EXPECT_EQ(f.mesh.indices, (std::vector<int32_t>{4, 0, 1, 2, 3}));
  // The field grows along x: estimated normals are +x, written negated.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(f.mesh.normals[size_t(3 * i)], -1.0f, 1e-6);
    EXPECT_NEAR(f.mesh.normals[size_t(3 * i + 1)], 0.0f, 1e-6);
  }
  EXPECT_NE(job.messages.find("Surface    Type        Property    S.mo P.mo Resolution  Value   Size   Time"),
            std::string::npos);
  // The request gives none of these numbers: resolution 0.500, value 0.002 and size 2.000 are the
  // defaults.
  EXPECT_NE(
      job.messages.find("    1     Density                               0.500    0.002  2.000 "),
      std::string::npos)
      << job.messages;
  // The unlabelled result grid was released; the surface stays.
  EXPECT_EQ(job.run.objects.size(), 1);
}

TEST(RequestExecution, OrbitalsMakePairsAndPropertiesMapValues) {
  Doubles d;
  Job job(d.engines());
  job.add("surface=homo pending");
  job.add("surface=density property=homo.+.density pending");
  job.go();
  ASSERT_EQ(job.failures, 0) << job.messages;
  // The orbital goes to the pair builder, and the density of the second request to the single one,
  // so one pair call is right for two surfaces.
  EXPECT_EQ(d.pairCalls, 1);
  gf::SurfacePairFile pair;
  ASSERT_TRUE(gf::decodeSurfacePair(job.dir.read("gr_request.1"), pair));
  EXPECT_EQ(pair.positive.indices.size(), 5u);
  EXPECT_NE(job.messages.find("      MO     "), std::string::npos);
  gf::SurfaceFile f;
  ASSERT_TRUE(gf::decodeSurface(job.dir.read("gr_request.2"), f));
  // |-x| + 2x at the vertices.
  GraphObject* surface = job.run.objects.at(job.run.objects.size() - 1);
  for (int i = 0; i < 4; ++i) {
    const float x = surface->x[size_t(i)];
    EXPECT_NEAR(f.mesh.values[size_t(i)], std::fabs(-x) + 2 * x, 1e-5);
  }
}

TEST(RequestExecution, MissingEnginesLabelsAndKinds) {
  // With no engines set, each request fails with a message naming what is absent, and the run goes
  // on to the next: the second line is reported too.
  Job none(Engines{});
  none.add("surface=density pending");
  none.add("volume=vdw pending");
  none.go();
  EXPECT_EQ(none.failures, 2);
  EXPECT_NE(none.messages.find("\nThe electron density is not available in this installation\n"),
            std::string::npos);
  EXPECT_NE(none.messages.find("\nThe van der Waals surface is not available in this installation\n"),
            std::string::npos);
  EXPECT_NE(none.messages.find("Unable to process Request # 2\n"), std::string::npos);

  Doubles d;
  Engines noSurface = d.engines();
  // Only the surface builder is taken away, so the density grid can still be computed and the
  // failure comes from the later step.
  noSurface.isoSurface = nullptr;
  Job iso(noSurface);
  iso.add("surface=density pending");
  iso.add("volume=density.-.nosuch pending");
  iso.go();
  EXPECT_EQ(iso.failures, 2);
  EXPECT_NE(iso.messages.find("\nThe isosurface builder is not available in this installation\n"),
            std::string::npos);
  EXPECT_NE(iso.messages.find("\nUndefined label (nosuch)\n"), std::string::npos);

  auto mm = gtest_graphics::identityMolecule(0, 0, 0, false);
  mm->kind = kNoWaveFunction;
  Job mech(d.engines(), std::move(mm));
  mech.add("surface=density pending");
  mech.add("volume=density pending");
  mech.go();
  EXPECT_EQ(mech.failures, 2);
  const std::string note = "\n Graphic not supported for mechanics methods.\n\n";
  // Equal first and last positions show a single occurrence. They would also be equal if the note
  // were absent, which the next check rules out.
  EXPECT_EQ(mech.messages.find(note), mech.messages.rfind(note));  // once a run
  EXPECT_NE(mech.messages.find(note), std::string::npos);
}

TEST(RequestExecution, InfoRewriteAndFailedRequests) {
  Doubles d;
  Job job(d.engines());
  job.add("surface=density PENDING value=0.01");
  job.add("surface=bogus.x.y pending extra");
  job.add("property=elpot pending");
  job.add("surface=density completed");
  job.go();
  EXPECT_EQ(job.failures, 2);  // the bad operator, and a property without points (3)
  EXPECT_NE(job.messages.find("Unable to create Request # 2\n\n"), std::string::npos);
  // PENDING is matched in any case and replaced in place, and the text after it is kept. A failed
  // request loses that text, so its line ends with the word failed and a blank.
  EXPECT_EQ(infoRequestLine(job.run.lines[0], job.requests[0].get()), "surface=density completed value=0.01");
  // Lines that made no request failed as surely as those that ran and failed.
  EXPECT_EQ(infoRequestLine(job.run.lines[1], job.requests[1].get()), "surface=bogus.x.y failed ");
  EXPECT_EQ(infoRequestLine(job.run.lines[2], job.requests[2].get()), "property=elpot failed ");
  // A line already marked completed is not run again and comes back unchanged.
  EXPECT_EQ(infoRequestLine(job.run.lines[3], job.requests[3].get()), "surface=density completed");
  GraphRequest failed;
  failed.failed = 1;
  EXPECT_EQ(infoRequestLine(RequestLine{"volume=x pending tail", "gr_request.9", 0}, &failed),
            "volume=x failed ");

  job.dir.write("info", "old\n");
  ASSERT_EQ(writeInfoFile(job.run, job.requests, job.dir.path.string(), job.dir.file("info")), 0);
  EXPECT_EQ(job.dir.read("info"),
            "surface=density completed value=0.01\ngr_request.1\nsurface=bogus.x.y failed \ngr_request.2\n"
            "property=elpot failed \ngr_request.3\nsurface=density completed\ngr_request.4\n");
  Capture c;
  // The temporary file goes into the directory of the third argument; as that does not exist, the
  // result is 11.
  EXPECT_EQ(writeInfoFile(job.run, job.requests, job.dir.file("missing_dir"), job.dir.file("info")), 11);
  EXPECT_EQ(c.text(), "\nUnable to open temporary .info file\n");
}

// A request naming the result file of an earlier one (pending or completed) fails with a word,
// and the earlier result stands; before, the later request replaced it unseen.
TEST(RequestExecution, ASecondRequestForOneResultFileFailsAndTheFirstStands) {
  Doubles d;
  Job job(d.engines());
  // The lines are pushed directly because add would give each one a name of its own.
  job.run.lines.push_back(RequestLine{"surface=density pending", "gr_request.1", 0});
  job.run.lines.push_back(RequestLine{"surface=homo pending", "gr_request.1", 0});
  job.run.lines.push_back(RequestLine{"surface=density completed", "gr_request.3", 0});
  job.run.lines.push_back(RequestLine{"surface=homo pending", "gr_request.3", 0});
  job.run.lines.push_back(RequestLine{"surface=homo pending", "gr_request.5", 0});
  // Stands for a result of an earlier run, with text no engine could write, so that any
  // replacement would show.
  job.dir.write("gr_request.3", "the completed result");
  job.go();
  EXPECT_EQ(job.failures, 2) << job.messages;
  EXPECT_NE(job.messages.find("\nResult name 'gr_request.1' is the result of request # 1 already\n"
                              "Unable to create Request # 2\n\n"),
            std::string::npos)
      << job.messages;
  EXPECT_NE(job.messages.find("\nResult name 'gr_request.3' is the result of request # 3 already\n"
                              "Unable to create Request # 4\n\n"),
            std::string::npos)
      << job.messages;
  gf::SurfaceFile f;
  EXPECT_TRUE(gf::decodeSurface(job.dir.read("gr_request.1"), f));  // the density, not the pair
  EXPECT_EQ(job.dir.read("gr_request.3"), "the completed result");
  gf::SurfacePairFile pair;
  // A later request with a free name still runs after the two refusals.
  EXPECT_TRUE(gf::decodeSurfacePair(job.dir.read("gr_request.5"), pair));
  EXPECT_EQ(infoRequestLine(job.run.lines[1], job.requests[1].get()), "surface=homo failed ");
  EXPECT_EQ(infoRequestLine(job.run.lines[3], job.requests[3].get()), "surface=homo failed ");
}

TEST(RequestExecution, TableLines) {
  GraphicsRun run;
  // The terms keep a plain pointer to this molecule, so it must live until the last line is
  // printed.
  auto m = gtest_graphics::identityMolecule(12, 5, 4, true);
  std::vector<std::unique_ptr<GraphRequest>> requests;
  auto add = [&](int code, int component, int variant, int code2) {
    auto r = std::make_unique<GraphRequest>();
    r->flags = REQ_GRID | REQ_SURFACE;
    r->xStep = 0.5f;
    r->value = 0.032f;
    r->size = 2.5f;
    RequestTerm t;
    t.termKind = kGridTerm;
    t.propertyCode = code;
    t.component = component;
    t.variant = variant;
    t.molecule = m.get();
    // The list takes a copy, so the same variable can be changed below into the second term
    // without touching the first.
    r->terms.push_back(t);
    if (code2) {
      t.termKind = kPropertyTerm;
      t.propertyCode = code2;
      if (code2 == kPropPotential) t.variant = 3;
      r->terms.push_back(t);
    }
    requests.push_back(std::move(r));
  };
  add(kPropOrbital, 6, 2, 0);
  add(kPropOrbital, 6, 1, kPropOrbital);
  add(kPropDensity, 8, 0, kPropPotential);
  add(kPropVdw, 0, 0, 0);
  // With model index 1 the surface prints as SASA in the fourth row.
  requests[3]->terms[0].modelOrIndex = 1;
  Capture c;
  // Passed to every call and shared between them, which is how the column heads come out once
  // above four rows.
  bool header = false;
  // The four times show how the last column is written: 12.5 as 12.50, a small 0.005 as 5.0e-03,
  // and a negligible 1e-6 as 0.00.
  printRequestLine(run, 0, requests, 12.5, header);
  printRequestLine(run, 1, requests, 0.005, header);
  printRequestLine(run, 2, requests, 1e-6, header);
  printRequestLine(run, 3, requests, 0.5, header);
  EXPECT_EQ(c.text(),
            "\nSurface    Type        Property    S.mo P.mo Resolution  Value   Size   Time\n\n"
            "    1     Beta MO                     6         0.500    0.032  2.500   12.50\n"
            "    2    Alpha MO      Alpha MO       6    6    0.500    0.032  2.500    5.0e-03\n"
            "    3  Spin Density      Elpot                  0.500    0.032  2.500    0.00\n"
            "    4      SASA                                 0.500    0.032  2.500    0.50\n");
}

TEST(RequestExecution, EchoAndPrintLevel) {
  Doubles d;
  Job empty(d.engines());
  empty.go();
  EXPECT_EQ(empty.failures, 0);
  // A run without requests prints nothing at all, not even the column heads.
  EXPECT_EQ(empty.messages, "");

  Job job(d.engines());
  job.run.settings.printLevel = 2;
  std::string line = "surface=density pending";
  while (line.size() < 81) line += " value=0.002";
  // One character more than the 80 that are echoed. The text starts at 23 characters and grows by
  // 12 a turn to 83 before the cut to 81.
  line = line.substr(0, 81);
  job.add(line);
  job.go();
  ASSERT_EQ(job.failures, 0) << job.messages;
  EXPECT_NE(job.messages.find("   " + line.substr(0, 80) + "\n"), std::string::npos);
  // The full line must not appear; together with the check above, this shows that the echo stops
  // at 80.
  EXPECT_EQ(job.messages.find(line), std::string::npos);
  EXPECT_NE(job.messages.find("gr_request.1\n\n"), std::string::npos);  // the result name at print level 2
}

TEST(RequestExecution, AnalyticNormalsAndFlips) {
  Doubles d;
  Engines e = d.engines();
  // The gradient engine writes its normals into the surface it is given, here a unit vector along
  // +z at each point.
  e.gridDensityGradient = [](GraphicsRun&, GraphRequest&, int, GraphObject& s, const DensityMatrix*) {
    s.normalX.assign(size_t(s.pointCount), 0.0f);
    s.normalY.assign(size_t(s.pointCount), 0.0f);
    s.normalZ.assign(size_t(s.pointCount), 1.0f);
    return 0;
  };
  Job job(e);
  job.add("surface=density exact value=-0.01 pending");
  job.add("surface=density.r.density value=0.5 pending");
  job.go();
  ASSERT_EQ(job.failures, 0) << job.messages;
  gf::SurfaceFile f;
  // Analytic +z normals, flipped for the negative value, then negated on writing.
  ASSERT_TRUE(gf::decodeSurface(job.dir.read("gr_request.1"), f));
  // The engine's +1 becomes -1 for the negative value and +1 again on writing.
  EXPECT_EQ(f.mesh.normals[2], 1.0f);
  // A field against itself correlates to 1 everywhere: the flat grid gives no direction, and the
  // missing normals are written as zero vectors.
  ASSERT_TRUE(gf::decodeSurface(job.dir.read("gr_request.2"), f));
  GraphObject* surface = job.run.objects.at(job.run.objects.size() - 1);
  // In memory the missing direction stays NaN; the zeros appear in the file alone.
  EXPECT_TRUE(std::isnan(surface->normalX[0]));
  for (float n : f.mesh.normals) EXPECT_EQ(n, 0.0f);
}

TEST(RequestExecution, JobFilesAreNeverResults) {
  // Each request names a file of the job as its grid or point list: it fails, the file stays as
  // it was, and info says so.
  const char* names[] = {"archive", "proparc", "input", "info", "output", "GraphicVolume2", "temp.graph"};
  for (const char* name : names) {
    Doubles d;
    Job job(d.engines());
    // The point list has to exist, so that the second request fails over the name it would write
    // and not over its input.
    job.dir.write("pts", "1\n0 0 0\n");
    job.dir.write(name, "kept\n");
    job.add(std::string("volume=density x=0~1 y=0~1 z=0~1 writevolume=") + name + " pending");
    // The _ascii ending selects the text form and is not part of the file name, so this request
    // also aims at the protected file.
    job.add(std::string("readsurface=pts_ascii property=density writesurface=") + name + "_ascii pending");
    job.go();
    EXPECT_EQ(job.failures, 2) << name << job.messages;
    EXPECT_EQ(job.dir.read(name), "kept\n") << name;
    // The info line comes back in lower case: writevolume=GraphicVolume2 is expected as
    // writevolume=graphicvolume2.
    std::string lower = name;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(infoRequestLine(job.run.lines[0], job.requests[0].get()),
              "volume=density x=0~1 y=0~1 z=0~1 writevolume=" + lower + " failed ")
        << name;
  }
}

TEST(RequestExecution, RequestLineWithoutResultNameIsKept) {
  Doubles d;
  Job job(d.engines());
  job.add("surface=density pending");
  // A request line that ends info without a result name below it. It counts as request 2 and as a
  // failure.
  job.run.unpairedLine = "volume=density pending";
  job.go();
  EXPECT_EQ(job.failures, 1) << job.messages;
  EXPECT_NE(job.messages.find("Request # 2 has no result name in info\n"), std::string::npos);
  ASSERT_EQ(writeInfoFile(job.run, job.requests, job.dir.path.string(), job.dir.file("info")), 0);
  // The unpaired line is written back last, still pending and without a name after it.
  EXPECT_EQ(job.dir.read("info"), "surface=density completed\ngr_request.1\nvolume=density pending\n");
  // A blank last line is no request.
  Job blank(d.engines());
  blank.run.unpairedLine = " ";
  blank.go();
  EXPECT_EQ(blank.failures, 0);
}

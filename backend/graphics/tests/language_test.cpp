/*
 * Checks how one line of the request language turns into a graph request, a density matrix or a
 * refusal. The request tests build a run around a made-up molecule, hand it a line through parse,
 * and compare the status, the printed text and the fields of the request that comes back. A run
 * carries state from line to line (its lines, its group box, the molecule's matrices), so the
 * tables of request lines make a new run for each row, while the label, numbering and group tests
 * reuse one. Keywords, orbital names and object references are also parsed directly, without a
 * request.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics_test_support.h"
#include "language.h"

using namespace qv::graphics;
using gtest_graphics::Capture;

namespace {

// Outcome of one line. The status starts at -1, which no test expects of a request line, so a
// status that was not set shows up. The request is null when the line is refused or needs no
// record, so its fields may be read only on lines that yield one.
struct Parsed {
  int status = -1;
  std::string messages;
  std::unique_ptr<GraphRequest> request;
};

// The run takes ownership of the molecule; tests that need it afterwards reach it through the run.
GraphicsRun runWith(std::unique_ptr<GraphMolecule> m) {
  GraphicsRun run;
  run.molecules.push_back(std::move(m));
  return run;
}

// Parses one request line as request 1 of the run.
Parsed parse(GraphicsRun& run, const std::string& line, const std::string& result = "gr_request.1") {
  // Lines pile up in a reused run, and the last index is the one parsed. The result name does not
  // follow that count, so tests that reuse a run pass gr_request.2 and so on themselves.
  run.lines.push_back(RequestLine{line, result, 0});
  // Sized after the line is added, so that the new index has a slot. The slots are new on each
  // call: an earlier request is gone from here, and a later line sees only what earlier ones left
  // in the run.
  std::vector<std::unique_ptr<GraphRequest>> requests(run.lines.size());
  // Must be in place before createRequest runs, or the printed text would miss messages.
  Capture c;
  Parsed p;
  p.status = createRequest(run, int(run.lines.size()) - 1, requests);
  p.messages = c.text();
  p.request = std::move(requests.back());
  return p;
}

// Twelve basis functions with five doubly occupied orbitals: homo is orbital 5 and lumo orbital 6
// throughout the tables below.
GraphicsRun restricted() { return runWith(gtest_graphics::identityMolecule(12, 5, 0, false)); }

}  // namespace

TEST(RequestWords, UniquePrefixesAndAmbiguousOnes) {
  // The order matters: the word at index i must give code i + 1, so l is 1 and dep is 27. A new
  // keyword that shares a beginning with one of these makes its short form ambiguous and breaks
  // this list.
  const char* shortest[] = {"l",   "va", "res", "si", "cu",    "x",      "y",      "z",  "po",
                            "den", "ex", "du",  "ea", "ed",    "writev", "g",      "su", "vo",
                            "pr",  "pe", "co",  "f",  "readv", "reads",  "writes", "i",  "dep"};
  for (int i = 0; i < 27; ++i) {
    int code = 0;
    ASSERT_EQ(keywordCode(shortest[i], code), 0) << shortest[i];
    EXPECT_EQ(code, i + 1) << shortest[i];
    // A value after the equals sign takes no part in the match, so va=3 gives the same code as va.
    ASSERT_EQ(keywordCode(std::string(shortest[i]) + "=3", code), 0);
    EXPECT_EQ(code, i + 1);
  }
  // Refused for different reasons: de fits both den and dep, and c fits cu and co; surfaces runs
  // past the keyword; the empty word and =3 have no keyword at all.
  for (const char* w : {"s", "p", "d", "de", "e", "r", "v", "c", "w", "", "=3", "surfaces", "bogus"}) {
    int code = 0;
    EXPECT_EQ(keywordCode(w, code), 17) << w;
  }
  int code = 0;
  // Forms that go by their punctuation: a trailing colon makes a label, and the leading # mark has
  // a code of its own.
  ASSERT_EQ(keywordCode("A:", code), 0);
  EXPECT_EQ(code, kwLabel);
  ASSERT_EQ(keywordCode("#RENAME=POTENTIAL~POTTRUNC", code), 0);
  EXPECT_EQ(code, kwRenameMark);
  // Upper case matches too, and the value after the equals sign may be in mixed case.
  ASSERT_EQ(keywordCode("SURFACE=Density", code), 0);
  EXPECT_EQ(code, kwSurface);
}

TEST(RequestLines, DefaultsSizesAndBoxes) {
  // One row per rule for defaults. An explicit value=0 counts as not given and falls back to
  // 0.002, while a lower value such as 0.0001 widens the default size from 2.0 to about 2.83.
  // Resolution takes a number as the step itself (res=0.1 gives 0.1) or a word: low 0.7, med 0.5,
  // inter 0.375, high 0.25, acc 0.0855.
  const struct {
    const char* line;
    int code, component, variant;
    float value, cutoff, size, step;
  } cases[] = {
      {"surface=density pending", 1, 4, 0, 0.002f, 0.7f, 2.0f, 0.5f},
      {"surface=density value=0.0001 pending", 1, 4, 0, 0.0001f, 0.7f, 2.830685f, 0.5f},
      {"surface=density size=1.5 pending", 1, 4, 0, 0.002f, 0.7f, 1.994876f, 0.5f},
      {"surface=density value=0 pending", 1, 4, 0, 0.002f, 0.7f, 2.0f, 0.5f},
      {"surface=homo value=0.01 pending", 2, 5, 1, 0.01f, 3.2f, 2.023344f, 0.5f},
      {"surface=lumo+1 res=0.1 pending", 2, 7, 1, 0.032f, 3.2f, 0.0f, 0.1f},
      {"surface=elpot resolution=med pending", 4, 4, 3, -5.0f, 500.0f, 3.0f, 0.5f},
      {"surface=pottrunc res=high pending", 4, 4, 303, -5.0f, 500.0f, 3.0f, 0.25f},
      {"surface=vdw cutoff=9 pending", 0x100000, 0, 0, 0.0f, 9.0f, 2.0f, 0.5f},
      {"surface=sas res=low pending", 0x100000, 0, 0, 0.0f, 400.0f, 2.0f, 0.7f},
      {"surface=locali res=acc pending", 16, 4, 1, 12.0f, 200.0f, 2.0f, 0.0855f},
      {"surface=ionization3 res=inter pending", 16, 4, 1, 12.0f, 200.0f, 2.0f, 0.375f},
      {"surface=densityg pending", 0x201, 4, 0, 0.002f, 0.7f, 2.0f, 0.5f},
      {"surface=extreme1+4 pending", 0x4000, 4, 0, 0.0035f, 0.7f, 2.0f, 0.5f},
  };
  for (const auto& c : cases) {
    GraphicsRun run = restricted();
    Parsed p = parse(run, c.line);
    ASSERT_EQ(p.status, 0) << c.line << p.messages;
    ASSERT_TRUE(p.request) << c.line;
    const GraphRequest& r = *p.request;
    ASSERT_EQ(r.termCount(), 1) << c.line;
    EXPECT_EQ(r.terms[0].propertyCode, c.code) << c.line;
    EXPECT_EQ(r.terms[0].component, c.component) << c.line;
    EXPECT_EQ(r.terms[0].variant, c.variant) << c.line;
    EXPECT_FLOAT_EQ(r.value, c.value) << c.line;
    EXPECT_FLOAT_EQ(r.cutoff, c.cutoff) << c.line;
    // A size of 0 in the table means that the row leaves the size unchecked, as for lumo+1.
    if (c.size > 0) {
      EXPECT_NEAR(r.size, c.size, 5e-7) << c.line;
    }
    EXPECT_FLOAT_EQ(r.xStep, c.step) << c.line;
    // Masking with the three flags and comparing with all of them fails if even one is missing.
    EXPECT_EQ(r.flags & (REQ_GRID | REQ_SURFACE | REQ_ESTIMATE_NORMALS),
              REQ_GRID | REQ_SURFACE | REQ_ESTIMATE_NORMALS);
  }
  GraphicsRun run = restricted();
  // Box limits are typed in Angstrom and stored in bohr: -2 * 1.889726 = -3.779452 and 3 *
  // 1.889726 = 5.669178.
  Parsed p = parse(run, "surface=density x=-2~3 exact dual pending");
  ASSERT_EQ(p.status, 0);
  EXPECT_NEAR(p.request->xMin, -3.779452f, 1e-6);
  EXPECT_NEAR(p.request->xMax, 5.669178f, 1e-6);
  // An axis that the line does not name stays at zero in the request, and is not filled in from
  // the molecule at this point.
  EXPECT_EQ(p.request->yMin, 0.0f);
  EXPECT_FALSE(p.request->has(REQ_ESTIMATE_NORMALS));
  EXPECT_TRUE(p.request->has(REQ_DUAL));
}

TEST(RequestLines, FailuresWithTheirMessages) {
  // Messages are compared as whole strings, so the newlines count; the one for a bare readvolume
  // has none at its end. The number in brackets tells apart places that share a wording: an
  // orbital refused in the surface word gives (4), in the property word (5). The last two rows are
  // accepted, and must stay silent.
  const struct {
    const char* line;
    int status;
    const char* message;
  } cases[] = {
      {"s=3 surface=density pending", 17, "\nInvalid or ambiguous command (s=3)\n"},
      {"None: surface=density pending", 17, "\nInvalid label\n"},
      {"surface=density value pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density res=-1 pending", 17, "\nResolution must be greater than 0.0\n"},
      {"surface=density size=0 pending", 17, "\nSize must be greater than 0.0\n"},
      {"surface=density x=3~3 pending", 17, "\nXmax must be greater than Xmin\n"},
      {"surface=density z=4~1 pending", 17, "\nZmax must be greater than Zmin\n"},
      {"surface=density x=3 pending", 17, "\nNumeric value must be specified\n"},
      // Numbers are whole words: no trailing text, nothing beyond the float range.
      {"surface=density value=0.01x pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density value=1e39 pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density size=3e pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density res=0.2.5 pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density x=-2~3q pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density y=-1e39~3 pending", 17, "\nNumeric value must be specified\n"},
      {"surface=density.x.homo pending", 17, "\nInvalid operator\n"},
      {"surface=density.density pending", 17, "\nInvalid operator\n"},
      {"surface=density.+ pending", 17, "\nBadly formed command\n"},
      {"surface=none pending", 17, "\nA SURFACE, VOLUME or PROPERTY keyword must be specified\n"},
      {"property=curvature pending", 17, "\nA SURFACE, VOLUME or PROPERTY keyword must be specified\n"},
      {"surface=density volume=density pending", 17, "\nSURFACE and VOLUME cannot be specified together\n"},
      {"volume=density property=elpot pending", 17, "\nPROPERTY and VOLUME cannot be specified together\n"},
      {"surface=homo-200 pending", 17, "\nInvalid MO specification (4)\n"},
      {"surface=density property=mo99 pending", 17, "\nInvalid MO specification (5)\n"},
      {"surface=density_mp2 pending", 17, "\nUnable to find density matrix (1)\n"},
      {"surface=density property=density_nosuch pending", 17, "\nUnable to find density matrix (2)\n"},
      {"writevolume=my_grid volume=density pending", 17, "\nInvalid filename specified\n"},
      {"writesurface surface=density pending", 17, "\nFilename must be specified\n"},
      {"readsurface surface=density pending", 17, "\nFilename must be specified\n"},
      {"eadd denmat", 17, "\nMO must be specified\n"},
      {"edel denmat", 17, "\nInvalid mo specification\n"},
      {"readvolume", 17, "\nFilename must be specified"},
      {"surface=polpot pending", 0, ""},
      {"surface=lipo pending", 0, ""},
  };
  for (const auto& c : cases) {
    GraphicsRun run = restricted();
    Parsed p = parse(run, c.line);
    EXPECT_EQ(p.status, c.status) << c.line;
    EXPECT_EQ(p.messages, c.message) << c.line;
  }
  // Names that would reach outside the job directory fail their request.
  for (const char* line :
       {"surface=density writesurface=../x pending", "volume=density writevolume=/tmp/x pending",
        "volume=density writevolume=.x pending"}) {
    GraphicsRun run = restricted();
    Parsed p = parse(run, line);
    EXPECT_EQ(p.status, 17) << line;
    EXPECT_NE(p.messages.find("plain name"), std::string::npos) << line;
  }
  // A grid or point list never goes over a file of the job, another request's result or the
  // request list's temporary file, whatever the case of the name.
  for (const char* name : {"archive", "proparc", "input", "info", "output", "ARCHIVE", "Input", "parchive",
                           "oldprop", "temp.graph", "GraphicSurface1", "log", "voutput", "tarchive1", "memlog"}) {
    // Three ways to reach the same file: a plain grid name, a name with the _ascii suffix, and a
    // surface file written from a point list. The suffix must come off before the name is
    // compared, or archive_ascii would slip past as a different name.
    for (const std::string& line : {std::string("volume=density writevolume=") + name + " pending",
                                   std::string("volume=density writevolume=") + name + "_ascii pending",
                                   std::string("readsurface=pts property=density writesurface=") + name +
                                       " pending"}) {
      GraphicsRun run = restricted();
      Parsed p = parse(run, line);
      EXPECT_EQ(p.status, 17) << line;
      EXPECT_FALSE(p.request) << line;
      // The message quotes the name in the case it was typed, without the _ascii suffix.
      EXPECT_EQ(p.messages, std::string("\nInvalid filename specified: '") + name + "' is a file of the job\n")
          << line;
    }
  }
  GraphicsRun run = restricted();
  // The result name is checked as well as the file names in the line: a path upwards fails an
  // otherwise good request.
  EXPECT_EQ(parse(run, "surface=density pending", "../gr_request.1").status, 17);
  // Four beta electrons against five alpha make this an open shell. The same line is accepted for
  // the closed-shell molecule in the table above.
  GraphicsRun open = runWith(gtest_graphics::identityMolecule(12, 5, 4, true));
  EXPECT_EQ(parse(open, "surface=polpot pending").messages, "\nNot supported for open-shell molecules\n");
}

TEST(RequestLines, NoRecordCases) {
  // Lines that end without a request and without a word printed. A finished or failed line returns
  // 0 and is passed over; a lone property returns 3, as it has no surface to go on. The isurface
  // row returns 0 despite its unknown word, so that keyword ends the reading before the word is
  // reached.
  const struct {
    const char* line;
    int status;
  } cases[] = {
      {"property=elpot pending", 3},
      {"surface=density completed", 0},
      {"isurface bogusword surface=density pending", 0},
      {"", 0},
      {"surface=density failed", 0},
  };
  for (const auto& c : cases) {
    GraphicsRun run = restricted();
    Parsed p = parse(run, c.line);
    EXPECT_EQ(p.status, c.status) << c.line;
    EXPECT_FALSE(p.request) << c.line;
    EXPECT_EQ(p.messages, "") << c.line;
  }
  // The status word test comes after the invalid word.
  GraphicsRun run = restricted();
  EXPECT_EQ(parse(run, "bogus surface=density completed").status, 17);
  // A restricted molecule has no spin matrix: 3 without a message.
  Capture quiet;
  GraphicsRun closed = restricted();
  EXPECT_EQ(parse(closed, "surface=spin pending").status, 3);
  // Six alpha and four beta electrons: now a spin matrix exists, and the line that gave 3 above
  // succeeds.
  GraphicsRun open = runWith(gtest_graphics::identityMolecule(12, 6, 4, true));
  Parsed spin = parse(open, "surface=spin pending");
  ASSERT_EQ(spin.status, 0);
  EXPECT_EQ(spin.request->terms[0].component, 8);
  EXPECT_EQ(spin.request->terms[0].densityMatrix->name, "spin");
}

TEST(RequestLines, LabelsFilesAndChargeModels) {
  GraphicsRun run = restricted();
  // A label comes either from a word ending in a colon or from label=, and keeps its case. A lone
  // colon is valid and leaves the label empty.
  Parsed a = parse(run, "A: surface=density pending");
  EXPECT_EQ(a.request->label, "A");
  Parsed b = parse(run, "label=Bee surface=density pending", "gr_request.2");
  EXPECT_EQ(b.request->label, "Bee");
  Parsed none = parse(run, ": surface=density pending", "gr_request.3");
  EXPECT_EQ(none.request->label, "");

  Parsed files =
      parse(run, "volume=density writevolume=out.grd_ascii writesurface=s.dat pending", "gr_request.4");
  ASSERT_EQ(files.status, 0) << files.messages;
  EXPECT_TRUE(files.request->has(REQ_ASCII | REQ_WRITE_GRID | REQ_WRITE_SURFACE | REQ_VOLUME));
  // The _ascii ending is a format switch and not part of the name: out.grd_ascii is stored as
  // out.grd.
  EXPECT_EQ(files.request->gridFileName, "out.grd");
  EXPECT_EQ(files.request->surfaceFileName, "s.dat");

  // Names of the user's own stay theirs, as do the unnamed grid files.
  for (const char* name : {"archive.grd", "my.input", "info2", "grid7", "v.txt"}) {
    // These resemble names of job files without being one: info is refused above, info2 is
    // accepted here.
    GraphicsRun own = restricted();
    Parsed p = parse(own, std::string("volume=density writevolume=") + name + " pending");
    ASSERT_EQ(p.status, 0) << name << p.messages;
    EXPECT_EQ(p.request->gridFileName, name);
  }

  GraphicsRun counted = restricted();
  // Without a name the grid file takes the request's number, so two unnamed grids in one run do
  // not overwrite each other.
  EXPECT_EQ(parse(counted, "volume=density writevolume pending").request->gridFileName, "grid_file.1");
  EXPECT_EQ(parse(counted, "volume=density writevolume pending", "gr_request.2").request->gridFileName,
            "grid_file.2");

  GraphicsRun charges = restricted();
  // The charge model is written on the first term alone, yet both terms must end up with it. The
  // mulliken suffix is not taken for a density matrix name either: the matrix is still total.
  Parsed q = parse(charges, "surface=elpot_mulliken.+.elpot pending");
  ASSERT_EQ(q.status, 0) << q.messages;
  ASSERT_EQ(q.request->termCount(), 2);
  for (const auto& t : q.request->terms) {
    EXPECT_EQ(t.variant, 7);
    EXPECT_EQ(t.modelOrIndex, 2);
  }
  // The operator is stored on the term before it: 1 for the plus sign, and 0 on the last term,
  // which has nothing after it.
  EXPECT_EQ(q.request->terms[0].nextOperator, 1);
  EXPECT_EQ(q.request->terms[1].nextOperator, 0);
  EXPECT_EQ(q.request->terms[0].densityMatrix->name, "total");

  GraphicsRun pruned = restricted();
  pruned.settings.pruneByVdw = 1.5f;
  // Pruning changes the variant of a surface term, from 3 in the defaults table to 203 here. A
  // property term in the same run keeps 3.
  EXPECT_EQ(parse(pruned, "surface=elpot pending").request->terms[0].variant, 203);
  Parsed prop = parse(pruned, "surface=density property=pottrunc pending", "gr_request.2");
  // The property follows the surface's terms in the same list, so with a one-term surface it sits
  // at index 1.
  EXPECT_EQ(prop.request->terms[1].variant, 3);
  EXPECT_TRUE(prop.request->has(REQ_PROPERTY));
  // In a property word an unknown name is the label of another object.
  Parsed label = parse(pruned, "surface=density property=vdw pending", "gr_request.3");
  EXPECT_EQ(label.request->terms[1].propertyCode, kPropObject);
  EXPECT_EQ(label.request->terms[1].objectLabel, "vdw");
}

TEST(RequestLines, OverLongLinesFailWhole) {
  GraphicsRun run = restricted();
  // The added words are valid by themselves, so the length is the one thing that can fail this
  // line.
  std::string line = "surface=density pending";
  while (line.size() <= kMaxRequestLine) line += " value=0.002";
  Parsed p = parse(run, line);
  EXPECT_EQ(p.status, 17);
  // Nothing is kept of the part that would have fitted.
  EXPECT_FALSE(p.request);
  EXPECT_NE(p.messages.find("too long"), std::string::npos);
}

TEST(OrbitalNames, RestrictedAndUnrestricted) {
  auto closed = gtest_graphics::identityMolecule(12, 5, 0, false);
  auto open = gtest_graphics::identityMolecule(12, 6, 4, true);
  // Result 0 is an orbital, -1 a word that is no orbital name, and 3 a proper name that this
  // molecule has no orbital for, such as bhomo in a closed shell. The open molecule has six alpha
  // and four beta electrons, so blumo+1 is 5 + 1 = 6 with spin 2, and ahomo-2 is 6 - 2 = 4 with
  // spin 1. In the last row 6 + 2147483647 would overflow a 32-bit integer and must be refused.
  const struct {
    bool unrestricted;
    const char* name;
    int result, number, spin, gradient;
  } cases[] = {
      {false, "homo", 0, 5, 1, 0},
      {false, "homo-1", 0, 4, 1, 0},
      {false, "lumo", 0, 6, 1, 0},
      {false, "lumo+2", 0, 8, 1, 0},
      {false, "somo", 0, 5, 1, 0},
      {false, "mo7", 0, 7, 1, 0},
      {false, "homog", 0, 5, 1, 1},
      // Only whole words of the forms name an orbital: no sign, exponent or trailing text.
      {false, "homo+1", -1, 0, 0, 0},
      {false, "lumo-1", -1, 0, 0, 0},
      {false, "homo--2", -1, 0, 0, 0},
      {false, "lumo+-1", -1, 0, 0, 0},
      {false, "homo-+1", -1, 0, 0, 0},
      {false, "mo1e3", -1, 0, 0, 0},
      {false, "mo+3", -1, 0, 0, 0},
      {false, "mo 3", -1, 0, 0, 0},
      {false, "homo-1x", -1, 0, 0, 0},
      {false, "homox", -1, 0, 0, 0},
      {false, "lumos", -1, 0, 0, 0},
      {false, "mo", -1, 0, 0, 0},
      {false, "bhomo", 3, 0, 0, 0},
      {false, "xmo", -1, 0, 0, 0},
      {false, "homo-", -1, 0, 0, 0},
      {false, "density", -1, 0, 0, 0},
      {true, "bhomo", 0, 4, 2, 0},
      {true, "blumo+1", 0, 6, 2, 0},
      {true, "ahomo-2", 0, 4, 1, 0},
      {true, "bsomo", 3, 0, 0, 0},
      {false, "homo--2147483648", -1, 0, 0, 0},
      {false, "lumo+2147483647", -1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    OrbitalRef o;
    const int r = parseMOName(c.name, o, c.unrestricted ? *open : *closed);
    EXPECT_EQ(r, c.result) << c.name;
    // The zeros in the refused rows are not compared.
    if (r != 0) continue;
    EXPECT_EQ(o.number, c.number) << c.name;
    EXPECT_EQ(o.spin, c.spin) << c.name;
    EXPECT_EQ(o.gradient, c.gradient) << c.name;
  }
}

TEST(ObjectReferences, NamesAndKinds) {
  GraphicsRun run = restricted();
  // Kind 1 is a bare name and kind 2 a name with a qualifier, which may follow an underscore or
  // stand in round or square brackets. The qualifier mp2 is widened to total_mp2, the name of the
  // corrected matrix, while x stays as it is. A bracket left open is an error.
  const struct {
    const char* text;
    int status, kind;
    const char* first;
    const char* second;
  } cases[] = {
      {"density_mp2", 0, 2, "density", "total_mp2"},
      {"homo(alpha)", 0, 2, "homo", "alpha"},
      {"homo(alpha", 17, 0, "", ""},
      {"density", 0, 1, "density", ""},
      {"density[total]", 0, 2, "density", "total"},
      {"_x", 0, 2, "", "x"},
  };
  for (const auto& c : cases) {
    ObjectRef ref;
    const int s = parseObjectRef(&run, c.text, ref, true);
    EXPECT_EQ(s, c.status) << c.text;
    if (s) continue;
    EXPECT_EQ(ref.kind, c.kind) << c.text;
    EXPECT_EQ(ref.first, c.first) << c.text;
    EXPECT_EQ(ref.second, c.second) << c.text;
  }
}

TEST(DefinitionLines, DenmatTransitionsAndGroups) {
  GraphicsRun run = restricted();
  // A completed status does not stop a definition: the matrix is made all the same, and just the
  // request is absent. One electron moves from orbital 5 to orbital 6, so both end with 1 and the
  // four below keep 2.
  Parsed d = parse(run, "A: denmat eadd=lumo edel=homo completed");
  EXPECT_EQ(d.status, 0) << d.messages;
  EXPECT_FALSE(d.request);
  // The label was typed as A and is found as a.
  const DensityMatrix* a = findDensityMatrix(*run.firstMolecule(), "a");
  ASSERT_TRUE(a);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(gtest_graphics::diag(a->values, i), 2.0f);
  EXPECT_FLOAT_EQ(gtest_graphics::diag(a->values, 4), 1.0f);
  EXPECT_FLOAT_EQ(gtest_graphics::diag(a->values, 5), 1.0f);

  // Eleven eadd words are one more than the ten slots of a transition list. Orbital 3 is a valid
  // number but already holds two electrons, so that row passes the parser and fails later, with
  // status 7 when the matrix is built. The last row shows that a transition without denmat yields
  // no request, even beside a pending surface.
  const struct {
    const char* line;
    int status;
    const char* message;
  } cases[] = {
      {"B: denmat eadd=b3", 17, "\nClosed-shell molecule\n"},
      {"B: denmat eadd=bhomo", 17, "\nInvalid MO specification (1)\n"},
      {"B: denmat eadd=0", 17, "\nInvalid MO specification (3)\n"},
      {"B: denmat eadd=x", 17, "\nInvalid MO specification (2)\n"},
      {"B: denmat eadd=6 eadd=7 eadd=8 eadd=9 eadd=10 eadd=11 eadd=12 eadd=6 eadd=7 eadd=8 eadd=9", 17,
       "\nToo many e- transitions specified\n"},
      {"B: denmat eadd=3", 7, "\nDensity matrix failure\n"},
      {"C: denmat=total.-.total", 0, ""},
      {"eadd=lumo surface=density pending", 0, ""},
  };
  for (const auto& c : cases) {
    GraphicsRun r = restricted();
    Parsed p = parse(r, c.line);
    EXPECT_EQ(p.status, c.status) << c.line;
    EXPECT_EQ(p.messages, c.message) << c.line;
    EXPECT_FALSE(p.request) << c.line;
  }

  // A group line fixes a box for the requests after it, stored in bohr: 5 * 1.889726 = 9.44863.
  GraphicsRun g = restricted();
  EXPECT_EQ(parse(g, "group x=-5~5").status, 0);
  EXPECT_EQ(g.language.groupFlag, 1);
  EXPECT_NEAR(g.language.commonBox[1], 5 * 1.8897259885789233f, 1e-5);
  // Inside the group the line's own x, res and size give way to the common ones: 9.44863 instead
  // of 1.88973, step 0.5 instead of 0.1, size 3 instead of 9.
  Parsed later = parse(g, "surface=density x=-1~1 res=0.1 size=9 pending", "gr_request.2");
  EXPECT_FLOAT_EQ(later.request->xMax, g.language.commonBox[1]);
  EXPECT_FLOAT_EQ(later.request->xStep, 0.5f);
  EXPECT_FLOAT_EQ(later.request->size, 3.0f);
  // y and z come from the atoms widened by three radii: oxygen reaches furthest along y.
  EXPECT_NEAR(later.request->yMax, static_cast<float>(1.52 * 1.8897259885789233 * 3.0), 1e-5);

  // The first transition density of a run is DMAT#01.
  GraphicsRun t = restricted();
  // Transitions in brackets build a matrix on the spot, under a generated name. Index 5 is orbital
  // 6, which received one electron.
  Parsed tr = parse(t, "surface=density[eadd=lumo,edel=homo] pending");
  ASSERT_EQ(tr.status, 0) << tr.messages;
  EXPECT_EQ(tr.request->terms[0].densityMatrix->name, "DMAT#01");
  EXPECT_FLOAT_EQ(gtest_graphics::diag(tr.request->terms[0].densityMatrix->values, 5), 1.0f);
}

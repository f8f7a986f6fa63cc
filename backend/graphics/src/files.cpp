/*
 * Turns graphics objects into result files in the job directory, and reads grid and point-list
 * files from there back into objects. An object writer fills a plain gf structure, converts
 * lengths from bohr to Ångström, has it encoded into pieces and hands these to writePieces, which
 * replaces the target in one step. The readers go the other way: option text to name and form,
 * name check, size-limited read, decoding, then conversion to bohr in an object newly created in
 * run.objects. Writers return 0 or 11; the readers return 0, or 2, 6, 7 or 17 according to what
 * failed.
 */
#include "qv/graphics/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "language.h"
#include "qv/common/logical_files.h"
#include "qv/graphfiles/graphfiles.h"
#include "qv/text/text_helpers.h"
#include "text_util.h"

namespace qv::graphics {

namespace gf = qv::graphfiles;

// A plain name stays within one directory: the slash test keeps out paths, and the leading-dot
// test keeps out "." and ".." along with hidden files. The loop variable is unsigned so that bytes
// from 128 up, as in UTF-8 names, are not taken for negative numbers below 32 and refused.
bool isPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (unsigned char c : name)
    if (c == '/' || c < 32 || c == 127) return false;
  return true;
}

// Accepts a plain name that begins with "Graphic", or "gr_request." followed by one or more
// digits. So "gr_request.12" passes, while "gr_request." and "gr_request.1a" do not. Names shorter
// than the prefix need no test of their own, since compare works on what there is and reports a
// difference.
bool isResultFileName(const std::string& name) {
  if (!isPlainFileName(name)) return false;
  if (name.compare(0, 7, "Graphic") == 0) return true;
  const std::string prefix = "gr_request.";
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool isJobFileName(const std::string& name) {
  // Another request's result, or the file the request list is rewritten through.
  if (isResultFileName(name) || equalsIgnoreCase(name, "temp.graph")) return true;
  // Compared without regard to case: on a case-insensitive file system "Archive" is the archive.
  for (const auto& e : qv::common::fileNames) {
    // An entry with an empty logical name ends the table; nothing after it is looked at.
    if (e.logicalName[0] == '\0') break;
    if (e.kind != 0) continue;
    if (equalsIgnoreCase(name, e.localName) || equalsIgnoreCase(name, e.altName)) return true;
    // The name this run gives the file (a molecule prefix and suffix in the prefixed naming).
    char path[2048] = {0};
    int32_t length = 0;
    qv::common::logicalFilePath(e.logicalName, path, &length, -1, -1);
    // The reported length is clamped to 0..2048 before the string is built, so it can neither
    // reach past the array nor turn from a negative number into a huge size_t.
    const std::string resolved(path, size_t(std::clamp<int32_t>(length, 0, int32_t(sizeof path))));
    const size_t slash = resolved.rfind('/');
    // Only the last path component is compared, because `name` has no directory part: "/job/mol.x"
    // counts as "mol.x".
    if (equalsIgnoreCase(name, slash == std::string::npos ? resolved : resolved.substr(slash + 1))) return true;
  }
  return false;
}

namespace {

// With an empty job directory the name stays relative to the working directory; joining it with
// "/" would point at the file system's root instead.
std::string inDirectory(const GraphicsRun& run, const std::string& name) {
  if (run.jobDirectory.empty()) return name;
  return run.jobDirectory + "/" + name;
}

// Writes the pieces to a temporary file beside `path`, then renames it over `path`. On a failed
// piece the message of its field is printed.
template <class MessageOf>
int writePieces(const std::string& path, const gf::Pieces& pieces, MessageOf messageOf) {
  // The temporary file lies in the target's own directory because rename can replace a file in one
  // step only within one file system. Someone opening the path therefore gets the old content or
  // the complete new one, and a failure leaves the old file as it was. mkstemp overwrites the six
  // X in place, hence the writable, null-terminated copy in buf.
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) {
    jobPrintf("Unable to open %s\n", path.c_str());
    return 11;
  }
  // mkstemp creates the file for its owner alone; 0644 lets other users read the result once it
  // has been renamed.
  fchmod(fd, 0644);
  // Once fdopen succeeds the stream owns fd, and fclose closes both. The failure branch still has
  // to close fd itself.
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(buf.data());
    jobPrintf("Unable to open %s\n", path.c_str());
    return 11;
  }
  for (const auto& p : pieces) {
    // Empty pieces add nothing and are passed over. If no piece holds any bytes, the target is
    // still replaced, by an empty file.
    if (p.bytes.empty()) continue;
    if (std::fwrite(p.bytes.data(), 1, p.bytes.size(), f) != p.bytes.size() || std::ferror(f)) {
      genericStdout(messageOf(p));
      std::fclose(f);
      unlink(buf.data());
      return 11;
    }
  }
  // fwrite may only have filled the stream's buffer, so a full disk can first show up at this
  // flush. It has to come before the rename, or a cut-off file could replace a good one. Which
  // piece failed is no longer known here, so the message of the last one is printed.
  if (std::fflush(f) != 0 || std::ferror(f)) {
    genericStdout(messageOf(pieces.empty() ? gf::Piece{} : pieces.back()));
    std::fclose(f);
    unlink(buf.data());
    return 11;
  }
  std::fclose(f);
  if (std::rename(buf.data(), path.c_str()) != 0) {
    jobPrintf("Unable to replace %s\n", path.c_str());
    unlink(buf.data());
    return 11;
  }
  return 0;
}

// Messages for the fields that the surface, surface-pair and volume writers share. A null result
// means the field is not among them, and the caller's lambda then goes on to its own texts.
const char* frontMessage(const gf::Piece& p) {
  switch (p.field) {
    case gf::Field::Header: return "Unable to write header\n";
    case gf::Field::Title: return "Unable to write title\n";
    case gf::Field::AtomCount: return "Unable to write # atoms\n";
    case gf::Field::AtomNumbers: return "Unable to write atomic numbers\n";
    case gf::Field::AtomCoordinates: return "Unable to write atomic coordinates\n";
    case gf::Field::IndexCount: return "Unable to write # meshes\n";
    case gf::Field::MeshList: return "Unable to write mesh list\n";
    case gf::Field::Points: return "Unable to write mesh points\n";
    case gf::Field::Normals: return "Unable to write mesh normals\n";
    default: return nullptr;
  }
}

// The product is formed in double and rounded to float once, at the end.
float toAngstrom(float bohr) { return static_cast<float>(double(bohr) * kBohrToAngstrom); }

// Resizing the numbers to natoms pads a short list with zeros and cuts a long one, so numbers and
// coordinate triples agree in count: 3 atoms give 3 numbers and 9 coordinates. A null molecule
// gives an empty block.
gf::AtomBlock atomsOf(const GraphMolecule* m) {
  gf::AtomBlock a;
  if (!m) return a;
  a.numbers = m->atoms.coreCharges;
  a.numbers.resize(size_t(m->atoms.natoms));
  a.coordinates.resize(size_t(m->atoms.natoms) * 3);
  for (size_t i = 0; i < a.coordinates.size(); ++i) a.coordinates[i] = toAngstrom(m->atoms.coords[i]);
  return a;
}

// The term's own molecule comes first. A term index outside the request, such as -1, or a term
// without a molecule falls back to the run's first one. The range test has to stand before the
// indexing.
const GraphMolecule* moleculeOf(const GraphicsRun& run, const GraphRequest& r, int term) {
  if (term >= 0 && term < r.termCount() && r.terms[size_t(term)].molecule)
    return r.terms[size_t(term)].molecule;
  return run.firstMolecule();
}

// Title and header form: results named "Graphic..." carry the request text as title.
void titleOf(const GraphicsRun& run, const GraphRequest& r, bool& pc, std::string& title) {
  pc = r.resultName.compare(0, 7, "Graphic") == 0;
  if (!pc) {
    title = gf::plainTitle();
    return;
  }
  title.clear();
  for (const auto& line : run.lines) {
    if (line.resultName != r.resultName) continue;
    // The first run line with this result name supplies the title; without a match the title stays
    // empty. Lowering the text first lets "Pending" be found too, and whatever follows that word
    // is dropped: "DENSITY Pending now" becomes "density completed". The cut to kPcTitleBytes
    // comes last because "completed" is longer than the word it replaces.
    std::string t = trimRight(toLower(line.requestLine));
    const size_t at = t.find("pending");
    if (at != std::string::npos) t = t.substr(0, at) + "completed";
    title = t.substr(0, gf::kPcTitleBytes);
    break;
  }
}

// Builds a mesh of exactly pointCount points, whatever the lengths of the object's arrays: missing
// coordinates, normals and values become 0, and surplus entries are left out. A negative count
// gives no points. The index list is copied unchanged.
gf::Mesh meshOf(const GraphObject& o, bool negateNormals, bool withValues) {
  gf::Mesh m;
  m.indices = o.indices;
  const size_t n = size_t(std::max(o.pointCount, 0));
  m.points.resize(n * 3);
  m.normals.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    m.points[3 * i] = i < o.x.size() ? toAngstrom(o.x[i]) : 0.0f;
    m.points[3 * i + 1] = i < o.y.size() ? toAngstrom(o.y[i]) : 0.0f;
    m.points[3 * i + 2] = i < o.z.size() ? toAngstrom(o.z[i]) : 0.0f;
    const float nv[3] = {i < o.normalX.size() ? o.normalX[i] : 0.0f,
                         i < o.normalY.size() ? o.normalY[i] : 0.0f,
                         i < o.normalZ.size() ? o.normalZ[i] : 0.0f};
    for (int c = 0; c < 3; ++c) {
      // A missing normal is written as the zero vector, never as not-a-number.
      float v = std::isfinite(nv[c]) ? nv[c] : 0.0f;
      // One bad component clears the whole vector: (0, NaN, 1) is written as (0, 0, 0), because
      // the components left over would give a false direction.
      if (!std::isfinite(nv[0]) || !std::isfinite(nv[1]) || !std::isfinite(nv[2])) v = 0.0f;
      // Subtracting from 0 keeps a zero component at +0, where a plain minus sign would write -0.
      m.normals[3 * i + size_t(c)] = negateNormals ? 0.0f - v : v;
    }
  }
  if (withValues) {
    m.values.assign(n, 0.0f);
    for (size_t i = 0; i < n && i < o.values.size(); ++i) m.values[i] = o.values[i];
  }
  return m;
}

void dumpFront(const char* begin, const std::string& header, const std::string& title,
               const gf::AtomBlock& a) {
  genericStdout(begin);
  // The precisions in the two formats cut the printout to 30 characters of header and 60 of title;
  // the strings themselves are not shortened.
  jobPrintf("header: %30.30s\n", header.c_str());
  jobPrintf("title : %60.60s\n", title.c_str());
  jobPrintf("atoms : %4d\n", int(a.numbers.size()));
}

void dumpPoints(const gf::Mesh& m) {
  // Only positive values enter the range, and the largest is printed first: -1, 0.5 and 2 give [2
  // .. 0.5]. Without a positive value the two starting numbers are printed as they stand.
  float largest = -2.2e33f, smallest = 1.0f;
  bool anyPositive = false;
  const size_t n = m.points.size() / 3;
  for (size_t i = 0; i < n; ++i) {
    const float v = i < m.values.size() ? m.values[i] : 0.0f;
    jobPrintf(" %4d ) [ %9.4f %9.4f %9.4f ] %12.5g \n", int(i + 1), double(m.points[3 * i]),
              double(m.points[3 * i + 1]), double(m.points[3 * i + 2]), double(v));
    if (v > 0) {
      if (!anyPositive) {
        largest = smallest = v;
        anyPositive = true;
      }
      largest = std::max(largest, v);
      smallest = std::min(smallest, v);
    }
  }
  jobPrintf("range : [ %12.5g .. %12.5g ]\n", double(largest), double(smallest));
}

}  // namespace

int writeSurface(GraphicsRun& run, const GraphRequest& r, int term, const GraphObject& s) {
  gf::SurfaceFile f;
  titleOf(run, r, f.pcForm, f.title);
  f.atoms = atomsOf(moleculeOf(run, r, term));
  // Normals are negated unless the term's property is kPropVdw. A term index out of range counts
  // as some other property, so the normals are negated then too.
  const bool keepNormals =
      term >= 0 && term < r.termCount() && r.terms[size_t(term)].propertyCode == kPropVdw;
  f.mesh = meshOf(s, !keepNormals, true);
  if (run.settings.dumpVolume) {
    dumpFront("---- Begin Graphics Surface Dump\n", gf::headerWord(gf::Kind::Surface, f.pcForm), f.title,
              f.atoms);
    jobPrintf("nmesh : %4d\n", int(f.mesh.indices.size()));
    jobPrintf("points: %4d\n", int(f.mesh.points.size() / 3));
    dumpPoints(f.mesh);
  }
  return writePieces(inDirectory(run, r.resultName), gf::encodeSurface(f), [](const gf::Piece& p) {
    if (const char* m = frontMessage(p)) return m;
    if (p.field == gf::Field::PointCount) return "Unable to write the number of points\n";
    return "Unable to write point values\n";
  });
}

int writeSurfacePair(GraphicsRun& run, const GraphRequest& r, int term, const GraphObject* pos,
                     const GraphObject* neg) {
  gf::SurfacePairFile f;
  titleOf(run, r, f.pcForm, f.title);
  f.atoms = atomsOf(moleculeOf(run, r, term));
  // Either object may be null, and its mesh then stays empty. The positive mesh gets negated
  // normals while the negative one keeps its own, so the two flags must not be swapped or made
  // equal.
  if (pos) f.positive = meshOf(*pos, true, false);
  if (neg) f.negative = meshOf(*neg, false, false);
  if (run.settings.dumpVolume) {
    dumpFront("---- Begin Graphics Surface Dump\n", gf::headerWord(gf::Kind::SurfacePair, f.pcForm), f.title,
              f.atoms);
    jobPrintf("nmesh : %4d\n", int(f.positive.indices.size()));
    jobPrintf("points: %4d\n", int(f.positive.points.size() / 3));
    if (pos) {
      genericStdout("\n Positive Mesh\n");
      // The meshes for the file are built without values, so the dump builds the positive one a
      // second time with them. The copy is used for printing only.
      gf::Mesh withValues = meshOf(*pos, true, true);
      dumpPoints(withValues);
    }
  }
  return writePieces(inDirectory(run, r.resultName), gf::encodeSurfacePair(f), [](const gf::Piece& p) {
    if (const char* m = frontMessage(p)) return m;
    return p.part == 0 ? "Unable to write the # points\n" : "Unable to write # points\n";
  });
}

int writeVolume(GraphicsRun& run, const GraphRequest& r, int term) {
  const GraphObject* g = r.result;
  // The form and step checks come before anything is opened for writing, so a refused grid leaves
  // an earlier result file in place.
  if (!g || g->form != kRegularGrid) {
    genericStdout("Unable to write grid values\n");
    return 11;
  }
  if (g->xStep != g->yStep || g->xStep != g->zStep) {
    // The volume layout carries one step for all three axes.
    jobPrintf("Unable to write a volume with unequal steps (%g %g %g)\n", double(g->xStep), double(g->yStep),
              double(g->zStep));
    return 11;
  }
  gf::VolumeFile f;
  titleOf(run, r, f.pcForm, f.title);
  f.atoms = atomsOf(moleculeOf(run, r, term));
  f.nx = g->nx;
  f.ny = g->ny;
  f.nz = g->nz;
  f.origin[0] = toAngstrom(g->xMin);
  f.origin[1] = toAngstrom(g->yMin);
  f.origin[2] = toAngstrom(g->zMin);
  f.step = toAngstrom(g->xStep);
  // Each count is widened before multiplying: 2000 x 2000 x 2000 points are 8e9, more than 32 bits
  // can hold.
  const size_t n = size_t(g->nx) * size_t(g->ny) * size_t(g->nz);
  f.values.resize(n, 0.0f);
  // Values are limited from above only: with a cutoff of 5, a 7 becomes 5 while -7 stays. Points
  // for which the object has no value keep the 0 from the resize.
  for (size_t i = 0; i < n && i < g->values.size(); ++i) {
    const float v = g->values[i];
    f.values[i] = v > r.cutoff ? r.cutoff : v;  // NaN compares false and is kept
  }
  if (run.settings.dumpVolume) {
    dumpFront("---- Begin Graphics Dump\n", gf::headerWord(gf::Kind::Volume, f.pcForm), f.title, f.atoms);
    jobPrintf("size  : %d x %d x %d = %d\n", f.nx, f.ny, f.nz, int(n));
    jobPrintf("grid  : %12.8f \n", double(f.step));
    jobPrintf("origin: %12.8f %12.8f %12.8f\n", double(f.origin[0]), double(f.origin[1]),
              double(f.origin[2]));
    // The index i runs on through all three loops, so values are taken with x fastest, then y,
    // then z. For nx = 8 a row shows six values, then a continuation line labelled 7 with the
    // other two.
    size_t i = 0;
    for (int k = 0; k < f.nz; ++k)
      for (int j = 0; j < f.ny; ++j) {
        jobPrintf("\n [ %4d %4d %4d ]", 1, j + 1, k + 1);
        for (int a = 0; a < f.nx; ++a, ++i) {
          if (a > 0 && a % 6 == 0) jobPrintf("\n [ %4s %4s %4d ]", "...", "...", a + 1);
          const double v = double(f.values[i]);
          char eng[48];
          // Squaring tests the size without regard to sign: values closer to zero than 1e-6 are
          // printed as 0.
          qv::text::sprintEng(eng, 3, v * v < 1e-12 ? 0.0 : v);
          jobPrintf("%16s ", eng);
        }
      }
    genericStdout("\n");
  }
  return writePieces(inDirectory(run, r.resultName), gf::encodeVolume(f), [](const gf::Piece& p) {
    if (const char* m = frontMessage(p)) return m;
    switch (p.field) {
      case gf::Field::CountX: return "Unable to write # x-pts\n";
      case gf::Field::CountY: return "Unable to write # y-pts\n";
      case gf::Field::CountZ: return "Unable to write # z-pts\n";
      case gf::Field::MinimumX: return "Unable to write minimum x-coord\n";
      case gf::Field::MinimumY: return "Unable to write minimum y-coord\n";
      case gf::Field::MinimumZ: return "Unable to write minimum z-coord\n";
      case gf::Field::Step: return "Unable to write grid resolution\n";
      default: return "Unable to write grid values\n";
    }
  });
}

// This layout carries minimum, maximum, step and count for each axis, so grids with unequal steps,
// which writeVolume refuses, can be written here. Only the lengths are converted; the values go
// out in the object's own units.
int writeGrid(GraphicsRun& run, const GraphRequest& r, const GraphObject& g) {
  gf::GridFile f;
  const float mins[3] = {g.xMin, g.yMin, g.zMin}, maxs[3] = {g.xMax, g.yMax, g.zMax},
              steps[3] = {g.xStep, g.yStep, g.zStep};
  const int32_t counts[3] = {g.nx, g.ny, g.nz};
  for (int a = 0; a < 3; ++a) {
    f.minimum[a] = toAngstrom(mins[a]);
    f.maximum[a] = toAngstrom(maxs[a]);
    f.step[a] = toAngstrom(steps[a]);
    f.count[a] = counts[a];
  }
  f.integerValues = g.valueType != kFloatValues;
  f.values = g.values;
  f.intValues = g.intValues;
  // The one flag chooses both the encoding and the wording of the messages, which is why the
  // lambda captures it.
  const bool text = r.has(REQ_ASCII);
  return writePieces(inDirectory(run, r.gridFileName), gf::encodeGrid(f, text), [text](const gf::Piece& p) {
    if (p.field == gf::Field::GridHeader) return "Unable to write grid header\n";
    return text ? "Unable to write gridpoint\n" : "Unable to write grid points\n";
  });
}

// Coordinates missing from the object are filled in as 0, so x, y and z each have pointCount
// entries. The values are handed on as they are, without such padding.
int writePointList(GraphicsRun& run, const GraphRequest& r, const GraphObject& o) {
  gf::PointListFile f;
  const size_t n = size_t(std::max(o.pointCount, 0));
  f.x.resize(n);
  f.y.resize(n);
  f.z.resize(n);
  for (size_t i = 0; i < n; ++i) {
    f.x[i] = i < o.x.size() ? toAngstrom(o.x[i]) : 0.0f;
    f.y[i] = i < o.y.size() ? toAngstrom(o.y[i]) : 0.0f;
    f.z[i] = i < o.z.size() ? toAngstrom(o.z[i]) : 0.0f;
  }
  f.integerValues = o.valueType != kFloatValues;
  f.values = o.values;
  f.intValues = o.intValues;
  const bool text = r.has(REQ_ASCII);
  return writePieces(inDirectory(run, r.surfaceFileName), gf::encodePointList(f, text),
                     [text](const gf::Piece& p) {
                       switch (p.field) {
                         case gf::Field::PointCount:
                           return text ? "Unable to write # points\n" : "Unable to write # pts\n";
                         case gf::Field::ListPoints: return "Unable to write list-point\n";
                         case gf::Field::PointsX: return "Unable to write x points\n";
                         case gf::Field::PointsY: return "Unable to write y points\n";
                         case gf::Field::PointsZ: return "Unable to write z points\n";
                         default: return "Unable to write grid points\n";
                       }
                     });
}

// Wraps the bytes as a single piece to get the one-step replacement of writePieces. An empty
// string leaves an empty file, not a missing one.
int replaceFile(const std::string& path, const std::string& bytes) {
  gf::Pieces p{{gf::Field::None, 0, bytes}};
  return writePieces(path, p, [](const gf::Piece&) { return "Unable to write file\n"; });
}

// Gives false for a file that cannot be opened, a symbolic link, anything but a regular file, and
// a file over maxBytes; tooLarge, when passed, singles out the last case. In these cases `out`
// keeps its former content.
bool readWholeFile(const std::string& path, std::string& out, uint64_t maxBytes, bool* tooLarge) {
  if (tooLarge) *tooLarge = false;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Type and size are asked of the open descriptor and not of the path, so they belong to the very
  // file that is read even if the name is replaced in the meantime.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  // The size is tested before `out` is resized, so no memory is taken for a file over the limit.
  if (uint64_t(st.st_size) > maxBytes) {
    if (tooLarge) *tooLarge = true;
    close(fd);
    return false;
  }
  out.clear();
  out.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t k = read(fd, out.data() + got, out.size() - got);
    // A signal can interrupt read before any byte has arrived; the same read is then repeated. A
    // return of 0 before the buffer is full means the file has become shorter since fstat, and the
    // resize below drops the unfilled rest.
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    got += size_t(k);
  }
  out.resize(got);
  close(fd);
  return true;
}

namespace {

// The file name and form of "word=name", "word=name_form" or "word=name(form)".
int fileOption(const std::string& option, std::string& name, std::string& form, int& words) {
  const size_t eq = option.find('=');
  if (eq == std::string::npos) return 17;
  ObjectRef ref;
  if (parseObjectRef(nullptr, option.substr(eq + 1), ref, false) != 0) return 17;
  // The word count tells a missing form from a given one: "word=box" gives 1 and an empty form,
  // "word=box(ascii)" gives 2 and "ascii".
  words = ref.kind == 2 ? 2 : 1;
  name = ref.first;
  form = ref.kind == 2 ? ref.second : "";
  return 0;
}

// Allows 64 bytes of text for a point and 4096 on top: 1000 points give 68096 bytes. This bounds
// the read alone; the point limit itself is passed to the decoder separately.
uint64_t maxTextBytes(uint64_t maxPoints) { return maxPoints * 64 + 4096; }

}  // namespace

int readVolumeFile(GraphicsRun& run, const std::string& label, const std::string& option) {
  std::string name, form;
  int words = 0;
  if (label.empty() || fileOption(option, name, form, words) != 0) return 17;
  // Without a form the file is read as binary. A form other than these two is refused, not treated
  // as the default.
  if (words == 2 && form != "binary" && form != "ascii") return 17;
  if (!isPlainFileName(name)) {
    jobPrintf("   '%s' is not a plain file name of the job directory\n", name.c_str());
    return 17;
  }
  const bool text = form == "ascii";
  std::string bytes;
  bool tooLarge = false;
  // A binary file may have four bytes for each permitted point and 48 more, so 1000 points allow
  // 4048 bytes.
  const uint64_t limit = text ? maxTextBytes(run.maxGridPoints) : 48 + 4 * run.maxGridPoints;
  if (!readWholeFile(inDirectory(run, name), bytes, limit, &tooLarge)) {
    if (tooLarge) {
      jobPrintf(" Too many grid points required in '%s'.  The job's memory limit allows %llu points.\n",
                name.c_str(), static_cast<unsigned long long>(run.maxGridPoints));
      return 2;
    }
    return 17;
  }
  gf::GridFile g;
  gf::ReadLimits lim;
  lim.maxPoints = run.maxGridPoints;
  const gf::ReadResult rr = gf::decodeGrid(bytes, text, g, lim);
  if (!rr) {
    jobPrintf("   Grid file '%s' refused: %s (%s)\n", name.c_str(), gf::errorName(rr.error),
              gf::fieldName(rr.field));
    if (rr.error == gf::ReadError::TooLarge) {
      jobPrintf(" Too many grid points required.  The job's memory limit allows %llu points.\n",
                static_cast<unsigned long long>(run.maxGridPoints));
      return 2;
    }
    // The order of these tests decides the code. A binary file that ends within the header gives 6
    // and other header errors give 17, but a bad box, though found in the header, falls through to
    // 7 together with errors in later fields.
    if (rr.field == gf::Field::GridHeader && rr.error == gf::ReadError::Short && !text) return 6;
    if (rr.field == gf::Field::GridHeader && rr.error != gf::ReadError::BadBox) return 17;
    return 7;
  }
  // The object is created only after decoding has succeeded, so a refused file leaves no
  // half-filled entry in run.objects.
  GraphObject* o = run.objects.create();
  o->label = label;
  o->form = kRegularGrid;
  o->valueType = kFloatValues;
  o->nx = g.count[0];
  o->ny = g.count[1];
  o->nz = g.count[2];
  o->pointCount = o->madeCount = o->nx * o->ny * o->nz;
  // Undoes the conversion of writeGrid: files hold Ångström, objects hold bohr. The grid values
  // themselves are not converted.
  auto bohr = [](float a) { return static_cast<float>(double(a) * kAngstromToBohr); };
  o->xMin = bohr(g.minimum[0]);
  o->xMax = bohr(g.maximum[0]);
  o->xStep = bohr(g.step[0]);
  o->yMin = bohr(g.minimum[1]);
  o->yMax = bohr(g.maximum[1]);
  o->yStep = bohr(g.step[1]);
  o->zMin = bohr(g.minimum[2]);
  o->zMax = bohr(g.maximum[2]);
  o->zStep = bohr(g.step[2]);
  o->values = std::move(g.values);
  // Has to come last, when the box, the steps and the counts of the object are set.
  makeGridPoints(*o, false);
  return 0;
}

// The file read here is a list of points, and the new object is a kPointSet, not a regular grid.
// `out` is set only on success; after an error the caller still has its old pointer.
int readGridFile(GraphicsRun& run, const std::string& option, GraphObject*& out) {
  if (option.empty()) return 17;
  const size_t eq = option.find('=');
  if (eq == std::string::npos) {
    jobPrintf("   Exepected '=' in command line '%s'\n", option.c_str());
    return 17;
  }
  const std::string after = option.substr(eq + 1);
  ObjectRef ref;
  if (parseObjectRef(nullptr, after, ref, false) != 0) {
    jobPrintf("   Unable to read density matrix.  (%s)'\n", after.c_str());
    return 17;
  }
  const int words = ref.kind == 2 ? 2 : 1;
  // The form is lowered first, so "ASCII" is accepted as well; the message below quotes the
  // spelling as given.
  std::string form = words == 2 ? toLower(ref.second) : "binary";
  if (form != "binary" && form != "ascii") {
    jobPrintf("   Unknown file format '%s'\n", ref.second.c_str());
    return 17;
  }
  if (!isPlainFileName(ref.first)) {
    jobPrintf("   '%s' is not a plain file name of the job directory\n", ref.first.c_str());
    return 17;
  }
  const bool text = form == "ascii";
  std::string bytes;
  bool tooLarge = false;
  if (!readWholeFile(inDirectory(run, ref.first), bytes, maxTextBytes(run.maxGridPoints), &tooLarge)) {
    if (tooLarge) {
      jobPrintf("   Point list '%s' is larger than the job's memory limit allows\n", ref.first.c_str());
      return 2;
    }
    jobPrintf("   Unable to open file '%s'\n", ref.first.c_str());
    return 17;
  }
  gf::PointListFile p;
  gf::ReadLimits lim;
  lim.maxPoints = run.maxGridPoints;
  const gf::ReadResult rr = gf::decodePointList(bytes, text, p, lim);
  if (!rr) {
    // Trouble with the point count is kept apart from trouble with the points: too many give 2,
    // other count errors 6 for binary and 17 for text. What goes wrong after the count gives 7.
    if (rr.field == gf::Field::PointCount) {
      if (rr.error == gf::ReadError::TooLarge) {
        jobPrintf("   Unable to allocate space for grid.\n");
        jobPrintf(" Too many points required.  The job's memory limit allows %llu points.\n",
                  static_cast<unsigned long long>(run.maxGridPoints));
        return 2;
      }
      if (!text) {
        genericStdout("   Unable to allocate space for grid.\n");
        return 6;
      }
      genericStdout("   Unable to read number of points.\n");
      return 17;
    }
    if (text && rr.line >= 0) {
      const auto lines = splitLinesKeep(bytes);
      // The reported line is one behind the index into the split text, so 4 quotes lines[5]. If
      // the file ends before that line, empty quotes are printed.
      const size_t at = size_t(rr.line) + 1;
      jobPrintf("   Unable to read x,y,z from line %d '%s'\n", rr.line,
                at < lines.size() ? lines[at].c_str() : "");
    } else {
      jobPrintf("   Point list '%s' refused: %s (%s)\n", ref.first.c_str(), gf::errorName(rr.error),
                gf::fieldName(rr.field));
    }
    return 7;
  }
  GraphObject* o = run.objects.create();
  o->form = kPointSet;
  o->valueType = kFloatValues;
  o->pointCount = o->madeCount = int32_t(p.x.size());
  const size_t n = p.x.size();
  auto bohr = [](float a) { return static_cast<float>(double(a) * kAngstromToBohr); };
  o->x.resize(n);
  o->y.resize(n);
  o->z.resize(n);
  for (size_t i = 0; i < n; ++i) {
    o->x[i] = bohr(p.x[i]);
    o->y[i] = bohr(p.y[i]);
    o->z[i] = bohr(p.z[i]);
  }
  // Only the positions are taken over from the file. Values and normals are set to 0 and sized to
  // the points, so the arrays agree with pointCount.
  o->values.assign(n, 0.0f);
  o->normalX.assign(n, 0.0f);
  o->normalY.assign(n, 0.0f);
  o->normalZ.assign(n, 0.0f);
  out = o;
  return 0;
}

}  // namespace qv::graphics

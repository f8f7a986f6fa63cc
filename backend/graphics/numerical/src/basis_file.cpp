// Reader of the numerical basis file: little-endian element blocks, each followed by a trailer
// (Z, begin, end) so that the file is walked from its end. Decoded byte by byte, so the host's
// byte order does not matter.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "qv/graphics/numerical/basis.h"

namespace qv::graphics::numerical {

namespace {

// The separate declaration carries the printf attribute, so the compiler checks every argument
// list against its format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // vsnprintf cuts longer text to 511 characters plus the terminator, so a long path shortens a
  // message and cannot overrun the buffer.
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// The log is optional: with a null pointer the warnings are dropped and reading goes on the same
// way.
void append(std::string* log, const std::string& text) {
  if (log != nullptr) *log += text;
}

// A cursor over the file image; a read past the end throws with the given message.
class Cursor {
 public:
  // Only a reference is kept, so the image must outlive the cursor.
  explicit Cursor(const std::vector<unsigned char>& image) : image_(image) {}
  void seek(long long offset, const char* what) {
    // An offset equal to the image size is accepted; the next read there throws.
    if (offset < 0 || offset > static_cast<long long>(image_.size())) throw NumericalFailure(what);
    pos_ = static_cast<std::size_t>(offset);
  }
  std::size_t position() const { return pos_; }
  uint64_t word(int bytes, const std::string& what) {
    // The test comes before any byte is taken, so a failed read leaves the position where it was.
    if (pos_ + static_cast<std::size_t>(bytes) > image_.size()) throw NumericalFailure(what);
    uint64_t v = 0;
    // Byte i supplies bits 8i and up: 2C 01 00 00 gives 0x12C = 300.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(image_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(bytes);
    return v;
  }
  int32_t int32(const std::string& what) {
    const auto v = static_cast<uint32_t>(word(4, what));
    int32_t out;
    // Copying the bits keeps negative values intact without a cast between unrelated types.
    std::memcpy(&out, &v, 4);
    return out;
  }
  double float64(const std::string& what) {
    const uint64_t v = word(8, what);
    double out;
    std::memcpy(&out, &v, 8);
    return out;
  }
  std::string name(const std::string& what) {
    if (pos_ + 16 > image_.size()) throw NumericalFailure(what);
    std::string s;
    // The field is 16 bytes wide whatever the name's length: at most 15 characters are taken,
    // stopping at the first zero byte, and the cursor then skips the whole field.
    for (int i = 0; i < 15 && image_[pos_ + i] != 0; ++i) s += static_cast<char>(image_[pos_ + i]);
    pos_ += 16;
    return s;
  }

 private:
  const std::vector<unsigned char>& image_;
  std::size_t pos_ = 0;
};

// The two offsets are kept as the doubles found in the file; offsetOf checks them before they are
// used as positions.
struct Trailer {
  double Z = 0, begin = 0, end = 0;
};

Trailer readTrailer(Cursor& c, const char* what) {
  Trailer t;
  t.Z = c.float64(what);
  t.begin = c.float64(what);
  t.end = c.float64(what);
  return t;
}

// Offsets are doubles holding integers; anything else cannot address the file.
long long offsetOf(double v, const char* what) {
  // The limit 9e15 lies just under 2^53, so accepted values are exact integers and fit a long
  // long. The finiteness test also turns away NaN.
  if (!std::isfinite(v) || v < 0 || v > 9e15 || v != std::floor(v)) throw NumericalFailure(what);
  return static_cast<long long>(v);
}

// Fills one element from the cursor's position. On entry e must already hold Z, functionCount as
// the upper limit, and a functions vector of that size; k only serves the messages. The function
// sets u but not uD2, which evaluateBlock in points.cpp also reads.
void readBlock(Cursor& c, int k, ElementBasis& e, long long length, std::string* log) {
  const std::string shortRead = format("short block for Z=%d in basis file", static_cast<int>(e.Z));
  const std::size_t start = c.position();
  e.name = c.name(shortRead);
  const double blockZ = c.float64(shortRead);
  // A differing nuclear charge is only logged; the block is still used.
  if (std::fabs(blockZ - e.Z) > 1e-14)
    append(log, format("bas%2d: ifile=%d but Z=%5.1f!\n", k, static_cast<int>(e.Z), blockZ));
  e.atomEnergy = c.float64(shortRead);
  e.invLogStep = c.float64(shortRead);
  e.gridParam = c.float64(shortRead);
  const int32_t n = c.int32(shortRead);
  if (n > kMaxRadialPoints) throw NumericalFailure("n300 in read_basis() > 300");
  // At least two radii are needed to form one interval and its reciprocal spacing.
  if (n < 2) throw NumericalFailure(format("%d radial points for %s in read_basis", n, e.name.c_str()));
  // Written as a negated comparison so that NaN is refused along with zero and negative steps.
  if (!(e.invLogStep > 0)) throw NumericalFailure(format("grid step of %s in read_basis", e.name.c_str()));
  e.pointCount = n;
  // One allocation holds both parts of the knot table: n = 3 gives 5 slots, radii in 0..2 and
  // reciprocals in 3 and 4.
  e.radii.assign(2 * static_cast<std::size_t>(n) - 1, 0.0);
  for (int i = 0; i < n; ++i) e.radii[i] = c.float64(shortRead);
  for (int i = 0; i + 1 < n; ++i) {
    // Strictly increasing radii keep the division below away from zero, and the negated tests
    // catch NaN too. The last radius needs no sign test of its own, being larger than a positive
    // one.
    if (!(e.radii[i + 1] > e.radii[i]) || !(e.radii[i] > 0))
      throw NumericalFailure(format("radii of %s are not positive and increasing", e.name.c_str()));
    e.radii[n + i] = 1 / (e.radii[i + 1] - e.radii[i]);
  }
  int read = 0;
  double occupationSum = 0;
  // Functions come in groups: a count, one column of n doubles, the functions, then a flag that
  // says whether another group follows. The first group is the minimal basis and is treated
  // differently below.
  for (bool first = true;; first = false) {
    const int32_t count = c.int32(shortRead);
    if (count < 0 || read + count > e.functionCount)
      throw NumericalFailure(format(" %d orbitals to be read for %s but B[%d].ndim=%d!\n", count,
                                    e.name.c_str(), k, e.functionCount));
    std::vector<double> radial(static_cast<std::size_t>(n));
    // The column is read for every group to keep the cursor aligned, but only the first group's is
    // kept.
    for (int i = 0; i < n; ++i) radial[i] = c.float64(shortRead);
    if (first) e.atomPotential = radial;
    for (int f = 0; f < count; ++f) {
      RadialFunction& r = e.functions[static_cast<std::size_t>(read + f)];
      r.n = c.int32(shortRead);
      r.l = c.int32(shortRead);
      r.occupation = c.float64(shortRead);
      r.energy = c.float64(shortRead);
      r.u.assign(static_cast<std::size_t>(n), 0.0);
      for (int i = 0; i < n; ++i) r.u[i] = c.float64(shortRead);
      if (r.l < 0) throw NumericalFailure(format("angular momentum %d in %s", r.l, e.name.c_str()));
      if (first) {
        if (!(r.occupation > 0)) throw NumericalFailure("occ for minimal basis function");
        occupationSum += r.occupation;
        r.state = kInBasis;
      } else if (std::fabs(occupationSum - e.Z) < 1e-14) {
        r.occupation = 0;
      } else {
        append(log,
               format(" sum of occ's = %d but B[%d].Z=%5.1f\n", static_cast<int>(occupationSum), k, e.Z));
      }
    }
    const int32_t more = c.int32(shortRead);
    read += count;
    if (more == 0) break;
  }
  // The length includes the trailer, so a block read exactly leaves 24 bytes: of 1000 bytes, 976
  // are consumed. Any other remainder is logged as the difference from 24 and does not stop the
  // reading.
  const long long countdown = length - static_cast<long long>(c.position() - start);
  if (countdown != 24)
    append(log, format(" bas%2d, %s Z=%5.1f, countdown=%8lld\n", k, e.name.c_str(), e.Z, countdown - 24));
  // Too few functions is a warning, not a failure: the vector and the count both shrink to what
  // was read, so they stay in step.
  if (read < e.functionCount) {
    append(log, format("\n Warning:  less than B[%d].ndim= %d orbitals read in!\n!\n", k, e.functionCount));
    e.functions.resize(static_cast<std::size_t>(read));
  }
  e.functionCount = read;
}

}  // namespace

// An empty result means the variable is not set; stateOf in engines.cpp tests for that.
std::string basisFilePath() {
  const char* root = std::getenv("QUOR_DFT");
  if (root == nullptr) return {};
  return std::string(root) + "/qv_dft_basis/frz/BASIS" + ".99au";
}

// Works in two passes: the trailers are walked from the end to find each element's block, then the
// blocks are read in the order of elements. The elements must arrive with Z set.
void readBasisImage(const std::vector<unsigned char>& image, std::vector<ElementBasis>& elements,
                    std::string* log) {
  const std::size_t count = elements.size();
  // A begin of -1 marks an element whose block has not been found yet.
  std::vector<long long> begin(count, -1), length(count, 0);
  Cursor c(image);
  if (image.size() < 24) throw NumericalFailure("in seeking end");
  c.seek(static_cast<long long>(image.size()) - 24, "in seeking end");
  Trailer t = readTrailer(c, "read 1 in read_basis");
  std::size_t found = 0;
  for (;;) {
    for (std::size_t k = 0; k < count; ++k) {
      // Elements already found are skipped, so of several blocks with the same Z the one nearest
      // the end of the file is used.
      if (begin[k] >= 0 || std::fabs(t.Z - elements[k].Z) >= 1e-14) continue;
      begin[k] = offsetOf(t.begin, "in seeking offset");
      length[k] = offsetOf(t.end, "in seeking offset") - begin[k];
      if (length[k] < 24) throw NumericalFailure("in seeking offset");
      ++found;
      break;
    }
    if (found == count) break;
    const long long b = offsetOf(t.begin, "in seeking offset");
    // A block starting below byte 24 has no room for a trailer before it, so the walk is over with
    // elements still missing.
    if (b < 24) {
      append(log, format(" ibas=%d < Nbas=%d\n", static_cast<int>(found), static_cast<int>(count)));
      throw NumericalFailure("check basis sets");
    }
    // The cursor now stands at the end of the trailer just read. The next trailer must end before
    // that point, so every step moves down and the loop ends even on bad offsets. From 1000, a
    // begin of 500 seeks to 476, and 476 + 24 = 500 passes.
    const std::size_t before = c.position();
    c.seek(b - 24, "in seeking offset");
    if (c.position() + 24 >= before) throw NumericalFailure("in seeking offset");  // must walk backwards
    t = readTrailer(c, "read 2 in read_basis");
  }
  for (std::size_t k = 0; k < count; ++k) {
    c.seek(begin[k], "in seeking begin byte");
    readBlock(c, static_cast<int>(k), elements[k], length[k], log);
  }
}

void readBasisFile(const std::string& path, std::vector<ElementBasis>& elements, std::string* log) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw NumericalFailure(format("cannot open %s to %s", path.c_str(), "read"));
  std::vector<unsigned char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  readBasisImage(image, elements, log);
}

}  // namespace qv::graphics::numerical

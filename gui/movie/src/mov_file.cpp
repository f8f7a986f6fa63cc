// QuickTime atoms: big-endian sizes and types, nested. What we write is the classic layout:
// mdat first, then moov with one trak (tkhd, mdia: mdhd, hdlr, minf: vmhd, hdlr, dinf, stbl).
#include "qv/movie/mov_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace qv::movie {

namespace {

// Packs a four-letter atom type into the number its big-endian bytes form: "jpeg" becomes
// 0x6A706567. The array of five holds the four letters and the closing zero, so a literal of
// another length does not compile. The uint8_t casts keep a negative char from filling the upper
// bits with ones.
constexpr uint32_t tag(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Collects a file's bytes in memory, high byte first. It only appends, except that atom() goes
// back to fill in a size once the content is known.
class Bytes {
 public:
  void u8(uint32_t v) { b_.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) { u8(v >> 8), u8(v); }
  void u32(uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); }
  void zeros(size_t n) { b_.insert(b_.end(), n, 0); }
  void matrix() {  // identity, 16.16 and 2.30
    const uint32_t m[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint32_t v : m) u32(v);
  }
  // A length byte, then the characters. A width other than 0 is the whole field with its length
  // byte, so "Photo - JPEG" at width 32 takes 1 + 12 bytes and 19 zeros. The string must be
  // shorter than the width, or the unsigned subtraction wraps; width 0 means no padding.
  void pascal(const std::string& s, size_t width) {
    u8(static_cast<uint32_t>(s.size()));
    b_.insert(b_.end(), s.begin(), s.end());
    if (width) zeros(width - 1 - s.size());
  }
  // An atom around what fill writes.
  void atom(uint32_t type, const std::function<void(Bytes&)>& fill) {
    // Kept as an index, not a pointer, because fill appends and may move the vector's storage.
    const size_t at = b_.size();
    u32(0), u32(type);
    fill(*this);
    // The size counts the atom's own 8-byte header: an "alis" holding one u32 comes to 12. Nested
    // atoms are finished before this line, so the outer size takes them in.
    const uint32_t size = static_cast<uint32_t>(b_.size() - at);
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
  }
  const std::vector<uint8_t>& data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

// Returns 0 or an errno value. A short write goes on from where it stopped, and a write
// interrupted by a signal is tried again.
int writeAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = ::write(fd, c, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    c += w, n -= static_cast<size_t>(w);
  }
  return 0;
}

// Describes all samples as one chunk that starts at firstOffset, so they must lie there back to
// back and in the order of the vector.
std::vector<uint8_t> moovAtom(const std::vector<SampleRef>& samples, int width, int height, uint32_t firstOffset) {
  uint32_t duration = 0;
  for (const SampleRef& s : samples) duration += s.duration;
  const uint32_t n = static_cast<uint32_t>(samples.size());
  Bytes b;
  b.atom(tag("moov"), [&](Bytes& m) {
    m.atom(tag("mvhd"), [&](Bytes& a) {
      // Version and flags, then creation and modification times, put the time scale at content
      // offset 12 and the duration at 16, where readMovie looks for the duration.
      a.u32(0), a.u32(0), a.u32(0), a.u32(kMovieTimeScale), a.u32(duration);
      // Normal rate as 16.16 and full volume as 8.8.
      a.u32(0x10000), a.u16(0x100), a.zeros(10), a.matrix();
      a.zeros(24), a.u32(2);  // preview, poster, selection and current times; next track id
    });
    m.atom(tag("trak"), [&](Bytes& t) {
      t.atom(tag("tkhd"), [&](Bytes& a) {
        // The flags enable the track and use it in movie, preview and poster. Its id is 1, which
        // is why mvhd gives 2 as the next.
        a.u32(0xF), a.u32(0), a.u32(0), a.u32(1), a.u32(0), a.u32(duration), a.zeros(8);
        a.u16(0), a.u16(0), a.u16(0), a.u16(0), a.matrix();
        // 16.16 again: a width of 160 is stored as 0x00A00000. Sizes up to 0xFFFF fit the upper
        // half.
        a.u32(static_cast<uint32_t>(width) << 16), a.u32(static_cast<uint32_t>(height) << 16);
      });
      t.atom(tag("mdia"), [&](Bytes& md) {
        md.atom(tag("mdhd"), [&](Bytes& a) {
          a.u32(0), a.u32(0), a.u32(0), a.u32(kMovieTimeScale), a.u32(duration), a.u16(0), a.u16(0);
        });
        md.atom(tag("hdlr"), [&](Bytes& a) {
          a.u32(0), a.u32(tag("mhlr")), a.u32(tag("vide")), a.zeros(12), a.pascal("Video Media Handler", 0);
        });
        md.atom(tag("minf"), [&](Bytes& mi) {
          mi.atom(tag("vmhd"), [&](Bytes& a) { a.u32(1), a.u16(0x40), a.zeros(6); });
          mi.atom(tag("hdlr"), [&](Bytes& a) {
            a.u32(0), a.u32(tag("dhlr")), a.u32(tag("alis")), a.zeros(12), a.pascal("Data Handler", 0);
          });
          mi.atom(tag("dinf"), [&](Bytes& d) {
            d.atom(tag("dref"), [&](Bytes& a) {
              a.u32(0), a.u32(1);
              a.atom(tag("alis"), [&](Bytes& e) { e.u32(1); });  // the data is in this file
            });
          });
          mi.atom(tag("stbl"), [&](Bytes& st) {
            st.atom(tag("stsd"), [&](Bytes& a) {
              a.u32(0), a.u32(1);
              a.atom(tag("jpeg"), [&](Bytes& e) {
                // The 24 bytes written here and the entry's 8-byte header put width at entry
                // offset 32 and height at 34; readMovie counts on both. The 1 after the zeros
                // picks the only dref entry.
                e.zeros(6), e.u16(1), e.u16(0), e.u16(0), e.u32(0), e.u32(0), e.u32(768);
                e.u16(static_cast<uint32_t>(width)), e.u16(static_cast<uint32_t>(height));
                e.u32(72u << 16), e.u32(72u << 16), e.u32(0), e.u16(1), e.pascal("Photo - JPEG", 32);
                e.u16(24), e.u16(0xFFFF);
              });
            });
            // One run gives all n samples kFrameDuration, while the header durations are summed
            // from the samples. The two agree as long as each SampleRef carries kFrameDuration.
            st.atom(tag("stts"), [&](Bytes& a) { a.u32(0), a.u32(1), a.u32(n), a.u32(kFrameDuration); });
            // From chunk 1 on, each chunk holds n samples; with the single stco offset below, that
            // is the whole movie.
            st.atom(tag("stsc"), [&](Bytes& a) { a.u32(0), a.u32(1), a.u32(1), a.u32(n), a.u32(1); });
            // A common size of 0 says that a table with one size per sample follows.
            st.atom(tag("stsz"), [&](Bytes& a) {
              a.u32(0), a.u32(0), a.u32(n);
              for (const SampleRef& s : samples) a.u32(s.size);
            });
            st.atom(tag("stco"), [&](Bytes& a) { a.u32(0), a.u32(1), a.u32(firstOffset); });
          });
        });
      });
    });
  });
  return b.data();
}

}  // namespace

// Returns 0 or an errno value. The movie is built under a temporary name beside its target and
// renamed when complete, so an earlier movie at path stays whole if anything fails. The spool is
// only read.
int writeJpegMovie(const std::string& path, const std::string& spoolPath, const std::vector<SampleRef>& samples,
                   int width, int height) {
  // Sample descriptions hold width and height in 16 bits.
  if (samples.empty() || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return EINVAL;
  uint64_t total = 0;
  for (const SampleRef& s : samples) total += s.size;
  if (total + 8 > 0xFFFFFFFFull) return EFBIG;  // 32-bit chunk offsets and atom sizes
  const int in = ::open(spoolPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const std::string tmp = path + ".partial";
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    // Saved first, since close may change errno.
    const int e = errno;
    ::close(in);
    return e;
  }
  int err = 0;
  uint8_t head[8];
  const uint32_t mdatSize = static_cast<uint32_t>(total + 8);
  for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(mdatSize >> (24 - 8 * i));
  head[4] = 'm', head[5] = 'd', head[6] = 'a', head[7] = 't';
  err = writeAll(out, head, 8);
  std::vector<char> buf;
  // Samples go out in list order with no gaps, wherever they lay in the spool; the single chunk in
  // moovAtom depends on it.
  for (size_t i = 0; i < samples.size() && !err; ++i) {
    buf.resize(samples[i].size);
    const ssize_t r = ::pread(in, buf.data(), buf.size(), static_cast<off_t>(samples[i].offset));
    // A short read means the spool holds less than the sample list says, and no errno is set for
    // that, so it becomes EIO.
    if (r != static_cast<ssize_t>(buf.size())) err = r < 0 ? errno : EIO;
    else err = writeAll(out, buf.data(), buf.size());
  }
  if (!err) {
    // The first sample follows the 8-byte mdat header, hence offset 8.
    const std::vector<uint8_t> moov = moovAtom(samples, width, height, 8);
    err = writeAll(out, moov.data(), moov.size());
  }
  // Flushed before the rename, so that the final name does not come to stand for data that never
  // reached the disk.
  if (!err && ::fsync(out) != 0) err = errno;
  // Closing can report a late write failure; it counts unless an earlier error is already held.
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  if (!err && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err) ::unlink(tmp.c_str());
  return err;
}

namespace {

// Bounds-checked big-endian reads: a number that would run past the end reads as 0, so callers
// check the values, not each access.
struct Reader {
  const std::vector<uint8_t>& d;
  uint32_t u32(size_t at) const {
    if (at + 4 > d.size()) return 0;
    return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | d[at + 3];
  }
  uint32_t u16(size_t at) const { return at + 2 > d.size() ? 0 : (uint32_t(d[at]) << 8) | d[at + 1]; }
  // The first child atom of a type within [begin, end): its content range.
  bool find(size_t begin, size_t end, uint32_t type, size_t* cb, size_t* ce) const {
    size_t at = begin;
    while (at + 8 <= end) {
      const uint32_t size = u32(at);
      // A size below 8 could not cover its own header, and 0 would keep the loop in place. An atom
      // reaching past its parent ends the search too.
      if (size < 8 || at + size > end) return false;
      if (u32(at + 4) == type) {
        *cb = at + 8, *ce = at + size;
        return true;
      }
      at += size;
    }
    return false;
  }
};

}  // namespace

// Returns 0, or -1 with *info left as it was. The whole file is held in memory, and sample offsets
// are checked against its length.
int readMovie(const std::string& path, MovieInfo* info) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::vector<uint8_t> d;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) d.insert(d.end(), chunk, chunk + n);
  std::fclose(f);
  Reader r{d};
  size_t b, e, tb, te, mb, me, ib, ie, sb, se, x, y;
  if (!r.find(0, d.size(), tag("moov"), &b, &e)) return -1;
  MovieInfo out;
  if (r.find(b, e, tag("mvhd"), &x, &y)) out.duration = r.u32(x + 16);
  if (!r.find(b, e, tag("trak"), &tb, &te) || !r.find(tb, te, tag("mdia"), &mb, &me)) return -1;
  if (!r.find(mb, me, tag("mdhd"), &x, &y)) return -1;
  out.timeScale = r.u32(x + 12);
  if (!r.find(mb, me, tag("minf"), &ib, &ie) || !r.find(ib, ie, tag("stbl"), &sb, &se)) return -1;
  // The content starts with flags and an entry count, so the first entry is at x + 8 and its type
  // at x + 12.
  if (!r.find(sb, se, tag("stsd"), &x, &y) || r.u32(x + 4) < 1) return -1;
  out.codec = r.u32(x + 12);
  out.width = static_cast<int>(r.u16(x + 8 + 32));
  out.height = static_cast<int>(r.u16(x + 8 + 34));
  std::vector<uint32_t> sizes, durations, chunkOffsets;
  if (!r.find(sb, se, tag("stsz"), &x, &y)) return -1;
  const uint32_t fixed = r.u32(x + 4), count = r.u32(x + 8);
  // moovAtom's table takes 12 + 4n bytes, which allows a count up to n + 4. A count far beyond the
  // atom's length is refused before the loop below allocates for it.
  if (count > (y - x) / 4 + 1) return -1;
  for (uint32_t i = 0; i < count; ++i) sizes.push_back(fixed ? fixed : r.u32(x + 12 + 4 * size_t(i)));
  if (!r.find(sb, se, tag("stts"), &x, &y)) return -1;
  // Expands runs into one duration per sample: a run of 50 by 60 gives fifty 60s. Filling stops at
  // count, however long a run claims to be.
  for (uint32_t i = 0, entries = r.u32(x + 4); i < entries && x + 16 + 8 * size_t(i) <= y; ++i)
    for (uint32_t k = 0, c = r.u32(x + 8 + 8 * size_t(i)); k < c && durations.size() < count; ++k)
      durations.push_back(r.u32(x + 12 + 8 * size_t(i)));
  if (!r.find(sb, se, tag("stco"), &x, &y)) return -1;
  for (uint32_t i = 0, c = r.u32(x + 4); i < c && x + 12 + 4 * size_t(i) <= y; ++i)
    chunkOffsets.push_back(r.u32(x + 8 + 4 * size_t(i)));
  if (!r.find(sb, se, tag("stsc"), &x, &y)) return -1;
  // Samples per chunk, by runs of chunks.
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t i = 0, c = r.u32(x + 4); i < c && x + 20 + 12 * size_t(i) <= y; ++i)
    runs.emplace_back(r.u32(x + 8 + 12 * size_t(i)), r.u32(x + 12 + 12 * size_t(i)));
  size_t sample = 0;
  // Chunks are numbered from 1. The last run that starts at or before a chunk sets its sample
  // count, which relies on runs being in ascending order.
  for (size_t chunkNo = 1; chunkNo <= chunkOffsets.size() && sample < count; ++chunkNo) {
    uint32_t per = 0;
    for (const auto& [first, k] : runs)
      if (first <= chunkNo) per = k;
    // The file stores no offsets for single samples: each one starts where the one before it in
    // the chunk ends.
    uint64_t at = chunkOffsets[chunkNo - 1];
    for (uint32_t k = 0; k < per && sample < count; ++k, ++sample) {
      SampleRef s;
      s.offset = at;
      s.size = sizes[sample];
      s.duration = sample < durations.size() ? durations[sample] : 0;
      if (at + s.size > d.size()) return -1;
      at += s.size;
      out.samples.push_back(s);
    }
  }
  // The chunks held fewer samples than stsz lists.
  if (out.samples.size() != count) return -1;
  *info = std::move(out);
  return 0;
}

}  // namespace qv::movie

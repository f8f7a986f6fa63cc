// The reaction-template database file.
#include "qv/reactions/tsdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qv/reactions/fmem.h"

using qv::toolkit::C_atom;
using qv::toolkit::C_bond;
using qv::toolkit::C_createMolecule;
using qv::toolkit::C_mol;
using qv::toolkit::C_transition;
using qv::toolkit::printQVWarning;

namespace qv::reactions {

namespace {

// Counts the entries before the terminating 0; a null code has length 0.
int codeLength(const int* code) {
  int n = 0;
  while (code && code[n]) ++n;
  return n;
}

// Negative values are stored as 0xFFFF, which decode and build turn back into -1.
unsigned u16(int v) { return v < 0 ? 0xFFFFu : static_cast<unsigned>(v) & 0xFFFFu; }

// A record decoded from its payload, every count and index checked against the bytes it has.
struct Record {
  std::string name;
  std::vector<int> code;  // with its terminating 0
  int atoms = 0, bonds = 0, transitions = 0;
  // The three pointers lead into the payload, so a record is usable only until that buffer is
  // resized or destroyed.
  const unsigned char* atomBytes = nullptr;
  const unsigned char* bondBytes = nullptr;
  const unsigned char* transitionBytes = nullptr;
};

// 0 with the record; else the reason the record cannot be used.
const char* decode(const std::vector<unsigned char>& payload, Record& r) {
  const unsigned char* p = payload.data();
  const unsigned char* end = p + payload.size();
  // Asked before reads, so the cursor never passes the end of the payload.
  auto room = [&](std::size_t n) { return static_cast<std::size_t>(end - p) >= n; };
  if (!room(2)) return "record too short for its name length";
  const unsigned n = Bread2cF(&p);
  if (n == 0 || !room(n)) return "name runs past the record";
  // The stored length includes the terminator, 4 for a name of three letters, and the first zero
  // byte must be the last one.
  if (p[n - 1] != 0 || std::memchr(p, 0, n) != p + n - 1) return "name is not terminated within its length";
  r.name.assign(reinterpret_cast<const char*>(p), n - 1);
  p += n;
  if (!room(2)) return "record too short for its code count";
  const unsigned k = Bread2cF(&p);
  if (k == 0 || !room(2ull * k)) return "code runs past the record";
  r.code.resize(k);
  for (unsigned i = 0; i < k; ++i) {
    const unsigned v = Bread2cF(&p);
    r.code[i] = v == 0xFFFF ? -1 : static_cast<int>(v);
  }
  if (r.code.back() != 0) return "code is not terminated";
  if (!room(6)) return "record too short for its counts";
  r.atoms = static_cast<int>(Bread2cF(&p));
  r.bonds = static_cast<int>(Bread2cF(&p));
  r.transitions = static_cast<int>(Bread2cF(&p));
  // An atom takes three 4-byte floats and a 2-byte element, a bond three 2-byte values, a
  // transition four. Ten atoms, nine bonds and one transition need 140 + 54 + 8 = 202 bytes. More
  // room than that is accepted.
  const std::size_t need = 14ull * static_cast<unsigned>(r.atoms) + 6ull * static_cast<unsigned>(r.bonds) +
                           8ull * static_cast<unsigned>(r.transitions);
  if (!room(need)) return "counts do not fit the record";
  r.atomBytes = p;
  r.bondBytes = p + 14ull * static_cast<unsigned>(r.atoms);
  r.transitionBytes = r.bondBytes + 6ull * static_cast<unsigned>(r.bonds);
  // A bad bond index rejects the record here; a bad transition index is only opened to -1 in
  // build.
  for (int i = 0; i < r.bonds; ++i) {
    const unsigned char* b = r.bondBytes + 6 * i;
    if (static_cast<int>(Bread2cF(&b)) >= r.atoms || static_cast<int>(Bread2cF(&b)) >= r.atoms)
      return "bond atom outside the record's atoms";
  }
  return nullptr;
}

// Expects a record that decode accepted. One cursor serves for the whole molecule, since atoms,
// bonds and transitions follow one another without gaps, in the order writeDB wrote them.
C_mol* build(const Record& r) {
  C_mol* m = C_createMolecule(r.atoms, r.bonds, 0, r.transitions);
  if (!m) return nullptr;
  const unsigned char* p = r.atomBytes;
  for (int i = 0; i < r.atoms; ++i) {
    // Separate declarators are evaluated from left to right; the same reads as function arguments
    // would have no fixed order.
    const double x = Bread4fF(&p), y = Bread4fF(&p), z = Bread4fF(&p);
    C_setAtom(m, i, static_cast<int>(Bread2cF(&p)), 0, nullptr, x, y, z);
  }
  for (int i = 0; i < r.bonds; ++i) {
    const int a = static_cast<int>(Bread2cF(&p)), b = static_cast<int>(Bread2cF(&p));
    C_setBond(m, i, a, b, static_cast<int>(Bread2cF(&p)));
  }
  for (int i = 0; i < r.transitions; ++i) {
    int v[4];
    for (int& x : v) {
      const int raw = static_cast<int>(Bread2cF(&p));
      x = raw == 0xFFFF || raw >= r.atoms ? -1 : raw;
    }
    C_setTransition(m, i, v[0], v[1], v[2], v[3]);
  }
  C_setName(m, r.name.c_str());
  return m;
}

// A given code decides alone and must agree in full, terminator included; the name counts only
// without a code.
bool matches(const Record& r, const char* name, const int* code) {
  if (code) {
    const int n = codeLength(code);
    if (static_cast<int>(r.code.size()) != n + 1) return false;
    for (int i = 0; i <= n; ++i)
      if (r.code[static_cast<std::size_t>(i)] != code[i]) return false;
    return true;
  }
  return name && r.name == name;
}

long fileSize(std::FILE* f) {
  struct stat st;
  // Buffered writes must reach the file first, or fstat would report too small a size.
  std::fflush(f);
  return fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Walks the records from the stream's position; calls found(record, molecule) with each that
// matches, stopping when it returns true. Bad records and blocks are reported and skipped.
template <class Found>
void walk(std::FILE* f, const char* name, const int* code, bool wantMolecule, Found found) {
  // An empty code matches nothing, and a search needs a code or a name.
  if (code && codeLength(code) == 0) return;
  if (!code && !name) return;
  const long size = fileSize(f);
  std::vector<unsigned char> payload;
  for (;;) {
    const long at = std::ftell(f);
    BlockHeader h;
    if (at < 0 || !ReadHeader(&h, f)) return;
    // A block is a header of 5 bytes followed by h.len bytes of payload.
    const long next = at + 5 + static_cast<long>(h.len);
    if (next > size) {
      printQVWarning("Reaction database block at %ld runs past the end of the file; the rest is ignored", at);
      return;
    }
    if (!h.inUse) {
      // Blocks not in use are jumped over; for the others, reading the whole payload already
      // leaves the stream at the next header.
      if (std::fseek(f, next, SEEK_SET) != 0) return;
      continue;
    }
    payload.resize(h.len);
    if (h.len && std::fread(payload.data(), 1, h.len, f) != h.len) return;
    Record r;
    if (const char* why = decode(payload, r)) {
      printQVWarning("Reaction database record at %ld skipped: %s", at, why);
      continue;
    }
    if (!matches(r, name, code)) continue;
    C_mol* m = wantMolecule ? build(r) : nullptr;
    // The stream now stands just past the match, so another call carries on from there. The
    // molecule passes to the callback.
    if (found(r, m)) return;
  }
}

template <class T>
bool appendGrown(T*** list, int count, T* item) {
  // Grows by 100 slots whenever count reaches a multiple of 100, so the list must start out null
  // with a count of 0. On failure the old list stays intact and the item still belongs to the
  // caller.
  if (count % 100 == 0) {
    void* p = std::realloc(*list, sizeof(T*) * static_cast<std::size_t>(count + 100));
    if (!p) return false;
    *list = static_cast<T**>(p);
  }
  (*list)[count] = item;
  return true;
}

}  // namespace

// Must equal the bytes writeDB writes. The 13 are the name length (2), the name's terminator (1),
// the code count (2), the code's terminator (2) and three counts (6). A three-letter name, four
// code entries, six atoms, five bonds and one transition give 3 + 8 + 84 + 30 + 8 + 13 = 146.
std::uint32_t recordSize(const char* name, const int* code, const C_mol* m) {
  return static_cast<std::uint32_t>(std::strlen(name) + 2 * static_cast<std::size_t>(codeLength(code)) +
                                    14ull * static_cast<unsigned>(m->atomCount) +
                                    6ull * static_cast<unsigned>(m->bondCount) +
                                    8ull * static_cast<unsigned>(m->transitionCount) + 13);
}

// Takes over name and frees it on success and failure alike, so it must come from malloc or be
// null. A null name is stored as an empty one.
int writeDB(std::FILE* f, char* name, const int* code, const C_mol* m) {
  const char* text = name ? name : "";
  const int k = codeLength(code);
  const std::size_t n = std::strlen(text) + 1;
  // Lengths and counts are stored in 16 bits, so larger ones are refused before a block is
  // allocated.
  if (n > 0xFFFF || k + 1 > 0xFFFF || m->atomCount > 0xFFFE || m->bondCount > 0xFFFF ||
      m->transitionCount > 0xFFFF) {
    std::free(name);
    return 0;
  }
  const long at = Fmalloc(recordSize(text, code, m), f);
  if (!at) {
    std::free(name);
    return 0;
  }
  // The && chains stop at the first failed write, and ok then keeps the later loops from running.
  int ok = Fwrite2cF(static_cast<unsigned>(n), f) && Fwrite1cBuf(text, n, f) &&
           Fwrite2cF(static_cast<unsigned>(k + 1), f);
  for (int i = 0; ok && i <= k; ++i) ok = Fwrite2cF(u16(code[i]), f);
  ok = ok && Fwrite2cF(static_cast<unsigned>(m->atomCount), f) &&
       Fwrite2cF(static_cast<unsigned>(m->bondCount), f) &&
       Fwrite2cF(static_cast<unsigned>(m->transitionCount), f);
  for (int i = 0; ok && i < m->atomCount; ++i) {
    const C_atom& a = m->atoms[i];
    ok = Fwrite4fF(a.x, f) && Fwrite4fF(a.y, f) && Fwrite4fF(a.z, f) && Fwrite2cF(u16(a.atomicNumber), f);
  }
  for (int i = 0; ok && i < m->bondCount; ++i) {
    const C_bond* b = m->bonds[i];
    ok = Fwrite2cF(u16(b->a), f) && Fwrite2cF(u16(b->b), f) && Fwrite2cF(u16(b->type), f);
  }
  for (int i = 0; ok && i < m->transitionCount; ++i) {
    const C_transition& t = m->transitions[i];
    ok = Fwrite2cF(u16(t.a), f) && Fwrite2cF(u16(t.b), f) && Fwrite2cF(u16(t.c), f) && Fwrite2cF(u16(t.d), f);
  }
  // text points at name, so it can be freed only after the last write.
  std::free(name);
  // Flushing here lets a write error that was still buffered count as a failure.
  return ok && std::fflush(f) == 0 ? 1 : 0;
}

namespace {
// Database files are opened without following links.
std::FILE* openDB(const char* path, bool write) {
  const int fd = open(path, (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, write ? "r+b" : "rb");
  // If fdopen fails, no stream owns the descriptor and it must be closed by hand.
  if (!f) close(fd);
  return f;
}
}  // namespace

int createDBIfMissing(const char* path) {
  // Without O_TRUNC an existing database keeps its content; a new one is an empty file, which
  // reads as having no records.
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

// Like writeDB it takes over name, even when the file can't be opened.
int insertDB(const char* path, char* name, const int* code, const C_mol* m) {
  std::FILE* f = openDB(path, true);
  if (!f) {
    std::free(name);
    return 0;
  }
  const int r = writeDB(f, name, code, m);
  std::fclose(f);
  return r;
}

// index counts the blocks in use from 0 in file order; freed blocks are passed over. Returns 0
// when there is no such block.
int removeDB(const char* path, int index) {
  std::FILE* f = openDB(path, true);
  if (!f) return 0;
  const long size = fileSize(f);
  int seen = 0, result = 0;
  BlockHeader h;
  for (long at = 0; std::fseek(f, at, SEEK_SET) == 0 && ReadHeader(&h, f);) {
    const long next = at + 5 + static_cast<long>(h.len);
    if (next > size) break;
    if (h.inUse && seen++ == index) {
      // Ffree is given the position of the payload, 5 bytes past the header.
      result = Ffree(at + 5, f);
      break;
    }
    at = next;
  }
  std::fclose(f);
  return result;
}

// Returns the first match after the stream's current position, or null; repeated calls on one
// stream give the matches in turn. The caller owns the molecule.
C_mol* readDB(std::FILE* f, const char* name, const int* code) {
  C_mol* out = nullptr;
  walk(f, name, code, true, [&](const Record&, C_mol* m) {
    out = m;
    return true;
  });
  return out;
}

// Like readDB, but returns a copy of the name for the caller to free, and builds the molecule only
// if out is given.
char* OLDreadDB(std::FILE* f, const char* name, const int* code, C_mol** out) {
  char* found = nullptr;
  walk(f, name, code, out != nullptr, [&](const Record& r, C_mol* m) {
    found = strdup(r.name.c_str());
    if (out) *out = m;
    return true;
  });
  return found;
}

namespace {
template <class Reader>
int collect(const char* path, const int* code, C_mol*** list, Reader reader) {
  *list = nullptr;
  std::FILE* f = openDB(path, false);
  if (!f) return 0;
  int n = 0;
  // Each call resumes behind the previous match, and a null result ends the list.
  while (C_mol* m = reader(f)) {
    // When the list can't grow, the molecule that did not fit is freed and those already collected
    // are still returned.
    if (!appendGrown(list, n, m)) {
      freeMol(m);
      break;
    }
    ++n;
  }
  (void)code;
  std::fclose(f);
  return n;
}
}  // namespace

int filterDB(const char* path, const int* code, C_mol*** list) {
  return collect(path, code, list, [&](std::FILE* f) { return readDB(f, nullptr, code); });
}

int OLDfilterDB(const char* path, const int* code, C_mol*** list) {
  return collect(path, code, list, [&](std::FILE* f) -> C_mol* {
    C_mol* m = nullptr;
    char* name = OLDreadDB(f, nullptr, code, &m);
    if (m) C_setName(m, name);
    std::free(name);
    return m;
  });
}

// Lists the names of the readable records in file order. The array and its strings come from
// malloc and belong to the caller; names stays null when there are none.
int listDB(const char* path, char*** names) {
  *names = nullptr;
  std::FILE* f = openDB(path, false);
  if (!f) return 0;
  const long size = fileSize(f);
  std::vector<unsigned char> payload;
  int n = 0;
  BlockHeader h;
  // Seeking to an absolute position each time makes the step independent of how much of the block
  // was read.
  for (long at = 0; std::fseek(f, at, SEEK_SET) == 0 && ReadHeader(&h, f);) {
    const long next = at + 5 + static_cast<long>(h.len);
    if (next > size) break;
    if (h.inUse) {
      payload.resize(h.len);
      Record r;
      if (h.len && std::fread(payload.data(), 1, h.len, f) != h.len) break;
      if (const char* why = decode(payload, r)) {
        printQVWarning("Reaction database record at %ld skipped: %s", at, why);
      } else if (char* name = strdup(r.name.c_str()); !name || !appendGrown(names, n, name)) {
        std::free(name);
        break;
      } else {
        ++n;
      }
    }
    at = next;
  }
  std::fclose(f);
  return n;
}

}  // namespace qv::reactions

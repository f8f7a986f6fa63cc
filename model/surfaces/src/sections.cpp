/*
 * Turns a SurfaceSet into sections and back: entity text with descriptions and host requests, a
 * data section whose header lines are followed by bytes, a request list in line pairs, and a
 * detached graphics file that is just read here. Readers add the surface and volume records before
 * the entities whose requests name them. One shared walk over the data section serves both the
 * first read and the later refresh of positions. For its bytes a record holds an offset and a
 * length, so both must follow whichever file now carries the section.
 */
#include "qv/surfaces/sections.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "qv/molecule/codes.h"
#include "qv/molfile/base64.h"
#include "qv/molfile/molfile.h"
#include "qv/surfaces/meshfile.h"
#include "qv/surfaces/requests.h"

namespace qv::surfaces {
namespace {

// Blank lines stay in the result: readEntitySection ends an entity on one, and readRequestList
// would pair lines wrongly if an empty data name vanished. A final newline adds no extra line, so
// "a", an empty line and "b" give three entries with or without it.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    pos = eol + 1;
  }
  return out;
}

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  // Blank input must leave here, because substr throws when it starts at npos.
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  // The cast to unsigned char is needed: tolower is undefined for a negative char, which bytes
  // above 127 can be.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The header text and length of a data-section line; false for a line without tilde.
bool splitHeader(const std::string& line, std::string& text, int64_t& length) {
  // The last tilde is the one before the length, so tildes inside the request survive: "a~b~120"
  // splits into "a~b" and 120.
  const size_t tilde = line.rfind('~');
  if (tilde == std::string::npos) return false;
  text = line.substr(0, tilde);
  // Without digits strtoll gives 0, which reads as an entry without data. A negative number passes
  // through and is turned down in walkDataSection.
  length = std::strtoll(line.c_str() + tilde + 1, nullptr, 10);
  return true;
}

bool readLine(FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // A last line without a newline still counts as a line; false means that the file ended before a
  // single character was read.
  if (c == EOF && line.empty()) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// A failed fstat gives -1. In walkDataSection every length then exceeds the bytes left, and
// readDetachedGraphics finds no room for its table, so neither trusts a position.
int64_t fileSize(FILE* f) {
  struct stat st {};
  return ::fstat(::fileno(f), &st) == 0 ? int64_t(st.st_size) : -1;
}

// Reads with the classic locale, so the decimal sign is a point whatever the process uses. Text
// that does not start with a number, or a number too large for a float, gives 0.
float cNumber(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  float v = 0;
  in >> v;
  return in.fail() ? 0.0f : v;
}

bool hasItem(const std::string& text, const char* key) {
  std::string v;
  return findItemValue(text, key, v) >= 0;
}

std::string numberList(const float* v, size_t n) {
  std::string out;
  char buf[32];
  for (size_t i = 0; i < n; ++i) {
    // Nine digits give the float back exactly, so a shared placement reads back equal in each file.
    std::snprintf(buf, sizeof buf, i ? ",%.9g" : "%.9g", double(v[i]));
    out += buf;
  }
  return out;
}

// Exactly n numbers separated by commas, or false.
bool readNumberList(const std::string& text, float* out, size_t n) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  for (size_t i = 0; i < n; ++i) {
    if (i && in.get() != ',') return false;
    // Numbers already read stay in out when a later one fails, so callers pass a scratch array and
    // copy it after success.
    if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
  }
  // Text left after the last number makes the list invalid, so a list of 17 numbers is not taken
  // for a placement of 16.
  return in.peek() == std::char_traits<char>::eof();
}

// A slice entity carries its slice in the first host; null covers other kinds and a slice entity
// without hosts.
const Slice* sliceOfEntity(const Entity& e) {
  return e.kind == kSlice && !e.hosts.empty() ? e.hosts[0].slice : nullptr;
}

// Takes the item out of the description and gives its value.
std::optional<std::string> takeItem(std::string& description, const char* key) {
  const size_t at = description.find(key);
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + std::strlen(key);
  const size_t end = description.find('~', from);
  std::string value = description.substr(from, end == std::string::npos ? std::string::npos : end - from);
  // The closing tilde goes too, so the items on both sides stay well separated: taking "B=" from
  // "A=1~B=2~C=3~" leaves "A=1~C=3~". An item without a closing tilde runs to the end of the text.
  description.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  return value;
}

}  // namespace

// ---- entity section ----

std::string writeEntitySection(const SurfaceSet& set) {
  // An empty set gives no section at all, not a bare begin and end line; cloneSurfaces tests for
  // the empty string.
  if (set.entities.empty()) return {};
  std::string out = "BEGINISOENTITY\n";
  static const SlicePlacement kStart;
  static const SliceLegend kStartLegend;
  for (const auto& e : set.entities) {
    out += e->description;
    if (const Slice* sl = sliceOfEntity(*e)) {
      const SliceGrid& g = sl->grid;
      // Placement and legend are written only when they differ from a fresh slice's. Reading a
      // section without these items therefore leaves the defaults in place.
      if (g.placement && !std::equal(std::begin(kStart.matrix), std::end(kStart.matrix), g.placement->matrix))
        out += "PLACE=" + numberList(g.placement->matrix, 16) + "~";
      if (!(g.legend == kStartLegend)) {
        const float legend[4] = {float(g.legend.shown), g.legend.x, g.legend.y, g.legend.size};
        out += "LEGEND=" + numberList(legend, 4) + "~";
      }
    }
    out += "\n";
    for (const Host& h : e->hosts) out += "@" + h.request + "\n";
  }
  out += "ENDISOENTITY\n";
  return out;
}

// Expects the text after the begin line, since any non-empty line that does not start with "@" is
// taken as a description. An entity is held back until its requests are collected, and finish then
// adds it.
int readEntitySection(SurfaceSet& set, const std::string& text) {
  std::string description;
  std::vector<std::string> requests;
  bool have = false;
  auto finish = [&] {
    if (!have) return;
    // Both items leave the description before addEntity sees it. Otherwise the entity would keep
    // them, and writeEntitySection would append a second copy on the next write.
    const auto placeItem = takeItem(description, "PLACE=");
    const auto legendItem = takeItem(description, "LEGEND=");
    Entity* e = addEntity(set, description, requests);
    if (e && e->kind == kSlice && !e->hosts.empty() && e->hosts[0].slice) {
      SliceGrid& g = e->hosts[0].slice->grid;
      float m[16], l[4];
      // The numbers go through a local array, so a damaged list leaves the placement as addEntity
      // set it up.
      if (placeItem && readNumberList(*placeItem, m, 16)) std::copy(m, m + 16, g.placement->matrix);
      if (legendItem && readNumberList(*legendItem, l, 4))
        g.legend = SliceLegend{l[0] != 0 ? 1 : 0, l[1], l[2], l[3]};
    }
    if (e && e->kind == kAdjustableSurface && e->firstSurface()) {
      if (auto pref = descriptionValue(e->description, "PREFISO="); pref && !pref->empty()) {
        std::istringstream in(*pref);
        in.imbue(std::locale::classic());
        float v = noValue();
        in >> v;
        e->firstSurface()->isoValue = v;
      }
      // Run after the iso value is set, so the entity's status is worked out from the finished
      // surface.
      updateEntityStatus(*e);
    }
    requests.clear();
    have = false;
  };
  for (const std::string& line : linesOf(text)) {
    if (line.rfind("ENDISOENTITY", 0) == 0) break;
    if (!line.empty() && line[0] == '@') {
      std::string r = line.substr(1);
      cutStatusWord(r);
      if (have) requests.push_back(r);
      continue;
    }
    // A new description or a blank line completes the entity before it. Request lines that follow
    // a blank line are dropped, because no description is open then.
    finish();
    if (line.empty()) continue;
    description = line;
    have = true;
  }
  // The last entity has no description after it, and the end line leaves the loop early, so it is
  // added here.
  finish();
  return 0;
}

// ---- data section ----

std::string dataHeaderLine(std::string request, int status, int64_t length) {
  // The request is a copy, and an old status word is cut first, so the line carries just the
  // current one.
  cutStatusWord(request);
  return request + " " + statusWord(status) + "~" + std::to_string(length);
}

// A surface belongs in the data section if it has no iso value, which marks it as computed rather
// than cut from a volume, and if an entity owns it.
bool surfaceQualifies(const SurfaceSet& set, const Surface& s) {
  return isNoValue(s.isoValue) && ownerOf(set, &s, kHostSurface);
}
bool volumeQualifies(const SurfaceSet& set, const Volume& v) { return ownerOf(set, &v, kHostVolume) != nullptr; }

// Writes a header and, where data can be had, its bytes for each qualifying record, then reports
// the section's start and length in out. On success the records' offsets point into out, so the
// caller must read from that file afterwards.
int writeDataSection(SurfaceSet& set, FILE* source, FILE* out, bool withData, int64_t& offset,
                     int64_t& length, const DataOpener& openNamed) {
  offset = length = 0;
  if (set.entities.empty() || (set.surfaces.empty() && set.volumes.empty())) return 0;
  const int64_t at = ::ftello(out);
  if (std::fputs("BEGINISODATA\n", out) < 0) return molecule::kErrWritePermission;
  // The size stays -1 without a source or when seeking fails. The range test in entry then fails
  // for every record, and headers go out without data.
  const int64_t sourceSize = source && ::fseeko(source, 0, SEEK_END) == 0 ? ::ftello(source) : -1;
  auto entry = [&](std::string& request, int status, std::string& dataName, int64_t& dataOffset,
                   int64_t& dataLength) {
    if (withData && openNamed && !dataName.empty()) {
      // The named data, base64-encoded as the section carries it.
      FILE* data = openNamed(dataName);
      // The header states the encoded length ahead of the bytes, so the encoding goes to a
      // temporary file first and is measured there.
      FILE* tmp = data ? std::tmpfile() : nullptr;
      int64_t encoded = 0;
      if (tmp && ::fseeko(data, 0, SEEK_END) == 0) {
        const int64_t size = ::ftello(data);
        std::rewind(data);
        if (size > 0 && molfile::SpoolB64DataPOSIX(data, size, tmp, true) == 0 && std::fflush(tmp) == 0)
          encoded = ::ftello(tmp);
      }
      if (data) std::fclose(data);
      // Data that could not be opened or encoded, or is empty, becomes a pending entry of length
      // 0. The record keeps its data name in that case, so a later write can try again.
      const std::string head = dataHeaderLine(request, encoded > 0 ? status : kStatusPending, encoded) + "\n";
      int r = std::fputs(head.c_str(), out) < 0 ? molecule::kErrWritePermission : 0;
      if (!r && encoded > 0) {
        const int64_t start = ::ftello(out);
        r = molfile::CopyChunkPOSIX(tmp, out, 0, encoded);
        dataOffset = start;
        dataLength = encoded;
        if (!r) dataName.clear();
      }
      if (tmp) std::fclose(tmp);
      return r;
    }
    // Comparing with the bytes left avoids an overflow in offset plus length. With a source of
    // 1000 bytes and offset 900, a length of 100 is inside and 101 is not.
    const bool inside = source && dataLength > 0 && dataOffset >= 0 && dataLength <= sourceSize - dataOffset;
    if (!withData || !inside) {
      if (!withData) dataLength = 0;
      const std::string head = dataHeaderLine(request, kStatusPending, 0) + "\n";
      // The braces give int, as the lambda's other returns do; without a declared return type they
      // must all agree.
      if (std::fputs(head.c_str(), out) < 0) return int{molecule::kErrWritePermission};
      return 0;
    }
    const std::string head = dataHeaderLine(request, status, dataLength) + "\n";
    if (std::fputs(head.c_str(), out) < 0) return int{molecule::kErrWritePermission};
    const int64_t start = ::ftello(out);
    if (int e = molfile::CopyChunkPOSIX(source, out, dataOffset, dataLength)) return e;
    // Set only after the copy succeeded, since until then the old offset into source is the valid
    // one.
    dataOffset = start;
    dataName.clear();
    return 0;
  };
  int r = 0;
  for (auto& s : set.surfaces)
    if (!r && surfaceQualifies(set, *s)) r = entry(s->request, s->status, s->dataName, s->dataOffset, s->dataLength);
  for (auto& v : set.volumes)
    if (!r && volumeQualifies(set, *v)) r = entry(v->request, v->status, v->dataName, v->dataOffset, v->dataLength);
  // The end line is written even after a failed entry, so the section is closed, and the first
  // error is the one returned.
  if (std::fputs("ENDISODATA\n", out) < 0 && !r) r = molecule::kErrWritePermission;
  set.detached = false;
  offset = at;
  length = ::ftello(out) - at;
  return r;
}

// The text-only form of the data section: the same records in the same order, each with length 0
// and no bytes behind it.
std::string writeDataHeaders(const SurfaceSet& set) {
  if (set.entities.empty() || (set.surfaces.empty() && set.volumes.empty())) return {};
  std::string out = "BEGINISODATA\n";
  for (const auto& s : set.surfaces)
    if (surfaceQualifies(set, *s)) out += dataHeaderLine(s->request, s->status, 0) + "\n";
  for (const auto& v : set.volumes)
    if (volumeQualifies(set, *v)) out += dataHeaderLine(v->request, v->status, 0) + "\n";
  return out + "ENDISODATA\n";
}

namespace {
// Walks the section's header lines: fn(text without status, code, data offset, length).
template <class Fn>
int walkDataSection(FILE* file, int64_t offset, Fn fn) {
  // Returns 0 only on reaching the end line. A file that stops earlier, or an entry whose length
  // does not fit, gives 404, though fn has already run for the entries before it.
  if (!file) return molecule::kErrNotOpen;
  if (::fseeko(file, offset, SEEK_SET) != 0) return molecule::kErrEof;
  const int64_t size = fileSize(file);
  std::string line;
  if (!readLine(file, line)) return 404;
  if (line.rfind("BEGINISODATA", 0) != 0) {
    // The offset may name the line after the begin line.
    if (::fseeko(file, offset, SEEK_SET) != 0) return molecule::kErrEof;
  }
  while (readLine(file, line)) {
    if (line.rfind("ENDISODATA", 0) == 0) return 0;
    std::string text;
    int64_t length = 0;
    // Lines without a tilde are passed over, such as a line break left after an entry's bytes.
    if (!splitHeader(line, text, length)) continue;
    const int64_t at = ::ftello(file);
    // A length that runs past the file is no data (compared as bytes left: a huge one overflows).
    if (length < 0 || at < 0 || length > size - at) length = -1;
    const int code = cutStatusWord(text);
    fn(text, code, at, length);
    // Jumping over the bytes keeps data that looks like a header or an end line from being read as
    // one.
    if (length > 0 && ::fseeko(file, at + length, SEEK_SET) != 0) return molecule::kErrEof;
    // With a bad length the next header cannot be found. fn has still been told of the entry, with
    // length -1, so its record ends up pending.
    if (length < 0) return 404;
  }
  return 404;
}
}  // namespace

// Adds a record for each header. Without usable bytes it is pending whatever status the header
// claims, and its offset and length are 0.
int readDataSection(SurfaceSet& set, FILE* file, int64_t offset) {
  return walkDataSection(file, offset, [&](const std::string& text, int code, int64_t at, int64_t length) {
    const bool has = length > 0;
    if (hasItem(text, "surface=")) {
      Surface* s = addSurfaceRecord(set, text);
      s->status = has ? code : kStatusPending;
      s->dataOffset = has ? at : 0;
      s->dataLength = has ? length : 0;
      s->isoValue = noValue();
    } else if (hasItem(text, "volume=")) {
      Volume* v = addVolumeRecord(set, text);
      v->status = has ? code : kStatusPending;
      v->dataOffset = has ? at : 0;
      v->dataLength = has ? length : 0;
    }
  });
}

// No bytes follow these headers, so the status in the text is ignored and each record starts as
// pending. The begin line has no tilde and is skipped if present.
int readDataHeaders(SurfaceSet& set, const std::string& text) {
  for (const std::string& line : linesOf(text)) {
    if (line.rfind("ENDISODATA", 0) == 0) break;
    const size_t tilde = line.find('~');
    if (tilde == std::string::npos) continue;
    const std::string head = line.substr(0, tilde);
    if (hasItem(head, "surface=")) {
      Surface* s = addSurfaceRecord(set, head);
      s->status = kStatusPending;
      s->isoValue = noValue();
    } else if (hasItem(head, "volume=")) {
      addVolumeRecord(set, head)->status = kStatusPending;
    }
  }
  return 0;
}

// Matches headers to records already in the set and adds none. Records that no header names keep
// their old positions.
int reloadDataPositions(SurfaceSet& set, FILE* file, int64_t offset) {
  const int r = walkDataSection(file, offset, [&](const std::string& text, int code, int64_t at, int64_t length) {
    const bool has = length > 0;
    if (hasItem(text, "surface=")) {
      // The stored request only has to begin with the header's text, ignoring case, and there is
      // no break, so one header can update several records.
      for (auto& s : set.surfaces)
        if (startsWithNoCase(s->request, text)) {
          s->dataOffset = has ? at : 0, s->dataLength = has ? length : 0;
          s->status = has ? code : kStatusPending;
        }
    } else if (hasItem(text, "volume=")) {
      for (auto& v : set.volumes)
        if (startsWithNoCase(v->request, text)) {
          // Released before the new values are set, so the offset, length and status assigned
          // below are the ones that remain.
          releaseVolume(*v);
          v->dataOffset = has ? at : 0, v->dataLength = has ? length : 0;
          v->status = has ? code : kStatusPending;
        }
    }
  });
  // Hosts hold their own copy of the status. It is refreshed even when the walk failed, and each
  // entity's status follows from its hosts.
  for (auto& e : set.entities) {
    for (Host& h : e->hosts) {
      if (h.kind == kHostSurface && h.surface) h.status = h.surface->status;
      if (h.kind == kHostVolume && h.volume) h.status = h.volume->status;
    }
    updateEntityStatus(*e);
  }
  return r;
}

// Copies by writing and reading text, so the target gets records of its own, all pending and
// without data. Headers come first so that the records exist when the entities are added. The
// begin line is cut from both texts.
int cloneSurfaces(const SurfaceSet& source, SurfaceSet& target) {
  target.clear();
  const std::string headers = writeDataHeaders(source);
  if (!headers.empty()) readDataHeaders(target, headers.substr(headers.find('\n') + 1));
  const std::string entities = writeEntitySection(source);
  if (entities.empty()) return 0;
  return readEntitySection(target, entities.substr(entities.find('\n') + 1));
}

// ---- request list ----

std::string composeRequestList(SurfaceSet& set, bool numbered) {
  if (set.entities.empty() || (set.surfaces.empty() && set.volumes.empty())) return {};
  std::string out;
  int n = 0;
  for (auto& s : set.surfaces) {
    cutStatusWord(s->request);
    // Surfaces that are not computed themselves are still listed, marked "dependent", while
    // volumes that do not qualify are left out.
    const bool computed = surfaceQualifies(set, *s);
    // One counter runs over both loops: two surfaces and one volume get gr_request.1 to
    // gr_request.3. With numbered false the names stay as they are.
    if (numbered) s->dataName = "gr_request." + std::to_string(++n);
    out += s->request + "  " + (computed ? statusWord(s->status) : "dependent") + "\n" + s->dataName + "\n";
  }
  for (auto& v : set.volumes) {
    if (!volumeQualifies(set, *v)) continue;
    cutStatusWord(v->request);
    if (numbered) v->dataName = "gr_request." + std::to_string(++n);
    out += v->request + "  " + statusWord(v->status) + "\n" + v->dataName + "\n";
  }
  return out;
}

// Works in two passes, because a dependent surface needs the volumes, which may stand later in the
// list.
int readRequestList(SurfaceSet& set, const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  struct Pair {
    std::string request, name;
    int status;
    bool dependent;
  };
  std::vector<Pair> pairs;
  // Lines come in pairs, request then data name; an unpaired last line is ignored.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    std::string r = trim(lines[i]);
    const bool dependent = r.find("dependent") != std::string::npos;
    if (dependent) r = trim(r.substr(0, r.find("dependent")));
    const int code = cutStatusWord(r);
    pairs.push_back({trim(r), trim(lines[i + 1]), code, dependent});
  }
  for (const Pair& p : pairs) {
    if (p.dependent || p.request.empty()) continue;
    if (hasItem(p.request, "surface=")) {
      Surface* s = addSurfaceRecord(set, p.request);
      s->status = p.status;
      s->dataName = p.name;
      s->isoValue = noValue();
      addEntity(set, descriptionFromRequest(p.request, ""), {p.request});
    } else if (hasItem(p.request, "volume=")) {
      Volume* v = addVolumeRecord(set, p.request);
      v->status = p.status;
      v->dataName = p.name;
    }
  }
  // Equal sizes turn the prefix test into a comparison of whole strings without regard to case.
  auto lowerEq = [](const std::string& a, const std::string& b) { return a.size() == b.size() && startsWithNoCase(a, b); };
  for (const Pair& p : pairs) {
    if (!p.dependent) continue;
    const std::string surface = itemValue(p.request, "surface=").value_or("");
    const std::string property = itemValue(p.request, "property=").value_or("");
    const std::string rez = itemValue(p.request, "resolution=").value_or("");
    std::vector<std::string> requests{p.request};
    // A volume fits when its kind equals the surface's name or its property, and the resolutions
    // agree. Two missing resolutions count as equal, as both become empty strings.
    for (const auto& v : set.volumes) {
      const std::string kind = itemValue(v->request, "volume=").value_or("");
      if ((lowerEq(kind, surface) || (!property.empty() && lowerEq(kind, property))) &&
          lowerEq(itemValue(v->request, "resolution=").value_or(""), rez))
        requests.push_back(v->request);
    }
    // Just the surface's own request is in the list, so no volume was found to cut it from and no
    // entity is made.
    if (requests.size() < 2) continue;
    Entity* e = addEntity(set, descriptionFromRequest(p.request, "volume"), requests);
    if (e && e->firstSurface())
      if (auto pref = descriptionValue(e->description, "PREFISO=")) {
        std::istringstream in(*pref);
        in.imbue(std::locale::classic());
        float v = noValue();
        in >> v;
        e->firstSurface()->isoValue = v;
      }
  }
  return 0;
}

// ---- detached graphics file ----

int readDetachedGraphics(SurfaceSet& set, const std::string& path) {
  FILE* f = std::fopen((path + " graphics").c_str(), "rbe");
  if (!f) return 400;
  const int64_t size = fileSize(f);
  std::vector<unsigned char> head(8);
  auto be32 = [](const unsigned char* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
  };
  if (std::fread(head.data(), 1, 8, f) != 8) {
    std::fclose(f);
    return 0;
  }
  const int32_t count = be32(head.data() + 4);
  constexpr int64_t kRecord = 132 + 132 + 4 + 4;
  // Each record takes 272 bytes, so three need a file of at least 8 + 816 = 824. Checking in 64
  // bits keeps a huge count from overflowing.
  if (count < 0 || 8 + int64_t(count) * kRecord > size) {
    std::fclose(f);
    return 0;
  }
  std::vector<unsigned char> rec(static_cast<size_t>(kRecord));
  for (int32_t i = 0; i < count; ++i) {
    if (std::fread(rec.data(), 1, rec.size(), f) != rec.size()) break;
    // Going through c_str ends the text at the first zero byte; the string's own terminator bounds
    // a field that fills all 132.
    const std::string request = trim(std::string(reinterpret_cast<const char*>(rec.data()), 132).c_str());
    const std::string display = trim(std::string(reinterpret_cast<const char*>(rec.data() + 132), 132).c_str());
    int64_t offset = be32(rec.data() + 264), length = be32(rec.data() + 268);
    if (!hasItem(request, "surface=")) continue;
    // A stretch that leaves the file is no data.
    if (length > 0 && (offset < 0 || offset + length > size)) length = 0;
    Surface* s = addSurfaceRecord(set, request);
    s->status = length > 0 ? kStatusCompleted : kStatusPending;
    s->isoValue = noValue();
    s->dataOffset = length > 0 ? offset : 0;
    s->dataLength = length > 0 ? length : 0;
    std::string description = descriptionFromRequest(s->request, "");
    Entity* e = addEntity(set, description, {s->request});
    if (!e || display.find('~') == std::string::npos) continue;
    if (s->status == kStatusCompleted) {
      e->displayState = 1;
      setEntityItem(*e, "DISP=", "1");
    }
    std::string low, high;
    std::stringstream items(display);
    std::string item;
    while (std::getline(items, item, '~')) {
      // Valid only after find has located the key in this item, as each branch below does first.
      auto valueAfter = [&](const char* key) { return item.substr(item.find(key) + std::strlen(key)); };
      if (item.find("PROP=") != std::string::npos) {
        // Mapping is switched on only for an entity already displayed, which requires completed
        // data, and not where mapState is negative.
        if (valueAfter("PROP=") == "1" && e->displayState == 1 && e->mapState >= 0) {
          e->mapState = 1;
          setEntityItem(*e, "PDISP=", "1");
        }
      } else if (item.find("TRANSP=") != std::string::npos) {
        e->displayMode = kModeSeeThrough;
      } else if (item.find("DISPTYPE=") != std::string::npos) {
        e->displayMode = static_cast<int>(std::strtol(valueAfter("DISPTYPE=").c_str(), nullptr, 10));
      } else if (item.find("MAXPOT=") != std::string::npos) {
        high = valueAfter("MAXPOT=");
      } else if (item.find("MINPOT=") != std::string::npos) {
        low = valueAfter("MINPOT=");
      }
    }
    if (!low.empty() || !high.empty()) {
      // If just one limit is given, the other keeps the record's value, and both are then written
      // to the entity.
      s->rangeLow = low.empty() ? s->rangeLow : cNumber(low);
      s->rangeHigh = high.empty() ? s->rangeHigh : cNumber(high);
      setRangeItem(*e, s->rangeLow, s->rangeHigh);
    }
  }
  std::fclose(f);
  // Set once the table was accepted, even if it held no usable record; the early returns above
  // leave the flag alone.
  set.detached = true;
  return 0;
}

}  // namespace qv::surfaces

/*
 * Saves and opens a collection: a text index that starts with the line "Qstp" and gives three
 * lines to each item (list path, translation, sixteen rotation numbers), with the lists kept as
 * separate files under "Molecule Data" beside it. Saving writes the lists first and the index
 * last. Opening walks the index, reads each list it names and measures its radius, which
 * FitCollectionZoom later combines with the translations. Paths in the index use ':' as separator,
 * so both directions go through SwapSeparators.
 */
#include "qv/documents/collection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qv/formats/stream.h"
#include "qv/posix/posix.h"

using qv::formats::CStream;
using qv::formats::kErrBadParam;
using qv::formats::kErrEnd;
using qv::formats::kErrNotOpen;
using qv::formats::kErrWrite;
using qv::molecule::StructureRecord;

namespace qv::documents {
namespace {

std::string folderOf(const std::string& p) {
  const size_t s = p.find_last_of('/');
  return s == std::string::npos ? "." : (s == 0 ? "/" : p.substr(0, s));
}

// At most one extension is cut, and only if something stands before it: "a.qstp.qcol" gives
// "a.qstp", while ".qcol" stays whole.
std::string displayName(const std::string& p) {
  std::string n = p.substr(p.find_last_of('/') + 1);
  for (const char* ext : {".qcol", ".quorvel", ".qstp"}) {
    const size_t e = std::strlen(ext);
    if (n.size() > e && n.compare(n.size() - e, e, ext) == 0) {
      n.resize(n.size() - e);
      break;
    }
  }
  return n;
}

int makeFolder(const std::string& p) {
  if (::mkdir(p.c_str(), 0755) == 0) return 0;
  struct stat st;
  // An existing folder counts as success. lstat does not follow links, so a symbolic link to a
  // folder is refused.
  if (errno == EEXIST && ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return kErrNotOpen;
}

}  // namespace

std::string SwapSeparators(std::string t) {
  // Both characters are exchanged in one pass, so applying it twice restores the text: "a/b:c"
  // becomes "a:b/c" and back.
  for (char& c : t) c = c == '/' ? ':' : c == ':' ? '/' : c;
  return t;
}

int SaveCollectionContainer(const std::string& path, const std::vector<CollectionItem>& items) {
  const std::string folder = folderOf(path), name = displayName(path);
  const std::string data = folder + "/Molecule Data", lists = data + "/" + name;
  if (name.empty() || name == "." || name == "..") return kErrBadParam;
  if (int r = makeFolder(data)) return r;
  if (int r = makeFolder(lists)) return r;
  std::string text = "Qstp\n";
  int result = 0;
  for (const CollectionItem& it : items) {
    // A slash in a list's name becomes a colon in its file name.
    std::string file = it.list->name.empty() ? MakeListName("") : it.list->name;
    for (char& c : file)
      if (c == '/') c = ':';
    if (file == "." || file == "..") file = "untitled";
    const std::string qxf = lists + "/" + file + ".qxf";
    if ((result = SaveExchangeContainer(*it.list, qxf)) != 0) break;
    char line[512];
    // The path is stored relative to the index's folder: "/u/Molecule Data/set/a:b.qxf" in folder
    // "/u" is written as ":Molecule Data:set:a/b.qxf".
    text += SwapSeparators(qxf.substr(folder.size())) + "\n";
    // One number at a time: three of a double's widest texts would not fit the line.
    for (int i = 0; i < 3; ++i) {
      std::snprintf(line, sizeof line, i < 2 ? "%12.8f " : "%12.8f\n", it.translation[i]);
      text += line;
    }
    for (int i = 0; i < 16; ++i) {
      std::snprintf(line, sizeof line, "%s%12.8f", i ? " " : "", static_cast<double>(it.rotation[static_cast<size_t>(i)]));
      text += line;
    }
    text += "\n";
  }
  // The index is also written after a list failed, with the items saved before it; the list's
  // error is still returned unless this write fails too.
  if (posix::replaceFile(path, text) != 0) return kErrWrite;
  return result;
}

int OpenCollectionContainer(const std::string& path, std::vector<CollectionItem>& items, bool centre,
                            DocHost* host, molecule::Alerts* alerts) {
  CStream st;
  if (int r = st.OpenFile(path)) return r;
  const std::string folder = folderOf(path);
  std::string line;
  if (st.ReadString(line) != 1 || line != "Qstp") return kErrEnd;
  int result = 0;
  for (;;) {
    std::string p, t, r;
    if (st.ReadString(p) != 1) break;
    std::string file = SwapSeparators(p);
    // Only files below the collection's folder: no absolute or climbing paths.
    std::string resolved;
    if (file.empty() || file[0] != '/' || posix::confinePath(folder, file.substr(1), resolved) != 0) {
      result = kErrBadParam;
      break;
    }
    CollectionItem it;
    it.list = std::make_unique<ListDoc>();
    it.list->path = resolved;
    it.list->host = host;
    it.list->alerts = alerts;
    if ((result = ReadExchangeFile(resolved, *it.list)) != 0) break;
    // An entry cut off after its path is kept with its default placement and ends the reading
    // without an error.
    if (st.ReadString(t) != 1 || st.ReadString(r) != 1) {
      items.push_back(std::move(it));
      break;
    }
    std::sscanf(t.c_str(), "%lf %lf %lf", &it.translation[0], &it.translation[1], &it.translation[2]);
    float* m = it.rotation.data();
    std::sscanf(r.c_str(), "%f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f", m, m + 1, m + 2, m + 3, m + 4, m + 5, m + 6, m + 7,
                m + 8, m + 9, m + 10, m + 11, m + 12, m + 13, m + 14, m + 15);
    std::copy(it.rotation.begin(), it.rotation.end(), it.list->rotation);
    for (auto& d : it.list->molecules) {
      StructureRecord* s = d->molecule()->mainStructure;
      for (int i = 0; s && i < s->centerCount; ++i) {
        const double dx = s->centers[i]->x, dy = s->centers[i]->y, dz = s->centers[i]->z;
        // The radius is the largest distance from the list's origin, not from the centre of its
        // atoms.
        const double rr = std::sqrt(dx * dx + dy * dy + dz * dz);
        it.radius = std::max(it.radius, rr);
      }
    }
    items.push_back(std::move(it));
  }
  if (centre && !items.empty()) {
    for (int k = 0; k < 3; ++k) {
      // The midpoint of the range is removed, not the mean: x values 0, 2 and 10 shift by 5 to -5,
      // -3 and 5.
      double lo = items[0].translation[static_cast<size_t>(k)], hi = lo;
      for (const CollectionItem& it : items)
        lo = std::min(lo, it.translation[static_cast<size_t>(k)]), hi = std::max(hi, it.translation[static_cast<size_t>(k)]);
      for (CollectionItem& it : items) it.translation[static_cast<size_t>(k)] -= (lo + hi) / 2;
    }
  }
  return result;
}

double FitCollectionZoom(const std::vector<CollectionItem>& items, double aspect, double zoom) {
  if (items.empty() || aspect <= 0 || zoom <= 0) return zoom;
  double maxX = -1e300, minX = 1e300, maxY = -1e300, minY = 1e300;
  for (const CollectionItem& it : items) {
    maxX = std::max(maxX, it.translation[0] + it.radius), minX = std::min(minX, it.translation[0] - it.radius);
    maxY = std::max(maxY, it.translation[1] + it.radius), minY = std::min(minY, it.translation[1] - it.radius);
  }
  // The extents are doubled from the farther side because the view is centred on the origin, not
  // on the items.
  const double W = 2 * std::max(std::fabs(maxX), std::fabs(minX)), H = 2 * std::max(std::fabs(maxY), std::fabs(minY));
  const double h = aspect < 1 ? 14.0 / aspect : 14.0, v = aspect < 1 ? 14.0 : 14.0 / aspect;
  // Zoom is only ever lowered, leaving a tenth as margin: aspect 1, zoom 1, W 28 and H 10 give 0.9
  // * 14 / 28 = 0.45.
  if (W > 0 && aspect > H / W && W > h / zoom) return 0.9 * h / W;
  if (W > 0 && aspect <= H / W && H > v / zoom) return 0.9 * v / H;
  if (W == 0 && H > v / zoom) return 0.9 * v / H;
  return zoom;
}

}  // namespace qv::documents

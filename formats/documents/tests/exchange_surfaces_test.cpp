// Surfaces in exchange files: the shown surfaces of the stored water package written and read
// back with equal meshes, values and settings; and frames whose surface records this test encodes
// itself, with a header out of order, display modes and a values record without values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doc_fixture.h"
#include "qv/documents/exchange.h"
#include "qv/documents/surfaces_doc.h"
#include "qv/surfaces/requests.h"

using qv::documents::ListDoc;
using qv::documents::MolDoc;
using namespace qv;

namespace {

const std::string kPackage = std::string(QV_SURFACE_REFERENCE) + "/water_package";

void be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
}
void beF(std::string& s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  be32(s, v);
}
// One record: marker, id, payload length, payload.
std::string record(int id, const std::string& payload) {
  std::string s;
  be32(s, 0xFEEDFACEu);
  be32(s, uint32_t(id));
  be32(s, uint32_t(payload.size()));
  return s + payload;
}
std::string headerRecord(const std::string& text, int mode, int shown, int mapped, float low, float high) {
  std::string p;
  be32(p, 1);
  p += text;
  p += '\0';
  for (int v : {mode, shown, mapped, 0, 0}) be32(p, uint32_t(v));
  beF(p, low);
  beF(p, high);
  return record(11, p);
}
// A strip of one triangle, or nothing.
std::string meshRecord(int id, bool triangle) {
  std::string p;
  if (!triangle) {
    be32(p, 0);
    be32(p, 0);
    return record(id, p);
  }
  be32(p, 1);
  be32(p, 3);
  be32(p, 3);
  const float v[3][6] = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1}};
  for (const auto& vertex : v)
    for (float f : vertex) beF(p, f);
  return record(id, p);
}
std::string valuesRecord(int count) {
  std::string p;
  be32(p, uint32_t(count));
  for (int i = 0; i < count; ++i) beF(p, float(i) - 1);
  return record(14, p);
}

// A water list's bytes with extra records at the end of its frame.
std::string withSurfaceRecords(const std::string& extra) {
  ListDoc list;
  doctest::makeWater(*list.Add());
  std::string bytes;
  EXPECT_EQ(documents::ComposeExchangeFile(list, bytes), 0);
  const size_t frame = bytes.find(std::string("\xFE\xED\xFA\xCE\0\0\0\x03", 8));
  EXPECT_NE(frame, std::string::npos);
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[frame + 8 + size_t(i)]);
  bytes.insert(frame + 12 + length, extra);
  length += uint32_t(extra.size());
  for (int i = 0; i < 4; ++i) bytes[frame + 8 + size_t(i)] = static_cast<char>(length >> (8 * (3 - i)));
  return bytes;
}

TEST(ExchangeSurfaces, ShownSurfacesWriteAndReadBack) {
  ListDoc list;
  MolDoc* d = list.Add();
  ASSERT_EQ(documents::OpenMolDoc(*d, kPackage), 0);
  surfaces::Entity& density = *d->surfaces.entities[0];
  surfaces::Entity& homo = *d->surfaces.entities[1];
  ASSERT_EQ(documents::ToggleSurfaceEntity(*d, density), 0);
  ASSERT_EQ(documents::ToggleSurfaceEntity(*d, homo), 0);
  homo.displayMode = surfaces::kModeSeeThrough;
  std::string bytes;
  ASSERT_EQ(documents::ComposeExchangeFile(list, bytes), 0);
  ListDoc back;
  ASSERT_EQ(documents::ReadExchangeData(bytes, back), 0);
  ASSERT_EQ(back.molecules.size(), 1u);
  const surfaces::SurfaceSet& set = back.molecules[0]->surfaces;
  ASSERT_EQ(set.entities.size(), 2u);  // only the shown ones
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const surfaces::Entity& a = k ? homo : density;
    const surfaces::Entity& b = *set.entities[size_t(k)];
    const surfaces::Surface& sa = *a.firstSurface();
    const surfaces::Surface& sb = *b.firstSurface();
    for (int lobe = 0; lobe < 2; ++lobe) {
      EXPECT_EQ(sb.mesh[lobe].stripLengths, sa.mesh[lobe].stripLengths);
      ASSERT_EQ(sb.mesh[lobe].vertices.size(), sa.mesh[lobe].vertices.size());
      // An empty lobe has no data to compare (memcmp takes no null pointers).
      if (!sa.mesh[lobe].vertices.empty()) {
        EXPECT_EQ(std::memcmp(sb.mesh[lobe].vertices.data(), sa.mesh[lobe].vertices.data(),
                              sa.mesh[lobe].vertices.size() * sizeof(surfaces::Point)),
                  0);
      }
    }
    EXPECT_EQ(sb.values, sa.values);
    EXPECT_EQ(b.displayState, 1);
    EXPECT_EQ(b.displayMode, a.displayMode);
    // Every surface carries a values record, which marks it coloured by property, empty or not.
    EXPECT_EQ(b.mapState, 1);
    EXPECT_EQ(surfaces::descriptionValue(b.description, "DISP="), "1");
    EXPECT_EQ(b.status(), surfaces::kStatusCompleted);
  }
  EXPECT_EQ(surfaces::descriptionValue(set.entities[0]->description, "PDISP="), "1");
  EXPECT_EQ(surfaces::descriptionValue(set.entities[0]->description, "TYPE="), "density");
  EXPECT_EQ(set.entities[0]->firstSurface()->colourIndex.size(), density.firstSurface()->values.size());
}

TEST(ExchangeSurfaces, FramesOfOurOwnEncoding) {
  const std::string text = "surface=density value=0.002 property=potential resolution=medium completed";
  struct Case {
    const char* name;
    std::string records;
    int mode, shown, mapState;
    size_t values;
  } cases[] = {
      {"see-through, mapped", headerRecord(text, 4, 1, 1, -1, 1) + meshRecord(12, true) + meshRecord(13, false) + valuesRecord(3),
       surfaces::kModeSeeThrough, 1, 1, 3},
      {"mode 7 is solid", headerRecord(text, 7, 1, 0, 0, 0) + meshRecord(12, true) + meshRecord(13, false) + valuesRecord(0),
       surfaces::kModeSolid, 1, 1, 0},
      {"mesh mode kept", headerRecord(text, 2, 1, 0, 0, 0) + meshRecord(12, true) + meshRecord(13, false) + valuesRecord(0),
       2, 1, 1, 0},
      // A second header before the first one's data is refused; the data go to the first.
      {"header out of order", headerRecord(text, 3, 1, 1, 0, 0) + headerRecord("surface=homo value=0.032 completed", 3, 1, 0, 0, 0) +
                                  meshRecord(12, true) + meshRecord(13, false) + valuesRecord(3),
       surfaces::kModeSolid, 1, 1, 3},
      // Without SurfacePositive nothing is shown.
      {"no positive part", headerRecord(text, 3, 1, 1, 0, 0), surfaces::kModeSolid, 0, 1, 0},
      // Counts past the record's bytes leave the surface without mesh, not shown.
      {"strip past the record", headerRecord(text, 3, 1, 0, 0, 0) + record(12, std::string("\0\0\0\x05\0\0\0\x03", 8)),
       surfaces::kModeSolid, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListDoc back;
    const int r = documents::ReadExchangeData(withSurfaceRecords(c.records), back);
    (void)r;
    ASSERT_EQ(back.molecules.size(), 1u);
    const surfaces::SurfaceSet& set = back.molecules[0]->surfaces;
    ASSERT_EQ(set.entities.size(), 1u);
    const surfaces::Entity& e = *set.entities[0];
    EXPECT_EQ(e.displayMode, c.mode);
    EXPECT_EQ(e.displayState == 1, c.shown == 1);
    EXPECT_EQ(e.mapState, c.mapState);
    EXPECT_EQ(e.firstSurface()->values.size(), c.values);
    EXPECT_EQ(e.firstSurface()->mesh[0].vertices.size(), c.shown ? 3u : e.firstSurface()->mesh[0].vertices.size());
    EXPECT_EQ(e.firstSurface()->request, "surface=density value=0.002 property=potential resolution=medium");
  }
}

}  // namespace

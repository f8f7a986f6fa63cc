/*
 * Takes a SurfaceSet through its text forms and back: the data section, the entity section, the
 * request list and the detached graphics file. Tests mostly fill a set with addEntity or a reader,
 * then compare the written text or the rebuilt records with exact values. Surface records hold an
 * offset and a length into a file, so many checks count bytes. When both sections are read, the
 * data section goes first, because the entities then attach to the records it made.
 */
#include "qv/surfaces/sections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "qv/surfaces/requests.h"

namespace qv::surfaces {
namespace {

// Owns an unnamed temporary file that goes away when the stream is closed at the end of the scope.
// The destructor allows for a null f, which is what tmpfile gives on failure.
struct TempFile {
  FILE* f = std::tmpfile();
  ~TempFile() {
    if (f) std::fclose(f);
  }
  // Returns the whole file from its first byte and leaves the position at the end. The flush comes
  // first because a stream may not go straight from writing to reading.
  std::string all() {
    std::fflush(f);
    std::string out;
    std::rewind(f);
    // An int, not a char, so that EOF stays distinct from a byte of value 255.
    int c;
    while ((c = std::fgetc(f)) != EOF) out += char(c);
    return out;
  }
};

const char* kDensity = "surface=density property=potential value=0.002 resolution=Medium";

TEST(DataSection, PendingAndCompletedRoundTrip) {
  // The previous molecule file holds 120 bytes of base64 data at offset 7.
  TempFile old;
  const std::string b64(120, 'A');
  std::fputs(("junk..\n" + b64).c_str(), old.f);
  std::fflush(old.f);

  SurfaceSet set;
  Entity* done = addEntity(set, descriptionFromRequest(kDensity, "surface"), {std::string(kDensity) + " completed"});
  done->firstSurface()->dataOffset = 7;
  done->firstSurface()->dataLength = 120;
  addEntity(set, descriptionFromRequest("surface=HOMO value=0.032", "surface"), {"surface=HOMO value=0.032 pending"});

  TempFile out;
  // Five bytes ahead of the section make its offset 5, so a position counted from the section
  // instead of from the file would show up.
  std::fputs("HEAD\n", out.f);
  int64_t offset = 0, length = 0;
  ASSERT_EQ(writeDataSection(set, old.f, out.f, true, offset, length), 0);
  const std::string text = out.all();
  EXPECT_EQ(offset, 5);
  // No newline follows the data: the next header starts right after the 120 bytes, and only the
  // length in the header tells where that is. The pending entry has length 0 and its header is
  // followed directly by the end line.
  EXPECT_EQ(text.substr(size_t(offset)), "BEGINISODATA\n" + std::string(kDensity) + " completed~120\n" + b64 +
                                             "surface=HOMO value=0.032 pending~0\nENDISODATA\n");
  EXPECT_EQ(length, int64_t(text.size()) - offset);
  // The record now points into the new file.
  EXPECT_EQ(done->firstSurface()->dataOffset, int64_t(text.find(b64)));

  SurfaceSet back;
  ASSERT_EQ(readDataSection(back, out.f, offset), 0);
  ASSERT_EQ(back.surfaces.size(), 2u);
  EXPECT_EQ(back.surfaces[0]->request, kDensity);
  EXPECT_EQ(back.surfaces[0]->status, kStatusCompleted);
  EXPECT_EQ(back.surfaces[0]->dataLength, 120);
  // Offsets count from the start of the file: 5 bytes of HEAD, 13 of the BEGINISODATA line and 79
  // of the header line put the data at 97.
  EXPECT_EQ(back.surfaces[0]->dataOffset, int64_t(text.find(b64)));
  EXPECT_EQ(back.surfaces[1]->status, kStatusPending);
  EXPECT_EQ(back.surfaces[1]->dataLength, 0);
  // The request says value=0.032, yet reading the data section leaves isoValue unset.
  EXPECT_TRUE(isNoValue(back.surfaces[1]->isoValue));

  // The entity section brings the entities back over these records, with their data.
  ASSERT_EQ(readEntitySection(back, writeEntitySection(set).substr(15)), 0);
  // The substr(15) above drops the line "BEGINISOENTITY" with its newline, as the reader expects
  // the text after it.
  ASSERT_EQ(back.entities.size(), 2u);
  // The same pointer, not an equal copy: the entity finds the record by its request and takes it
  // over, which is how it comes by the data offset and length.
  EXPECT_EQ(back.entities[0]->firstSurface(), back.surfaces[0].get());
  EXPECT_EQ(back.entities[0]->displayState, 0);  // available, not shown
  EXPECT_EQ(back.entities[1]->displayState, -1);
}

TEST(DataSection, FailedHeaderWithoutDataIsPendingAndLengthsPastTheEndAreNoData) {
  TempFile f;
  std::fputs("BEGINISODATA\nsurface=density failed~0\nsurface=HOMO completed~9999\nENDISODATA\n", f.f);
  SurfaceSet set;
  EXPECT_EQ(readDataSection(set, f.f, 0), 404);  // the overlong entry ends reading
  // The overlong entry is still added before reading stops, but without data, so its "completed"
  // turns into pending. Only 11 bytes, the end line, follow its header, far fewer than 9999.
  ASSERT_EQ(set.surfaces.size(), 2u);
  EXPECT_EQ(set.surfaces[0]->request, "surface=density");
  EXPECT_EQ(set.surfaces[0]->status, kStatusPending);
  EXPECT_EQ(set.surfaces[1]->dataLength, 0);
  EXPECT_EQ(set.surfaces[1]->status, kStatusPending);
}

// A header's length is checked against the bytes left after it, so a length near the largest
// 64-bit number cannot wrap round into a fit; exactly the bytes left is data.
TEST(DataSection, HeaderLengthsAreCheckedAgainstTheBytesLeft) {
  const std::string head = "BEGINISODATA\nsurface=HOMO completed~";
  const std::string data = "AAAAAAAA";
  struct Case {
    const char* length;
    bool read;
  };
  // Eight bytes follow the header, so 8 fits and 9 does not. 9223372036854775790 is 17 below the
  // largest 64-bit number, and the data starts at byte 56 there; adding the two would overflow,
  // which is why the length is compared with the bytes left instead.
  const Case cases[] = {
      {"8", true},
      {"9", false},
      {"9223372036854775807", false},
      {"9223372036854775790", false},
      {"99999999999999999999", false},  // beyond 64 bits: strtoll gives the largest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TempFile f;
    const std::string text = head + c.length + "\n" + data;
    std::fputs(text.c_str(), f.f);
    SurfaceSet set;
    EXPECT_EQ(readDataSection(set, f.f, 0), 404);  // no end line in either case
    ASSERT_EQ(set.surfaces.size(), 1u);
    const Surface& s = *set.surfaces[0];
    EXPECT_EQ(s.status, c.read ? kStatusCompleted : kStatusPending);
    EXPECT_EQ(s.dataLength, c.read ? 8 : 0);
    // For length 8 the data starts at 38: 36 bytes of head, the digit and the newline. A refused
    // length leaves the offset at 0.
    EXPECT_EQ(s.dataOffset, c.read ? int64_t(text.size() - data.size()) : 0);
  }
}
TEST(EntitySection, EntitiesNeedRequests) {
  SurfaceSet set;
  // Neither description has an @ request line below it, so no entity is made.
  readEntitySection(set, "TYPE=density~\nTYPE=HOMO~\nENDISOENTITY\n");
  EXPECT_TRUE(set.entities.empty());
  readEntitySection(set, "TYPE=density~ISOVAL=0.002~DISP=1~\n@surface=density value=0.002 completed\n"
                         "TYPE=HOMO~\n@surface=HOMO\nENDISOENTITY\nTYPE=LUMO~\n@surface=LUMO\n");
  // LUMO comes after the end line and is not read.
  ASSERT_EQ(set.entities.size(), 2u);
  EXPECT_EQ(set.entities[0]->hosts[0].request, "surface=density value=0.002");
  // The labels are numbered in entity order, and the status word is gone from the request line.
  EXPECT_EQ(writeEntitySection(set),
            "BEGINISOENTITY\nTYPE=density~ISOVAL=0.002~DISP=1~LABEL=Surface1~\n@surface=density value=0.002\n"
            "TYPE=HOMO~LABEL=Surface2~\n@surface=HOMO\nENDISOENTITY\n");
}

// Where a slice lies and its legend go into the file and come back exactly; a slice left where it
// starts writes nothing more, and a damaged item is passed over (the slice starts where new ones do).
TEST(EntitySection, SlicePlacementAndLegendComeBackFromTheFile) {
  // A default SlicePlacement is the place where new slices start, used below to tell an unmoved
  // slice.
  const SlicePlacement kStart;
  // Values such as 0.3333333f have no short exact decimal form, so the comparison below fails if
  // the file keeps too few digits.
  const float moved[16] = {0.1f, -1.9f, 0.3f,  0, 1.7f,       0.2f,   -0.8f,   0,
                           0.9f, 0.4f,  1.85f, 0, 0.3333333f, -1.25f, 2.5e-3f, 1};
  SurfaceSet set;
  Entity* kept = addEntity(set, "slice~TYPE=slice~PROP=potential~", {"slice=potential", "volume=potential"});
  Entity* turned = addEntity(set, "slice~TYPE=slice~PROP=density~", {"slice=density", "volume=density"});
  ASSERT_TRUE(kept && turned && kept->hosts[0].slice && turned->hosts[0].slice);
  // A reference into the entity's own slice: the writer reads the changed matrix and legend from
  // here, not from the description.
  SliceGrid& g = turned->hosts[0].slice->grid;
  std::copy(moved, moved + 16, g.placement->matrix);
  g.legend = SliceLegend{1, 0.3f, -0.1f, 0.55f};
  const std::string text = writeEntitySection(set);
  EXPECT_EQ(text.find("PLACE="), text.rfind("PLACE=")) << "only the moved slice carries its placement";
  // Nine significant digits bring a 32-bit float back exactly, hence 0.300000012 for 0.3f.
  EXPECT_EQ(text.find("LEGEND=1,0.300000012,-0.100000001,0.550000012~"), text.rfind("LEGEND="));

  SurfaceSet back;
  ASSERT_EQ(readEntitySection(back, text.substr(text.find('\n') + 1)), 0);
  ASSERT_EQ(back.entities.size(), 2u);
  const SliceGrid& k = back.entities[0]->hosts[0].slice->grid;
  const SliceGrid& t = back.entities[1]->hosts[0].slice->grid;
  EXPECT_TRUE(std::equal(moved, moved + 16, t.placement->matrix));
  EXPECT_TRUE(t.legend == (SliceLegend{1, 0.3f, -0.1f, 0.55f}));
  EXPECT_TRUE(std::equal(kStart.matrix, kStart.matrix + 16, k.placement->matrix));
  EXPECT_TRUE(k.legend == SliceLegend{});
  EXPECT_EQ(back.entities[1]->description.find("PLACE="), std::string::npos)
      << "the items leave the description";
  // Writing again must give the same text. If PLACE= and LEGEND= stayed in the description after
  // reading, they could be written twice, once from there and once from the grid.
  EXPECT_EQ(writeEntitySection(back), text);

  // In turn: too few numbers, one more than the 16 needed, 16 with one not finite, and words in
  // place of numbers along with a legend of two values instead of four.
  const char* damaged[] = {"PLACE=1,2,3~", "PLACE=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17~",
                           "PLACE=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,nan~", "PLACE=a,b~LEGEND=1,2~"};
  for (const char* item : damaged) {
    SCOPED_TRACE(item);
    SurfaceSet d;
    readEntitySection(
        d, std::string("slice~TYPE=slice~PROP=density~") + item + "\n@slice=density\n@volume=density\n");
    // The damaged item costs only itself; the entity and its slice are still made.
    ASSERT_EQ(d.entities.size(), 1u);
    const SliceGrid& dg = d.entities[0]->hosts[0].slice->grid;
    EXPECT_TRUE(std::equal(kStart.matrix, kStart.matrix + 16, dg.placement->matrix));
    EXPECT_TRUE(dg.legend == SliceLegend{});
  }
}

TEST(RequestList, AdjustableSurfaceIsDependentAndNamesAreNumbered) {
  SurfaceSet set;
  addEntity(set, descriptionFromRequest(kDensity, "surface"), {std::string(kDensity) + " completed"});
  addEntity(set, descriptionFromRequest("surface=HOMO value=0.032 resolution=Medium", "surface"),
            {"surface=HOMO value=0.032 resolution=Medium pending"});
  const std::string adj = "surface=LUMO resolution=Medium";
  // Kind "volume" with a surface request first makes an adjustable surface. That request has no
  // status word, since the surface is worked out from the volumes listed after it.
  Entity* a = addEntity(set, descriptionFromRequest(adj, "volume"),
                        {adj, "volume=LUMO resolution=Medium pending", "volume=potential resolution=Medium pending"});
  // Differs from the 0.032 expected in the clone below, which shows that the clone starts from the
  // description and not from this record.
  a->firstSurface()->isoValue = 0.05f;
  addVolumeRecord(set, "volume=spin resolution=Low");  // owned by nothing: not listed

  // A request takes two lines, with two blanks before the status word, and the numbering runs on
  // across entities. The dependent surface uses up a number as well.
  EXPECT_EQ(composeRequestList(set, true),
            std::string(kDensity) + "  completed\ngr_request.1\n"
            "surface=HOMO value=0.032 resolution=Medium  pending\ngr_request.2\n"
            "surface=LUMO resolution=Medium  dependent\ngr_request.3\n"
            "volume=LUMO resolution=Medium  pending\ngr_request.4\n"
            "volume=potential resolution=Medium  pending\ngr_request.5\n");
  // The data section leaves the dependent surface and the lone volume out.
  const std::string headers = writeDataHeaders(set);
  EXPECT_EQ(headers, "BEGINISODATA\n" + std::string(kDensity) + " completed~0\n"
                     "surface=HOMO value=0.032 resolution=Medium pending~0\n"
                     "volume=LUMO resolution=Medium pending~0\nvolume=potential resolution=Medium pending~0\nENDISODATA\n");

  SurfaceSet clone;
  ASSERT_EQ(cloneSurfaces(set, clone), 0);
  ASSERT_EQ(clone.entities.size(), 3u);
  EXPECT_EQ(clone.entities[2]->kind, kAdjustableSurface);
  EXPECT_FLOAT_EQ(clone.entities[2]->firstSurface()->isoValue, 0.032f);  // PREFISO= of an orbital
  for (const auto& s : clone.surfaces) EXPECT_EQ(s->dataLength, 0);
}

TEST(RequestList, SixLinesForTwoSurfacesAndAVolume) {
  SurfaceSet set;
  addEntity(set, "TYPE=density~", {"surface=density value=0.002 completed"});
  addEntity(set, "TYPE=HOMO~", {"surface=HOMO value=0.032 completed"});
  addEntity(set, "TYPE=slice~PROP=potential~", {"slice=potential", "volume=potential pending"});
  // The slice request itself is not listed, only the volume it is cut from, so three entities give
  // three requests and six lines.
  EXPECT_EQ(composeRequestList(set, true),
            "surface=density value=0.002  completed\ngr_request.1\nsurface=HOMO value=0.032  completed\ngr_request.2\n"
            "volume=potential  pending\ngr_request.3\n");
}

TEST(RequestList, PackageInfoMakesEntitiesAndDependentSurfaces) {
  SurfaceSet set;
  readRequestList(set, "surface=density property=potential value=0.002 resolution=Medium completed\ngr_request.1\n"
                       "volume=LUMO resolution=Medium completed\ngr_request.2\n"
                       "surface=LUMO resolution=Medium  dependent\n\n");
  // The dependent surface=LUMO joins the volume=LUMO before it as one adjustable entity with two
  // hosts, so three requests give two entities.
  ASSERT_EQ(set.entities.size(), 2u);
  EXPECT_EQ(set.surfaces[0]->dataName, "gr_request.1");
  EXPECT_EQ(set.entities[0]->status(), kStatusCompleted);
  EXPECT_EQ(set.entities[1]->kind, kAdjustableSurface);
  EXPECT_EQ(set.entities[1]->hosts.size(), 2u);
  // The request carries no value, so the orbital's preferred 0.032 is used.
  EXPECT_FLOAT_EQ(set.entities[1]->firstSurface()->isoValue, 0.032f);
}

TEST(DetachedFile, RecordsAndDisplayItemsWithStretchesInsideTheFile) {
  const std::string path = (std::filesystem::temp_directory_path() / "qv_detached_test").string();
  // The reader is given the path without " graphics" and adds the ending itself.
  std::ofstream f(path + " graphics", std::ios::binary);
  // Writes the high byte first whatever the host's own byte order.
  auto be = [&](int32_t v) {
    const char b[4] = {char(uint32_t(v) >> 24), char(uint32_t(v) >> 16), char(uint32_t(v) >> 8), char(v)};
    f.write(b, 4);
  };
  auto pad = [&](std::string s) {
    s.resize(132, ' ');
    f.write(s.data(), 132);
  };
  // The file opens with 8 bytes, the second number being the record count. A record then takes
  // 272: two texts of 132 bytes, an offset and a length.
  be(0), be(3);
  pad("surface=density property=potential value=0.002");
  pad("PROP=1~DISPTYPE=2~MAXPOT=40~MINPOT=-40~");
  // 8 + 3 * 272 = 824 is the first byte after the three records, where the 50 x bytes are written
  // below.
  be(8 + 3 * 272), be(50);
  pad("surface=HOMO value=0.032");
  pad("TRANSP=1~");
  be(100000), be(50);  // past the end: no data
  pad("volume=density");
  pad("");
  be(0), be(0);
  f.write(std::string(50, 'x').data(), 50);
  // Closing puts the buffered bytes on disk before the reader opens the file by name.
  f.close();
  SurfaceSet set;
  ASSERT_EQ(readDetachedGraphics(set, path), 0);
  EXPECT_TRUE(set.detached);
  // The lone volume=density record makes no entity, so three records give two.
  ASSERT_EQ(set.entities.size(), 2u);
  const Entity& a = *set.entities[0];
  EXPECT_EQ(a.displayState, 1);
  EXPECT_EQ(a.mapState, 1);
  EXPECT_EQ(a.displayMode, 2);
  // MINPOT and MAXPOT are joined as low@high with four decimals.
  EXPECT_EQ(descriptionValue(a.description, "PVAL=").value_or(""), "-40.0000@40.0000");
  EXPECT_EQ(set.surfaces[0]->dataLength, 50);
  const Entity& b = *set.entities[1];
  EXPECT_EQ(b.displayMode, kModeSeeThrough);
  // The stretch at 100000 lies outside the file of 874 bytes, so this entity has nothing to show,
  // while its TRANSP=1 still sets the mode.
  EXPECT_EQ(b.displayState, -1);
  EXPECT_EQ(set.surfaces[1]->dataLength, 0);
  EXPECT_EQ(readDetachedGraphics(set, path + "-missing"), 400);
  std::filesystem::remove(path + " graphics");
}

}  // namespace
}  // namespace qv::surfaces

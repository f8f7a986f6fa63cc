/*
 * Pins down the string helpers for requests and descriptions by running literal inputs against
 * exact outputs. A request is a row of key=value words parted by blanks, sometimes ending in a
 * status word; a description is a row of KEY=value~ items built from it. The tests share no state,
 * so they can run in any order.
 */
#include "qv/surfaces/requests.h"

#include <gtest/gtest.h>

namespace qv::surfaces {
namespace {

TEST(StatusWord, CutsTheWordAndTheBlanksBeforeIt) {
  struct Case {
    const char* in;
    int code;
    const char* out;
  };
  const Case cases[] = {
      {"surface=density value=0.002 resolution=Low pending", 2, "surface=density value=0.002 resolution=Low"},
      {"surface=density value=0.002 resolution=Low", 0, "surface=density value=0.002 resolution=Low"},
      {"surface=HOMO value=0.032  Completed", 3, "surface=HOMO value=0.032"},
      {"volume=density resolution=High failed", 1, "volume=density resolution=High"},
      {"surface=LUMO Pending", 2, "surface=LUMO"},
  };
  for (const Case& c : cases) {
    // cutStatusWord edits its argument and returns the code, so it gets a copy. Without a status
    // word it returns 0 and leaves the text alone; case does not matter, and the double blank
    // before Completed goes too.
    std::string t = c.in;
    EXPECT_EQ(cutStatusWord(t), c.code) << c.in;
    EXPECT_EQ(t, c.out);
  }
  EXPECT_STREQ(statusWord(3), "completed");
  EXPECT_STREQ(statusWord(9), "unknown");
}

TEST(RequestItems, ExactAndCaseFreeLookups) {
  const std::string r = "surface=density property=potential value=0.002 resolution=Medium";
  EXPECT_EQ(itemValue(r, "property=").value_or("?"), "potential");
  EXPECT_FALSE(itemValue(r, "PROPERTY=").has_value());
  EXPECT_FALSE(itemValue("surface= value=1", "surface=").has_value());  // empty value is none
  std::string out;
  // The result is where the value starts, not the key: "surface=density " takes 16 characters and
  // "property=" 9 more, giving 25.
  EXPECT_EQ(findItemValue(r, "PROPERTY=", out), 25);
  EXPECT_EQ(out, "potential");
  // A miss must also clear out, which still holds "potential" from the lookup before.
  EXPECT_EQ(findItemValue(r, "slice=", out), -1);
  EXPECT_TRUE(out.empty());
}

TEST(OrbitalForms, BracesBarsAndKindWords) {
  EXPECT_EQ(addBraces("LUMO+2"), "LUMO{+2}");
  EXPECT_EQ(addBraces("homo-1"), "homo{-1}");
  EXPECT_EQ(addBraces("density"), "density");
  EXPECT_EQ(removeBraces("homo{-1}"), "homo-1");
  EXPECT_EQ(addRequestBraces("surface=HOMO-1 property=LUMO+1 value=0.032"), "surface=HOMO{-1} property=LUMO{+1} value=0.032");
  EXPECT_EQ(removeRequestBraces("surface=HOMO{-1} value=0.032"), "surface=HOMO-1 value=0.032");
  EXPECT_EQ(propertyDisplayForm("homo-1"), "|HOMO-1|");
  EXPECT_EQ(propertyDisplayForm("Potential"), "potential");
  EXPECT_EQ(barForm("|HOMO|", false), "HOMO");
  EXPECT_TRUE(isOrbital("aLUMO+1"));
  EXPECT_FALSE(isOrbital("density"));
  EXPECT_EQ(volumeKindWord("volume=homo-1 resolution=High"), "homo[-1]");
  EXPECT_EQ(volumeKindWord("volume=LUMO+2"), "LUMO[+2]");
  EXPECT_EQ(volumeKindWord("volume=density"), "density");
  // A minus sign alone brings no brackets; homo-1 gets them, spin-x stays as it is.
  EXPECT_EQ(volumeKindWord("volume=spin-x"), "spin-x");
}

TEST(Descriptions, FromRequests) {
  struct Case {
    const char* request;
    const char* kind;
    const char* description;
  };
  // Items the request leaves out are filled in: REZ=med, and an ISOVAL that depends on the type,
  // 0.032 for HOMO-1 but -20.0 for potential. With kind "volume" ISOVAL becomes "adjustable" and
  // the number moves to PREFISO=. A slice has no ISOVAL at all.
  const Case cases[] = {
      {"surface=VDW property=potential(charges) value=0.000 resolution=high", "",
       "TYPE=VDW~PROP=potential(charges)~ISOVAL=0.000~DMODE=3~REZ=high~DISP=0~SWAP=0~"},
      {"surface=HOMO-1 resolution=High", "", "TYPE=HOMO-1~ISOVAL=0.032~DMODE=3~REZ=High~DISP=0~SWAP=0~"},
      {"surface=spin", "", "TYPE=spin~ISOVAL=0.032~DMODE=3~REZ=med~DISP=0~SWAP=0~"},
      {"surface=spin", "volume", "TYPE=spin~ISOVAL=adjustable~PREFISO=0.002~DMODE=3~REZ=med~DISP=0~SWAP=0~"},
      {"surface=density property=potential value=0.002 resolution=Medium", "surface",
       "TYPE=density~PROP=potential~ISOVAL=0.002~DMODE=3~REZ=Medium~DISP=0~SWAP=0~"},
      {"surface=potential", "", "TYPE=potential~ISOVAL=-20.0~DMODE=3~REZ=med~DISP=0~SWAP=0~"},
      {"slice=potential", "slice", "TYPE=slice~PROP=potential~DMODE=1073741826~REZ=med~DISP=0~SWAP=0~"},
  };
  for (const Case& c : cases) EXPECT_EQ(descriptionFromRequest(c.request, c.kind), c.description) << c.request;
  EXPECT_EQ(descriptionFromRequest("", ""), "");
}

TEST(Descriptions, ValuesOrderAndComparison) {
  const std::string d = "TYPE=density~DISP=1~LABEL=Surface1~";
  EXPECT_EQ(descriptionValue(d, "DISP=").value_or("?"), "1");
  EXPECT_FALSE(descriptionValue(d, "PVAL=").has_value());
  EXPECT_EQ(descriptionValue("TYPE=~", "TYPE=").value_or("?"), "");
  // Items keep a fixed order, so a new PVAL= lands before LABEL= instead of at the end.
  EXPECT_EQ(setDescriptionValue(d, "PVAL=", "-40.0000@40.0000"),
            "TYPE=density~DISP=1~PVAL=-40.0000@40.0000~LABEL=Surface1~");
  EXPECT_EQ(setDescriptionValue(d, "BOGUS=", "1"), d);
  // Setting a known key rebuilds the text from known items, which drops ODD=; an unknown key, as
  // above, changes nothing.
  EXPECT_EQ(setDescriptionValue("TYPE=x~ODD=1~", "DISP=", "0"), "TYPE=x~DISP=0~");

  struct Pair {
    const char *a, *b;
    bool same;
  };
  // DISP, PVAL and LABEL do not count in the comparison, and letter case is ignored. A missing REZ
  // equals "med" but not "Medium", since the words are compared as written.
  const Pair pairs[] = {
      {"TYPE=density~ISOVAL=0.002~DISP=1~PVAL=1@2~LABEL=A~", "TYPE=density~ISOVAL=0.002~DISP=0~LABEL=B~", true},
      {"TYPE=density~REZ=HIGH~", "TYPE=density~REZ=high~", true},
      {"TYPE=density~", "TYPE=density~REZ=med~", true},
      {"TYPE=density~", "TYPE=density~REZ=Medium~", false},
      {"TYPE=density~PROP=potential~", "TYPE=density~", false},
      {"TYPE=density~ISOVAL=0.002~", "TYPE=density~ISOVAL=0.08~", false},
  };
  for (const Pair& p : pairs) EXPECT_EQ(sameSurface(p.a, p.b), p.same) << p.a << " | " << p.b;
}

}  // namespace
}  // namespace qv::surfaces

/*
 * Checks the small text messages that programs send each other about molecules, lists and output
 * files. A message is a verb, a bar, the payload length and a newline, then the payload.
 * XactionReader gathers the bytes until the message is whole, ParseXaction splits it into fields,
 * and LiveOutputs or OpensListHere act on the result. Malformed input is expected to end as an
 * ignored verb or a dropped reader.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qv/calc/xaction.h"
#include "qv/testing/temp_dir.h"

using namespace qv;
using namespace qv::calc;

namespace {

// The length counts the payload's bytes, its final newline included: UNLMOL with "0000abcd|/w/M\n"
// is framed as "UNLMOL|14\n" and those 14 bytes.
std::string framed(const std::string& verb, const std::string& payload) {
  return verb + "|" + std::to_string(payload.size()) + "\n" + payload;
}

}  // namespace

TEST(ParseXaction, VerbsAndFields) {
  struct Case {
    std::string text;
    XactionVerb verb;
    // The order here is not the order in the message: UNLLST sends the status, then the submitter,
    // then the pid.
    int status, pid;
    unsigned submitter;
    char kind;
    const char* path;
    const char* document;
    const char* output;
  };
  using V = XactionVerb;
  // Status is decimal, while submitter and pid are hexadecimal, so 00001a85 is 0x1a85. The first
  // hexadecimal field is the pid in OPNLST but the submitter in UNLMOL, UNLLST and OUTPTH. An
  // unquoted path is the last field and keeps any bar in it, as in "/w/x|y"; OUTPTH has two paths,
  // so they are quoted, with \" for a quote inside.
  const Case cases[] = {
      {"GETBLK|0\n", V::getBlock, 0, 0, 0, 0, "", "", ""},
      {"GETBLK", V::ignored, 0, 0, 0, 0, "", "", ""},
      {"GETBLK|", V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("UNLMOL", "0000abcd|/w/L.qvls/M001.qvmol\n"), V::unloadMolecule, 0, 0, 0xabcd, 0,
       "/w/L.qvls/M001.qvmol", "", ""},
      {framed("UNLMOL", "0000abcd/w/M001.qvmol\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("UNLMOL", "zz|/w/M\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("UNLLST", "109|000004d2|00001a85|/w/L.qvls/list\n"), V::unloadList, 109, 0x1a85, 0x4d2, 0,
       "/w/L.qvls/list", "", ""},
      {framed("UNLLST", "-1|000004d2|00001a85|/w/x|y\n"), V::unloadList, -1, 0x1a85, 0x4d2, 0, "/w/x|y", "", ""},
      {framed("UNLLST", "0|000004d2|/w/L\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("UNLLST", "0|000004d2|00001a85|\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("OPNLST", "000004d2|/w/L.qvls\n"), V::openList, 0, 0x4d2, 0, 0, "/w/L.qvls", "", ""},
      {framed("OUTPTH", "000004d2|L|\"/w/L.qvls\"|\"/w/L.qvls/output\"\n"), V::outputPath, 0, 0, 0x4d2, 'L', "",
       "/w/L.qvls", "/w/L.qvls/output"},
      {framed("OUTPTH", "000004d2|M|\"/w/a \\\"q\\\".qvmol\"|\"/t/o|ut\"\n"), V::outputPath, 0, 0, 0x4d2, 'M', "",
       "/w/a \"q\".qvmol", "/t/o|ut"},
      {framed("OUTPTH", "000004d2|X|\"/w/a\"|\"/t/o\"\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("OUTPTH", "000004d2|V|\"/w/a\"\"/t/o\"\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("OUTPTH", "000004d2|V|\"/w/a\"|\"/t/o\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      {framed("WHATEV", "1|2\n"), V::ignored, 0, 0, 0, 0, "", "", ""},
      // A payload shorter than it declares is cut short: nothing happens.
      {"UNLMOL|40\n0000abcd|/w/M\n", V::ignored, 0, 0, 0, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    const Xaction x = ParseXaction(c.text);
    EXPECT_EQ(x.verb, c.verb) << c.text;
    // An ignored message has no fields worth comparing, so the zeros and empty strings in those
    // rows are only fillers.
    if (x.verb == V::ignored || c.verb == V::ignored) continue;
    EXPECT_EQ(x.status, c.status) << c.text;
    EXPECT_EQ(x.pid, c.pid) << c.text;
    EXPECT_EQ(x.submitter, c.submitter) << c.text;
    EXPECT_EQ(x.kind, c.kind) << c.text;
    EXPECT_EQ(x.path, c.path) << c.text;
    EXPECT_EQ(x.documentPath, c.document) << c.text;
    EXPECT_EQ(x.outputPath, c.output) << c.text;
  }
}

TEST(XactionReader, PiecesMakeOneTransaction) {
  const std::string whole = framed("UNLLST", "0|000004d2|00001a85|/w/L.qvls/list\n");
  // Every split point, including one inside the length digits.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    XactionReader r;
    EXPECT_EQ(r.add(whole.substr(0, cut)), XactionReader::State::reading) << cut;
    EXPECT_EQ(r.add(whole.substr(cut)), XactionReader::State::complete) << cut;
    EXPECT_EQ(r.text(), whole);
    EXPECT_EQ(ParseXaction(r.text()).verb, XactionVerb::unloadList);
  }
  // Bytes after the declared length are not part of it.
  XactionReader extra;
  EXPECT_EQ(extra.add(whole + "GARBAGE"), XactionReader::State::complete);
  EXPECT_EQ(extra.text(), whole);
}

TEST(XactionReader, EndOfStreamAndTheSizeLimit) {
  XactionReader cut;
  // Only 9 of the 40 declared bytes arrive, so the end of the stream drops the message.
  cut.add("UNLMOL|40\n0000abcd|");
  EXPECT_EQ(cut.finish(), XactionReader::State::dropped);
  XactionReader shortOne;
  shortOne.add("GETBLK");
  // Complete means only that no more is expected; the parser still ignores a verb with no length.
  EXPECT_EQ(shortOne.finish(), XactionReader::State::complete);
  EXPECT_EQ(ParseXaction(shortOne.text()).verb, XactionVerb::ignored);
  XactionReader digitsOnly;
  digitsOnly.add("GETBLK|0");
  // More digits could still follow, so only the end of the stream settles the length as 0.
  EXPECT_EQ(digitsOnly.state(), XactionReader::State::reading);
  EXPECT_EQ(digitsOnly.finish(), XactionReader::State::complete);
  EXPECT_EQ(ParseXaction(digitsOnly.text()).verb, XactionVerb::getBlock);
  XactionReader huge;
  // Refused as soon as the length is known, before any payload is stored.
  EXPECT_EQ(huge.add("UNLMOL|99999999999\n"), XactionReader::State::dropped);
  XactionReader tooManyDigits;
  // The value is just 1, so it is the number of digits that is limited here, not only the size.
  EXPECT_EQ(tooManyDigits.add("UNLMOL|0000000000001\n"), XactionReader::State::dropped);
}

TEST(LiveOutputs, AnnouncementsForDocumentsShownHere) {
  qvtest::TempDir dir;
  const std::string list = dir / "L.qlst", mol = dir / "w.qmol", other = dir / "x.qmol";
  for (const std::string& p : {list, mol, other}) qvtest::writeFile(p, "x");
  // Goes through the framing and the parser, so LiveOutputs gets its announcements in the form a
  // sender would produce.
  auto outpth = [](char kind, const std::string& doc, const std::string& out) {
    return ParseXaction(framed("OUTPTH", "000004d2|" + std::string(1, kind) + "|\"" + doc + "\"|\"" + out + "\"\n"));
  };
  struct Shown {
    std::string list, mol;
  } shown{list, mol};
  // Captures nothing and reaches the shown documents through the context pointer, which apply
  // hands back. Kinds M and V both mean the molecule; only L means the list.
  auto isOpen = [](const std::string& doc, char kind, void* ctx) {
    auto* s = static_cast<Shown*>(ctx);
    return kind == 'L' ? doc == s->list : doc == s->mol;
  };
  LiveOutputs live;
  std::vector<std::string> log;
  auto logTo = [&](const std::string& line) { log.push_back(line); };
  EXPECT_TRUE(live.apply(outpth('L', list, "/w/run/list.out"), isOpen, &shown, logTo));
  EXPECT_TRUE(live.apply(outpth('M', mol, "/w/run/output"), isOpen, &shown, logTo));
  // An announcement for a document that is not shown is refused and leaves no log line, so the log
  // below has two entries for three calls.
  EXPECT_FALSE(live.apply(outpth('M', other, "/w/run/o3"), isOpen, &shown, logTo));
  EXPECT_EQ(log, (std::vector<std::string>{"SetOutputPath: found list for " + list + "\n",
                                           "SetOutputPath: found mol for " + mol + "\n"}));
  EXPECT_TRUE(live.apply(outpth('V', mol, "/w/run/voutput"), isOpen, &shown));
  EXPECT_FALSE(live.apply(outpth('M', other, "/w/run/o2"), isOpen, &shown));  // not shown here
  // Outputs are kept by document and kind together: this replaces the molecule's M path and leaves
  // its V path alone.
  EXPECT_TRUE(live.apply(outpth('M', mol, "/w/run2/output"), isOpen, &shown));  // replaces
  EXPECT_EQ(live.outputFor(list, 'L'), "/w/run/list.out");
  EXPECT_EQ(live.outputFor(mol, 'M'), "/w/run2/output");
  EXPECT_EQ(live.outputFor(mol, 'V'), "/w/run/voutput");
  EXPECT_EQ(live.outputFor(other, 'M'), "");
  // Takes away the list's own entry only; the molecule's output is still known afterwards.
  live.forgetList(list);
  EXPECT_EQ(live.outputFor(list, 'L'), "");
  EXPECT_EQ(live.outputFor(mol, 'M'), "/w/run2/output");

  // A list to open: only when it names this application.
  EXPECT_TRUE(OpensListHere(ParseXaction(framed("OPNLST", [] {
    char pid[16];
    // Eight hexadecimal digits, the form in which OPNLST carries the pid, here that of the running
    // test.
    std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(::getpid()));
    return std::string(pid);
  }() + "|/w/L.qlst\n"))));
  EXPECT_FALSE(OpensListHere(ParseXaction(framed("OPNLST", "00000001|/w/L.qlst\n"))));
}

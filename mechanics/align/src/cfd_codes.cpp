// Texts of alignment-centre type codes and priorities, both ways.
#include "qv/align/cfd.h"
#include "qv/chem/elements.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

using qv::chem::atomName2Num;
using qv::chem::getAtomLabel;

namespace qv::align {

namespace {

// Turns a centre's 32-bit type code into text and back, and names slot priorities. Codes with the
// top bit set are flag sets looked up in two tables; small codes are atomic numbers. The printer
// looks for a whole-code name before it splits a code into bits, and the parser tries whole names,
// element symbols, '|' lists and plain numbers in that order. Names that share a code all parse to
// it, but printing gives the first in the table.
struct CodeName {
  std::uint32_t code;
  char name[32];
};

// Composite codes are searched before the single bits; a table ends at code 0.
const CodeName cfdCompositeNames[] = {
    {0x8000FF00u, "HPHOBE"},          {0x80000011u, "HB_center"},       {0x80000042u, "HB_empty"},
    {0x80010800u, "AROM_HPHOBE"},     {0x8000FF00u, "HPHOBE_wildcard"}, {0x8001FF00u, "anyHPHOBEorAROM"},
    {0x80040011u, "POS_HB_center"},   {0x80040001u, "POS_HB_acceptor"}, {0, ""}};

// Each named row carries the top bit too, so a test for one flag has to mask it out or every row
// would match.
const CodeName cfdBitNames[] = {
    {0x80000001u, "HBA_center"},     {0x80000002u, "HBA_lp"},         {0x80000010u, "HBD_CENTER"},
    {0x80000020u, "HBD"},            {0x80000040u, "HBD_EMPTY"},      {0x80000100u, "HPHOBE_general"},
    {0x80000200u, "HPHOBE_halogen"}, {0x80000400u, "HPHOBE_aryl"},    {0x80000800u, "HPHOBE_ring"},
    {0x80010000u, "RING_arom"},      {0x80020000u, "RING_empty"},     {0x80040000u, "POS"},
    {0x80080000u, "NEG"},            {0xC0000000u, "EMPTY"},          {0x80000080u, "DIRECTION"},
    {0, ""}};

struct PriorityName {
  std::int32_t value;
  const char* name;
};
// Value 0 is a real priority, so no zero row can end this table; it is walked by range.
const PriorityName cfdPriorityNames[] = {
    {0, "MUST_EXIST"}, {3, "MUST_EXIST"}, {1, "MUST_FIT"}, {2, "NEAR_FIT"}, {4, "OK_TO_MISS"}};

const CodeName* findCode(const CodeName* table, std::uint32_t code) {
  for (; table->code != 0; ++table)
    if (table->code == code) return table;
  return nullptr;
}

// The length lets one piece of a '|' list be compared in place. Lengths must be equal, so HBD does
// not match HBD_CENTER.
const CodeName* findName(const CodeName* table, const char* text, std::size_t len) {
  for (; table->code != 0; ++table)
    if (std::strlen(table->name) == len && strncasecmp(table->name, text, len) == 0) return table;
  return nullptr;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Without a buffer only fixed names can be returned, so a mixed or numeric code gives UNKNOWN_CFD.
const char* cfdCodeText(std::uint32_t code, char* buf) {
  const char* fixed = nullptr;
  if (code == 0 || code == CFD_UNUSED) fixed = "UNUSED_CFD";
  else if (const CodeName* c = findCode(cfdCompositeNames, code)) fixed = c->name;
  else if (const CodeName* b = findCode(cfdBitNames, code)) fixed = b->name;
  if (fixed || !buf) {
    if (!fixed) fixed = "UNKNOWN_CFD";
    if (!buf) return fixed;
    std::snprintf(buf, kCfdTextSize, "%s", fixed);
    return buf;
  }
  if (code & 0x80000000u) {
    std::size_t used = 0;
    buf[0] = 0;
    for (const CodeName* b = cfdBitNames; b->code != 0; ++b) {
      // 0x80000003 has no name of its own and comes out as HBA_center|HBA_lp.
      if ((b->code & code & 0x7FFFFFFFu) == 0) continue;
      used += static_cast<std::size_t>(
          std::snprintf(buf + used, kCfdTextSize - used, used ? "|%s" : "%s", b->name));
    }
    if (used == 0) std::snprintf(buf, kCfdTextSize, " 0x%x", code);
    return buf;
  }
  if (code >= 1 && code <= 114) {
    getAtomLabel(static_cast<int>(code), buf);
    return buf;
  }
  std::snprintf(buf, kCfdTextSize, " %d", static_cast<int>(code));
  return buf;
}

std::uint32_t getCFDcode(const char* text) {
  if (!text) return 0;
  if (std::strcmp(text, "UNUSED_CFD") == 0) return CFD_UNUSED;
  const std::size_t len = std::strlen(text);
  if (const CodeName* c = findName(cfdCompositeNames, text, len)) return c->code;
  if (const CodeName* b = findName(cfdBitNames, text, len)) return b->code;
  if (len >= 1 && len <= 2) {
    if (const int z = atomName2Num(text); z > 0) return static_cast<std::uint32_t>(z);
  }
  if (const char* bar = std::strchr(text, '|')) {
    std::uint32_t code = 0;
    const char* start = text;
    const char* end = bar;
    // An empty piece, as after a doubled or trailing '|', ends the list with the bits gathered so
    // far.
    while (end > start) {
      const std::size_t n = static_cast<std::size_t>(end - start);
      // Unknown pieces add no bits. HBA_center|HBD_CENTER gives 0x80000011, which prints as
      // HB_center.
      if (const CodeName* b = findName(cfdBitNames, start, n)) code |= b->code;
      else if (const CodeName* c = findName(cfdCompositeNames, start, n)) code |= c->code;
      if (*end == 0) break;
      start = end + 1;
      end = start;
      while (*end && *end != '|' && !isSpace(*end)) ++end;
    }
    if (code != 0) return code;
  }
  // Base 0 takes decimal and 0x forms and skips the leading blank that cfdCodeText prints before
  // numbers; text without a number gives 0.
  return static_cast<std::uint32_t>(std::strtol(text, nullptr, 0));
}

const char* getCFDpriorityString(std::int32_t priority, char* buf) {
  for (const PriorityName& p : cfdPriorityNames) {
    if (p.value != priority) continue;
    if (!buf) return p.name;
    std::snprintf(buf, kCfdTextSize, "%s", p.name);
    return buf;
  }
  if (!buf) return "????";
  std::snprintf(buf, kCfdTextSize, "%d", priority);
  return buf;
}

}  // namespace qv::align

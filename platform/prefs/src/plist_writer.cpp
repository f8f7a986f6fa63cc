/*
 * Turns a Dict into the text of an XML property list, appended piece by piece to one output string
 * that is passed down by reference. writePlist lays down the header and applies ValueWriter to the
 * root. ValueWriter and appendValue then call each other: the first writes one value, the second
 * indents and dispatches a nested one by the type it holds. The recursion goes as deep as the
 * value does, so the nesting limit has to be applied before a value gets here.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base64.h"
#include "plist_xml.h"

namespace qv::prefs::detail {

namespace {

// The five predefined entities, and character references for the control characters that XML
// would otherwise drop or normalise (CR in particular), so every string reads back unchanged.
void appendEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Without the cast, bytes from 0x80 up (parts of UTF-8 sequences) would be negative where
        // char is signed and wrongly count as below 0x20. The longest reference, for 0x1F, takes 7
        // of the 8 bytes with its NUL.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
          char ref[8];
          std::snprintf(ref, sizeof ref, "&#x%X;", static_cast<unsigned>(c));
          out += ref;
        } else {
          out += c;
        }
    }
  }
}

void appendReal(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "nan";
  } else if (std::isinf(d)) {
    out += d > 0 ? "+infinity" : "-infinity";
  } else {
    // The longest shortest-form double has 24 characters, such as -2.2250738585072014e-308, so
    // to_chars cannot run out of room here.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back exactly
    out.append(buf, r.ptr);
  }
}

void appendValue(std::string& out, const Value& value, int depth);

void indent(std::string& out, int depth) { out.append(std::size_t(depth), '\t'); }

// `text` goes in as it is, so strings and keys must be escaped by the caller.
void appendElement(std::string& out, std::string_view tag, std::string_view text) {
  out += '<';
  out += tag;
  out += '>';
  out += text;
  out += "</";
  out += tag;
  out += ">\n";
}

struct ValueWriter {
  std::string& out;
  int depth;

  void operator()(std::int32_t i) { appendElement(out, "integer", std::to_string(i)); }
  void operator()(std::int64_t i) { appendElement(out, "integer", std::to_string(i)); }
  void operator()(double d) {
    std::string t;
    appendReal(t, d);
    appendElement(out, "real", t);
  }
  void operator()(bool b) { out += b ? "<true/>\n" : "<false/>\n"; }
  void operator()(const std::string& s) {
    std::string t;
    appendEscaped(t, s);
    appendElement(out, "string", t);
  }
  void operator()(const Data& d) { appendElement(out, "data", base64Encode(d)); }
  void operator()(const Array& a) {
    if (a.empty()) {
      out += "<array/>\n";
      return;
    }
    out += "<array>\n";
    for (const Value& v : a) appendValue(out, v, depth + 1);
    indent(out, depth);
    out += "</array>\n";
  }
  void operator()(const Dict& d) {
    if (d.empty()) {
      out += "<dict/>\n";
      return;
    }
    out += "<dict>\n";
    for (const auto& [key, v] : d) {
      indent(out, depth + 1);
      std::string t;
      appendEscaped(t, key);
      appendElement(out, "key", t);
      appendValue(out, v, depth + 1);
    }
    indent(out, depth);
    out += "</dict>\n";
  }
};

void appendValue(std::string& out, const Value& value, int depth) {
  indent(out, depth);
  std::visit(ValueWriter{out, depth}, value.v);
}

}  // namespace

std::string writePlist(const Dict& root) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  ValueWriter{out, 0}(root);
  out += "</plist>\n";
  return out;
}

}  // namespace qv::prefs::detail

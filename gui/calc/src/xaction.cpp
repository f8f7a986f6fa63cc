#include "qv/calc/xaction.h"

#include <unistd.h>

#include <cctype>

#include "qv/calc/jobrec.h"

#include "qv/jobs/xaction_frame.h"

using qv::jobs::SplitXaction;
using qv::jobs::XactionFrame;
using qv::jobs::kMaxXaction;

namespace qv::calc {
namespace {

// A field up to the next "|", which must be there; the cursor moves past it.
bool field(std::string_view& rest, std::string_view& out) {
  const size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  out = rest.substr(0, bar);
  rest.remove_prefix(bar + 1);
  return true;
}

bool hex(std::string_view s, std::uint32_t& v) {
  if (s.empty() || s.size() > 8) return false;
  v = 0;
  for (const char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                       : std::tolower(c) - 'a' + 10);
  }
  return true;
}

bool decimal(std::string_view s, int& v) {
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty() || s.size() > 9) return false;
  v = 0;
  for (const char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  return true;
}

// A quoted text with backslash escapes at the start of rest; the cursor moves past it.
bool quoted(std::string_view& rest, std::string& out) {
  if (rest.empty() || rest[0] != '"') return false;
  out.clear();
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      out += rest[++i];
    } else if (rest[i] == '"') {
      rest.remove_prefix(i + 1);
      return true;
    } else {
      out += rest[i];
    }
  }
  return false;
}

}  // namespace

Xaction ParseXaction(std::string_view received) {
  Xaction x;
  std::string verb;
  std::string_view payload, whole;
  const std::string in(received);
  if (SplitXaction(in, true, verb, payload, whole) != XactionFrame::complete) return x;
  if (verb == "GETBLK") {
    x.verb = XactionVerb::getBlock;
    return x;
  }
  // The payload's last byte is its line end.
  if (payload.empty()) return x;
  std::string_view rest = payload.substr(0, payload.size() - 1);
  std::string_view a, b, c;
  Xaction y;
  if (verb == "UNLMOL") {
    if (!field(rest, a) || !hex(a, y.submitter) || rest.empty()) return x;
    y.path = rest;
    y.verb = XactionVerb::unloadMolecule;
  } else if (verb == "UNLLST") {
    std::uint32_t runner = 0;
    if (!field(rest, a) || !decimal(a, y.status) || !field(rest, b) || !hex(b, y.submitter) || !field(rest, c) ||
        !hex(c, runner) || rest.empty())
      return x;
    y.pid = static_cast<int>(runner);
    y.path = rest;
    y.verb = XactionVerb::unloadList;
  } else if (verb == "OPNLST") {
    std::uint32_t pid = 0;
    if (!field(rest, a) || !hex(a, pid) || rest.empty()) return x;
    y.pid = static_cast<int>(pid);
    y.path = rest;
    y.verb = XactionVerb::openList;
  } else if (verb == "OUTPTH") {
    if (!field(rest, a) || !hex(a, y.submitter) || !field(rest, b) || b.size() != 1) return x;
    y.kind = b[0];
    if (y.kind != 'L' && y.kind != 'M' && y.kind != 'V') return x;
    if (!quoted(rest, y.documentPath) || rest.empty() || rest[0] != '|') return x;
    rest.remove_prefix(1);
    if (!quoted(rest, y.outputPath) || y.documentPath.empty() || y.outputPath.empty()) return x;
    y.verb = XactionVerb::outputPath;
  } else {
    return x;
  }
  return y;
}

bool ForThisApplication(const Xaction& x) {
  return x.submitter == 0 || x.submitter == static_cast<std::uint32_t>(::getpid());
}

bool OpensListHere(const Xaction& x) {
  return x.verb == XactionVerb::openList && x.pid == static_cast<int>(::getpid()) && !x.path.empty();
}

bool LiveOutputs::apply(const Xaction& x, bool (*isOpen)(const std::string&, char, void*), void* context,
                        const std::function<void(const std::string&)>& log) {
  if (x.verb != XactionVerb::outputPath || isOpen == nullptr || !isOpen(x.documentPath, x.kind, context)) return false;
  if (log) log(std::string("SetOutputPath: found ") + (x.kind == 'L' ? "list" : "mol") + " for " + x.documentPath + "\n");
  for (Entry& e : entries_)
    if (e.kind == x.kind && SameFile(e.document, x.documentPath)) {
      e.output = x.outputPath;
      return true;
    }
  entries_.push_back({x.documentPath, x.outputPath, x.kind});
  return true;
}

std::string LiveOutputs::outputFor(const std::string& document, char kind) const {
  for (const Entry& e : entries_)
    if (e.kind == kind && SameFile(e.document, document)) return e.output;
  return {};
}

void LiveOutputs::forgetList(const std::string& document) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->kind == 'L' && SameFile(it->document, document)) {
      entries_.erase(it);
      return;
    }
}

XactionReader::State XactionReader::check(bool atEnd) {
  std::string verb;
  std::string_view payload, whole;
  switch (SplitXaction(buffer_, atEnd, verb, payload, whole)) {
    case XactionFrame::tooLarge:
    case XactionFrame::malformed:
      return state_ = State::dropped;
    case XactionFrame::complete:
      text_ = std::string(whole);
      return state_ = State::complete;
    case XactionFrame::incomplete:
      if (!atEnd) return state_;
      // Too short to carry a verb: the grammar ignores it.
      if (buffer_.size() < 8) {
        text_ = buffer_;
        return state_ = State::complete;
      }
      return state_ = State::dropped;
  }
  return state_;
}

XactionReader::State XactionReader::add(std::string_view bytes) {
  if (state_ != State::reading) return state_;
  if (buffer_.size() + bytes.size() > kMaxXaction + 64) return state_ = State::dropped;
  buffer_.append(bytes);
  return check(false);
}

XactionReader::State XactionReader::finish() {
  if (state_ != State::reading) return state_;
  return check(true);
}

}  // namespace qv::calc

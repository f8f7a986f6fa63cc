// Every case of tests/reference/fortio/cases.txt against the lines gfortran wrote for it.
#include "qv/fortio/fortio.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace fio = qv::fortio;

namespace {

// Runs a file of recorded cases through the library and compares the results with the lines
// gfortran wrote. loadCases turns the file into Case values, run picks the library call from the
// case's kind and renders the outcome as text lines, and the single test compares the two. Input
// cases give a status word first and values only after OK. The text built in run must match the
// layout of the reference file, so neither can change alone.
struct Case {
  std::string line, kind, fmt, rest;
  std::vector<std::string> expected;
};

std::vector<Case> loadCases() {
  std::ifstream in(QV_FORTIO_REFERENCE_LINES);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("@@ ", 0) == 0) {
      Case c;
      c.line = line.substr(3);
      // "@@ I|(I5)|42" gives kind "I", format "(I5)" and rest "42". Only the first two bars split,
      // so the rest may contain more, but a format may not.
      std::size_t p1 = c.line.find('|'), p2 = c.line.find('|', p1 + 1);
      c.kind = c.line.substr(0, p1);
      c.fmt = c.line.substr(p1 + 1, p2 - p1 - 1);
      c.rest = c.line.substr(p2 + 1);
      cases.push_back(c);
    } else if (!cases.empty()) {
      // Lines up to the next header belong to the latest case, empty ones included; lines before
      // the first header are dropped.
      cases.back().expected.push_back(line);
    }
  }
  return cases;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

double real(std::string s) {
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  // from_chars does not know the Fortran exponent letter D.
  for (char& c : s)
    if (c == 'd' || c == 'D') c = 'e';
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::string bits(double v) {
  char buf[17];
  // Sixteen hex digits and the terminator fill the 17 bytes. Comparing bit patterns tells -0.0
  // from 0.0 and shows a difference in the last bit.
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
  return buf;
}

std::string rtrim(std::string s) {
  // For an all-blank string find_last_not_of returns npos, and adding 1 wraps to 0, so everything
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

const char* statusText(fio::IoStat s) {
  return s == fio::IoStat::Ok ? "OK" : s == fio::IoStat::End ? "END" : "ERR";
}

// The items are spelled out here because their C++ types matter to the output, and the case only
// carries a name. An unlisted name prints an empty list.
std::vector<std::string> listMixed(const std::string& name) {
  if (name == "mixed1") return {fio::listDirected({"abc", "def", 1, "x", true, 2.0, "y"})};
  if (name == "mixed2") return {fio::listDirected({1, std::int64_t{2}, -3.5, false, "end"})};
  if (name == "mixed3") return {fio::listDirected({"Energy=", -76.0107, " au"})};
  if (name == "mixed4") return {fio::listDirected({1.0, 2.0, 3, 4})};
  return {fio::listDirected({})};
}

std::vector<std::string> run(const Case& c) {
  const std::string& f = c.fmt;
  const std::string& r = c.rest;
  if (c.kind == "I") return fio::format(f, {std::stoi(r)});
  if (c.kind == "J") return fio::format(f, {std::int64_t{std::stoll(r)}});
  if (c.kind == "R") return fio::format(f, {real(r)});
  if (c.kind == "L") return fio::format(f, {r == "T"});
  if (c.kind == "A") return fio::format(f, {std::string_view(r)});
  if (c.kind == "S") return fio::format(f, {});
  if (c.kind == "IV" || c.kind == "RV") {
    std::vector<std::string> w = words(r);
    std::vector<fio::Item> items;
    // The first word is not passed as a value, so the loop starts at 1.
    for (std::size_t k = 1; k < w.size(); ++k) {
      if (c.kind == "IV") items.emplace_back(std::stoi(w[k]));
      else items.emplace_back(real(w[k]));
    }
    return fio::format(f, std::span<const fio::Item>(items));
  }
  if (c.kind == "LI") return {fio::listDirected({std::stoi(r)})};
  if (c.kind == "LJ") return {fio::listDirected({std::int64_t{std::stoll(r)}})};
  if (c.kind == "LR") return {fio::listDirected({real(r)})};
  if (c.kind == "LL") return {fio::listDirected({r == "T"})};
  if (c.kind == "LA") return {fio::listDirected({std::string_view(r)})};
  if (c.kind == "LM") return listMixed(r);
  std::vector<std::string> out;
  if (c.kind == "II") {
    // The start value makes a target that was never assigned recognizable in the output.
    int v = -777;
    fio::IoStat s = fio::readFields(r, f, {&v});
    out.push_back(statusText(s));
    if (s == fio::IoStat::Ok) out.push_back(std::to_string(v));
  } else if (c.kind == "IR") {
    double v = -777.0;
    fio::IoStat s = fio::readFields(r, f, {&v});
    out.push_back(statusText(s));
    if (s == fio::IoStat::Ok) out.push_back(bits(v));
  } else if (c.kind == "IA") {
    std::string v = "?";
    fio::IoStat s = fio::readFields(r, f, {&v});
    out.push_back(statusText(s));
    // The brackets keep leading blanks visible, while trailing ones are trimmed and do not count.
    if (s == fio::IoStat::Ok) out.push_back("[" + rtrim(v) + "]");
  } else if (c.kind == "IL") {
    bool v = false;
    fio::IoStat s = fio::readFields(r, f, {&v});
    out.push_back(statusText(s));
    if (s == fio::IoStat::Ok) out.push_back(v ? "T" : "F");
  } else if (c.kind == "LIR" || c.kind == "LII") {
    // For these kinds the format field holds the number of targets. Targets the input leaves alone
    // show up as -777.
    std::size_t n = std::stoul(f);
    std::vector<double> rv(n, -777.0);
    std::vector<int> iv(n, -777);
    fio::IoStat s = c.kind == "LIR" ? fio::readList(r, {std::span<double>(rv)}) : fio::readList(r, {std::span<int>(iv)});
    out.push_back(statusText(s));
    if (s == fio::IoStat::Ok)
      for (std::size_t k = 0; k < n; ++k) out.push_back(c.kind == "LIR" ? bits(rv[k]) : std::to_string(iv[k]));
  }
  // An unknown kind ends here with no lines, which fails against a case that expects some.
  return out;
}

TEST(FortioReference, EveryCaseMatchesGfortran) {
  std::vector<Case> cases = loadCases();
  // Without this a missing reference file would give zero cases and a passing test.
  ASSERT_GT(cases.size(), 100u) << "reference lines missing: " << QV_FORTIO_REFERENCE_LINES;
  for (const Case& c : cases) {
    std::vector<std::string> got = run(c);
    EXPECT_EQ(got, c.expected) << "case " << c.line;
  }
}

}  // namespace

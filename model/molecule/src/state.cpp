// The molecule state and vibration state sections of a molecule file: how the user last looked
// at the molecule and which normal mode was animated.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/molecule/lists.h"

using qv::textbuf::AddLineToQVString;
using qv::textbuf::QVStringBuf;

namespace qv::molecule {

namespace {

inline constexpr int kNullText = 415, kSectionEnd = 404, kMaxLine = 1024;

// Reads the next line (at most 1024 characters) of a section; 404 at its end marker or the
// end of the text.
int sectionLine(const char*& cursor, const char* endMarker, std::string& line) {
  // The end of the text gives the same code as the end marker, so callers cannot tell a cut-off
  // section from a complete one.
  if (!*cursor) return kSectionEnd;
  const char* eol = std::strchr(cursor, '\n');
  const std::size_t n = eol ? static_cast<std::size_t>(eol - cursor) : std::strlen(cursor);
  line.assign(cursor, n < kMaxLine ? n : kMaxLine);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Moves past the whole line even when only its first 1024 characters were kept, so the rest is
  // not taken for the next line.
  cursor += n + (eol ? 1 : 0);
  std::string trimmed = line;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  // Trailing blanks are ignored only for this comparison; the caller gets the line with them.
  if (trimmed == endMarker) return kSectionEnd;
  return 0;
}

std::string trimSpaces(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  // Text made only of spaces must stop here, because substr would throw for a start of npos.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Null when the molecule has no view or the view has no GLXView, so callers must check.
GLXView* stateOf(const MoleculeRecord* m) {
  MoleculeViewRecord* v = moleculeView(m);
  return v ? v->glxView : nullptr;
}

}  // namespace

// This text is also the key by which RestoreVibration finds a mode again, so a change of format
// would keep saved files from matching. A frequency of -512.3 with label A gives "512 A
// (imaginary)".
std::string vibrationLegend(double frequency, const std::string& label) {
  char text[160];
  std::snprintf(text, sizeof text, frequency < 0 ? "%.0f %s (imaginary)" : "%.0f %s", std::fabs(frequency),
                label.c_str());
  return text;
}

// Stops at the first nonzero status. Without a structure or a view the lines are still written,
// with zeros, so the section keeps the layout RestoreState reads by position.
int SaveMolState(MoleculeRecord* m, QVStringBuf** out) {
  const StructureRecord* s = m->mainStructure;
  char line[160];
  if (int st = AddLineToQVString(out, "BEGINMOLSTATE")) return st;
  std::snprintf(line, sizeof line, "MODEL=%d~HYDROGEN=%d~LABELS=%d", s ? s->display.model : 0,
                s ? s->display.showHydrogens : 0, s ? s->display.showLabels : 0);
  if (int st = AddLineToQVString(out, line)) return st;
  const GLXView* g = stateOf(m);
  for (int row = 0; row < 2; ++row) {
    // Each value whole, however wide (a float's widest fixed text fits the buffer), and apart
    // from the one before it when it fills its field.
    std::string values;
    for (int k = 0; k < 8; ++k) {
      char v[64];
      const int n = std::snprintf(v, sizeof v, "%12.8f", g ? static_cast<double>(g->rotation[row * 8 + k]) : 0.0);
      // -10 prints as "-10.00000000", which fills all twelve places and would run into the number
      // before it.
      if (n > 0 && v[0] != ' ' && k > 0) values += ' ';
      values += v;
    }
    if (int st = AddLineToQVString(out, values.c_str())) return st;
  }
  return AddLineToQVString(out, "ENDMOLSTATE");
}

int SaveVibState(MoleculeRecord* m, QVStringBuf** out) {
  if (int st = AddLineToQVString(out, "BEGINVIBSTATE")) return st;
  std::vector<double> values;
  std::vector<std::string> labels;
  // The order matters: frequencies are asked for only if a vibration is shown, and the mode is
  // checked for being negative before it is cast to an unsigned index. If a test fails, the
  // section holds just its two markers.
  if (m->vibrationShown && servicesOf(m).setup->frequencies(m, values, labels) && m->vibrationMode >= 0 &&
      static_cast<std::size_t>(m->vibrationMode) < values.size() &&
      static_cast<std::size_t>(m->vibrationMode) < labels.size()) {
    const std::string legend = vibrationLegend(values[static_cast<std::size_t>(m->vibrationMode)],
                                               labels[static_cast<std::size_t>(m->vibrationMode)]);
    char line[400];
    std::snprintf(line, sizeof line, "VIBLEGEND=%-40s~VIBAMP=%8.4f~VIBFRAMES=%d", legend.c_str(),
                  static_cast<double>(m->vibrationAmplitude), m->vibrationFrames);
    if (int st = AddLineToQVString(out, line)) return st;
  }
  return AddLineToQVString(out, "ENDVIBSTATE");
}

// Lines are taken by position, so the text must start at the MODEL= line, after the BEGINMOLSTATE
// marker. If the section ends early the result is 404, and a first row already read stays applied.
int RestoreState(MoleculeRecord* m, const char* text) {
  if (!text) return kNullText;
  const char* cursor = text;
  std::string line;
  if (int st = sectionLine(cursor, "ENDMOLSTATE", line)) return st;  // the MODEL= line is not applied
  GLXView* g = stateOf(m);
  for (int row = 0; row < 2; ++row) {
    if (int st = sectionLine(cursor, "ENDMOLSTATE", line)) return st;
    line = trimSpaces(line);
    // A blank row still uses up its place and leaves its eight values as they were; without a view
    // the rows are read and dropped.
    if (line.empty() || !g) continue;
    float v[8];
    const int n =
        std::sscanf(line.c_str(), "%f%f%f%f%f%f%f%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // Only the numbers actually parsed are stored, so a short row keeps the old values in its
    // remaining places.
    for (int k = 0; k < n; ++k) g->rotation[row * 8 + k] = v[k];
  }
  return 0;
}

// Only the legend is used to pick the mode; the saved amplitude and frame count are not read back.
// Missing or unmatched data is no error and returns 0, unlike a null text.
int RestoreVibration(MoleculeRecord* m, const char* text) {
  if (!text) return kNullText;
  if (m->vibrationModeCount <= 0) return 0;
  const char* cursor = text;
  std::string line;
  if (int st = sectionLine(cursor, "ENDVIBSTATE", line)) return st == kSectionEnd ? 0 : st;
  line = trimSpaces(line);
  if (line.empty() || line.find('~') == std::string::npos) return 0;
  std::string saved;
  bool found = false;
  // Splits at each '~'. The last field ends at the line's length, which puts `at` one past it and
  // ends the loop.
  for (std::size_t at = 0; at <= line.size();) {
    std::size_t end = line.find('~', at);
    if (end == std::string::npos) end = line.size();
    const std::string field = line.substr(at, end - at);
    if (const std::size_t k = field.find("VIBLEGEND="); k != std::string::npos && !found)
      saved = field.substr(k + 10), found = true;
    at = end + 1;
  }
  if (!found) return 0;
  std::vector<double> values;
  std::vector<std::string> labels;
  if (!servicesOf(m).setup->frequencies(m, values, labels)) return 0;
  for (std::size_t i = 0; i < values.size() && i < labels.size(); ++i)
    if (saved.find(vibrationLegend(values[i], labels[i])) != std::string::npos) {
      servicesOf(m).setup->showVibration(m, static_cast<int>(i));
      return 0;
    }
  return 0;
}

}  // namespace qv::molecule

// The plot definition blocks of a list's sheet text.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "qv/molecule/labels.h"
#include "qv/plot/plots.h"

using qv::molecule::MoleculeList;
using qv::textbuf::QVStringBuf;

namespace qv::plot {

namespace {

// Turns plots into text blocks of quoted key lines and reads such blocks back into plots.
// writePlot puts out the x axis and plot keys first and then one nested block per curve; the
// reader relies on that order, since it sends axis keys to whichever axis is open at that point.
// PlotWriteSheetBlocks joins both directions: it reads each old block into a scratch list, writes
// it again and compares the result with the list's plots, so that an unchanged plot can keep its
// old text. Any change to a key or number format must therefore be made in writer and reader
// together.
constexpr size_t kLineMax = 1024;

void block(std::string& t, const char* word) { (t += word) += '\n'; }
// Axis_Ticks with 8 becomes ""Axis_Ticks"=8". The value is not escaped, which splitSetting allows
// for: it takes off just the last quote of the line, so quotes inside a value survive.
void setting(std::string& t, const char* key, const std::string& value) {
  ((((t += "\"\"") += key) += "\"=") += value) += "\"\n";
}
// A key without a value, as ""Sphere"". Its presence means on, and nothing is written for off.
void flag(std::string& t, const char* key) { ((t += "\"\"") += key) += "\"\"\n"; }
std::string format(const char* f, double v) {
  char b[64];
  std::snprintf(b, sizeof b, f, v);
  return b;
}
std::string integer(long v) { return std::to_string(v); }
// No leading zeros: 0x0000a0a0 gives a0a0, which toColor reads back to the same number.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%lx", static_cast<unsigned long>(v));
  return b;
}

void writeAxisScale(std::string& t, const PlotAxis& a) {
  setting(t, "Scale_Type", integer(a.scaleType));
  setting(t, "Axis_Length", format("%f", a.length));
  setting(t, "Axis_Ticks", integer(a.tickCount));
  setting(t, "Label_Scale", format("%f", a.labelScale));
}
// An unset limit gets no line at all, so the axis read back keeps the limit it was created with.
void writeLimits(std::string& t, const PlotAxis& a) {
  if (!PlotValueMissing(a.userFrom)) setting(t, "From", format("%.6f", GetPlotAxisFrom(&a)));
  if (!PlotValueMissing(a.userTo)) setting(t, "To", format("%.6f", GetPlotAxisTo(&a)));
}

// Compares the beginning only, so text after the word is ignored, but blanks before it prevent a
// match.
bool startsWith(const char* line, const char* word) { return ::strncasecmp(line, word, std::strlen(word)) == 0; }

// One line of at most kLineMax characters (the rest of a longer one is passed over); false at
// the end of the text.
bool nextLine(const char** cursor, std::string& line) {
  const char* p = *cursor;
  if (!p || !*p) return false;
  const char* end = p + std::strcspn(p, "\r\n");
  // A quoted line cut here has lost its closing quote, so splitSetting normally refuses it instead
  // of giving half a value.
  line.assign(p, std::min(static_cast<size_t>(end - p), kLineMax));
  // CR LF counts as one line end, as does either character alone. An empty line is returned as an
  // empty string and does not end the reading.
  if (*end == '\r') ++end;
  if (*end == '\n') ++end;
  *cursor = end;
  return true;
}

// A quoted line's key and value: the outer quotes gone, a quoted key (backslash escapes a quote)
// or a bare word, then the text after the "=" that follows it.
bool splitSetting(const std::string& line, std::string& key, std::string& value) {
  const size_t first = line.find_first_not_of(" \t");
  const size_t last = line.find_last_not_of(" \t\r\n");
  // The line needs two separate quotes, at its first and last non-blank characters; the block
  // words have none and are refused here.
  if (first == std::string::npos || line[first] != '"' || last == first || line[last] != '"') return false;
  const std::string body = line.substr(first + 1, last - first - 1);
  key.clear();
  value.clear();
  size_t i = 0;
  if (!body.empty() && body[0] == '"') {
    for (i = 1; i < body.size() && body[i] != '"'; ++i) {
      // Only a backslash before a quote is dropped; any other backslash stays in the key.
      if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '"') ++i;
      key += body[i];
    }
    if (i < body.size()) ++i;
  } else {
    while (i < body.size() && body[i] != '=' && body[i] != ' ' && body[i] != '\t') key += body[i++];
  }
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
  // Everything after the equals sign is taken as it stands. For ""From"=500.000000" the body is
  // "From"=500.000000, giving the key From and the value 500.000000. A flag has no equals sign and
  // yields an empty value, still with true.
  if (i < body.size() && body[i] == '=') value = body.substr(i + 1);
  return true;
}

// Text after the number is accepted, and end tells where it starts so that the caller can go on
// from there. On failure out and end are left alone.
bool toDouble(const char* s, double& out, const char** end = nullptr) {
  char* e = nullptr;
  const double v = std::strtod(s, &e);
  if (e == s) return false;
  out = v;
  if (end) *end = e;
  return true;
}
bool toInt(const char* s, int32_t& out) {
  char* e = nullptr;
  errno = 0;
  const long v = std::strtol(s, &e, 10);
  // long may be wider than 32 bits, so the range is checked before the cast; a refused number
  // leaves out as it was.
  if (e == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}
bool toColor(const char* s, uint32_t& out) {
  char* e = nullptr;
  const unsigned long long v = std::strtoull(s, &e, 16);
  if (e == s) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

int indexOf(const char* const* names, int n, const std::string& value) {
  for (int i = 0; i < n; ++i)
    if (::strcasecmp(names[i], value.c_str()) == 0) return i;
  return -1;
}

void setName(QVStringBuf** name, const std::string& value) { SetQVString(name, value.c_str()); }

}  // namespace

namespace {

// Leaving out the name lets PlotWriteSheetBlocks compare a plot with a block that never had one.
// The output must depend on the plot alone, or unchanged plots would no longer match their blocks.
void writePlot(const NPlot& p, std::string& t, bool withName = true) {
  {
    const PlotAxis& x = *p.xAxis;
    block(t, "BEGIN_PLOT_DEFINITION");
    setting(t, "X_Axis", PlotVectorName(&x.data));
    setting(t, "Color", hex(x.color));
    setting(t, "Default_Color", hex(x.defaultColor));
    writeLimits(t, x);
    writeAxisScale(t, x);
    // Element 11 is not stored: its place carries element 8 again.
    std::string m;
    for (int k = 0; k < 16; ++k) m += (k ? " " : "") + format("%.6f", p.placement[k == 11 ? 8 : k]);
    setting(t, "MATRIX", m);
    if (p.filter.count > 0) setting(t, "Filter", PlotVectorName(&p.filter));
    if (withName && p.name && p.name->text) setting(t, "plot_name", p.name->text);
    setting(t, "Quadrant", p.quadrant ? "4" : "1");
    for (int c = 0; c < p.curveCount; ++c) {
      const PlotCurve& cv = *p.curves[c];
      const PlotAxis& y = *cv.axis;
      block(t, "BEGIN_CURVE_DEFINITION");
      setting(t, "Y_Axis", PlotVectorName(&y.data));
      setting(t, "Color", hex(y.color));
      setting(t, "Default_Color", hex(y.defaultColor));
      // A kind outside the table is written as the first entry, which keeps the index within
      // sPlotFitText; the marker below is treated the same way.
      setting(t, "Fit", sPlotFitText[cv.fitKind >= 0 && cv.fitKind < kPlotFitKinds ? cv.fitKind : 0]);
      setting(t, "LineWidth", format("%f", cv.lineWidth));
      setting(t, "Label_Orient", integer(cv.labelOrientation));
      setting(t, "FullWidthHalfHeight", format("%f", cv.fullWidthHalfHeight));
      if (cv.pointLabels) flag(t, "PointLabels");
      setting(t, "Marker_Type", sMarkerText[cv.markerType >= 0 && cv.markerType < kMarkerTypes ? cv.markerType : 0]);
      if (cv.sphere) flag(t, "Sphere");
      writeLimits(t, y);
      writeAxisScale(t, y);
      block(t, "END_CURVE_DEFINITION");
    }
    block(t, "END_PLOT_DEFINITION");
  }
}

}  // namespace

void WriteNPlotDataToString(MoleculeList* list, std::string& t) {
  for (int i = 0; list && i < list->plotCount; ++i) writePlot(*list->plots[i], t);
}

// The plot joins the list before anything is read. Unknown or malformed lines are skipped, and a
// text that stops without its end line still leaves a plot with what was read so far.
int ReadNPlotDataFromString(MoleculeList* list, const char** cursor) {
  NPlot* plot = PlotAdd(list);
  if (!plot) return -108;
  PlotAxis* axis = plot->xAxis;  // the axis that axis keys go to
  // Y_Axis lines go by this pointer, which END_CURVE_DEFINITION does not reset.
  PlotAxis* lastCurveAxis = nullptr;
  PlotCurve* curve = nullptr;
  std::string line, key, value;
  while (nextLine(cursor, line)) {
    const char* l = line.c_str();
    if (startsWith(l, "END_PLOT_DEFINITION")) break;
    if (startsWith(l, "END_CURVE_DEFINITION")) {
      curve = nullptr;
      // From here to the next curve no axis is open, so x axis settings count only before the
      // first curve.
      axis = nullptr;
      continue;
    }
    if (startsWith(l, "BEGIN_CURVE_DEFINITION")) {
      curve = nullptr;
      axis = nullptr;
      if (PlotAxis* a = PlotAxisNew(&plot->colorHints)) {
        if ((curve = PlotAddCurve(plot, a))) {
          axis = lastCurveAxis = a;
        } else {
          // The plot did not take the axis, so its contents and then the record itself are freed
          // here.
          PlotAxisDispose(plot, a);
          std::free(a);
        }
      }
      continue;
    }
    if (!splitSetting(line, key, value)) continue;
    const char* k = key.c_str();
    const char* v = value.c_str();
    auto is = [k](const char* name) { return ::strcasecmp(k, name) == 0; };
    double d = 0;
    int32_t n = 0;
    uint32_t colour = 0;
    if (is("POSITION")) {
      double xy[2];
      const char* at = v;
      // Takes a pair such as 1.5,2.5: the first number must stop right at the comma. Both are
      // parsed before either is stored, so a bad pair does not move the origin halfway.
      if (toDouble(at, xy[0], &at) && *at == ',' && toDouble(at + 1, xy[1])) plot->placement[12] = xy[0], plot->placement[13] = xy[1];
    } else if (is("MATRIX")) {
      double m[16];
      const char* at = v;
      int got = 0;
      while (got < 16 && toDouble(at, m[got], &at)) ++got;
      // Fewer than sixteen numbers leave the placement untouched.
      if (got == 16)
        for (int i = 0; i < 16; ++i) plot->placement[i == 11 ? 8 : i] = m[i];
    } else if (is("FILTER")) {
      AddToQVString(&plot->filter.name, v);
    } else if (is("QUADRANT")) {
      // The text holds 4 or 1 while the field holds 1 or 0; any number but 4 gives 0.
      if (toInt(v, n)) plot->quadrant = n == 4;
    } else if (is("PLOT_NAME")) {
      // PlotAdd may already have given a name. It is released from the list's names while its text
      // still exists, since setName below replaces it.
      if (plot->name && plot->name->text) releaseLabel(&list->plotNames, plot->name->text);
      reserveLabel(&list->plotNames, v);
      setName(&plot->name, value);
    } else if (is("X_AXIS")) {
      setName(&plot->xAxis->data.name, value);
    } else if (is("Y_AXIS")) {
      if (lastCurveAxis) setName(&lastCurveAxis->data.name, value);
    } else if (is("AXIS_LABEL")) {
    } else if (is("COLOR") || is("DEFAULT_COLOR") || is("FROM") || is("TO") || is("SCALE_TYPE") || is("AXIS_LENGTH") ||
               is("AXIS_TICKS") || is("LABEL_SCALE")) {
      // Reached after a curve's end or when a curve could not be made; the setting then has no
      // axis to go to.
      if (!axis) continue;
      if (is("COLOR")) {
        // The colour is stored first because the call is given just the plot and the axis and has
        // to find the new colour there.
        if (toColor(v, colour)) axis->color = colour, PlotAxisReserveStandardColor(plot, axis);
      } else if (is("DEFAULT_COLOR")) {
        if (toColor(v, colour)) axis->defaultColor = colour;
      } else if (is("FROM") || is("TO")) {
        if (toDouble(v, d)) (is("FROM") ? axis->userFrom : axis->userTo) = d;
      } else if (is("SCALE_TYPE") || is("AXIS_TICKS")) {
        if (toInt(v, n)) (is("SCALE_TYPE") ? axis->scaleType : axis->tickCount) = n;
      } else if (toDouble(v, d)) {
        (is("AXIS_LENGTH") ? axis->length : axis->labelScale) = d;
      }
    } else if (!curve) {
      // The keys below belong to a curve. This test stands after the axis keys because those also
      // apply to the x axis, when no curve is open.
      continue;
    } else if (is("MARKER")) {
      curve->markerType = 1;
    } else if (is("POINTLABELS")) {
      curve->pointLabels = 1;
    } else if (is("SPHERE")) {
      curve->sphere = 1;
    } else if (is("LINEWIDTH")) {
      if (toDouble(v, d)) curve->lineWidth = static_cast<float>(d);
    } else if (is("LABEL_ORIENT")) {
      if (toInt(v, n)) curve->labelOrientation = n;
    } else if (is("MARKER_TYPE")) {
      // An unknown marker text gives -1 and the curve keeps the marker it was created with; Fit
      // works the same way.
      if (int i = indexOf(sMarkerText, kMarkerTypes, value); i >= 0) curve->markerType = i;
    } else if (is("FIT")) {
      if (int i = indexOf(sPlotFitText, kPlotFitKinds, value); i >= 0) curve->fitKind = i;
    } else if (is("FullWidthHalfHeight")) {
      if (toDouble(v, d)) curve->fullWidthHalfHeight = d;
    }
  }
  return 0;
}

}  // namespace qv::plot

namespace qv::plot {

// Stops at the first block that fails and returns its code; plots read from earlier blocks stay in
// the list.
int PlotReadSheetBlocks(MoleculeList* list, const std::vector<std::string>& blocks) {
  for (const std::string& b : blocks) {
    if (::strncasecmp(b.c_str(), "BEGIN_PLOT_DEFINITION", 21) != 0) continue;
    const char* cursor = b.c_str();
    std::string first;
    // Steps over the BEGIN line, as ReadNPlotDataFromString expects the cursor after it.
    nextLine(&cursor, first);
    if (int st = ReadNPlotDataFromString(list, &cursor)) return st;
  }
  return 0;
}

namespace {

bool isPlotBlock(const std::string& b) { return ::strncasecmp(b.c_str(), "BEGIN_PLOT_DEFINITION", 21) == 0; }

bool namesItself(const std::string& block) {
  const char* cursor = block.c_str();
  std::string line, key, value;
  while (nextLine(&cursor, line))
    if (splitSetting(line, key, value) && ::strcasecmp(key.c_str(), "PLOT_NAME") == 0) return true;
  return false;
}

// What the writer makes of a block as read: a plot that still writes this was not changed. A
// block without a name of its own was named by the list, so its name is no part of it.
struct ReadBlock {
  const std::string* block;
  std::string written;
  bool named;
};
// The result points at the given block instead of copying it, so the block must stay in place
// while the result is used.
ReadBlock rewritten(const std::string& block) {
  ReadBlock r{&block, {}, namesItself(block)};
  MoleculeList scratch{};
  // If reading fails, written stays empty and matches no plot, since writePlot always puts out at
  // least its BEGIN line.
  if (PlotReadSheetBlocks(&scratch, {block}) == 0 && scratch.plotCount == 1) writePlot(*scratch.plots[0], r.written, r.named);
  PlotDisposeListPlots(&scratch);
  return r;
}

}  // namespace

void PlotWriteSheetBlocks(MoleculeList* list, std::vector<std::string>& blocks) {
  // Unchanged plots keep the text they were read from, so a file read and saved again keeps
  // its plot blocks byte for byte (and in place, when no plot changed).
  std::vector<ReadBlock> read;
  for (const std::string& b : blocks)
    if (isPlotBlock(b)) read.push_back(rewritten(b));
  std::vector<std::string> plots;
  size_t kept = 0;
  // Equal counts are needed before the blocks can be left alone; with one plot added or deleted
  // the vector is rebuilt.
  bool inOrder = list && list->plotCount == static_cast<int>(read.size());
  for (int i = 0; list && i < list->plotCount; ++i) {
    std::string t, unnamed;
    writePlot(*list->plots[i], t);
    writePlot(*list->plots[i], unnamed, false);
    bool found = false;
    for (size_t k = 0; k < read.size(); ++k) {
      ReadBlock& r = read[k];
      // A plot from a nameless block carries a name given by the list, so it is compared without
      // one. A block already used has a null pointer and is passed over, so two identical plots
      // take the first and the second block in turn.
      if (!r.block || r.written != (r.named ? t : unnamed)) continue;
      inOrder = inOrder && k == static_cast<size_t>(i);
      // Copied, not moved: the blocks must remain whole in case the early return below leaves them
      // as they are.
      t = *r.block;
      r.block = nullptr;  // each read block stands for one plot
      found = true;
      ++kept;
      break;
    }
    inOrder = inOrder && found;
    plots.push_back(std::move(t));
  }
  // Each plot matched the block at its own position, so the vector stays untouched, including
  // other blocks standing between the plots.
  if (inOrder && kept == read.size()) return;
  // Plots come first in list order, then the other blocks in their old order. With plot A, a
  // regression and plot B, where B changed, the result is A's old text, B's new text and the
  // regression.
  for (std::string& b : blocks)
    if (!isPlotBlock(b)) plots.push_back(std::move(b));
  blocks = std::move(plots);
}

}  // namespace qv::plot

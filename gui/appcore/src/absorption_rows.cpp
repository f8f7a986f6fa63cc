// Rows of the spectra tables and their text order.
#include "qv/appcore/absorption_rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "qv/documents/properties.h"

using qv::documents::molProps;
using qv::documents::properties;
using qv::molecule::MoleculeRecord;

namespace qv::appcore {

namespace {

std::string format(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// The values of a record, row by row; empty when absent or not numbers.
std::vector<double> values(properties* chain, const char* name) {
  // All three start at zero, so attributes the call leaves alone fail the test below and the
  // result is empty.
  int rows = 0, cols = 0, kind = 0;
  propGetAttrs(chain, name, &rows, &cols, &kind);
  const double* v = propGetValueArray(chain, name);
  if (kind != 3 || !v || rows <= 0 || cols <= 0) return {};
  // Both counts are widened before the multiplication, so the product is not computed in int.
  return std::vector<double>(v, v + static_cast<size_t>(rows) * static_cast<size_t>(cols));
}

// The text counterpart of values: the record must be of kind 2 where values asks for kind 3.
std::vector<std::string> strings(properties* chain, const char* name) {
  int rows = 0, cols = 0, kind = 0;
  propGetAttrs(chain, name, &rows, &cols, &kind);
  char** s = propGetStringArray(chain, name);
  if (kind != 2 || !s || rows <= 0 || cols <= 0) return {};
  std::vector<std::string> out;
  // A null entry becomes an empty string instead of being dropped, so label j still belongs to
  // frequency j.
  for (size_t i = 0; i < static_cast<size_t>(rows) * static_cast<size_t>(cols); ++i) out.emplace_back(s[i] ? s[i] : "");
  return out;
}

}  // namespace

// A negative frequency is written as its magnitude behind "(i)": -123.456 gives "(i)123.46".
// Infinities and NaN are sorted out first, as they have no useful decimal form.
std::string frequencyText(double f) {
  if (!std::isfinite(f)) return kUnavailable;
  return f < 0 ? "(i)" + format("%.2f", -f) : format("%.2f", f);
}

SpectraRowDataRec SpectraIRTableNewRow(MoleculeRecord* m, int mode, double frequency, const std::string& label,
                                       const double* intensity) {
  SpectraRowDataRec r;
  r.molecule = m;
  r.mode = mode;
  r.frequency = frequencyText(frequency);
  r.label = label;
  // Intensity is the optional column: a null pointer and a non-finite number both show the
  // unavailable text, and the row is kept.
  r.intensity = (intensity && std::isfinite(*intensity)) ? format("%.2f", *intensity) : kUnavailable;
  return r;
}

std::vector<SpectraRowDataRec> SpectraIRTableRows(MoleculeRecord* m) {
  if (!m) return {};
  properties* chain = *molProps(m);
  // Frequencies and labels are both required, whereas a missing IR_INTENS only empties its column.
  if (!propertyExists(chain, "FREQ_VAL") || !propertyExists(chain, "FREQ_LAB")) return {};
  const std::vector<double> freq = values(chain, "FREQ_VAL");
  const std::vector<std::string> labels = strings(chain, "FREQ_LAB");
  const std::vector<double> intens = values(chain, "IR_INTENS");
  // A damaged or foreign file may hold fewer entries than modes: rows stop at the shortest.
  const size_t n = std::min({static_cast<size_t>(std::max(0, m->vibrationModeCount)), freq.size(), labels.size()});
  std::vector<SpectraRowDataRec> rows;
  rows.reserve(n);
  // With 9 modes, 9 frequencies and 8 labels there are 8 rows, numbered from 0. A row past the end
  // of the intensities passes null.
  for (size_t j = 0; j < n; ++j)
    rows.push_back(SpectraIRTableNewRow(m, static_cast<int>(j), freq[j], labels[j], j < intens.size() ? &intens[j] : nullptr));
  return rows;
}

std::vector<UVRowRec> SpectraUVTableRows(MoleculeRecord* m) {
  if (!m) return {};
  properties* chain = *molProps(m);
  if (!propertyExists(chain, "UVVIS_WAVELENGTH") || !propertyExists(chain, "UVVIS_INTENSITY")) return {};
  int rows = 0, cols = 0, kind = 0;
  propGetAttrs(chain, "UVVIS_WAVELENGTH", &rows, &cols, &kind);
  const std::vector<double> wl = values(chain, "UVVIS_WAVELENGTH");
  const std::vector<double> in = values(chain, "UVVIS_INTENSITY");
  const size_t n = std::min({static_cast<size_t>(std::max(0, rows)), wl.size(), in.size()});
  std::vector<UVRowRec> out;
  // "%g" keeps six significant digits, so an intensity of 0.0001234 stays readable where two
  // decimals would show 0.00.
  for (size_t i = 0; i < n; ++i) out.push_back(UVRowRec{format("%.2f", wl[i]), format("%g", in[i])});
  return out;
}

// Walks both texts together, comparing runs of digits by numeric value and other characters one by
// one. "C2" sorts before "C10": the C's match, then a one-digit number meets a two-digit one.
int compareDigitRuns(const std::string& a, const std::string& b, bool caseless) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // Leading zeros are skipped but the last digit is kept, so "007" equals "7" and "000" still
      // compares as "0".
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // Without leading zeros the longer run is the larger number. Nothing is converted to an
      // integer, so runs of any length work.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      // The runs are equally long here, so character order is numeric order.
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei, j = ej;
      continue;
    }
    int ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (caseless) ca = std::tolower(ca), cb = std::tolower(cb);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i, ++j;
  }
  // One text is used up: the one with characters left sorts after the other.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Zero does not mean identical texts: "a07" and "a7" end here too, as do "A" and "a" when
  // caseless.
  return 0;
}

}  // namespace qv::appcore

// The property dictionary: adders, getters and removal.
#include "qv/io/prop_dict.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "qv/common/messages.h"
#include "qv/io/prop_archive.h"

using qv::common::jobPrintf;

namespace qv::io {

// Process-wide (prop_dict.h).
PropertyArchive globalProperties;

// Each step of the loop releases next before the entry holding it is destroyed, so that entry's
// own destructor finds an empty list and the depth of calls stays constant however long the list
// is.
PropEntry::~PropEntry() {
  // A long list would otherwise be freed by a chain of nested destructors.
  std::unique_ptr<PropEntry> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

namespace {

constexpr int kLabelMax = 255;
constexpr char kNoLabel[] = "?\?-error-?\?";

PropDict* orGlobal(PropDict* dict) { return dict != nullptr ? dict : &globalProperties.entries; }
// Null stands for the global dictionary. The head of an empty dictionary is null too, so a search
// started from one goes through the global entries.
const PropEntry* firstOf(const PropEntry* first) { return first != nullptr ? first : globalProperties.entries.get(); }

// The name ends at the first blank, the terminator, the given width or 79 characters, whichever
// comes first. A width of zero or less means a terminated string. A blank-padded "DIPOLE  " of
// width 8 gives "DIPOLE".
std::string entryName(const char* name, std::int32_t width) {
  std::string n;
  if (name == nullptr) return n;
  for (std::int32_t i = 0; (width <= 0 || i < width) && name[i] != '\0' && name[i] != ' ' && n.size() < 79; ++i)
    n.push_back(name[i]);
  while (!n.empty() && std::isspace(static_cast<unsigned char>(n.back()))) n.pop_back();
  return n;
}

// Names differing only in case denote the same entry, so adding "Energy" replaces "ENERGY".
bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Where the labels of an add come from.
struct LabelSource {
  enum Kind { None, Block, Array, One } kind = None;
  const void* source = nullptr;
  std::int32_t width = 0;

  std::string label(std::int64_t i) const {
    std::string l;
    switch (kind) {
      case None:
        return kNoLabel;
      case Block: {
        const char* p = static_cast<const char*>(source) + i * width;
        const bool leadingSpace = width > 0 && std::isspace(static_cast<unsigned char>(p[0]));
        for (std::int32_t j = 0; j < width && j < kLabelMax && p[j] != '\0'; ++j) {
          // Whitespace ends a label from the third character on, so a blank in second place is
          // kept: "C 1 " gives "C 1" and "CA B" gives "CA". A field that begins with whitespace is
          // taken whole, up to its width.
          if (j >= 2 && !leadingSpace && std::isspace(static_cast<unsigned char>(p[j]))) break;
          l.push_back(p[j]);
        }
        return l;
      }
      case Array: {
        const char* p = static_cast<const char* const*>(source)[i];
        // A null pointer in the array gives an empty label, not the placeholder.
        if (p != nullptr) l.assign(p, strnlen(p, kLabelMax));
        return l;
      }
      case One: {
        const char* p = static_cast<const char*>(source);
        l.assign(p, strnlen(p, kLabelMax));
        return l;
      }
    }
    return l;
  }
};

// Puts entry in place of the first entry of the same name, or at the end.
void placeEntry(PropDict* dict, std::unique_ptr<PropEntry> entry) {
  // slot addresses the owning pointer, either the head or some entry's next, so replacing the
  // first entry and appending to an empty list need no cases of their own.
  PropDict* slot = dict;
  while (*slot && !sameName((*slot)->name, entry->name)) slot = &(*slot)->next;
  // The tail has to move to the new entry first. The assignment below destroys the old entry,
  // which would take everything still linked behind it along.
  if (*slot) entry->next = std::move((*slot)->next);
  *slot = std::move(entry);
}

void removeAll(PropDict* dict, const char* name) {
  PropDict* slot = dict;
  while (*slot) {
    // After a removal slot stays where it is, because it now holds the successor, which must be
    // tested as well.
    if (sameName((*slot)->name, name)) {
      std::unique_ptr<PropEntry> gone = std::move(*slot);
      *slot = std::move(gone->next);
    } else {
      slot = &(*slot)->next;
    }
  }
}

// Used after removeAll, this puts a renewed entry at the end of the list, whereas placeEntry keeps
// the position of the one it replaces.
void appendEntry(PropDict* dict, std::unique_ptr<PropEntry> entry) {
  PropDict* slot = dict;
  while (*slot) slot = &(*slot)->next;
  *slot = std::move(entry);
}

std::unique_ptr<PropEntry> newEntry(const std::string& name) {
  auto e = std::make_unique<PropEntry>();
  std::memcpy(e->name, name.data(), std::min<std::size_t>(name.size(), 79));
  return e;
}

// Searches just the list it is given, without falling back to the global one as findProp does. The
// name is compared whole: a trailing blank, which entryName would have cut off, prevents a match.
PropEntry* findMutable(const char* name, PropEntry* first) {
  if (name == nullptr) return nullptr;
  for (PropEntry* e = first; e != nullptr; e = e->next.get())
    if (sameName(e->name, name)) return e;
  return nullptr;
}

}  // namespace

void addFixedPropertyTo(PropDict* dict, const char* name, const std::int32_t* countp,
                        const std::int32_t* columnsp, const std::int32_t* clsp, const double* values,
                        const void* labelSource, std::int32_t nameWidth, std::int32_t labelWidth) {
  dict = orGlobal(dict);
  // Null pointers are accepted for the three numbers and stand for count 0, one column and class
  // 0; the last ends in the unknown class branch. Negative counts become 0.
  std::int32_t count = countp != nullptr ? std::max<std::int32_t>(*countp, 0) : 0;
  std::int32_t columns = columnsp != nullptr ? std::max<std::int32_t>(*columnsp, 1) : 1;
  std::int32_t cls = clsp != nullptr ? *clsp : 0;
  // Raised for additions to other dictionaries and for unknown classes too, since it happens
  // before either is looked at. finishPropertyArchive writes only when it is not zero.
  ++globalProperties.adds;

  LabelSource src;
  src.source = labelSource;
  if (labelSource == nullptr) {
    src.kind = LabelSource::None;
  } else if (labelWidth > 0) {
    src.kind = LabelSource::Block;
    src.width = labelWidth;
  } else if (cls == 77 || cls == 78) {
    src.kind = LabelSource::Block;
    // For classes 77 and 78 without a label width, columns gives the length of one label: count 10
    // and columns 4 read ten labels of four characters.
    src.width = columns;
  } else if (cls == 3 || cls == 7 || cls == 8 || cls == 11) {
    src.kind = LabelSource::Array;
  } else {
    src.kind = LabelSource::One;
  }
  // Has to come after the choice of the label source, which still needs the original class and
  // columns. The entry is stored as class 7 or 8 with one label per row.
  if (cls == 77 || cls == 78) {
    cls = cls == 77 ? 7 : 8;
    columns = 1;
  }

  auto e = newEntry(entryName(name, nameWidth));
  e->count = count;
  e->columns = columns;
  e->cls = cls;
  // Widened before multiplying, so that a large count times columns does not overflow 32 bits.
  const std::int64_t n = static_cast<std::int64_t>(count) * columns;
  switch (cls) {
    case 1:
      e->value = values != nullptr ? values[0] : 0.0;
      break;
    case 2:
    case 4:
    case 20:
      // values must hold count times columns numbers, row after row. Without values the entry is
      // filled with zeros.
      if (values != nullptr) e->values.assign(values, values + n);
      else e->values.assign(static_cast<std::size_t>(n), 0.0);
      if (cls == 2) e->byAtom = 1;
      break;
    case 5:
    case 6:
      // With no label source the text becomes the placeholder.
      e->text = src.label(0);
      break;
    case 7:
    case 8:
    case 11:
      e->labels.reserve(static_cast<std::size_t>(n));
      for (std::int64_t i = 0; i < n; ++i) e->labels.push_back(src.label(i));
      if (cls == 7) e->byAtom = 1;
      if (cls == 11) e->flags |= kPropTagged;
      break;
    // Classes 3 and 21 end here as well; they are built by addAtomPairProperty and
    // addVibrationProperty.
    default: {
      // The entry of the same name goes all the same.
      PropDict* slot = dict;
      while (*slot && !sameName((*slot)->name, e->name)) slot = &(*slot)->next;
      if (*slot) {
        std::unique_ptr<PropEntry> gone = std::move(*slot);
        *slot = std::move(gone->next);
      }
      jobPrintf(" WARNING: unknown property class %d\n", cls);
      return;
    }
  }
  placeEntry(dict, std::move(e));
}

void addFixedProperty(const char* name, const std::int32_t* count, const std::int32_t* columns,
                      const std::int32_t* cls, const double* values, const void* labelSource,
                      std::int32_t nameWidth, std::int32_t labelWidth) {
  addFixedPropertyTo(&globalProperties.entries, name, count, columns, cls, values, labelSource, nameWidth,
                     labelWidth);
}

void addProperty(const char* name, std::int32_t count, std::int32_t columns, std::int32_t cls,
                 const double* values, const void* labelSource) {
  // Widths of -1 mark the name as a terminated string and leave it to the class whether
  // labelSource is a pointer array or a single string.
  addFixedPropertyTo(&globalProperties.entries, name, &count, &columns, &cls, values, labelSource, -1, -1);
}

void addPropertyTo(const char* name, std::int32_t count, std::int32_t columns, std::int32_t cls,
                   const double* values, const void* labelSource, PropDict* dict) {
  addFixedPropertyTo(orGlobal(dict), name, &count, &columns, &cls, values, labelSource, -1, -1);
}

void addToPropArc(PropDict* dict, const char* name, std::int32_t count, std::int32_t columns,
                  std::int32_t cls, const double* values, const void* labelSource) {
  addFixedPropertyTo(orGlobal(dict), name, &count, &columns, &cls, values, labelSource, -1, -1);
}

// Each mode becomes one row, its frequency first and its displacements after it. Two modes with 9
// displacements give 10 columns and 20 values, the second mode starting at index 10. modesp and
// perModep are read unchecked and must not be null.
void addVibrationProperty(const char* name, const std::int32_t* modesp, const std::int32_t* perModep,
                          const double* displacements, const double* frequencies, const char* labels,
                          std::int32_t nameWidth, std::int32_t labelWidth) {
  const std::int32_t modes = std::max<std::int32_t>(*modesp, 0);
  const std::int32_t perMode = std::max<std::int32_t>(*perModep, 0);
  auto e = newEntry(entryName(name, nameWidth));
  e->cls = 21;
  e->count = modes;
  // At least two columns are kept, so a mode without displacements still gets one, which stays
  // 0.0.
  e->columns = std::max<std::int32_t>(perMode + 1, 2);
  e->values.assign(static_cast<std::size_t>(modes) * e->columns, 0.0);
  LabelSource src;
  src.source = labels;
  src.kind = labels != nullptr && labelWidth > 0 ? LabelSource::Block : LabelSource::None;
  src.width = labelWidth;
  for (std::int32_t i = 0; i < modes; ++i) {
    double* row = e->values.data() + static_cast<std::size_t>(i) * e->columns;
    row[0] = frequencies[i];
    for (std::int32_t j = 0; j < perMode; ++j) row[1 + j] = displacements[static_cast<std::size_t>(i) * perMode + j];
    e->labels.push_back(src.label(i));
  }
  // The old entries have to go before the append, or the new one would be removed with them.
  removeAll(&globalProperties.entries, e->name);
  appendEntry(&globalProperties.entries, std::move(e));
  ++globalProperties.adds;
}

// Takes the pairs above the diagonal of a square matrix stored by rows and keeps those whose
// magnitude exceeds the threshold. With 3 atoms and only the pairs 1-3 and 2-3 kept, partner is
// {2, 2} and rowStart is {0, 1, 2, 2}.
void addAtomPairProperty(const char* name, const double* matrix, const std::int32_t* atomsp,
                         const double* threshold, const std::int32_t* format, std::int32_t nameWidth) {
  if (*format != 1) {
    jobPrintf("ERROR: call to save pairs with unknown format\n");
    return;
  }
  const std::int32_t atoms = std::max<std::int32_t>(*atomsp, 0);
  auto e = newEntry(entryName(name, nameWidth));
  e->rowStart.assign(static_cast<std::size_t>(atoms) + 1, 0);
  for (std::int32_t i = 1; i <= atoms; ++i) {
    e->rowStart[static_cast<std::size_t>(i - 1)] = static_cast<std::int32_t>(e->partner.size());
    for (std::int32_t j = i + 1; j <= atoms; ++j) {
      const double x = matrix[static_cast<std::size_t>(i - 1) * atoms + (j - 1)];
      if (std::fabs(x) > *threshold) {
        e->values.push_back(x);
        e->partner.push_back(j - 1);
      }
    }
  }
  // The closing element gives the last atom an end too, so readers can take rowStart[a + 1] for
  // every atom.
  e->rowStart[static_cast<std::size_t>(atoms)] = static_cast<std::int32_t>(e->partner.size());
  // With no pair over the threshold the dictionary stays as it was, including an earlier entry of
  // this name.
  if (e->partner.empty()) return;
  e->cls = 3;
  e->count = static_cast<std::int32_t>(e->partner.size());
  // Two columns for the atom indices and one for the value; the writer and propDGetValue subtract
  // the two again.
  e->columns = 3;
  e->atoms = atoms;
  e->flags = kPropSparse;
  removeAll(&globalProperties.entries, e->name);
  appendEntry(&globalProperties.entries, std::move(e));
  ++globalProperties.adds;
}

// The search starts at first, but the result is stored in the global dictionary whatever list
// first belongs to.
void appendPropArray(const char* name, double number, const PropEntry* first) {
  const PropEntry* old = findProp(name, first);
  std::int32_t columns = 1, count = 1, cls = 4;
  std::vector<double> v;
  if (old == nullptr) {
    v = {number};
  } else if (old->cls == 4) {
    columns = old->columns;
    count = old->count + 1;
    v = old->values;
    v.push_back(number);
    // The number opens a new row and the rest of that row is zero: 2 rows of 3 columns become 7
    // values after the push and 9 after the resize.
    v.resize(static_cast<std::size_t>(count) * columns, 0.0);
  } else {
    // Another kind of entry becomes an array one row longer than it was, led by the number.
    count = old->count + 1;
    v.assign(static_cast<std::size_t>(count), 0.0);
    v[0] = number;
  }
  const std::string n = old != nullptr ? std::string(old->name) : entryName(name, -1);
  addFixedPropertyTo(&globalProperties.entries, n.c_str(), &count, &columns, &cls, v.data(), nullptr, -1, -1);
}

// Returns 1 and changes nothing if the name exists with another class or width. Searching from
// dict's own head keeps an empty dictionary from being swapped for the global one. numbers must
// hold columns values.
int appendPropRow(const char* name, std::int32_t columns, const double* numbers, PropDict* dict) {
  dict = orGlobal(dict);
  const PropEntry* old = findMutable(name, dict->get());
  columns = std::max<std::int32_t>(columns, 1);
  std::int32_t cls = 4, count = 1;
  std::vector<double> v;
  if (old != nullptr) {
    if (old->cls != 4 || old->columns != columns) return 1;
    // Copied because the add below destroys the old entry and its values.
    v = old->values;
    count = old->count + 1;
  }
  v.insert(v.end(), numbers, numbers + columns);
  const std::string n = old != nullptr ? std::string(old->name) : entryName(name, -1);
  addFixedPropertyTo(dict, n.c_str(), &count, &columns, &cls, v.data(), nullptr, -1, -1);
  return 0;
}

const PropEntry* globalPropDict() { return globalProperties.entries.get(); }

const PropEntry* findProp(const char* name, const PropEntry* first) {
  return findMutable(name, const_cast<PropEntry*>(firstOf(first)));
}

// An unknown name gives 0 as the count and in each output that was asked for.
std::int32_t propGetCount(const char* name, std::int32_t* isText, std::int32_t* columns,
                          std::int32_t* cls, const PropEntry* first) {
  const PropEntry* e = findProp(name, first);
  if (isText != nullptr) *isText = e != nullptr && (e->cls == 5 || e->cls == 6 || e->cls == 11) ? 1 : 0;
  if (columns != nullptr) *columns = e != nullptr ? e->columns : 0;
  if (cls != nullptr) *cls = e != nullptr ? e->cls : 0;
  return e != nullptr ? e->count : 0;
}

// Rows and columns count from 1. The result points to a double, or to a terminated string when
// isText is set to 1. It points into the entry, so it dangles once that entry is replaced or
// removed; copy the value if it has to last.
const void* propDGetValue(const char* name, std::int32_t* isText, std::int32_t row, std::int32_t column,
                          std::int32_t sub, const PropEntry* first) {
  std::int32_t dummy = 0;
  if (isText == nullptr) isText = &dummy;
  *isText = 0;
  const PropEntry* e = findProp(name, first);
  if (e == nullptr) {
    // Reached only when the dictionary has no such entry, so a stored one takes precedence. Unlike
    // entry names, this one is compared with case.
    if (name != nullptr && std::strcmp(name, "ORIGINAL_ATOM_COUNT") == 0 && globalProperties.byAtomRows > 0) {
      // The caller keeps the pointer: the value lives beside the dictionary.
      globalProperties.originalAtomCount = globalProperties.byAtomRows;
      return &globalProperties.originalAtomCount;
    }
    return nullptr;
  }
  auto text = [&](std::size_t i) -> const void* {
    if (i >= e->labels.size()) return nullptr;
    *isText = 1;
    return e->labels[i].c_str();
  };
  switch (e->cls) {
    case 1:
      return &e->value;
    case 5:
    case 6:
      *isText = 1;
      return e->text.c_str();
    case 3:
    case 9: {
      const std::int32_t per = e->columns - 2;
      if (row < 1 || column < 1 || row > e->atoms || column > e->atoms || sub < 1 || sub > per) return nullptr;
      // A pair is stored once, under its lower atom, so atoms 3 and 1 find the same value as 1 and
      // 3.
      const std::int32_t lo = std::min(row, column), hi = std::max(row, column);
      if (static_cast<std::size_t>(lo) >= e->rowStart.size()) return nullptr;
      for (std::int32_t k = e->rowStart[static_cast<std::size_t>(lo - 1)];
           k < e->rowStart[static_cast<std::size_t>(lo)] && static_cast<std::size_t>(k) < e->partner.size(); ++k) {
        if (e->partner[static_cast<std::size_t>(k)] != hi - 1) continue;
        // The values of one pair lie together: with 3 per pair, k = 2 and sub = 2 give index 7.
        const std::size_t i = static_cast<std::size_t>(per) * k + sub - 1;
        if (e->cls == 9) return text(i);
        return i < e->values.size() ? &e->values[i] : nullptr;
      }
      return nullptr;
    }
    default:
      break;
  }
  // For class 10, sub 1 asks for the row's label; other values of sub go on to the numbers.
  if (e->cls == 10 && sub == 1) {
    if (row < 1 || row > e->count) return nullptr;
    return text(static_cast<std::size_t>(row - 1));
  }
  // Out of range indices of a single-column or single-row entry are taken transposed.
  std::int32_t r = row, c = column;
  const bool inside = r >= 1 && r <= e->count && c >= 1 && c <= e->columns;
  if (!inside) {
    // Five rows of one column asked for row 1, column 3 give the value of row 3. This is tried
    // only after the indices as given have failed.
    if (e->columns == 1 && e->count > 1 && r == 1 && c >= 1 && c <= e->count) std::swap(r, c);
    else if (e->count == 1 && e->columns > 1 && c == 1 && r >= 1 && r <= e->columns) std::swap(r, c);
    else return nullptr;
  }
  const std::size_t i = static_cast<std::size_t>(r - 1) * e->columns + (c - 1);
  if (e->cls == 7 || e->cls == 8 || e->cls == 11) return text(i);
  return i < e->values.size() ? &e->values[i] : nullptr;
}

// A missing value and a text both give 0.0, so a caller that must tell these from a stored zero
// needs propDGetValue.
double propDGetDouble(const char* name, std::int32_t row, std::int32_t column, std::int32_t sub,
                      const PropEntry* first) {
  std::int32_t isText = 0;
  const void* p = propDGetValue(name, &isText, row, column, sub, first);
  return p != nullptr && isText == 0 ? *static_cast<const double*>(p) : 0.0;
}

namespace {
// A null name becomes an empty string, and blank padding is cut off because the lookup compares
// whole names.
std::string fixedName(const char* name, std::int32_t width) {
  std::string n;
  for (std::int32_t i = 0; name != nullptr && (width <= 0 || i < width) && i < 511 && name[i] != '\0' &&
                           name[i] != ' ';
       ++i)
    n.push_back(name[i]);
  return n;
}
}  // namespace

double fixedPropertyReal(const char* name, const std::int32_t* row, const std::int32_t* column,
                         const std::int32_t* sub, std::int32_t nameWidth) {
  return propDGetDouble(fixedName(name, nameWidth).c_str(), *row, *column, *sub, nullptr);
}

void fixedPropertyText(const char* name, const std::int32_t* row, const std::int32_t* column,
                       const std::int32_t* sub, char* buffer, std::int32_t* outLength, std::int32_t nameWidth,
                       std::int32_t bufferWidth) {
  std::int32_t isText = 0;
  const void* p = propDGetValue(fixedName(name, nameWidth).c_str(), &isText, *row, *column, *sub, nullptr);
  if (p == nullptr) {
    *outLength = 0;
    return;
  }
  const std::int32_t room = std::max<std::int32_t>(bufferWidth, 0);
  if (isText != 0) {
    const char* t = static_cast<const char*>(p);
    // The text is cut to the width of the buffer and gets no terminator; its end is known from
    // outLength.
    const std::int32_t n = static_cast<std::int32_t>(strnlen(t, static_cast<std::size_t>(room)));
    std::memcpy(buffer, t, static_cast<std::size_t>(n));
    *outLength = n;
    return;
  }
  char b[512];
  const int n = std::snprintf(b, sizeof b, "%f", *static_cast<const double*>(p));
  std::memcpy(buffer, b, static_cast<std::size_t>(std::clamp(n, 0, std::min(room, 511))));
}

// Returns 1 if the cell was found, 0 if not. Column 0 is the tag itself, so the data begin at 1,
// unlike the columns of propDGetValue. Tags must match exactly, including case.
int propDGetTaggedVal(const char* name, const char* tag, std::int32_t column, double* number,
                      std::string* text, const PropEntry* first) {
  if (number != nullptr) *number = 0.0;
  if (text != nullptr) text->clear();
  const PropEntry* e = findProp(name, first);
  if (e == nullptr || e->cls != 11 || tag == nullptr) return 0;
  for (std::int32_t r = 0; r < e->count; ++r) {
    const std::size_t base = static_cast<std::size_t>(r) * e->columns;
    if (base >= e->labels.size() || e->labels[base] != tag) continue;
    const std::size_t i = base + static_cast<std::size_t>(column);
    // The first row with the tag decides: if the column lies outside it, later rows with the same
    // tag are not tried.
    if (column < 0 || column >= e->columns || i >= e->labels.size()) return 0;
    if (text != nullptr) *text = e->labels[i];
    // Text that does not start with a number gives 0.0, yet the function still returns 1.
    if (number != nullptr) *number = std::strtod(e->labels[i].c_str(), nullptr);
    return 1;
  }
  return 0;
}

// Whatever is still linked behind the entry is freed with it.
void freePropertyEntry(std::unique_ptr<PropEntry> entry) { entry.reset(); }

void deleteProp(const PropEntry* entry, PropDict* dict) {
  dict = orGlobal(dict);
  for (PropDict* slot = dict; *slot; slot = &(*slot)->next) {
    // The entry is matched by address, not by name. Null matches nothing, so deleteDprop can pass
    // on the result of a failed search.
    if (slot->get() == entry) {
      // gone keeps the entry alive until its tail has been moved into the slot; it is freed on
      // return, and pointers obtained from it end there.
      std::unique_ptr<PropEntry> gone = std::move(*slot);
      *slot = std::move(gone->next);
      return;
    }
  }
}

void deleteDprop(const char* name, PropDict* dict) {
  dict = orGlobal(dict);
  deleteProp(findMutable(name, dict->get()), dict);
}

// Null clears the global dictionary. finishPropertyArchive then finds no entries and leaves the
// archive file alone.
void deletePropDict(PropDict* dict) { orGlobal(dict)->reset(); }

}  // namespace qv::io

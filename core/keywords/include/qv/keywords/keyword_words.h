// Which keyword words are basis sets, property keywords or graphics keywords. Words compare
// without case; nothing here keeps state.
#pragma once

namespace qv::keywords {

// Basis family: 1 all-electron, 2-5 the effective-core families, 0 not a basis.
int IsBasis(const char* word);
// 1 for a word beginning "PROP:" or whose key (before white space or "=", at most 31 characters)
// matches a row of the property-only keywords ("*" ending a row matches any rest).
int IsProp(const char* word);
// 1 for "GRAPH:" words, "GRAPHx:" words and the graphics-only keywords.
int IsWordGraph(const char* word);
// Row i of the property-only keywords for 0 <= i <= 84 (row 84 is the empty end row), else null.
const char* ListProp(int i);

}  // namespace qv::keywords

// Tests on keyword words that the set-up, the property input and the command-list check share:
// which words are property keywords and which graphics keywords. Words compare without case.
#pragma once

namespace qv::inline model {

// 1 for a word beginning "PROP:" or whose key (before white space or "=") matches a row of the
// property-only keywords ("*" ending a row matches any rest).
int IsProp(const char* word);
// 1 for "GRAPH:" words, "GRAPHx:" words and the graphics-only keywords.
int IsWordGraph(const char* word);
// Row i of the property-only keywords for 0 <= i <= 84 (row 84 is the empty end row), else null.
const char* ListProp(int i);

}  // namespace qv::inline model
